// The social configuration: its dvars, the parser's rules and refusals, and the fetch from the
// test lobby server's publisher storage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/content_packs.h"
#include "core/dvar.h"
#include "live/live_lobby_fixture.h"
#include "live/live_social_config.h"

namespace {

// Feeds scripts to the social dvars along two paths: as text straight into the parser, for its
// rules, and as a file in the test server's publisher storage, for the fetch, its buffer limit and
// its retries. Results are read back through the dvars, so scripts mostly set values that differ
// from the ones already there. A test puts or removes the file before it runs frames, because a
// configuration that has been fetched is not applied again by later frames.
class LiveSocialConfigTest : public LiveLobbyTest {
 protected:
  void TearDown() override {
    // A script can mark a controller as having a store offer; the mark is dropped here so that it
    // does not reach the next test.
    Content_ResetStoreOffersForTest();
    LiveLobbyTest::TearDown();
  }
  // Passes the length along, so the parser does not depend on the string's terminator.
  void Apply(const std::string& text) { Live_ApplySocialConfig(text.data(), text.size()); }
  int32_t Int(const char* name) { return Dvar_GetIntByName(name); }
  float Float(const char* name) { return Dvar_FindByName(name)->current.value; }
};

TEST_F(LiveSocialConfigTest, AllDvarsAreRegisteredWithTheirDefaults) {
  ASSERT_EQ(Live_GetSocialDvarCount(), 132);
  for (int32_t i = 0; i < Live_GetSocialDvarCount(); ++i) EXPECT_NE(Dvar_FindByName(Live_GetSocialDvarName(i)), nullptr);
  EXPECT_EQ(Int("facebook_delay"), 750);
  EXPECT_EQ(Int("commerce_retry_step"), 1000);
  EXPECT_EQ(Int("ostrel_clan_get_clan_max_retry_time"), 30000);
  EXPECT_EQ(Int("lsp_enumertion_max_retry_time"), 300000);
  EXPECT_EQ(Int("pm_gamesetup_mode_altmodes_mugger"), 1);
  EXPECT_EQ(Int("theater_active"), 0);
  EXPECT_EQ(Int("aci"), 63);
  EXPECT_FLOAT_EQ(Float("match_making_telemetry_chance"), 0.05f);
  // The flags equal the cheat flag alone; a script's attempt to set this dvar is refused in a test
  // further down.
  EXPECT_EQ(Dvar_FindByName("userGroup_RetryTime")->flags, static_cast<uint32_t>(DVAR_CHEAT));
}

TEST_F(LiveSocialConfigTest, ScriptRules) {
  // value is what the dvar holds after the script, counted from the values the loop sets. Where it
  // equals that start, the line had no effect: svwp stays 1 under #ifdef XBOX, while #ifdef MP
  // blocks are read.
  struct Case {
    const char* script;
    const char* dvar;
    int32_t value;
  } cases[] = {
      {"set fl_do_mlc 1\n", "fl_do_mlc", 1},
      {"set no_such_dvar 1\nset fl_do_mlc 1", "fl_do_mlc", 1},
      {"app_id 12 set fl_do_mlc 1\nset svwp 2\n", "svwp", 2},
      {"app_id 12 set fl_do_mlc 1\n", "fl_do_mlc", 0},  // the rest of the line is skipped
      {"#ifdef SP\nset using_mlg 0\n#endif\nset using_mlg 1\n", "using_mlg", 1},
      {"#ifdef SP\nset svwp 0\n#endif\n", "svwp", 1},
      {"#ifdef MP\nset svwp 0\n#endif\nset aci 5\n", "svwp", 0},
      {"#ifdef MP\nset svwp 2\n#ifdef MP\nset aci 7\n#endif\n", "svwp", 2},
      {"#ifdef MP\nset svwp 2\n#ifdef MP\nset aci 7\n#endif\n", "aci", 63},  // a nested block ends the script
      {"#endif\nset svwp 2\n", "svwp", 1},                                   // an #endif outside a block too
      {"#ifdef XBOX\nset svwp 2\n", "svwp", 1},
      {"set svwp 99\n", "svwp", 2},       // clamped to the domain
      {"set svwp -5\n", "svwp", 0},
      {"set svwp\n", "svwp", 1},          // no value
      {"\n\n   \nset   aci   9  \r\n", "aci", 9},
      {"set igs_td 240\n", "igs_td", 240},
  };
  for (const Case& c : cases) {
    // The cases share their dvars, so each starts from the same values; otherwise one that expects
    // no effect would see what its predecessor set.
    Dvar_SetIntByName("svwp", 1);
    Dvar_SetIntByName("aci", 63);
    Dvar_SetIntByName("fl_do_mlc", 0);
    Dvar_SetIntByName("using_mlg", 1);
    Apply(c.script);
    EXPECT_EQ(Int(c.dvar), c.value) << c.script;
  }
}

TEST_F(LiveSocialConfigTest, FloatsAreSetFromTheirText) {
  Apply("set log_mapvote_chance 0.5\nset log_host_migration_chance 7\n");
  EXPECT_FLOAT_EQ(Float("log_mapvote_chance"), 0.5f);
  // 7 lies above the domain and is clamped to 1, not refused, just as the integers are.
  EXPECT_FLOAT_EQ(Float("log_host_migration_chance"), 1.0f);
}

TEST_F(LiveSocialConfigTest, ProtectedAndForeignDvarsAreRefused) {
  // Has no protecting flag, so its refusal shows that a dvar outside the social set is turned away
  // for that alone.
  Dvar_DefineInt("sv_foreign", 3, 0, 100, 0, "");
  Dvar_DefineInt("sv_locked", 3, 0, 100, DVAR_READONLY, "");
  Apply("set userGroup_RetryTime 5\nset sv_foreign 9\nset sv_locked 9\nset systemlink 1\n");
  EXPECT_EQ(Int("userGroup_RetryTime"), 2000);
  EXPECT_EQ(Int("sv_foreign"), 3);
  EXPECT_EQ(Int("sv_locked"), 3);
  EXPECT_FALSE(Dvar_GetBoolByName("systemlink"));
}

TEST_F(LiveSocialConfigTest, TheTextIsReadByItsLength) {
  std::string text = "set aci 11\nset svwp 2";
  // The string goes on past these 10 bytes, so reading to its terminator would set svwp to 2. The
  // cut falls right behind the number, which shows that the end of the length ends a command
  // without a line break.
  Live_ApplySocialConfig(text.data(), 10);  // "set aci 11" only
  EXPECT_EQ(Int("aci"), 11);
  EXPECT_EQ(Int("svwp"), 1);
}

TEST_F(LiveSocialConfigTest, TheFetchedScriptIsAppliedOnce) {
  std::string script = "permissions 3\n#ifdef MP\nset fl_do_mlc 1\n#endif\n";
  lobbyServer_.putPublisherFile("socialds_tu7.cfg", lobby_wire::Bytes(script.begin(), script.end()));
  EXPECT_FALSE(Live_HasSocialConfig());
  ASSERT_TRUE(FramesUntil([] { return Live_HasSocialConfig(); }));
  EXPECT_EQ(Int("fl_do_mlc"), 1);
  // Put back by hand: if a later frame applied the script again, the value would return to 1
  // within the 20 frames.
  Dvar_SetIntByName("fl_do_mlc", 0);
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Int("fl_do_mlc"), 0);
}

