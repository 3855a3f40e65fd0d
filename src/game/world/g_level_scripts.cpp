// Game start's script loading and the runners of the game callbacks. Runners push their
// arguments last first, so that the script's first parameter receives the first argument.
#include "game/world/g_level_scripts.h"

#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/strings.h"
#include "database/asset_lookup.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_tables.h"
#include "game/shared/bg_rules.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_load.h"
#include "script/scr_vm.h"

// Loads the game's scripts at start, turns the functions the engine needs into code offsets and
// later starts threads at them. G_LoadLevelScripts fills g_scriptCallbacks from zero, and the
// G_Run functions read their handles from it. A handle of 0 means the function is absent, and its
// runner then does nothing. Loading has to come before any runner, and each script has to be
// loaded before a function is looked up in it.
GameScriptCallbacks g_scriptCallbacks;

namespace {

// The longest fixed prefix, the one of the agents' game type script, takes 32 characters, which
// leaves 31 for the game type name and one for the terminator.
constexpr int32_t kNameBuffer = 64;
constexpr int32_t kDisconnectReasonLength = 25;
// The same id is looked up in several scripts, and each lookup gives the offset within the script
// named with it.
constexpr ScrCanonicalId kMain = 20445;

// Pairs a function id with the field of g_scriptCallbacks that receives its offset, so that a
// script's lookups can be written as a table.
struct Lookup {
  ScrCanonicalId function;
  uint32_t* handle;
};

// A script named by its number.
void NumberedName(char* out, int32_t number) { Com_FormatInto(out, kNameBuffer, "%d", number); }

// A script loads when a zone holds it; the runtime's load gives no sign of a missing file.
bool LoadScript(const char* name, bool required) {
  if (!DB_IsAssetMissingOrDefault(ASSET_TYPE_SCRIPTFILE, name)) {
    Scr_LoadScript(name);
    return true;
  }
  if (required) Com_RaiseError(ERR_DROP, "Could not find script '%s'", name);
  return false;
}

// An optional function that is not found gives 0, which the runners take as absent. A required one
// ends the start with a drop error.
uint32_t Function(const char* name, ScrCanonicalId id, bool required) {
  uint32_t offset = Scr_GetFunctionOffset(name, id);
  if (!offset && required) Com_RaiseError(ERR_DROP, "Could not find label in script '%s'", name);
  return offset;
}

// Both the script and every function in the table are required here. Optional ones go through
// LoadScript and Function directly.
void LoadRequired(const char* name, const Lookup* lookups, int32_t count) {
  LoadScript(name, true);
  for (int32_t i = 0; i < count; ++i) *lookups[i].handle = Function(name, lookups[i].function, true);
}

// A dvar that is not there gives an empty text, since the callers pass the result on to a %s
// format.
const char* DvarText(const char* name) {
  const char* text = Dvar_GetStringByName(name);
  return text ? text : "";
}

// The engine does not keep hold of the threads it starts: each runner hands its thread number back
// as soon as the start call returns.
void Release(uint16_t thread) { Scr_ReleaseThread(thread); }

void RunOnLevel(uint32_t handle) {
  if (handle) Release(Scr_StartLevelThread(handle, 0));
}

// Arguments already pushed for an absent callback have to be cleared, or they would still be
// pending when the next call pushes its own.
void RunOnEntity(gentity* ent, uint32_t handle, int32_t argCount) {
  if (handle) Release(G_RunScriptOnEntity(ent, handle, argCount));
  else if (argCount) Scr_ClearPendingArgs();
}

void PushEntity(gentity* ent) { G_ScriptPushEntityOrUndefined(ent); }

// A null vector is still pushed, as undefined, so that the arguments after it keep their
// positions.
void PushVector(const float* v) {
  if (v) Scr_ReturnVector(v);
  else Scr_ReturnUndefined();
}

void PushMeansOfDeath(int32_t meansOfDeath) {
  if (ScrStringId name = G_MeansOfDeathName(meansOfDeath)) Scr_ReturnStringId(name);
  else Scr_ReturnText("badMOD");
}

void PushWeaponName(uint32_t weapon, bool alternate) {
  char name[1024];
  Scr_ReturnText(BG_GetWeaponFullName(weapon, alternate, name, sizeof(name)));
}

void PushHitLocation(int32_t hitLocation) { Scr_ReturnStringId(G_HitLocationName(hitLocation)); }

// The handle is tested before anything is pushed. The count given to RunOnEntity has to equal the
// number of pushes above it, ten here. The script receives them in reverse: inflictor, attacker,
// damage, flags, means of death, weapon, point, direction, hit location, time offset.
void RunDamage(gentity* victim, uint32_t handle, gentity* inflictor, gentity* attacker, int32_t damage,
               int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* point,
               const float* direction, int32_t hitLocation, int32_t timeOffset) {
  if (!handle) return;
  Scr_ReturnInt(timeOffset);
  PushHitLocation(hitLocation);
  PushVector(direction);
  PushVector(point);
  PushWeaponName(weapon, alternate);
  PushMeansOfDeath(meansOfDeath);
  Scr_ReturnInt(damageFlags);
  Scr_ReturnInt(damage);
  PushEntity(attacker);
  PushEntity(inflictor);
  RunOnEntity(victim, handle, 10);
}

// Works as RunDamage does but with nine arguments: the damage flags and the point are left out,
// and the duration of the death animation comes last.
void RunKilled(gentity* victim, uint32_t handle, gentity* inflictor, gentity* attacker, int32_t damage,
               int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation,
               int32_t timeOffset, int32_t deathAnimDuration) {
  if (!handle) return;
  Scr_ReturnInt(deathAnimDuration);
  Scr_ReturnInt(timeOffset);
  PushHitLocation(hitLocation);
  PushVector(direction);
  PushWeaponName(weapon, alternate);
  PushMeansOfDeath(meansOfDeath);
  Scr_ReturnInt(damage);
  PushEntity(attacker);
  PushEntity(inflictor);
  RunOnEntity(victim, handle, 9);
}

}  // namespace

