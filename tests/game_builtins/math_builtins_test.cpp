// Math, vector and random builtins called from an assembled script, against reference values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/math.h"
#include "game/world/g_random.h"
#include "script/scr_variable.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// Arguments are assembly push lines in argument order; `expect` is "error", "f VALUE" (a float
// within 1e-4 relative), "v X Y Z" (a vector within 1e-4) or the exact description.
struct MathCase {
  // Names the script function written for this case, the function the test runs, and the trace
  // shown when a check fails. Two cases sharing a name would both ask for the same function.
  const char* name;
  // Kept in the order the builtin numbers its arguments. Push does the reversing, so a row must
  // not be reversed by hand.
  std::vector<std::string> args;
  uint32_t id;
  // There is one more form, "big": a float whose magnitude is above 1e6. It serves tan90, since 90
  // degrees has no exact radian value in floating point and the tangent comes out huge but finite,
  // with a sign that depends on the rounding.
  const char* expect;
};

// Script() and the table test both walk this one list, so a row added here gets its function and
// its check together.
const std::vector<MathCase>& Cases() {
  // Angles are in degrees, and an angle vector holds pitch, yaw, roll. Yaw 90 faces +Y, and
  // positive pitch looks down, which is why the direction (0, 1, -1) becomes (45, 90, 0). In
  // launchvelocity, covering 100 units in 1 second under a pull of -800 needs 100 along X and 800
  // * 1 / 2 = 400 upwards.
  static const std::vector<MathCase> cases = {
      {"randombelow1", {"159 1"}, 0xA6, "int 0"},
      {"randombelow0", {"120"}, 0xA6, "error"},
      {"randomrangeequal", {"159 3", "159 3"}, 0xA8, "error"},
      {"randomfloatrangeequal", {"43 2", "43 2"}, 0xA9, "error"},
      {"sin30", {"43 30"}, 0xAA, "f 0.5"},
      {"cos60", {"43 60"}, 0xAB, "f 0.5"},
      {"tan45", {"43 45"}, 0xAC, "f 1"},
      {"tan90", {"43 90"}, 0xAC, "big"},
      {"asin1", {"43 1"}, 0xAD, "f 90"},
      {"asinout", {"43 1.0001"}, 0xAD, "error"},
      {"acosout", {"43 -1.5"}, 0xAE, "error"},
      {"acos0", {"43 0"}, 0xAE, "f 90"},
      {"atan1", {"43 1"}, 0xAF, "f 45"},
      {"power", {"43 2", "43 10"}, 0x1DE, "f 1024"},
      {"tointtext", {"83 \"42abc\""}, 0xB0, "int 42"},
      {"tointnone", {"83 \"abc\""}, 0xB0, "int 0"},
      {"tointneg", {"43 -2.7"}, 0xB0, "int -2"},
      {"tointint", {"159 7"}, 0xB0, "int 7"},
      {"tointhuge", {"43 1e30"}, 0xB0, "int 2147483647"},
      {"tointvector", {"86 1 2 3"}, 0xB0, "error"},
      {"tofloattext", {"83 \"2.5\""}, 0xB1, "f 2.5"},
      {"tofloatint", {"159 3"}, 0xB1, "f 3"},
      {"tofloatundefined", {"138"}, 0xB1, "error"},
      {"abs", {"43 -3.5"}, 0xB2, "f 3.5"},
      {"min", {"43 4", "159 2"}, 0xB3, "f 2"},
      {"max", {"43 4", "159 2"}, 0xD5, "f 4"},
      {"floor", {"43 -1.5"}, 0xD6, "f -2"},
      {"ceil", {"43 -1.5"}, 0xD7, "f -1"},
      {"exp", {"43 1"}, 0xD8, "f 2.7182817"},
      {"log", {"43 1"}, 0xD9, "f 0"},
      {"sqrt", {"43 16"}, 0xDA, "f 4"},
      {"square", {"43 -3"}, 0xDB, "f 9"},
      {"clampminwins", {"159 5", "159 10", "159 0"}, 0xDC, "f 10"},
      {"clampabove", {"159 15", "159 0", "159 10"}, 0xDC, "f 10"},
      {"clampinside", {"159 5", "159 0", "159 10"}, 0xDC, "f 5"},
      {"clampatmin", {"159 10", "159 10", "159 0"}, 0xDC, "f 10"},  // min >= value: min, before max
      {"wrap360", {"43 -90"}, 0xDD, "f 270"},
      {"wrap180", {"43 180"}, 0xDE, "f -180"},
      {"wrap180neg", {"43 -190"}, 0xDE, "f 170"},
      {"wrap180low", {"43 -180"}, 0xDE, "f -180"},  // the range is [-180, 180)
      {"distance", {"86 1 1 1", "86 4 5 1"}, 0xE1, "f 5"},
      {"distance2d", {"86 0 0 0", "86 3 4 100"}, 0xE2, "f 5"},
      {"distance2dsq", {"86 0 0 0", "86 3 4 100"}, 0x210, "f 25"},
      {"distancesq", {"86 0 0 0", "86 1 2 2"}, 0xE3, "f 9"},
      {"length", {"86 2 3 6"}, 0xE4, "f 7"},
      {"length2d", {"86 3 4 9"}, 0xE5, "f 5"},
      {"lengthsq", {"86 2 3 6"}, 0xE6, "f 49"},
      {"length2dsq", {"86 3 4 9"}, 0xE7, "f 25"},
      {"closer", {"86 0 0 0", "86 1 0 0", "86 0 2 0"}, 0xE8, "int 1"},
      {"closerequal", {"86 0 0 0", "86 1 0 0", "86 0 1 0"}, 0xE8, "int 0"},
      {"dot", {"86 1 2 3", "86 4 5 6"}, 0xE9, "f 32"},
      {"cross", {"86 1 0 0", "86 0 1 0"}, 0xEA, "v 0 0 1"},
      {"normalize", {"86 0 3 4"}, 0x107, "v 0 0.6 0.8"},
      {"normalizezero", {"86 0 0 0"}, 0x107, "v 0 0 0"},
      {"normalizetwo", {"86 0 3 4", "86 0 3 4"}, 0x107, "error"},
      {"lerp", {"86 0 0 0", "86 10 20 30", "43 0.5"}, 0x10A, "v 5 10 15"},
      {"offsetfromline", {"86 0 0 0", "86 10 0 0", "86 5 3 0"}, 0xDF, "v 0 3 0"},
      {"offsetdegenerate", {"86 1 1 1", "86 1 1 1", "86 5 3 0"}, 0xDF, "error"},
      {"closestbefore", {"86 0 0 0", "86 10 0 0", "86 -5 3 0"}, 0xE0, "v 0 0 0"},
      {"closestafter", {"86 0 0 0", "86 10 0 0", "86 15 3 0"}, 0xE0, "v 10 0 0"},
      {"closestinside", {"86 0 0 0", "86 10 0 0", "86 4 3 0"}, 0xE0, "v 4 0 0"},
      {"closestdegenerate", {"86 2 2 2", "86 2 2 2", "86 4 3 0"}, 0xE0, "error"},
      {"vectortoangles", {"86 0 1 -1"}, 0x108, "v 45 90 0"},
      {"vectortoyaw", {"86 -1 0 0"}, 0x109, "f 180"},
      {"forward", {"86 0 90 0"}, 0x10D, "v 0 1 0"},
      {"right", {"86 0 90 0"}, 0x10C, "v 1 0 0"},
      {"up", {"86 -90 0 0"}, 0x10B, "v -1 0 0"},
      {"axistoangles", {"86 0 1 0", "86 1 0 0", "86 0 0 1"}, 0xEB, "v 0 90 0"},
      {"anglesdifference", {"86 0 0 0", "86 0 90 0"}, 0x10E, "f 45"},
      {"combine", {"86 0 30 0", "86 0 60 0"}, 0x10F, "v 0 90 0"},
      {"rotatevector", {"86 1 0 0", "86 0 90 0"}, 0x111, "v 0 1 0"},
      {"invert", {"86 0 30 0"}, 0x22A, "v 0 330 0"},
      {"unrotate", {"86 0 1 0", "86 0 90 0"}, 0x22B, "v 1 0 0"},
      {"rotatearound", {"86 0 0 1", "86 1 0 0", "43 90"}, 0x112, "v 0 1 0"},
      {"launchvelocity", {"86 0 0 0", "86 100 0 0", "86 0 0 -800", "43 1"}, 0x213, "v 100 0 400"},
      {"launchvelocitythree", {"86 0 0 0", "86 100 0 0", "86 0 0 -800"}, 0x213, "error"},
      {"minspeed", {"86 0 0 0", "86 100 0 0", "43 100"}, 0x214, "f 100"},
      {"anglefromspeed", {"43 100", "43 100", "43 100", "43 0"}, 0x215, "f 45"},
      {"launchangle", {"86 0 0 0", "86 100 0 0", "43 100", "43 100"}, 0x216, "f 45"},
      {"height", {"43 10", "43 4", "43 2"}, 0x217, "f 12"},
  };
  return cases;
}

