// The lobby messages: framing, readers with their field checks, writers and handlers.
#include "dedicated/ds_lobby_msg.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/strings.h"
#include "dedicated/ds_build_number.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_migration.h"
#include "dedicated/ds_slots.h"
#include "net/msg.h"
#include "live/live_session.h"
#include "server/sv_local.h"

namespace {

// The index is the message id on the wire, and kHandlers below follows the same order, so an entry
// added or moved in one table has to be added or moved in the other. HostKeepAlive, for example,
// is id 3 in both.
constexpr const char* kNames[LOBBY_MESSAGE_COUNT] = {
    "AcquireServerRequest",   "ReleaseServerRequest",   "StartServerGameRequest", "HostKeepAlive",
    "ClientKeepAlive",        "MemberIntroRequest",     "AcquireServerResponse",  "KeepAliveResponse",
    "MemberIntroResponse",    "ServerReleasedEvent",    "MemberIntroEvent",       "MemberConnectedEvent",
    "MemberJoinedEvent",      "MemberLeftEvent",        "ServerGameStartedEvent", "ServerGameEndedEvent",
    "MigrationStartedEvent",  "MigrationEndedEvent",    "HostDisconnectedEvent",  "FirstSnapshotEvent",
    "DataEvent"};

// Every message opens with this string; DSMsg_HandleMessage tells lobby traffic from other text by
// it. IdOf depends on its length.
constexpr const char* kTag = "dspre";
// Five bits carry ids 0 to 31, more than the table has names, so the reader still has to check the
// range. IdOf masks with the same width (0x1F).
constexpr int32_t kIdBits = 5;

// All outgoing messages are built in this one buffer, so a message must be finished and sent
// before the next Begin, and the host lock must be held meanwhile.
uint8_t s_sendBuffer[LOBBY_SEND_BUFFER_SIZE];

// The list readers also use this as their end test: the first slot byte outside the range closes
// the list.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < DS_MAX_PLAYER_SLOTS; }

// A sender that is no peer of the secure transport: nothing vouches for it.
bool FromOutside(const NetAddress* from) { return !DS_Env()->isOnlinePeer(from); }

// The function name is also the key handed to DS_AllowOutsideLine; when that refuses, the line is
// dropped, so a missing warning does not mean that nothing was rejected.
void Warn(const char* function, const char* label, const NetAddress* from, const char* reason) {
  if (!DS_AllowOutsideLine(function)) return;
  DS_Log("WARN", function, "Received '%s' from '%s' when '%s'\n", label, NET_AddressToString(from), reason);
}

// The id sits behind the tag: five characters and the terminating zero fill bytes 0 to 5, so its
// five bits are the low bits of byte 6. A tag of another length would need another offset. A
// shorter message gives -1, which DSMsg_GetName turns into an empty name.
int32_t IdOf(const uint8_t* bytes, int32_t length) { return length > 6 ? bytes[6] & 0x1F : -1; }

void PrintOutgoing(const uint8_t* bytes, int32_t length, const NetAddress* to) {
  DS_Log("info", "PrintOutgoingMessage", "Sending message '%s' to '%s'\n", DSMsg_GetName(IdOf(bytes, length)),
         NET_AddressToString(to));
}

// The record is returned by value but its data still points at s_sendBuffer, so a second Begin
// overwrites the bytes of a message begun earlier.
NetMsg Begin(int32_t id) {
  NetMsg msg;
  DSMsg_Begin(&msg, s_sendBuffer, sizeof(s_sendBuffer), id);
  return msg;
}

// One untracked reliable message to one address, with the outgoing line.
void SendTo(const NetAddress* to, const NetMsg* msg) {
  PrintOutgoing(msg->data, msg->curSize, to);
  DS_Env()->send(to, msg->data, msg->curSize, true, nullptr);
}

// The address comes straight from the host record, with no test here: callers check first that the
// slot is connected. With a tracker the log line also names the slot; without one the message goes
// the ordinary way through SendTo.
void SendToMember(const NetMsg* msg, int32_t slot, int32_t* tracker) {
  const NetAddress* to = &DS_Host()->members[slot];
  if (tracker) {
    DS_Log("info", "DS_SendLobbyMessageToMember", "Sending reliable message '%s' to client %u at '%s'\n",
           DSMsg_GetName(IdOf(msg->data, msg->curSize)), static_cast<uint32_t>(slot), NET_AddressToString(to));
    DS_Env()->send(to, msg->data, msg->curSize, true, tracker);
    return;
  }
  SendTo(to, msg);
}

// Members with a connected address; registered: also a registered player slot; peer: 0 any,
// 1 on the lobby host's peer, 2 not on it.
void SendToSelected(const NetMsg* msg, bool registered, int32_t peer) {
  // The loop goes by slot, not by peer: two connected members on one console get one copy each.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    if (!DS_IsMemberConnected(slot)) continue;
    if (registered && !DSGame_IsSlotRegistered(slot)) continue;
    bool onHost = DS_IsOnLobbyHostPeer(&DS_Host()->members[slot]);
    if ((peer == 1 && !onHost) || (peer == 2 && onHost)) continue;
    SendToMember(msg, slot, nullptr);
  }
}

