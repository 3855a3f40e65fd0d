// The script memory tree allocator.
#include "script/scr_memory_tree.h"

#include <atomic>
#include <bit>
#include <mutex>

#include "core/error.h"
#include "core/threads.h"

namespace {

// Hands out runs of fixed-size nodes from one static pool, with a bitmap as the record of what is
// free. A byte size is first turned into a class k, a run of 2^k nodes: classes up to 4 are
// claimed inside one 32-bit word, larger ones as whole words. Claims use compare-and-swap and no
// lock, so the bitmap decides ownership while the per-class hints only choose where a search
// begins. Blocks carry no header, so a caller must free with a size of the class it allocated.
struct MemoryTree {
  alignas(16) MemoryTreeNode nodes[MT_NODE_COUNT];
  uint32_t bitmap[MT_WORD_COUNT];  // set = free; the MSB of a word is its lowest node
  // Entry k has its top 2^k bits set, so shifting it right by a start position p gives the bits of
  // that run: k = 2 and p = 8 give 0x00F00000.
  uint32_t classMask[5];
  int32_t hint[MT_CLASS_COUNT];
  uint32_t slack[MT_CLASS_COUNT];
};

MemoryTree s_tree;
std::atomic<bool> s_initialised{false};

uint32_t LoadWord(int32_t w) { return std::atomic_ref<uint32_t>(s_tree.bitmap[w]).load(std::memory_order_acquire); }

bool CasWord(int32_t w, uint32_t expected, uint32_t desired) {
  return std::atomic_ref<uint32_t>(s_tree.bitmap[w]).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

// The hints are advisory: a stale value only moves where a search starts.
int32_t LoadHint(int32_t k) { return std::atomic_ref<int32_t>(s_tree.hint[k]).load(std::memory_order_relaxed); }
void StoreHint(int32_t k, int32_t v) { std::atomic_ref<int32_t>(s_tree.hint[k]).store(v, std::memory_order_relaxed); }
uint32_t LoadSlack(int32_t k) { return std::atomic_ref<uint32_t>(s_tree.slack[k]).load(std::memory_order_relaxed); }
void StoreSlack(int32_t k, uint32_t v) { std::atomic_ref<uint32_t>(s_tree.slack[k]).store(v, std::memory_order_relaxed); }

// A depth rather than a flag, so that scopes can nest; being thread-local, a scope leaves failures
// on other threads fatal.
thread_local int32_t t_recoverableDepth = 0;

// Returns on no path, which lets the allocators end on this call without a value. The recoverable
// case is tested first, so it also wins on the server thread.
[[noreturn]] void AllocFailure(const char* where, int32_t size) {
  if (t_recoverableDepth > 0) MT_ExhaustionError("failed memory allocation for script usage");
  if (Sys_OnServerThread()) Sys_Error("failed memory allocation for script usage");
  Sys_Error(ERR_LITERAL "%s: failed allocation of %d bytes for script usage", where, size);
}

// Tests and tools intern strings before any start-up: the tree sets itself up on first use.
void EnsureInit() {
  static std::once_flag once;
  if (!s_initialised.load(std::memory_order_acquire))
    std::call_once(once, [] {
      // Tested again because an explicit MT_Init may have finished meanwhile; a second run would
      // mark nodes already handed out as free.
      if (!s_initialised.load(std::memory_order_acquire)) MT_Init();
    });
}

// Positions (highest bit first) where an aligned free run of class k begins in word v.
uint32_t RunStarts(int32_t k, uint32_t v) {
  uint32_t c;
  switch (k) {
    case 0:
      return v;
    case 1:
      // The mask keeps odd positions and the shift moves them to even ones, so a bit survives only
      // where p is even and both p and p + 1 are free.
      return ((v & 0x55555555u) << 1) & v;
    case 2:
      c = v & (v << 1);
      // c marks each p whose next node is free too; the second pair of every group of four is
      // folded onto the first. The two highest mask bits have no effect, as the shift drops them.
      return c & ((c & 0xE2222222u) << 2);
    case 3:
      c = v & (v << 1);
      c &= c << 2;
      return c & ((c & 0xF8080808u) << 4);
    default:
      c = v & (v << 1);
      c &= c << 2;
      c &= c << 4;
      return c & ((c & 0xFF800080u) << 8);
  }
}

uint32_t AllocSmall(int32_t k, int32_t size) {
  const int32_t s = LoadHint(k);
  int32_t w = s;
  do {
    uint32_t v = LoadWord(w);
    uint32_t starts = RunStarts(k, v);
    if (starts) {
      // With word 0 at 0x7FFFFFFF and k = 1, starts is 0x2AAAAAAA, so p is 2, the bits 0x30000000
      // are cleared and index 2 is returned.
      int32_t p = std::countl_zero(starts);
      // On a lost race the word is not retried: another thread is working here.
      if (CasWord(w, v, v & ~(s_tree.classMask[k] >> p))) {
        StoreHint(k, w);
        return static_cast<uint32_t>(w) * 32 + static_cast<uint32_t>(p);
      }
    }
    w = (w + 1) & (MT_WORD_COUNT - 1);
  } while (w != s);
  AllocFailure("MT_AllocIndex", size);
}

uint32_t AllocLarge(int32_t k, int32_t size) {
  const int32_t words = 1 << (k - 5);
  // The hint is a multiple of words, since it is only set to 0 or to the first word of a run of
  // this class. Stepping by words thus keeps runs aligned and leads back to start, which ends the
  // loop.
  const int32_t start = LoadHint(k);
  int32_t d = start;
  do {
    bool allFree = true;
    for (int32_t i = 0; i < words && allFree; ++i) allFree = LoadWord((d + i) & (MT_WORD_COUNT - 1)) == 0xFFFFFFFFu;
    if (allFree) {
      int32_t claimed = 0;
      while (claimed < words && CasWord((d + claimed) & (MT_WORD_COUNT - 1), 0xFFFFFFFFu, 0)) ++claimed;
      if (claimed == words) {
        StoreHint(k, d);
        return static_cast<uint32_t>(d) * 32;
      }
      // The words claimed before the failed one belong wholly to this call, so plain stores give
      // them back without losing another thread's change.
      for (int32_t i = 0; i < claimed; ++i)
        std::atomic_ref<uint32_t>(s_tree.bitmap[(d + i) & (MT_WORD_COUNT - 1)]).store(0xFFFFFFFFu, std::memory_order_release);
    }
    d = (d + words) & (MT_WORD_COUNT - 1);
  } while (d != start);
  AllocFailure("MT_AllocIndex", size);
}

}  // namespace

// Already holds the address that MT_Init stores again, so MT_AllocBlock may read it before its own
// call triggers the first-use setup.
uint8_t* MT_NodeBase = s_tree.nodes[0].bytes;

MT_RecoverableExhaustion::MT_RecoverableExhaustion() { ++t_recoverableDepth; }
MT_RecoverableExhaustion::~MT_RecoverableExhaustion() { --t_recoverableDepth; }
bool MT_IsExhaustionRecoverable() { return t_recoverableDepth > 0; }

void MT_ExhaustionError(const char* text) {
  if (t_recoverableDepth > 0) Com_RaiseError(ERR_DROP, ERR_LITERAL "%s", text);
  // Only reached when no drop error can unwind (one is already being handled).
  Sys_Error("%s", text);
}

void MT_Init() {
  MT_NodeBase = s_tree.nodes[0].bytes;
  for (uint32_t& word : s_tree.bitmap) word = 0xFFFFFFFFu;
  s_tree.bitmap[0] &= ~0x80000000u;  // node 0 stands for "no block"
  static const uint32_t kMasks[5] = {0x80000000u, 0xC0000000u, 0xF0000000u, 0xFF000000u, 0xFFFF0000u};
  for (int32_t i = 0; i < 5; ++i) s_tree.classMask[i] = kMasks[i];
  MT_ResetHints();
  // Stored last with release order: a thread that reads true in EnsureInit also sees the filled
  // bitmap and masks.
  s_initialised.store(true, std::memory_order_release);
}

void MT_ResetHints() {
  for (int32_t k = 0; k < MT_CLASS_COUNT; ++k) {
    StoreHint(k, 0);
    StoreSlack(k, 0);
  }
}

int32_t MT_GetSize(int32_t size) {
  if (size < 0 || size > MT_MAX_ALLOC) AllocFailure("MT_GetSize: max allocation exceeded", size);
  // Rounds up to nodes, then to a power of two: 25 bytes need 3 nodes and get class 2, a run of 4.
  // Size 0 still takes one node.
  uint32_t n = (static_cast<uint32_t>(size) + MT_NODE_SIZE - 1) / MT_NODE_SIZE;
  if (n <= 1) return 0;
  return 32 - std::countl_zero(n - 1);
}

uint32_t MT_AllocIndex(int32_t size, int32_t category) {
  (void)category;  // recorded by callers for diagnostics; placement ignores it
  EnsureInit();
  int32_t k = MT_GetSize(size);
  return k <= 4 ? AllocSmall(k, size) : AllocLarge(k, size);
}

void* MT_AllocBlock(int32_t size, int32_t category) {
  return MT_NodeBase + static_cast<size_t>(MT_AllocIndex(size, category)) * MT_NODE_SIZE;
}

void MT_FreeIndex(uint32_t index, int32_t size) {
  int32_t k = MT_GetSize(size);
  int32_t w = static_cast<int32_t>(index >> 5);
  if (k <= 4) {
    // Other threads may be changing the remaining bits of this word, so the run is merged in
    // atomically; the large case owns its words entirely.
    std::atomic_ref<uint32_t>(s_tree.bitmap[w]).fetch_or(s_tree.classMask[k] >> (index & 31), std::memory_order_acq_rel);
  } else {
    for (int32_t i = 0; i < (1 << (k - 5)); ++i)
      std::atomic_ref<uint32_t>(s_tree.bitmap[w + i]).store(0xFFFFFFFFu, std::memory_order_release);
  }
  int32_t distance = LoadHint(k) - w;
  if (distance <= 0) return;
  // Each free behind the hint adds 8 to the slack, and the hint moves back only once the slack
  // exceeds the distance. With the hint at 100 and no slack, a free in word 90 stores 8; a second
  // one reaches 16, more than 10, and the hint becomes 90.
  uint32_t t = LoadSlack(k) + 8;
  if (static_cast<uint32_t>(distance) < t) {
    StoreHint(k, w);
    t = 0;
  }
  StoreSlack(k, t);
}

void MT_FreeBlock(void* block, int32_t size) {
  MT_FreeIndex(static_cast<uint32_t>((static_cast<uint8_t*>(block) - MT_NodeBase) / MT_NODE_SIZE), size);
}

// Compares classes, not bytes: a 13-byte block can take 24 bytes but not 25. A reused block must
// still be freed with a size of its original class.
bool MT_CanReuseBlock(int32_t allocatedSize, int32_t neededSize) { return MT_GetSize(allocatedSize) >= MT_GetSize(neededSize); }

bool MT_OwnsPointer(const void* pointer) {
  // An address below the pool wraps to a huge unsigned offset, so one comparison covers both ends.
  uintptr_t offset = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(s_tree.nodes);
  return offset < static_cast<uintptr_t>(MT_NODE_COUNT) * MT_NODE_SIZE;
}

bool MT_IsNodeFree(uint32_t index) {
  EnsureInit();
  return (LoadWord(static_cast<int32_t>(index >> 5)) & (0x80000000u >> (index & 31))) != 0;
}

int32_t MT_GetHint(int32_t sizeClass) { return LoadHint(sizeClass); }
uint32_t MT_GetSlack(int32_t sizeClass) { return LoadSlack(sizeClass); }

int32_t MT_CountFreeNodes() {
  EnsureInit();
  int32_t count = 0;
  // Words are read one by one, so the sum is no snapshot while other threads allocate.
  for (int32_t w = 0; w < MT_WORD_COUNT; ++w) count += std::popcount(LoadWord(w));
  return count;
}
