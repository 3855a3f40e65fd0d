// Agents driven by scripts in the real script runtime: the sample agent scripts answer the
// animation-class driver's state changes while a script spawns an agent of the sample class,
// gives it a goal and waits for the path's progress notifies until it arrives; a bot-brain
// agent walks to the goal its script gives and turns to the look point given on arrival.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/bot_path_data.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "anim/anim_class.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/dvar.h"
#include "fastfile_writer/zone_sample_anim_class.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_events.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/world/items/g_anim_class.h"
#include "game/builtins/gscr_handlers.h"
#include "game_builtins/script_call_fixture.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace {

std::string ContentText(const std::string& file) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SampleScript(const char* file) { return ContentText(std::string("scripts/") + file); }

constexpr const char* kFloor = R"(
name maps/mp/agentscripts.d3dbsp
world -4096 -4096 -128 4096 4096 512
material concrete 0x200000 1
box -4096 -4096 -128 4096 4096 0 mat concrete
entity classname worldspawn
spawn 0 mp_dm_spawn 0 0 16 0 0 0
spawn 1 mp_dm_spawn 300 0 16 0 90 0
)";

// A corridor along x, 150 units between nodes.
constexpr const char* kLine = R"(
  node 1 0 0 0
  node 1 150 0 0
  node 1 300 0 0
  node 1 450 0 0
  link2 0 1
  link2 1 2
  link2 2 3
)";

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }
bool OpenSight(const float*, const float*, int32_t, int32_t, int32_t) { return false; }

class AgentScripts : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    // "walk": spawn an agent of the sample class at the corridor's start, send it to the far
    // end, and count what its path tells the script until it arrives.
    return R"(function walk
  50
  26 354
  36 agent
  83 "agent_sample"
  86 0 0 0
  86 0 0 0
  85 agent
  171 33659
  105
  86 450 0 0
  85 agent
  169 33665
  105
  83 "path_set"
  85 agent
  133
  77
  159 1
  36 pathset
  83 "goal_reached"
  85 agent
  133
  77
  159 1
  36 arrived
  52
function botwalk
  50
  26 354
  36 bot
  86 0 0 0
  86 0 0 0
  85 bot
  170 33659
  105
  85 bot
  51
  82 #643
  83 "axis"
  91
  83 "guard"
  43 16
  86 450 0 40
  85 bot
  171 33604
  105
  43 60
  86 450 300 40
  85 bot
  170 33629
  105
  159 1
  36 given
  52
function botgoal
  50
  26 354
  36 bot
  86 0 0 0
  86 0 0 0
  85 bot
  170 33659
  105
  85 bot
  51
  82 #643
  83 "axis"
  91
  83 "guard"
  43 16
  86 450 0 40
  85 bot
  171 33604
  105
  83 "goal"
  85 bot
  133
  77
  159 1
  36 arrived
  43 60
  86 450 300 40
  85 bot
  170 33629
  105
  52
function watchsight
  50
  83 "enemy_sighted"
  65
  133
  77
  159 1
  36 sighted
  83 "enemy_sighted_lost"
  65
  133
  77
  159 1
  36 lost
  52
function agentsmain
  50
  45 maps/mp/agents/_agents::#20445
  105
  52
