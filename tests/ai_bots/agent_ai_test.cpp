// The animation-class agent driver: its state machine and callbacks, path progress notifies,
// the special moves and the rotation helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/agent_services.h"
#include "game/players/p_player_words.h"
#include "game/world/g_script_field_services.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/math.h"
#include "database/assets/world.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/world/g_glass.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "server/sv_game_services.h"

namespace {

constexpr const char* kFloor = R"(
name maps/mp/agentai.d3dbsp
world -4096 -4096 -128 4096 4096 512
material concrete 0x200000 1
box -4096 -4096 -128 4096 4096 0 mat concrete
entity classname worldspawn
)";

// A straight corridor along x: 0 - 1 - 2 - 3, 150 units apart.
constexpr const char* kLine = R"(
  node 1 0 0 0
  node 1 150 0 0
  node 1 300 0 0
  node 1 450 0 0
  link2 0 1
  link2 1 2
  link2 2 3
)";

struct Event {
  std::string what;  // "state new old" or "notify name"
  float vec[3];
};

struct Script {
  std::vector<Event> events;
  uint16_t nextThread = 100;
  bool threadsRun = false;  // whether a started state thread stays alive
  std::vector<uint16_t> released;
  float rootDelta[3] = {0, 0, 0};
  float rootRotation[4] = {0, 0, 0, 1};
  float animDelta[3] = {0, 0, 0};
};
Script& S() {
  static Script s;
  return s;
}

uint16_t StateCb(gentity*, const char* now, const char* old) {
  S().events.push_back({std::string("state ") + now + " " + old, {0, 0, 0}});
  return S().nextThread++;
}
bool Alive(uint16_t) { return S().threadsRun; }
void Release(uint16_t t) { S().released.push_back(t); }
void Note(gentity*, const char* name, int32_t kind, const float* v, gentity*) {
  Event e{std::string("notify ") + name, {0, 0, 0}};
  if (kind == 1) std::memcpy(e.vec, v, sizeof(e.vec));
  S().events.push_back(e);
}
void ReleaseCb(gentity*) { S().events.push_back({"release", {0, 0, 0}}); }
bool Root(gentity*, float* t, float* q) {
  std::memcpy(t, S().rootDelta, 3 * sizeof(float));
  std::memcpy(q, S().rootRotation, 4 * sizeof(float));
  return true;
}
bool AnimDelta(gentity*, uint16_t, float* t, float* q) {
  std::memcpy(t, S().animDelta, 3 * sizeof(float));
  q[0] = q[1] = q[2] = 0, q[3] = 1;
  return true;
}

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

class AgentAI : public BotFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    BotFixture::SetUp();
    Link(&difficulty_);
    G_RegisterServerDvars();
    G_RegisterDvars();
    BG_RegisterDvars();
    BG_RegisterTeamDvars();
    G_InitScriptConstants();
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
    Dvar_DefineString("g_gametype", "war", 0, "");
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    for (Agent& a : g_agents) a.state.entityNumber = NoEntityNumber;
    level.agents = g_agents;
    level.maxAgents = 3;
    Agent_ResetAll();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    S() = Script{};
    const AgentAIScriptHooks hooks{StateCb, ReleaseCb, Alive, Release, Note, Root, AnimDelta};
    Agent_AISetScriptHooks(&hooks);
    graph_ = std::make_unique<PathDataBuilder>(kLine);
    graph_->StartLevel();
  }
  void TearDown() override {
    Agent_AISetScriptHooks(nullptr);
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    level.maxAgents = AGENT_COUNT;
    Agent_ResetAll();
    level.agents = nullptr;
    BG_SetContext(nullptr);
    BotFixture::TearDown();
    image_.reset();
  }

  // An agent under the animation-class driver, standing at origin.
  gentity* Spawn(const float* origin) {
    gentity* ent = Agent_Alloc();
    EXPECT_NE(ent, nullptr);
    const float angles[3] = {0, 0, 0};
    Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
    Agent_UseAgentAI(ent);
    ai_ = Agent_GetAIState(ent);
    return ent;
  }
  AgentAIFields& F() { return ai_->agentAI; }
  void Frames(gentity* ent, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      level.time += 50;
      Agent_AIFrame(ent);
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Event& e : S().events) out.push_back(e.what);
    return out;
  }
  int32_t Count(const std::string& what) const {
    int32_t n = 0;
    for (const Event& e : S().events) n += e.what == what ? 1 : 0;
    return n;
  }
  const Event* Find(const std::string& what) const {
    for (const Event& e : S().events)
      if (e.what == what) return &e;
    return nullptr;
  }
  // An agent at the origin, one frame run, then scripted (the goal logic leaves a scripted
  // agent's mode alone) and moving without collision.
  gentity* SpawnScriptedNoclip() {
    const float at[3] = {0, 0, 0};
    gentity* ent = Spawn(at);
    Frames(ent, 1);
    Agent_AISetState(ent, AGENT_AI_SCRIPTED);
    F().physicsMode = AGENT_PHYS_NOCLIP;
    return ent;
  }
  // A path whose third node jumps a gap to the fourth; the agent starts at the first, its goal
  // the last.
  gentity* SpawnBeforeAJumpGap() {
    PathNode_LevelShutdown();
    graph_ = std::make_unique<PathDataBuilder>(R"(
      node 1 0 0 0
      node 1 150 0 0
      node 17 300 0 0 target=hop
      node 18 450 0 0 targetname=hop
      node 1 600 0 0
      link2 0 1
      link2 1 2
      link 2 3
      link2 3 4
    )");
    graph_->StartLevel();
    const float at[3] = {0, 0, 0};
    gentity* ent = Spawn(at);
    F().goalNode = 4;
    F().goalRadius = 16.0f;
    return ent;
  }

  CmsImageHandle image_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  std::unique_ptr<PathDataBuilder> graph_;
  AIState* ai_ = nullptr;
  TextTable difficulty_{"mp/botDifficultyTable.csv", "reactionTime,200,200,200,200\n"};
};

TEST_F(AgentAI, InitialisationSetsTheDriverDefaults) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  ASSERT_NE(ai_, nullptr);
  EXPECT_EQ(ai_->agentAIMark, 1);
  EXPECT_EQ(F().aiState, AGENT_AI_NONE);
  EXPECT_EQ(F().physicsMode, AGENT_PHYS_GRAVITY);
  EXPECT_FLOAT_EQ(F().goalRadius, 4.0f);
  EXPECT_FLOAT_EQ(F().turnRate, 0.17453f);
  EXPECT_EQ(F().stopSoonDist, 100);
  EXPECT_EQ(F().sharpTurnDist, 64);
  EXPECT_EQ(F().goalNode, -1);
  EXPECT_EQ(F().blockingEntity, 2047);
  EXPECT_EQ(ai_->head.path.clipMask, 0x2820015u);
  EXPECT_FLOAT_EQ(ent->sentientRec->maxVisibleDist, 8192.0f);
}

