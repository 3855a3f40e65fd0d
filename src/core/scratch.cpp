// The scratch area. Only the main thread moves bottom and all other threads share top; each
// side reads the other's mark only to refuse a push that would cross it.
#include "core/scratch.h"

#include <atomic>

#include "core/error.h"
#include "core/hunk_pages.h"
#include "core/threads.h"
#include "platform/vmem.h"
#include "renderer/backend/r_services.h"

// The marks are offsets from base: blocks lie below bottom and from top upwards, with the free
// space between. The committed marks remember how far each side has reached, so that pages are not
// committed twice.
ScratchArea g_scratch;

namespace {
uint64_t LoadMark(const uint64_t& mark) {
  // atomic_ref needs a non-const object, hence the cast. Relaxed order is enough for the bare
  // number but orders no other memory between threads.
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(mark)).load(std::memory_order_relaxed);
}
void StoreMark(uint64_t& mark, uint64_t value) {
  std::atomic_ref<uint64_t>(mark).store(value, std::memory_order_relaxed);
}

void PushBottom(ScratchHandle* handle, uint64_t rounded) {
  ScratchArea& s = g_scratch;
  uint64_t top = LoadMark(s.top);
  // Compared by subtraction, so a large request cannot wrap a sum past the limit.
  if (rounded > top - s.bottom) {
    Sys_Error("Hunk_ScratchPush: failed on %i bytes (total %i MB, bottom %i, top %i)", static_cast<int32_t>(rounded),
              static_cast<int32_t>(SCRATCH_TOTAL_BYTES >> 20), static_cast<int32_t>(s.bottom),
              static_cast<int32_t>(top));
  }
  // Here the offset is the start of the block; PushTop stores the end.
  handle->offset = s.bottom;
  StoreMark(s.bottom, s.bottom + rounded);
  uint64_t oldCommitted = s.bottomCommitted;
  if (s.bottom > s.bottomCommitted) s.bottomCommitted = s.bottom;
  // Only newly reached pages are committed. With 4096-byte pages, growing from 128 to 5000 commits
  // 4096 to 8192; a push below the old high mark commits nothing.
  Hunk_CommitRange(s.base, Hunk_PageUp(oldCommitted), Hunk_PageUp(s.bottomCommitted));
  handle->size = rounded;
}

void PushTop(ScratchHandle* handle, uint64_t rounded) {
  ScratchArea& s = g_scratch;
  uint64_t top = LoadMark(s.top);
  uint64_t bottom = LoadMark(s.bottom);
  // The crossing test comes first because top - bottom is unsigned and would wrap to a huge size.
  if (top < bottom || rounded > top - bottom) {
    Sys_Error("Hunk_ScratchPush: failed on %i bytes (total %i MB, bottom %i, top %i)", static_cast<int32_t>(rounded),
              static_cast<int32_t>(SCRATCH_TOTAL_BYTES >> 20), static_cast<int32_t>(bottom),
              static_cast<int32_t>(top));
  }
  handle->offset = top;
  uint64_t newTop = top - rounded;
  StoreMark(s.top, newTop);
  // The main thread's decommit reads the committed mark too.
  uint64_t oldCommitted = LoadMark(s.topCommitted);
  // Keeps the lowest point reached, so pushing again after a pop does not commit the same pages.
  uint64_t committed = newTop < oldCommitted ? newTop : oldCommitted;
  StoreMark(s.topCommitted, committed);
  Hunk_CommitRange(s.base, Hunk_PageDown(committed), Hunk_PageDown(oldCommitted));
  handle->size = rounded;
}
}  // namespace

void Hunk_ScratchInit() {
  ScratchArea& s = g_scratch;
  if (!s.base) {
    s.base = static_cast<uint8_t*>(Plat_ReserveMemory(SCRATCH_TOTAL_BYTES));
    if (!s.base) Sys_OutOfMemoryError(2);
  }
  // Set before the reset, whose decommit and pad pushes work from these marks.
  s.bottomCommitted = 0;
  s.topCommitted = SCRATCH_TOTAL_BYTES;
  Plat_DecommitMemory(s.base, SCRATCH_TOTAL_BYTES);
  Hunk_ScratchReset();
}

void Hunk_ScratchPush(ScratchHandle* handle, size_t size) {
  uint64_t rounded = Hunk_AlignUp(size, SCRATCH_STEP);
  // Rounding a size near the 64-bit limit could wrap to a small number and pass the check, so it
  // is replaced by one that cannot fit.
  if (size > SCRATCH_TOTAL_BYTES) rounded = SCRATCH_TOTAL_BYTES + SCRATCH_STEP;  // refused below
  if (Sys_OnMainThread())
    PushBottom(handle, rounded);
  else
    PushTop(handle, rounded);
}

