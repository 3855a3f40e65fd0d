// The worker command queue. Producers and takers meet only through atomic operations on the
// per-kind counters: no lock is taken, and queuing copies the command into a static ring.
#include "core/worker.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "core/worker_jobs.h"
#include "platform/atomic.h"
#include "platform/thread.h"
#include "renderer/backend/r_services.h"

namespace {
// The hint is a shortcut and may be out of date; ServeUntil reports that nothing is left only
// after a scan from kind 0.
int32_t s_lowestKindHint = WORKER_NO_KIND_HINT;  // lowest kind that may have work
int32_t s_sleepingCount;                         // threads waiting on the wake event
int32_t s_focusKind = -1;                        // kind that waiting threads ask everybody to serve
int32_t s_waitedKind = -1;                       // kind waited for without focus
// Commands of each kind that this thread is running now. A wait does not count them: they
// cannot finish while their own thread waits (an error raised inside a job waits for the
// workers before it unwinds).
thread_local int32_t t_runningCmds[WRKCMD_COUNT];

// Marks commands as running on this thread; they are finished when it ends, also when an
// error unwinds through the job.
class RunningCmds {
 public:
  // Outstanding is not raised here, since Worker_QueueCmd already counted the commands; the
  // thread's own share is noted so that its waits can leave it out.
  RunningCmds(int32_t kind, int32_t count) : kind_(kind), count_(count) { t_runningCmds[kind] += count; }
  ~RunningCmds() {
    t_runningCmds[kind_] -= count_;
    // Waiters and dependency tests read this counter, so it may drop only once the jobs have
    // ended. A batch drops by its whole count at once.
    Plat_AtomicAdd32(&s_workerQueues[kind_].outstanding, -count_);
  }
  RunningCmds(const RunningCmds&) = delete;
  RunningCmds& operator=(const RunningCmds&) = delete;

 private:
  int32_t kind_;
  int32_t count_;
};

int32_t Outstanding(int32_t kind) { return Plat_AtomicLoad32(&s_workerQueues[kind].outstanding); }
int32_t Available(int32_t kind) { return Plat_AtomicLoad32(&s_workerQueues[kind].available); }
bool AnyOutstanding(std::initializer_list<int32_t> kinds) {
  for (int32_t k : kinds)
    if (Outstanding(k) > 0) return true;
  return false;
}
// Copied rather than read through a cast pointer, so the command's alignment and type do not
// matter.
uint32_t FirstWord(const void* cmd) {
  uint32_t w;
  std::memcpy(&w, cmd, sizeof(w));
  return w;
}
uint64_t FirstQuad(const void* cmd) {
  uint64_t w;
  std::memcpy(&w, cmd, sizeof(w));
  return w;
}

// A taker copies commands out of the ring before its swap of the read index tells whether
// they were its to take, and meanwhile a producer may refill a slot that another taker has
// already run: ring bytes therefore move as relaxed atomic words on both sides, and the swap
// decides which copy counts. Slots start at multiples of the command size on 16-byte aligned
// rings, so commands of whole words are copied a word at a time.
void RingCopy(uint8_t* to, const uint8_t* from, int32_t size, bool intoRing) {
  if (size % 4 == 0) {
    for (int32_t i = 0; i < size; i += 4) {
      uint32_t word;
      if (intoRing) {
        std::memcpy(&word, from + i, sizeof(word));
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(to + i)).store(word, std::memory_order_relaxed);
      } else {
        word = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(from + i)))
                   .load(std::memory_order_relaxed);
        std::memcpy(to + i, &word, sizeof(word));
      }
    }
    return;
  }
  // Serves sizes that are not whole words, such as the one-byte macroclut command.
  for (int32_t i = 0; i < size; ++i) {
    if (intoRing)
      std::atomic_ref<uint8_t>(to[i]).store(from[i], std::memory_order_relaxed);
    else
      to[i] = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(from[i])).load(std::memory_order_relaxed);
  }
}