// Writes the last argument first, so the first argument is the last one pushed. For example {"43
// 4", "159 2"} becomes the line "159 2" followed by "43 4". Swapping the order would go unnoticed
// in min or dot but would break clamp, cross and the line cases.
std::string Push(const std::vector<std::string>& args) {
  std::string text;
  for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
  return text;
}

// Up to five arguments the count is part of the opcode: two arguments for id 0xB3 give "28 179".
// Beyond that the count is an operand, so six arguments for 0x110 give "32 6 272". The short form
// must stop at five because 26 + 6 is already the opcode of the long one.
std::string Call(size_t argCount, uint32_t id) {
  if (argCount <= 5) return "  " + std::to_string(26 + argCount) + " " + std::to_string(id) + "\n";
  return "  32 " + std::to_string(argCount) + " " + std::to_string(id) + "\n";
}

class MathBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    // r is stored once before the call and again after it. When the call raises an error the
    // second store is not reached, so the test reads what this function put there first and not
    // the result of the case before.
    for (const MathCase& c : Cases())
      s << "function " << c.name << "\n  50\n  138\n  36 r\n" << Push(c.args) << Call(c.args.size(), c.id) << "  36 r\n  52\n";
    // Frames: the rigid motion between two poses, and a pose carried between frames.
    s << "function relative\n  50\n"
      << Push({"86 10 0 0", "86 0 90 0", "86 0 0 5", "86 0 0 0"}) << Call(4, 0x22C) << "  36 r\n  52\n";
    // Three poses, each an origin followed by its angles, in the order A, B, C. With six arguments
    // this is the one call here that takes the long form in Call.
    s << "function between\n  50\n"
      << Push({"86 100 0 0", "86 0 90 0", "86 0 0 0", "86 0 0 0", "86 1 0 0", "86 0 0 0"}) << Call(6, 0x110)
      << "  36 r\n  52\n";
    // The result is an object with named fields, which the table's expect strings have no form
    // for, so it is checked in a test of its own.
    s << "function axis\n  50\n" << Push({"86 0 90 0"}) << Call(1, 0x225) << "  36 r\n  52\n";
    // Three draws in a row: the generator's order is the scripts' order.
    s << "function draws\n  50\n"
      << Push({"159 100"}) << Call(1, 0xA6) << "  36 a\n"
      << Push({"43 -1", "43 1"}) << Call(2, 0xA9) << "  36 b\n"
      << Push({"152 5", "159 5"}) << Call(2, 0xA8) << "  36 c\n  52\n";
    return s.str();
  }
};

