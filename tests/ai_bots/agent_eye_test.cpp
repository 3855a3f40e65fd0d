// The eye of an AI under the agent AI: taken from its model's "tag_eye" once per level time,
// the entity's origin raised by 64 with no view direction when the model has no such tag.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_builtins.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/sentient.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/nav_pending.h"
#include "anim/anim_fixture.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

using animtest::Bone;
using animtest::Model;

class AgentEye : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // The eye sits 5 forward of the origin and 60 up, looking along the model's x axis.
    LoadAssets({Model("eyed", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_eye", 0, {5, 0, 60}),
                               Bone("tag_aim", 0, {0, 0, 40})}),
                Model("aimed", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_aim", 0, {0, 0, 40})}),
                Model("blind", {Bone("tag_origin", -1, {0, 0, 0})}),
                Model("marked", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_ai_aim_target", 0, {0, 0, 30})})},
               {});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "eyed");
    SV_SetConfigstring(CS_FAMILY_MODEL + 2, "aimed");
    SV_SetConfigstring(CS_FAMILY_MODEL + 3, "blind");
    SV_SetConfigstring(CS_FAMILY_MODEL + 4, "marked");
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    G_ResetEntityPool(0);
    ai_ = std::make_unique<AIState>();
    std::memset(static_cast<void*>(ai_.get()), 0, sizeof(AIState));
    ai_->agentAIMark = 1;
    ai_->head.viewConeCos = 0.5f;
  }
  void TearDown() override {
    AI_SetSightTrace(nullptr);
    for (gentity* e : spawned_) G_FreeEntityModel(e);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    AnimFixture::TearDown();
  }
  gentity* Spawn(const char* model, float x, float yaw) {
    gentity* e = G_Spawn();
    G_SetEntityModelName(e, model);
    G_InitEntityModel(e, false);
    const float origin[3] = {x, 0, 0}, angles[3] = {0, yaw, 0};
    G_SetEntityOrigin(e, origin);
    G_SetEntityAngles(e, angles);
    spawned_.push_back(e);
    return e;
  }
  std::unique_ptr<AIState> ai_;
  std::vector<gentity*> spawned_;
};

TEST_F(AgentEye, TheEyeAndViewComeFromTheModelsEyeTag) {
  gentity* ent = Spawn("eyed", 100.0f, 90.0f);
  ai_->head.entity = ent;
  level.time = 1000;
  float eye[3], forward[3];
  AI_GetEyePosition(ai_.get(), ent, eye);
  AI_GetViewForward(ai_.get(), forward);
  EXPECT_NEAR(eye[0], 100.0f, 1e-3f);
  EXPECT_NEAR(eye[1], 5.0f, 1e-3f);
  EXPECT_NEAR(eye[2], 60.0f, 1e-3f);
  EXPECT_NEAR(forward[0], 0.0f, 1e-4f);
  EXPECT_NEAR(forward[1], 1.0f, 1e-4f);
  EXPECT_EQ(forward[2], 0.0f);
  // So a cone test with a positive cosine passes ahead and fails behind.
  const float ahead[3] = {100, 500, 60}, behind[3] = {100, -500, 60};
  EXPECT_TRUE(AI_IsPointInViewCone(ai_.get(), ahead));
  EXPECT_FALSE(AI_IsPointInViewCone(ai_.get(), behind));
  EXPECT_TRUE(AI_IsInViewAndRange(ai_.get(), eye, ahead, 0.5f, 0.0f));

  // Within one level time the eye is kept; the next one follows the entity.
  const float moved[3] = {300, 0, 0};
  G_SetEntityOrigin(ent, moved);
  SV_ResetSkeletonCache();
  AI_GetEyePosition(ai_.get(), ent, eye);
  EXPECT_NEAR(eye[0], 100.0f, 1e-3f);
  level.time += 50;
  AI_GetEyePosition(ai_.get(), ent, eye);
  EXPECT_NEAR(eye[0], 300.0f, 1e-3f);
}

