// Rays against entities traced by their animated model: the hit boxes by part priority in the
// model's turned frame, with the skeleton calculated through the server's skeleton cache.
#include <array>

#include "anim/anim_fixture.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

using namespace animtest;

namespace {

// Shared by the tests here and wiped by SetUp before each one.
WorldEntity g_modelEnts[8];

// Gives entity 5 a model and leaves the other seven without one. The rays are clipped against
// entity 5 directly, so no map or linking is involved.
class WorldModelTraceTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel()}, {});
    std::memset(g_modelEnts, 0, sizeof(g_modelEnts));
    // The wipe zeroed the numbers, so each is set again to match its index.
    for (int32_t i = 0; i < 8; ++i) g_modelEnts[i].number = i;
    SV_RegisterGameArrays(g_modelEnts, 8, sizeof(WorldEntity), nullptr, 0);
    SV_ResetSkeletonCache();
    std::memset(priorities_, 0, sizeof(priorities_));
    // The table is indexed by part and holds that part's priority; the parts left at 0 rank below
    // both of these.
    priorities_[4] = 4;  // torso
    priorities_[8] = 8;  // head
    // A body standing at (100, 0, 0) turned by 90 degrees: its x axis points along world y.
    WorldEntity& e = g_modelEnts[5];
    e.shape = WORLD_SHAPE_BOX;
    e.contents = 1;
    e.serverFlags = 0x02;
    e.origin[0] = 100.0f;
    e.angles[1] = 90.0f;
    e.box = Bounds{{0, 0, 200}, {1, 1, 1}};  // far above: only the model can be hit
    // Filled in by hand because the entity is never linked here: the box centre plus the origin,
    // with each half size one larger than the box's.
    e.linkedBox = Bounds{{100, 0, 200}, {2, 2, 2}};
    e.flags = 1u << 24;
    // Binds the model to entity number 5, the number under which the traces and
    // DObj_GetForEntityNum look it up.
    Create(5, {{"body", ""}});
  }
  void TearDown() override {
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    AnimFixture::TearDown();
  }

  // Traces a point ray from a to b against entity 5 alone. A limit below 1 stands for a hit
  // already found at that fraction, which the model has to beat.
  TraceResult Ray(std::array<float, 3> a, std::array<float, 3> b, int32_t modelMode, const void* parts,
                  float limit = 1.0f) {
    RayTraceQuery q{};
    q.extents.start[0] = a[0], q.extents.start[1] = a[1], q.extents.start[2] = a[2];
    q.extents.end[0] = b[0], q.extents.end[1] = b[1], q.extents.end[2] = b[2];
    // Comes after start and end are filled in, since the setup works from them.
    CM_SetupTraceExtents(&q.extents);
    q.contentMask = 1;
    q.modelMode = modelMode;
    q.ignoreModelContents = 1;
    q.partPriority = parts;
    TraceResult r;
    CM_ResetTraceResult(&r);
    // Set after the reset, so that the reset cannot overwrite it.
    r.fraction = limit;
    SV_ClipRayToEntity(&q, nullptr, 5, &r);
    return r;
  }

  uint8_t priorities_[256];
};