function refs
  50
  45 maps/mp/agents/_scriptedAgents::#22826
  105
  45 maps/mp/agents/_agent_common::#7642
  105
  52
)";
  }
  void AddAssets(FFWZone* zone) override {
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(zone,
                                        {{"maps/mp/agents/_scriptedAgents", SampleScript("scripted_agents.asm")},
                                         {"maps/mp/agents/_agent_common", SampleScript("agent_common.asm")},
                                         {"maps/mp/agents/_agents", SampleScript("agents.asm")}},
                                        &error))
        << error;
    // The sample difficulty table: a bot brain turns, reacts and keeps to its goal by it.
    FFWStringTable table;
    ASSERT_TRUE(FFW_ParseCsv(ContentText("tables/botDifficultyTable.csv"), "mp/botDifficultyTable.csv", &table, &error))
        << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
    // What the AI frame reads of the game types.
    FFWStringTable gameTypes;
    ASSERT_TRUE(FFW_ParseCsv("dm,,,,0\n", "mp/gameTypesTable.csv", &gameTypes, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, gameTypes, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_ANIMCLASS, FFW_SampleAgentAnimClass("agent_sample"), &error))
        << error;
    // The class the anim-class mode switch selects.
    ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_ANIMCLASS, FFW_SampleAgentAnimClass("default_anim"), &error))
        << error;
  }
  // The state callbacks, found as the game start finds them.
  void BeforeEndLoad() override {
    g_scriptCallbacks = {};
    g_scriptCallbacks.scriptedAgent1 = Scr_GetFunctionOffset("maps/mp/agents/_scriptedAgents", 22826);
    g_scriptCallbacks.scriptedAgent2 = Scr_GetFunctionOffset("maps/mp/agents/_scriptedAgents", 22794);
    g_scriptCallbacks.agentKilled = Scr_GetFunctionOffset("maps/mp/agents/_agent_common", 7644);
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    G_InstallScriptFieldHandlers();  // scripts write the entities' fields, as on the server
    Dvar_DefineInt("sv_paused", 0, 0, 2, 0, "");
    G_RegisterServerDvars();
    G_RegisterDvars();
    BG_RegisterDvars();
    BG_RegisterTeamDvars();
    EntHandle_Init();
    Sentient_InitAll();
    level.time = 10000;
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    BG_SetContext(context_.get());
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kFloor, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_InstallEntitySideCallbacks();
    NCS_Clear();
    ASSERT_TRUE(NCS_AddStringList(&classes_.record));
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    for (Agent& a : g_agents) a.state.entityNumber = NoEntityNumber;
    level.agents = g_agents;
    level.maxAgents = 2;
    // The match allows agents, and the server runs the game.
    savedMaxAgents_ = MatchRules_GetCurrent()->maxAgents;
    MatchRules_GetCurrent()->maxAgents = 2;
    std::memset(&svs, 0, sizeof(svs));
    std::memset(&sv, 0, sizeof(sv));
    svs.time = level.time;
    sv.runState = SS_GAME;
    Agent_ResetAll();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetSightTrace(OpenSight);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    Agent_AISetScriptHooks(nullptr);  // the runtime's own: the sample scripts answer
    ASSERT_NE(g_scriptCallbacks.scriptedAgent1, 0u);
    ASSERT_NE(g_scriptCallbacks.scriptedAgent2, 0u);
    Bot_AllocPathData();
    graph_ = std::make_unique<PathDataBuilder>(kLine);
    graph_->StartLevel();
    Bot_InitMapNodeData();
  }
  void TearDown() override {
    Scr_SetNativeFieldHandlers(nullptr);
    MatchRules_GetCurrent()->maxAgents = savedMaxAgents_;
    std::memset(&svs, 0, sizeof(svs));
    std::memset(&sv, 0, sizeof(sv));
    g_scriptCallbacks = {};
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    AI_SetSightTrace(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    Bot_FreePathData();
    Agent_ResetAll();
    level.agents = nullptr;
    NCS_Clear();
    BG_SetContext(nullptr);
    image_.reset();
    ScriptCallFixture::TearDown();
  }

  uint8_t savedMaxAgents_ = 0;
  NcsTestList classes_{"ncs_animclass_level", ANIMCLASS_NET_CATEGORY, 0, {"", "agent_sample"}};
  CmsImageHandle image_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  std::unique_ptr<PathDataBuilder> graph_;
};

TEST_F(AgentScripts, ASpawnedClassAgentWalksToItsGoalAndTheScriptHearsItArrive) {
  ASSERT_EQ(RunOnLevel("walk"), 0u);
  ASSERT_EQ(Level("agent"), "entity " + std::to_string(AI_FIRST_AGENT_ENTITY));
  gentity* agent = &g_entities[AI_FIRST_AGENT_ENTITY];
  ASSERT_TRUE(Agent_UsesAgentAI(AI_FIRST_AGENT_ENTITY));
  int32_t frame = 0;
  for (; frame < 400 && Level("arrived") != "int 1"; ++frame) {
    level.time += 50;
    Agent_AIFrame(agent);
    Scr_RunCurrentWaits();  // the notified waits go on, as at the end of a game frame
  }
    EXPECT_EQ(Level("pathset"), "int 1");
  EXPECT_EQ(Level("arrived"), "int 1") << agent->world.origin[0];
  EXPECT_NEAR(agent->world.origin[0], 450.0f, 16.0f);
  EXPECT_NEAR(agent->world.origin[1], 0.0f, 1.0f);
  // Arrived, it stays at its goal.
  for (int32_t i = 0; i < 20; ++i) {
    level.time += 50;
    Agent_AIFrame(agent);
    Scr_RunCurrentWaits();
  }
  EXPECT_NEAR(agent->world.origin[0], 450.0f, 16.0f);
}

