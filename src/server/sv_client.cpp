// Client slots: reliable server commands, disconnects and the slot services.
#include "server/sv_client.h"
#include "server/sv_migration.h"
#include "server/sv_stream_sync.h"

#include <cstdarg>
#include <cstring>

#include "ai/bots/bot_clients.h"
#include "core/info_string.h"
#include "core/startup.h"
#include "core/print.h"
#include "core/strings.h"
#include "dedicated/ds_slots.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "script/scr_fields.h"
#include "script/scr_objects.h"
#include "script/scr_variable.h"
#include "server/sv_game.h"
#include "server/sv_local.h"

namespace {

// Queues reliable commands per client in a ring and tears client slots down. A command passes
// MakeRoom, which advances or reuses the newest sequence number, then Overflowed, then
// StoreCommand, which writes to that number's slot; this order must hold. The range from
// serverCmdSent + 1 to serverCmdSeq is unsent and may still be reordered or dropped, while older
// entries are left alone. A disconnect releases what the slot holds, changes its state, and only
// then uses the same queue to tell the others and the leaving client.
constexpr int32_t kConfigstringKeepAll = 1091;

// Sequence numbers only grow; the mask maps them to ring slots, which needs SV_RELIABLE_COMMANDS
// to be a power of two.
bool IsImportant(const ServerClient* client, int32_t seq) {
  return client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)].important != 0;
}

// The first word after the kind character and its space.
void FirstWord(const char* text, char* out, size_t size) {
  size_t n = 0;
  const char* p = text[0] && text[1] == ' ' ? text + 2 : text + 1;
  while (*p && *p != ' ' && n + 1 < size) out[n++] = *p++;
  out[n] = 0;
}

// Drops every unsent command that is not important, keeping the order of the rest.
void CompactQueue(ServerClient* client) {
  // Important commands slide down over the dropped ones. With 10 sent, 14 newest and only 12 and
  // 14 important, these become 11 and 12 and serverCmdSeq ends at 12. Copying upwards in sequence
  // never overwrites an entry not yet visited, as write stays at or below seq.
  int32_t write = client->serverCmdSent;
  for (int32_t seq = client->serverCmdSent + 1; seq <= client->serverCmdSeq; ++seq) {
    if (!IsImportant(client, seq)) continue;
    ++write;
    if (write != seq)
      client->serverCmds[write & (SV_RELIABLE_COMMANDS - 1)] = client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)];
  }
  client->serverCmdSeq = write;
}

// Writes to the slot of serverCmdSeq, so MakeRoom must have run first. Text is cut to leave room
// for its terminator, has each '%' turned into '.', and ignores length; binary data is copied as
// it is and gets no terminator.
void StoreCommand(ServerClient* client, bool important, const void* bytes, int32_t length, bool text) {
  ServerReliableCommand& slot = client->serverCmds[client->serverCmdSeq & (SV_RELIABLE_COMMANDS - 1)];
  slot.time = svs.time;
  slot.important = important ? 1 : 0;
  if (text) {
    const char* in = static_cast<const char*>(bytes);
    int32_t n = 0;
    for (; in[n] && n < SV_RELIABLE_COMMAND_SIZE - 1; ++n) slot.text[n] = in[n] == '%' ? '.' : in[n];
    slot.text[n] = 0;
  } else {
    if (length > SV_RELIABLE_COMMAND_SIZE) length = SV_RELIABLE_COMMAND_SIZE;
    std::memcpy(slot.text, bytes, static_cast<size_t>(length));
  }
}

// The queueing rules shared by text and binary commands; false when nothing is stored.
bool MakeRoom(ServerClient* client, bool important, const char* text, int32_t length) {
  if (client->botKind == CLIENT_BOT) return false;
  // With 64 or more commands unacknowledged, or a client that is not active, only important
  // commands are worth queue space: the unsent unimportant ones go, and a new unimportant one is
  // refused. A client still loading therefore gets important commands only.
  if (client->serverCmdSeq - client->serverCmdAcked >= 64 || client->state != CS_ACTIVE) {
    CompactQueue(client);
    if (!important) return false;
  }
  int32_t duplicate = SV_FindDuplicateReliable(client, text, length);
  if (duplicate >= 0) {
    // Closes the gap the superseded command leaves, so that the new one goes last and the number
    // of queued commands stays the same. With the duplicate at 17 and the newest at 20, entries 18
    // to 20 move to 17 to 19 and slot 20 is free for the caller.
    for (int32_t seq = duplicate; seq < client->serverCmdSeq; ++seq)
      client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)] = client->serverCmds[(seq + 1) & (SV_RELIABLE_COMMANDS - 1)];
  } else {
    ++client->serverCmdSeq;
  }
  return true;
}

