// The sample free-for-all in this process with no limit of its own set, the bots fighting: the
// sample content's default limits end it, at 30 kills or after 10 minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/match_harness.h"
#include "game/players/p_game_client.h"

namespace {

TEST(MatchLimits, TheSampleFreeForAllEndsOnItsDefaultLimits) {
  MatchHarness::Options options;
  options.standIns = 0;
  options.agents = 0;
  options.endless = false;
  std::string why;
  ASSERT_TRUE(MatchHarness::Start(options, &why)) << why;
  constexpr int32_t kTenMinutes = 10 * 60 * 1000;
  const int32_t start = svs.time;
  while (!SV_IsEndRequestPending() && svs.time - start < kTenMinutes + 5000) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
  }
  const int32_t elapsed = svs.time - start;
  ASSERT_TRUE(SV_IsEndRequestPending()) << "no end after " << elapsed << " ms";
  EXPECT_GT(MatchHarness::ActiveBots(), 1);
  int32_t best = 0;
  for (int32_t n = 0; n < svs.clientCount && n < 18; ++n)
    if (svs.clients[n].state == CS_ACTIVE) best = std::max<int32_t>(best, g_clients[n].session.score);
  // The score limit ended it, or the time limit did.
  EXPECT_LE(best, 30);
  EXPECT_TRUE(best == 30 || elapsed >= kTenMinutes - 1000) << "best score " << best << " after " << elapsed << " ms";
  MatchHarness::Stop();
}

}  // namespace
