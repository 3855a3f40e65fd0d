// Time-outs, removals and session membership of the client slots.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/info_string.h"
#include "core/print.h"
#include "core/strings.h"
#include "dedicated/ds_host_state.h"
#include "dedicated/ds_slots.h"
#include "live/live_session.h"
#include "live/vl_net.h"
#include "net/msg.h"
#include "platform/atomic.h"
#include "server/sv_local.h"

namespace {

// A platform address in bytes. As hex it takes 74 characters plus a terminator, so a text buffer
// needs 75 bytes to hold it whole.
constexpr int32_t kPlatformAddressSize = 37;
// Late checks in a row that are tolerated. The sixth one acts, both in SV_CheckClientDeadlines
// (more than 5) and in FreeSlotUpkeep (no longer below 6).
constexpr int32_t kLateFrameLimit = 5;

// Removal requests of the host's lobby handlers on the main thread, taken over by the
// time-out check on the server thread, which owns the slots: a request made while the check
// acts on an earlier one waits for the next frame instead of being cleared with it.
volatile int32_t s_removalRequests[SV_MAX_CLIENTS];

// Moves a request for slot n into client->pendingRemoval. The exchange reads and clears in one
// step, so a request stored by the main thread at that moment is either taken now or kept for the
// next check. Without a request, an earlier pendingRemoval stays as it is.
void TakeRemovalRequest(int32_t n, ServerClient* client) {
  int32_t reason = Plat_AtomicExchange32(&s_removalRequests[n], 0);
  if (!reason) return;
  if (client->state == CS_FREE && client->lastReceiveTime == 0) {
    Com_PrintToChannel(CON_CHANNEL_SERVER,
                       "Client %i is already CS_FREE and the server doesn't know about them. Removing them "
                       "immediately from the lobby\n",
                       n);
    client->pendingRemoval = 0;
    return;
  }
  client->pendingRemoval = reason;
}

// This machine's own platform address (the address without a peer handle).
void LocalPlatformAddress(uint8_t* out) {
  NetAddress self{};
  self.kind = NA_IP;
  self.handleIndex = NET_NoHandleIndex();
  vlSerializeCommonAddrForNetAdr(&self, out, kPlatformAddressSize, static_cast<const qvSecurityID*>(nullptr));
}

// The player slot's private session id as the player-info configstring shows it.
void KeyIdText(int32_t n, char* out, size_t size) {
  // The first eight bytes are copied, not read through a cast pointer, because a byte pointer need
  // not be aligned for a 64-bit read. A slot without an id gives sixteen zeros.
  const uint8_t* xnkid = DSGame_GetSlotXnkid(n);
  uint64_t key = 0;
  if (xnkid) std::memcpy(&key, xnkid, sizeof(key));
  Com_FormatInto(out, size, "%016llx", static_cast<unsigned long long>(key));
}

// Writes two hex digits per byte and stops before a pair that would not fit with its terminator,
// so a short buffer ends on a whole byte. Bytes 0x0a 0xff become "0aff". The buffer must hold at
// least one character.
void PlatformAddressText(const uint8_t* platform, char* out, size_t size) {
  out[0] = 0;
  for (int32_t i = 0; i < kPlatformAddressSize && static_cast<size_t>(2 * i + 2) < size; ++i)
    Com_FormatInto(out + 2 * i, 3, "%02x", platform[i]);
}

// The five log lines of a client's session information, then its player-info configstring.
void PublishPlayerInfo(int32_t n, const ServerClient* client, const char* address, const char* xuidText,
                       const char* natType) {
  char keyId[24];
  KeyIdText(n, keyId, sizeof(keyId));
  int32_t guest = std::atoi(Info_ValueForKey(client->userinfo, "guest")) != 0 ? 1 : 0;
  int32_t localId = client->channel.remoteAddress.localId;
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i XNADDR to %s\n", n, address);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i XNKID to %s\n", n, keyId);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i XUID to %s\n", n, Com_Printable(xuidText));
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i GUEST to %i\n", n, guest);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i NETID to %i\n", n, localId);
  SV_SetPlayerInfoConfigstring(n, xuidText, address, natType, "0", keyId, localId, guest);
}

