// The general helpers and the error names, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "live/live.h"
#include "live/live_error_names.h"
#include "live/math_helpers.h"
#include "online/qvCore/qvUtilities/qvStringUtils.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LiveHelpers, PowIntByRepeatedSquaring) {
  // Power zero gives 1 even for zero, infinity and NaN. The lowest int32_t is included because its
  // magnitude does not fit the type, so a plain negation of n would overflow. Ten to the power -60
  // is below the smallest float and becomes zero.
  struct Case {
    float x;
    int32_t n;
    float expected;
  } cases[] = {{0.0f, 0, 1.0f},  {kInf, 0, 1.0f},   {kNaN, 0, 1.0f},   {2.0f, 10, 1024.0f}, {2.0f, -2, 0.25f},
               {0.0f, -1, kInf}, {-0.0f, -1, -kInf}, {-2.0f, 3, -8.0f}, {3.0f, 1, 3.0f},     {10.0f, -60, 0.0f},
               {2.0f, -2147483647 - 1, 0.0f}, {1.0f, 2147483647, 1.0f}, {-1.0f, -2147483647 - 1, 1.0f}};
  for (const Case& c : cases) {
    float got = Math_PowInt(c.x, c.n);
    EXPECT_EQ(got, c.expected) << c.x << "^" << c.n;
    // Negative and positive zero compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x << "^" << c.n;
  }
}

TEST(LiveHelpers, ClipAgainstPlaneRemovesOnlyThePartIntoThePlane) {
  // With the normal {0, 0, 1}, {1, 0, -1} has the product -1, and taking that part out leaves {1,
  // 0, 0}. A zero or positive product changes nothing.
  struct Case {
    float v[3];
    float expected[3];
  } cases[] = {{{1, 0, -1}, {1, 0, 0}}, {{1, 0, 1}, {1, 0, 1}}, {{0, 0, -1}, {0, 0, 0}}, {{3, 4, 0}, {3, 4, 0}}};
  const float up[3] = {0, 0, 1};
  for (const Case& c : cases) {
    float out[3];
    Math_Vec3ClipAgainstPlane(c.v, up, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
    // Output and input may be the same array, so the product must be complete before the first
    // component is written.
    float inPlace[3] = {c.v[0], c.v[1], c.v[2]};
    Math_Vec3ClipAgainstPlane(inPlace, up, inPlace);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inPlace[i], c.expected[i]) << i;
  }
  // A NaN product leaves the vector as it is.
  const float nanNormal[3] = {kNaN, 0, 0};
  const float v[3] = {1, 2, 3};
  float out[3];
  Math_Vec3ClipAgainstPlane(v, nanNormal, out);
  // Clipping by a NaN product would turn this component into NaN even though its normal component
  // is zero.
  EXPECT_EQ(out[2], 3.0f);
}

