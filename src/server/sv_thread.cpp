// The server thread and its frames: the main thread's target time, the thread loop with
// its catch-up mode, pausing at frame boundaries and the frame statistics.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ai/bots/agent_frame.h"
#include "ai/bots/bot_think.h"
#include "core/cmd.h"
#include "game/shared/bg_rules.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/frame.h"
#include "core/print.h"
#include "core/structured_data.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/main_wait.h"
#include "platform/thread.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_stream_sync.h"
#include "server/sv_snapshot.h"
#include "dedicated/ds_host_state.h"
#include "game/builtins/gscr_match_data.h"
#include "live/live_match_data.h"
#include "live/live_session.h"
#include "game/world/g_script_constants.h"
#include "script/scr_string.h"
#include "server/sv_pending.h"

namespace {

struct ServerTiming {
  volatile int32_t targetTime;
  // Milliseconds not yet turned into a 50 ms step. It is not atomic, unlike the fields around it,
  // so it belongs to the thread that advances the target.
  int32_t residual;
  volatile int32_t framesEnabled;
  volatile int32_t packetReadingEnabled;
  volatile int32_t frameWork;
};
ServerTiming s_timing;

struct FrameStats {
  float sum;
  int32_t count;
  float longest;
  // Sum of the full durations of frames over the threshold, not of the excess alone.
  float overSum;
  int32_t overCount;
  float snapshotSum;
  int32_t snapshotCount;
  float snapshotMax;
} s_stats;
// The frame statistics are counted on the server thread and read by the match performance
// upload from the command buffer.
std::mutex s_statsLock;

struct EndRequest {
  volatile int32_t flag;
  const char* reason;
} s_endRequest;

double NowMs() { return static_cast<double>(Sys_TimeStampCounter()) * Sys_GetMillisecondsPerTick(); }

void SetFramesEnabled(bool on) {
  Plat_AtomicStore32(&s_timing.framesEnabled, on ? 1 : 0);
  Sys_SetServerRunFlag(on);
}

void ReadPackets() {
  Sys_WaitServerRun();
  Sys_ServerFrameBegin();
  std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
  // The flag is read only after Sys_ServerFrameBegin. A thread that clears it and then waits for
  // idle therefore either waits for this read or keeps it from starting.
  if (Plat_AtomicLoad32(&s_timing.packetReadingEnabled)) {
    Plat_AtomicStore32(&s_timing.frameWork, 1);
    SV_ReadNetworkPackets();
    Plat_AtomicStore32(&s_timing.frameWork, 0);
  }
  Sys_ServerFrameEnd();
}

void OneFrame() {
  SV_RunServerFrame();
  SV_PostGameFrame();
}

// Runs again after each error that unwound the loop. Such an error can leave frameWork at 1, dvar
// change bits set and the frame lock taken, so all three are put back here.
void ThreadStart() {
  Sys_WakeServerThread();
  while (!Sys_OnServerThread()) Plat_Sleep(1);
  Plat_AtomicStore32(&s_timing.frameWork, 0);
  ThreadContext* context = Sys_GetThreadContext();
  context->dvarChangeMask = ~static_cast<uint32_t>(DVAR_THREAD_1000 | DVAR_THREAD_200);
  context->changedDvarFlags = 0;
  Sys_ServerReleaseFrameLock();
}

void ThreadLoop() {
  int32_t lastPoll = Sys_Milliseconds();
  int32_t lastFrameStart = lastPoll;
  bool catchUp = false;
  float fraction = 0.0f;
  for (;;) {
    int32_t now = Sys_Milliseconds();
    static DvarHandle networkFps = DVAR_HANDLE("sv_network_fps");
    const Dvar* fps = Dvar_FromHandle(&networkFps);
    // A missing or zero rate counts as 1, which gives a poll every 1000 ms; a rate of 20 gives 50
    // ms.
    int32_t poll = 1000 / std::max(1, fps ? fps->current.integer : 0);
    int32_t wait = std::max(0, poll - (now - lastPoll));
    // The part below a millisecond is carried to the next pass. At a timescale of 1.5 a frame is
    // 33.33 ms, so the lengths come out as 33, 33 and then about 34 instead of losing a third each
    // time.
    fraction += 50.0f / Com_GetTimescaleFactor();
    int32_t frameLength = static_cast<int32_t>(fraction);
    fraction -= static_cast<float>(frameLength);
    bool locked = false;
    bool skipToRead = false;
    if (!catchUp) {
      locked = Sys_ServerTryLockFrame(static_cast<uint32_t>(wait));
      // A frame counts as overdue only 50 ms past its length, which is 100 ms after the last start
      // at timescale 1. Until then the thread may not enter catch-up, but a lock it did get still
      // runs frames below.
      if (Sys_Milliseconds() - lastFrameStart < frameLength + 50) skipToRead = true;
    } else {
      // In catch-up the thread paces itself by its last frame. With a start at 1000, a length of
      // 50 and the clock at 1020, 30 ms are due; if the next poll is 10 ms away it waits only
      // those 10 and goes on to read packets.
      int32_t due = std::max(0, lastFrameStart + frameLength - Sys_Milliseconds());
      locked = Sys_ServerTryLockFrame(static_cast<uint32_t>(std::min(due, wait)));
      if (due > wait) skipToRead = true;
    }
    if (!skipToRead) {
      if (locked) {
        // Getting the lock when a frame is due ends catch-up, and the pass below follows the
        // target time again.
        catchUp = false;
      } else if (!Com_IsErrorActive() && Plat_AtomicLoad32(&s_timing.framesEnabled) && Sys_AreZoneLoadsSynced()) {
        catchUp = true;
        Sys_ClearServerPauseRequest();
        // Tried without waiting, since the frame is already late. If it fails, this pass only
        // reads packets and catchUp stays set for the next one.
        locked = Sys_ServerTryLockFrame(0);
      } else {
        catchUp = false;
      }
    }
    // Taken before the packets are read, so a recorded frame time includes the reading that
    // precedes the frame.
    double mark = NowMs();
    lastPoll = Sys_Milliseconds();
    ReadPackets();
    if (locked) {
      for (;;) {
        Plat_AtomicStore32(&s_timing.frameWork, 1);
        SV_UpdateClientPings();
        lastFrameStart = Sys_Milliseconds();
        OneFrame();
        // With svs.time at 1000 and a target of 1150, a normal pass runs three frames and reads
        // packets between them. A catch-up pass stops after one, whatever the target, so svs.time
        // can pass it.
        if (svs.time - Plat_AtomicLoad32(&s_timing.targetTime) >= 0 || catchUp) break;
        Plat_AtomicStore32(&s_timing.frameWork, 0);
        double t = NowMs();
        SV_RecordFrameTime(static_cast<float>(t - mark));
        mark = t;
        lastPoll = Sys_Milliseconds();
        ReadPackets();
      }
      SV_RecordFrameTime(static_cast<float>(NowMs() - mark));
      Sys_RequestServerPause();
      Plat_AtomicStore32(&s_timing.frameWork, 0);
    }
    Sys_ServerReleaseFrameLock();
  }
}

void ServerThreadMain(uint32_t) {
  for (;;) {
    // An error on this thread unwinds here; the main thread's recovery ends the map. The
    // lines this thread was tokenizing when it unwound are gone with it.
    Cmd_ResetArgStacks();
    // ThreadLoop has no return, so this call ends only when an error unwinds, and the outer loop
    // then starts the thread's work afresh.
    Com_RunWithRecovery([] {
      ThreadStart();
      ThreadLoop();
    });
  }
}

int32_t CountConnected() {
  int32_t n = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state >= CS_CONNECTED) ++n;
  return n;
}

}  // namespace

