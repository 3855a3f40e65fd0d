// Placeholders for the menus, UI and client remnants, which are not built yet.
#include "ui/cg_entity_pose.h"

// not built yet: the pose record lays out no place for an entity slot's value and effect.
void CG_SetEntitySlotEffect(int32_t, int32_t, int32_t, FxEffect*) {}
