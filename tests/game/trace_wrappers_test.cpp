// The game's trace wrappers over the server world: the pass rules, world blocks and sight.
#include <gtest/gtest.h>

#include <cstring>

#include "collision/cm_test_support.h"
#include "collision/cm_world_sectors.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"

namespace {

// Backing store for the server world, registered in SetUp with its element size as the stride. It
// has static lifetime, so whatever one test leaves here would reach the next unless it is cleared.
WorldEntity g_ents[64];

// Fixture with one wall and boxes added by Place. Rays run along +x at y 0, z 30, so an expected
// fraction is the distance to the near face of the first solid met, divided by the ray's length.
class GameTraces : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // A wall at x 300..310 across the line y = 0.
    Install("name maps/mp/traces.d3dbsp\nworld -2048 -2048 -512 2048 2048 512\nmaterial wall 0 1\n"
            "box 300 -100 0 310 100 200 mat wall\n");
    // The sectors are emptied before the entities are zeroed, because the memset wipes an entity's
    // own link state and nothing else. Zeroing also leaves every owner field at 0, which in
    // Place's encoding means no owner.
    CM_ClearWorldSectors();
    std::memset(g_ents, 0, sizeof(g_ents));
    for (int32_t i = 0; i < 64; ++i) g_ents[i].number = i;
    SV_RegisterGameArrays(g_ents, 64, sizeof(WorldEntity), nullptr, 0);
  }
  // Entities are unlinked while the array is still registered. The loop asks for the linked flag
  // first, since a test places only a few of the 64.
  void TearDown() override {
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    MapFixture::TearDown();
  }
  // The box is given as centre and half size: 15 to either side in x and y, and z from 0 to 70, so
  // a ray at z 30 meets it. A box placed at x 100 therefore starts at x 85. Contents 1 matches the
  // mask 1 that the tests trace with.
  static void Place(int32_t n, float x, int32_t owner = -1) {
    WorldEntity* e = &g_ents[n];
    e->shape = WORLD_SHAPE_BOX;
    e->box = Bounds{{0, 0, 35}, {15, 15, 35}};
    e->contents = 1;
    e->origin[0] = x;
    // The owner is stored plus one so that 0 can mean none: the default -1 becomes 0 and owner 10
    // becomes 11. The cast to 16 bits comes after the addition.
    e->owner = static_cast<uint16_t>(owner + 1);
    SV_LinkWorldEntity(e);
  }
};

// Entity 10 stands behind the start and can't be hit itself. What changes between the cases is
// whether entity 11, which it owns, stops the ray.
TEST_F(GameTraces, TheTraceSkipsThePassEntityAndWhatItOwns) {
  Place(10, -100);
  Place(11, 100, 10);  // owned by 10
  Place(12, 200);
  struct Case {
    const char* what;
    int32_t pass;
    float fraction;
  };
  const float start[3] = {0, 0, 30}, end[3] = {250, 0, 30};
  // Entity 11 has its near face at x 85, giving 85 / 250 = 0.34. When it is passed, the ray runs
  // on to entity 12 at x 185, giving 0.74. The gap is far wider than the tolerance of 0.01.
  const Case cases[] = {
      {"no pass entity: the first entity stops it", WORLD_NO_ENTITY, (100.0f - 15.0f) / 250.0f},
      {"the owner passes its own entity", 10, (200.0f - 15.0f) / 250.0f},
      {"the owned entity passes itself", 11, (200.0f - 15.0f) / 250.0f},
  };
  for (const Case& c : cases) {
    TraceResult r;
    G_TraceWorld(&r, start, end, &cmtest::kPoint, c.pass, 1);
    EXPECT_NEAR(r.fraction, c.fraction, 0.01f) << c.what;
    TraceResult p;
    // The point trace must follow the same pass rule as the box trace above, so it is held to the
    // same fraction.
    G_TraceWorldPoint(&p, start, end, c.pass, 1, nullptr);
    EXPECT_NEAR(p.fraction, c.fraction, 0.01f) << c.what;
  }
}

// No entity is linked for the first checks, so the wall alone decides them: its face at x 300 on a
// ray of 400 gives 0.75.
TEST_F(GameTraces, TheWorldStopsTracesAndSightBeforeAnyEntity) {
  const float start[3] = {0, 0, 30}, end[3] = {400, 0, 30};
  TraceResult r;
  G_TraceWorld(&r, start, end, &cmtest::kPoint, WORLD_NO_ENTITY, 1);
  EXPECT_NEAR(r.fraction, 300.0f / 400.0f, 0.01f);
  EXPECT_FALSE(G_SightTraceClear(start, end, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0));
  // Ends 50 units before the wall. From here on only an entity can block the line.
  const float shortEnd[3] = {250, 0, 30};
  EXPECT_TRUE(G_SightTraceClear(start, shortEnd, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0));
  // Covers x 85 to 115, in the middle of the short line. Naming it as either pass entity must
  // clear the sight again.
  Place(20, 100);
  EXPECT_FALSE(G_SightTraceClear(start, shortEnd, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0));
  EXPECT_TRUE(G_SightTraceClear(start, shortEnd, 20, WORLD_NO_ENTITY, 1, 0));
  // Entity 30 was never placed, so passing it changes nothing and the clear result must come from
  // the second pass entity.
  EXPECT_TRUE(G_SightTraceClear(start, shortEnd, 30, 20, 1, 0));  // the second pass entity
  const Bounds box = cmtest::Box(4, 4, 4);
  EXPECT_FALSE(G_SightTraceClearBox(start, shortEnd, &box, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1));
  EXPECT_TRUE(G_SightTraceClearBox(start, shortEnd, &box, 20, WORLD_NO_ENTITY, 1));
}

