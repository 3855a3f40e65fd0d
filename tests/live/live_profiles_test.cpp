// Public profiles: the download into the cache against the test lobby server, the cache's
// replacement of its oldest entry and the download retry schedule.
#include <gtest/gtest.h>

#include <string>

#include "core/dvar.h"
#include "core/threads.h"
#include "live/live_lobby_fixture.h"
#include "live/live_profiles.h"
#include "live/live_social_config.h"

namespace {

// Requests profiles from the test lobby server, or stores them directly, and then looks them up in
// controller 0's cache. Online must come before a request, as it runs frames until the social
// config has been fetched. The download tests script the reply to service 8, task 1, while the
// replacement test needs no server reply.
class LiveProfilesTest : public LiveLobbyTest {
 protected:
  void Online() {
    std::string script = "set fl_do_mlc 0\n";
    lobbyServer_.putPublisherFile("socialds_tu7.cfg", lobby_wire::Bytes(script.begin(), script.end()));
    ASSERT_TRUE(FramesUntil([] { return Live_HasSocialConfig(); }));
  }
  const CachedProfile* Find(uint64_t id) {
    for (int32_t i = 0; i < LIVE_PROFILE_CACHE; ++i) {
      const CachedProfile* e = Live_GetCachedProfile(0, i);
      // A stored time of 0 marks an unused slot, whose user id must not be matched.
      if (e->timeStored != 0 && e->userId == id) return e;
    }
    return nullptr;
  }
};

TEST_F(LiveProfilesTest, ARequestedIdWithoutAProfileIsCachedAsInvalid) {
  lobby_wire::Writer records;
  uint8_t blob[64];
  for (int i = 0; i < 64; ++i) blob[i] = static_cast<uint8_t>(i);
  // The reply holds records for 11 and 33 only, so 22 is requested but never answered. The second
  // blob is just 10 bytes long and still counts as a valid profile.
  records.u64(11).blob(blob, 64).u64(33).blob(blob, 10);
  lobby_server::Reply reply;
  reply.results = lobby_server::Results(2, 2, records.bytes());
  lobbyServer_.script(8, 1, reply);
  Online();
  // The state is already finished before any request, so the wait below relies on the request
  // changing it at once.
  EXPECT_EQ(Live_GetProfileDownloadState(0), LIVE_PROFILE_FINISHED);
  uint64_t ids[3] = {11, 22, 33};
  Live_RequestProfiles(0, ids, 3);
  ASSERT_TRUE(FramesUntil([] { return Live_GetProfileDownloadState(0) == LIVE_PROFILE_FINISHED; }));
  ASSERT_NE(Find(11), nullptr);
  EXPECT_EQ(Find(11)->valid, 1);
  EXPECT_EQ(Find(11)->blob[63], 63);
  ASSERT_NE(Find(22), nullptr);
  EXPECT_EQ(Find(22)->valid, 0);
  ASSERT_NE(Find(33), nullptr);
  EXPECT_EQ(Find(33)->valid, 1);
  EXPECT_EQ(Find(33)->blob[9], 9);
}

TEST_F(LiveProfilesTest, AFullCacheReplacesItsOldestEntry) {
  for (uint64_t id = 1; id <= LIVE_PROFILE_CACHE; ++id) {
    Live_StoreCachedProfile(0, id, nullptr);
    // The pause gives id 1 an older time than the rest; without it several entries could share one
    // millisecond and the oldest would be unclear.
    if (id == 1) Sys_SleepMs(3);
  }
  // A null profile is stored as an invalid entry, but it takes up a slot like any other.
  Live_StoreCachedProfile(0, 500, nullptr);
  EXPECT_EQ(Find(1), nullptr);
  EXPECT_NE(Find(500), nullptr);
  EXPECT_NE(Find(2), nullptr);
  // A stored id is updated in place.
  PublicProfileInfo profile;
  profile.blob[0] = 9;
  Live_StoreCachedProfile(0, 500, &profile);
  EXPECT_EQ(Find(500)->valid, 1);
  EXPECT_EQ(Find(500)->blob[0], 9);
}

TEST_F(LiveProfilesTest, FailedDownloadsWaitADoublingStep) {
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 500;
  lobbyServer_.script(8, 1, refused);
  Online();
  Dvar_SetIntByName("playercard_cache_download_retry_step", 250);
  Dvar_SetIntByName("playercard_cache_download_max_retry_time", 1500);
  uint64_t id = 5;
  Live_RequestProfiles(0, &id, 1);
  // step x 2, step x 4, then the maximum.
  int32_t previous = 0;
  // The step of 250 gives 500, then 1000, and the next doubling to 2000 is cut to 1500. The single
  // scripted refusal answers all three attempts.
  for (int32_t expected : {500, 1000, 1500}) {
    SCOPED_TRACE(expected);
    ASSERT_TRUE(FramesUntil([previous] { return Live_GetProfileDownloadNextAttempt(0) != previous; }, 4000));
    int32_t wait = Live_GetProfileDownloadNextAttempt(0) - Sys_Milliseconds();
    // Some time passes between scheduling and this reading, so the remaining wait may be up to 200
    // ms short but never longer than expected.
    EXPECT_GT(wait, expected - 200);
    EXPECT_LE(wait, expected);
    previous = Live_GetProfileDownloadNextAttempt(0);
  }
  EXPECT_EQ(Live_GetProfileDownloadState(0), LIVE_PROFILE_START);
}

}  // namespace
