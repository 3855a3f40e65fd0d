/*
 * Keeps the table of engine threads and what they share: per-thread values, critical sections,
 * handshakes between the main, server, database and worker threads, and the clocks. A new thread
 * receives its slot number, binds its context to that slot and then runs the slot's entry. The
 * server and main threads compete for one frame-lock word, and a pause request or a database hold
 * keeps the server from taking it. Events come from the create calls, and signals or waits on an
 * event not yet created are skipped. Sys_InitMainThread must run on the main thread, because it
 * records the caller's id.
 */
#include "core/threads.h"

#include <mutex>

#include "core/dvar.h"
#include "core/strings.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/event.h"
#include "platform/thread.h"

ThreadSlot s_threadSlots[THREAD_SLOT_COUNT];
// Indexed by slot number, so the order must follow the THREAD_SLOT constants.
const char* const s_threadSlotNames[THREAD_SLOT_COUNT] = {
    "Main",    "Backend", "Worker0", "Worker1",   "Worker2",  "Worker3", "Worker4",      "Worker5",
    "Worker6", "Worker7", "Server",  "Cinematic", "Database", "Stream",  "StreamPacket", "StatsWrite",
};

namespace {
// A thread without a slot (a helper thread of a test or of a library) still gets its own
// formatting area so that va() never shares buffers between threads.
thread_local void* t_unslottedValues[THREAD_VALUE_COUNT];
thread_local VaArea t_unslottedVa;
// Null values mean that the thread has not been bound yet; slot -1 marks a thread outside the
// table.
thread_local ThreadContext t_context = {nullptr, -1, 0, 0, nullptr};

// Recursive, so a thread may enter a section it already holds, as Sys_NextEvent does when it
// posts. Each enter needs its own leave.
std::recursive_mutex s_critSects[CRITSECT_COUNT];

// Server-thread handshake.
PlatEvent* s_serverRunEvent;
PlatEvent* s_serverIdleEvent;
// Set (auto-reset) whenever the hold request, the database's hold or the main thread's take
// of the frame lock may have ended: the server thread's lock wait sleeps on it.
PlatEvent* s_serverLockChanged;
volatile int32_t s_serverBusyThreadId;
volatile int32_t s_serverPauseRequest;
volatile int32_t s_serverFrameLock;  // 0 free, 1 server in a frame, 2 main thread
volatile int32_t s_serverRunFlag;

// Database handshake.
PlatEvent* s_zonesQueuedEvent;
PlatEvent* s_databaseIdleEvent;
PlatEvent* s_databaseReadEvent;
volatile int32_t s_databaseHoldsServer;
volatile int32_t s_zoneLoadsSynced = 1;

PlatEvent* s_workerWakeEvent;

uint32_t s_cpuCount = 1;
uint64_t s_affinityMaskForTest = 0;
int32_t s_threadLockMode;

// Clock base and calibration.
std::once_flag s_clockLatch;
uint32_t s_clockBaseMs;
uint64_t s_clockBaseTsc;
double s_msPerTick;
double s_usPerTick;

// Both clocks are latched together by whichever thread asks first, so milliseconds and calibrated
// microseconds count from the same moment.
void LatchClockBase() {
  std::call_once(s_clockLatch, [] {
    s_clockBaseMs = Plat_SystemMilliseconds();
    s_clockBaseTsc = Plat_TimeStampCounter();
  });
}

// The slot number travels inside the pointer value itself, so no argument memory has to outlive
// the create call.
void ThreadStartRoutine(void* arg) { Sys_SlotThreadEntry(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg))); }

void BindContextToSlot(uint32_t slot) {
  t_context.values = s_threadSlots[slot].values;
  t_context.slot = static_cast<int32_t>(slot);
}

uint32_t CurrentId() { return Plat_CurrentThreadId(); }
}  // namespace

// Falls back to the thread's own value array on first use. A thread bound to a slot already has
// its values and skips this.
ThreadContext* Sys_GetThreadContext() {
  if (!t_context.values) {
    t_unslottedValues[THREAD_VALUE_VA] = &t_unslottedVa;
    t_context.values = t_unslottedValues;
  }
  return &t_context;
}

void Sys_InitMainThread() {
  s_threadSlots[THREAD_SLOT_MAIN].threadId = CurrentId();
  s_threadSlots[THREAD_SLOT_MAIN].handle = nullptr;  // the process thread has no platform handle
  s_threadSlots[THREAD_SLOT_MAIN].processor = 0;
  Sys_InitAffinity();
  BindContextToSlot(THREAD_SLOT_MAIN);
  Sys_InstallThreadValues(THREAD_SLOT_MAIN);
}

