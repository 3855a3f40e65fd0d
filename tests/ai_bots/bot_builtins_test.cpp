// Bot script methods and functions called from an assembled script: goals with their priority
// rules, flags, stances, personality, path queries, buttons and the bot functions' misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_vocab.h"
#include "game_builtins/script_call_fixture.h"
#include "script/scr_variable.h"

namespace {

// Builds the body of a script function that makes the given method calls in order. The arguments
// of a call are listed here in the order the method takes them and written out last first. The
// call line is 168 plus the argument count, then the id: crouch, with one argument, becomes "169
// 33602". After each call the result goes to r, so with several calls r ends up holding the last
// one. Unlike Call there is no form for more than five arguments, the most any script here passes.
std::string Methods(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  65\n  " + std::to_string(168 + args.size()) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

std::string Call(const std::vector<std::string>& args, uint32_t id) {
  std::string text = "  50\n";
  for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
  const size_t n = args.size();
  text += n <= 5 ? "  " + std::to_string(26 + n) + " " + std::to_string(id) + "\n"
                 : "  32 " + std::to_string(n) + " " + std::to_string(id) + "\n";
  return text + "  36 r\n  52\n";
}

// A floor at height 0.
void Floor(TraceResult* r, const float* start, const float* end, const Bounds*, int32_t) {
  *r = {};
  r->fraction = 1.0f;
  // A trace hits only when it starts at or above the floor and ends below it, which also keeps the
  // divisor above zero. From height 30 to -10 the fraction is 30 / 40 = 0.75. The bounds are
  // ignored, so a box stops where a point would.
  if (start[2] >= 0.0f && end[2] < 0.0f) {
    r->fraction = start[2] / (start[2] - end[2]);
    r->normal[2] = 1.0f;
  }
}

// Fixture with one bot in the first agent slot. Entity AI_FIRST_AGENT_ENTITY, g_agents[0] and
// g_agentAI[0] describe the same agent and must stay paired. Tests run a function of the script by
// its name, then look at r or directly at the brain and profile.
class BotBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function hunt\n" << Methods({{{"86 100 0 0", "43 16", "83 \"hunt\""}, 0x8344}});
    s << "function guard\n" << Methods({{{"86 200 0 0", "43 16", "83 \"guard\""}, 0x8344}});
    s << "function huntyaw\n" << Methods({{{"86 100 0 0", "43 16", "83 \"hunt\"", "43 90"}, 0x8344}});
    s << "function badradius\n" << Methods({{{"86 100 0 0", "43 -1", "83 \"hunt\""}, 0x8344}});
    s << "function nopriority\n" << Methods({{{"86 100 0 0", "43 16", "83 \"none\""}, 0x8344}});
    // The 138 fills the look yaw's place so that 50 arrives as the fifth argument, the objective
    // radius. This radius is refused with the hunt priority; objzero and objok below use the right
    // priority and differ only in the radius.
    s << "function objhunt\n" << Methods({{{"86 1 0 0", "43 16", "83 \"hunt\"", "138", "43 50"}, 0x8344}});
    s << "function objzero\n" << Methods({{{"86 1 0 0", "43 16", "83 \"objective\"", "138", "43 0"}, 0x8344}});
    s << "function objok\n" << Methods({{{"86 1 0 0", "43 16", "83 \"objective\"", "138", "43 50"}, 0x8344}});
    s << "function goalpos\n" << Methods({{{}, 0x834A}});
    s << "function priority\n" << Methods({{{}, 0x834D}});
    s << "function hasgoal\n" << Methods({{{}, 0x8355}});
    s << "function cleargoal\n" << Methods({{{}, 0x8346}});
    s << "function crouch\n" << Methods({{{"83 \"crouch\""}, 0x8342}});
    s << "function sideways\n" << Methods({{{"83 \"sideways\""}, 0x8342}});
    s << "function noseparation\n" << Methods({{{"83 \"separation\"", "120"}, 0x8341}});
    s << "function badflag\n" << Methods({{{"83 \"levitate\"", "159 1"}, 0x8341}});
    s << "function camper\n" << Methods({{{"83 \"camper\""}, 0x8359}, {{}, 0x8356}});
    s << "function difficulty\n" << Methods({{{}, 0x835B}});
    s << "function pathlength\n" << Methods({{{}, 0x836C}});
    s << "function sneak\n" << Methods({{{"83 \"sneak\""}, 0x8369}});
    s << "function badstyle\n" << Methods({{{"83 \"zigzag\""}, 0x8369}});
    s << "function usebare\n" << Methods({{{"83 \"use\""}, 0x836E}});
    s << "function attack\n" << Methods({{{"83 \"attack\""}, 0x836E}});
    s << "function awareness\n" << Methods({{{"43 -0.5"}, 0x8364}});
    s << "function flags\n" << Call({"83 \"killer_camper\"", "83 \"investigated\"", "83 \"nothing\""}, 0x1E4);
    s << "function zonevalue\n" << Call({"120", "83 \"axis\""}, 0x1E2);
    s << "function difficultyname\n" << Call({"159 2"}, 0x24C);
    s << "function isbot\n" << Call({"103"}, 0x1E8);
    s << "function lookforced\n" << Methods({{{"86 100 0 10", "43 5", "83 \"script_forced\""}, 0x835D}});
    s << "function lookseek\n" << Methods({{{"86 0 100 10", "43 5", "83 \"script_seek\""}, 0x835D}});
    // The point is 1000 up and only 10 across, a look almost straight up, which is refused.
    s << "function lookup\n" << Methods({{{"86 10 0 1000", "43 5"}, 0x835D}});
    s << "function lookcode\n" << Methods({{{"86 100 0 10", "43 5", "83 \"code_seek\""}, 0x835D}});
    s << "function lookone\n" << Methods({{{"86 100 0 10"}, 0x835D}});
    s << "function lookclear\n" << Methods({{{}, 0x835D}});
    // The first position is left out and the second given. killone passes the same arguments with
    // another event kind, so the kind alone decides whether that is allowed.
    s << "function knownone\n" << Methods({{{"83 \"known_enemy\"", "138", "86 5 5 0"}, 0x8352}});
    s << "function killone\n" << Methods({{{"83 \"kill\"", "138", "86 5 5 0"}, 0x8352}});
    s << "function teambots\n" << Call({"120"}, 0x24A);
    s << "function grenadeat\n" << Methods({{{"86 50 50 0"}, 0x8357}});
    s << "function grenadebogus\n" << Methods({{{"86 50 50 0", "83 \"sticky\""}, 0x8357}});
    s << "function lethalname\n" << Methods({{{"83 \"lethal\""}, 0x83CF}});
    s << "function nonename\n" << Methods({{{"83 \"none\""}, 0x83CF}});
    s << "function twonames\n" << Methods({{{"83 \"none\"", "83 \"none\""}, 0x83CF}});
    // Written out by hand because it calls nothing: it stores the entity it runs on in the level
    // variable seen, which perceives later passes as its argument.
    s << "function keepseen\n  50\n  65\n  36 seen\n  52\n";
    s << "function perceives\n" << Methods({{{"85 seen"}, 0x835F}});
    s << "function collect\n" << Call({"120", "120", "159 2", "83 \"death\"", "120", "65"}, 0x1DF);
    s << "function collectbad\n" << Call({"120", "120", "159 2", "83 \"party\"", "120", "65"}, 0x1DF);
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    EntHandle_Init();
    AI_SetHelperTrace(Floor);
    // The records are wiped before the entity is linked and the brain set up; wiping them
    // afterwards would erase the entity number and the brain again.
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    ent_ = &g_entities[AI_FIRST_AGENT_ENTITY];
    ent_->isLive = 1;
    ent_->entityState.entityNum = AI_FIRST_AGENT_ENTITY;
    ent_->agentRec = &g_agents[0];
    g_agents[0].state.entityNumber = AI_FIRST_AGENT_ENTITY;
    ai_ = &g_agentAI[0];
    Bot_InitBrain(ai_, ent_);  // a bot-brain agent is a bot to these builtins
  }
  // Undoes what SetUp put into globals, so that no later test sees this bot, its agent link or the
  // Floor trace. The base fixture is torn down last, the reverse of SetUp.
  void TearDown() override {
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    AI_SetHelperTrace(nullptr);
    ent_->agentRec = nullptr;
    ScriptCallFixture::TearDown();
  }
  // Runs a function on the bot and returns the number of script errors, so 0 means the call was
  // accepted. It does not mean the request took effect: a goal or look of lower priority is
  // ignored without an error.
  uint32_t Run(const char* name) { return RunOnEntity(AI_FIRST_AGENT_ENTITY, name); }
  BotBrain& B() { return ai_->brain; }

  gentity* ent_ = nullptr;
  AIState* ai_ = nullptr;
};

