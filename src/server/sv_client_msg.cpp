// In-band client messages: reliable client commands and user commands.
#include <cstring>

#include "ai/bots/bot_clients.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "game/shared/bg_rules.h"
#include "core/info_string.h"
#include "core/print.h"
#include "core/strings.h"
#include "game/shared/player_state.h"
#include "net/delta_usercmd.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "core/threads.h"
#include "server/sv_game.h"
#include "server/sv_stream_sync.h"
#include "server/sv_local.h"

namespace {

// Read per packet or per client and frame: looked up once.
DvarHandle s_svCumulThinkTime = DVAR_HANDLE("sv_cumulThinkTime");

constexpr int32_t kDecodedMessageSize = 2048;
constexpr int32_t kMaxUserCmds = 32;
// Byte offsets into UserCmd and PlayerState, paired by index: CheckWeapons replaces the command
// word at 20 with the player state word at 1052, and the one at 24 with the one at 1040. They must
// follow any change to either struct's layout.
constexpr int32_t kUserCmdWeaponOffsets[2] = {20, 24};
constexpr int32_t kPlayerStateWeaponOffsets[2] = {1052, 1040};

struct ClientCommandRow {
  const char* name;
  void (*handler)(ServerClient* client);
  // Whether the command still runs when it comes from a client whose server id belongs to another
  // map.
  bool previousMap;
};

// The new userinfo with every xuid key (in any case) dropped and the given xuid set: pairs
// are copied as they are. False when the result does not fit.
bool WithXuid(const char* incoming, const char* xuid, char* out, size_t size) {
  // Example: incoming "\name\Ann\XUID\5" with the xuid "7" gives "\name\Ann\xuid\7".
  size_t used = 0;
  auto append = [&](const char* text, size_t length) {
    // The >= keeps one byte for the terminator, so a 1024-byte buffer takes 1023 characters. A
    // piece that does not fit is refused whole.
    if (used + length >= size) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = 0;
    return true;
  };
  out[0] = 0;
  const char* s = incoming;
  if (*s == '\\') ++s;
  while (*s) {
    const char* key = s;
    while (*s && *s != '\\') ++s;
    if (!*s) break;  // a key without a value is no pair
    const size_t keyLength = static_cast<size_t>(s - key);
    ++s;
    while (*s && *s != '\\') ++s;
    // The length is tested first, so a longer key such as "xuid2" is kept.
    const bool isXuid = keyLength == 4 && !I_CompareNoCaseN(key, "xuid", 4);
    // By now s stands at the end of the value, so the span from key to s holds key, separator and
    // value in one copy.
    if (!isXuid && (!append("\\", 1) || !append(key, static_cast<size_t>(s - key)))) return false;
    if (*s) ++s;
  }
  // With an empty xuid nothing is added: a client that connected without one cannot gain one here.
  if (*xuid && (!append("\\xuid\\", 6) || !append(xuid, std::strlen(xuid)))) return false;
  return true;
}

void UserinfoCommand(ServerClient* client) {
  // The session xuid is fixed at connect: a later userinfo can neither change nor clear it,
  // or any member could take itself (or another) out of the session.
  char xuid[SV_USERINFO_SIZE];
  I_CopyTerminated(xuid, Info_ValueForKey(client->userinfo, "xuid"), sizeof(xuid));
  char incoming[SV_USERINFO_SIZE];
  I_CopyTerminated(incoming, Cmd_Argv(1), sizeof(incoming));
  const bool sameXuid = !std::strcmp(Info_ValueForKey(incoming, "xuid"), xuid);
  char kept[SV_USERINFO_SIZE];
  // When the rebuilt string does not fit, the whole update is ignored and the old userinfo stays.
  if (!sameXuid && !WithXuid(incoming, xuid, kept, sizeof(kept))) return;
  // The stored userinfo is replaced first: the name is read back from it, and the calls below are
  // to see the new values.
  I_CopyTerminated(client->userinfo, sameXuid ? incoming : kept, sizeof(client->userinfo));
  I_CopyTerminated(client->name, Info_ValueForKey(client->userinfo, "name"), sizeof(client->name));
  SV_UpdateClientRate(client);
  SV_UpdateClientSessionInfo(client);
  SV_Game()->userinfoChanged(SV_ClientNum(client));
}

void DisconnectCommand(ServerClient* client) { SV_DisconnectClient(client, "EXE_DISCONNECTED", true); }

void PartyBackoutCommand(ServerClient* client) {
  int32_t number = SV_ClientNum(client);
  // Loading and active clients are told, the sender included if it is one of them. Slot 3 backing
  // out sends "Y 3".
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_CLIENTLOADING || c->state == CS_ACTIVE) SV_QueueServerCommand(c, true, "%c %i", 'Y', number);
  }
}