TEST(LiveHelpers, StepTowardStopsAtTheTarget) {
  struct Case {
    // From 10 toward 0 at rate 1 for time 3 gives 7. Rate 20 for time 1 would pass 10, so it stops
    // there. A negative rate moves away from the target: 0 becomes -2.
    float current, target, rate, time, expected;
  } cases[] = {{0, 10, 1, 3, 3}, {0, 10, 20, 1, 10}, {10, 0, 1, 3, 7}, {5, 5, 1, 1, 5},
               {5, 5, 0, 1, 5},  {0, 10, -1, 2, -2}, {10, 0, 30, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Math_StepTowardValue(c.current, c.target, c.rate, c.time), c.expected) << c.current << "->" << c.target;
}

TEST(LiveHelpers, BoundedCopyAndFormatting) {
  struct Case {
    const char* source;
    size_t size;
    bool nullDestination;
    const char* stored;
    // The full source length, whatever was stored. For abcdef in 4 bytes it is 6 while abc is
    // kept, so a result not below the size means the text was cut.
    size_t result;
  } cases[] = {{"abcdef", 0, false, "untouched", 6}, {"abcdef", 8, true, "untouched", 6},
               {"abcdef", 1, false, "", 6},          {"abcdef", 4, false, "abc", 6},
               {"abc", 4, false, "abc", 3},          {"", 4, false, "", 0}};
  for (const Case& c : cases) {
    char buffer[16];
    // A known text shows whether a zero size or a null destination wrote anything.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(qvStrlcpy(c.nullDestination ? nullptr : buffer, c.source, c.size), c.result) << c.source << " " << c.size;
    EXPECT_STREQ(buffer, c.stored) << c.source << " " << c.size;
  }
  char small[8];
  // The result is the length of the uncut text, 11, although only seven characters and the
  // terminator fit.
  EXPECT_EQ(qvSnprintf(small, sizeof(small), "%s", "loopbackxyz"), 11);
  EXPECT_STREQ(small, "loopbac");
  // Starts nonzero so that the terminator, all that fits in one byte, is seen to be written.
  char one[1] = {'x'};
  EXPECT_EQ(qvSnprintf(one, sizeof(one), "%d", 12345), 5);
  EXPECT_EQ(one[0], 0);
}

TEST(LiveBandwidth, FiguresAreKilobitsPerSecondTimesAThousand) {
  // 64000 bytes are 500 kilobits of 1024 bits; over 3 seconds, times a thousand, that is 166666
  // with the fraction dropped. A duration of 0 counts as 1 ms, and the top three bits of the byte
  // count are ignored.
  struct Case {
    uint32_t bytes, durationMs;
    int32_t figure;
  } cases[] = {{128000, 1000, 1000000},        {128000, 2000, 500000},  {128, 1, 1000000},
               {128, 0, 1000000},              {0, 500, 0},             {0xE0000000u | 128000u, 1000, 1000000},
               {64000, 3000, 166666}};
  for (const Case& c : cases)
    EXPECT_EQ(Live_BandwidthFigure(c.bytes, c.durationMs), c.figure) << c.bytes << " / " << c.durationMs;
}

TEST(LiveErrorNames, CodesToNames) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {{0, "QV_NO_ERROR"},
               {1, "QV_TOO_MANY_TASKS"},
               {402, "Unknown qvLobbyErrorCode"},
               {721, "QV_AUTH_INVALID_GSPID"},
               {722, "QV_AUTH_INVALID_IP_RANGE_ID"},
               {3612, "QV_TWITTER_ACCOUNT_ALREADY_REGISTERED"},
               {1000, "QV_NO_FILE"},
               {10210, "QV_MAX_ERROR_CODE"},
               {10300, "QV_PRESENCE_DATA_TOO_LARGE"},
               {-1, "Unknown qvLobbyErrorCode"},
               {3614, "QV_FACEBOOK_ACCOUNT_ALREADY_REGISTERED"}};
  for (const Case& c : cases) {
    char buffer[64];
    Live_GetLobbyErrorName(c.code, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.name) << c.code;
  }
  // Adding or removing a name changes this count.
  EXPECT_EQ(Live_GetLobbyErrorNameCount(), 317);
}

TEST(LiveErrorNames, SmallBuffersAreCutAndEmptyOnesUntouched) {
  // Filled with z so that a write past the given size shows.
  char buffer[8] = {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'};
  Live_GetLobbyErrorName(0, buffer, 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'z');
  // Six bytes hold five characters and the terminator.
  Live_GetLobbyErrorName(0, buffer, 6);
  EXPECT_STREQ(buffer, "QV_NO");
  // Neither the first letter of the name nor a terminator, so a write of either kind would show.
  buffer[0] = 'q';
  Live_GetLobbyErrorName(0, buffer, 0);
  EXPECT_EQ(buffer[0], 'q');
  // Passes if the call returns without touching the null buffer.
  Live_GetLobbyErrorName(0, nullptr, 8);
}

}  // namespace
