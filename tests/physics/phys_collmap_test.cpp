// Model collision maps in the physics layer: their parts collided with a written map, their
// mass data and bounds, the model geometry helpers, and capsules against capsules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "database/assets/models.h"
#include "physics/collide/phys_geom.h"
#include "physics/collide/phys_space.h"
#include "physics/collision/phys_world_query.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace {

// A floor slab with its top at z = 0, a wall at x = 200, and a quad of triangles at z = 100
// over x -440..-260.
constexpr uint32_t kMud = 0x400000;
// The tests' numbers come from this text. A body over the slab touches z = 0, the wall's near face
// is x = 200, and mud's value must equal kMud, because the triangle test compares it with each
// contact's surface flags. Concrete has a different value, so a contact with the slab could not
// pass there.
const char* const kMap = R"(
name maps/mp/collmap.d3dbsp
world -1024 -1024 -256 1024 1024 512
material concrete 0x200000 1
material mud 0x400000 1
box -512 -512 -16 512 512 0 mat concrete
box 200 -512 0 240 512 200 mat concrete
floor -440 -90 100  -260 -90 100  -260 90 100  -440 90 100 mat mud
entity classname worldspawn
)";

// A collision map held in memory the way the loader leaves one.
struct Collmap {
  // Finish returns a pointer to this member, and the member points into parts, so the Collmap must
  // outlive every use of that pointer.
  PhysCollmap header{};
  std::vector<PhysCollmapPart> parts;
  std::vector<std::unique_ptr<PhysCollmapGeometry>> geometries;
  // One table serves all brush parts of this Collmap. Their brushes hold a pointer to it, so the
  // object must not be copied or moved once BrushBox has run.
  uint8_t adjacency[24];

