// Build and protocol numbers, content packs and the small common helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/build_info.h"
#include "core/common_misc.h"
#include "core/content_packs.h"
#include "core/patch_fetch.h"
#include "dvar_test_fixture.h"

namespace {
TEST(BuildInfoTest, NumbersWithoutPatch) {
  Com_ResetFFotDStateForTest();
  EXPECT_EQ(Com_GetBuildNumber(), 7);
  EXPECT_STREQ(Com_GetBuildString(), "7 Thu Jan 16 11:42:08 2014");
  EXPECT_EQ(Com_GetBaseProtocol(), 15215);
  EXPECT_EQ(Com_GetNetworkProtocol(), 2147367791);
  EXPECT_EQ(Com_GetSaveProtocol(), 2147433327);
}

TEST(BuildInfoTest, PatchVersionIsFoldedIntoBothProtocols) {
  Com_ResetFFotDStateForTest();
  FFotDState* state = Com_GetFFotDState();
  const uint8_t file[] = {0x05, 0x00, 'Q', 'Z', 'f', 'f', '0', '1', '0', '0'};
  std::memcpy(state->buffer, file, sizeof(file));
  state->fetchedBytes = sizeof(file);
  state->fetched = true;
  EXPECT_EQ(Com_GetNetworkProtocol(), (5 << 16) + 15215);
  EXPECT_EQ(Com_GetSaveProtocol(), (5 << 16) + 15215);
  Com_ResetFFotDStateForTest();
}

TEST(ContentPackTest, PackMaskByName) {
  struct Case {
    const char* name;
    uint32_t mask;
  };
  const Case cases[] = {
      {"dlc3", 16}, {"DLC1", 4}, {"seasonpass", 256}, {"dlc2_ignored", 8}, {"dlc2", 1}, {"unknown", 1}, {"", 1},
      // The base-game row has no pack name to match.
      {"MP_ORIGINAL_MAPS", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Content_GetPackMask(c.name), c.mask) << c.name;
  EXPECT_EQ(Content_GetPackMask(nullptr), 1u);
}

TEST(ContentPackTest, NothingIsMountedOrReadyOffline) {
  EXPECT_EQ(Content_OpenPackFile(0, "mp_quarry.ff"), PLAT_INVALID_FILE);
  EXPECT_FALSE(Content_IsReady());
  // Without the social configuration no pack is offered.
  EXPECT_EQ(Content_GetAvailablePackMask(), 0u);
}

TEST(MapTableTest, LookupsByNameAndPack) {
  EXPECT_EQ(Com_GetMapCount(), 21);
  EXPECT_EQ(Com_GetMapIndex("MP_MARSH"), 20);
  EXPECT_EQ(Com_GetMapIndex("mp_quarry"), 0);
  EXPECT_EQ(Com_GetMapIndex("mp_nowhere"), -1);
  EXPECT_EQ(Com_GetMapIndex(""), -1);
  EXPECT_STREQ(Com_GetFirstMapOfPack(16, false), "mp_scrapyard_ns");
  EXPECT_STREQ(Com_GetFirstMapOfPack(16, true), "mp_alien_bunker");
  EXPECT_STREQ(Com_GetFirstMapOfPack(2, true), "mp_alien_harbor");
  EXPECT_STREQ(Com_GetFirstMapOfPack(2, false), "mp_quarry");
  EXPECT_STREQ(Com_GetFirstMapOfPack(32, false), "");
  EXPECT_STREQ(g_builtinMaps[BUILTIN_MAP_COUNT].name, "");
  EXPECT_EQ(g_builtinMaps[BUILTIN_MAP_COUNT].id, -1);
}

TEST(CommonHelpersTest, PackedNormalDecode) {
  float v[3];
  float w = -5;
  EXPECT_EQ(Com_DecodePackedNormal(0, v, &w), 0.0f);
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[2], -1.0f);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(Com_DecodePackedNormal(0xFFFFFFFFu, v, &w), 1.0f);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[2], 1.0f);
  // x = 1023 only, w = 1/3.
  Com_DecodePackedNormal(0x3FFu | (1u << 30), v, &w);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_FLOAT_EQ(w, 1.0f / 3.0f);
}

TEST(CommonHelpersTest, StringHash) {
  // 'a' * 119 + 'b' * 120 = 23303, folded: 23303 ^ 22 ^ 0.
  EXPECT_EQ(Com_HashStringN("ab", 10), 23313);
  EXPECT_EQ(Com_HashStringN("abc", 2), 23313);
  EXPECT_EQ(Com_HashStringN("a", 1), 11548);
  EXPECT_EQ(Com_HashStringN("", 10), 0);
}

