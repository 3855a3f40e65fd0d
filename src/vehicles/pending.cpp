// Placeholders for the vehicles, which are not built yet.
#include "vehicles/veh_services.h"

// not built yet: no vehicle record is ever created.
void VEH_FreeVehicle(gentity*) {}
// not built yet: no vehicle targets anything.
void VEH_ClearEntityTargets(const gentity*) {}
