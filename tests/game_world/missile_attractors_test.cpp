// Missile attractors and repulsors: the 32-slot table through the script builtins, and how one
// frame of attraction bends a rocket without changing its speed.
#include <gtest/gtest.h>

#include <cmath>

#include "common/fixture_resets.h"
#include "core/math.h"
#include "game_shared/weapon_fixture.h"
#include "server/sv_game_services.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_attractors.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "script/script_test_support.h"

namespace {

// Drives the missile attractor table through the script builtins and then applies it to rockets
// built by hand. Call plays the part of the script machine: it pushes arguments, runs a builtin
// and cleans the stack. Ent wraps an entity as a script argument, and Rocket makes a missile with
// a known velocity for G_MissileApplyAttractors to bend. The attractor table, entity pool and
// script stack are global, so SetUp and TearDown reset the runtime around each test, and loops
// over cases clear the table themselves.
class MissileAttractors : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    QzTest_FreshScriptStrings();
    level = {};
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    FFWWeaponDescription rocket = weapontest::Weapon("rocket_mp");
    // This matches the speed Rocket gives its missiles, so a bent flight that is brought back to
    // the weapon's speed still measures 1000.
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 24, 1000);  // projectile speed
    Load({rocket});
    rocket_ = weapontest::Packed(Register("rocket_mp"));
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_ResetMissileAttractors();
  }
  void TearDown() override {
    G_ResetMissileAttractors();
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    WeaponFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  // Static because the static helper Rocket reads it; SetUp registers the weapon again and
  // refreshes the value for each test.
  static inline uint32_t rocket_ = 0;

  // Calls a builtin with the arguments in script order; the returned slot, or -1 with the
  // number of script errors raised.
  static int32_t Call(void (*builtin)(), std::vector<ScrValue> args, uint32_t* errors = nullptr) {
    ScrValue* base = g_vm.top;
    // Pushing in reverse leaves the first script argument on top of the stack.
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
    g_vm.argCount = static_cast<int32_t>(args.size());
    // The error counter is cumulative, so the errors of this call are the difference across it.
    const uint32_t before = Scr_GetScriptErrorCount();
    builtin();
    if (errors) *errors = Scr_GetScriptErrorCount() - before;
    // A returned value has taken the arguments' place.
    int32_t result = -1;
    // A result of -1 means that no integer came back, which is also what a successful builtin
    // without a return value gives. Callers that need to tell failure apart must look at errors.
    if (g_vm.argCount == 0 && g_vm.top > base && g_vm.top->type == SCR_INTEGER) result = g_vm.top->u.intValue;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    g_vm.argCount = 0;
    return result;
  }
  // The argument owns a reference of its own: the entity map's reference is not the caller's
  // to give away.
  static ScrValue Ent(gentity* e) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(G_EntityNumber(e), 0)));
  }

  // A rocket at the origin flying along +x at 1000 units/s.
  static gentity* Rocket(gentity* parent = nullptr) {
    gentity* m = G_Spawn();
    Trajectory& t = m->entityState.positionTrajectory;
    t.type = 2;
    Math_Vec3Set(t.delta, 1000.0f, 0.0f, 0.0f);
    m->entityState.weapon = rocket_;
    // With the default null parent the missile has no source entity, which the owner filter test
    // uses as its orphan.
    EntHandle_Set(&m->sourceEntity, parent);
    return m;
  }
};

TEST_F(MissileAttractors, TheTableHoldsThirtyTwoAndReusesAFreedSlot) {
  // Slots are handed out in ascending order, so creation number i must return i, from 0 to 31.
  for (int32_t i = 0; i < MISSILE_ATTRACTOR_COUNT; ++i)
    EXPECT_EQ(Call(GScr_MissileCreateAttractorOrigin, {SvVector(0, 0, 0), SvFloat(1), SvFloat(10)}), i);
  uint32_t errors = 0;
  EXPECT_EQ(Call(GScr_MissileCreateRepulsorOrigin, {SvVector(0, 0, 0), SvFloat(1), SvFloat(10)}, &errors), -1);
  EXPECT_EQ(errors, 1u);
  // Deleting returns no value, so -1 is the expected result here and not a refusal; the inUse
  // check shows that it worked.
  EXPECT_EQ(Call(GScr_MissileDeleteAttractor, {SvInt(5)}), -1);
  EXPECT_EQ(g_missileAttractors[5].inUse, 0);
  // Slot 5 is the one free slot in a full table. Refilling it with a repulsor also shows that the
  // old attractor kind does not survive.
  EXPECT_EQ(Call(GScr_MissileCreateRepulsorOrigin, {SvVector(1, 2, 3), SvFloat(1), SvFloat(10)}), 5);
  EXPECT_EQ(g_missileAttractors[5].isAttractor, 0);
}

