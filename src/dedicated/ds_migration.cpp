// Host migration as the dedicated host follows it.
#include "dedicated/ds_migration.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_slots.h"
#include "game/players/p_client.h"
#include "live/live_session.h"
#include "net/msg.h"
#include "net/rmsg.h"
#include "server/sv_local.h"

namespace {

// A requested server migration that has not started after this many more frames is given up.
constexpr int32_t kPhaseWaitTicks = 10;

// The record lives inside the host object and is returned by reference, so every function here
// changes the same state.
DSMigrationState& Record() { return DS_Host()->migration; }

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < DS_MAX_PLAYER_SLOTS; }

void Warn(const char* function, const char* label, const NetAddress* from, const char* reason) {
  DS_Log("WARN", function, "Received '%s' from '%s' when '%s'\n", label, NET_AddressToString(from), reason);
}

// The expected index stays within 0..3 because DSM_SetMigrationIndex masks it, so a field that was
// missing and read as -1 cannot match.
bool IndexMatches(const char* function, const char* label, const NetAddress* from, int32_t received) {
  if (received == Record().migrationIndex) return true;
  char reason[64];
  std::snprintf(reason, sizeof(reason), "migration index %d did not match expected %d", received,
                Record().migrationIndex);
  Warn(function, label, from, reason);
  return false;
}

bool RegisteredAndPresent(int32_t slot) { return DSGame_IsSlotRegistered(slot) && !DSGame_IsSlotDisconnected(slot); }

}  // namespace

void DSM_StartHostMigration() {
  DSMigrationState& m = Record();
  m.migrating = 1;
  // Whether the host is in game is fixed here for the whole migration. DSM_MigrateHost clears only
  // the migrating flag, so this one keeps its value afterwards and means something only together
  // with migrating.
  m.inGame = DS_IsInGame() ? 1 : 0;
  DS_Log("info", "DSM_StartHostMigration", "Starting %s host migration\n", m.inGame ? "in-game" : "lobby");
  // The lobby-host time-out now bounds the migration.
  DS_Host()->lastLobbyHostContact = DS_Env()->now();
  if (m.inGame) DSMsg_SendToGroup(LOBBY_MIGRATION_STARTED_EVENT, LOBBY_GROUP_ALL);
}

// Expects a checked slot and address. It replaces the stored lobby host, relinks the voice masks
// if a game runs, and then closes the migration that DSM_StartHostMigration opened.
void DSM_MigrateHost(int32_t newHostSlot, const NetAddress* newLobbyHost) {
  // Read before DSGame_SetHostClientNum replaces it; the unlinking and the log line below still
  // need the old number.
  int32_t old = DSGame_GetHostClientNum();
  DS_Host()->lobbyHost = *newLobbyHost;
  DSGame_SetHostClientNum(newHostSlot);
  if (DS_IsGameRunning()) {
    // The links are made in both directions: the new host and another member at its address get
    // all 18 bits, and the loop below gives the registered, present slots the bits of the members
    // at the host's address.
    DSGame_AddLinkMask(newHostSlot, DSM_ALL_SLOTS_MASK);
    int32_t sameAddress = Session_FindOtherMemberAtSameAddress(newHostSlot);
    if (ValidSlot(sameAddress)) DSGame_AddLinkMask(sameAddress, DSM_ALL_SLOTS_MASK);
    uint32_t hostMask = Session_GetSameAddressMemberMask(newHostSlot);
    for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
      if (RegisteredAndPresent(slot)) DSGame_AddLinkMask(slot, hostMask);
    // An old host that is still in game keeps its links. The removal runs after the additions
    // above, so it has the last word on the masks.
    if (ValidSlot(old) && !DSGame_IsSlotIngame(old)) DSGame_UnlinkOldHost(old);
  }
  DS_Host()->lastLobbyHostContact = DS_Env()->now();
  Record().migrating = 0;
  DS_RearmDataEventAfterMigration();
  DS_Log("info", "DSM_MigrateHost", "Migrated host from client %d to %d\n", old, newHostSlot);
}

bool DSM_IsMigrating() { return Record().migrating != 0; }
bool DSM_IsInGameMigration() { return Record().migrating != 0 && Record().inGame != 0; }
int32_t DSM_GetMigrationIndex() { return Record().migrationIndex; }
// The index wraps within two bits: after 3, the next value is 4 & 3 = 0.
void DSM_SetMigrationIndex(int32_t index) { Record().migrationIndex = index & 3; }

// The start command is only queued as text, so the server is not migrating yet when this returns.
// DSM_TickPhase has to see the migration begin before the phase moves to running.
void DSM_RequestServerMigration() {
  Record().phase = DSM_PHASE_REQUESTED;
  Record().waitTicks = 0;
  Cmd_AppendText(0, "hostmigration_start\n");
}

// Moves the phase from requested to running to over by watching the server's migration flag.
// Phases none and over are left as they are.
void DSM_TickPhase() {
  DSMigrationState& m = Record();
  bool serverMigrating = DS_Env()->isServerMigrating ? DS_Env()->isServerMigrating() : SV_IsMigrating();
  if (m.phase == DSM_PHASE_REQUESTED) {
    if (serverMigrating) {
      m.phase = DSM_PHASE_RUNNING;
    } else {
      // The count is tested before it is raised. Starting from 0, ten ticks without a migration
      // bring it to 10, and the eleventh gives the request up.
      if (m.waitTicks >= kPhaseWaitTicks) m.phase = DSM_PHASE_OVER;
      ++m.waitTicks;
    }
  } else if (m.phase == DSM_PHASE_RUNNING && !serverMigrating) {
    m.phase = DSM_PHASE_OVER;
  }
}

