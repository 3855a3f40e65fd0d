/*
 * Exercises the script allocator, which hands out blocks from one fixed pool of 12-byte nodes. A
 * request is rounded up to a size class c of 2^c nodes, and a block starts at a multiple of its
 * own node count. Blocks are named by node index or by pointer, and the caller passes the size
 * again when freeing. The tests go from class selection and failure texts to placement, the search
 * hint, a full pool and use from several threads. The tree is global state, so the fixture starts
 * it afresh for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/error_trap.h"
#include "core/threads.h"
#include "script/scr_memory_tree.h"
#include "script/scr_string.h"

namespace {

// The error trap is set up before the tree and taken down after it, so the tree is started and
// reset while fatal errors can still be caught.
class MemoryTree : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    MT_Init();
  }
  void TearDown() override {
    ScrStr_InitTable();  // leaves a clean tree and string table for the next test
    ErrorTrapFixture::TearDown();
  }
};

// A class c holds up to 12 * 2^c bytes, and the cases sit on both sides of those limits. 25 bytes
// need three nodes and so get four, class 2; 193 bytes need 17 and get 32, class 5. A request for
// 0 bytes still takes a whole node.
TEST_F(MemoryTree, SizeClassesByRequest) {
  struct Case {
    int32_t size;
    int32_t sizeClass;
  } cases[] = {{0, 0}, {1, 0}, {12, 0}, {13, 1}, {24, 1}, {25, 2}, {48, 2}, {49, 3}, {192, 4}, {193, 5}, {0x1FFFF, 14}};
  for (const Case& c : cases) EXPECT_EQ(MT_GetSize(c.size), c.sizeClass) << c.size;
}

// 0x1FFFF is the largest request served, so 0x20000 is the first to fail. A negative size fails in
// the same way instead of passing as a small one.
TEST_F(MemoryTree, RequestsPastTheLargestAreFatal) {
  EXPECT_EQ(QzTest_FatalMessage([] { MT_GetSize(0x20000); }),
            ERR_LITERAL "MT_GetSize: max allocation exceeded: failed allocation of 131072 bytes for script usage");
  EXPECT_EQ(QzTest_FatalMessage([] { MT_AllocIndex(-1, 7); }),
            ERR_LITERAL "MT_GetSize: max allocation exceeded: failed allocation of -1 bytes for script usage");
}

// On the server thread, where scripts run, the failure reads as the scripts' own.
std::atomic<bool> g_serverDone{false};
std::string g_serverMessage;
void ServerThreadAllocatesTooMuch(uint32_t) {
  g_serverMessage = QzTest_FatalMessage([] { MT_AllocIndex(0x20000, 7); });
  g_serverDone = true;
}

TEST_F(MemoryTree, ServerThreadFailureText) {
  ASSERT_TRUE(Sys_StartServerThread(ServerThreadAllocatesTooMuch));
  // Polls for at least five seconds in all, so a server thread that never reports fails the test
  // instead of hanging it.
  for (int32_t i = 0; i < 5000 && !g_serverDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_serverDone);
  EXPECT_EQ(g_serverMessage, "failed memory allocation for script usage");
}

// Block 0 of every class contains node 0, which is taken, so the first block handed out is block
// 1. Its index equals the node count of the class: 48 bytes take four nodes and start at 4.
TEST_F(MemoryTree, FirstBlocksOfAFreshTree) {
  struct Case {
    int32_t size;
    uint32_t index;
  } cases[] = {{12, 1}, {24, 2}, {48, 4}, {96, 8}, {192, 16}, {384, 32}, {0x1FFFF, 16384}};
  for (const Case& c : cases) {
    MT_Init();
    EXPECT_EQ(MT_AllocIndex(c.size, 7), c.index) << c.size;
  }
  // Node 0 never leaves the pool: it stands for "no block".
  MT_Init();
  EXPECT_FALSE(MT_IsNodeFree(0));
  EXPECT_EQ(MT_CountFreeNodes(), MT_NODE_COUNT - 1);
}

TEST_F(MemoryTree, BlocksStayAlignedToTheirClass) {
  uint32_t a = MT_AllocIndex(1, 7), b = MT_AllocIndex(1, 7), c = MT_AllocIndex(1, 7);
  ASSERT_EQ(a, 1u);
  ASSERT_EQ(b, 2u);
  ASSERT_EQ(c, 3u);
  // The size given on release only has to fall in the same class as the one allocated, since it
  // tells how many nodes go back.
  MT_FreeIndex(a, 1);
  MT_FreeIndex(b, 1);
  // Nodes 1 and 2 are free but straddle a pair boundary: the pair goes to 4.
  EXPECT_EQ(MT_AllocIndex(20, 7), 4u);
  EXPECT_EQ(MT_AllocIndex(12, 7), 1u);
  // 3000 bytes need 250 nodes and get 256, so that index must be a multiple of 256.
  for (int32_t size : {24, 48, 96, 192, 384, 768, 3000}) {
    uint32_t index = MT_AllocIndex(size, 7);
    EXPECT_EQ(index % (1u << MT_GetSize(size)), 0u) << size;
  }
}

// A 384-byte block fills 32 nodes, one word of the tree, so blocks[i] lies in word i + 1 and the
// last of the 25 leaves the hint at 25.
TEST_F(MemoryTree, ReleasesMoveTheSearchHintBackByTheSlackRule) {
  std::vector<uint32_t> blocks;
  for (int32_t i = 0; i < 25; ++i) blocks.push_back(MT_AllocIndex(384, 7));
  EXPECT_EQ(blocks.front(), 32u);  // word 0 holds node 0
  EXPECT_EQ(MT_GetHint(5), 25);
  MT_FreeIndex(blocks[21], 384);  // word 22, three below the hint
  EXPECT_EQ(MT_GetHint(5), 22);
  EXPECT_EQ(MT_GetSlack(5), 0u);
  MT_FreeIndex(blocks[1], 384);  // word 2, twenty below: only the slack grows
  EXPECT_EQ(MT_GetHint(5), 22);
  EXPECT_EQ(MT_GetSlack(5), 8u);
  // The search starts at the hint and so takes word 22, although word 2 is free as well. Once the
  // hints are reset it starts from 0 and finds word 2.
  EXPECT_EQ(MT_AllocIndex(384, 7), 22u * 32);
  MT_FreeIndex(blocks[24], 384);  // at or above the hint: nothing changes
  EXPECT_EQ(MT_GetHint(5), 22);
  EXPECT_EQ(MT_GetSlack(5), 8u);
  MT_ResetHints();
  EXPECT_EQ(MT_GetHint(5), 0);
  EXPECT_EQ(MT_AllocIndex(384, 7), 2u * 32);
}

TEST_F(MemoryTree, FullTreeIsFatalForThatClassOnly) {
  // The pool is 16 blocks of 16384 nodes. Block 0 is not whole because of node 0, which leaves 15
  // to hand out.
  for (int32_t i = 0; i < 15; ++i) MT_AllocIndex(0x1FFFF, 7);  // block 0 holds node 0
  EXPECT_EQ(QzTest_FatalMessage([] { MT_AllocIndex(0x1FFFF, 7); }),
            ERR_LITERAL "MT_AllocIndex: failed allocation of 131071 bytes for script usage");
  Com_ResetErrorStateForTest();
  EXPECT_EQ(MT_AllocIndex(12, 7), 1u);  // the first block's remaining nodes still serve
  // What is left is block 0 without node 0 and the node just allocated.
  EXPECT_EQ(MT_CountFreeNodes(), 16384 - 2);
}

TEST_F(MemoryTree, PointersAndReuse) {
  void* block = MT_AllocBlock(16, 2);
  EXPECT_TRUE(MT_OwnsPointer(block));
  EXPECT_TRUE(MT_OwnsPointer(MT_NodeBase + MT_NODE_COUNT * MT_NODE_SIZE - 1));
  EXPECT_FALSE(MT_OwnsPointer(MT_NodeBase + MT_NODE_COUNT * MT_NODE_SIZE));
  EXPECT_FALSE(MT_OwnsPointer(MT_NodeBase - 1));
  int local = 0;
  EXPECT_FALSE(MT_OwnsPointer(&local));
  MT_FreeBlock(block, 16);
  EXPECT_TRUE(MT_IsNodeFree(static_cast<uint32_t>((static_cast<uint8_t*>(block) - MT_NodeBase) / MT_NODE_SIZE)));
  // A block can be kept when the old and new sizes share a class: 24 and 13 are both class 1,
  // while 25 is class 2.
  EXPECT_TRUE(MT_CanReuseBlock(24, 13));
  EXPECT_FALSE(MT_CanReuseBlock(24, 25));
  EXPECT_TRUE(MT_CanReuseBlock(12, 1));
}

// Threads allocate and free blocks of every small and a few large classes at once; each
// block is stamped with its owner and checked before it goes back, so an overlap shows.
TEST_F(MemoryTree, ThreadsNeverShareABlock) {
  constexpr int32_t kThreads = 6;
  constexpr int32_t kRounds = 4000;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the elements are read after the joins, so no lock
  // is needed.
  std::vector<int32_t> faults(kThreads, 0);
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      const int32_t sizes[] = {4, 12, 20, 40, 90, 190, 380, 1500};
      struct Held {
        uint8_t* block;
        int32_t size;
      };
      std::vector<Held> held;
      uint32_t seed = 1234u + static_cast<uint32_t>(t);
      for (int32_t round = 0; round < kRounds; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so about ten rounds in sixteen allocate. A thread that
        // already holds 24 blocks frees one instead, and with nothing held a round meant for
        // freeing does nothing.
        if (held.size() < 24 && (seed >> 28) < 10) {
          int32_t size = sizes[(seed >> 8) % 8];
          auto* block = static_cast<uint8_t*>(MT_AllocBlock(size, 7));
          std::memset(block, t + 1, static_cast<size_t>(size));
          held.push_back({block, size});
        } else if (!held.empty()) {
          // Copied, not referenced, because the erase below moves the elements of the vector while
          // h is still in use.
          Held h = held[(seed >> 4) % held.size()];
          for (int32_t i = 0; i < h.size; ++i)
            if (h.block[i] != t + 1) ++faults[t];
          MT_FreeBlock(h.block, h.size);
          held.erase(std::find_if(held.begin(), held.end(), [&](const Held& x) { return x.block == h.block; }));
        }
      }
      for (const Held& h : held) MT_FreeBlock(h.block, h.size);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int32_t t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << t;
  // All blocks are back, so the count must match a fresh tree; a node lost or freed twice by
  // racing threads would change it.
  EXPECT_EQ(MT_CountFreeNodes(), MT_NODE_COUNT - 1);
}

}  // namespace
