// The melee-target step: a fresh melee press locks the nearest visible enemy in charge range
// into the command, the lock's state carries from think to think, and a charging lock turns
// the bot's look toward its target.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_think.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "anim/melee_lock.h"
#include "game/shared/user_cmd.h"

namespace {

constexpr int32_t kPerkExtendedMelee = 18;  // charge range 192 whatever the weapon

class BotMeleeTarget : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    const float o[3] = {0, 0, 0};
    Client(0, 1, CLIENT_BOT, o);
    bot = &g_botClientAI[0];
    ps = &g_clients[0].playerState;
    knife = weapons.Add(BotWeapon{});
    ps->currentWeapon = knife;
    ps->perks[0] |= 1u << kPerkExtendedMelee;
    level.frameTime = 50;
  }
  // What the visible-enemy step leaves: enemies by number at these distances along x.
  void SeeEnemies(std::initializer_list<std::pair<int32_t, float>> enemies) {
    BotBrain& b = bot->brain;
    b.visibleEnemyCount = 0;
    for (const auto& [number, x] : enemies) {
      BotVisibleEnemy& e = b.visibleEnemies[b.visibleEnemyCount++];
      e = {};
      e.words[0] = number;
      const float aim[3] = {x, 0, 50}, distSq = x * x;
      std::memcpy(&e.words[5], aim, sizeof(aim));
      std::memcpy(&e.words[11], &distSq, sizeof(distSq));
    }
  }
  UserCmd Think(uint32_t buttons) {
    UserCmd cmd{};
    cmd.buttonBits = buttons;
    Bot_ThinkMeleeTarget(bot, &cmd);
    return cmd;
  }
  BotWeaponTable weapons;
  AIState* bot = nullptr;
  PlayerState* ps = nullptr;
  uint32_t knife = 0;
};

TEST_F(BotMeleeTarget, AFreshMeleePressPutsTheNearestEnemyInRangeIntoTheCommand) {
  struct Case {
    const char* what;
    uint32_t previous, buttons;
    bool armed;
    int32_t target, distance;
  } cases[] = {
      {"fresh melee press", 0, BUTTON_MELEE, true, 6, 50},
      {"melee held since the last think", BUTTON_MELEE, BUTTON_MELEE, true, MELEE_LOCK_NO_TARGET, 0},
      {"a reload press is no melee press", 0, 0x10, true, MELEE_LOCK_NO_TARGET, 0},
      {"no weapon in hand", 0, BUTTON_MELEE, false, MELEE_LOCK_NO_TARGET, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bot->brain.melee = {};
    bot->brain.melee.target = MELEE_LOCK_NO_TARGET;
    bot->brain.melee.previousButtons = c.previous;
    ps->currentWeapon = c.armed ? knife : 0;
    SeeEnemies({{6, 80.0f}, {7, 150.0f}, {8, 400.0f}});
    const UserCmd cmd = Think(c.buttons);
    EXPECT_EQ(cmd.meleeTarget, c.target);
    EXPECT_EQ(cmd.meleeParam, c.distance);  // 80 units away, the charge stops 30 short
    EXPECT_EQ(bot->brain.melee.target, c.target);
    EXPECT_EQ(bot->brain.melee.previousButtons, c.buttons);
  }
  // Beyond the charge range nobody is locked.
  bot->brain.melee.previousButtons = 0;
  SeeEnemies({{8, 400.0f}});
  EXPECT_EQ(Think(BUTTON_MELEE).meleeTarget, MELEE_LOCK_NO_TARGET);
}

TEST_F(BotMeleeTarget, TheLockWaitsAcrossThinksAndAChargingLockTurnsTheLook) {
  SeeEnemies({{6, 80.0f}});
  ps->viewAngles[1] = 30.0f;
  ASSERT_EQ(Think(BUTTON_MELEE).meleeTarget, 6);
  EXPECT_EQ(bot->brain.melee.state, MELEE_LOCK_ACQUIRED);
  EXPECT_FLOAT_EQ(bot->brain.melee.currentYaw, 30.0f);
  // Still holding melee: the command names nobody, the lock keeps its target.
  EXPECT_EQ(Think(BUTTON_MELEE).meleeTarget, MELEE_LOCK_NO_TARGET);
  EXPECT_EQ(bot->brain.melee.target, 6);
  // Once charging, the look step takes the lock's angles before anything else.
  bot->brain.melee.state = MELEE_LOCK_CHARGING;
  bot->brain.melee.currentPitch = 12.0f;
  bot->brain.melee.currentYaw = -40.0f;
  float look[3];
  Bot_ChooseLookAngles(bot, look);
  EXPECT_FLOAT_EQ(look[0], 12.0f);
  EXPECT_FLOAT_EQ(look[1], -40.0f);
  // The weapon leaving the charge states clears the lock.
  ps->weaponHands[0].state = 0;
  Think(0);
  EXPECT_EQ(bot->brain.melee.state, MELEE_LOCK_IDLE);
  EXPECT_EQ(bot->brain.melee.target, MELEE_LOCK_NO_TARGET);
}

}  // namespace
