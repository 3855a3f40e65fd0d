// The bot's view cone, aim endpoints and aim-point refinement, and its look request at an
// entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "core/math.h"
#include "game/shared/player_state.h"
#include "game/world/g_tag_link.h"

namespace {

constexpr float kRad = 0.017453292f;

class BotView : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    const float o[3] = {0, 0, 0};
    self_ = Client(0, 1, CLIENT_BOT, o);
    ai_ = &g_botClientAI[0];
    ps_ = ai_->brain.ps;
    ps_->eyeHeight = 60.0f;
    ps_->groundEntity = NoEntityNumber;
  }
  void SetParam(const char* name, float v) {
    const BotDifficultyParamRow* r = Bot_FindDifficultyParam(name);
    ASSERT_NE(r, nullptr) << name;
    ai_->profile.params.values[r->position] = v;
  }
  // A human of the other side at p, the bot's enemy, standing with a 60-unit eye.
  gentity* Enemy(float x, float y, float z) {
    const float p[3] = {x, y, z};
    gentity* e = Client(5, 2, CLIENT_HUMAN, p);
    g_clients[5].playerState.eyeHeight = 60.0f;
    g_clients[5].playerState.groundEntity = NoEntityNumber;
    Sentient_SetEnemy(ai_->head.sentient, e, false);
    return e;
  }
  // A point at the given bearing and elevation (degrees) from the bot's feet, 500 units away.
  static void At(float bearing, float elevation, float* out) {
    out[0] = 500.0f * std::cos(elevation * kRad) * std::cos(bearing * kRad);
    out[1] = 500.0f * std::cos(elevation * kRad) * std::sin(bearing * kRad);
    out[2] = 500.0f * std::sin(elevation * kRad);
  }

  gentity* self_ = nullptr;
  AIState* ai_ = nullptr;
  PlayerState* ps_ = nullptr;
};

// A bot on foot in first person sees 77.4 degrees across, so its cone's half angle is 38.7
// degrees (cosine 0.780); up and down it sees 0.1 further in cosine; an enemy within 55 units
// widens the cone to 0.875 of its cosine (46.9 degrees).
TEST_F(BotView, APointIsInViewWithinTheConeAndAWiderOneWhileAnEnemyIsClose) {
  ASSERT_NEAR(std::acos(ai_->head.viewConeCos) / kRad, 38.7f, 0.1f) << "the cone the brain is set up with";
  struct Case {
    const char* what;
    float bearing, elevation;
    float enemyDist;
    bool inView;
  } cases[] = {
      {"ahead", 0, 0, 1000, true},
      {"36 degrees aside", 36, 0, 1000, true},
      {"41 degrees aside", -41, 0, 1000, false},
      {"44 degrees aside with an enemy 50 units away", 44, 0, 50, true},
      {"44 degrees aside with an enemy 56 units away", 44, 0, 56, false},
      {"49 degrees aside with an enemy 50 units away", 49, 0, 50, false},
      {"45 degrees up", 0, 45, 1000, true},
      {"50 degrees up", 0, 50, 1000, false},
      {"behind", 180, 0, 1000, false},
  };
  for (const Case& c : cases) {
    float p[3];
    At(c.bearing, c.elevation, p);
    ai_->brain.enemyDist = c.enemyDist;
    EXPECT_EQ(Bot_IsPointInView(ai_, p), c.inView) << c.what;
  }
}