  Collmap() {
    // The six faces of a box brush, each bounded by the four faces of the other two axes.
    for (int32_t face = 0; face < 6; ++face) {
      // Bits above the lowest give the face's axis a, the lowest bit its side. Swapping u and v on
      // that bit reverses the order around opposite faces: face 0 gets 5, 2, 4, 3 and face 1 gets
      // 3, 4, 2, 5.
      const int32_t a = face >> 1, b = (a + 1) % 3, c = (a + 2) % 3;
      const int32_t u = face & 1 ? b : c, v = face & 1 ? c : b;
      const int32_t around[4] = {2 * u + 1, 2 * v, 2 * u, 2 * v + 1};
      for (int32_t i = 0; i < 4; ++i) adjacency[4 * face + i] = static_cast<uint8_t>(around[i]);
    }
  }
  // Sizes are half extents: a half size of 8 puts the lower face 8 below the centre. The geometry
  // pointer stays null, which sets a primitive part apart from a brush part.
  void Box(float cx, float cy, float cz, float hx, float hy, float hz) {
    PhysCollmapPart p{};
    p.shapeType = 1;
    Identity(&p);
    Set(p.centre, cx, cy, cz);
    Set(p.sizes, hx, hy, hz);
    parts.push_back(p);
  }
  // A cylinder along the part's x axis, turned so that the axis is the model's z.
  void UprightCylinder(float cz, float radius, float halfLength) {
    PhysCollmapPart p{};
    p.shapeType = 2;
    // The first row, the part's x axis, is the model's z. The third row is negated so that the
    // three rows stay a right-handed rotation and not a mirror image.
    const float axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    std::memcpy(p.orientation, axes, sizeof(axes));
    Set(p.centre, 0, 0, cz);
    // The half length is the third size, although the cylinder's axis is the first row of the
    // orientation.
    Set(p.sizes, radius, radius, halfLength);
    parts.push_back(p);
  }
  // A brush part keeps shapeType 0 and is described by its geometry: the bounds give the box, and
  // the adjacency data gives the outline of each of its six faces. Everything else in the record
  // stays zero.
  void BrushBox(float cx, float cy, float cz, float h) {
    auto g = std::make_unique<PhysCollmapGeometry>();
    std::memset(g.get(), 0, sizeof(*g));
    Set(g->boundsMidPoint, cx, cy, cz);
    Set(g->boundsHalfSize, h, h, h);
    auto* brush = reinterpret_cast<ClipBrush*>(&g->brush);
    brush->baseAdjacentSide = adjacency;
    for (int32_t face = 0; face < 6; ++face) {
      // The tables are indexed by side, then axis, while the adjacency list runs by face number.
      // Face 5 is side 1 of axis 2, so entry [1][2] gets offset 20, the start of its four
      // neighbours.
      brush->firstAdjacentSideOffsets[face & 1][face >> 1] = static_cast<uint8_t>(4 * face);
      brush->edgeCount[face & 1][face >> 1] = 4;
    }
    g->adjacentSideCount = 24;
    PhysCollmapPart p{};
    // The part keeps the raw pointer. It stays valid after the move into geometries and when that
    // vector grows, since only the owning pointer moves and the record stays where it was
    // allocated.
    p.geometry = g.get();
    Identity(&p);
    parts.push_back(p);
    geometries.push_back(std::move(g));
  }
  // Call this after the last part is added: a later push_back can move the parts and leave
  // header.parts dangling. Calling it again is fine and rewrites the same header, including the
  // centre of mass.
  const PhysCollmap* Finish(float comZ = 0.0f) {
    header.name = "test_collmap";
    header.count = static_cast<uint32_t>(parts.size());
    header.parts = parts.data();
    Set(header.centreOfMass, 0, 0, comZ);
    // All six mass values differ, so a swapped index or a mix-up of diagonal and products shows in
    // the test that reads them back.
    Set(header.inertiaDiag, 10, 20, 30);
    Set(header.inertiaProducts, 1, 2, 3);
    return &header;
  }
  static void Set(float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
  static void Identity(PhysCollmapPart* p) {
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(p->orientation, axes, sizeof(axes));
  }
};

// Gives each test fresh dvars, commands and physics worlds with kMap installed. Bodies go into the
// entities world, and contacts are asked for directly through WorldContacts, without stepping,
// except in the drop test.
class CollmapTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // Dvars and commands are global to the process, so whatever an earlier test left is dropped
    // before they are set up again. Creation has to be allowed before the physics dvars are
    // registered.
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();  // the real classes: the map and capsule colliders
    Phys_InitServerWorlds();
    // The hunk is set up once and then shared: TearDown does not release it, so later tests find
    // its base already set.
    if (!g_hunk.base) Hunk_Init();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
  }
  void TearDown() override {
    // The worlds go first, while the map their world geometry collides with is still installed.
    // Only then is the image released.
    Phys_ShutdownServerWorlds(false);
    image_.reset();
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }

  // The body starts unrotated and at rest, so part offsets in the tests add straight to its
  // position.
  static PhysBody* Body(float x, float y, float z) {
    const float origin[3] = {x, y, z};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"test", 0, 10.0f, 0.0f, 0.5f};
    return Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
  }
  static std::vector<PhysContact> WorldContacts(PhysBody* body, int32_t max = 64) {
    std::vector<PhysContact> buf(max);
    // The last argument before the buffer packs two values: the world index in the upper half and
    // the contact limit in the lower 16 bits. The limit must therefore stay below 65536, and must
    // not exceed the buffer's size.
    const int32_t n = Phys_CollideGeomWithWorld(Phys_GetWorldGeom(), body->firstGeom, (PHYSICS_WORLD_ENTITIES << 16) | max,
                                                buf.data(), sizeof(PhysContact));
    buf.resize(n);
    return buf;
  }

  // Keeps the installed map alive for the length of a test.
  CmsImageHandle image_;
};