void LowerHint(int32_t kind) {
  int32_t hint = Plat_AtomicLoad32(&s_lowestKindHint);
  // One try is enough: when the swap fails another thread has just changed the hint, and a hint
  // that is too high costs another scan but loses no command.
  if (kind < hint) Plat_AtomicCompareSwap32(&s_lowestKindHint, hint, kind);
}
// Clears the hint only while it still names this kind, so a lower kind announced in the meantime
// stays.
void ClearHint(int32_t kind) { Plat_AtomicCompareSwap32(&s_lowestKindHint, kind, WORKER_NO_KIND_HINT); }
void WakeSleepers() {
  // Skips the signal when nobody sleeps, which keeps queuing cheap while the workers are busy.
  if (Plat_AtomicLoad32(&s_sleepingCount) > 0) Sys_WakeWorkers();
}

// Dependency tests: true while the command must stay queued.
bool PhysicsMustWait(const void* cmd) { return FirstWord(cmd) == 0 && Outstanding(WRKCMD_FX_PASS_5) > 0; }
// Depends on the asking thread, not on other commands: the backend thread leaves these kinds to
// others.
bool BackendMustWait(const void*) { return Sys_OnBackendThread(); }
bool TraceMustWait(const void*) {
  return AnyOutstanding({WRKCMD_CELL_SCENE_ENT, WRKCMD_DPVS_ENT, WRKCMD_BOUND_ENT, WRKCMD_SPOT_SHADOW_ENT});
}
bool TraceToEntityMustWait(const void*) {
  return AnyOutstanding(
      {WRKCMD_CELL_SCENE_ENT, WRKCMD_DPVS_ENT, WRKCMD_BOUND_ENT, WRKCMD_SPOT_SHADOW_ENT, WRKCMD_GEN_DRAWSURFS});
}
bool CellStaticPendingMustWait(const void*) { return Outstanding(WRKCMD_CELL_STATIC) > 0; }
// The command's first word picks its stage, and each stage waits for the kinds that feed it.
// Values other than 0, 1 and 2 share the last set.
bool GenDrawSurfsMustWait(const void* cmd) {
  switch (FirstWord(cmd)) {
    case 0:
      return AnyOutstanding({WRKCMD_BOUND_ENT, WRKCMD_FX_PASS_0, WRKCMD_FX_PASS_2, WRKCMD_GLASS, WRKCMD_FX_PASS_4,
                             WRKCMD_FX_PASS_5, WRKCMD_ADD_SCENE_ENT});
    case 1:
      // The server has no render thread, so no render context is ever pending.
      return AnyOutstanding({WRKCMD_ADD_BSP, WRKCMD_ADD_STATICMODEL, WRKCMD_ADD_BSP_SUN, WRKCMD_ADD_STATICMODEL_SUN,
                             WRKCMD_SKIN_MODEL, WRKCMD_ADD_SCENE_ENT, WRKCMD_REACTIVE_MOTION});
    case 2:
      return AnyOutstanding(
          {WRKCMD_CELL_GLASS, WRKCMD_GLASS_LIGHT, WRKCMD_GLASS_VERTS, WRKCMD_MARK_VERTS, WRKCMD_DYN_MARK_VERTS});
    default:
      return AnyOutstanding({WRKCMD_FX_VERTS, WRKCMD_MACROCLUT});
  }
}
bool CellGlassMustWait(const void*) { return Outstanding(WRKCMD_GLASS) > 0; }
bool GlassLightMustWait(const void*) { return Outstanding(WRKCMD_CELL_GLASS) > 0; }
bool GlassVertsMustWait(const void*) { return AnyOutstanding({WRKCMD_CELL_GLASS, WRKCMD_GLASS_LIGHT}); }
bool MarkVertsMustWait(const void*) { return Outstanding(WRKCMD_FX_PASS_4) > 0; }
bool DynMarkVertsMustWait(const void*) {
  return AnyOutstanding({WRKCMD_ADD_STATICMODEL, WRKCMD_ADD_SCENE_ENT, WRKCMD_MARK_VERTS});
}

