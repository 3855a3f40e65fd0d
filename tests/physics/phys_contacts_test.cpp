// Contact pruning and reduction on hand-made contact sets.
#include <cmath>
#include <vector>

#include "database/assets/models.h"
#include "physics/phys_object_fixture.h"

namespace {

using physobj::MakeContact;
using physobj::PhysLayerTest;

// Feeds hand-built contact sets to the physics layer and checks which contacts survive and which
// joints come out. SetOf copies a list into a set in order, with no length check, so the list has
// to fit the set's array; Holds then looks a contact up in a result by position. The plain tests
// pass a world index or nothing and need no bodies, while the fixture tests create bodies first,
// because pinching, edge support and joint creation read or change body state. The tests on joints
// also share the world's contact pool, and they empty it wherever a later count has to start from
// zero.
PhysContactSet SetOf(const std::vector<PhysContact>& contacts) {
  PhysContactSet set;
  set.count = 0;
  for (const PhysContact& c : contacts) set.contacts[set.count++] = c;
  return set;
}

// Matches on position alone, within 1e-4 on each axis, so a test that cares about normals or
// depths has to check those itself.
bool Holds(const PhysContactSet& set, float x, float y, float z) {
  for (int32_t i = 0; i < set.count; ++i) {
    const float* p = set.contacts[i].position;
    if (std::fabs(p[0] - x) < 1e-4f && std::fabs(p[1] - y) < 1e-4f && std::fabs(p[2] - z) < 1e-4f) return true;
  }
  return false;
}

// The expected vectors follow two cross products. The first is the normal times a helper axis,
// which is y for a normal along z and z for the sideways normal; the second is the normal times
// the first. For (0, 0, 1): (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), then (0, 0, 1) x (-1, 0, 0) = (0,
// -1, 0).
TEST(PhysPerpendicularBasis, PicksTheHelperAxisByTheNormalsZ) {
  struct Case {
    float n[3];
    float first[3];
    float second[3];
  };
  const Case cases[] = {
      {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    float a[3], b[3];
    EXPECT_FLOAT_EQ(Math_PerpendicularBasis(c.n, a, b), 1.0f);
    for (int32_t i = 0; i < 3; ++i) {
      // The x and z of the normal are enough to tell the three cases apart in a failure message.
      EXPECT_NEAR(a[i], c.first[i], 1e-6f) << c.n[0] << c.n[2];
      EXPECT_NEAR(b[i], c.second[i], 1e-6f) << c.n[0] << c.n[2];
    }
  }
}

// Twenty contacts on a 5 by 4 grid share one normal, so they form a single face spanning 8 units
// in x and 6 in y.
TEST(PhysReduceContacts, OneFaceKeepsItsExtremesAndTheDeepest) {
  std::vector<PhysContact> grid;
  for (int32_t x = 0; x < 5; ++x) {
    // Filling y first puts grid point (x, y) at index 4x + y, so index 7 is x = 1, y = 3, at
    // position (2, 6).
    for (int32_t y = 0; y < 4; ++y) grid.push_back(MakeContact(x * 2.0f, y * 2.0f, 0, 0, 0, 1, 0.1f));
  }
  grid[7].depth = 0.9f;  // (2, 6): inside the patch, but deepest
  const PhysContactSet set = SetOf(grid);
  PhysContactSet out;
  Phys_ReduceContacts(PHYSICS_WORLD_ENTITIES, &set, &out);
  // Five allows one extreme each way along two tangents plus the deepest contact. The lower bound
  // is looser because one contact can be the extreme in more than one direction.
  EXPECT_LE(out.count, 5);
  EXPECT_GE(out.count, 3);
  EXPECT_TRUE(Holds(out, 2, 6, 0));
  for (int32_t i = 0; i < out.count; ++i) EXPECT_FLOAT_EQ(out.contacts[i].normal[2], 1.0f);
  // The tangents of an up normal are -x and -y: the patch's corners along them are kept.
  EXPECT_TRUE(Holds(out, 8, 0, 0) || Holds(out, 8, 6, 0));
  EXPECT_TRUE(Holds(out, 0, 0, 0) || Holds(out, 0, 6, 0) || Holds(out, 8, 0, 0));
}

// Two perpendicular faces: six contacts with an up normal along x from 0 to 5, and six with a -x
// normal climbing the plane x = 10.
TEST(PhysReduceContacts, TwoFacesKeepContactsOfBoth) {
  std::vector<PhysContact> contacts;
  for (int32_t i = 0; i < 6; ++i) contacts.push_back(MakeContact(i * 1.0f, 0, 0, 0, 0, 1));
  for (int32_t i = 0; i < 6; ++i) contacts.push_back(MakeContact(10, 0, i * 1.0f, -1, 0, 0));
  const PhysContactSet set = SetOf(contacts);
  PhysContactSet out;
  Phys_ReduceContacts(PHYSICS_WORLD_ENTITIES, &set, &out);
  int32_t up = 0, side = 0;
  for (int32_t i = 0; i < out.count; ++i) {
    if (out.contacts[i].normal[2] > 0.99f) ++up;
    if (out.contacts[i].normal[0] < -0.99f) ++side;
  }
  // No unit normal can pass both tests above, so equality means that each output contact kept one
  // of the two input normals and none was blended.
  EXPECT_EQ(up + side, out.count);
  // Each face's contacts lie on a line, so keeping both its ends takes at least two of them.
  EXPECT_GE(up, 2);
  EXPECT_GE(side, 2);
  EXPECT_LE(out.count, 15);
}

// The contacts run from x = 1.00 to 1.07. Even the outermost pair is only 0.07 apart, below the
// tenth of a unit at which contacts merge, so one is left.
TEST(PhysReduceContacts, NearDuplicatesCollapse) {
  std::vector<PhysContact> contacts;
  for (int32_t i = 0; i < 8; ++i) contacts.push_back(MakeContact(1.0f + i * 0.01f, 2, 3, 0, 0, 1));
  const PhysContactSet set = SetOf(contacts);
  PhysContactSet out;
  Phys_ReduceContacts(PHYSICS_WORLD_ENTITIES, &set, &out);
  EXPECT_EQ(out.count, 1);
}

// Within a cluster a contact closer than a tenth of a unit to an earlier one is dropped: the
// deepest contact, just beside a corner, survives only when it is 0.11 away.
TEST(PhysReduceContacts, AContactWithinATenthOfAnEarlierOneIsDropped) {
  struct Case {
    float offset;
    bool kept;
    int32_t count;
  };
  // The counts differ by exactly the deep contact. Three of the square's four corners survive in
  // both cases, so at 0.09 the result is those three, and at 0.11 the deep contact makes four.
  const Case cases[] = {{0.09f, false, 3}, {0.11f, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<PhysContact> contacts = {MakeContact(0, 0, 0, 0, 0, 1), MakeContact(c.offset, 0, 0, 0, 0, 1, 0.9f),
                                         MakeContact(10, 0, 0, 0, 0, 1), MakeContact(0, 10, 0, 0, 0, 1),
                                         MakeContact(10, 10, 0, 0, 0, 1)};
    const PhysContactSet set = SetOf(contacts);
    PhysContactSet out;
    Phys_ReduceContacts(PHYSICS_WORLD_ENTITIES, &set, &out);
    // The narrow tolerance in Holds matters here: the corner at x = 0 must not be taken for the
    // contact at 0.09.
    EXPECT_EQ(Holds(out, c.offset, 0, 0), c.kept);
    EXPECT_EQ(out.count, c.count);
  }
}

// The same body is used for the three sets, and nothing in between puts its state back. The
// harmless sets therefore come first and the pinching one last.
TEST_F(PhysLayerTest, OpposedNormalsMarkBothBodiesStuck) {
  PhysBody* a = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 5);
  // The dot product of these normals is 0.2. They lean the same way, so nothing is squeezed.
  const PhysContactSet apart = SetOf({MakeContact(0, 0, 0, 0, 0, 1), MakeContact(1, 0, 0, 1, 0, 0.2f)});
  Phys_MarkPinchedBodies(a, b, &apart);
  EXPECT_EQ(Phys_GetObjectInfo(a)->solidState, PHYS_SOLID_UNKNOWN);
  // Normals 0.95 opposed are not yet pinching: the limit is 0.99.
  const PhysContactSet wedge = SetOf({MakeContact(0, 0, 0, 0, 0, 1), MakeContact(1, 0, 0, 0.3122499f, 0, -0.95f)});
  Phys_MarkPinchedBodies(a, b, &wedge);
  EXPECT_EQ(Phys_GetObjectInfo(a)->solidState, PHYS_SOLID_UNKNOWN);
  // The opposed pair is the first and the third contact, with a dot product of -1. The sideways
  // normal between them is perpendicular to both, so comparing neighbours alone would miss the
  // pinch.
  const PhysContactSet pinched = SetOf({MakeContact(0, 0, 0, 0, 0, 1), MakeContact(1, 0, 0, 1, 0, 0),
                                        MakeContact(0, 0, 2, 0, 0, -1)});
  // A null second body has to be accepted. As b is not passed, its state must stay unknown even
  // though a becomes stuck.
  Phys_MarkPinchedBodies(a, nullptr, &pinched);
  EXPECT_EQ(Phys_GetObjectInfo(a)->solidState, PHYS_SOLID_STUCK);
  EXPECT_EQ(Phys_GetObjectInfo(b)->solidState, PHYS_SOLID_UNKNOWN);
}

// The set is edited in place. The sign of the reference point's distance to the first contact's
// plane decides which of two opposed contacts goes.
TEST(PhysRemoveOpposedContacts, KeepsTheSideFacingTheReferencePoint) {
  struct Case {
    float refZ;
    std::vector<float> expectedZ;  // positions left, in order
  };
  const Case cases[] = {
      {5.0f, {0.0f, 20.0f}},    // in front of the first plane: the opposed one goes, the last fills its place
      {-5.0f, {10.0f, 20.0f}},  // behind it: the opposed contact replaces the first
  };
  for (const Case& c : cases) {
    PhysContactSet set =
        SetOf({MakeContact(0, 0, 0, 0, 0, 1), MakeContact(0, 0, 10, 0, 0, -1), MakeContact(0, 0, 20, 0, 0, 1)});
    // The first plane is z = 0 facing up, so z = 5 gives a distance of +5 and keeps that contact,
    // while z = -5 gives -5 and keeps the opposed one at z = 10.
    const float ref[3] = {0, 0, c.refZ};
    Phys_RemoveOpposedContacts(ref, &set);
    // Has to stop the test on a mismatch, since the loop below indexes expectedZ by the set's
    // count.
    ASSERT_EQ(set.count, static_cast<int32_t>(c.expectedZ.size())) << c.refZ;
    for (int32_t i = 0; i < set.count; ++i) EXPECT_FLOAT_EQ(set.contacts[i].position[2], c.expectedZ[i]) << c.refZ;
  }
}

// The sizes are half sides, so a plate of half height 20 centred at z = 20 touches the ground at z
// = 0. It is 2 units thick along x and 40 wide, and its four feet are its bottom corners.
TEST_F(PhysLayerTest, ThinBoxOnItsEdgeLosesTheFarSideSupports) {
  PhysBody* body = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 20);
  const float centre[3] = {0, 0, 0};
  const float plate[3] = {1, 20, 20};
  Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, body, centre, plate, true);
  ASSERT_NE(body->firstGeom, nullptr);
  const std::vector<PhysContact> feet = {MakeContact(-1, -20, 0, 0, 0, 1), MakeContact(1, -20, 0, 0, 0, 1),
                                         MakeContact(-1, 20, 0, 0, 0, 1), MakeContact(1, 20, 0, 0, 0, 1)};
  PhysContactSet set = SetOf(feet);
  Phys_DropEdgeSupportContacts(body, body->firstGeom, &set);
  // The two contacts at x = -1 go and the two at x = 1 stay in their old order: first y = -20,
  // then y = 20.
  ASSERT_EQ(set.count, 2);
  EXPECT_FLOAT_EQ(set.contacts[0].position[0], 1.0f);
  EXPECT_FLOAT_EQ(set.contacts[0].position[1], -20.0f);
  EXPECT_FLOAT_EQ(set.contacts[1].position[0], 1.0f);

