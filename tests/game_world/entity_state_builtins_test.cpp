// Entity state builtins: contents, solidity and use hints, the state flag bits of entities and
// players, the loop sound, the mover reference entity, light values and the guided-rocket
// target, each with the refusals that leave the entity as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "builtin_call.h"
#include "game/builtins/gscr_entity_state.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_mover.h"
#include "game/players/p_game_client.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_missile.h"
#include "mover_world_fixture.h"
#include "server/sv_local.h"
#include "vehicles/veh_instance.h"

namespace {

using builtintest::Ent;
using builtintest::Method;
using movertest::MoverWorld;

// Adds a small set of configstrings to the mover world. Builtins that take a hint text or a sound
// name look it up there and store its index, so the indices chosen here are the numbers the tests
// expect.
class EntityStateBuiltins : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    // The server state is wiped before the configstrings are set up, so strings from an earlier
    // test cannot be found by a lookup.
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    // Entries start at 1 within their family because index 0 stands for no hint or no sound.
    SV_SetConfigstring(CS_FAMILY_HINT + 1, "PLATFORM_HOLD_TO_OPEN");
    SV_SetConfigstring(CS_FAMILY_LOOPING_SOUND + 1, "rain_loop");
    SV_SetConfigstring(CS_FAMILY_LOOPING_SOUND + 2, "engine_hum");
  }
  void TearDown() override {
    SV_ClearConfigstrings();
    MoverWorld::TearDown();
  }
  // Sets both class names and the kind, because the builtins differ in what they check: some
  // refuse an entity by its kind, and the rocket builtins also tell two missiles apart by name.
  static gentity* Named(const char* codeClassname, int32_t kind) {
    gentity* e = G_Spawn();
    G_SetStringField(&e->code_classname, codeClassname);
    G_SetStringField(&e->classname, codeClassname);
    e->entityState.kind = kind;
    return e;
  }
};

TEST_F(EntityStateBuiltins, ContentsAndSolidity) {
  gentity* e = Named("info_notnull", ET_GENERAL);
  // The call returns the contents from before it, so the first gives 0 and the second gives the 5
  // that the first one stored.
  EXPECT_EQ(Method(GScr_EntitySetContents, e, {SvInt(5)}).value, "int 0");
  EXPECT_EQ(Method(GScr_EntitySetContents, e, {SvInt(5)}).value, "int 5");
  EXPECT_EQ(Method(GScr_EntityMakeSolid, e, {}).errors, 0u);
  // Solidity is one bit added to the existing contents, giving 0x200005. Making the entity not
  // solid takes away that bit alone and leaves the 5.
  EXPECT_EQ(e->world.contents, 5 | 0x200000);
  EXPECT_EQ(e->entityState.typeWords[ES_MOVER_HINT_TYPE_WORD], 1);  // a hint where there was none
  EXPECT_EQ(Method(GScr_EntityMakeNotSolid, e, {}).errors, 0u);
  EXPECT_EQ(e->world.contents, 5);
  // A vehicle is solid by its spawn flag 1.
  VehicleInstance record{};
  gentity* vehicle = Named("script_vehicle", ET_VEHICLE);
  vehicle->vehicleInstance = &record;
  EXPECT_EQ(Method(GScr_EntityMakeSolid, vehicle, {}).errors, 0u);
  EXPECT_EQ(vehicle->spawnflags & 1, 1);
  EXPECT_EQ(Method(GScr_EntityMakeNotSolid, vehicle, {}).errors, 0u);
  EXPECT_EQ(vehicle->spawnflags & 1, 0);
  // The record is a local variable, so the entity must let go of it before the function ends.
  vehicle->vehicleInstance = nullptr;
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  // Kept for comparison: making a player solid is refused, and a refusal may not touch the
  // contents.
  const int32_t contents = player->world.contents;
  EXPECT_EQ(Method(GScr_EntityMakeSolid, player, {}).errors, 1u);
  EXPECT_EQ(player->world.contents, contents);
}