// Jobs that take the command's value rather than its address.
void RunGlass(const void* cmd) { Glass_RunFrame(FirstWord(cmd)); }
void RunAddBsp(const void* cmd) { R_AddBspJob(FirstQuad(cmd)); }
void RunAddStaticModel(const void* cmd) { R_AddStaticModelJob(FirstQuad(cmd)); }
void RunAddBspSun(const void* cmd) { R_AddBspSunJob(FirstQuad(cmd)); }
void RunAddStaticModelSun(const void* cmd) { R_AddStaticModelSunJob(FirstQuad(cmd)); }
void RunReactiveMotion(const void* cmd) { R_ReactiveMotionJob(FirstQuad(cmd)); }

// The ring sizes of the table below, added up by hand. The last term covers rounding each ring up
// to 16 bytes, which costs at most 15 per kind. A changed ring size or a new kind must be entered
// here too, or the last rings run past the storage.
constexpr int32_t RingBytesTotal() {
  return 256 + 8192 * 3 + 65536 + 2048 + 4096 + 11776 * 2 + 48 + 88 + 4 + 96 + 288 + 6144 + 8 * 4 + 57344 + 56 +
         192 + 8192 + 24 + 104 + 192 + 176 + 8 + 192 + 2 + 3072 + 16 * WRKCMD_COUNT;
}
alignas(64) uint8_t s_ringStorage[RingBytesTotal()];
}  // namespace

// Indexed by kind, so the rows must stay in the order of the WRKCMD numbers. The two sizes are
// bytes per command and bytes per ring, and the ring must be a whole multiple of the command:
// trace holds 11776 / 368 = 32. A row with a dependency test has its commands taken one at a time,
// one without may have them taken in batches. The last field skips the job while the render device
// is lost.
WorkerCmdDef s_workerCmdDefs[WRKCMD_COUNT] = {
    {"physics", 16, 256, PhysicsMustWait, Phys_RunWorldJob, false},
    {"cell dyn brush", 16, 8192, nullptr, R_CellDynBrushJob, false},
    {"cell dyn model", 16, 8192, nullptr, R_CellDynModelJob, false},
    {"cell scene ent", 16, 8192, nullptr, R_CellSceneEntJob, false},
    {"dpvs ent", 32, 65536, BackendMustWait, R_DpvsEntJob, false},
    {"bound ent", 8, 2048, BackendMustWait, R_BoundEntJob, false},
    {"spot shadow ent", 16, 4096, BackendMustWait, R_SpotShadowEntJob, false},
    {"trace", 368, 11776, TraceMustWait, CM_RunTraceJob, false},
    {"trace_to_entity", 368, 11776, TraceToEntityMustWait, CM_RunTraceJob, false},
    {"fx pass 0", 48, 48, FX_Pass0Blocked, FX_RunPass0, false},
    {"fx pass 2", 88, 88, FX_Pass2Blocked, FX_RunPass2, false},
    {"glass", 4, 4, nullptr, RunGlass, false},
    {"fx pass 4", 96, 96, FX_Pass4Blocked, FX_RunPass4, false},
    {"fx pass 5", 48, 288, FX_Pass5Blocked, FX_RunPass5, false},
    {"cell static", 24, 6144, nullptr, R_CellStaticJob, false},
    {"add bsp", 8, 8, CellStaticPendingMustWait, RunAddBsp, false},
    {"add staticmodel", 8, 8, CellStaticPendingMustWait, RunAddStaticModel, false},
    {"add bsp sun", 8, 8, CellStaticPendingMustWait, RunAddBspSun, false},
    {"add staticmodel sun", 8, 8, CellStaticPendingMustWait, RunAddStaticModelSun, false},
    {"skin model", 56, 57344, nullptr, R_SkinModelJob, false},
    {"add scene ent", 56, 56, nullptr, R_AddSceneEntJob, false},
    {"gen drawsurfs", 48, 192, GenDrawSurfsMustWait, R_GenDrawSurfsJob, false},
    {"cell glass", 32, 8192, CellGlassMustWait, Glass_CellVisibilityJob, false},
    {"glass light", 24, 24, GlassLightMustWait, Glass_LightAndSortJob, false},
    {"glass verts", 104, 104, GlassVertsMustWait, Glass_VertsJob, true},
    {"mark verts", 96, 192, MarkVertsMustWait, FX_GenerateMarkVerts, true},
    {"dyn mark verts", 88, 176, DynMarkVertsMustWait, FX_GenerateDynMarkVerts, true},
    {"reactive motion", 8, 8, CellStaticPendingMustWait, RunReactiveMotion, false},
    {"fx verts", 96, 192, nullptr, FX_GenerateVerts, true},
    {"macroclut", 1, 2, nullptr, R_MacroClutJob, false},
    {"draw", 24, 3072, Com_ReturnZero, R_RecordDrawList, false},
};