// The entry is stored before the thread is created, because the new thread reads it from the slot.
// On failure the id becomes 0, which the slot tests treat as not running.
PlatThread* Sys_CreateSlotThread(ThreadSlotEntry entry, uint32_t slot) {
  ThreadSlot& s = s_threadSlots[slot];
  s.entry = entry;
  uint32_t id = 0;
  s.handle = Plat_CreateThread(ThreadStartRoutine, reinterpret_cast<void*>(static_cast<uintptr_t>(slot)),
                               s_threadSlotNames[slot], 0, &id);
  s.threadId = s.handle ? id : 0;
  s.processor = -1;
  return s.handle;
}

// Runs on the new thread. The context is bound before the values are installed and the entry is
// called, so that both work on the slot's values and not on the fallback array.
void Sys_SlotThreadEntry(uint32_t slot) {
  Sys_NameThread(0xFFFFFFFFu, s_threadSlotNames[slot]);
  BindContextToSlot(slot);
  Sys_InstallThreadValues(slot);
  s_threadSlots[slot].entry(slot);
}

void Sys_NameThread(uint32_t threadId, const char* name) {
  // Only the calling thread can be named here; other ids are named when they start.
  if (threadId == 0xFFFFFFFFu || threadId == CurrentId()) Plat_SetCurrentThreadName(name);
}

// The events are created first, so the thread cannot reach a wait while its event is still null.
// The priority is set before the resume call.
bool Sys_StartDatabaseThread(ThreadSlotEntry entry) {
  Sys_CreateDatabaseEvents();
  PlatThread* t = Sys_CreateSlotThread(entry, THREAD_SLOT_DATABASE);
  if (!t) return false;
  Plat_SetThreadPriority(t, PLAT_PRIORITY_BELOW_NORMAL);
  Plat_ResumeThread(t);
  return true;
}

bool Sys_StartServerThread(ThreadSlotEntry entry) {
  Sys_CreateServerEvents();
  PlatThread* t = Sys_CreateSlotThread(entry, THREAD_SLOT_SERVER);
  if (!t) return false;
  Plat_SetThreadPriority(t, PLAT_PRIORITY_ABOVE_NORMAL);
  Plat_ResumeThread(t);
  return true;
}

// Worker index 0 to 7 maps to consecutive slots. Unlike the database and server starts, this sets
// no priority and makes no resume call.
bool Sys_StartWorkerThread(ThreadSlotEntry entry, uint32_t workerIndex) {
  if (workerIndex > 7) return false;
  return Sys_CreateSlotThread(entry, THREAD_SLOT_WORKER0 + workerIndex) != nullptr;
}

// Null stands for an index out of range as well as for a value that was never set.
void* Sys_GetThreadValue(int32_t n) {
  if (n < 0 || n >= THREAD_VALUE_COUNT) return nullptr;
  return Sys_GetThreadContext()->values[n];
}

void Sys_SetThreadValue(int32_t n, void* value) {
  if (n < 0 || n >= THREAD_VALUE_COUNT) return;
  Sys_GetThreadContext()->values[n] = value;
}

static bool OnSlot(int32_t slot) {
  uint32_t id = s_threadSlots[slot].threadId;
  // The zero test keeps a slot without a running thread from matching.
  return id != 0 && id == CurrentId();
}

bool Sys_OnBackendThread() { return OnSlot(THREAD_SLOT_BACKEND); }
bool Sys_OnServerThread() { return OnSlot(THREAD_SLOT_SERVER); }
bool Sys_OnDatabaseThread() { return OnSlot(THREAD_SLOT_DATABASE); }
bool Sys_OnWorkerThread() {
  for (int32_t s = THREAD_SLOT_WORKER0; s <= THREAD_SLOT_WORKER7; ++s)
    if (OnSlot(s)) return true;
  return false;
}

int32_t Sys_GetCurrentThreadSlot() {
  uint32_t id = CurrentId();
  for (int32_t s = 0; s < THREAD_SLOT_COUNT; ++s)
    if (s_threadSlots[s].threadId == id && id != 0) return s;
  return -1;
}

void Sys_ResumeSlotThread(uint32_t slot) { Plat_ResumeThread(s_threadSlots[slot].handle); }