// The game type's own script supplies only its main function. The callbacks come from a second
// script, which is the same for every game type.
void G_LoadGameTypeScripts() {
  GameScriptCallbacks& cb = g_scriptCallbacks;
  char name[kNameBuffer];
  Com_FormatInto(name, sizeof(name), "maps/mp/gametypes/%s", DvarText("g_gametype"));
  LoadScript(name, true);
  cb.gameTypeMain = Function(name, kMain, true);
  NumberedName(name, 1467);
  // All entries are required, so a callback script that lacks one of them stops the start with a
  // drop error.
  const Lookup callbacks[] = {
      {7654, &cb.startGameType}, {7648, &cb.playerConnect},  {7650, &cb.playerDisconnect},
      {7649, &cb.playerDamage},  {7651, &cb.playerKilled},   {7655, &cb.vehicleDamage},
      {7645, &cb.keptUnused},    {7652, &cb.playerLastStand}, {7653, &cb.playerResume},
      {7646, &cb.gameRestored},
  };
  LoadRequired(name, callbacks, static_cast<int32_t>(sizeof(callbacks) / sizeof(callbacks[0])));
}

// The handles are zeroed first, so an optional script or function that is missing leaves its
// runner without effect. Only the general bot script and its main function are required.
void G_LoadBotScripts() {
  GameScriptCallbacks& cb = g_scriptCallbacks;
  cb.botsGameTypeMain = cb.botsMain = cb.botsEntityCallback = 0;
  char name[kNameBuffer];
  Com_FormatInto(name, sizeof(name), "maps/mp/bots/_bots_gametype_%s", DvarText("g_gametype"));
  if (LoadScript(name, false)) cb.botsGameTypeMain = Function(name, kMain, false);
  LoadScript("maps/mp/bots/_bots", true);
  cb.botsMain = Function("maps/mp/bots/_bots", kMain, true);
  cb.botsEntityCallback = Function("maps/mp/bots/_bots", 7647, false);
}

