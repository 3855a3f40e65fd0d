// The small shared services: info-string printing, bandwidth per player count, players per
// processor speed, the 16-bit comparator.
#include <gtest/gtest.h>

#include <string>

#include "anim/shared_services.h"
#include "core/dvar.h"
#include "core/startup.h"

namespace {

// Checks the small services against tables of inputs and exact results. Info_Print is judged by
// its captured standard output, the bandwidth and player lookups by values on both sides of each
// step, and the comparator by the sign it returns for pointers to 16-bit values.
TEST(SharedServices, InfoStringsPrintAsPaddedKeysAndValues) {
  // Keys are padded to 20 columns: sv_hostname has 11 characters and gets 9 spaces, while a key of
  // 20 or more runs straight into its value. An escaped character counts as printed, so a k
  // followed by \x07 takes five columns and 15 spaces.
  const std::string pad9(9, ' '), pad10(10, ' '), pad19(19, ' ');
  struct Case {
    const char* info;
    std::string printed;
  } cases[] = {
      {"\\sv_hostname\\my server\\g_gametype\\war", "sv_hostname" + pad9 + "my server\ng_gametype" + pad10 + "war\n"},
      {"\\a\\1\\b", "a" + pad19 + "1\nb" + pad19 + "MISSING VALUE\n"},
      {"\\a\\", "a" + pad19 + "\n"},
      {"", ""},
      {"\\", ""},
      {"\\a_key_of_twenty_char\\v", "a_key_of_twenty_charv\n"},
      {"\\a_key_longer_than_twenty\\v", "a_key_longer_than_twentyv\n"},
      {"no\\lead", "no" + std::string(18, ' ') + "lead\n"},
      // A client's userinfo comes from outside: its control characters are shown escaped.
      {"\\name\\E\n[00:00:00.000 info]: X\x1b[2J\\k\x07\\1",
       "name" + std::string(16, ' ') + "E\\x0a[00:00:00.000 info]: X\\x1b[2J\nk\\x07" + std::string(15, ' ') + "1\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    Info_Print(c.info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.info;
  }
  // Keys and values longer than 511 characters are cut; reading goes on after them.
  const std::string longValue(600, 'x');
  testing::internal::CaptureStdout();
  Info_Print(("\\k\\" + longValue + "\\z\\1").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "k" + pad19 + std::string(511, 'x') + "\nz" + pad19 + "1\n");
}

TEST(SharedServices, BandwidthAndPlayerCountsFollowTheirSettings) {
  Dvar_Init();
  Com_RegisterCoreDvars();
  struct {
    int32_t players;
    int32_t bandwidth;
  } bands[] = {{0, 100000},  {2, 100000},  {3, 200000},  {4, 200000},  {5, 400000}, {8, 400000},
               {9, 600000},  {12, 600000}, {13, 900000}, {18, 900000}, {-3, 100000}};
  for (auto& b : bands) EXPECT_EQ(Com_GetRequiredBandwidth(b.players), b.bandwidth) << b.players;
  struct {
    double speed;
    int32_t players;
  } speeds[] = {{5.69, 2}, {5.7, 8}, {5.8, 8}, {6.0, 12}, {8.99, 12}, {9.0, 18}};
  for (auto& s : speeds) EXPECT_EQ(Com_PlayersForCpuSpeed(s.speed), s.players) << s.speed;
  const int32_t here = Com_GetMaxPlayersForCpuSpeed();
  // The result depends on the machine running the test, so only membership in the four possible
  // counts can be checked.
  EXPECT_TRUE(here == 2 || here == 8 || here == 12 || here == 18) << here;
}

TEST(SharedServices, TheComparatorReadsUnsigned16BitValues) {
  // Read as signed, 65535 would be -1 and sort below 0, turning the first expected result around.
  const uint16_t values[] = {0, 1, 65535};
  EXPECT_EQ(R_CompareUInt16(&values[2], &values[0]), 1);
  EXPECT_EQ(R_CompareUInt16(&values[0], &values[1]), -1);
  EXPECT_EQ(R_CompareUInt16(&values[1], &values[1]), 0);
}

}  // namespace
