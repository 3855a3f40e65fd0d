// The host's player-slot registry.
#include "dedicated/ds_slots.h"

#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_host_state.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_timescale.h"
#include "live/live_session.h"
#include "live/vl_net.h"
#include "net/msg.h"
#include "platform/atomic.h"
#include "server/sv_client.h"
#include "server/sv_services.h"

namespace {

DSPlayerRegistry s_registry = {0, 0, {}, -1, 0, {}, {}, 0};
volatile int32_t s_dataEventLock;
DSDataEvent s_dataEvent;

// Thirteen bits reach 8191, so the first value can be read whole and still lie beyond its limit of
// 6144. Seven and four bits end at 127 and 15, just inside theirs.
constexpr int32_t kCustomisationBits[3] = {13, 7, 4};
constexpr int32_t kCustomisationLimits[3] = {6144, 128, 16};

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < DS_MAX_PLAYER_SLOTS; }

// An invalid index reads as 0, the unregistered state. The state queries below can therefore take
// any index without a check of their own.
int32_t State(int32_t slot) { return ValidSlot(slot) ? Plat_AtomicLoad32(&s_registry.slots[slot].state) : 0; }

// Does not check the index: callers must have validated it, or have seen a state other than
// unregistered from State().
void SetState(int32_t slot, int32_t state) { Plat_AtomicStore32(&s_registry.slots[slot].state, state); }

}  // namespace

const DSPlayerRegistry* DSGame_GetRegistry() { return &s_registry; }

// The session's members are unregistered before the slots are wiped. The host's client number is
// then set to -1, because the 0 left by the wipe would name client 0.
void DSGame_ResetRegistry() {
  for (int32_t slot = 0; slot < SESSION_MEMBER_SLOTS; ++slot)
    if (Session_IsSlotRegistered(slot)) Session_UnregisterMember(slot);
  std::memset(&s_registry, 0, sizeof(s_registry));
  s_registry.hostClientNum = -1;
  s_registry.lobbyTeams = 0;
}

// The reads follow the order of the block on the wire and cannot be rearranged. The loop stops
// when the message runs out, so a count larger than the data does not go on reading players.
void DSGame_ReadGameBlock(NetMsg* msg) {
  DSGame_ResetRegistry();
  s_registry.playlistNumber = Msg_ReadByte(msg);
  s_registry.playlistEntry = Msg_ReadByte(msg);
  s_registry.hostClientNum = Msg_ReadByte(msg);
  Msg_ReadString(msg, s_registry.mapName, sizeof(s_registry.mapName));
  int32_t count = Msg_ReadByte(msg);
  for (int32_t i = 0; i < count && !msg->overflowed; ++i) DSGame_LoadPlayerData(msg);
}

// Returns the slot that was filled, or -1 when the record is refused for its index or because the
// slot is taken.
int32_t DSGame_LoadPlayerData(NetMsg* msg) {
  int32_t slot = Msg_ReadByte(msg);
  // A refused record is still read whole, so the next one is read from its own start.
  DSPlayerSlot record{};
  record.team = Msg_ReadByte(msg);
  record.xuid = static_cast<uint64_t>(Msg_ReadInt64(msg));
  record.privateSlot = Msg_ReadBits(msg, 1);
  record.natType = Msg_ReadBits(msg, 2);
  Msg_ReadData(msg, record.privateSessionId, sizeof(record.privateSessionId));
  int32_t custom[3] = {0, 0, 0};
  for (int32_t i = 0; i < 3 && !msg->overflowed; ++i) {
    int32_t value = Msg_ReadBits(msg, kCustomisationBits[i]);
    // A value out of range marks the message corrupt and ends the loop, which leaves this entry
    // and the ones after it at 0. For the first entry 6143 passes and 6144 does not.
    if (value < 0 || value >= kCustomisationLimits[i]) {
      Msg_MarkCorrupt(msg);
      break;
    }
    custom[i] = value;
  }
  if (slot < 0 || slot >= DS_MAX_PLAYER_SLOTS) {
    Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "Bad player data - invalid player index %d\n", slot);
    return -1;
  }
  // The first registration of a slot stands; a second record for it is dropped instead of
  // replacing the player.
  if (State(slot) != DSPlayerSlotState_Unregistered) {
    DS_Log("WARN", "DSGame_LoadPlayerData", "Failed to load player data - player %u already registered\n",
           static_cast<uint32_t>(slot));
    return -1;
  }
  DSGame_RegisterSlot(slot, record.team, record.xuid, record.privateSlot, record.natType, record.privateSessionId,
                      custom);
  return slot;
}