// A free slot has no connection to drop, only a session entry and a configstring to clear, so the
// reason text matters only for a slot in use.
void DropOrRemove(int32_t n, const char* reason) {
  ServerClient* client = &svs.clients[n];
  if (client->state == CS_FREE) SV_RemoveClientFromSession(n, "", false);
  else SV_DisconnectClient(client, reason, true);
}

// Carries out a request that the caller has already cleared from the slot. Any reason outside 1 to
// 4 does nothing, and the request is still used up.
void ActOnRemoval(int32_t n, int32_t reason) {
  ServerClient* client = &svs.clients[n];
  switch (reason) {
    case 1:
      DropOrRemove(n, "EXE_DISCONNECTED");
      break;
    case 2:
      DropOrRemove(n, "EXE_LOSTRELIABLECOMMANDS");
      break;
    case 3:
      if (client->state == CS_FREE) SV_RemoveClientFromSession(n, "", false);
      else if (svs.time - client->lastReceiveTime >= SV_DvarInt("sv_rejoinTimeout") * 1000)
        SV_DisconnectClient(client, "EXE_TIMEDOUT", false);
      break;
    case 4:
      DropOrRemove(n, "PLATFORM_P2PAUTH_INVALID_PLAYER");
      break;
    default:
      break;
  }
}

// Keeps a free slot in step with the session. A registered member without a connection is first
// published with a stamp in lastReceiveTime, then has until connectpoint to connect. If it is late
// six checks in a row, or is no longer registered, the slot is cleared.
void FreeSlotUpkeep(int32_t n, int32_t connectpoint) {
  ServerClient* client = &svs.clients[n];
  bool registered = Session_IsSlotRegistered(n);
  // Zero means that the member has not been published yet. Everything comes from the session and
  // the host here, because no client has sent a userinfo.
  if (client->lastReceiveTime == 0) {
    if (!registered) return;
    char xuid[24];
    Com_FormatInto(xuid, sizeof(xuid), "%llu", static_cast<unsigned long long>(Session_GetSlotXuid(n)));
    uint8_t platform[kPlatformAddressSize] = {};
    char platformText[2 * kPlatformAddressSize + 1] = "";
    if (DSGame_IsSlotRegistered(n) && DSGame_GetSlotXnaddr(n, platform, sizeof(platform)))
      PlatformAddressText(platform, platformText, sizeof(platformText));
    char keyId[24];
    KeyIdText(n, keyId, sizeof(keyId));
    NetAddress member;
    Session_GetMemberAddress(n, &member);
    SV_SetPlayerInfoConfigstring(n, xuid, platformText, va("%i", Session_GetMemberNatType(n)), "0", keyId,
                                 member.localId, DSGame_IsSlotPrivate(n) ? 1 : 0);
    // This starts the connect deadline and also marks the slot as published, so later checks skip
    // the block above.
    client->lastReceiveTime = svs.time;
    client->lateFrames = 0;
    return;
  }
  if (registered) {
    if (client->lastReceiveTime >= connectpoint) {
      client->lateFrames = 0;
      return;
    }
    if (++client->lateFrames < kLateFrameLimit + 1) return;
  }
  SV_RemoveClientFromSession(n, "", false);
  client->lastReceiveTime = 0;
  client->lateFrames = 0;
}

