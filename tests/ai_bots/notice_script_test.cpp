// Notices as the scripts hear them: every notice sends "known_event" (position, time, kind,
// entity) to the noticing AI's entity, and the last known position of a sentient standing on
// a mover is kept relative to it, so the AI believes it where the mover took it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/bots/ai_state.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "game/shared/player_state.h"
#include "game_builtins/script_call_fixture.h"

namespace {

bool OpenSight(const float*, const float*, int32_t, int32_t, int32_t) { return false; }

class Notices : public ScriptCallFixture {
 protected:
  // watchknown: for ever, self waittill("known_event", ent, kind, time, pos) (the pushes,
  // position first, reach the script last argument first) and keep them on the level.
  std::string Script() const override {
    return R"(
function watchknown
  50
  126 1
  126 2
  126 3
  126 4
loop:
  83 "known_event"
  65
  133
  117 0
  117 1
  117 2
  117 3
  77
  116 0
  36 who
  116 3
  36 pos
  116 2
  36 time
  116 1
  36 kind
  145 loop
function watchexplode
  50
  126 1
  126 2
again:
  83 "explode"
  65
  133
  117 0
  117 1
  77
  116 0
  36 boompos
  116 1
  36 boomby
  145 again
)";
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    EntHandle_Init();
    Sentient_InitAll();
    AI_SetSightTrace(OpenSight);
    level.time = 20000;
    ai_ = std::make_unique<AIState>();
    std::memset(static_cast<void*>(ai_.get()), 0, sizeof(AIState));
    watcher_ = Actor(0.0f, 1);
    ai_->agentAIMark = 1;  // an agent-AI AI: no bot rules between it and its notices
    ai_->head.entity = watcher_;
    ai_->head.sentient = watcher_->sentientRec;
    watcher_->sentientRec->ai = ai_.get();
    ai_->head.maxSightDistSq = 67108864.0f;
    for (SentientInfo& i : ai_->head.sentientInfo) {
      i.noticeKind = AI_NOTICE_NONE;
      i.lastKnownGround = NoEntityNumber;
    }
    target_ = Actor(500.0f, 2);
    std::memset(&g_clients[1], 0, sizeof(GameClient));
    target_->gameClient = &g_clients[1];
    g_clients[1].playerState.groundEntity = NoEntityNumber;
    ASSERT_EQ(RunOnEntity(G_EntityNumber(watcher_), "watchknown"), 0u);
  }
  void TearDown() override {
    target_->gameClient = nullptr;
    watcher_->sentientRec->ai = nullptr;
    AI_SetSightTrace(nullptr);
    ScriptCallFixture::TearDown();
  }
  gentity* Actor(float x, int32_t team) {
    gentity* e = G_Spawn();
    e->world.origin[0] = x;
    e->health = 100;
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, e, team);
    e->sentientRec = s;
    return e;
  }
  // What the last "known_event" told the script, once its waits ran.
  std::string Heard() {
    Scr_RunCurrentWaits();
    return Level("kind") + " " + Level("time") + " " + Level("pos");
  }
  SentientInfo* Info() { return AI_GetSentientInfo(ai_.get(), target_->sentientRec); }

  std::unique_ptr<AIState> ai_;
  gentity* watcher_ = nullptr;
  gentity* target_ = nullptr;
};

TEST_F(Notices, ASightingAndAHeardShotEachTellTheScriptTheirKind) {
  EXPECT_TRUE(AI_CanSeeEntityDefault(ai_.get(), target_));
  EXPECT_EQ(Heard(), "int 24 int 20000 vector (500, 0, 0)");
  EXPECT_EQ(Level("who"), "entity " + std::to_string(G_EntityNumber(target_)));
  // A shot heard from afar, more than 10 s after that notice.
  level.time += 10001;
  const float shot[3] = {480, 20, 0};
  AI_NoticeSentientFar(ai_.get(), target_->sentientRec, shot, 9);
  EXPECT_EQ(Heard(), "int 9 int 30001 vector (480, 20, 0)");
  EXPECT_EQ(Info()->noticeKind, 9);
}

