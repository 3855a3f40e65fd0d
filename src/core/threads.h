#pragma once
// Thread slots, thread values, the indexed critical sections, the server and database
// handshakes and the clocks.
#include <cstdint>

#include "platform/thread.h"

struct PlatThread;
struct PlatEvent;

constexpr int32_t THREAD_SLOT_COUNT = 16;
enum ThreadSlotIndex : int32_t {
  THREAD_SLOT_MAIN = 0,
  THREAD_SLOT_BACKEND = 1,
  THREAD_SLOT_WORKER0 = 2,
  THREAD_SLOT_WORKER7 = 9,
  THREAD_SLOT_SERVER = 10,
  THREAD_SLOT_CINEMATIC = 11,
  THREAD_SLOT_DATABASE = 12,
  THREAD_SLOT_STREAM = 13,
  THREAD_SLOT_STREAM_PACKET = 14,
  THREAD_SLOT_STATS_WRITE = 15,
};

constexpr int32_t THREAD_VALUE_COUNT = 4;
enum ThreadValueIndex : int32_t {
  THREAD_VALUE_VA = 1,       // formatting area (two va buffers and their index)
  THREAD_VALUE_ERROR = 2,    // error recovery record
  THREAD_VALUE_TRACE = 3,    // collision traces' per-thread record
};

using ThreadSlotEntry = void (*)(uint32_t slot);

struct ThreadSlot {
  ThreadSlotEntry entry;
  uint32_t threadId;
  PlatThread* handle;
  int32_t processor;
  void* values[THREAD_VALUE_COUNT];
};

// The per-thread context: the value table of its slot and the thread's dvar state.
struct ThreadContext {
  void** values;
  int32_t slot;               // -1 for a thread that has no slot
  uint32_t dvarChangeMask;    // flag bits this thread may change directly
  uint32_t changedDvarFlags;  // union of the flags of the dvars this thread changed
  void* levelRecord;          // the game's level record while game code runs here
};

extern ThreadSlot s_threadSlots[THREAD_SLOT_COUNT];
extern const char* const s_threadSlotNames[THREAD_SLOT_COUNT];

ThreadContext* Sys_GetThreadContext();

void Sys_InitMainThread();
PlatThread* Sys_CreateSlotThread(ThreadSlotEntry entry, uint32_t slot);
void Sys_SlotThreadEntry(uint32_t slot);
void Sys_NameThread(uint32_t threadId, const char* name);
bool Sys_StartDatabaseThread(ThreadSlotEntry entry);
bool Sys_StartServerThread(ThreadSlotEntry entry);
bool Sys_StartWorkerThread(ThreadSlotEntry entry, uint32_t workerIndex);
void* Sys_GetThreadValue(int32_t n);
void Sys_SetThreadValue(int32_t n, void* value);
inline bool Sys_OnMainThread() {
  uint32_t id = s_threadSlots[THREAD_SLOT_MAIN].threadId;
  return id != 0 && id == Plat_CurrentThreadId();
}
bool Sys_OnBackendThread();
bool Sys_OnServerThread();
bool Sys_OnDatabaseThread();
bool Sys_OnWorkerThread();
// The slot of the calling thread, or -1.
int32_t Sys_GetCurrentThreadSlot();
void Sys_ResumeSlotThread(uint32_t slot);
void Sys_SuspendSlotThread(uint32_t slot);
bool Sys_IsStreamThreadStarted();
void Sys_SuspendOtherThreads();
bool Sys_GetSlotProcessor(uint32_t slot, int32_t* outProcessor);

struct ThreadPrioritySave {
  int32_t priority;
  bool raised;
};
void Sys_BoostThreadPriority(ThreadPrioritySave* saved);
void Sys_RestoreThreadPriority(const ThreadPrioritySave* saved);
void Sys_SetProcessPriorityNormal();
void Sys_ApplyProcessPriority();
uint32_t Sys_GetCpuCount();
void Sys_InitAffinity();
// Affinity from a given mask (the start-up path passes the process mask).
void Sys_InitAffinityFromMask(uint64_t mask);
// Benchmarks and tests: the mask the start-up reads instead of the process's own (0 restores
// it), so that a server in a process pinned to one processor still passes the start-up's
// processor check.
void Sys_SetAffinityMaskForTest(uint64_t mask);
void Sys_UpdateThreadLockMode();
void Sys_SetThreadLockMode(int32_t mode);
int32_t Sys_GetThreadLockMode();