void MigrationDoneCommand(ServerClient*) {
  // Outside a migration the message has no effect.
  if (SV_IsMigrating()) SV_RequestMatchEnd();
}

void MatchDataDoneCommand(ServerClient* client) { client->wantsMatchData = 0; }

void SyncCompleteCommand(ServerClient* client) {
  const char* argv[4];
  // The command name counts as one of the four arguments. Entries of argv from argc on are left
  // unset, so the receiver has to go by argc.
  int32_t argc = Cmd_Argc() < 4 ? Cmd_Argc() : 4;
  for (int32_t i = 0; i < argc; ++i) argv[i] = Cmd_Argv(i);
  SV_StreamSync_SyncComplete(client, argc, argv);
}

// Names are matched with case by SV_RunClientCommand. Disconnect alone is marked for clients of
// another map, so that such a client can still leave.
const ClientCommandRow kClientCommands[] = {
    {"userinfo", UserinfoCommand, false},         {"disconnect", DisconnectCommand, true},
    {"partybackout", PartyBackoutCommand, false}, {"mdone", MigrationDoneCommand, false},
    {"matchdatadone", MatchDataDoneCommand, false}, {"syncComplete", SyncCompleteCommand, false},
};

// Reads op-2 commands; returns the op that ended the loop, or -1 when reading must stop.
int32_t ReadClientCommands(ServerClient* client, NetMsg* msg, bool previousMap) {
  char text[SV_RELIABLE_COMMAND_SIZE];
  for (;;) {
    int32_t op = Msg_ReadBits(msg, 3);
    if (op != 2) return msg->overflowed ? -1 : op;
    int32_t sequence = Msg_ReadLong(msg);
    Msg_ReadString(msg, text, sizeof(text));
    if (msg->overflowed) return -1;
    // A command that was already run is still read in full, to reach the next op, but not run
    // again. With clientCmdSeq at 7, a resent 7 is skipped, 8 runs, and 9 means that 8 was lost,
    // which drops the client.
    if (sequence > client->clientCmdSeq) {
      if (sequence > client->clientCmdSeq + 1) {
        SV_DisconnectClient(client, "EXE_LOSTRELIABLECOMMANDS", true);
        return -1;
      }
      SV_RunClientCommand(client, text, previousMap);
      client->clientCmdSeq = sequence;
      I_CopyTerminated(client->clientCmdText, text, sizeof(client->clientCmdText));
    }
    // The command just run may have disconnected the client; the rest of its message must then not
    // be used.
    if (client->state == CS_ZOMBIE) return -1;
  }
}

int32_t CmdWord(const UserCmd* cmd, int32_t offset) {
  // Copying the bytes avoids alignment and aliasing trouble with reading an int32_t through a cast
  // pointer.
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(cmd) + offset, 4);
  return v;
}

void SetCmdWord(UserCmd* cmd, int32_t offset, int32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(cmd) + offset, &v, 4);
}

int32_t PlayerCommandTime(int32_t clientNum) {
  const PlayerState* ps = SV_Game()->getPlayerState(clientNum);
  // Without a player state the result is 0, and the callers then count a command's whole time as
  // its step.
  return ps ? ps->lastCommandTime : 0;
}

void CheckWeapons(int32_t clientNum, UserCmd* cmd) {
  const PlayerState* ps = SV_Game()->getPlayerState(clientNum);
  for (int32_t i = 0; i < 2; ++i) {
    // A weapon the player does not have is replaced by the one in the player state, or by 0
    // without a player state. It is reported only when its low byte is not zero.
    int32_t weapon = CmdWord(cmd, kUserCmdWeaponOffsets[i]);
    if (SV_Game()->isWeaponAvailable(clientNum, weapon)) continue;
    if (weapon & 0xFF) SV_Game()->reportInvalidWeapon(clientNum, weapon);
    int32_t fallback = 0;
    if (ps) std::memcpy(&fallback, reinterpret_cast<const uint8_t*>(ps) + kPlayerStateWeaponOffsets[i], 4);
    SetCmdWord(cmd, kUserCmdWeaponOffsets[i], fallback);
  }
}

}  // namespace