// Wipes the slot before filling it, so nothing of an earlier player remains, and a null session id
// or customisation stays all zeros. The wipe also zeroes previousState, so DSGame_SlotStateChanged
// reports the new registration until it is acknowledged.
void DSGame_RegisterSlot(int32_t slot, int32_t team, uint64_t xuid, int32_t privateSlot, int32_t natType,
                         const uint8_t* privateSessionId, const int32_t* customisation) {
  if (!ValidSlot(slot)) return;
  DSPlayerSlot& s = s_registry.slots[slot];
  std::memset(&s, 0, sizeof(s));
  s.team = team;
  s.xuid = xuid;
  s.privateSlot = privateSlot;
  s.natType = natType;
  if (privateSessionId) std::memcpy(s.privateSessionId, privateSessionId, sizeof(s.privateSessionId));
  if (customisation) std::memcpy(s.customisation, customisation, sizeof(s.customisation));
  // Stored after the fields above, so that the slot is not marked registered before its data is in
  // place.
  SetState(slot, DSPlayerSlotState_Registered);
  ++s_registry.registeredCount;
}

// The slot must be registered first, since the xuid and NAT type given to the session come from
// its record. The address is changed in a local copy, so the caller's stays as it was.
void DSGame_JoinSession(int32_t slot, const NetAddress* memberAddress) {
  if (!DSGame_IsSlotRegistered(slot)) {
    DS_Log("WARN", "DSGame_JoinSession", "Tried to join a player %d that was not previously registered ", slot);
    return;
  }
  uint8_t platform[37] = {};
  NetAddress address = *memberAddress;
  if (address.kind == 0) {
    // A member not introduced yet has no address. Cleared, it would name the first handle
    // (another peer), which the session closes when the member leaves: it names none.
    NET_SetAddressKind(&address, NA_BOT);
  } else {
    vlSerializeCommonAddrForNetAdr(&address, platform, sizeof(platform), static_cast<const qvSecurityID*>(nullptr));
  }
  const DSPlayerSlot& s = s_registry.slots[slot];
  Session_RegisterXuidAtSlot(s.xuid, false, slot, s.natType, reinterpret_cast<const char*>(platform), &address);
}

// Fails for an invalid slot, a null buffer or a member without an address. The address is copied
// under the lock and serialised after the unlock, which keeps the lock short.
bool DSGame_GetSlotXnaddr(int32_t slot, uint8_t* out, int32_t size) {
  if (!ValidSlot(slot) || !out) return false;
  // The server thread asks while the main thread's lobby handlers may set the address.
  DS_LockHost();
  NetAddress member = DS_Host()->members[slot];
  DS_UnlockHost();
  if (member.kind == 0) return false;
  return vlSerializeCommonAddrForNetAdr(&member, out, size, static_cast<const qvSecurityID*>(nullptr));
}

// Any registered slot may connect, including a disconnected one, which is how a player comes back.
// A slot already in the game goes back to connected.
void DSGame_PlayerConnected(int32_t slot) {
  if (!ValidSlot(slot)) return;
  if (State(slot) == DSPlayerSlotState_Unregistered) {
    DS_Log("WARN", "DSGame_PlayerConnected", "Received connected event for uninitialized player %u\n",
           static_cast<uint32_t>(slot));
    return;
  }
  SetState(slot, DSPlayerSlotState_Connected);
}

