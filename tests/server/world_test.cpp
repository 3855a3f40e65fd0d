// The server world: the packed box word, angle snapping and linked boxes of linking, and
// traces and contents queries that meet the linked entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/cm_test_support.h"
#include "server/sv_world.h"

namespace {

// Shared by the tests of WorldTest, whose SetUp wipes and renumbers it.
WorldEntity g_ents[64];

// The footprint is square: hx is the half size on both x and y. The origin and angles stay zero.
WorldEntity BoxEntity(float cx, float cy, float cz, float hx, float hz, int32_t contents) {
  WorldEntity e{};
  e.shape = WORLD_SHAPE_BOX;
  e.box = Bounds{{cx, cy, cz}, {hx, hx, hz}};
  e.contents = contents;
  return e;
}

TEST(WorldLink, ThePackedBoxWordFollowsTheShapeAndContents) {
  struct Case {
    const char* what;
    WorldEntity e;
    int32_t packed;
  };
  WorldEntity inlineModel{};
  inlineModel.shape = WORLD_SHAPE_INLINE;
  inlineModel.contents = 1;
  // In the first four rows the low byte is the half width, the middle byte is 1 and the high byte
  // is the box top plus 32. The player box gives 35 + 35 + 32 = 102. The truncated row gives 0.5 +
  // 10.2 + 32 = 42.7, kept as 42, and the clamped row gives -50 + 10 + 32 = -8, raised to 1, while
  // its half width of 300 is cut to 255. An inline model gets a fixed word whatever its box.
  const Case cases[] = {
      {"player box, solid", BoxEntity(0, 0, 35, 15, 35, 1), 102 << 16 | 1 << 8 | 15},
      {"player box, body contents", BoxEntity(0, 0, 35, 15, 35, 0x2000000), 102 << 16 | 1 << 8 | 15},
      {"bytes clamp to 1..255", BoxEntity(0, 0, -50, 300, 10, 1), 1 << 16 | 1 << 8 | 255},
      {"truncated toward zero", BoxEntity(0, 0, 0.5f, 15.9f, 10.2f, 1), 42 << 16 | 1 << 8 | 15},
      {"the other contents form", BoxEntity(0, 0, 20, 12, 30, 0x800000), 0x10000 | 148 << 8 | 12},
      {"no packed contents", BoxEntity(0, 0, 20, 12, 30, 0x4), 0},
      {"an inline model", inlineModel, 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(SV_PackEntityBox(&c.e), c.packed) << c.what;
}

TEST(WorldLink, AnglesWithinAThousandthOfAWholeNumberSnapToIt) {
  struct Case {
    float in, out;
  };
  // 89.9995 is 0.0005 from 90 and snaps, while 0.998 is 0.002 from 1 and stays. The value -3.0e9
  // lies outside the range of a 32-bit integer, so snapping must not depend on a conversion to
  // one.
  const Case cases[] = {{89.9995f, 90.0f},   {89.99f, 89.99f},       {-0.0004f, -0.0f},     {180.0008f, 180.0f},
                        {12.5f, 12.5f},      {-12.5f, -12.5f},       {-0.9996f, -1.0f},     {-359.9995f, -360.0f},
                        {0.0004f, 0.0f},     {16777216.0f, 16777216.0f}, {-3.0e9f, -3.0e9f}, {0.998f, 0.998f}};
  for (const Case& c : cases) {
    float a[3] = {c.in, c.in, c.in};
    SV_SnapAngles(a);
    for (float v : a) {
      EXPECT_EQ(v, c.out) << c.in;
      // Negative and positive zero compare equal, so the sign is checked on its own: -0.0004 has
      // to become -0.
      EXPECT_EQ(std::signbit(v), std::signbit(c.out)) << c.in;
    }
  }
  float nan[3] = {std::nanf(""), 1.0f, 2.0f};
  SV_SnapAngles(nan);
  // NaN never compares equal, not even to itself, so it needs its own check.
  EXPECT_TRUE(std::isnan(nan[0]));
}

// Runs each test in an empty map 4096 units wide with 64 registered, unlinked entities. Tests put
// entities in with Place and must unlink them before placing them again.
class WorldTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install("name maps/mp/world.d3dbsp\nworld -2048 -2048 -512 2048 2048 512\n");
    CM_ClearWorldSectors();
    // This also erases the link data in the records, so no entity may still be linked here;
    // TearDown sees to that for the next test.
    std::memset(g_ents, 0, sizeof(g_ents));
    for (int32_t i = 0; i < 64; ++i) g_ents[i].number = i;
    SV_RegisterGameArrays(g_ents, 64, sizeof(WorldEntity), nullptr, 0);
  }
  void TearDown() override {
    // Unlinking comes first, while the entity array is still registered and the map is still
    // installed.
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    MapFixture::TearDown();
  }
  // Links a solid box 30 units wide that stands from z = 0 to 70 at (x, y). The whole record is
  // overwritten, so entity n must not be linked when this is called.
  static WorldEntity* Place(int32_t n, float x, float y, int32_t owner = -1) {
    WorldEntity* e = &g_ents[n];
    *e = BoxEntity(0, 0, 35, 15, 35, 1);
    e->number = n;
    e->origin[0] = x;
    e->origin[1] = y;
    // Owners are stored as the number plus one, so 0 means none: owner 12 is stored as 13 and the
    // default -1 as 0.
    e->owner = static_cast<uint16_t>(owner + 1);
    SV_LinkWorldEntity(e);
    return e;
  }
};

TEST_F(WorldTest, ARotatedBoxLinksACubeWhenTiltedAndAYawCylinderWhenTurned) {
  WorldEntity* e = &g_ents[5];
  // A trigger-shaped entity with an off-centre box: corner radius sqrt(30^2 + 20^2 (+ 12^2)).
  struct Case {
    float angles[3];
    float centre[3];
    float half[3];
  };
  const float r3 = std::sqrt(30.0f * 30.0f + 20.0f * 20.0f + 12.0f * 12.0f) + 1.0f;
  const float r2 = std::sqrt(30.0f * 30.0f + 20.0f * 20.0f) + 1.0f;
  // Unturned, the centre is the origin plus the box centre and each half size grows by 1. Any
  // pitch or roll gives a cube around the origin that reaches the farthest corner: 10 + 20 = 30, 5
  // + 15 = 20 and 2 + 10 = 12 give a radius of 38, plus 1. With yaw alone only x and y need the
  // radius, about 36.06 plus 1, and z keeps its own centre and half size.
  const Case cases[] = {
      {{0, 0, 0}, {110, 205, 302}, {21, 16, 11}},
      {{10, 0, 0}, {100, 200, 300}, {r3, r3, r3}},
      {{0, 0, 5}, {100, 200, 300}, {r3, r3, r3}},
      {{0, 45, 0}, {100, 200, 302}, {r2, r2, 11}},
  };
  // Without contents the entity never enters the sectors, so each round can overwrite the record
  // without unlinking it first.
  for (const Case& c : cases) {
    *e = WorldEntity{};
    e->number = 5;
    e->shape = WORLD_SHAPE_TRIGGER;
    e->contents = 0;  // stays out of the sectors
    e->box = Bounds{{10, 5, 2}, {20, 15, 10}};
    e->origin[0] = 100;
    e->origin[1] = 200;
    e->origin[2] = 300;
    std::memcpy(e->angles, c.angles, sizeof(c.angles));
    SV_LinkWorldEntity(e);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(e->linkedBox.midPoint[i], c.centre[i]) << c.angles[0] << " " << c.angles[1] << " axis " << i;
      EXPECT_FLOAT_EQ(e->linkedBox.halfSize[i], c.half[i]) << c.angles[0] << " " << c.angles[1] << " axis " << i;
    }
  }
}

