// Client messages of the server: the reliable command block, compression and the channel
// send, and the game state.
#include <cstring>

#include "core/dvar.h"
#include "core/memfile.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "net/net_oob.h"
#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_snapshot.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"

namespace {

// Read per packet or per client and frame: looked up once.
DvarHandle s_svLocalClientSnapshotMsec = DVAR_HANDLE("sv_local_client_snapshot_msec");
// Milliseconds. A remote client's next message never falls due sooner than this, however high its
// rate is.
DvarHandle s_svRemoteClientSnapshotMsec = DVAR_HANDLE("sv_remote_client_snapshot_msec");
DvarHandle s_svZlibThreshold = DVAR_HANDLE("sv_zlib_threshold");

// Compared with the whole message, header included. From this size on Huffman coding is used even
// if the caller asked for zlib.
constexpr int32_t kZlibLimit = 16384;
// Top bit of the four-byte header; the other 31 bits belong to whoever built the message.
constexpr uint32_t kZlibBit = 0x80000000u;

// One buffer for every client, so a message must be handed to the channel before the next one is
// compressed. It is separate from s_messageBuffer because the coders read one while they write the
// other.
uint8_t s_sendBuffer[SV_SCRATCH_MESSAGE_SIZE];
uint8_t s_messageBuffer[SV_SCRATCH_MESSAGE_SIZE];

}  // namespace

namespace {

// The bytes a queued command puts into a message after its op byte and number: a text and its
// terminator, or for binary data ('Z', 0, 16-bit length, bytes) a short length and the stored
// bytes.
int32_t StoredBinaryLength(const ServerReliableCommand& cmd) {
  // Low byte first: 0x10, 0x01 is 272. The casts stop bytes from 0x80 up from turning negative.
  int32_t length = static_cast<uint8_t>(cmd.text[2]) | (static_cast<uint8_t>(cmd.text[3]) << 8);
  // Leaves room for the four leading bytes, so the copy never reads past the command's text.
  if (length > SV_RELIABLE_COMMAND_SIZE - 4) length = SV_RELIABLE_COMMAND_SIZE - 4;
  return length + 4;
}

// 90 is 'Z', so a text command must not begin with a capital Z.
bool IsBinary(const ServerReliableCommand& cmd) { return static_cast<uint8_t>(cmd.text[0]) == 90; }

// Leaves out the op byte, the number and a text's terminator; SV_WriteReliableCommandsToFit allows
// for those.
int32_t CommandLength(const ServerReliableCommand& cmd) {
  return IsBinary(cmd) ? 2 + StoredBinaryLength(cmd) : static_cast<int32_t>(std::strlen(cmd.text));
}

// Binary data goes out with its length because it may contain zero bytes, which would end a string
// early.
void WriteReliableCommand(NetMsg* msg, int32_t seq, const ServerReliableCommand& cmd) {
  if (IsBinary(cmd)) {
    const int32_t stored = StoredBinaryLength(cmd);
    Msg_WriteByte(msg, 3);
    Msg_WriteLong(msg, seq);
    Msg_WriteShort(msg, stored);
    Msg_WriteData(msg, cmd.text, stored);
  } else {
    Msg_WriteByte(msg, 2);
    Msg_WriteLong(msg, seq);
    Msg_WriteString(msg, cmd.text);
  }
}

}  // namespace

// Repeats whatever is not yet acknowledged: with 10 acknowledged and 13 queued it writes 11, 12
// and 13. The index mask needs SV_RELIABLE_COMMANDS to be a power of two, and more pending
// commands than that would have overwritten the oldest.
void SV_WriteReliableCommands(ServerClient* client, NetMsg* msg) {
  for (int32_t seq = client->serverCmdAcked + 1; seq <= client->serverCmdSeq; ++seq)
    WriteReliableCommand(msg, seq, client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)]);
  client->serverCmdSent = client->serverCmdSeq;
}

void SV_WriteReliableCommandsToFit(ServerClient* client, NetMsg* msg, int32_t limit) {
  for (int32_t seq = client->serverCmdAcked + 1; seq <= client->serverCmdSeq; ++seq) {
    const ServerReliableCommand& cmd = client->serverCmds[seq & (SV_RELIABLE_COMMANDS - 1)];
    // The 5 is the op byte and the number. At size 100 a 20-character text needs a limit of at
    // least 126, whose last byte takes the terminator. Stopping here instead of skipping keeps the
    // commands in order.
    if (msg->curSize + CommandLength(cmd) + 5 >= limit) break;
    WriteReliableCommand(msg, seq, cmd);
    // A resend starts at older numbers, so the mark may only move forward.
    if (client->serverCmdSent < seq) client->serverCmdSent = seq;
  }
}