int32_t svs_sentBytes[SV_MAX_CLIENTS];

void SV_CreateServerThread() {
  Sys_CreateServerEvents();
  if (!Sys_StartServerThread(ServerThreadMain)) Com_RaiseError(ERR_FATAL, "Failed to create server thread");
}

// Also true while packets are being read, not just during a game frame.
bool SV_IsInFrameWork() { return Plat_AtomicLoad32(&s_timing.frameWork) != 0; }
int32_t SV_GetTargetTime() { return Plat_AtomicLoad32(&s_timing.targetTime); }
bool SV_FramesEnabled() { return Plat_AtomicLoad32(&s_timing.framesEnabled) != 0; }

void SV_ClearFramesEnabled() { SetFramesEnabled(false); }

void SV_SetFrameTimingForTest(bool on, int32_t targetTime) {
  Plat_AtomicStore32(&s_timing.targetTime, targetTime);
  s_timing.residual = 0;
  SetFramesEnabled(on);
}

void SV_RaiseLoopbackDeadline(int32_t time) { Com_RaiseLoopbackReadDeadline(time); }

// The reason is stored before the flag, so a thread that sees the flag finds the reason in place.
// Only the pointer is kept: the text must live until the main frame has used it.
void SV_SetEndRequest(const char* reason) {
  s_endRequest.reason = reason;
  Plat_AtomicStore32(&s_endRequest.flag, 1);
  Plat_WakeMainWait();
}

