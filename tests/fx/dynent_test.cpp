// Dynamic props: tree links with push-down and collapse, gathers, pushes with falloff and
// damage, model swaps and damage, and the trace clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "anim/xmodel.h"
#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/models.h"
#include "dynent_test_loader.h"
#include "fx/dynent.h"
#include "fx/dynent_trace.h"
#include "physics/phys_object.h"
#include "renderer/scene/r_light_sets.h"
#include "renderer/scene/r_primary_lights.h"

namespace {

// Physics settings for the pushes that make bodies.
class DynEntTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Phys_RegisterDvars();
  }
};

TEST_F(DynEntTest, LinksSplitTheRegionAndCollapseWhenEmptied) {
  DynEntTestLoader load(3);
  ASSERT_EQ(load.nodes_[0][1].axis, 1);  // a square region splits on y first
  load.Place(0, 0, 0.0f, 0.0f);          // across the root's split
  EXPECT_EQ(load.colls_[0][0].node, 1);
  load.Place(0, 1, 0.0f, 150.0f);  // above: pushed down into a new upper child
  const uint16_t upper = load.nodes_[0][1].upper;
  ASSERT_NE(upper, 0);
  EXPECT_EQ(load.colls_[0][1].node, upper);
  EXPECT_EQ(load.nodes_[0][upper].axis, 0);  // split from the root's narrowed region: 4096 wide, 2048 high
  EXPECT_EQ(load.nodes_[0][upper].parent, 1);
  EXPECT_TRUE(load.clients_[0][1].flags & DYNENT_LINKED);
  // Moved below: out of the upper child (which collapses) into a new lower one.
  load.Place(0, 1, 0.0f, -150.0f);
  EXPECT_EQ(load.nodes_[0][1].upper, 0);
  const uint16_t lower = load.nodes_[0][1].lower;
  ASSERT_NE(lower, 0);
  EXPECT_EQ(load.colls_[0][1].node, lower);
  // The root keeps its entry in index order with another crossing dynent.
  load.Place(0, 2, 5.0f, 0.0f);
  EXPECT_EQ(load.nodes_[0][1].firstEntry, 1);
  EXPECT_EQ(load.colls_[0][0].next, 3);
  // The last entry of the leaf goes: the leaf returns to the free list with no contents.
  DynEnt_Unlink(0, 1);
  EXPECT_EQ(load.nodes_[0][1].lower, 0);
  EXPECT_EQ(load.nodes_[0][lower].contents, 0u);
  EXPECT_EQ(DynEnt_GetTree(0)->freeHead, lower);
  EXPECT_FALSE(load.clients_[0][1].flags & DYNENT_LINKED);
  EXPECT_EQ(load.colls_[0][1].node, 0);
}

TEST_F(DynEntTest, ASmallRegionIsNeverSplit) {
  DynEntTestLoader load(1, 0, 256.0f);
  load.Place(0, 0, 0.0f, 100.0f, 0.0f, 4.0f);
  EXPECT_EQ(load.colls_[0][0].node, 1);
  EXPECT_EQ(load.nodes_[0][1].upper, 0);
}

TEST_F(DynEntTest, LinkedKindsWithoutContentsStayOut) {
  DynEntTestLoader load(1);
  load.defs_[0][0].type = DYNENT_TYPE_LINKED;
  load.clients_[0][0].contents = 0;
  load.Place(0, 0, 0.0f, 0.0f);
  EXPECT_EQ(load.colls_[0][0].node, 0);
}

TEST_F(DynEntTest, GathersKeepTheNearestAndMeasureIn2DOr3D) {
  DynEntTestLoader load(25);
  std::vector<uint32_t> order(25);
  for (uint32_t i = 0; i < 25; ++i) order[i] = (i * 7) % 25;  // linked out of distance order
  for (uint32_t i : order) load.Place(0, i, 10.0f + 10.0f * static_cast<float>(i), 0.0f);
  load.poses_[0][24].origin[2] = 400.0f;  // high above: inside in 2D only
  uint16_t ids[DYNENT_GATHER_LIMIT];
  const float centre[3] = {0, 0, 0};
  int32_t n = DynEnt_GatherInRadius(0, centre, 1000.0f, ids, false, false);
  ASSERT_EQ(n, 20);
  std::vector<uint16_t> got(ids, ids + n);
  std::sort(got.begin(), got.end());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], i);
  n = DynEnt_GatherInRadius(0, centre, 1000.0f, ids, false, true);
  ASSERT_EQ(n, 5);
  const float end[3] = {250, 0, 0};
  n = DynEnt_GatherInRadius(0, end, 15.0f, ids, true, false);
  EXPECT_EQ(n, 2);  // the high one counts in 2D
  n = DynEnt_GatherInRadius(0, end, 15.0f, ids, false, false);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ids[0], 23);
  load.clients_[0][0].flags = 0;  // inactive dynents are not found
  n = DynEnt_GatherInRadius(0, centre, 15.0f, ids, false, false);
  EXPECT_EQ(n, 0);
}