// The hash of a command text that keys user commands: position-weighted sum, folded.
int32_t SV_HashCommandText(const char* text, int32_t length) {
  // Example: "ab" sums to 119 * 97 + 120 * 98 = 23303; shifted by 10 that is 22, by 20 it is 0,
  // and 23303 ^ 22 = 23313. The sum wraps as unsigned. The cast to int8_t makes bytes above 127
  // count as negative whatever the platform's char is, so that the result is the same everywhere.
  uint32_t a = 0;
  for (int32_t i = 0; i < length && text[i]; ++i)
    a += static_cast<uint32_t>(119 + i) * static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  return static_cast<int32_t>((a >> 10) ^ (a >> 20) ^ a);
}

void SV_RunClientCommand(ServerClient* client, const char* text, bool previousMap) {
  // The handlers and the game read their arguments through Cmd_Argv, so the tokens must stay in
  // place until the matching Cmd_EndTokenizedString; no path may return between the two.
  Cmd_TokenizeString(text);
  bool matched = false;
  for (const ClientCommandRow& row : kClientCommands) {
    if (std::strcmp(Cmd_Argv(0), row.name) != 0) continue;
    matched = true;
    if (!previousMap || row.previousMap) row.handler(client);
    break;
  }
  // Names that are not in the table go to the game module, but just while the game is active and
  // the client is on the current map.
  if (!matched && SV_IsGameActive() && !previousMap) SV_Game()->clientCommand(SV_ClientNum(client));
  Cmd_EndTokenizedString();
}

void SV_ReadClientMessage(ServerClient* client, NetMsg* packet) {
  uint8_t buffer[kDecodedMessageSize];
  // The decoded message lives in this frame's buffer: the caller's message must keep its own,
  // which its receive loop reads the next packet into.
  NetMsg decoded = *packet;
  NetMsg* msg = &decoded;
  if (!Msg_HuffmanExpandMessage(msg, msg->readCount, buffer, sizeof(buffer))) return;
  // The id byte has two halves: a fast restart steps the low one and keeps the high one. With the
  // server at 0x35, a client at 0x35 is current, one at 0x34 has yet to follow a fast restart, and
  // one at 0x25 counts as being on another map.
  uint8_t id = SV_GetServerIdByte();
  if (client->serverId == id) {
    int32_t op = ReadClientCommands(client, msg, false);
    if (op == 0) SV_ReadUserCmds(client, msg, true);
    else if (op == 1) SV_ReadUserCmds(client, msg, false);
    return;
  }
  if ((client->serverId & 0xF0) != (id & 0xF0)) {
    if (ReadClientCommands(client, msg, true) < 0) return;
    // The client has acknowledged a message later than the one that carried its game state, yet
    // still answers with the old id, so the game state was lost. Up to that point it may still be
    // on its way.
    if (client->messageAcked > client->gameStateMessage) {
      Com_PrintToChannel(CON_CHANNEL_SERVER, "%s : (%s) Dropped gamestate, resending\n", Com_Printable(client->name),
                         NET_AddressToString(&client->channel.remoteAddress));
      SV_SendClientGameState(client);
    }
    return;
  }
  // The same map before a fast restart: the message's commands are not read, but a loading client
  // becomes active with its last known command.
  if (client->state == CS_CLIENTLOADING) SV_ClientEnterActive(client, &client->lastCmd);
}

