// The body an agent leaves: the agents' ring of eight body entities, what the body takes
// from the agent, the corpse slot it holds, and a body left on a mover riding it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/bots/agent.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_tag_link.h"
#include "game_world/mover_world_fixture.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

using movertest::MoverWorld;

// Entity number of the agent, also handed to the script method as its self.
constexpr int32_t kAgent = 18;

// Fixture with one agent, made of an entity and the record g_agents[0]. The two refer to each
// other, the entity by pointer and the record by entity number, and both sides must be set before
// the corpse method is called.
class AgentCorpse : public MoverWorld {
 protected:
  void SetUp() override {
    // The hunk outlives a single test, so it is set up only when no earlier test in the process
    // has done it.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    MoverWorld::SetUp();
    // An entity number of -1 marks a free slot. Plain zeroing would not do, as 0 is a real entity
    // number.
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
    agent_ = &g_entities[kAgent];
    agent_->isLive = 1;
    agent_->entityState.entityNum = kAgent;
    agent_->entityState.kind = ET_AGENT;
    agent_->world.number = kAgent;
    agent_->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    agent_->agentRec = &g_agents[0];
    g_agents[0].state.entityNumber = kAgent;
    g_agents[0].ps.entityNumber = kAgent;
    g_agents[0].ps.groundEntity = 2047;
    Stand(100.0f, 0.0f, 0.0f);
  }
  // The entity lets go of the agent record before the base fixture tears the world down, and the
  // slots are freed again because they are global.
  void TearDown() override {
    agent_->agentRec = nullptr;
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    MoverWorld::TearDown();
  }
  // The position is kept in the agent's player state and in the entity. Both are written here so
  // that they can't disagree about where the body should appear.
  void Stand(float x, float y, float z) {
    const float at[3] = {x, y, z};
    std::memcpy(g_agents[0].ps.position, at, sizeof(at));
    G_SetEntityOrigin(agent_, at);
  }
  // Calls the corpse method with the duration; the script errors it raised.
  uint32_t Corpse(int32_t duration) {
    // Remembers the stack height so that the loop at the end can drop whatever the method left,
    // result or not, and keep the stack balanced between calls.
    ScrValue* base = g_vm.top;
    *++g_vm.top = SvInt(duration);
    g_vm.argCount = 1;
    // The error counter is a running total, so the errors of this call are the difference.
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_Method837E(static_cast<uint32_t>(kAgent));
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  }
  // Counts instead of stopping at the first match, so an entity held by two slots shows up as 2.
  static int32_t SlotsHolding(int32_t n) {
    int32_t count = 0;
    for (const AgentCorpseSlot& s : g_agentCorpseSlots) count += s.entityNumber == n ? 1 : 0;
    return count;
  }

  gentity* agent_ = nullptr;
};

TEST_F(AgentCorpse, TheBodyTakesTheAgentsPlaceMotionAndLifeAndHoldsASlot) {
  // One sideways speed is far below zero and the other far above the bound. -500 must come through
  // unchanged while 300 is cut to 80, which shows that the bound works on one side only.
  g_agents[0].ps.velocity[0] = -500.0f;
  g_agents[0].ps.velocity[1] = 300.0f;
  g_agents[0].ps.velocity[2] = 50.0f;
  g_agents[0].ps.entityFlags = 0x10000002u | 0x4u;
  agent_->model = 7;
  agent_->entityState.partMask[0] = 0x5u;
  ASSERT_EQ(Corpse(2500), 0u);

  gentity* c = &g_entities[ENTITY_FIRST_AGENT_CORPSE];
  EXPECT_EQ(c->isLive, 1);
  EXPECT_EQ(c->entityState.kind, ET_AGENT_CORPSE);
  EXPECT_FLOAT_EQ(c->world.origin[0], 100.0f);
  const Trajectory& t = c->entityState.positionTrajectory;
  EXPECT_EQ(t.type, TRAJ_GRAVITY);
  EXPECT_EQ(t.startTime, level.time);
  // Sideways speed has an upper bound only; the fall keeps its speed.
  EXPECT_FLOAT_EQ(t.delta[0], -500.0f);
  EXPECT_FLOAT_EQ(t.delta[1], 80.0f);
  EXPECT_FLOAT_EQ(t.delta[2], 50.0f);
  // The in-group mark and the old toggle go, the agent's other flags stay, the body's are added.
  EXPECT_EQ(c->entityState.stateFlags & 0x10000000u, 0u);
  // The mask joins the agent's own 0x4, which must survive, with 0x140000, which the agent didn't
  // have and the body adds.
  EXPECT_EQ(c->entityState.stateFlags & 0x140004u, 0x140004u);
  EXPECT_EQ(c->model, 7);
  EXPECT_EQ(c->entityState.partMask[0], 0x5u);
  EXPECT_EQ(c->handlerRow, ENT_HANDLER_BODY_CLONE);
  // The duration given to the method is in milliseconds and sets the body's next think time.
  EXPECT_EQ(c->nextThinkTime, level.time + 2500);
  EXPECT_EQ(c->world.contents, 0x4008000);
  EXPECT_EQ(c->moveClipMask, 0x10001u);
  EXPECT_TRUE(c->world.linked);

  // The agent keeps the index of the slot, not the entity number of the body. The range is
  // asserted first because the value indexes the slot array next.
  const int32_t k = g_agents[0].ps.corpseWord;
  ASSERT_GE(k, 0);
  ASSERT_LT(k, CORPSE_SLOT_COUNT);
  EXPECT_EQ(g_agentCorpseSlots[k].entityNumber, ENTITY_FIRST_AGENT_CORPSE);
  EXPECT_EQ(g_agentCorpseSlots[k].time, level.time);
  EXPECT_EQ(g_agentCorpseSlots[k].fourLegged, 0);
}

