// Live groups (keys, exclusive joins, the ds/N upload and its interval) and the message of
// the day (trailing line ends, the size limit, a missing file, the retry wait) against the
// test lobby server.
#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "dedicated/ds_command_line.h"
#include "live/live_groups.h"
#include "live/live_lobby_fixture.h"
#include "live/live_motd.h"
#include "online/qvNet/qvNetImpl.h"
#include "ui/ui_language_name.h"

namespace {

// A key is the category, in either case, with an optional number from 0 to 199. Without a number
// the value is -1, which stands for the whole category. Signs, trailing characters and numbers too
// large for the type are refused.
TEST(LiveGroupKeys, Parse) {
  struct Case {
    const char* key;
    bool ok;
    int32_t value;
  } cases[] = {
      {"ds", true, -1},   {"ds/", true, -1}, {"ds/5", true, 5},    {"DS/199", true, 199}, {"ds/200", false, 0},
      {"ds/-1", false, 0}, {"ds/+3", false, 0}, {"ds/3x", false, 0}, {"xx/1", false, 0},   {"ds/0", true, 0},
      {"ds/99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // 77 is no expected result, so a successful parse that failed to write the value would be
    // noticed. After a refusal the value is not looked at.
    int32_t value = 77;
    int32_t category = -1;
    EXPECT_EQ(ComGroups_ParseKey(c.key, &value, &category), c.ok) << c.key;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.key;
    }
  }
}

// Adds a network layer that starts on the local machine alone, and a reader for the group uploads
// the lobby server has recorded.
class LiveGroupsTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    // The hook must be in place before the network starts. It supplies the loopback address with
    // the chosen port and a NAT type, and turns UPnP off, so that the start does not depend on a
    // router or an outside server.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
  }
  // Hook and data centre id are global, so both are reset for the tests that follow.
  void TearDown() override {
    vlSetStartParamsHookForTest(nullptr);
    DS_SetDcidValue(0);
    LiveLobbyTest::TearDown();
  }
  void Online() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  }
  // The group ids of every upload the server saw.
  std::vector<std::vector<uint32_t>> Uploads() {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& t : lobbyServer_.tasks()) {
      if (t.service != 28 || t.task != 1) continue;
      lobby_wire::Reader r(t.parameters.data(), t.parameters.size());
      uint32_t count = 0;
      std::vector<uint32_t> ids;
      // The array header has to be read first; it yields the count, and the ids follow as raw
      // values without tags of their own.
      EXPECT_TRUE(r.arrayStart(lobby_wire::TAG_UINT32, &count));
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        EXPECT_TRUE(r.rawU32(&id));
        ids.push_back(id);
      }
      out.push_back(ids);
    }
    return out;
  }
};

TEST_F(LiveGroupsTest, JoinsOfTheExclusiveCategoryLeaveItsOtherGroups) {
  Cmd_ExecuteLine(0, 0, "joinLiveGroup ds/7");
  // Group ids of this category start at 800, so ds/7 is 807.
  EXPECT_TRUE(ComGroups_IsMember(0, 807));
  Cmd_ExecuteLine(0, 0, "joinLiveGroup ds/8");
  EXPECT_FALSE(ComGroups_IsMember(0, 807));
  EXPECT_TRUE(ComGroups_IsMember(0, 808));
  // Joining ds/8 also left ds/7, yet the swap counts as one change: 2 in all, not 3.
  EXPECT_EQ(ComGroups_GetChangeCount(0), 2);
  Cmd_ExecuteLine(0, 0, "joinLiveGroup ds/8");  // no change
  // 900 is above the highest number, 199, so the join is refused and the count stays.
  Cmd_ExecuteLine(0, 0, "joinLiveGroup ds/900");
  EXPECT_EQ(ComGroups_GetChangeCount(0), 2);
  // Controller 1 joins too, to show that the leave below affects controller 0 only.
  ComGroups_JoinGroup(1, "ds/3");
  // A key without a number leaves whichever group of the category was joined.
  Cmd_ExecuteLine(0, 0, "leaveLiveGroup ds");
  EXPECT_FALSE(ComGroups_IsMember(0, 808));
  EXPECT_TRUE(ComGroups_IsMember(1, 803));
  EXPECT_EQ(ComGroups_GetIdSpace(), 1000);
}

