// Player feedback builtins through assembled scripts: damage feedback, shell shock, rumble
// events and their loop flag, speed and throw scales, and the P command to one client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/bots/agent.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_weapon_fire.h"
#include "server/sv_local.h"
#include "script_probe_fixture.h"

namespace {

// Methods: damage feedback 33194, stop shock 33151, fade shock 33152, rumble 32934, rumble
// loop 32935, stop rumble 32936, move speed 33244, throw scale 33769, P command 33299.
const char* kScript = R"(
function feedback
  50
  86 0 0 100
  159 50
  65
  170 33194
  105
  52
function badfeedback
  50
  86 0 0 100
  65
  169 33194
  105
  86 0 0 100
  152 50
  65
  170 33194
  105
  52
function stopshock
  50
  65
  168 33151
  105
  52
function fadeshock
  50
  65
  168 33152
  105
  52
function rumble
  50
  83 "damage_heavy"
  65
  169 32935
  105
  52
function stoprumble
  50
  83 "damage_heavy"
  65
  169 32936
  105
  83 "damage_heavy"
  65
  169 32934
  105
  52
function badrumble
  50
  83 "no_such_rumble"
  65
  169 32934
  105
  83 "damage_heavy"
  83 "damage_heavy"
  65
  170 32936
  105
  52
function scales
  50
  43 0.5
  65
  169 33244
  105
  43 1.5
  65
  169 33769
  105
  52
function command
  50
  43 1.5
  159 3
  65
  170 33299
  105
  52
)";

class PlayerView : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"feedback", "badfeedback", "stopshock", "fadeshock", "rumble",
            "stoprumble", "badrumble",  "scales",    "command"};
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_RUMBLE + 1, "damage_heavy");
    savedClientCount_ = svs.clientCount;
    svs.clientCount = 1;
    g_entities[0].entityState.kind = ET_PLAYER;
    g_entities[0].maxHealth = 100;
    ps_ = &g_clients[0].playerState;
  }
  void TearDown() override {
    std::memset(&svs.clients[0], 0, sizeof(svs.clients[0]));
    svs.clientCount = savedClientCount_;
    SV_ClearConfigstrings();
    ScriptProbeFixture::TearDown();
  }
  void Shock(int32_t start, int32_t duration) {
    ps_->moveFlags |= MOVEF_SHOCKED;
    BG_SetPlayerStateWord(ps_, PS_SHOCK_INDEX_OFFSET, 1);
    BG_SetPlayerStateWord(ps_, PS_SHOCK_START_OFFSET, start);
    BG_SetPlayerStateWord(ps_, PS_SHOCK_DURATION_OFFSET, duration);
  }
  int32_t Duration() const { return BG_PlayerStateWord(ps_, PS_SHOCK_DURATION_OFFSET); }
  const EventSlot& LastEvent() const { return ps_->events.events[(ps_->events.sequence - 1) & 3]; }
  PlayerState* ps_ = nullptr;
  int32_t savedClientCount_ = 0;
};

TEST_F(PlayerView, DamageFeedbackFromPercentAndPoint) {
  const float origin[3] = {10, 0, 0};
  G_SetEntityOrigin(&g_entities[0], origin);
  EXPECT_EQ(RunOn(0, "feedback"), 0u);
  EXPECT_EQ(g_clients[0].frame.frameDamage, 50);
  EXPECT_EQ(g_clients[0].frame.frameDamageDir[0], 10.0f);
  EXPECT_EQ(g_clients[0].frame.frameDamageDir[2], -100.0f);
  // One argument; a negative amount (stored, then refused).
  EXPECT_EQ(RunOn(0, "badfeedback"), 2u);
  EXPECT_EQ(g_clients[0].frame.frameDamage, -49);  // (-5000 + 50) / 100, truncated
}

