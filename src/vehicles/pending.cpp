// Placeholders for the parts of the vehicles that are not built yet.

#include "vehicles/veh_services.h"

struct AIState;
// not built yet: the vehicle definition lays out no turret aiming model, so no definition
// uses it.
bool VEH_GetTurretAimOrigin(const gentity*, const AIState*, float*) { return false; }

// not built yet: values of the riding movement's view of a definition that the stored vehicle
// definition does not place, so VEH_GetMoveDef leaves them 0: the flag word that clears
// vehicle-flags bit 0 (the bit is therefore always set), the helicopter's spline, hover and
// terrain-follow flags, hover height offset, pitch offset, maximum vertical speed and vertical
// acceleration, deceleration factors and tilt factors, tilt speed and tilt momentum, and all
// spline plane values. A helicopter driven through its driver's player state therefore has no
// vertical speed; the player helicopter flight of the vehicle frame reads its own settings.
