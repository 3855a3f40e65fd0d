// Placeholders for script runtime parts that are not built yet: the least neutral behaviour.
#include "script/scr_save_strings.h"

// not built yet: the script archive keeps no string index, so a 16-bit string field travels
// as none.
uint16_t Scr_StringToSaveIndex(uint16_t) { return 0; }
// not built yet
ScrStringId Scr_SaveIndexToString(uint16_t) { return 0; }
