// The surface-list merge with test cursors that record their draws, the split into pieces, the
// light-scissored merge and the draw-surface sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_merge.h"

namespace {

// A draw as the test cursors see it: the sub-list, the key, the technique type and the scissor.
struct Draw {
  int32_t sub;
  uint32_t key;
  int32_t technique;
  CodeRect scissor;
};
std::vector<Draw> g_draws;
const DeviceStateCache* g_state;

constexpr uint32_t kSizes[R_SUBLIST_COUNT] = {4, 4, 4, 4, 16, 16, 32, 232, 32, 4, 4};

// Every test entry is one batch whose key is its first 32-bit word.
template <int S>
uint64_t Key(const SubListBounds* b) {
  uint32_t k;
  std::memcpy(&k, b->next, 4);
  return k;
}
template <int S>
bool DrawOne(const BatchDrawArgs* args, SubListBounds* b) {
  g_draws.push_back({S, static_cast<uint32_t>(Key<S>(b)), args->techniqueType, g_state ? g_state->scissor : CodeRect{}});
  b->next += kSizes[S];
  return b->next < b->end;
}
template <int S>
bool SkipOne(SubListBounds* b) {
  b->next += kSizes[S];
  return b->next < b->end;
}
template <int... S>
struct OpsTable {
  SubListOps ops[R_SUBLIST_COUNT] = {{Key<S>, DrawOne<S>, SkipOne<S>}...};
};
const OpsTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10> kOps;

// A list's entries: per sub-list the keys of its batches.
struct TestList {
  std::vector<std::vector<uint8_t>> storage = std::vector<std::vector<uint8_t>>(R_SUBLIST_COUNT);
  SurfaceList list{};
  void Set(int32_t sub, std::vector<uint32_t> keys) {
    std::vector<uint8_t>& s = storage[sub];
    s.assign((keys.size() + 1) * kSizes[sub], 0);
    for (size_t i = 0; i < keys.size(); ++i) std::memcpy(&s[i * kSizes[sub]], &keys[i], 4);
    list.data[sub] = s.data();
    // The word lists count one terminator; the byte streams count bytes.
    if (sub == 0 || sub == 3)
      list.count[sub] = keys.empty() ? 0 : static_cast<uint32_t>(keys.size() + 1);
    else if (sub == 1 || sub == 2)
      list.count[sub] = static_cast<uint32_t>(keys.size() * 4);
    else
      list.count[sub] = static_cast<uint32_t>(keys.size());
  }
};

std::vector<std::pair<int32_t, uint32_t>> Order() {
  std::vector<std::pair<int32_t, uint32_t>> o;
  for (const Draw& d : g_draws) o.push_back({d.sub, d.key});
  return o;
}

class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    source_ = std::make_unique<CodeConstantSource>();
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    state_->depthRangeKind = 5;
    g_state = state_.get();
    g_draws.clear();
    R_SetTechniqueLightSets(sets_, 3, 20);  // ids 3 and up are lights 20 and up
  }
  void TearDown() override {
    R_SetTechniqueLightSets(nullptr, 0, 0);
    g_state = nullptr;
    fake_.Uninstall();
  }
  DrawContext Context() { return {source_.get(), state_.get()}; }
  FakeRenderDevice fake_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  LightSetRecord sets_[3] = {{{0, 0, 0, 0}, 0, 0}, {{1, 0, 0, 0}, 1, 0}, {{2, 0, 0, 0}, 1, 0}};
};

TEST_F(Merge, FullMergeDrawsInKeyOrderWithTiesByCursorId) {
  TestList t;
  t.Set(0, {1, 5, 9});
  t.Set(4, {2, 5, 6});
  t.Set(7, {5});
  t.Set(10, {0, 5});
  t.Set(3, {0});  // the light-list world runs are not merged here
  t.list.batch.techniqueType = 7;
  R_MergeFull(Context(), &t.list, kOps.ops);
  const std::vector<std::pair<int32_t, uint32_t>> expected = {{10, 0}, {0, 1}, {4, 2}, {0, 5}, {4, 5},
                                                              {7, 5},  {10, 5}, {4, 6}, {0, 9}};
  EXPECT_EQ(Order(), expected);
  for (const Draw& d : g_draws) EXPECT_EQ(d.technique, 7);
}