// The session part of a removal. The host's lobby handlers may register a member at the slot
// meanwhile: the member looked at is the member removed.
void RemoveSessionMember(int32_t n, bool closeConnection) {
  // Held until the function returns, so the registration test, the address lookup and the removal
  // all see the same member.
  SessionMembersLock lock;
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Removing xuid %llx (clientNum %i) from session %s\n",
                     static_cast<unsigned long long>(Session_GetSlotXuid(n)), n, Session_GetName());
  // The host's own entry is never removed here, and an empty slot needs nothing further.
  if (!Session_IsSlotRegistered(n) || Session_IsHostEntry(n)) return;
  // The host reports the change to the lobby and frees the player slot in its frame.
  DSGame_PlayerDisconnected(n);
  // The address is copied before the member is removed, because the search for a shared address
  // and the close below come after the entry is gone.
  NetAddress member;
  Session_GetMemberAddress(n, &member);
  Session_RemoveMember(n);
  if (!closeConnection || member.kind == NA_LOOPBACK) return;
  // Members behind the same address share one connection, so closing it for the one who left would
  // cut off the other. It is closed only when the search finds nobody.
  int32_t other = Session_FindOtherMemberAtSameAddress(n);
  if (other >= 0) {
    Com_PrintToChannel(CON_CHANNEL_SERVER,
                       "SV - Clients %i and %i have the same address, so we won't close the connection.\n", n, other);
  } else {
    Com_PrintToChannel(CON_CHANNEL_SERVER,
                       "SV - Client %i has been removed, and nobody shares his connection, so we'll close it.\n", n);
    vlCloseConnection(&member);
  }
}

}  // namespace

// Runs the slot checks of a server frame in order: take over a removal request, act on it, free an
// expired zombie, count late clients, look after free slots. Each slot takes at most one of these
// actions per call, since the state read before may no longer hold after it.
void SV_CheckClientDeadlines() {
  // Read every frame: found once.
  static DvarHandle zombietime = DVAR_HANDLE("sv_zombietime");
  static DvarHandle timeout = DVAR_HANDLE("sv_timeout");
  static DvarHandle connectTimeout = DVAR_HANDLE("sv_connectTimeout");
  auto seconds = [](DvarHandle* h) {
    const Dvar* d = Dvar_FromHandle(h);
    return d ? d->current.integer : 0;
  };
  // The deadlines are points in time, in milliseconds. At svs.time 100000 with a timeout of 40
  // seconds the point is 60000: a stamp of 59999 is late, one of 60000 is not. A dvar that is not
  // found counts as 0 seconds.
  int32_t zombiepoint = svs.time - seconds(&zombietime) * 1000;
  int32_t droppoint = svs.time - seconds(&timeout) * 1000;
  int32_t connectpoint = svs.time - seconds(&connectTimeout) * 1000;
  for (int32_t n = 0; n < svs.clientCount; ++n) {
    ServerClient* client = &svs.clients[n];
    // A stamp ahead of the clock would keep the slot from timing out until the clock caught up
    // with it.
    if (client->lastReceiveTime > svs.time) client->lastReceiveTime = svs.time;
    TakeRemovalRequest(n, client);
    if (client->state != CS_ZOMBIE && client->botKind != CLIENT_HUMAN) continue;
    if (client->channel.remoteAddress.kind == NA_LOOPBACK) continue;
    if (client->pendingRemoval) {
      int32_t reason = client->pendingRemoval;
      // Cleared before acting, so each request is carried out once, even if it ends in no removal.
      client->pendingRemoval = 0;
      ActOnRemoval(n, reason);
      continue;
    }
    if (client->state == CS_ZOMBIE && client->lastReceiveTime < zombiepoint) {
      SV_FreeClientSlot(client);
      client->lastReceiveTime = 0;
      SV_RemoveClientFromSession(n, "PLATFORM_DISCONNECTED_FROM_SERVER", true);
      continue;
    }
    bool late = (client->state == CS_ACTIVE && client->lastReceiveTime < droppoint) ||
                (client->state >= CS_RESERVED && client->lastReceiveTime < connectpoint);
    if (late) {
      // One old stamp is not enough. After a long stall many clients look late at once, and the
      // tolerated checks give their waiting packets time to be read.
      if (++client->lateFrames > kLateFrameLimit) SV_DisconnectClient(client, "EXE_TIMEDOUT", true);
      continue;
    }
    if (client->state == CS_FREE) {
      FreeSlotUpkeep(n, connectpoint);
      continue;
    }
    // The client is on time, so the count starts over and only late checks in a row add up.
    client->lateFrames = 0;
  }
}