// Handlers for the lobby host's messages call this first. The client keep-alive and the intro
// request do not; they rest on the challenge instead.
bool EnsureOnlinePeer(const NetAddress* from, const char* label) {
  if (DS_Env()->isOnlinePeer(from)) return true;
  Warn("DS_EnsureOnlinePeer", label, from, "not an online peer");
  return false;
}

// The silent form of DS_EnsureFromAllowedClientAddr, for a caller that has its own answer for
// strangers. Empty slots (kind 0) are skipped so that they match nobody.
bool IsKnownMemberAddress(const NetAddress* from) {
  for (const NetAddress& member : DS_Host()->members)
    if (member.kind != 0 && NET_AddressesEqual(&member, from)) return true;
  return false;
}

// ---- handlers ----

void HandleAcquire(const NetAddress* from, NetMsg* msg) {
  const char* label = "acquire request";
  if (!EnsureOnlinePeer(from, label)) return;
  LobbyAcquireRequest request;
  // Read before any decision so that the log line can show both build numbers even when the
  // request is then refused. A differing build is only logged here; it is no ground for refusal.
  bool complete = DSMsg_ReadAcquireRequest(msg, &request);
  DS_Log("info", "HandleAcquireServerRequest", "From '%s': build numbers : us(%u) them(%u)\n",
         NET_AddressToString(from), static_cast<uint32_t>(DS_GetBuildNumber()),
         static_cast<uint32_t>(request.buildNumber));
  uint32_t challenge = 0;
  // The challenge is drawn last, once the state and the message have passed, and a failed draw
  // refuses the request rather than leaving the server acquired with challenge 0.
  if (DS_GetState() != DSLStateSessionCreated) {
    Warn("HandleAcquireServerRequest", label, from, "already assigned");
  } else if (!complete) {
    Warn("HandleAcquireServerRequest", label, from, "message truncated");
  } else if (!DS_DrawChallenge(&challenge)) {
    Warn("HandleAcquireServerRequest", label, from, "no random source");
  } else {
    DSM_SetMigrationIndex(request.migrationIndex);
    DS_Acquire(from, challenge);
    // The challenge admits members to the lobby's game: the log says only that one was set.
    DS_Log("info", "HandleAcquireServerRequest", "DS successfully acquired by '%s' (challenge set, playlist version %u)\n",
           NET_AddressToString(from), static_cast<uint32_t>(request.playlistVersion));
    DS_PassAcquireValues(request.checksumSeed, request.ffotdVersion, request.buildNumber, request.playlistVersion);
    DSMsg_SendAcquireResponse(from, false, challenge);
    return;
  }
  // Each refusal above ends here, so an online peer always gets an answer; the 0 is not written to
  // a refused response.
  DSMsg_SendAcquireResponse(from, true, 0);
}

void HandleRelease(const NetAddress* from, NetMsg*) {
  const char* label = "release request";
  if (!EnsureOnlinePeer(from, label)) return;
  if (!DS_IsAcquired()) {
    Warn("HandleReleaseServerRequest", label, from, "not acquired");
    return;
  }
  // The sender is tested first, so a stranger is logged even during an in-game migration, when the
  // request is otherwise ignored. The false keeps DS_ResetHost from sending a release for one the
  // host itself asked for.
  if (DS_EnsureFromLobbyHost(from, label) && !DSM_IsInGameMigration()) DS_ResetHost(false, label);
}