TEST_F(AgentScripts, ABotBrainAgentTakesTheGoalAndLookPointItsMethodsGive) {
  ASSERT_EQ(RunOnLevel("botwalk"), 0u);
  ASSERT_EQ(Level("bot"), "entity " + std::to_string(AI_FIRST_AGENT_ENTITY));
  ASSERT_EQ(Level("given"), "int 1");
  gentity* bot = &g_entities[AI_FIRST_AGENT_ENTITY];
  ASSERT_FALSE(Agent_UsesAgentAI(AI_FIRST_AGENT_ENTITY));
  // The sentient's team, written by the script, makes it a combatant.
  EXPECT_EQ(bot->sentientRec->eTeam, 1);
  const BotBrain& b = Bot_GetAIState(bot)->brain;
  // The goal given 40 units up is dropped onto the floor and anchored at the corridor's end.
  EXPECT_EQ(b.goal.priority, 2);  // "guard"
  EXPECT_FLOAT_EQ(b.goal.radius, 16.0f);
  EXPECT_EQ(b.goal.parentNode, graph_->Node(3));
  EXPECT_NEAR(b.goal.position[0], 450.0f, 0.01f);
  EXPECT_NEAR(b.goal.position[2], 0.0f, 0.2f);
  // The look point, its priority ("script_search") and how long it holds.
  EXPECT_FLOAT_EQ(b.lookPoint[0], 450.0f);
  EXPECT_FLOAT_EQ(b.lookPoint[1], 300.0f);
  EXPECT_EQ(b.lookPriority, 2);
  EXPECT_EQ(b.lookUntil, level.time + 60000);
}

// The server frame as it reaches a bot-brain agent: perception, then its think and move.
void RunBotFrames(int32_t frames, const std::function<bool()>& done) {
  for (int32_t i = 0; i < frames && !done(); ++i) {
    level.time += 50;
    svs.time = level.time;
    ++level.frameNum;
    AI_RunPerceptionFrame();
    Agent_RunFrame();
    Scr_RunCurrentWaits();
  }
}

TEST_F(AgentScripts, ABotBrainAgentWalksToTheGoalItsScriptGivesThenFacesTheLookPoint) {
  ASSERT_EQ(RunOnLevel("botgoal"), 0u);
  ASSERT_EQ(Level("bot"), "entity " + std::to_string(AI_FIRST_AGENT_ENTITY));
  gentity* bot = &g_entities[AI_FIRST_AGENT_ENTITY];
  ASSERT_FALSE(Agent_UsesAgentAI(AI_FIRST_AGENT_ENTITY));
  RunBotFrames(400, [&] { return Level("arrived") == "int 1"; });
  const BotBrain& b = Bot_GetAIState(bot)->brain;
  ASSERT_EQ(Level("arrived"), "int 1") << bot->world.origin[0] << " " << bot->world.origin[1];
  EXPECT_NEAR(bot->world.origin[0], 450.0f, 16.0f);
  EXPECT_NEAR(bot->world.origin[1], 0.0f, 16.0f);
  // The script gave the look point once it heard the bot arrive: the bot turns to it and stays.
  EXPECT_FLOAT_EQ(b.lookPoint[1], 300.0f);
  RunBotFrames(60, [] { return false; });
  const float yaw = bot->agentRec->ps.viewAngles[1];
  // Towards the point from where the bot stands, give or take the look jitter (up to 5 degrees
  // added to the yaw) and the last step of the turn.
  const float* at = bot->world.origin;
  const float toPoint = std::atan2(300.0f - at[1], 450.0f - at[0]) * 57.29578f;
  const float off = std::remainder(yaw - toPoint, 360.0f);
  EXPECT_GE(off, -1.0f) << yaw << " " << toPoint;
  EXPECT_LE(off, 6.0f) << yaw << " " << toPoint;
  EXPECT_NEAR(bot->world.origin[0], 450.0f, 16.0f);
  EXPECT_NEAR(bot->world.origin[1], 0.0f, 16.0f);
}