void SV_ReadUserCmds(ServerClient* client, NetMsg* msg, bool deltaValid) {
  int32_t clientNum = SV_ClientNum(client);
  if (deltaValid) {
    // The acknowledged message becomes the base for deltas; -1 stands for no base. The list of
    // acknowledged messages is a ring of 32 under a count that only grows here, and repeats of its
    // newest entry are not added.
    client->deltaBaseMessage = client->messageAcked;
    int32_t newest = client->ackedMessageCount > 0 ? client->ackedMessages[(client->ackedMessageCount - 1) & 31] : -1;
    if (client->ackedMessageCount == 0 || newest != client->messageAcked)
      client->ackedMessages[client->ackedMessageCount++ & 31] = client->messageAcked;
  } else {
    client->deltaBaseMessage = -1;
  }
  // The key below needs the text of the last acknowledged command. At 128 commands behind, its
  // slot is taken again: with serverCmdSeq at 200 and serverCmdAcked at 72, both fall on slot 72.
  if (client->serverCmdSeq - client->serverCmdAcked >= SV_RELIABLE_COMMANDS) return;
  int32_t count = Msg_ReadByte(msg);
  // The upper limit is the size of cmds.
  if (count < 1 || count > kMaxUserCmds) return;
  const char* keyText = client->serverCmds[client->serverCmdAcked & (SV_RELIABLE_COMMANDS - 1)].text;
  // The client must have encoded with the same three values, or the commands do not decode to what
  // it sent.
  int32_t key = client->messageAcked ^ svs.checksumFeed ^ SV_HashCommandText(keyText, 32);
  UserCmd cmds[kMaxUserCmds];
  UserCmd base;
  const PlayerState* ps = SV_Game()->getPlayerState(clientNum);
  if (ps) Msg_GetBaseUserCmd(ps, &base);
  else std::memset(&base, 0, sizeof(base));
  // The first command is a delta from the player state's base command, or from zeros without a
  // player state; each later one is a delta from the one before it, so the order of reading
  // matters.
  const UserCmd* from = &base;
  for (int32_t i = 0; i < count; ++i) {
    if (!Msg_ReadDeltaUserCmd(msg, key, from, &cmds[i])) return;
    CheckWeapons(clientNum, &cmds[i]);
    from = &cmds[i];
  }
  for (int32_t i = 0; i < 3; ++i) {
    // The float travels as its 32 raw bits; it is copied, not converted.
    int32_t bits = Msg_ReadLong(msg);
    std::memcpy(&client->archivedOrigin[i], &bits, 4);
  }
  client->archivedTime = Msg_ReadLong(msg);
  if (Msg_ReadBit(msg) == 1) {
    for (int32_t i = 0; i < 3; ++i) {
      int32_t bits = Msg_ReadLong(msg);
      std::memcpy(&client->archivedExtraOrigin[i], &bits, 4);
    }
    client->archivedExtraValue = Msg_ReadLong(msg);
    client->archivedExtraEntity = Msg_ReadLong(msg);
    client->archivedExtraTime = client->archivedTime;
  } else {
    std::memset(client->archivedExtraOrigin, 0, sizeof(client->archivedExtraOrigin));
    client->archivedExtraValue = 0;
    client->archivedExtraTime = 0;
    client->archivedExtraEntity = 2047;
  }
  // One test covers the reads above: a message that was cut short ends here, before the ping
  // sample and before any command runs.
  if (msg->overflowed) return;

  // The mask works only while snapshotFrameCount is a power of two.
  int32_t frame = client->messageAcked & (svs.snapshotFrameCount - 1);
  ClientSnapshotFrame* sent = &client->frames[frame];
  if (sent->messageSentTime != 0 && sent->messageAckTime <= 0) {
    sent->messageAckTime = Sys_Milliseconds();
    // A frame slot is used again by later messages (with 16 frames, 5 and 21 share one), so the
    // sample is taken only if the slot still holds the acknowledged message. Sent at 1000 and
    // acknowledged at 1048 gives 48.
    if (sent->messageNum == client->messageAcked) client->pingSamples[frame] = sent->messageAckTime - sent->messageSentTime;
  }

  // This stores cmds[0] as lastCmd, so the loop below passes over it as already handled.
  if (client->state == CS_CLIENTLOADING) SV_ClientEnterActive(client, &cmds[0]);
  if (client->state != CS_ACTIVE) {
    client->deltaBaseMessage = -1;
    return;
  }
  int32_t cumul = SV_DvarInt(&s_svCumulThinkTime);
  for (int32_t i = 0; i < count; ++i) {
    const UserCmd* cmd = &cmds[i];
    // A time beyond that of the message's last command means that time ran backwards within the
    // message: the queue is emptied and this command is skipped.
    if (cmd->time > cmds[count - 1].time) {
      client->cmdRead = client->cmdWrite;
      continue;
    }
    if (cmd->time <= client->lastCmd.time) continue;
    // A command runs at once only when nothing waits before it, which keeps the order, and when
    // the used time is below the limit. The test comes before the addition, so one command may
    // overshoot: with a limit of 200, 190 used and a step of 50, it runs and leaves 240, and the
    // next one waits.
    if (client->cmdRead == client->cmdWrite && client->cmdTimeAllowance < cumul) {
      int32_t step = cmd->time - PlayerCommandTime(clientNum);
      client->cmdTimeAllowance += step > 0 ? step : 0;
      SV_ExecuteUserCmd(client, cmd);
      continue;
    }
    bool stale = false;
    // Queued commands have not reached lastCmd yet, so a resent command must be looked for in the
    // queue as well.
    for (int32_t q = client->cmdRead; q != client->cmdWrite && !stale; ++q)
      stale = client->queuedCmds[q & (SV_QUEUED_USER_CMDS - 1)].time >= cmd->time;
    if (stale) continue;
    client->queuedCmds[client->cmdWrite++ & (SV_QUEUED_USER_CMDS - 1)] = *cmd;
  }
  // The counters run on and are masked on access. Past eight waiting commands the oldest have been
  // overwritten: with cmdRead at 10 and cmdWrite at 21, reading goes on at 13.
  if (client->cmdWrite - client->cmdRead > SV_QUEUED_USER_CMDS) client->cmdRead = client->cmdWrite - SV_QUEUED_USER_CMDS;
}

