#include "game/builtins/gscr_player_resolve.h"

#include <cstring>

#include "ai/bots/agent.h"
#include "game/builtins/gscr_args.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// Game-type scripts name the same few weapons every frame, and resolving a name (parsing its
// attachments, then building its full name back to compare) costs more than the method itself.
// A name resolved while the weapon table stood as it stands now resolves the same way again.
struct ResolvedWeaponName {
  uint32_t generation;
  uint32_t weapon;
  bool alternate;
  bool used;
  char name[48];
};
constexpr uint32_t kResolvedNames = 32;
ResolvedWeaponName s_resolved[kResolvedNames];

ResolvedWeaponName* ResolvedSlot(const char* name, size_t* length) {
  uint32_t hash = 2166136261u;
  size_t n = 0;
  for (; name[n] && n < sizeof(ResolvedWeaponName::name); ++n) hash = (hash ^ static_cast<uint8_t>(name[n])) * 16777619u;
  *length = n;
  return &s_resolved[hash % kResolvedNames];
}

}  // namespace

PlayerState* GScr_PlayerStateOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (ent && ent->gameClient) return &ent->gameClient->playerState;
  if (ent && ent->agentRec) return &ent->agentRec->ps;
  Scr_RaiseError();
  return nullptr;
}

GameClient* GScr_GameClientOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (ent && ent->gameClient) return ent->gameClient;
  Scr_RaiseError();
  return nullptr;
}

gentity* GScr_ClientEntityOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (ent && ent->gameClient) return ent;
  Scr_RaiseError();
  return nullptr;
}

gentity* GScr_PlayerEntityOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (ent && (ent->gameClient || ent->agentRec)) return ent;
  Scr_RaiseError();
  return nullptr;
}

bool G_IsAltWeaponName(const char* name) {
  return std::strncmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

ScrWeaponArg GScr_ArgWeapon(int32_t i) {
  ScrWeaponArg arg;
  arg.name = Scr_ArgText(i);
  size_t length = 0;
  ResolvedWeaponName* slot = ResolvedSlot(arg.name, &length);
  // While the level initialises a name can register its weapon: always resolve it then.
  const bool cacheable = !level.initializing && length < sizeof(slot->name);
  if (cacheable && slot->used && slot->generation == bg_weaponRegistry.generation &&
      std::memcmp(slot->name, arg.name, length + 1) == 0) {
    arg.weapon = slot->weapon;
    arg.alternate = slot->alternate;
    return arg;
  }
  const uint32_t errors = Scr_GetScriptErrorCount();
  arg.alternate = G_IsAltWeaponName(arg.name);
  arg.weapon = G_WeaponIndexFromName(arg.name);
  GScr_CheckWeaponName(arg.weapon, arg.alternate, arg.name);  // raises on a name that does not resolve
  if (cacheable && Scr_GetScriptErrorCount() == errors) {
    *slot = {bg_weaponRegistry.generation, arg.weapon, arg.alternate, true, {}};
    std::memcpy(slot->name, arg.name, length + 1);
  }
  return arg;
}

bool GScr_PlayerHoldsWeapon(const PlayerState* ps, uint32_t weapon) {
  if (!weapon) return false;
  for (uint32_t held : ps->heldWeapons)
    if (held == weapon) return true;
  return false;
}