TEST_F(WorldModelTraceTest, ARayMeetsTheHitBoxesInTheModelsTurnedFrame) {
  const ScrStringId spine = ScrStr_FindText("j_spine"), head = ScrStr_FindText("j_head");
  struct Case {
    const char* what;
    std::array<float, 3> start, end;
    float fraction;
    ScrStringId bone;
    std::array<float, 3> normal;
  };
  // The first ray runs 20 units from y = 10 and meets the box face at y = 4, giving 6 / 20 = 0.3;
  // that face is the model's +x side, turned to world +y. The upward ray reaches the torso at z =
  // 10, a fraction of 0.25, yet the expected hit is the head at z = 25, which is 25 / 40 = 0.625,
  // because priority counts before distance.
  const Case cases[] = {
      // Across the spine box (x -4..4 in the model, z 10..20) along the model's x axis.
      {"across the torso", {100, 10, 12}, {100, -10, 12}, 0.3f, spine, {0, 1, 0}},
      {"up through the body: the head wins", {100, 0, 0}, {100, 0, 40}, 0.625f, head, {0, 0, -1}},
      // Along world x the turned torso is only 4 wide in the model's y.
      {"across the turned torso's side", {110, 0, 12}, {90, 0, 12}, 0.3f, spine, {1, 0, 0}},
      {"beside the model", {100, 30, 12}, {90, -30, 60}, 1.0f, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    TraceResult r = Ray(c.start, c.end, 1, priorities_);
    EXPECT_NEAR(r.fraction, c.fraction, 1e-4f) << c.what;
    EXPECT_EQ(r.boneName, c.bone) << c.what;
    // A miss has no hit details to compare; its fraction and empty bone name were checked above.
    if (c.fraction == 1.0f) continue;
    EXPECT_EQ(r.hitType, 1u) << c.what;
    EXPECT_EQ(r.hitId, 5) << c.what;
    EXPECT_EQ(r.contents, 1) << c.what;
    EXPECT_NE(r.surfaceFlags & 0x1000, 0) << c.what;
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(r.normal[i], c.normal[i], 1e-4f) << c.what << " axis " << i;
    // A surface counts as walkable when its normal's z is at least 0.7. The hits here have z of 0
    // or -1, so 0 is expected.
    EXPECT_EQ(r.walkable, c.normal[2] >= 0.7f ? 1 : 0) << c.what;
  }
  // The test never calculates the skeleton itself, so it can only be current because tracing
  // brought it up to date.
  EXPECT_TRUE(DObj_IsSkeletonCurrent(DObj_GetForEntityNum(5), SV_SkeletonGeneration()));
}

TEST_F(WorldModelTraceTest, TheModelIsTracedOnlyWhenTheQueryAndTheEntityAskForIt) {
  struct Case {
    const char* what;
    int32_t modelMode;
    bool parts;
    uint8_t serverFlags;
    float limit;
    float fraction;
  };
  // Every row uses the torso ray that hits at 0.3 and changes one input of the first row. In the
  // last row the earlier hit at 0.2 is nearer than 0.3, so it stands.
  const Case cases[] = {
      {"traced", 1, true, 0x02, 1.0f, 0.3f},
      {"the query never traces models", 0, true, 0x02, 1.0f, 1.0f},
      {"hit boxes need a part table", 1, false, 0x02, 1.0f, 1.0f},
      {"the entity is not traced by its model", 1, true, 0x00, 1.0f, 1.0f},
      {"surfaces need the model's contents", 1, true, 0x04, 1.0f, 1.0f},
      {"something nearer was hit already", 1, true, 0x02, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    g_modelEnts[5].serverFlags = c.serverFlags;
    TraceResult r = Ray({100, 10, 12}, {100, -10, 12}, c.modelMode, c.parts ? priorities_ : nullptr, c.limit);
    EXPECT_NEAR(r.fraction, c.fraction, 1e-4f) << c.what;
    // An unchanged fraction means the model added no hit, so the type is still the one the reset
    // left, even where the limit was 0.2.
    if (c.fraction == c.limit) {
      EXPECT_EQ(r.hitType, 0u) << c.what;
    }
  }
}

TEST_F(WorldModelTraceTest, ASightRayIsBlockedByTheModelItMeets) {
  struct Case {
    const char* what;
    std::array<float, 3> start, end;
    int32_t blocked;
  };
  // The turned torso spans y -4 to 4 at this height, so the last ray, ending at y = 20, stops
  // before it.
  const Case cases[] = {
      {"through the torso", {100, 10, 12}, {100, -10, 12}, 1},
      {"beside it", {100, 30, 12}, {90, -30, 60}, 0},
      {"short of it", {100, 30, 12}, {100, 20, 12}, 0},
  };
  for (const Case& c : cases) {
    RaySightQuery q{};
    for (int32_t i = 0; i < 3; ++i) {
      q.start[i] = c.start[static_cast<size_t>(i)];
      q.end[i] = c.end[static_cast<size_t>(i)];
    }
    // Zero is a real entity number, so leaving the skips zeroed would name entity 0.
    q.skip1 = WORLD_NO_ENTITY;
    q.skip2 = WORLD_NO_ENTITY;
    q.contentMask = 1;
    q.modelMode = 1;
    q.partPriority = priorities_;
    EXPECT_EQ(SV_SightRayEntityTest(&q, 5), c.blocked) << c.what;
  }
}

TEST_F(WorldModelTraceTest, ModelQueriesAnswerForAnEntityWithAModelAndNotForOneWithout) {
  const WorldEntity* withModel = &g_modelEnts[5];
  const WorldEntity* without = &g_modelEnts[2];
  EXPECT_TRUE(SV_EntityHasDObj(withModel));
  EXPECT_FALSE(SV_EntityHasDObj(without));
  EXPECT_EQ(SV_DObjGetBoneIndex(withModel, ScrStr_FindText("j_head")), 3);
  EXPECT_EQ(SV_DObjGetBoneIndex(withModel, ScrStr_FromText("j_nowhere", 0)), -1);
  EXPECT_EQ(SV_DObjGetBoneIndex(without, ScrStr_FindText("j_head")), -1);
  EXPECT_EQ(SV_AdvanceEntityAnimTime(without, 0.05f, false), 0);
  EXPECT_EQ(SV_GetEntityBoneMatrices(without), nullptr);
  // The nines are a marker: they must survive the call for the entity without a model and be
  // replaced for the one with it.
  Bounds b{{9, 9, 9}, {9, 9, 9}};
  SV_GetEntityModelBounds(without, &b);
  EXPECT_EQ(b.halfSize[0], 9.0f) << "left as it was";
  SV_GetEntityModelBounds(withModel, &b);
  EXPECT_NE(b.halfSize[0], 9.0f);
}

}  // namespace