TEST_F(WorldTest, ARayStopsAtAnEntityUnlessThePassFilterSkipsIt) {
  // 10 is the shooter; 11 is owned by the shooter; 12 owns the shooter; 13 stands alone.
  g_ents[10].owner = 13;  // owned by 12
  struct Case {
    const char* what;
    int32_t target;
    int32_t pass;
    bool hit;
  };
  // Skipping works downwards only: the pass entity and what it owns are left out, but its owner
  // can still be hit.
  const Case cases[] = {
      {"a lone entity", 13, 10, true},
      {"the pass entity itself", 10, 10, false},
      {"owned by the pass entity", 11, 10, false},
      {"the pass entity's owner", 12, 10, true},
      {"no pass entity skips nothing", 10, WORLD_NO_ENTITY, true},
  };
  for (const Case& c : cases) {
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    // The shooter stands in the ray's way only when it is the target. Otherwise it is parked
    // behind the start, still owned by 12, so the owner row has a real owner to test.
    Place(10, c.target == 10 ? 100.0f : -500.0f, 0.0f, 12);
    if (c.target != 10) Place(c.target, 100.0f, 0.0f, c.target == 11 ? 10 : -1);
    PassEntityFilter filter;
    SV_InitPassEntityFilter(&filter, c.pass);
    TraceResult r;
    const float start[3] = {0, 0, 30}, end[3] = {200, 0, 30};
    SV_TraceWorldThenEntities(&r, start, end, &cmtest::kPoint, &filter, 1, 0, nullptr, false, nullptr);
    EXPECT_EQ(r.fraction < 1.0f, c.hit) << c.what;
    if (c.hit) {
      EXPECT_EQ(CM_TraceHitEntityNum(&r), c.target) << c.what;
      // The ray meets the near face at x = 85 on its way from 0 to 200, a fraction of 0.425.
      EXPECT_NEAR(r.fraction, (100.0f - 15.0f) / 200.0f, 0.01f) << c.what;
    }
  }
}

