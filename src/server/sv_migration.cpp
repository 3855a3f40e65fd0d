// Server-side host migration. Everything runs on the server thread: the messages come in
// through the out-of-band dispatch and the migration frame runs after each game frame.
#include "game/world/g_main.h"
#include "server/sv_migration.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/shared_services.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "core/print.h"
#include "core/strings.h"
#include "dedicated/ds_migration.h"
#include "game/players/p_client_life.h"
#include "live/live.h"
#include "live/live_session.h"
#include "live/live_task_helpers.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "server/sv_local.h"

namespace {

// Moves a running match to another player's machine. SV_StartHostMigration archives the game state
// and asks the connected clients for their rates; SV_MigrationFrame then steps through the phases:
// collect rates, test a candidate's bandwidth, send the archive header, send the chunks, hand
// over. Replies arrive through SV_HandleMigrationMessage, whose handlers change the same statics
// that the frame reads: s_control for the whole migration, s_clients by client slot, s_chunks for
// the transfer. A candidate that fails before the hand-over leads back to ChooseCandidate, which
// aborts when nobody is left.
constexpr int32_t kOobSource = 2;
// Milliseconds before an unanswered counted message or chunk is sent again.
constexpr int32_t kResendInterval = 500;
// With the resend interval this gives a silent client about 2.5 seconds: sends at 0, 500, 1000,
// 1500 and 2000 ms, then it is given up at 2500.
constexpr int32_t kMaxCountedSends = 5;
constexpr int32_t kCountWindow = 30000;
// Compared with "greater than", so a count of 4 still permits a migration and 5 refuses it.
constexpr int32_t kMaxChainedMigrations = 4;
constexpr int32_t kMstateInterval = 100;
constexpr int32_t kTestDuration = 2000;
constexpr int32_t kTestRestartInterval = 200;
constexpr int32_t kHandOverTime = 2000;
constexpr int32_t kMigratetoInterval = 200;
constexpr int32_t kTelemetryCategory = 11;
constexpr int32_t kTelemetrySize = 1024;

// One candidate is tested at a time. A slotUnderTest of -1 means no test is open, and a report of
// -1 means that client has not answered yet.
struct BandwidthTest {
  int32_t generation;
  int32_t slotUnderTest;
  int32_t startTime;
  int32_t lastStartRequest;
  int32_t chosenHost;
  int32_t reports[SV_MAX_CLIENTS];
};

struct TestSet {
  bool participating[SV_MAX_CLIENTS];
  bool active;
  int32_t playerCount;
};

struct Control {
  int32_t phase;
  // Kept apart from the phase: Abort returns to MIGRATION_IDLE but leaves this set, so
  // SV_IsMigrating stays true until SV_MigrationShutdown or SV_ResetMigration.
  uint8_t inProgress;
  int32_t newHost;
  int32_t archiveSize;
  // The lowest chunk number not yet placed in a transfer slot.
  int32_t nextChunk;
  int32_t sendCursor;
  // How many chunks SendData may send in one frame, from 1 to MIGRATION_TRANSFER_SLOTS.
  int32_t window;
  int32_t flags;
  char reason[64];
  int32_t mstateKind;
  // Packed: the new host's slot sits in the low five bits, with a further number above it, such as
  // the percentage during the transfer.
  int32_t mstateValue;
  int32_t lastMstateTime;
  int32_t headerSendTime;
  int32_t transferDuration;
  int32_t handOverDeadline;
  uint8_t telemetrySent;
  int32_t migrationCount;
  int32_t countWindowStart;
};

Control s_control;
// State 0 is out of the migration, 1 has been told and still owes its rate, 2 has answered.
// HandleMigratetoAck sets a client back to 0 once it has confirmed the move.
MigrationClient s_clients[SV_MAX_CLIENTS];
// The chunks under way. A negative index marks an empty slot; an acknowledged chunk gives its slot
// to the next one.
MigrationChunk s_chunks[MIGRATION_TRANSFER_SLOTS];
BandwidthTest s_test;
TestSet s_testSet;
const Dvar* s_telemetryChance;

int32_t Now() { return svs.time; }

bool BackOut() { return (s_control.flags & 2) != 0; }

ServerClient* Client(int32_t slot) { return &svs.clients[slot]; }

// Clamped so that loops up to this number stay inside s_clients.
int32_t MaxClients() {
  int32_t n = SV_DvarInt("sv_maxclients");
  return n < 1 ? 1 : n > SV_MAX_CLIENTS ? SV_MAX_CLIENTS : n;
}

// An out-of-band message: the name, then the fields the writer adds.
struct Message {
  uint8_t buffer[MIGRATION_MESSAGE_SIZE];
  NetMsg msg;
  // The msg member points into this object's own buffer, so pass a Message by reference: a copy
  // would still point at the first one's bytes.
  explicit Message(const char* name, int32_t size = MIGRATION_MESSAGE_SIZE) {
    Msg_Init(&msg, buffer, size);
    Msg_WriteString(&msg, name);
  }
};

// A counted send: it counts towards giving up whether or not the packet goes out.
bool SendCounted(int32_t slot, const Message& m) {
  MigrationClient* mc = &s_clients[slot];
  ++mc->sendCount;
  mc->resendTime = Now() + kResendInterval;
  const ServerClient* c = Client(slot);
  if (c->state < CS_CONNECTED) return false;
  return NET_SendOutOfBandData(kOobSource, &c->channel.remoteAddress, m.msg.data, m.msg.curSize);
}

void SendStart(int32_t slot) {
  Message m("mstart");
  Msg_WriteBits(&m.msg, BackOut() ? 1 : 0, 1);
  SendCounted(slot, m);
}

// Not counted towards giving up; EvaluateBandwidthTest has its own time limit and repeats this
// message.
void SendBandwidthStart(int32_t slot) {
  Message m("mbndstrt");
  Msg_WriteShort(&m.msg, s_test.generation);
  const ServerClient* c = Client(slot);
  if (c->state >= CS_CONNECTED) NET_SendOutOfBandData(kOobSource, &c->channel.remoteAddress, m.msg.data, m.msg.curSize);
}

void SendHeader() {
  Message m("mhead");
  Msg_WriteData(&m.msg, SV_MigrationArchiveHeader(), MIGRATION_HEADER_SIZE);
  SendCounted(s_control.newHost, m);
}

// Uses the counted send, but during the transfer the count gives nobody up: SV_MigrationFrame
// replaces the new host in that phase only when its connection is gone.
bool SendChunk(const MigrationChunk& chunk) {
  Message m("mdata");
  const uint8_t* bytes = SV_MigrationArchiveBody() + chunk.index * MIGRATION_CHUNK_SIZE;
  Msg_WriteShort(&m.msg, chunk.index);
  Msg_WriteShort(&m.msg, chunk.size);
  Msg_WriteData(&m.msg, bytes, chunk.size);
  // Covers the chunk's bytes alone, not its index or size.
  Msg_WriteLong(&m.msg, static_cast<int32_t>(SV_Adler32(bytes, chunk.size)));
  return SendCounted(s_control.newHost, m);
}

// Slots go out in five bits, enough for 0 to 31, and the migration index in two. The reader has to
// take the fields in the same widths and order. HandOver repeats this until the client confirms.
void SendMigrateto(int32_t slot) {
  Message m("0migrateto", 256);
  Msg_WriteBits(&m.msg, DSM_GetMigrationIndex(), 2);
  Msg_WriteBits(&m.msg, Session_GetLobbyHostSlot(), 5);
  Msg_WriteBits(&m.msg, s_control.newHost, 5);
  Msg_WriteBits(&m.msg, s_control.flags, 2);
  Msg_WriteBits(&m.msg, 1, 1);
  const SessionData* session = Session_GetGameSession();
  Msg_WriteInt64(&m.msg, static_cast<int64_t>(session ? Session_GetMemberXuid(session, s_control.newHost) : 0));
  const ServerClient* c = Client(slot);
  NET_SendOutOfBandData(kOobSource, &c->channel.remoteAddress, m.msg.data, m.msg.curSize);
}

void SendState() {
  Message m("mstate");
  Msg_WriteByte(&m.msg, s_control.mstateKind);
  Msg_WriteLong(&m.msg, s_control.mstateValue);
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (s_clients[i].state != 0 && Client(i)->state >= CS_CONNECTED)
      NET_SendOutOfBandData(kOobSource, &Client(i)->channel.remoteAddress, m.msg.data, m.msg.curSize);
}

// Ends the migration for everybody. No reply is awaited, so the text is sent twice against a lost
// packet, and before the disconnect because the address is read from the client's slot.
void Abort(const char* why) {
  const char* reason = BackOut() ? "EXE_MIGRATIONABORTED_BACKOUT" : "EXE_MIGRATIONABORTED";
  char text[64];
  Com_FormatInto(text, sizeof(text), "disconnect %s", reason);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Host migration aborted: %s.\n", why);
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = Client(i);
    if (c->state < CS_CONNECTED) continue;
    NET_SendOutOfBandText(kOobSource, &c->channel.remoteAddress, text);
    NET_SendOutOfBandText(kOobSource, &c->channel.remoteAddress, text);
    SV_DisconnectClient(c, reason, false);
  }
  // The game frame stays stopped until the match end shuts the server down.
  s_control.phase = MIGRATION_IDLE;
  SV_RequestMatchEnd();
}