// Runs after MakeRoom has advanced the sequence. On overflow the caller's command is given up and
// its slot takes the disconnect command instead; the drop reason is only recorded here, the slot
// itself is not released.
bool Overflowed(ServerClient* client) {
  if (client->serverCmdSeq - client->serverCmdAcked != SV_RELIABLE_COMMANDS + 1) return false;
  NET_SendOutOfBandText(2, &client->channel.remoteAddress, "disconnect");
  SV_SetDropReason(client, "EXE_SERVERCOMMANDOVERFLOW");
  StoreCommand(client, true, "r \"EXE_SERVERCOMMANDOVERFLOW\"", 0, true);
  return true;
}

}  // namespace

ServerClient* SV_GetClient(int32_t clientNum) { return &svs.clients[clientNum]; }
// The pointer must point into svs.clients, since the number is its distance from the first slot.
int32_t SV_ClientNum(const ServerClient* client) { return static_cast<int32_t>(client - svs.clients); }
int32_t SV_GetClientCount() { return svs.clientCount; }

int32_t SV_FindDuplicateReliable(const ServerClient* client, const char* text, int32_t length) {
  char newWord[64];
  char oldWord[64];
  // Only unsent commands are searched, since one already sent cannot be replaced.
  for (int32_t seq = client->serverCmdSent + 1; seq <= client->serverCmdSeq; ++seq) {
    const ServerReliableCommand& old = client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)];
    if (!old.important || old.text[0] != text[0]) continue;
    if (std::memcmp(old.text, text, static_cast<size_t>(length > 0 ? length : 0)) == 0) return seq;
    char kind = text[0];
    // For these kinds the latest command replaces an older one whatever its text says.
    if (kind == 'a' || kind == 'l' || kind == 'o' || kind == 'w') return seq;
    // These kinds are superseded per first word: a new "d 12 x" replaces "d 12 y" but leaves "d 13
    // y" queued.
    if (kind == 'd' || kind == 'q') {
      FirstWord(text, newWord, sizeof(newWord));
      FirstWord(old.text, oldWord, sizeof(oldWord));
      if (std::strcmp(newWord, oldWord) != 0) continue;
      // Commands for this index are kept side by side unless the byte comparison above already
      // found them equal.
      if (kind == 'd' && I_atol(newWord) == kConfigstringKeepAll) continue;
      return seq;
    }
  }
  return -1;
}

void SV_AddReliableCommand(ServerClient* client, bool important, const char* text) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  if (length > SV_RELIABLE_COMMAND_SIZE - 1) length = SV_RELIABLE_COMMAND_SIZE - 1;
  if (!MakeRoom(client, important, text, length)) return;
  if (Overflowed(client)) return;
  StoreCommand(client, important, text, 0, true);
}

void SV_AddReliableCommandMsg(ServerClient* client, bool important, const NetMsg* msg) {
  int32_t length = msg->curSize < SV_RELIABLE_COMMAND_SIZE ? msg->curSize : SV_RELIABLE_COMMAND_SIZE;
  const char* bytes = reinterpret_cast<const char*>(msg->data);
  if (!MakeRoom(client, important, bytes, length - 1)) return;
  if (Overflowed(client)) return;
  StoreCommand(client, important, bytes, length, false);
}

void SV_BroadcastReliableData(ServerClient* client, bool important, const NetMsg* data) {
  uint8_t buffer[SV_RELIABLE_COMMAND_SIZE];
  NetMsg msg;
  // The four header bytes, two single bytes and a 16-bit size, share the buffer with the payload,
  // which leaves SV_RELIABLE_COMMAND_SIZE - 4 bytes for the data.
  Msg_Init(&msg, buffer, sizeof(buffer));
  Msg_WriteByte(&msg, 90);
  Msg_WriteByte(&msg, 0);
  Msg_WriteShort(&msg, data->curSize);
  Msg_WriteData(&msg, data->data, data->curSize);
  if (client) {
    SV_AddReliableCommandMsg(client, important, &msg);
    return;
  }
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if ((c->state == CS_CLIENTLOADING || c->state == CS_ACTIVE) && c->botKind != CLIENT_BOT)
      SV_AddReliableCommandMsg(c, important, &msg);
  }
}

