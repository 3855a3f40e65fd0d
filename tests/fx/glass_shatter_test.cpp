// Shattered glass pieces: falling with staggered ground traces, the ground effect's chance,
// freeing, physics starts, and the inertia, convex-outline and sphere helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/models.h"
#include "fx/fx_dvars.h"
#include "fx/fx_motion.h"
#include "fx/fx_system.h"
#include "fx/glass_panes.h"
#include "fx/glass_shatter.h"
#include "fx_test_defs.h"
#include "physics/collide/phys_geom.h"
#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"

namespace {

// Runs the shattered-piece simulation frame by frame over a small pool of pieces kept in the
// fixture's own arrays, with a stubbed trace for the ground. Fall puts a piece in flight, Frame
// sets the clock and runs one step, and the checks then read the pose, the active bit, the free
// list or the pending effect requests. The stub works from globals that SetUp resets before each
// fixture test. The tests at the end use no fixture and feed the inertia and convex-mask helpers
// directly.
constexpr uint32_t kPieces = 40;

struct TraceCall {
  float start[3];
  float end[3];
};
std::vector<TraceCall> g_traces;
// Far below the heights used here, so the trace hits nothing until a test raises the ground.
float g_groundZ = -1e9f;
bool g_startSolid = false;

// Plays a flat floor at g_groundZ. It records the call, then reports a hit only when the segment
// starts at or above the floor and ends below it, so a start exactly on the floor hits at fraction
// 0 and an end exactly on it misses. With g_startSolid set it reports a start in solid whatever
// the heights. The bounds and the last argument are ignored.
void GroundTrace(TraceResult* result, const float* start, const float* end, const Bounds*, int32_t) {
  g_traces.push_back({{start[0], start[1], start[2]}, {end[0], end[1], end[2]}});
  CM_ResetTraceResult(result);
  if (g_startSolid) {
    result->startSolid = 1;
    result->fraction = 0.0f;
    return;
  }
  if (start[2] >= g_groundZ && end[2] < g_groundZ) {
    // From 0.5 down to -1.5 over a floor at 0 this gives 0.5 / 2 = 0.25. The condition above keeps
    // the divisor greater than zero.
    result->fraction = (start[2] - g_groundZ) / (start[2] - end[2]);
    result->normal[2] = 1.0f;
  }
}

// Builds a glass system whose tables are the member arrays, so what the glass code writes can be
// read straight from them. Tests that want physics raise the chance that SetUp puts at 0, and free
// their piece at the end so that its body goes with it.
class GlassPiecesTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    FX_RegisterDvars();
    Phys_RegisterDvars();
    Set("glass_physics_chance", "0");
    FX_InitSystemForTest(0);
    g_traces.clear();
    g_groundZ = -1e9f;
    g_startSolid = false;
    FX_SetTraceForTest(GroundTrace);
    // world_ is declared without an initialiser, so this is what leaves the fields not set below
    // at zero.
    std::memset(static_cast<void*>(&world_), 0, sizeof(world_));
    GlassSystem& g = world_.glassSys;
    g.pieceLimit = kPieces;
    // 40 pieces at 32 to a word need two mask words; piece 33 in the sphere test lies in the
    // second.
    g.pieceWordCount = 2;
    g.defCount = 1;
    g.defs = &def_;
    g.poses = poses_;
    g.pieces = pieces_;
    g.motions = motions_;
    g.activeMask = mask_;
    g.linkedPositions = linked_;
    g.thickness = thickness_;
    // One past the last slot, so a freed piece shows by its own index turning up here.
    g.firstFreePiece = kPieces;
    def_.groundEffect = &groundFx_.def;
    for (uint32_t i = 0; i < kPieces; ++i) {
      // A zeroed quaternion is not a rotation; w = 1 makes it the identity and leaves the piece's
      // plane level.
      poses_[i].quat[3] = 1.0f;
      poses_[i].radius = 4.0f;
      thickness_[i] = 0.5f;
    }
    Glass_SetWorldForTest(&world_);
  }
  // Undoes SetUp in reverse order: the world, which points into this fixture, is let go before the
  // effect system and the dvars are shut down.
  void TearDown() override {
    Glass_SetWorldForTest(nullptr);
    FX_SetTraceForTest(nullptr);
    FX_ShutdownSystemForTest(0);
    DvarFixture::TearDown();
  }
  static void Set(const char* name, const char* value) { Dvar_SetFromText(Dvar_Find(name), value); }
  GlassSystem* System() { return &world_.glassSys; }
  // An active piece falling since start, at height z.
  void Fall(uint32_t piece, int32_t start, float z, uint16_t flags = 0) {
    // The top bit is the first piece of a word: piece 0 sets 0x80000000 in word 0, piece 33 sets
    // 0x40000000 in word 1.
    mask_[piece / 32] |= 0x80000000u >> (piece % 32);
    System()->activePieceCount += 1;
    pieces_[piece].flags = static_cast<uint16_t>(GLASS_PIECE_FALLING | flags);
    motions_[piece].startTime = start;
    poses_[piece].origin[2] = z;
  }
  void Frame(int32_t now) {
    FX_GetSystem(0)->msecNow = now;
    Glass_RunFrame(0);
  }
  // Walks the pending requests from the head in the low 16 bits of pendingHeadWord; 0xffff ends
  // the list, and a negative next is turned into it. Earlier requests may still be queued, so the
  // tests that play several compare the count before and after a frame.
  int32_t PlayedEffects() const {
    int32_t n = 0;
    const FxSystem* s = FX_GetSystem(0);
    for (int32_t i = s->pendingHeadWord & 0xffff; i != 0xffff; i = s->requests[i].next < 0 ? 0xffff : s->requests[i].next)
      ++n;
    return n;
  }
  bool Active(uint32_t piece) const { return Glass_IsPieceActive(&world_.glassSys, piece); }

  FxWorld world_;
  GlassDef def_{};
  TestEffectDef groundFx_{{0}};
  GlassPiecePose poses_[kPieces] = {};
  GlassPiece pieces_[kPieces] = {};
  GlassPieceMotion motions_[kPieces] = {};
  uint32_t mask_[2] = {};
  float linked_[kPieces * 3] = {};
  float thickness_[kPieces] = {};
};