void DSGame_PlayerJoined(int32_t slot) {
  if (!ValidSlot(slot)) return;
  // Relies on the order of the states: unregistered, registered and disconnected all lie below
  // connected, so a player has to connect before joining.
  if (State(slot) < DSPlayerSlotState_Connected) {
    DS_Log("WARN", "DSGame_PlayerJoined", "Received joined event for unconnected player %u\n",
           static_cast<uint32_t>(slot));
    return;
  }
  SetState(slot, DSPlayerSlotState_Ingame);
}

// The slot keeps its record, so DSGame_WriteResults still reports a player who left. An invalid
// index reads as unregistered and changes nothing.
void DSGame_PlayerDisconnected(int32_t slot) {
  int32_t state = State(slot);
  if (state != DSPlayerSlotState_Unregistered && state != DSPlayerSlotState_Disconnected)
    SetState(slot, DSPlayerSlotState_Disconnected);
}

void DSGame_MarkFirstSnapshot(int32_t slot) {
  int32_t state = State(slot);
  if (state == DSPlayerSlotState_Connected || state == DSPlayerSlotState_Ingame)
    s_registry.slots[slot].firstSnapshot = 1;
}

// Frees the slot for a new registration. The count drops on each call with a valid index, so the
// slot has to be a registered one.
void DSGame_ClearSlot(int32_t slot) {
  if (!ValidSlot(slot)) return;
  std::memset(&s_registry.slots[slot], 0, sizeof(DSPlayerSlot));
  --s_registry.registeredCount;
}

// Notes the present state as seen; DSGame_SlotStateChanged then stays false until the state
// differs from it.
void DSGame_AcknowledgeSlotState(int32_t slot) {
  if (ValidSlot(slot)) s_registry.slots[slot].previousState = State(slot);
}

void DSGame_SetSlotResults(int32_t slot, int32_t score, int32_t deaths) {
  if (!ValidSlot(slot)) return;
  Plat_AtomicStore32(&s_registry.slots[slot].score, score);
  Plat_AtomicStore32(&s_registry.slots[slot].deaths, deaths);
}

void DSGame_SetHostClientNum(int32_t slot) { s_registry.hostClientNum = slot; }
void DSGame_SetLobbyTeams(bool on) { s_registry.lobbyTeams = on ? 1 : 0; }

void DSGame_AddTeamRoundWins(int32_t team, int32_t n) {
  if (team >= 0 && team < 4) s_registry.teamRoundWins[team] += n;
}

const DSPlayerSlot* DSGame_GetSlot(int32_t slot) { return ValidSlot(slot) ? &s_registry.slots[slot] : nullptr; }
int32_t DSGame_GetSlotState(int32_t slot) { return State(slot); }

const char* DSGame_GetSlotStateName(int32_t slot) {
  // Indexed by the state's number, so the names must keep the order of the DSPlayerSlotState
  // values.
  static const char* const kNames[] = {"Unregistered", "Registered", "Disconnected", "Connected", "Ingame"};
  int32_t state = State(slot);
  return state >= 0 && state <= 4 ? kNames[state] : "Unknown";
}

