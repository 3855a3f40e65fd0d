// Global counters against the test lobby server: the per-upload cap, amounts kept across a
// failed upload and one in flight, totals by id, and the console command.
#include <gtest/gtest.h>

#include <memory>

#include "core/cmd.h"
#include "game/builtins/gscr_handlers.h"
#include "game_world/builtin_call.h"
#include "core/task_set.h"
#include "live/live_counters.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage_fixture.h"

namespace {

// Runs the counters against the test lobby server with a table of two usable rows, kills as 7 and
// wins as 3. The third row has "x" for an id and must be ignored.
class LiveCounterTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    assets_ = std::make_unique<LiveStorageAssets>();
    // Ids that are not their row numbers.
    table_ = std::make_unique<LiveTestTable>("mp/globalcounters.csv",
                                             std::vector<std::vector<const char*>>{{"7", "kills"}, {"3", "wins"}, {"x", "bad"}});
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &table_->table);
  }
  // The lobby goes down first, while the linked table still exists. Then the table and the assets
  // are released in the reverse order of their creation.
  void TearDown() override {
    LiveLobbyTest::TearDown();
    table_.reset();
    assets_.reset();
  }
  // The counters are loaded by their own frame step, not by the connection alone, so one
  // LiveCounter_Frame has to follow the connect.
  void Online() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
    LiveCounter_Frame(0);
    ASSERT_TRUE(LiveCounter_IsLoaded());
  }
  // Counts upload requests the server has seen, adding each comparison as 0 or 1. Other tasks of
  // the counter service, such as the download of totals, are left out.
  int Uploads() {
    int n = 0;
    for (const auto& t : lobbyServer_.tasks()) n += t.service == lobby_server::COUNTER_SERVICE && t.task == 1;
    return n;
  }
  // Both steps are driven here because the counters have a frame function of their own that must
  // run to take up finished tasks.
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      Live_Frame(5);
      LiveCounter_Frame(0);
    }
  }

  std::unique_ptr<LiveStorageAssets> assets_;
  std::unique_ptr<LiveTestTable> table_;
};

TEST_F(LiveCounterTest, NamesFindTheirIds) {
  EXPECT_EQ(LiveCounter_FindId("kills"), 7);
  EXPECT_EQ(LiveCounter_FindId("wins"), 3);
  // The name is in the table, but its id "x" is not a number, so it is treated like an unknown
  // name.
  EXPECT_EQ(LiveCounter_FindId("bad"), -1);
  EXPECT_EQ(LiveCounter_FindId("none"), -1);
  EXPECT_EQ(LiveCounter_FindId(nullptr), -1);
  // Before the table is loaded a total reads 0; once loaded, a total not yet downloaded reads -1.
  EXPECT_EQ(LiveCounter_GetTotal(7), 0);  // not loaded yet
}

TEST_F(LiveCounterTest, AnUploadCapsEachAmount) {
  Online();
  // Above the cap of 50000 for one upload. The two amounts for counter 3 are added up to 3.
  LiveCounter_Add(7, 70000);
  LiveCounter_Add(3, 2);
  LiveCounter_Add(3, 1);
  LiveCounter_Add(99, 5);  // no such counter
  ASSERT_TRUE(LiveCounter_Upload(0));
  // Pending amounts are taken at the moment of sending, before any answer. The 20000 over the cap
  // is not kept for a later upload.
  EXPECT_EQ(LiveCounter_GetPending(7), 0);
  ASSERT_TRUE(lobbyServer_.waitFor([](const auto&, const auto& tasks) {
    for (const auto& t : tasks)
      if (t.service == lobby_server::COUNTER_SERVICE) return true;
    return false;
  }));
  RunFrames(20);
  EXPECT_EQ(lobbyServer_.counterTotal(7), 50000);
  EXPECT_EQ(lobbyServer_.counterTotal(3), 3);
  EXPECT_EQ(lobbyServer_.counterTotal(99), 0);
  // Nothing pending: nothing goes out.
  EXPECT_TRUE(LiveCounter_Upload(0));
  RunFrames(5);
  EXPECT_EQ(Uploads(), 1);
}

TEST_F(LiveCounterTest, AFailedUploadGivesItsAmountsBack) {
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 500;
  lobbyServer_.script(lobby_server::COUNTER_SERVICE, 1, refused);
  // The refusal is scripted before this point, so it is in place when the first upload arrives.
  Online();
  LiveCounter_Add(7, 10);
  ASSERT_TRUE(LiveCounter_Upload(0));
  // Zero while the upload is under way. The 10 returns only when a later LiveCounter_Frame handles
  // the refusal.
  EXPECT_EQ(LiveCounter_GetPending(7), 0);
  ASSERT_TRUE(FramesUntil([] {
    LiveCounter_Frame(0);
    return LiveCounter_GetPending(7) == 10;
  }));
}

TEST_F(LiveCounterTest, AmountsAddedWhileAnUploadIsInFlightWaitForTheNext) {
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  lobbyServer_.script(lobby_server::COUNTER_SERVICE, 1, silent);
  Online();
  LiveCounter_Add(7, 5);
  ASSERT_TRUE(LiveCounter_Upload(0));
  LiveCounter_Add(7, 4);
  LiveCounter_Add(3, 1);
  // Reports true although nothing can be sent yet; the pending amounts below show that they were
  // held back.
  EXPECT_TRUE(LiveCounter_Upload(0));
  // 4 and not 9: the 5 already sent is not counted as pending while its upload is in flight.
  EXPECT_EQ(LiveCounter_GetPending(7), 4);
  EXPECT_EQ(LiveCounter_GetPending(3), 1);
}

