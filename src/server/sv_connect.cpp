// Connectionless commands: the packet entry, the challenge table, the connect handshake
// with its refusals, the connect response and the voice masks.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/info_string.h"
#include "core/line_limit.h"
#include "core/patch_fetch.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/game_data.h"
#include "dedicated/ds_slots.h"
#include "game/players/cust_selection.h"
#include "game/shared/bg_server_services.h"
#include "game/world/g_ip_filter.h"
#include "live/live_session.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_oob.h"
#include "platform/atomic.h"
#include "platform/random.h"
#include "script/scr_objects.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"

namespace {

constexpr int32_t kOobLineSize = 1024;
constexpr int32_t kOobSource = 2;
// The registry's private value of a slot the server registered for a bot.
constexpr int32_t kBotSlotPrivate = 2;

void Reply(const NetAddress* to, const char* text) { NET_SendOutOfBandText(kOobSource, to, text); }

bool IsLocalSender(const NetAddress* from) { return NET_IsLocalAddress(from); }

void StatVersion(int32_t* version, uint32_t* checksum) { SV_GetStatVersion(version, checksum); }

// The userinfo as it may be logged: the password's value never appears, nor a control character.
const char* RedactedUserinfo(const char* userinfo) {
  static thread_local char copy[SV_USERINFO_SIZE];
  I_CopyTerminated(copy, userinfo, sizeof(copy));
  if (*Info_ValueForKey(copy, "password")) Info_SetValue(copy, "password", "<redacted>");
  return Com_Printable(copy);
}

void ReportHeldBackRequests(const char* sender, int32_t heldBack, int32_t seconds) {
  if (!sender) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "%i more request lines from all senders held back in the last %i second%s\n",
                       heldBack, seconds, seconds == 1 ? "" : "s");
    return;
  }
  Com_PrintToChannel(CON_CHANNEL_SERVER, "%i more request lines from '%s' held back in the last %i seconds\n", heldBack,
                     sender, seconds);
}

// Whether the lines of this request may be printed: a sender's own requests are limited
// as datagrams from outside are, so one member's flood cannot fill the log. Local senders
// (bots, the loopback client) are the server's own. Consoles over an association of their own
// (those the lobby introduced: as many as the online memory holds associations) keep their own
// limit only, so a flood from strangers never hides the members' connect lines.
bool MayLogRequest(const NetAddress* from) {
  if (IsLocalSender(from)) return true;
  const bool peer = NET_HasHandleIndex(from);
  const uint64_t sender = peer
                              ? (1ull << 48) | static_cast<uint32_t>(from->handleIndex)
                              : (static_cast<uint64_t>(from->ip[0]) << 40 | static_cast<uint64_t>(from->ip[1]) << 32 |
                                 static_cast<uint64_t>(from->ip[2]) << 24 | static_cast<uint64_t>(from->ip[3]) << 16 |
                                 from->port);
  return Com_AllowSenderLine(sender, NET_AddressToString(from), ReportHeldBackRequests, !peer);
}

// At most this many challenge entries per sender: a flood of requests with ever new guids
// recycles the sender's own entries, never another requester's.
constexpr int32_t kChallengesPerSender = 4;

// A slot's client heard from within the quiet time over its own online peer is playing: a
// connect (or an introduction) for that slot from another peer is someone else's claim to it.
// Past it, a member whose console came back on a new association takes its slot again. The
// quiet time is the rejoin setting, but at most half the time-out that drops a silent client
// (an active one is held to the shorter of the two limits), so the member always has a window
// before its slot and its place in the session are given up.
int32_t LiveSlotQuietMs() {
  const int64_t rejoin = static_cast<int64_t>(SV_DvarInt("sv_rejoinTimeout")) * 1000;
  const int64_t timeout = std::min(SV_DvarInt("sv_timeout"), SV_DvarInt("sv_connectTimeout"));
  return static_cast<int32_t>(std::max<int64_t>(0, std::min(rejoin, timeout * 1000 / 2)));
}

// The holder's connect time for which a refused claim was logged, one per slot.
struct ClaimLog {
  bool logged;
  int32_t connectTime;
};
ClaimLog s_claimLogs[SV_MAX_CLIENTS];

