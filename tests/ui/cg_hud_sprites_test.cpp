// Waypoint positions and fades, icon heights and the overhead icons sent to the sprite list.
#include <gtest/gtest.h>

#include <cstring>

#include "core/dvar.h"
#include "fx/fx_hud_sprites.h"
#include "game/shared/bg_hud_elem.h"
#include "ui/cg_dvars.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"
#include "ui/ui_client_frame.h"
#include "ui_fixture.h"

namespace {

// Checks world-space HUD drawing by its results: heights, waypoint positions, fades and the
// requests left in the shared billboard queue. Each test fills poses, client entries, settings or
// config strings for client 0, calls a drawing function, and reads the queue through Sprites. All
// of that state is global, so the fixture clears it both before and after a test. The queue adds
// up across draws within a test, so a count that has not risen means the last call drew nothing.
class HudSprites : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Reset();
    // Three different heights, so a result of 60, 40 or 100 tells which setting was read.
    Dvar_DefineFloat("waypointIconHeightStand", 60, 0, 1000, 0, "");
    Dvar_DefineFloat("waypointIconHeightCrouch", 40, 0, 1000, 0, "");
    Dvar_DefineFloat("waypointIconHeightVehicle", 100, 0, 1000, 0, "");
  }
  void TearDown() override {
    Reset();
    UiFixture::TearDown();
  }
  static void Reset() {
    // Zeroed state means localClientNum is 0 and no clients entry is in use, so a test that wants
    // overhead icons must fill the entries itself.
    std::memset(static_cast<void*>(CG_GetHudState(0)), 0, sizeof(CgHudState));
    *CG_GetMutableGameState() = CgGameState{};
    // Clears entities 0 to 31; a test that poses a higher number must widen this loop.
    for (int32_t e = 0; e < 32; ++e) *CG_GetEntityPose(0, e) = EntityPose{};
    FX_ClearHudSprites();
    CL_ClearConfigStrings();
  }
  // Overwrites a few fields and leaves the rest, so a second call for the same entity keeps its
  // earlier angles and iconWord. The client index equals the entity number, which ties entity 2 to
  // hud->clients[2].
  static EntityPose* Pose(int32_t entity, int32_t type, float x, uint32_t flags = 0, bool active = true) {
    EntityPose* pose = CG_GetEntityPose(0, entity);
    pose->state.entityNum = entity;
    pose->state.kind = type;
    pose->state.stateFlags = flags;
    pose->origin[0] = x;
    pose->recordFlags = active ? 1 : 0;
    pose->clientIndex = entity;
    return pose;
  }
  // The pointer handed out is the queue's own storage, not a copy; clearing or drawing changes
  // what it shows.
  static int32_t Sprites(const FxSpriteRequest** out = nullptr) {
    const FxBillboardQueue* queue = FX_GetBillboardQueue();
    if (out) *out = queue->billboards;
    return queue->count;
  }
};

TEST_F(HudSprites, IconHeightsByEntityTypeAndStance) {
  const struct {
    int32_t type;
    uint32_t flags;
    float height;
  } cases[] = {{CG_ET_HELICOPTER, 0, 100}, {CG_ET_VEHICLE, 0x8, 100}, {CG_ET_PLAYER, 0, 60}, {CG_ET_AGENT, 0x8, 40},
               {CG_ET_PLAYER, 0x4, 100},   {CG_ET_SCRIPTMOVER, 0, 0}};
  // The same flag works by type: 0x8 lowers an agent to 40 but leaves a vehicle at 100, while 0x4
  // lifts a player to the vehicle height. Types with no icon height give 0.
  for (const auto& c : cases) {
    const EntityPose* pose = Pose(3, c.type, 0, c.flags);
    EXPECT_EQ(CG_GetEntityIconHeight(0, pose), c.height) << c.type << " " << c.flags;
  }
}

TEST_F(HudSprites, AWaypointSitsAtItsPointOrAboveItsEntity) {
  // Makes entity 1 the local player's own, which the second case needs in order to be refused.
  CG_GetHudState(0)->localClientNum = 1;
  Pose(1, CG_ET_PLAYER, 10);
  Pose(2, CG_ET_PLAYER, 20);
  Pose(4, CG_ET_PLAYER, 40, 0, false);
  EntityPose* turned = Pose(5, CG_ET_SCRIPTMOVER, 50);
  // Yaw 90 turns the offset (1, 2, 3) into (-2, 1, 3), so the expected x is 50 - 2 = 48.
  turned->angles[1] = 90.0f;
  HudElemState e{};
  e.x = 1;
  e.y = 2;
  e.z = 3;
  // Target 2047 stands for no entity, and the element's own point is used. Entity 2 gets its
  // origin plus the standing height, 60, and the element's point is not added.
  const struct {
    int32_t target, flags;
    bool placed;
    float x, y, z;
  } cases[] = {
      {2047, 0, true, 1, 2, 3},
      {1, 0, false, 0, 0, 0},  // the local player's own entity
      {4, 0, false, 0, 0, 0},  // not active
      {2, 0, true, 20, 0, 60},
      {5, CG_HUD_ENTITY_OFFSET, true, 48, 1, 3},  // (1, 2, 3) in the entity's turned frame
  };
  for (const auto& c : cases) {
    e.targetEntity = c.target;
    e.flags = c.flags;
    float at[3] = {};
    EXPECT_EQ(CG_GetWaypointPosition(0, &e, at), c.placed) << c.target;
    if (!c.placed) continue;
    EXPECT_NEAR(at[0], c.x, 1e-4f) << c.target;
    EXPECT_NEAR(at[1], c.y, 1e-4f) << c.target;
    EXPECT_NEAR(at[2], c.z, 1e-4f) << c.target;
  }
}