TEST_F(WorldTest, ABoxTraceSkipsThePassEntityAndWhatItAndItsOwnerOwnButHitsTheOwner) {
  // 10 is the thrower's missile, owned by 12; 11 is owned by 10; 14 is another of 12's.
  struct Case {
    const char* what;
    int32_t target;
    int32_t targetOwner;
    bool hit;
  };
  // Unlike the point ray of the previous test, a trace with size also skips entities that share
  // the pass entity's owner, as the last row shows. The owner itself is still hit.
  const Case cases[] = {
      {"a lone entity", 13, -1, true},
      {"owned by the pass entity", 11, 10, false},
      {"the pass entity's owner", 12, -1, true},
      {"owned by the pass entity's owner", 14, 12, false},
  };
  const Bounds box{{0, 0, 0}, {4, 4, 4}};
  for (const Case& c : cases) {
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    // Entity 10 has to be in place before the filter is set up, so that its owner 12 can be found.
    Place(10, -500.0f, 0.0f, 12);
    Place(c.target, 100.0f, 0.0f, c.targetOwner);
    PassEntityFilter filter;
    SV_InitPassEntityFilter(&filter, 10);
    TraceResult r;
    const float start[3] = {0, 0, 30}, end[3] = {200, 0, 30};
    SV_TraceWorldThenEntities(&r, start, end, &box, &filter, 1, 0, nullptr, false, nullptr);
    EXPECT_EQ(r.fraction < 1.0f, c.hit) << c.what;
    if (c.hit) {
      EXPECT_EQ(CM_TraceHitEntityNum(&r), c.target) << c.what;
    }
  }
}

TEST_F(WorldTest, APointInsideABoxEntityReportsItsContentsWhereverTheEntityStands) {
  // The spots lie far apart, so the lookup cannot depend on the entity being near the middle of
  // the map.
  const float origins[][2] = {{0, 0}, {900, -700}, {-1500, 1500}};
  for (const auto& o : origins) {
    WorldEntity* e = Place(20, o[0], o[1]);
    e->contents = 0x2000000;
    // Linking derives data from the contents, such as the packed box word, so the entity is linked
    // again after they change.
    SV_LinkWorldEntity(e);
    // The box reaches 15 units from its origin on x and y, so offsets of 3 and -2 fall inside and
    // 40 falls outside.
    const float inside[3] = {o[0] + 3, o[1] - 2, 30};
    const float outside[3] = {o[0] + 40, o[1], 30};
    EXPECT_EQ(SV_PointContentsWithEntities(inside, WORLD_NO_ENTITY, -1) & 0x2000000, 0x2000000) << o[0];
    EXPECT_EQ(SV_PointContentsWithEntities(inside, 20, -1) & 0x2000000, 0) << "the pass entity is left out";
    EXPECT_EQ(SV_PointContentsWithEntities(outside, WORLD_NO_ENTITY, -1) & 0x2000000, 0) << o[0];
  }
}

TEST_F(WorldTest, SightTestsAreBlockedByAnEntityUnlessItIsSkipped) {
  Place(30, 100, 0);
  const float start[3] = {0, 0, 30}, end[3] = {200, 0, 30};
  // This call answers 1 for a clear line and 0 for a blocked one.
  EXPECT_EQ(SV_TraceClearWithEntities(start, end, &cmtest::kPoint, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0, nullptr,
                                      false),
            0);
  EXPECT_EQ(SV_TraceClearWithEntities(start, end, &cmtest::kPoint, 30, WORLD_NO_ENTITY, 1, 0, nullptr, false), 1);
  // Here the sense is reversed: -1 means the entity blocks the segment and 0 means it does not.
  EXPECT_EQ(SV_EntityBlocksSegment(start, end, 30, 1), -1);
  // At z = 300 the line passes well over the box, whose top is at 70.
  const float above[3] = {0, 0, 300}, aboveEnd[3] = {200, 0, 300};
  EXPECT_EQ(SV_EntityBlocksSegment(above, aboveEnd, 30, 1), 0);
}

