// Agents: the per-map limit, allocation and spawn, commands through the player movement,
// death and reset, footstep events and damage feedback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/agent_life.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai/bots/bot_view.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/world/g_weapon_fire.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/movement/bg_pmove.h"
#include "ai_nav/path_data_builder.h"
#include "common/error_trap.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "anim/dobj.h"
#include "database/assets/models.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_script_field_services.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "ai/bots/agent_services.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_services.h"

namespace {

constexpr const char* kFloor = R"(
name maps/mp/agents.d3dbsp
world -4096 -4096 -128 4096 4096 512
material concrete 0x200000 1
box -4096 -4096 -128 4096 4096 0 mat concrete
entity classname worldspawn
)";

class Agents : public BotFixture {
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
    // Empty player animation data: entity states pack no animations.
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
  }
  void TearDown() override {
    level.maxAgents = AGENT_COUNT;
    Agent_ResetAll();
    level.agents = nullptr;
    BG_SetContext(nullptr);
    BotFixture::TearDown();
    image_.reset();
  }

  CmsImageHandle image_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  TextTable difficulty_{"mp/botDifficultyTable.csv",
                        "reactionTime,200,200,200,200\nyawSpeed,20,20,20,20\npitchSpeed,20,20,20,20\n"};

  gentity* Spawned(const float* origin, int32_t team) {
    gentity* ent = Agent_Alloc();
    EXPECT_NE(ent, nullptr);
    const float angles[3] = {0, 0, 0};
    Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
    Sentient_SetTeam(ent->sentientRec, team);
    return ent;
  }
};

TEST_F(Agents, TheMapLimitComesFromTheGameTypeOrTheDefaultSetting) {
  struct Case {
    const char* gameType;  // nullptr: not defined
    const char* fallback;
    int32_t expected;
  } cases[] = {
      {"30", nullptr, 24}, {"-1", nullptr, 24}, {"256", nullptr, 0}, {"7", "3", 7},
      {"", "5", 5},        {nullptr, "12", 12}, {nullptr, nullptr, 0}, {"  +4x", nullptr, 4},
  };
  for (const Case& c : cases) {
    ResetAll();
    Dvar_DefineString("g_gametype", "war", 0, "");
    if (c.gameType) Dvar_DefineString("scr_war_maxagents", c.gameType, 0, "");
    if (c.fallback) Dvar_DefineString("scr_default_maxagents", c.fallback, 0, "");
    EXPECT_EQ(Agent_GetMaxAgents(), c.expected) << (c.gameType ? c.gameType : "-") << " / " << (c.fallback ? c.fallback : "-");
  }
}

TEST_F(Agents, AllocationStopsAtTheLimitAndSlotsMapToTheirEntities) {
  for (int32_t i = 0; i < 3; ++i) {
    gentity* ent = Agent_Alloc();
    ASSERT_NE(ent, nullptr);
    EXPECT_EQ(ent, &g_entities[18 + i]);
    EXPECT_EQ(ent->agentRec, &g_agents[i]);
    EXPECT_EQ(g_agentSlots[i].entityNumber, 18 + i);
    ASSERT_NE(ent->sentientRec, nullptr);
    EXPECT_EQ(ent->agentRec->controlFlags, 0u);  // allocated, not spawned
    EXPECT_TRUE(Agent_IsBotBrainAgentNum(18 + i));
    EXPECT_EQ(Bot_GetAIState(ent)->head.entity, ent);
  }
  EXPECT_EQ(Agent_Alloc(), nullptr);
  // The limit is never read past the 24 records, whatever the level holds.
  level.maxAgents = 200;
  EXPECT_EQ(Agent_MaxAgents(), AGENT_COUNT);
  level.maxAgents = -3;
  EXPECT_EQ(Agent_MaxAgents(), 0);
  EXPECT_EQ(Agent_Alloc(), nullptr);
}