void SV_RunQueuedUserCmds() {
  int32_t cumul = SV_DvarInt(&s_svCumulThinkTime);
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* client = &svs.clients[i];
    if (client->state != CS_ACTIVE) {
      // Commands of a client that is not active are dropped, so they cannot run later on.
      client->cmdRead = client->cmdWrite;
      continue;
    }
    // Only a normal player's think is budgeted: its own player state (the game's test) in
    // movement type 0.
    const PlayerState* ps = SV_Game()->getPlayerState(i);
    bool budgeted = SV_Game()->isNormalPlayer(i) && ps && ps->moveType == 0;
    while (client->cmdRead != client->cmdWrite) {
      // Clearing the used time before the test lets the whole queue of an unbudgeted player run
      // under a positive limit.
      if (!budgeted) client->cmdTimeAllowance = 0;
      // Over the limit, the remaining commands stay queued for a later call, and both archived
      // times are cleared.
      if (client->cmdTimeAllowance >= cumul) {
        client->archivedTime = 0;
        client->archivedExtraTime = 0;
        break;
      }
      const UserCmd* cmd = &client->queuedCmds[client->cmdRead++ & (SV_QUEUED_USER_CMDS - 1)];
      int32_t step = cmd->time - PlayerCommandTime(i);
      client->cmdTimeAllowance += step > 0 ? step : 0;
      SV_ExecuteUserCmd(client, cmd);
    }
  }
}

void SV_RunBufferedUserCommands() { SV_RunQueuedUserCmds(); }

void SV_ExecuteUserCmd(ServerClient* client, const UserCmd* cmd) {
  // A command too far ahead must not become lastCmd: SV_ReadUserCmds would take the client's later
  // commands for old ones. At svs.time 5000, a command time of 25000 passes and 25001 is refused.
  if (cmd->time - svs.time > 20000) return;
  client->lastCmd = *cmd;
  if (client->state != CS_ACTIVE) return;
  int32_t clientNum = SV_ClientNum(client);
  SV_Game()->clientStoreCommandTime(clientNum, cmd->time);
  SV_Game()->clientThink(clientNum, cmd);
}

void SV_ClientEnterActive(ServerClient* client, const UserCmd* cmd) {
  Com_PrintToChannel(CON_CHANNEL_SERVER, "%i: Going from CS_CLIENTLOADING to CS_ACTIVE for %s\n", svs.time, Com_Printable(client->name));
  // The state changes before the game's begin call, so the game already finds the client active
  // there. Without a delta base and with the snapshot due now, nothing older is built upon.
  client->state = CS_ACTIVE;
  client->deltaBaseMessage = -1;
  client->snapshotDueTime = svs.time;
  client->lastCmd = *cmd;
  SV_RaiseLoopbackDeadline(svs.time + 2000);
  const int32_t clientNum = SV_ClientNum(client);
  const GameModuleExports* game = SV_Game();
  // A marker of 5 takes the restore path: the entity is not set here, and clientBegin, which
  // starts a player afresh, is not called. The marker is cleared last because the bot test below
  // still reads it.
  if (client->restoreMarker == 5) {
    if (game->clientRestoreBegin) game->clientRestoreBegin(clientNum);
  } else {
    client->entity = SV_ClientGameEntity(clientNum);
    game->clientBegin(clientNum);
  }
  // A restored bot's brain came with the history state: initialising it now would clear it.
  if (client->botKind == CLIENT_BOT && BG_BotsEnabled() && client->restoreMarker != 5) Bot_InitClientBrain(client);
  client->restoreMarker = 0;
}