TEST_F(AgentAI, FirstUpdateGoesIdleAndAGoalWithinTheRadiusIsReachedWithoutAPath) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Frames(ent, 1);
  ASSERT_FALSE(S().events.empty());
  EXPECT_EQ(S().events[0].what, "state idle none");
  EXPECT_EQ(F().aiState, AGENT_AI_IDLE);
  // The goal defaults to the spawn point: reached at once, no search made.
  EXPECT_EQ(Count("notify goal_reached"), 1);
  EXPECT_EQ(Count("notify path_set"), 0);
  EXPECT_FALSE(AIPath_HasPath(&ai_->head.path));
}

TEST_F(AgentAI, AGoalAlongTheGraphIsWalkedWithItsProgressNotifies) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  F().goalNode = 3;
  F().goalRadius = 16.0f;
  Frames(ent, 1);
  EXPECT_EQ(Count("notify path_set"), 1);
  EXPECT_EQ(F().aiState, AGENT_AI_MOVE);
  // code_move_slide advances 3 units an update along the path (entering the move state set
  // the mode back to code_move).
  F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
  const float before = ent->world.origin[0];
  Frames(ent, 1);
  EXPECT_NEAR(ent->world.origin[0] - before, 3.0f, 0.5f);
  for (int32_t i = 0; i < 400 && F().aiState != AGENT_AI_IDLE; ++i) {
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    Frames(ent, 1);
  }
  EXPECT_EQ(F().aiState, AGENT_AI_IDLE);
  EXPECT_GT(ent->world.origin[0], 450.0f - 16.0f - 1.0f);
  EXPECT_NEAR(ent->world.origin[1], 0.0f, 1.0f);
  EXPECT_EQ(Count("notify stop_soon"), 1);
  EXPECT_GE(Count("notify goal_reached"), 1);
  const std::vector<std::string> names = Names();
  std::vector<std::string> states;
  for (const std::string& n : names)
    if (n.rfind("state ", 0) == 0) states.push_back(n);
  const std::vector<std::string> expected = {"state idle none", "state move idle", "state idle move"};
  EXPECT_EQ(states, expected);
  // Each state change released the thread of the state before it.
  EXPECT_EQ(S().released.size(), 2u);
}

TEST_F(AgentAI, MissingNodesGiveBadPathWithTheTarget) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  const float far[3] = {3000, 3000, 0};
  Math_Vec3Copy(far, F().goalPos);
  Frames(ent, 1);
  const Event* e = Find("notify bad_path");
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->vec[0], 3000.0f);
  EXPECT_FLOAT_EQ(e->vec[1], 3000.0f);
  EXPECT_EQ(F().aiState, AGENT_AI_IDLE);
  EXPECT_EQ(Count("notify path_set"), 0);
}

TEST_F(AgentAI, StateRulesOfTheThinkStep) {
  struct Case {
    const char* what;
    int32_t from;
    bool frozen;
    bool threadAlive;
    bool dead;
    int32_t expected;
  } cases[] = {
      {"script control stops a move", AGENT_AI_MOVE, true, false, false, AGENT_AI_IDLE},
      {"a running traversal thread keeps the state", AGENT_AI_TRAVERSE, false, true, false, AGENT_AI_TRAVERSE},
      {"an ended traversal resumes", AGENT_AI_TRAVERSE, false, false, false, AGENT_AI_IDLE},
      {"melee waits for its thread", AGENT_AI_MELEE, false, true, false, AGENT_AI_MELEE},
      {"an ended melee resumes", AGENT_AI_MELEE, false, false, false, AGENT_AI_IDLE},
      {"scripted stays", AGENT_AI_SCRIPTED, false, false, false, AGENT_AI_SCRIPTED},
      {"a dead agent does nothing", AGENT_AI_MOVE, false, false, true, AGENT_AI_MOVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {0, 0, 0};
    gentity* ent = Spawn(at);
    Frames(ent, 1);
    Agent_AISetState(ent, c.from);
    S().events.clear();
    S().threadsRun = c.threadAlive;
    if (c.frozen) ent->agentRec->ps.moveFlags |= MOVEF_FROZEN;
    if (c.dead) ent->agentRec->controlFlags |= AGENT_DEAD;
    const float before[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
    Frames(ent, 1);
    EXPECT_EQ(F().aiState, c.expected);
    if (c.dead) {
      EXPECT_TRUE(S().events.empty());
      EXPECT_FLOAT_EQ(ent->world.origin[2], before[2]);
    }
    S().threadsRun = false;
    Agent_ResetAll();
    S().events.clear();
  }
}

TEST_F(AgentAI, MeleeSetsItsModesAndStopsWhenTheAnimationScaleIsZero) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Frames(ent, 1);
  Agent_AISetState(ent, AGENT_AI_MELEE);
  EXPECT_EQ(F().orientMode, AGENT_ORIENT_ANGLE_ABS);
  EXPECT_EQ(F().animMode, AGENT_ANIM_DELTAS);
  EXPECT_EQ(F().physicsMode, AGENT_PHYS_NOCLIP);
  EXPECT_EQ(S().events.back().what, "state melee idle");
  S().threadsRun = true;
  F().animScaleXY = 0.0f;
  ent->agentRec->ps.velocity[0] = 200.0f;
  Frames(ent, 1);
  EXPECT_EQ(F().aiState, AGENT_AI_MELEE);
  EXPECT_FLOAT_EQ(ent->agentRec->ps.velocity[0], 0.0f);
}

TEST_F(AgentAI, ExactEndGivesWaypointReachedNotGoalReached) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Frames(ent, 1);
  F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
  F().goalNode = 3;
  F().goalRadius = 16.0f;
  Frames(ent, 1);
  ASSERT_EQ(F().aiState, AGENT_AI_MOVE);
  // Pretend the agent already stands on the path's goal end with an exact end set there.
  float g[3];
  AIPath_GetGoalWorldPos(&ai_->head.path, g);
  F().exactEnd = 1;
  Math_Vec3Copy(g, F().exactEndPos);
  Agent_SetOrigin(ent, g, false);
  S().events.clear();
  F().physicsMode = AGENT_PHYS_NOCLIP;
  F().animMode = AGENT_ANIM_ANGLE_DELTA;
  Frames(ent, 1);
  EXPECT_EQ(Count("notify waypoint_reached"), 1);
  EXPECT_EQ(Count("notify goal_reached"), 0);
  EXPECT_EQ(F().exactEnd, 0);
}

// Reaching the goal does not end the move state's checks for that frame: the path's last
// stretch still gets its "stop_soon".
TEST_F(AgentAI, StopSoonFollowsGoalReachedInTheSameFrame) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  F().goalNode = 3;
  F().goalRadius = 0.5f;
  Frames(ent, 1);
  ASSERT_EQ(F().aiState, AGENT_AI_MOVE);
  float g[3];
  AIPath_GetGoalWorldPos(&ai_->head.path, g);
  Agent_SetOrigin(ent, g, false);
  ai_->head.path.lookIndex = 0;  // heading straight for the goal
  F().stopSoonDist = 2;          // too short to have been sent on the way
  S().events.clear();
  F().physicsMode = AGENT_PHYS_NOCLIP;
  F().animMode = AGENT_ANIM_ANGLE_DELTA;
  Frames(ent, 1);
  const std::vector<std::string> names = Names();
  const auto reached = std::find(names.begin(), names.end(), "notify goal_reached");
  ASSERT_NE(reached, names.end());
  EXPECT_NE(std::find(reached, names.end(), "notify stop_soon"), names.end());
  EXPECT_EQ(F().aiState, AGENT_AI_IDLE);
}