// Codes the message after its first four bytes, records it in the client's frame ring, transmits
// it and sets the time for the next one. The header stays uncoded because the receiver must read
// the zlib bit before it can decode the rest.
void SV_CompressAndSendMessage(ServerClient* client, NetMsg* msg, bool zlibRequest) {
  if (msg->curSize < 4) return;
  std::memcpy(s_sendBuffer, msg->data, 4);
  uint32_t header;
  std::memcpy(&header, msg->data, 4);
  int32_t body = msg->curSize - 4;
  int32_t length = 0;
  bool zlib = (zlibRequest || msg->curSize > SV_DvarInt(&s_svZlibThreshold)) && msg->curSize < kZlibLimit;
  if (zlib) {
    uint64_t written = Com_CompressBuffer(msg->data + 4, static_cast<uint64_t>(body), s_sendBuffer + 4,
                                          SV_SCRATCH_MESSAGE_SIZE - 4);
    // The source is untouched, so the Huffman branch can still code the same bytes.
    if (written == 0) zlib = false;
    else length = static_cast<int32_t>(written);
  }
  if (zlib) {
    header |= kZlibBit;
  } else {
    // The caller may have set the bit in advance, as SV_SendClientGameState does, so it is cleared
    // when zlib was not used after all.
    header &= ~kZlibBit;
    length = Msg_HuffmanEncodeBytes(msg->data + 4, s_sendBuffer + 4, body, SV_SCRATCH_MESSAGE_SIZE - 4);
    if (length < 0) {
      // The coded message does not fit the send buffer: as a message that overflowed.
      NET_SendOutOfBandText(2, &client->channel.remoteAddress, "disconnect");
      SV_DisconnectClient(client, "EXE_SERVERMESSAGEOVERFLOW", true);
      return;
    }
  }
  std::memcpy(s_sendBuffer, &header, 4);
  int32_t total = length + 4;
  if (client->dropReason) SV_DisconnectClient(client, client->dropReason, true);
  int32_t outgoing = client->channel.outgoingSequence;
  // The mask needs a power of two for snapshotFrameCount. A record lasts until that many further
  // messages have gone out.
  ClientSnapshotFrame* frame = &client->frames[outgoing & (svs.snapshotFrameCount - 1)];
  frame->messageSize = total;
  frame->messageSentTime = Sys_Milliseconds();
  frame->messageNum = outgoing;
  frame->messageAckTime = -1;
  // sentMessages and sentInPlayback share this index, so sentCount rises only after both are
  // written.
  client->sentMessages[client->sentCount & 31] = outgoing;
  const GameModuleExports* game = SV_Game();
  bool playback = game->isClientInPlayback && game->isClientInPlayback(SV_ClientNum(client));
  client->sentInPlayback[client->sentCount & 31] = playback ? 1 : 0;
  ++client->sentCount;
  // The base is so old that its frame record was just reused. With 32 frames, message 132 against
  // base 100 lands in the same slot, 4.
  bool lagging = client->state == CS_ACTIVE && client->deltaBaseMessage >= 0 &&
                 outgoing - client->deltaBaseMessage >= svs.snapshotFrameCount;
  SV_NetchanTransmit(client, s_sendBuffer, total);
  // Bots are taken to have received their commands at once; otherwise the pending range would keep
  // growing.
  if (client->botKind != CLIENT_HUMAN) client->serverCmdAcked = client->serverCmdSeq;
  // When the next message may go: the rate, or a growing back-off while acknowledgements stop.
  int32_t interval = SV_DvarInt(&s_svRemoteClientSnapshotMsec);
  if (client->channel.remoteAddress.kind == NA_LOOPBACK) {
    // With the default of -1 the next message is already due.
    client->snapshotDueTime = svs.time + SV_DvarInt(&s_svLocalClientSnapshotMsec);
  } else if (lagging) {
    if (client->channel.unsentFragments) {
      client->snapshotDueTime = svs.time + interval;
    } else {
      // The current factor is used, then doubled: at 100 ms the waits are 100, 200, 400 and so on
      // up to 25600. Leftover fragments take the branch above, which does not raise the factor.
      client->snapshotDueTime = svs.time + client->snapshotBackoff * interval;
      client->snapshotBackoff = client->snapshotBackoff * 2 > 256 ? 256 : client->snapshotBackoff * 2;
    }
  } else {
    client->snapshotBackoff = 1;
    int32_t rate = client->rate < 25000 ? client->rate : 25000;
    // Milliseconds the message takes at the client's rate. 1000 bytes at 5000 per second give 1048
    // * 1000 / 5000 = 209, so the rate sets the pause; at 25000 it is 41 and the interval wins. A
    // rate of zero or less also falls back to the interval.
    int32_t r = rate > 0 ? ((total < 1262 ? total : 1262) + 48) * 1000 / rate : 0;
    if (r < interval) {
      r = interval;
      client->delayedByRate = 0;
    } else {
      client->delayedByRate = 1;
    }
    client->snapshotDueTime = svs.time + r;
    // A client that is not yet active waits at least a second.
    if (client->state != CS_ACTIVE && client->snapshotDueTime < svs.time + 1000) client->snapshotDueTime = svs.time + 1000;
  }
}