TEST_F(CollmapTest, EveryPartKindTouchesTheFloorFromItsPlace) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*build)(Collmap*);
    float comZ;   // the list's centre of mass
    float bodyZ;  // where the body (its centre of mass) is put
    int32_t minContacts, maxContacts;
    float depth;
  };
  // The depth is how far the part's lower face lies below z = 0. A part centred 10 below a body at
  // 17.5 has its bottom at 17.5 - 10 - 8 = -0.5. With the centre of mass at 20, a part at 20 sits
  // on the body's position, so 7.5 - 8 = -0.5 again. The cylinder gets a range because the number
  // of points on its round cap is not fixed here.
  const Case cases[] = {
      {"box part", [](Collmap* c) { c->Box(0, 0, 0, 8, 8, 8); }, 0.0f, 7.5f, 4, 4, 0.5f},
      {"brush part", [](Collmap* c) { c->BrushBox(0, 0, 0, 8); }, 0.0f, 7.5f, 4, 4, 0.5f},
      {"upright cylinder", [](Collmap* c) { c->UprightCylinder(0, 6, 8); }, 0.0f, 7.5f, 3, 8, 0.5f},
      // Parts sit where the model's frame puts them, not at the centre of mass.
      {"box part above the centre of mass", [](Collmap* c) { c->Box(0, 0, 20, 8, 8, 8); }, 20.0f, 7.5f, 4, 4, 0.5f},
      {"box part below the body", [](Collmap* c) { c->Box(0, 0, -10, 8, 8, 8); }, 0.0f, 17.5f, 4, 4, 0.5f},
      {"brush part off centre", [](Collmap* c) { c->BrushBox(0, 0, -10, 8); }, 0.0f, 17.5f, 4, 4, 0.5f},
      {"two parts", [](Collmap* c) { c->Box(-30, 0, 0, 8, 8, 8), c->BrushBox(30, 0, 0, 8); }, 0.0f, 7.25f, 8, 8, 0.75f},
      {"in the air", [](Collmap* c) { c->Box(0, 0, 0, 8, 8, 8), c->BrushBox(30, 0, 0, 8); }, 0.0f, 40.0f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collmap collmap;
    c.build(&collmap);
    PhysBody* body = Body(0, 0, 0);
    ASSERT_NE(body, nullptr);
    Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, collmap.Finish(c.comZ), 1.0f, false);
    ASSERT_NE(body->firstGeom, nullptr);
    ASSERT_EQ(body->firstGeom->type, PHYS_GEOM_COLLMAP);
    // The position is set after the geometry is added, so bodyZ is where the body ends up whatever
    // adding the geometry did to it.
    Phys_BodySetPosition(body, 0, 0, c.bodyZ);
    const std::vector<PhysContact> contacts = WorldContacts(body);
    EXPECT_GE(static_cast<int32_t>(contacts.size()), c.minContacts);
    EXPECT_LE(static_cast<int32_t>(contacts.size()), c.maxContacts);
    for (const PhysContact& k : contacts) {
      EXPECT_NEAR(k.normal[2], -1.0f, 1e-5f);  // from the part into the floor
      EXPECT_NEAR(k.depth, c.depth, 1e-3f);
      // The tolerance is the depth itself, so a contact point may lie on the floor's surface or at
      // the sunk face of the part.
      EXPECT_NEAR(k.position[2], 0.0f, c.depth + 1e-3f);
    }
    // The body goes before the Collmap of this iteration does, and the next case meets an empty
    // place.
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, body);
  }
}

TEST_F(CollmapTest, EveryPartKindRestsOnTriangles) {
  struct Case {
    const char* name;
    void (*build)(Collmap*);
  };
  const Case cases[] = {
      {"box part", [](Collmap* c) { c->Box(0, 0, 0, 8, 8, 8); }},
      {"brush part", [](Collmap* c) { c->BrushBox(0, 0, 0, 8); }},
      {"upright cylinder", [](Collmap* c) { c->UprightCylinder(0, 6, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collmap collmap;
    c.build(&collmap);
    // The middle of the raised quad, 90 units from each of its edges. The part's bottom is at
    // 107.5 - 8 = 99.5, half a unit under the triangles and far above the slab.
    PhysBody* body = Body(-350, 0, 107.5f);
    Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, collmap.Finish(), 1.0f, false);
    const std::vector<PhysContact> contacts = WorldContacts(body);
    // Only a lower bound: the quad is made of several triangles, and each may add its own points.
    EXPECT_GE(contacts.size(), 3u);
    for (const PhysContact& k : contacts) {
      EXPECT_NEAR(k.normal[2], -1.0f, 1e-5f);
      EXPECT_NEAR(k.depth, 0.5f, 1e-3f);
      EXPECT_EQ(k.surfaceFlags, kMud);
    }
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, body);
  }
}

TEST_F(CollmapTest, PartsAgainstTheWallAndAFullBuffer) {
  Collmap collmap;
  collmap.Box(0, 0, 0, 8, 8, 8);
  collmap.BrushBox(0, 0, 30, 8);
  PhysBody* body = Body(0, 0, 0);
  Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, collmap.Finish(), 1.0f, false);
  // Both parts pressed 1 unit into the wall, the box part also resting on the floor.
  Phys_BodySetPosition(body, 193, 0, 7.5f);
  // With the body at x = 193 both parts reach 193 + 8 = 201. The brush part, 30 higher, has its
  // bottom at 29.5 and so meets the wall alone.
  std::vector<PhysContact> contacts = WorldContacts(body);
  int32_t wall = 0;
  for (const PhysContact& k : contacts) {
    if (std::fabs(k.normal[0] - 1.0f) < 1e-5f) {
      ++wall;
      EXPECT_NEAR(k.depth, 1.0f, 1e-3f);
    }
  }
  // Four corners for each of the two parts. Floor contacts have a vertical normal and are not
  // counted.
  EXPECT_EQ(wall, 8);
  // A buffer of three stops the walk cleanly.
  contacts = WorldContacts(body, 3);
  // The full set has at least the eight wall contacts, so a limit of three really cuts it short.
  EXPECT_EQ(contacts.size(), 3u);
}