void StartBandwidthTest(int32_t candidate) {
  // A new number for each test, so that late reports about an earlier candidate are not counted
  // for this one.
  ++s_test.generation;
  s_test.slotUnderTest = candidate;
  s_test.startTime = Now();
  s_test.lastStartRequest = Now();
  for (int32_t& r : s_test.reports) r = -1;
  SendBandwidthStart(candidate);
}

void BuildTestSet() {
  s_testSet = {};
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i) s_testSet.participating[i] = i < svs.clientCount && s_clients[i].state != 0;
  s_testSet.active = true;
  const SessionData* session = Session_GetGameSession();
  s_testSet.playerCount = session ? Session_GetTotalSlots(session) : SV_DvarInt("sv_maxclients");
}

// Picks the highest rate after halving it once per client the candidate cannot reach: 800000 with
// two unreachable scores 200000 and loses to 300000 with none. Equal scores go to the lower slot,
// and a score of zero is never chosen.
void ChooseCandidate() {
  s_control.newHost = -1;
  int32_t best = -1;
  int32_t bestScore = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    if (s_clients[i].state == 0) continue;
    // The remainder keeps the shift below 32, since shifting an int by its width or more is
    // undefined.
    const int32_t score = s_clients[i].rate >> (static_cast<uint32_t>(s_clients[i].unreachable) % 32);
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  if (best < 0) {
    Abort("no usable new host");
    return;
  }
  // Takes the candidate out of later rounds. As HandleRate accepts a single answer, the rate
  // cannot come back, so the search ends after at most one try per client.
  s_clients[best].rate = 0;
  s_control.phase = MIGRATION_BANDWIDTH_TEST;
  BuildTestSet();
  StartBandwidthTest(best);
}