// The order of the states carries this test and the next: a disconnected player still counts as
// registered, but not as connected.
bool DSGame_IsSlotRegistered(int32_t slot) { return State(slot) > DSPlayerSlotState_Unregistered; }
bool DSGame_IsSlotConnected(int32_t slot) { return State(slot) > DSPlayerSlotState_Disconnected; }
bool DSGame_IsSlotDisconnected(int32_t slot) { return State(slot) == DSPlayerSlotState_Disconnected; }
bool DSGame_IsSlotIngame(int32_t slot) { return State(slot) == DSPlayerSlotState_Ingame; }
bool DSGame_SlotStateChanged(int32_t slot) {
  return ValidSlot(slot) && State(slot) != s_registry.slots[slot].previousState;
}
uint64_t DSGame_GetSlotXuid(int32_t slot) { return ValidSlot(slot) ? s_registry.slots[slot].xuid : 0; }
// Points into the registry, so a later reset or registration changes the bytes the caller sees.
const uint8_t* DSGame_GetSlotXnkid(int32_t slot) {
  return ValidSlot(slot) ? s_registry.slots[slot].privateSessionId : nullptr;
}
bool DSGame_IsSlotPrivate(int32_t slot) { return ValidSlot(slot) && s_registry.slots[slot].privateSlot != 0; }
int32_t DSGame_GetSlotTeam(int32_t slot) { return ValidSlot(slot) ? s_registry.slots[slot].team : 0; }
int32_t DSGame_GetSlotScore(int32_t slot) {
  return ValidSlot(slot) ? Plat_AtomicLoad32(&s_registry.slots[slot].score) : 0;
}
int32_t DSGame_GetSlotDeaths(int32_t slot) {
  return ValidSlot(slot) ? Plat_AtomicLoad32(&s_registry.slots[slot].deaths) : 0;
}
bool DSGame_HasFirstSnapshot(int32_t slot) { return ValidSlot(slot) && s_registry.slots[slot].firstSnapshot; }

bool DSGame_AnySlotConnected() {
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (State(slot) == DSPlayerSlotState_Connected || State(slot) == DSPlayerSlotState_Ingame) return true;
  return false;
}

bool DSGame_AnySlotIngame() {
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (State(slot) == DSPlayerSlotState_Ingame) return true;
  return false;
}

// True while some player is registered or connected but not yet in the game; slots in the game or
// disconnected do not count.
bool DSGame_AnySlotRegisteredOrConnected() {
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (State(slot) == DSPlayerSlotState_Registered || State(slot) == DSPlayerSlotState_Connected) return true;
  return false;
}

int32_t DSGame_GetHostClientNum() { return s_registry.hostClientNum; }
int32_t DSGame_GetTeamRoundWins(int32_t team) { return team >= 0 && team < 4 ? s_registry.teamRoundWins[team] : 0; }

// The leading count tells the reader how many records follow, so registeredCount has to equal the
// number of slots that pass the test in the loop. A record takes 7 bytes (1 slot, 4 score, 2
// deaths): three players make 22 bytes in all.
void DSGame_WriteResults(NetMsg* msg) {
  Msg_WriteByte(msg, s_registry.registeredCount);
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    if (!DSGame_IsSlotRegistered(slot)) continue;
    Msg_WriteByte(msg, slot);
    Msg_WriteLong(msg, DSGame_GetSlotScore(slot));
    Msg_WriteShort(msg, DSGame_GetSlotDeaths(slot));
  }
}

// Test clients never use the lobby's team. For the others the lobby teams must be on, the match
// not private and the server running. A missing xblive_privatematch counts as off, and a missing
// sv_running as not running.
bool DSGame_UsesLobbyTeam(int32_t clientNum) {
  if (clientNum >= 0 && clientNum < SV_GetClientCount() && SV_GetClient(clientNum)->botKind == CLIENT_TEST) return false;
  const Dvar* privateMatch = Dvar_Find("xblive_privatematch");
  const Dvar* running = Dvar_Find("sv_running");
  return s_registry.lobbyTeams && !(privateMatch && privateMatch->current.enabled) && running && running->current.enabled;
}

// Clients at or below CS_RESERVED are passed over, so an address left in such an entry is not
// matched. Gives -1 when nobody matches.
int32_t DSGame_FindClientByAddress(const NetAddress* address) {
  for (int32_t i = 0; i < SV_GetClientCount(); ++i) {
    const ServerClient* c = SV_GetClient(i);
    if (c->state > CS_RESERVED && NET_AddressesEqual(&c->channel.remoteAddress, address)) return i;
  }
  return -1;
}