TEST(CommonHelpersTest, EasingAndRollOffset) {
  EXPECT_FLOAT_EQ(Com_ParabolicEase(0.5f), 0.75f);
  EXPECT_FLOAT_EQ(Com_ParabolicEase(-0.5f), -0.75f);
  EXPECT_FLOAT_EQ(Com_ParabolicEase(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(Com_EaseOutSqrt(0.75f), 0.5f);
  EXPECT_FLOAT_EQ(Com_EaseOutSqrt(0.0f), 0.0f);

  float position[3] = {1, 2, 3};
  EXPECT_EQ(Com_AddRollOffset(position, 90, 0.0f, 16, 20), 0.0f);
  EXPECT_EQ(position[0], 1.0f);
  EXPECT_EQ(position[2], 3.0f);
  // Yaw 0, full fraction: roll 16 degrees; the right vector is (0, -cos 16, -sin 16).
  float z = Com_AddRollOffset(position, 0, 1.0f, 16, 20);
  const float roll = 16.0f * static_cast<float>(M_PI) / 180.0f;
  EXPECT_NEAR(position[0], 1.0f, 1e-5f);
  EXPECT_NEAR(position[1], 2.0f - 20.0f * std::cos(roll), 1e-4f);
  EXPECT_NEAR(z, 3.0f - 20.0f * std::sin(roll), 1e-4f);
  EXPECT_EQ(z, position[2]);
}

TEST(CommonHelpersTest, LocalTimeOfAGivenAndTheCurrentTime) {
  std::tm tm{};
  EXPECT_EQ(Com_GetLocalTime(86400 * 365, &tm), 86400 * 365);
  EXPECT_TRUE(tm.tm_year == 70 || tm.tm_year == 71);
  int64_t now = Com_GetLocalTime(0, &tm);
  EXPECT_GT(now, 1600000000);
  EXPECT_GE(tm.tm_year, 120);
}

TEST(CommonHelpersTest, FillCopyAndCompare) {
  uint8_t a[8];
  Com_FillBytes(a, 0xAB, sizeof(a));
  uint8_t b[8] = {};
  Com_CopyBytes(b, a, sizeof(b));
  for (uint8_t x : b) EXPECT_EQ(x, 0xAB);
  EXPECT_TRUE(Com_IntsEqual(-3, -3));
  EXPECT_FALSE(Com_IntsEqual(-3, 3));
}

class FrameTimeTest : public DvarFixture {};

TEST_F(FrameTimeTest, FramesAboveTheThresholdAreCountedApart) {
  Com_ResetFrameTimeStats();
  for (float ms : {10.0f, 50.0f, 51.0f, 80.0f}) Com_TrackFrameTime(ms);  // default threshold 50
  FrameTimeStats stats;
  Com_GetFrameTimeStats(&stats);
  EXPECT_EQ(stats.frameCount, 4);
  EXPECT_FLOAT_EQ(stats.totalMsec, 191.0f);
  EXPECT_FLOAT_EQ(stats.longestMsec, 80.0f);
  EXPECT_EQ(stats.overThresholdCount, 2);
  EXPECT_FLOAT_EQ(stats.overThresholdMsec, 131.0f);

  Com_ResetFrameTimeStats();
  Dvar_DefineInt("sv_trackFrameMsecThreshold", 70, 0, 1000, 0, "threshold");
  for (float ms : {60.0f, 71.0f}) Com_TrackFrameTime(ms);
  Com_GetFrameTimeStats(&stats);
  EXPECT_EQ(stats.overThresholdCount, 1);
  EXPECT_FLOAT_EQ(stats.overThresholdMsec, 71.0f);
  Com_ResetFrameTimeStats();
}

struct AliasEntry {
  uint8_t other[12];
  int32_t playCount;
  float weight;
};

uint8_t* Pick(std::vector<AliasEntry>& entries) {
  return Com_PickSoundAliasEntry(reinterpret_cast<uint8_t*>(entries.data()), static_cast<int32_t>(entries.size()),
                                 sizeof(AliasEntry), offsetof(AliasEntry, playCount), offsetof(AliasEntry, weight));
}

TEST(SoundAliasPickTest, OneEntryIsAlwaysPickedAndCounted) {
  std::vector<AliasEntry> entries(1);
  entries[0] = {{}, 4, 1.0f};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pick(entries), reinterpret_cast<uint8_t*>(&entries[0]));
  EXPECT_EQ(entries[0].playCount, 7);
  EXPECT_EQ(Com_PickSoundAliasEntry(nullptr, 0, sizeof(AliasEntry), 12, 16), nullptr);
}

TEST(SoundAliasPickTest, WeightsShapeTheChoiceAndTheLastPlayedIsAvoided) {
  Com_SetSoundAliasRandomState(12345);
  std::vector<AliasEntry> entries(3);
  entries[0] = {{}, 0, 1.0f};
  entries[1] = {{}, 0, 0.0f};  // never chosen
  entries[2] = {{}, 0, 3.0f};
  int counts[3] = {};
  uint8_t* last = nullptr;
  for (int i = 0; i < 2000; ++i) {
    uint8_t* pick = Pick(entries);
    ASSERT_NE(pick, nullptr);
    int index = static_cast<int>((pick - reinterpret_cast<uint8_t*>(entries.data())) / sizeof(AliasEntry));
    ++counts[index];
    // With three entries the one just played is not played again.
    EXPECT_NE(pick, last);
    last = pick;
  }
  EXPECT_EQ(counts[1], 0);
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[2], 0);
}
}  // namespace
