// Spline builtins walking a level spline of three nodes: counts, node values, points along a
// segment, and the ids, nodes and fractions that are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/spline.h"
#include "game_builtins/script_call_fixture.h"

namespace {

struct SplineCase {
  const char* name;
  std::vector<std::string> args;
  uint32_t id;
  const char* expect;  // "error" or the exact description
};

const std::vector<SplineCase>& Cases() {
  static const std::vector<SplineCase> cases = {
      {"count", {}, 0x22D, "int 1"},
      {"nodecount", {"159 1"}, 0x22E, "int 3"},
      {"spline0", {"120"}, 0x22E, "error"},
      {"spline2", {"159 2"}, 0x22F, "error"},
      {"value", {"159 1"}, 0x22F, "float 1.5"},
      {"nodeint", {"159 1", "159 2"}, 0x230, "int 102"},
      {"nodepastend", {"159 1", "159 3"}, 0x230, "error"},
      {"label", {"159 1", "159 1"}, 0x231, "string 'middle'"},
      {"nolabel", {"159 1", "120"}, 0x231, "string ''"},
      {"nodefloat", {"159 1", "159 2"}, 0x232, "float 0.5"},
      {"origin", {"159 1", "159 1"}, 0x233, "vector (10, 0, 0)"},
      {"corridor", {"159 1", "159 2"}, 0x234, "vector (4, 8, 0)"},
      {"vector", {"159 1", "120"}, 0x235, "vector (0, 0, 1)"},
      {"length", {"159 1", "120"}, 0x236, "float 10"},
      {"point0", {"159 1", "159 1", "120"}, 0x237, "vector (10, 0, 0)"},
      {"pointhalf", {"159 1", "120", "43 0.5"}, 0x237, "vector (5, 0, 0)"},
      {"pointpast", {"159 1", "120", "43 1.0001"}, 0x237, "error"},
      {"pointlast", {"159 1", "159 2", "43 0.5"}, 0x237, "error"},
      {"pointtwo", {"159 1", "120"}, 0x237, "error"},
      {"direction", {"159 1", "120", "43 0.5"}, 0x238, "vector (1, 0, 0)"},
      {"lerp", {"159 1", "120", "43 0.5"}, 0x239, "vector (2.5, 2, 0)"},
      {"lerplast", {"159 1", "159 2", "120"}, 0x239, "error"},
  };
  return cases;
}

class SplineBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    for (const SplineCase& c : Cases()) {
      s << "function " << c.name << "\n  50\n  138\n  36 r\n";
      for (auto a = c.args.rbegin(); a != c.args.rend(); ++a) s << "  " << *a << "\n";
      s << "  " << 26 + c.args.size() << " " << c.id << "\n  36 r\n  52\n";
    }
    return s.str();
  }
  // Three nodes on the x axis, 10 apart, two straight segments.
  void SetUp() override {
    ScriptCallFixture::SetUp();
    nodes_.resize(3);
    for (int k = 0; k < 3; ++k) {
      CSplineNode& n = nodes_[k];
      n = {};
      n.intValue = 100 + k;
      n.label = k == 1 ? "middle" : nullptr;
      n.value = 0.25f * k;
      n.origin[0] = 10.0f * k;
      n.corridor[0] = 2.0f + k;
      n.corridor[1] = 4.0f * k;
      n.vector[2] = 1.0f;
      n.segmentLength = 10.0f;
      float* c = position_[k];
      for (int i = 0; i < 12; ++i) c[i] = 0.0f;
      c[6] = 10.0f;
      c[9] = 10.0f * k;
      n.positionCoefficients = c;
      float* b = direction_[k];
      for (int i = 0; i < 9; ++i) b[i] = 0.0f;
      b[6] = 1.0f;
      n.directionCoefficients = b;
    }
    spline_ = {3, 0, 1.5f, nodes_.data()};
    set_.count = 1;
    set_.splines = &spline_;
    CSpline_SetSetForTest(&set_);
  }
  void TearDown() override {
    CSpline_SetSetForTest(nullptr);
    ScriptCallFixture::TearDown();
  }
  std::vector<CSplineNode> nodes_;
  float position_[3][12];
  float direction_[3][9];
  CSpline spline_{};
  CSplineSet set_{};
};

TEST_F(SplineBuiltins, WalksTheLevelSplineAndRefusesWhatIsNotOnIt) {
  for (const SplineCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const bool error = std::string(c.expect) == "error";
    EXPECT_EQ(RunOnLevel(c.name), error ? 1u : 0u);
    EXPECT_EQ(Level("r"), error ? "undefined" : c.expect);
  }
}

TEST_F(SplineBuiltins, WithoutSplinesThereIsNothingToWalk) {
  const CSplineSet empty{};
  CSpline_SetSetForTest(&empty);
  ASSERT_EQ(RunOnLevel("count"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  EXPECT_EQ(RunOnLevel("nodecount"), 1u);
  EXPECT_EQ(RunOnLevel("origin"), 1u);
}

}  // namespace
