// The agents' driver methods called from an assembled script on the agent itself: goals, modes,
// states, special moves and their misuse errors.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai_bots/bot_weapon_table.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/g_bullet.h"
#include "game/world/g_damage.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// Self-method calls: arguments as push lines in argument order; the result goes to level.r.
std::string Methods(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  // Assembles one script function body. Each entry becomes its argument pushes, then the call,
  // then a store of the result in r. With several entries every call overwrites r, so a test sees
  // only the last result: goalpos sets a goal first and leaves the second call's answer to be
  // read.
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    // Arguments are listed in call order but pushed from last to first. For scales, {"43 -2", "43
    // -1"} comes out as "43 -1" and then "43 -2".
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    const size_t n = args.size();
    // Up to five arguments the count is folded into the opcode, so one argument for 0x8381 gives
    // "169 33665". Above five the count is a separate operand, so the eleven arguments of
    // hit50half give "174 11 33660".
    text += n <= 5 ? "  65\n  " + std::to_string(168 + n) + " " + std::to_string(id) + "\n  36 r\n"
                   : "  65\n  174 " + std::to_string(n) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

// Kept outside the fixture because the state hook is a plain function with no access to the test
// object. The list outlives each test, so SetUp has to clear it.
std::vector<std::string>& States() {
  static std::vector<std::string> s;
  return s;
}
// Records only the second argument, the state being entered, in call order.
uint16_t StateCb(gentity*, const char* now, const char*) {
  States().push_back(now);
  return 0;
}
// Fills a hook slot with a function that does nothing, so calls through it leave no trace in the
// tests.
void Quiet(gentity*, const char*, int32_t, const float*, gentity*) {}

class AgentBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function goalpos\n" << Methods({{{"86 10 20 0"}, 0x8381}, {{}, 0x8382}});
    s << "function samegoal\n" << Methods({{{"86 10 20 0.5"}, 0x8381}});
    s << "function exactend\n" << Methods({{{"86 5 5 5"}, 0x8380}});
    s << "function noexactend\n" << Methods({{{}, 0x8380}});
    s << "function radius\n" << Methods({{{"43 32"}, 0x8385}});
    // Both values are negative on purpose; the mode test expects the two scales to read 0
    // afterwards.
    s << "function scales\n" << Methods({{{"43 -2", "43 -1"}, 0x8386}});
    s << "function faceabs\n" << Methods({{{"83 \"face angle abs\"", "86 0 90 0", "86 0 45 0"}, 0x8387}});
    s << "function faceabsbare\n" << Methods({{{"83 \"face angle abs\""}, 0x8387}});
    s << "function facebogus\n" << Methods({{{"83 \"face north\""}, 0x8387}});
    s << "function slide\n" << Methods({{{"83 \"code_move_slide\""}, 0x8388}});
    s << "function animbogus\n" << Methods({{{"83 \"walk\""}, 0x8388}});
    s << "function noclip\n" << Methods({{{"83 \"noclip\""}, 0x8389}});
    s << "function physbogus\n" << Methods({{{"83 \"float\""}, 0x8389}});
    s << "function turn\n" << Methods({{{"43 0.5"}, 0x838B}, {{}, 0x838C}});
    s << "function scripted\n" << Methods({{{"159 1"}, 0x838E}});
    s << "function unscripted\n" << Methods({{{"120"}, 0x838E}});
    s << "function jump\n" << Methods({{{"86 0 0 0", "86 300 0 0", "43 300"}, 0x838F}});
    s << "function jumpstill\n" << Methods({{{"86 0 0 0", "86 300 0 0", "43 0"}, 0x838F}});
    s << "function pathgoal\n" << Methods({{{}, 0x83AD}});
    s << "function paircost\n" << Methods({{{"43 3"}, 0x8428}});
    // The third argument is the damage and the eleventh the absorbed share, here half of 50.
    s << "function hit50half\n" << Methods({{{"138", "138", "159 50", "120", "83 \"MOD_MELEE\"", "83 \"none\"", "138", "138", "83 \"torso_upper\"", "120", "43 0.5"}, 0x837C}});
    s << "function hitrifle\n" << Methods({{{"138", "138", "159 30", "120", "83 \"MOD_RIFLE_BULLET\"", "83 \"weapon1\"", "86 1 2 3", "138", "83 \"torso_upper\"", "120", "43 0"}, 0x837C}});
    s << "function hit30\n" << Methods({{{"138", "138", "159 30", "120", "83 \"MOD_MELEE\"", "83 \"none\"", "138", "138", "83 \"torso_upper\"", "120", "43 0"}, 0x837C}});
    // Stops after five arguments and gives an unusable fifth one, so it can pass without error
    // only if zero damage returns before that text is looked at.
    s << "function hitzero\n" << Methods({{{"138", "138", "120", "120", "83 \"nonsense\""}, 0x837C}});
    s << "function hitbadratio\n" << Methods({{{"138", "138", "159 30", "120", "83 \"MOD_MELEE\"", "83 \"none\"", "138", "138", "83 \"torso_upper\"", "120", "43 1.5"}, 0x837C}});
    s << "function hitbadweapon\n" << Methods({{{"138", "138", "159 30", "120", "83 \"MOD_MELEE\"", "83 \"no_such_gun\"", "138", "138", "83 \"torso_upper\"", "120", "43 0"}, 0x837C}});
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    EntHandle_Init();
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    ent_ = &g_entities[AI_FIRST_AGENT_ENTITY];
    ent_->isLive = 1;
    ent_->entityState.entityNum = AI_FIRST_AGENT_ENTITY;
    // The link is made in both directions: the entity points to its agent record, and the record
    // carries the entity's number.
    ent_->agentRec = &g_agents[0];
    g_agents[0].state.entityNumber = AI_FIRST_AGENT_ENTITY;
    const AgentAIScriptHooks hooks{StateCb, nullptr, nullptr, nullptr, Quiet, nullptr, nullptr};
    Agent_AISetScriptHooks(&hooks);
    States().clear();
    ai_ = Agent_GetAIState(ent_);
    // A failed assertion here ends SetUp before the null state is initialised, and the test body
    // is then skipped.
    ASSERT_NE(ai_, nullptr);
    Agent_InitAgentAI(ai_, ent_);
  }
  void TearDown() override {
    // The release comes first, while the AI state, the hooks and the agent record are all still in
    // place; only then are they wiped.
    Agent_ReleaseAgentAI(ai_, ent_);
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    Agent_AISetScriptHooks(nullptr);
    ent_->agentRec = nullptr;
    ScriptCallFixture::TearDown();
  }
  // Runs the named script function with the agent as self and returns the number of script errors,
  // which is why tests compare it with 0 or 1.
  uint32_t Run(const char* name) { return RunOnEntity(AI_FIRST_AGENT_ENTITY, name); }
  AgentAIFields& F() { return ai_->agentAI; }

  gentity* ent_ = nullptr;
  AIState* ai_ = nullptr;
};

