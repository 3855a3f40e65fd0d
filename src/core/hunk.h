#pragma once
// The hunk: 16 MB of address space reserved once and committed page by page. Permanent memory
// comes from the high end; temporary blocks sit above the low end in strict stack order, and
// temporary high memory sits below the permanent part and is cleared as a whole.
#include <cstddef>
#include <cstdint>

constexpr uint64_t HUNK_TOTAL_BYTES = 0x1000000;  // 16 MB
constexpr uint32_t HUNK_TEMP_MAGIC = 0x89537892;
constexpr uint32_t HUNK_TEMP_FREED_MAGIC = 0x89537893;
// Freeing a temporary block keeps this much committed above the low mark, so that the
// alloc/free rhythm of small blocks does not commit and decommit pages every time; larger
// spans go back at once, and the clears give back everything.
constexpr uint64_t HUNK_TEMP_KEEP_COMMITTED = 0x10000;

struct Hunk {
  uint8_t* base;
  uint64_t total;
  uint64_t lowPermanent;   // offset where permanent low memory ends
  uint64_t lowTemp;        // offset where temporary low memory ends
  uint64_t highPermanent;  // bytes of permanent high memory, counted from the top
  uint64_t highTemp;       // bytes of permanent plus temporary high memory, from the top
  uint64_t lowCommitted;   // pages from base up to here are committed for the low end
};

// In front of every temporary low block.
struct HunkTempHeader {
  uint64_t size;       // whole span added to lowTemp: padding, this header and the caller's bytes
  uint32_t magic;      // HUNK_TEMP_MAGIC while allocated, HUNK_TEMP_FREED_MAGIC once freed
  uint32_t reserved0;
  uint64_t userBytes;  // the caller's size: tells whether a freed block is the newest one
  uint64_t reserved1;
};
static_assert(sizeof(HunkTempHeader) == 32, "temporary block header is 32 bytes");

extern Hunk g_hunk;

void Hunk_Init();
void* Hunk_AllocAlign(size_t size, size_t alignment);
void* Hunk_AllocDefault(size_t size);
void* Hunk_AllocateTempMemory(size_t size);
void Hunk_FreeTempMemory(void* address);
void* Hunk_AllocateTempMemoryHigh(size_t size);
void Hunk_ClearTempMemory();
void Hunk_ClearTempMemoryHigh();
// Gives back the pages the temporary areas keep committed above their marks.
void Hunk_ResetTempAreas();
void Hunk_ClearToMarkLow(uint64_t mark);
void Hunk_Clear();
bool Hunk_CheckTempMemoryFits(size_t size);