void DSM_EndPhase() {
  // Without a request the phase stays at none, so DSM_IsPhaseOver does not report the end of a
  // migration that was never asked for.
  if (Record().phase > DSM_PHASE_NONE) Record().phase = DSM_PHASE_OVER;
}

bool DSM_IsPhaseOver() { return Record().phase == DSM_PHASE_OVER; }
int32_t DSM_GetPhase() { return Record().phase; }
// All zero bytes mean no migration, index 0 and DSM_PHASE_NONE.
void DSM_Reset() { std::memset(&Record(), 0, sizeof(DSMigrationState)); }

// Each check that fails leaves the migration state untouched. The message is read only once the
// sender is known to be the lobby host.
void DSM_HandleMigrationStarted(const NetAddress* from, NetMsg* msg) {
  const char* function = "HandleMigrationStartedEvent";
  const char* label = "migration started event";
  if (!DS_IsAcquired()) {
    Warn(function, label, from, "not acquired");
    return;
  }
  if (DS_IsInGame()) {
    Warn(function, label, from, "game started");
    return;
  }
  if (DSM_IsMigrating()) {
    Warn(function, label, from, "already migrating");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, label)) return;
  if (!IndexMatches(function, label, from, DSMsg_ReadMigrationIndex(msg))) return;
  if (!DS_HasConnectedMember()) {
    Warn(function, label, from, "no remaining clients present");
    return;
  }
  DSM_StartHostMigration();
}

void DSM_HandleMigrationEnded(const NetAddress* from, NetMsg* msg) {
  const char* function = "HandleMigrationEndedEvent";
  const char* label = "migration ended event";
  if (!DS_IsAcquired()) {
    Warn(function, label, from, "not acquired");
    return;
  }
  LobbyMigrationEnded ended;
  // Missing fields read as -1 and 0xFF: a stale index, a wrong challenge or no slot.
  DSMsg_ReadMigrationEnded(msg, &ended);
  if (!IndexMatches(function, label, from, ended.migrationIndex)) return;
  if (!DS_EnsureValidChallenge(from, ended.challenge, label)) return;
  // The index and the challenge have already matched here, so the release message goes only to a
  // sender that knew both.
  if (!DS_EnsureFromAllowedClientAddr(from, label)) {
    DSMsg_SendServerReleased(from);
    return;
  }
  int32_t slot = ended.newHostSlot;
  if (!ValidSlot(slot)) {
    Warn(function, label, from, "invalid host index");
    return;
  }
  // Any member may send the event: only the new host's own console makes itself lobby host.
  const NetAddress& member = DS_Host()->members[slot];
  if (member.kind == 0 || !NET_AddressesEqual(&member, from)) {
    Warn(function, label, from, "new host is not the sender");
    return;
  }
  if (DS_IsGameRunning() && !DSGame_IsSlotIngame(slot)) {
    Warn(function, label, from, "new host is not in game");
    return;
  }
  // Advanced as soon as the event is accepted, so a repeat of it fails the index check. If 2 was
  // expected and accepted, 3 is expected next and a second message with 2 is refused.
  DSM_SetMigrationIndex(DSM_GetMigrationIndex() + 1);
  if (!DSM_IsMigrating()) {
    // The lobby migrated on its own: the old lobby host is told it no longer holds us.
    DSMsg_SendServerReleased(&DS_Host()->lobbyHost);
    DSM_StartHostMigration();
  }
  // Read after the possible start above, which sets the flag afresh; before that it could still
  // describe an earlier migration.
  bool inGameMigration = Record().inGame != 0;
  DSM_MigrateHost(slot, from);
  // The game is checked again because it may have ended since the migration started.
  if (inGameMigration && DS_IsInGame()) {
    DSMsg_SendToGroup(LOBBY_MIGRATION_ENDED_EVENT, LOBBY_GROUP_ALL);
    RMSG_ResendPending();
  }
}

// The session's mask is changed even when the client is not connected; the client's own voice mask
// only exists to be changed while it is.
void DSGame_AddLinkMask(int32_t slot, uint32_t mask) {
  if (!ValidSlot(slot)) return;
  if (DSGame_IsSlotConnected(slot)) G_AddClientVoiceMask(slot, mask);
  Session_AddSlotMaskBits(Session_GetGameSession(), slot, mask);
}

// Takes the bits of the members at the old host's address away from the other registered, present
// slots. Slots that share the lobby host's address are skipped and keep those links.
void DSGame_UnlinkOldHost(int32_t oldHostSlot) {
  SessionData* session = Session_GetGameSession();
  uint32_t mask = Session_GetSameAddressMemberMask(oldHostSlot);
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    if (slot == oldHostSlot || !RegisteredAndPresent(slot)) continue;
    if (Session_SharesLobbyHostAddress(session, slot)) continue;
    if (DSGame_IsSlotConnected(slot)) G_RemoveClientVoiceMask(slot, mask);
    Session_RemoveSlotMaskBits(session, slot, mask);
  }
}