// A vehicle's collision cylinder: solid as a vehicle, its box the cylinder's, and a vehicle that
// stands inside the radius of the entity it names backs forward out of it.
TEST_F(EntityStateBuiltins, AVehicleCollisionCylinderMakesItSolidAndClearsWhatItNames) {
  VehicleInstance record{};
  gentity* vehicle = Named("script_vehicle", ET_VEHICLE);
  gentity* other = Named("info_notnull", ET_GENERAL);
  const float zero[3] = {0.0f, 0.0f, 0.0f}, near[3] = {30.0f, 0.0f, 0.0f};
  G_SetEntityOrigin(vehicle, zero);
  // With zero angles the vehicle faces along +x, so a push along its forward direction shows up in
  // origin[0].
  G_SetEntityAngles(vehicle, zero);
  G_SetEntityOrigin(other, near);
  // This word is how the vehicle names the other entity, and the cylinder call reads it to decide
  // what to clear.
  vehicle->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = G_EntityNumber(other);
  EXPECT_EQ(Method(GScr_VehicleSetCollisionCylinder, vehicle, {SvFloat(40), SvFloat(20), SvFloat(30)}).errors, 1u);
  EXPECT_EQ(vehicle->world.contents & 0x8020C0, 0);  // no vehicle record: nothing changed
  vehicle->vehicleInstance = &record;
  // All three numbers are required, so two are refused even though the vehicle now has its record.
  EXPECT_EQ(Method(GScr_VehicleSetCollisionCylinder, vehicle, {SvFloat(40), SvFloat(20)}).errors, 1u);
  EXPECT_EQ(Method(GScr_VehicleSetCollisionCylinder, vehicle, {SvFloat(40), SvFloat(20), SvFloat(30)}).errors, 0u);
  // Comparing with the full mask demands every one of its bits, where a plain non-zero test would
  // pass with just one.
  EXPECT_EQ(vehicle->world.contents & 0x8020C0, 0x8020C0);
  EXPECT_EQ(vehicle->moveClipMask, 0x800211u);
  // The arguments are radius, middle height and half height. Given 40, 20 and 30, the box reaches
  // 40 out to each side and from -10 to 50 in height.
  EXPECT_EQ(vehicle->world.box.midPoint[2], 20.0f);
  EXPECT_EQ(vehicle->world.box.halfSize[0], 40.0f);
  EXPECT_EQ(vehicle->world.box.halfSize[2], 30.0f);
  // 30 away where 40 + 15.125 are needed: forward by the shortfall.
  EXPECT_NEAR(vehicle->world.origin[0], 25.125f, 1e-4f);
  vehicle->vehicleInstance = nullptr;
}

TEST_F(EntityStateBuiltins, HintTypesAndStrings) {
  gentity* trigger = Named("trigger_use", ET_GENERAL);
  gentity* mover = Named("script_brushmodel", ET_SCRIPTMOVER);
  gentity* missile = Named("rocket", ET_MISSILE);
  struct Case {
    gentity* ent;
    const char* name;
    uint32_t errors;
    int32_t hint;
  };
  // The cases share their entities and build on each other: the mover gets 4 first, so the two
  // refusals after it must still show 4. Names match in any letter case, and inheriting is
  // accepted for the trigger but not for the mover.
  const Case cases[] = {
      {trigger, "hint_activate", 0, 2},  {trigger, "HINT_INHERIT", 0, -1}, {mover, "Hint_Friendly", 0, 4},
      {mover, "HINT_INHERIT", 1, 4},     {mover, "HINT_NOPE", 1, 4},       {missile, "HINT_NOICON", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Method(GScr_EntitySetHintType, c.ent, {SvString(c.name)}).errors, c.errors);
    EXPECT_EQ(c.ent->entityState.typeWords[ES_MOVER_HINT_TYPE_WORD], c.hint);
  }
  EXPECT_EQ(Method(GScr_EntitySetHintString, mover, {SvLocalized("PLATFORM_HOLD_TO_OPEN")}).errors, 0u);
  // The stored value is the index within the hint family, 1 for the text registered in SetUp, not
  // the full configstring number.
  EXPECT_EQ(mover->entityState.typeWords[ES_MOVER_HINT_STRING_WORD], 1);
  // A text the level has no hint string for gives none; it is never added.
  EXPECT_EQ(Method(GScr_EntitySetHintString, mover, {SvLocalized("PLATFORM_UNKNOWN")}).errors, 0u);
  EXPECT_EQ(mover->entityState.typeWords[ES_MOVER_HINT_STRING_WORD], 0);
  // Looking the text up after the failed call shows that the call did not register it as a side
  // effect.
  EXPECT_EQ(G_HintStringIndex("PLATFORM_UNKNOWN"), 0);
  EXPECT_EQ(Method(GScr_EntitySetHintString, trigger, {SvLocalized("PLATFORM_HOLD_TO_OPEN")}).errors, 0u);
  EXPECT_EQ(Method(GScr_EntitySetHintString, trigger, {SvString("")}).errors, 0u);
  EXPECT_EQ(trigger->entityState.typeWords[ES_MOVER_HINT_STRING_WORD], 0);
  EXPECT_EQ(Method(GScr_EntitySetHintString, missile, {SvString("")}).errors, 1u);

  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  EXPECT_EQ(Method(GScr_PlayerForceHintString, player, {SvLocalized("PLATFORM_UNKNOWN")}).errors, 0u);
  // An unknown text raises no error but forces no hint either, so the type stays 0.
  EXPECT_EQ(g_clients[1].frame.forcedHintType, 0);
  EXPECT_EQ(Method(GScr_PlayerForceHintString, player, {SvLocalized("PLATFORM_HOLD_TO_OPEN")}).errors, 0u);
  EXPECT_EQ(g_clients[1].frame.forcedHintType, 1);
  // The client keeps the string index as a float, so index 1 reads back as 1.0.
  EXPECT_EQ(g_clients[1].frame.forcedHintString, 1.0f);

  EXPECT_FALSE(G_EntityUseOnlyWhenLookedAt(trigger));
  EXPECT_EQ(Method(GScr_TriggerRequireLookAt, trigger, {}).errors, 0u);
  EXPECT_TRUE(G_EntityUseOnlyWhenLookedAt(trigger));
  // Only a trigger can require being looked at, so the same call on a mover is an error.
  EXPECT_EQ(Method(GScr_TriggerRequireLookAt, mover, {}).errors, 1u);
}