  // A plate only 2.5 times as wide as it is thick is not thin enough: its supports stay.
  PhysBody* slab = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 2.5f);
  // The centre height of 2.5 equals the half height, so this slab also rests on z = 0 and differs
  // from the plate only in its proportions.
  const float slabHalf[3] = {1, 2.5f, 2.5f};
  Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, slab, centre, slabHalf, true);
  PhysContactSet slabSet = SetOf({MakeContact(-1, -2.5f, 0, 0, 0, 1), MakeContact(1, -2.5f, 0, 0, 0, 1),
                                  MakeContact(-1, 2.5f, 0, 0, 0, 1), MakeContact(1, 2.5f, 0, 0, 0, 1)});
  Phys_DropEdgeSupportContacts(slab, slab->firstGeom, &slabSet);
  EXPECT_EQ(slabSet.count, 4);

  // A cube is not thin: its supports stay.
  PhysBody* cube = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 1);
  const float half[3] = {1, 1, 1};
  Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, cube, centre, half, true);
  // These are the plate's feet, far outside the cube in y. The cube's equal sides alone are enough
  // to leave them untouched.
  PhysContactSet cubeSet = SetOf(feet);
  Phys_DropEdgeSupportContacts(cube, cube->firstGeom, &cubeSet);
  EXPECT_EQ(cubeSet.count, 4);
}