// What the main thread may know of each slot's holder (for the host's introductions): its
// online peer's handle (-1: none), when it was last heard from and whether it still holds the
// slot, published by the server thread. A client that left (or was dropped, or whose map
// ended) plays nothing: its member's console may be introduced at once; the handle stays, the
// peer the member was last seen playing on.
struct SlotHolder {
  volatile int32_t handleIndex = -1;
  volatile int32_t heardMs = 0;
  volatile int32_t playing = 0;
};
SlotHolder s_slotHolders[SV_MAX_CLIENTS];

void PublishSlotHolder(const ServerClient* client) {
  SlotHolder& holder = s_slotHolders[SV_ClientNum(client)];
  const NetAddress* address = &client->channel.remoteAddress;
  const bool peer = address->kind == NA_IP && NET_HasHandleIndex(address);
  Plat_AtomicStore32(&holder.handleIndex, peer ? address->handleIndex : -1);
  Plat_AtomicStore32(&holder.heardMs, Sys_Milliseconds());
  Plat_AtomicStore32(&holder.playing, 1);
}

ChallengeEntry* FindChallenge(const NetAddress* from, int32_t challenge) {
  for (ChallengeEntry& entry : svs.challenges)
    if (NET_AddressesEqual(&entry.address, from) && entry.challenge == challenge) return &entry;
  return nullptr;
}

// The first slot a remote connect may take outside a session registration.
int32_t FirstSlotFor(const NetAddress* from, const char* userinfo) {
  if (from->kind == NA_BOT || from->kind == NA_LOOPBACK) return 0;
  const char* password = SV_DvarString("sv_privatePassword");
  // Without a private password the private slots go only to invitees the session knows;
  // a client's own "invited" claim alone opens nothing.
  if (*password && Info_ValueForKey(userinfo, "invited")[0] == '1' &&
      !std::strcmp(Info_ValueForKey(userinfo, "password"), password))
    return 1;
  int32_t privateClients = SV_DvarInt("sv_privateClients");
  return privateClients > 1 ? privateClients : 1;
}

ServerClient* FindFreeSlot(int32_t first, const NetAddress* from) {
  for (int32_t i = first; i < svs.clientCount; ++i) {
    if (svs.clients[i].state != CS_FREE) continue;
    if (Session_IsSlotRegistered(i)) {
      Com_PrintToChannel(CON_CHANNEL_SERVER, "XUID %llx is registered for CS_FREE client %i, skipping slot.\n",
                         static_cast<unsigned long long>(Session_GetSlotXuid(i)), i);
      continue;
    }
    return &svs.clients[i];
  }
  if (BG_BotsEnabled() && from->kind != NA_BOT) {
    for (int32_t i = first; i < svs.clientCount; ++i) {
      ServerClient* c = &svs.clients[i];
      if (c->state != CS_FREE && c->botKind == CLIENT_BOT) {
        SV_DisconnectClient(c, "EXE_PLAYERKICKED_BOT_MAKE_ROOM", false);
        SV_FreeClientSlot(c);
        return c;
      }
    }
  }
  return nullptr;
}

void SetHearMask(int32_t clientNum, uint32_t mask) {
  const GameModuleExports* game = SV_Game();
  if (game->setClientHearMask) game->setClientHearMask(clientNum, mask);
}

// The connection half of a slot's set-up, shared by a fresh connect and a migrated reconnect.
void SetUpChannel(ServerClient* client, const NetAddress* from, int32_t challenge, const char* guid,
                  const char* userinfo) {
  client->challenge = challenge;
  I_CopyTerminated(client->guid, guid, sizeof(client->guid));
  Netchan_Init(kOobSource, &client->channel, from, client->fragmentBuffer, sizeof(client->fragmentBuffer),
               client->channelBuffer, sizeof(client->channelBuffer));
  I_CopyTerminated(client->userinfo, userinfo, sizeof(client->userinfo));
}

// An accepted connect: the slot is connected and waits for its game state.
void AcceptClient(ServerClient* client, const NetAddress* from, bool onlineStats, bool reconnecting) {
  const int32_t clientNum = SV_ClientNum(client);
  client->state = CS_CONNECTED;
  client->onlineStats = onlineStats ? 1 : 0;
  client->snapshotDueTime = svs.time;
  client->lastReceiveTime = svs.time;
  client->connectTime = svs.time;
  PublishSlotHolder(client);
  client->baselineAcked = 0;
  SV_ClearDeltaState(client);
  client->archivedExtraEntity = 2047;
  client->snapshotBackoff = 1;
  client->ping = 999;
  client->serverId = SV_GetServerIdByte();
  DSGame_PlayerConnected(clientNum);
  if (reconnecting) SV_Game()->userinfoChanged(clientNum);
  I_CopyTerminated(client->name, Info_ValueForKey(client->userinfo, "name"), sizeof(client->name));
  SV_UpdateClientRate(client);
  SV_UpdateClientSessionInfo(client);
  SV_UpdateSharedAddressFlags(from);
  SV_StreamSync_ClientConnect(client, reconnecting);
  if (!reconnecting) SetHearMask(clientNum, SV_InitialHearMask(clientNum));
  SV_SendConnectResponseToClient(client, from, reconnecting);
  client->gameStateMessage = -1;
}