WorkerCmdQueue s_workerQueues[WRKCMD_COUNT];
int32_t s_workerThreadCount;

void Worker_InitQueues() {
  int32_t offset = 0;
  for (int32_t k = 0; k < WRKCMD_COUNT; ++k) {
    const WorkerCmdDef& def = s_workerCmdDefs[k];
    WorkerCmdQueue& q = s_workerQueues[k];
    q.cmdSize = def.cmdSize;
    q.ring = s_ringStorage + offset;
    q.ringSize = def.ringSize;
    q.capacity = def.ringSize / def.cmdSize;
    // The read index counts commands, while the reserve counter and the commit offset count bytes.
    q.readIndex = 0;
    // Starts one full ring up, so that the subtraction at each wrap in Worker_QueueCmd never takes
    // it below zero.
    q.reserveCounter = def.ringSize;
    q.commitOffset = 0;
    q.outstanding = 0;
    q.available = 0;
    // Keeps each ring on a 16-byte boundary: a ring of 88 bytes takes up 96.
    offset += (def.ringSize + 15) & ~15;
  }
  s_lowestKindHint = WORKER_NO_KIND_HINT;
  s_focusKind = -1;
  s_waitedKind = -1;
}

void Worker_StartThreads() {
  // The rings must be laid out before the first thread can look at them.
  Worker_InitQueues();
  const Dvar* smp = Dvar_Find("sys_smp_allowed");
  // Without workers the commands still run: a thread that waits serves the queues itself, and a
  // full ring makes the producer run its command.
  if (!smp || !smp->current.enabled) return;
  for (uint32_t n = 0; n < WORKER_THREAD_MAX; ++n) {
    if (!Sys_StartWorkerThread(Worker_ThreadMain, n)) {
      Com_RaiseError(ERR_FATAL, "Failed to create thread");
      return;
    }
    Plat_AtomicIncrement32(&s_workerThreadCount);
  }
}

void Worker_ExecuteCmd(int32_t kind, const void* cmd) {
  // Announces the kind again before the job starts, so that sleeping threads can take further
  // commands of it while this one is busy.
  LowerHint(kind);
  WakeSleepers();
  const WorkerCmdDef& def = s_workerCmdDefs[kind];
  // A skipped command still counts as finished, because the caller's RunningCmds takes it off the
  // outstanding count.
  if (def.skipWhileDeviceLost && R_IsRenderDeviceLost()) return;
  def.run(cmd);
}