TEST_F(AgentEye, WithoutAnEyeTagTheEyeIsAboveTheOriginWithNoView) {
  gentity* ent = Spawn("blind", 100.0f, 90.0f);
  ai_->head.entity = ent;
  level.time = 1000;
  float eye[3], forward[3];
  AI_GetEyePosition(ai_.get(), ent, eye);
  AI_GetViewForward(ai_.get(), forward);
  EXPECT_FLOAT_EQ(eye[0], 100.0f);
  EXPECT_FLOAT_EQ(eye[2], 64.0f);
  EXPECT_EQ(forward[0], 0.0f);
  EXPECT_EQ(forward[1], 0.0f);
  const float ahead[3] = {100, 500, 64};
  EXPECT_FALSE(AI_IsPointInViewCone(ai_.get(), ahead));
}

float g_tracedTo[3];
bool RecordTarget(const float*, const float* to, int32_t, int32_t, int32_t) {
  std::memcpy(g_tracedTo, to, sizeof(g_tracedTo));
  return false;
}

// A target without a sentient is looked at on its "tag_eye", else its "tag_aim", else its eye.
TEST_F(AgentEye, ATargetWithoutASentientIsSeenAtItsEyeTagThenItsAimTag) {
  ai_->head.entity = Spawn("blind", 0.0f, 0.0f);
  AI_SetSightTrace(RecordTarget);
  level.time = 1000;
  struct Case {
    const char* model;
    float z;
  } cases[] = {{"eyed", 60.0f}, {"aimed", 40.0f}, {"blind", 0.0f}};
  for (const Case& c : cases) {
    gentity* target = Spawn(c.model, 500.0f, 90.0f);
    g_tracedTo[0] = g_tracedTo[1] = g_tracedTo[2] = -1.0f;
    EXPECT_TRUE(AI_CanSeeEntity(ai_.get(), target, 0.0f, 0.0f)) << c.model;
    EXPECT_NEAR(g_tracedTo[2], c.z, 1e-3f) << c.model;
  }
}

// A bot aims at a device or vehicle where its model marks the aim target, else at its origin.
TEST_F(AgentEye, ABotAimsAtTheAimTargetTagOfATargetWithoutAPlayer) {
  ai_->agentAIMark = 0;
  ai_->head.entity = Spawn("blind", 0.0f, 0.0f);
  level.time = 1000;
  struct Case {
    const char* model;
    float z;
  } cases[] = {{"marked", 30.0f}, {"blind", 0.0f}};
  for (const Case& c : cases) {
    gentity* target = Spawn(c.model, 500.0f, 90.0f);
    float point[3] = {500.0f, 0.0f, 0.0f};
    Bot_AdjustAimPoint(ai_.get(), target, point);
    EXPECT_NEAR(point[0], 500.0f, 1e-3f) << c.model;
    EXPECT_NEAR(point[2], c.z, 1e-3f) << c.model;
  }
}

// A script target remembers whether its model has an eye tag (the sentient dump shows it).
TEST_F(AgentEye, AScriptTargetKeepsWhetherItsModelHasAnEyeTag) {
  EntHandle_Init();
  Sentient_InitAll();
  gentity* self = Spawn("blind", 0.0f, 0.0f);
  Sentient* s = Sentient_Alloc(0);
  ASSERT_NE(s, nullptr);
  Sentient_Attach(s, self, 1);
  ai_->head.entity = self;
  ai_->head.sentient = s;
  struct Case {
    const char* model;
    uint8_t hasEye;
  } cases[] = {{"eyed", 1}, {"aimed", 0}, {"eyed", 1}, {"blind", 0}};
  for (const Case& c : cases) {
    gentity* target = Spawn(c.model, 500.0f, 90.0f);
    Bot_SetScriptTarget(ai_.get(), target);
    EXPECT_EQ(s->scriptTargetHasTagEye, c.hasEye) << c.model;
    EXPECT_EQ(EntHandle_Get(&s->scriptTargetEnt), target) << c.model;
    EXPECT_EQ(EntHandle_Get(&s->targetEnt), target) << c.model;
  }
  EntHandle_Set(&s->scriptTargetEnt, nullptr);
  Sentient_SetEnemy(s, nullptr, false);
  Sentient_Free(s);
}

}  // namespace
