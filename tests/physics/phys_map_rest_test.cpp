// Bodies dropped in the game-entity world onto the sample arena come to rest on its floor
// brush and on its ramp of triangles, not through them.
#include <fstream>
#include <sstream>
#include <string>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "physics/phys_object_fixture.h"

namespace {

// Drops a box, a capsule and a cylinder onto both the floor and the ramp of the mp_stadium map,
// then measures how far each centre ends up from the surface under it. A second test uses the same
// drop for a body without geometry and adds a shard to it by hand. Dvars and worlds must exist
// before a body is made, and the map image is held until the worlds are down.
class PhysMapRestTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();  // the world class collides with the map
    Phys_InitServerWorlds();
    // The hunk is global and outlives a single test, so it is set up only when no earlier test has
    // done so.
    if (!g_hunk.base) Hunk_Init();
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/maps/mp_stadium.map");
    std::stringstream text;
    text << in.rdbuf();
    CmsMap map;
    std::string error;
    // A fatal failure here skips the test body, but TearDown still runs, with image_ still empty.
    ASSERT_TRUE(CMS_BuildFromText(text.str(), &map, &error)) << error;
    image_ = CMS_InstallImage(map);
  }
  void TearDown() override {
    // The worlds go first, so no body is left to collide with a released map.
    Phys_ShutdownServerWorlds(false);
    image_.reset();
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }

  // Makes a motionless body of mass 10 and gives it one geom centred on its origin. A kind
  // matching none of the three tests, such as GEOM_KIND_NONE, leaves the body without geometry.
  static PhysBody* Drop(int32_t kind, float x, float y, float z) {
    const float origin[3] = {x, y, z};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"test", 0, 10.0f, 0.0f, 0.8f};
    PhysBody* b = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
    if (!b) return nullptr;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {8.0f, 8.0f, 8.0f};
    if (kind == GEOM_KIND_BOX) Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, b, centre, half, false);
    if (kind == GEOM_KIND_CAPSULE) Phys_AddCapsuleGeom(PHYSICS_WORLD_ENTITIES, b, 2, 6.0f, 8.0f, centre, false);
    if (kind == GEOM_KIND_CYLINDER) Phys_AddCylinderGeom(PHYSICS_WORLD_ENTITIES, b, 2, 8.0f, 8.0f, centre, false);
    return b;
  }

  CmsImageHandle image_;
};

// The height of the arena's walkable surface at x: the floor at 0 and the ramp rising from
// x = 700 to a ledge at 160 by x = 1100, across y -300..100.
float Surface(float x) { return std::fmin(160.0f, std::fmax(0.0f, (x - 700.0f) * 0.4f)); }

TEST_F(PhysMapRestTest, ShapesComeToRestOnTheFloorAndTheRamp) {
  const struct {
    const char* name;
    int32_t kind;
    float x;
    // Box and cylinder measure 8 from centre to surface either way up; the capsule gives its
    // radius 6 when lying and 6 + 8 = 14 when standing.
    float lo, hi;  // the centre's distance from the surface at rest, lying or standing
  } cases[] = {
      {"box on the floor", GEOM_KIND_BOX, -800, 8, 8},     {"capsule on the floor", GEOM_KIND_CAPSULE, -700, 6, 14},
      {"cylinder on the floor", GEOM_KIND_CYLINDER, -600, 8, 8}, {"box on the ramp", GEOM_KIND_BOX, 900, 8, 8},
      {"capsule on the ramp", GEOM_KIND_CAPSULE, 950, 6, 14},     {"cylinder on the ramp", GEOM_KIND_CYLINDER, 1000, 8, 8},
  };
  PhysBody* bodies[6];
  for (int32_t i = 0; i < 6; ++i) {
    // Rows 40 apart keep the shapes clear of each other and span y -200 to 0, inside the ramp's
    // width. At x = 900 the surface is 80 high, so that box starts at 140.
    bodies[i] = Drop(cases[i].kind, cases[i].x, i * 40.0f - 200.0f, Surface(cases[i].x) + 60.0f);
    ASSERT_NE(bodies[i], nullptr) << cases[i].name;
  }
  // 240 steps make four seconds, time for the fall and for settling.
  for (int32_t f = 0; f < 60 * 4; ++f) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  const float cosRamp = 2.0f / std::sqrt(5.0f);
  for (int32_t i = 0; i < 6; ++i) {
    const PhysBody* b = bodies[i];
    // Read back after the run, because a body may have slid or rolled from where it was dropped.
    const float x = b->position[0];
    const float slope = x > 700.0f && x < 1100.0f ? cosRamp : 1.0f;
    const float d = (b->position[2] - Surface(x)) * slope;  // along the surface normal
    EXPECT_GT(d, cases[i].lo - 1.0f) << cases[i].name << " at " << x;
    EXPECT_LT(d, cases[i].hi + 1.0f) << cases[i].name << " at " << x;
    EXPECT_LT(std::fabs(b->linearVelocity[2]), 20.0f) << cases[i].name;
  }
}

TEST_F(PhysMapRestTest, GlassShardWithoutVerticesGetsNoGeometryButItsMass) {
  PhysBody* b = Drop(GEOM_KIND_NONE, 0, 0, 100);
  ASSERT_NE(b, nullptr);
  // Pins the starting mass, so the later 1.0 can only come from the Phys_AddObjectGeom call.
  ASSERT_EQ(b->mass.mass, 10.0f);
  static uint8_t pieces[32];
  PhysGeomParams p = {};
  p.kind = GEOM_KIND_GLASS_SHARD;
  p.glass.outlineOwner = pieces;
  const float zero[3] = {0, 0, 0};
  Phys_AddObjectGeom(PHYSICS_WORLD_ENTITIES, b, 1.0f, &p, zero, false);
  EXPECT_EQ(b->firstGeom, nullptr);
  EXPECT_FLOAT_EQ(b->mass.mass, 1.0f);
  const uint32_t mask = 0xF0000000u;
  // Copies the raw bits into the zeroed field; with them set, the same call does create a geom.
  std::memcpy(p.glass.extra, &mask, sizeof(mask));
  Phys_AddObjectGeom(PHYSICS_WORLD_ENTITIES, b, 1.0f, &p, zero, false);
  EXPECT_NE(b->firstGeom, nullptr);
}

}  // namespace
