// The client game's settings, the team names, the unlock table and the client game state.
#include <cfloat>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/string_table.h"
#include "live/live_challenges.h"
#include "live/live_storage.h"
#include "ui/cg_dvars.h"
#include "ui/ui.h"

namespace {

// Registers the client game's dvars and holds the static unlock, game state and popup records
// handed out by the getters. Unlocks work in two stages: the setup stores a bitmap of the rows
// already unlocked, and a later check compares it with the current player data to list the rows
// gained since. The setup must therefore come first, as it also arms the check. The game state
// getters merely read a record that other code fills through the mutable pointer.
CgUnlockState s_unlocks;
CgGameState s_gameState;
CgErrorPopup s_errorPopup;

const char* const kTeamNames[] = {"TEAM_FREE", "TEAM_AXIS", "TEAM_ALLIES", "TEAM_SPECTATOR"};
// The array is passed on without a count, so the null entry has to stay last.
const char* const kDrawTalkNames[] = {"NONE", "ALL", "FRIENDLY", "ENEMY", nullptr};

// The player data of this program is always available: it lives in the online storage.
bool PlayerDataAvailable() { return true; }

// The lookup is repeated on every call instead of keeping the pointer. The result stays null
// unless the lookup sets it, and callers treat null as a table of zero rows.
const StringTable* UnlockTable() {
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/unlocktable.csv", &table);
  return table;
}

// One bit per row, eight rows to a byte: row 13 is bit 5 of byte 1. The row must lie within the
// bitmap, since nothing is checked here.
bool WasUnlocked(int32_t row) { return (s_unlocks.unlocked[row >> 3] >> (row & 7)) & 1; }

}  // namespace

// The numbers after each float name are default, minimum and maximum, so cg_fov starts at its
// lower limit of 65. The caller's flags go to every dvar, and cg_fov alone gets two more bits.
void CG_RegisterDvars(uint32_t flags) {
  Dvar_DefineFloat("cg_fov", 65, 65, 80, flags | 0x44, "The field of view angle in degrees");
  Dvar_DefineFloat("cg_fovScale", 1, 0.2f, 2, flags, "Scale applied to the field of view");
  Dvar_DefineFloat("cg_hudGrenadeIconOffset", 50, 0, 512, flags,
                   "The offset from the center of the screen for a grenade icon");
  Dvar_DefineFloat("cg_hudGrenadeIconHeight", 25, 0, 512, flags, "The height of the grenade indicator icon");
  Dvar_DefineFloat("cg_hudGrenadeIconWidth", 25, 0, 512, flags, "The width of the grenade indicator icon");
  Dvar_DefineFloat("cg_hudGrenadePointerHeight", 12, 0, 512, flags, "The height of the grenade indicator pointer");
  Dvar_DefineFloat("cg_hudGrenadePointerWidth", 25, 0, 512, flags, "The width of the grenade indicator pointer");
  // The first two numbers are the default pair; the limits 0 and 512 apply to both components.
  Dvar_DefineVec2("cg_hudGrenadePointerPivot", 12, 27, 0, 512, flags,
                  "The pivot point of th grenade indicator pointer");
  Dvar_DefineBool("cg_deadChatWithTeam", false, flags,
                  "If true, dead players can talk to living players on their team");
  Dvar_DefineBool("cg_deadHearTeamLiving", false, flags,
                  "If true, dead players can hear living players on their team talk");
  Dvar_DefineBool("cg_deadHearAllLiving", false, flags, "If true, dead players can hear all living players talk");
  Dvar_DefineBool("cg_deadChatWithDead", false, flags,
                  "If true, dead players can all chat together, regardless of team");
  Dvar_DefineBool("cg_everyoneHearsEveryone", false, flags,
                  "If true, all players can all chat together, regardless of team or death");
  Dvar_DefineBool("cg_scoreboardPingGraph", true, flags, "Whether to show graphical ping");
}

void CG_RegisterHudDvars(uint32_t flags) {
  Dvar_DefineBool("cg_drawCrosshair", true, flags, "Turn on weapon crosshair");
  Dvar_DefineBool("cg_drawCrosshairNames", true, flags, "Draw the name of an enemy under the crosshair");
  Dvar_DefineFloat("cg_hudGrenadeIconMaxRangeFrag", 250, 0, 1000, flags,
                   "The minimum distance that a grenade has to be from a player in order to be shown on the grenade "
                   "indicator");
  Dvar_DefineBool("cg_drawFriendlyNamesAlways", false, flags,
                  "Whether to always show friendly names in game (for certain gametypes)");
  Dvar_DefineBool("cg_drawFriendlyHUDGrenades", false, flags,
                  "Draw grenade warning indicators for friendly grenades (should be true if friendly-fire is enabled)");
  // The default is an index into kDrawTalkNames, so 1 selects ALL. Reordering the names would
  // change the default.
  Dvar_DefineEnum("cg_drawTalk", kDrawTalkNames, 1, flags, "Controls which icons CG_TALKER ownerdraw draws");
  Dvar_DefineFloat("compassMaxRange", 1500, 0.0001f, FLT_MAX, flags,
                   "The maximum range from the player in world space that objects will be shown on the compass");
}