TEST_F(LiveSocialConfigTest, TheStoreOfferSwitchMarksTheController) {
  for (const char* script : {"set igs_td 0\n", "set igs_td 12\n"}) {
    SCOPED_TRACE(script);
    // Forgets the round before. Otherwise Live_HasSocialConfig would already hold and the wait
    // would end without a fetch of the new file.
    Live_ResetSocialConfigForTest();
    Live_RegisterSocialDvars();
    Content_ResetStoreOffersForTest();
    std::string text = script;
    lobbyServer_.putPublisherFile("socialds_tu7.cfg", lobby_wire::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(FramesUntil([] { return Live_HasSocialConfig(); }));
    // The script with 0 must leave controller 0 unmarked and the one with 12 must mark it.
    EXPECT_EQ(Content_HasStoreOffer(0), Int("igs_td") != 0);
  }
}

TEST_F(LiveSocialConfigTest, AFullBufferKeepsItsTerminator) {
  // 8192 bytes of script and more: the first 8192 are parsed, nothing behind the buffer.
  std::string script = "set aci 12\n";
  // The command takes 11 bytes and the padding fills the rest of the capacity exactly, so the
  // second command lies wholly behind the buffer.
  script.resize(LIVE_SOCIAL_CONFIG_CAPACITY, '#');
  script += "\nset svwp 2\n";
  lobbyServer_.putPublisherFile("socialds_tu7.cfg", lobby_wire::Bytes(script.begin(), script.end()));
  ASSERT_TRUE(FramesUntil([] { return Live_HasSocialConfig(); }));
  EXPECT_EQ(Int("aci"), 12);
  EXPECT_EQ(Int("svwp"), 1);
}

TEST_F(LiveSocialConfigTest, TheSampleBackEndServesAConfigurationTheReaderTakesWhole) {
  LiveTest_Capture capture;
  ASSERT_TRUE(FramesUntil([] { return Live_HasSocialConfig(); }));
  const std::string log = capture.finish();
  // Both searches look for complaints: a fetch that failed, and a line naming a dvar the script
  // may not set.
  EXPECT_EQ(log.find("Unable to retrieve socialds_tu7.cfg"), std::string::npos) << log;
  EXPECT_EQ(log.find("Social configuration may not set"), std::string::npos) << log;
  // The count rises with a failed fetch, as the next test shows, so 0 means that the first try
  // succeeded.
  EXPECT_EQ(Live_GetSocialConfigAttempts(), 0u);
}

TEST_F(LiveSocialConfigTest, AMissingFileIsRetriedLater) {
  // The server offers a configuration of its own, so it has to be taken away to make the fetch
  // fail.
  lobbyServer_.removePublisherFile("socialds_tu7.cfg");
  ASSERT_TRUE(FramesUntil([] { return Live_GetSocialConfigAttempts() == 1; }));
  EXPECT_FALSE(Live_HasSocialConfig());
  EXPECT_FALSE(Live_IsSocialConfigInFlight());
  // The first retry waits 2 s.
  int32_t wait = Live_GetSocialConfigNextAttempt() - Sys_Milliseconds();
  // Some of the 2000 ms has already passed when the wait is measured, so up to a second less is
  // accepted.
  EXPECT_GT(wait, 1000);
  EXPECT_LE(wait, 2000);
}

}  // namespace