void SendHeaderToNewHost() {
  const int32_t host = s_control.newHost;
  s_control.mstateKind = 2;
  s_control.mstateValue = host | (s_clients[host].rate << 5);
  // The count still holds the mstart sends. Without the reset, a client that had needed four of
  // them would be given up after a single header.
  s_clients[host].sendCount = 0;
  s_control.headerSendTime = Now();
  s_control.phase = MIGRATION_HEADER_SENT;
  SendHeader();
}

// One frame of the bandwidth test: -1 while it runs, else the chosen slot or -2 (failed).
int32_t EvaluateBandwidthTest() {
  const int32_t candidate = s_test.slotUnderTest;
  // Failure is the default, so a candidate that has meanwhile left the migration fails without any
  // sums.
  int32_t result = -2;
  if (s_clients[candidate].state != 0) {
    double sum = 0;
    int32_t n = 0;
    int32_t m = 0;
    for (int32_t i = 0; i < svs.clientCount; ++i) {
      if (i == candidate || s_clients[i].state == 0) continue;
      ++m;
      if (s_test.reports[i] >= 0) {
        sum += s_test.reports[i];
        ++n;
      }
    }
    bool decided = true;
    if (n < m) {
      // With all reports in, the test is decided at once. Otherwise it waits up to two seconds and
      // asks the candidate again about every 200 ms.
      if (Now() - s_test.startTime <= kTestDuration) {
        if (Now() - s_test.lastStartRequest > kTestRestartInterval) {
          s_test.lastStartRequest = Now();
          SendBandwidthStart(candidate);
        }
        return -1;
      }
      // At least half of the other clients must have reported; the sum is then scaled up for the
      // silent ones. Six reports of eight adding up to 300000 become 300000 / 0.75 = 400000. This
      // branch needs n < m, so m is not zero.
      const double share = static_cast<double>(n) / m;
      if (share < 0.5) decided = false;
      else sum /= share;
    }
    if (decided) {
      // Turns bytes received in 500 ms into bits per second: 100000 bytes give 1600000.
      const int64_t bitsPerSecond = static_cast<int64_t>(sum * 8.0 * 1000.0 / 500.0);
      if (bitsPerSecond >= Com_GetRequiredBandwidth(s_testSet.playerCount)) result = candidate;
    }
  }
  // Closes the test; HandleBandwidthReport ignores reports from here until the next one starts.
  s_test.slotUnderTest = -1;
  return result;
}