TEST_F(Merge, ACursorKeepsDrawingWhileItsKeysStayFirst) {
  TestList t;
  t.Set(1, {4, 4, 4, 8});
  t.Set(2, {4, 6});
  R_MergeThree(Context(), &t.list, kOps.ops);
  const std::vector<std::pair<int32_t, uint32_t>> expected = {{1, 4}, {1, 4}, {1, 4}, {2, 4}, {2, 6}, {1, 8}};
  EXPECT_EQ(Order(), expected);
}

TEST_F(Merge, AnEmptyListStillSetsItsLightSetAndEnds) {
  TestList t;
  t.list.batch.lightSetId = 2;
  source_->sceneFlag = 1;
  source_->flags = 1;
  R_MergeFull(Context(), &t.list, kOps.ops);
  EXPECT_TRUE(g_draws.empty());
  EXPECT_EQ(source_->lastLightSet, 2u);
  EXPECT_EQ(state_->depthRangeKind, 0);
  EXPECT_EQ(source_->flags & 1u, 0u);
}

TEST_F(Merge, DepthAndSequentialDraws) {
  TestList t;
  t.Set(0, {9, 1});
  t.Set(2, {5});
  t.Set(4, {3});
  t.Set(6, {2});
  t.list.batch.techniqueType = 7;
  R_MergeDepth(Context(), &t.list, 0, kOps.ops);
  EXPECT_EQ(Order(), (std::vector<std::pair<int32_t, uint32_t>>{{4, 3}, {2, 5}, {0, 9}, {0, 1}}));
  EXPECT_EQ(g_draws[0].technique, 0);
  struct Case {
    void (*draw)(DrawContext, const SurfaceList*, const SubListOpsTable);
    std::vector<std::pair<int32_t, uint32_t>> order;
  };
  const Case cases[] = {
      {R_DrawSequentialFull, {{0, 9}, {0, 1}, {2, 5}, {4, 3}, {6, 2}}},
      {R_DrawSequentialWorld, {{0, 9}, {0, 1}}},
      {R_DrawSequentialNonWorld, {{2, 5}, {4, 3}, {6, 2}}},
  };
  for (const Case& c : cases) {
    g_draws.clear();
    c.draw(Context(), &t.list, kOps.ops);
    EXPECT_EQ(Order(), c.order);
  }
}

