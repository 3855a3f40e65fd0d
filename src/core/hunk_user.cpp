// User hunks. Each block is its own reservation; only the pages in use are committed.
#include "core/hunk_user.h"

#include <cstring>

#include "core/error.h"
#include "core/hunk_pages.h"
#include "platform/vmem.h"

namespace {
// Commits just enough for the header, so its fields can be written, and leaves the payload pages
// to Hunk_UserAlloc. The caller fills in name, fixed and memoryType.
HunkUser* NewBlock(uint64_t blockSize) {
  auto* start = static_cast<uint8_t*>(Plat_ReserveMemory(blockSize));
  if (!start || !Plat_CommitMemory(start, sizeof(HunkUser))) Sys_OutOfMemoryError(2);
  auto* block = reinterpret_cast<HunkUser*>(start);
  block->current = block;
  block->next = nullptr;
  block->blockSize = blockSize;
  block->end = start + blockSize;
  block->pos = start + sizeof(HunkUser);
  return block;
}

// Commits the pages that [from, to) adds to a block whose bytes below from are committed.
void CommitBlockBytes(uint8_t* from, uint8_t* to) {
  // The page that holds the last used byte is already committed, so the range starts at the next
  // page boundary. With 4096-byte pages, growing from offset 100 to 5000 commits [4096, 8192), and
  // growing from 100 to 200 commits nothing.
  uintptr_t a = Hunk_PageUp(reinterpret_cast<uintptr_t>(from));
  uintptr_t b = Hunk_PageUp(reinterpret_cast<uintptr_t>(to));
  if (b > a && !Plat_CommitMemory(reinterpret_cast<void*>(a), b - a)) Sys_OutOfMemoryError(2);
}
}  // namespace

HunkUser* Hunk_UserCreate(size_t maxSize, const char* name, bool fixed, int32_t memoryType) {
  // A fixed arena gets the header on top of maxSize, while a growing one fits it inside. A maxSize
  // of 4096 leaves 4096 usable bytes in the first case and 4032 in the second.
  uint64_t blockSize = maxSize + (fixed ? sizeof(HunkUser) : 0);
  if (blockSize < sizeof(HunkUser)) blockSize = sizeof(HunkUser);
  HunkUser* head = NewBlock(blockSize);
  head->name = name;
  head->fixed = fixed ? 1 : 0;
  head->memoryType = memoryType;
  return head;
}

// Moves pos forward in the current block; when a growing arena's block is too full, it chains a
// new one and tries again, never returning to the old tail. The alignment must be a power of two,
// since it is used as a mask.
void* Hunk_UserAlloc(HunkUser* user, size_t size, size_t alignment) {
  if (alignment == 0) alignment = 1;
  for (;;) {
    HunkUser* block = user->current;
    uint8_t* start = reinterpret_cast<uint8_t*>(Hunk_AlignAddress(reinterpret_cast<uintptr_t>(block->pos), alignment));
    // Aligning can push start past end, so that is tested before the difference is turned into an
    // unsigned size.
    if (start <= block->end && size <= static_cast<size_t>(block->end - start)) {
      uint8_t* oldPos = block->pos;
      block->pos = start + size;
      CommitBlockBytes(oldPos, block->pos);
      return start;
    }
    if (user->fixed) {
      Com_RaiseError(ERR_FATAL, "Hunk_UserAlloc: out of memory for '%s'", user->name);
      return nullptr;
    }
    // A request that cannot fit even an empty block would chain blocks without end.
    uint64_t firstPayload = Hunk_AlignUp(sizeof(HunkUser), alignment);
    // With 1000-byte blocks and alignment 16 the payload starts at 64, so 936 bytes pass and 937
    // are refused.
    if (firstPayload > user->blockSize || size > user->blockSize - firstPayload) {
      Com_RaiseError(ERR_FATAL, "Hunk_UserAlloc: %i bytes is more than a block of '%s' holds (%i bytes)",
                     static_cast<int32_t>(size), user->name,
                     static_cast<int32_t>(user->blockSize - sizeof(HunkUser)));
      return nullptr;
    }
    HunkUser* added = NewBlock(user->blockSize);
    added->name = user->name;
    added->fixed = 0;
    added->memoryType = user->memoryType;
    block->next = added;
    user->current = added;
  }
}

void Hunk_UserReset(HunkUser* user) {
  HunkUser* block = user->next;
  while (block) {
    // The link lies inside the block, so it is read before the release.
    HunkUser* next = block->next;
    Plat_ReleaseMemory(block, block->blockSize);
    block = next;
  }
  user->current = user;
  user->next = nullptr;
  auto* head = reinterpret_cast<uint8_t*>(user);
  uint8_t* firstPage = head + PLAT_PAGE_SIZE;
  // Depends on the old pos, so it must come before pos moves back. CommitBlockBytes commits these
  // pages again when the arena regrows.
  uint8_t* usedEnd = reinterpret_cast<uint8_t*>(Hunk_PageUp(reinterpret_cast<uintptr_t>(user->pos)));
  if (usedEnd > firstPage) Plat_DecommitMemory(firstPage, static_cast<size_t>(usedEnd - firstPage));
  user->pos = head + sizeof(HunkUser);
  // The rest of the first page stays committed; clear it so the arena reads as fresh memory.
  uint8_t* pageEnd = user->end < firstPage ? user->end : firstPage;
  std::memset(user->pos, 0, static_cast<size_t>(pageEnd - user->pos));
}

void Hunk_UserDestroy(HunkUser* user) {
  // Last block first, then the head.
  while (user->next) {
    HunkUser* prev = user;
    HunkUser* last = user->next;
    while (last->next) {
      prev = last;
      last = last->next;
    }
    // Unlinking the tail is what lets the outer loop end.
    prev->next = nullptr;
    Plat_ReleaseMemory(last, last->blockSize);
  }
  Plat_ReleaseMemory(user, user->blockSize);
}