void Worker_QueueCmd(int32_t kind, const void* cmd) {
  const WorkerCmdDef& def = s_workerCmdDefs[kind];
  WorkerCmdQueue& q = s_workerQueues[kind];
  for (int32_t retries = 0;; ++retries) {
    // Counting first is what reserves a slot. With a capacity of 16 the sixteenth producer sees 15
    // and passes, and the seventeenth sees 16 and finds the ring full. Running commands count too,
    // so their slots are not free until they have ended.
    int32_t before = Plat_AtomicIncrement32(&q.outstanding) - 1;
    if (before < q.capacity) break;
    R_ReportLimitWarning(60, def.name);
    // Gives the reservation back before running or sleeping; otherwise the ring would look full
    // for longer than it is.
    Plat_AtomicDecrement32(&q.outstanding);
    // With the ring full the command runs right here, unless its test says it must wait and there
    // are workers that can clear the way. The retry limit bounds that wait, after which it runs
    // regardless.
    if (!def.mustWait || Plat_AtomicLoad32(&s_workerThreadCount) == 0 || !def.mustWait(cmd) ||
        retries >= WORKER_FULL_RING_RETRIES) {
      Worker_ExecuteCmd(kind, cmd);
      return;
    }
    Plat_Sleep(1);
  }

  // Hands each producer its own stretch of the ring without a lock. Modulo the ring size gives the
  // position, also for a producer that adds before the wrap below is subtracted.
  int32_t reserved = Plat_AtomicAdd32(&q.reserveCounter, q.cmdSize) - q.cmdSize;
  int32_t pos = reserved % q.ringSize;
  // Whoever gets position 0 takes one ring length off. For physics the counter goes 256, 272, then
  // back to 16, and the next command lands at 16.
  if (pos == 0) Plat_AtomicAdd32(&q.reserveCounter, -q.ringSize);
  RingCopy(q.ring + pos, static_cast<const uint8_t*>(cmd), q.cmdSize, true);

  // Commit in reservation order: a taker never sees a later command before an earlier one.
  int32_t next = (pos + q.cmdSize) % q.ringSize;
  while (Plat_AtomicCompareSwap32(&q.commitOffset, pos, next) != pos) Plat_Sleep(0);
  // Raised after the commit, so a taker that wins a count finds its command already written.
  Plat_AtomicIncrement32(&q.available);
  // The hint and the wake come last, when there is something to take.
  LowerHint(kind);
  WakeSleepers();
}

bool Worker_RunKind(int32_t kind, bool batchAllowed) {
  const WorkerCmdDef& def = s_workerCmdDefs[kind];
  WorkerCmdQueue& q = s_workerQueues[kind];

  for (;;) {
    // Claims one command by counting down; the value before the step must have been above zero.
    if (Plat_AtomicDecrement32(&q.available) + 1 > 0) break;
    // Nothing was there, so the step is undone. If the count was still negative the kind is empty;
    // if a producer added one in between it was not, and the claim is tried again. From 0: down to
    // -1, back to 0, return false.
    if (Plat_AtomicIncrement32(&q.available) - 1 < 0) return false;
  }

  // Commands run from this copy, because their slots may be refilled once the read index has moved
  // on.
  alignas(16) uint8_t local[WORKER_CMD_MAX_BYTES * WORKER_BATCH_MAX];
  const int32_t size = q.cmdSize;
  if (def.mustWait) {
    for (;;) {
      // The claim promises a command but not which one; the swap of the read index decides that. A
      // thread that loses the swap drops its copy and reads the next slot.
      int32_t index = Plat_AtomicLoad32(&q.readIndex);
      RingCopy(local, q.ring + index * size, size, false);
      // The test sees the oldest command alone, so a blocked one also holds back those queued
      // behind it.
      if (def.mustWait(local)) {
        // Returns the claim, so the command stays queued for a later attempt.
        Plat_AtomicIncrement32(&q.available);
        return false;
      }
      int32_t next = index + 1 == q.capacity ? 0 : index + 1;
      if (Plat_AtomicCompareSwap32(&q.readIndex, index, next) == index) break;
    }
    // Lives to the end of this block, so the command counts as running for the whole job.
    RunningCmds running(kind, 1);
    Worker_ExecuteCmd(kind, local);
  } else {
    int32_t count = 1;
    // One command is already claimed, so a batch needs WORKER_BATCH_MAX - 1 more.
    if (batchAllowed && Plat_AtomicLoad32(&q.available) >= WORKER_BATCH_MAX - 1) {
      int32_t before = Plat_AtomicAdd32(&q.available, -(WORKER_BATCH_MAX - 1)) + (WORKER_BATCH_MAX - 1);
      // Other takers got in between and fewer were left than were subtracted. For a batch of 4,
      // say, with 2 left: three were taken off, one goes back and the count is 3.
      if (before < WORKER_BATCH_MAX - 1) {
        int32_t had = before > 0 ? before : 0;
        Plat_AtomicAdd32(&q.available, WORKER_BATCH_MAX - 1 - had);
        count = had + 1;
      } else {
        count = WORKER_BATCH_MAX;
      }
    }
    for (;;) {
      int32_t index = Plat_AtomicLoad32(&q.readIndex);
      // A batch may run over the end of the ring. With capacity 16, index 14 and count 4, two
      // commands come from the end, two from the start, and the next index is 2.
      int32_t first = q.capacity - index < count ? q.capacity - index : count;
      RingCopy(local, q.ring + index * size, first * size, false);
      if (first < count) RingCopy(local + first * size, q.ring, (count - first) * size, false);
      int32_t next = (index + count) % q.capacity;
      if (Plat_AtomicCompareSwap32(&q.readIndex, index, next) == index) break;
    }
    RunningCmds running(kind, count);
    for (int32_t i = 0; i < count; ++i) Worker_ExecuteCmd(kind, local + i * size);
  }
  // The finished commands may have been what other kinds or waiting threads were held up by, so
  // sleepers are woken to look again.
  WakeSleepers();
  return true;
}