TEST_F(Merge, SplitCutsEqualBatchCountsInMergeOrder) {
  struct Case {
    std::vector<uint32_t> runs, smodels, instanced;
    int32_t pieces;
    std::vector<std::vector<uint32_t>> keys;
  };
  const Case cases[] = {
      {{1, 4, 7}, {2, 5}, {3, 6}, 3, {{1, 2}, {3, 4}, {5, 6, 7}}},
      {{1}, {2}, {}, 3, {{}, {}, {1, 2}}},
      {{1, 2, 3}, {}, {}, 1, {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    TestList t;
    t.Set(0, c.runs);
    t.Set(1, c.smodels);
    t.Set(2, c.instanced);
    std::vector<SurfaceList> lists(static_cast<size_t>(c.pieces), t.list);
    const uint32_t batches = R_SplitSurfaceList(lists.data(), c.pieces, kOps.ops);
    EXPECT_EQ(batches, c.runs.size() + c.smodels.size() + c.instanced.size());
    for (int32_t k = 0; k < c.pieces; ++k) {
      g_draws.clear();
      R_MergeThree(Context(), &lists[static_cast<size_t>(k)], kOps.ops);
      std::vector<uint32_t> got;
      for (const Draw& d : g_draws) got.push_back(d.key);
      EXPECT_EQ(got, c.keys[static_cast<size_t>(k)]) << "piece " << k;
    }
  }
}

// A view looking along +x from the origin, 90 degrees wide, 640 x 480.
MergeView MakeView() {
  MergeView v{};
  v.scissor = {0, 0, 640, 480};
  v.viewport = {0, 0, 640, 480};
  v.axis[0][0] = 1, v.axis[1][1] = 1, v.axis[2][2] = 1;  // forward x, side y, up z
  const float s = std::sqrt(0.5f);
  // Side planes facing into the view: x-max, x-min, y-max, y-min bounds.
  const float planes[4][4] = {{s, s, 0, 0}, {s, -s, 0, 0}, {s, 0, -s, 0}, {s, 0, s, 0}};
  std::memcpy(v.sidePlanes, planes, sizeof planes);
  // Screen x grows with -y (side), screen y with z; w is the depth along x.
  v.projection[1][0] = -1.0f;
  v.projection[2][1] = 1.0f;
  v.projection[0][3] = 1.0f;
  return v;
}

TEST_F(Merge, LightScreenRectangles) {
  const MergeView v = MakeView();
  struct Case {
    float origin[3];
    float radius;
    bool whole;
  };
  const Case cases[] = {{{0, 0, 0}, 10, true}, {{5, 0, 0}, 5.5f, true}, {{100, -50, 0}, 10, false}};
  for (const Case& c : cases) {
    const CodeRect r = R_LightScreenRect(&v, c.origin, c.radius);
    const bool whole = r.x == 0 && r.y == 0 && r.width == 640 && r.height == 480;
    EXPECT_EQ(whole, c.whole) << c.origin[0];
    if (!c.whole) {
      // To the right of the centre (side -y), around the middle row.
      EXPECT_GT(r.x, 320);
      EXPECT_LT(r.x + r.width, 640);
      EXPECT_LT(r.y, 240);
      EXPECT_GT(r.y + r.height, 240);
    }
  }
}

TEST_F(Merge, LightListsDrawUnderTheirScissor) {
  MergeView v = MakeView();
  const float spheres[1][4] = {{100, -50, 0, 10}};
  v.lightSpheres = spheres;
  v.lightCount = 1;
  TestList light;
  light.Set(4, {3});
  light.list.batch.lightSetId = 3;  // past the stored sets: light 20 - 20 = 0
  R_SetTechniqueLightSets(sets_, 3, 0);
  v.lightLists[0] = &light.list;
  v.lightListCount = 1;
  TestList t;
  t.Set(0, {1, 5});
  t.Set(3, {2});
  t.list.batch.lightSetId = 1;
  state_->scissor = v.scissor;  // the recording set the view's scissor before
  R_MergeLightScissored(Context(), &v, &t.list, true, kOps.ops);
  ASSERT_EQ(g_draws.size(), 4u);
  EXPECT_EQ(Order(), (std::vector<std::pair<int32_t, uint32_t>>{{0, 1}, {3, 2}, {4, 3}, {0, 5}}));
  EXPECT_EQ(g_draws[0].scissor.width, 640);
  EXPECT_LT(g_draws[2].scissor.width, 640);  // the light's rectangle
  EXPECT_EQ(g_draws[3].scissor.width, 640);  // back to the view's
  EXPECT_EQ(source_->lastLightSet, 1u);
  // Without light lists the list draws alone.
  g_draws.clear();
  R_MergeLightScissored(Context(), &v, &t.list, false, kOps.ops);
  EXPECT_EQ(g_draws.size(), 3u);
}

TEST_F(Merge, DrawSurfaceSortAndBatchSkip) {
  std::mt19937 rng(7);
  for (uint32_t n : {0u, 1u, 5u, 8u, 9u, 40u, 1000u}) {
    std::vector<SceneDrawSurf> s(n);
    for (auto& e : s) e = {rng() % 5, rng() % 4};  // many equal entries
    std::vector<SceneDrawSurf> expected = s;
    std::sort(expected.begin(), expected.end(), [](const SceneDrawSurf& a, const SceneDrawSurf& b) {
      return a.data != b.data ? a.data < b.data : a.key < b.key;
    });
    R_SortDrawSurfs(s.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(s[i].data, expected[i].data) << n << " " << i;
      EXPECT_EQ(s[i].key, expected[i].key) << n << " " << i;
    }
  }
  // One batch: same draw data and the same key bits 24 and 30..63; low bits may differ.
  const SceneDrawSurf surfs[5] = {{0x40000001, 9}, {0x40000002, 9}, {0x41000001, 9}, {0x41000001, 8}, {0, 0}};
  SubListBounds b{reinterpret_cast<const uint8_t*>(surfs), reinterpret_cast<const uint8_t*>(surfs + 4)};
  EXPECT_TRUE(R_SkipDrawSurfBatch(&b));
  EXPECT_EQ(b.next, reinterpret_cast<const uint8_t*>(surfs + 2));
  EXPECT_TRUE(R_SkipDrawSurfBatch(&b));
  EXPECT_FALSE(R_SkipDrawSurfBatch(&b));
}

}  // namespace