TEST_F(GlassPiecesTest, APieceStartingNowStaysAndAFallingOneDropsUnderGravity) {
  Frame(1000);
  Fall(0, 1000, 100.0f);
  // The start time equals the clock, so the piece has fallen for 0 ms and keeps its height.
  Frame(1000);
  EXPECT_FLOAT_EQ(poses_[0].origin[2], 100.0f);
  Frame(1500);
  // Half a second from rest at 800 units/s^2, with the velocity taken at mid-interval: 100.
  EXPECT_NEAR(poses_[0].origin[2], 0.0f, 1e-3f);
}

TEST_F(GlassPiecesTest, AFallingPieceLivesFiveSeconds) {
  // Without gravity the piece stays at its height, so only its age can end it.
  Set("glass_fall_gravity", "0");
  Frame(0);
  Fall(1, 0, 50.0f);
  // At exactly 5000 ms the piece is still alive; one more millisecond frees it.
  Frame(5000);
  EXPECT_TRUE(Active(1));
  Frame(5001);
  EXPECT_FALSE(Active(1));
  EXPECT_EQ(System()->firstFreePiece, 1u);
  EXPECT_EQ(System()->activePieceCount, 0);
  EXPECT_EQ(System()->dirty, 1);
  // Three floats per piece, so index 3 is the x of piece 1, which freeing sets to a fixed far-off
  // value.
  EXPECT_FLOAT_EQ(linked_[3], 262144.0f);
}

