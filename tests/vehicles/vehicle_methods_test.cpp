// The vehicle methods and functions called by id with pushed arguments: the entity checks,
// refusals with their fallbacks, effects and results, and vehicle spawners.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/math.h"
#include "game/builtins/gscr_tables.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "script/scr_builtin.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_methods.h"

// Of the common core (its header clashes with the collision one's surface constant).
const char* Com_SurfaceTypeName(int32_t type);

namespace vehtest {
namespace {

// What one builtin call left behind: the value it returned and how far the script error counter
// rose during it. The value still holds its reference, so a test that gets an object, a vector or
// a string passes it to Scr_Release once it has read it.
struct Result {
  ScrValue value;
  uint32_t errors;
};

// Fixture that runs builtins the way the script machine would: arguments go on the real stack in
// g_vm, the handler comes from the registered tables, and refusals show up as a rise in the script
// error count.
class VehicleMethods : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    // The entity class maps come after the base fixture's setup and go before its teardown. The
    // tests need them to turn entity numbers into script objects and back.
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  }
  void TearDown() override {
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    VehicleFixture::TearDown();
  }
  // Scans the tables in turn and returns the handler of the first row with this id, so a test
  // reaches a builtin by the same number a script would use. An id that no table holds gives null,
  // which Call reports as a failed expectation.
  static ScrBuiltinHandler Handler(uint32_t id) {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  }
  // Pushes the arguments (the first ends on top), calls the builtin and takes its result.
  Result Call(uint32_t id, std::vector<ScrValue> args, const gentity* self = nullptr) {
    // Marks the stack height before the arguments go on. Whatever lies above it after the call
    // belongs to this call, which is how the result is told from older values and how the stack
    // gets back to its old height.
    ScrValue* base = g_vm.top;
    // Walking the list backwards leaves the first argument on top. For {SvFloat(10), SvFloat(40)}
    // the 40 is pushed first and the 10 last, so the handler finds the 10 as its first argument.
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    // The error counter runs on from call to call, so the call's own errors are the difference
    // from this reading.
    const uint32_t before = Scr_GetScriptErrorCount();
    ScrBuiltinHandler h = Handler(id);
    EXPECT_NE(h, nullptr) << std::hex << id;
    // Ids from 0x8000 up are methods and take the number of the entity they are called on; lower
    // ones, such as 474, are plain functions without a parameter. The tables hold a single handler
    // type, so a method's pointer is cast to its one-argument form before the call. Without a
    // self, entity number 0 is passed.
    if (id >= 0x8000) reinterpret_cast<void (*)(uint32_t)>(h)(self ? static_cast<uint32_t>(G_EntityNumber(self)) : 0u);
    else h();
    // Arguments that are still pending are dropped first. Otherwise the height test below would
    // take a leftover argument for the result.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{Scr_MakeUndefined(), Scr_GetScriptErrorCount() - before};
    // Anything above the mark now is the result, and it moves to the caller without a release. A
    // handler that pushed nothing leaves the undefined value set above, which the tests read as
    // "no result".
    if (g_vm.top > base) r.value = *g_vm.top--;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  }
  // Spawns a vehicle and gives it the code classname the vehicle methods ask for. Without that
  // name the entity is refused even though it has a vehicle instance, as the "another code
  // classname" row below shows.
  gentity* ScriptVehicle(const char* def, const char* model, float z = 0.0f) {
    gentity* ent = Spawn(def, model, 0, 0, z);
    G_SetStringField(&ent->code_classname, "script_vehicle");
    return ent;
  }
  // Builds a helicopter directly through VEH_SpawnHelicopter, not through the script function. It
  // stands at (0, 0, 500) with no turn, and the goals in the tests below are chosen relative to
  // that spot.
  gentity* Heli() {
    gentity* ent = G_Spawn();
    const float origin[3] = {0, 0, 500};
    G_SetEntityOrigin(ent, origin);
    VEH_SpawnHelicopter(ent, nullptr, "heli", "defaultvehicle");
    G_SetStringField(&ent->code_classname, "script_vehicle");
    return ent;
  }
};

TEST_F(VehicleMethods, MethodsRefuseEntitiesThatAreNotTheirKindOfVehicle) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  // This one is a real vehicle in all but its code classname, so the refusal can come from the
  // name alone.
  gentity* model = Spawn("jeep", "veh_jeep", 300);
  G_SetStringField(&model->code_classname, "script_model");
  gentity* spawner = G_Spawn();
  G_SetStringField(&spawner->code_classname, "script_vehicle");
  // The spawner has the right code classname, so here the refusal has to come from its being a
  // spawner.
  VEH_MakeSpawner(spawner, "jeep");
  struct Case {
    const char* what;
    uint32_t id;
    const gentity* self;
  };
  const Case cases[] = {
      {"a spawner", 0x827B, spawner},
      {"another code classname", 0x827B, model},
      {"a helicopter method on a jeep", 0x8252, jeep},
      {"a physics method without a physics vehicle", 0x8228, jeep},
      {"the spawner method on a vehicle", 0x8223, jeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One error exactly: the call must stop at the failed entity check and not go on to complain
    // about the argument as well.
    EXPECT_EQ(Call(c.id, {SvFloat(1)}, c.self).errors, 1u);
  }
  // The counterpart to the rows above: the same speed reader passes on a proper vehicle, so the id
  // itself is good and the refusals were about the entity.
  EXPECT_EQ(Call(0x827B, {}, jeep).errors, 0u);
}