void HandleStartGame(const NetAddress* from, NetMsg* msg) {
  const char* label = "start game request";
  if (!EnsureOnlinePeer(from, label)) return;
  if (DSM_IsMigrating()) {
    Warn("HandleStartServerGameRequest", label, from, "migrating host");
    return;
  }
  if (DS_GetState() != DSLStateAcquired) {
    Warn("HandleStartServerGameRequest", label, from, "not acquired");
    return;
  }
  if (DS_IsServerEndPending()) {
    Warn("HandleStartServerGameRequest", label, from, "killing server");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, label)) return;
  // The contact time moves only after all the tests above, so refused requests do not count as a
  // sign of life from the host.
  DS_Host()->lastLobbyHostContact = DS_Env()->now();
  DSGame_ReadGameBlock(msg);
  // The map is started by name later: it must be one the server accepts.
  if (msg->overflowed || !SV_IsValidMapName(DSGame_GetRegistry()->mapName)) {
    Warn("HandleStartServerGameRequest", label, from, "invalid game block");
    DSGame_ResetRegistry();
    return;
  }
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (DSGame_IsSlotRegistered(slot)) DSGame_JoinSession(slot, &DS_Host()->members[slot]);
  // Members placed beyond the game's client slots will be refused as from a full server:
  // the operator hears which ones now rather than when they are turned away.
  int32_t clientSlots = DS_GameClientSlots();
  if (clientSlots < 1) clientSlots = 1;  // the least sv_maxclients takes
  // With 12 client slots, for instance, registered members in slots 0 to 11 pass and those in slot
  // 12 and above are named in the log. They stay registered; this loop only reports.
  for (int32_t slot = clientSlots; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (DSGame_IsSlotRegistered(slot))
      DS_Log("WARN", "HandleStartServerGameRequest", "Member %llx in slot %d gets no place: the game has %d client slots\n",
             static_cast<unsigned long long>(DSGame_GetSlotXuid(slot)), slot, clientSlots);
  // The state changes last, when the registry is filled and the members have joined the session.
  DS_EnterGameStarting();
}

void HandleHostKeepAlive(const NetAddress* from, NetMsg*) {
  const char* label = "host keep-alive";
  if (!EnsureOnlinePeer(from, label)) return;
  if (DS_GetState() != DSLStateAcquired) {
    Warn("HandleHostKeepAlive", label, from, "not in acquired state");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, label)) return;
  // During a migration the old host's keep-alive neither refreshes the contact time nor gets a
  // response.
  if (DSM_IsMigrating()) {
    Warn("HandleHostKeepAlive", label, from, "migrating (allowing only migration end message)");
    return;
  }
  DS_Host()->lastLobbyHostContact = DS_Env()->now();
  DSMsg_SendKeepAliveResponse(from);
}

void HandleClientKeepAlive(const NetAddress* from, NetMsg* msg) {
  const char* label = "client keep-alive";
  if (DS_GetState() != DSLStateAcquired) {
    Warn("HandleClientKeepAlive", label, from, "not in acquired state");
    return;
  }
  // The sender need not be an online peer here; knowing the challenge is what earns an answer.
  uint32_t challenge = static_cast<uint32_t>(Msg_ReadLong(msg));
  if (msg->overflowed || !DS_EnsureValidChallenge(from, challenge, label)) return;
  // A sender with the right challenge but no member entry is told that the server is released, so
  // it does not go on waiting for keep-alive responses.
  if (IsKnownMemberAddress(from))
    DSMsg_SendKeepAliveResponse(from);
  else
    DSMsg_SendServerReleased(from);
}