// Linux cannot suspend another thread; suspension is left to the halt flag of the fatal path.
void Sys_SuspendSlotThread(uint32_t slot) {}

bool Sys_IsStreamThreadStarted() { return s_threadSlots[THREAD_SLOT_STREAM].handle != nullptr; }

void Sys_SuspendOtherThreads() {
  Sys_EnterCritSect(CRITSECT_SUSPEND_THREADS);  // never left: only the fatal path runs after this
  Plat_HaltOtherThreads();
}

// For a valid slot the processor is written even when the result is false because no thread runs
// there; an invalid slot leaves the output untouched.
bool Sys_GetSlotProcessor(uint32_t slot, int32_t* outProcessor) {
  if (slot >= THREAD_SLOT_COUNT) return false;
  *outProcessor = s_threadSlots[slot].processor;
  return s_threadSlots[slot].threadId != 0;
}

// A thread already at normal priority or above is left alone, and the raised flag tells the
// restore to do the same. Both calls act on the calling thread, so they must be paired on one
// thread.
void Sys_BoostThreadPriority(ThreadPrioritySave* saved) {
  saved->priority = Plat_GetCurrentThreadPriority();
  saved->raised = saved->priority < PLAT_PRIORITY_NORMAL;
  if (saved->raised) Plat_SetCurrentThreadPriority(PLAT_PRIORITY_NORMAL);
}

void Sys_RestoreThreadPriority(const ThreadPrioritySave* saved) {
  if (saved->raised) Plat_SetCurrentThreadPriority(saved->priority);
}

// The process priority class has no unprivileged Linux counterpart: both calls keep the
// process at its normal priority.
void Sys_SetProcessPriorityNormal() {}
void Sys_ApplyProcessPriority() {}

uint32_t Sys_GetCpuCount() { return s_cpuCount; }

void Sys_InitAffinity() {
  // A test mask of 0 means none is set, and the process mask is used.
  Sys_InitAffinityFromMask(s_affinityMaskForTest ? s_affinityMaskForTest : Plat_GetProcessAffinityMask());
}

void Sys_SetAffinityMaskForTest(uint64_t mask) { s_affinityMaskForTest = mask; }

// Counts the set bits among the low 32 and clamps the result to 1..16: mask 0xFF gives 8,
// 0xFFFFFFFF gives 16 and an empty mask gives 1.
void Sys_InitAffinityFromMask(uint64_t mask) {
  uint32_t low = static_cast<uint32_t>(mask);
  uint32_t count = 0;
  for (uint32_t bits = low; bits; bits >>= 1)
    if (bits & 1) ++count;
  s_cpuCount = count > 1 ? (count < 16 ? count : 16) : 1;
}

// A single CPU forces mode 2 whatever the dvar says. Otherwise a dvar value of 0, or a missing
// dvar, becomes mode 1, and other values are used as they are.
void Sys_UpdateThreadLockMode() {
  if (s_cpuCount == 1) {
    s_threadLockMode = 2;
    return;
  }
  static DvarHandle handle = DVAR_HANDLE("sys_lockThreads");  // read every frame
  const Dvar* lockThreads = Dvar_FromHandle(&handle);
  int32_t mode = lockThreads ? lockThreads->current.integer : 0;
  s_threadLockMode = mode == 0 ? 1 : mode;
}

void Sys_SetThreadLockMode(int32_t mode) {
  // On a single CPU the mode chosen by Sys_UpdateThreadLockMode must stand, so the request is
  // ignored.
  if (s_cpuCount != 1) s_threadLockMode = mode;
}

int32_t Sys_GetThreadLockMode() { return s_threadLockMode; }

void Sys_InitCritSects() {
  // The sections are static recursive mutexes; nothing needs creating at run time.
}

void Sys_EnterCritSect(int32_t index) { s_critSects[index].lock(); }
void Sys_LeaveCritSect(int32_t index) { s_critSects[index].unlock(); }
bool Sys_TryEnterCritSect(int32_t index) { return s_critSects[index].try_lock(); }

// Server-thread handshake.
void Sys_CreateServerEvents() {
  // Run and idle start out set, so a wait before the first frame returns at once. The null checks
  // let a repeated call keep the existing events.
  if (!s_serverRunEvent) s_serverRunEvent = Plat_CreateEvent(true, true);
  if (!s_serverIdleEvent) s_serverIdleEvent = Plat_CreateEvent(true, true);
  if (!s_serverLockChanged) s_serverLockChanged = Plat_CreateEvent(false, false);
}