TEST_F(GlassPiecesTest, TracesOfPiecesAreSpreadOverTheirSlots) {
  Set("glass_fall_gravity", "0");
  Frame(0);
  Fall(0, 0, 50.0f);
  Fall(3, 0, 50.0f);  // phase 51 of the 100 ms interval
  std::vector<int> tracedAt[2];
  // The 10 ms steps never land on 51, 151 or 251, so piece 3 traces in the first frame past each:
  // 60, 160 and 260.
  for (int32_t t = 10; t <= 300; t += 10) {
    const size_t before = g_traces.size();
    Frame(t);
    const size_t n = g_traces.size() - before;
    ASSERT_LE(n, 2u);
    // The second list takes the frames in which both pieces traced. It has to stay empty, since
    // the two phases never fall in the same step.
    if (n) tracedAt[n == 2 ? 1 : 0].push_back(t);
  }
  // Piece 0 traces when a multiple of 100 is passed, piece 3 when 51 + k * 100 is.
  EXPECT_EQ(tracedAt[0], (std::vector<int>{60, 100, 160, 200, 260, 300}));
  EXPECT_TRUE(tracedAt[1].empty());
}

TEST_F(GlassPiecesTest, EveryFourthLateGroundHitPlaysTheEffect) {
  // Frames are 10 ms apart, so with a 1 ms interval a piece is due for a trace in each of them,
  // whatever its phase.
  Set("glass_trace_interval", "1");
  g_groundZ = 0.0f;
  Frame(1000);
  std::vector<int32_t> played;
  for (uint32_t p = 0; p < 8; ++p) {
    Fall(p, 500, 0.5f);  // late: more than 200 ms old
    const int32_t before = PlayedEffects();
    Frame(1010 + 10 * static_cast<int32_t>(p));
    EXPECT_FALSE(Active(p));
    played.push_back(PlayedEffects() - before);
  }
  // Each late hit adds 0.25 to the accumulator, which reaches 1 on the fourth and the eighth.
  EXPECT_EQ(played, (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 1}));
  // A piece that always plays it does so at once, keeping the fraction.
  Fall(9, 500, 0.5f, GLASS_PIECE_ALWAYS_GROUND_FX);
  System()->groundFxAccumulator = 0.5f;
  const int32_t before = PlayedEffects();
  Frame(1200);
  EXPECT_EQ(PlayedEffects() - before, 1);
  EXPECT_FLOAT_EQ(System()->groundFxAccumulator, 0.75f);
}

TEST_F(GlassPiecesTest, StartingInsideGeometryLetsOnlyAYoungPieceFallOn) {
  Set("glass_trace_interval", "1");
  g_startSolid = true;
  Frame(1000);
  Fall(0, 900, 50.0f);
  Frame(1010);
  EXPECT_TRUE(Active(0));  // 110 ms old: through
  // In the next frame it is 1020 - 700 = 320 ms old, past the 200 ms that let piece 0 fall on.
  Fall(1, 700, 50.0f);
  Frame(1020);
  EXPECT_FALSE(Active(1));
  EXPECT_EQ(PlayedEffects(), 0);  // late, but without a clear start: no effect
  // At 330 ms this piece is as late as piece 1 was; the flag alone makes the effect play without a
  // clear start.
  Fall(2, 700, 50.0f, GLASS_PIECE_ALWAYS_GROUND_FX);
  Frame(1030);
  EXPECT_FALSE(Active(2));
  EXPECT_EQ(PlayedEffects(), 1);
}

