/*
 * Answers questions about the current match from its rules record, the game mode and dvars: bots,
 * agents, view height, shellshock slots and weapon restrictions. The getters read through Rules(),
 * which stands in a zeroed record when there is none, while the setters and the weapon check fetch
 * the record themselves and handle null.
 */
#include "game/shared/bg_rules.h"

#include "core/dvar.h"
#include "core/startup.h"
#include "database/asset_hash.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/bg_server_services.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "ui/match_rules.h"
#include "ui/playlists/class_restrictions.h"

namespace {

bool CoopMode() { return Com_GetGameMode() == GAME_MODE_ALIENS; }

// Built on first use; a thread that may not build it sees an empty record.
const MatchRulesData& Rules() {
  // Static, because the function returns a reference to it.
  static const MatchRulesData kEmpty{};
  const MatchRulesData* rules = MatchRules_GetCurrent();
  return rules ? *rules : kEmpty;
}

}  // namespace

bool BG_IsPrivateMatch() {
  const Dvar* dvar = Dvar_Find("xblive_privatematch");
  return dvar && dvar->current.enabled != 0;
}

bool BG_BotsEnabled() {
  if (CoopMode()) return false;
  const MatchRulesData& rules = Rules();
  // In a private match bots count as enabled even when the rules record is empty.
  return rules.botConnectType != 0 || BG_IsPrivateMatch() || rules.botsFlag != 0;
}

bool BG_AgentsEnabled() { return Rules().maxAgents > 0; }

bool BG_BotsOrAgentsEnabled() { return BG_BotsEnabled() || BG_AgentsEnabled(); }

// Agents alone can make BG_BotsOrAgentsEnabled true in co-op, so the mode is tested again here.
bool BG_ShouldLoadBotData() { return !CoopMode() && BG_BotsOrAgentsEnabled(); }

bool BG_BotsFireteamMode() { return BG_BotsEnabled() && Rules().botConnectType == 2; }

int32_t BG_GetBotsConnectType() { return Rules().botConnectType; }

// The mask maps any position onto the two entries, so 2 reads entry 0; the setter below refuses
// such positions instead.
int32_t BG_GetBotsDifficulty(int32_t teamPosition) { return Rules().botDifficulty[teamPosition & 1]; }

int32_t BG_GetBotsTeamSetting(int32_t teamPosition) { return Rules().botTeamSize[teamPosition & 1]; }

int32_t BG_GetStandingViewHeight() { return CoopMode() ? 60 : 55; }

void BG_SetMatchRulesBotConnectType(int32_t value) {
  if (MatchRulesData* rules = MatchRules_GetCurrent()) rules->botConnectType = static_cast<uint8_t>(value);
}

void BG_SetMatchRulesBotDifficulty(int32_t position, int32_t value) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules || position < 0 || position > 1) return;
  rules->botDifficulty[position] = static_cast<uint8_t>(value);
}

ShellshockParams* BG_GetShellshockParams(int32_t slot) {
  // One set of slots for the whole program, zeroed at first; callers get a pointer to the shared
  // entry, so writes through it persist.
  static ShellshockParams slots[SHELLSHOCK_SLOT_COUNT];
  return slot >= 0 && slot < SHELLSHOCK_SLOT_COUNT ? &slots[slot] : nullptr;
}

bool BG_IsWeaponAvailableForClient(int32_t, int32_t weapon) {
  // Without a recipe in use nothing is restricted.
  const MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules || !rules->usingRecipe || (weapon & 0xFF) == 0) return true;
  if (!BG_IsPackedWeaponInTables(static_cast<uint32_t>(weapon))) return true;
  const char* name = BG_GetWeaponInternalName(static_cast<uint32_t>(weapon), false);
  // A restriction by name decides first, even when the weapon's class is allowed.
  if (MatchRules_IsRestricted("weaponRestricted", name)) return false;
  // The weapon classes come from the stats table; a server without it restricts by name only.
  return !DB_AssetExists(ASSET_TYPE_STRINGTABLE, "mp/statstable.csv") || MatchRules_IsWeaponClassAllowed(name);
}
