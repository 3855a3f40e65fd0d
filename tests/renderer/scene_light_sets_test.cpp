// Light sets found through the hash for sorted and unsorted lists, and boxes against volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "renderer/scene/r_light_sets.h"
#include "scene_test_world.h"

namespace {

// Zero-initialises the record, so slots past count stay 0, and copies the lights in the order
// given. Nothing is sorted or bounds-checked here: callers pass ascending lists that fit the
// lights array.
LightSetRecord Rec(std::initializer_list<uint16_t> lights) {
  LightSetRecord r{};
  int i = 0;
  for (uint16_t l : lights) r.lights[i++] = l;
  r.count = static_cast<uint8_t>(lights.size());
  return r;
}

TEST(SceneLightSets, FoundForSortedAndUnsortedLists) {
  SceneTestWorld w(1, 1);
  // Record 0 is never a set; record 5 repeats record 2 and, inserted later, is found first.
  w.SetLightSets({Rec({1, 2, 3}), Rec({4}), Rec({1, 2, 3}), Rec({7, 9}), Rec({10, 20, 30, 40}), Rec({1, 2, 3}),
                  Rec({2, 3})},
                 500);
  // An expected record of 0 means no match. A list has to match in full: {1, 2} is only the start
  // of record 2, and {7, 9, 9} differs from record 3 by its repeated light.
  const struct {
    std::vector<uint16_t> lights;
    uint32_t record;
  } cases[] = {
      {{3, 1, 2}, 5}, {{1, 2, 3}, 5}, {{4}, 1},           {{9, 7}, 3},   {{40, 10, 30, 20}, 4},
      {{3, 2}, 6},    {{1, 2}, 0},    {{5, 4, 3, 2, 1}, 0}, {{}, 0},       {{7, 9, 9}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lights));
    EXPECT_EQ(R_FindLightSet(static_cast<int32_t>(c.lights.size()), c.lights.data()), c.record);
    // The second lookup gets ascending input, so a copy is sorted for it, while the first takes
    // the list in its written order. Both have to name the same record.
    std::vector<uint16_t> sorted = c.lights;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(R_FindSortedLightSet(static_cast<int32_t>(sorted.size()), sorted.data()), c.record);
  }
}

TEST(SceneLightSets, FirstLookupsOnSeveralWorkersBuildOnce) {
  SceneTestWorld w(1, 1);
  // Slot 0 is a zeroed filler, because index 0 stands for no match; real pairs start at 1.
  std::vector<LightSetRecord> records(1);
  // With b above a, each of the 40 x 39 / 2 = 780 pairs occurs once, so a pair can match just one
  // record index.
  for (uint16_t a = 0; a < 40; ++a)
    for (uint16_t b = static_cast<uint16_t>(a + 1); b < 40; ++b) records.push_back(Rec({a, b}));
  w.SetLightSets(records, 0);
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&records, &wrong, t] {
      // Worker t takes records 1 + t, 5 + t and so on, so the four share out 1 to 780 without
      // overlap. No lookup runs before they start, which lets the first ones coincide.
      for (uint32_t r = 1 + t; r < records.size(); r += 4) {
        // Reversed to descending order, so the lookup can't rely on its input being sorted.
        const uint16_t list[2] = {records[r].lights[1], records[r].lights[0]};
        if (R_FindLightSet(2, list) != r) ++wrong;
      }
    });
  }
  for (auto& th : workers) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SceneLightSets, SortTable) {
  const std::vector<std::vector<uint16_t>> cases = {
      {5}, {2, 1}, {3, 1, 2}, {1, 3, 2}, {4, 3, 2, 1}, {2, 4, 1, 3}, {9, 9, 1, 1}, {6, 5, 4, 3, 2, 1, 0}};
  // Lengths run from 1 to 7, and {9, 9, 1, 1} checks that repeated values are kept.
  for (const auto& in : cases) {
    std::vector<uint16_t> out(in.size());
    R_SortLightIndices(out.data(), static_cast<int32_t>(in.size()), in.data());
    std::vector<uint16_t> expected = in;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(out, expected);
  }
}

TEST(SceneLightSets, BoxAgainstLightVolumes) {
  // One volume: a box of half-extent 10 around (0, 0, 0) on every axis, relative to the light.
  LightVolume vol{};
  // Entries from 3 on are diagonal axes such as x + y, where two extents of 10 add up to 20.
  for (int a = 0; a < 9; ++a) vol.halfExtent[a] = a < 3 ? 10.0f : 20.0f;
  const LightVolumePlane slab = {{0, 0, 1}, 0, 2};  // |z| < 2 + the box's own reach
  LightVolume flat = vol;
  flat.planeCount = 1;
  flat.planes = &slab;
  const LightVolumes one = {1, &vol};
  const LightVolumes withPlane = {1, &flat};
  // Volumes are relative to this point: a box centred at x = 112 is tested at 12.
  const float origin[3] = {100, 0, 0};
  const struct {
    const LightVolumes* light;
    float centre[3];
    float half[3];
    bool misses;
  } cases[] = {
      {&one, {100, 0, 0}, {1, 1, 1}, false},
      {&one, {112, 0, 0}, {2, 1, 1}, true},      // touching on x: |12| >= 2 + 10
      {&one, {111.9f, 0, 0}, {2, 1, 1}, false},
      {&one, {100, 0, 30}, {1, 1, 1}, true},
      {&one, {108, 8, 0}, {1, 1, 1}, false},    // diagonal axis x+y: 16 < 2 + 20
      {&one, {109.5f, 9.5f, 0}, {1, 1, 1}, false},
      {&one, {111.5f, 10.5f, 0}, {1, 1, 1}, true},  // x alone separates
      {&withPlane, {100, 0, 4}, {1, 1, 1}, true},   // |4| >= 1 + 2
      {&withPlane, {100, 0, 2.5f}, {1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.centre[0]);
    EXPECT_EQ(R_BoxMissesLightVolumes(c.light, origin, c.centre, c.half), c.misses);
  }
  // A light without volumes never misses; with two volumes the box must miss both.
  const LightVolumes none = {0, nullptr};
  // So distant that a single volume would report a miss; the false below comes from the zero
  // count.
  const float far[3] = {1e6f, 0, 0}, h[3] = {1, 1, 1};
  EXPECT_FALSE(R_BoxMissesLightVolumes(&none, origin, far, h));
  LightVolume pair[2] = {vol, vol};
  // Moving the volume by 50 in x also shifts the diagonal centres that contain x; 7 and 8 stay 0.
  pair[1].centre[0] = 50;
  pair[1].centre[3] = 50;  // x + y
  pair[1].centre[4] = 50;  // x - y
  pair[1].centre[5] = 50;
  pair[1].centre[6] = 50;
  const LightVolumes both = {2, pair};
  // Relative x is 50: outside the first volume (50 >= 1 + 10) but at the centre of the second.
  const float atSecond[3] = {150, 0, 0};
  EXPECT_FALSE(R_BoxMissesLightVolumes(&both, origin, atSecond, h));
  // Relative x is 25, which is 25 from both centres and beyond the reach of 1 + 10.
  const float between[3] = {125, 0, 0};
  EXPECT_TRUE(R_BoxMissesLightVolumes(&both, origin, between, h));
}

}  // namespace