TEST_F(VehicleMethods, HelicopterSettersStoreTheirValuesAndRefuseBadOnes) {
  gentity* heli = Heli();
  VehicleInstance* veh = heli->vehicleInstance;
  // One call on the shared helicopter and what it must leave in the record. The rows run in order
  // and build on each other: the goal is refused before any speed is set, the next row sets the
  // speeds, and the same method then succeeds. Reordering them changes what they prove.
  struct Case {
    const char* what;
    uint32_t id;
    std::function<std::vector<ScrValue>()> args;
    uint32_t errors;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"the goal needs script speeds first", 0x8251, [] { return std::vector<ScrValue>{SvVector(1, 2, 3)}; }, 1,
       [&] { EXPECT_EQ(veh->heli.state, HELI_GOAL_NONE); }},
      {"speed 10 at rest caps the acceleration at the speed", 0x8278,
       [] { return std::vector<ScrValue>{SvFloat(10), SvFloat(40)}; }, 0,
       [&] {
         // 10 mph times 17.6 is 176 units per second. The asked acceleration of 40 mph would be
         // 704, but it is capped at the speed, so it is 176 too. The deceleration was not given
         // and comes out at half of that, 88.
         EXPECT_FLOAT_EQ(veh->scriptSpeed, 176.0f);
         EXPECT_FLOAT_EQ(veh->scriptAccel, 176.0f);
         EXPECT_FLOAT_EQ(veh->scriptDecel, 88.0f);
         EXPECT_EQ(veh->speedMode, 1);
       }},
      {"a goal with a stop", 0x8251, [] { return std::vector<ScrValue>{SvVector(100, 0, 500), SvInt(1)}; }, 0,
       [&] {
         EXPECT_EQ(veh->moveMode, VEH_MOVE_GOAL);
         EXPECT_EQ(veh->heli.state, HELI_GOAL_MOVING);
         EXPECT_EQ(veh->heli.stopAtGoal, 1);
         EXPECT_FLOAT_EQ(veh->heli.goal[0], 100.0f);
       }},
      {"hover values are units", 0x8249, [] { return std::vector<ScrValue>{SvFloat(50), SvFloat(20), SvFloat(10)}; },
       0,
       [&] {
         // Unlike the speeds, these three are stored as given, without the factor 17.6, hence the
         // exact comparison.
         EXPECT_EQ(veh->heli.hoverRadius, 50.0f);
         EXPECT_EQ(veh->heli.hoverSpeed, 20.0f);
         EXPECT_EQ(veh->heli.hoverAccel, 10.0f);
       }},
      {"yaw speed with default decel and overshoot", 0x8287,
       [] { return std::vector<ScrValue>{SvFloat(30), SvFloat(10)}; }, 0,
       [&] {
         // Two arguments give the yaw rate and its acceleration. The deceleration left out takes
         // the acceleration's value, 10, and the overshoot becomes 0.1. The refused call in the
         // next row must leave this rate of 30 in place.
         EXPECT_EQ(veh->heli.maxAngleRate[1], 30.0f);
         EXPECT_EQ(veh->heli.yawDecel, 10.0f);
         EXPECT_FLOAT_EQ(veh->heli.yawOvershoot, 0.1f);
       }},
      {"an overshoot above 1 is refused", 0x8287,
       [] { return std::vector<ScrValue>{SvFloat(60), SvFloat(10), SvFloat(5), SvFloat(2)}; }, 1,
       [&] { EXPECT_EQ(veh->heli.maxAngleRate[1], 30.0f); }},
      {"a full-tilt speed below 1 falls back to 1", 0x828A, [] { return std::vector<ScrValue>{SvFloat(0.5f)}; }, 1,
       [&] { EXPECT_FLOAT_EQ(veh->heli.fullTiltSpeed, 17.6f); }},
      {"a negative tilt is refused", 0x8289, [] { return std::vector<ScrValue>{SvFloat(-1), SvFloat(5)}; }, 1,
       [&] { EXPECT_EQ(veh->heli.maxPitch, 25.0f); }},
      {"a goal with options keeps its speeds", 0x8256,
       [] {
         // Optional arguments are passed by position, so a skipped one has to be an explicit
         // undefined. Seven values are listed here, the loop fills positions 7 to 11, and the
         // final 1 lands at position 12, thirteen arguments in all.
         std::vector<ScrValue> a = {SvVector(0, 100, 500), SvFloat(20), Scr_MakeUndefined(), Scr_MakeUndefined(),
                                    SvInt(1), Scr_MakeUndefined(), SvFloat(90)};
         for (int32_t i = 7; i < 12; ++i) a.push_back(Scr_MakeUndefined());
         a.push_back(SvInt(1));
         return a;
       },
       0,
       [&] {
         EXPECT_FLOAT_EQ(veh->scriptSpeed, 20 * 17.6f);
         // A quarter of 20 mph is 5 mph, which is below the floor of 15, so the stored value is 15
         // * 17.6 = 264.
         EXPECT_FLOAT_EQ(veh->scriptAccel, 15 * 17.6f);  // a quarter of the speed, raised to 15 mph
         EXPECT_EQ(veh->heli.hasGoalYaw, 1);
         EXPECT_EQ(veh->heli.goalYaw, 90.0f);
         EXPECT_EQ(veh->heli.stopAtGoal, 1);
       }},
      {"a negative wait speed is refused", 0x8276, [] { return std::vector<ScrValue>{SvFloat(-1)}; }, 1,
       [&] { EXPECT_LT(veh->waitSpeed, 0.0f); }},
  };
  veh->waitSpeed = -1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arguments are made right before the call and the check runs right after it, so a check
    // sees the record as its own row left it, on top of what earlier rows stored.
    EXPECT_EQ(Call(c.id, c.args(), heli).errors, c.errors);
    c.check();
  }
}

TEST_F(VehicleMethods, ReadersAndTheBotAimFlags) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  // Speeds are kept in units per second and read back in mph: 176 / 17.6 = 10 for the present
  // speed and 352 / 17.6 = 20 for the script speed. The two differ so that a reader that takes the
  // wrong field is noticed.
  veh->speed = 176.0f;
  veh->scriptSpeed = 352.0f;
  Math_Vec3Set(veh->velocity, 1, 2, 3);
  Result r = Call(0x827B, {}, jeep);
  EXPECT_FLOAT_EQ(r.value.u.floatValue, 10.0f);
  EXPECT_FLOAT_EQ(Call(0x8283, {}, jeep).value.u.floatValue, 20.0f);
  r = Call(0x827C, {}, jeep);
  ASSERT_EQ(r.value.type, SCR_VECTOR);
  // A vector result holds a reference of its own, unlike the numbers read around it, so it has to
  // be released here.
  Scr_Release(r.value);
  EXPECT_EQ(Call(0x8224, {}, jeep).value.u.intValue, 0);
  Call(0x8002, {SvInt(1)}, jeep);
  // Setting and clearing are recorded in two separate flags. A call with 1 raises the first and
  // leaves the second alone; a call with 0 raises the second.
  EXPECT_EQ(veh->botAimSet, 1);
  EXPECT_EQ(veh->botAimCleared, 0);
  Call(0x8002, {SvInt(0)}, jeep);
  EXPECT_EQ(veh->botAimCleared, 1);
  Call(0x8280, {}, jeep);
  // One method raises bit 0x20 in the flags word of the entity state and its partner lowers it
  // again. The mask keeps the check independent of the other bits in that word.
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_FLAGS] & 0x20, 0x20);
  Call(0x8281, {}, jeep);
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_FLAGS] & 0x20, 0);
}

