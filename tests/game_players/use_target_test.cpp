// The use target of a player on a collision map from the writer: the candidate it looks at
// with its hint, a use-touch trigger it stands in ahead of everything, and walls that hide.
#include <string>

#include "client_fixture.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "core/startup.h"
#include "core/strings.h"
#include "ai/bots/agent.h"
#include "game/players/p_client_life.h"
#include "game/shared/bg_events.h"
#include "game/world/g_use.h"
#include "script/scr_vm.h"
#include "script/script.h"

namespace {

constexpr const char* kMap = R"(
name maps/mp/use.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
box -1024 -1024 -128 1024 1024 0 mat concrete
box 90 -1024 0 100 -40 256 mat concrete
material sheet 0 0x400
box 90 30 0 100 90 256 mat sheet
entity classname worldspawn
)";

class UseTarget : public ClientFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    ClientFixture::SetUp();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_InstallEntitySideCallbacks();
    Admit(0, "\\name\\a");
    Begin(0);
    const float origin[3] = {0, 0, 0};
    const float angles[3] = {0, 0, 0};
    Client(0).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[0], origin, angles);
    g_entities[0].health = 100;
  }
  void TearDown() override {
    ClientFixture::TearDown();
    image_.reset();
  }
  // A use trigger: a box of 8 units at the point with the hint type.
  static gentity* Trigger(const char* classname, float x, float y, float z, int32_t hint, float half = 8.0f) {
    gentity* t = G_Spawn();
    ScrStr_SetField(&t->classname, G_ScrConstString(classname));
    t->world.box = Bounds{{0, 0, 0}, {half, half, half}};
    t->world.contents = USE_CONTENTS;
    t->entityState.typeWords[0] = hint;
    t->kindData.words[3] = NoEntityNumber;
    const float at[3] = {x, y, z};
    G_SetEntityOrigin(t, at);
    SV_LinkWorldEntity(&t->world);
    return t;
  }
  static int32_t Hint() { return PS_Word(&Client(0).playerState, PS_HINT_TYPE_OFFSET); }
  CmsImageHandle image_;
};

TEST_F(UseTarget, TheTriggerLookedAtIsTheTarget) {
  gentity* ahead = Trigger("trigger_use", 80, 20, 60, 2);
  Trigger("trigger_use", -80, 20, 60, 3);  // behind the player
  G_PlayerUpdateUseTarget(&g_entities[0]);
  EXPECT_EQ(Client(0).playerState.useEnt, G_EntityNumber(ahead));
  EXPECT_EQ(Hint(), 2);
  EXPECT_TRUE(ahead->entityState.stateFlags & 0x1000);
  // A client now refers to it: its release clears what the clients hold of it.
  EXPECT_TRUE(ahead->gameFlags & GFL_CLIENT_REFERENCED);
}

TEST_F(UseTarget, AUseTouchTriggerStoodInWins) {
  Trigger("trigger_use", 60, 20, 60, 2);
  gentity* touch = Trigger("trigger_use_touch", 0, 0, 35, 4, 40.0f);
  G_PlayerUpdateUseTarget(&g_entities[0]);
  EXPECT_EQ(Client(0).playerState.useEnt, G_EntityNumber(touch));
  EXPECT_EQ(Hint(), 4);
}

TEST_F(UseTarget, HiddenOrFarCandidatesAreNotUsed) {
  Trigger("trigger_use", 60, 40, 60, 2);                      // in sight
  gentity* hidden = Trigger("trigger_use", 110, -60, 60, 2);  // behind the wall
  Trigger("trigger_use", 400, 0, 60, 2);                      // out of reach
  static UseCandidate list[USE_MAX_CANDIDATES];
  int32_t usable = G_FindUsableEntities(&g_entities[0], list, NoEntityNumber);
  EXPECT_EQ(usable, 1);
  for (int32_t i = 0; i < usable; ++i) EXPECT_NE(list[i].ent, hidden);
}