void SendData() {
  const int32_t now = Now();
  int32_t sent = 0;
  bool anyUsed = false;
  for (int32_t k = 0; k < MIGRATION_TRANSFER_SLOTS; ++k) {
    // The starting slot moves on by one each frame, so a small window does not favour the same
    // slots.
    MigrationChunk& chunk = s_chunks[(s_control.sendCursor + k) % MIGRATION_TRANSFER_SLOTS];
    if (chunk.index < 0) continue;
    anyUsed = true;
    if (sent >= s_control.window || chunk.nextSendTime > now) continue;
    // A failed send ends this frame's round. The chunk keeps its due time and is tried again in
    // the next frame.
    if (!SendChunk(chunk)) break;
    chunk.nextSendTime = now + kResendInterval;
    ++sent;
  }
  s_control.sendCursor = (s_control.sendCursor + 1) % MIGRATION_TRANSFER_SLOTS;
  // Rounded up, so a last partial chunk counts as a whole one.
  const int32_t chunks = (s_control.archiveSize + MIGRATION_CHUNK_SIZE - 1) / MIGRATION_CHUNK_SIZE;
  s_control.mstateKind = 3;
  // The shift binds tighter than the OR: 50 percent for slot 3 is 50 * 32 + 3 = 1603. An archive
  // without chunks reports 100.
  s_control.mstateValue = (chunks ? s_control.nextChunk * 100 / chunks : 100) << 5 | s_control.newHost;
  // A slot empties only when its chunk is acknowledged and no further one remains, so the phase
  // changes once the whole archive has been confirmed.
  if (anyUsed) return;
  s_control.phase = MIGRATION_HAND_OVER;
  s_control.transferDuration = now - s_control.headerSendTime;
  s_control.handOverDeadline = now + kHandOverTime;
}

// Builds one text with a fixed head and an entry per slot. Unconnected slots get a zero entry, so
// an entry's position still tells its slot.
void SendTelemetry() {
  char text[kTelemetrySize];
  const SessionData* session = Session_GetGameSession();
  int32_t length = Com_FormatInto(text, sizeof(text), "%08x%02x%02x%08x%08x", Live_GetUploadBandwidth(),
                                  Session_GetLobbyHostSlot(), s_control.newHost, s_control.archiveSize,
                                  s_control.transferDuration);
  for (int32_t i = 0; i < MaxClients(); ++i) {
    char entry[96];
    const MigrationClient& mc = s_clients[i];
    if (Client(i)->state >= CS_CONNECTED) {
      char xuid[24];
      std::snprintf(xuid, sizeof(xuid), "%" PRIu64, session ? Session_GetMemberXuid(session, i) : 0);
      std::snprintf(entry, sizeof(entry), ",%s%08x%04x%02x%02x", xuid, mc.rate, mc.unreachable, mc.migratetoAcked,
                    mc.gaveUp);
    } else {
      std::snprintf(entry, sizeof(entry), ",%s%08x%04x%02x%02x", "0000000000000000", 0, 0, 0, 0);
    }
    const int32_t n = static_cast<int32_t>(std::strlen(entry));
    // An entry goes in whole or not at all, and one byte stays free for the terminator: 1000 + 24
    // already stops at a size of 1024.
    if (length + n >= kTelemetrySize) break;
    std::memcpy(text + length, entry, static_cast<size_t>(n) + 1);
    length += n;
  }
  Live_RecordEvent(text, static_cast<uint32_t>(length), kTelemetryCategory);
}