void SV_QueueServerCommand(ServerClient* client, bool important, const char* format, ...) {
  // Each thread formats into its own buffer, and StoreCommand copies the text into the slot, so
  // the next call may overwrite it. Bots are not filtered in the loop below because MakeRoom
  // refuses them.
  static thread_local char text[SV_SCRATCH_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(text, sizeof(text), format, args);
  va_end(args);
  if (client) {
    SV_AddReliableCommand(client, important, text);
    return;
  }
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_CLIENTLOADING || c->state == CS_ACTIVE) SV_AddReliableCommand(c, important, text);
  }
}

void SV_QueueServerCommandBuffer(ServerClient* client, char* buffer, int32_t size, bool important,
                                 const char* format, ...) {
  if (!buffer || size <= 0) return;
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(buffer, static_cast<size_t>(size), format, args);
  va_end(args);
  if (client) {
    SV_AddReliableCommand(client, important, buffer);
    return;
  }
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_CLIENTLOADING || c->state == CS_ACTIVE) SV_AddReliableCommand(c, important, buffer);
  }
}

void SV_SetDropReason(ServerClient* client, const char* reason) {
  // The first reason wins until SV_DisconnectClient clears it. Only the pointer is kept, so the
  // text must outlive the call, as a string literal does.
  if (client->state == CS_ZOMBIE || client->dropReason) return;
  client->dropReason = reason;
}

void SV_ClearDeltaState(ServerClient* client) {
  // The -1 values stand for no message; together with the emptied records they keep messages sent
  // earlier from serving as a delta base.
  client->deltaBaseMessage = -1;
  std::memset(client->sentMessages, 0, sizeof(client->sentMessages));
  std::memset(client->sentInPlayback, 0, sizeof(client->sentInPlayback));
  client->sentCount = 0;
  client->forcedDelta = 0;
  client->forcedDeltaMessage = -1;
  client->wasInPlayback = 0;
}

void SV_ReleaseClientObject(ServerClient* client) {
  if (client->scriptObject) Scr_ReleaseObject(client->scriptObject);
  // Zero means no object, so a second release does nothing.
  client->scriptObject = 0;
}

void SV_MarkClientObjects() {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    const ServerClient* c = &svs.clients[i];
    if (c->state > CS_ZOMBIE && c->scriptObject) Scr_MarkObject(c->scriptObject);
  }
}

void SV_RenewClientObjects() {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state <= CS_ZOMBIE) continue;
    SV_ReleaseClientObject(c);
    c->scriptObject = static_cast<uint16_t>(Scr_AllocArray());  // object ids fit 16 bits
  }
}

// Gives back what the slot holds but leaves its state alone: the caller sets it to zombie or free
// afterwards.
void SV_ReleaseClientSlot(ServerClient* client, const char* reason) {
  int32_t clientNum = SV_ClientNum(client);
  SV_ReleaseSlotHolder(clientNum);
  DSGame_PlayerDisconnected(clientNum);
  if (client->sharesAddress) SV_UpdateSharedAddressFlags(&client->channel.remoteAddress);
  // A reserved slot whose server id differs from the current one belongs to an earlier map, so the
  // running game gets no disconnect call for it.
  bool olderMap = client->state == CS_RESERVED && client->serverId != SV_GetServerIdByte();
  client->restoreMarker = 0;
  const bool bot = client->botKind == CLIENT_BOT;
  if (bot && client->entity) Bot_OnClientDisconnect(clientNum);
  if (SV_IsGameActive() && !olderMap) SV_Game()->clientDisconnect(clientNum, reason);
  // Emptied only after the game's disconnect call, which can still read the userinfo.
  SV_SetUserinfo(clientNum, "");
  SV_StreamSync_ReleaseClient(client);
  SV_ReleaseClientObject(client);
  if (bot) Bot_ClearClientAIArea(clientNum);
}

void SV_FreeClientSlot(ServerClient* client) {
  client->state = CS_FREE;
  // The slot's next member is whoever the session registers there: a bot kind left behind
  // would keep the time-out check from ever looking at the slot again.
  client->botKind = CLIENT_HUMAN;
}

void SV_ReleaseAllClients() {
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state > CS_RESERVED) SV_ReleaseClientSlot(&svs.clients[i], "SV_Shutdown");
}