// Why an introduction of the slot from this sender is refused (null: it may be). No console
// takes a slot whose client plays on another peer, nor a slot another peer was introduced
// at, unless that member's client has gone silent there or plays on the sender's peer (it
// came back on a new association); and a registered member is introduced with its own xuid.
const char* IntroRefusal(const NetAddress* from, int32_t slot, uint64_t xuid) {
  bool live = false;
  // The holder is the handle index of the peer whose client has the slot in the server, negative
  // for none; live tells whether that client is still heard from.
  const int32_t holder = SV_GetSlotHolder(slot, &live);
  // A sender on the holder's own peer passes the next two tests. With holder 7 live, a sender with
  // handle 7 goes on, while one with handle 3 is refused at once.
  const bool fromHolder = holder >= 0 && NET_HasHandleIndex(from) && from->handleIndex == holder;
  if (live && !fromHolder) return "slot played on another peer";
  const NetAddress& member = DS_Host()->members[slot];
  if (member.kind != 0 && !NET_AddressesSameHost(&member, from) && !fromHolder) {
    // The recorded member gives way only if it is itself the silent holder. Member handle 3 and
    // silent holder 3 let a sender with handle 9 in; with holder 5 the member's entry stands and
    // the sender is refused.
    const bool memberWentSilent = holder >= 0 && !live && NET_HasHandleIndex(&member) && member.handleIndex == holder;
    if (!memberWentSilent) return "slot held by another member";
  }
  // This holds for the holder's peer too: being on the right connection does not allow a different
  // xuid in a registered slot.
  if (DSGame_IsSlotRegistered(slot) && DSGame_GetSlotXuid(slot) != xuid) return "slot held by another member";
  return nullptr;
}

void HandleIntroRequest(const NetAddress* from, NetMsg* msg) {
  const char* label = "intro request";
  if (!DS_IsAcquired()) {
    Warn("HandleMemberIntroRequest", label, from, "not in acquired state");
    return;
  }
  LobbyIntroRequest request;
  if (!DSMsg_ReadIntroRequest(msg, &request)) return;
  if (!DS_EnsureValidChallenge(from, request.challenge, label)) return;
  // Two passes: the first judges and announces each record, the second stores the addresses. The
  // tests and events for all records thus see the members as they were before the request: with
  // slots 4 and 5 asked for, the event for 5 does not yet go to slot 4's new address.
  bool accepted[LOBBY_MAX_RECORDS] = {};
  bool anythingNew = false;
  for (int32_t i = 0; i < request.count; ++i) {
    int32_t slot = request.slots[i];
    if (DS_IsMemberAddress(slot, from)) {
      char reason[32];
      // The slot was read from a byte, so it has at most three digits and the text needs at most
      // 30 bytes with its terminator.
      std::snprintf(reason, sizeof(reason), "client %u already introduced", static_cast<uint32_t>(slot));
      Warn("HandleMemberIntroRequest", label, from, reason);
      continue;
    }
    if (const char* refusal = IntroRefusal(from, slot, request.xuids[i])) {
      // A claim on a playing member's slot is told once per claiming peer and slot.
      static NetAddress s_claimTold[DS_MAX_PLAYER_SLOTS];
      bool holderLive = false;
      SV_GetSlotHolder(slot, &holderLive);
      // Only the last claimant of a slot is remembered, so a different peer's claim is told anew.
      // When the holder is not live, the refusal goes to Warn each time.
      if (!holderLive || !NET_AddressesSameHost(&s_claimTold[slot], from)) {
        if (holderLive) s_claimTold[slot] = *from;
        Warn("HandleMemberIntroRequest", label, from, refusal);
      }
      continue;
    }
    accepted[i] = true;
    DSMsg_SendIntroEvent(slot, request.xuids[i]);
    anythingNew = true;
  }
  for (int32_t i = 0; i < request.count; ++i) {
    if (!accepted[i]) continue;
    int32_t slot = request.slots[i];
    DS_Log("info", "DS_AddClient", "Adding client %u at address '%s'\n", static_cast<uint32_t>(slot),
           NET_AddressToString(from));
    DS_Host()->members[slot] = *from;
  }
  // A request that only repeats slots already introduced, or whose records are all refused, gets
  // no response.
  if (anythingNew) DSMsg_SendIntroResponse(from);
}

void HandleMemberJoined(const NetAddress* from, NetMsg* msg) {
  const char* label = "member join event";
  if (!EnsureOnlinePeer(from, label)) return;
  if (!DS_IsInGame()) {
    Warn("HandleMemberJoinedEvent", label, from, "game not started");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, "member joined event")) return;
  int32_t slot = DSGame_LoadPlayerData(msg);
  // The slot comes from the message and indexes members next, so a bad one must stop here.
  if (!ValidSlot(slot)) return;
  DSGame_JoinSession(slot, &DS_Host()->members[slot]);
  // Only the member who joined is told, and only if it is connected and registered.
  DSMsg_SendGameStarted(slot);
}