// The steps build on each other, so their order matters. r is 1 when the call changed the goal and
// 0 when the old one stayed. After the refused hunt the goal still reads (200, 0, 0) with priority
// guard, so a refusal leaves the stored goal untouched.
TEST_F(BotBuiltins, GoalsKeepTheHigherPriorityAndSkipRepeats) {
  ASSERT_EQ(Run("hunt"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  ASSERT_EQ(Run("hunt"), 0u);  // the same point, radius and look yaw
  EXPECT_EQ(Level("r"), "int 0");
  ASSERT_EQ(Run("huntyaw"), 0u);  // a look yaw newly given changes the goal
  EXPECT_EQ(Level("r"), "int 1");
  EXPECT_FLOAT_EQ(B().goal.lookYaw, 90.0f);
  ASSERT_EQ(Run("guard"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  ASSERT_EQ(Run("hunt"), 0u);  // lower than the guard goal
  EXPECT_EQ(Level("r"), "int 0");
  ASSERT_EQ(Run("goalpos"), 0u);
  EXPECT_EQ(Level("r"), "vector (200, 0, 0)");
  ASSERT_EQ(Run("priority"), 0u);
  EXPECT_EQ(Level("r"), "string 'guard'");
  ASSERT_EQ(Run("cleargoal"), 0u);
  ASSERT_EQ(Run("hasgoal"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  // Asking for the position without a goal is an error, not an undefined result, so a script has
  // to ask hasgoal first.
  EXPECT_EQ(Run("goalpos"), 1u);  // no goal
}

TEST_F(BotBuiltins, MisuseOfTheGoalArgumentsIsAnError) {
  struct Case {
    const char* script;
    uint32_t errors;
  } cases[] = {
      {"badradius", 1}, {"nopriority", 1}, {"objhunt", 1}, {"objzero", 1}, {"objok", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.errors) << c.script;
  // objok runs last, so these values are from the one accepted call.
  EXPECT_FLOAT_EQ(B().goal.objectiveRadius, 50.0f);
  EXPECT_EQ(B().goal.priority, 4);
}

TEST_F(BotBuiltins, FlagsStancesStylesAndButtons) {
  struct Case {
    const char* script;
    uint32_t errors;
  } cases[] = {
      {"crouch", 0}, {"sideways", 1}, {"noseparation", 0}, {"badflag", 1}, {"sneak", 0},
      {"badstyle", 1}, {"usebare", 1}, {"attack", 0}, {"awareness", 1},
  };
  // The bad stance and style run after the good ones, so the checks below also show that a refused
  // name does not overwrite the value set before it.
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.errors) << c.script;
  EXPECT_EQ(B().stanceOverride, 2);
  // The stored bit means "off": passing false for separation sets it.
  EXPECT_EQ(B().botFlags & Bot_FlagBit(BOT_FLAG_SEPARATION_OFF), Bot_FlagBit(BOT_FLAG_SEPARATION_OFF));
  EXPECT_EQ(B().pathStyleOverride, 2);
  // The press is only queued in the brain here; no command is built in this test.
  EXPECT_EQ(B().pendingPresses & 0x1u, 0x1u);
}

TEST_F(BotBuiltins, PersonalityDifficultyAndPathLength) {
  // The script sets the personality and then reads it back, so r holds the second call's answer.
  // Setting it also changes the path style.
  ASSERT_EQ(Run("camper"), 0u);
  EXPECT_EQ(Level("r"), "string 'camper'");
  EXPECT_EQ(B().pathStyle, 1);
  // A stored difficulty outside the list reads as "default".
  ai_->profile.difficulty = 9;
  ASSERT_EQ(Run("difficulty"), 0u);
  EXPECT_EQ(Level("r"), "string 'default'");
  // The bot was given no goal in this test; the length is then -1 and no error is raised.
  ASSERT_EQ(Run("pathlength"), 0u);
  EXPECT_EQ(Level("r"), "float -1");
}

TEST_F(BotBuiltins, TheBotFunctions) {
  ASSERT_EQ(RunOnLevel("flags"), 0u);
  // The three names are combined into one number.
  EXPECT_EQ(Level("r"), "int 5");
  EXPECT_EQ(RunOnLevel("zonevalue"), 1u);  // the map has no zones
  EXPECT_EQ(RunOnLevel("difficultyname"), 1u);
  ASSERT_EQ(RunOnLevel("isbot"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
}

TEST_F(BotBuiltins, LookRequestsKeepTheHigherPriorityWhileTheyLast) {
  struct Case {
    const char* script;
    uint32_t errors;
  } cases[] = {{"lookup", 1}, {"lookcode", 1}, {"lookone", 1}, {"lookforced", 0}, {"lookseek", 0}};
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.errors) << c.script;
  // The seek request was ignored while the forced one runs.
  EXPECT_EQ(B().lookPriority, 6);
  EXPECT_FLOAT_EQ(B().lookPoint[0], 100.0f);
  // The forced look was asked for 5 seconds, so 6000 ms later it has run out and the lower seek
  // priority is accepted.
  level.time += 6000;
  ASSERT_EQ(Run("lookseek"), 0u);
  EXPECT_EQ(B().lookPriority, 4);
  EXPECT_FLOAT_EQ(B().lookPoint[1], 100.0f);
  ASSERT_EQ(Run("lookclear"), 0u);
  EXPECT_EQ(B().lookPriority, 0);
  // Clearing also moves the end time into the past, not just to the present.
  EXPECT_LT(B().lookUntil, level.time);
}

TEST_F(BotBuiltins, MemoryEventsNeedTheirPositions) {
  level.time = 5000;
  EXPECT_EQ(Run("killone"), 1u);
  ASSERT_EQ(Run("knownone"), 0u);
  // The write index points at the next place to fill, so the newest event is one before it. Adding
  // the count first keeps the result in range: index 0 gives the last place instead of -1.
  const int32_t last = (ai_->profile.memoryWriteIndex + BOT_MEMORY_EVENT_COUNT - 1) % BOT_MEMORY_EVENT_COUNT;
  EXPECT_EQ(ai_->profile.memoryEvents[last].kind, 2);
  EXPECT_FLOAT_EQ(ai_->profile.memoryEvents[last].position[0], 5.0f);
}

TEST_F(BotBuiltins, AScriptGrenadeTargetWithoutAGrenadeIsDropped) {
  ASSERT_EQ(Run("grenadeat"), 0u);
  // Bit 0x4 marks a waiting script target. The bot carries no grenade, so the bit is gone although
  // the call raised no error.
  EXPECT_EQ(B().grenadeBits & 0x4u, 0u);
  // An unknown kind is an error raised after the target was stored.
  EXPECT_EQ(Run("grenadebogus"), 1u);
  EXPECT_FLOAT_EQ(B().scriptGrenadeTarget[0], 50.0f);
  EXPECT_EQ(B().scriptGrenadeSetTime, level.time);
  ASSERT_EQ(Run("lethalname"), 0u);
  EXPECT_EQ(Level("r"), "undefined");
  ASSERT_EQ(Run("nonename"), 0u);
  EXPECT_EQ(Level("r"), "undefined");
  EXPECT_EQ(Run("twonames"), 1u);
}

TEST_F(BotBuiltins, MemoryPositionsOfOneBot) {
  level.time = 5000;
  const float a[3] = {1, 1, 1}, b[3] = {7, 8, 9};
  // Two events of different kinds: collect asks for "death", so the array must hold one entry, not
  // two.
  Bot_AddMemoryEvent(ai_, 1, 0, a, b, -1);  // "death"
  Bot_AddMemoryEvent(ai_, 0, 0, a, a, -1);  // "kill", another kind
  ASSERT_EQ(Run("collect"), 0u);
  ScrValue v = LevelValue("r");
  ASSERT_EQ(v.type, SCR_OBJECT);
  EXPECT_EQ(Scr_GetArraySize(v.u.objectValue), 1u);
  // The array is released once its size has been read; v must not be used after this.
  Scr_Release(v);
  EXPECT_EQ(Run("collectbad"), 1u);
}

// Whether the bot perceives an entity with a sentient is its sight of it: seen within the last
// second and for at least its reaction time. The threat scoring's word of the same record holds
// a score, not a time, and answers nothing.
TEST_F(BotBuiltins, ABotPerceivesAnEntitySeenLatelyForItsReactionTime) {
  Sentient_InitAll();
  gentity* e = &g_entities[1];
  e->isLive = 1;
  e->entityState.entityNum = 1;
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, e, 2);
  e->sentientRec = s;
  // Run once, after the entity is live and has its sentient; all the cases below reuse the stored
  // entity.
  ASSERT_EQ(RunOnEntity(1, "keepseen"), 0u);
  level.time = 20000;
  ai_->profile.params.values[Bot_FindDifficultyParam("reactionTime")->position] = 200.0f;
  SentientInfo* info = AI_GetSentientInfo(ai_, s);
  // Read as a time, 250 would lie 19750 ms back and the first two cases would wrongly answer 0.
  B().botSentientInfo[Sentient_GetIndex(s)].lastSeenTime = 250;  // a threat score
  struct Case {
    const char* what;
    int32_t seenAgo, visibleFor;
    const char* result;
  } cases[] = {
      {"in view past its reaction time", 0, 500, "int 1"},
      {"seen 900 ms ago", 900, 500, "int 1"},
      {"not seen for a second", 1000, 500, "int 0"},
      {"in view for less than its reaction time", 0, 150, "int 0"},
      {"never seen", -1, 0, "int 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A negative seenAgo stands for never seen and is stored as time 0. The limit of one second is
    // exclusive: seen at 19100 still counts at 20000, seen at 19000 does not.
    info->lastVisibleTime = c.seenAgo < 0 ? 0 : level.time - c.seenAgo;
    info->visibleSinceTime = level.time - c.visibleFor;
    ASSERT_EQ(Run("perceives"), 0u);
    EXPECT_EQ(Level("r"), c.result);
  }
  // The link is cut before the sentients are reset, so the entity is not left pointing at a record
  // that may be handed out again.
  e->sentientRec = nullptr;
  Sentient_InitAll();
}

TEST_F(BotBuiltins, TheTeamBotSettingOutsideAPrivateMatch) {
  // With no private match set up the call still answers with a number and raises no error.
  ASSERT_EQ(RunOnLevel("teambots"), 0u);
  EXPECT_EQ(Level("r"), "int 9");
}

}  // namespace