// Against its enemy the bot aims from where its eye will be after its lead time (the velocity
// over "targetLeadBias" x 50 ms, raised by the view height) at the refined aim base plus the
// aim offset; against anyone else from eye to eye; a given point replaces the target.
TEST_F(BotView, TheAimIsJudgedFromTheLeadEyeToTheOffsetAimPointAgainstTheEnemy) {
  gentity* e = Enemy(1000, 0, 0);
  const float other[3] = {1000, 400, 0};
  gentity* bystander = Client(6, 1, CLIENT_HUMAN, other);
  g_clients[6].playerState.eyeHeight = 60.0f;
  g_clients[6].playerState.groundEntity = NoEntityNumber;
  SetParam("targetLeadBias", 2.0f);  // 100 ms ahead
  SetParam("meleeDist", 0.0f);
  ps_->velocity[0] = 200.0f;
  ai_->brain.enemyDist = 1000.0f;  // beyond reach of the unarmed bot
  ai_->brain.aimHeightBias = 0.0f;
  Math_Vec3Copy(e->world.origin, ai_->brain.aimBase);
  const float offset[3] = {0, 30, -10};
  Math_Vec3Copy(offset, ai_->brain.aimOffset);

  float sight[3];
  Sentient_GetSightPosition(e->sentientRec, sight);
  ASSERT_GT(sight[2], 0.0f);
  float target[3], eye[3];
  Bot_GetAimEndpoints(ai_, e, target, eye);
  EXPECT_NEAR(eye[0], 20.0f, 1e-3f);
  EXPECT_NEAR(eye[1], 0.0f, 1e-3f);
  EXPECT_NEAR(eye[2], 60.0f, 1e-3f);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(target[i], sight[i] + offset[i], 1e-3f) << i;

  // The view looks straight along x: the dot is the x share of the direction.
  auto dotAlongX = [](const float* from, const float* to) {
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    return d[0] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  };
  float selfEye[3], otherEye[3];
  Sentient_GetEyePosition(ai_->head.sentient, selfEye);
  Sentient_GetEyePosition(bystander->sentientRec, otherEye);
  const float point[3] = {500, -500, 100};
  struct Case {
    const char* what;
    gentity* ent;
    const float* point;
    float dot;
  } cases[] = {
      {"the enemy", e, nullptr, dotAlongX(eye, target)},
      {"someone else", bystander, nullptr, dotAlongX(selfEye, otherEye)},
      {"a point given against the enemy", e, point, dotAlongX(eye, point)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float dot = 0.0f;
    EXPECT_TRUE(Bot_IsAimedAt(ai_, c.ent, -1.0f, c.point, &dot));
    EXPECT_NEAR(dot, c.dot, 1e-4f);
    EXPECT_TRUE(Bot_IsAimedAt(ai_, c.ent, dot, c.point, nullptr)) << "a dot at the limit meets it";
    EXPECT_FALSE(Bot_IsAimedAt(ai_, c.ent, dot + 1e-3f, c.point, nullptr));
  }
}

// The aim point climbs from the feet toward the target's sight position by the height bias,
// and further for a target in reach (a third of the way, two thirds for a crouched bot within
// melee distance) and for a leaning target (another third).
TEST_F(BotView, TheAimPointClimbsTowardTheSightForTargetsInReachCrouchingOrLeaning) {
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});  // range 1000
  BotWeapon shieldWeapon;
  shieldWeapon.type = WEAPTYPE_RIOTSHIELD;
  const uint32_t shield = weapons.Add(shieldWeapon);
  gentity* e = Enemy(500, 0, 0);
  PlayerState& tps = g_clients[5].playerState;
  ai_->brain.aimHeightBias = 0.5f;
  struct Case {
    const char* what;
    uint32_t weapon;
    bool crouched;
    float meleeDist, enemyDist;
    float lean;
    float share;  // of the way from the feet to the sight position
    uint32_t targetWeapon = 0;
  } cases[] = {
      {"out of reach", 0, false, 0, 2000, 0, 0.5f},
      {"out of reach, crouched", 0, true, 0, 2000, 0, 0.5f},
      {"within melee distance", 0, false, 100, 50, 0, 0.5f * (2.0f / 3) + 1.0f / 3},
      {"within melee distance, crouched", 0, true, 100, 50, 0, 0.5f / 3 + 2.0f / 3},
      {"within the gun's range only, crouched", rifle, true, 10, 50, 0, 0.5f * (2.0f / 3) + 1.0f / 3},
      {"out of reach, leaning", 0, false, 0, 2000, 0.3f, 0.5f * (2.0f / 3) + 1.0f / 3},
      {"out of reach, leaning the other way", 0, false, 0, 2000, -0.3f, 0.5f * (2.0f / 3) + 1.0f / 3},
      {"out of reach, barely leaning", 0, false, 0, 2000, 0.2f, 0.5f},
      {"crouched within melee distance of a leaning target", 0, true, 100, 50, 0.3f, 1.0f},
      {"a target holding its shield out", 0, false, 0, 2000, 0, 0.0f, shield},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps_->currentWeapon = c.weapon;
    ps_->moveFlags = c.crouched ? MOVEF_CROUCH : 0u;
    SetParam("meleeDist", c.meleeDist);
    ai_->brain.enemyDist = c.enemyDist;
    tps.leanAmount = c.lean;
    tps.currentWeapon = c.targetWeapon;
    float sight[3];
    Sentient_GetSightPosition(e->sentientRec, sight);
    float point[3];
    Math_Vec3Copy(e->world.origin, point);
    Bot_AdjustAimPoint(ai_, e, point);
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_NEAR(point[i], e->world.origin[i] + (sight[i] - e->world.origin[i]) * c.share, 0.01f) << i;
  }
  tps.leanAmount = 0.0f;
  tps.currentWeapon = 0;
  ps_->currentWeapon = 0;
  ps_->moveFlags = 0;
}

// Fighting shield to shield, an aim point on a plain entity is held at the height of the bot's
// own eye over the aim base.
TEST_F(BotView, AShieldFightingBotAimsAtAPlainEntityAtItsOwnEyeHeight) {
  Enemy(500, 0, 0);
  gentity* crate = &g_entities[200];
  crate->isLive = 1;
  const float at[3] = {300, 0, 0};
  G_SetEntityOrigin(crate, at);
  ai_->brain.aimBase[2] = 8.0f;
  for (bool shieldFight : {false, true}) {
    SCOPED_TRACE(shieldFight);
    ai_->brain.brainFlags = shieldFight ? 0x20000u : 0u;
    float point[3] = {300, 0, 20};
    Bot_AdjustAimPoint(ai_, crate, point);
    EXPECT_FLOAT_EQ(point[0], 300.0f);
    EXPECT_FLOAT_EQ(point[2], shieldFight ? 8.0f + 60.0f : 20.0f);
  }
  ai_->brain.brainFlags = 0;
  crate->isLive = 0;
}

