// The root-motion builtins over animations written by the fastfile writer and reached through
// a script anim tree: moves, yaw and angle changes between normalised times, start points and
// start angles, and the misuse errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/anim_fixture.h"
#include "anim/xanim_play.h"
#include "game/builtins/gscr_tables.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

using namespace animtest;

namespace {

// Owns the memory handed to the anim tree loader. TearDown frees it, after the trees have been
// forgotten.
std::vector<void*> g_allocated;
void* Alloc(int32_t size) {
  g_allocated.push_back(std::calloc(1, static_cast<size_t>(size)));
  return g_allocated.back();
}

// Stands in for the file reader: it knows one tree with five animations and answers null for any
// other path. The text is a literal, so the pointer stays valid after the return.
const char* TreeText(const char* path) {
  return std::string(path) == "animtrees/movers.atr" ? "step\nturn\nhalfturn\nstart\ntilt\n" : nullptr;
}

// A 30-frame animation whose root moves by the translation keys (frames 0, 15, 30) and turns
// by the rotation keys (frames 0 and 30).
FFWAnimDescription Mover(const char* name, std::vector<std::array<float, 3>> trans, uint8_t rotFlag,
                         std::vector<std::array<int16_t, 4>> rotations) {
  FFWAnimDescription a = StillAnim(name, 30, false);
  a.flags = static_cast<uint8_t>(a.flags | rotFlag);
  a.hasDelta = true;
  a.deltaTranslation = true;
  // Frame numbers are written only for a track with several keys. A single key is a constant and
  // has no frames. Here three translations are expected when there is more than one, to match
  // frames 0, 15 and 30.
  if (trans.size() > 1) a.deltaTrans.frames = {0, 15, 30};
  a.deltaTrans.translations = std::move(trans);
  FFWAnimDeltaTrack rot;
  if (rotations.size() > 1) rot.frames = {0, 30};
  rot.rotations = std::move(rotations);
  // The flag chooses where the rotation keys go, the yaw track or the full track. Just one of the
  // two is filled, and it has to agree with the flag put into the animation.
  if (rotFlag == XANIM_FLAG_DELTA_YAW) {
    a.deltaYaw = true;
    a.deltaYawTrack = rot;
  } else {
    a.deltaFull = true;
    a.deltaFullTrack = rot;
  }
  return a;
}

// As both z and w of a quaternion key this is a turn of 90 degrees about the vertical, as both x
// and w a roll of 90 degrees.
constexpr int16_t kHalf = 23170;  // 32767 x cos 45 degrees

// Fixture that runs builtins directly, without compiled script: it loads five small animations,
// resolves them through an anim tree, and calls handlers found by their id with hand-made
// arguments.
class AnimDeltaBuiltins : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    LoadAssets({BodyModel()},
               {Mover("step", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_ROTATION, {{0, 0, 0, 32767}}),
                Mover("turn", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_YAW, {{0, 0, kHalf, kHalf}}),
                Mover("halfturn", {{0, 0, 0}}, XANIM_FLAG_DELTA_YAW, {{0, 0, 0, 32767}, {0, 0, 32767, 0}}),
                // Starts 8 units forward and 4 up, already turned 90 degrees about the vertical.
                Mover("start", {{8, 0, 4}}, XANIM_FLAG_DELTA_ROTATION, {{0, 0, kHalf, kHalf}}),
                // Starts rolled 90 degrees about its own forward axis.
                Mover("tilt", {{0, 0, 0}}, XANIM_FLAG_DELTA_ROTATION, {{kHalf, 0, 0, kHalf}})});
    Scr_SetAnimTreeTextReader(&TreeText);
    Scr_SetAnimCheck(false);
    Scr_BeginAnimTreePhase();
    // The order must match the enum of indices below, since the enum picks the slot. "root" is not
    // a line of the tree text; the tests use it as the blend node that has no motion of its own.
    const char* names[] = {"step", "turn", "halfturn", "start", "tilt", "root"};
    for (int32_t i = 0; i < 6; ++i) Scr_AddAnimReference("movers", names[i], &slots_[i], 1);
    Scr_LoadAnimTrees(&Alloc, 1);
    Scr_EndAnimTreePhase();
  }
  void TearDown() override {
    // A new phase forgets the sets before their memory goes.
    Scr_BeginAnimTreePhase();
    Scr_EndAnimTreePhase();
    // The reader and the allocated memory go only after the empty phase above, and the script
    // system is shut down last.
    Scr_SetAnimTreeTextReader(nullptr);
    for (void* p : g_allocated) std::free(p);
    g_allocated.clear();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    AnimFixture::TearDown();
  }

  // Looks through the builtin tables in turn and returns the first row with this id, or null when
  // no table has it.
  static ScrBuiltinHandler Handler(uint32_t id) {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  }

  // The value belongs to the caller, who must release it. A vector result holds memory of the
  // script system.
  struct Result {
    ScrValue value;
    uint32_t errors;
  };
  Result Call(uint32_t id, std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    // Arguments are pushed last first, so the first one ends on top of the stack, where the
    // builtins look for argument 0.
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    ScrBuiltinHandler h = Handler(id);
    EXPECT_NE(h, nullptr) << id;
    h();
    // Arguments the builtin didn't take are removed before the result is read, as otherwise one of
    // them could pass for it.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{Scr_MakeUndefined(), Scr_GetScriptErrorCount() - before};
    // The result is popped without a release, which hands its reference to the caller. If nothing
    // was pushed the value stays undefined, as after most errors.
    if (g_vm.top > base) r.value = *g_vm.top--;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  }

 public:
  // Builds an animation value from the resolved slot, as a script literal would give it. It is
  // public because the error cases call it through a base class pointer, which C++ forbids for a
  // protected member.
  ScrValue Anim(int32_t i) const {
    ScrValue v = Scr_MakeUndefined();
    v.type = SCR_ANIMATION;
    v.u.animValue = static_cast<uint32_t>(slots_[i]);
    return v;
  }
  // Copies the components, so the result stays good after the value is released. On a wrong type
  // it reports the failure and returns zeros instead of following a union member that isn't a
  // pointer.
  static std::array<float, 3> Vec(const ScrValue& v) {
    EXPECT_EQ(v.type, SCR_VECTOR);
    if (v.type != SCR_VECTOR) return {};
    const float* p = v.u.vectorValue;
    return {p[0], p[1], p[2]};
  }

  enum { kStep, kTurn, kHalfTurn, kStart, kTilt, kRoot };

 protected:
  uint64_t slots_[6] = {};
};