// The answer comes back twice, as the return value and through the pointer. The blocked line runs
// first and the clear one second, so the flag must be written both ways: a call that left it alone
// on a clear line would still show true.
TEST_F(GameTraces, TheBlockedTestReturnsItsFlag) {
  const float start[3] = {0, 0, 30}, through[3] = {400, 0, 30}, clear[3] = {250, 0, 30};
  bool blocked = false;
  EXPECT_TRUE(G_TraceBlocked(&blocked, start, through, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1));
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(G_TraceBlocked(&blocked, start, clear, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1));
  EXPECT_FALSE(blocked);
}

TEST_F(GameTraces, ThePassInformationNamesTheOwner) {
  // Owner 7 is stored as 8, so the expected 7 shows that the pass information undoes the plus one.
  Place(5, -500, 7);
  GameTracePass pass;
  G_InitTracePass(&pass, 5);
  EXPECT_EQ(pass.passOwner, 7);
  // Reuses the filled structure, so the owner 7 from the first call has to be overwritten with -1.
  // The option bytes compared below are the ones this call wrote.
  G_InitTracePass(&pass, WORLD_NO_ENTITY);
  EXPECT_EQ(pass.passOwner, -1);
  const uint8_t options[4] = {1, 0, 1, 1};
  EXPECT_EQ(std::memcmp(pass.options, options, 4), 0);
}

// Who a ray passes: the pass entity, what it owns, what its owner owns, and the owner itself
// only where the option bytes say so.
TEST_F(GameTraces, OptionBytesDecideWhoARayPasses) {
  // Along the ray the near faces come at x 35 (entity 13), 85 (entity 10) and 185 (entity 12). The
  // fractions 0.14, 0.34 and 0.74 thus tell which entity stopped it.
  Place(10, 100);       // the owner
  Place(11, -100, 10);  // owned by 10, behind the start
  Place(13, 50, 10);    // owned by 10 too
  Place(12, 200);
  const float start[3] = {0, 0, 30}, end[3] = {250, 0, 30};
  const float at13 = (50.0f - 15.0f) / 250.0f, at10 = (100.0f - 15.0f) / 250.0f, at12 = (200.0f - 15.0f) / 250.0f;
  const uint8_t skipAll[3] = {1, 1, 1}, skipOnlyItself[3] = {1, 0, 0};
  // The wrappers differ in their parameters, so each case holds a lambda without captures, which
  // converts to the plain function pointer and lets one loop run them all.
  struct Case {
    const char* what;
    float fraction;
    void (*trace)(TraceResult*, const float*, const float*);
  };
  const Case cases[] = {
      {"nothing passed", at13,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorld(r, a, b, &cmtest::kPoint, WORLD_NO_ENTITY, 1); }},
      {"the owner passes itself and what it owns", at12,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorld(r, a, b, &cmtest::kPoint, 10, 1); }},
      {"the owned passes its sibling but meets its owner", at10,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorld(r, a, b, &cmtest::kPoint, 11, 1); }},
      {"a point trace of the owned the same", at10,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorldPoint(r, a, b, 11, 1, nullptr); }},
      {"the same without static models", at10,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorldPointNoStaticModels(r, a, b, 11, 1, nullptr); }},
      {"the simple trace meets the pass entity itself", at13,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorldPointSimple(r, a, b, 13, 1, nullptr); }},
      {"the simple trace meets the owner", at10,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorldPointSimple(r, a, b, 11, 1, nullptr); }},
  };
  for (const Case& c : cases) {
    TraceResult r;
    c.trace(&r, start, end);
    EXPECT_NEAR(r.fraction, c.fraction, 0.001f) << c.what;
  }
  // The caller's bytes: passing the owner too, or only the pass entity itself.
  TraceResult r;
  // With pass entity 11 the first three bytes can be told apart by who is met. All set reaches the
  // unrelated entity 12. Clearing the last two makes the ray stop at the sibling 13, before it
  // gets to the owner.
  G_TraceWorldWithOptions(&r, start, end, &cmtest::kPoint, 11, 1, skipAll);
  EXPECT_NEAR(r.fraction, at12, 0.001f);
  G_TraceWorldWithOptions(&r, start, end, &cmtest::kPoint, 11, 1, skipOnlyItself);
  EXPECT_NEAR(r.fraction, at13, 0.001f);
}

}  // namespace
