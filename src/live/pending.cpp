// Placeholders for the online integration's parts that are not built yet.
#include "live/live_squads.h"

// not built yet: no enemy squad is ever selected.
uint64_t Squad_GetEnemySquadId() { return 0; }
// not built yet: the squad slot keeps no record.
int32_t Squad_GetCurrentRecordValue(int32_t) { return 0; }