TEST_F(HudSprites, WaypointsFadeNearTheScreenCentre) {
  const CgScreen screen{640, 480};
  const float centre[2] = {320, 240};
  EXPECT_EQ(CG_GetWaypointFade(0, &screen, centre), 1.0f) << "no fade radius";
  // With a radius of 100 the expected fade is the squared share of it: 50 pixels give 0.25 and 90
  // give 0.81, both above the near setting of 0.2. At exactly 100 the waypoint is fully opaque.
  Dvar_DefineFloat("waypointIconFadeRadius", 100, 0, 1000, 0, "");
  Dvar_DefineFloat("waypointIconFadeNear", 0.2f, 0, 1, 0, "");
  Dvar_DefineFloat("waypointIconFadeFar", 0.6f, 0, 1, 0, "");
  const float edge[2] = {420, 240};
  const float half[2] = {320 + 50, 240};
  const float close[2] = {320 + 90, 240};
  EXPECT_EQ(CG_GetWaypointFade(0, &screen, edge), 1.0f);
  EXPECT_FLOAT_EQ(CG_GetWaypointFade(0, &screen, half), 0.25f);
  EXPECT_FLOAT_EQ(CG_GetWaypointFade(0, &screen, close), 0.81f);
  // Fully zoomed, the far setting holds the fade at 0.6, above the 0.25 that the distance alone
  // gives.
  CG_GetHudState(0)->zoomFraction = 1.0f;
  EXPECT_FLOAT_EQ(CG_GetWaypointFade(0, &screen, half), 0.6f);
}

TEST_F(HudSprites, WaypointsOutsideTheMaterialListDrawNothing) {
  HudElemState e{};
  e.type = CG_HUD_WAYPOINT;
  e.targetEntity = 2047;
  e.flags = CG_HUD_WAYPOINT_VISIBLE;
  e.color[3] = 255;
  const float size = 8.0f;
  // The element carries its size as the bits of a float, so the bytes are copied instead of
  // assigning the number.
  std::memcpy(&e.height, &size, sizeof(size));
  // A waypoint's material number is an offset from config string 2727, so material 7 reads this
  // name.
  CL_SetConfigString(2727 + 7, "waypoint_target");
  // The material it names draws with its one technique.
  TechniqueSet techniques{};
  // Serves as a non-null entry and nothing more; it does not point at a real technique and must
  // not be read through.
  techniques.techniques[0] = reinterpret_cast<MaterialTechnique*>(&techniques);
  Material* target = R_FindMaterialOrDefault("waypoint_target");
  // The material is not owned by this test while techniques is a local, so the pointer has to be
  // taken out again before the test returns.
  target->techniqueSet = &techniques;
  for (int32_t material : {0, 350, 7}) {
    e.material = material;
    CG_DrawWaypoint(0, &e);
  }
  // Indexes 0 and 350 are outside the list; 7 names a material the database lacks, which
  // draws as the default material.
  EXPECT_EQ(Sprites(), 1);
  // A material without techniques draws nothing.
  target->techniqueSet = nullptr;
  CG_DrawWaypoint(0, &e);
  EXPECT_EQ(Sprites(), 1);
}