// Each row's record words after one call, worked from the mph rule (x 17.6) and the row's checks;
// a refused call leaves the words it would have written.
TEST_F(VehicleMethods, SettersWriteTheirRecordWordsAndRefusalsLeaveThem) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  gentity* turner = ScriptVehicle("turner", "veh_jeep", 0.0f);
  gentity* heli = Heli();
  gentity* other = G_Spawn();
  VehicleInstance* j = jeep->vehicleInstance;
  VehicleInstance* t = turner->vehicleInstance;
  VehicleInstance* h = heli->vehicleInstance;
  const int32_t otherNum = G_EntityNumber(other);
  // Makes a script value for an entity and takes a reference for it, since the value is handed
  // over to the call that it is pushed for.
  auto ent = [](int32_t n) { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(n, SCR_CLASS_ENTITY))); };
  using Args = std::vector<ScrValue>;
  // A row puts the fields it depends on into a known state with set, calls the method, then lets
  // check look at the record. The vehicles are shared by all rows, so a check that follows a
  // lasting change, such as zero health or an owner, also puts that back for the rows after it.
  struct Case {
    const char* what;
    uint32_t id;
    gentity* self;
    std::function<Args()> args;
    std::function<void()> set;
    uint32_t errors;
    std::function<void()> check;
  };
  // For rows that need nothing prepared, or that have nothing to look at beyond the error count.
  auto none = [] {};
  const Case cases[] = {
      {"wait speed in mph", 0x8276, jeep, [] { return Args{SvFloat(10)}; }, none, 0,
       [&] { EXPECT_FLOAT_EQ(j->waitSpeed, 176.0f); }},
      {"accel and decel in mph", 0x8284, jeep, [] { return Args{SvFloat(10)}; }, none, 0,
       [&] { EXPECT_FLOAT_EQ(j->scriptAccel, 176.0f); }},
      {"decel", 0x8285, jeep, [] { return Args{SvFloat(5)}; }, none, 0,
       [&] { EXPECT_FLOAT_EQ(j->scriptDecel, 88.0f); }},
      {"resume speed returns to the path speed", 0x8286, jeep, [] { return Args{SvFloat(20)}; },
       [&] { j->speedMode = 1; }, 0,
       [&] {
         // Mode 1 is what the set step put there and what the speed setters leave; resuming moves
         // it to 2. The argument is an acceleration, 20 * 17.6 = 352. In the refused row below the
         // mode has to stay at 1.
         EXPECT_EQ(j->speedMode, 2);
         EXPECT_FLOAT_EQ(j->scriptAccel, 352.0f);
       }},
      {"a negative resume accel is refused", 0x8286, jeep, [] { return Args{SvFloat(-1)}; },
       [&] { j->speedMode = 1; }, 1, [&] { EXPECT_EQ(j->speedMode, 1); }},
      {"drive to a point", 0x8222, jeep, [] { return Args{SvVector(100, 200, 0), SvFloat(15)}; },
       [&] { j->moveMode = VEH_MOVE_IDLE; }, 0,
       [&] {
         EXPECT_EQ(j->goalPos[0], 100.0f);
         EXPECT_EQ(j->goalPos[1], 200.0f);
         EXPECT_EQ(j->speedMode, 1);
         // 15 mph * 17.6 = 264. Driving to a point sets the goal, the script speed and the move
         // mode together; the refused row that follows checks that a bad speed leaves the move
         // mode idle.
         EXPECT_FLOAT_EQ(j->scriptSpeed, 264.0f);
         EXPECT_EQ(j->moveMode, VEH_MOVE_GOAL);
       }},
      {"drive to at a negative speed is refused", 0x8222, jeep, [] { return Args{SvVector(1, 2, 3), SvFloat(-1)}; },
       [&] { j->moveMode = VEH_MOVE_IDLE; }, 1, [&] { EXPECT_EQ(j->moveMode, VEH_MOVE_IDLE); }},
      {"rotate to 270 is -90 at the definition's accel", 0x827A, turner, [] { return Args{SvFloat(270)}; },
       [&] {
         // Turning in place needs a constrained path. The old acceleration of 5 is planted here so
         // that the check can see it reset to 0 when the call gives none.
         t->moveMode = VEH_MOVE_PATH_CONSTRAINED;
         t->yawAccel = 5.0f;
       },
       0,
       [&] {
         EXPECT_EQ(t->rotatingToYaw, 1);
         // Yaws are folded into the range from -180 up to but not including 180: 270 - 360 = -90,
         // and in the next row 180 itself becomes -180.
         EXPECT_FLOAT_EQ(t->targetYaw, -90.0f);
         EXPECT_EQ(t->yawAccel, 0.0f);
       }},
      {"rotate to 180 is -180 with a given accel", 0x827A, turner, [] { return Args{SvFloat(180), SvFloat(30)}; },
       [&] { t->moveMode = VEH_MOVE_PATH_CONSTRAINED; }, 0,
       [&] {
         EXPECT_FLOAT_EQ(t->targetYaw, -180.0f);
         EXPECT_EQ(t->yawAccel, 30.0f);
       }},
      {"rotate off a constrained path is refused", 0x827A, turner, [] { return Args{SvFloat(10)}; },
       [&] {
         t->moveMode = VEH_MOVE_PATH_FOLLOW;
         // Earlier rows left the rotation running, so it has to be cleared first; otherwise the
         // check could not tell a refused call from one that started a rotation.
         t->rotatingToYaw = 0;
       },
       1, [&] { EXPECT_EQ(t->rotatingToYaw, 0); }},
      {"rotate on a vehicle that cannot turn in place is refused", 0x827A, jeep, [] { return Args{SvFloat(10)}; },
       [&] { j->moveMode = VEH_MOVE_PATH_CONSTRAINED; }, 1, [&] { EXPECT_EQ(j->rotatingToYaw, 0); }},
      {"a negative rotate accel is refused", 0x827A, turner, [] { return Args{SvFloat(10), SvFloat(-1)}; },
       [&] {
         t->moveMode = VEH_MOVE_PATH_CONSTRAINED;
         t->rotatingToYaw = 0;
       },
       1, [&] { EXPECT_EQ(t->rotatingToYaw, 0); }},
      {"aim at a point", 0x8257, jeep, [] { return Args{SvVector(5, 6, 7)}; },
       [&] {
         j->moveMode = VEH_MOVE_IDLE;
         // A stale target entity and offset are planted to show that aiming at a point replaces
         // both. If either survived, the turret's target would mix the old entity with the new
         // point.
         j->targetEnt = 3;
         Math_Vec3Set(j->targetOffset, 1, 1, 1);
       },
       0,
       [&] {
         EXPECT_EQ(j->targetActive, 1);
         EXPECT_EQ(j->targetEnt, NoEntityNumber);
         EXPECT_EQ(j->targetPos[2], 7.0f);
         EXPECT_EQ(j->targetOffset[0], 0.0f);
       }},
      {"no aim at a point while a player drives", 0x8257, jeep, [] { return Args{SvVector(5, 6, 7)}; },
       [&] {
         j->moveMode = VEH_MOVE_PLAYER;
         j->targetActive = 0;
       },
       1, [&] { EXPECT_EQ(j->targetActive, 0); }},
      {"no aim at a point when dead", 0x8257, jeep, [] { return Args{SvVector(5, 6, 7)}; },
       [&] {
         j->moveMode = VEH_MOVE_IDLE;
         // The driver's move mode is taken away again here, so that zero health is the one reason
         // left for a refusal. The target is already inactive from the row before.
         jeep->health = 0;
       },
       1,
       [&] {
         EXPECT_EQ(j->targetActive, 0);
         // The rows below need a living vehicle again.
         jeep->health = 500;
       }},
      {"aim at an entity marks it", 0x8258, jeep, [&] { return Args{ent(otherNum), SvVector(0, 0, 40)}; },
       [&] { other->gameFlags = 0; }, 0,
       [&] {
         EXPECT_EQ(j->targetActive, 1);
         EXPECT_EQ(j->targetEnt, otherNum);
         // Aiming at an entity also marks that entity, with bit 0x400 in its own game flags, which
         // were zeroed before the call. The offset of 40 is kept apart from the target position,
         // which is 0 here.
         EXPECT_EQ(other->gameFlags & 0x400u, 0x400u);
         EXPECT_EQ(j->targetOffset[2], 40.0f);
         EXPECT_EQ(j->targetPos[2], 0.0f);
       }},
      {"clearing the aim while a player drives keeps it active", 0x8259, jeep, [] { return Args{}; },
       [&] {
         j->moveMode = VEH_MOVE_PLAYER;
         j->targetActive = 1;
       },
       0,
       [&] {
         // With a player at the controls, the entity and the offset are dropped but the aim itself
         // stays active. The next row makes the same call on an idle vehicle, and there the aim
         // goes inactive.
         EXPECT_EQ(j->targetActive, 1);
         EXPECT_EQ(j->targetEnt, NoEntityNumber);
         EXPECT_EQ(j->targetOffset[2], 0.0f);
       }},
      {"clearing the aim", 0x8259, jeep, [] { return Args{}; }, [&] { j->moveMode = VEH_MOVE_IDLE; }, 0,
       [&] { EXPECT_EQ(j->targetActive, 0); }},
      {"turret readiness only while a player drives", 0x8221, jeep, [] { return Args{}; },
       [&] { j->moveMode = VEH_MOVE_IDLE; }, 1, none},
      {"hover jitter periods in ms", 0x8248, heli, [] { return Args{SvVector(1, 2, 3), SvFloat(2)}; },
       [&] { h->hoverJitter.nextChangeTime = 99; }, 0,
       [&] {
         EXPECT_EQ(h->hoverJitter.amplitude[2], 3.0f);
         // The given period of 2 seconds is stored as 2000 milliseconds, and the period left out
         // reads 1000. The next change time goes from the planted 99 to 0, so an old schedule does
         // not outlive the new values.
         EXPECT_EQ(h->hoverJitter.minPeriodMs, 2000);
         EXPECT_EQ(h->hoverJitter.maxPeriodMs, 1000);
         EXPECT_EQ(h->hoverJitter.nextChangeTime, 0);
       }},
      {"following a player needs exactly two arguments", 0x83C5, heli, [&] { return Args{ent(0)}; },
       [&] {
         // Entity 0 is made a live player and the helicopter gets script speeds, so that the
         // missing second argument is what the call can object to. The check undoes the player
         // afterwards.
         g_entities[0].isLive = 1;
         g_entities[0].gameClient = &g_clients[0];
         h->moveMode = VEH_MOVE_IDLE;
         h->scriptSpeed = h->scriptAccel = h->scriptDecel = 100.0f;
       },
       1,
       [&] {
         EXPECT_EQ(h->moveMode, VEH_MOVE_IDLE);
         EXPECT_EQ(h->droneFollow, 0);
         g_entities[0].gameClient = nullptr;
         g_entities[0].isLive = 0;
       }},
      {"a jolt's speed factor above 1 is refused", 0x824A, jeep,
       [] { return Args{SvVector(0, 0, 0), SvFloat(1), SvFloat(2), SvFloat(0)}; }, none, 1, none},
      {"a driven vehicle is not freed", 0x824B, jeep, [] { return Args{}; },
       [&] { EntHandle_Set(&jeep->ownerHandle, other); }, 1,
       [&] {
         // The instance must still be the same one after the refusal. The owner is then cleared,
         // because an owned jeep would count as driven in whatever follows.
         EXPECT_EQ(jeep->vehicleInstance, j);
         EntHandle_Set(&jeep->ownerHandle, nullptr);
       }},
      {"a turret weapon of no name is 0", 0x825D, jeep, [] { return Args{SvString("no_such_gun")}; },
       [&] { jeep->entityState.weapon = 7; }, 0, [&] { EXPECT_EQ(jeep->entityState.weapon, 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(Call(c.id, c.args(), c.self).errors, c.errors);
    c.check();
  }
  // Readiness reads the cooldown; readers give the record's values.
  j->moveMode = VEH_MOVE_PLAYER;
  j->turretCooldown = 0;
  // The reader gives 1 while no cooldown is left and 0 while some remains. It needs the player's
  // move mode set above, since outside it the call is a script error, as the row in the table
  // shows.
  EXPECT_EQ(Call(0x8221, {}, jeep).value.u.intValue, 1);
  j->turretCooldown = 50;
  EXPECT_EQ(Call(0x8221, {}, jeep).value.u.intValue, 0);
  j->moveMode = VEH_MOVE_IDLE;
  VEH_SetStateFloat(jeep, VEH_ES_STEER_YAW, 15.0f);
  // Steering is reported as a fraction of the full angle: 15 / 30 = 0.5. The throttle below is
  // already a fraction and comes back unchanged.
  EXPECT_FLOAT_EQ(Call(0x827E, {}, jeep).value.u.floatValue, 0.5f);  // of the 30 degrees the jeep steers
  j->throttle = 0.25f;
  EXPECT_FLOAT_EQ(Call(0x827F, {}, jeep).value.u.floatValue, 0.25f);
}

// The wheel names and the vehicle types that have wheels to ask about.
TEST_F(VehicleMethods, WheelSurfacesByNameOnlyForWheelsTheVehicleHas) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  gentity* heli = Heli();
  VehicleInstance* j = jeep->vehicleInstance;
  // All six slots start at surface 0, which reads as "none". Slot 3 alone gets surface 2, so the
  // back right row passes only if the name maps to that very slot.
  for (int32_t i = 0; i < 6; ++i) j->wheelSurface[i] = 0;
  j->wheelSurface[3] = 2;
  struct Case {
    const char* what;
    gentity* self;
    const char* wheel;
    uint32_t errors;
    // The surface name expected as the result, or null where the result has to be undefined. A
    // refused wheel on a jeep still returns the string "none" along with its error, while the
    // helicopter gets no value at all.
    const char* surface;
  };
  // Kept in a local string so that the pointer stored in the table stays valid for the whole loop.
  const std::string second = Com_SurfaceTypeName(2);
  const Case cases[] = {
      {"no surface reads none", jeep, "front_left", 0, "none"},
      {"the back right wheel", jeep, "back_right", 0, second.c_str()},
      {"a wheeled vehicle has no middle wheels", jeep, "middle_left", 1, "none"},
      {"an unknown wheel", jeep, "spare", 1, "none"},
      {"a helicopter has no wheels", heli, "front_left", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Call(0x824C, {SvString(c.wheel)}, c.self);
    EXPECT_EQ(r.errors, c.errors);
    if (c.surface) {
      ASSERT_EQ(r.value.type, SCR_STRING);
      EXPECT_STREQ(ScrStr_ToText(r.value.u.stringValue), c.surface);
    } else {
      EXPECT_EQ(r.value.type, SCR_UNDEFINED);
    }
    Scr_Release(r.value);
  }
}

// A teleport toggles the teleport bit, places the vehicle and its previous place, and moves a
// path cursor with it when the vehicle follows a path.
TEST_F(VehicleMethods, ATeleportPlacesTheVehicleAndItsPathCursor) {
  gentity* heli = Heli();
  VehicleInstance* h = heli->vehicleInstance;
  for (const VehicleMoveMode mode : {VEH_MOVE_PATH_CONSTRAINED, VEH_MOVE_GOAL}) {
    SCOPED_TRACE(mode);
    h->moveMode = mode;
    // A marker the teleport must overwrite when the vehicle is on a path and must leave alone when
    // it flies to a goal.
    Math_Vec3Set(h->pathCursor.position, 9, 9, 9);
    const uint32_t flags = heli->entityState.stateFlags;
    EXPECT_EQ(Call(0x8271, {SvVector(300, -40, 700), SvVector(0, 90, 0)}, heli).errors, 0u);
    // The exclusive or shows which bits changed. Just bit 0x2 may differ, whichever way it went;
    // since the loop teleports the same helicopter twice, both directions of the toggle are
    // covered.
    EXPECT_EQ(heli->entityState.stateFlags ^ flags, 0x2u);
    // The vehicle's own position, its previous position and the entity's world position have to
    // agree. If the previous one stayed behind, the jump would look like movement within one
    // frame.
    for (const float* v : {static_cast<const float*>(h->origin), static_cast<const float*>(h->prevOrigin),
                           static_cast<const float*>(heli->world.origin)}) {
      EXPECT_EQ(v[0], 300.0f);
      EXPECT_EQ(v[2], 700.0f);
    }
    EXPECT_EQ(h->prevAngles[1], 90.0f);
    EXPECT_EQ(h->pathCursor.position[0], mode == VEH_MOVE_GOAL ? 9.0f : 300.0f);
    EXPECT_EQ(h->pathCursor.angles[1], mode == VEH_MOVE_GOAL ? h->pathCursor.angles[1] : 90.0f);
  }
}

TEST_F(VehicleMethods, SeatRefusalsOfTheUseAndUnlinkMethodsAreScriptErrors) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  gentity* player = &g_entities[0];
  // Entity 0 is turned into a live player by hand, with a blank player state. These are global
  // slots, so the end of the test takes the client and the live mark away again.
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  player->entityState.entityNum = 0;
  g_clients[0].playerState = PlayerState{};
  auto arg = [&] { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(0, SCR_CLASS_ENTITY))); };
  // The player is not riding: unlinking is refused without a drop error.
  bool unwound = false;
  Result r{};
  // Com_RunWithRecovery returns false when a drop error unwinds the function inside it. Its
  // negation therefore separates a drop error from a script error, which returns normally and
  // raises the count.
  unwound = !Com_RunWithRecovery([&] { r = Call(0x8220, {arg()}, jeep); });
  EXPECT_FALSE(unwound);
  EXPECT_EQ(r.errors, 1u);
  // A vehicle that already has an owner refuses the seatless link the same way.
  EntHandle_Set(&jeep->ownerHandle, &g_entities[1]);
  unwound = !Com_RunWithRecovery([&] { r = Call(0x825F, {arg()}, jeep); });
  EXPECT_FALSE(unwound);
  EXPECT_EQ(r.errors, 1u);
  // The player's side must be untouched too: a refused link may not leave one half of the
  // ownership set.
  EXPECT_FALSE(EntHandle_IsSet(&player->ownerHandle));
  EntHandle_Set(&jeep->ownerHandle, nullptr);
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehicleMethods, APlayerUsingAVehicleControlsItFromWhereHeStands) {
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  ASSERT_EQ(jeep->entityState.kind, ET_VEHICLE);
  VehicleInstance* veh = jeep->vehicleInstance;
  veh->moveMode = VEH_MOVE_IDLE;
  // Raised beforehand so that the check further down can see the call take this bit out of the
  // clip mask.
  jeep->moveClipMask |= 0x10000;
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  player->entityState.entityNum = 0;
  g_clients[0].playerState = PlayerState{};
  PlayerState& ps = g_clients[0].playerState;
  // Far away from the jeep at the origin. Since the player is to keep his place, a position equal
  // to the vehicle's would hide a move.
  Math_Vec3Set(ps.position, 500.0f, 40.0f, 8.0f);
  ps.useEnt = NoEntityNumber;
  const int32_t jeepNum = G_EntityNumber(jeep);
  auto arg = [&] { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(jeepNum, SCR_CLASS_ENTITY))); };

  Result r{};
  // Asserted, not merely expected: after a drop error there would be no result and no ownership
  // worth checking. This method is called on the player, with the vehicle as its argument.
  ASSERT_TRUE(Com_RunWithRecovery([&] { r = Call(0x8206, {arg()}, player); }));
  EXPECT_EQ(r.errors, 0u);
  // Both sides own each other and the vehicle is driven, but the player takes no seat.
  EXPECT_EQ(EntHandle_Get(&jeep->ownerHandle), player);
  EXPECT_EQ(EntHandle_Get(&player->ownerHandle), jeep);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_PLAYER);
  EXPECT_EQ(jeep->moveClipMask & 0x10000, 0u);
  // No tag link, or one without a parent, both mean that the player is not attached to the
  // vehicle. Together with the seat flag and the use entity below, this tells plain control from
  // riding.
  EXPECT_TRUE(player->tagLink == nullptr || player->tagLink->parent == nullptr);
  EXPECT_EQ(ps.entityFlags & 0x200000, 0u);
  EXPECT_EQ(ps.useEnt, NoEntityNumber);
  EXPECT_EQ(ps.position[0], 500.0f);
  EXPECT_EQ(ps.position[1], 40.0f);

  // The matching method ends the control: both owner handles are cleared and the vehicle goes back
  // to idle, with the player still at x = 500.
  ASSERT_TRUE(Com_RunWithRecovery([&] { r = Call(0x8207, {arg()}, player); }));
  EXPECT_EQ(r.errors, 0u);
  EXPECT_FALSE(EntHandle_IsSet(&jeep->ownerHandle));
  EXPECT_FALSE(EntHandle_IsSet(&player->ownerHandle));
  EXPECT_EQ(veh->moveMode, VEH_MOVE_IDLE);
  EXPECT_EQ(ps.position[0], 500.0f);

  player->gameClient = nullptr;
  player->isLive = 0;
  g_clients[0].playerState = PlayerState{};
}