// A bot takes a player slot of the host's registry: team by the parity of its number and a
// session key id of its own.
void RegisterBotSlot(const ServerClient* client) {
  const int32_t clientNum = SV_ClientNum(client);
  uint8_t keyId[8] = {};
  if (!Plat_GetRandomBytes(keyId, sizeof(keyId))) std::memset(keyId, 0, sizeof(keyId));
  CustomizationSelection selection;
  G_GetClientCustomization(clientNum, &selection);
  int32_t character[3] = {static_cast<int32_t>(selection.head), static_cast<int32_t>(selection.body),
                          static_cast<int32_t>(selection.viewHands)};
  const uint64_t xuid = std::strtoull(Info_ValueForKey(client->userinfo, "xuid"), nullptr, 10);
  const int32_t natType = std::atoi(Info_ValueForKey(client->userinfo, "natType"));
  DSGame_RegisterSlot(clientNum, clientNum & 1 ? 1 : 2, xuid, kBotSlotPrivate, natType, keyId, character);
}

void HandleHearMask(const NetAddress* from, NetMsg* msg) {
  ServerClient* client = SV_FindClientByAddress(from);
  if (!client) return;
  int32_t n = SV_ClientNum(client);
  uint32_t mask = Session_GetSameAddressMemberMask(Session_GetLobbyHostSlot()) | static_cast<uint32_t>(Msg_ReadLong(msg));
  SetHearMask(n, mask);
  if (Session_IsSlotRegistered(n)) Session_SetMemberHearMask(n, mask);
}

// The stream-sync reader takes the rest of the packet; the reply goes out only when the
// packet was read exactly to its end.
void SV_HandleSyncData(const NetAddress* from, NetMsg* msg) {
  if (!SV_StreamSync_InUse()) return;
  ServerClient* client = SV_FindClientByAddress(from);
  if (!client || client->state <= CS_ZOMBIE) return;
  SV_StreamSync_ReadLong(client, msg);
  if (msg->overflowed || msg->readCount != msg->curSize) return;
  uint8_t buffer[128];
  NetMsg reply;
  Msg_Init(&reply, buffer, sizeof(buffer));
  Msg_WriteString(&reply, "syncDataResponse");
  if (SV_StreamSync_WriteWaitBits(client, &reply)) NET_SendOutOfBandData(kOobSource, from, reply.data, reply.curSize);
}

void HandleCantHear(const NetAddress* from, NetMsg* msg) {
  ServerClient* client = SV_FindClientByAddress(from);
  if (!client) return;
  int32_t target = Msg_ReadByte(msg);
  if (target < 0 || target >= svs.clientCount) return;
  ServerClient* t = &svs.clients[target];
  if (t->state == CS_CLIENTLOADING || t->state == CS_ACTIVE)
    Reply(&t->channel.remoteAddress, va("voicefail %i", SV_ClientNum(client)));
}

}  // namespace