TEST_F(AgentScripts, TheSampleAgentsMainSpawnsUpToTheMatchsMaximumUnderBothDrivers) {
  // This test loads no weapons: the three calls arming the bot-brain agent with the rifle fail
  // and the script goes on.
  EXPECT_EQ(RunOnLevel("agentsmain"), 3u);
  struct Case {
    int32_t slot;
    bool agentAI;
    int32_t team;
    float x, yaw;
  } cases[] = {{0, false, 1, 0.0f, 0.0f}, {1, true, 2, 300.0f, 90.0f}};
  for (const Case& c : cases) {
    const gentity* ent = &g_entities[AI_FIRST_AGENT_ENTITY + c.slot];
    ASSERT_TRUE(ent->isLive) << c.slot;
    EXPECT_EQ(Agent_UsesAgentAI(AI_FIRST_AGENT_ENTITY + c.slot), c.agentAI) << c.slot;
    EXPECT_EQ(ent->sentientRec->eTeam, c.team) << c.slot;
    EXPECT_NEAR(ent->world.origin[0], c.x, 0.01f) << c.slot;
    EXPECT_NEAR(ent->world.origin[2], 0.0f, 0.2f) << c.slot;  // dropped onto the floor
  }
  // The match allows two: a third slot stays free.
  EXPECT_FALSE(g_entities[AI_FIRST_AGENT_ENTITY + 2].isLive);
}

bool g_sightBlocked = false;
bool ToggledSight(const float*, const float*, int32_t, int32_t, int32_t) { return g_sightBlocked; }

// A bot-brain agent tells its script when a hostile player comes into sight and when it is
// lost.
TEST_F(AgentScripts, ABotBrainAgentIsToldWhenAHostilePlayerIsSightedAndLost) {
  ASSERT_EQ(RunOnLevel("agentsmain"), 3u);
  const int32_t botNum = AI_FIRST_AGENT_ENTITY;
  ASSERT_FALSE(Agent_UsesAgentAI(botNum));
  AIState* ai = Bot_GetAIState(&g_entities[botNum]);
  ASSERT_NE(ai, nullptr);
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->entityState.kind = ET_PLAYER;
  player->health = 100;
  player->world.origin[0] = 200.0f;
  g_clients[0].playerState.position[0] = 200.0f;
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, player, 2);
  player->sentientRec = s;
  ASSERT_EQ(RunOnEntity(botNum, "watchsight"), 0u);
  AI_SetSightTrace(ToggledSight);
  g_sightBlocked = false;
  for (int32_t i = 0; i < 200 && Level("sighted") != "int 1"; ++i) {
    level.time += 50;
    AI_CanSeeEntityDefault(ai, player);  // its sight score builds up over a second or so
    Scr_RunCurrentWaits();
  }
  EXPECT_EQ(Level("sighted"), "int 1");
  EXPECT_EQ(Level("lost"), "undefined");
  g_sightBlocked = true;
  level.time += 50;
  AI_CanSeeEntityDefault(ai, player);
  Scr_RunCurrentWaits();
  EXPECT_EQ(Level("lost"), "int 1");
  player->sentientRec = nullptr;
  Sentient_Free(s);
}

// The sample killed callback gives the game type's obituary: the event every client sees names
// the dead agent and its killer.
TEST_F(AgentScripts, AKilledSampleAgentHasAnObituaryNamingItsKiller) {
  ASSERT_EQ(RunOnLevel("agentsmain"), 3u);
  ASSERT_NE(g_scriptCallbacks.agentKilled, 0u);
  gentity* victim = &g_entities[AI_FIRST_AGENT_ENTITY];
  gentity* killer = &g_entities[AI_FIRST_AGENT_ENTITY + 1];
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  const uint32_t before = Scr_GetScriptErrorCount();
  G_RunAgentKilledCallback(victim, killer, killer, 100, MOD_RIFLE_BULLET, rifle, false, dir, 0, 0, 0);
  EXPECT_EQ(Scr_GetScriptErrorCount(), before);
  int32_t obituaries = 0;
  for (const gentity& e : g_entities) {
    if (!e.isLive || e.entityState.kind != static_cast<int32_t>(ET_EVENTS) + EV_OBITUARY) continue;
    ++obituaries;
    EXPECT_EQ(e.entityState.typeWords[0], AI_FIRST_AGENT_ENTITY);
    EXPECT_EQ(e.entityState.typeWords[2], AI_FIRST_AGENT_ENTITY + 1);
  }
  EXPECT_EQ(obituaries, 1);
}