// A model's collision map gets the same edge rule: one box part by its own half sides and
// axes turned with the body, any other map by its bounds along the body's axes.
TEST_F(PhysLayerTest, ThinCollisionMapsOnTheirEdgeLoseTheFarSideSupports) {
  // The midpoint stays zero, so the brush's bounds are centred on the body: 1 unit either side in
  // x and 20 in y and z, the same plate as in the box test.
  PhysCollmapGeometry brush{};
  brush.boundsHalfSize[0] = 1.0f;
  brush.boundsHalfSize[1] = 20.0f;
  brush.boundsHalfSize[2] = 20.0f;
  // Each row of the orientation is one of the part's own axes in body space. The identity is
  // written first, so the turned case only replaces the x and y rows and keeps z.
  auto boxPart = [](float x, float y, float z, bool turned) {
    PhysCollmapPart part{};
    part.shapeType = 1;
    part.sizes[0] = x;
    part.sizes[1] = y;
    part.sizes[2] = z;
    for (int32_t i = 0; i < 3; ++i) part.orientation[i][i] = 1.0f;
    if (turned) {  // its x along the body's y, its y along the body's -x
      part.orientation[0][0] = 0.0f, part.orientation[0][1] = 1.0f;
      part.orientation[1][0] = -1.0f, part.orientation[1][1] = 0.0f;
    }
    return part;
  };
  // The thin half side of 1 is on the part's y axis, which the turn points along the body's -x.
  // The feet on the positive side of that thin axis are kept, hence x = -1 here and x = 1 where
  // the thin axis is the body's x.
  PhysCollmapPart turnedBox = boxPart(20, 1, 20, true);
  PhysCollmapPart brushPart{};
  brushPart.geometry = &brush;
  // The first box is turned on purpose. If its orientation were used with two parts, its thin side
  // would lie along the body's y; the expected x = 1 shows that its sizes are taken along the
  // body's axes instead.
  PhysCollmapPart twoBoxes[2] = {boxPart(1, 20, 20, true), boxPart(5, 5, 5, false)};
  struct Case {
    const char* what;
    PhysCollmapPart* parts;
    uint32_t count;
    float keptX;
  } cases[] = {
      {"one turned box: thin along the body's -x", &turnedBox, 1, -1.0f},
      {"a brush: its bounds along the body's axes", &brushPart, 1, 1.0f},
      {"two boxes: the first one's bounds along the body's axes", twoBoxes, 2, 1.0f},
  };
  const std::vector<PhysContact> feet = {MakeContact(-1, -20, 0, 0, 0, 1), MakeContact(1, -20, 0, 0, 0, 1),
                                         MakeContact(-1, 20, 0, 0, 0, 1), MakeContact(1, 20, 0, 0, 0, 1)};
  for (const Case& c : cases) {
    // Lives for one pass of the loop. The body built from it is destroyed at the end of that pass,
    // before the map goes out of scope.
    PhysCollmap collmap{};
    collmap.name = "plate";
    collmap.count = c.count;
    collmap.parts = c.parts;
    PhysBody* body = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 20);
    ASSERT_NE(body, nullptr);
    Phys_AddCollmapGeom(PHYSICS_WORLD_ENTITIES, body, &collmap, 1.0f, true);
    ASSERT_NE(body->firstGeom, nullptr) << c.what;
    // Makes sure the map was not turned into some other kind of geom, in which case the edge rule
    // for collision maps would not be the one under test.
    ASSERT_EQ(body->firstGeom->type, PHYS_GEOM_COLLMAP) << c.what;
    PhysContactSet set = SetOf(feet);
    Phys_DropEdgeSupportContacts(body, body->firstGeom, &set);
    ASSERT_EQ(set.count, 2) << c.what;
    for (int32_t i = 0; i < set.count; ++i) EXPECT_FLOAT_EQ(set.contacts[i].position[0], c.keptX) << c.what;
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, body);
  }
}