void SV_HandlePacket(NetAddress from, NetMsg* msg) {
  Msg_ResetReadPosition(msg);
  if (msg->curSize >= 4 && Msg_ReadLong(msg) == -1) {
    SV_HandleOutOfBandCommand(&from, msg);
    return;
  }
  // The commands of this packet may trace against models that moved since the last skeletons
  // were built.
  SV_ResetSkeletonCache();
  Msg_ResetReadPosition(msg);
  ServerClient* client = nullptr;
  for (int32_t i = 0; i < svs.clientCount && !client; ++i)
    if (svs.clients[i].state != CS_FREE && NET_AddressesEqualWithPort(&svs.clients[i].channel.remoteAddress, &from))
      client = &svs.clients[i];
  if (!client) {
    Reply(&from, "disconnect");
    return;
  }
  if (!Netchan_ReceivePacket(&client->channel, msg)) return;
  client->serverId = Msg_ReadByte(msg);
  client->messageAcked = Msg_ReadLong(msg);
  int32_t cmdAcked = Msg_ReadLong(msg);
  if (msg->overflowed || client->messageAcked < 0) return;
  // An acknowledgement of commands not yet queued would let the ring overrun its unsent
  // commands: such a packet is dropped.
  if (cmdAcked > client->serverCmdSeq) return;
  // The distance in 64 bits: an acknowledgement near the smallest number would overflow it,
  // and a kept value would have the command writer walk billions of commands.
  if (static_cast<int64_t>(client->serverCmdSeq) - cmdAcked >= SV_RELIABLE_COMMANDS) {
    client->serverCmdAcked = client->serverCmdSeq;
    return;
  }
  client->serverCmdAcked = cmdAcked;
  if (client->state == CS_ZOMBIE) return;
  client->lastReceiveTime = svs.time;
  PublishSlotHolder(client);
  // A connected client's first channel packet asks for the game state.
  if (client->state == CS_CONNECTED) {
    SV_SendClientGameState(client);
    return;
  }
  SV_ReadClientMessage(client, msg);
}

void SV_HandleOutOfBandCommand(const NetAddress* from, NetMsg* msg) {
  Msg_ResetReadPosition(msg);
  Msg_ReadLong(msg);
  char line[kOobLineSize];
  Msg_ReadStringLine(msg, line, sizeof(line));
  Cmd_TokenizeString(line);
  const char* c = Cmd_Argv(0);
  if (!I_CompareNoCase(c, "getchallenge")) SV_HandleGetChallenge(from);
  else if (!I_CompareNoCase(c, "connect")) SV_DirectConnect(from);
  else if (!I_CompareNoCase(c, "syncData")) SV_HandleSyncData(from, msg);
  else if (!I_CompareNoCase(c, "stats")) SV_HandleStats(from, msg);
  else if (!I_CompareNoCase(c, "disconnect")) {
  } else if (!I_CompareNoCase(c, "ihear")) HandleHearMask(from, msg);
  else if (!I_CompareNoCase(c, "icanthear")) HandleCantHear(from, msg);
  else if (!SV_HandleMigrationMessage(c, from, msg)) SV_ForwardPacketToMain(from, msg);
  Cmd_EndTokenizedString();
}

void SV_HandleGetChallenge(const NetAddress* from) {
  char guid[SV_GUID_SIZE];
  I_CopyTerminated(guid, Cmd_Argc() > 2 ? Cmd_Argv(2) : "", sizeof(guid));
  const bool log = MayLogRequest(from);
  ChallengeEntry* found = nullptr;
  ChallengeEntry* oldest = &svs.challenges[0];
  ChallengeEntry* oldestOwn = nullptr;
  int32_t own = 0;
  for (ChallengeEntry& entry : svs.challenges) {
    if (!entry.connected && NET_AddressesEqual(&entry.address, from) && !std::strncmp(entry.guid, guid, SV_GUID_SIZE)) {
      found = &entry;
      break;
    }
    if (entry.time < oldest->time) oldest = &entry;
    if (NET_AddressesSameHost(&entry.address, from)) {
      ++own;
      if (!oldestOwn || entry.time < oldestOwn->time) oldestOwn = &entry;
    }
  }
  if (!found) {
    found = own >= kChallengesPerSender && !IsLocalSender(from) ? oldestOwn : oldest;
    std::memset(found, 0, sizeof(*found));
    found->challenge = SV_RandomChallenge();
    found->address = *from;
    found->time = svs.time;
  }
  if (SV_IsGuidPermanentlyBanned(guid)) {
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "rejected connection from permanently banned GUID \"%s\"\n",
                                  Com_Printable(guid));
    Reply(&found->address, "error\nEXE_ERR_BANNED_PERM");
    std::memset(found, 0, sizeof(*found));
    return;
  }
  if (SV_IsGuidTemporarilyBanned(guid)) {
    Reply(&found->address, "error\nEXE_ERR_BANNED_TEMP");
    std::memset(found, 0, sizeof(*found));
    return;
  }
  I_CopyTerminated(found->guid, guid, sizeof(found->guid));
  if (log)
    Com_PrintToChannel(CON_CHANNEL_SERVER, "SV - GetChallenge response '%i' to client at '%s'\n", found->challenge,
                       NET_AddressToString(from));
  uint8_t buffer[32];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  Msg_WriteString(&msg, "challengeResponse");
  Msg_WriteLong(&msg, found->challenge);
  if (!NET_SendOutOfBandData(kOobSource, from, msg.data, msg.curSize) && log)
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Failed to send response to challenge.\n");
}