// Critical sections.
constexpr int32_t CRITSECT_COUNT = 43;
enum CriticalSectionIndex : int32_t {
  CRITSECT_CONSOLE = 0,
  CRITSECT_ERROR = 2,
  CRITSECT_FX_DRAW = 3,
  CRITSECT_FX_LISTS = 4,
  CRITSECT_FASTFILE_HANDLES = 6,
  CRITSECT_DOBJ_SLOTS = 10,
  CRITSECT_XANIM_INFO = 11,
  CRITSECT_KEY_BINDINGS = 12,
  CRITSECT_FX_EFFECTS = 13,
  CRITSECT_SCRIPT_STRINGS = 15,
  CRITSECT_SYS_EVENTS = 17,
  CRITSECT_RENDER_DEVICE = 18,
  CRITSECT_FATAL_MSGBOX = 19,
  CRITSECT_RENDER_BACKEND = 20,
  CRITSECT_PHYSICS = 21,
  CRITSECT_ONLINE_TASKS = 22,
  CRITSECT_ONLINE_MEMORY = 32,
  CRITSECT_ONLINE_ADDR_HANDLES = 33,
  CRITSECT_CMD_BUFFER = 34,
  CRITSECT_SUSPEND_THREADS = 35,
  CRITSECT_RELIABLE_MESSAGES = 36,
  CRITSECT_UI_ERROR_MESSAGE = 38,
  CRITSECT_RENDER_40 = 40,
  CRITSECT_RENDER_41 = 41,
};
void Sys_InitCritSects();
void Sys_EnterCritSect(int32_t index);
void Sys_LeaveCritSect(int32_t index);
bool Sys_TryEnterCritSect(int32_t index);

// Server-thread handshake.
void Sys_AllowServerRun();
void Sys_HoldServerRun();
void Sys_WaitServerRun();
void Sys_ServerFrameBegin();
void Sys_ServerFrameEnd();
void Sys_WaitServerIdle();
void Sys_WakeServerThread();
void Sys_RequestServerPause();
void Sys_ClearServerPauseRequest();
bool Sys_IsServerPauseRequested();
bool Sys_ServerTryLockFrame(uint32_t timeoutMs);
void Sys_ServerReleaseFrameLock();
bool Sys_MainTryLockServer();
void Sys_MainUnlockServer();
// Gives a main-thread hold back (2 to 0) without touching the hold request.
void Sys_MainReleaseServerLock();
int32_t Sys_GetServerFrameLockWord();
uint32_t Sys_GetServerBusyThreadId();
// The server's run flag (owned by the server, read by the frame lock's release).
void Sys_SetServerRunFlag(bool running);
// Creates the server events without starting a thread (tests and the server's own start).
void Sys_CreateServerEvents();

// Database handshake.
void Sys_CreateDatabaseEvents();
void Sys_SignalZonesQueued();
void Sys_ClearZonesQueued();
void Sys_WaitZonesQueued();
bool Sys_IsDatabaseIdle();
void Sys_WaitForDatabaseIdle();
void Sys_ClearDatabaseIdle();
void Sys_SetDatabaseIdle(bool holdServer);
void Sys_WaitDatabaseRead();
bool Sys_IsDatabaseHoldingServer();
void Sys_MarkZoneLoadsSynced();
void Sys_ClearZoneLoadsSynced();
bool Sys_AreZoneLoadsSynced();

// Worker wake.
void Sys_CreateWorkerWakeEvent();
void Sys_WakeWorkers();
void Sys_ResetWorkerWake();
bool Sys_WaitWorkerWake();

// Render-thread hand-off: the server never starts a render thread, so these do nothing.
void Sys_NotifyRenderer();
void Sys_WaitRenderer();

// Clocks.
int32_t Sys_Milliseconds();
uint64_t Sys_Microseconds();
int32_t Sys_RawMilliseconds();
void Sys_CalibrateTimer();
double Sys_GetMillisecondsPerTick();
double Sys_GetMicrosecondsPerTick();
uint64_t Sys_TimeStampCounter();
int64_t Sys_UnixTimeSeconds();