bool SV_IsEndRequestPending() { return Plat_AtomicLoad32(&s_endRequest.flag) != 0; }

void SV_ClearEndRequest() {
  Plat_AtomicStore32(&s_endRequest.flag, 0);
  s_endRequest.reason = nullptr;
}

// Pausing holds only while at most one client is connected. With a second one, sv_paused is forced
// to 0 even though cl_paused stays set.
bool SV_ShouldPauseFrames() {
  static DvarHandle paused = DVAR_HANDLE("cl_paused");  // read every main-thread frame
  const Dvar* pausedDvar = Dvar_FromHandle(&paused);
  if (!pausedDvar || pausedDvar->current.integer == 0) return false;
  if (CountConnected() > 1) {
    Dvar_SetIntByName("sv_paused", 0);
    return false;
  }
  Dvar_SetIntByName("sv_paused", 1);
  return true;
}

// The order matters: an end request beats a pending map restart, and both are handled before the
// pause check, so a paused server can still be ended or restarted.
void SV_MainThreadFrame(int32_t msec) {
  if (Plat_AtomicLoad32(&s_endRequest.flag)) {
    const char* reason = s_endRequest.reason && *s_endRequest.reason ? s_endRequest.reason : "EXE_SERVERKILLED";
    Com_ShutdownServer(reason);
    Plat_AtomicStore32(&s_endRequest.flag, 0);
    s_endRequest.reason = nullptr;
    return;
  }
  if (SV_IsRunning() && SV_RunPendingMapRestart()) return;
  if (SV_ShouldPauseFrames()) {
    SV_PauseServerThread();
    // Only the server's part of the frame waits: the rest of the main frame (the lobby host's
    // steps, with its connects and quit, its data event, the held console lines) goes on.
    return;
  }
  SV_AdvanceTargetTime(msec);
}

int32_t SV_MsecUntilFrameDue() {
  if (Plat_AtomicLoad32(&s_endRequest.flag) || SV_IsMapRestartPending()) return 0;
  // A server thread behind its target gets its frames at a slowed pace: keep the old one.
  if (Plat_AtomicLoad32(&s_timing.targetTime) - SV_ServerTimeForMainThread() > 50) return 0;
  // With 20 ms in the residual the next step is 30 ms away.
  return s_timing.residual < 50 ? 50 - s_timing.residual : 0;
}

void SV_AdvanceTargetTime(int32_t msec) {
  int32_t lag = Plat_AtomicLoad32(&s_timing.targetTime) - SV_ServerTimeForMainThread();
  // A server more than 50 ms behind gets time more slowly: at a lag of 100, 20 ms count as 10. The
  // minimum of 1 keeps time moving, and the 64-bit product cannot overflow.
  if (msec != 0 && lag > 50) msec = std::max(1, static_cast<int32_t>(static_cast<int64_t>(msec) * 50 / lag));
  s_timing.residual += msec;
  if (s_timing.residual < 50) return;
  if (SV_CheckCounterWrap()) return;
  int32_t target = Plat_AtomicLoad32(&s_timing.targetTime);
  // A residual of 110 moves the target by 100 and leaves 10 for the next call.
  do {
    s_timing.residual -= 50;
    target += 50;
  } while (s_timing.residual >= 50);
  // Catch-up frames may have carried the server past the target. One extra step per call closes
  // that gap gradually: with the server at 1200 and a target of 1100, the target becomes 1150.
  if (SV_ServerTimeForMainThread() - target > 50) target += 50;
  // Stored before the server is unlocked, so the frames that follow run up to the new target and
  // not the old one.
  Plat_AtomicStore32(&s_timing.targetTime, target);
  SetFramesEnabled(true);
  Sys_MainUnlockServer();
  Plat_AtomicStore32(&s_timing.packetReadingEnabled, 1);
  Sys_AllowServerRun();
}