void HandleFirstSnapshot(const NetAddress* from, NetMsg* msg) {
  const char* label = "first snapshot";
  if (!EnsureOnlinePeer(from, label)) return;
  if (!DS_IsInGame()) {
    Warn("HandleFirstSnapshotEvent", label, from, "not in-game");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, label)) return;
  LobbySlotList list;
  // Slots read before the list ends are used as they come; an empty list marks nothing.
  DSMsg_ReadSlotList(msg, &list);
  for (int32_t i = 0; i < list.count; ++i) DSGame_MarkFirstSnapshot(list.slots[i]);
}

void HandleMemberLeft(const NetAddress* from, NetMsg* msg) {
  const char* label = "member leave event";
  if (!EnsureOnlinePeer(from, label)) return;
  if (!DS_IsAcquired()) {
    Warn("HandleMemberLeftEvent", label, from, "not acquired");
    return;
  }
  if (!DS_EnsureFromLobbyHost(from, label)) return;
  LobbyMemberLeft left;
  if (!DSMsg_ReadMemberLeft(msg, &left)) {
    DS_Log("WARN", "HandleMemberLeftEvent", "Invalid message format - invalid player index %d", left.slot);
    return;
  }
  DS_Log("info", "HandleMemberLeftEvent", "Player remove due to '%s' (%s)\n", DSMsg_MemberLeftReasonName(left.reason),
         Com_Printable(left.text));
  // Before the game the member can be dropped from the host record at once. In a game its slot
  // belongs to a running client, so the removal is requested through the registry instead.
  if (!DS_IsInGame()) {
    DS_RemoveClient(left.slot);
    return;
  }
  if (!DSGame_IsSlotRegistered(left.slot)) {
    DS_Log("WARN", "HandleMemberLeftEvent", "Received member left event for player %u who is not present\n",
           static_cast<uint32_t>(left.slot));
    return;
  }
  // Reason 4 is passed on as it is and all others become 1: a member who left with reason 2 is
  // removed with 1. A registered slot that is not in the session is passed over without a log
  // line.
  if (Session_IsSlotRegistered(left.slot)) DSGame_RequestMemberRemoval(left.slot, left.reason == 4 ? 4 : 1);
}

void HandleMigrationStarted(const NetAddress* from, NetMsg* msg) {
  if (!EnsureOnlinePeer(from, "migration started event")) return;
  // Only the peer test is made here; the payload is handed on unread.
  DSM_HandleMigrationStarted(from, msg);
}

void HandleMigrationEnded(const NetAddress* from, NetMsg* msg) {
  if (!EnsureOnlinePeer(from, "migration ended event")) return;
  DSM_HandleMigrationEnded(from, msg);
}

using Handler = void (*)(const NetAddress* from, NetMsg* msg);
// A null entry marks an id with no handler for incoming messages; DSMsg_HandleMessage drops those
// without a log line.
constexpr Handler kHandlers[LOBBY_MESSAGE_COUNT] = {
    HandleAcquire,     HandleRelease, HandleStartGame, HandleHostKeepAlive,    HandleClientKeepAlive,
    HandleIntroRequest, nullptr,      nullptr,         nullptr,                nullptr,
    nullptr,           nullptr,       HandleMemberJoined, HandleMemberLeft,    nullptr,
    nullptr,           HandleMigrationStarted, HandleMigrationEnded, nullptr, HandleFirstSnapshot,
    nullptr};

}  // namespace

// Kind, the four address bytes and the port must all match; the handle index is not compared. With
// no lobby host (kind 0) nobody passes.
bool DS_EnsureFromLobbyHost(const NetAddress* from, const char* label) {
  const NetAddress& host = DS_Host()->lobbyHost;
  if (host.kind != 0 && from->kind == host.kind && !std::memcmp(from->ip, host.ip, 4) && from->port == host.port)
    return true;
  if (DS_AllowOutsideLine("DS_EnsureFromLobbyHost"))
    DS_Log("WARN", "DS_EnsureFromLobbyHost", "Received '%s' from invalid lobby host address '%s'\n", label,
           NET_AddressToString(from));
  return false;
}