void ExpectNear(std::array<float, 3> got, std::array<float, 3> want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 0.01f) << what << " component " << k;
}

// Builtin 0x87 takes an animation and up to two times. A missing start counts as 0 and a missing
// end as 1, so the single time 0.5 covers the second half and gives 10 - 5 = 5.
TEST_F(AnimDeltaBuiltins, MoveDeltasBetweenTimesTurnedByTheStartRotation) {
  struct Case {
    const char* what;
    int32_t anim;
    std::vector<float> times;
    std::array<float, 3> move;
  } cases[] = {
      {"whole animation", kStep, {}, {10, 0, 0}},
      {"from the middle", kStep, {0.5f}, {5, 0, 0}},
      {"first half", kStep, {0.0f, 0.5f}, {5, 0, 0}},
      {"backwards", kStep, {1.0f, 0.5f}, {-5, 0, 0}},
      {"no time", kStep, {0.25f, 0.25f}, {0, 0, 0}},
      // The turned animation walks along its own x, which is the world's -y after 90 degrees.
      {"turned", kTurn, {}, {0, -10, 0}},
  };
  for (const Case& c : cases) {
    std::vector<ScrValue> args{Anim(c.anim)};
    for (float t : c.times) args.push_back(SvFloat(t));
    const Result r = Call(0x87, args);
    EXPECT_EQ(r.errors, 0u) << c.what;
    ExpectNear(Vec(r.value), c.move, c.what);
    Scr_Release(r.value);
  }
}