// Returns with the server lock held by the main thread, unless frames were already off. Frames are
// disabled first so that the server thread cannot enter catch-up while this waits.
void SV_PauseServerThread() {
  if (!Plat_AtomicLoad32(&s_timing.framesEnabled)) return;
  SetFramesEnabled(false);
  Sys_WaitServerIdle();
  Sys_HoldServerRun();
  Plat_AtomicStore32(&s_timing.packetReadingEnabled, 0);
  Sys_AllowServerRun();
  for (;;) {
    while (!Sys_MainTryLockServer()) Com_SyncDatabase();
    int32_t target = Plat_AtomicLoad32(&s_timing.targetTime);
    if (svs.time > target) {
      // Catch-up ran ahead of the target, so the target is raised to match; later advances then
      // count from the time the game really reached.
      Plat_AtomicStore32(&s_timing.targetTime, svs.time);
      return;
    }
    // An active error also ends the wait, even with the server still short of its target.
    if (svs.time == target || Com_IsErrorActive()) return;
    // Let the server thread finish its frames up to the target.
    Sys_MainReleaseServerLock();
    Com_SyncDatabase();
    Plat_Sleep(1);
  }
}

void SV_SetServerThreadRunning(bool on) {
  if (!on) {
    // Withdrawn before the wait: a read that saw the flag still set has already closed the
    // idle event, so the wait covers it, and no read starts after the wait.
    Plat_AtomicStore32(&s_timing.packetReadingEnabled, 0);
    Sys_WaitServerIdle();
    Sys_HoldServerRun();
  }
  Plat_AtomicStore32(&s_timing.packetReadingEnabled, on ? 1 : 0);
  Sys_AllowServerRun();
}

// The server thread writes this value while the main thread reads it. Relaxed order is enough for
// pacing, but it promises nothing about other server data.
int32_t SV_ServerTimeForMainThread() { return std::atomic_ref<int32_t>(svs.time).load(std::memory_order_relaxed); }

void SV_ResetFrameCounters() {
  Sys_WakeServerThread();
  SV_ClearCounterWrap();
  svs.numSnapshotEntities = 0;
  svs.numSnapshotClients = 0;
  svs.numSnapshotAgents = 0;
  SV_ClearSnapshotRings();
}

namespace {
bool s_aiFramesOff;
}  // namespace

void SV_SetAIFramesOn(bool on) { s_aiFramesOff = !on; }
bool SV_AIFramesOn() { return !s_aiFramesOff; }

void SV_RunServerFrame() {
  uint64_t start = Sys_Microseconds();
  // A new frame's skeletons are built afresh, whatever the last packets or frame left behind.
  SV_ResetSkeletonCache();
  // The AI sees and the bots decide before time advances; their commands run like received ones.
  if (sv.runState == SS_GAME && !s_aiFramesOff) {
    if (BG_BotsOrAgentsEnabled()) AI_RunPerceptionFrame();
    if (BG_BotsEnabled()) Bot_RunClientsFrame();
    if (BG_AgentsEnabled()) Agent_RunFrame();
  }
  // The main thread reads the time while frames run, to pace them.
  std::atomic_ref<int32_t>(svs.time).store(svs.time + 50, std::memory_order_relaxed);
  // During a migration svs.time still moves on by 50, but neither the game nor the stream sync
  // runs.
  if (!SV_IsMigrating()) {
    SV_Game()->runFrame(svs.time);
    SV_StreamSync_Frame();
  }
  DS_SamplePerformance(static_cast<int32_t>(Sys_Microseconds() - start));
}

void SV_PostGameFrame() {
  ThreadContext* context = Sys_GetThreadContext();
  // Changes gather as bits in this thread's context, so several changed dvars cost one update per
  // frame. Publishing comes before the snapshots are sent below.
  if (context->changedDvarFlags & DVAR_SERVERINFO) {
    SV_SetConfigstring(CS_SERVERINFO, Dvar_InfoString(DVAR_SERVERINFO));
    context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_SERVERINFO);
  }
  if (context->changedDvarFlags & DVAR_CODEINFO) {
    Dvar_PublishConfigKeys(CS_DVAR_KEYS, CS_DVAR_RUN, DVAR_CODEINFO);
    context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_CODEINFO);
  }
  context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_SAVED);
  SV_CheckClientDeadlines();
  SV_MigrationFrame();
  double start = NowMs();
  SV_SendClientSnapshots();
  float spent = static_cast<float>(NowMs() - start);
  // These three are added to outside s_statsLock, and the upload does not copy them. Reading them
  // from another thread would need the lock here too.
  s_stats.snapshotSum += spent;
  ++s_stats.snapshotCount;
  s_stats.snapshotMax = std::max(s_stats.snapshotMax, spent);
  SV_NoteCounterWrap();
}