TEST_F(EntityStateBuiltins, StateFlagsLoopSoundAndMoverReference) {
  gentity* e = Named("info_notnull", ET_GENERAL);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  // The same two calls go to a plain entity and a player, so the checks below can compare where
  // each one keeps its bits.
  for (gentity* target : {e, player}) {
    EXPECT_EQ(Method(GScr_EntitySetStateFlag24, target, {}).errors, 0u);
    EXPECT_EQ(Method(GScr_EntitySetStateFlag29, target, {}).errors, 0u);
  }
  // A player's bit 24 is kept in its player state; bit 29 always in the entity state.
  EXPECT_EQ(e->entityState.stateFlags & 0x21000000u, 0x21000000u);
  // 0x21000000 is bit 24 (0x1000000) and bit 29 (0x20000000) together. The player's entity state
  // holds just bit 29, and its bit 24 is found in the player state on the next line.
  EXPECT_EQ(player->entityState.stateFlags & 0x21000000u, 0x20000000u);
  EXPECT_EQ(g_clients[1].playerState.entityFlags & 0x1000000u, 0x1000000u);
  EXPECT_EQ(Method(GScr_EntityClearStateFlag24, player, {}).errors, 0u);
  EXPECT_EQ(g_clients[1].playerState.entityFlags & 0x1000000u, 0u);

  EXPECT_EQ(Method(GScr_VehicleSetStateFlag14, e, {}).errors, 1u);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* brush = Mover(1, origin);
  // Whatever the builtin's name suggests, a brush mover is accepted too, while the general entity
  // above is refused.
  EXPECT_EQ(Method(GScr_VehicleSetStateFlag14, brush, {}).errors, 0u);
  EXPECT_EQ(brush->entityState.stateFlags & 0x4000u, 0x4000u);

  // A registered loop plays and is sent; an unknown one leaves the entity as it was.
  e->world.serverFlags = 1;
  EXPECT_EQ(Method(GScr_EntPlayLoopSound, e, {SvString("no_such_loop")}).errors, 0u);
  EXPECT_EQ(e->entityState.typeWords[ES_LOOP_SOUND_WORD], 0);
  // Still 1: a name that is not found must not mark a silent entity for sending.
  EXPECT_EQ(e->world.serverFlags, 1);
  EXPECT_EQ(Method(GScr_EntPlayLoopSound, e, {SvString("engine_hum")}).errors, 0u);
  // The second registered loop gives index 2, counted within the looping sound family.
  EXPECT_EQ(e->entityState.typeWords[ES_LOOP_SOUND_WORD], 2);
  EXPECT_EQ(e->world.serverFlags, 0);

  // No loop is registered under 7, which shows that stopping clears the word without looking the
  // sound up.
  e->entityState.typeWords[ES_LOOP_SOUND_WORD] = 7;
  e->world.serverFlags = 1;
  EXPECT_EQ(Method(GScr_EntityStopLoopSound, e, {}).errors, 0u);
  EXPECT_EQ(e->entityState.typeWords[ES_LOOP_SOUND_WORD], 0);
  EXPECT_EQ(e->world.serverFlags, 0);

  EXPECT_EQ(Method(GScr_EntityAssignToMover, e, {Ent(brush)}).errors, 0u);
  // The direction is easy to mix up: the entity the method is called on is written into the mover
  // passed as argument. With the two swapped, the argument is no mover and the call fails.
  EXPECT_EQ(brush->entityState.typeWords[ES_MOVER_GROUND_WORD], G_EntityNumber(e));
  EXPECT_EQ(Method(GScr_EntityAssignToMover, brush, {Ent(e)}).errors, 1u);
}