TEST_F(CollmapTest, ACollmapBodyDroppedOnTheFloorComesToRest) {
  Collmap collmap;
  collmap.BrushBox(0, 0, 0, 8);
  PhysBody* body = Body(0, 0, 40);
  Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, collmap.Finish(), 1.0f, false);
  // 360 steps of 1/60 add up to 6 seconds, for a gap of 32 units between the box's bottom and the
  // floor.
  for (int32_t frame = 0; frame < 120; ++frame) {
    for (int32_t step = 0; step < 3; ++step) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  }
  // At rest the centre is one half size above the floor. The tolerance leaves room for the contact
  // to sink a little.
  EXPECT_NEAR(body->position[2], 8.0f, 1.0f);
  EXPECT_NEAR(body->position[0], 0.0f, 1.0f);
}

TEST_F(CollmapTest, MassDataBoundsAndSweepBoxComeFromTheRecord) {
  Collmap brushFirst;
  // Order matters: the bounds come from the first part alone. The larger box added second would
  // give 50 instead of 10 if it were counted.
  brushFirst.BrushBox(1, 2, 3, 10);
  brushFirst.Box(0, 0, 0, 50, 50, 50);
  const PhysCollmap* c = brushFirst.Finish(4.0f);
  PhysInertiaRecord inertia;
  Phys_GetCollmapInertia(c, &inertia);
  EXPECT_EQ(inertia.centre[2], 4.0f);
  EXPECT_EQ(inertia.diag[1], 20.0f);
  EXPECT_EQ(inertia.products[2], 3.0f);
  // The record still holds the values read above, so the zero shows that a null map clears it.
  Phys_GetCollmapInertia(nullptr, &inertia);
  EXPECT_EQ(inertia.diag[0], 0.0f);

  float mid[3], half[3];
  Phys_GetCollmapBounds(c, mid, half);
  EXPECT_EQ(mid[1], 2.0f);
  EXPECT_EQ(half[0], 10.0f);
  Collmap boxFirst;
  boxFirst.Box(5, 6, 7, 1, 2, 3);
  // The half size output may be null when only the middle is wanted.
  Phys_GetCollmapBounds(boxFirst.Finish(), mid, nullptr);
  EXPECT_EQ(mid[2], 7.0f);
  // Without parts both outputs are written as zero. They still hold 5 and 10 from the calls
  // before, so outputs left untouched would fail.
  Collmap empty;
  Phys_GetCollmapBounds(empty.Finish(), mid, half);
  EXPECT_EQ(mid[0], 0.0f);
  EXPECT_EQ(half[0], 0.0f);

  // The sweep box: a small core of a brush part, the centre of mass taken off its place.
  PhysBody* body = Body(0, 0, 50);
  Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, c, 1.0f, false);
  float offset[3], sweepHalf[3];
  Phys_GetGeomSweepBox(body->firstGeom, offset, sweepHalf);
  // The part's middle at z = 3 less the centre of mass at z = 4 gives -1, the offset from the
  // body's position.
  EXPECT_FLOAT_EQ(offset[2], 3.0f - 4.0f);
  EXPECT_FLOAT_EQ(sweepHalf[0], 0.1f);
  PhysBody* other = Body(100, 0, 50);
  Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, other, boxFirst.Finish(), 1.0f, false);
  // The box has half sizes 1, 2 and 3. The smallest is used on every axis, so the third value is 1
  // although the part's own third size is 3.
  Phys_GetGeomSweepBox(other->firstGeom, offset, sweepHalf);
  EXPECT_FLOAT_EQ(offset[0], 5.0f);
  EXPECT_FLOAT_EQ(sweepHalf[2], 1.0f);  // the primitive's smallest size, whole
}