TEST_F(Agents, NoFreeSentientIsADropError) {
  while (Sentient_Alloc(SENTIENT_CLIENT_LIKE)) {
  }
  EXPECT_TRUE(QzTest_Unwound([] { Agent_Alloc(); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "SV_AgentSentientInit(): Couldn't allocate sentient\n");
}

TEST_F(Agents, SpawnUnderTheBotBrainAndRespawnKeepsWhatItShould) {
  level.maxAgents = 12;
  Agent_ResetAll();
  gentity* ent = nullptr;
  for (int32_t i = 0; i < 11; ++i) ent = Agent_Alloc();
  ASSERT_EQ(ent, &g_entities[28]);
  const float origin[3] = {100, 200, 0};
  const float angles[3] = {0, 90, 0};
  g_entities[3].isLive = 1;
  g_entities[3].entityState.entityNum = 3;
  Agent_Spawn(ent, origin, angles, nullptr, nullptr, 3);
  Agent* a = ent->agentRec;
  Sentient* s = ent->sentientRec;
  EXPECT_STREQ(a->displayName, "agent1");  // 7 bytes: slot 10 reads as slot 1 does
  EXPECT_EQ(a->controlFlags, AGENT_ACTIVE);
  EXPECT_EQ(ent->entityState.kind, ET_AGENT);
  EXPECT_EQ(ent->world.contents, 0x2000000);
  EXPECT_EQ(ent->moveClipMask, 0x2814011);
  EXPECT_EQ(G_AgentEntityOwner(ent), 3);
  EXPECT_FLOAT_EQ(a->ps.position[0], 100.0f);
  EXPECT_FLOAT_EQ(a->ps.viewAngles[1], 90.0f);
  EXPECT_EQ(Bot_GetAIState(ent)->agentAIMark, 0);
  const int32_t spawnCount = PS_Word(&a->ps, PS_SPAWN_COUNT_OFFSET);
  const uint32_t respawnBit = a->ps.entityFlags & EF_TELEPORT;
  a->lastCmdTime = 9876;
  a->state.name = 5;

  Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
  EXPECT_EQ(ent->sentientRec, s);
  EXPECT_EQ(a->lastCmdTime, 9876);
  EXPECT_EQ(a->state.name, 5);
  EXPECT_EQ(PS_Word(&a->ps, PS_SPAWN_COUNT_OFFSET), spawnCount + 1);
  EXPECT_NE(a->ps.entityFlags & EF_TELEPORT, respawnBit);
  EXPECT_EQ(G_AgentEntityOwner(ent), NoEntityNumber);
}

// An agent spawned with an owner carries the owner's number in the word the world's traces
// read: the owner's traces pass through it, anyone else's stop at it; a respawn without an
// owner clears it.
TEST_F(Agents, TheOwnerTracesThroughTheAgentItOwnsAndNobodyElseDoes) {
  for (int32_t n : {3, 4}) {
    g_entities[n].isLive = 1;
    g_entities[n].entityState.entityNum = n;
  }
  gentity* ent = Agent_Alloc();
  ASSERT_NE(ent, nullptr);
  const float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  const float from[3] = {-100, 0, 30}, to[3] = {100, 0, 30};
  const Bounds point{};
  auto clearFor = [&](int32_t shooter) {
    return SV_TraceClearWithEntities(from, to, &point, shooter, NoEntityNumber, 0x2000000, 0, nullptr, false);
  };
  Agent_Spawn(ent, origin, angles, nullptr, nullptr, 3);
  EXPECT_EQ(clearFor(3), 1) << "the owner";
  EXPECT_EQ(clearFor(4), 0) << "another player";
  Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
  EXPECT_EQ(clearFor(3), 0) << "no owner any more";
}

// Script gives an agent its health before spawning it; the spawn keeps it, and an agent given
// none spawns with 100.
TEST_F(Agents, TheAgentHealthSetBeforeTheSpawnIsTheHealthItSpawnsWith) {
  struct Case {
    int32_t given;  // 0: none given
    int32_t health;
  } cases[] = {{0, 100}, {150, 150}, {30, 30}};
  for (const Case& c : cases) {
    gentity* ent = Agent_Alloc();
    ASSERT_NE(ent, nullptr);
    if (c.given) {
      const ScrValue v = Scr_MakeInt(c.given);
      Agent_WriteField(ent->agentRec, 2, &v);
    }
    const float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
    EXPECT_EQ(ent->health, c.health) << c.given;
    EXPECT_EQ(ent->maxHealth, c.health) << c.given;
    // A respawn keeps it too.
    Agent_Spawn(ent, origin, angles, nullptr, nullptr, NoEntityNumber);
    EXPECT_EQ(ent->health, c.health) << c.given;
  }
}

// Script's "agentteam" gives the agent its team in both of its records: its own, which the
// field reads back, and its character record, where the players' code reads every
// character's team. An unknown team changes neither.
TEST_F(Agents, TheAgentTeamReachesTheCharacterRecord) {
  gentity* ent = Agent_Alloc();
  ASSERT_NE(ent, nullptr);
  const int32_t n = G_EntityNumber(ent);
  struct Case {
    const char* text;
    int32_t team;
  } cases[] = {{"axis", 1}, {"allies", 2}, {"spectator", 3}, {"none", 0}, {"allies", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScrValue v = Scr_MakeString(ScrStr_FromText(c.text, 0));
    Agent_WriteField(ent->agentRec, 1, &v);
    EXPECT_EQ(ent->agentRec->state.team, c.team);
    EXPECT_EQ(g_clientAnimInfo[n].team, c.team);
    ScrValue out{};
    Agent_ReadField(ent->agentRec, 1, &out);
    ASSERT_EQ(out.type, SCR_STRING);
    EXPECT_STREQ(ScrStr_ToText(out.u.stringValue), c.text);
  }
  const ScrValue bad = Scr_MakeString(ScrStr_FromText("marines", 0));
  QzTest_Unwound([&] { Agent_WriteField(ent->agentRec, 1, &bad); });  // a script error
  EXPECT_EQ(ent->agentRec->state.team, 2);
  EXPECT_EQ(g_clientAnimInfo[n].team, 2);
  // A respawn starts the character record afresh: spectator, its own entity number.
  const float zero[3] = {0, 0, 0};
  Agent_Spawn(ent, zero, zero, nullptr, nullptr, NoEntityNumber);
  EXPECT_EQ(g_clientAnimInfo[n].team, 3);
  EXPECT_EQ(g_clientAnimInfo[n].entityNumber, n);
  EXPECT_EQ(g_clientAnimInfo[n].inUse, 1);
}

// An agent record that does not sit in its entity's slot refuses a new name or team with a
// script error and keeps what it had; the team's text is read before the refusal.
TEST_F(Agents, AnAgentRecordOutOfItsSlotRefusesANameAndATeam) {
  gentity* ent = Agent_Alloc();
  ASSERT_NE(ent, nullptr);
  const int32_t n = G_EntityNumber(ent);
  const ScrValue allies = Scr_MakeString(ScrStr_FromText("allies", 0));
  Agent_WriteField(ent->agentRec, 1, &allies);
  ASSERT_EQ(ent->agentRec->state.team, 2);
  ent->agentRec->state.entityNumber = n + 1;  // the record no longer matches its entity
  const ScrValue axis = Scr_MakeString(ScrStr_FromText("axis", 0));
  const uint32_t errors = Scr_GetScriptErrorCount();
  QzTest_Unwound([&] { Agent_WriteField(ent->agentRec, 1, &axis); });
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);
  EXPECT_EQ(ent->agentRec->state.team, 2);
  EXPECT_EQ(g_clientAnimInfo[n].team, 2);
  EXPECT_NE(g_clientAnimInfo[n + 1].team, 1);
  const ScrValue none = Scr_MakeUndefined();
  ent->agentRec->state.name = 5;
  QzTest_Unwound([&] { Agent_WriteField(ent->agentRec, 0, &none); });
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 2);
  EXPECT_EQ(ent->agentRec->state.name, 5);
  ent->agentRec->state.entityNumber = n;
}

TEST_F(Agents, AnUnknownAnimationClassIsADropError) {
  gentity* ent = Agent_Alloc();
  const float zero[3] = {0, 0, 0};
  EXPECT_TRUE(QzTest_Unwound([&] { Agent_Spawn(ent, zero, zero, "no_such_class", nullptr, NoEntityNumber); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "Trying to spawn agent with unknown animation class no_such_class\n");
}

TEST_F(Agents, CommandsFromStaleAndFutureTimesArePulledIntoRange) {
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 1);
  Agent* a = ent->agentRec;
  struct Case {
    int32_t cmdTime;
    int32_t slotKeeps;
    int32_t agentCmd;
    int32_t lastCmdTime;
    int32_t moved;  // the command time the move ran to
  } cases[] = {
      {level.time - 5000, level.time - 5000, level.time - 1000, -1, level.time - 1000},
      {level.time - 40, level.time - 40, level.time - 40, -1, level.time - 40},
      {level.time + 100, level.time + 100, level.time + 100, level.time + 100, level.time},
  };
  for (const Case& c : cases) {
    a->lastCmdTime = 0;
    a->ps.lastCommandTime = level.time - 6000;
    UserCmd cmd{};
    cmd.time = c.cmdTime;
    Agent_ApplyUsercmd(0, &cmd);
    EXPECT_EQ(g_agentSlots[0].cmd.time, c.slotKeeps) << c.cmdTime;
    EXPECT_EQ(a->cmd.time, c.agentCmd) << c.cmdTime;
    EXPECT_EQ(a->lastCmdTime, c.lastCmdTime < 0 ? c.agentCmd : c.lastCmdTime) << c.cmdTime;
    EXPECT_EQ(a->ps.lastCommandTime, c.moved) << c.cmdTime;
  }
}

// The prone body's two pitches go into every move from the entity's two angle words and come
// back into them and into the character record: a standing agent's leftover pitches are gone.
TEST_F(Agents, TheMoveTakesAndReturnsTheBodyPitchesOfTheEntity) {
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 1);
  Agent* a = ent->agentRec;
  const float stale = 12.0f;
  std::memcpy(BG_EntityWord(&ent->entityState, 23), &stale, sizeof(stale));
  std::memcpy(BG_EntityWord(&ent->entityState, 24), &stale, sizeof(stale));
  ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent));
  ASSERT_NE(ci, nullptr);
  ci->proneTorsoPitch = ci->proneWaistPitch = stale;
  a->ps.lastCommandTime = level.time - 50;
  UserCmd cmd{};
  cmd.time = level.time;
  Agent_ApplyUsercmd(0, &cmd);
  float upper = -1.0f, lower = -1.0f;
  std::memcpy(&upper, BG_EntityWord(&ent->entityState, 23), sizeof(upper));
  std::memcpy(&lower, BG_EntityWord(&ent->entityState, 24), sizeof(lower));
  EXPECT_EQ(upper, 0.0f);
  EXPECT_EQ(lower, 0.0f);
  EXPECT_EQ(ci->proneTorsoPitch, 0.0f);
  EXPECT_EQ(ci->proneWaistPitch, 0.0f);
}