TEST_F(GlassPiecesTest, MotionStartsFallingWithoutPhysicsAndADroppedPieceSpins) {
  Frame(2000);
  mask_[0] |= 0x80000000u >> 5;
  // A nonzero mask, so the check below shows that starting the motion clears it.
  pieces_[5].edgeMask = 0xf0000000u;
  const float v[3] = {1, 2, 3}, w[3] = {0, 0, 0};
  Glass_StartPieceMotion(System(), 5, v, w);
  EXPECT_EQ(pieces_[5].edgeMask, 0u);
  EXPECT_EQ(motions_[5].startTime, 2000);
  EXPECT_FLOAT_EQ(motions_[5].linearVel[1], 2.0f);
  EXPECT_TRUE(pieces_[5].flags & GLASS_PIECE_FALLING);
  pieces_[6].flags = GLASS_PIECE_NO_PHYSICS;
  Glass_DropPiece(System(), 6);
  EXPECT_FALSE(pieces_[6].flags & GLASS_PIECE_MOVED);  // never simulated, so never marked moved
  EXPECT_EQ(motions_[6].physObject, nullptr);
  // The spin is the drop's own choice, so only its limit on each axis is checked, and then that it
  // is not zero.
  for (float c : motions_[6].angularVel) EXPECT_LE(std::fabs(c), 1.5f);
  EXPECT_GT(std::fabs(motions_[6].angularVel[0]) + std::fabs(motions_[6].angularVel[1]) +
                std::fabs(motions_[6].angularVel[2]),
            0.0f);
}

TEST_F(GlassPiecesTest, APhysicsPieceFollowsItsBodyAndAFailedStartIsFreed) {
  Set("glass_physics_chance", "1");
  Frame(3000);
  mask_[0] |= 0x80000000u >> 7;
  System()->activePieceCount = 1;
  poses_[7].origin[0] = 40.0f;
  const float zero[3] = {0, 0, 0};
  Glass_StartPieceMotion(System(), 7, zero, zero);
  ASSERT_NE(motions_[7].physObject, nullptr);
  // With a body, the start time holds this marker and not a clock value.
  EXPECT_EQ(motions_[7].startTime, GLASS_PHYSICS_START);
  Frame(3010);
  EXPECT_TRUE(Active(7));
  EXPECT_TRUE(pieces_[7].flags & GLASS_PIECE_MOVED);
  EXPECT_NEAR(poses_[7].origin[0], 40.0f, 1e-3f);
  // Piece 7 has its x at 7 * 3 = 21.
  EXPECT_FLOAT_EQ(linked_[21], 40.0f);  // linked where it is
  Glass_FreePiece(System(), 7);
  EXPECT_EQ(motions_[7].physObject, nullptr);
  // A body that could not be made leaves start time 0: the next frame frees the piece (the
  // client clock is well past five seconds by then).
  mask_[0] |= 0x80000000u >> 8;
  motions_[8].startTime = 0;
  Frame(13000);
  EXPECT_FALSE(Active(8));
}

