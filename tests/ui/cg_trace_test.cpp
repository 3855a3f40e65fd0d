// Client entity poses, the sector tree and the client traces through the world and entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/cm_test_support.h"
#include "game/shared/player_state.h"
#include "ui/cg_trace_services.h"
#include "ui/client/cg_pose.h"

namespace {

using cmtest::Box;
using cmtest::kPoint;
using cmtest::Vec3;

// A wall facing -x at x = 400 and inline model 1, a 32-unit cube.
const char* const kArena = R"(
name maps/mp/client_traces.d3dbsp
world -1024 -1024 -512 1024 1024 512
material concrete 0x200000 1
box 400 -512 -512 432 512 512 mat concrete
model -16 -16 -16 16 16 16
)";

// Player box: x 15, zd 1, zu 102 gives centre (0, 0, 35) and half extents (14, 14, 34).
constexpr uint32_t kPlayerSolid = 15u | 1u << 8 | 102u << 16;

// The poses, the sector tree and the collision states are globals that outlive a test, so they are
// wiped both before and after each one. A linked entity left behind would block the traces of the
// next test.
class ClientTraces : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(kArena);
    Clear();
  }
  void TearDown() override {
    Clear();
    MapFixture::TearDown();
  }
  static void Clear() {
    // The bound is inclusive and runs two past the last entity number, so the extra records that
    // numbers outside the entity range resolve to are reset as well.
    for (int32_t i = 0; i <= CG_MAX_ENTITIES + 1; ++i) *CG_GetEntityPose(0, i) = EntityPose{};
    std::memset(CG_GetSectorTree(0), 0, sizeof(CgSectorTree));
    std::memset(CG_GetEntityCollisionStates(), 0, CG_MAX_ENTITIES);
  }
  // An entity standing at the origin given, linked into the node.
  static EntityPose* Place(int32_t entity, uint32_t solid, int32_t type, const Vec3& origin, int32_t node = 1) {
    EntityPose* pose = CG_GetEntityPose(0, entity);
    pose->state.entityNum = entity;
    pose->state.kind = type;
    pose->solid = solid;
    std::memcpy(pose->origin, origin.v, sizeof(origin.v));
    Link(entity, node);
    return pose;
  }
  // Pushes the entity onto the head of the node's chain. Indices are stored one higher so that 0
  // can mean none: linking 7 and then 8 into node 3 leaves firstEntity at 9 and entity 8's
  // nextEntity at 8. Link an entity once between clears, since linking the head of a chain again
  // would make it its own successor.
  static void Link(int32_t entity, int32_t node) {
    CgSectorNode* n = CG_GetSectorNode(0, node);
    CgEntityLink* link = CG_GetEntityLink(0, entity);
    link->sectorNode = static_cast<uint16_t>(node + 1);
    link->nextEntity = n->firstEntity;
    n->firstEntity = static_cast<uint16_t>(entity + 1);
  }
  // The default pass number 2047 is one that no test places, so by default no linked entity is
  // exempt from the trace.
  static TraceResult Trace(const Vec3& start, const Vec3& end, const Bounds& bounds, int32_t pass = 2047,
                           int32_t mask = CONTENTS_ALL) {
    TraceResult r;
    CG_Trace(&r, start.v, end.v, &bounds, pass, mask);
    return r;
  }
};