TEST_F(Agents, DeathKeepsTheSlotAndResetFreesIt) {
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 2);
  Sentient* s = ent->sentientRec;
  // A teammate bot listening for deaths hears of it.
  gentity* mate = Client(3, 2, CLIENT_BOT, origin);
  AIEvent_AddListener(3, 7);
  ent->health = 0;
  Agent_OnDeath(ent);
  EXPECT_EQ(ent->agentRec->controlFlags, AGENT_DEAD);
  EXPECT_EQ(ent->entityState.kind, ET_INVISIBLE);
  EXPECT_EQ(ent->world.contents, 0);
  EXPECT_EQ(ent->sentientRec, s);
  EXPECT_EQ(g_agentSlots[0].entityNumber, 18);
  (void)mate;
  // Its end of frame keeps it invisible and not solid.
  Agent_EndFrame(ent);
  EXPECT_EQ(ent->entityState.kind, ET_INVISIBLE);
  EXPECT_EQ(ent->world.contents, 0);
  EXPECT_EQ(ent->handlerRow, 23);

  Agent_ResetAll();
  EXPECT_EQ(g_agentSlots[0].entityNumber, NoEntityNumber);
  EXPECT_EQ(ent->agentRec->controlFlags, 0u);
}

// What an agent's end of frame asks of the body-model services: the body by name, the
// attachments found by name, the weapon in its hands; no instance is made.
struct ModelRequests {
  std::vector<std::string> bodies, found;
  std::vector<uint32_t> hands;
} g_modelRequests;

