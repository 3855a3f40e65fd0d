#pragma once
// The scratch area: 2 MB of stack-like working memory in 128-byte steps. The main thread
// takes it from the bottom, every other thread from the top; pushes and pops nest.
#include <cstddef>
#include <cstdint>

constexpr uint64_t SCRATCH_TOTAL_BYTES = 0x200000;  // 2 MB
constexpr uint64_t SCRATCH_STEP = 128;

struct ScratchArea {
  uint8_t* base;
  uint64_t bottom;           // first free byte above the main thread's blocks
  uint64_t bottomCommitted;  // pages are committed from the start up to here
  uint64_t top;              // end of the free space below the other threads' blocks
  uint64_t topCommitted;     // pages are committed from here to the end
};

// Owned by the caller, usually a local.
struct ScratchHandle {
  uint64_t offset;  // bottom block: its start; top block: the top mark before it was taken
  uint64_t size;    // the rounded size; 0 = holds nothing
};

extern ScratchArea g_scratch;

void Hunk_ScratchInit();
void Hunk_ScratchPush(ScratchHandle* handle, size_t size);
void* Hunk_ScratchGetPointer(const ScratchHandle* handle);
void Hunk_ScratchPop(ScratchHandle* handle);
uint64_t Hunk_ScratchGetMark();
void Hunk_ScratchSetMark(uint64_t mark);
void Hunk_ScratchDecommit();
void Hunk_ScratchReset();
void Hunk_ScratchClear();