void SV_DirectConnect(const NetAddress* from) {
  const bool log = MayLogRequest(from);
  if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_DirectConnect()\n");
  char guid[SV_GUID_SIZE];
  char userinfo[SV_USERINFO_SIZE];
  I_CopyTerminated(guid, Cmd_Argv(1), sizeof(guid));
  I_CopyTerminated(userinfo, Cmd_Argv(2), sizeof(userinfo));
  if (SV_IsMigrating()) {
    Reply(from, "error\nEXE_MIGRATION_IN_PROGRESS");
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "    rejected connect: host migration in progress\n");
    return;
  }
  int32_t protocol = static_cast<int32_t>(std::strtoul(Info_ValueForKey(userinfo, "protocol"), nullptr, 10));
  int32_t expected = SV_ProtocolVersion();
  if ((protocol & 0x7FFFFFFF) != (expected & 0x7FFFFFFF)) {
    Reply(from, "error\nEXE_SERVER_IS_DIFFERENT_VER\x1f" "3.8\n");
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "    rejected connect from protocol version %i (should be %i)\n", protocol,
                       expected);
    return;
  }
  uint32_t checksum = static_cast<uint32_t>(std::strtoul(Info_ValueForKey(userinfo, "checksum"), nullptr, 10));
  if (checksum != svs.dataChecksum) {
    Reply(from, "error\n\x1f" "Couldn't connect to server because the data is incompatible.\n");
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "    rejected connect from checksum %i (should be %i)\n",
                       static_cast<int32_t>(checksum), static_cast<int32_t>(svs.dataChecksum));
    return;
  }
  int32_t challenge = static_cast<int32_t>(std::strtol(Info_ValueForKey(userinfo, "challenge"), nullptr, 10));
  uint32_t platsig = static_cast<uint32_t>(std::strtoul(Info_ValueForKey(userinfo, "platsig"), nullptr, 10));
  if (platsig != SV_PlatformSignature()) {
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "!!! PLATFORM SIG MISMATCH %i (should be %i) !!!\n",
                       static_cast<int32_t>(platsig), static_cast<int32_t>(SV_PlatformSignature()));
    Reply(from, "error\n\x1f" "Couldn't connect to server because the platform signature is incompatible.\n");
    return;
  }
  int32_t statVersion = 0;
  uint32_t statChecksum = 0;
  std::sscanf(Info_ValueForKey(userinfo, "statver"), "%i %u", &statVersion, &statChecksum);
  int32_t serverVersion;
  uint32_t serverChecksum;
  StatVersion(&serverVersion, &serverChecksum);
  if (statVersion != serverVersion) {
    Reply(from, va("error\n\x1fStat version %i does not match server stat version %i\n", statVersion, serverVersion));
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "    rejected connect with stat version %i (should be %i)\n", statVersion,
                       serverVersion);
    return;
  }
  if (statChecksum != serverChecksum) {
    Reply(from, va("error\n\x1fStat format checksum %u does not match server format checksum %u\n", statChecksum,
                   serverChecksum));
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "    rejected connect with stat format checksum %u (should be %u)\n",
                       statChecksum, serverChecksum);
    return;
  }
  bool onlineStats = std::atoi(Info_ValueForKey(userinfo, "onlineStats")) != 0;
  bool migrating = std::atoi(Info_ValueForKey(userinfo, "migrating")) != 0;
  uint64_t xuid = std::strtoull(Info_ValueForKey(userinfo, "xuid"), nullptr, 10);

  for (int32_t i = 0; i < svs.clientCount; ++i) {
    const ServerClient* c = &svs.clients[i];
    if (!NET_AddressesEqualWithPort(&c->channel.remoteAddress, from)) continue;
    if (svs.time - c->connectTime < SV_DvarInt("sv_reconnectlimit") * 1000) {
      if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_DirectConnect: %s:reconnect rejected : too soon\n",
                         NET_AddressToString(from));
      return;
    }
    break;
  }

  if (!IsLocalSender(from)) {
    ChallengeEntry* entry = FindChallenge(from, challenge);
    if (!entry || std::strncmp(entry->guid, guid, SV_GUID_SIZE) != 0) {
      Reply(from, "error\nEXE_BAD_CHALLENGE");
      return;
    }
    if (SV_IsGuidPermanentlyBanned(guid)) {
      Reply(from, "error\nEXE_ERR_BANNED_PERM");
      std::memset(entry, 0, sizeof(*entry));
      return;
    }
    if (SV_IsGuidTemporarilyBanned(guid)) {
      Reply(from, "error\nEXE_ERR_BANNED_TEMP");
      std::memset(entry, 0, sizeof(*entry));
      return;
    }
    entry->connected = 1;
  }

  ServerClient* client = nullptr;
  int32_t sessionSlot = xuid ? Session_FindXuidSlot(xuid) : -1;
  if (sessionSlot >= 0 && sessionSlot < svs.clientCount) {
    client = &svs.clients[sessionSlot];
    if (client->state == CS_RESERVED && migrating) {
      Info_RemoveKey(userinfo, "password");
      SV_ReconnectMigratedClient(client, from, challenge, guid, userinfo, onlineStats);
      return;
    }
    if (SV_IsSlotHeldByAnotherPeer(sessionSlot, from)) {
      ClaimLog& claim = s_claimLogs[sessionSlot];
      if (!claim.logged || claim.connectTime != client->connectTime) {
        claim = {true, client->connectTime};
        Com_PrintToChannel(CON_CHANNEL_SERVER,
                           "DirectConnect(): refused '%s' at '%s' for slot %d: its client '%s' plays on another peer\n",
                           Com_Printable(Info_ValueForKey(userinfo, "name")), NET_AddressToString(from), sessionSlot,
                           Com_Printable(client->name));
      }
      Reply(from, "error\n\x1f" "This player's slot is in use by another connection.\n");
      return;
    }
    if (client->state > CS_ZOMBIE) {
      if (log) Com_PrintToChannel(CON_CHANNEL_SERVER,
                         "DirectConnect(): FreeClient '%s' for slot %d because a player is connecting via session.\n",
                         Com_Printable(client->name), sessionSlot);
      SV_ReleaseClientSlot(client, "SV_DirectConnect");
    }
  } else if (sessionSlot >= svs.clientCount) {
    // The lobby placed this member beyond the game's client slots: there is no room for it.
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "%s:directConnect - xuid %llx has session slot %d, the game has %d client slots\n",
                       NET_AddressToString(from), static_cast<unsigned long long>(xuid), sessionSlot, svs.clientCount);
    Reply(from, "error\nEXE_SERVERISFULL");
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "Rejected a connection.\n");
    return;
  } else if (SV_DvarBool("onlinegame") && from->kind != NA_BOT) {
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER,
                       "%s:directConnect - xuid was %llx, we don't know about this user.  Full userinfo is %s\n",
                       NET_AddressToString(from), static_cast<unsigned long long>(xuid), RedactedUserinfo(userinfo));
    Reply(from, "error\nEXE_ERR_UNREGISTERED_CONNECTION");
    return;
  } else {
    client = FindFreeSlot(FirstSlotFor(from, userinfo), from);
    if (!client) {
      Reply(from, "error\nEXE_SERVERISFULL");
      if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "Rejected a connection.\n");
      return;
    }
  }

  int32_t clientNum = SV_ClientNum(client);
  std::memset(client, 0, sizeof(*client));
  client->entity = SV_ClientGameEntity(clientNum);
  client->scriptObject = static_cast<uint16_t>(Scr_AllocArray());  // object ids fit 16 bits
  // The game checks the password on this first admission, so the key stays in the slot's
  // userinfo until the game has answered; after that it is kept nowhere.
  SetUpChannel(client, from, challenge, guid, userinfo);
  SV_SetFirstAdmission(clientNum);
  // The game's IP filter list is consulted at first admission only.
  const char* refusal = G_IPFilterRefusal(from);
  if (!refusal) refusal = SV_Game()->clientConnect(clientNum, client->scriptObject);
  SV_SetFirstAdmission(-1);
  Info_RemoveKey(client->userinfo, "password");
  Info_RemoveKey(userinfo, "password");
  if (refusal) {
    Reply(from, va("error\n%s", refusal));
    if (log) Com_PrintToChannel(CON_CHANNEL_SERVER, "Game rejected a connection: %s.\n", refusal);
    SV_ReleaseClientObject(client);
    client->state = CS_FREE;
    return;
  }
  AcceptClient(client, from, onlineStats, false);
  if (BG_BotsEnabled() && from->kind == NA_BOT) RegisterBotSlot(client);
}