int32_t RecordBody(const EntityState*, const ClientAnimInfo* ci, DObjModelEntry* out, int32_t) {
  static XModel body{};
  g_modelRequests.bodies.push_back(ci->modelName);
  out[0] = {&body, 0, 0};
  return 1;
}
XModel* RecordFind(const char* name) {
  g_modelRequests.found.push_back(name);
  return nullptr;
}
int32_t RecordWeapons(uint32_t hands, uint32_t, uint32_t, DObjModelEntry*, int32_t count, int32_t, int32_t*,
                      int32_t*) {
  g_modelRequests.hands.push_back(hands);
  return count;
}
DObj* NoInstance(int32_t, int32_t, const DObjModelEntry*, int32_t) { return nullptr; }

TEST_F(Agents, TheEndOfFrameBuildsTheBodyFromItsModelAttachmentsAndWeapon) {
  SV_InitConfigstrings();
  SV_SetConfigstring(CS_FAMILY_MODEL + 5, "body_soldier");
  SV_SetConfigstring(CS_FAMILY_MODEL + 6, "body_officer");
  SV_SetConfigstring(CS_FAMILY_MODEL + 7, "head_helmet");
  context_->models = {&RecordBody, nullptr, &RecordFind, &RecordWeapons, &NoInstance};
  g_modelRequests = {};
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 2);
  const int32_t n = G_EntityNumber(ent);
  struct Step {
    uint16_t model, attached;
    uint32_t weapon;
    const char* body;
    const char* found;  // the attachment looked up, "" none
  } steps[] = {
      {5, 0, 3, "body_soldier", ""},
      {5, 7, 3, "body_soldier", "head_helmet"},
      {6, 7, 4, "body_officer", "head_helmet"},
  };
  for (const Step& st : steps) {
    g_modelRequests = {};
    ent->model = st.model;
    ent->attachModels[0] = st.attached;
    ScrStr_SetField(&ent->attachTags[0], st.attached ? ScrStr_FromText("j_head", 0) : 0);
    ent->agentRec->ps.currentWeapon = st.weapon;
    Agent_EndFrame(ent);
    const ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
    ASSERT_NE(ci, nullptr);
    EXPECT_STREQ(ci->modelName, st.body);
    EXPECT_EQ(g_modelRequests.bodies, std::vector<std::string>{st.body}) << st.body;
    EXPECT_EQ(g_modelRequests.hands, std::vector<uint32_t>{st.weapon}) << st.body;
    EXPECT_EQ(ci->partModels[0].present, st.attached ? 1 : 0);
    EXPECT_STREQ(ci->partModels[0].modelName, st.found);
    EXPECT_STREQ(ci->partModels[0].tagName, st.attached ? "j_head" : "");
    EXPECT_EQ(g_modelRequests.found, st.found[0] ? std::vector<std::string>{st.found} : std::vector<std::string>{});
  }
  // An agent that is not active shows nothing and asks for no body.
  g_modelRequests = {};
  ent->agentRec->controlFlags &= ~AGENT_ACTIVE;
  Agent_EndFrame(ent);
  EXPECT_TRUE(g_modelRequests.bodies.empty());
  ScrStr_SetField(&ent->attachTags[0], 0);
  ent->attachModels[0] = 0;
  context_->models = {};
  SV_ClearConfigstrings();
}