TEST_F(PhysLayerTest, ContactCfmAndErpByWorld) {
  PhysStepData data;
  // The worlds are prepared with a step of 0.05 before any value is read. The same data record is
  // overwritten on each pass, as its contents are not looked at.
  for (int32_t w = 0; w < PHYS_WORLD_COUNT; ++w) Phys_PrepareWorldStep(w, 0.05f, &data);
  PhysBody* soft = Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0);
  PhysBody* hard = Create(PHYSICS_WORLD_VEHICLES, 0, 0, 0);
  Phys_BodySetSoftContacts(soft, 1);
  EXPECT_FLOAT_EQ(Phys_GetContactCfm(PHYSICS_WORLD_ENTITIES, 2.0f, nullptr, nullptr), 2.0f * 0.00001f);
  EXPECT_FLOAT_EQ(Phys_GetContactCfm(PHYSICS_WORLD_RAGDOLLS, 2.0f, nullptr, nullptr), 2.0f * 0.001f);
  EXPECT_FLOAT_EQ(Phys_GetContactCfm(PHYSICS_WORLD_VEHICLES, 2.0f, hard, nullptr), 2.0f * 0.001f);
  // The soft body is passed second here and first in the last line, since one soft body in either
  // place is enough. It raises the vehicle factor from 0.001 to 0.05.
  EXPECT_FLOAT_EQ(Phys_GetContactCfm(PHYSICS_WORLD_VEHICLES, 2.0f, hard, soft), 2.0f * 0.05f);
  EXPECT_FLOAT_EQ(Phys_GetContactErp(PHYSICS_WORLD_ENTITIES, 0.05f, nullptr, nullptr), 0.8f);
  EXPECT_FLOAT_EQ(Phys_GetContactErp(PHYSICS_WORLD_RAGDOLLS, 0.05f, nullptr, nullptr), 0.3f);
  // 0.05 * 20 is 1, so the expected values are 0.5 for a hard vehicle contact and 0.05 for a soft
  // one.
  EXPECT_FLOAT_EQ(Phys_GetContactErp(PHYSICS_WORLD_VEHICLES, 0.05f, hard, nullptr), 0.5f * 0.05f * 20.0f);
  EXPECT_FLOAT_EQ(Phys_GetContactErp(PHYSICS_WORLD_VEHICLES, 0.05f, soft, nullptr), 0.05f * 0.05f * 20.0f);
}

