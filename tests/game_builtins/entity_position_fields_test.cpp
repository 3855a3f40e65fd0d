// The "origin" and "angles" field setters: what they refuse, what they move and relink, and
// the nearest-node method's refusal without a sentient.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ai/nav/sentient.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_trajectory.h"
#include "game_world/mover_world_fixture.h"
#include "script/scr_builtin.h"

namespace {

using movertest::MoverWorld;

// The setters are called directly, with no script involved. Each test puts an entity in the mover
// world, hands the setter a vector value and judges the outcome by the rise in the script error
// count and by the entity's own fields.
class EntityPositionFields : public MoverWorld {
 protected:
  void SetUp() override {
    // The hunk outlives a single test, so it is set up only when no base exists yet. It comes
    // before MoverWorld::SetUp so that the world is built with both allocators ready.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    MoverWorld::SetUp();
  }
  static ScrValue Vector(float x, float y, float z) {
    vec_[0] = x;
    vec_[1] = y;
    vec_[2] = z;
    return Scr_MakeVectorValue(vec_);
  }
  // Counts just the errors that f raises, as the difference of a running counter, so errors left
  // by earlier cases or tests do not matter.
  static uint32_t Errors(const std::function<void()>& f) {
    const uint32_t before = Scr_GetScriptErrorCount();
    f();
    return Scr_GetScriptErrorCount() - before;
  }
  // Static, so the floats handed to Scr_MakeVectorValue outlive the call to Vector. The next call
  // overwrites them, which is why the tests hold one vector value at a time.
  static inline float vec_[3];
};

TEST_F(EntityPositionFields, OriginAndAnglesRefuseWhatTheyMustNotMove) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    bool origin;  // else angles
    float x;
    int32_t trajectory;
    uint32_t errors;
  };
  const Case cases[] = {
      {"origin", true, 40.0f, TRAJ_STATIONARY, 0},
      {"infinite origin", true, inf, TRAJ_STATIONARY, 1},
      {"NaN origin", true, std::nanf(""), TRAJ_STATIONARY, 1},
      {"origin of an animated entity", true, 40.0f, TRAJ_ANIMATED, 1},
      {"angles", false, 40.0f, TRAJ_STATIONARY, 0},
      {"infinite angles", false, inf, TRAJ_STATIONARY, 0},  // angles are not checked for finiteness
      {"angles of an animated entity", false, 40.0f, TRAJ_ANIMATED, 1},
  };
  for (const Case& c : cases) {
    gentity* ent = G_Spawn();
    const float start[3] = {1.0f, 2.0f, 3.0f};
    G_SetEntityOrigin(ent, start);
    G_SetEntityAngles(ent, start);
    Trajectory& t = c.origin ? ent->entityState.positionTrajectory : ent->entityState.angleTrajectory;
    // Set after the two starting calls above, so whatever they leave in the trajectory type cannot
    // undo the case.
    t.type = c.trajectory;
    // Only x carries the odd value. Every case asks for y = 5 from a start of y = 2, so y alone
    // shows whether the vector was taken, even where x is NaN and equals nothing.
    const ScrValue v = Vector(c.x, 5.0f, 6.0f);
    EXPECT_EQ(Errors([&] {
                if (c.origin) G_SetEntityOriginField(ent, 0, &v);
                else G_SetEntityAnglesField(ent, 0, &v);
              }),
              c.errors)
        << c.what;
    const float* now = c.origin ? ent->world.origin : ent->world.angles;
    if (c.errors) EXPECT_EQ(now[1], 2.0f) << c.what;  // unchanged
    else EXPECT_EQ(now[1], 5.0f) << c.what;
  }
}

TEST_F(EntityPositionFields, AMovedSentientLooksForItsNearestNodeAgainAndALinkedEntityIsRelinked) {
  gentity* ent = G_Spawn();
  // A local sentient is enough, joined to the entity in both directions. The entity's pointer is
  // cleared further down, before this local goes out of scope.
  Sentient sentient{};
  sentient.ent = ent;
  sentient.bNearestNodeValid = 1;
  ent->sentientRec = &sentient;
  ent->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f}};
  const float start[3] = {0.0f, 0.0f, 100.0f};
  G_SetEntityOrigin(ent, start);
  // Linked once, before the field is set. The test does not link again, so a linked midpoint of
  // 200 instead of 0 can only come from the setter.
  SV_LinkWorldEntity(&ent->world);
  const ScrValue v = Vector(200.0f, 0.0f, 100.0f);
  EXPECT_EQ(Errors([&] { G_SetEntityOriginField(ent, 0, &v); }), 0u);
  EXPECT_EQ(sentient.bNearestNodeValid, 0);
  EXPECT_FLOAT_EQ(ent->world.linkedBox.midPoint[0], 200.0f);  // the link moved with it

  // Without a sentient the nearest-node method is refused.
  ent->sentientRec = nullptr;
  EXPECT_EQ(Errors([&] { GScr_PlayerGetNearestNode(static_cast<uint32_t>(G_EntityNumber(ent))); }), 1u);
  SV_UnlinkWorldEntity(&ent->world);
}

TEST_F(EntityPositionFields, AVehicleGivenARadiusBacksAwayFromTheEntityItNames) {
  struct Case {
    const char* what;
    float otherX;
    bool named;
    // The push is what is missing from 65.125: 65.125 - 40 = 25.125. At 70 nothing is missing, and
    // with nothing named even an entity 10 away is ignored.
    float wantX;
  };
  // Facing +x at the origin with radius 50: anything nearer than 65.125 pushes it forward.
  const Case cases[] = {
      {"named entity 40 away", 40.0f, true, 25.125f},
      {"named entity 70 away", 70.0f, true, 0.0f},
      {"nothing named", 10.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    gentity* vehicle = G_Spawn();
    gentity* other = G_Spawn();
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // If height counted, the entity 40 away would be about 303 away and the first case would see
    // no push.
    const float at[3] = {c.otherX, 0.0f, 300.0f};  // height does not count
    G_SetEntityOrigin(vehicle, zero);
    G_SetEntityAngles(vehicle, zero);
    G_SetEntityOrigin(other, at);
    // The word has to be filled before the radius is set, because the push happens within that
    // call and finds the other entity through this number.
    vehicle->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = c.named ? G_EntityNumber(other) : NoEntityNumber;
    G_SetVehicleCollisionRadius(vehicle, 50.0f);
    EXPECT_NEAR(vehicle->world.origin[0], c.wantX, 1e-4f) << c.what;
    // These hold in every case, so a vehicle that is not pushed is still set up. The clip mask is
    // compared whole, while for contents and server flags only the listed bits must be on.
    EXPECT_EQ(vehicle->moveClipMask, 0x800211u) << c.what;
    EXPECT_EQ(vehicle->world.contents & 0x8020C0, 0x8020C0) << c.what;
    EXPECT_TRUE(vehicle->world.serverFlags & 0x4) << c.what;
  }
}

}  // namespace