// The sample script spawns a killed bot-brain agent again at its point once ten seconds have
// passed; an animation-class agent's death releases its script object, and it stays dead.
TEST_F(AgentScripts, AKilledSampleBotBrainAgentIsSpawnedAgainAtItsPointTenSecondsLater) {
  ASSERT_EQ(RunOnLevel("agentsmain"), 3u);
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  struct Case {
    int32_t slot;
    bool back;
    float x;
  } cases[] = {{0, true, 0.0f}, {1, false, 300.0f}};
  const uint32_t errors = Scr_GetScriptErrorCount();
  for (const Case& c : cases) {
    gentity* agent = &g_entities[AI_FIRST_AGENT_ENTITY + c.slot];
    gentity* killer = &g_entities[AI_FIRST_AGENT_ENTITY + 1 - c.slot];
    // As the die handler does: the killed callback, then the agent's death step.
    G_RunAgentKilledCallback(agent, killer, killer, 100, MOD_RIFLE_BULLET, rifle, false, dir, 0, 0, 0);
    Agent_OnDeath(agent);
    Scr_RunCurrentWaits();
    ASSERT_EQ(agent->agentRec->controlFlags, AGENT_DEAD) << c.slot;
    // 50 ms frames: dead for nearly ten seconds, then back.
    for (int32_t frame = 0; frame < 195; ++frame) Scr_RunFrameWaits();
    EXPECT_EQ(agent->agentRec->controlFlags, AGENT_DEAD) << c.slot;
    for (int32_t frame = 0; frame < 10; ++frame) Scr_RunFrameWaits();
    if (!c.back) {
      EXPECT_EQ(agent->agentRec->controlFlags, AGENT_DEAD) << c.slot;
      continue;
    }
    EXPECT_TRUE(agent->agentRec->controlFlags & AGENT_ACTIVE) << c.slot;
    EXPECT_EQ(agent->entityState.kind, ET_AGENT) << c.slot;
    EXPECT_EQ(agent->health, 100) << c.slot;
    EXPECT_FALSE(Agent_UsesAgentAI(AI_FIRST_AGENT_ENTITY + c.slot)) << c.slot;
    EXPECT_EQ(agent->sentientRec->eTeam, 1) << c.slot;
    EXPECT_NEAR(agent->world.origin[0], c.x, 0.01f) << c.slot;
  }
  // Arming the respawned agent fails as at its first spawn (this test loads no rifle); nothing
  // else does.
  EXPECT_EQ(Scr_GetScriptErrorCount() - errors, 3u);
}

// Script control of an agent's animation class hands its driving over: anim-class mode on puts
// the agent under the agent AI, off gives it back to the bot brain.
TEST_F(AgentScripts, TheAnimClassModeSwitchesAnAgentsDriver) {
  // The class the mode switch selects, beside the sample's.
  NcsTestList classes{"ncs_animclass_level", ANIMCLASS_NET_CATEGORY, 0, {"", "agent_sample", "default_anim"}};
  NCS_Clear();
  ASSERT_TRUE(NCS_AddStringList(&classes.record));
  ASSERT_EQ(RunOnLevel("botwalk"), 0u);
  const int32_t n = AI_FIRST_AGENT_ENTITY;
  ASSERT_FALSE(Agent_UsesAgentAI(n));
  const auto mode = [&](int32_t on) {
    ScrValue* base = g_vm.top;
    Scr_PushChecked(Scr_MakeInt(on));
    g_vm.argCount = 1;
    const uint32_t before = Scr_GetScriptErrorCount();
    setAnimClassMode(static_cast<uint32_t>(n));
    const uint32_t errors = Scr_GetScriptErrorCount() - before;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    g_vm.argCount = 0;
    return errors;
  };
  ASSERT_EQ(mode(1), 0u);
  EXPECT_TRUE(Agent_UsesAgentAI(n));
  EXPECT_EQ(g_entities[n].moveClipMask, 0x2820015u);
  EXPECT_EQ(PackedAnimState_Slot(G_EntityAnimWord(&g_entities[n])), 2u);
  ASSERT_EQ(mode(0), 0u);
  EXPECT_FALSE(Agent_UsesAgentAI(n));
  EXPECT_EQ(g_entities[n].moveClipMask, 0x2814011u);
  EXPECT_EQ(G_EntityAnimWord(&g_entities[n]) & ANIMSTATE_BY_CLASS, 0u);
  // Without the class the mode switch needs, the agent keeps its driver.
  NCS_Clear();
  ASSERT_TRUE(NCS_AddStringList(&classes_.record));
  EXPECT_EQ(mode(1), 1u);
  EXPECT_FALSE(Agent_UsesAgentAI(n));
}

}  // namespace