// The thread decides how the offset is read, so a handle must be used and popped on the side that
// pushed it. A 256-byte top block with offset 2097024 starts at 2096768.
void* Hunk_ScratchGetPointer(const ScratchHandle* handle) {
  if (Sys_OnMainThread()) return g_scratch.base + handle->offset;
  return g_scratch.base + handle->offset - handle->size;
}

void Hunk_ScratchPop(ScratchHandle* handle) {
  // Popping a handle twice, or one of an empty push, does nothing.
  if (handle->size == 0) return;
  ScratchArea& s = g_scratch;
  // A pop must not raise the mark: that would hand out again memory that a later push
  // already reuses.
  if (Sys_OnMainThread()) {
    if (handle->offset > s.bottom) {
      Sys_Error("Hunk_ScratchPop: block at %i was already released (bottom %i)", static_cast<int32_t>(handle->offset),
                static_cast<int32_t>(s.bottom));
    }
    // Also releases blocks pushed later. With A at 128 and B at 256, popping A sets bottom to 128,
    // and popping B then raises the error above.
    StoreMark(s.bottom, handle->offset);
  } else {
    uint64_t top = LoadMark(s.top);
    if (handle->offset < top) {
      Sys_Error("Hunk_ScratchPop: block at %i was already released (top %i)", static_cast<int32_t>(handle->offset),
                static_cast<int32_t>(top));
    }
    StoreMark(s.top, handle->offset);
  }
  handle->size = 0;
}

uint64_t Hunk_ScratchGetMark() { return Sys_OnMainThread() ? g_scratch.bottom : LoadMark(g_scratch.top); }

// Moves the mark only: no pages are committed or given back, and handles of blocks released this
// way keep their size.
void Hunk_ScratchSetMark(uint64_t mark) {
  if (mark > SCRATCH_TOTAL_BYTES) {
    Sys_Error("Hunk_ScratchSetMark: bad mark %i", static_cast<int32_t>(mark));
  }
  if (Sys_OnMainThread())
    StoreMark(g_scratch.bottom, mark);
  else
    StoreMark(g_scratch.top, mark);
}

void Hunk_ScratchDecommit() {
  ScratchArea& s = g_scratch;
  if (!s.base) return;
  int32_t depth = R_SuspendRemoteScreenUpdates();
  uint64_t bottom = LoadMark(s.bottom);
  uint64_t top = LoadMark(s.top);
  // Only pages wholly between the two marks are given back.
  uint64_t from = Hunk_PageUp(bottom);
  uint64_t to = Hunk_PageDown(top);
  // Ends where the bottom side has committed, clipped at the top side's pages. With 4096-byte
  // pages, bottom 128 and a high mark of 10000 give back 4096 to 12288.
  uint64_t bottomEnd = Hunk_PageUp(s.bottomCommitted) < to ? Hunk_PageUp(s.bottomCommitted) : to;
  Hunk_DecommitRange(s.base, from, bottomEnd);
  uint64_t topCommitted = LoadMark(s.topCommitted);
  uint64_t topStart = Hunk_PageDown(topCommitted) > from ? Hunk_PageDown(topCommitted) : from;
  Hunk_DecommitRange(s.base, topStart, to);
  // The high marks fall to the current marks, so the next push commits the returned pages again.
  s.bottomCommitted = bottom;
  StoreMark(s.topCommitted, top);
  R_ResumeRemoteScreenUpdates(depth);
}

void Hunk_ScratchReset() {
  ScratchArea& s = g_scratch;
  StoreMark(s.bottom, 0);
  StoreMark(s.top, SCRATCH_TOTAL_BYTES);
  Hunk_ScratchDecommit();
  // 128 bytes at each end that are never given back: no block starts at 0 or ends at 2 MB.
  ScratchHandle pad;
  // Pushed directly rather than through Hunk_ScratchPush, so one thread can pad both ends. The
  // handles are dropped, so the pads stay until the marks are set anew.
  PushBottom(&pad, SCRATCH_STEP);
  PushTop(&pad, SCRATCH_STEP);
}

// Leaves out the pads, so the next main-thread push starts at offset 0.
void Hunk_ScratchClear() {
  StoreMark(g_scratch.bottom, 0);
  StoreMark(g_scratch.top, SCRATCH_TOTAL_BYTES);
  Hunk_ScratchDecommit();
}