// Until the deadline, sends "0migrateto" every 200 ms to clients that have not confirmed. It moves
// on early when nobody is left to wait for, and after the deadline regardless of who is missing.
void HandOver() {
  const int32_t now = Now();
  if (now < s_control.handOverDeadline) {
    bool waiting = false;
    for (int32_t i = 0; i < svs.clientCount; ++i) {
      if (s_clients[i].state == 0 || Client(i)->state < CS_CONNECTED) continue;
      waiting = true;
      if (now >= s_clients[i].nextMigratetoTime) {
        SendMigrateto(i);
        s_clients[i].nextMigratetoTime = now + kMigratetoInterval;
      }
    }
    if (waiting) return;
  }
  if (!s_control.telemetrySent) {
    // Set before the draw. This function can run again in later frames, and the chance must be
    // taken once per migration.
    s_control.telemetrySent = 1;
    const float chance = s_telemetryChance ? s_telemetryChance->current.value : 0.0f;
    if (Math_RandomFloatRange(0.0f, 1.0f) < chance) SendTelemetry();
  }
  if (!s_control.reason[0]) {
    SV_RequestMatchEnd();
    return;
  }
  // Copied because SV_MigrationShutdown clears s_control.reason, and the error text must not
  // depend on when that happens.
  char reason[64];
  I_CopyTerminated(reason, s_control.reason, sizeof(reason));
  Com_RaiseError(ERR_SERVERDISCONNECT, "%s", reason);
}

// ---- Handlers ----

void HandleRate(int32_t slot, NetMsg* msg) {
  MigrationClient* mc = &s_clients[slot];
  // Only the first answer counts. A repeated one would otherwise restore the rate that
  // ChooseCandidate set to zero.
  if (mc->state != 1) return;
  const int32_t rate = Msg_ReadLong(msg);
  const int32_t mask = Msg_ReadLong(msg);
  // The state is still 1 here, so a cut-off message is simply asked for again.
  if (msg->overflowed) return;
  mc->state = 2;
  mc->rate = rate;
  mc->unreachable = 0;
  if (mask == -1) return;
  // Bit i stands for slot i. With slots 0, 1 and 2 active and a mask of binary 101, slot 1 is
  // missing and the count becomes 1.
  for (int32_t i = 0; i < MaxClients(); ++i)
    if (s_clients[i].state != 0 && Client(i)->state == CS_ACTIVE && !((static_cast<uint32_t>(mask) >> i) & 1))
      ++mc->unreachable;
}

// Frees the slot of the acknowledged chunk for the next one, which keeps the transfer moving. A
// repeated acknowledgement finds no slot with that index any more and changes nothing.
void HandleChunkAck(int32_t slot, NetMsg* msg) {
  const int32_t index = Msg_ReadShort(msg);
  if (msg->overflowed || slot != s_control.newHost || s_clients[slot].state != 2 ||
      s_control.phase != MIGRATION_DATA_TRANSFER)
    return;
  for (MigrationChunk& chunk : s_chunks) {
    if (chunk.index < 0 || chunk.index != index) continue;
    const int32_t offset = s_control.nextChunk * MIGRATION_CHUNK_SIZE;
    if (offset < s_control.archiveSize) {
      chunk.index = s_control.nextChunk++;
      chunk.size = s_control.archiveSize - offset < MIGRATION_CHUNK_SIZE ? s_control.archiveSize - offset
                                                                          : MIGRATION_CHUNK_SIZE;
      // Zero makes the new chunk due in the next SendData.
      chunk.nextSendTime = 0;
    } else {
      chunk = {-1, 0, 0};
    }
    return;
  }
}

