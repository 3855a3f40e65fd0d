// The two-ended arena allocator: best fit, splitting, coalescing, frontiers and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/arena.h"

namespace {
class ArenaTest : public ::testing::Test {
 protected:
  static constexpr size_t kRegionBytes = 4096;
  void SetUp() override {
    ArenaRegion_Init(&region, storage, kRegionBytes);
    Arena_Init(&up, &region, 1);
  }
  uint64_t UpOffset() const { return static_cast<uint64_t>(up.frontier - storage); }
  uint64_t DownOffset() const { return static_cast<uint64_t>(down.frontier - storage); }

  alignas(64) uint8_t storage[kRegionBytes];
  ArenaRegion region;
  Arena up;
  Arena down;
};

TEST_F(ArenaTest, FirstAllocationTakesTheRoundedSizeAndAHeader) {
  void* p = Arena_Alloc(&up, 10, 4, 0);
  EXPECT_EQ(p, storage + 24);
  EXPECT_EQ(UpOffset(), 12u + 24u);
  EXPECT_EQ(up.usedBlocks, 1u);
  EXPECT_EQ(up.usedBytes, 36u);
  EXPECT_EQ(up.peakUsedBytes, 36u);
  EXPECT_EQ(up.minHeadroom, kRegionBytes - 36);
}

TEST_F(ArenaTest, AllocateAndReleaseLeavesTheArenaAsItWas) {
  for (size_t alignment : {1, 4, 16, 64, 256}) {
    void* p = Arena_Alloc(&up, 100, alignment, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
    std::memset(p, 0xAB, 100);
    Arena_Free(p);
    EXPECT_EQ(up.frontier, storage) << alignment;
    EXPECT_EQ(up.usedBlocks, 0u);
    EXPECT_EQ(up.freeBlocks, 0u);
    EXPECT_EQ(up.usedBytes, 0u);
    EXPECT_EQ(up.freeBytes, 0u);
    EXPECT_EQ(up.freeList, nullptr);
  }
}

TEST_F(ArenaTest, ThreeNeighboursCoalesceInAnyReleaseOrder) {
  int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (auto& order : orders) {
    SetUp();
    void* blocks[3];
    for (void*& b : blocks) b = Arena_Alloc(&up, 40, 4, 0);
    void* guard = Arena_Alloc(&up, 8, 4, 0);  // keeps the three off the frontier
    for (int i : order) Arena_Free(blocks[i]);
    EXPECT_EQ(up.freeBlocks, 1u);
    EXPECT_EQ(up.freeList, storage);
    EXPECT_EQ(up.freeBytes, 3u * (40 + 24));
    EXPECT_EQ(up.usedBlocks, 1u);
    // Releasing the guard now pulls the frontier back over everything.
    Arena_Free(guard);
    EXPECT_EQ(up.frontier, storage);
    EXPECT_EQ(up.freeBlocks, 0u);
    EXPECT_EQ(up.freeBytes, 0u);
  }
}

TEST_F(ArenaTest, BestFitReusesAndSplits) {
  void* big = Arena_Alloc(&up, 400, 4, 0);
  void* sep1 = Arena_Alloc(&up, 4, 4, 0);
  void* small = Arena_Alloc(&up, 100, 4, 0);
  void* sep2 = Arena_Alloc(&up, 4, 4, 0);
  Arena_Free(big);
  Arena_Free(small);
  EXPECT_EQ(up.freeBlocks, 2u);
  uint8_t* frontier = up.frontier;
  // 60 bytes fit both; the smaller block wins and is split.
  void* p = Arena_Alloc(&up, 60, 4, 0);
  EXPECT_EQ(p, small);
  EXPECT_EQ(up.frontier, frontier);
  EXPECT_EQ(up.freeBlocks, 2u);  // the rest of the split block stays free
  EXPECT_EQ(up.freeBytes, (400u + 24) + (100u - 60 - 24 + 24));
  // A block that leaves no room for a header after the request is used whole.
  void* q = Arena_Alloc(&up, 4, 4, 0);
  EXPECT_EQ(static_cast<uint8_t*>(q), static_cast<uint8_t*>(small) + 60 + 24);
  EXPECT_EQ(up.freeBlocks, 1u);
  // 300 bytes only fit the big block.
  EXPECT_EQ(Arena_Alloc(&up, 300, 4, 0), big);
  (void)sep1;
  (void)sep2;
}

TEST_F(ArenaTest, RequestThatFitsNowhereChangesNothing) {
  void* p = Arena_Alloc(&up, 1000, 4, 0);
  uint8_t* frontier = up.frontier;
  uint64_t used = up.usedBytes;
  EXPECT_EQ(Arena_Alloc(&up, kRegionBytes, 4, 0), nullptr);
  EXPECT_EQ(Arena_Alloc(&up, kRegionBytes - 1000 - 24 - 24 + 1, 4, 0), nullptr);
  EXPECT_EQ(up.frontier, frontier);
  EXPECT_EQ(up.usedBytes, used);
  EXPECT_EQ(up.usedBlocks, 1u);
  EXPECT_NE(Arena_Alloc(&up, kRegionBytes - 1000 - 24 - 24, 4, 0), nullptr);  // exactly the rest
  EXPECT_EQ(up.frontier, region.end);
  Arena_Free(p);
}

TEST_F(ArenaTest, TwoArenasMeetInTheMiddle) {
  Arena_Init(&down, &region, -1);
  EXPECT_EQ(down.frontier, region.end);
  void* d = Arena_Alloc(&down, 100, 64, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 64, 0u);
  EXPECT_LE(static_cast<uint8_t*>(d) + 100, region.end);
  EXPECT_EQ(static_cast<uint8_t*>(d) - 24, down.frontier);

  std::vector<void*> ups;
  while (void* p = Arena_Alloc(&up, 200, 4, 0)) ups.push_back(p);
  EXPECT_LE(up.frontier, down.frontier);
  EXPECT_LT(static_cast<uint64_t>(down.frontier - up.frontier), 224u);
  // The downward arena cannot carve past the upward frontier either.
  EXPECT_EQ(Arena_Alloc(&down, 224, 4, 0), nullptr);
  EXPECT_EQ(up.minHeadroom, static_cast<uint64_t>(down.frontier - up.frontier));

  // Releasing the downward block moves its frontier back to the region end.
  Arena_Free(d);
  EXPECT_EQ(down.frontier, region.end);
  EXPECT_EQ(down.usedBlocks, 0u);
  EXPECT_NE(Arena_Alloc(&up, 100, 4, 0), nullptr);
  for (void* p : ups) Arena_Free(p);
}

TEST_F(ArenaTest, DownwardBlocksCoalesceAndRetreat) {
  Arena_Init(&down, &region, -1);
  void* a = Arena_Alloc(&down, 40, 4, 0);
  void* b = Arena_Alloc(&down, 40, 4, 0);
  void* c = Arena_Alloc(&down, 40, 4, 0);
  EXPECT_LT(c, b);
  Arena_Free(b);
  Arena_Free(a);
  EXPECT_EQ(down.freeBlocks, 1u);
  Arena_Free(c);  // the lowest block: the frontier retreats over all three
  EXPECT_EQ(down.frontier, region.end);
  EXPECT_EQ(down.freeBlocks, 0u);
  EXPECT_EQ(down.usedBytes, 0u);
  EXPECT_EQ(down.peakUsedBytes, 3u * 64);
}

TEST_F(ArenaTest, ReallocKeepsTheSmallerContent) {
  auto* p = static_cast<uint8_t*>(Arena_Realloc(&up, nullptr, 16, 4, 0));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Arena_Realloc(&up, p, 16, 4, 0), p);  // same size: unchanged
  auto* q = static_cast<uint8_t*>(Arena_Realloc(&up, p, 64, 4, 0));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(q[i], i);
  auto* r = static_cast<uint8_t*>(Arena_Realloc(&up, q, 8, 4, 0));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(r[i], i);
  // A failed reallocation keeps the old block.
  EXPECT_EQ(Arena_Realloc(&up, r, kRegionBytes, 4, 0), nullptr);
  EXPECT_EQ(r[7], 7);
  EXPECT_EQ(up.usedBlocks, 1u);
}
}  // namespace
