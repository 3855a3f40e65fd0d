// Rate limiting of limit warnings against the renderer frame counter and the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_limit_warnings.h"
#include "renderer/backend/r_services.h"

namespace {

// Drives the limit-warning reporter with a hand-set frame counter and clock, so each expected
// frame number can be worked out exactly. A report measures the frame rate from the previous
// measurement, and if its kind may speak it composes text and sets the frame up to which that kind
// stays quiet: the current frame plus the repeat delay times the rate. The limiter's state is
// global, so it is reset around each test and before each table scenario.
int32_t g_clock;
int32_t TestClock() { return g_clock; }

class LimitWarnings : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_ResetLimitWarningsForTest();
    R_SetWarningClockForTest(&TestClock);
    R_RegisterWarningDvars();
  }
  void TearDown() override {
    R_ResetLimitWarningsForTest();
    R_SetWarningClockForTest(nullptr);
    // Cleared here so the global cannot carry this fixture's dvar into a later test.
    r_warningRepeatDelay = nullptr;
    DvarFixture::TearDown();
  }
};

// One report: the frame counter and clock at that moment, and what must follow.
struct Step {
  uint32_t frame;
  int32_t clock;
  int32_t kind;
  bool composed;
  // Last frame that is still quiet: with 200 here, a report at frame 200 is dropped and one at 201
  // is composed.
  uint32_t nextAllowed;
};

TEST_F(LimitWarnings, RateLimitTable) {
  struct Scenario {
    const char* what;
    float delay;
    std::vector<Step> steps;
  } scenarios[] = {
      {"unmoved counter composes nothing", 5, {{0, 0, 3, false, 0}, {0, 50, 3, false, 0}}},
      {"repeat in the same frame", 5, {{7, 0, 3, true, 7}, {7, 0, 3, false, 7}, {7, 0, 4, true, 7}}},
      // 50 ms frames give 20 fps: quiet for 100 frames after the report at frame 100.
      {"measured frame rate", 5,
       {{99, 1000, 1, true, 99}, {100, 1050, 1, true, 200}, {101, 1100, 1, false, 200}, {200, 1100, 1, false, 200},
        {201, 1150, 1, true, 301}}},
      {"delay 0 reports every frame", 0, {{1, 0, 2, true, 1}, {2, 10, 2, true, 2}, {2, 10, 2, false, 2}, {3, 20, 2, true, 3}}},
      {"skipped frames estimate 0", 5, {{10, 0, 5, true, 10}, {11, 100, 5, true, 61}, {70, 200, 5, true, 70}}},
      // Two measurements in one millisecond count as 1 ms: 1000 fps.
      {"zero-length frame", 1, {{1, 500, 6, true, 1}, {2, 500, 6, true, 1002}}},
      {"counter moves back", 5, {{20, 0, 8, true, 20}, {21, 50, 8, true, 121}, {5, 60, 9, true, 5}}},
      {"clock moves back", 5, {{1, 100, 10, true, 1}, {2, 50, 10, true, 2}}},
      {"kind outside the table", 5, {{3, 0, 95, false, 0}, {3, 0, -1, false, 0}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    // Scenarios reuse kinds and restart the counter and clock, so leftover limits would change
    // their results.
    R_ResetLimitWarningsForTest();
    Dvar_SetFloat(r_warningRepeatDelay, s.delay);
    ASSERT_EQ(r_warningRepeatDelay->current.value, s.delay);
    for (size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      R_SetFrameCountForTest(step.frame);
      g_clock = step.clock;
      uint32_t before = R_GetComposedWarningCount();
      Output([&] { R_ReportLimitWarning(step.kind, 1, 2, 3, 4, 5); });
      EXPECT_EQ(R_GetComposedWarningCount() - before, step.composed ? 1u : 0u);
      // The steps with kinds 95 and -1 have no table entry to ask about; for them only the
      // composed count is checked.
      if (step.kind >= 0 && step.kind < R_WARNING_KIND_COUNT) {
        EXPECT_EQ(R_GetNextAllowedWarningFrame(step.kind), step.nextAllowed);
      }
    }
  }
}

TEST_F(LimitWarnings, UnmovedCounterLeavesTheEstimateAlone) {
  g_clock = 1234;
  R_ReportLimitWarning(60, "physics");
  EXPECT_EQ(R_EstimateFrameRate(), 0.0f);
  R_SetFrameCountForTest(1);
  // Called for its side effect: it records frame 1 at 1234 ms as the baseline. Frame 2 at 1284 ms
  // is then one frame in 50 ms, or 20 fps.
  R_EstimateFrameRate();
  g_clock = 1284;
  R_SetFrameCountForTest(2);
  EXPECT_FLOAT_EQ(R_EstimateFrameRate(), 20.0f);
}

TEST_F(LimitWarnings, ComposedTextIsPrintedAndCut) {
  // Frame 0 would compose nothing, so the counter has to move first.
  R_SetFrameCountForTest(1);
  std::string out = Output([] { R_ReportLimitWarning(60, "gen drawsurfs"); });
  EXPECT_NE(out.find("worker command size exceeded for gen drawsurfs\n"), std::string::npos) << out;

  std::string longName(3000, 'x');
  out = Output([&] { R_ReportLimitWarning(94, longName.c_str(), "b", 1, 2, "c"); });
  // The template's text after the first argument is cut: 1,023 characters of it survive.
  size_t first = out.find('x');
  ASSERT_NE(first, std::string::npos) << out;
  size_t run = out.find_first_not_of('x', first);
  // When nothing follows the name, the run of x ends with the output itself.
  if (run == std::string::npos) run = out.size();
  EXPECT_EQ(run - first, static_cast<size_t>(R_WARNING_TEXT_SIZE - 1)) << out.substr(0, 64);
  EXPECT_EQ(out.find("not applied"), std::string::npos);
}

}  // namespace
