// Skinning-cache, motion-blur and scene-pool reservations, alone and from racing threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_pools.h"

namespace {

// Records back to back: a hidden one, a skinned one from vertex 0, a rigid one with two bones
// and a skinned one from vertex 10.
struct Records {
  // 4 + 48 + 116 + 48 = 216 bytes, which puts the records at 0, 4, 52 and 168. The constants below
  // must change with these sizes.
  uint8_t bytes[4 + 48 + 116 + 48]{};
  static constexpr uint32_t kCount = 4;
  static constexpr uint32_t kRigidAt = 52, kSecondSkinnedAt = 168;
  Records() {
    // The first word of a record is a kind when negative and the first vertex of a skinned record
    // when 0 or more.
    Put32(0, -3);
    Put32(4, 0);
    Put32(kRigidAt, -5);
    Put32(kSecondSkinnedAt, 10);
    // The 16 bits at +4 are a byte offset into the payload until R_CopyToScenePool turns them into
    // a pool position. The hidden record has no such field, being 4 bytes long, so it is left out.
    for (uint32_t at : {4u + 4, kRigidAt + 4, kSecondSkinnedAt + 4}) Put16(at, 8);
    // The 16 bits at +6 of a skinned record hold its motion-blur entry.
    Put16(4 + 6, R_NO_ENTRY);
    Put16(kSecondSkinnedAt + 6, R_NO_ENTRY);
  }
  void Put32(uint32_t at, int32_t v) { std::memcpy(bytes + at, &v, 4); }
  void Put16(uint32_t at, uint16_t v) { std::memcpy(bytes + at, &v, 2); }
  int32_t Get32(uint32_t at) const {
    int32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  uint16_t Get16(uint32_t at) const {
    uint16_t v;
    std::memcpy(&v, bytes + at, 2);
    return v;
  }
};

class ScenePools : public ::testing::Test {
 protected:
  void SetUp() override { R_ResetSceneWarningCounts(); }
};

// A hidden record is its header alone. -4 takes 84 bytes, and the second bone of -5 adds 32 for
// 116. Skinned records have one size, whatever their first vertex.
TEST_F(ScenePools, RecordSizes) {
  EXPECT_EQ(R_SurfRecordSize(-3), 4u);
  EXPECT_EQ(R_SurfRecordSize(-4), 84u);
  EXPECT_EQ(R_SurfRecordSize(-5), 116u);
  EXPECT_EQ(R_SurfRecordSize(0), 48u);
  EXPECT_EQ(R_SurfRecordSize(1000), 48u);
}

TEST_F(ScenePools, SkinnedVertsAndMotionBlurAcrossFrames) {
  SkinningCache cache;
  cache.exists = true;
  cache.usedBytes = 64;
  // After the 64 bytes in use there is room for exactly two reservations of 20 vertices at 32
  // bytes, 1344 bytes in all.
  cache.capacityBytes = 64 + 32 * 20 + 32 * 20;
  cache.frame = 5;
  uint8_t blurData[64]{};
  MotionBlurBuffer blur;
  blur.data = blurData;
  blur.usedBytes = 0;
  blur.capacityBytes = sizeof blurData;
  ModelCacheRecord model{0, 0, 0};

  Records a;
  ASSERT_TRUE(R_ReserveSkinnedVerts(&cache, &blur, a.bytes, Records::kCount, 20, &model, true));
  // The first vertex is replaced in place by a byte offset into the cache: vertex 0 gives 64 and
  // vertex 10 gives 64 + 320 = 384. Negative headers are left alone.
  EXPECT_EQ(a.Get32(4), 64);
  EXPECT_EQ(a.Get32(Records::kSecondSkinnedAt), 64 + 32 * 10);
  EXPECT_EQ(a.Get32(0), -3);
  EXPECT_EQ(a.Get32(Records::kRigidAt), -5);
  EXPECT_EQ(a.Get16(4 + 6), R_NO_ENTRY);  // no previous frame
  // The model's record remembers where its vertices went and in which frame; the next frame's call
  // finds the previous places through it.
  EXPECT_EQ(model.offset, 64u);
  EXPECT_EQ(model.frame, 5u);

  // The next frame with the same count: entries point at last frame's places.
  cache.frame = 6;
  // Fresh records are needed, because the first call overwrote the vertex numbers in `a`.
  Records b;
  ASSERT_TRUE(R_ReserveSkinnedVerts(&cache, &blur, b.bytes, Records::kCount, 20, &model, true));
  EXPECT_EQ(b.Get32(4), 64 + 640);
  // An entry is a byte offset into the blur buffer, and the four bytes there hold last frame's
  // cache offset.
  const uint16_t e0 = b.Get16(4 + 6), e1 = b.Get16(Records::kSecondSkinnedAt + 6);
  ASSERT_NE(e0, R_NO_ENTRY);
  ASSERT_NE(e1, R_NO_ENTRY);
  uint32_t v0, v1;
  std::memcpy(&v0, blurData + e0, 4);
  std::memcpy(&v1, blurData + e1, 4);
  EXPECT_EQ(v0, 64u);
  EXPECT_EQ(v1, 64u + 320u);

  // A changed count, or a skipped frame, gets none; the cache is full now anyway.
  cache.usedBytes = 0;
  cache.frame = 7;
  Records c;
  // 19 vertices against 20 in frame 6: no previous places, although the frames follow each other.
  ASSERT_TRUE(R_ReserveSkinnedVerts(&cache, &blur, c.bytes, Records::kCount, 19, &model, true));
  EXPECT_EQ(c.Get16(4 + 6), R_NO_ENTRY);
  // Frame 8 is left out. The count of 19 matches this time, so the gap alone is the reason.
  cache.frame = 9;
  Records d;
  ASSERT_TRUE(R_ReserveSkinnedVerts(&cache, &blur, d.bytes, Records::kCount, 19, &model, true));
  EXPECT_EQ(d.Get16(4 + 6), R_NO_ENTRY);
  cache.exists = false;
  EXPECT_FALSE(R_ReserveSkinnedVerts(&cache, &blur, d.bytes, Records::kCount, 1, &model, true));
  // A cache that does not exist refuses without a warning, unlike a full one.
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SKINNED_CACHE), 0u);
}

