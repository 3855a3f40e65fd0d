/*
 * Drives the main thread through an endless loop of short sleeps and frames. Com_RunFrame runs
 * Com_RunFrameBody under error recovery; the body drains events and packets, measures the time
 * passed, scales it and hands the result to the live and server steps. Measuring, idle waiting and
 * timescale ramps share s_lastFrameTime, so time is measured before it is scaled. While the server
 * runs, SV_ReadNetworkPackets polls the network and Com_DispatchPackets takes forwarded packets
 * instead.
 */
#include "core/frame.h"

#include <atomic>
#include <cstdlib>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/line_limit.h"
#include "core/scratch.h"
#include "core/slow_motion.h"
#include "core/sys_events.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "database/db_zone_changes.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_host_state.h"
#include "live/live.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "platform/main_wait.h"
#include "platform/thread.h"
#include "script/script.h"
#include "server/server.h"
#include "ui/ui.h"

namespace {
int32_t s_lastFrameTime;
float s_timescale = 1.0f;
float s_scaleFactor = 1.0f;
float s_carriedFraction;
int64_t s_frameCount;

struct TimescaleRamp {
  bool active;
  float from;
  float to;
  int32_t startTime;
  int32_t endTime;
} s_ramp;

// Server time up to which SV_ReadNetworkPackets still reads loopback packets; its writers only
// raise it.
int32_t s_loopbackLimitTime;

constexpr size_t kPacketScratchSize = 131072;

// Read every frame: found once.
DvarHandle s_svRunning = DVAR_HANDLE("sv_running");
DvarHandle s_animCheck = DVAR_HANDLE("com_animCheck");
DvarHandle s_fixedtime = DVAR_HANDLE("fixedtime");

bool DvarIsSet(DvarHandle* handle) {
  const Dvar* dvar = Dvar_FromHandle(handle);
  return dvar && dvar->current.enabled;
}
}  // namespace

void Com_MainLoop() {
  for (;;) {
    Sys_FlushConsoleQueue();
    Plat_Sleep(5);
    // An idle frame does nothing until the server's next frame is due, so instead of running
    // ten of them the loop waits for that time or for whatever arrives first.
    uint32_t idle = Com_IdleWaitMsec();
    if (idle) Plat_MainWait(idle);
    Com_RunFrame();
  }
}

uint32_t Com_IdleWaitMsec() {
  if (DS_IsPingEchoMode() || Com_IsErrorActive()) return 0;
  // The host's start-up, session creation, game start and endings step once a frame and most
  // of their steps wake nothing: they keep the plain pace.
  DSLState state = DS_GetState();
  if (state != DSLStateSessionCreated && state != DSLStateAcquired && state != DSLStateWaitingForConnect &&
      state != DSLStateGameStarted)
    return 0;
  // Scaled or fixed time makes the next frame's due time a guess: keep the plain pace.
  const Dvar* fixedtime = Dvar_FromHandle(&s_fixedtime);
  if (s_timescale != 1.0f || s_ramp.active || (fixedtime && fixedtime->current.integer)) return 0;
  if (Cmd_GetBufferLength(0) > 0) return 0;
  if (!Sys_AreZoneLoadsSynced() || !Sys_IsDatabaseIdle()) return 0;
  // The time since the last frame, the loop's own sleep included, comes off the server's figure:
  // 50 msec with 5 already passed leaves 45.
  int32_t remaining = SV_MsecUntilFrameDue() - (Sys_Milliseconds() - s_lastFrameTime);
  return remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
}

void Com_RunFrame() {
  if (DS_IsPingEchoMode()) {
    DS_PingServerFrame();
    return;
  }
  Com_RunWithRecovery([] {
    DB_SyncIfIdle();
    Com_RunFrameBody();
  });
  // Recovery starts only after the frame body has been left. The failed frame still counts in
  // s_frameCount.
  if (Com_IsErrorActive()) {
    Com_EnterErrorGuard();
    Com_LeaveErrorGuard();
    Com_RecoverFromError();
  }
  ++s_frameCount;
}

int32_t Com_ComputeFrameMsec() {
  int32_t now = Sys_Milliseconds();
  int32_t msec = now - s_lastFrameTime;
  if (msec < 0) msec = 0;
  if (msec < 1) {
    // The millisecond handed out too early is taken back from the next frame. With both times at
    // 1000 this returns 1 and stores 1001; a frame at 1005 then measures 4, which makes 5 in all.
    s_lastFrameTime = now + (1 - msec);
    msec = 1;
  } else {
    s_lastFrameTime = now;
  }
  // A long stall is cut, not spread over later frames: after 8000 msec this frame gets 5000 and
  // the other 3000 are dropped.
  return msec > 5000 ? 5000 : msec;
}

