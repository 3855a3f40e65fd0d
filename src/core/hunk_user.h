#pragma once
// User hunks: named arenas that grow block by block (the script system's program hunks).
#include <cstddef>
#include <cstdint>

// Header of every block; the head block's header stands for the whole arena.
struct HunkUser {
  HunkUser* current;  // head: the block allocations come from now; other blocks: itself
  HunkUser* next;     // next block of the chain, null for the last
  uint64_t blockSize; // bytes reserved per block, header included
  uint8_t* end;       // block start plus blockSize
  uint8_t* pos;       // next free byte of the block
  const char* name;   // kept by reference (a static literal)
  uint8_t fixed;      // 1: the arena never grows; a full arena is fatal
  int32_t memoryType; // stored only
  uint8_t reserved[8];
};
static_assert(sizeof(HunkUser) == 64, "user hunk header is 64 bytes");

HunkUser* Hunk_UserCreate(size_t maxSize, const char* name, bool fixed, int32_t memoryType);
void* Hunk_UserAlloc(HunkUser* user, size_t size, size_t alignment);
void Hunk_UserReset(HunkUser* user);
void Hunk_UserDestroy(HunkUser* user);