TEST_F(WorldTest, AnEntityReachedBeforeTheWorldHitStopsADiagonalTrace) {
  // A wall at x = 140 stops the traces half way; each entity stands at (100, 0) and is
  // entered diagonally well before that.
  Install(R"(
name maps/mp/wall.d3dbsp
world -2048 -2048 -512 2048 2048 512
box 140 -1024 -256 150 1024 256
model -15 -15 -5 15 15 65
)");
  struct Case {
    const char* what;
    int32_t shape;
    Bounds bounds;
  };
  const Case cases[] = {
      {"a box entity, ray", WORLD_SHAPE_BOX, cmtest::kPoint},
      {"a box entity, box trace", WORLD_SHAPE_BOX, cmtest::Box(2, 2, 2)},
      {"an inline model, ray", WORLD_SHAPE_INLINE, cmtest::kPoint},
      {"an inline model, box trace", WORLD_SHAPE_INLINE, cmtest::Box(2, 2, 2)},
  };
  // Both x and y change by 200 over the trace, so x = 140 is the halfway point. At the entity's
  // near face, x = 85, the fraction is 0.225 and y is -5, inside the face.
  const float start[3] = {40, 40, 30}, end[3] = {240, -160, 30};
  TraceResult wall;
  SV_TraceWorldOnly(&wall, start, end, &cmtest::kPoint, 1, nullptr);
  // Stops the test if the wall is not where the cases assume, since the entity hits only mean
  // something when the wall lies behind them.
  ASSERT_NEAR(wall.fraction, 0.5f, 0.01f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    WorldEntity* e = Place(40, 100, 0);
    if (c.shape == WORLD_SHAPE_INLINE) {
      // Place has already linked the entity as a box. It is taken out before its shape changes and
      // linked again afterwards, so the link data matches the inline model, whose -x face is also
      // at x = 85.
      SV_UnlinkWorldEntity(e);
      e->shape = WORLD_SHAPE_INLINE;
      e->modelIndex = 1;
      SV_LinkWorldEntity(e);
    }
    TraceResult r;
    SV_TraceWorldThenEntities(&r, start, end, &c.bounds, nullptr, 1, 0, nullptr, false, nullptr);
    EXPECT_EQ(CM_TraceHitEntityNum(&r), 40);
    // Entered through the -x face at x = 85, less the trace's own half-size.
    EXPECT_NEAR(r.fraction, (85.0f - c.bounds.halfSize[0] - 40.0f) / 200.0f, 0.01f);
  }
}

TEST_F(WorldTest, EachSightSkipEntityLeavesOutItselfAndWhatItOwns) {
  // 31 blocks the line; 32 is elsewhere and owns nothing in the way unless the case says so.
  struct Case {
    const char* what;
    int32_t blockerOwner;  // -1 none
    int32_t skip1, skip2;
    int32_t clear;
  };
  // Both skip slots must work alone, and each covers the named entity and what it owns. Skipping
  // 32 therefore clears the line when 32 owns the blocker. Entity 33 is never placed, so in the
  // row that names it only the second skip can clear the line.
  const Case cases[] = {
      {"no skips", -1, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 0},
      {"the blocker as first skip", -1, 31, WORLD_NO_ENTITY, 1},
      {"the blocker as second skip alone", -1, WORLD_NO_ENTITY, 31, 1},
      {"the blocker's owner as second skip alone", 32, WORLD_NO_ENTITY, 32, 1},
      {"the blocker's owner as second skip", 32, 33, 32, 1},
      {"an unrelated second skip", -1, WORLD_NO_ENTITY, 32, 0},
  };
  const float start[3] = {0, 0, 30}, end[3] = {200, 0, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    Place(31, 100, 0, c.blockerOwner);
    // Kept behind the start so it never blocks the line itself; it matters only as the blocker's
    // owner or as an unrelated skip.
    Place(32, -500, 0);
    // Each case runs as a point and as a small box, so both kinds of trace must apply the skips
    // alike.
    for (const Bounds& b : {cmtest::kPoint, cmtest::Box(2, 2, 2)}) {
      EXPECT_EQ(SV_TraceClearWithEntities(start, end, &b, c.skip1, c.skip2, 1, 0, nullptr, false), c.clear);
      int32_t word = 0;
      // This function returns 0 for a clear line, the opposite of the call above, so the results
      // are compared as yes or no.
      EXPECT_EQ(SV_TraceWorldAndEntities(&word, start, end, &b, c.skip1, c.skip2, 1) == 0, c.clear == 1);
    }
  }
}

}  // namespace