// Speed now: 10 mph at once along the way the vehicle goes: a helicopter in goal flight toward
// its goal, else (goal on the spot, a helicopter on a path, or not a helicopter) along its
// forward vector.
TEST_F(VehicleMethods, SetSpeedNowMovesAtTheNewSpeedTowardTheGoalOrAhead) {
  const struct {
    // The goal is written into the helicopter part of the record for the jeep as well, to show
    // that it has no say there. All vehicles face along x with no turn, so "ahead" is (176, 0, 0),
    // while the goal at y = 1000 gives (0, 176, 0).
    const char* what;
    bool heli;
    int32_t moveMode;
    float goal[3];
    float velocity[3];
  } cases[] = {
      {"helicopter toward its goal", true, VEH_MOVE_GOAL, {0, 1000, 500}, {0, 176, 0}},
      {"helicopter on its goal", true, VEH_MOVE_GOAL, {0, 0, 500}, {176, 0, 0}},
      {"helicopter on a path, an old goal kept", true, VEH_MOVE_PATH_FOLLOW, {0, 1000, 500}, {176, 0, 0}},
      {"jeep", false, VEH_MOVE_GOAL, {0, 1000, 500}, {176, 0, 0}},  // a jeep too, driving to a point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* ent = c.heli ? Heli() : ScriptVehicle("jeep", "veh_jeep");
    VehicleInstance* veh = ent->vehicleInstance;
    veh->moveMode = c.moveMode;
    Math_Vec3Copy(c.goal, veh->heli.goal);
    EXPECT_EQ(Call(0x8279, {SvFloat(10), SvFloat(40)}, ent).errors, 0u);
    // The new speed counts at once, so the present speed, the path speed and the script speed are
    // all 10 * 17.6 = 176 right after the call, with no ramp at the given acceleration.
    EXPECT_FLOAT_EQ(veh->speed, 176.0f);
    EXPECT_FLOAT_EQ(veh->pathSpeed, 176.0f);
    EXPECT_FLOAT_EQ(veh->scriptSpeed, 176.0f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(veh->velocity[i], c.velocity[i], 1e-3f) << i;
    // Gives the instance back before the next row spawns another vehicle.
    VEH_FreeInstance(ent);
  }
}

TEST_F(VehicleMethods, ASpawnerSpawnsAtMostOneVehicleAFrame) {
  gentity* spawner = G_Spawn();
  G_SetStringField(&spawner->code_classname, "script_vehicle");
  G_SetStringField(&spawner->classname, "script_vehicle");
  G_SetEntityModelName(spawner, "veh_jeep");
  // Bit 2 belongs to the spawner and must not reach its vehicles; bit 1 stands for an ordinary
  // flag. The check below finds bit 2 gone from the spawned vehicle.
  spawner->spawnflags = 2 | 1;
  VEH_MakeSpawner(spawner, "jeep");
  EXPECT_EQ(spawner->entityState.kind, ET_VEHICLE_SPAWNER);
  Result first = Call(0x8223, {SvString("convoy")}, spawner);
  EXPECT_EQ(first.errors, 0u);
  ASSERT_EQ(first.value.type, SCR_OBJECT);
  const gentity* vehicle = G_EntityFromScriptValue(&first.value);
  ASSERT_NE(vehicle, nullptr);
  ASSERT_NE(vehicle->vehicleInstance, nullptr);
  EXPECT_STREQ(ScrStr_ToText(vehicle->targetname), "convoy");
  EXPECT_EQ(vehicle->spawnflags & 2, 0);
  Scr_Release(first.value);
  // A second call at the same level time yields undefined, not a second vehicle. Once the time has
  // moved on by 50, the spawner works again.
  EXPECT_EQ(Call(0x8223, {}, spawner).value.type, SCR_UNDEFINED);
  level.time += 50;
  Result next = Call(0x8223, {}, spawner);
  EXPECT_EQ(next.value.type, SCR_OBJECT);
  Scr_Release(next.value);
  // The lists: vehicles never include spawners, spawners only spawners.
  Result count = Call(474, {});
  // Two vehicles came out of the spawner, which is not counted itself. The list function with an
  // argument is refused in the line after.
  EXPECT_EQ(count.value.u.intValue, 2);
  EXPECT_EQ(Call(477, {SvInt(1)}).errors, 1u);
}

// Script damage: the amount comes off the health with one "damage" notify; no damage does
// nothing; a weapon name that names no weapon, or a negative B, is refused.
TEST_F(VehicleMethods, ScriptDamageHurtsTheVehicleAndRefusesBadArguments) {
  G_InitScriptConstants();
  // Notifies from damage are sent to the recorder for this test. The hook is global, so the last
  // line of the test puts G_EntityNotify back.
  g_damageScriptCalls.notifyEntity = RecordNotify;
  gentity* jeep = ScriptVehicle("jeep", "veh_jeep");
  struct Case {
    const char* what;
    int32_t damage;
    const char* weapon;
    int32_t b;
    uint32_t errors;
    int32_t healthLost;
  };
  const Case cases[] = {
      {"a bullet's worth", 100, "none", 0, 0, 100},
      {"no damage", 0, "none", 0, 0, 0},
      {"a weapon of no name", 100, "no_such_gun", 0, 1, 0},
      {"a negative B", 100, "none", -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Health starts from 500 in each row, so the loss can be read directly: 500 - 100 = 400 for
    // the hit, and still 500 for no damage and for the refused calls.
    jeep->health = 500;
    Notifies().clear();
    // Twelve arguments by position: the first two are left undefined, the damage is third, the
    // weapon name sixth and the value called B eleventh. The remaining ones are fixed, so the rows
    // differ in those three alone.
    const Result r = Call(0x8277,
                          {Scr_MakeUndefined(), Scr_MakeUndefined(), SvInt(c.damage), SvInt(0),
                           SvString("MOD_RIFLE_BULLET"), SvString(c.weapon), SvVector(1, 2, 3), SvVector(1, 0, 0),
                           SvString("none"), SvInt(0), SvInt(c.b), SvString("")},
                          jeep);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(jeep->health, 500 - c.healthLost);
    const std::vector<std::string> names = NotifyNames();
    // Other notifies may be recorded as well, so the test counts those named "damage" and does not
    // look at the size of the list.
    EXPECT_EQ(std::count(names.begin(), names.end(), "damage"), c.healthLost ? 1 : 0);
  }
  g_damageScriptCalls.notifyEntity = G_EntityNotify;
}

// A spawned vehicle takes the spawner's place, model and script fields, and the spawner hears
// "spawned" with the new vehicle.
TEST_F(VehicleMethods, ASpawnedVehicleCopiesTheSpawnerAndIsAnnounced) {
  ScrStr_FromText("spawned", 0);
  gentity* spawner = G_Spawn();
  G_SetStringField(&spawner->code_classname, "script_vehicle");
  G_SetStringField(&spawner->classname, "script_vehicle");
  G_SetStringField(&spawner->target, "convoy_path");
  G_SetStringField(&spawner->script_linkname, "link7");
  G_SetEntityModelName(spawner, "veh_jeep");
  const float origin[3] = {100, 200, 8}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(spawner, origin);
  G_SetEntityAngles(spawner, angles);
  spawner->spawnflags = 2 | 1;
  spawner->dmg = 5;
  VEH_MakeSpawner(spawner, "jeep");
  // Cleared right before the call, so that the single notify checked below is the one the spawning
  // caused.
  Notifies().clear();
  Result r = Call(0x8223, {}, spawner);
  ASSERT_EQ(r.value.type, SCR_OBJECT);
  const gentity* v = G_EntityFromScriptValue(&r.value);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(ScrStr_ToText(v->code_classname), "script_vehicle");
  EXPECT_STREQ(ScrStr_ToText(v->target), "convoy_path");
  EXPECT_STREQ(ScrStr_ToText(v->script_linkname), "link7");
  EXPECT_EQ(v->targetname, 0u);  // none given
  EXPECT_EQ(v->model, spawner->model);
  EXPECT_EQ(v->world.origin[1], 200.0f);
  EXPECT_EQ(v->world.angles[1], 90.0f);
  // The spawner had 2 | 1 = 3; the vehicle keeps 1, without the spawner's bit. The damage value
  // beside it is copied as it is.
  EXPECT_EQ(v->spawnflags, 1);
  EXPECT_EQ(v->dmg, 5);
  ASSERT_EQ(Notifies().size(), 1u);
  EXPECT_EQ(Notifies()[0].name, "spawned");
  // The notify goes to the spawner, and its one argument is an object, the new vehicle. A script
  // that waits on the spawner learns about the vehicle this way.
  EXPECT_EQ(Notifies()[0].entity, G_EntityNumber(spawner));
  EXPECT_EQ(Notifies()[0].args, 1);
  EXPECT_EQ(Notifies()[0].types[0], SCR_OBJECT);
  Scr_Release(r.value);
}

// A script-spawned vehicle is a "script_vehicle" where the script puts it; an owner that is not
// a player is refused before any entity is taken. The lists keep vehicles and spawners apart.
TEST_F(VehicleMethods, ScriptSpawnedVehiclesAndTheVehicleAndSpawnerLists) {
  gentity* spawner = G_Spawn();
  G_SetStringField(&spawner->code_classname, "script_vehicle");
  VEH_MakeSpawner(spawner, "jeep");
  gentity* notPlayer = G_Spawn();
  // Read after both helper entities exist, so that any rise seen after the refused call would be
  // an entity taken and not given back.
  const int32_t before = level.numEntities;
  const int32_t notPlayerNum = G_EntityNumber(notPlayer);
  auto ent = [](int32_t n) { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(n, SCR_CLASS_ENTITY))); };
  // The arguments are the model, the targetname, the vehicle definition, the origin and the
  // angles, then an optional owner. The second call differs just by leaving out the owner, and it
  // succeeds.
  Result refused = Call(476, {SvString("veh_jeep"), SvString("truck"), SvString("jeep"), SvVector(10, 20, 0),
                              SvVector(0, 45, 0), ent(notPlayerNum)});
  EXPECT_EQ(refused.errors, 1u);
  EXPECT_EQ(refused.value.type, SCR_UNDEFINED);
  EXPECT_EQ(level.numEntities, before);
  Result made =
      Call(476, {SvString("veh_jeep"), SvString("truck"), SvString("jeep"), SvVector(10, 20, 0), SvVector(0, 45, 0)});
  EXPECT_EQ(made.errors, 0u);
  ASSERT_EQ(made.value.type, SCR_OBJECT);
  const gentity* truck = G_EntityFromScriptValue(&made.value);
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(truck->vehicleInstance, nullptr);
  EXPECT_STREQ(ScrStr_ToText(truck->code_classname), "script_vehicle");
  EXPECT_STREQ(ScrStr_ToText(truck->classname), "script_vehicle");
  EXPECT_STREQ(ScrStr_ToText(truck->targetname), "truck");
  EXPECT_EQ(truck->world.origin[1], 20.0f);
  EXPECT_EQ(truck->world.angles[1], 45.0f);
  const int32_t truckNum = G_EntityNumber(truck);
  Scr_Release(made.value);
  // The lists, as entity numbers.
  auto numbers = [](const ScrValue& v) {
    std::vector<int32_t> out;
    const ScrVariableId array = v.u.objectValue;
    // Walks the script array from index 0 until an index is missing, which the lookup reports as
    // 0. The number of entries collected so far doubles as the next index. The low 16 bits of an
    // entity reference are the entity number.
    for (uint32_t c; (c = Scr_FindArrayIndex(array, static_cast<int32_t>(out.size()))) != 0;)
      out.push_back(
          static_cast<int32_t>(Scr_ObjectToEntityRef(Scr_GetChildScrValue(Scr_PoolOf(array), c).u.objectValue) & 0xffff));
    return out;
  };
  Result vehicles = Call(477, {});
  ASSERT_EQ(vehicles.value.type, SCR_OBJECT);
  // The truck alone: the spawner has the same code classname but must not appear. The other list
  // below has to hold the spawner and not the truck.
  EXPECT_EQ(numbers(vehicles.value), (std::vector<int32_t>{truckNum}));
  Scr_Release(vehicles.value);
  Result spawners = Call(435, {});
  ASSERT_EQ(spawners.value.type, SCR_OBJECT);
  EXPECT_EQ(numbers(spawners.value), (std::vector<int32_t>{G_EntityNumber(spawner)}));
  Scr_Release(spawners.value);
  EXPECT_EQ(Call(435, {SvInt(1)}).errors, 1u);
  EXPECT_EQ(Call(474, {}).value.u.intValue, 1);
}

