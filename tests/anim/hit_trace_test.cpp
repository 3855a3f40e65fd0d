// Model hit traces: hit boxes picked by part priority, posed and bind-pose collision surfaces
// through their trees, triangle walks and collision bounds.
#include "anim/dobj_trace.h"
#include "anim_fixture.h"

using namespace animtest;

namespace {

constexpr uint32_t kLidFlags = 0x100000;

// A crate: a lid square facing up at z 10 (on bone j_lid, with a tree) and a larger floor at
// z 0 (on the root, no tree); the lid also carries a hit box.
FFWModelDescription Crate() {
  // The hit box is centred on the lid bone with half sizes 6, 6 and 1, so in the bind pose it
  // spans z 9 to 11 and reaches one unit past the lid's triangles on each side.
  FFWModelDescription m = Model("crate", {Bone("tag_origin", -1, {0, 0, 0}),
                                          WithHitBox(Bone("j_lid", 0, {0, 0, 10}), 3, {0, 0, 0}, {6, 6, 1})});
  FFWModelCollisionGroup lid;
  lid.bone = 1;
  lid.surfaceFlags = kLidFlags;
  // Vertices are given in model space, not relative to the bone: the lid's z of 10 already
  // includes the bone's offset.
  lid.vertices = {{-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}};
  // Seen from above the corners run clockwise, and that side is the front. Reversing the order
  // would turn the lid to face down.
  lid.triangles = {{0, 3, 1}, {1, 3, 2}};
  FFWModelCollisionGroup floor;
  floor.bone = 0;
  floor.tree = false;
  floor.vertices = {{-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0}};
  floor.triangles = {{0, 3, 1}, {1, 3, 2}};
  m.collision = {lid, floor};
  m.contents = 1;
  return m;
}

class HitTraceTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel(), Crate(), Model("bare", {Bone("tag_origin", -1, {0, 0, 0})})}, {});
    std::memset(priorities_, 0, sizeof priorities_);
    // The table is indexed by part class, and a class left at 0 is never hit, so only torso and
    // head count unless a test adds more.
    priorities_[4] = 4;  // torso
    priorities_[8] = 8;  // head
  }

  DObjTraceResult HitBoxes(DObj* obj, std::array<float, 3> a, std::array<float, 3> b) {
    DObjTraceResult r{};
    // The fraction must start at 1, the value for no hit; a miss leaves it there.
    r.fraction = 1.0f;
    DObj_TraceHitBoxes(obj, a.data(), b.data(), priorities_, &r);
    return r;
  }

  DObjTraceResult Surfaces(DObj* obj, std::array<float, 3> a, std::array<float, 3> b) {
    DObjTraceResult r{};
    r.fraction = 1.0f;
    // The mask of -1 has every contents bit set, so no surface is left out for its contents.
    DObj_TraceModels(obj, a.data(), b.data(), -1, &r);
    return r;
  }

  uint8_t priorities_[256];
};

TEST_F(HitTraceTest, HitBoxesArePickedByPriorityThenDistance) {
  const ScrStringId spine = ScrStr_FindText("j_spine"), head = ScrStr_FindText("j_head");
  struct Case {
    const char* what;
    // These replace the table entries for classes 4 and 8. Higher wins regardless of distance,
    // equal values go to the nearer box, and 1 makes a part take its parent's class.
    uint8_t torso, headPriority;
    std::array<float, 3> start, end;
    ScrStringId bone;
    // Going up, the torso is entered at z 10 (10 / 40 = 0.25) and the head at z 25 (0.625). Coming
    // down, the head's top at z 29 gives 11 / 40.
    float fraction;
    uint16_t partClass;
  } cases[] = {
      {"the head behind the torso", 4, 8, {0, 0, 0}, {0, 0, 40}, head, 0.625f, 8},
      {"equal priorities: the nearer", 4, 4, {0, 0, 0}, {0, 0, 40}, spine, 0.25f, 4},
      {"equal priorities from above", 4, 4, {0, 0, 40}, {0, 0, 0}, head, 11.0f / 40, 8},
      // the head inherits the neck's class 0, which never hits
      {"inherited class", 4, 1, {0, 0, 0}, {0, 0, 40}, spine, 0.25f, 4},
      // a special torso becomes the limit for the head behind it
      {"special torso", 202, 8, {0, 0, 0}, {0, 0, 40}, spine, 0.25f, 4},
      // 201 needs a collision surface the body has not
      {"unconfirmed torso", 201, 8, {0, 0, 0}, {0, 0, 40}, head, 0.625f, 8},
      {"beside both", 4, 8, {10, 0, 0}, {10, 0, 40}, 0, 1.0f, 0},
      {"from inside towards the axis", 4, 8, {3, 0, 15}, {-10, 0, 15}, spine, 0.0f, 4},
      {"from inside away from the axis", 4, 8, {3, 0, 15}, {10, 0, 15}, 0, 1.0f, 0},
  };
  for (const Case& c : cases) {
    DObj* obj = Create(1, {{"body", ""}});
    CalcAll(obj);
    // Both entries are written every round because the table belongs to the fixture and would
    // otherwise keep the last case's values.
    priorities_[4] = c.torso;
    priorities_[8] = c.headPriority;
    const DObjTraceResult r = HitBoxes(obj, c.start, c.end);
    EXPECT_EQ(r.boneName, c.bone) << c.what;
    EXPECT_NEAR(r.fraction, c.fraction, 1e-5f) << c.what;
    EXPECT_EQ(r.partClass, c.partClass) << c.what;
    DObj_FreeForEntityNum(1);
  }
}