// The handlers above that call this test the host state first, since the stored value belongs to
// the current acquisition.
bool DS_EnsureValidChallenge(const NetAddress* from, uint32_t value, const char* label) {
  if (value == DS_Host()->challenge) return true;
  // The expected challenge is what members introduce themselves with: it never goes to the log.
  if (DS_AllowOutsideLine("DS_EnsureValidChallenge"))
    DS_Log("WARN", "DS_EnsureValidChallenge",
           "Invalid challenge (%u) received from client address '%s' for message '%s'\n", value,
           NET_AddressToString(from), label);
  return false;
}

bool DS_EnsureFromAllowedClientAddr(const NetAddress* from, const char* label) {
  for (const NetAddress& member : DS_Host()->members)
    if (member.kind != 0 && NET_AddressesEqual(&member, from)) return true;
  if (DS_AllowOutsideLine("DS_EnsureFromAllowedClientAddr"))
    DS_Log("WARN", "DS_EnsureFromAllowedClientAddr", "Received '%s' from disallowed client address '%s'\n", label,
           NET_AddressToString(from));
  return false;
}

const char* DSMsg_GetName(int32_t id) { return id >= 0 && id < LOBBY_MESSAGE_COUNT ? kNames[id] : ""; }

// Reasons arrive in three bits, so 5 to 7 are possible on the wire; they get an empty name instead
// of reaching the lookup.
const char* DSMsg_MemberLeftReasonName(int32_t reason) { return reason >= 0 && reason <= 4 ? DS_MemberLeftReasonName(reason) : ""; }

void DSMsg_Begin(NetMsg* msg, uint8_t* buffer, int32_t size, int32_t id) {
  Msg_Init(msg, buffer, size);
  Msg_WriteString(msg, kTag);
  Msg_WriteBits(msg, id, kIdBits);
}

// ---- readers ----

bool DSMsg_ReadAcquireRequest(NetMsg* msg, LobbyAcquireRequest* out) {
  // The order and widths of these reads are the wire format. The fields are filled even when the
  // message is too short, and the caller logs the build number before it looks at the result.
  out->ffotdVersion = Msg_ReadShort(msg);
  out->checksumSeed = Msg_ReadLong(msg);
  out->playlistVersion = Msg_ReadLong(msg);
  out->buildNumber = Msg_ReadLong(msg);
  out->migrationIndex = Msg_ReadBits(msg, 2);
  return !msg->overflowed;
}

bool DSMsg_ReadIntroRequest(NetMsg* msg, LobbyIntroRequest* out) {
  out->challenge = static_cast<uint32_t>(Msg_ReadLong(msg));
  out->count = 0;
  // Only a missing challenge fails the request. Records are optional, so true with a count of 0 is
  // possible.
  if (msg->overflowed) return false;
  for (int32_t i = 0; i < LOBBY_MAX_RECORDS; ++i) {
    int32_t slot = Msg_ReadByte(msg);
    if (!ValidSlot(slot)) break;
    uint64_t xuid = static_cast<uint64_t>(Msg_ReadInt64(msg));
    // Earlier records stay good: two whole records and a third cut off after its slot give a count
    // of 2 and true, though msg->overflowed is now set.
    if (msg->overflowed) break;  // a record without its xuid is no record
    out->slots[out->count] = slot;
    out->xuids[out->count] = xuid;
    ++out->count;
  }
  return true;
}

void DSMsg_ReadSlotList(NetMsg* msg, LobbySlotList* out) {
  out->count = 0;
  for (int32_t i = 0; i < LOBBY_MAX_RECORDS; ++i) {
    int32_t slot = Msg_ReadByte(msg);
    if (!ValidSlot(slot)) break;
    // Repeated slots are kept, not merged.
    out->slots[out->count++] = slot;
  }
}

bool DSMsg_ReadMemberLeft(NetMsg* msg, LobbyMemberLeft* out) {
  out->slot = Msg_ReadByte(msg);
  out->reason = Msg_ReadBits(msg, 3);
  Msg_ReadString(msg, out->text, sizeof(out->text));
  // 7 is the largest value three bits can hold and lies outside the named reasons 0 to 4, so the
  // name comes out empty and an in-game removal uses reason 1.
  if (out->reason < 0) out->reason = 7;  // a missing reason has no name
  // Only the slot decides the result; the other fields are filled either way, and the caller logs
  // the bad slot.
  return ValidSlot(out->slot);
}