// Approaching a traversal, "traverse_soon" comes once per path, however many updates the agent
// spends within the distance before it starts the traversal.
TEST_F(AgentAI, TraverseSoonIsSentOncePerPath) {
  gentity* ent = SpawnBeforeAJumpGap();
  Frames(ent, 1);
  ASSERT_EQ(F().aiState, AGENT_AI_MOVE);
  ASSERT_GT(ai_->head.path.traversalIndex, 0);
  for (int32_t i = 0; i < 200 && F().aiState == AGENT_AI_MOVE; ++i) {
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    Frames(ent, 1);
  }
  EXPECT_EQ(Count("notify traverse_soon"), 1);
}

bool g_sightBlocked = false;
bool ToggledSight(const float*, const float*, int32_t, int32_t, int32_t) { return g_sightBlocked; }

// The look angles are the entity's aim offset words (A pitch, B yaw), which the anim class and
// the clients read; a target out of sight leaves them, no target clears them.
float AimWord(const gentity* ent, int32_t word) {
  float v;
  std::memcpy(&v, reinterpret_cast<const int32_t*>(&ent->entityState) + word, sizeof(v));
  return v;
}

TEST_F(AgentAI, ALookTargetTurnsTheEntitysAimOffsetsWhileInSight) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  gentity* target = G_Spawn();
  target->world.origin[0] = target->world.origin[1] = 100.0f;
  AI_SetSightTrace(ToggledSight);
  g_sightBlocked = false;
  EntHandle_Set(&F().lookTarget, target);
  Frames(ent, 1);
  EXPECT_NEAR(AimWord(ent, 24), 45.0f, 1e-3f);
  EXPECT_NEAR(AimWord(ent, 23), 0.0f, 1e-3f);
  target->world.origin[2] = 100.0f;  // above: the pitch looks up (negative)
  Frames(ent, 1);
  const float up = -std::atan2(100.0f, std::sqrt(20000.0f)) * 57.29578f;
  EXPECT_NEAR(AimWord(ent, 23), up, 1e-2f);
  EXPECT_NEAR(AimWord(ent, 24), 45.0f, 1e-3f);
  g_sightBlocked = true;
  target->world.origin[1] = -100.0f;
  Frames(ent, 1);
  EXPECT_NEAR(AimWord(ent, 24), 45.0f, 1e-3f);
  EntHandle_Set(&F().lookTarget, nullptr);
  Frames(ent, 1);
  EXPECT_EQ(AimWord(ent, 23), 0.0f);
  EXPECT_EQ(AimWord(ent, 24), 0.0f);
  AI_SetSightTrace(nullptr);
}

// An agent bound to a scriptable instance carries it along each frame.
TEST_F(AgentAI, TheBoundScriptableFollowsTheAgent) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  std::vector<ScriptableInstance> slots(AGENT_COUNT);
  ScriptableMapData map{};
  map.instanceCount = map.reservedCount = AGENT_COUNT;
  map.instances = slots.data();
  G_ScriptableSetMapData(&map);
  G_ScriptableInitInstances();
  ScriptableInstance& mine = g_scriptables.instances[G_EntityNumber(ent) - AI_FIRST_AGENT_ENTITY];
  mine.entityNumber = static_cast<uint16_t>(G_EntityNumber(ent));
  ASSERT_TRUE(G_ScriptableOwnsEntity(ent));
  const float there[3] = {120, 40, 0};
  Agent_SetOrigin(ent, there, true);
  Math_Vec3Copy(there, F().goalPos);  // at its goal: it stays
  Frames(ent, 1);
  EXPECT_FLOAT_EQ(mine.origin[0], ent->world.origin[0]);
  EXPECT_FLOAT_EQ(mine.origin[1], ent->world.origin[1]);
  EXPECT_NEAR(mine.origin[0], 120.0f, 1.0f);
  ScriptableMapData none{};
  G_ScriptableSetMapData(&none);
  G_ScriptableInitInstances();
  G_ScriptableSetMapData(nullptr);
}

// A bend ahead is announced with "path_dir_change" (the new direction) once per look index,
// unless the last announced bend lies within the distance the agent's speed covers.
TEST_F(AgentAI, ABendAheadIsAnnouncedUnlessTheLastOneIsStillNear) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  struct Case {
    int32_t speed;
    float turnPointY;
    bool announced;
  } cases[] = {
      {190, 30.0f, true},   // reach 12.7: the last bend is behind
      {600, 30.0f, false},  // reach 40: still at the last bend
      {600, 0.0f, true},    // no bend announced yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    AIPath& p = ai_->head.path;
    AIPath_Clear(&p);
    p.count = 3;
    Math_Vec3Set(p.waypoints[0].pos, 200, 200, 0);
    Math_Vec3Set(p.waypoints[1].pos, 200, 0, 0);
    Math_Vec3Set(p.waypoints[2].pos, 0, 0, 0);
    p.lookIndex = 1;  // heading for the corner
    p.traversalIndex = 0;
    Math_Vec3Set(p.lookDir, 1, 0, 0);
    Math_Vec3Set(p.lastClearTarget, 200, -200, 0);
    p.lookDist = 50.0f;
    p.turnPoint[0] = c.turnPointY != 0.0f ? 50.0f : 0.0f;
    p.turnPoint[1] = c.turnPointY;
    ent->agentRec->ps.runSpeed = c.speed;
    Math_Vec3Set(ent->agentRec->ps.velocity, 0, 0, 0);
    S().events.clear();
    EXPECT_EQ(Agent_AISmoothPath(ai_, false), c.announced);
    const Event* e = Find("notify path_dir_change");
    ASSERT_EQ(e != nullptr, c.announced);
    if (!e) continue;
    EXPECT_NEAR(e->vec[0], 0.0f, 1e-4f);
    EXPECT_NEAR(e->vec[1], 1.0f, 1e-4f);
    EXPECT_EQ(p.agentMark, 1);
    EXPECT_FLOAT_EQ(p.turnPoint[0], 50.0f);
    EXPECT_FLOAT_EQ(p.turnPoint[1], 0.0f);
    EXPECT_FALSE(Agent_AISmoothPath(ai_, false));  // once per look index
  }
}

TEST_F(AgentAI, ReleaseRunsTheReleaseCallbackAndClearsThePath) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  F().goalNode = 3;
  Frames(ent, 1);
  ASSERT_TRUE(AIPath_HasPath(&ai_->head.path));
  const uint16_t thread = F().stateThread;
  ASSERT_NE(thread, 0);
  S().events.clear();
  Agent_ReleaseAgentAI(ai_, ent);
  EXPECT_EQ(Names(), std::vector<std::string>{"release"});
  EXPECT_EQ(S().released.back(), thread);
  EXPECT_EQ(F().stateThread, 0);
  EXPECT_FALSE(AIPath_HasPath(&ai_->head.path));
}