TEST_F(DynEntTest, PushesFallOffAndDamage) {
  DynEntTestLoader load(4);
  XModel prop{};
  prop.boundsHalfSize[0] = prop.boundsHalfSize[1] = prop.boundsHalfSize[2] = 4.0f;
  for (uint32_t i = 0; i < 4; ++i) load.defs_[0][i].type = DYNENT_TYPE_DESTRUCT, load.defs_[0][i].model = &prop;
  load.defs_[0][3].type = DYNENT_TYPE_CLUTTER;
  load.Place(0, 0, 50.0f, 0.0f);
  load.Place(0, 1, 0.0f, 20.0f);   // inside the inner radius: full
  load.Place(0, 2, 0.0f, -150.0f);  // beyond the outer radius
  load.Place(0, 3, -30.0f, 0.0f);  // pushed, never damaged
  const float origin[3] = {0, 0, 0};
  DynEnt_RadiusPush(0, 5, false, origin, 25.0f, 100.0f, nullptr, 1.0f, 50, 10, false);
  // Beyond the inner radius the falloff is (distance - outer) / (inner - outer): 2/3 at 50.
  EXPECT_EQ(load.clients_[0][0].health, 100 - (static_cast<int32_t>(40.0f * (2.0f / 3.0f)) + 10));
  EXPECT_EQ(load.clients_[0][1].health, 50);
  EXPECT_EQ(load.clients_[0][2].health, 100);
  EXPECT_EQ(load.clients_[0][3].health, 100);
  EXPECT_NE(load.clients_[0][0].physObject, nullptr);
  EXPECT_NE(load.clients_[0][3].physObject, nullptr);
  EXPECT_EQ(load.clients_[0][2].physObject, nullptr);
  for (DynEntClient& c : load.clients_[0])
    if (c.physObject) Phys_DestroyObject(PHYSICS_WORLD_DYNAMIC, c.physObject), c.physObject = nullptr;
}

TEST_F(DynEntTest, AWeakRadialPushMovesNothingButStillDamages) {
  DynEntTestLoader load(1);
  XModel prop{};
  load.defs_[0][0].type = DYNENT_TYPE_DESTRUCT;
  load.defs_[0][0].model = &prop;
  load.Place(0, 0, 10.0f, 0.0f);
  const float origin[3] = {0, 0, 0};
  DynEnt_RadiusPush(0, 5, false, origin, 100.0f, 100.0f, nullptr, 0.001f, 30, 30, false);  // 12.5 < 40
  EXPECT_EQ(load.clients_[0][0].physObject, nullptr);
  EXPECT_EQ(load.clients_[0][0].health, 70);
  DynEnt_RadiusPush(0, 5, false, origin, 0.0f, 0.0f, nullptr, 1.0f, 30, 30, false);  // no outer radius
  EXPECT_EQ(load.clients_[0][0].health, 70);
  DynEnt_RadiusPush(1, 5, false, origin, 100.0f, 100.0f, nullptr, 1.0f, 30, 30, false);  // not client 0
  EXPECT_EQ(load.clients_[0][0].health, 70);
}

TEST_F(DynEntTest, APropNamingAMissingBrushModelGetsABodyWithoutGeometry) {
  DynEntTestLoader load(1);
  load.defs_[0][0].brushModel = 40;  // the map has no such inline model
  load.Place(0, 0, 10.0f, 0.0f);
  const float origin[3] = {0, 0, 0};
  DynEnt_RadiusPush(0, 5, false, origin, 100.0f, 100.0f, nullptr, 1.0f, 0, 0, false);
  ASSERT_NE(load.clients_[0][0].physObject, nullptr);
  Phys_DestroyObject(PHYSICS_WORLD_DYNAMIC, load.clients_[0][0].physObject);
  load.clients_[0][0].physObject = nullptr;
}

TEST_F(DynEntTest, DamageDestroysAtZeroAndScriptableInstancesTakeNone) {
  DynEntTestLoader load(2);
  load.Place(0, 0, 0.0f, 0.0f);
  const float p[3] = {0, 0, 0};
  DynEnt_Damage(0, 0, 1, 0, p, p, 99, 0);
  EXPECT_EQ(load.clients_[0][0].health, 1);
  DynEnt_Damage(0, 0, 1, 0, p, p, 1, 0);
  EXPECT_EQ(load.clients_[0][0].health, 0);
  EXPECT_FALSE(load.clients_[0][0].flags & (DYNENT_ACTIVE | DYNENT_LINKED));
  EXPECT_EQ(load.colls_[0][0].node, 0);
  load.defs_[0][1].type = DYNENT_TYPE_SCRIPTABLEINST;
  DynEnt_Damage(0, 1, 1, 0, p, p, 500, 0);
  EXPECT_EQ(load.clients_[0][1].health, 100);
  DynEnt_Damage(0, 7, 1, 0, p, p, 500, 0);  // beyond the list: nothing
}