// A look at someone goes where the bot last knew them to be, at their eye's height; someone
// not noticed for more than 30 s is not looked at; a running look of a higher priority stays;
// from priority 3 the look stops the ladder traversal's own look.
TEST_F(BotView, ALookAtAnEntityGoesToItsLastKnownEyeUnlessForgottenOrOutranked) {
  gentity* e = Enemy(800, 0, 0);
  SentientInfo* info = AI_GetSentientInfo(ai_, e->sentientRec);
  ASSERT_NE(info, nullptr);
  const float lastKnown[3] = {400, 100, 16};
  AI_SentientInfoSetLastKnownPos(info, e->sentientRec, lastKnown);
  float eye[3];
  Sentient_GetEyePosition(e->sentientRec, eye);
  const float eyeHeight = eye[2] - e->world.origin[2];
  ASSERT_GT(eyeHeight, 0.0f);
  gentity* flag = &g_entities[200];
  flag->isLive = 1;
  const float flagAt[3] = {-300, 50, 4};
  G_SetEntityOrigin(flag, flagAt);
  const float before[3] = {1, 2, 3};
  struct Case {
    const char* what;
    gentity* ent;
    int32_t noticedAgo;
    int32_t runningPriority, runningLeft;  // the request under way and its ms left
    int32_t priority;
    bool looks;
    const float* point;
    uint32_t traversalAfter;
  } cases[] = {
      {"noticed now", e, 0, 0, -1, 3, true, nullptr, 0x2},
      {"noticed 30 s ago", e, 30000, 0, -1, 3, true, nullptr, 0x2},
      {"noticed 30.001 s ago", e, 30001, 0, -1, 3, false, nullptr, 0x3},
      {"a higher look under way", e, 0, 4, 100, 3, false, nullptr, 0x3},
      {"an equal look under way", e, 0, 3, 100, 3, true, nullptr, 0x2},
      {"a higher look just ended", e, 0, 4, 0, 3, true, nullptr, 0x2},
      {"priority 2 leaves the traversal's look", e, 0, 0, -1, 2, true, nullptr, 0x3},
      {"an entity without a sentient", flag, 60000, 0, -1, 3, true, flagAt, 0x2},
      {"an entity without a sentient under a higher look", flag, 60000, 5, 100, 3, false, flagAt, 0x3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info->lastNoticeTime = level.time - c.noticedAgo;
    ai_->brain.lookPriority = c.runningPriority;
    ai_->brain.lookUntil = level.time + c.runningLeft;
    Math_Vec3Copy(before, ai_->brain.lookPoint);
    ai_->brain.traversalFlags = 0x3;
    Bot_LookAtEntity(ai_, c.ent, 1500, c.priority);
    EXPECT_EQ(ai_->brain.traversalFlags, c.traversalAfter);
    if (!c.looks) {
      EXPECT_EQ(ai_->brain.lookPriority, c.runningPriority);
      EXPECT_EQ(ai_->brain.lookUntil, level.time + c.runningLeft);
      for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ai_->brain.lookPoint[i], before[i]);
      continue;
    }
    EXPECT_EQ(ai_->brain.lookPriority, c.priority);
    EXPECT_EQ(ai_->brain.lookUntil, level.time + 1500);
    const float expected[3] = {c.point ? c.point[0] : lastKnown[0], c.point ? c.point[1] : lastKnown[1],
                               c.point ? c.point[2] : lastKnown[2] + eyeHeight};
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(ai_->brain.lookPoint[i], expected[i], 1e-3f) << i;
  }
  flag->isLive = 0;
}

// Only a linked player (pm type 1) tag-linked under a helicopter rides it as a passenger.
TEST_F(BotView, AHelicopterPassengerIsALinkedPlayerUnderAHelicopter) {
  gentity* heli = &g_entities[300];
  heli->isLive = 1;
  TagLink link{};
  link.parent = heli;
  self_->tagLink = &link;
  struct Case {
    int32_t moveType;
    int32_t kind;
    bool passenger;
  } cases[] = {{MOVE_LINKED, ET_HELICOPTER, true}, {MOVE_NORMAL, ET_HELICOPTER, false}, {MOVE_LINKED, ET_VEHICLE, false}};
  for (const Case& c : cases) {
    ps_->moveType = c.moveType;
    heli->entityState.kind = c.kind;
    EXPECT_EQ(Bot_IsHelicopterPassenger(ai_), c.passenger) << c.moveType << " " << c.kind;
  }
  self_->tagLink = nullptr;
  ps_->moveType = MOVE_NORMAL;
  heli->isLive = 0;
}

}  // namespace
