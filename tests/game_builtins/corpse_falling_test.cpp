// A corpse's airborne test over the floor, the gap and in the air, the fall method that
// starts a corpse falling or lets an airborne one drop, and the animation a corpse reports.
#include <gtest/gtest.h>

#include <memory>

#include "core/hunk.h"
#include "core/scratch.h"
#include "game/builtins/gscr_corpses.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_tag_link.h"
#include "game_world/mover_world_fixture.h"
#include "script/scr_builtin.h"
#include "script/scr_vm_state.h"
#include "script/scr_vm.h"

namespace {

using movertest::MoverWorld;

// Puts corpses into a mover world that has a floor, and a gap around x 800. The tests use slot 2
// of the player or the agent ring, so a corpse made later in a test reuses the entity and slot of
// an earlier one of its kind.
class CorpseFalling : public MoverWorld {
 protected:
  void SetUp() override {
    // The other fixtures of this program take scratch space from the same hunk.
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    MoverWorld::SetUp();
    // Both rings are globals that outlive the fixture, so they are reset before and after each
    // test.
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
  }
  void TearDown() override {
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    MoverWorld::TearDown();
  }
  // A corpse of the kind in slot 2 of its ring, at the point.
  static gentity* Corpse(int32_t kind, float x, float z) {
    const bool agent = kind == ET_AGENT_CORPSE;
    // A corpse's slot follows from its entity number: the player ring starts at ENTITY_FIRST_CLONE
    // and the agent ring CORPSE_SLOT_COUNT entities later. Adding 2 gives the entity that belongs
    // to slot 2 of either ring.
    gentity* c = &g_entities[(agent ? ENTITY_FIRST_CLONE + CORPSE_SLOT_COUNT : ENTITY_FIRST_CLONE) + 2];
    c->isLive = 1;
    c->entityState.kind = kind;
    c->world.number = G_EntityNumber(c);
    const float at[3] = {x, 0.0f, z};
    G_SetEntityOrigin(c, at);
    // The two trajectories start with different types, so that a corpse which is already airborne
    // shows both outcomes of the switch: one for gravity and one for any other type.
    c->entityState.positionTrajectory.type = TRAJ_STATIONARY;
    c->entityState.angleTrajectory.type = TRAJ_GRAVITY;
    // Entity and slot have to name each other, because the flags the tests look at live in the
    // slot and not in the entity.
    if (agent) g_agentCorpseSlots[2].entityNumber = G_EntityNumber(c);
    else g_playerCorpseSlots[2].entityNumber = G_EntityNumber(c);
    return c;
  }
  // Calls the fall method directly, with the entity number as the object it is called on. It
  // returns the growth of the global error counter, so errors raised earlier do not count.
  static uint32_t Errors(const gentity* ent) {
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_CorpseStartFalling(static_cast<uint32_t>(G_EntityNumber(ent)));
    return Scr_GetScriptErrorCount() - before;
  }
};

TEST_F(CorpseFalling, AirborneUnlessGroundIsNearOrTheCorpseSettledOrRides) {
  struct Case {
    const char* what;
    float x, z;
    bool settled, rides, airborne;
  };
  // The 199 and 201 rows bracket the reach of the ground test: ground within about 200 units keeps
  // a corpse from being airborne. Being settled or riding a tag overrides a missing floor.
  const Case cases[] = {
      {"just above the floor", 0.0f, 10.0f, false, false, false},
      {"199 above the floor", 0.0f, 199.0f, false, false, false},
      {"201 above the floor", 0.0f, 201.0f, false, false, true},
      {"over the gap", 800.0f, 10.0f, false, false, true},
      {"settled over the gap", 800.0f, 10.0f, true, false, false},
      {"riding a tag over the gap", 800.0f, 10.0f, false, true, false},
  };
  // Each kind has its own ring with its own settled flag, so the whole list runs once for each.
  for (int32_t kind : {ET_PLAYER_CORPSE, ET_AGENT_CORPSE}) {
    for (const Case& c : cases) {
      gentity* corpse = Corpse(kind, c.x, c.z);
      if (kind == ET_AGENT_CORPSE) g_agentCorpseSlots[2].settled = c.settled;
      else g_playerCorpseSlots[2].settled = c.settled;
      // An empty link is enough here, as the airborne test only has to see that the corpse has
      // one.
      TagLink link{};
      corpse->tagLink = c.rides ? &link : nullptr;
      EXPECT_EQ(G_CorpseIsAirborne(corpse), c.airborne) << c.what << " kind " << kind;
      // The link is a local of this iteration while the entity lives on, so the pointer is cleared
      // before it would dangle.
      corpse->tagLink = nullptr;
    }
  }
  // Ground too steep to lie on holds no corpse: a platform over the gap, tilted 60 degrees and
  // then flat.
  const float at[3] = {800.0f, 0.0f, 0.0f};
  gentity* slope = Mover(1, at);
  // A settled corpse is never airborne, whatever lies below it. With the flag cleared, the slope
  // alone decides.
  g_playerCorpseSlots[2].settled = 0;
  // The corpse hangs at z 80, and the flat platform's top is at 16, so the ground is 64 units away
  // and well within reach. Only the tilt can make the first pass airborne.
  for (const float pitch : {60.0f, 0.0f}) {
    SCOPED_TRACE(pitch);
    const float angles[3] = {pitch, 0.0f, 0.0f};
    G_SetEntityAngles(slope, angles);
    // Linking again brings the platform's place in the world up to date with its new angles,
    // before the trace that looks for it.
    SV_LinkWorldEntity(&slope->world);
    EXPECT_EQ(G_CorpseIsAirborne(Corpse(ET_PLAYER_CORPSE, 800.0f, 80.0f)), pitch != 0.0f);
  }
}

TEST_F(CorpseFalling, AnAirborneCorpseSwitchesItsTrajectoriesAGroundedOneStartsFalling) {
  gentity* flying = Corpse(ET_PLAYER_CORPSE, 800.0f, 10.0f);
  EXPECT_EQ(Errors(flying), 0u);
  EXPECT_EQ(flying->entityState.positionTrajectory.type, 11);  // stationary: any other type
  EXPECT_EQ(flying->entityState.angleTrajectory.type, 12);     // gravity
  // The falling flag belongs to a fall started from the ground. A corpse that is already airborne
  // only has its trajectory types changed.
  EXPECT_EQ(g_playerCorpseSlots[2].falling, 0);

  // A time other than zero shows that the start time below is taken from level.time.
  level.time = 7000;
  gentity* grounded = Corpse(ET_AGENT_CORPSE, 100.0f, 20.0f);
  EXPECT_EQ(Errors(grounded), 0u);
  EXPECT_EQ(g_agentCorpseSlots[2].falling, 1);
  // Starting the fall marks the corpse settled as well, so from then on the airborne test answers
  // no for it even over a gap.
  EXPECT_EQ(g_agentCorpseSlots[2].settled, 1);
  // The fall begins at rest from where the corpse lies: the base is its origin (100, 0, 20) and
  // the vertical speed is zero.
  const Trajectory& t = grounded->entityState.positionTrajectory;
  EXPECT_EQ(t.type, TRAJ_GRAVITY);
  EXPECT_EQ(t.startTime, 7000);
  EXPECT_FLOAT_EQ(t.base[0], 100.0f);
  EXPECT_FLOAT_EQ(t.base[2], 20.0f);
  EXPECT_FLOAT_EQ(t.delta[2], 0.0f);

  // Anything but a corpse is left alone.
  gentity* thing = G_Spawn();
  thing->entityState.positionTrajectory.type = TRAJ_LINEAR;
  // No script error either: the fall method passes over a wrong entity silently, whereas the state
  // method tested further down raises one.
  EXPECT_EQ(Errors(thing), 0u);
  EXPECT_EQ(thing->entityState.positionTrajectory.type, TRAJ_LINEAR);
}

TEST_F(CorpseFalling, ABodySettlesOnAWalkablePlatformJustBelowIt) {
  // A platform over the gap, its top at z 16.
  const float at[3] = {800.0f, 0.0f, 0.0f};
  gentity* platform = Mover(1, at);
  platform->gameFlags |= 0x20;
  struct Case {
    const char* what;
    float x, z;
    bool rides;
  };
  // With the top at 16, the first three corpses are 4, 24 and 44 units above it: 24 is still close
  // enough, 44 is not. The world's floor is ground but not a platform, so nothing is ridden there,
  // and x 950 lies past the platform's edge.
  const Case cases[] = {
      {"just above the platform", 800.0f, 20.0f, true},
      {"24 above the platform", 800.0f, 40.0f, true},
      {"too high above it", 800.0f, 60.0f, false},
      {"on the world's floor", 0.0f, 10.0f, false},
      {"over the gap beside it", 950.0f, 20.0f, false},
  };
  for (const Case& c : cases) {
    gentity* corpse = Corpse(ET_PLAYER_CORPSE, c.x, c.z);
    EXPECT_EQ(G_SettleOnPlatform(corpse), c.rides) << c.what;
    // The answer and the link must agree: a corpse that settles gets the platform as its parent,
    // and a refused one gets no link at all.
    EXPECT_EQ(corpse->tagLink ? corpse->tagLink->parent : nullptr, c.rides ? platform : nullptr) << c.what;
    if (c.rides) {
      // Put down on the platform (traces stop a hair above what they hit).
      EXPECT_NEAR(corpse->world.origin[2], 16.0f, 0.25f) << c.what;
      // It rides along when the platform moves.
      const float raised[3] = {800.0f, 0.0f, 100.0f};
      // Raising the platform by 100 must carry the corpse from 16 to 116. It follows only once its
      // link is updated, which is done by hand here.
      G_SetEntityOrigin(platform, raised);
      G_UpdateTagLinkedEntity(corpse);
      EXPECT_NEAR(corpse->world.origin[2], 116.0f, 0.25f) << c.what;
      // The next case reuses this corpse entity and platform, so the link is dropped and the
      // platform returned to z 0 and linked again, putting its top back at 16.
      G_EntityUnlinkFromTag(corpse);
      G_SetEntityOrigin(platform, at);
      SV_LinkWorldEntity(&platform->world);
    }
  }
}

TEST_F(CorpseFalling, ScriptsSwitchAPlayerCorpsesStateByteOnly) {
  gentity* corpse = Corpse(ET_PLAYER_CORPSE, 0.0f, 10.0f);
  // Stands in for a script call with one integer argument: it pushes the value, sets the argument
  // count, calls the method and returns how many errors that raised.
  const auto call = [](const gentity* ent, int32_t on) {
    ScrValue* base = g_vm.top;
    *++g_vm.top = Scr_MakeInt(on);
    g_vm.argCount = 1;
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_PlayerCorpseSetFlag(static_cast<uint32_t>(G_EntityNumber(ent)));
    // A method may leave its argument pending, notably when it refuses early. Clearing it and then
    // popping down to base leaves the stack as it was found, so calls can follow each other.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  };
  // Any nonzero argument is stored as 1, so the 5 does not reach the slot as it is.
  EXPECT_EQ(call(corpse, 5), 0u);
  EXPECT_EQ(g_playerCorpseSlots[2].scriptState, 1);
  EXPECT_EQ(g_playerCorpseSlots[2].falling, 0);  // the fall's bytes are the fall's
  EXPECT_EQ(g_playerCorpseSlots[2].settled, 0);
  EXPECT_EQ(call(corpse, 0), 0u);
  EXPECT_EQ(g_playerCorpseSlots[2].scriptState, 0);
  gentity* agentCorpse = Corpse(ET_AGENT_CORPSE, 0.0f, 10.0f);
  EXPECT_EQ(call(agentCorpse, 1), 1u);
  // The slot still names this entity and only its kind has changed, which shows that the method
  // goes by the kind.
  corpse->entityState.kind = ET_GENERAL;
  EXPECT_EQ(call(corpse, 1), 1u);
  EXPECT_EQ(g_playerCorpseSlots[2].scriptState, 0);
}

TEST_F(CorpseFalling, ACorpseReportsTheLegsAnimationItLies) {
  // Compact legs entry 3 is animation 17; bit 20 of the word is the toggle, which is not part of
  // the animation.
  auto data = std::make_unique<AnimScriptData>();
  data->legsCompactToAnim[3] = 17;
  auto context = std::make_unique<BgContext>();
  context->animScriptData = data.get();
  BG_SetContext(context.get());
  // Calls the method without arguments and hands back the value it left on the stack, or undefined
  // if it pushed nothing. The stack is then popped back to base.
  const auto call = [](const gentity* ent, ScrValue* out) {
    ScrValue* base = g_vm.top;
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_CorpseGetAnim(static_cast<uint32_t>(G_EntityNumber(ent)));
    *out = g_vm.top > base ? *g_vm.top : Scr_MakeUndefined();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  };
  // Missing animation scripts are no error: the result is still an animation, with number 0. Only
  // the wrong kind of entity raises an error and returns nothing.
  struct Case {
    const char* what;
    int32_t kind;
    bool scripts;
    uint32_t errors;
    int32_t type;
    uint32_t anim;
  } cases[] = {
      {"player corpse", ET_PLAYER_CORPSE, true, 0, SCR_ANIMATION, 17},
      {"agent corpse of the player animations", ET_AGENT_CORPSE, true, 0, SCR_ANIMATION, 17},
      {"no animation scripts loaded", ET_PLAYER_CORPSE, false, 0, SCR_ANIMATION, 0},
      {"not a corpse", ET_GENERAL, true, 1, SCR_UNDEFINED, 0},
  };
  for (const Case& c : cases) {
    // The entity is always set up as a corpse with a valid slot, and its kind is overwritten
    // afterwards, so the last case fails for its kind alone.
    gentity* corpse = Corpse(c.kind == ET_AGENT_CORPSE ? ET_AGENT_CORPSE : ET_PLAYER_CORPSE, 0.0f, 10.0f);
    corpse->entityState.kind = c.kind;
    // words51 begins at word 51 of the entity state, hence the subtraction. The legs entry sits
    // from bit 10 up, so 3 << 10 selects entry 3, which the table above maps to animation 17.
    corpse->entityState.words51[ES_WORD_ANIMS - 51] = 3 << 10 | 1 << 20;
    BG_SetContext(c.scripts ? context.get() : nullptr);
    ScrValue v{};
    EXPECT_EQ(call(corpse, &v), c.errors) << c.what;
    EXPECT_EQ(v.type, c.type) << c.what;
    if (v.type == SCR_ANIMATION) {
      EXPECT_EQ(v.u.animValue, c.anim) << c.what;  // no script tree: number 0
    }
  }
  // The global context points at objects owned by this test, so it is unset before they are
  // destroyed.
  BG_SetContext(nullptr);
}

}  // namespace