void Com_RunFrameBody() {
  Sys_UpdateKeyboardHook();
  Scr_SetAnimTreeCheck(DvarIsSet(&s_animCheck));
  Sys_UpdateThreadLockMode();
  Com_EventLoop();
  int32_t msec = Com_ComputeFrameMsec();
  DS_ApplyTimescaleRequest();
  msec = Com_ScaleFrameTime(msec);
  Cmd_ExecuteBuffer(0, CL_GetActiveController());
  Live_Frame(msec);
  SV_MainThreadFrame(msec);
  DS_RunFrame();
  DS_FlushLobbyDataEvent();
  Com_FlushLimitedLines();
}

void Com_EventLoop() {
  for (;;) {
    SysEvent e = Sys_NextEvent();
    if (e.kind == SE_NONE) break;
    if (e.kind == SE_CONSOLE && e.value == SYS_CONSOLE_RUN_AT_ONCE) {
      Cmd_ExecuteTextNow(0, 0, static_cast<const char*>(e.data));
      std::free(e.data);
    } else if (e.kind == SE_CONSOLE) {
      Cmd_AppendText(0, static_cast<const char*>(e.data));
      std::free(e.data);
      Cmd_AppendText(0, "\n");
    } else {
      // The loop owns the event's data and frees it first, since raising the error may not return
      // here.
      std::free(e.data);
      Com_RaiseError(ERR_FATAL, ERR_LITERAL "Com_EventLoop: bad event type %i", e.kind);
    }
  }
  if (!DS_IsPingEchoMode()) Com_DispatchPackets();
}

void Com_DispatchPackets() {
  ScratchHandle scratch;
  Hunk_ScratchPush(&scratch, kPacketScratchSize);
  NetMsg msg;
  Msg_Init(&msg, static_cast<uint8_t*>(Hunk_ScratchGetPointer(&scratch)), static_cast<int32_t>(kPacketScratchSize));
  NetAddress from{};
  bool running = DvarIsSet(&s_svRunning);
  NetReadPass pass;
  NET_BeginReadPass(&pass);
  // A running server has its own poller, so this loop then takes what was forwarded; otherwise it
  // polls the network itself. The choice is made once for the whole pass.
  while (running ? Com_GetForwardedPacket(&from, &msg) : NET_PollPacket(&pass, &from, &msg))
    DS_HandleConnectionlessPacket(from, &msg, Sys_Milliseconds());
  Hunk_ScratchPop(&scratch);
}

void SV_ReadNetworkPackets() {
  ScratchHandle scratch;
  Hunk_ScratchPush(&scratch, kPacketScratchSize);
  NetMsg msg;
  Msg_Init(&msg, static_cast<uint8_t*>(Hunk_ScratchGetPointer(&scratch)), static_cast<int32_t>(kPacketScratchSize));
  NetAddress from{};
  bool running = DvarIsSet(&s_svRunning);
  bool lacksPlayers = false;
  int32_t read = 0;
  if (running) {
    lacksPlayers = !SV_HasMinPlayers();
    NetReadPass pass;
    NET_BeginReadPass(&pass);
    while (NET_PollPacket(&pass, &from, &msg)) {
      SV_HandlePacket(from, &msg);
      ++read;
    }
  }
  int32_t serverTime = SV_GetServerTime();
  // Traffic, too few players or a stopped server keeps loopback reading open for another 200 of
  // server time: at 1000 the limit becomes 1200, and without a new reason reading stops once the
  // time is past that.
  if (read > 0 || lacksPlayers || !running) {
    int32_t limit = serverTime + 200;
    if (limit > s_loopbackLimitTime) s_loopbackLimitTime = limit;
  }
  if (serverTime <= s_loopbackLimitTime) {
    // The dvar is read again for each packet because handling one may stop the server; the rest
    // are then drained unhandled.
    while (NET_GetLoopbackPacket(2, &from, &msg))
      if (DvarIsSet(&s_svRunning)) SV_HandlePacket(from, &msg);
  }
  if (running) SV_RunBufferedUserCommands();
  Hunk_ScratchPop(&scratch);
}

void Com_RaiseLoopbackReadDeadline(int32_t time) {
  if (time > s_loopbackLimitTime) s_loopbackLimitTime = time;
}