TEST_F(EntityStateBuiltins, LightValuesAndPhysicsTrajectories) {
  gentity* light = Named("light", ET_PRIMARY_LIGHT);
  struct Case {
    float value;
    uint32_t errors;
    // A tiny negative such as -0.0005 is taken as 0 without an error, while -0.01 is refused. The
    // 0 expected for the refused value is what the case before it stored, so the order of the
    // cases matters.
    float stored;
  } cases[] = {{2.5f, 0, 2.5f}, {-0.0005f, 0, 0.0f}, {-0.01f, 1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Method(GScr_LightSetValue, light, {SvFloat(c.value)}).errors, c.errors);
    // The word holds the float's raw bits. Converting the integer by value instead of
    // reinterpreting it would give a huge unrelated number for 2.5.
    EXPECT_EQ(std::bit_cast<float>(light->entityState.typeWords[1]), c.stored);
  }
  // The cases above end with 0 stored, so a non-zero value is set again to give the getter
  // something to prove.
  EXPECT_EQ(Method(GScr_LightSetValue, light, {SvFloat(2.5f)}).errors, 0u);
  EXPECT_EQ(Method(GScr_LightGetValue, light, {}).value, "float 2.5");
  gentity* other = Named("info_notnull", ET_GENERAL);
  EXPECT_EQ(Method(GScr_LightGetValue, other, {}).errors, 1u);
  // The values lie on both sides of the boundary: 0 and 5 are not physics trajectories, 11 to 13
  // are.
  for (int32_t type : {0, 5, 11, 12, 13}) {
    other->entityState.positionTrajectory.type = type;
    EXPECT_EQ(Method(GScr_EntityHasPhysicsTrajectory, other, {}).value, type >= 11 ? "int 1" : "int 0");
  }
}

TEST_F(EntityStateBuiltins, GuidedRocketTargets) {
  gentity* rocket = Named("rocket", ET_MISSILE);
  gentity* target = Named("info_notnull", ET_GENERAL);
  const float at[3] = {300.0f, 40.0f, 10.0f};
  G_SetEntityOrigin(target, at);
  MissileEntity* m = G_Missile(rocket);
  // Starts the rocket in its default approach, so the exact comparison after a target is set also
  // proves that this flag was dropped.
  m->flags = MISSILE_TARGET_AHEAD;
  // Steering a rocket without a target keeps its default approach.
  EXPECT_EQ(Method(GScr_MissileSetFlyDirect, rocket, {}).errors, 1u);
  EXPECT_EQ(Method(GScr_MissileSetTargetEntity, rocket, {Ent(target), SvVector(0, 0, 32)}).errors, 0u);
  EXPECT_EQ(m->flags, MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY);
  EXPECT_EQ(EntHandle_Get(&rocket->kindData.target), target);
  EXPECT_EQ(m->targetPosition[0], 300.0f);
  // The offset is kept in a field of its own beside the entity's position, so it can be dropped
  // separately when the target changes.
  EXPECT_EQ(m->targetOffset[2], 32.0f);
  EXPECT_EQ(Method(GScr_MissileSetFlyDirect, rocket, {}).errors, 0u);
  // The same call that failed without a target now succeeds and marks the direct approach in the
  // entity's networked state.
  EXPECT_EQ(rocket->entityState.typeWords[1], 1);
  EXPECT_EQ(Method(GScr_MissileSetTargetPosition, rocket, {SvVector(1, 2, 3)}).errors, 0u);
  // A fixed position replaces the entity target completely: the entity flag goes, the handle is
  // emptied, and the old offset of 32 returns to 0 so that it cannot shift the new point.
  EXPECT_EQ(m->flags, MISSILE_HAS_TARGET);
  EXPECT_EQ(EntHandle_Get(&rocket->kindData.target), nullptr);
  EXPECT_EQ(m->targetPosition[2], 3.0f);
  EXPECT_EQ(m->targetOffset[2], 0.0f);
  EXPECT_EQ(Method(GScr_MissileClearTarget, rocket, {}).errors, 0u);
  EXPECT_EQ(m->flags, 0);
  // Clearing wipes the position as well as the flags, taking the 3 set above back to 0.
  EXPECT_EQ(m->targetPosition[2], 0.0f);
  EXPECT_EQ(Method(GScr_MissileSetFlag100, rocket, {}).errors, 0u);
  // The flags were 0 just before, so the exact comparison shows that this call adds one bit and
  // nothing else.
  EXPECT_EQ(m->flags, 0x100);

  // Has the same kind as the rocket and differs only in its class name, so the refusal shows that
  // the target builtins go by the name as well.
  gentity* grenadeLike = Named("grenade", ET_MISSILE);
  EXPECT_EQ(Method(GScr_MissileSetTargetPosition, grenadeLike, {SvVector(1, 2, 3)}).errors, 1u);
  EXPECT_EQ(Method(GScr_MissileSetFlag100, target, {}).errors, 1u);
}

}  // namespace