void SV_ReadmitRestoredBot(ServerClient* client, const NetAddress* address, const char* userinfo) {
  char guid[SV_GUID_SIZE];
  I_CopyTerminated(guid, client->guid, sizeof(guid));
  SV_ReconnectMigratedClient(client, address, 0, guid, userinfo, false);
  if (client->state == CS_CONNECTED && BG_BotsEnabled()) RegisterBotSlot(client);
}

void SV_ReconnectMigratedClient(ServerClient* client, const NetAddress* from, int32_t challenge, const char* guid,
                                const char* userinfo, bool onlineStats) {
  int32_t clientNum = SV_ClientNum(client);
  // The restored slot keeps its game side; only the connection is new.
  client->entity = SV_ClientGameEntity(clientNum);
  SetUpChannel(client, from, challenge, guid, userinfo);
  if (!client->scriptObject) client->scriptObject = static_cast<uint16_t>(Scr_AllocArray());
  if (client->serverId != SV_GetServerIdByte()) {
    // Restored on an earlier map: the game connects the client again.
    client->restoreMarker = 0;
    const char* refusal = SV_Game()->clientConnect(clientNum, client->scriptObject);
    if (refusal) {
      SV_DisconnectClient(client, refusal, true);
      return;
    }
  }
  SetHearMask(clientNum, SV_InitialHearMask(clientNum));
  AcceptClient(client, from, onlineStats, true);
}