int32_t Com_GetLoopbackReadDeadline() { return s_loopbackLimitTime; }

namespace {
// The server thread paces its frames by the factor the main thread sets each frame.
void SetScaleFactor(float factor) { std::atomic_ref<float>(s_scaleFactor).store(factor, std::memory_order_relaxed); }
}  // namespace

int32_t Com_ScaleFrameTime(int32_t msec) {
  float slowStart, slowEnd;
  int32_t slowMsec;
  if (Com_TakeSlowMotion(&slowStart, &slowEnd, &slowMsec)) Com_SetTimescaleRamp(slowStart, slowEnd, slowMsec);
  Com_StepTimescaleRamp(msec);
  const Dvar* fixedtime = Dvar_FromHandle(&s_fixedtime);
  int32_t fixed = fixedtime ? fixedtime->current.integer : 0;
  int32_t result;
  if (fixed) {
    // Fixed time overrides the timescale: 50 fixed over 10 measured gives a factor of 5. The
    // division relies on msec being at least 1, as Com_ComputeFrameMsec returns it.
    SetScaleFactor(static_cast<float>(fixed) / static_cast<float>(msec));
    s_carriedFraction = 0.0f;
    result = fixed;
  } else if (s_timescale == 1.0f) {
    SetScaleFactor(1.0f);
    s_carriedFraction = 0.0f;
    result = msec;
  } else {
    SetScaleFactor(s_timescale);
    // The fraction cut off is carried so slow motion loses no time: at 0.5, two frames of 5 msec
    // give 2 with 0.5 carried, then 3.
    float v = s_carriedFraction + static_cast<float>(msec) * s_timescale;
    result = static_cast<int32_t>(v);
    s_carriedFraction = v - static_cast<float>(result);
  }
  return result < 1 ? 1 : result;
}

void Com_SetTimescaleRamp(float from, float to, int32_t msec) {
  // Equal ends would make the span below zero-length and divide by it.
  if (from == to) {
    s_timescale = to;
    s_ramp.active = false;
    return;
  }
  float span = to - from;
  s_ramp.from = from;
  s_ramp.to = to;
  // The ramp goes on from the current timescale instead of jumping to its start. From 1 to 0.5
  // over 1000 msec with the scale now at 0.75, the start lies 500 msec back and the end 500 ahead.
  s_ramp.startTime = s_lastFrameTime + static_cast<int32_t>((from - s_timescale) * static_cast<float>(msec) / span);
  s_ramp.endTime = s_lastFrameTime + static_cast<int32_t>((to - s_timescale) * static_cast<float>(msec) / span);
  s_ramp.active = true;
}

void Com_StepTimescaleRamp(int32_t msec) {
  if (!s_ramp.active) return;
  bool finished;
  float next = s_timescale;
  if (s_ramp.endTime == s_ramp.startTime) {
    finished = true;
  } else {
    next = s_timescale + (s_ramp.to - s_ramp.from) * static_cast<float>(msec) /
                             static_cast<float>(s_ramp.endTime - s_ramp.startTime);
    // The end is judged by the value reached, not by the clock, in whichever direction the ramp
    // runs.
    finished = (s_ramp.to > s_ramp.from && next >= s_ramp.to) || (s_ramp.to < s_ramp.from && next <= s_ramp.to);
  }
  if (finished) {
    s_ramp.active = false;
    // Landing exactly on the target matters: other code here compares the timescale with 1.0 for
    // equality.
    s_timescale = s_ramp.to;
  } else {
    s_timescale = next;
  }
}

// This does not stop an active ramp, which goes on from the new value.
void Com_SetTimescale(float timescale) { s_timescale = timescale; }
float Com_GetTimescale() { return s_timescale; }
float Com_GetTimescaleFactor() { return std::atomic_ref<float>(s_scaleFactor).load(std::memory_order_relaxed); }
bool Com_IsTimescaleRampActive() { return s_ramp.active; }
void Com_StopTimescaleRamp() { s_ramp.active = false; }
void Com_ResetFrameTime() { s_lastFrameTime = Sys_Milliseconds(); }
int32_t Com_GetLastFrameTime() { return s_lastFrameTime; }
void Com_SetLastFrameTimeForTest(int32_t time) { s_lastFrameTime = time; }
void Com_SyncDatabase() { DB_SyncIfIdle(); }
int64_t Com_GetFrameCount() { return s_frameCount; }