TEST_F(LiveGroupsTest, TheServerReportsItsDataCentreGroupOncePerInterval) {
  struct Case {
    int32_t dcid;
    uint32_t group;
  } cases[] = {{105, 805}, {50, 899}, {0, 899}, {250, 899}};
  // Id 105 is reported as 805, which is ds/5. The ids 50, 0 and 250 have no group of their own and
  // fall back to 899.
  for (const Case& c : cases) {
    DS_SetDcidValue(c.dcid);
    // Clears the interval begun by the previous row; otherwise this row's upload would be held
    // back.
    ComGroups_ResetForTest();
    ComGroups_ClearMemberships(0);
    size_t before = Uploads().size();
    Online();
    ComGroups_Frame(0);
    // The change count must also return to 0, which happens once the upload has succeeded and not
    // when it is sent.
    ASSERT_TRUE(FramesUntil([&] { return Uploads().size() == before + 1 && ComGroups_GetChangeCount(0) == 0; }));
    EXPECT_EQ(Uploads().back(), std::vector<uint32_t>{c.group}) << c.dcid;
  }
  // A change inside the interval waits for it.
  ComGroups_JoinGroup(0, "ds/1");
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  // Four uploads are one for each row above; the new join has not added a fifth.
  EXPECT_EQ(Uploads().size(), 4u);
  EXPECT_GT(ComGroups_GetChangeCount(0), 0);
  // With no interval the next second's step uploads again, back to the server's own group.
  Dvar_SetIntByName("groupUploadIntervalDS", 0);
  ASSERT_TRUE(FramesUntil([&] { return Uploads().size() == 5 && ComGroups_GetChangeCount(0) == 0; }, 4000));
  // The last row's id was 250, so the server's own group is 899, and it replaces the joined 801.
  EXPECT_EQ(Uploads().back(), std::vector<uint32_t>{899});
}

TEST_F(LiveGroupsTest, AFailedUploadIsRepeated) {
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 500;
  // Scripted before the connection, so that the very first upload is refused.
  lobbyServer_.script(28, 1, refused);
  Dvar_SetIntByName("groupUploadIntervalDS", 0);
  Online();
  ASSERT_TRUE(FramesUntil([&] { return Uploads().size() >= 2; }, 5000));
  // A refused upload must leave the change pending, since that is what causes the next try.
  EXPECT_GT(ComGroups_GetChangeCount(0), 0);
}

class LiveMotdTest : public LiveGroupsTest {
 protected:
  std::string FileName() { return std::string("motd-") + Loc_GetLanguageName() + ".txt"; }
  void Put(const std::string& text) { lobbyServer_.putPublisherFile(FileName(), lobby_wire::Bytes(text.begin(), text.end())); }
  // Counts the requests that name this language's file; other publisher files use the same service
  // and task, so the name is searched for in the raw parameters.
  int Fetches() {
    int n = 0;
    for (const auto& t : lobbyServer_.tasks()) {
      std::string p(t.parameters.begin(), t.parameters.end());
      n += t.service == 10 && t.task == 7 && p.find(FileName()) != std::string::npos;
    }
    return n;
  }
};

TEST_F(LiveMotdTest, TheTextIsPublishedWithoutItsTrailingLineEnds) {
  Put("Double XP weekend\r\n\r\n");
  Online();
  ASSERT_TRUE(FramesUntil([] { return Live_IsMotdFetched(); }));
  EXPECT_STREQ(Dvar_GetStringByName("motd"), "Double XP weekend");
  // Extra frames give a second fetch the chance to appear before the count is checked.
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Fetches(), 1);
}

TEST_F(LiveMotdTest, AtMost1024BytesAreKept) {
  // One byte over the limit: the text is refused as a whole and not cut to 1024 bytes.
  Put(std::string(1025, 'a'));
  Online();
  ASSERT_TRUE(FramesUntil([this] { return Fetches() == 1 && Live_GetMotdAttempts() == 1; }));
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_FALSE(Live_IsMotdFetched());
  // The retry waits 2 s, then comes.
  EXPECT_EQ(Fetches(), 1);
  Put(std::string(1024, 'b'));
  // Moves the last attempt 2000 ms into the past, so the wait is over without sleeping. The
  // shorter file is put in place first, so the retry finds it.
  Live_AgeMotdAttemptForTest(2000);
  ASSERT_TRUE(FramesUntil([] { return Live_IsMotdFetched(); }));
  EXPECT_EQ(Live_GetMotdAttempts(), 2u);
  EXPECT_EQ(std::string(Dvar_GetStringByName("motd")), std::string(1024, 'b'));
}

TEST_F(LiveMotdTest, AMissingFileEndsTheFetchForTheRun) {
  lobbyServer_.removePublisherFile(FileName());
  Online();
  // A missing file counts as fetched, unlike one that is too large, so no retry follows.
  ASSERT_TRUE(FramesUntil([] { return Live_IsMotdFetched(); }));
  // Two minutes is far beyond the 2 s retry wait, so a retry would have come if one were planned.
  Live_AgeMotdAttemptForTest(120000);
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Fetches(), 1);
}

}  // namespace