namespace {
// Serves the focus kind first, then every kind from the hint upward, until nothing more can
// be taken (false) or the predicate holds (true).
bool ServeUntil(WorkerPredicate predicate, const void* arg) {
  bool firstIdleScan = true;
  for (;;) {
    if (predicate && predicate(arg)) return true;
    int32_t focus = Plat_AtomicLoad32(&s_focusKind);
    // The focus kind goes first because some thread is waiting for it.
    if (focus >= 0 && focus < WRKCMD_COUNT && Available(focus) > 0) {
      bool ran = false;
      while (Worker_RunKind(focus, true)) {
        ran = true;
        if (predicate && predicate(arg)) return true;
      }
      // If its commands were blocked and none ran, the scan below goes on to the other kinds,
      // which may hold what they depend on.
      if (ran) {
        ClearHint(focus);
        continue;
      }
    }
    int32_t hint = Plat_AtomicLoad32(&s_lowestKindHint);
    // A hint outside the kinds, as after a reset, means a full scan from 0.
    int32_t start = hint >= 0 && hint < WRKCMD_COUNT ? hint : 0;
    bool restart = false;
    for (int32_t k = start; k < WRKCMD_COUNT && !restart; ++k) {
      if (Available(k) > 0) {
        bool gave = false;
        while (Worker_RunKind(k, true)) {
          gave = true;
          if (predicate && predicate(arg)) return true;
          // Breaks off a long run of this kind as soon as a lower one is announced, so lower kinds
          // keep their precedence.
          if (Plat_AtomicLoad32(&s_lowestKindHint) < k) {
            restart = true;  // a lower kind got work meanwhile
            break;
          }
        }
        if (gave) {
          if (!restart) ClearHint(k);
          // Starts over even when this kind is used up, because its jobs may have queued or
          // unblocked commands of other kinds.
          restart = true;
          break;
        }
      }
      // Reached when the kind is empty or its oldest command is blocked, so the hint need not
      // point here any more.
      ClearHint(k);
    }
    if (restart) continue;
    if (predicate && predicate(arg)) return true;
    // A scan that began above 0 says nothing about the kinds below it, so it does not count as
    // idle.
    if (start != 0) continue;
    if (firstIdleScan) {
      // Scan once more after the reset so that a command committed meanwhile is not missed.
      Sys_ResetWorkerWake();
      firstIdleScan = false;
      continue;
    }
    return false;
  }
}

// Outstanding commands that another thread may still finish.
int32_t OthersOutstanding(int32_t kind) { return Outstanding(kind) - t_runningCmds[kind]; }

// Leaves out the commands of the calling thread, so a job may wait for its own kind without
// waiting for itself.
bool KindDone(const void* arg) { return OthersOutstanding(*static_cast<const int32_t*>(arg)) <= 0; }

struct KindRange {
  int32_t first;
  int32_t last;
};
// Besides testing, it steers: the first unfinished kind becomes the focus, so the helpers work
// through the range in order.
bool RangeDone(const void* arg) {
  const auto* range = static_cast<const KindRange*>(arg);
  for (int32_t k = range->first; k <= range->last; ++k) {
    if (OthersOutstanding(k) > 0) {
      Plat_AtomicStore32(&s_focusKind, k);
      LowerHint(k);
      return false;
    }
  }
  return true;
}

void WaitRange(int32_t first, int32_t last) {
  KindRange range{first, last};
  Worker_HelpUntil(RangeDone, &range, true);
  // The focus was set by the predicate and has to be dropped here, or the workers would go on
  // preferring that kind.
  Plat_AtomicStore32(&s_focusKind, -1);
}
}  // namespace