void HandleHeaderAck(int32_t slot, NetMsg*) {
  // The phase check keeps a second acknowledgement from starting the transfer over while chunks
  // are under way.
  if (slot != s_control.newHost || s_clients[slot].state != 2 || s_control.phase != MIGRATION_HEADER_SENT) return;
  s_control.phase = MIGRATION_DATA_TRANSFER;
  s_control.sendCursor = 0;
  for (int32_t i = 0; i < MIGRATION_TRANSFER_SLOTS; ++i) {
    const int32_t offset = i * MIGRATION_CHUNK_SIZE;
    if (offset < s_control.archiveSize) {
      const int32_t rest = s_control.archiveSize - offset;
      s_chunks[i] = {i, rest < MIGRATION_CHUNK_SIZE ? rest : MIGRATION_CHUNK_SIZE, 0};
    } else {
      s_chunks[i] = {-1, 0, 0};
    }
  }
  // With an archive smaller than the slots this number lies past its end, so HandleChunkAck finds
  // no further chunk and empties the slots.
  s_control.nextChunk = MIGRATION_TRANSFER_SLOTS;
}

void HandleMigratetoAck(int32_t slot, NetMsg*) {
  if (s_clients[slot].state != 2 || s_control.phase != MIGRATION_HAND_OVER) return;
  // Stops both the repeated "0migrateto" and the mstate messages to this client.
  s_clients[slot].state = 0;
  s_clients[slot].migratetoAcked = 1;
}

// A report counts for the slot of the address it came from, whatever slot it names.
void HandleBandwidthReport(int32_t slot, NetMsg* msg) {
  const int32_t named = Msg_ReadByte(msg);
  const int32_t generation = Msg_ReadByte(msg);
  const int32_t bytes = Msg_ReadLong(msg);
  // The generation travels as one byte, so only the low eight bits are compared: test 258 is
  // reported as 2.
  if (msg->overflowed || named > 17 || !s_testSet.active || s_test.slotUnderTest < 0 ||
      generation != (s_test.generation & 0xFF))
    return;
  // A negative number becomes 0 because -1 means "no report" in this array.
  s_test.reports[slot] = bytes < 0 ? 0 : bytes;
}

struct Handler {
  const char* name;
  void (*handle)(int32_t slot, NetMsg* msg);
};

// The empty name ends the search in SV_HandleMigrationMessage, so that entry must stay last.
const Handler kHandlers[] = {
    {"mrate", HandleRate},        {"mack", HandleChunkAck},         {"mhack", HandleHeaderAck},
    {"mtoack", HandleMigratetoAck}, {"mbndres", HandleBandwidthReport}, {"", nullptr},
};

}  // namespace

void SV_RegisterMigrationDvars() {
  s_telemetryChance = Dvar_DefineFloat("log_host_migration_chance", 0.1f, 0.0f, 1.0f, 0,
                                       "The % chance of host migration results telemetry");
}

bool SV_IsMigrating() { return s_control.inProgress != 0; }

bool SV_MigrationCountExceeded() { return s_control.migrationCount > kMaxChainedMigrations; }

// Also starts the 30 seconds after which SV_MigrationFrame sets the count back to zero.
void SV_SetMigrationCount(int32_t count) {
  s_control.migrationCount = count;
  s_control.countWindowStart = Now();
}

void SV_ResetMigration() {
  s_control = {};
  // Zero is a valid slot, so after the clearing "none" has to be written as -1 here and in the
  // test.
  s_control.newHost = -1;
  std::memset(s_clients, 0, sizeof(s_clients));
  for (MigrationChunk& c : s_chunks) c = {-1, 0, 0};
  s_test = {};
  s_test.slotUnderTest = -1;
  s_test.chosenHost = -1;
  s_testSet = {};
}

// Ends a migration without touching migrationCount, so the limit on migrations in a row still
// applies. The archive was written into the snapshot cache released here, so no chunk may be sent
// afterwards; the cleared inProgress stops the frame from doing so.
void SV_MigrationShutdown() {
  s_control.lastMstateTime = 0;
  s_control.phase = MIGRATION_IDLE;
  s_control.inProgress = 0;
  s_control.reason[0] = 0;
  s_control.flags = 0;
  s_control.telemetrySent = 0;
  Com_ReleaseSnapshotCache();
}

