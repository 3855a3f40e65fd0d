// A corpse slides with the root motion its death animation plays: the model's animation tree,
// advanced over the frame, carries the body along its facing; a still animation leaves it.
#include <gtest/gtest.h>

#include <string>

#include "anim/anim_fixture.h"
#include "anim/xanim_play.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/missiles/g_corpse.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

using animtest::AnimFixture;
using animtest::Bone;
using animtest::StillAnim;

constexpr const char* kFloorMap = R"(
name maps/mp/corpse_slide.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
box -1024 -1024 -128 1024 1024 0 mat concrete
entity classname worldspawn
)";

// A 30-frame animation whose body moves 10 units along x over its length.
FFWAnimDescription Slide(const char* name) {
  FFWAnimDescription a = StillAnim(name, 30, false);
  a.hasDelta = true;
  a.deltaTranslation = true;
  a.deltaTrans.frames = {0, 15, 30};
  a.deltaTrans.translations = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  a.flags = static_cast<uint8_t>(a.flags | XANIM_FLAG_DELTA_YAW);
  a.deltaYaw = true;
  a.deltaYawTrack.rotations = {{0, 0, 0, 32767}};
  return a;
}

class CorpseRootMotion : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    LoadAssets({animtest::Model("body", {Bone("tag_origin", -1, {0, 0, 0})})}, {Slide("slide"), StillAnim("lie", 30, false)});
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kFloorMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    level = {};
    level.time = 5000;
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
  }
  void TearDown() override {
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    QzTest_ClearWorldSectors();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    image_.reset();
    AnimFixture::TearDown();
  }
  // A player corpse in slot 0 resting on the floor, facing the yaw.
  static gentity* Corpse(float yaw) {
    gentity* c = &g_entities[ENTITY_FIRST_CLONE];
    c->isLive = 1;
    c->entityState.kind = ET_PLAYER_CORPSE;
    c->world.number = G_EntityNumber(c);
    c->world.box = Bounds{{0.0f, 0.0f, 16.0f}, {16.0f, 16.0f, 16.0f}};
    c->moveClipMask = 1;
    const float at[3] = {0.0f, 0.0f, 1.0f}, angles[3] = {0.0f, yaw, 0.0f};
    G_SetEntityOrigin(c, at);
    G_SetEntityAngles(c, angles);
    c->entityState.positionTrajectory.type = 13;
    SV_LinkWorldEntity(&c->world);
    g_playerCorpseSlots[0].entityNumber = G_EntityNumber(c);
    return c;
  }
  CmsImageHandle image_;
};

TEST_F(CorpseRootMotion, TheDeathAnimationCarriesTheBodyAlongItsFacing) {
  struct Case {
    const char* what;
    uint16_t anim;  // 1 slide, 2 lie
    float yaw;
    float dx, dy;
    float weight = 1.0f, goalWeight = 1.0f;
  } cases[] = {
      // Half of the slide between the frame's two times: 5 units of the animation's 10.
      {"sliding, facing +x", 1, 0.0f, 5.0f, 0.0f},
      {"sliding, facing +y", 1, 90.0f, 0.0f, 5.0f},
      {"a still animation", 2, 0.0f, 0.0f, 0.0f},
      // The motion follows where the blend is going: a death animation fading in carries the
      // body from its first frame, one fading out no longer does.
      {"sliding, fading in", 1, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f},
      {"sliding, fading out", 1, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* corpse = Corpse(c.yaw);
    XAnimTree* tree = TreeOf({"slide", "lie"});
    DObj* obj = Create(G_EntityNumber(corpse), {{"body", ""}}, tree);
    ASSERT_NE(obj, nullptr);
    XAnimInfo* playing = Play(obj, c.anim, 0.75f, 1.0f);
    playing->state.oldTime = 0.25f;
    playing->state.weight = c.weight;
    playing->state.goalWeight = c.goalWeight;
    G_RunCorpseMotion(corpse);
    EXPECT_NEAR(corpse->world.origin[0], c.dx, 1e-2f);
    EXPECT_NEAR(corpse->world.origin[1], c.dy, 1e-2f);
    EXPECT_NEAR(corpse->world.origin[2], 1.0f, 1e-3f);
    XAnimTree_Clear(tree);
    DObj_FreeForEntityNum(G_EntityNumber(corpse));
    SV_UnlinkWorldEntity(&corpse->world);
  }
}

}  // namespace