// The type is asserted first because the union may only be read as a vector when it holds one. A
// failed assert leaves just this helper, and the caller carries on. The value is not released
// here; that stays with the caller.
void ExpectVectorNear(const ScrValue& v, const float* expected, const char* what) {
  ASSERT_EQ(v.type, SCR_VECTOR) << what;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.u.vectorValue[i], expected[i], 1e-4) << what << " [" << i << "]";
}

TEST_F(MathBuiltins, EachBuiltinAgainstItsReferenceValue) {
  for (const MathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const uint32_t errors = RunOnLevel(c.name);
    ScrValue v = LevelValue("r");
    const std::string expect = c.expect;
    // An error case must raise exactly one script error, and r must still hold the undefined value
    // stored before the call.
    if (expect == "error") {
      EXPECT_EQ(errors, 1u);
      EXPECT_EQ(v.type, SCR_UNDEFINED);
    } else {
      EXPECT_EQ(errors, 0u);
      // Tested before the prefixes because "big" carries no number to parse.
      if (expect == "big") {
        ASSERT_EQ(v.type, SCR_FLOAT);
        EXPECT_GT(std::fabs(v.u.floatValue), 1e6f);
      } else if (expect.rfind("f ", 0) == 0) {
        ASSERT_EQ(v.type, SCR_FLOAT);
        const float want = std::stof(expect.substr(2));
        // The tolerance is absolute up to 1 and relative above it: a wanted 0 allows 1e-4, while a
        // wanted 1024 allows about 0.1. A purely relative bound would leave no room at all around
        // 0.
        EXPECT_NEAR(v.u.floatValue, want, 1e-4 * std::max(1.0f, std::fabs(want)));
      } else if (expect.rfind("v ", 0) == 0) {
        float want[3];
        // Skips the "v " prefix and reads the three components, so "v 0 0.6 0.8" gives 0, 0.6 and
        // 0.8.
        std::istringstream(expect.substr(2)) >> want[0] >> want[1] >> want[2];
        ExpectVectorNear(v, want, c.name);
      } else {
        // Whatever has no prefix is compared as full text, type included. An "int 7" case
        // therefore fails if the builtin returns the float 7.
        EXPECT_EQ(SvDescribe(v), expect);
      }
    }
    // Gives back the value LevelValue returned, once for each case and after the last read of its
    // vector.
    Scr_Release(v);
  }
}

