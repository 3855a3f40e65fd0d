// Agents driven by scripts in the real script runtime: the sample agent scripts answer the
// animation-class driver's state changes while a script spawns an agent of the sample class,
// gives it a goal and waits for the path's progress notifies until it arrives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "anim/anim_class.h"
#include "collision_map_writer/cm_map_image.h"
#include "fastfile_writer/zone_sample_anim_class.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game_builtins/script_call_fixture.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "script/scr_load.h"
#include "server/sv_game_services.h"

namespace {

std::string SampleScript(const char* file) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/scripts/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kFloor = R"(
name maps/mp/agentscripts.d3dbsp
world -4096 -4096 -128 4096 4096 512
material concrete 0x200000 1
box -4096 -4096 -128 4096 4096 0 mat concrete
entity classname worldspawn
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
                                         {"maps/mp/agents/_agent_common", SampleScript("agent_common.asm")}},
                                        &error))
        << error;
    // What a spawn reads of the difficulty table.
    FFWStringTable table;
    ASSERT_TRUE(FFW_ParseCsv("reactionTime,200,200,200,200\n", "mp/botDifficultyTable.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_ANIMCLASS, FFW_SampleAgentAnimClass("agent_sample"), &error))
        << error;
  }
  // The state callbacks, found as the game start finds them.
  void BeforeEndLoad() override {
    g_scriptCallbacks = {};
    g_scriptCallbacks.scriptedAgent1 = Scr_GetFunctionOffset("maps/mp/agents/_scriptedAgents", 22826);
    g_scriptCallbacks.scriptedAgent2 = Scr_GetFunctionOffset("maps/mp/agents/_scriptedAgents", 22794);
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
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
    Agent_ResetAll();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    Agent_AISetScriptHooks(nullptr);  // the runtime's own: the sample scripts answer
    ASSERT_NE(g_scriptCallbacks.scriptedAgent1, 0u);
    ASSERT_NE(g_scriptCallbacks.scriptedAgent2, 0u);
    graph_ = std::make_unique<PathDataBuilder>(kLine);
    graph_->StartLevel();
  }
  void TearDown() override {
    g_scriptCallbacks = {};
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    Agent_ResetAll();
    level.agents = nullptr;
    NCS_Clear();
    BG_SetContext(nullptr);
    image_.reset();
    ScriptCallFixture::TearDown();
  }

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

}  // namespace