TEST_F(LiveCounterTest, AmountsHeldBackByAnUploadInFlightGoWithALaterOne) {
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  lobbyServer_.script(lobby_server::COUNTER_SERVICE, 1, silent);
  Online();
  // Waits for at least n upload requests at the server, so a request still on its way does not
  // fail the check.
  auto uploadsReach = [this](int n) {
    return lobbyServer_.waitFor([n](const auto&, const auto& tasks) {
      int count = 0;
      for (const auto& t : tasks) count += t.service == lobby_server::COUNTER_SERVICE && t.task == 1;
      return count >= n;
    });
  };
  // 15 minutes in milliseconds, 900000. The tests step one past it so that the next frame finds an
  // upload due.
  constexpr int32_t kInterval = 15 * 60000;
  LiveCounter_Add(7, 5);
  LiveCounter_AdvanceForTest(kInterval + 1);
  LiveCounter_Frame(0);
  ASSERT_TRUE(uploadsReach(1));
  // Due while the first is still in flight: held back, not dropped.
  LiveCounter_Add(7, 4);
  LiveCounter_AdvanceForTest(kInterval + 1);
  LiveCounter_Frame(0);
  EXPECT_EQ(LiveCounter_GetPending(7), 4);
  // Drops the unanswered upload. Until then it blocks the next one, however much time passes.
  LiveCounter_ClearTasks(0);
  LiveCounter_AdvanceForTest(kInterval + 1);
  LiveCounter_Frame(0);
  EXPECT_EQ(LiveCounter_GetPending(7), 0);
  EXPECT_TRUE(uploadsReach(2));
}

TEST_F(LiveCounterTest, ATotalIsUnknownUntilItsDownload) {
  lobbyServer_.setCounterTotal(3, 42);
  Online();
  // Connected and loaded, but the total has not arrived, which must not look like a real 0.
  EXPECT_EQ(LiveCounter_GetTotal(3), -1);
  ASSERT_TRUE(FramesUntil([] {
    LiveCounter_Frame(0);
    return LiveCounter_GetTotal(3) == 42;
  }));
  // The server was given no total for counter 7, so after the download it reads 0, not -1.
  EXPECT_EQ(LiveCounter_GetTotal(7), 0);
  EXPECT_EQ(LiveCounter_GetTotal(4), -1);  // not a counter of the table
}

TEST_F(LiveCounterTest, TheCommandNeedsANameAndAnAmount) {
  Online();
  // No amount, one argument too many and an amount that is not a number: each leaves the counter
  // untouched.
  Cmd_ExecuteLine(0, 0, "incrementcounter kills");
  Cmd_ExecuteLine(0, 0, "incrementcounter kills 3 4");
  Cmd_ExecuteLine(0, 0, "incrementcounter kills many");
  EXPECT_EQ(LiveCounter_GetPending(7), 0);
  Cmd_ExecuteLine(0, 0, "incrementcounter kills 12");
  EXPECT_EQ(LiveCounter_GetPending(7), 12);
}

// The level functions: an amount above 0 for a listed name goes to that counter's next upload,
// other amounts and names change nothing; a total not known yet reads back as empty text.
TEST_F(LiveCounterTest, LevelFunctionsAddPositiveAmountsToListedCountersAndReadTotals) {
  ScrValue* const savedTop = g_vm.top;
  g_vm.top = g_stack;  // the arguments and results go on the script stack
  const auto call = [](void (*function)(), std::vector<ScrValue> args) {
    return builtintest::CallWith([&] { function(); }, std::move(args));
  };
  Online();
  // The expected amounts carry over from case to case. Kills stays at 5 through the 0 and the -5,
  // and the unlisted names change neither counter.
  struct Case {
    const char* name;
    int32_t amount;
    int64_t killsPending, winsPending;
  } cases[] = {
      {"kills", 5, 5, 0}, {"kills", 0, 5, 0}, {"kills", -5, 5, 0}, {"wins", 2, 5, 2}, {"bad", 4, 5, 2}, {"nothing", 4, 5, 2},
  };
  for (const Case& c : cases) {
    // An unlisted name or an amount that is not positive is ignored without a script error.
    EXPECT_EQ(call(GScr_IncrementGlobalCounter, {SvString(c.name), SvInt(c.amount)}).errors, 0u) << c.name;
    EXPECT_EQ(LiveCounter_GetPending(7), c.killsPending) << c.name << " " << c.amount;
    EXPECT_EQ(LiveCounter_GetPending(3), c.winsPending) << c.name << " " << c.amount;
  }
  EXPECT_EQ(call(GScr_GetGlobalCounter, {SvString("nothing")}).value, "string ''");
  // Makes sure the total is still unknown, as the next check would otherwise read a number. The -1
  // must not reach the script.
  ASSERT_EQ(LiveCounter_GetTotal(7), -1);  // not downloaded yet
  EXPECT_EQ(call(GScr_GetGlobalCounter, {SvString("kills")}).value, "string ''");
  EXPECT_EQ(call(GScr_GetGlobalCounter, {SvString("bad")}).value, "string ''");
  // Puts the script stack back where the test found it, for the code that runs after.
  g_vm.top = savedTop;
}

}  // namespace