TEST_F(AgentAI, TheJumpArcFollowsItsBallisticHeightAndLands) {
  gentity* ent = SpawnScriptedNoclip();
  const float start[3] = {0, 0, 0}, end[3] = {300, 0, 0};
  EXPECT_FLOAT_EQ(Agent_AIStartJump(ent, start, end, 300.0f), 1.0f);
  EXPECT_NEAR(F().move.jump.upSpeed, 453.5147f, 1e-3f);
  EXPECT_EQ(F().animMode, AGENT_ANIM_JUMP);
  S().events.clear();
  const int32_t t0 = level.time;
  struct Sample {
    int32_t ms;
    float x, z;
  } samples[] = {{250, 75.0f, 85.04f}, {500, 150.0f, 113.39f}, {750, 225.0f, 85.04f}};
  for (const Sample& s : samples) {
    level.time = t0 + s.ms - 50;
    Frames(ent, 1);
    EXPECT_NEAR(ent->world.origin[0], s.x, 0.1f) << s.ms;
    EXPECT_NEAR(ent->world.origin[2], s.z, 0.1f) << s.ms;
  }
  EXPECT_EQ(F().move.jump.landed, 0);
  level.time = t0 + 1000 - 50;
  Frames(ent, 1);
  EXPECT_NEAR(ent->world.origin[0], 300.0f, 0.01f);
  EXPECT_NEAR(ent->world.origin[2], 0.0f, 0.01f);
  EXPECT_EQ(F().move.jump.landed, 1);
  EXPECT_EQ(Count("notify traverse_complete"), 1);
  // Landed, the agent stays at the end and hears so every update.
  Frames(ent, 2);
  EXPECT_EQ(Count("notify traverse_complete"), 3);
  EXPECT_NEAR(ent->world.origin[0], 300.0f, 0.01f);
  EXPECT_NEAR(ent->world.origin[2], 0.0f, 0.01f);
}

