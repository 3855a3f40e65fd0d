// Placeholders for the parts of the vehicles that are not built yet.

#include "vehicles/veh_services.h"

struct AIState;
// not built yet: the vehicle definition lays out no turret aiming model, so no definition
// uses it.
bool VEH_GetTurretAimOrigin(const gentity*, const AIState*, float*) { return false; }