// Builtin 0x88 gives the change of yaw as a float and 0x211 the change of all angles as a vector,
// so both are checked against one table and must agree.
TEST_F(AnimDeltaBuiltins, YawAndAngleDeltas) {
  // The results are changes, not headings: the animation held at 90 degrees throughout gives 0.
  // The half turn runs evenly from 0 to 180, so each half of it gives 90.
  struct Case {
    const char* what;
    int32_t anim;
    std::vector<float> times;
    float yaw;
  } cases[] = {
      {"half turn, whole", kHalfTurn, {}, 180.0f},
      {"half turn, first half", kHalfTurn, {0.0f, 0.5f}, 90.0f},
      {"half turn, second half", kHalfTurn, {0.5f, 1.0f}, 90.0f},
      {"constant turn", kTurn, {}, 0.0f},
      {"no rotation", kStep, {}, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<ScrValue> args{Anim(c.anim)};
    for (float t : c.times) args.push_back(SvFloat(t));
    const Result yaw = Call(0x88, args);
    EXPECT_EQ(yaw.errors, 0u) << c.what;
    // Asserted before the float is read, since the union holds something else for any other type.
    ASSERT_EQ(yaw.value.type, SCR_FLOAT) << c.what;
    // A half turn is 180 or -180; any smaller turn keeps its sign (counterclockwise is positive).
    const auto turn = [&c](float y) { return c.yaw == 180.0f ? std::fabs(y) : y; };
    EXPECT_NEAR(turn(yaw.value.u.floatValue), c.yaw, 0.05f) << c.what;
    std::vector<ScrValue> again{Anim(c.anim)};
    for (float t : c.times) again.push_back(SvFloat(t));
    const Result angles = Call(0x211, again);
    EXPECT_EQ(angles.errors, 0u) << c.what;
    const std::array<float, 3> a = Vec(angles.value);
    EXPECT_NEAR(a[0], 0.0f, 0.05f) << c.what;
    EXPECT_NEAR(turn(a[1]), c.yaw, 0.05f) << c.what;
    EXPECT_NEAR(a[2], 0.0f, 0.05f) << c.what;
    Scr_Release(angles.value);
  }
}

TEST_F(AnimDeltaBuiltins, StartOriginAndAnglesPlaceTheFirstFrame) {
  // The start is the origin plus the first frame's offset turned by the given angles. Facing +y,
  // the offset (8, 0, 4) becomes (0, 8, 4), and from (0, 0, 10) that gives (0, 8, 14). The yaws
  // add up: 90 placed and 90 animated make 180.
  struct Case {
    const char* what;
    std::array<float, 3> origin, angles, start, startAngles;
  } cases[] = {
      {"unturned", {100, 0, 0}, {0, 0, 0}, {108, 0, 4}, {0, 90, 0}},
      {"facing +y", {0, 0, 10}, {0, 90, 0}, {0, 8, 14}, {0, 180, 0}},
  };
  for (const Case& c : cases) {
    const auto vec = [](std::array<float, 3> v) { return SvVector(v[0], v[1], v[2]); };
    const Result o = Call(0x6A, {vec(c.origin), vec(c.angles), Anim(kStart)});
    EXPECT_EQ(o.errors, 0u) << c.what;
    ExpectNear(Vec(o.value), c.start, c.what);
    Scr_Release(o.value);
    const Result a = Call(0x6B, {vec(c.origin), vec(c.angles), Anim(kStart)});
    EXPECT_EQ(a.errors, 0u) << c.what;
    std::array<float, 3> got = Vec(a.value);
    got[1] = std::fabs(got[1]);  // 180 and -180 are one yaw
    ExpectNear(got, c.startAngles, c.what);
    Scr_Release(a.value);
  }
}

// The animation's own roll stays about the placed forward: placed facing +y, a start rolled
// about its forward still faces +y level (pitch 0), rolled a quarter turn.
TEST_F(AnimDeltaBuiltins, StartAnglesTurnTheAnimationsRotationWithThePlacement) {
  // The order of the two rotations shows here. Rolling about the world's x axis after the
  // placement would swing the forward from +y to the vertical and give a pitch of 90 instead of 0.
  const Result a = Call(0x6B, {SvVector(0, 0, 0), SvVector(0, 90, 0), Anim(kTilt)});
  EXPECT_EQ(a.errors, 0u);
  const std::array<float, 3> got = Vec(a.value);
  EXPECT_NEAR(got[0], 0.0f, 0.05f);
  EXPECT_NEAR(got[1], 90.0f, 0.05f);
  // Only the size of the roll is tested, so either sign passes.
  EXPECT_NEAR(std::fabs(got[2]), 90.0f, 0.05f);
  Scr_Release(a.value);
}

TEST_F(AnimDeltaBuiltins, TimesOutsideTheAnimationAndBlendNodesAreScriptErrors) {
  // The arguments are made by a function at run time, because an animation value depends on the
  // slots resolved in SetUp. The NaN case matters on its own: every ordered comparison with NaN is
  // false, so a test for below 0 or above 1 would not catch it.
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<ScrValue> (*args)(const AnimDeltaBuiltins*);
  } cases[] = {
      {"start below 0", 0x87, [](const AnimDeltaBuiltins* t) { return std::vector<ScrValue>{t->Anim(kStep), SvFloat(-0.1f)}; }},
      {"end past 1", 0x88, [](const AnimDeltaBuiltins* t) { return std::vector<ScrValue>{t->Anim(kStep), SvFloat(0), SvFloat(1.5f)}; }},
      {"not a number", 0x211, [](const AnimDeltaBuiltins* t) { return std::vector<ScrValue>{t->Anim(kStep), SvFloat(std::nanf(""))}; }},
      {"a blend node", 0x87, [](const AnimDeltaBuiltins* t) { return std::vector<ScrValue>{t->Anim(kRoot)}; }},
      {"not an animation", 0x88, [](const AnimDeltaBuiltins*) { return std::vector<ScrValue>{SvInt(3)}; }},
      {"start of a blend node", 0x6A,
       [](const AnimDeltaBuiltins* t) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvVector(0, 0, 0), t->Anim(kRoot)}; }},
      {"start angles without animation", 0x6B,
       [](const AnimDeltaBuiltins*) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvVector(0, 0, 0), SvInt(1)}; }},
  };
  for (const Case& c : cases) {
    const Result r = Call(c.id, c.args(this));
    // At least one error is asked for, not exactly one, so a builtin may report more than once for
    // the same bad argument.
    EXPECT_GE(r.errors, 1u) << c.what;
    Scr_Release(r.value);
  }
}

}  // namespace