TEST_F(ScenePools, SkinnedCacheEdgeAndStickyOverflow) {
  SkinningCache cache;
  cache.exists = true;
  cache.usedBytes = 0;
  cache.capacityBytes = 32 * 10;
  cache.frame = 1;
  ModelCacheRecord model{};
  Records r;
  EXPECT_TRUE(R_ReserveSkinnedVerts(&cache, nullptr, r.bytes, 0, 9, &model, false));
  EXPECT_TRUE(R_ReserveSkinnedVerts(&cache, nullptr, r.bytes, 0, 1, &model, false));  // ends at capacity
  EXPECT_FALSE(R_ReserveSkinnedVerts(&cache, nullptr, r.bytes, 0, 1, &model, false));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SKINNED_CACHE), 1u);
  // The failed request still added its 32 bytes, and 352 stays above the capacity of 320. That is
  // why even a request for no vertices fails afterwards.
  EXPECT_EQ(cache.usedBytes.load(), 32u * 11);
  EXPECT_FALSE(R_ReserveSkinnedVerts(&cache, nullptr, r.bytes, 0, 0, &model, false));
}

TEST_F(ScenePools, MotionBlurEntries) {
  // Room for three 4-byte entries.
  uint8_t data[12]{};
  MotionBlurBuffer blur;
  blur.data = data;
  blur.usedBytes = 0;
  blur.capacityBytes = sizeof data;
  const uint16_t e = R_AddMotionBlurEntry(&blur, R_NO_ENTRY, 11, 0);
  EXPECT_EQ(e, 0);
  // With an existing entry the value goes to e + 4 * 2 = 8 and nothing is reserved. The next new
  // entry therefore lands at 4, and the one after it at 8, where 44 replaces the 22.
  EXPECT_EQ(R_AddMotionBlurEntry(&blur, e, 22, 2), e);
  uint32_t v;
  std::memcpy(&v, data + 8, 4);
  EXPECT_EQ(v, 22u);
  EXPECT_EQ(R_AddMotionBlurEntry(&blur, R_NO_ENTRY, 33, 0), 4);
  EXPECT_EQ(R_AddMotionBlurEntry(&blur, R_NO_ENTRY, 44, 0), 8);
  EXPECT_EQ(R_AddMotionBlurEntry(&blur, R_NO_ENTRY, 55, 0), R_NO_ENTRY);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_MOTION_BLUR_BUFFER), 1u);
  // An index past the buffer writes nothing.
  EXPECT_EQ(R_AddMotionBlurEntry(&blur, 8, 66, 5), 8);
  std::memcpy(&v, data + 8, 4);
  EXPECT_EQ(v, 44u);
}