TEST_F(ClientTraces, PackedSolidWordsGiveTheEntityBounds) {
  struct Case {
    uint32_t solid;
    int32_t type;
    Bounds bounds;
    int32_t contents;
  };
  // The first five rows share one packed word, so the differences in box and contents come from
  // the entity type alone.
  const Case cases[] = {
      {kPlayerSolid, CG_ET_PLAYER, Box(14, 14, 34, 0, 0, 35), 0x2000000},
      {kPlayerSolid, CG_ET_AGENT, Box(14, 14, 34, 0, 0, 35), 0x2000000},
      {kPlayerSolid, CG_ET_VEHICLE, Box(15, 15, 15, 0, 0, -127), 1},
      {kPlayerSolid, CG_ET_HELICOPTER, Box(15, 15, 15, 0, 0, -127), 1},
      {kPlayerSolid, CG_ET_SCRIPTMOVER, Box(14, 14, 34, 0, 0, 35), 1},
      {CG_SOLID_BRUSH_MODEL, CG_ET_SCRIPTMOVER, Box(16, 16, 16), 1},
      {0, CG_ET_PLAYER, Box(0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    EntityPose pose{};
    pose.solid = c.solid;
    pose.state.kind = c.type;
    pose.modelIndex = 1;
    // The entity stands at x = 7 to tell the two results apart: the bounds stay relative to the
    // entity, while the cube is centred on its position.
    pose.origin[0] = 7;
    Bounds bounds;
    Bounds cube;
    // Starts at -1 so that the 0 expected for an entity without a solid word has to be written by
    // the call.
    int32_t contents = -1;
    const float r = CG_GetEntityTraceBounds(&pose, &bounds, &cube, &contents);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(bounds.midPoint[i], c.bounds.midPoint[i]) << c.solid << " type " << c.type;
      EXPECT_FLOAT_EQ(bounds.halfSize[i], c.bounds.halfSize[i]) << c.solid << " type " << c.type;
    }
    EXPECT_EQ(contents, c.contents) << c.solid << " type " << c.type;
    // The radius reaches from the entity's origin to the farthest corner of the box, so the height
    // of the centre is added to the half height. For the player z is 35 + 34 = 69 and the radius
    // is sqrt(14 * 14 + 14 * 14 + 69 * 69), about 71.8.
    const float x = c.bounds.halfSize[0], y = c.bounds.halfSize[1];
    const float z = std::fabs(c.bounds.midPoint[2]) + c.bounds.halfSize[2];
    EXPECT_FLOAT_EQ(r, std::sqrt(x * x + y * y + z * z));
    EXPECT_FLOAT_EQ(cube.midPoint[0], 7.0f);
    EXPECT_FLOAT_EQ(cube.halfSize[2], r);
  }
}

TEST_F(ClientTraces, WithNoLinkedEntityAClientTraceIsTheWorldTrace) {
  for (const Bounds& b : {kPoint, Box(8, 8, 8), Box(4, 4, 4, 0, 0, 30)}) {
    const TraceResult client = Trace({{0, 0, 0}}, {{800, 0, 0}}, b);
    const TraceResult world = World({{0, 0, 0}}, {{800, 0, 0}}, b);
    EXPECT_FLOAT_EQ(client.fraction, world.fraction);
    // Without this the comparison would also hold if both traces missed the wall and returned 1.
    EXPECT_LT(client.fraction, 1.0f);
    TraceResult filtered;
    const float s[3] = {0, 0, 0}, e[3] = {800, 0, 0};
    CG_TraceWithEntityFilter(&filtered, s, e, &b, CONTENTS_ALL, nullptr);
    EXPECT_FLOAT_EQ(filtered.fraction, world.fraction);
  }
  const float s[3] = {0, 0, 0}, e[3] = {800, 0, 0}, near[3] = {100, 0, 0};
  // A sight trace answers nonzero when something blocks it. The second line ends at x = 100, well
  // before the wall at 400, and gives 0.
  EXPECT_NE(CG_SightTrace(0, s, e, &kPoint, 0, CONTENTS_ALL), 0);
  EXPECT_EQ(CG_SightTrace(0, s, near, &kPoint, 0, CONTENTS_ALL), 0);
}

TEST_F(ClientTraces, LinkedEntitiesAreClippedByTheirRules) {
  struct Case {
    const char* what;
    uint32_t solid;
    uint32_t flags;
    int32_t pass;
    int32_t mask;
    Bounds bounds;
    bool hit;
  };
  // The entity is always number 5, so the two rows with pass 5 exempt the very entity in the way.
  const Case cases[] = {
      {"box against a player", kPlayerSolid, 0, 2047, CONTENTS_ALL, Box(4, 4, 4), true},
      {"ray against a player", kPlayerSolid, 0, 2047, CONTENTS_ALL, kPoint, true},
      {"the pass entity", kPlayerSolid, 0, 5, CONTENTS_ALL, Box(4, 4, 4), false},
      {"the pass entity, ray", kPlayerSolid, 0, 5, CONTENTS_ALL, kPoint, false},
      {"not solid", 0, 0, 2047, CONTENTS_ALL, Box(4, 4, 4), false},
      {"contents outside the mask", kPlayerSolid, 0, 2047, CONTENTS_SOLID, Box(4, 4, 4), false},
      {"a brush model", CG_SOLID_BRUSH_MODEL, 0, 2047, CONTENTS_ALL, Box(4, 4, 4), true},
      {"a brush model with flag bit 0", CG_SOLID_BRUSH_MODEL, 1, 2047, CONTENTS_ALL, Box(4, 4, 4), false},
  };
  for (const Case& c : cases) {
    Clear();
    EntityPose* pose = Place(5, c.solid, CG_ET_PLAYER, {{200, 0, 0}});
    pose->modelIndex = 1;
    pose->state.stateFlags = c.flags | 0x1000000u;
    const TraceResult r = Trace({{0, 0, 10}}, {{800, 0, 10}}, c.bounds, c.pass, c.mask);
    // The world trace shows where the same shape stops with no entity in the way; a row that
    // expects no hit has to end at exactly that wall.
    const TraceResult world = World({{0, 0, 10}}, {{800, 0, 10}}, c.bounds);
    if (c.hit) {
      // The player's near face is at 200 - 14 = 186, so the small box touches it after about 182
      // of 800 units, a fraction near 0.23. The wall is not reached before about 0.49, so 0.3
      // separates the two.
      EXPECT_LT(r.fraction, 0.3f) << c.what;
      EXPECT_EQ(r.hitType, TRACE_HITTYPE_ENTITY) << c.what;
      EXPECT_EQ(r.hitId, 5) << c.what;
      EXPECT_TRUE(r.surfaceFlags & SURF_ENTITY_MARK) << c.what;
    } else {
      EXPECT_FLOAT_EQ(r.fraction, world.fraction) << c.what;
    }
  }
}

TEST_F(ClientTraces, ARayTakesTheContentsOfTheEntityItHits) {
  Place(9, kPlayerSolid, CG_ET_AGENT, {{200, 0, 0}});
  const TraceResult ray = Trace({{0, 0, 20}}, {{800, 0, 20}}, kPoint);
  EXPECT_EQ(ray.hitId, 9);
  EXPECT_EQ(ray.contents, 0x2000000);
  // A zero-size shape centred off the origin is still a ray, its ends not moved.
  const TraceResult offset = Trace({{0, 0, 20}}, {{800, 0, 20}}, Box(0, 0, 0, 0, 0, 500));
  EXPECT_EQ(offset.hitId, 9);
  EXPECT_FLOAT_EQ(offset.fraction, ray.fraction);
}

TEST_F(ClientTraces, AWorldHitAtTheStartClipsNoEntity) {
  // The box starts touching the wall, inside a linked player's box.
  Place(5, kPlayerSolid, CG_ET_PLAYER, {{390, 0, 0}});
  const TraceResult world = World({{395.95f, 0, 20}}, {{800, 0, 20}}, Box(4, 4, 4));
  // The box front starts at 399.95, just short of the wall. The test only means something if the
  // world trace has already ended at 0 there, hence the assertion.
  ASSERT_EQ(world.fraction, 0.0f);
  const TraceResult r = Trace({{395.95f, 0, 20}}, {{800, 0, 20}}, Box(4, 4, 4));
  EXPECT_EQ(r.fraction, 0.0f);
  // The player's box spans x 376 to 404 and so contains the start, yet the hit must still name the
  // world.
  EXPECT_EQ(r.hitId, ENTITYNUM_WORLD);
}

TEST_F(ClientTraces, TheWalkFollowsTheSectorSplits) {
  // Node 1 splits x at 100: child 0 holds x >= 100 (node 2), child 1 the rest (node 3).
  CgSectorNode* root = CG_GetSectorNode(0, 1);
  root->axis = 0;
  root->dist = 100;
  root->children[0] = 2;
  root->children[1] = 3;
  CG_GetSectorNode(0, 2)->parent = 1;
  CG_GetSectorNode(0, 3)->parent = 1;
  // Each box lies wholly on its own side of the split, 186 to 214 and -214 to -186, so the child
  // node it is linked into is the correct one.
  Place(5, kPlayerSolid, CG_ET_PLAYER, {{200, 0, 0}}, 2);
  Place(6, kPlayerSolid, CG_ET_PLAYER, {{-200, 0, 0}}, 3);
  // From the left, the trace crosses node 3's entity first.
  EXPECT_EQ(Trace({{-400, 0, 20}}, {{390, 0, 20}}, Box(4, 4, 4)).hitId, 6);
  // Staying right of the split it never sees node 3.
  const TraceResult right = Trace({{150, 0, 20}}, {{390, 0, 20}}, Box(4, 4, 4));
  EXPECT_EQ(right.hitId, 5);
  // Starting at 150 and heading left, the ray moves away from entity 5, crosses the split at 100
  // and meets entity 6.
  const TraceResult ray = Trace({{150, 0, 20}}, {{-390, 0, 20}}, kPoint);
  EXPECT_EQ(ray.hitId, 6);
  // A trace job's entity step walks the same tree.
  BoxTraceQuery clip{};
  // The query carries two sizes: a box of half size 4 and a walkHalf one unit larger.
  for (int i = 0; i < 3; ++i) {
    clip.bounds.halfSize[i] = 4;
    clip.walkHalf[i] = 5;
  }
  clip.extents.start[0] = -400;
  clip.extents.start[2] = 20;
  // The end at x = 0 stays left of the split, so entity 6 is the only thing the job can meet.
  clip.extents.end[0] = 0;
  clip.extents.end[2] = 20;
  CM_SetupTraceExtents(&clip.extents);
  clip.skip1 = 2047;
  clip.skip2 = -1;
  clip.contentMask = CONTENTS_ALL;
  TraceResult job;
  // The result is declared without values and the entity step is handed it as input, so it has to
  // be reset first.
  CM_ResetTraceResult(&job);
  CG_ClipTraceJobToEntities(&clip, &job);
  EXPECT_EQ(job.hitId, 6);
  EXPECT_LT(job.fraction, 1.0f);
}

TEST_F(ClientTraces, UnlinkingEmptiesTheChainAndReturnsEmptiedNodes) {
  // Builds a line of nodes, 1 to 2 to 3, in which node 2 holds no entity. Emptying node 3
  // therefore leaves node 2 with nothing below it, and both can be given back in one unlink.
  CgSectorNode* root = CG_GetSectorNode(0, 1);
  root->children[0] = 2;
  CG_GetSectorNode(0, 2)->parent = 1;
  CG_GetSectorNode(0, 2)->children[1] = 3;
  CG_GetSectorNode(0, 3)->parent = 2;
  Link(7, 3);
  Link(8, 3);
  Link(9, 1);
  EXPECT_TRUE(CG_IsEntityLinked(0, 7));
  CG_UnlinkClientEntity(0, 7);  // interior of the chain (8 heads it)
  EXPECT_FALSE(CG_IsEntityLinked(0, 7));
  // Chain values are one above the entity number, so 9 is entity 8, and the 10 checked on the root
  // further down is entity 9.
  EXPECT_EQ(CG_GetSectorNode(0, 3)->firstEntity, 9);
  EXPECT_EQ(CG_GetEntityLink(0, 8)->nextEntity, 0);
  CG_UnlinkClientEntity(0, 7);  // not linked any more: nothing changes
  EXPECT_EQ(CG_GetSectorNode(0, 3)->firstEntity, 9);
  CG_UnlinkClientEntity(0, 8);
  // Node 3, then node 2, emptied, go to the free list; the root keeps its entity.
  const CgSectorTree* tree = CG_GetSectorTree(0);
  // Node 3 is freed first and node 2 is put in front of it, so the list starts at 2 and goes on to
  // 3. A free node uses its parent field as the link to the next one.
  EXPECT_EQ(tree->freeHead, 2);
  EXPECT_EQ(CG_GetSectorNode(0, 2)->parent, 3) << "the free-list link";
  EXPECT_EQ(root->children[0], 0);
  EXPECT_EQ(root->firstEntity, 10);
  CG_UnlinkClientEntity(0, 9);
  EXPECT_EQ(tree->freeHead, 2) << "the root is never freed";
  EXPECT_FALSE(CG_IsEntityLinked(0, 4000));
}

TEST_F(ClientTraces, PosesAreFoundByNumber) {
  EXPECT_EQ(CG_GetEntityPose(0, 2047), CG_GetEntityPose(0, 2047));
  // 2048 has a record of its own, while 5000 and 2049 fall on one shared record.
  EXPECT_NE(CG_GetEntityPose(0, 2048), CG_GetEntityPose(0, 5000));
  EXPECT_EQ(CG_GetEntityPose(0, 5000), CG_GetEntityPose(0, 2049));
  EXPECT_NE(CG_GetEntityPose(0, 2047), CG_GetEntityPose(0, 2048));
  // With the last argument true, entity 3 is returned only once its recordFlags is set. The record
  // of 2048 is returned even though its flags are clear.
  EXPECT_EQ(CG_GetActiveEntityPose(0, 3, true), nullptr);
  EXPECT_EQ(CG_GetActiveEntityPose(0, 3, false), CG_GetEntityPose(0, 3));
  CG_GetEntityPose(0, 3)->recordFlags = 1;
  EXPECT_EQ(CG_GetActiveEntityPose(0, 3, true), CG_GetEntityPose(0, 3));
  EXPECT_EQ(CG_GetActiveEntityPose(0, 2048, true), CG_GetEntityPose(0, 2048));
}

TEST_F(ClientTraces, SkinningMarks) {
  EntityPose pose{};
  // The call returns the state from before it and moves only an untried pose forward, so a pose
  // that is already skinned is not set back to tried.
  EXPECT_EQ(CG_PoseMarkSkinAttempted(&pose), CG_SKIN_NOT_TRIED);
  EXPECT_EQ(pose.skinningState, CG_SKIN_TRIED);
  EXPECT_EQ(CG_PoseMarkSkinAttempted(&pose), CG_SKIN_TRIED);
  CG_PoseMarkSkinned(&pose);
  EXPECT_EQ(CG_PoseMarkSkinAttempted(&pose), CG_SKIN_DONE);
  EXPECT_EQ(pose.skinningState, CG_SKIN_DONE);
}

TEST_F(ClientTraces, TraceJobBonePositions) {
  float out[3] = {-1, -1, -1};
  const float offset[3] = {1, 2, 3};
  EntityPose* pose = CG_GetEntityPose(0, 12);
  pose->origin[0] = 50;
  EXPECT_EQ(CG_GetTraceJobBonePosition(0, 1, offset, 12, 0, out), 0) << "not skinned this frame";
  pose->skinningState = CG_SKIN_DONE;
  EXPECT_EQ(CG_GetTraceJobBonePosition(0, 1, offset, 12, 0, out), 1);
  EXPECT_FLOAT_EQ(out[0], 50.0f) << "no bone: the pose origin, without the offset";
  EXPECT_EQ(CG_GetTraceJobBonePosition(0, 1, offset, 12, 77, out), 0) << "no animated model";
}

TEST_F(ClientTraces, TheCollisionFilterFollowsTheEntityStates) {
  EXPECT_TRUE(CG_EntityTraceFilter(3));
  // States 0 and 1 give true and state 2 gives false. Numbers outside the entity range give true.
  CG_GetEntityCollisionStates()[3] = 1;
  EXPECT_TRUE(CG_EntityTraceFilter(3));
  CG_GetEntityCollisionStates()[3] = 2;
  EXPECT_FALSE(CG_EntityTraceFilter(3));
  EXPECT_TRUE(CG_EntityTraceFilter(-1));
  EXPECT_TRUE(CG_EntityTraceFilter(CG_MAX_ENTITIES));
}

}  // namespace