TEST_F(AgentAI, AJumpWithNoHorizontalDistanceLandsAtOnce) {
  gentity* ent = SpawnScriptedNoclip();
  const float start[3] = {0, 0, 0}, end[3] = {0, 0, 40};
  EXPECT_FLOAT_EQ(Agent_AIStartJump(ent, start, end, 300.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(F().move.jump.upSpeed));
  Frames(ent, 1);
  EXPECT_EQ(F().move.jump.landed, 1);
  EXPECT_NEAR(ent->world.origin[2], 40.0f, 0.01f);
}

// A traversal script jumps the gap and waits for the landing; the landed agent is held at the
// far side and told so on every update until the traversal ends, so a script that starts
// waiting late still hears it. Ending the traversal leaves the jump and the agent walks on.
TEST_F(AgentAI, ALandedJumpIsHeldAndAnnouncedEachUpdateUntilItsTraversalEnds) {
  gentity* ent = SpawnBeforeAJumpGap();
  S().threadsRun = true;
  Frames(ent, 1);
  for (int32_t i = 0; i < 200 && F().aiState == AGENT_AI_MOVE; ++i) {
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    Frames(ent, 1);
  }
  ASSERT_EQ(F().aiState, AGENT_AI_TRAVERSE);
  ASSERT_NEAR(ent->world.origin[0], 300.0f, 4.0f);  // snapped to the node, then this update's step
  // The traversal script: over the gap without collision, 0.5 s in the air.
  F().physicsMode = AGENT_PHYS_NOCLIP;
  const float start[3] = {300, 0, 0}, end[3] = {450, 0, 0};
  EXPECT_FLOAT_EQ(Agent_AIStartJump(ent, start, end, 300.0f), 0.5f);
  S().events.clear();
  const int32_t landing = F().move.jump.endTime;
  while (level.time + 50 < landing) {
    Frames(ent, 1);
    ASSERT_EQ(Count("notify traverse_complete"), 0) << level.time;
  }
  Frames(ent, 1);
  EXPECT_EQ(F().move.jump.landed, 1);
  EXPECT_EQ(Count("notify traverse_complete"), 1);
  // Knocked off the landing spot while the script still runs: put back, and told again.
  ent->world.origin[0] = 430.0f;
  ent->world.origin[1] = 12.0f;
  Frames(ent, 1);
  EXPECT_NEAR(ent->world.origin[0], 450.0f, 0.01f);
  EXPECT_NEAR(ent->world.origin[1], 0.0f, 0.01f);
  EXPECT_EQ(Count("notify traverse_complete"), 2);
  Frames(ent, 2);
  EXPECT_EQ(Count("notify traverse_complete"), 4);
  EXPECT_EQ(F().aiState, AGENT_AI_TRAVERSE);
  // The script has heard it and ends; the think resumes the path, which leaves the jump.
  S().threadsRun = false;
  F().physicsMode = AGENT_PHYS_GRAVITY;
  Frames(ent, 1);
  EXPECT_EQ(F().aiState, AGENT_AI_MOVE);
  EXPECT_NE(F().animMode, AGENT_ANIM_JUMP);
  for (int32_t i = 0; i < 100 && F().aiState == AGENT_AI_MOVE; ++i) {
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    Frames(ent, 1);
  }
  EXPECT_EQ(Count("notify traverse_complete"), 4);
  EXPECT_GE(Count("notify goal_reached"), 1);
  EXPECT_NEAR(ent->world.origin[0], 600.0f, 16.0f);
}

TEST_F(AgentAI, AScriptedMoveInterpolatesAndHoldsItsEnd) {
  gentity* ent = SpawnScriptedNoclip();
  const float start[3] = {0, 0, 0}, end[3] = {100, 50, 20};
  const int32_t t0 = level.time;
  Agent_AIStartScriptedMove(ent, start, end, 1.0f);
  level.time = t0 + 450;
  Frames(ent, 1);
  EXPECT_NEAR(ent->world.origin[0], 50.0f, 0.01f);
  EXPECT_NEAR(ent->world.origin[1], 25.0f, 0.01f);
  EXPECT_NEAR(ent->world.origin[2], 10.0f, 0.01f);
  level.time = t0 + 1500;
  Frames(ent, 2);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(ent->world.origin[i], end[i], 0.01f);
}

TEST_F(AgentAI, AScriptedMoveAddsTheAnimationsRiseUntilItsEnd) {
  gentity* ent = SpawnScriptedNoclip();
  const float start[3] = {0, 0, 0}, end[3] = {100, 0, 20};
  Agent_AIStartScriptedMove(ent, start, end, 1.0f);
  S().rootDelta[2] = 2.0f;  // the animation climbs 2 units an update
  struct Step {
    float x, z;
  } steps[] = {{5.0f, 1.0f + 2.0f}, {10.0f, 2.0f + 4.0f}, {15.0f, 3.0f + 6.0f}};
  for (const Step& s : steps) {
    Frames(ent, 1);
    EXPECT_NEAR(ent->world.origin[0], s.x, 0.01f);
    EXPECT_NEAR(ent->world.origin[2], s.z, 0.01f);
  }
  EXPECT_NEAR(F().move.scripted.rise, 6.0f, 1e-4f);
  // At the end the rise is gone: the agent stands at the end point.
  level.time += 1000;
  Frames(ent, 1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(ent->world.origin[i], end[i], 0.01f);
  S().rootDelta[2] = 0.0f;
}

TEST_F(AgentAI, AnAlignedMoveFollowsTheAnimationInTheAlignmentFrame) {
  const float at[3] = {3, 0, 0};
  gentity* ent = Spawn(at);
  Frames(ent, 1);
  Agent_AISetState(ent, AGENT_AI_SCRIPTED);  // the goal logic leaves a scripted agent's mode alone
  const float origin[3] = {0, 0, 0}, angles[3] = {0, 90, 0};
  S().animDelta[0] = 0.0f;
  Agent_AIStartAnimAlign(ent, 1, origin, angles);
  EXPECT_EQ(F().animMode, AGENT_ANIM_ALIGNED);
  EXPECT_NEAR(F().move.align.correction[0], 3.0f, 1e-4f);
  // The animation moves 10 units forward; at yaw 90 that is +y. The 3-unit correction is
  // worked off one unit an update.
  S().animDelta[0] = 10.0f;
  Frames(ent, 1);
  EXPECT_NEAR(ent->world.origin[0], 1.0f, 1e-3f);
  EXPECT_NEAR(ent->world.origin[1], 10.0f, 1e-3f);
  Frames(ent, 4);
  EXPECT_NEAR(ent->world.origin[0], 0.0f, 1e-3f);
  EXPECT_NEAR(ent->world.origin[1], 10.0f, 1e-3f);
  EXPECT_NEAR(Math_AngleDiff180(ent->world.angles[1], 90.0f), 0.0f, 0.1f);
}

TEST(AgentAIMath, QuatRotateTowardsStepsAtMostTheLimit) {
  const float id[4] = {0, 0, 0, 1};
  float yaw90[4];
  const float angles[3] = {0, 90, 0};
  Math_AnglesToQuat(angles, yaw90);
  struct Case {
    const char* what;
    const float* to;
    float limit;
    float angle;      // returned angle between
    float outAngle;   // angle left between the input and the result (half-angle units)
  } cases[] = {
      {"identical quaternions", id, 0.1f, 0.0f, 0.0f},
      {"within the limit", yaw90, 1.0f, 0.7853982f, 0.7853982f},
      {"beyond the limit", yaw90, 0.2f, 0.7853982f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float out[4];
    EXPECT_NEAR(Math_QuatRotateTowards(id, c.to, c.limit, out), c.angle, 1e-4f);
    EXPECT_NEAR(std::acos(std::fmin(1.0f, std::fabs(Math_Vec4Dot(id, out)))), c.outAngle, 1e-3f);
    EXPECT_NEAR(Math_Vec4Dot(out, out), 1.0f, 1e-4f);
  }
}

TEST(AgentAIMath, ApplyClampedKeepsTheRest) {
  struct Case {
    float d[3];
    float max;
    float point[3];
    float rest[3];
  } cases[] = {
      {{0.5f, 0, 0}, 1.0f, {0, 0, 0}, {0.5f, 0, 0}},  // too small to move
      {{4, 0, 0}, 1.0f, {1, 0, 0}, {3, 0, 0}},
      {{0, 3, 4}, 10.0f, {0, 3, 4}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    float p[3] = {0, 0, 0}, d[3] = {c.d[0], c.d[1], c.d[2]};
    Math_Vec3ApplyClamped(p, d, c.max);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[i], c.point[i], 1e-5f);
      EXPECT_NEAR(d[i], c.rest[i], 1e-5f);
    }
  }
}

TEST(AgentAIMath, TheMoveHistoryAveragesRecentMovesAndDropsAZigZag) {
  static AIState ai;
  std::memset(static_cast<void*>(&ai), 0, sizeof(ai));
  const float east[3] = {1, 0, 0};
  for (int32_t i = 0; i < 10; ++i) Agent_AIRecordMove(&ai, east);
  float avg[3];
  Agent_AIAverageMove(&ai, avg);
  EXPECT_GT(avg[0], 1.0f);
  EXPECT_FLOAT_EQ(avg[1], 0.0f);
  // The move before last, on the other side of the last move from the newest, takes the
  // newest's value (then the age scaling).
  std::memset(static_cast<void*>(&ai), 0, sizeof(ai));
  const float a[3] = {1, 0.5f, 0}, b[3] = {1, 0, 0}, c[3] = {1, -0.5f, 0};
  Agent_AIRecordMove(&ai, a);
  Agent_AIRecordMove(&ai, b);
  Agent_AIRecordMove(&ai, c);
  EXPECT_EQ(ai.agentAI.moveHistoryIndex, 3);
  EXPECT_NEAR(ai.agentAI.moveHistory[0][1], -0.5f * 8.0f / 9.0f, 1e-5f);
  // Moves on one side are kept.
  std::memset(static_cast<void*>(&ai), 0, sizeof(ai));
  Agent_AIRecordMove(&ai, a);
  Agent_AIRecordMove(&ai, b);
  Agent_AIRecordMove(&ai, a);
  EXPECT_GT(ai.agentAI.moveHistory[0][1], 0.0f);
}

TEST_F(AgentAI, TheTurnLimitGrowsNearTheCorner) {
  const float at[3] = {0, 0, 0};
  Spawn(at);
  AIPath& p = ai_->head.path;
  p.count = 3;
  p.traversalIndex = 0;
  p.lookIndex = 0;
  p.waypoints[0].pos[0] = 100.0f;
  const float near[3] = {100, 0, 0}, mid[3] = {40, 0, 0}, far[3] = {-100, 0, 0};
  EXPECT_NEAR(Agent_AITurnRate(ai_, near), static_cast<float>(M_PI), 1e-4f);
  EXPECT_NEAR(Agent_AITurnRate(ai_, mid), (14400.0f - 3600.0f) * static_cast<float>(M_PI) / 14400.0f, 1e-3f);
  EXPECT_FLOAT_EQ(Agent_AITurnRate(ai_, far), 0.17453f);
  p.lookIndex = 2;  // the lookahead has not reached the corner yet
  EXPECT_FLOAT_EQ(Agent_AITurnRate(ai_, near), 0.17453f);
}

TEST_F(AgentAI, ThePathStepTurnsByTheRateUnlessSharpBlockedOrNearTheGoal) {
  // The corridor runs along +x; the agent faces yaw before the step. A turn is smoothed by the
  // turn rate (half-angle 0.17453: 20 degrees an update) when a short walk that way is free.
  struct Case {
    const char* what;
    float startX;
    float yaw;
    bool wall;        // a wall 20 units to the agent's left
    float stepYaw;    // the direction the 3-unit step takes
  } cases[] = {
      {"a right-angle turn is smoothed", 0.0f, 90.0f, false, 70.0f},
      {"a turn beyond 110 degrees is taken at once", 0.0f, 135.0f, false, 0.0f},
      {"a wall across the smoothed direction keeps the path's", 0.0f, 90.0f, true, 0.0f},
      {"within 120 units of the goal the turn is taken at once", 350.0f, 90.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {c.startX, 0, 0};
    gentity* ent = Spawn(at);
    F().goalNode = 3;
    F().goalRadius = 16.0f;
    Frames(ent, 1);
    ASSERT_EQ(F().aiState, AGENT_AI_MOVE);
    Walls().clear();
    if (c.wall) Walls().push_back({{c.startX - 50.0f, 20.0f}, {c.startX + 50.0f, 30.0f}});
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    ent->world.angles[1] = c.yaw;
    const float before[2] = {ent->world.origin[0], ent->world.origin[1]};
    Frames(ent, 1);
    const float dx = ent->world.origin[0] - before[0], dy = ent->world.origin[1] - before[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 3.0f, 0.05f);
    EXPECT_NEAR(std::atan2(dy, dx) * 57.29578f, c.stepYaw, 0.5f);
    Walls().clear();
    Agent_ResetAll();
  }
}

TEST_F(AgentAI, AnAgentAheadOnThePathIsSteppedAround) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  F().goalNode = 3;
  F().goalRadius = 16.0f;
  Frames(ent, 1);
  ASSERT_EQ(F().aiState, AGENT_AI_MOVE);
  gentity* other = Agent_Alloc();
  ASSERT_NE(other, nullptr);
  const float ahead[3] = {60, 0, 0}, angles[3] = {0, 0, 0};
  Agent_Spawn(other, ahead, angles, nullptr, nullptr, NoEntityNumber);
  other->health = 100;
  // A teammate: not an enemy the agent would fight instead of passing.
  other->sentientRec->eTeam = ent->sentientRec->eTeam = 1;
  ai_ = Agent_GetAIState(ent);
  F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
  const float lookArea = ai_->head.path.lookArea;
  const float before[2] = {ent->world.origin[0], ent->world.origin[1]};
  Frames(ent, 1);
  EXPECT_EQ(F().blockingEntity, G_EntityNumber(other));
  const float dx = ent->world.origin[0] - before[0], dy = ent->world.origin[1] - before[1];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 3.0f, 0.05f);
  EXPECT_GT(std::fabs(dy), 0.5f);  // off the line towards the other agent
  EXPECT_GT(ai_->head.path.lookArea, lookArea);
}

TEST_F(AgentAI, TheBodyTurnsTowardsItsMotionByTheTurnRate) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  F().goalNode = 3;
  F().goalRadius = 16.0f;
  Frames(ent, 1);
  F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
  ent->world.angles[1] = 135.0f;  // too sharp to smooth: the step goes along +x
  Frames(ent, 1);
  // The facing follows the motion (+x) 20 degrees an update.
  EXPECT_NEAR(ent->world.angles[1], 115.0f, 0.5f);
  EXPECT_NEAR(ent->agentRec->ps.viewAngles[1], 115.0f, 0.5f);
  for (int32_t i = 0; i < 20; ++i) {
    F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    Frames(ent, 1);
  }
  EXPECT_NEAR(Math_AngleDiff180(ent->world.angles[1], 0.0f), 0.0f, 2.0f);  // settled along the corridor
}