TEST_F(PhysLayerTest, FullContactPoolDropsTheRestWithoutFailing) {
  PhysBody* body = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  PhysSurfaceParams surface = {PHYS_SURFACE_MODE, 1, 0, 0, 0.1f, 0.8f, 0.0001f};
  std::vector<PhysContact> many;
  for (int32_t i = 0; i < 60; ++i) many.push_back(MakeContact(static_cast<float>(i), 0, 0, 0, 0, 1));
  const PhysContactSet set = SetOf(many);
  Phys_CreateContactJoints(&set, body, nullptr, &surface, PHYSICS_WORLD_ENTITIES);
  // The first call takes 60 of the pool's 100 records, so this one gets 40 joints and its last 20
  // contacts are dropped.
  Phys_CreateContactJoints(&set, body, nullptr, &surface, PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(g_physContactGroups[PHYSICS_WORLD_ENTITIES].count, 100u);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->jointCount, 100);
  // Emptying the pool must also take its joints out of the world, not just reset the pool's own
  // count.
  Phys_ContactGroupEmpty(&g_physContactGroups[PHYSICS_WORLD_ENTITIES]);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->jointCount, 0);
}

// With phys_noIslands set, a contact between two bodies becomes separate joints that each tie one
// body to the world, shown by the null second node. One contact therefore costs two pool records
// instead of one.
TEST_F(PhysLayerTest, NoIslandsPairMakesTwoJointsAndAFullPoolStopsBetweenThem) {
  Dvar_SetBoolByName("phys_noIslands", true);
  PhysBody* a = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  PhysBody* b = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 1);
  PhysSurfaceParams surface = {PHYS_SURFACE_MODE, 1, 0, 0, 0.1f, 0.8f, 0.0001f};
  PhysContactJointGroup& pool = g_physContactGroups[PHYSICS_WORLD_ENTITIES];
  const PhysContactSet one = SetOf({MakeContact(0, 0, 0.5f, 0, 0, 1)});
  Phys_CreateContactJoints(&one, a, b, &surface, PHYSICS_WORLD_ENTITIES);
  ASSERT_EQ(pool.count, 2u);
  EXPECT_EQ(pool.buffer[0].nodes[0].body, a);
  EXPECT_EQ(pool.buffer[0].nodes[1].body, nullptr);
  // The filler below needs an empty pool: with the two joints still there, 99 more would overrun
  // its 100 records.
  Phys_ContactGroupEmpty(&pool);

  // One slot left: the first body's joint is made, then the pair's other contacts are dropped.
  std::vector<PhysContact> filler;
  // Contacts against the world make one joint each even in this mode, so 99 of them leave just the
  // record at index 99 free.
  for (int32_t i = 0; i < 99; ++i) filler.push_back(MakeContact(static_cast<float>(i), 0, 0, 0, 0, 1));
  const PhysContactSet fill = SetOf(filler);
  Phys_CreateContactJoints(&fill, a, nullptr, &surface, PHYSICS_WORLD_ENTITIES);
  ASSERT_EQ(pool.count, 99u);
  // Two contacts between two bodies ask for four joints. The first goes to a in the last free
  // record; the other three find no room.
  const PhysContactSet two = SetOf({MakeContact(0, 0, 0.5f, 0, 0, 1), MakeContact(1, 0, 0.5f, 0, 0, 1)});
  Phys_CreateContactJoints(&two, a, b, &surface, PHYSICS_WORLD_ENTITIES);
  ASSERT_EQ(pool.count, 100u);
  EXPECT_EQ(pool.buffer[99].nodes[0].body, a);
  EXPECT_EQ(pool.buffer[99].nodes[1].body, nullptr);
  Phys_ContactGroupEmpty(&pool);
}