TEST_F(Agents, AnActiveAgentShowsItsTeamsRadar) {
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 2);
  ASSERT_TRUE(ent->agentRec->controlFlags & AGENT_ACTIVE);
  level.teamHasRadar[2] = 1;
  level.teamRadarBlocked[1] = 1;  // the other team's
  level.teamRadarStrength[2] = 7;
  PlayerState* ps = &ent->agentRec->ps;
  PS_SetWord(ps, PS_RADAR_MODE_OFFSET, 1);
  Agent_EndFrame(ent);
  EXPECT_EQ(PS_Word(ps, PS_HAS_RADAR_OFFSET), 1);
  EXPECT_EQ(PS_Word(ps, PS_RADAR_BLOCKED_OFFSET), 0);
  EXPECT_EQ(PS_Word(ps, PS_RADAR_STRENGTH_OFFSET), 7);
  EXPECT_EQ(PS_Word(ps, PS_RADAR_MODE_OFFSET), 0);
  // Its team's radar going away takes it from the agent too.
  level.teamHasRadar[2] = 0;
  level.teamRadarStrength[2] = 0;
  Agent_EndFrame(ent);
  EXPECT_EQ(PS_Word(ps, PS_HAS_RADAR_OFFSET), 0);
  EXPECT_EQ(PS_Word(ps, PS_RADAR_STRENGTH_OFFSET), 0);
  level.teamRadarBlocked[1] = 0;
}