// An index outside 0 to 3 yields an empty string rather than null, so the result can be printed
// directly.
const char* CG_GetTeamName(int32_t team) { return team >= 0 && team < 4 ? kTeamNames[team] : ""; }

// Takes the baseline for CG_CheckNewUnlocks. Calling it again discards the earlier bitmap and the
// list of new unlocks and arms the check once more.
void CG_InitUnlockTable(int32_t controller) {
  const StringTable* table = UnlockTable();
  int32_t rows = table ? StringTable_GetRowCount(table) : 0;
  if (rows > CG_MAX_UNLOCK_ROWS)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "mp/unlocktable.csv contains %i entries, but only %i are allowed", rows,
                   CG_MAX_UNLOCK_ROWS);
  // The loop below only sets bits, so those of an earlier run have to be cleared first.
  std::memset(s_unlocks.unlocked, 0, sizeof(s_unlocks.unlocked));
  s_unlocks.initialised = 1;
  s_unlocks.checkPending = 1;
  s_unlocks.controller = controller;
  s_unlocks.newUnlockCount = 0;
  // Player data is read for the active controller, while the controller passed in is just stored.
  // The later check uses this saved value too.
  s_unlocks.activeController = CL_GetActiveController();
  StructuredDataBuffer buffer{};
  s_unlocks.hasPlayerData = LiveStorage_GetPlayerDataBuffer(s_unlocks.activeController, &buffer);
  if (!PlayerDataAvailable()) return;
  table = UnlockTable();
  rows = table ? StringTable_GetRowCount(table) : 0;
  for (int32_t row = 0; row < rows; ++row)
    if (LiveStorage_IsUnlockRowUnlocked(table, row)) s_unlocks.unlocked[row >> 3] |= static_cast<uint8_t>(1u << (row & 7));
}

// Reports rows that are unlocked now but were not in the baseline. The bitmap itself is left
// unchanged, so it keeps describing the state at setup.
void CG_CheckNewUnlocks(int32_t controller) {
  (void)controller;
  if (!s_unlocks.checkPending) return;
  // Cleared up front, so the check runs once per setup and further calls return immediately.
  s_unlocks.checkPending = 0;
  if (!PlayerDataAvailable() || !LiveStorage_IsPlayerDataReady(s_unlocks.activeController)) return;
  const StringTable* table = UnlockTable();
  int32_t rows = table ? StringTable_GetRowCount(table) : 0;
  // The size was checked when the table was set up; a table swapped since is read no further.
  if (rows > CG_MAX_UNLOCK_ROWS) rows = CG_MAX_UNLOCK_ROWS;
  // The scan ends when the new unlock list is full; rows after that point are not recorded.
  for (int32_t row = 0; row < rows && s_unlocks.newUnlockCount < CG_MAX_NEW_UNLOCKS; ++row)
    if (!WasUnlocked(row) && LiveStorage_IsUnlockRowUnlocked(table, row))
      s_unlocks.newUnlocks[s_unlocks.newUnlockCount++] = row;
}

const CgUnlockState* CG_GetUnlockState() { return &s_unlocks; }

const CgGameState* CG_GetGameState() { return &s_gameState; }
CgGameState* CG_GetMutableGameState() { return &s_gameState; }
bool CG_GetStateFlag7() { return (s_gameState.stateWord >> 7) & 1; }
// One shared bit is enough: mask 6 matches a state word of 2. A mask of 0 never matches.
bool CG_HasStateFlags(int32_t mask) { return (s_gameState.stateWord & mask) != 0; }
// With start 5000, duration 10000 and time 12000, 3000 remain. The result is 0 once the time has
// run out or when the countdown mode is not 1.
int32_t CG_GetRemainingCountdown() {
  int32_t remaining = s_gameState.countdownStart + s_gameState.countdownDuration - s_gameState.time;
  return remaining > 0 && s_gameState.countdownMode == 1 ? remaining : 0;
}
bool CG_IsEntityIndexInSnapshot(int32_t index) { return index < s_gameState.entityCount; }
CgErrorPopup* CG_GetErrorPopupData() { return &s_errorPopup; }