void SV_DropFromSession(int32_t clientNum, const char* reason) { SV_RemoveClientFromSession(clientNum, reason, false); }

void SV_StartHostMigration(const char* reason, int32_t flags) {
  // This host's frame statistics reach the match data whether the match moves on or ends here.
  Cmd_QueueCallback(0, [](int32_t) { SV_UploadMatchPerformance(); });
  // Refused before any migration state changes.
  if (s_control.migrationCount > kMaxChainedMigrations || SV_CountDistinctHosts() < 2) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Host migration refused: the match ends.\n");
    SV_RequestMatchEnd();
    return;
  }
  I_CopyTerminated(s_control.reason, reason ? reason : "", sizeof(s_control.reason));
  ++s_control.migrationCount;
  s_control.flags = flags;
  s_control.inProgress = 1;
  // The new host reads the team scores from the archived configstrings.
  G_SetGameStateConfigstrings();
  // Bodies are not carried to the new host.
  G_ReleasePlayerCorpses();
  G_ReleaseAgentCorpses();
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = Client(i);
    // Only active clients move on. The rest are removed before the archive is written, and the
    // session removal also runs for slots whose client is a zombie or lower.
    if (c->state == CS_ACTIVE) continue;
    if (c->state > CS_ZOMBIE) SV_DisconnectClient(c, "EXE_MIGRATION_IN_PROGRESS", true);
    SV_RemoveClientFromSession(i, "EXE_MIGRATION_IN_PROGRESS", false);
  }
  Com_ResetSnapshotCache();
  s_control.archiveSize = SV_WriteMigrationArchive(nullptr, Com_GetSnapshotCacheBuffer(), Com_GetSnapshotCacheSize(),
                                                   s_control.migrationCount);
  // No new host would take an empty archive: nobody is sent on.
  if (s_control.archiveSize <= 0) {
    Abort("the game state could not be archived");
    return;
  }
  const int32_t now = Now();
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i) {
    // Cleared before SendStart, which fills in the send count and the resend time.
    s_clients[i] = {};
    if (i < svs.clientCount && Client(i)->state >= CS_CONNECTED) {
      s_clients[i].nextMigratetoTime = now;
      SendStart(i);
      s_clients[i].state = 1;
    }
  }
  s_control.phase = MIGRATION_COLLECTING_RATES;
  s_control.newHost = -1;
  // 64-bit, since the product can exceed 32 bits. A bandwidth of 1000000 gives 125000 * 50 /
  // 1200000 = 5 chunks per frame; 100000 gives 0, which is raised to 1.
  int64_t window = static_cast<int64_t>(Live_GetUploadBandwidth() / 8) * 50 / 1200000;
  s_control.window = static_cast<int32_t>(window < 1 ? 1 : window > MIGRATION_TRANSFER_SLOTS ? MIGRATION_TRANSFER_SLOTS : window);
  char gameTime[32];
  SV_GetConfigstring(7, gameTime, sizeof(gameTime));
  // A value more than 500 away from zero, in either direction, is replaced by "0"; "500" stays and
  // "-800" does not.
  if (std::abs(std::atoi(gameTime)) > 500) SV_SetConfigstring(7, "0");
  SV_SetConfigstring(10, va("%i %i %g %g", 0, 0, 0.0, 1.0));
  s_test = {};
  s_test.slotUnderTest = -1;
  s_test.chosenHost = -1;
  for (int32_t& r : s_test.reports) r = -1;
  s_control.lastMstateTime = 0;
  s_control.mstateKind = 1;
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Host migration started (%i in a row).\n", s_control.migrationCount);
}

// True means that the name belongs to the migration, not that the message was accepted: one from
// an address without a client is dropped and still returns true. The slot comes from the sender's
// address.
bool SV_HandleMigrationMessage(const char* name, const NetAddress* from, NetMsg* msg) {
  for (const Handler* h = kHandlers; h->name[0]; ++h) {
    if (I_CompareNoCase(name, h->name) != 0) continue;
    const ServerClient* client = SV_FindClientByAddress(from);
    if (client) h->handle(SV_ClientNum(client), msg);
    return true;
  }
  return false;
}