void DSGame_RequestMemberRemoval(int32_t slot, int32_t reason) {
  if (!Session_IsSlotRegistered(slot)) return;
  // Reason 4 is passed on as it is and every other one becomes 1, so 7 is stored as 1.
  SV_SetPendingRemoval(slot, reason == 4 ? 4 : 1);
}

uint16_t DSGame_GetSlotBodyModel(int32_t slot) {
  return ValidSlot(slot) ? static_cast<uint16_t>(s_registry.slots[slot].customisation[0]) : 0;
}
uint16_t DSGame_GetSlotHeadModel(int32_t slot) {
  return ValidSlot(slot) ? static_cast<uint16_t>(s_registry.slots[slot].customisation[1]) : 0;
}

void DSGame_LockDataEvent() { DS_SpinLock(&s_dataEventLock); }
void DSGame_UnlockDataEvent() { DS_SpinUnlock(&s_dataEventLock); }

// The value is reduced to 0 or 1 before the comparison, so setting 5 over 1 is no change. Only a
// real change raises pending, which asks for a send, and changed, which outlasts that send for
// DS_RearmDataEventAfterMigration.
void DSGame_SetDataEventFlag(int32_t flag, int32_t value) {
  if (flag < 0 || flag > 1) return;
  uint8_t v = value != 0 ? 1 : 0;
  DSGame_LockDataEvent();
  if (s_dataEvent.flags[flag] != v) {
    s_dataEvent.flags[flag] = v;
    s_dataEvent.pending = 1;
    s_dataEvent.changed = 1;
  }
  DSGame_UnlockDataEvent();
}

// Returns a copy taken under the lock, so both flags belong to the same moment.
DSDataEvent DSGame_GetDataEvent() {
  DSGame_LockDataEvent();
  DSDataEvent copy = s_dataEvent;
  DSGame_UnlockDataEvent();
  return copy;
}

void DS_FlushDataEvent() {
  // The game's scripts raise the event on the server thread while the main thread flushes.
  DSGame_LockDataEvent();
  const bool pending = s_dataEvent.pending != 0;
  // Released before going on, because DS_SendDataEvent takes the same lock itself.
  DSGame_UnlockDataEvent();
  if (!pending) return;
  if (DS_GetState() >= DSLStateGameStarting) {
    DS_SendDataEvent();
    return;
  }
  // Before a game is starting the event is not sent and only the pending mark is dropped. The
  // flags and the changed mark keep their values.
  DSGame_LockDataEvent();
  s_dataEvent.pending = 0;
  DSGame_UnlockDataEvent();
}

// Sending and clearing the mark share one locked section. A flag set by the other thread in
// between would otherwise lose its pending mark without having been sent.
void DS_SendDataEvent() {
  DSGame_LockDataEvent();
  DSMsg_SendDataEvent(s_dataEvent.flags[0], s_dataEvent.flags[1]);
  s_dataEvent.pending = 0;
  DSGame_UnlockDataEvent();
}

// Clears the changed mark too, so a later migration has nothing to send again.
void DS_ClearDataEvent() {
  DSGame_LockDataEvent();
  std::memset(&s_dataEvent, 0, sizeof(s_dataEvent));
  DSGame_UnlockDataEvent();
}

// Marks the event for sending again if a flag has changed since the last clear, even when that
// change was already sent. The next DS_FlushDataEvent then sends the current flags.
void DS_RearmDataEventAfterMigration() {
  if (DS_GetState() < DSLStateGameStarting) return;
  DSGame_LockDataEvent();
  s_dataEvent.pending = s_dataEvent.pending || s_dataEvent.changed;
  DSGame_UnlockDataEvent();
}

void DS_FlushLobbyDataEvent() { DS_FlushDataEvent(); }