// A glass shard sweeps with its piece's size from the glass record, not its thickness.
TEST_F(CollmapTest, AGlassShardSweepsWithItsPiecesSize) {
  // Two records of 32 bytes with the size as a float at byte 28. Giving the pieces different sizes
  // shows that the record is picked by the piece index: piece 1 must give 12, not 6.
  uint8_t pieces[2 * 32] = {};
  const float sizes[2] = {6.0f, 12.0f};
  std::memcpy(pieces + 28, &sizes[0], sizeof(float));
  std::memcpy(pieces + 32 + 28, &sizes[1], sizeof(float));
  uint8_t outlineIndices[2 * 32] = {};
  const int16_t verts[4][2] = {{192, 192}, {192, -192}, {-192, -192}, {-192, 192}};
  const GlassPieceOutlines outlines = {pieces, outlineIndices, verts};
  PhysBody* body = Body(0, 0, 50);
  ASSERT_NE(body, nullptr);
  Phys_AddGlassShardGeom(PHYSICS_WORLD_ENTITIES, body, &outlines, 1, 0.25f, 0xF0000000u, nullptr, false);
  ASSERT_NE(body->firstGeom, nullptr);
  float offset[3], sweepHalf[3];
  Phys_GetGeomSweepBox(body->firstGeom, offset, sweepHalf);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(offset[i], 0.0f);
    EXPECT_FLOAT_EQ(sweepHalf[i], 12.0f);
  }
  // The geometry points at the records on this stack.
  Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, body);
}

TEST_F(CollmapTest, ModelGeometryIsTheCollmapElseTheBoundsElseADefaultBox) {
  Collmap collmap;
  collmap.Box(0, 0, 0, 8, 8, 8);
  XModel withCollmap{}, withBounds{}, flat{};
  // The centre of mass is 2 while the part sits at 0, so the centre read back below can only come
  // from the map's mass data.
  withCollmap.physCollmap = const_cast<PhysCollmap*>(collmap.Finish(2.0f));
  Collmap::Set(withBounds.boundsMidPoint, 0, 0, 10);
  Collmap::Set(withBounds.boundsHalfSize, 4, 5, 6);
  // A zero extent on one axis is enough to turn the bounds down. The geometry then becomes the
  // default box with lengths of 100.
  Collmap::Set(flat.boundsHalfSize, 4, 0, 6);
  struct Case {
    const char* name;
    XModel* model;
    int32_t type;
    // Compared for boxes only. It is a full length, so a half size of 4 gives 8.
    float length0;
  };
  const Case cases[] = {
      {"collision map", &withCollmap, PHYS_GEOM_COLLMAP, 0.0f},
      {"bounds", &withBounds, PHYS_GEOM_BOX, 8.0f},
      {"a flat bound", &flat, PHYS_GEOM_BOX, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysBody* a = Body(0, 0, 100);
    Phys_SetXModelGeom(PHYSICS_WORLD_ENTITIES, a, c.model, false);
    ASSERT_NE(a->firstGeom, nullptr);
    EXPECT_EQ(a->firstGeom->type, c.type);
    if (c.type == PHYS_GEOM_BOX) {
      EXPECT_FLOAT_EQ(Phys_BoxGetLengths(a->firstGeom)[0], c.length0);
    }
    // The animated-model form reads its root model.
    XModel* models[1] = {c.model};
    // The object takes its models as a byte block that starts with the model pointers. They are
    // copied in because a byte array need not be aligned for pointers.
    uint8_t modelBytes[sizeof(models) + 1] = {};
    std::memcpy(modelBytes, models, sizeof(models));
    DObj obj{};
    obj.modelCount = 1;
    obj.models = modelBytes;
    PhysBody* b = Body(0, 50, 100);
    Phys_SetDObjGeom(PHYSICS_WORLD_ENTITIES, b, &obj, false);
    ASSERT_NE(b->firstGeom, nullptr);
    EXPECT_EQ(b->firstGeom->type, c.type);
    float centre[3], mid[3], half[3];
    Phys_GetDObjPhysCenter(&obj, centre);
    Phys_GetDObjPhysBounds(&obj, mid, half);
    // With a collision map the centre is its centre of mass; without one it is the middle of the
    // model's bounds.
    EXPECT_EQ(centre[2], c.model == &withCollmap ? 2.0f : c.model->boundsMidPoint[2]);
    // The bounds are reported as stored even when flat: the flat model still gives 4 here, though
    // its geometry is the default box.
    EXPECT_EQ(half[0], c.model == &withCollmap ? 8.0f : c.model->boundsHalfSize[0]);
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, a);
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, b);
  }
}