void SV_MigrationFrame() {
  const int32_t now = Now();
  // Runs outside a migration too, before the return below.
  if (now - s_control.countWindowStart >= kCountWindow) s_control.migrationCount = 0;
  if (!s_control.inProgress) return;
  if (now - s_control.lastMstateTime >= kMstateInterval) {
    s_control.lastMstateTime = now;
    SendState();
  }
  for (int32_t i = 0; i < svs.clientCount && s_control.inProgress; ++i) {
    MigrationClient* mc = &s_clients[i];
    if (mc->state == 0) continue;
    const bool resendDue = now >= mc->resendTime;
    // A client that lost its connection gets attention in every frame, without waiting for the
    // resend time, so its count reaches the limit within a few frames.
    const bool attention = Client(i)->state < CS_CONNECTED ||
                           (s_control.phase == MIGRATION_COLLECTING_RATES && resendDue) ||
                           (s_control.phase == MIGRATION_HEADER_SENT && i == s_control.newHost && resendDue);
    if (!attention) continue;
    if (mc->sendCount >= kMaxCountedSends) {
      mc->gaveUp = 1;
      mc->state = 0;
    }
    if (s_control.phase == MIGRATION_COLLECTING_RATES) {
      if (mc->state == 1) SendStart(i);
    } else if (s_control.phase == MIGRATION_HEADER_SENT && i == s_control.newHost) {
      if (mc->gaveUp || mc->state == 0) {
        s_control.phase = MIGRATION_COLLECTING_RATES;
        ChooseCandidate();
      } else {
        // Restarted with each resend, so transferDuration counts from the last header sent.
        s_control.headerSendTime = now;
        SendHeader();
      }
    } else if (s_control.phase == MIGRATION_DATA_TRANSFER && i == s_control.newHost) {
      // The new host is gone in mid-transfer. The archive stays as it is, and the next host's
      // header acknowledgement fills the slots from chunk 0 again.
      mc->state = 0;
      s_control.phase = MIGRATION_COLLECTING_RATES;
      ChooseCandidate();
    }
  }
  if (!s_control.inProgress) return;
  switch (s_control.phase) {
    case MIGRATION_COLLECTING_RATES: {
      bool waiting = false;
      // State 1 still owes its rate. Clients that were given up are at 0 and no longer hold up the
      // choice.
      for (int32_t i = 0; i < svs.clientCount; ++i) waiting = waiting || s_clients[i].state == 1;
      if (!waiting) ChooseCandidate();
      break;
    }
    case MIGRATION_BANDWIDTH_TEST: {
      if (s_test.slotUnderTest < 0) break;
      const int32_t candidate = s_test.slotUnderTest;
      const int32_t result = EvaluateBandwidthTest();
      if (result == -1) break;
      if (result >= 0) {
        s_test.chosenHost = result;
        s_control.newHost = result;
        SendHeaderToNewHost();
      } else {
        (void)candidate;
        ChooseCandidate();
      }
      break;
    }
    case MIGRATION_DATA_TRANSFER:
      SendData();
      // Runs in the same frame, so the first "0migrateto" does not wait for the next one.
      if (s_control.phase == MIGRATION_HAND_OVER) HandOver();
      break;
    case MIGRATION_HAND_OVER:
      HandOver();
      break;
    default:
      break;
  }
}

// The numbers are copies, but reason, clients and chunks point at the live statics and change with
// later frames.
MigrationView SV_GetMigrationView() {
  MigrationView v;
  v.phase = s_control.phase;
  v.inProgress = s_control.inProgress != 0;
  v.newHost = s_control.newHost;
  v.archiveSize = s_control.archiveSize;
  v.nextChunk = s_control.nextChunk;
  v.window = s_control.window;
  v.flags = s_control.flags;
  v.migrationCount = s_control.migrationCount;
  v.mstateKind = s_control.mstateKind;
  v.mstateValue = s_control.mstateValue;
  v.testGeneration = s_test.generation;
  v.slotUnderTest = s_test.slotUnderTest;
  v.reason = s_control.reason;
  v.clients = s_clients;
  v.chunks = s_chunks;
  return v;
}