int32_t DSMsg_ReadMigrationIndex(NetMsg* msg) { return Msg_ReadBits(msg, 2); }

bool DSMsg_ReadMigrationEnded(NetMsg* msg, LobbyMigrationEnded* out) {
  // Two bits, as in the acquire request and DSMsg_ReadMigrationIndex: the index runs from 0 to 3,
  // and the widths must stay alike.
  out->migrationIndex = Msg_ReadBits(msg, 2);
  out->challenge = static_cast<uint32_t>(Msg_ReadLong(msg));
  out->newHostSlot = Msg_ReadByte(msg);
  return !msg->overflowed;
}

bool DSMsg_HandleMessage(const char* token, const NetAddress* from, NetMsg* msg) {
  // False means only that the text is no lobby message. Once the tag matches the result is true,
  // even for an id that is unknown or has no handler, so the caller does not try it as something
  // else.
  if (std::strcmp(token, kTag) != 0) return false;
  int32_t id = Msg_ReadBits(msg, kIdBits);
  if (id < 0 || id >= LOBBY_MESSAGE_COUNT || !kHandlers[id]) return true;
  // Held over the whole handler, because handlers change the host record and build their answers
  // in the shared send buffer.
  DS_LockHost();
  // Keep-alives come again and again and would flood the log. For other messages, senders outside
  // the secure transport get a line only while DS_AllowOutsideLine permits it.
  if (id != LOBBY_HOST_KEEP_ALIVE && id != LOBBY_CLIENT_KEEP_ALIVE &&
      (!FromOutside(from) || DS_AllowOutsideLine("DSMsg_HandleMessage")))
    DS_Log("info", "DSMsg_HandleMessage", "Received message '%s' from '%s'\n", kNames[id], NET_AddressToString(from));
  kHandlers[id](from, msg);
  DS_UnlockHost();
  return true;
}

bool DS_DeliverLobbyText(const NetAddress* from, const char* line, NetMsg* msg) {
  Cmd_TokenizeString(line);
  // The token is used before Cmd_EndTokenizedString gives it up. A line with no tokens passes an
  // empty string, which does not match the tag and yields false.
  bool result = DSMsg_HandleMessage(Cmd_Argc() > 0 ? Cmd_Argv(0) : "", from, msg);
  Cmd_EndTokenizedString();
  return result;
}

// ---- writers ----

void DSMsg_SendAcquireResponse(const NetAddress* to, bool refused, uint32_t challenge) {
  NetMsg msg = Begin(LOBBY_ACQUIRE_SERVER_RESPONSE);
  // Four bits of status, 0 for acquired and 1 for refused. The receiver must look at it first,
  // because the challenge at the end is there only after a 0.
  Msg_WriteBits(&msg, refused ? 1 : 0, 4);
  Msg_WriteLong(&msg, DS_GetServerId());
  Msg_WriteLong(&msg, DS_GetBuildNumber());
  if (!refused) Msg_WriteLong(&msg, static_cast<int32_t>(challenge));
  SendTo(to, &msg);
}

void DSMsg_SendKeepAliveResponse(const NetAddress* to) {
  NetMsg msg = Begin(LOBBY_KEEP_ALIVE_RESPONSE);
  // A plain packet that skips SendTo and so its log line too: a lost response is made up for by
  // the one to the next keep-alive.
  DS_Env()->send(to, msg.data, msg.curSize, false, nullptr);
}

void DSMsg_SendIntroResponse(const NetAddress* to) {
  NetMsg msg = Begin(LOBBY_MEMBER_INTRO_RESPONSE);
  // One look at the connections: one that is lost meanwhile must not leave the count
  // promising an entry that is not written.
  int32_t connected[DS_MAX_PLAYER_SLOTS] = {};
  int32_t count = 0;
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (DS_IsMemberConnected(slot)) connected[count++] = slot;
  // The count comes before the entries. Members in slot 0 (registered) and slot 5 (in game) give
  // the bytes 2, 0, 2, 5, 4.
  Msg_WriteByte(&msg, count);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = connected[i];
    int32_t state = DSGame_GetSlotState(slot);
    // The wire has its own status numbers, apart from the registry's enum: a connected member
    // whose slot is in none of the three states is sent as 1.
    int32_t status = state == DSPlayerSlotState_Registered ? 2
                     : state == DSPlayerSlotState_Connected ? 3
                     : state == DSPlayerSlotState_Ingame    ? 4
                                                            : 1;
    Msg_WriteByte(&msg, slot);
    Msg_WriteByte(&msg, status);
  }
  SendTo(to, &msg);
}