TEST_F(CollmapTest, CapsulesTouchWhereTheirSurfacesMeet) {
  struct Case {
    const char* name;
    float x2, z2;
    int32_t axis2;  // 0..2
    int32_t group1, group2;
    int32_t contacts;
  };
  // Radii of 4 touch up to a distance of 8 between the axes, so 7 gives a contact and 9 none. Two
  // objects in the same group, 5 and 5, pass through each other, but group 0 does not exclude
  // itself, and -1 excludes even group 0. Crossing axes meet at a point, which leaves no direction
  // for a normal, and no contact is given.
  const Case cases[] = {
      {"side by side", 7, 0, 2, 0, 0, 1},
      {"apart", 9, 0, 2, 0, 0, 0},
      {"different groups", 7, 0, 2, 1, 2, 1},
      {"one group", 7, 0, 2, 5, 5, 0},
      {"group -1", 7, 0, 2, -1, 0, 0},
      {"crossing axes", 0, 0, 0, 0, 0, 0},
      {"end to end", 0, 27, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    PhysBody* b1 = Body(0, 0, 100);
    PhysBody* b2 = Body(c.x2, 0, 100 + c.z2);
    // The length of 10 is measured from the centre to the end of the axis, without the round cap:
    // centres 27 apart leave 27 - 10 - 10 = 7 between the ends.
    Phys_AddCapsuleGeom(PHYSICS_WORLD_ENTITIES, b1, 2, 4.0f, 10.0f, centre, false);
    Phys_AddCapsuleGeom(PHYSICS_WORLD_ENTITIES, b2, c.axis2, 4.0f, 10.0f, centre, false);
    Phys_SetObjectCollisionGroup(b1, c.group1);
    Phys_SetObjectCollisionGroup(b2, c.group2);
    PhysContact k[4];
    // Through the collider table, as the step reaches it.
    const int32_t n = Phys_CollideGeoms(b1->firstGeom, b2->firstGeom, 4, k, sizeof(PhysContact));
    EXPECT_EQ(n, c.contacts);
    // A zero z2 marks the sideways pair, where the second capsule lies along +x and the normal
    // therefore points to -x.
    if (n == 1 && c.z2 == 0.0f) {
      // Normal from capsule 2 towards capsule 1, half the overlap, halfway between the surfaces.
      EXPECT_NEAR(k[0].normal[0], -1.0f, 1e-5f);
      EXPECT_NEAR(k[0].depth, 0.5f, 1e-5f);
      // The facing surfaces are at x = 4 and x = 7 - 4 = 3, and the point lies midway.
      EXPECT_NEAR(k[0].position[0], 3.5f, 1e-4f);
    } else if (n == 1) {
      // Ends 7 apart with radii 4: overlap 1.
      EXPECT_NEAR(k[0].normal[2], -1.0f, 1e-5f);
      EXPECT_NEAR(k[0].depth, 0.5f, 1e-5f);
      // The first capsule's top is at 100 + 10 + 4 = 114 and the second's bottom at 127 - 10 - 4 =
      // 113.
      EXPECT_NEAR(k[0].position[2], 113.5f, 1e-4f);
    }
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, b1);
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, b2);
  }
}

}  // namespace
