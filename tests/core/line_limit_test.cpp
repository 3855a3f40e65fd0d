// Per-kind limits on lines caused from outside, with the count held back at interval end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_limit.h"

namespace {

int32_t s_now;
int32_t Now() { return s_now; }

struct Report {
  std::string kind;
  int32_t heldBack;
  int32_t seconds;
};
std::vector<Report> s_reports;
void Record(const char* kind, int32_t heldBack, int32_t seconds) { s_reports.push_back({kind, heldBack, seconds}); }

class LineLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Com_ResetLimitedLinesForTest();
    Com_SetLineLimitClockForTest(Now);
    s_now = 5000;
    s_reports.clear();
  }
  void TearDown() override {
    Com_SetLineLimitClockForTest(nullptr);
    Com_ResetLimitedLinesForTest();
  }
  static int32_t Allowed(const char* kind, int32_t times) {
    int32_t n = 0;
    for (int32_t i = 0; i < times; ++i) n += Com_AllowLimitedLine(kind, Record) ? 1 : 0;
    return n;
  }
};

// Each sender has the allowance of a kind: one sender's flood holds back only its own
// lines; a sender pushed out of a full table has its count reported then.
TEST_F(LineLimitTest, EachSenderHasItsOwnAllowance) {
  auto allowed = [](uint64_t sender, int32_t times) {
    int32_t n = 0;
    for (int32_t i = 0; i < times; ++i) n += Com_AllowSenderLine(sender, ("peer " + std::to_string(sender)).c_str(), Record) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(allowed(1, COM_LIMITED_LINES_PER_INTERVAL + 5), COM_LIMITED_LINES_PER_INTERVAL);
  EXPECT_EQ(allowed(2, COM_LIMITED_LINES_PER_INTERVAL), COM_LIMITED_LINES_PER_INTERVAL);
  s_now += COM_LINE_LIMIT_INTERVAL_MS;
  Com_FlushLimitedLines();
  ASSERT_EQ(s_reports.size(), 1u);
  EXPECT_EQ(s_reports[0].kind, "peer 1");
  EXPECT_EQ(s_reports[0].heldBack, 5);
  s_reports.clear();

  // Sender 1 floods again; then more senders than the table holds come, one line each, later.
  EXPECT_EQ(allowed(1, COM_LIMITED_LINES_PER_INTERVAL + 2), COM_LIMITED_LINES_PER_INTERVAL);
  s_now += 1;
  for (uint64_t sender = 100; sender < 100 + COM_LINE_LIMIT_SENDERS; ++sender) EXPECT_EQ(allowed(sender, 1), 1);
  ASSERT_EQ(s_reports.size(), 1u);
  EXPECT_EQ(s_reports[0].kind, "peer 1");
  EXPECT_EQ(s_reports[0].heldBack, 2);
}

TEST_F(LineLimitTest, EachKindHasItsOwnAllowanceAndItsCountHeldBackIsReportedOnce) {
  EXPECT_EQ(Allowed("bad challenge", COM_LIMITED_LINES_PER_INTERVAL + 7), COM_LIMITED_LINES_PER_INTERVAL);
  // Kinds are told apart by their text, not where it is stored.
  std::string other = "stray ack";
  EXPECT_EQ(Allowed(other.c_str(), 3), 3);
  EXPECT_EQ(Allowed("stray ack", COM_LIMITED_LINES_PER_INTERVAL), COM_LIMITED_LINES_PER_INTERVAL - 3);

  // Within the interval nothing is reported; the first line after it reports and passes.
  s_now += COM_LINE_LIMIT_INTERVAL_MS - 1;
  Com_FlushLimitedLines();
  EXPECT_TRUE(s_reports.empty());
  s_now += 1;
  EXPECT_TRUE(Com_AllowLimitedLine("bad challenge", Record));
  ASSERT_EQ(s_reports.size(), 1u);
  EXPECT_EQ(s_reports[0].kind, "bad challenge");
  EXPECT_EQ(s_reports[0].heldBack, 7);
  EXPECT_EQ(s_reports[0].seconds, COM_LINE_LIMIT_INTERVAL_MS / 1000);
  EXPECT_EQ(Allowed("bad challenge", COM_LIMITED_LINES_PER_INTERVAL), COM_LIMITED_LINES_PER_INTERVAL - 1);

  // The flush reports a kind whose flood has stopped, and only once.
  s_now += COM_LINE_LIMIT_INTERVAL_MS;
  s_reports.clear();
  Com_FlushLimitedLines();
  ASSERT_EQ(s_reports.size(), 2u);
  EXPECT_EQ(s_reports[0].kind, "bad challenge");
  EXPECT_EQ(s_reports[0].heldBack, 1);
  EXPECT_EQ(s_reports[1].kind, "stray ack");
  EXPECT_EQ(s_reports[1].heldBack, 3);
  Com_FlushLimitedLines();
  EXPECT_EQ(s_reports.size(), 2u);
  EXPECT_EQ(Allowed("stray ack", COM_LIMITED_LINES_PER_INTERVAL), COM_LIMITED_LINES_PER_INTERVAL);
}

TEST_F(LineLimitTest, AQuietKindIsNeverReportedAndTheClockMayWrap) {
  s_now = 0x7FFFFFFF - 10;
  EXPECT_EQ(Allowed("rare", 2), 2);
  s_now = static_cast<int32_t>(static_cast<uint32_t>(s_now) + COM_LINE_LIMIT_INTERVAL_MS);  // wraps
  EXPECT_EQ(Allowed("rare", COM_LIMITED_LINES_PER_INTERVAL + 1), COM_LIMITED_LINES_PER_INTERVAL);
  Com_FlushLimitedLines();
  EXPECT_TRUE(s_reports.empty());
}

}  // namespace