// Callable from another thread, since it only stores the request. A newer reason replaces one not
// yet taken, and reason 0 withdraws it. The range check is against the array's size, not the
// current client count.
void SV_SetPendingRemoval(int32_t clientNum, int32_t reason) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return;
  Plat_AtomicStore32(&s_removalRequests[clientNum], reason);
}

// Drops requests not yet taken. A reason already moved to a client's pendingRemoval is not
// affected.
void SV_ClearRemovalRequests() {
  for (volatile int32_t& request : s_removalRequests) Plat_AtomicStore32(&request, 0);
}

// Removes the session member and clears the player-info configstring, which happens even when no
// member was registered. Zeroing the stamp of a free slot lets FreeSlotUpkeep publish the next
// member there as new.
void SV_RemoveClientFromSession(int32_t n, const char* reason, bool closeConnection) {
  RemoveSessionMember(n, closeConnection);
  if (svs.clients[n].state == CS_FREE) svs.clients[n].lastReceiveTime = 0;
  if (sv.configstrings[CS_PLAYERINFO + n]) SV_SetConfigstring(CS_PLAYERINFO + n, "");
}

// The text ends with guest and then localId, the reverse of the parameter order, so callers must
// follow the parameters and readers of the configstring the text.
void SV_SetPlayerInfoConfigstring(int32_t clientNum, const char* xuid, const char* address, const char* natType,
                                  const char* zero, const char* keyId, int32_t localId, int32_t guest) {
  SV_SetConfigstring(CS_PLAYERINFO + clientNum,
                     va("%s %s %s %s %s %i %i", xuid, address, natType, zero, keyId, guest, localId));
}

// Brings session and configstring in line with a client's userinfo: check the xuid, evict a
// different holder of the slot, settle the address, register if needed, then publish. Each early
// return leaves the configstring unpublished by this call.
void SV_UpdateClientSessionInfo(ServerClient* client) {
  if (!Session_Exists() || client->channel.remoteAddress.kind == NA_BOT) return;
  int32_t n = SV_ClientNum(client);
  char address[81];
  I_CopyTerminated(address, Info_ValueForKey(client->userinfo, "xnaddr"), sizeof(address));
  // Copied: the lookup's buffers are reused by the next lookups (the guest flag's among them),
  // and by lookups of other threads.
  char natType[32];
  I_CopyTerminated(natType, Info_ValueForKey(client->userinfo, "natType"), sizeof(natType));
  char xuidText[24];
  I_CopyTerminated(xuidText, Info_ValueForKey(client->userinfo, "xuid"), sizeof(xuidText));
  // Text that does not start with a number gives 0, which is treated as having no identity: the
  // slot's session entry and configstring are cleared.
  uint64_t xuid = std::strtoull(xuidText, nullptr, 10);
  if (xuid == 0) {
    SV_SetConfigstring(CS_PLAYERINFO + n, "");
    SV_RemoveClientFromSession(n, "", false);
    return;
  }
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Setting client %i NATTYPE to %s\n", n, Com_Printable(natType));
  uint64_t held = Session_GetSlotXuid(n);
  // The old holder must leave before the registration below can put the new xuid at this slot.
  if (held != 0 && held != xuid) SV_RemoveClientFromSession(n, "New XUID claiming client num", false);
  uint8_t platform[kPlatformAddressSize] = {};
  bool converted = false;
  if (client->channel.remoteAddress.kind == NA_LOOPBACK) {
    LocalPlatformAddress(platform);
    converted = true;
  } else if (DSGame_IsSlotRegistered(n)) {
    converted = DSGame_GetSlotXnaddr(n, platform, sizeof(platform));
  } else if (SV_DvarBool("systemlink")) {
    converted = vlSerializeCommonAddrForNetAdr(&client->channel.remoteAddress, platform, sizeof(platform), static_cast<const qvSecurityID*>(nullptr));
  }
  // An address found by the server replaces the one from the userinfo, which remains only when no
  // conversion succeeded.
  if (converted) PlatformAddressText(platform, address, sizeof(address));
  if (Session_FindXuidSlot(xuid) != n) {
    // In an online game the member must already be registered at this very slot, so a mismatch
    // ends the connection. Otherwise the server registers the client itself.
    if (SV_DvarBool("onlinegame")) {
      SV_DisconnectClient(client, "EXE_TRANSMITERROR", false);
      return;
    }
    Session_RegisterXuidAtSlot(xuid, n < SV_DvarInt("sv_privateClients"), n, 3, address, &client->channel.remoteAddress);
  }
  if (!address[0]) {
    SV_DisconnectClient(client, "EXE_TRANSMITERROR", false);
    return;
  }
  PublishPlayerInfo(n, client, address, xuidText, natType);
}