namespace {
void NotifyServerLockChange() {
  if (s_serverLockChanged) Plat_SetEvent(s_serverLockChanged);
}
}  // namespace

void Sys_AllowServerRun() {
  if (s_serverRunEvent) Plat_SetEvent(s_serverRunEvent);
}
void Sys_HoldServerRun() {
  if (s_serverRunEvent) Plat_ResetEvent(s_serverRunEvent);
}
void Sys_WaitServerRun() {
  if (s_serverRunEvent) Plat_WaitEvent(s_serverRunEvent, PLAT_WAIT_INFINITE);
}

// Pairs with Sys_ServerFrameEnd: between the two calls the busy id names this thread and
// Sys_WaitServerIdle blocks.
void Sys_ServerFrameBegin() {
  Plat_AtomicStore32(&s_serverBusyThreadId, static_cast<int32_t>(CurrentId()));
  if (s_serverIdleEvent) Plat_ResetEvent(s_serverIdleEvent);
}

void Sys_ServerFrameEnd() {
  Plat_AtomicStore32(&s_serverBusyThreadId, 0);
  if (s_serverIdleEvent) Plat_SetEvent(s_serverIdleEvent);
}

void Sys_WaitServerIdle() {
  if (s_serverIdleEvent) Plat_WaitEvent(s_serverIdleEvent, PLAT_WAIT_INFINITE);
}

// The pause request is stored before any event is set, so a server thread released from its wait
// finds the request and cannot take the frame lock. Setting idle and clearing the busy id also
// frees those who wait for its frame to end.
void Sys_WakeServerThread() {
  Plat_AtomicStore32(&s_serverPauseRequest, 1);
  if (s_serverRunEvent) Plat_SetEvent(s_serverRunEvent);
  if (s_serverIdleEvent) Plat_SetEvent(s_serverIdleEvent);
  Plat_AtomicStore32(&s_serverBusyThreadId, 0);
  NotifyServerLockChange();
}

void Sys_RequestServerPause() { Plat_AtomicStore32(&s_serverPauseRequest, 1); }
void Sys_ClearServerPauseRequest() {
  Plat_AtomicStore32(&s_serverPauseRequest, 0);
  NotifyServerLockChange();
}
bool Sys_IsServerPauseRequested() { return Plat_AtomicLoad32(&s_serverPauseRequest) != 0; }

// A time-out of 0 makes a single try. A word that was already 1 counts as success, because the
// server may have kept the lock from its previous frame.
bool Sys_ServerTryLockFrame(uint32_t timeoutMs) {
  int32_t t0 = timeoutMs ? Sys_Milliseconds() : 0;
  for (;;) {
    if (!Plat_AtomicLoad32(&s_serverPauseRequest) && !Plat_AtomicLoad32(&s_databaseHoldsServer)) {
      int32_t was = Plat_AtomicCompareSwap32(&s_serverFrameLock, 0, 1);
      // The requests are checked again after the swap, since one may have arrived between the
      // first check and the take. Without this the server could start a frame that the database
      // believes it has stopped.
      if (was != 2 && !Plat_AtomicLoad32(&s_serverPauseRequest) && !Plat_AtomicLoad32(&s_databaseHoldsServer))
        return true;
      // Changes a 1 back to 0 and nothing else, so a 2 held by the main thread survives.
      Plat_AtomicCompareSwap32(&s_serverFrameLock, 1, 0);  // undo a take
    }
    if (!timeoutMs) return false;
    // The time already spent is taken off the next sleep: with a time-out of 50 and 20 ms gone, it
    // waits at most 30.
    uint32_t waited = static_cast<uint32_t>(Sys_Milliseconds() - t0);
    if (waited >= timeoutMs) return false;
    // Sleeps until a holder lets go or the time-out ends, instead of retrying every
    // millisecond; a wake that changes nothing only costs another try.
    if (s_serverLockChanged)
      Plat_WaitEvent(s_serverLockChanged, timeoutMs - waited);
    else
      Plat_Sleep(1);
  }
}

// While the run flag is set and the database has no hold, the word stays 1 between frames and the
// main thread cannot slip in. Otherwise it is freed here.
void Sys_ServerReleaseFrameLock() {
  if (Plat_AtomicLoad32(&s_databaseHoldsServer) || !Plat_AtomicLoad32(&s_serverRunFlag))
    Plat_AtomicCompareSwap32(&s_serverFrameLock, 1, 0);
}