void DSMsg_SendServerReleased(const NetAddress* to) {
  NetMsg msg = Begin(LOBBY_SERVER_RELEASED_EVENT);
  SendTo(to, &msg);
}

void DSMsg_SendIntroEvent(int32_t slot, uint64_t xuid) {
  NetMsg msg = Begin(LOBBY_MEMBER_INTRO_EVENT);
  Msg_WriteByte(&msg, slot);
  // Members away from the lobby host's peer get the slot alone. The xuid is appended to the same
  // message only afterwards, so the order of these two sends keeps it from the other consoles.
  SendToSelected(&msg, false, 2);
  // The slot already belongs to a member on the lobby host's peer, so that peer is not told.
  if (DS_IsMemberConnected(slot) && DS_IsOnLobbyHostPeer(&DS_Host()->members[slot])) return;
  Msg_WriteInt64(&msg, static_cast<int64_t>(xuid));
  SendToSelected(&msg, false, 1);
}

void DSMsg_SendSlotEvent(int32_t id, int32_t slot) {
  NetMsg msg = Begin(id);
  Msg_WriteByte(&msg, slot);
  SendToSelected(&msg, true, 0);
}

void DSMsg_SendMemberLeft(int32_t slot) {
  NetMsg msg = Begin(LOBBY_MEMBER_LEFT_EVENT);
  Msg_WriteByte(&msg, slot);
  // Unlike DSMsg_SendSlotEvent this also reaches members who are not registered, but leaves out
  // those on the lobby host's peer.
  SendToSelected(&msg, false, 2);
}

void DSMsg_SendGameStarted(int32_t onlySlot) {
  NetMsg msg = Begin(LOBBY_SERVER_GAME_STARTED_EVENT);
  // A negative slot means all registered members who are connected. A single slot that fails
  // either test is skipped silently.
  if (onlySlot < 0) {
    SendToSelected(&msg, true, 0);
    return;
  }
  if (DS_IsMemberConnected(onlySlot) && DSGame_IsSlotRegistered(onlySlot)) SendToMember(&msg, onlySlot, nullptr);
}

void DSMsg_SendGameEnded() {
  NetMsg msg = Begin(LOBBY_SERVER_GAME_ENDED_EVENT);
  // Sent before the results are written, so the other consoles get the bare event and only the
  // lobby host's peer gets the results.
  SendToSelected(&msg, true, 2);
  DSGame_WriteResults(&msg);
  // SendToSelected passes no tracker, hence a loop of its own: each send to the host's peer gets
  // the tracker of its slot in the host record, which has to outlive this call.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    if (!DS_IsMemberConnected(slot) || !DSGame_IsSlotRegistered(slot)) continue;
    if (!DS_IsOnLobbyHostPeer(&DS_Host()->members[slot])) continue;
    SendToMember(&msg, slot, &DS_Host()->endEventTrackers[slot]);
  }
}

void DSMsg_SendToGroup(int32_t id, int32_t group) {
  NetMsg msg = Begin(id);
  // A group other than the two named ones falls through to 0, all registered members.
  SendToSelected(&msg, true, group == LOBBY_GROUP_HOST_CONSOLE ? 1 : group == LOBBY_GROUP_OTHER_CONSOLES ? 2 : 0);
}

void DSMsg_SendDataEvent(int32_t flag0, int32_t flag1) {
  // Takes the host lock itself, while the other senders here build in the shared buffer without
  // locking and rely on their caller to hold it.
  DS_LockHost();
  NetMsg msg = Begin(LOBBY_DATA_EVENT);
  Msg_WriteBit(&msg, flag0);
  Msg_WriteBit(&msg, flag1);
  SendToSelected(&msg, true, 1);
  DS_UnlockHost();
}