TEST_F(ScenePools, ScenePoolCopyAndReserve) {
  auto pool = std::make_unique<ScenePool>();
  pool->usedBytes = 0;
  // Puts the payload at byte 100 instead of 0, so that the base shows in the references.
  EXPECT_EQ(R_ReserveScenePool(pool.get(), 100), 0);
  Records r;
  const uint8_t payload[28] = {1, 2, 3};
  ASSERT_TRUE(R_CopyToScenePool(pool.get(), r.bytes, Records::kCount, payload, sizeof payload));
  EXPECT_EQ(pool->data[100], 1);
  EXPECT_EQ(pool->data[102], 3);
  // The offset 8 inside the payload becomes a position in 4-byte words from the pool's start: 108
  // / 4 = 27.
  EXPECT_EQ(r.Get16(4 + 4), (100 + 8) / 4);
  EXPECT_EQ(r.Get16(Records::kRigidAt + 4), (100 + 8) / 4);
  // Exactly to the end succeeds; one byte more fails and clears the references.
  EXPECT_EQ(R_ReserveScenePool(pool.get(), R_SCENE_POOL_BYTES - 128), 128);
  Records full;
  EXPECT_FALSE(R_CopyToScenePool(pool.get(), full.bytes, Records::kCount, payload, 1));
  EXPECT_EQ(full.Get16(4 + 4), R_NO_ENTRY);
  EXPECT_EQ(full.Get16(Records::kRigidAt + 4), R_NO_ENTRY);
  EXPECT_EQ(full.Get16(Records::kSecondSkinnedAt + 4), R_NO_ENTRY);
  // An overflow lasts here as well: a request for 0 bytes gets -1 and counts as the second
  // warning.
  EXPECT_EQ(R_ReserveScenePool(pool.get(), 0), -1);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_POOL), 2u);
}

TEST_F(ScenePools, RacingReservationsNeverOverlap) {
  constexpr int kThreads = 8, kEach = 200;
  auto pool = std::make_unique<ScenePool>();
  pool->usedBytes = 0;
  SkinningCache cache;
  cache.exists = true;
  cache.usedBytes = 0;
  // Room for 1000 reservations of 4 vertices, against 1600 requests.
  cache.capacityBytes = 32 * 4 * 1000;
  cache.frame = 1;
  // Sized before the threads start, so each thread appends to its own inner vector and no lock is
  // needed.
  std::vector<std::vector<int32_t>> offsets(kThreads);
  std::vector<std::vector<uint32_t>> cacheOffsets(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        offsets[t].push_back(R_ReserveScenePool(pool.get(), 48));
        ModelCacheRecord model{};
        if (R_ReserveSkinnedVerts(&cache, nullptr, nullptr, 0, 4, &model, false)) cacheOffsets[t].push_back(model.offset);
      }
    });
  // The results are read after the join, when no thread can still be appending.
  for (auto& th : threads) th.join();
  std::set<int32_t> granted;
  uint32_t refused = 0;
  for (auto& v : offsets)
    for (int32_t o : v) {
      if (o < 0) {
        ++refused;
        continue;
      }
      // Requests have one size and start from 0, so grants are multiples of 48, and distinct
      // multiples cannot overlap.
      EXPECT_EQ(o % 48, 0);
      EXPECT_LE(o + 48, static_cast<int32_t>(R_SCENE_POOL_BYTES));
      EXPECT_TRUE(granted.insert(o).second);
    }
  EXPECT_EQ(granted.size(), R_SCENE_POOL_BYTES / 48);
  // Holds as long as the pool has room for no more than the 1600 records asked for; a larger pool
  // needs more requests here.
  EXPECT_EQ(refused, kThreads * kEach - R_SCENE_POOL_BYTES / 48);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_POOL), refused);
  std::set<uint32_t> cacheGranted;
  for (auto& v : cacheOffsets)
    for (uint32_t o : v) EXPECT_TRUE(cacheGranted.insert(o).second);
  EXPECT_EQ(cacheGranted.size(), 1000u);
  // 1600 - 1000 = 600 refusals, each with its own warning even when threads fail together.
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SKINNED_CACHE), kThreads * kEach - 1000u);
}

}  // namespace