TEST_F(PlayerView, ShellShockStopsAndFades) {
  BG_GetShellshockParams(1)->screenBlurFadeTime = 1000;
  level.time = 2000;
  Shock(1000, 5000 | 0x55);  // ends at 6085, fades from 5085
  EXPECT_EQ(RunOn(0, "fadeshock"), 0u);
  EXPECT_EQ(Duration(), (2000 & ~0x7F) | ((5000 | 0x55) & 0x7F));  // now + fade - start, old low bits
  const int32_t fading = Duration();
  EXPECT_EQ(RunOn(0, "fadeshock"), 0u);  // already fading: unchanged
  EXPECT_EQ(Duration(), fading);
  EXPECT_EQ(RunOn(0, "stopshock"), 0u);
  EXPECT_EQ(ps_->moveFlags & MOVEF_SHOCKED, 0u);
  EXPECT_EQ(Duration(), 0);
  BG_GetShellshockParams(1)->screenBlurFadeTime = 0;
}

TEST_F(PlayerView, RumbleEventsAndTheLoopFlag) {
  g_entities[0].world.serverFlags = LINKF_NEVER_SENT;
  EXPECT_EQ(RunOn(0, "rumble"), 0u);
  EXPECT_EQ(LastEvent().event, EV_PLAY_RUMBLELOOP_ON_ENT);
  EXPECT_EQ(LastEvent().parameter, 1);
  EXPECT_EQ(ps_->entityFlags & 0x8000u, 0x8000u);
  EXPECT_EQ(g_entities[0].world.serverFlags & LINKF_NEVER_SENT, 0);
  EXPECT_EQ(RunOn(0, "stoprumble"), 0u);
  EXPECT_EQ(ps_->entityFlags & 0x8000u, 0u);
  EXPECT_EQ(LastEvent().event, EV_PLAY_RUMBLE_ON_ENT);
  const int32_t sequence = ps_->events.sequence;
  EXPECT_EQ(RunOn(0, "badrumble"), 2u);  // an unknown rumble; two arguments
  EXPECT_EQ(ps_->events.sequence, sequence);
}

TEST_F(PlayerView, RumbleOnAnAgentDoesNothing) {
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT];
  agent->agentRec = reinterpret_cast<Agent*>(agent);  // only its presence is read
  const int32_t sequence = agent->entityState.eventSequence;
  EXPECT_EQ(RunOn(ENTITY_FIRST_AGENT, "badrumble"), 1u);  // the stop is not skipped
  EXPECT_EQ(agent->entityState.eventSequence, sequence);
  agent->agentRec = nullptr;
}

TEST_F(PlayerView, ScalesAndTheUpperPCommand) {
  EXPECT_EQ(RunOn(0, "scales"), 0u);
  EXPECT_EQ(g_clients[0].session.moveSpeedScale, 0.5f);
  EXPECT_EQ(g_clients[0].frame.grenadeThrowScale, 1.5f);
  EXPECT_EQ(g_clients[0].frame.grenadeThrowUpScale, 1.0f);

  svs.clients[0].state = CS_ACTIVE;
  EXPECT_EQ(RunOn(0, "command"), 0u);
  bool sent = false;
  for (const ServerReliableCommand& c : svs.clients[0].serverCmds) sent |= std::strcmp(c.text, "P 3 1500") == 0;
  EXPECT_TRUE(sent);
  g_entities[0].entityState.kind = ET_GENERAL;
  EXPECT_EQ(RunOn(0, "command"), 1u);  // only players
}

// An agent keeps its scales in its own record: the move scale in its player state, the throw
// scales where the thrown grenade and the bots' throw planning read them.
TEST_F(PlayerView, AnAgentsScalesGoToItsOwnRecord) {
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT];
  std::memset(&g_agents[0], 0, sizeof(Agent));
  agent->agentRec = &g_agents[0];
  EXPECT_EQ(RunOn(ENTITY_FIRST_AGENT, "scales"), 0u);
  EXPECT_EQ(g_agents[0].ps.scriptSpeedFactor, 0.5f);
  float speed = 0, up = 0;
  G_GetGrenadeThrowScales(agent, &speed, &up);
  EXPECT_EQ(speed, 1.5f);
  EXPECT_EQ(up, 1.0f);
  agent->agentRec = nullptr;

  EXPECT_EQ(RunOn(0, "scales"), 0u);
  G_GetGrenadeThrowScales(&g_entities[0], &speed, &up);
  EXPECT_EQ(speed, 1.5f);
  G_GetGrenadeThrowScales(agent, &speed, &up);  // neither client nor agent
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(RunOn(ENTITY_FIRST_AGENT, "scales"), 2u);  // both methods refuse it
}

}  // namespace