TEST_F(GlassPiecesTest, APhysicsPieceGetsItsConvexPlateWithTheDefinitionsThicknessAndItsOwnInertia) {
  Set("glass_physics_chance", "1");
  Frame(3000);
  // Two unused points first, then a 2 x 2 square centred on the piece with one inward corner.
  GlassOutlinePoint outline[7] = {{9, 9}, {9, 9}, {-32, -32}, {-32, 32}, {0, 0}, {32, 32}, {32, -32}};
  System()->outlinePoints = outline;
  System()->outlinePointCount = 7;
  // Differs from the 0.5 in the thickness table, so the body's value shows which of the two it
  // took.
  def_.thickness = 0.25f;
  // Skips the two unused points; reading from the start of the table would give another shape.
  pieces_[7].firstOutlinePoint = 2;
  pieces_[7].outlinePointCount = 5;
  mask_[0] |= 0x80000000u >> 7;
  System()->activePieceCount = 1;
  const float zero[3] = {0, 0, 0};
  Glass_StartPieceMotion(System(), 7, zero, zero);
  PhysBody* body = motions_[7].physObject;
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->firstGeom, nullptr);
  const auto* data = static_cast<const PhysGlassGeomData*>(Phys_GeomClassData(body->firstGeom));
  uint32_t mask;
  std::memcpy(&mask, data->extra, sizeof(mask));
  // Of the piece's five points only index 2 is dropped: 11011 from the top bit down is 0xD8000000.
  EXPECT_EQ(mask, 0xD8000000u);  // the inward corner is left out
  EXPECT_EQ(data->pieceIndex, 7);
  EXPECT_FLOAT_EQ(data->thickness, 0.25f);
  // The tables the shard's contacts read reach this piece's radius and first outline point.
  const auto* tables = static_cast<const GlassPieceOutlines*>(data->glass);
  float radius;
  uint16_t first;
  // The tables are raw bytes at 32 to a piece, with the radius at byte 28 of its pose and the
  // first point at byte 0 of its outline record. Copying the bytes avoids reading them through a
  // pointer of the wrong type.
  std::memcpy(&radius, tables->pieces + 7 * 32 + 28, sizeof(radius));
  std::memcpy(&first, tables->pieceOutlines + 7 * 32, sizeof(first));
  EXPECT_EQ(radius, poses_[7].radius);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(tables->verts[first][0], -32);
  // The whole outline's plate about its centre, not a unit sphere's 0.4 m: the square's 8/3 per
  // unit density less the notch triangle's (1/6)(2 + 0 + 2) = 2/3, over the area 3 left.
  const float m = body->mass.mass;
  ASSERT_GT(m, 0.0f);
  // Index 10 is row 2, column 2 with four floats to a row, the zz term: (8/3 - 2/3) / 3 = 2/3.
  EXPECT_NEAR(body->mass.inertia[10] / m, 2.0f / 3.0f, 1e-4f);
  Glass_FreePiece(System(), 7);
}

TEST_F(GlassPiecesTest, APhysicsPieceTakesTheMassAndSurfaceOfItsDefinitionsPreset) {
  Set("glass_physics_chance", "1");
  Frame(3000);
  PhysPreset preset{};
  preset.name = "glass_heavy";
  preset.mass = 3.0f;
  preset.bounce = 0.4f;
  preset.friction = 0.9f;
  def_.physPreset = &preset;
  mask_[0] |= 0x80000000u >> 9;
  System()->activePieceCount = 1;
  const float zero[3] = {0, 0, 0};
  Glass_StartPieceMotion(System(), 9, zero, zero);
  PhysBody* body = motions_[9].physObject;
  ASSERT_NE(body, nullptr);
  const PhysObjectInfo* info = Phys_GetObjectInfo(body);
  ASSERT_NE(info, nullptr);
  EXPECT_FLOAT_EQ(info->friction, 0.9f);
  EXPECT_FLOAT_EQ(info->bounce, 0.4f);
  EXPECT_FLOAT_EQ(body->mass.mass, 3.0f);
  Glass_FreePiece(System(), 9);
  // The preset is a local of this test, so the definition lets go of it before it goes out of
  // scope.
  def_.physPreset = nullptr;
}

TEST_F(GlassPiecesTest, APhysicsPieceWithoutAnOutlineGetsNoPlate) {
  Set("glass_physics_chance", "1");
  Frame(3000);
  mask_[0] |= 0x80000000u >> 9;
  System()->activePieceCount = 1;
  const float zero[3] = {0, 0, 0};
  // The outline count is still 0 from the fixture. The body is made all the same, only without a
  // geom.
  Glass_StartPieceMotion(System(), 9, zero, zero);
  ASSERT_NE(motions_[9].physObject, nullptr);
  EXPECT_EQ(motions_[9].physObject->firstGeom, nullptr);
  Glass_FreePiece(System(), 9);
}