void Worker_ProcessPass() { ServeUntil(nullptr, nullptr); }

void Worker_ThreadMain(uint32_t slot) {
  // Errors on worker threads are always fatal.
  bool finished = Com_RunWithRecovery([] {
    for (;;) {
      // Counted before the wait begins, because WakeSleepers sends no signal while the count is
      // zero.
      Plat_AtomicIncrement32(&s_sleepingCount);
      Sys_WaitWorkerWake();
      Plat_AtomicDecrement32(&s_sleepingCount);
      Worker_ProcessPass();
    }
  });
  // Reached when an error has unwound out of the loop, which has no other way to end.
  if (!finished) Com_FatalErrorFromMessage();
}

// The calling thread runs queued commands itself until the predicate holds. With mayWait false it
// returns once nothing can be taken, so the predicate may still be false then.
void Worker_HelpUntil(WorkerPredicate predicate, const void* arg, bool mayWait) {
  if (predicate(arg)) return;
  for (;;) {
    if (ServeUntil(predicate, arg)) return;
    if (!mayWait) return;
    Plat_AtomicIncrement32(&s_sleepingCount);
    Sys_WaitWorkerWake();
    bool held = predicate(arg);
    Plat_AtomicDecrement32(&s_sleepingCount);
    if (held) return;
    // The main thread keeps handling its messages during a long wait, and the predicate is tested
    // again afterwards.
    if (Sys_OnMainThread()) Sys_PumpMessages();
    if (predicate(arg)) return;
  }
}

void Worker_WaitForKind(int32_t kind) {
  // Returns before touching the focus, so a wait that is already over does not disturb another
  // thread's.
  if (OthersOutstanding(kind) <= 0) return;
  // Set before the wake, so that woken threads find the focus in place.
  Plat_AtomicStore32(&s_focusKind, kind);
  LowerHint(kind);
  WakeSleepers();
  Worker_HelpUntil(KindDone, &kind, true);
  Plat_AtomicStore32(&s_focusKind, -1);
}

void Worker_WaitForKindNoFocus(int32_t kind) {
  // The same wait without changing the focus: other threads keep serving the kinds in their usual
  // order.
  if (OthersOutstanding(kind) > 0) {
    Plat_AtomicStore32(&s_waitedKind, kind);
    LowerHint(kind);
    WakeSleepers();
    Worker_HelpUntil(KindDone, &kind, true);
  }
  Plat_AtomicStore32(&s_waitedKind, -1);
}

void Worker_WaitAll() { WaitRange(0, WRKCMD_COUNT - 1); }

// Relies on physics being the first kind and draw the last; a kind added outside them would not be
// waited for.
void Worker_WaitAllButPhysicsAndDraw() { WaitRange(WRKCMD_PHYSICS + 1, WRKCMD_DRAW - 1); }

bool Worker_IsRenderDeviceUsable() { return !R_IsRenderDeviceLost(); }
// These tests include commands that are running as well as queued ones, and the answer may be out
// of date as soon as it is given.
bool Worker_HasBoundEntCmds() { return Outstanding(WRKCMD_BOUND_ENT) > 0; }
bool Worker_HasGlassCmds() { return Outstanding(WRKCMD_GLASS) > 0; }
bool Worker_HasFxPass4Cmds() { return Outstanding(WRKCMD_FX_PASS_4) > 0; }