TEST_F(MathBuiltins, FramesAndAxesAsRecordsAndArrays) {
  ASSERT_EQ(RunOnLevel("relative"), 0u);
  // Pose A at (10, 0, 0) turned 90 degrees, pose B at (0, 0, 5) unturned: the world origin is
  // A's local (0, 10, 0), which B places at (0, 10, 5); the turn is undone.
  ScrValue r = LevelValue("r");
  ASSERT_EQ(r.type, SCR_OBJECT);
  // The array has a fixed layout: index 0 is the relative origin and index 1 the relative angles.
  EXPECT_EQ(Scr_GetObjectKind(r.u.objectValue), SCR_KIND_ARRAY);
  ASSERT_EQ(Scr_GetArraySize(r.u.objectValue), 2u);
  const float wantRelOrigin[3] = {0, 10, 5};
  ExpectVectorNear(Scr_GetChildScrValue(Scr_PoolOf(r.u.objectValue), Scr_FindArrayIndex(r.u.objectValue, 0)),
                   wantRelOrigin, "relative origin");
  const ScrValue relAngles =
      Scr_GetChildScrValue(Scr_PoolOf(r.u.objectValue), Scr_FindArrayIndex(r.u.objectValue, 1));
  ASSERT_EQ(relAngles.type, SCR_VECTOR);
  // Undoing a yaw of 90 may be reported as -90 or as 270. Wrapping maps both to 270, so the check
  // doesn't depend on which form the builtin picks.
  EXPECT_NEAR(Math_AngleWrap360(relAngles.u.vectorValue[1]), 270.0f, 1e-3);
  // The two elements were read without a release of their own, so the array is let go only after
  // the last look at them.
  Scr_Release(r);

  ASSERT_EQ(RunOnLevel("between"), 0u);
  // C's origin (1, 0, 0) relative to B (identity) placed on A (at (100, 0, 0), yaw 90): (100, 1, 0).
  ScrValue b = LevelValue("r");
  ASSERT_EQ(b.type, SCR_OBJECT);
  // Unlike the array above, this result is read by field name. Values fetched this way are
  // released one by one below, in addition to the object itself.
  ScrValue origin = Scr_GetObjectFieldValue(b.u.objectValue, ScrStr_Canonical("origin"));
  const float wantOrigin[3] = {100, 1, 0};
  ExpectVectorNear(origin, wantOrigin, "origin");
  ScrValue angles = Scr_GetObjectFieldValue(b.u.objectValue, ScrStr_Canonical("angles"));
  const float wantAngles[3] = {0, 90, 0};
  ExpectVectorNear(angles, wantAngles, "angles");
  Scr_Release(origin);
  Scr_Release(angles);
  Scr_Release(b);

  ASSERT_EQ(RunOnLevel("axis"), 0u);
  ScrValue a = LevelValue("r");
  ASSERT_EQ(a.type, SCR_OBJECT);
  ScrValue forward = Scr_GetObjectFieldValue(a.u.objectValue, ScrStr_Canonical("forward"));
  // Yaw 90 must give the same vectors as the table's forward and right cases, which ask for them
  // one at a time.
  const float wantForward[3] = {0, 1, 0};
  ExpectVectorNear(forward, wantForward, "forward");
  Scr_Release(forward);
  ScrValue right = Scr_GetObjectFieldValue(a.u.objectValue, ScrStr_Canonical("right"));
  const float wantRight[3] = {1, 0, 0};
  ExpectVectorNear(right, wantRight, "right");
  Scr_Release(right);
  Scr_Release(a);
}

TEST_F(MathBuiltins, RandomDrawsFollowTheGameGenerator) {
  // The draws made directly from the generator are the reference. They must stay in the order of
  // the script's calls, with the same ranges, because each draw moves the generator on and a swap
  // would change every later value.
  G_SeedRandom(1234);
  const int32_t a = G_RandomIntRange(0, 100);
  const float b = G_RandomFloatRange(-1.0f, 1.0f);
  const int32_t c = G_RandomIntRange(-5, 5);
  // Rewinds the generator to the same start, so the script sees the sequence just recorded.
  // Without this it would continue after the third draw.
  G_SeedRandom(1234);
  ASSERT_EQ(RunOnLevel("draws"), 0u);
  EXPECT_EQ(Level("a"), "int " + std::to_string(a));
  ScrValue fb = LevelValue("b");
  ASSERT_EQ(fb.type, SCR_FLOAT);
  // Compared exactly, with no tolerance: the same seed and range must give the very same float.
  EXPECT_EQ(fb.u.floatValue, b);
  EXPECT_EQ(Level("c"), "int " + std::to_string(c));
}

}  // namespace
