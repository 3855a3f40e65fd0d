// A riot shield on a skinned body written by the fastfile writer: how much of a blast it keeps
// off by where the blast lies, the share it takes itself, the axes bullets ricochet from and
// the direction a hit is told in, all measured from the shield tag named in the client record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_fixture.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_weapon_fire.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

using animtest::Bone;
using animtest::Model;

// The shield hangs 10 units in front of the holder's origin, 40 up, facing forward.
class RiotShield : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({Model("holder", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_shield", 0, {10, 0, 40})})}, {});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "holder");
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    G_ResetEntityPool(0);
    client_ = GameClient{};
    holder_ = G_Spawn();
    G_SetEntityModelName(holder_, "holder");
    // Built from the model field; a client's own body would come from its animation record.
    G_InitEntityModel(holder_, false);
    holder_->gameClient = &client_;
    client_.frame.riotShieldTag = ScrStr_FindText("tag_shield");
    ASSERT_NE(client_.frame.riotShieldTag, 0u);
  }
  void TearDown() override {
    holder_->gameClient = nullptr;
    G_FreeEntityModel(holder_);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    AnimFixture::TearDown();
  }
  void Raise(bool on) { PS_SetWord(&client_.playerState, PS_SECOND_FLAGS_OFFSET, on ? 0x100 : 0); }
  void Face(float yaw) {
    const float angles[3] = {0.0f, yaw, 0.0f};
    G_SetEntityAngles(holder_, angles);
    SV_ResetSkeletonCache();
  }
  GameClient client_{};
  gentity* holder_ = nullptr;
};

TEST_F(RiotShield, TheShieldKeepsOffMoreOfABlastTheMoreSquarelyItFacesIt) {
  struct Case {
    const char* name;
    float x, y;  // the blast, at the shield's height
    float kept;
  };
  // Directions from the shield tag (10, 0, 40): straight ahead, within 60, within 120 and
  // within 180 degrees of its facing, and behind it.
  const Case cases[] = {
      {"ahead", 200.0f, 0.0f, 0.95f},
      {"at 20 degrees", 10.0f + 100.0f * std::cos(0.349f), 100.0f * std::sin(0.349f), 0.8f},
      {"at 45 degrees", 110.0f, 100.0f, 0.55f},
      {"at 80 degrees", 10.0f + 100.0f * std::cos(1.396f), 100.0f * std::sin(1.396f), 0.15f},
      {"behind", -200.0f, 0.0f, 0.0f},
  };
  Raise(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float blast[3] = {c.x, c.y, 40.0f};
    EXPECT_FLOAT_EQ(G_RiotShieldBlastProtection(holder_, blast), c.kept);
  }
  // Lowered, the shield keeps nothing off, even straight ahead.
  Raise(false);
  const float ahead[3] = {200.0f, 0.0f, 40.0f};
  EXPECT_EQ(G_RiotShieldBlastProtection(holder_, ahead), 0.0f);
}

TEST_F(RiotShield, TheShieldsShareOfABlastIsItsSplashEventCappedAt255) {
  struct Case {
    float damage, visibility, protection;
    int32_t parameter;
  };
  const Case cases[] = {{100.0f, 0.5f, 0.8f, 40}, {400.0f, 1.0f, 0.95f, 255}, {10.0f, 0.25f, 0.15f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    G_RiotShieldTakeBlast(holder_, c.damage, c.visibility, c.protection);
    const PlayerEventQueue& q = client_.playerState.events;
    const EventSlot& last = q.events[(q.sequence - 1) & 3];
    EXPECT_EQ(last.event, EV_EXPLOSIVE_SPLASH_ON_SHIELD);
    EXPECT_EQ(last.parameter, c.parameter);
  }
}

TEST_F(RiotShield, AxesAndHitDirectionsTurnWithTheHolder) {
  float axes[3][3];
  Face(90.0f);
  ASSERT_TRUE(G_RiotShieldAxes(holder_, axes));
  EXPECT_NEAR(axes[0][0], 0.0f, 1e-4f);
  EXPECT_NEAR(axes[0][1], 1.0f, 1e-4f);
  // A bullet flying into the shield's face is told the same way whichever way the holder looks.
  const float intoFace[3] = {0.0f, -1.0f, 0.0f};
  const float backward[3] = {-1.0f, 0.0f, 0.0f};
  EXPECT_EQ(G_RiotShieldHitDirection(holder_, intoFace), Math_DirToNormalIndex(backward));
  EXPECT_NE(Math_DirToNormalIndex(intoFace), Math_DirToNormalIndex(backward));
  Face(0.0f);
  EXPECT_EQ(G_RiotShieldHitDirection(holder_, backward), Math_DirToNormalIndex(backward));
  // Without a shield tag there are no axes to ricochet from.
  client_.frame.riotShieldTag = 0;
  EXPECT_FALSE(G_RiotShieldAxes(holder_, axes));
  gentity* plain = G_Spawn();
  EXPECT_FALSE(G_RiotShieldAxes(plain, axes));
  EXPECT_EQ(G_RiotShieldBlastProtection(plain, backward), 0.0f);
}

}  // namespace