TEST_F(MissileAttractors, BadArgumentsAreScriptErrors) {
  // Slots run from 0 to 31, so 32 and -1 sit just outside either end.
  struct Case {
    const char* what;
    void (*builtin)();
    std::vector<ScrValue> args;
  } cases[] = {
      {"zero radius", GScr_MissileCreateAttractorOrigin, {SvVector(0, 0, 0), SvFloat(1), SvFloat(0)}},
      {"negative radius", GScr_MissileCreateRepulsorOrigin, {SvVector(0, 0, 0), SvFloat(1), SvFloat(-5)}},
      {"not a point", GScr_MissileCreateAttractorOrigin, {SvInt(3), SvFloat(1), SvFloat(10)}},
      {"not an entity", GScr_MissileCreateAttractorEnt, {SvVector(0, 0, 0), SvFloat(1), SvFloat(10)}},
      {"slot 32", GScr_MissileDeleteAttractor, {SvInt(32)}},
      {"negative slot", GScr_MissileDeleteAttractor, {SvInt(-1)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t errors = 0;
    EXPECT_EQ(Call(c.builtin, c.args, &errors), -1);
    EXPECT_EQ(errors, 1u);
  }
  // A refused create must not leave a half-filled slot behind.
  for (const MissileAttractor& a : g_missileAttractors) EXPECT_EQ(a.inUse, 0);
}

TEST_F(MissileAttractors, AnEntitySlotIsMarkedAndFreedWithItsEntity) {
  gentity* target = G_Spawn();
  gentity* owner = G_Spawn();
  const int32_t slot = Call(GScr_MissileCreateAttractorEnt, {Ent(target), SvFloat(100), SvFloat(500), Ent(owner)});
  ASSERT_EQ(slot, 0);
  EXPECT_NE(target->gameFlags & GFL_MISSILE_ATTRACTOR, 0u);
  EXPECT_EQ(g_missileAttractors[0].ownerFilter, G_EntityNumber(owner));
  // The slot is attached to target, yet clearing for owner frees it too: an entity that serves as
  // the filter also ends the slot when it goes.
  G_ClearMissileAttractorsOfEntity(owner);
  EXPECT_EQ(g_missileAttractors[0].inUse, 0);
}

TEST_F(MissileAttractors, AttractionBendsTheFlightAndKeepsTheSpeed) {
  // The cases with a strength of 2000 and a radius of 1000 isolate one condition each. Zero
  // off-line angle gives an attractor no pull, a point behind is ignored, and 1500 ahead is beyond
  // the radius. A sign of 0 means that this axis must stay at zero.
  struct Case {
    const char* what;
    bool attractor;
    float point[3];
    float strength;
    bool changes;
    float zSign;  // sign of the new vertical velocity
    float ySign;  // of the sideways velocity
  } cases[] = {
      {"attractor on the line", true, {500, 0, 0}, 2000, false, 0, 0},
      {"attractor to the side", true, {500, 100, 0}, 2000, true, 0, 1},
      {"attractor below", true, {500, 0, -100}, 2000, true, -1, 0},
      {"attractor behind", true, {-500, 100, 0}, 2000, false, 0, 0},
      {"attractor out of reach", true, {1500, 100, 0}, 2000, false, 0, 0},
      {"repulsor on the line", false, {500, 0, 0}, 2000, true, 1, 0},
      {"repulsor above", false, {500, 0, 100}, 2000, true, 1, 0},
      {"repulsor to the side", false, {500, 100, 0}, 2000, true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the entries of earlier cases would add their pull to this one.
    G_ResetMissileAttractors();
    Call(c.attractor ? GScr_MissileCreateAttractorOrigin : GScr_MissileCreateRepulsorOrigin,
         {SvVector(c.point[0], c.point[1], c.point[2]), SvFloat(c.strength), SvFloat(1000)});
    gentity* m = Rocket();
    G_MissileApplyAttractors(m);
    const float* v = m->entityState.positionTrajectory.delta;
    EXPECT_NEAR(Math_Vec3Length(v), 1000.0f, 0.01f);
    // Exact comparison is intended: an untouched velocity keeps its 1000 bit for bit, while a bent
    // one of the same length must have a smaller x part.
    EXPECT_EQ(v[0] != 1000.0f, c.changes);
    if (c.changes) {
      // Rocket starts with type 2, so a 1 here shows that bending also switches the trajectory
      // type.
      EXPECT_EQ(m->entityState.positionTrajectory.type, 1);
    }
    if (c.zSign != 0) {
      EXPECT_GT(v[2] * c.zSign, 0.0f);
    } else {
      EXPECT_NEAR(v[2], 0.0f, 1e-4f);
    }
    if (c.ySign != 0) {
      EXPECT_GT(v[1] * c.ySign, 0.0f);
    } else {
      EXPECT_NEAR(v[1], 0.0f, 1e-4f);
    }
    G_ReleaseEntity(m);
  }
}

// The pull worked out by hand: an attractor 500 ahead and 100 to the side within a 1000 radius
// pulls (1 - 509.9 / 1000) x 2000 x atan(0.2) x 2/pi = 123.18 units/s^2, one frame's worth
// sideways before the speed is restored; a repulsor on the line pushes up with the whole
// 1000 of its faded strength.
TEST_F(MissileAttractors, ThePullFadesWithDistanceAndGrowsWithTheAngleOffTheLine) {
  // The expected values correspond to a step of 0.05 s. The attractor adds 123.18 x 0.05 = 6.159
  // sideways, and scaling (1000, 6.159) back to length 1000 gives 999.981 and 6.15875. The
  // repulsor adds (1 - 500 / 1000) x 2000 x 0.05 = 50 upwards, and scaling by 1000 / 1001.249
  // gives 998.752 and 49.938.
  struct Case {
    const char* what;
    bool attractor;
    float point[3];
    float v[3];
  } cases[] = {
      {"attractor to the side", true, {500, 100, 0}, {999.98103f, 6.15875f, 0}},
      {"repulsor on the line", false, {500, 0, 0}, {998.75234f, 0, 49.93762f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    G_ResetMissileAttractors();
    Call(c.attractor ? GScr_MissileCreateAttractorOrigin : GScr_MissileCreateRepulsorOrigin,
         {SvVector(c.point[0], c.point[1], c.point[2]), SvFloat(2000), SvFloat(1000)});
    gentity* m = Rocket();
    G_MissileApplyAttractors(m);
    const float* v = m->entityState.positionTrajectory.delta;
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.v[i], 1e-3f) << i;
    G_ReleaseEntity(m);
  }
}

TEST_F(MissileAttractors, AnOwnerFilterActsOnlyOnThatParentsMissiles) {
  gentity* owner = G_Spawn();
  gentity* other = G_Spawn();
  // The optional fourth argument is the owner whose missiles the slot affects. The three rockets
  // share position and velocity, so their parent is the one thing that can make the results
  // differ.
  Call(GScr_MissileCreateRepulsorOrigin, {SvVector(500, 0, 0), SvFloat(2000), SvFloat(1000), Ent(owner)});
  gentity* mine = Rocket(owner);
  gentity* theirs = Rocket(other);
  gentity* orphan = Rocket();
  G_MissileApplyAttractors(mine);
  G_MissileApplyAttractors(theirs);
  G_MissileApplyAttractors(orphan);
  EXPECT_GT(mine->entityState.positionTrajectory.delta[2], 0.0f);
  EXPECT_EQ(theirs->entityState.positionTrajectory.delta[2], 0.0f);
  // A missile without a parent does not match a filter, so it flies on unchanged.
  EXPECT_EQ(orphan->entityState.positionTrajectory.delta[2], 0.0f);
}

}  // namespace