// A value of the turret weapon's definition, written in place.
template <class T>
void PokeWeapon(uint32_t weapon, size_t at, T value) {
  // Copies the raw bytes to the given offset in the live definition, so the type has to be as wide
  // as the field there; that is why the calls below name it explicitly. The change stays until
  // something writes the field again.
  std::memcpy(reinterpret_cast<uint8_t*>(BG_GetWeaponDef(weapon, false)) + at, &value, sizeof(value));
}

// The tank's gun turns 90 degrees to the left and 30 to the right (positive yaw is left), 10 up
// and 20 down; the model has no turret base, so the arcs are taken about the vehicle's axis.
TEST_F(VehicleMethods, TheTurretCanTargetOnlyPointsWithinItsArcs) {
  gentity* tank = ScriptVehicle("tank", "veh_jeep");
  float axis[3][3], barrel[3];
  // The barrel's position is the point the test directions start from, so the angles in the rows
  // are measured from the gun and not from the vehicle's origin.
  G_EntityBoneTransform(tank, tank->vehicleInstance->tagBones[VEH_SLOT_BARREL], axis, barrel);
  struct Case {
    const char* what;
    float yaw, pitch;
    int32_t result;
  };
  const Case cases[] = {
      {"straight ahead", 0, 0, 1},   {"60 to the left", 60, 0, 1},  {"60 to the right", -60, 0, 0},
      {"20 to the right", -20, 0, 1}, {"15 up", 0, -15, 0},          {"15 down", 0, 15, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pitch grows downward, so 15 up is written -15 and fails the limit of 10, while 15 down is
    // within the 20 allowed. The point lies 100 units from the barrel along that direction. A
    // point out of reach is a result of 0, not an error.
    const float angles[3] = {c.pitch, c.yaw, 0};
    float dir[3], point[3];
    Math_AnglesToVectors(angles, dir, nullptr, nullptr);
    Math_Vec3MA(barrel, 100.0f, dir, point);
    const Result r = Call(0x825A, {SvVector(point[0], point[1], point[2])}, tank);
    EXPECT_EQ(r.errors, 0u);
    EXPECT_EQ(r.value.u.intValue, c.result);
  }
}

TEST_F(VehicleMethods, TheTurretFiresItsBarrelPairsInTurnAndANamedTagOnce) {
  gentity* tank = ScriptVehicle("tank", "veh_quad");
  VehicleInstance* veh = tank->vehicleInstance;
  const uint32_t weapon = tank->entityState.weapon;
  ASSERT_NE(weapon, 0u);
  ScrStr_FromText("weapon_fired", 0);
  DefOverride quad(3);
  // Makes sure that the definition edited here is the tank's own; otherwise the quad barrel
  // setting would have no effect on it.
  ASSERT_EQ(VEH_EntityDef(tank), &quad.def);
  quad.def.quadBarrel = 1;
  PokeWeapon<int32_t>(weapon, wd::kWeaponType, WEAPTYPE_BULLET);
  struct Case {
    const char* what;
    std::vector<ScrValue> args;
    int32_t event;
    // The barrel toggle expected after the shot. It goes from 0 to 1 with the first pair and back
    // to 0 with the second. The named tag fires as a plain shot, yet the toggle still moves on
    // from 1 to 0.
    int32_t toggleAfter;
  };
  const Case cases[] = {
      {"the first pair", {}, EV_FIRE_QUADBARREL_1, 1},
      {"the second pair", {}, EV_FIRE_QUADBARREL_2, 0},
      {"the first pair again", {}, EV_FIRE_QUADBARREL_1, 1},
      // A named tag is one shot, whatever the pair; nothing was hit.
      {"a named tag", {SvString("tag_flash")}, EV_FIRE_WEAPON, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vehtest::Notifies().clear();
    const int32_t sequence = tank->entityState.eventSequence;
    EXPECT_EQ(Call(0x825E, c.args, tank).errors, 0u);
    // The event sequence is kept to 8 bits and picks one of four event slots by its low two bits.
    // From a sequence of 255, for instance, the event would land in slot 3 and the sequence would
    // become 0.
    ASSERT_EQ(tank->entityState.eventSequence, (sequence + 1) & 0xff);
    EXPECT_EQ(tank->entityState.events[sequence & 3].event, c.event);
    EXPECT_EQ(tank->entityState.events[sequence & 3].parameter, 0);
    EXPECT_EQ(veh->barrelToggle, c.toggleAfter);
    ASSERT_EQ(vehtest::Notifies().size(), 1u);
    EXPECT_EQ(vehtest::Notifies()[0].name, "weapon_fired");
    EXPECT_EQ(vehtest::Notifies()[0].args, 1);
  }

  // Refusals fire nothing.
  struct Refusal {
    const char* what;
    // set breaks one condition for firing and undo restores it, so that a row fails for its own
    // reason and not for one left by the row before. The flash tag row keeps the old bone in its
    // capture, taken when the table is built and thus before any set has run.
    std::function<void()> set, undo;
    std::vector<ScrValue> args;
  };
  const Refusal refusals[] = {
      {"a tag the model lacks", [] {}, [] {}, {SvString("tag_nowhere")}},
      {"a pair's flash tag the model lacks", [&] { veh->tagBones[VEH_SLOT_FLASH_11] = -1; },
       [&, bone = veh->tagBones[VEH_SLOT_FLASH_11]] { veh->tagBones[VEH_SLOT_FLASH_11] = bone; }, {}},
      {"a grenade", [&] { PokeWeapon<int32_t>(weapon, wd::kWeaponType, WEAPTYPE_GRENADE); },
       [&] { PokeWeapon<int32_t>(weapon, wd::kWeaponType, WEAPTYPE_BULLET); }, {}},
      {"no weapon", [&] { tank->entityState.weapon = 0; }, [&] { tank->entityState.weapon = weapon; }, {}},
      {"no health", [&] { tank->health = 0; }, [&] { tank->health = 100; }, {}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    r.set();
    const int32_t sequence = tank->entityState.eventSequence;
    EXPECT_EQ(Call(0x825E, r.args, tank).errors, 1u);
    // An unchanged sequence shows that no fire event was added, which the error count alone would
    // not prove.
    EXPECT_EQ(tank->entityState.eventSequence, sequence);
    r.undo();
  }
}

TEST_F(VehicleMethods, ADrivenTurretsShotTurnsTowardItsTargetByAtMostTheAimLimit) {
  gentity* tank = ScriptVehicle("tank", "veh_jeep");
  VehicleInstance* veh = tank->vehicleInstance;
  const uint32_t weapon = tank->entityState.weapon;
  PokeWeapon<int32_t>(weapon, wd::kWeaponType, WEAPTYPE_PROJECTILE);
  // The shot may turn at most 10 degrees away from the flash tag. A target 90 degrees to the left
  // therefore gives 10, one 60 to the right gives -10, and one 4 degrees off is met exactly.
  PokeWeapon<float>(weapon, wd::kVehicleTurretAimLimit, 10.0f);
  float axis[3][3], flash[3], flashAngles[3];
  G_EntityBoneTransform(tank, veh->tagBones[VEH_SLOT_FLASH], axis, flash);
  // The tag's forward axis as angles. Targets and missiles are both measured against it, so the
  // test does not depend on the way the model's tag points.
  Math_VecToAngles(axis[0], flashAngles);
  gentity* driver = G_Spawn();
  struct Case {
    const char* what;
    bool driven;
    float targetYaw;  // from the flash tag, level with it
    float shotYaw;    // the missile's, from the flash tag's
  };
  const Case cases[] = {
      {"driven, far to the left: the limit", true, 90.0f, 10.0f},
      {"driven, far to the right: the limit", true, -60.0f, -10.0f},
      {"driven, within the limit", true, 4.0f, 4.0f},
      {"not driven: the tag's own direction", false, 90.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An owner is what makes the tank count as driven. Without one, the last row expects the shot
    // to leave along the tag although the target is 90 degrees away.
    EntHandle_Set(&tank->ownerHandle, c.driven ? driver : nullptr);
    const float yaw = (flashAngles[1] + c.targetYaw) * MATH_DEG2RAD;
    // The target is 1000 units from the flash tag at the tag's own height. With no target entity
    // set, this position is what the turret aims at.
    Math_Vec3Set(veh->targetPos, flash[0] + 1000.0f * std::cos(yaw), flash[1] + 1000.0f * std::sin(yaw), flash[2]);
    veh->targetEnt = NoEntityNumber;
    Result r = Call(0x825E, {}, tank);
    EXPECT_EQ(r.errors, 0u);
    ASSERT_EQ(r.value.type, SCR_OBJECT);
    const gentity* missile = G_EntityFromScriptValue(&r.value);
    ASSERT_NE(missile, nullptr);
    // A rocket faces the way it was fired.
    EXPECT_NEAR(Math_AngleDiff180(missile->world.angles[1], flashAngles[1]), c.shotYaw, 0.01f);
    EXPECT_NEAR(Math_AngleDiff180(missile->world.angles[0], flashAngles[0]), 0.0f, 0.01f);
    Scr_Release(r.value);
  }
  EntHandle_Set(&tank->ownerHandle, nullptr);
}

// A script helicopter belongs to a player, stands where and as it was asked, and takes one of
// the vehicle slots; with every slot taken nothing is spawned. Owners that are no player and
// definitions that are no helicopter are refused.
TEST_F(VehicleMethods, SpawnedHelicoptersTakeTheirPlaceAndAVehicleSlotEach) {
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  gentity* crate = G_Spawn();
  auto ref = [](const gentity* e) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(static_cast<uint32_t>(G_EntityNumber(e)), SCR_CLASS_ENTITY)));
  };
  auto args = [&](const gentity* owner, const char* def) {
    return std::vector<ScrValue>{ref(owner), SvVector(100, 200, 500), SvVector(0, 90, 0), SvString(def),
                                 SvString("defaultvehicle")};
  };
  // A crate is no player, so this is refused with an error and no value, before the same call is
  // made for the real player.
  Result r = Call(0x18D, args(crate, "heli"));
  EXPECT_EQ(r.errors, 1u);
  EXPECT_EQ(r.value.type, SCR_UNDEFINED);
  r = Call(0x18D, args(player, "heli"));
  ASSERT_EQ(r.errors, 0u);
  ASSERT_EQ(r.value.type, SCR_OBJECT);
  const gentity* heli = G_EntityFromScriptValue(&r.value);
  Scr_Release(r.value);
  ASSERT_NE(heli, nullptr);
  ASSERT_NE(heli->vehicleInstance, nullptr);
  EXPECT_EQ(heli->entityState.kind, ET_HELICOPTER);
  EXPECT_EQ(VEH_DefOf(heli->vehicleInstance)->type, VEH_HELICOPTER);
  EXPECT_STREQ(ScrStr_ToText(heli->classname), "script_vehicle");
  EXPECT_STREQ(ScrStr_ToText(heli->code_classname), "script_vehicle");
  EXPECT_EQ(heli->world.origin[0], 100.0f);
  EXPECT_EQ(heli->world.origin[1], 200.0f);
  EXPECT_EQ(heli->world.origin[2], 500.0f);
  EXPECT_NEAR(heli->world.angles[1], 90.0f, 1e-3f);
  int32_t spawned = 1;
  // Spawns until the function returns undefined without an error, which is its answer when no slot
  // is free. Releasing the value gives up just the script's reference; the helicopter keeps its
  // slot, and so the slots fill up. The bound on the count ends the loop should that answer never
  // come.
  for (;;) {
    r = Call(0x18D, args(player, "heli"));
    ASSERT_EQ(r.errors, 0u);
    if (r.value.type == SCR_UNDEFINED) break;
    Scr_Release(r.value);
    ASSERT_LE(++spawned, VEH_INSTANCE_COUNT);
  }
  EXPECT_EQ(spawned, VEH_INSTANCE_COUNT);
  const int32_t entities = level.numEntities;
  EXPECT_EQ(Call(0x18D, args(player, "heli")).value.type, SCR_UNDEFINED);
  // A call that finds no free slot must not leave a spare entity behind either.
  EXPECT_EQ(level.numEntities, entities);
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehicleMethods, AHelicopterOfAnotherVehicleTypeIsADropError) {
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  const ScrValue owner = Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(0, SCR_CLASS_ENTITY)));
  // Call keeps its own mark of the stack height, but that is lost when the drop error unwinds it.
  // The test needs this one to clean the stack afterwards.
  ScrValue* const base = g_vm.top;
  EXPECT_FALSE(Com_RunWithRecovery([&] {
    Call(0x18D, {owner, SvVector(0, 0, 0), SvVector(0, 0, 0), SvString("jeep"), SvString("veh_jeep")});
  }));
  // The unwound call left its arguments on the stack.
  if (g_vm.argCount) Scr_ClearPendingArgs();
  while (g_vm.top > base) Scr_Release(*g_vm.top--);
  // The unwinding alone could have any cause, so the message is checked as well; it has to name
  // the vehicle type that was refused.
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("Can't spawn a helicopter of vehicletype [jeep]"), std::string::npos)
      << Com_GetErrorMessage();
  player->gameClient = nullptr;
  player->isLive = 0;
}

}  // namespace
}  // namespace vehtest