TEST_F(DynEntTest, ModelSwapsRelinkAndPhysicsPropsKeepTheirModel) {
  DynEntTestLoader load(2);
  XModel same{}, other{};
  same.contents = 1;
  same.radius = 12.0f;
  same.boundsHalfSize[0] = same.boundsHalfSize[1] = same.boundsHalfSize[2] = 6.0f;
  other = same;
  other.contents = 5;
  load.defs_[0][0].type = DYNENT_TYPE_SCRIPTABLEINST;
  load.Place(0, 0, 0.0f, 300.0f);
  DynEnt_SetModel(0, 0, &same);
  EXPECT_EQ(load.clients_[0][0].model, &same);
  EXPECT_FLOAT_EQ(load.poses_[0][0].radius, 12.0f);
  EXPECT_FLOAT_EQ(load.colls_[0][0].maxs[1], 306.0f);
  DynEnt_SetModel(0, 0, &other);
  EXPECT_EQ(load.clients_[0][0].contents, 5u);
  EXPECT_NE(load.colls_[0][0].node, 0);
  EXPECT_TRUE(load.nodes_[0][load.colls_[0][0].node].contents & 4u);
  DynEnt_SetModel(0, 1, &other);  // clutter is physics-driven: no swap
  EXPECT_EQ(load.clients_[0][1].model, nullptr);
}

// A prop linked for drawing is also linked to the primary lights that reach its box, and
// destroying it takes those links away.
TEST_F(DynEntTest, LinkedPropsCarryTheirPrimaryLightLinks) {
  DynEntTestLoader load(2);
  XModel prop{};
  prop.boundsHalfSize[0] = prop.boundsHalfSize[1] = prop.boundsHalfSize[2] = 4.0f;
  PrimaryLight lights[3] = {};
  for (PrimaryLight& l : lights) l.kind = 3;
  lights[0].radius = 1e5f;  // the sun
  lights[1].origin[1] = 300.0f, lights[1].radius = 100.0f;
  lights[2].origin[0] = 5000.0f, lights[2].radius = 10.0f;
  LightSetRecord sets[2] = {};
  sets[1].lights[0] = 1, sets[1].count = 1;
  uint32_t bits[1] = {};
  uint16_t entitySets[2] = {};
  PrimaryLightWorld world{};
  world.lights = lights;
  world.leadingIndex = 0;
  world.lightCount = 3;
  world.linkBits[0] = bits;
  world.entityLightSets = entitySets;
  R_SetLightSetTable(2, sets);
  R_SetPrimaryLightWorld(&world);

  load.Place(0, 0, 0.0f, 300.0f);
  load.clients_[0][0].model = &prop;
  DynEnt_Relink(0);
  EXPECT_TRUE(R_IsEntityLinkedToLight(0, 0, 1));
  EXPECT_FALSE(R_IsEntityLinkedToLight(0, 0, 2));
  EXPECT_EQ(entitySets[0], 1);
  const float p[3] = {0, 300, 0};
  DynEnt_Damage(0, 0, 1, 0, p, p, 500, 0);
  EXPECT_FALSE(R_IsEntityLinkedToLight(0, 0, 1));

  R_SetPrimaryLightWorld(nullptr);
  R_SetLightSetTable(0, nullptr);
  R_ForgetLightSetHash();
}

TEST_F(DynEntTest, TracesClipNothingAndLeaveFinishedResultsAlone) {
  TraceResult result;
  CM_ResetTraceResult(&result);
  RayTraceQuery query{};
  query.extents.end[0] = 1000.0f;
  query.contentMask = -1;
  DynEnt_TraceAgainstAll(&query, &result);  // no dynents
  EXPECT_EQ(result.fraction, 1.0f);
  DynEntTestLoader load(0, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    load.defs_[1][i].contents = 1;
    load.poses_[1][i].radius = 50.0f;
    load.Place(1, i, 100.0f + 300.0f * static_cast<float>(i), 0.0f, 0.0f, 40.0f);
  }
  DynEnt_TraceAgainstAll(&query, &result);
  EXPECT_EQ(result.fraction, 1.0f);
  EXPECT_EQ(result.hitType, 0u);
  result.fraction = 0.0f;
  result.hitId = 77;
  DynEnt_TraceAgainstAll(&query, &result);
  EXPECT_EQ(result.hitId, 77);
}

TEST(DynEntTypes, TheTypeTable) {
  struct Row {
    uint32_t type;
    const char* name;
    bool physics, damage;
  } rows[] = {{0, "invalid", false, false},       {1, "clutter", true, false},       {2, "destruct", true, true},
              {3, "hinge", true, false},          {4, "scriptableinst", false, true}, {5, "scriptablephys", true, false},
              {6, "linked", false, false},        {7, "linked_noshadow", false, false}, {99, "invalid", false, false}};
  for (const Row& r : rows) {
    const DynEntTypeInfo* info = DynEnt_GetTypeInfo(r.type);
    EXPECT_STREQ(info->name, r.name);
    EXPECT_EQ(info->physicsDriven != 0, r.physics) << r.name;
    EXPECT_EQ(info->damageable != 0, r.damage) << r.name;
    EXPECT_EQ(info->blocksTraces, 0) << r.name;
  }
}

}  // namespace
