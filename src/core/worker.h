#pragma once
// The worker command queue: fixed-size commands of 31 kinds, one ring per kind. Any number of
// threads queue at once; commands of a kind are taken in commit order. A thread that needs a
// kind's results waits by running queued commands itself; a full ring runs the command on the
// queuing thread.
#include <cstdint>

enum WorkerCmdKind : int32_t {
  WRKCMD_PHYSICS = 0,
  WRKCMD_CELL_DYN_BRUSH = 1,
  WRKCMD_CELL_DYN_MODEL = 2,
  WRKCMD_CELL_SCENE_ENT = 3,
  WRKCMD_DPVS_ENT = 4,
  WRKCMD_BOUND_ENT = 5,
  WRKCMD_SPOT_SHADOW_ENT = 6,
  WRKCMD_TRACE = 7,
  WRKCMD_TRACE_TO_ENTITY = 8,
  WRKCMD_FX_PASS_0 = 9,
  WRKCMD_FX_PASS_2 = 10,
  WRKCMD_GLASS = 11,
  WRKCMD_FX_PASS_4 = 12,
  WRKCMD_FX_PASS_5 = 13,
  WRKCMD_CELL_STATIC = 14,
  WRKCMD_ADD_BSP = 15,
  WRKCMD_ADD_STATICMODEL = 16,
  WRKCMD_ADD_BSP_SUN = 17,
  WRKCMD_ADD_STATICMODEL_SUN = 18,
  WRKCMD_SKIN_MODEL = 19,
  WRKCMD_ADD_SCENE_ENT = 20,
  WRKCMD_GEN_DRAWSURFS = 21,
  WRKCMD_CELL_GLASS = 22,
  WRKCMD_GLASS_LIGHT = 23,
  WRKCMD_GLASS_VERTS = 24,
  WRKCMD_MARK_VERTS = 25,
  WRKCMD_DYN_MARK_VERTS = 26,
  WRKCMD_REACTIVE_MOTION = 27,
  WRKCMD_FX_VERTS = 28,
  WRKCMD_MACROCLUT = 29,
  WRKCMD_DRAW = 30,
  WRKCMD_COUNT = 31,
};

constexpr int32_t WORKER_THREAD_MAX = 8;
constexpr int32_t WORKER_BATCH_MAX = 10;
constexpr int32_t WORKER_CMD_MAX_BYTES = 368;
constexpr int32_t WORKER_NO_KIND_HINT = 2147483647;
// A full ring whose command must wait for other work is retried this many times, 1 ms
// apart, and then run on the queuing thread: nothing in this server runs the worker threads.
constexpr int32_t WORKER_FULL_RING_RETRIES = 100;

// One row per kind: the static layout and the job. run and mustWait are called with the
// command's address; mustWait is null for kinds that never wait.
struct WorkerCmdDef {
  const char* name;
  int32_t cmdSize;
  int32_t ringSize;
  bool (*mustWait)(const void* cmd);
  void (*run)(const void* cmd);
  bool skipWhileDeviceLost;
};

struct alignas(128) WorkerCmdQueue {
  int32_t readIndex;       // in commands
  int32_t reserveCounter;  // in bytes; positions are taken modulo the ring size
  int32_t commitOffset;    // in bytes
  int32_t outstanding;     // queued and not yet finished
  int32_t available;       // committed and not yet taken
  int32_t cmdSize;
  uint8_t* ring;
  int32_t ringSize;
  int32_t capacity;
};

extern WorkerCmdDef s_workerCmdDefs[WRKCMD_COUNT];
extern WorkerCmdQueue s_workerQueues[WRKCMD_COUNT];
extern int32_t s_workerThreadCount;  // worker threads created (0 to 8)

void Worker_InitQueues();
void Worker_StartThreads();
void Worker_QueueCmd(int32_t kind, const void* cmd);
void Worker_ExecuteCmd(int32_t kind, const void* cmd);
bool Worker_RunKind(int32_t kind, bool batchAllowed);
void Worker_ProcessPass();
void Worker_ThreadMain(uint32_t slot);

using WorkerPredicate = bool (*)(const void* arg);
void Worker_HelpUntil(WorkerPredicate predicate, const void* arg, bool mayWait);
void Worker_WaitForKind(int32_t kind);
void Worker_WaitForKindNoFocus(int32_t kind);
void Worker_WaitAll();
void Worker_WaitAllButPhysicsAndDraw();

// Tests for the effects code.
bool Worker_IsRenderDeviceUsable();
bool Worker_HasBoundEntCmds();
bool Worker_HasGlassCmds();
bool Worker_HasFxPass4Cmds();
