// Placeholders for the menus, UI and client remnants, which are not built yet.
#include "ui/cg_entity_pose.h"

// not built yet
uint32_t CG_GetEntityStateFlags(int32_t, int32_t) { return 0; }
// not built yet
void CG_SetEntitySlotEffect(int32_t, int32_t, int32_t, FxEffect*) {}
// not built yet: the server keeps no client time.
float CG_GetClientTimeSeconds() { return 0.0f; }