bool SV_IsSlotHeldByAnotherPeer(int32_t clientNum, const NetAddress* from) {
  if (clientNum < 0 || clientNum >= svs.clientCount) return false;
  const ServerClient* c = &svs.clients[clientNum];
  const NetAddress* holder = &c->channel.remoteAddress;
  if (c->state < CS_CONNECTED || holder->kind != NA_IP || !NET_HasHandleIndex(holder)) return false;
  if (NET_AddressesSameHost(holder, from)) return false;
  return svs.time - c->lastReceiveTime < LiveSlotQuietMs();
}

int32_t SV_GetSlotHolder(int32_t clientNum, bool* live) {
  *live = false;
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return -1;
  const SlotHolder& holder = s_slotHolders[clientNum];
  const int32_t heard = Plat_AtomicLoad32(&holder.heardMs);
  const int32_t handle = Plat_AtomicLoad32(&holder.handleIndex);
  const bool playing = Plat_AtomicLoad32(&holder.playing) != 0;
  if (handle >= 0) *live = playing && Sys_Milliseconds() - heard < LiveSlotQuietMs();
  return handle;
}

void SV_ReleaseSlotHolder(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return;
  Plat_AtomicStore32(&s_slotHolders[clientNum].playing, 0);
}

void SV_SetSlotHolderForTest(int32_t clientNum, int32_t handleIndex, int32_t heardMs) {
  Plat_AtomicStore32(&s_slotHolders[clientNum].handleIndex, handleIndex);
  Plat_AtomicStore32(&s_slotHolders[clientNum].heardMs, heardMs);
  Plat_AtomicStore32(&s_slotHolders[clientNum].playing, handleIndex >= 0 ? 1 : 0);
}

uint32_t SV_InitialHearMask(int32_t clientNum) {
  if (Session_IsSlotRegistered(clientNum)) return Session_GetSameAddressMemberMask(clientNum);
  if (SV_IsRunning()) return 0x3FFFF;
  // Without a lobby host there is no slot to hear.
  int32_t host = Session_GetLobbyHostSlot();
  return host >= 0 && host < 32 ? 1u << host : 0u;
}

void SV_SendConnectResponseToClient(ServerClient* client, const NetAddress* to, bool reconnecting) {
  (void)reconnecting;  // the reconnect's own stream-sync state was set by its connect
  uint8_t buffer[512];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  Msg_WriteString(&msg, "connectResponse");
  SV_StreamSync_WriteConnectInfo(client, &msg);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_SendConnectResponseToClient: Sending '%s' to client at '%s'.\n",
                     "connectResponse", NET_AddressToString(to));
  SV_WriteMissingStatChunks(client, &msg);
  if (!NET_SendOutOfBandData(kOobSource, to, msg.data, msg.curSize) && to->kind != NA_BOT)
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Failed to send response to connect.\n");
}