TEST_F(Agents, FootstepsReachTheEnemiesTheTeamAndModeAllow) {
  const float origin[3] = {0, 0, 0};
  const float near[3] = {100, 0, 0};
  gentity* agent = Spawned(origin, 1);
  gentity* enemy = Client(2, 2, CLIENT_BOT, near);
  gentity* mate = Client(3, 1, CLIENT_BOT, near);
  AIEvent_AddListener(2, 2);
  AIEvent_AddListener(3, 2);
  struct Case {
    int32_t team;
    int32_t ffa;
    int32_t event;
    bool enemyHears;
    bool mateHears;
  } cases[] = {
      {1, 0, EV_FOOTSTEP_RUN, true, false},
      {1, 0, EV_FOOTSTEP_PRONE, false, false},
      {3, 0, EV_FOOTSTEP_RUN, false, false},
      {1, 1, EV_FOOTSTEP_RUN, true, true},
      {1, 0, EV_LANDING_FIRST0 + 4, true, false},
  };
  for (const Case& c : cases) {
    Sentient_SetTeam(agent->sentientRec, c.team);
    aiTeamModeFFA = c.ffa;
    for (gentity* e : {enemy, mate}) std::memset(Bot_GetAIState(e)->head.sentientInfo, 0, sizeof(SentientInfo) * SENTIENT_COUNT);
    Agent_HandleEvent(agent, &agent->agentRec->ps, c.event, 0, level.time);
    const int32_t idx = Sentient_GetIndex(agent->sentientRec);
    EXPECT_EQ(Bot_GetAIState(enemy)->head.sentientInfo[idx].lastNoticeTime != 0, c.enemyHears) << c.event << "/" << c.team;
    EXPECT_EQ(Bot_GetAIState(mate)->head.sentientInfo[idx].lastNoticeTime != 0, c.mateHears) << c.event << "/" << c.team;
  }
}

// A move's events are handled from the old sequence on, at most the last four (the ring's
// size), across the wrap of the sequence at 256. Only ring slot 2 holds an event here (a
// footstep that the enemy hears).
TEST_F(Agents, AMoveHandlesAtMostItsLastFourEventsAcrossTheWrap) {
  const float origin[3] = {0, 0, 0}, near[3] = {100, 0, 0};
  gentity* agent = Spawned(origin, 1);
  gentity* enemy = Client(2, 2, CLIENT_BOT, near);
  AIEvent_AddListener(2, 2);
  PlayerState& ps = agent->agentRec->ps;
  struct Case {
    int32_t old, now;
    bool heard;
  } cases[] = {
      {0, 6, true},     // six new: the last four are 2..5, slot 2 among them
      {3, 6, false},    // three new: 3..5
      {254, 1, true},   // 254, 255, 0: slot 2 holds 254
      {255, 1, false},  // 255, 0
  };
  const int32_t idx = Sentient_GetIndex(agent->sentientRec);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.old) + " to " + std::to_string(c.now));
    std::memset(&ps.events.events, 0, sizeof(ps.events.events));
    ps.events.events[2].event = EV_FOOTSTEP_RUN;
    ps.events.sequence = c.now;
    std::memset(Bot_GetAIState(enemy)->head.sentientInfo, 0, sizeof(SentientInfo) * SENTIENT_COUNT);
    Agent_ProcessEvents(agent, c.old);
    EXPECT_EQ(Bot_GetAIState(enemy)->head.sentientInfo[idx].lastNoticeTime != 0, c.heard);
  }
}