namespace {

TEST_F(ClientTraces, TheCameraStopsShortOfWallsAndSkipsWhatCarriesIt) {
  PlayerState ps{};
  // 2047 in both fields stands for no carrier here; the cases below then fill in one field at a
  // time.
  ps.vehicleEnt = 2047;
  ps.turretEnt = 2047;
  float out[3];
  const float start[3] = {0, 0, 0};
  const float clear[3] = {200, 10, 5};
  CG_TraceCameraPosition(&ps, start, clear, CONTENTS_ALL, 20, out);
  // With nothing in the way the wanted position comes back bit for bit, which is why the bytes are
  // compared.
  EXPECT_EQ(std::memcmp(out, clear, sizeof(out)), 0);

  // Into the wall at x = 400: the camera box stops 4 short of it, slid up by the rest times 32.
  const float wall[3] = {800, 0, 0};
  const TraceResult first = Trace({{0, 0, 0}}, {{800, 0, 0}}, Box(4, 4, 4));
  CG_TraceCameraPosition(&ps, start, wall, CONTENTS_ALL, 20, out);
  EXPECT_NEAR(out[0], 396.0f, 0.2f);
  // The box stops near x = 396 of 800, a fraction of about 0.495, so the camera rises by about
  // 0.505 * 32 = 16.2.
  EXPECT_NEAR(out[2], (1.0f - first.fraction) * 32.0f, 0.01f);

  // x = 416 is the middle of the wall, which spans 400 to 432. A trace that begins in solid keeps
  // the start position and is raised by the 20 passed in.
  const float inWall[3] = {416, 0, 0};
  CG_TraceCameraPosition(&ps, inWall, start, CONTENTS_ALL, 20, out);
  EXPECT_FLOAT_EQ(out[0], 416.0f);
  EXPECT_FLOAT_EQ(out[2], 20.0f);

  // The entity ridden stands in the way but is not hit; when another is carrying, it is.
  Place(30, kPlayerSolid, CG_ET_PLAYER, {{100, 0, -20}});
  // Entity 30's box spans x 86 to 114 and z -19 to 49, so the line to the clear position runs
  // straight through it.
  ps.vehicleEnt = 30;
  CG_TraceCameraPosition(&ps, start, clear, CONTENTS_ALL, 20, out);
  EXPECT_FLOAT_EQ(out[0], 200.0f);
  ps.vehicleEnt = 2047;
  ps.turretEnt = 30;
  CG_TraceCameraPosition(&ps, start, clear, CONTENTS_ALL, 20, out);
  EXPECT_FLOAT_EQ(out[0], 200.0f) << "the turret in use when no vehicle is ridden";
  // With 31 as the carrier, entity 30 is an ordinary obstacle again and the camera stops in front
  // of it, near x = 82.
  ps.turretEnt = 31;
  CG_TraceCameraPosition(&ps, start, clear, CONTENTS_ALL, 20, out);
  EXPECT_LT(out[0], 100.0f);
}

}  // namespace
