// Placeholders for the script builtins, which are not built yet.
#include "game/builtins/gscr_handlers.h"
#include "script/scr_builtin.h"

// not built yet: each of these needs a field that no layout places yet (a networked player-state
// or entity-state word, a server-slot word or a weapon-definition field); until then each raises a
// script error.
void GScr_EntSetSurfaceType(uint32_t) { Scr_RaiseError(); }
void GScr_FxEntSetAuxState(uint32_t) { Scr_RaiseError(); }
void GScr_GetWeaponAttachmentBaseNames() { Scr_RaiseError(); }
void GScr_PlayerIsSlotIdle(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetTagView(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetViewLimitPair(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetViewLimits(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerSetWeaponSpeedScale(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerStartRemoteControl(uint32_t) { Scr_RaiseError(); }
void GScr_PlayerStopRemoteControl(uint32_t) { Scr_RaiseError(); }
void GScr_ScriptMoverSetKind(uint32_t) { Scr_RaiseError(); }
void GScr_SpawnPlane() { Scr_RaiseError(); }

// not built yet: a played sound alias whose first entry carries flag bit 1 should be refused, but
// no layout places the flags word in the 200-byte alias entry, so every existing alias with an
// index plays (G_PlaySoundAtPosition, the playsound method).