// The script for the game type is optional. The main agent script, the common one and the scripted
// agents' one have to be present with all the functions listed here.
void G_LoadAgentScripts() {
  GameScriptCallbacks& cb = g_scriptCallbacks;
  cb.agentsGameTypeMain = cb.agentsMain = cb.agentSpawned = cb.agentDamage = cb.agentKilled = 0;
  cb.scriptedAgent1 = cb.scriptedAgent2 = 0;
  char name[kNameBuffer];
  Com_FormatInto(name, sizeof(name), "maps/mp/agents/_agents_gametype_%s", DvarText("g_gametype"));
  if (LoadScript(name, false)) cb.agentsGameTypeMain = Function(name, kMain, false);
  const char* agentsMain =
      FS_IsAliensMap(DvarText("mapname")) ? "maps/mp/agents/alien/_alien_agents" : "maps/mp/agents/_agents";
  const Lookup main[] = {{kMain, &cb.agentsMain}};
  LoadRequired(agentsMain, main, 1);
  const Lookup common[] = {{7642, &cb.agentSpawned}, {7643, &cb.agentDamage}, {7644, &cb.agentKilled}};
  LoadRequired("maps/mp/agents/_agent_common", common, 3);
  const Lookup scripted[] = {{22826, &cb.scriptedAgent1}, {22794, &cb.scriptedAgent2}};
  LoadRequired("maps/mp/agents/_scriptedAgents", scripted, 2);
}

// The builtin functions and methods are registered before the first script is loaded, and all
// loading happens between the begin and end calls. The table is cleared first, so no offset from
// an earlier set of scripts remains.
void G_LoadLevelScripts() {
  GameScriptCallbacks& cb = g_scriptCallbacks;
  cb = {};
  Scr_BeginLoadScripts();
  GScr_RegisterAllFunctions(nullptr, nullptr);
  GScr_RegisterAllMethods(nullptr, nullptr);
  char name[kNameBuffer];
  NumberedName(name, 912);
  const Lookup trigger[] = {{kMain, &cb.triggerFired}};
  LoadRequired(name, trigger, 1);
  NumberedName(name, 913);
  const Lookup structs[] = {{18005, &cb.structPreparation}, {8482, &cb.structCreation}};
  LoadRequired(name, structs, 2);
  G_LoadGameTypeScripts();
  // The dvar is defined before its first reading here. The agent scripts read it again to choose
  // between the two main scripts.
  Dvar_DefineString("mapname", "", 0x2400, "The current map name");
  Com_FormatInto(name, sizeof(name), "maps/mp/%s", DvarText("mapname"));
  // A map may come without a script. levelMain then stays 0 and G_RunLevelMain starts nothing.
  if (LoadScript(name, false)) cb.levelMain = Function(name, kMain, false);
  if (BG_ShouldLoadBotData()) G_LoadBotScripts();
  if (BG_AgentsEnabled()) G_LoadAgentScripts();
  G_CreateScriptClassMaps();
  Scr_EndLoadScripts();
}

void G_RunGameTypeMain() {
  level.aiEventWord = 0;
  RunOnLevel(g_scriptCallbacks.gameTypeMain);
}
void G_RunStartGameTypeCallback() { RunOnLevel(g_scriptCallbacks.startGameType); }
void G_RunLevelMain() { RunOnLevel(g_scriptCallbacks.levelMain); }
void G_RunGameRestoredCallback() { RunOnLevel(g_scriptCallbacks.gameRestored); }
void G_RunBotsMain() { RunOnLevel(g_scriptCallbacks.botsMain); }
void G_RunAgentsMain() { RunOnLevel(g_scriptCallbacks.agentsMain); }
void G_RunBotsGameTypeMain() { RunOnLevel(g_scriptCallbacks.botsGameTypeMain); }
void G_RunAgentsGameTypeMain() { RunOnLevel(g_scriptCallbacks.agentsGameTypeMain); }