TEST_F(AgentBuiltins, GoalPositionAndExactEnd) {
  ASSERT_EQ(Run("goalpos"), 0u);
  EXPECT_EQ(Level("r"), "vector (10, 20, 0)");
  ASSERT_EQ(Run("exactend"), 0u);
  EXPECT_EQ(F().exactEnd, 1);
  EXPECT_FLOAT_EQ(F().exactEndPos[2], 5.0f);
  // Within a unit of the goal with no node or entity: nothing changes, the exact end stays.
  ASSERT_EQ(Run("samegoal"), 0u);
  // The repeated goal is (10, 20, 0.5), half a unit from the stored one. A goal height still at 0
  // shows that the new position was not written.
  EXPECT_EQ(F().exactEnd, 1);
  EXPECT_FLOAT_EQ(F().goalPos[2], 0.0f);
  ASSERT_EQ(Run("noexactend"), 0u);
  EXPECT_EQ(F().exactEnd, 0);
  ASSERT_EQ(Run("radius"), 0u);
  EXPECT_FLOAT_EQ(F().goalRadius, 32.0f);
  ASSERT_EQ(Run("pathgoal"), 0u);
  EXPECT_EQ(Level("r"), "undefined");
}

TEST_F(AgentBuiltins, ModeTextsAndTheirErrors) {
  // The cases share one agent, so their order matters. animbogus runs after slide and physbogus
  // after noclip, so the checks below the loop also prove that a refused text leaves the earlier
  // mode alone.
  struct Case {
    const char* script;
    uint32_t errors;
  } cases[] = {
      {"faceabsbare", 1}, {"facebogus", 1}, {"slide", 0},    {"animbogus", 1}, {"noclip", 0},
      {"physbogus", 1},   {"scales", 0},    {"paircost", 0}, {"faceabs", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.errors) << c.script;
  EXPECT_EQ(F().orientMode, AGENT_ORIENT_ANGLE_ABS);
  // The first vector of faceabs gives the desired angles and the second the reference angles,
  // hence 90 here and 45 below.
  EXPECT_FLOAT_EQ(F().desiredAngles[1], 90.0f);
  EXPECT_EQ(F().orientRefSet, 1);
  EXPECT_FLOAT_EQ(F().orientRefAngles[1], 45.0f);
  EXPECT_EQ(F().animMode, AGENT_ANIM_CODE_MOVE_SLIDE);
  EXPECT_EQ(F().physicsMode, AGENT_PHYS_NOCLIP);
  EXPECT_FLOAT_EQ(F().animScaleXY, 0.0f);
  EXPECT_FLOAT_EQ(F().animScaleZ, 0.0f);
  EXPECT_FLOAT_EQ(F().jumpPairCost, 3.0f);
}

TEST_F(AgentBuiltins, TurnRateStatesAndJumps) {
  ASSERT_EQ(Run("turn"), 0u);
  EXPECT_EQ(Level("r"), "float 0.5");
  ASSERT_EQ(Run("scripted"), 0u);
  EXPECT_EQ(F().aiState, AGENT_AI_SCRIPTED);
  ASSERT_EQ(Run("unscripted"), 0u);
  EXPECT_EQ(States(), (std::vector<std::string>{"scripted", "idle"}));
  // A speed of zero is refused and starts nothing.
  EXPECT_EQ(Run("jumpstill"), 1u);
  EXPECT_NE(F().animMode, AGENT_ANIM_JUMP);
  ASSERT_EQ(Run("jump"), 0u);
  EXPECT_EQ(Level("r"), "float 1");
  EXPECT_EQ(F().animMode, AGENT_ANIM_JUMP);
  // The anim mode cannot change while the jump is in the air.
  EXPECT_EQ(Run("slide"), 1u);
  // No game frame runs in this test, so the landing is set by hand to let the anim mode change
  // again.
  F().move.jump.landed = 1;
  EXPECT_EQ(Run("slide"), 0u);
}

// A rifle bullet's hit event on an agent carries the agent's body kind, as a player's does, so
// that the hit shows as one on a body.
TEST_F(AgentBuiltins, ABulletHitEventCarriesTheAgentsBodyKind) {
  BotWeaponTable weapons;
  // Add must return 1 for the name "weapon1" used by hitrifle to resolve.
  ASSERT_EQ(weapons.Add(BotWeapon{}), 1u);  // "weapon1", a rifle
  *BG_EntityWord(&ent_->entityState, ES_WORD_BODY_KIND) = ES_BODY_KIND_ACTOR;
  ent_->health = 100;
  ASSERT_EQ(Run("hitrifle"), 0u);
  EXPECT_EQ(ent_->health, 70);
  const gentity* hit = nullptr;
  // Finds the hit event by what it holds: a live entity other than the agent, of an event kind,
  // whose victim word is the agent's number.
  for (const gentity& e : g_entities)
    if (&e != ent_ && e.isLive && e.entityState.kind > ET_EVENTS &&
        e.entityState.typeWords[BULLET_EVENT_WORD_VICTIM] == AI_FIRST_AGENT_ENTITY)
      hit = &e;
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(BG_EntityWordValue(&hit->entityState, ES_WORD_BODY_KIND), ES_BODY_KIND_ACTOR);
  EXPECT_EQ(hit->entityState.typeWords[BULLET_EVENT_WORD_FLAGS], 0x40);
}

TEST_F(AgentBuiltins, DamageSplitsTheAbsorbedShareAndKeepsTheHealthFloor) {
  Agent* a = ent_->agentRec;
  ent_->health = 100;
  ASSERT_EQ(Run("hit50half"), 0u);
  // Half of 50 is absorbed and the other 25 comes off the health, taking it from 100 to 75.
  EXPECT_EQ(a->absorbedDamage, 25);
  EXPECT_EQ(a->healthDamage, 25);
  EXPECT_EQ(ent_->health, 75);
  // hit50half passes no vector at all, so the hit is marked as having no direction.
  EXPECT_EQ(a->damageNoDir, 1);
  // Zero damage does nothing, not even check the rest of the arguments.
  EXPECT_EQ(Run("hitzero"), 0u);
  // A bad ratio or weapon name is an error.
  EXPECT_EQ(Run("hitbadratio"), 1u);
  EXPECT_EQ(Run("hitbadweapon"), 1u);
  EXPECT_EQ(ent_->health, 75);
  // An agent that cannot die keeps 1 health.
  ent_->health = 10;
  // With this flag set, 10 health less 30 damage stops at 1 instead of falling to -20.
  ent_->gameFlags |= 0x2;
  ASSERT_EQ(Run("hit30"), 0u);
  EXPECT_EQ(ent_->health, 1);
  // Killing it: health exactly 0 becomes -999.
  ent_->gameFlags &= ~0x2u;
  ent_->health = 30;
  ent_->handlerRow = 0;
  ASSERT_EQ(Run("hit30"), 0u);
  EXPECT_EQ(ent_->health, -999);
}

// Damage is refused while the agent's owner is protected; the owner is found by its number
// once the handle is gone (its release clears every handle naming it).
TEST_F(AgentBuiltins, AProtectedOwnerShieldsItsAgentAlsoWhenOnlyItsNumberIsLeft) {
  gentity* owner = &g_entities[3];
  owner->isLive = 1;
  owner->entityState.entityNum = 3;
  owner->gameFlags |= GFL_NO_DAMAGE;
  EntHandle_Set(&ent_->ownerHandle, owner);
  // The number is stored plus one, so entity 3 is kept as 4 and 0 can mean no owner.
  ent_->world.owner = 3 + 1;  // as the spawn sets it
  ent_->health = 100;
  ASSERT_EQ(Run("hit30"), 0u);
  EXPECT_EQ(ent_->health, 100) << "by the handle";
  // Empties the agent's owner handle but leaves world.owner, so the next hit can find the owner
  // only by number.
  EntHandle_ClearAllForEntity(owner);
  ASSERT_EQ(Run("hit30"), 0u);
  EXPECT_EQ(ent_->health, 100) << "by the number";
  // The same hit now lands, 100 less 30, which shows that the owner's flag alone was blocking it.
  owner->gameFlags &= ~GFL_NO_DAMAGE;
  ASSERT_EQ(Run("hit30"), 0u);
  EXPECT_EQ(ent_->health, 70);
  ent_->world.owner = 0;
  owner->isLive = 0;
}

TEST_F(AgentBuiltins, ABotBrainAgentRefusesTheDriverMethods) {
  Agent_ReleaseAgentAI(ai_, ent_);
  // With the mark cleared the entity no longer counts as having agent AI, and each method must
  // fail with one error.
  ai_->agentAIMark = 0;
  for (const char* s : {"radius", "scripted", "jump", "noclip"}) EXPECT_EQ(Run(s), 1u) << s;
  // The refused "scripted" call must not have written a state on its way to the error.
  EXPECT_EQ(F().aiState, 0);
}

}  // namespace
