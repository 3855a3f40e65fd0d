#pragma once
// The script memory tree: a fixed pool of 12-byte nodes handed out lock-free in naturally
// aligned power-of-two runs. Script string texts, vectors, saved thread stacks and script
// animation records live here; a block is named by its first node index or its address.
#include <cstdint>

constexpr int32_t MT_NODE_COUNT = 1 << 18;
constexpr int32_t MT_NODE_SIZE = 12;
constexpr int32_t MT_WORD_COUNT = MT_NODE_COUNT / 32;
constexpr int32_t MT_CLASS_COUNT = 19;     // hint slots; classes 0..14 occur
constexpr int32_t MT_LARGEST_CLASS = 14;
constexpr int32_t MT_MAX_ALLOC = 0x1FFFF;  // bytes; larger requests are fatal

struct MemoryTreeNode {
  uint8_t bytes[MT_NODE_SIZE];
};
static_assert(sizeof(MemoryTreeNode) == 12, "memory tree nodes are 12 bytes");

// Published by MT_Init; string headers are addressed as MT_NodeBase + id * 12.
extern uint8_t* MT_NodeBase;

void MT_Init();
void MT_ResetHints();
int32_t MT_GetSize(int32_t size);
uint32_t MT_AllocIndex(int32_t size, int32_t category);
void* MT_AllocBlock(int32_t size, int32_t category);
void MT_FreeIndex(uint32_t index, int32_t size);
void MT_FreeBlock(void* block, int32_t size);
bool MT_CanReuseBlock(int32_t allocatedSize, int32_t neededSize);
bool MT_OwnsPointer(const void* pointer);

// While a load of outside data (an archive from a peer) runs on this thread, running out of
// memory-tree nodes or script strings is a drop error of that load instead of the end of the
// process: nothing is changed by the failed allocation, so the load can release what it took.
class MT_RecoverableExhaustion {
 public:
  MT_RecoverableExhaustion();
  ~MT_RecoverableExhaustion();
  MT_RecoverableExhaustion(const MT_RecoverableExhaustion&) = delete;
  MT_RecoverableExhaustion& operator=(const MT_RecoverableExhaustion&) = delete;
};
bool MT_IsExhaustionRecoverable();
// Raises the drop error when exhaustion is recoverable on this thread, else ends the process;
// both with the given text.
[[noreturn]] void MT_ExhaustionError(const char* text);

// Inspection for tests and diagnostics.
bool MT_IsNodeFree(uint32_t index);
int32_t MT_GetHint(int32_t sizeClass);
uint32_t MT_GetSlack(int32_t sizeClass);
int32_t MT_CountFreeNodes();