TEST_F(HudSprites, IconsSitAboveTheEntityAndFollowTheTeams) {
  CgHudState* hud = CG_GetHudState(0);
  hud->localClientNum = 0;
  hud->clients[0] = CgClientInfo{1, 1};
  hud->clients[2] = CgClientInfo{1, 1};
  hud->clients[3] = CgClientInfo{1, 2};
  Dvar_DefineFloat("cg_overheadIconSize", 20, 0, 100, 0, "");
  Dvar_DefineFloat("cg_overheadNamesSize", 6, 0, 100, 0, "");
  // The shift binds before the or, giving 0x13: 3 in the low bits and the team number from bit 4
  // up.
  Pose(2, CG_ET_PLAYER, 200, 0x100)->iconWord = 0x3 | 1 << 4;  // for team 1
  Pose(3, CG_ET_PLAYER, 300, 0x100)->iconWord = 0x3 | 1 << 4;  // an enemy's icon for team 1
  CG_DrawOverheadIcon(0, CG_GetEntityPose(0, 2));
  const FxSpriteRequest* s = nullptr;
  ASSERT_EQ(Sprites(&s), 2);
  // The icon above the origin (no model), then the friendly name raised by the icon less 5.
  EXPECT_FLOAT_EQ(s[0].position[2], 82.0f);
  // Expected sizes are ten more than the size asked for: 20 gives 30, the name's 6 gives 16, and
  // the 10 passed further down gives 20 before scaling.
  EXPECT_FLOAT_EQ(s[0].size, 30.0f);
  EXPECT_EQ(s[0].sizeMode, FX_SPRITE_WORLD_SIZE);
  EXPECT_FLOAT_EQ(s[1].position[2], 82.0f + 36.0f - 5.0f);
  EXPECT_FLOAT_EQ(s[1].size, 16.0f);
  FX_ClearHudSprites();
  // The enemy's icon shows to team 1, but its name does not.
  CG_DrawOverheadIcon(0, CG_GetEntityPose(0, 3));
  EXPECT_EQ(Sprites(), 1);
  FX_ClearHudSprites();
  hud->clients[2].inUse = 0;
  CG_DrawOverheadIcon(0, CG_GetEntityPose(0, 2));
  EXPECT_EQ(Sprites(), 0);

  // Screen-relative sizes are scaled; the local player's own icon needs an outside view.
  CG_DrawIconAboveEntity(0, CG_GetEntityPose(0, 2), nullptr, 10.0f, 4.0f, true);
  // Client 2 is still marked unused, yet the icon is drawn: the in-use test belongs to
  // CG_DrawOverheadIcon, not to this lower-level call.
  ASSERT_EQ(Sprites(&s), 1);
  EXPECT_FLOAT_EQ(s[0].size, 20.0f * 0.0043f);
  EXPECT_EQ(s[0].sizeMode, FX_SPRITE_SCREEN_SIZE);
  EXPECT_FLOAT_EQ(s[0].position[2], 86.0f);
  CG_GetMutableGameState()->stateWord = 0x2000;
  Pose(0, CG_ET_PLAYER, 0);
  CG_DrawIconAboveEntity(0, CG_GetEntityPose(0, 0), nullptr, 10.0f, 0.0f, false);
  EXPECT_EQ(Sprites(), 1);
  hud->thirdPerson = 1;
  CG_DrawIconAboveEntity(0, CG_GetEntityPose(0, 0), nullptr, 10.0f, 0.0f, false);
  EXPECT_EQ(Sprites(), 2);
}

TEST_F(HudSprites, EachFrameQueuesTheEntityIconsAfreshWithoutKeepingTheLastFrames) {
  CgHudState* hud = CG_GetHudState(0);
  hud->localClientNum = 0;
  hud->clients[0] = CgClientInfo{1, 1};
  hud->clients[2] = CgClientInfo{1, 1};
  Dvar_DefineFloat("cg_overheadIconSize", 20, 0, 100, 0, "");
  Pose(2, CG_ET_PLAYER, 200)->iconWord = 0x3;
  Pose(5, CG_ET_SCRIPTMOVER, 500)->iconWord = 0x3;  // not a player: no icon
  const FxSpriteRequest* s = nullptr;
  // Nothing here clears the queue between passes, so a count that stays at 1 shows that the call
  // itself starts the list afresh; otherwise the third pass would find 3.
  for (int32_t frame = 0; frame < 3; ++frame) {
    CG_AddEntityAttachedEffects(0);
    ASSERT_EQ(Sprites(&s), 1);
    EXPECT_FLOAT_EQ(s[0].position[0], 200.0f);
  }
  // The entity leaving the game leaves no icon behind in the next frame.
  hud->clients[2].inUse = 0;
  CG_AddEntityAttachedEffects(0);
  EXPECT_EQ(Sprites(), 0);
}

TEST_F(HudSprites, TheSpriteListHoldsFiftyAFrame) {
  const float white[4] = {1, 1, 1, 1};
  for (int32_t i = 0; i < 60; ++i) {
    FxSpriteRequest r{};
    std::memcpy(r.colour, white, sizeof(white));
    // The size records the order of queuing. Finding 49 in the last slot shows that the first
    // fifty requests stay in order and the ten after them are dropped.
    r.size = static_cast<float>(i);
    FX_QueueBillboard(&r);
  }
  const FxSpriteRequest* s = nullptr;
  ASSERT_EQ(Sprites(&s), FX_MAX_HUD_SPRITES);
  EXPECT_EQ(s[49].size, 49.0f);
}

}  // namespace