// Fills the ring once, then leaves one more body. The reused entity must give up its old slot, or
// it would be held twice.
TEST_F(AgentCorpse, TheNinthBodyReusesTheFirstEntityAndFreesItsSlot) {
  std::vector<uint32_t> toggles;
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    Stand(-400.0f + 50.0f * static_cast<float>(i), 0.0f, 0.0f);
    ASSERT_EQ(Corpse(1000), 0u);
    EXPECT_EQ(SlotsHolding(ENTITY_FIRST_AGENT_CORPSE + i), 1) << i;
  }
  // Bit 2 is read before the ninth call, which rewrites this entity. Only a change of the bit
  // matters, not its value.
  const uint32_t firstToggle = g_entities[ENTITY_FIRST_AGENT_CORPSE].entityState.stateFlags & 2u;
  // The first eight bodies lie at y 0, so y 200 proves that the first entity now holds the ninth.
  Stand(0.0f, 200.0f, 0.0f);
  ASSERT_EQ(Corpse(1000), 0u);
  gentity* c = &g_entities[ENTITY_FIRST_AGENT_CORPSE];
  EXPECT_FLOAT_EQ(c->world.origin[1], 200.0f);
  // Clients see a new entity in the old place.
  EXPECT_NE(c->entityState.stateFlags & 2u, firstToggle);
  // Every entity of the ring is held by exactly one slot, the first by its new body.
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) EXPECT_EQ(SlotsHolding(ENTITY_FIRST_AGENT_CORPSE + i), 1) << i;
  EXPECT_EQ(g_agentCorpseSlots[g_agents[0].ps.corpseWord].entityNumber, ENTITY_FIRST_AGENT_CORPSE);
}

// The case is decided by the agent's ground entity: a mover's number makes the body a child of
// that mover, while 2046, the world, leaves it without a tag link.
TEST_F(AgentCorpse, ABodyLeftOnAMoverRidesItAndOneOnTheFloorDoesNot) {
  // A platform over the gap, its top at z 16.
  const float at[3] = {800.0f, 0.0f, 0.0f};
  gentity* platform = Mover(1, at);
  platform->gameFlags |= 0x20;
  struct Case {
    const char* what;
    float x, z;
    int32_t ground;
    bool rides;
  } cases[] = {
      {"standing on the mover", 800.0f, 18.0f, G_EntityNumber(platform), true},
      {"standing on the world", 0.0f, 1.0f, 2046, false},
  };
  for (const Case& k : cases) {
    Stand(k.x, 0.0f, k.z);
    g_agents[0].ps.groundEntity = k.ground;
    ASSERT_EQ(Corpse(1000), 0u) << k.what;
    // The ring index has already moved on, so the newest body is one behind it. Adding the count
    // before the modulo keeps the value from going negative: with the index back at 0 it gives (0
    // + 8 - 1) % 8 = 7.
    gentity* c = &g_entities[ENTITY_FIRST_AGENT_CORPSE + ((level.agentCorpseNext + CORPSE_SLOT_COUNT - 1) % CORPSE_SLOT_COUNT)];
    EXPECT_EQ(c->tagLink ? c->tagLink->parent : nullptr, k.rides ? platform : nullptr) << k.what;
    if (!k.rides) continue;
    // The platform's top is 16 above its origin, so raising it to 100 must carry the body to 116.
    // The agent stood at 18, so the 2 units of air below it are not kept.
    const float raised[3] = {800.0f, 0.0f, 100.0f};
    G_SetEntityOrigin(platform, raised);
    // No game frame runs here, so the linked body follows only when it is updated by hand.
    G_UpdateTagLinkedEntity(c);
    EXPECT_NEAR(c->world.origin[2], 116.0f, 0.25f) << k.what;
    // Undoes the ride and puts the platform back at its first place, so the next case doesn't
    // start with it raised.
    G_EntityUnlinkFromTag(c);
    G_SetEntityOrigin(platform, at);
    SV_LinkWorldEntity(&platform->world);
  }
}

TEST_F(AgentCorpse, OnlyAnAgentLeavesABody) {
  struct Case {
    const char* what;
    uint32_t self;
  } cases[] = {{"a plain entity", 5}, {"a player", 0}};
  // Makes entity 5 live, so that its refusal comes from not being an agent and not from being a
  // free entity.
  g_entities[5].isLive = 1;
  for (const Case& k : cases) {
    ScrValue* base = g_vm.top;
    *++g_vm.top = SvInt(100);
    g_vm.argCount = 1;
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_Method837E(k.self);
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    EXPECT_EQ(Scr_GetScriptErrorCount() - before, 1u) << k.what;
  }
  // A refused call must leave no trace: the first body entity stays free and no slot names it.
  EXPECT_EQ(g_entities[ENTITY_FIRST_AGENT_CORPSE].isLive, 0);
  EXPECT_EQ(SlotsHolding(ENTITY_FIRST_AGENT_CORPSE), 0);
}

}  // namespace