TEST_F(Agents, DamageFeedbackRaisesTheBlendAndKicks) {
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 1);
  Agent* a = ent->agentRec;
  a->maxHealth = 100;
  a->healthDamage = 30;
  a->damageNoDir = 1;
  PS_SetWord(&a->ps, PS_DAMAGE_BLEND_OFFSET, 10);
  Agent_DamageFeedback(ent);
  EXPECT_EQ(PS_Word(&a->ps, PS_DAMAGE_BLEND_OFFSET), 70);
  EXPECT_EQ(PS_Word(&a->ps, PS_DAMAGE_COUNT_OFFSET), 30);
  EXPECT_FLOAT_EQ(a->rollKick, -6.0f);
  EXPECT_EQ(a->ps.lastDamageYaw, 255);  // the byte the hit reaction turns by
  EXPECT_EQ(a->healthDamage, 0);
  EXPECT_EQ(a->damageNoDir, 0);
  // Nothing more without new damage.
  Agent_DamageFeedback(ent);
  EXPECT_EQ(PS_Word(&a->ps, PS_DAMAGE_BLEND_OFFSET), 70);
  // Damage along +y: a quarter turn.
  a->healthDamage = 30;
  a->damageDir[0] = 0.0f;
  a->damageDir[1] = 1.0f;
  a->damageDir[2] = 0.0f;
  Agent_DamageFeedback(ent);
  EXPECT_EQ(a->ps.lastDamageYaw, 64);
}

TEST_F(Agents, RememberedEntitiesReuseStaleSlots) {
  gentity* ent = Agent_Alloc();
  Agent* a = ent->agentRec;
  a->rememberedEntities[0] = a->rememberedEntities[1] = NoEntityNumber;
  EXPECT_TRUE(Agent_RememberEntity(ent, 100));
  EXPECT_EQ(a->rememberedEntities[0], 100);  // the lower free slot wins
  g_entities[100].isLive = 1;
  g_entities[101].isLive = 1;
  EXPECT_TRUE(Agent_RememberEntity(ent, 101));
  EXPECT_TRUE(Agent_RememberEntity(ent, 100));  // already held
  g_entities[102].isLive = 1;
  EXPECT_FALSE(Agent_RememberEntity(ent, 102));
  g_entities[101].isLive = 0;
  EXPECT_TRUE(Agent_RememberEntity(ent, 102));
  EXPECT_TRUE(Agent_IsRememberedEntity(ent, 102));
  Agent_ClearRememberedEntity(ent, 102);
  EXPECT_FALSE(Agent_IsRememberedEntity(ent, 102));
}

TEST_F(Agents, UseCanBeEnabledForTwoLiveEntitiesAtATime) {
  gentity* ent = Agent_Alloc();
  ent->agentRec->rememberedEntities[0] = ent->agentRec->rememberedEntities[1] = NoEntityNumber;
  for (int32_t n : {200, 201, 202}) g_entities[n].isLive = 1;
  EXPECT_TRUE(Agent_EnableEntityUse(ent, 200));
  EXPECT_TRUE(Agent_EnableEntityUse(ent, 201));
  EXPECT_TRUE(Agent_IsRememberedEntity(ent, 201));
  // No room while both are still in use: the script method reports this as an error.
  EXPECT_FALSE(Agent_EnableEntityUse(ent, 202));
  EXPECT_FALSE(Agent_IsRememberedEntity(ent, 202));
  Agent_ClearRememberedEntity(ent, 200);
  EXPECT_TRUE(Agent_EnableEntityUse(ent, 202));
  for (int32_t n : {200, 201, 202}) g_entities[n].isLive = 0;
}

// The server frame's agent step: a bot-brain agent with an enemy bot in view turns to it.
bool OpenNodeTrace(const float*, const float*, const Bounds*, int32_t) { return false; }
bool OpenSight(const float*, const float*, int32_t, int32_t, int32_t) { return false; }

