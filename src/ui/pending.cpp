// Placeholders for the menus, UI and client remnants, which are not built yet.
#include "ui/cg_entity_pose.h"

// not built yet
uint32_t CG_GetEntityStateFlags(int32_t, int32_t) { return 0; }
// not built yet
void CG_SetEntitySlotEffect(int32_t, int32_t, int32_t, FxEffect*) {}
// not built yet: the server keeps no client time.
float CG_GetClientTimeSeconds() { return 0.0f; }

#include "ui/ui_client_frame.h"

// not built yet: the client keeps no local entities.
void CG_UpdateLocalEntities(int32_t) {}
// not built yet: no entity carries per-frame effects.
void CG_AddEntityAttachedEffects(int32_t) {}

#include <climits>

// not built yet: the server keeps no client time, so no element is born too early for a body.
int32_t CG_GetPhysicsElemTimeThreshold() { return INT_MIN; }