// Republishes active clients from server-side data: xuid and NAT type come from the session, and
// the address is serialized anew. Only the guest flag is still read from the userinfo.
void SV_RefreshPlayerInfos() {
  if (!Session_Exists()) return;
  for (int32_t n = 0; n < svs.clientCount; ++n) {
    ServerClient* client = &svs.clients[n];
    if (client->state != CS_ACTIVE || client->channel.remoteAddress.kind == NA_BOT) continue;
    uint64_t xuid = Session_GetSlotXuid(n);
    if (!xuid) continue;
    uint8_t platform[kPlatformAddressSize] = {};
    if (client->channel.remoteAddress.kind == NA_LOOPBACK) {
      LocalPlatformAddress(platform);
    } else if (!vlSerializeCommonAddrForNetAdr(&client->channel.remoteAddress, platform, sizeof(platform), static_cast<const qvSecurityID*>(nullptr))) {
      SV_DisconnectClient(client, "EXE_TRANSMITERROR", false);
      continue;
    }
    char address[2 * kPlatformAddressSize + 1];
    PlatformAddressText(platform, address, sizeof(address));
    char xuidText[24];
    Com_FormatInto(xuidText, sizeof(xuidText), "%llu", static_cast<unsigned long long>(xuid));
    PublishPlayerInfo(n, client, address, xuidText, va("%i", Session_GetMemberNatType(n)));
  }
}

// Works in two passes, clearing and counting first, then setting. When one of two clients at a
// host has left, the other is counted once and keeps the cleared flag. Clients at other hosts are
// not touched.
void SV_UpdateSharedAddressFlags(const NetAddress* address) {
  int32_t matched = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state > CS_RESERVED && NET_AddressesSameHost(&c->channel.remoteAddress, address)) {
      c->sharesAddress = 0;
      ++matched;
    }
  }
  if (matched < 2) return;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state > CS_RESERVED && NET_AddressesSameHost(&c->channel.remoteAddress, address)) c->sharesAddress = 1;
  }
}

bool SV_ClientTeamFromLobby(int32_t n) {
  const ServerClient* client = &svs.clients[n];
  if (client->botKind != CLIENT_HUMAN || client->channel.remoteAddress.kind == NA_BOT) return false;
  return DSGame_UsesLobbyTeam(n);
}

// Returns 0 for bots, local clients, slots without a lobby team and unregistered slots, so a
// caller can't tell these cases apart.
int32_t SV_GetClientLobbyTeam(int32_t n) {
  if (!SV_ClientTeamFromLobby(n) || NET_IsLocalAddress(&svs.clients[n].channel.remoteAddress)) return 0;
  return DSGame_IsSlotRegistered(n) ? DSGame_GetSlotTeam(n) : 0;
}

int32_t SV_GetSlotLobbyTeam(int32_t n) { return DSGame_IsSlotRegistered(n) ? DSGame_GetSlotTeam(n) : 0; }

void SV_AddTeamRoundWin(int32_t team) { DSGame_AddTeamRoundWins(team, 1); }