// Fails, after a 1 ms sleep, when the server holds the word. A word that was already 2 counts as
// success, so a repeated call by the main thread does not block itself.
bool Sys_MainTryLockServer() {
  int32_t was = Plat_AtomicCompareSwap32(&s_serverFrameLock, 0, 2);
  if (was == 1) {
    Plat_Sleep(1);
    return false;
  }
  return true;
}

// The request is cleared and the word freed before the notification, so a woken server finds both
// obstacles gone.
void Sys_MainUnlockServer() {
  Plat_AtomicStore32(&s_serverPauseRequest, 0);
  Plat_AtomicCompareSwap32(&s_serverFrameLock, 2, 0);
  NotifyServerLockChange();
}

// Frees the word but leaves a pause request standing, so the server stays out until that is
// cleared.
void Sys_MainReleaseServerLock() {
  Plat_AtomicCompareSwap32(&s_serverFrameLock, 2, 0);
  NotifyServerLockChange();
}

int32_t Sys_GetServerFrameLockWord() { return Plat_AtomicLoad32(&s_serverFrameLock); }
uint32_t Sys_GetServerBusyThreadId() { return static_cast<uint32_t>(Plat_AtomicLoad32(&s_serverBusyThreadId)); }
void Sys_SetServerRunFlag(bool running) { Plat_AtomicStore32(&s_serverRunFlag, running ? 1 : 0); }

// Database handshake.
void Sys_CreateDatabaseEvents() {
  if (!s_zonesQueuedEvent) s_zonesQueuedEvent = Plat_CreateEvent(true, false);
  if (!s_databaseIdleEvent) s_databaseIdleEvent = Plat_CreateEvent(true, true);
  if (!s_databaseReadEvent) s_databaseReadEvent = Plat_CreateEvent(true, true);
}

void Sys_SignalZonesQueued() {
  if (s_zonesQueuedEvent) Plat_SetEvent(s_zonesQueuedEvent);
}
void Sys_ClearZonesQueued() {
  if (s_zonesQueuedEvent) Plat_ResetEvent(s_zonesQueuedEvent);
}
void Sys_WaitZonesQueued() {
  if (s_zonesQueuedEvent) Plat_WaitEvent(s_zonesQueuedEvent, PLAT_WAIT_INFINITE);
}
// A wait of 0 just polls the event. Before the events exist the database counts as idle.
bool Sys_IsDatabaseIdle() { return !s_databaseIdleEvent || Plat_WaitEvent(s_databaseIdleEvent, 0); }
void Sys_WaitForDatabaseIdle() {
  if (s_databaseIdleEvent) Plat_WaitEvent(s_databaseIdleEvent, PLAT_WAIT_INFINITE);
}
void Sys_ClearDatabaseIdle() {
  if (s_databaseIdleEvent) Plat_ResetEvent(s_databaseIdleEvent);
}

// The hold is published before the frame-lock word is read. Either the server sees the hold and
// backs out, or this loop sees its 1 and waits. Sys_ServerReleaseFrameLock frees the word under a
// hold even when the run flag is set, which lets the loop end. Idle is signalled last, so whoever
// waits for it finds the server already out of its frame.
void Sys_SetDatabaseIdle(bool holdServer) {
  if (holdServer) {
    Plat_AtomicStore32(&s_databaseHoldsServer, 1);
    while (Plat_AtomicLoad32(&s_serverFrameLock) == 1) Plat_Sleep(1);
  }
  if (s_databaseIdleEvent) Plat_SetEvent(s_databaseIdleEvent);
}

void Sys_WaitDatabaseRead() {
  if (s_databaseReadEvent) Plat_WaitEvent(s_databaseReadEvent, PLAT_WAIT_INFINITE);
}
bool Sys_IsDatabaseHoldingServer() { return Plat_AtomicLoad32(&s_databaseHoldsServer) != 0; }
// Ends the hold set by Sys_SetDatabaseIdle. The notification comes last, so the server's next try
// no longer sees the hold.
void Sys_MarkZoneLoadsSynced() {
  Plat_AtomicStore32(&s_databaseHoldsServer, 0);
  Plat_AtomicStore32(&s_zoneLoadsSynced, 1);
  NotifyServerLockChange();
}
void Sys_ClearZoneLoadsSynced() { Plat_AtomicStore32(&s_zoneLoadsSynced, 0); }
bool Sys_AreZoneLoadsSynced() { return Plat_AtomicLoad32(&s_zoneLoadsSynced) != 0; }

