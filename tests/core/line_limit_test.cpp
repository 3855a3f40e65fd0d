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
// A null kind (the count of all senders together) is recorded as an empty one.
void Record(const char* kind, int32_t heldBack, int32_t seconds) { s_reports.push_back({kind ? kind : "", heldBack, seconds}); }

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

  // Sender 1 floods again; then more senders than the table holds come, one line each, later
  // (slower than the budget all senders share refills).
  EXPECT_EQ(allowed(1, COM_LIMITED_LINES_PER_INTERVAL + 2), COM_LIMITED_LINES_PER_INTERVAL);
  for (uint64_t sender = 100; sender < 100 + COM_LINE_LIMIT_SENDERS; ++sender) {
    s_now += 2000 / COM_ALL_SENDERS_LINES_PER_SECOND;
    EXPECT_EQ(allowed(sender, 1), 1);
  }
  ASSERT_EQ(s_reports.size(), 1u);
  EXPECT_EQ(s_reports[0].kind, "peer 1");
  EXPECT_EQ(s_reports[0].heldBack, 2);
}

// A host with many source ports is many senders: together they share a budget of a few lines
// a second (the senders' own reports included), and what it holds back is told once a second.
// Every line is either printed or counted in a report.
TEST_F(LineLimitTest, AThousandSendersTogetherPrintAFewLinesASecondAndTheRestIsCounted) {
  constexpr int32_t kSenders = 1024;
  constexpr int32_t kSeconds = 10;
  constexpr int32_t kPerMs = 5;  // 5,000 lines a second, and one sender that floods besides
  const int32_t start = s_now;
  int32_t sent = 0;
  int32_t printedPerSecond[kSeconds] = {};
  int32_t reportsPerSecond[kSeconds] = {};
  int32_t allowedTotal = 0;
  size_t seen = 0;
  for (int32_t ms = 0; ms < kSeconds * 1000; ++ms) {
    s_now = start + ms;
    for (int32_t i = 0; i < kPerMs; ++i) {
      const uint64_t sender = static_cast<uint64_t>(sent % kSenders);
      const bool allowed = Com_AllowSenderLine(sender, ("port " + std::to_string(sender)).c_str(), Record);
      ++sent;
      printedPerSecond[ms / 1000] += allowed ? 1 : 0;
      allowedTotal += allowed ? 1 : 0;
    }
    allowedTotal += Com_AllowSenderLine(9999, "flooder", Record) ? 1 : 0;
    ++sent;
    if (ms % 16 == 0) Com_FlushLimitedLines();  // once a frame
    for (; seen < s_reports.size(); ++seen) {
      ++printedPerSecond[ms / 1000];
      reportsPerSecond[ms / 1000] += s_reports[seen].kind.empty() ? 1 : 0;
    }
  }
  for (int32_t second = 0; second < kSeconds; ++second) {
    const int32_t budget = COM_ALL_SENDERS_LINES_PER_SECOND + 1 + (second == 0 ? COM_ALL_SENDERS_BURST : 0);
    EXPECT_LE(printedPerSecond[second], budget + 1) << "second " << second;  // + the count of all senders
    EXPECT_EQ(reportsPerSecond[second], second == 0 ? 0 : 1) << "second " << second;
  }

  // Once the flood is over, every line held back is in some report.
  s_now += COM_LINE_LIMIT_INTERVAL_MS;
  Com_FlushLimitedLines();
  s_now += 1000;
  Com_FlushLimitedLines();
  int32_t counted = allowedTotal;
  for (const Report& r : s_reports) counted += r.heldBack;
  EXPECT_EQ(counted, sent);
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