void SV_DisconnectClient(ServerClient* client, const char* reason, bool notify) {
  if (client->state == CS_ZOMBIE) return;
  client->dropReason = nullptr;
  char name[SV_NAME_SIZE];
  // Name and state are saved first because the release runs game code and empties the userinfo,
  // while the messages below still need both.
  I_CopyTerminated(name, client->name, sizeof(name));
  int32_t wasState = client->state;
  SV_ReleaseClientSlot(client, reason);
  if (wasState == CS_RESERVED) {
    SV_FreeClientSlot(client);
    // A client restored by a migration that never came back: out of the session, nobody told.
    SV_DropFromSession(SV_ClientNum(client), reason);
    return;
  }
  // Set before the broadcast, so the loop below passes over the leaving client and a repeated
  // disconnect returns at the top.
  client->state = CS_ZOMBIE;
  if (!client->entity) {
    for (ChallengeEntry& entry : svs.challenges)
      if (NET_AddressesEqual(&entry.address, &client->channel.remoteAddress)) {
        entry.connected = 0;
        break;
      }
  }
  // The other players see a plain disconnect as having left the game; the client itself is sent
  // the reason unchanged.
  const char* shown = I_CompareNoCase(reason, "EXE_DISCONNECTED") == 0 ? "EXE_LEFTGAME" : reason;
  char line[256];
  Com_FormatInto(line, sizeof(line), "%c \"\x1f%s ^7\x1e%s\"", 'e', name, shown);
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_CLIENTLOADING || c->state == CS_ACTIVE) SV_AddReliableCommand(c, false, line);
  }
  if (!notify) return;
  // The state is already zombie, so MakeRoom first drops the unsent unimportant commands; this one
  // gets through because it is marked important. A client that was not active is told outside the
  // queue.
  if (wasState == CS_ACTIVE) SV_QueueServerCommand(client, true, "%c \"%s\"", 'r', reason);
  else NET_SendOutOfBandText(2, &client->channel.remoteAddress, va("disconnect %s", reason));
}

ServerClient* SV_FindClientByAddress(const NetAddress* address) {
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state != CS_FREE && NET_AddressesEqualWithPort(&svs.clients[i].channel.remoteAddress, address))
      return &svs.clients[i];
  return nullptr;
}

bool SV_ClientsShareAddress(const ServerClient* a, const ServerClient* b) {
  return NET_AddressesSameHost(&a->channel.remoteAddress, &b->channel.remoteAddress);
}

int32_t SV_CountDistinctHosts() {
  int32_t count = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    const ServerClient* c = &svs.clients[i];
    if (c->state != CS_ACTIVE || c->botKind != CLIENT_HUMAN) continue;
    bool seen = false;
    // A host counts at its first active slot only. Players on hosts A, B and A give 2, as the
    // third finds the first; ports play no part.
    for (int32_t j = 0; j < i && !seen; ++j)
      seen = svs.clients[j].state == CS_ACTIVE && SV_ClientsShareAddress(&svs.clients[j], c);
    if (!seen) ++count;
  }
  return count;
}

bool SV_HaveEnoughPlayers() {
  int32_t minimum = SV_DvarInt("sv_checkMinPlayers");
  // False also covers the cases where no minimum applies, so it does not by itself mean that too
  // few players are present.
  if (!SV_IsGameActive() || minimum == 0) return false;
  // The co-operative and squad modes play with any number.
  const int32_t mode = Com_GetGameMode();
  if (mode == GAME_MODE_ALIENS || mode == GAME_MODE_SQUAD_VS_SQUAD) return false;
  int32_t count = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state == CS_ACTIVE && !NET_IsLocalAddress(&svs.clients[i].channel.remoteAddress)) ++count;
  return count >= minimum;
}

bool SV_HasMinPlayers() { return SV_HaveEnoughPlayers(); }

void SV_UpdateClientRate(ServerClient* client) {
  if (client->channel.remoteAddress.kind == NA_LOOPBACK) {
    client->rate = 99999;
    return;
  }
  const char* text = Info_ValueForKey(client->userinfo, "rate");
  // A missing rate becomes 25000 and others are held to 1000 through 90000, so "500" gives 1000
  // and "120000" gives 90000. Loopback returned earlier with a value above that range.
  int32_t rate = *text ? static_cast<int32_t>(I_atol(text)) : 25000;
  if (rate < 1000) rate = 1000;
  if (rate > 90000) rate = 90000;
  client->rate = rate;
}