// The fields carry no names, so their order is part of the format and the reader must follow it.
void SV_WriteGameStateHeader(ServerClient* client, NetMsg* msg) {
  Msg_WriteByte(msg, 0);
  Msg_WriteLong(msg, client->serverCmdSeq);
  Msg_WriteString(msg, SV_DvarString("mapname"));
  Msg_WriteLong(msg, static_cast<int32_t>(sv.mapChecksum));
  Msg_WriteString(msg, SV_DvarString("g_gametype"));
  Msg_WriteLong(msg, static_cast<int32_t>(NCS_GetCrc()));
  SV_WriteConfigstrings(msg);
  Msg_WriteByte(msg, 7);
  Msg_WriteLong(msg, SV_ClientNum(client));
  Msg_WriteLong(msg, svs.checksumFeed);
  Msg_WriteByte(msg, 7);
}

void SV_SendClientGameState(ServerClient* client) {
  bool warned = false;
  while (client->state != CS_FREE && client->channel.unsentFragments) {
    if (!warned) {
      Com_PrintToChannel(CON_CHANNEL_SERVER,
                         "SV_SendClientGameState - Rushing to send remaining packets before we send another game "
                         "state, may exceed bandwidth limit for client %s\n",
                         Com_Printable(client->name));
      warned = true;
    }
    Netchan_SendFragment(&client->channel);
  }
  // Checked before the state changes, so a human without stats is dropped without entering
  // CS_CLIENTLOADING.
  if (client->botKind != CLIENT_HUMAN) {
    SV_FillBotStats(client);
  } else if (!SV_HasRequiredStats(client)) {
    SV_DisconnectClient(client, "EXE_NEEDSTATS", true);
    return;
  }
  SV_PublishSnapshotHeader();
  Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_SendClientGameState() for %s (isReconnectingClient = %i)\n", Com_Printable(client->name),
                     client->restoreMarker == 5 ? 1 : 0);
  if (client->state == CS_CLIENTLOADING) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Resending gamestate while in CS_CLIENTLOADING for %s\n", Com_Printable(client->name));
  } else {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Going from CS_CONNECTED to CS_CLIENTLOADING for %s (actually from %i)\n",
                       Com_Printable(client->name), client->state);
    client->state = CS_CLIENTLOADING;
    // Runs on the change of state only; a resent game state skips it.
    SV_StreamSync_ClientSyncDone(client, client->restoreMarker == 5);
  }
  // The same number SV_CompressAndSendMessage records below, as nothing is sent in between.
  client->gameStateMessage = client->channel.outgoingSequence;
  NetMsg msg;
  Msg_Init(&msg, s_messageBuffer, sizeof(s_messageBuffer));
  Msg_ResetEntityIndexBase(&msg);
  bool extra = SV_DvarInt("sv_useExtraCompress") != 0;
  Msg_WriteLong(&msg, static_cast<int32_t>(static_cast<uint32_t>(client->clientCmdSeq) | (extra ? kZlibBit : 0u)));
  int32_t before = msg.curSize;
  // Writes everything up to serverCmdSeq, the number that the game state header then announces.
  SV_WriteReliableCommands(client, &msg);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Gamestate has %i bytes of server commands\n", msg.curSize - before);
  SV_WriteGameStateHeader(client, &msg);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Sending %i bytes in gamestate to client: %i\n", msg.curSize,
                     SV_ClientNum(client));
  SV_CompressAndSendMessage(client, &msg, extra);
}
