// Placeholders for the script builtins and their helpers, which are not built yet.
#include "game/builtins/gscr_field_setters.h"
#include "game/world/items/g_hudelem.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_fields.h"
#include "script/scr_builtin.h"
#include "vehicles/veh_path.h"

// not built yet: builtins whose Parts come later; each raises a script error until built.
void GScr_CorpseGetAnim(uint32_t) { Scr_RaiseError(); }
void GScr_EntitySetPathBlockerActive(uint32_t) { Scr_RaiseError(); }
void GScr_EntSetSurfaceType(uint32_t) { Scr_RaiseError(); }
void GScr_FxEntSetAuxState(uint32_t) { Scr_RaiseError(); }
void GScr_GetWeaponAttachmentBaseNames() { Scr_RaiseError(); }
void GScr_GetWeaponDisplayText() { Scr_RaiseError(); }
void GScr_GetWeaponFlagA() { Scr_RaiseError(); }
void GScr_GetWeaponFlagB() { Scr_RaiseError(); }
void GScr_GetWeaponFlagC() { Scr_RaiseError(); }
void GScr_GetWeaponModelName() { Scr_RaiseError(); }
void GScr_GetWeaponScaledCount() { Scr_RaiseError(); }
void GScr_PlayerClearTagView(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerIsSlotIdle(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetTagView(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetViewLimitPair(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetViewLimits(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetWeaponSpeedScale(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerStartRemoteControl(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerStopRemoteControl(uint32_t) { Scr_RaiseError(); }
void GScr_ScriptMoverSetKind(uint32_t) { Scr_RaiseError(); }
void GScr_SpawnPlane() { Scr_RaiseError(); }