TEST_F(GlassPiecesTest, SphereQueryFindsRestingPiecesNearTheirPlane) {
  for (uint32_t p : {0u, 1u, 2u, 33u}) mask_[p / 32] |= 0x80000000u >> (p % 32);
  // From the centre at z = 1 the plane is 3 away, more than 2 + 0.5.
  poses_[1].origin[2] = 4.0f;   // off its plane by more than radius + thickness
  // 20 is more than the two radii, 2 + 4, can span.
  poses_[2].origin[0] = 20.0f;  // too far
  poses_[33].origin[0] = 1.0f;
  uint16_t ids[4];
  int32_t count = 0;
  const float centre[3] = {0, 0, 1};
  EXPECT_TRUE(Glass_FindPiecesInSphere(centre, 2.0f, ids, 4, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 33);
  pieces_[33].flags = GLASS_PIECE_MOVED;  // moving pieces take no marks
  EXPECT_TRUE(Glass_FindPiecesInSphere(centre, 2.0f, ids, 4, &count));
  EXPECT_EQ(count, 1);
  pieces_[33].flags = 0;
  // Two pieces match but there is room for one: false reports the overflow, and the count stays at
  // what was stored.
  EXPECT_FALSE(Glass_FindPiecesInSphere(centre, 2.0f, ids, 1, &count));
  EXPECT_EQ(count, 1);
}

TEST(GlassHelpers, InertiaOfASquarePlateAboutItsCorner) {
  const GlassOutlinePoint square[4] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
  GlassInertia in;
  Glass_ComputePieceInertia(&in, square, 4, 1.0f, 3.0f);
  EXPECT_NEAR(in.zz, 2.0f, 1e-4f);  // m (a^2 + a^2) / 3 with a = 1 unit
  // 2048 / 6144 is the third of a flat sheet, which gives 1. The extra 2 adds about 0.001, enough
  // for the tolerance to notice.
  EXPECT_NEAR(in.xx, 3.0f * (2048.0f + 2.0f) / 6144.0f, 1e-4f);
  EXPECT_NEAR(in.yy, in.xx, 1e-5f);
  // The product of inertia carries a minus sign: -m (a/2)(a/2) = -3/4.
  EXPECT_NEAR(in.xy, -0.75f, 1e-4f);
  // Three points on one line have no area to spread the mass over, so the result must be zero and
  // not a division by zero.
  const GlassOutlinePoint flat[3] = {{0, 0}, {5, 0}, {10, 0}};
  Glass_ComputePieceInertia(&in, flat, 3, 1.0f, 3.0f);
  EXPECT_EQ(in.zz, 0.0f);  // encloses nothing
}

// Bits run from the top in outline order, a set bit meaning that the point is kept. The plain
// square keeps all four, 1111; an inward corner at index 2 gives 11011 and one at index 3 gives
// 11101. The outlines run clockwise with y up.
TEST(GlassHelpers, ConvexMaskDropsTheInwardCorners) {
  struct Case {
    std::vector<GlassOutlinePoint> points;
    uint32_t mask;
  } cases[] = {
      {{{0, 0}, {0, 32}, {32, 32}, {32, 0}}, 0xF0000000u},
      {{{0, 0}, {0, 32}, {16, 16}, {32, 32}, {32, 0}}, 0xD8000000u},
      {{{0, 0}, {0, 32}, {32, 32}, {16, 16}, {32, 0}}, 0xE8000000u},
  };
  for (const Case& c : cases) {
    GlassSystem system{};
    GlassPiecePose pose{};
    GlassPiece piece{};
    GlassPieceMotion motion{};
    // A copy, because the cases are const here and the system takes a pointer it could write
    // through.
    std::vector<GlassOutlinePoint> points = c.points;
    system.pieceLimit = 1;
    system.poses = &pose;
    system.pieces = &piece;
    system.motions = &motion;
    system.outlinePoints = points.data();
    system.outlinePointCount = static_cast<uint32_t>(points.size());
    piece.outlinePointCount = static_cast<uint8_t>(points.size());
    EXPECT_EQ(Glass_ConvexOutlineMask(&system, 0), c.mask) << points.size();
    EXPECT_EQ(Glass_ConvexOutlineMask(&system, 1), 0u);  // beyond the pool
  }
}

}  // namespace
