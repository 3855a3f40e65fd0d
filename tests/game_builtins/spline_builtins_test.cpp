// The spline builtins over a small spline set: counts and node values, the id and node checks,
// and points, directions and corridors along a segment.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/spline.h"
#include "game_builtins/script_call_fixture.h"

namespace {

std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  " + std::to_string(26 + args.size()) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

// Ids: 0x22D count, 0x22E node count, 0x22F value, 0x230 node int, 0x231 label, 0x232 node float,
// 0x233 origin, 0x234 corridor, 0x235 vector, 0x236 segment length, 0x237 point, 0x238
// direction, 0x239 corridor along the segment.
class SplineBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function count\n" << Calls({{{}, 0x22D}});
    s << "function nodecount\n" << Calls({{{"159 1"}, 0x22E}});
    s << "function value\n" << Calls({{{"159 1"}, 0x22F}});
    s << "function spline0\n" << Calls({{{"159 0"}, 0x22E}});
    s << "function spline2\n" << Calls({{{"159 2"}, 0x22F}});
    s << "function nodeint\n" << Calls({{{"159 1", "159 1"}, 0x230}});
    s << "function label\n" << Calls({{{"159 1", "159 1"}, 0x231}});
    s << "function nodefloat\n" << Calls({{{"159 1", "159 2"}, 0x232}});
    s << "function origin\n" << Calls({{{"159 1", "159 2"}, 0x233}});
    s << "function corridor\n" << Calls({{{"159 1", "159 1"}, 0x234}});
    s << "function vector\n" << Calls({{{"159 1", "159 1"}, 0x235}});
    s << "function length\n" << Calls({{{"159 1", "159 0"}, 0x236}});
    s << "function nodepastend\n" << Calls({{{"159 1", "159 3"}, 0x233}});
    s << "function onearg\n" << Calls({{{"159 1"}, 0x233}});
    s << "function pointstart\n" << Calls({{{"159 1", "159 0", "43 0"}, 0x237}});
    s << "function pointhalf\n" << Calls({{{"159 1", "159 1", "43 0.5"}, 0x237}});
    s << "function pointpast\n" << Calls({{{"159 1", "159 0", "43 1.0001"}, 0x237}});
    s << "function pointlast\n" << Calls({{{"159 1", "159 2", "43 0"}, 0x237}});
    s << "function dirhalf\n" << Calls({{{"159 1", "159 1", "43 0.5"}, 0x238}});
    s << "function lerpquarter\n" << Calls({{{"159 1", "159 0", "43 0.25"}, 0x239}});
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    // Three nodes; segment k's cubic is d + c t + b t^2 + a t^3 with a = (1, 0, 0),
    // b = (0, 2, 0), c = (0, 0, 4), d = (10k, 0, 0); its direction rows 3a, 2b, c.
    for (int32_t k = 0; k < 3; ++k) {
      float* p = position_[k];
      const float rows[12] = {1, 0, 0, 0, 2, 0, 0, 0, 4, 10.0f * static_cast<float>(k), 0, 0};
      for (int32_t i = 0; i < 12; ++i) p[i] = rows[i];
      const float dir[9] = {3, 0, 0, 0, 4, 0, 0, 0, 4};
      for (int32_t i = 0; i < 9; ++i) direction_[k][i] = dir[i];
      CSplineNode& n = nodes_[k];
      n = {};
      n.intValue = 100u + static_cast<uint32_t>(k);
      n.label = k == 1 ? "middle" : nullptr;
      n.value = 0.25f * static_cast<float>(k);
      Math_Vec3Set(n.origin, 10.0f * static_cast<float>(k), 0, 0);
      n.corridor[0] = 2.0f + static_cast<float>(k);
      n.corridor[1] = 4.0f * static_cast<float>(k);
      Math_Vec3Set(n.vector, 0, 0, 1);
      n.segmentLength = 10.5f;
      n.positionCoefficients = position_[k];
      n.directionCoefficients = direction_[k];
    }
    spline_ = {3, 0, 1.5f, nodes_};
    set_.count = 1;
    set_.splines = &spline_;
    CSpline_SetSetForTest(&set_);
  }
  void TearDown() override {
    CSpline_SetSetForTest(nullptr);
    ScriptCallFixture::TearDown();
  }
  std::string Result(const std::string& function) {
    const uint32_t errors = RunOnLevel(function);
    return errors ? "error" : Level("r");
  }
  float position_[3][12] = {};
  float direction_[3][9] = {};
  CSplineNode nodes_[3] = {};
  CSpline spline_{};
  CSplineSet set_{};
};

TEST_F(SplineBuiltins, CountsValuesAndTheirChecks) {
  struct Case {
    const char* function;
    const char* expected;
  } cases[] = {
      {"count", "int 1"},
      {"nodecount", "int 3"},
      {"value", "float 1.5"},
      {"spline0", "error"},
      {"spline2", "error"},
      {"nodeint", "int 101"},
      {"label", "string 'middle'"},
      {"nodefloat", "float 0.5"},
      {"origin", "vector (20, 0, 0)"},
      {"corridor", "vector (3, 4, 0)"},  // the third component is 0
      {"vector", "vector (0, 0, 1)"},
      {"length", "float 10.5"},
      {"nodepastend", "error"},  // node = node count
      {"onearg", "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.function), c.expected) << c.function;
}

TEST_F(SplineBuiltins, PointsDirectionsAndCorridorsAlongASegment) {
  struct Case {
    const char* function;
    const char* expected;
  } cases[] = {
      {"pointstart", "vector (0, 0, 0)"},          // fraction 0: the coefficient d
      {"pointhalf", "vector (10.125, 0.5, 2)"},    // 10 + 1/8, 2/4, 4/2
      {"pointpast", "error"},                      // fraction 1.0001
      {"pointlast", "error"},                      // no segment starts at the last node
      {"dirhalf", "vector (0.75, 2, 4)"},          // 3/4, 4/2, 4
      {"lerpquarter", "vector (2.25, 1, 0)"},      // a quarter of the way from node 0 to node 1
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.function), c.expected) << c.function;
}

// Without spline data the count is 0 and every spline is refused.
TEST_F(SplineBuiltins, WithoutSplinesEverySplineIsRefused) {
  CSplineSet none{};
  CSpline_SetSetForTest(&none);
  EXPECT_EQ(Result("count"), "int 0");
  for (const char* f : {"nodecount", "value", "origin", "pointstart"}) EXPECT_EQ(Result(f), "error") << f;
}

}  // namespace
