// Placeholders for the parts of the renderer backend that are not built yet.
#include "renderer/backend/r_loading_hooks.h"

// not built yet: where the world keeps its record list (the array beside its count, the record
// size and the device-object slot in a record) is not known, and no world in use here holds
// device objects, so there is nothing to release.
void R_ReleaseWorldRecordObjects() {}