TEST_F(AgentAI, EachPhysicsModeMovesTheAnimationStepItsOwnWay) {
  // The animation moves the root 5.013 units forward an update (50 ms: 100.26 units a second).
  // Falling from rest for one update drops 800 x 0.05^2 / 2 = 1 unit.
  struct Case {
    const char* what;
    int32_t physics;
    float startZ;
    bool frozen;
    float x;          // where the update leaves the agent
    float xWithin;
    float z;
    float velocityX;  // the velocity left, in whole units
  } cases[] = {
      {"gravity on the floor walks the whole step", AGENT_PHYS_GRAVITY, 0.0f, false, 5.013f, 0.01f, 0.0f, 100.0f},
      {"noclip moves straight through the air", AGENT_PHYS_NOCLIP, 50.0f, false, 5.013f, 0.01f, 50.0f, 100.0f},
      {"no gravity holds the height", AGENT_PHYS_NO_GRAVITY, 50.0f, false, 5.013f, 0.01f, 50.0f, 100.0f},
      // In the air the step only steers: acceleration 1.0 gains 5 units a second an update.
      {"gravity in the air falls and gathers speed slowly", AGENT_PHYS_GRAVITY, 50.0f, false, 0.25f, 0.05f, 49.0f,
       5.0f},
      {"just above the floor the air step first lifts 3 units", AGENT_PHYS_GRAVITY, 0.5f, false, 0.25f, 0.05f, 2.5f,
       5.0f},
      {"script control holds the step but gravity still pulls", AGENT_PHYS_GRAVITY, 50.0f, true, 0.0f, 0.001f, 49.0f,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {0, 0, c.startZ};
    gentity* ent = Spawn(at);
    Frames(ent, 1);
    Agent_AISetState(ent, AGENT_AI_SCRIPTED);  // the goal logic leaves a scripted agent's modes alone
    F().animMode = AGENT_ANIM_DELTAS;
    F().physicsMode = c.physics;
    ent->agentRec->ps.velocity[0] = ent->agentRec->ps.velocity[1] = ent->agentRec->ps.velocity[2] = 0.0f;
    if (c.frozen) ent->agentRec->ps.moveFlags |= MOVEF_FROZEN;
    Math_Vec3Copy(at, ent->world.origin);  // the move starts from the entity's origin
    S().rootDelta[0] = 5.013f;
    Frames(ent, 1);
    EXPECT_NEAR(ent->world.origin[0], c.x, c.xWithin);
    EXPECT_NEAR(ent->world.origin[1], 0.0f, 0.01f);
    EXPECT_NEAR(ent->world.origin[2], c.z, 0.05f);
    EXPECT_FLOAT_EQ(ent->agentRec->ps.velocity[0], c.velocityX);
    S().rootDelta[0] = 0.0f;
    Agent_ResetAll();
  }
}

TEST_F(AgentAI, AnimationStepsTurnWithTheReferenceAnglesOrTheWantedFacing) {
  // The animation moves the root 5 units along its own forward axis; the floor's material
  // (surface bits 0x200000) is kind 2.
  struct Case {
    const char* what;
    bool refSet;
    float refYaw;
    float x, y;
  } cases[] = {
      {"the wanted facing without reference angles", false, 180.0f, 0.0f, 5.0f},
      {"the reference angles when set", true, 180.0f, -5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {0, 0, 0};
    gentity* ent = Spawn(at);
    Frames(ent, 1);
    Agent_AISetState(ent, AGENT_AI_SCRIPTED);
    F().animMode = AGENT_ANIM_DELTAS;
    F().physicsMode = AGENT_PHYS_NOCLIP;
    F().orientMode = AGENT_ORIENT_ANGLE_ABS;
    Math_Vec3Set(F().desiredAngles, 0.0f, 90.0f, 0.0f);
    F().orientRefSet = c.refSet ? 1 : 0;
    Math_Vec3Set(F().orientRefAngles, 0.0f, c.refYaw, 0.0f);
    Math_Vec3Copy(at, ent->world.origin);
    F().surfaceType = 0;
    S().rootDelta[0] = 5.0f;
    Frames(ent, 1);
    EXPECT_NEAR(ent->world.origin[0], c.x, 0.01f);
    EXPECT_NEAR(ent->world.origin[1], c.y, 0.01f);
    EXPECT_EQ(F().surfaceType, 2);
    S().rootDelta[0] = 0.0f;
    Agent_ResetAll();
  }
}

TEST_F(AgentAI, AnAgentWalkingItsPathIntoAWindowBreaksItAtBreakGlassNodesOrWhileTraversing) {
  // A pane across the corridor short of the goal node.
  std::string text = kFloor;
  text.replace(text.find("entity classname worldspawn"), std::string::npos,
               "material glass 0x900000 0x10\nbox 240 -200 0 244 200 400 mat glass glass 1\n"
               "entity classname worldspawn\n");
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
  image_.reset();
  image_ = CMS_InstallImage(map);
  // The level hears which pane broke; its argument goes on the script stack.
  g_vm.top = g_stack;
  static std::vector<int32_t> broken;
  g_glassNotifyLevel = [](ScrStringId, int32_t argCount) {
    broken.push_back(g_vm.top->u.intValue);
    g_vm.top -= argCount;
  };
  struct Case {
    const char* what;
    uint32_t nodeFlags;
    bool traversing;  // a traversal script runs while the agent walks on
    bool breaks;
  } cases[] = {
      {"break-glass nodes: through the window to the goal", 0x40000, false, true},
      {"ordinary nodes: held at the pane", 0, false, false},
      {"a traversing agent breaks it at ordinary nodes", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GlassPieceState> states(1);
    GlassData data{};
    data.pieceStates = states.data();
    data.pieceCount = 1;
    G_LoadGlassData("agent_glass", &data);
    broken.clear();
    for (int32_t i = 0; i < 4; ++i) graph_->Node(i)->spawnflags = static_cast<int32_t>(c.nodeFlags);
    const float at[3] = {150, 0, 0};
    gentity* ent = Spawn(at);
    F().goalNode = 2;
    F().goalRadius = 8.0f;
    Frames(ent, 1);
    EXPECT_EQ(F().aiState, AGENT_AI_MOVE);
    if (c.traversing) {
      S().threadsRun = true;
      Agent_AISetState(ent, AGENT_AI_TRAVERSE);
    }
    const int32_t walking = F().aiState;
    for (int32_t i = 0; i < 80 && F().aiState == walking; ++i) {
      F().animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
      Frames(ent, 1);
    }
    S().threadsRun = false;
    if (c.breaks) {
      EXPECT_GE(G_GlassPieceState(0), GLASS_DESTROYED);
      EXPECT_EQ(broken, std::vector<int32_t>{0});
      EXPECT_GT(ent->world.origin[0], 260.0f);
    } else {
      EXPECT_EQ(G_GlassPieceState(0), GLASS_INTACT);
      EXPECT_TRUE(broken.empty());
      EXPECT_LT(ent->world.origin[0], 240.0f);
    }
    G_FreeGlass();
    Agent_ResetAll();
  }
  g_glassNotifyLevel = Scr_NotifyLevel;
}

TEST_F(AgentAI, EachFacingModeTurnsTheBodyToItsOwnTarget) {
  // The animation turns the root 10 degrees to the left an update and moves nothing; the turn
  // limit is mostly wide enough to reach the facing in one update.
  struct Case {
    const char* what;
    int32_t orient;
    float desiredYaw;  // before the update
    float turnRate;
    float yaw;         // after it
  } cases[] = {
      {"the enemy: its horizontal direction", AGENT_ORIENT_ENEMY, 0.0f, 3.0f, 90.0f},
      {"an absolute angle: turned on by the animation", AGENT_ORIENT_ANGLE_ABS, 30.0f, 3.0f, 40.0f},
      {"a relative angle: turned on by the animation", AGENT_ORIENT_ANGLE_REL, -30.0f, 3.0f, -20.0f},
      {"the motion: a still agent keeps the facing it wanted", AGENT_ORIENT_MOTION, 30.0f, 3.0f, 30.0f},
      // The body takes the animation's 10 degrees, then 20 more (half-angle 0.17453) towards 100.
      {"a far angle: the animation's turn and the limit", AGENT_ORIENT_ANGLE_ABS, 90.0f, 0.17453f, 30.0f},
  };
  const float tenLeft[3] = {0, 10, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {0, 0, 0}, there[3] = {0, 100, 0};
    gentity* ent = Spawn(at);
    gentity* enemy = Agent_Alloc();
    ASSERT_NE(enemy, nullptr);
    const float angles[3] = {0, 0, 0};
    Agent_Spawn(enemy, there, angles, nullptr, nullptr, NoEntityNumber);
    ai_ = Agent_GetAIState(ent);
    Frames(ent, 1);
    Agent_AISetState(ent, AGENT_AI_SCRIPTED);
    EntHandle_Set(&ent->sentientRec->targetEnt, enemy);
    enemy->world.origin[2] = 50.0f;  // higher: the facing stays level
    F().animMode = AGENT_ANIM_ANGLE_DELTA;
    F().orientMode = c.orient;
    F().turnRate = c.turnRate;
    F().desiredAngles[0] = F().desiredAngles[2] = 0.0f;
    F().desiredAngles[1] = c.desiredYaw;
    ent->world.angles[0] = ent->world.angles[1] = ent->world.angles[2] = 0.0f;
    Math_AnglesToQuat(c.orient == AGENT_ORIENT_MOTION || c.orient == AGENT_ORIENT_ENEMY ? angles : tenLeft,
                      S().rootRotation);
    Frames(ent, 1);
    EXPECT_NEAR(Math_AngleDiff180(ent->world.angles[1], c.yaw), 0.0f, 0.1f);
    EXPECT_NEAR(ent->world.angles[0], 0.0f, 0.1f);
    EXPECT_NEAR(Math_AngleDiff180(ent->agentRec->ps.viewAngles[1], c.yaw), 0.0f, 0.1f);
    S().rootRotation[0] = S().rootRotation[1] = S().rootRotation[2] = 0.0f, S().rootRotation[3] = 1.0f;
    Agent_ResetAll();
  }
}

TEST_F(AgentAI, AnAgentWithHindLegsPitchesToTheGroundBehindIt) {
  // A 10-unit step behind x = -20. The hind legs trace 30 units behind the origin: from
  // (-30, 0, 10) up to the origin the body leans by atan(10 / 30) = 18.43 degrees, nose down.
  std::string text = kFloor;
  text.replace(text.find("entity classname worldspawn"), std::string::npos,
               "box -200 -100 0 -20 100 10 mat concrete\nentity classname worldspawn\n");
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
  image_.reset();
  image_ = CMS_InstallImage(map);
  struct Case {
    const char* what;
    float x;
    float offset;
    bool oriented;
    float pitch;
  } cases[] = {
      {"higher ground behind", 0.0f, -30.0f, false, 18.43f},
      {"level ground behind", 200.0f, -30.0f, false, 0.0f},
      {"no hind legs", 0.0f, 0.0f, false, 0.0f},
      {"an oriented body keeps its own pitch", 0.0f, -30.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float at[3] = {c.x, 0, 0};
    gentity* ent = Spawn(at);
    Frames(ent, 1);
    Agent_AISetState(ent, AGENT_AI_SCRIPTED);
    F().animMode = AGENT_ANIM_DELTAS;
    F().physicsMode = AGENT_PHYS_GRAVITY;
    F().hindLegsTraceOffset = c.offset;
    F().oriented = c.oriented ? 1 : 0;
    Frames(ent, 2);
    // The trace stops its shape a hair above the ground it meets (under 0.3 degrees here).
    EXPECT_NEAR(ent->world.angles[0], c.pitch, 0.3f);
    EXPECT_NEAR(ent->agentRec->ps.viewAngles[0], c.pitch, 0.3f);
    EXPECT_FLOAT_EQ(ent->world.angles[2], 0.0f);
    Agent_ResetAll();
  }
}

TEST_F(AgentAI, AMoveThatRaisesAnEventStampsBothEventTimes) {
  const float at[3] = {0, 0, 80};
  gentity* ent = Spawn(at);
  Frames(ent, 1);
  Agent_AISetState(ent, AGENT_AI_SCRIPTED);
  F().physicsMode = AGENT_PHYS_GRAVITY;
  // The fall to the floor ends in a landing event.
  bool raised = false;
  for (int32_t i = 0; i < 40 && !raised; ++i) {
    ent->lastEventTime = ent->serverEventTime = 1;
    const int32_t sequence = ent->agentRec->ps.events.sequence;
    Frames(ent, 1);
    raised = ent->agentRec->ps.events.sequence != sequence;
    if (!raised) {
      EXPECT_EQ(ent->lastEventTime, 1);
      EXPECT_EQ(ent->serverEventTime, 1);
    }
  }
  ASSERT_TRUE(raised);
  EXPECT_EQ(ent->lastEventTime, level.time);
  EXPECT_EQ(ent->serverEventTime, level.time);
}

}  // namespace

namespace {

ScrValue Num(float f) { return Scr_MakeFloat(f); }
ScrValue Int(int32_t i) { return Scr_MakeInt(i); }
ScrValue Text(const char* t) { return Scr_MakeString(ScrStr_FromText(t, 1)); }

TEST_F(AgentAI, TheDriverFieldsStoreAndReadBackAsTheirTypesSay) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Agent* a = ent->agentRec;
  struct Case {
    int32_t row;
    ScrValue value;
    ScrValue expected;
  } cases[] = {
      {5, Num(70000.0f), Num(4464.0f)},  // the low 16 bits of the whole part
      {5, Num(99.9f), Num(99.0f)},
      {4, Int(250), Num(250.0f)},
      {6, Int(5), Int(1)},
      {9, Int(1), Int(1)},
      {10, Int(7), Int(1)},
      {11, Int(3), Num(3.0f)},
      {18, Num(12.5f), Num(12.5f)},
      {17, Int(1), Int(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const uint32_t errors = Scr_GetScriptErrorCount();
    Agent_WriteField(a, c.row, &c.value);
    ScrValue out;
    Agent_ReadField(a, c.row, &out);
    EXPECT_EQ(Scr_GetScriptErrorCount(), errors);
    ASSERT_EQ(out.type, c.expected.type);
    if (out.type == SCR_FLOAT) {
      EXPECT_FLOAT_EQ(out.u.floatValue, c.expected.u.floatValue);
    } else {
      EXPECT_EQ(out.u.intValue, c.expected.u.intValue);
    }
  }
  EXPECT_EQ(F().allowFlags, 0x9);
  EXPECT_EQ(F().sharpTurnDist, 99);
}

TEST_F(AgentAI, FieldDefaultsAndReadOnlyFields) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Agent* a = ent->agentRec;
  ScrValue out;
  Agent_ReadField(a, 17, &out);  // "ignoreclosefoliage": cleared with the rest of the driver
  EXPECT_EQ(out.type, SCR_INTEGER);
  EXPECT_EQ(out.u.intValue, 0);
  Agent_ReadField(a, 19, &out);  // "surfacetype" before any move
  EXPECT_EQ(out.type, SCR_UNDEFINED);
  Agent_ReadField(a, 0, &out);  // a name never set
  EXPECT_EQ(out.type, SCR_UNDEFINED);
  for (int32_t row : {15, 19}) {
    const uint32_t errors = Scr_GetScriptErrorCount();
    const ScrValue v = Int(1);
    Agent_WriteField(a, row, &v);
    EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1) << row;
  }
  EXPECT_EQ(F().inSolid, 0);
}

TEST_F(AgentAI, HealthAndTeamFieldsOfEveryAgent) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Agent* a = ent->agentRec;
  PS_SetWord(&a->ps, PS_HEALTH_OFFSET, 100);
  const ScrValue zero = Int(0);
  Agent_WriteField(a, 2, &zero);
  EXPECT_EQ(a->maxHealth, 1);
  EXPECT_EQ(PS_Word(&a->ps, PS_HEALTH_OFFSET), 1);
  EXPECT_EQ(ent->health, 1);
  const ScrValue axis = Text("axis");
  Agent_WriteField(a, 1, &axis);
  EXPECT_EQ(a->state.team, 1);
  ScrValue out;
  Agent_ReadField(a, 1, &out);
  ASSERT_EQ(out.type, SCR_STRING);
  EXPECT_STREQ(ScrStr_ToText(out.u.stringValue), "axis");
  const uint32_t errors = Scr_GetScriptErrorCount();
  const ScrValue bogus = Text("blue");
  Agent_WriteField(a, 1, &bogus);
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);
  EXPECT_EQ(a->state.team, 1);
}

TEST_F(AgentAI, ABotBrainAgentIgnoresTheDriverFields) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  Agent_UseBotBrain(ent);
  Agent* a = ent->agentRec;
  const uint32_t errors = Scr_GetScriptErrorCount();
  const ScrValue v = Int(1);
  Agent_WriteField(a, 6, &v);
  ScrValue out;
  Agent_ReadField(a, 6, &out);
  EXPECT_EQ(out.type, SCR_UNDEFINED);
  Agent_ReadField(a, 3, &out);
  EXPECT_EQ(out.type, SCR_UNDEFINED);
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors);
  // The fields of every agent still work.
  Agent_ReadField(a, 2, &out);
  EXPECT_EQ(out.type, SCR_INTEGER);
}

TEST_F(AgentAI, ThePathCostsReachTheSearch) {
  const float at[3] = {0, 0, 0};
  gentity* ent = Spawn(at);
  float scales[4];
  Agent_GetPathCostScales(G_EntityNumber(ent), scales);
  EXPECT_FLOAT_EQ(scales[0], 0.9f);  // jump
  EXPECT_FLOAT_EQ(scales[1], 1.0f);  // run
  EXPECT_FLOAT_EQ(scales[3], 2.0f);  // jump pair
  F().runCost = 3.0f;
  Agent_GetPathCostScales(G_EntityNumber(ent), scales);
  EXPECT_FLOAT_EQ(scales[1], 3.0f);
  Agent_GetPathCostScales(3, scales);  // not an agent
  EXPECT_FLOAT_EQ(scales[1], 1.0f);
}

}  // namespace
