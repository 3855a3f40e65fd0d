// The script object classes' maps and the native fields registered on them at game start.
#include "game/builtins/gscr_field_setters.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_fields.h"
#include "vehicles/veh_path.h"

void G_CreateScriptClassMaps() {
  for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_CreateClassMaps(c);
  G_RegisterEntityFields();  // with the client, sentient, vehicle and agent sub-tables
  G_RegisterHudElemFields();
  PathNode_RegisterFields();
  VEH_RegisterVehicleNodeFields();
}