TEST_F(HitTraceTest, HitBoxNormalsAndHiddenBones) {
  DObj* obj = Create(1, {{"body", ""}});
  CalcAll(obj);
  DObjTraceResult r = HitBoxes(obj, {0, 0, 0}, {0, 0, 40});
  EXPECT_VEC3_NEAR(r.normal, 0, 0, -1, 1e-5f);  // the head's bottom face, whatever its turn
  // A trace that starts inside a box and heads for its axis hits at once, and the normal points
  // back to the side it started on.
  r = HitBoxes(obj, {3, 0, 15}, {-10, 0, 15});
  EXPECT_VEC3_NEAR(r.normal, 1, 0, 0, 1e-6f);
  uint32_t hidden[8] = {};
  // Bone 3 is the head. With it hidden, the lower-priority torso behind the same line is picked,
  // and the head's bone drops out of the hit box mask.
  BoneMask_Set(hidden, 3);
  DObj_SetHiddenParts(obj, hidden);
  r = HitBoxes(obj, {0, 0, 0}, {0, 0, 40});
  EXPECT_EQ(r.boneName, ScrStr_FindText("j_spine"));
  uint32_t mask[8];
  DObj_GetHitBoxBoneMask(obj, mask);
  for (uint32_t b = 0; b < 9; ++b) EXPECT_EQ(BoneMask_Test(mask, b), b == 0 || b == 1) << b;
  // Without a matrix buffer or with a point: nothing.
  r = HitBoxes(obj, {0, 0, 5}, {0, 0, 5});
  EXPECT_EQ(r.fraction, 1.0f);
}