TEST_F(Agents, ABotBrainAgentTurnsTowardItsEnemyInView) {
  PathDataBuilder graph("node 1 0 0 0\nnode 1 200 0 0\nlink2 0 1\n");
  PathNode_SetTraceFunction(OpenNodeTrace);
  AI_SetSightTrace(OpenSight);
  graph.StartLevel();
  const float origin[3] = {0, 0, 0};
  gentity* agent = Spawned(origin, 1);
  agent->health = 100;
  // The enemy bot stands 30 degrees to the agent's left, inside its field of view.
  const float there[3] = {600.0f * std::cos(0.5235988f), 600.0f * std::sin(0.5235988f), 0};
  gentity* enemy = Client(2, 2, CLIENT_BOT, there);
  AIState* ai = Bot_GetAIState(agent);
  ASSERT_NE(ai, nullptr);
  Sentient_SetEnemy(agent->sentientRec, enemy, false);
  SentientInfo* info = AI_GetSentientInfo(ai, enemy->sentientRec);
  info->visible = 1;
  info->visibleSinceTime = level.time - 5000;
  info->lastVisibleTime = info->lastSightingTime = info->lastNoticeTime = level.time;
  ai->brain.botSentientInfo[Sentient_GetIndex(enemy->sentientRec)].visibleSinceTime = level.time - 5000;
  const float before = agent->agentRec->ps.viewAngles[1];
  for (int32_t frame = 0; frame < 40; ++frame) {
    level.time += 50;
    svs.time += 50;
    Agent_RunFrame();
  }
  const float yaw = agent->agentRec->ps.viewAngles[1];
  EXPECT_NEAR(before, 0.0f, 0.01f);
  EXPECT_NEAR(yaw, 30.0f, 3.0f);
  EXPECT_EQ(agent->agentRec->lastCmdTime, svs.time);
  PathNode_LevelShutdown();
  PathNode_SetTraceFunction(nullptr);
}

// An agent's shot, copied from its player state to its entity, leaves the weapon's view kick
// for the bot aim, which turns the next command by 50 ms of it.
TEST_F(Agents, ABotBrainAgentsShotKicksItsView) {
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  for (int32_t word : {2, 3}) BG_SetRecordValue<float>(bg_weaponRegistry.defs[rifle], wd::kHipKickSet + 4 * word, 60.0f);
  const float origin[3] = {0, 0, 0};
  gentity* ent = Spawned(origin, 1);
  ent->health = 100;
  PlayerState* ps = &ent->agentRec->ps;
  BotWeaponTable::Give(ps, rifle, 30, 90);
  ps->currentWeapon = rifle;
  AIState* ai = Bot_GetAIState(ent);
  ASSERT_NE(ai, nullptr);
  // The movement's fire request: the shot's own event goes to the agent's entity state.
  BG_AddFireEvent(ps, 0);
  G_AddFireWeaponEvent(ent, EV_SV_FIRE_WEAPON, -1);
  BG_PlayerStateToEntityEvents(ps, &ent->entityState, PMOVE_SIDE_SERVER);
  EXPECT_FLOAT_EQ(ai->brain.viewKickPending[0], 60.0f);
  UserCmd cmd{};
  Bot_ApplyViewDeltas(ai, &cmd);
  EXPECT_EQ(cmd.aimAngles[0], 546);  // 3 degrees: no kick recovery on this weapon

  // The left hand's requests kick with the left hand's state: only it is mid-kick, at the
  // weapon's 50 percent.
  BG_SetRecordValue<float>(bg_weaponRegistry.defs[rifle], wd::kHipKickPercent, 50.0f);
  ps->weaponHands[1].kickTimer = 1;
  for (int32_t request : {EV_SV_FIRE_WEAPON_LEFT, EV_SV_FIRE_WEAPON_LASTSHOT_LEFT}) {
    SCOPED_TRACE(request);
    BG_AddPlayerEvent(ps, request);
    G_AddFireWeaponEvent(ent, request, -1);
    BG_PlayerStateToEntityEvents(ps, &ent->entityState, PMOVE_SIDE_SERVER);
    EXPECT_FLOAT_EQ(ai->brain.viewKickPending[0], 30.0f);
    Bot_ApplyViewDeltas(ai, &cmd);
  }
}

}  // namespace