void G_RunPlayerConnectCallback(gentity* player) { RunOnEntity(player, g_scriptCallbacks.playerConnect, 0); }
void G_RunPlayerResumeCallback(gentity* player) { RunOnEntity(player, g_scriptCallbacks.playerResume, 0); }

// The callback is tested before the push, so no argument is left pending. The buffer holds 25
// characters and the terminator, which limits how much of a long reason the script sees. A null
// reason arrives as the text "NULL".
void G_RunPlayerDisconnectCallback(gentity* player, const char* reason) {
  if (!g_scriptCallbacks.playerDisconnect) return;
  char text[kDisconnectReasonLength + 1];
  I_CopyTerminated(text, reason ? reason : "NULL", sizeof(text));
  Scr_ReturnText(text);
  RunOnEntity(player, g_scriptCallbacks.playerDisconnect, 1);
}

void G_RunPlayerDamageCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                               int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                               const float* point, const float* direction, int32_t hitLocation, int32_t timeOffset) {
  RunDamage(player, g_scriptCallbacks.playerDamage, inflictor, attacker, damage, damageFlags, meansOfDeath, weapon,
            alternate, point, direction, hitLocation, timeOffset);
}

void G_RunAgentDamageCallback(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage,
                              int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                              const float* point, const float* direction, int32_t hitLocation, int32_t timeOffset) {
  RunDamage(agent, g_scriptCallbacks.agentDamage, inflictor, attacker, damage, damageFlags, meansOfDeath, weapon,
            alternate, point, direction, hitLocation, timeOffset);
}

void G_RunPlayerKilledCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                               int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                               int32_t hitLocation, int32_t timeOffset, int32_t deathAnimDuration) {
  RunKilled(player, g_scriptCallbacks.playerKilled, inflictor, attacker, damage, meansOfDeath, weapon, alternate,
            direction, hitLocation, timeOffset, deathAnimDuration);
}

void G_RunAgentKilledCallback(gentity* agent, gentity* inflictor, gentity* attacker, int32_t damage,
                              int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                              int32_t hitLocation, int32_t timeOffset, int32_t deathAnimDuration) {
  RunKilled(agent, g_scriptCallbacks.agentKilled, inflictor, attacker, damage, meansOfDeath, weapon, alternate,
            direction, hitLocation, timeOffset, deathAnimDuration);
}

// Uses the last stand callback with the argument list of a kill. There is no death animation to
// time, so the duration is passed as 0 and the script still gets nine arguments.
void G_RunPlayerSecondDeathCallback(gentity* player, gentity* inflictor, gentity* attacker, int32_t damage,
                                    int32_t meansOfDeath, uint32_t weapon, bool alternate, const float* direction,
                                    int32_t hitLocation, int32_t timeOffset) {
  RunKilled(player, g_scriptCallbacks.playerLastStand, inflictor, attacker, damage, meansOfDeath, weapon, alternate,
            direction, hitLocation, timeOffset, 0);
}

void G_RunAgentSpawnedCallback(gentity* agent) { RunOnEntity(agent, g_scriptCallbacks.agentSpawned, 0); }

// The script receives the text first and the point second. A null point arrives as undefined.
void G_RunBotsEntityCallback(gentity* ent, ScrStringId text, const float* point) {
  if (!g_scriptCallbacks.botsEntityCallback) return;
  PushVector(point);
  Scr_ReturnStringId(text);
  RunOnEntity(ent, g_scriptCallbacks.botsEntityCallback, 2);
}

void G_RunTriggerFiredCallback(gentity* trigger) { RunOnEntity(trigger, g_scriptCallbacks.triggerFired, 0); }