// A sheet whose contents have only 0x400 hides what stands behind it, except in the co-op mode,
// whose sight test leaves that bit out.
TEST_F(UseTarget, TheCoopModeSeesThroughWhatOnlyBlocksSightElsewhere) {
  gentity* behind = Trigger("trigger_use", 110, 50, 60, 2);
  static char line[COMMAND_LINE_SIZE];
  const struct {
    const char* mode;
    int32_t usable;
  } cases[] = {{"", 0}, {"+aliensMode 1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    I_CopyTerminated(line, c.mode, sizeof(line));
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(line);
    Com_SelectGameMode();
    static UseCandidate list[USE_MAX_CANDIDATES];
    const int32_t usable = G_FindUsableEntities(&g_entities[0], list, NoEntityNumber);
    EXPECT_EQ(usable, c.usable);
    if (usable) {
      EXPECT_EQ(list[0].ent, behind);
    }
  }
  I_CopyTerminated(line, "", sizeof(line));
  Com_ResetCommandLineForTest();
  Com_SplitAndFilterCommandLine(line);
  Com_SelectGameMode();
}

TEST_F(UseTarget, UseDisabledShowsNothing) {
  Trigger("trigger_use", 80, 0, 60, 2);
  Client(0).frame.controlFlags |= 8;
  Client(0).playerState.useEnt = NoEntityNumber;
  G_PlayerUpdateUseTarget(&g_entities[0]);
  EXPECT_EQ(Hint(), 0);
  EXPECT_EQ(Client(0).playerState.useEnt, NoEntityNumber);
}

// An offhand weapon on its way out (weapon states 16..21) and the use-blocked bit of the
// player-state flag word keep the hint off; the states around that range do not.
TEST_F(UseTarget, AThrowInProgressOrTheUseBlockedBitShowsNoHint) {
  gentity* ahead = Trigger("trigger_use", 80, 20, 60, 2);
  struct Case {
    int32_t weaponState;
    uint32_t statusFlags;
    bool hinted;
  } cases[] = {{0, 0, true}, {15, 0, true}, {16, 0, false}, {21, 0, false}, {22, 0, true}, {0, 0x2, false}, {0, 0x1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weaponState * 100 + static_cast<int32_t>(c.statusFlags));
    PlayerState& ps = Client(0).playerState;
    ps.weaponHands[0].state = c.weaponState;
    ps.statusFlags = (ps.statusFlags & ~0x3u) | c.statusFlags;
    ps.useEnt = NoEntityNumber;
    G_PlayerUpdateUseTarget(&g_entities[0]);
    EXPECT_EQ(Hint(), c.hinted ? 2 : 0);
    EXPECT_EQ(ps.useEnt, c.hinted ? G_EntityNumber(ahead) : NoEntityNumber);
  }
}

// An agent uses things as a player does, but only the entities it is allowed to use and not
// while script controls it; its activate press uses the target once the spawn delay is over.
TEST_F(UseTarget, AnAgentUsesOnlyWhatItMayAndNotWhileScripted) {
  gentity* ahead = Trigger("trigger_use", 80, 20, 60, 2);
  const int32_t target = G_EntityNumber(ahead);
  gentity* agent = &g_entities[18];
  static Agent a;
  struct Case {
    const char* what;
    uint16_t allowed;
    uint32_t controlFlags;
    bool hinted;
  } cases[] = {
      {"allowed", static_cast<uint16_t>(target), AGENT_ACTIVE | AGENT_USE_ENABLED, true},
      {"not allowed", NoEntityNumber, AGENT_ACTIVE | AGENT_USE_ENABLED, false},
      {"scripted", static_cast<uint16_t>(target), AGENT_ACTIVE | AGENT_USE_ENABLED | AGENT_SCRIPTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a = Agent{};
    a.ps.entityNumber = 18;
    a.ps.eyeHeight = 60.0f;
    a.ps.returnGrenadeOwner = NoEntityNumber;
    a.ps.useEnt = NoEntityNumber;
    a.controlFlags = c.controlFlags;
    a.rememberedEntities[0] = c.allowed;
    a.rememberedEntities[1] = NoEntityNumber;
    agent->isLive = 1;
    agent->agentRec = &a;
    agent->health = 100;
    G_PlayerUpdateUseTarget(agent);
    EXPECT_EQ(PS_Word(&a.ps, PS_HINT_TYPE_OFFSET), c.hinted ? 2 : 0);
    EXPECT_EQ(a.ps.useEnt, c.hinted ? target : NoEntityNumber);
  }
  // The allowed agent presses activate: the use happens at once and is marked done.
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  a.controlFlags = AGENT_ACTIVE | AGENT_USE_ENABLED;
  a.rememberedEntities[0] = static_cast<uint16_t>(target);
  G_PlayerUpdateUseTarget(agent);
  ASSERT_EQ(a.ps.useEnt, target);
  agent->birthtime = 0;
  a.previousButtons = 0;
  a.heldButtons = a.newButtons = BUTTON_ACTIVATE;
  G_PlayerUseThink(agent);
  EXPECT_EQ(a.useFlag, 1);
  EXPECT_EQ(EntHandle_Get(&a.useEntity), nullptr);
  Scr_ShutdownRuntime();
  Scr_ShutdownSystem();
  Scr_InitVariables();
  agent->agentRec = nullptr;
  agent->isLive = 0;
}

TEST_F(UseTarget, ReleasingUseReloadWithoutATargetIsAReload) {
  GameClient& c = Client(0);
  c.frame.previousButtons = 0;
  c.frame.heldButtons = BUTTON_USE_RELOAD;
  c.frame.newButtons = BUTTON_USE_RELOAD;
  G_PlayerUseThink(&g_entities[0]);
  EXPECT_TRUE(c.playerState.weaponModeBits & 1u);
}

// At one spot the kinds weigh in by their bonus: a use trigger 256, a script mover 192, a plain
// usable entity nothing; the distance and the look are the same for all three.
TEST_F(UseTarget, KindsAtOneSpotScoreByTheirBonus) {
  gentity* trigger = Trigger("trigger_use", 80, 0, 60, 2);
  gentity* mover = Trigger("script_model", 80, 0, 60, 2);
  mover->entityState.kind = ET_SCRIPTMOVER;
  gentity* plain = Trigger("script_origin", 80, 0, 60, 2);
  static UseCandidate list[USE_MAX_CANDIDATES];
  const int32_t usable = G_FindUsableEntities(&g_entities[0], list, NoEntityNumber);
  ASSERT_EQ(usable, 3);
  float score[3] = {};
  for (int32_t i = 0; i < usable; ++i)
    score[list[i].ent == trigger ? 0 : list[i].ent == mover ? 1 : 2] = list[i].score;
  EXPECT_EQ(list[0].ent, trigger);
  EXPECT_EQ(list[1].ent, mover);
  EXPECT_EQ(list[2].ent, plain);
  EXPECT_NEAR(score[1] - score[0], 64.0f, 1e-3f);
  EXPECT_NEAR(score[2] - score[0], 256.0f, 1e-3f);
}

TEST_F(UseTarget, UseConeAndScores) {
  gentity* t = Trigger("trigger_use", 80, 0, 60, 2);
  EXPECT_TRUE(G_IsOutsideUseCone(-0.1f, 50.0f, t));
  EXPECT_FALSE(G_IsOutsideUseCone(0.2f, 1.0f, t));
  EXPECT_FALSE(G_IsOutsideUseCone(1.0f, 50.0f, t));
  UseCandidate a{t, 10.4f}, b{t, 10.0f}, c{t, 12.0f};
  EXPECT_EQ(G_CompareUseScores(&a, &b), 0);  // less than one apart: equal
  EXPECT_LT(G_CompareUseScores(&b, &c), 0);
}

}  // namespace