// Worker wake.
void Sys_CreateWorkerWakeEvent() {
  if (!s_workerWakeEvent) s_workerWakeEvent = Plat_CreateEvent(true, false);
}
void Sys_WakeWorkers() {
  if (s_workerWakeEvent) Plat_SetEvent(s_workerWakeEvent);
}
void Sys_ResetWorkerWake() {
  if (s_workerWakeEvent) Plat_ResetEvent(s_workerWakeEvent);
}
// Waits at most 1 ms, so a worker can look at other conditions between calls. Without an event it
// returns false at once.
bool Sys_WaitWorkerWake() { return s_workerWakeEvent && Plat_WaitEvent(s_workerWakeEvent, 1); }

void Sys_NotifyRenderer() {}
void Sys_WaitRenderer() {}

// Clocks.
int32_t Sys_Milliseconds() {
  LatchClockBase();
  return static_cast<int32_t>(Plat_SystemMilliseconds() - s_clockBaseMs);
}

uint64_t Sys_Microseconds() {
  LatchClockBase();
  // The scale stays 0 until Sys_CalibrateTimer has run. Until then the counter is divided by its
  // ticks per microsecond, 1000 for a 1 GHz counter.
  if (s_usPerTick <= 0.0) {
    // Before calibration the high-resolution counter stands in for the time-stamp counter.
    return Plat_PerformanceCounter() / (Plat_PerformanceFrequency() / 1000000u);
  }
  uint64_t ticks = Plat_TimeStampCounter() - s_clockBaseTsc;
  double us = static_cast<double>(ticks) * s_usPerTick;
  // From 2^63 up, that amount is taken off before the conversion and added back as an integer,
  // which keeps the converted double within signed range.
  if (us >= 9223372036854775808.0) return static_cast<uint64_t>(us - 9223372036854775808.0) + (1ull << 63);
  return static_cast<uint64_t>(us);
}

// Does not subtract the latched base, so its values must not be mixed with those of
// Sys_Milliseconds.
int32_t Sys_RawMilliseconds() { return static_cast<int32_t>(Plat_SystemMilliseconds()); }

// Blocks the caller for a little over a quarter of a second while it measures the time-stamp
// counter against the performance counter. The raised priority makes an interruption between the
// paired reads less likely, and the old one is restored afterwards.
void Sys_CalibrateTimer() {
  Sys_SetThreadLockMode(2);
  int32_t savedPriority = Plat_GetCurrentThreadPriority();
  Plat_SetCurrentThreadPriority(PLAT_PRIORITY_TIME_CRITICAL);
  Plat_Sleep(0);
  uint64_t freq = Plat_PerformanceFrequency();
  Plat_PerformanceCounter();
  uint64_t tscStart = Plat_TimeStampCounter();
  uint64_t start = Plat_PerformanceCounter();
  uint64_t now = start;
  while (static_cast<double>(now - start) / static_cast<double>(freq) <= 0.25) now = Plat_PerformanceCounter();
  uint64_t tscEnd = Plat_TimeStampCounter();
  uint64_t end = Plat_PerformanceCounter();
  Plat_SetCurrentThreadPriority(savedPriority);
  Sys_SetThreadLockMode(0);
  double tscTicks = static_cast<double>(tscEnd - tscStart);
  // Keeps the division below from dividing by zero if the time-stamp counter did not move.
  if (tscTicks <= 0.0) tscTicks = 1.0;
  // With a 1 GHz performance counter, 250000000 of its ticks against 750000000 time-stamp ticks
  // give about 3.33e-10 seconds per tick, or 0.000333 microseconds.
  double secondsPerTick = static_cast<double>(end - start) / (tscTicks * static_cast<double>(freq));
  s_msPerTick = secondsPerTick * 1000.0;
  // A scale above zero switches Sys_Microseconds over to the time-stamp counter.
  s_usPerTick = secondsPerTick * 1000000.0;
}

double Sys_GetMillisecondsPerTick() { return s_msPerTick; }
double Sys_GetMicrosecondsPerTick() { return s_usPerTick; }
uint64_t Sys_TimeStampCounter() { return Plat_TimeStampCounter(); }
int64_t Sys_UnixTimeSeconds() { return Plat_UnixTimeSeconds(); }