// The body moves at 10 along z. Against the normal (0, 0, 1) that is a speed of +10 away from the
// contact, so the contact is skipped; against (1, 0, 0) it is 0, so that one still gets a joint.
TEST_F(PhysLayerTest, StuckBodySkipsContactsItMovesAlong) {
  PhysBody* body = Create(PHYSICS_WORLD_ENTITIES, 0, 0, 0);
  // The state is written directly, so the test does not depend on the pinch detection.
  Phys_GetObjectInfo(body)->solidState = PHYS_SOLID_STUCK;
  Phys_BodySetLinearVelocity(body, 0, 0, 10);  // moving along the first normal
  PhysSurfaceParams surface = {PHYS_SURFACE_MODE, 1, 0, 0, 0.1f, 0.8f, 0.0001f};
  const PhysContactSet set = SetOf({MakeContact(0, 0, -1, 0, 0, 1), MakeContact(1, 0, -1, 1, 0, 0)});
  Phys_CreateContactJoints(&set, body, nullptr, &surface, PHYSICS_WORLD_ENTITIES);
  EXPECT_EQ(g_physContactGroups[PHYSICS_WORLD_ENTITIES].count, 1u);
  EXPECT_FLOAT_EQ(g_physContactGroups[PHYSICS_WORLD_ENTITIES].buffer[0].contact.normal[0], 1.0f);
}

}  // namespace
