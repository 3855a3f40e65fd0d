// Draw ordering: the effects from the farthest to the nearest with siblings by sort key, and
// new sprites inserted by sort order and distance.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_sort.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

class FxSortTest : public testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystemForTest(0);
    system_ = FX_GetSystem(0);
    system_->spawnCamera.valid = 1;
  }
  void TearDown() override { FX_ShutdownSystemForTest(0); }
  // An effect at x, kept alive by its looping reference.
  uint32_t Effect(float x, const FxEffectDef* def, int32_t parent = -1) {
    const float origin[3] = {x, 0, 0};
    Axis3 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FX_QueueOneShotEffect(system_, parent, def, 0, origin, axis);
    FX_LockWrite(system_->lock);
    FX_ProcessSpawnRequests(system_, nullptr, 0);
    FX_UnlockWrite(system_->lock);
    return system_->ring[system_->nextAlloc - 1];
  }
  std::vector<uint32_t> Ring() {
    std::vector<uint32_t> out;
    for (int32_t i = system_->firstActive; i < system_->lastActive; ++i) out.push_back(system_->ring[i]);
    return out;
  }
  FxSystem* system_ = nullptr;
};

TEST_F(FxSortTest, EffectsRunFromTheFarthestAndSiblingsByTheirKey) {
  TestEffectDef plain({0}, 1, 1000);
  const uint32_t near = Effect(10, &plain.def), far = Effect(100, &plain.def);
  const uint32_t parent = Effect(-70, &plain.def);
  const uint32_t a = Effect(50, &plain.def, static_cast<int32_t>(parent));
  const uint32_t b = Effect(-50, &plain.def, static_cast<int32_t>(parent));
  // Keys as run elements give them.
  system_->effects[a].sortKey = 3;
  system_->effects[b].sortKey = 1;
  const uint32_t u1 = Effect(-30, &plain.def), u2 = Effect(30, &plain.def);  // unrelated, the same distance
  FX_SortEffects(system_);
  EXPECT_EQ(Ring(), (std::vector<uint32_t>{far, parent, b, a, u1, u2, near}));
  FX_SortEffects(system_);  // sorted already: nothing moves
  EXPECT_EQ(Ring(), (std::vector<uint32_t>{far, parent, b, a, u1, u2, near}));
}

TEST_F(FxSortTest, NewSpritesGoInBySortOrderThenFarthestFirst) {
  TestEffectDef def({0, 0, 0, 0}, 0, 0);
  const float xs[] = {100, 50, 200, 10};
  const uint8_t orders[] = {0, 2, 2, 3};
  for (int i = 0; i < 4; ++i) {
    def.elems[i].spawn[0] = 1;
    def.elems[i].lifeSpanMsec = {1000, 0};
    def.elems[i].sortOrder = orders[i];
    def.elems[i].visualCount = 1;
  }
  const uint32_t h = Effect(0, &def.def);
  FxEffect* e = &system_->effects[h];
  // Spawned at the frame origin: place them by hand, then sort them as new.
  std::vector<uint32_t> elems;
  for (uint32_t x = e->elemLists[0]; x != FX_HANDLE_NONE; x = system_->next[x]) elems.push_back(x);
  ASSERT_EQ(elems.size(), 4u);
  for (uint32_t x : elems) system_->elems[x].origin[0] = xs[system_->elems[x].defIndexAndFlags & 0x3f];
  e->sortMark = FX_HANDLE_NONE;
  FX_SortNewElems(system_, e);
  std::vector<int> order;
  for (uint32_t x = e->elemLists[0]; x != FX_HANDLE_NONE; x = system_->next[x]) {
    order.push_back(system_->elems[x].defIndexAndFlags & 0x3f);
    if (system_->next[x] != FX_HANDLE_NONE) {
      EXPECT_EQ(system_->prev[system_->next[x]], x);
    }
  }
  // Sort order 0 first; of the two with order 2 the farther (200) before the nearer (50).
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(e->sortMark, e->elemLists[0]);
  EXPECT_EQ(system_->prev[e->elemLists[0]], FX_HANDLE_NONE);
}

}  // namespace