TEST_F(Notices, AFarNoticeWithinTenSecondsOfTheLastIsDropped) {
  AI_NoticeSentient(ai_.get(), target_->sentientRec, 6);
  EXPECT_EQ(Heard(), "int 6 int 20000 vector (500, 0, 0)");
  const float far[3] = {100, 100, 0};
  struct Case {
    int32_t after;
    int32_t kind;
  } cases[] = {{10000, 6}, {10001, 11}};
  for (const Case& c : cases) {
    level.time = 20000 + c.after;
    AI_NoticeSentientFar(ai_.get(), target_->sentientRec, far, 11);
    EXPECT_EQ(Info()->noticeKind, c.kind) << c.after;
  }
}

TEST_F(Notices, ATargetOnAMoverIsBelievedWhereTheMoverTookIt) {
  gentity* platform = G_Spawn();
  platform->world.origin[0] = 400.0f;
  g_clients[1].playerState.groundEntity = G_EntityNumber(platform);
  const float heard[3] = {500, 0, 0};
  AI_NoticeSentientFar(ai_.get(), target_->sentientRec, heard, 9);
  EXPECT_EQ(Info()->lastKnownGround, G_EntityNumber(platform));
  // The platform carries the target 300 units on; the AI has not seen it since.
  platform->world.origin[0] = 700.0f;
  level.time += 500;
  float believed[3];
  Sentient_GetBelievedPosition(watcher_->sentientRec, target_, 0, believed);
  EXPECT_FLOAT_EQ(believed[0], 800.0f);
  float known[3];
  AI_SentientInfoGetLastKnownPos(Info(), known);
  EXPECT_FLOAT_EQ(known[0], 800.0f);
}

// A teammate taking over the AI's knowledge tells the AI where the target lies now, not in
// the mover's frame.
TEST_F(Notices, SharedKnowledgeOfATargetOnAMoverIsToldInWorldSpace) {
  gentity* platform = G_Spawn();
  platform->world.origin[0] = 400.0f;
  g_clients[1].playerState.groundEntity = G_EntityNumber(platform);
  AI_NoticeSentient(ai_.get(), target_->sentientRec, 9);  // heard on the platform
  EXPECT_EQ(Heard(), "int 9 int 20000 vector (500, 0, 0)");
  auto mate = std::make_unique<AIState>();
  std::memset(static_cast<void*>(mate.get()), 0, sizeof(AIState));
  mate->agentAIMark = 1;
  mate->head.entity = Actor(-100.0f, 1);
  mate->head.sentient = mate->head.entity->sentientRec;
  platform->world.origin[0] = 600.0f;
  level.time += 100;
  AI_ShareSentientInfo(mate.get(), ai_.get(), target_->sentientRec, 10);
  EXPECT_EQ(Heard(), "int 10 int 20000 vector (700, 0, 0)");
  float known[3];
  AI_SentientInfoGetLastKnownPos(AI_GetSentientInfo(mate.get(), target_->sentientRec), known);
  EXPECT_FLOAT_EQ(known[0], 700.0f);
}

// An explosion raised by something without a sentient (a barrel, a missile) still reaches the
// AI's script as "explode" with that entity and the position; only the notice needs a sentient.
TEST_F(Notices, AnExplosionFromAnEntityWithoutASentientIsToldToTheScript) {
  ASSERT_EQ(RunOnEntity(G_EntityNumber(watcher_), "watchexplode"), 0u);
  gentity* barrel = G_Spawn();
  barrel->world.origin[0] = 300.0f;
  ASSERT_EQ(barrel->sentientRec, nullptr);
  const float at[3] = {300, 10, 0};
  AIEvent_Receive(ai_.get(), barrel, 8, at);  // "explosion"
  Scr_RunCurrentWaits();
  EXPECT_EQ(Level("boompos"), "vector (300, 10, 0)");
  EXPECT_EQ(Level("boomby"), "entity " + std::to_string(G_EntityNumber(barrel)));
  EXPECT_EQ(Info()->noticeKind, AI_NOTICE_NONE);
}

}  // namespace