// Sets each client's ping to the median of its nonzero samples, so one spike barely moves it: 40,
// 300, 50 and 60 sort to 40, 50, 60, 300 and give 55. A client that is not active, has no entity
// or has no samples gets 999, which is also the cap.
void SV_UpdateClientPings() {
  static DvarHandle onlinegame = DVAR_HANDLE("onlinegame");
  const Dvar* online = Dvar_FromHandle(&onlinegame);
  int32_t samples = online && online->current.enabled ? 16 : 8;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* client = &svs.clients[i];
    int32_t values[SV_SNAPSHOT_FRAMES];
    int32_t n = 0;
    if (client->state == CS_ACTIVE && client->entity)
      for (int32_t s = 0; s < samples; ++s)
        if (client->pingSamples[s] != 0) values[n++] = client->pingSamples[s];
    if (n == 0) {
      client->ping = 999;
      continue;
    }
    std::sort(values, values + n);
    int32_t ping = n & 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    client->ping = std::min(ping, 999);
  }
}

namespace {

// The game's constant string of a field name: the upload runs from the command buffer, away
// from the thread that owns the script string table, so no string is looked up or made there.
ScrStringId FieldKey(const char* field) {
  // The text and the id share an index in two parallel tables. A name in neither gives 0, on which
  // WriteMatchInt skips the field.
  for (int32_t i = 0; i < SCR_CONST_COUNT; ++i)
    if (const char* text = G_ScriptConstantText(i); text && std::strcmp(text, field) == 0) return g_scriptConstants[i];
  return 0;
}

void WriteMatchInt(const StructuredDataDef* def, uint8_t* record, const char* field, int32_t value) {
  const ScrStringId key = FieldKey(field);
  if (!key) return;
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  StructuredData_StepByScriptKey(&cursor, key);
  // A definition without the field keeps the rest of the statistics.
  if (cursor.error || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF) return;
  StructuredData_WriteInt(&cursor, &record, nullptr, value);
}

// Rounds up so that a short but nonzero time, such as 0.2 ms, is reported as 1 and not 0.
int32_t RoundedUp(float ms) { return static_cast<int32_t>(std::ceil(ms)); }

}  // namespace

void SV_UploadMatchPerformance() {
  if (!SV_IsRunning()) return;
  const StructuredDataDef* def = nullptr;
  uint8_t* record = GScr_GetMatchDataRecord(&def);
  if (!record) return;
  // The figures are copied under the lock and written out after it is released, so the server
  // thread does not wait for the record to be filled or uploaded.
  FrameStats stats{};
  {
    std::lock_guard<std::mutex> lock(s_statsLock);
    stats.sum = s_stats.sum;
    stats.count = s_stats.count;
    stats.longest = s_stats.longest;
    stats.overSum = s_stats.overSum;
    stats.overCount = s_stats.overCount;
  }
  WriteMatchInt(def, record, "consoleIDChunkLow", 0);
  WriteMatchInt(def, record, "consoleIDChunkHigh", 0);
  WriteMatchInt(def, record, "serverTimeTotal", RoundedUp(stats.sum));
  WriteMatchInt(def, record, "serverTimeTotalExceed", RoundedUp(stats.overSum));
  WriteMatchInt(def, record, "serverTimeMax", RoundedUp(stats.longest));
  WriteMatchInt(def, record, "serverTimeCount", stats.count);
  WriteMatchInt(def, record, "serverTimeExceedCount", stats.overCount);
  const SessionData* session = Session_GetGameSession();
  const int32_t controller = session && session->created ? session->controller : 0;
  const LiveMatchDataRef ref{record, LIVE_MATCH_DATA_SIZE};
  LiveStorage_UploadMatchData(controller, 0, &ref);
}

void SV_RecordFrameTime(float ms) {
  static DvarHandle threshold = DVAR_HANDLE("sv_trackFrameMsecThreshold");
  const Dvar* thresholdDvar = Dvar_FromHandle(&threshold);
  std::lock_guard<std::mutex> lock(s_statsLock);
  s_stats.sum += ms;
  ++s_stats.count;
  s_stats.longest = std::max(s_stats.longest, ms);
  // Only times strictly above the threshold count. At a threshold of 50, a 60 ms frame adds all 60
  // to overSum; without the dvar the limit is 0 and every positive time counts.
  if (ms > (thresholdDvar ? thresholdDvar->current.value : 0.0f)) {
    s_stats.overSum += ms;
    ++s_stats.overCount;
  }
}