TEST_F(HitTraceTest, SurfacesAreHitInBindPoseAndWhenPosed) {
  const ScrStringId lid = ScrStr_FindText("j_lid"), origin = ScrStr_FindText("tag_origin");
  struct Case {
    const char* what;
    // Offset and angles move only the lid bone. Raising it by 5 puts the lid at z 15, so a trace
    // from 20 down to 0 hits at 5 / 20 = 0.25. Surfaces are one-sided, which is why the trace from
    // below goes through.
    std::array<float, 3> lidOffset, lidAngles;
    std::array<float, 3> start, end;
    ScrStringId bone;
    float fraction;
    std::array<float, 3> normal;
  } cases[] = {
      {"the lid from above", {0, 0, 0}, {0, 0, 0}, {0, 0, 20}, {0, 0, 0}, lid, 0.5f, {0, 0, 1}},
      {"the lid's back side", {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 15}, 0, 1.0f, {0, 0, 0}},
      {"the floor past the lid's edge (no tree)", {0, 0, 0}, {0, 0, 0}, {7, 0, 5}, {7, 0, -5}, origin, 0.5f, {0, 0, 1}},
      {"the lid raised", {0, 0, 5}, {0, 0, 0}, {0, 0, 20}, {0, 0, 0}, lid, 0.25f, {0, 0, 1}},
      // rolled 90 degrees the lid stands upright facing -y
      {"the lid rolled", {0, 0, 0}, {0, 0, 90}, {0, -10, 12}, {0, 10, 12}, lid, 0.5f, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    DObj* obj = Create(1, {{"crate", ""}});
    // The skeleton is set up by hand so the lid can be moved: the local angles must go in after
    // the buffer is set and before the matrices are calculated. The buffer has to outlive the
    // trace, which reads the posed bones from it.
    std::vector<DObjBoneMatrix> buffer(256);
    DObj_IsSkeletonCurrent(obj, 1);
    DObj_SetSkeleton(obj, buffer.data(), 1);
    uint32_t mask[8] = {};
    BoneMask_Set(mask, 0);
    BoneMask_Set(mask, 1);
    DObj_SetLocalBoneAngles(obj, mask, 1, c.lidOffset.data(), c.lidAngles.data());
    DObj_CalcSkeleton(obj, mask);
    const DObjTraceResult r = Surfaces(obj, c.start, c.end);
    EXPECT_EQ(r.boneName, c.bone) << c.what;
    EXPECT_NEAR(r.fraction, c.fraction, 1e-3f) << c.what;
    // After a miss there is no surface to compare, so normal and flags are checked only for a hit.
    if (c.bone) {
      EXPECT_VEC3_NEAR(r.normal, c.normal[0], c.normal[1], c.normal[2], 2e-3f);
      EXPECT_EQ(static_cast<uint32_t>(r.surfaceFlags), c.bone == lid ? kLidFlags : 0u) << c.what;
    }
    DObj_FreeForEntityNum(1);
  }
}

TEST_F(HitTraceTest, BindPoseMatchesThePlacedModelTraceAndHiddenPartsAreSkipped) {
  const XModel* crate = FindModel("crate");
  TraceResult placed;
  CM_ResetTraceResult(&placed);
  const float a[3] = {1, 1, 30}, b[3] = {1, 1, -10};
  // The line is 40 long and starts 20 above the lid, so the fraction is 0.5. The instance must
  // agree with this to within 1e-5, a tighter bound than the one on the absolute value.
  EXPECT_EQ(XModel_TraceStatic(crate, &placed, a, b, -1), 1);
  EXPECT_NEAR(placed.fraction, 0.5f, 1e-3f);
  DObj* obj = Create(1, {{"crate", ""}});
  CalcAll(obj);
  DObjTraceResult r = Surfaces(obj, {1, 1, 30}, {1, 1, -10});
  EXPECT_NEAR(r.fraction, placed.fraction, 1e-5f);
  EXPECT_EQ(r.boneName, ScrStr_FindText("j_lid"));
  uint32_t hidden[8] = {};
  BoneMask_Set(hidden, 1);
  DObj_SetHiddenParts(obj, hidden);
  r = Surfaces(obj, {1, 1, 30}, {1, 1, -10});
  EXPECT_EQ(r.boneName, ScrStr_FindText("tag_origin"));  // the floor below
  // With the lid hidden the line goes on to the floor at z 0, 30 of its 40 units.
  EXPECT_NEAR(r.fraction, 0.75f, 1e-3f);
  uint32_t mask[8];
  // The contents belong to the whole crate, but hidden bones are still taken out of the mask.
  DObj_GetContentsBoneMask(obj, 1, mask);
  EXPECT_TRUE(BoneMask_Test(mask, 0));
  EXPECT_FALSE(BoneMask_Test(mask, 1));
}

TEST_F(HitTraceTest, AConfirmedPartNeedsItsSurface) {
  DObj* obj = Create(1, {{"crate", ""}});
  CalcAll(obj);
  priorities_[3] = DOBJ_PART_CONFIRMED;
  DObjTraceResult r = HitBoxes(obj, {0, 0, 20}, {0, 0, 0});  // through the box and the lid
  EXPECT_EQ(r.boneName, ScrStr_FindText("j_lid"));
  // The surface only confirms the hit. The fraction stays that of the box, entered at z 11 after 9
  // of 20 units, and not the lid's 0.5.
  EXPECT_NEAR(r.fraction, 9.0f / 20, 1e-5f);
  // At z 10 this line is at x 6, on the edge of the box but outside the lid, which ends at 5.
  // Nothing confirms the part, so the box hit is dropped.
  r = HitBoxes(obj, {6.5f, 0, 20}, {5.5f, 0, 0});  // through the box beside the lid's triangles
  EXPECT_EQ(r.boneName, 0u);
}

TEST_F(HitTraceTest, TriangleWalksAndCollisionBounds) {
  const XModel* crate = FindModel("crate");
  const XSurface* surfaces;
  // The surfaces come in the order of the collision groups: 0 is the lid with its tree, 1 the
  // floor without one.
  ASSERT_EQ(XModel_GetLodSurfaces(crate, &surfaces, crate->collLod), 2);
  struct Walk {
    int32_t seen = 0;
    int32_t stopAfter;
  };
  // The walk goes on while the callback returns true. Its state travels through the user pointer:
  // a limit of 1 stops after the first triangle, and 100 lets both through.
  auto count = [](void* user, const XSurfaceWalkVertex* corners) {
    auto* w = static_cast<Walk*>(user);
    EXPECT_NEAR(corners[0].position[2], 10.0f, 1e-6f);
    EXPECT_NEAR(corners[0].normal[2], 1.0f, 1e-3f);
    return ++w->seen < w->stopAfter;
  };
  const float lo[3] = {-6, -6, 9}, hi[3] = {6, 6, 11};
  Walk all{0, 100};
  EXPECT_TRUE(XSurface_ForEachTriangleInBox(&surfaces[0], 0, lo, hi, count, &all));
  EXPECT_EQ(all.seen, 2);
  Walk one{0, 1};
  EXPECT_FALSE(XSurface_ForEachTriangleInBox(&surfaces[0], 0, lo, hi, count, &one));
  EXPECT_EQ(one.seen, 1);
  const float away[3] = {20, 20, 20}, away2[3] = {30, 30, 30};
  Walk none{0, 100};
  EXPECT_TRUE(XSurface_ForEachTriangleInBox(&surfaces[0], 0, away, away2, count, &none));
  EXPECT_EQ(none.seen, 0);
  // False has two meanings: the callback stopped the walk, or the surface has no tree to walk. An
  // empty result from a valid tree returns true.
  EXPECT_FALSE(XSurface_ForEachTriangleInBox(&surfaces[1], 0, lo, hi, count, &none));  // no tree

  // A quarter turn about z. The floor is a square of half size 8, so x and y come out unchanged,
  // and z runs from the floor at 0 to the lid at 10: middle 5, half size 5.
  const float axes[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  Bounds b;
  ASSERT_TRUE(XModel_GetRotatedCollisionBounds(crate, axes, &b));
  EXPECT_VEC3_NEAR(b.midPoint, 0, 0, 5, 1e-5f);
  EXPECT_VEC3_NEAR(b.halfSize, 8, 8, 5, 1e-5f);
  // A model without collision returns false and still writes the bounds, as an inverted box whose
  // negative half size can't be taken for a real one.
  EXPECT_FALSE(XModel_GetRotatedCollisionBounds(FindModel("bare"), axes, &b));
  EXPECT_EQ(b.halfSize[0], -131072.0f);
  DObj* obj = Create(1, {{"crate", ""}});
  // The instance has no posed skeleton here, and the result is the lid's hit box at its bind
  // position.
  DObj_GetRootHitVolumeBounds(obj, &b);
  EXPECT_VEC3_NEAR(b.midPoint, 0, 0, 10, 1e-5f);
  EXPECT_VEC3_NEAR(b.halfSize, 6, 6, 1, 1e-5f);
}

TEST_F(HitTraceTest, ADamagedTreeIsWalkedOnlyInsideItsArrays) {
  const XModel* crate = FindModel("crate");
  const XSurface* surfaces;
  XModel_GetLodSurfaces(crate, &surfaces, crate->collLod);
  const auto* entries = reinterpret_cast<const XSurfaceCollisionEntry*>(surfaces[0].vertList);
  // The tree is changed inside the loaded asset, hence the const_cast and the need to put the old
  // count back at the end.
  auto* tree = const_cast<uint8_t*>(entries[0].tree);
  uint32_t nodes;
  // The 32-bit word at offset 24 of the tree is its node count. The old value is kept so it can be
  // restored.
  std::memcpy(&nodes, tree + 24, 4);
  const uint32_t one = 1;
  std::memcpy(tree + 24, &one, 4);  // the root's children now lie past the node array
  int32_t seen = 0;
  const float lo[3] = {-6, -6, 9}, hi[3] = {6, 6, 11};
  // The children out of range are skipped, not treated as an error: the walk finishes normally and
  // returns true with no triangle seen.
  EXPECT_TRUE(XSurface_ForEachTriangleInBox(&surfaces[0], 0, lo, hi,
                                            [](void* user, const XSurfaceWalkVertex*) {
                                              ++*static_cast<int32_t*>(user);
                                              return true;
                                            },
                                            &seen));
  EXPECT_EQ(seen, 0);
  DObj* obj = Create(1, {{"crate", ""}});
  CalcAll(obj);
  // The trace uses the same tree and loses the lid in the same way, so the line reaches the floor,
  // whose triangles are tested directly.
  const DObjTraceResult r = Surfaces(obj, {1, 1, 30}, {1, 1, -10});
  EXPECT_EQ(r.boneName, ScrStr_FindText("tag_origin"));  // only the floor, which has no tree
  std::memcpy(tree + 24, &nodes, 4);
}

}  // namespace
