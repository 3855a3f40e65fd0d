// Surface types, the lobby swap buffer and the small shared helpers (including the renderer's).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/common_helpers.h"
#include "core/lobby_swap.h"
#include "core/surface_types.h"
#include "game/shared/entity_state.h"

namespace {

TEST(SurfaceTypes, NamesAndNumbers) {
  // Types outside 1 to 30 give "default" instead of reading past the table, as 31 and -1 show.
  const struct {
    int32_t type;
    const char* name;
  } names[] = {{0, "default"},  {31, "default"},      {-1, "default"},   {1, "bark"},
               {9, "glass"},    {14, "metal_grate"},  {21, "water"},     {30, "slush"}};
  for (const auto& c : names) EXPECT_STREQ(Com_SurfaceTypeName(c.type), c.name) << c.type;

  // The lookup ignores case but needs the whole name: "glass " with a blank is unknown. Unknown,
  // empty and null names give -1, which keeps them apart from "default" with its 0.
  const struct {
    const char* name;
    int32_t type;
  } lookups[] = {{"GLASS", 9},     {"default", 0}, {"DEFAULT", 0},  {"bark", 1},      {"slush", 30},
                 {"metal", 13},    {"stone", -1},  {"", -1},        {"glass ", -1},   {nullptr, -1}};
  for (const auto& c : lookups) EXPECT_EQ(Com_SurfaceTypeFromName(c.name), c.type) << (c.name ? c.name : "(null)");

  // The table has no row for type 0, so type n is in row n - 1. Each name has to lead back to its
  // own type.
  for (int32_t type = 1; type <= SURF_TYPE_COUNT; ++type) {
    const SurfaceTypeInfo& row = g_surfaceTypes[type - 1];
    EXPECT_EQ(Com_SurfaceTypeFromName(row.name), type);
    // The type number is stored from bit 20 up: glass, type 9, has the flags 0x900000.
    EXPECT_EQ(row.surfaceFlags, static_cast<uint32_t>(type) << 20);
    bool special = type == 8 || type == 9 || type == 21;
    EXPECT_EQ(row.special, special ? 1u : 0u) << row.name;
  }
  // Rows 7, 8 and 20 are types 8, 9 and 21, the same three that are marked special above.
  EXPECT_EQ(g_surfaceTypes[7].contents, 0x2u);
  EXPECT_EQ(g_surfaceTypes[8].contents, 0x10u);
  EXPECT_EQ(g_surfaceTypes[20].contents, 0x20u);
  EXPECT_EQ(g_surfaceTypes[0].contents, 0u);
}

// Slots 2, 5 and 17 registered; teams 1 (axis), 2, 1.
bool FakeRegistered(int32_t slot) { return slot == 2 || slot == 5 || slot == 17; }
int32_t FakeTeam(int32_t slot) { return slot == 5 ? 2 : 1; }
// Heads start at 100 and bodies at 200, so a mixed up list or slot shows in the number: slot 5
// gives 105 and 205.
uint16_t FakeHead(int32_t slot) { return static_cast<uint16_t>(100 + slot); }
uint16_t FakeBody(int32_t slot) { return static_cast<uint16_t>(200 + slot); }
const LobbySwapSlotSource kFakeSlots = {FakeRegistered, FakeTeam, FakeHead, FakeBody};
bool NoneRegistered(int32_t) { return false; }
const LobbySwapSlotSource kNoSlots = {NoneRegistered, FakeTeam, FakeHead, FakeBody};

class LobbySwap : public ::testing::Test {
 protected:
  // The swap buffer is shared by the whole process, so it is emptied before each test and again
  // afterwards. The slot source is also taken out, or a later fill would still use the fake
  // members.
  void SetUp() override { Com_ResetLobbySwapBuffer(); }
  void TearDown() override {
    Com_SetLobbySwapSlotSourceForTest(nullptr);
    Com_ResetLobbySwapBuffer();
  }
  // Returns what the read prints to standard output. An empty string means that no member
  // information was reported.
  static std::string Read(void* out, int32_t lists) {
    testing::internal::CaptureStdout();
    Com_ReadLobbySwapBuffer(out, lists);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(LobbySwap, EmptyUntilAMapStartFillsIt) {
  // One list takes 76 bytes. The 8 bytes after the two lists are a guard that the read must leave
  // alone.
  uint8_t out[2 * 76 + 8];
  // The fill value is not zero, so the loop below proves that an empty buffer is still written out
  // as zeros.
  std::memset(out, 0xAB, sizeof(out));
  EXPECT_EQ(Read(out, 2), "");
  for (int i = 0; i < 152; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[152], 0xAB);  // nothing beyond the two lists

  // A map start without registered members leaves it empty.
  Com_SetLobbySwapSlotSourceForTest(&kNoSlots);
  Com_FillLobbySwapBuffer();
  EXPECT_EQ(Read(out, 2), "");
  EXPECT_EQ(out[0], 0);
}

TEST_F(LobbySwap, FillTakesTheRegisteredMembers) {
  Com_SetLobbySwapSlotSourceForTest(&kFakeSlots);
  Com_FillLobbySwapBuffer();
  LobbySwapList lists[2];
  std::string printed = Read(lists, 2);
  EXPECT_NE(printed.find("Com StreamSync: Reading member information from lobby swap buffer. (Buffer 0, Body 3, Head 3)"),
            std::string::npos)
      << printed;
  // Both lists hold the same three members in slot order; the first has their head models and the
  // second their body models.
  ASSERT_EQ(lists[0].count, 3);
  ASSERT_EQ(lists[1].count, 3);
  const struct {
    uint16_t head, body;
    // Team 1 is stored as 1 and other teams as 0, so slot 5 on team 2 is the one entry with 0.
    uint8_t axis;
  } expected[] = {{102, 202, 1}, {105, 205, 0}, {117, 217, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lists[0].entries[i].modelIndex, expected[i].head);
    EXPECT_EQ(lists[1].entries[i].modelIndex, expected[i].body);
    EXPECT_EQ(lists[0].entries[i].axisTeam, expected[i].axis);
    EXPECT_EQ(lists[1].entries[i].axisTeam, expected[i].axis);
  }

  // One list asked for: only the head list is written; a silly count writes at most both.
  uint8_t one[2 * 76];
  std::memset(one, 0xCD, sizeof(one));
  Read(one, 1);
  EXPECT_EQ(std::memcmp(one, &lists[0], 76), 0);
  EXPECT_EQ(one[76], 0xCD);
  // Fifty lists would take 3800 bytes, far more than this vector has. The read stops after two
  // lists, so byte 152 keeps its fill value.
  std::vector<uint8_t> big(1000, 0xEE);
  Read(big.data(), 50);
  EXPECT_EQ(big[152], 0xEE);

  // Filling again (the next map start) starts the lists afresh.
  Com_FillLobbySwapBuffer();
  Read(lists, 2);
  // A fill that added to the old lists would give 6 here.
  EXPECT_EQ(lists[0].count, 3);
}

TEST(CommonHelpers, WeaponDefsOwner) {
  Com_SetWeaponDefsOwner(0x1234);
  Com_ReleaseWeaponDefs(0x9999);  // another module's token
  EXPECT_EQ(Com_GetWeaponDefsOwner(), 0x1234u);
  // The release takes effect just for the token that was set, and the owner then becomes 0.
  Com_ReleaseWeaponDefs(0x1234);
  EXPECT_EQ(Com_GetWeaponDefsOwner(), 0u);
}

TEST(CommonHelpers, SixtyFourBitText) {
  char text[COM_UINT64_TEXT_SIZE];
  const struct {
    uint64_t value;
    const char* text;
  } formats[] = {{0, "0"}, {18446744073709551615ull, "18446744073709551615"}, {1234567890123ull, "1234567890123"}};
  for (const auto& c : formats) {
    Com_FormatUInt64(c.value, text);
    EXPECT_STREQ(text, c.text);
  }
  const struct {
    const char* text;
    int64_t value;
  } parses[] = {{"-9223372036854775808", INT64_MIN}, {"9223372036854775807", INT64_MAX}, {"42", 42},
                {"  -17x", -17},                     {"", 0},                            {"abc", 0}};
  for (const auto& c : parses) {
    // The start value 99 shows that text without a number, such as "abc" or "", stores 0 and does
    // not leave the variable as it was. Parsing skips leading blanks and stops at the first
    // character that is not a digit, so "  -17x" gives -17.
    int64_t v = 99;
    Com_ParseInt64(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(CommonHelpers, ShiftRecordTimes) {
  // These helpers reach a field by its byte offset in the record. They copy with memcpy because
  // reading the bytes through an int32_t pointer would break the aliasing rules.
  auto word = [](EntityState& s, int offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(&s) + offset, 4);
    return v;
  };
  auto setWord = [](EntityState& s, int offset, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &v, 4);
  };
  // The word at offset 84 holds a time for some kinds of record only, so whether it moves depends
  // on the kind: 0, 4 and 105 shift it, 1 and 20 do not.
  const struct {
    int32_t type;
    bool thirdShifted;
  } types[] = {{0, true}, {4, true}, {105, true}, {1, false}, {20, false}};
  for (const auto& c : types) {
    EntityState s{};
    s.kind = c.type;
    setWord(s, 16, 1000);
    setWord(s, 52, 0);  // zero times stay zero
    // A negative time is shifted like a positive one: -50 + 250 = 200. Zero is the one value left
    // alone.
    setWord(s, 116, -50);
    setWord(s, 84, 7);
    setWord(s, 20, 333);  // not a time
    Com_ShiftRecordTimes(&s, 250);
    EXPECT_EQ(word(s, 16), 1250);
    EXPECT_EQ(word(s, 52), 0);
    EXPECT_EQ(word(s, 116), 200);
    EXPECT_EQ(word(s, 84), c.thirdShifted ? 257 : 7) << c.type;
    EXPECT_EQ(word(s, 20), 333);
  }
}

TEST(CommonHelpers, MapPathDecimalPointAndPackedPairs) {
  EXPECT_STREQ(Com_GetMapPath("mp_test"), "maps/mp/mp_test.d3dbsp");
  // A refused map name gives an empty path and not a null pointer.
  EXPECT_STREQ(Com_GetMapPath("../evil"), "");
  EXPECT_EQ(Com_GetDecimalPoint(), '.');

  const struct {
    uint32_t value, a, b;
    float low, lowStep, high, highStep;
  } pairs[] = {
      {5, 2, 2, 0.25f, 0.25f, 0.25f, 0.25f},   // frame 5 of a 4 x 4 atlas: column 1, row 1
      {15, 2, 2, 0.75f, 0.25f, 0.75f, 0.25f},  // the last frame
      {7, 3, 1, 0.875f, 0.125f, 0.0f, 0.5f},
      {9, 0, 3, 0.0f, 1.0f, 1.125f, 0.125f},
      {9, 32, 3, 0.0f, 1.0f, 1.125f, 0.125f},  // counts work modulo 32
  };
  // The low a bits of the value choose the column and the bits above them the row. For 7 with a =
  // 3 and b = 1 the column is 7 of 8, so low is 0.875 with a step of 0.125, and the row is 0 with
  // a step of 0.5. The row is not wrapped: 9 with a = 0 and b = 3 gives 9/8 = 1.125.
  for (const auto& c : pairs) {
    float low, lowStep, high, highStep;
    // The fractions have powers of two below the line and are exact in a float, so plain equality
    // is enough. The return value repeats high.
    EXPECT_EQ(Com_DecodePackedPair(c.value, c.a, c.b, &low, &lowStep, &high, &highStep), c.high);
    EXPECT_EQ(low, c.low) << c.value << " " << c.a;
    EXPECT_EQ(lowStep, c.lowStep);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(highStep, c.highStep);
  }
}

TEST(RendererHelpers, WaterTransformMatchesADirectTransform) {
  // Each entry is its index with the eight bits in reverse order, so 1 becomes 128 and 3 becomes
  // 192.
  uint8_t bitReverse[256];
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 1 << (7 - b);
    bitReverse[i] = static_cast<uint8_t>(r);
  }
  // The table holds the cosine and sine for the first half of a circle cut into 256 steps. The
  // same two tables serve the smaller sizes too.
  float twiddles[128][2];
  const double pi = 3.14159265358979323846;
  for (int m = 0; m < 128; ++m) {
    twiddles[m][0] = static_cast<float>(std::cos(2 * pi * m / 256));
    twiddles[m][1] = static_cast<float>(std::sin(2 * pi * m / 256));
  }
  // The fixed seed gives the same input in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int k = 2; k <= 8; ++k) {
    int n = 1 << k;
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; ++i) {
      re[i] = u(rng);
      im[i] = u(rng);
    }
    // The expected values come from the plain sum over the input, in double precision. The angle
    // is positive and the sum is not divided by n, so this also pins down the sign and scale of
    // the fast version. It has to be worked out first because R_WaterFFT overwrites its input.
    std::vector<std::complex<double>> expected(n);
    for (int f = 0; f < n; ++f)
      for (int i = 0; i < n; ++i) expected[f] += std::complex<double>(re[i], im[i]) * std::polar(1.0, 2 * pi * f * i / n);
    R_WaterFFT(re.data(), im.data(), k, bitReverse, twiddles);
    for (int f = 0; f < n; ++f) {
      // Rounding errors grow with the number of terms, so the tolerance grows with n: 0.0004 for 4
      // points and 0.0256 for 256.
      EXPECT_NEAR(re[f], expected[f].real(), 1e-4 * n) << n << " " << f;
      EXPECT_NEAR(im[f], expected[f].imag(), 1e-4 * n) << n << " " << f;
    }
  }
}

TEST(RendererHelpers, WaterTexels) {
  const float re[4] = {3, 0, 100, -1};
  const float im[4] = {4, 0, 0, 0};
  const WaterTexelGrid grid = {2, 2, 0, -1};
  uint8_t out[4];
  R_PackWaterTexels(out, re, im, &grid);
  // (sqrt(re^2 + im^2) - 1) / 4, clamped to [0, 1], times 255.999
  EXPECT_EQ(out[0], 255);  // (5 - 1) / 4 = 1
  // (0 - 1) / 4 is -0.25, and for the next texel (100 - 1) / 4 is 24.75. Without the clamp neither
  // would fit in a byte.
  EXPECT_EQ(out[1], 0);    // clamped from below
  EXPECT_EQ(out[2], 255);  // clamped from above
  EXPECT_EQ(out[3], 0);
}

TEST(RendererHelpers, PointInLightVolume) {
  // Value initialisation leaves the light at the origin. The direction points from the lit points
  // toward the light, so with +x the spot shines along -x.
  LightReachShape spot{};
  spot.type = 2;
  spot.radius = 100;
  spot.direction[0] = 1;  // toward the light from the lit points
  spot.cosHalfAngle = std::cos(0.5f);
  // A cosine of 1 is an angle of 0, so the falloff adds nothing and the cone's half angle stays
  // 0.5 rad.
  spot.cosFalloff = 1;
  const struct {
    float point[3];
    bool inside;
  } cases[] = {
      {{-50, 0, 0}, true},    // on the axis
      {{-50, 20, 0}, true},   // within the cone (0.38 rad)
      {{-50, 40, 0}, false},  // outside the cone (0.67 rad)
      {{50, 0, 0}, false},    // behind the light
      {{-150, 0, 0}, false},  // beyond the radius
  };
  for (const auto& c : cases) EXPECT_EQ(R_IsPointInLightVolume(&spot, c.point), c.inside) << c.point[1];

  // Type 3 keeps the spot's direction and angles but ignores them: the point behind is inside, and
  // just the radius of 100 shuts out the one at 200.
  LightReachShape omni = spot;
  omni.type = 3;
  const float behind[3] = {50, 0, 0}, far[3] = {0, 0, 200};
  EXPECT_TRUE(R_IsPointInLightVolume(&omni, behind));
  EXPECT_FALSE(R_IsPointInLightVolume(&omni, far));

  // A falloff wider than the cone widens it.
  LightReachShape wide = spot;
  wide.cosFalloff = std::cos(0.3f);
  // This point is 0.67 rad off the axis, outside the plain spot above but inside the widened 0.8
  // rad.
  const float p[3] = {-50, 40, 0};
  EXPECT_TRUE(R_IsPointInLightVolume(&wide, p));  // within 0.5 + 0.3 rad
}

}  // namespace
