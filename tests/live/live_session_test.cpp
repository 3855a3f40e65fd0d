// Online sessions against the test lobby server: create, modify and delete with their
// waits, the create records, the graveyard, the member slots and the membership sync.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <csignal>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/task_set.h"
#include "dedicated/ds_slots.h"
#include "live/live_lobby_fixture.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "online/qvNet/qvNetImpl.h"
#include "platform/console.h"
#include "platform/random.h"

namespace {

// Exercises online sessions against a lobby server run by the fixture and compares views of one
// session: the local SessionData, the matchmaking record and what the service has published.
// Fixture tests usually connect first, create a session through a blocking wait, then change, fill
// or delete it while FramesUntil runs frames until the work settles. Scripted server replies,
// refused or silent, bring about failures, and captured log text shows which path was taken. The
// game session comes from a global accessor, so a test that sets it up by hand also has to put it
// back.
std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  // Two digits plus the terminator snprintf writes. The leading zero is kept, so byte 0x0a gives
  // "0a" and an 8-byte id makes 16 characters.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(two, sizeof(two), "%02x", b[i]);
    s += two;
  }
  return s;
}

// SetUp prepares the network start but does not wait for a connection. A test calls Connect before
// Create, unless it wants to see what happens while the lobby is still unconnected.
class LiveSessionTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    DSGame_ResetRegistry();  // no lobby host
    game_ = Session_GetGameSession();
    // Loopback has no discovery server: the public address is the game socket's own.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      // The port is read from the parameters handed to the hook, so the address follows the start
      // being made instead of a fixed number.
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
  }
  void TearDown() override {
    // The hook is set through a free function and would outlive the fixture, so it is cleared
    // before the base class tears the lobby down.
    vlSetStartParamsHookForTest(nullptr);
    LiveLobbyTest::TearDown();
  }
  // Both conditions are awaited because the lobby connection and the network layer can be up
  // independently. A failed ASSERT leaves this helper only; the calling test carries on.
  void Connect() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  }
  void Create(uint32_t flags, int32_t privateSlots, int32_t publicSlots) {
    // Waited for without frames, so the all-public policy leaves the slots as created.
    Session_StartCreate(game_, 0, flags, privateSlots, publicSlots);
    CheckOngoingSessionTasksBlocking(game_, SESSION_MASK_PENDING, 10000, false);
    ASSERT_EQ(game_->created, 1);
  }
  // Tests tell members apart by port: the same port makes them share an address, another port
  // makes a distinct one.
  static NetAddress Loopback(uint16_t port) {
    NetAddress a{};
    NET_SetAddressKind(&a, NA_LOOPBACK);
    a.port = port;
    a.handleIndex = NET_NoHandleIndex();
    return a;
  }
  // The service's record of the game session.
  bool Published(lobby_server::PublishedSession* out) {
    // Matches on the 8 id bytes as hex text. A hit copies the record into *out; a miss returns
    // false and leaves *out as it was, so a caller must not read it then.
    for (const auto& s : lobbyServer_.publishedSessions())
      if (Hex(s.sessionID.data(), s.sessionID.size()) == Hex(game_->id.getBytes(), 8)) return *out = s, true;
    return false;
  }
  SessionData* game_ = nullptr;
};

// Both rounds run on the same session object, so the second one also shows that the delete before
// it left the object fit for a new create.
TEST_F(LiveSessionTest, CreatePublishesTheRecordAndModifyKeepsTheFlagGroup) {
  // The dedicated server's session, and the one of a playlist entry with its first flag.
  struct Case {
    uint32_t flags;
  } cases[] = {{0x2f}, {0x3af}};
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Scoped to one round, so the second round's searches cannot be met by lines the first one
    // logged.
    LiveTest_Capture capture;
    Create(c.flags, 0, 18);
    std::string log = capture.text();
    char line[256];
    // The log prints the flags in decimal: 0x2f appears as 47 and 0x3af as 943.
    snprintf(line, sizeof(line),
             "Calling vlCreateSession (gameSession [0x1]) with controller 0 as the host (flags are %u), 0 filled of 18 "
             "public and 0 of filled 0 private slots\n",
             c.flags);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(game_->flags, c.flags | SESSION_FLAG_CREATE_STARTED);
    lobby_server::PublishedSession s;
    ASSERT_TRUE(Published(&s));
    EXPECT_NE(log.find("Host called vlCreateSessionComplete and got sessionId " + Hex(s.sessionID.data(), 8) +
                       " for gameSession.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Hex(s.sessionKey.data(), s.sessionKey.size()), Hex(game_->key.getBytes(), 16));
    EXPECT_EQ(s.hostAddress.size(), 37u);
    EXPECT_EQ(s.maxPublic, 18u);
    EXPECT_EQ(MatchMakingInfo_Get()->published, 1);
    EXPECT_EQ(MatchMakingInfo_Get()->sessionID, game_->id);

    // The modify takes bits 0xf00 from the new flags, so the create-started bit goes.
    Session_ModifyFlags(0, game_, 18, 0, c.flags);
    // Checked before any frame runs: the local flags change inside the call, while the service
    // learns of it through the task awaited next. For 0x3af the group is 0x300 and the bits below
    // it are 0xaf in both the old and the new value.
    EXPECT_EQ(game_->flags, c.flags);
    ASSERT_TRUE(FramesUntil([this] { return !Session_HasTasksInMask(game_, SESSION_MASK_MODIFY); }));
    // Fetched again because s is a copy taken before the modify and would still show the old
    // update count.
    ASSERT_TRUE(Published(&s));
    EXPECT_EQ(s.updates, 1);
    EXPECT_NE(capture.text().find("Session modify complete\n"), std::string::npos) << capture.text();

    // Retired into the graveyard: the service keeps it until the entry is reused.
    qvSecurityID id = game_->id;
    Session_DeleteWithoutWait();
    EXPECT_EQ(game_->active, 0);
    EXPECT_EQ(MatchMakingInfo_Get()->published, 0);
    // Searched by id through the whole graveyard, since in the second round the first session may
    // still hold an entry and the slot is not fixed.
    bool buried = false;
    for (int32_t i = 0; i < SESSION_GRAVEYARD_SLOTS; ++i)
      buried = buried || (Session_GetGraveyardEntry(i)->inUse && Session_GetGraveyardEntry(i)->session.id == id);
    EXPECT_TRUE(buried);
  }
}

TEST_F(LiveSessionTest, AnUpdateOfAnIdTheServiceDoesNotKnowIsReported) {
  Connect();
  Create(0x2f, 0, 18);
  // game_->id keeps its valid value. That the update still fails shows it takes its id from the
  // matchmaking record and not from the session.
  MatchMakingInfo_Get()->sessionID = qvSecurityID();  // the service never gave this id
  LiveTest_Capture capture;
  Session_Modify(0, game_, game_->flags, 18, 0);
  ASSERT_TRUE(FramesUntil([this] { return !Session_HasTasksInMask(game_, SESSION_MASK_MODIFY); }));
  EXPECT_NE(capture.text().find("OnLiveError: Session update error - QV_NO_ENTRY_TO_UPDATE\n"), std::string::npos)
      << capture.text();
}

TEST_F(LiveSessionTest, AFailedUpdateMarksTheRecordForTheNextCheck) {
  Connect();
  Create(0x2f, 0, 18);
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 1002;
  // Scripted after Create, so the create is answered normally and the refusal meets the modify.
  lobbyServer_.script(21, 2, refused);
  // Cleared because an earlier step may have set it; a 1 at the end then stems from something
  // after this point.
  MatchMakingInfo_Get()->dirty = 0;
  Session_Modify(0, game_, game_->flags, 18, 0);
  ASSERT_TRUE(FramesUntil([this] { return !Session_HasTasksInMask(game_, SESSION_MASK_MODIFY); }));
  EXPECT_EQ(MatchMakingInfo_Get()->dirty, 1);
}

TEST_F(LiveSessionTest, AWaitCancelsACreateThatNeverAnswersAfterItsTimeOut) {
  Connect();
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  // The script has to be in place before the create is started, or the server could answer it.
  lobbyServer_.script(21, 1, silent);
  Session_StartCreate(game_, 0, 0x2f, 0, 18);
  LiveTest_Capture capture;
  auto start = std::chrono::steady_clock::now();
  CheckOngoingSessionTasksBlocking(game_, SESSION_MASK_PENDING, 5000, false);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::string log = capture.finish();
  EXPECT_GE(waited, 5000);
  // The 3 s above the time-out leave room for the cancel and a slow machine, yet a wait that
  // started its 5 s over again would take 10 s and fail.
  EXPECT_LT(waited, 8000);
  EXPECT_NE(log.find("Canceling all tasks in CheckOngoingSessionTasksBlocking with mask 47 after waiting 5000 ms\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  EXPECT_EQ(game_->active, 0);
  // A delete resolves a create still in flight at once, by cancelling it.
  Session_StartCreate(game_, 0, 0x2f, 0, 18);
  start = std::chrono::steady_clock::now();
  DeleteSession(game_, 0);
  // Below the 5000 ms the first half had to sit out, so the delete cannot have waited for a
  // time-out of that length.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(), 5000);
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  EXPECT_EQ(game_->active, 0);
}

TEST_F(LiveSessionTest, WithEveryCreateRecordBusyANewCreateFails) {
  Connect();
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  // Silence keeps each create unfinished and its record taken, which is what lets the loop below
  // use them up.
  lobbyServer_.script(21, 1, silent);
  for (int i = 0; i < SESSION_CREATE_RECORDS - 1; ++i)
    ASSERT_TRUE(Session_Create(SESSION_TASK_CREATE, game_, 0, 0x2f, 0, 0, 18, 0)) << i;
  // The last task slot goes to a create too: the records run out with it.
  ASSERT_TRUE(Session_Create(SESSION_TASK_CREATE, Session_Get(1), 0, 0x2f, 0, 0, 18, 0));
  // The same call as the one just before, with only the free records changed. Running out is
  // reported by returning false, not by raising an error.
  EXPECT_FALSE(Session_Create(SESSION_TASK_CREATE, Session_Get(1), 0, 0x2f, 0, 0, 18, 0));
  DeleteSession(game_, 0);
  DeleteSession(Session_Get(1), 0);
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  // Succeeds once a record has been given back, so the deletes must free the records of the
  // creates they cancel.
  EXPECT_TRUE(Session_Create(SESSION_TASK_CREATE, game_, 0, 0x2f, 0, 0, 18, 0));
  DeleteSession(game_, 0);
}

TEST_F(LiveSessionTest, ACreateWhoseTaskCannotStartFreesItsCreateRecord) {
  // Before the lobby connection is up no create task can start: each try is a drop error.
  for (int i = 0; i <= SESSION_CREATE_RECORDS; ++i) {
    // The loop makes one try more than there are records. If each failed try kept its record, the
    // last would find none and return false without an error, and this check would fail.
    EXPECT_TRUE(QzTest_Unwound([this] { Session_Create(SESSION_TASK_CREATE, game_, 0, 0x2f, 0, 0, 18, 0); })) << i;
    // Clears what the caught drop left in the error state, so that each try starts from the same
    // point.
    Com_ResetErrorStateForTest();
  }
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  // With the connection back, a create takes a record and completes.
  Connect();
  Create(0x2f, 0, 18);
  DeleteSession(game_, 0);
}

TEST_F(LiveSessionTest, ACreateWithoutRandomBytesForItsKeyIsRefused) {
  Connect();
  Plat_SetRandomFailsForTest(true);
  // The result is only stored here. The random source and the error state are put back before
  // anything is checked, so later steps do not run with a failing source.
  const bool unwound = QzTest_Unwound([this] { Session_Create(SESSION_TASK_CREATE, game_, 0, 0x2f, 0, 0, 18, 0); });
  Plat_SetRandomFailsForTest(false);
  Com_ResetErrorStateForTest();
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  // The refusal comes before the service has been given a session to publish.
  EXPECT_TRUE(lobbyServer_.publishedSessions().empty());
  // With the source back, a create takes a record and completes with a key of its own.
  Create(0x2f, 0, 18);
  lobby_server::PublishedSession s;
  ASSERT_TRUE(Published(&s));
  EXPECT_NE(Hex(s.sessionKey.data(), s.sessionKey.size()), "01010101010101010101010101010101");
  DeleteSession(game_, 0);
}

TEST_F(LiveSessionTest, ADeleteWhileTheNetworkLayerStartsReachesTheService) {
  Connect();
  Create(0x2f, 0, 18);
  lobby_server::PublishedSession s;
  // Establishes that there is a record to delete; without it the final check would pass for the
  // wrong reason.
  ASSERT_TRUE(Published(&s));
  // The layer starting again, as after a restart for discovery.
  vlResetNetworkForTest();
  vlUpdateNetworkStart(true);
  // Guards the setup: had the start finished at once, the delete would meet a running layer and
  // the case under test would not occur.
  ASSERT_FALSE(vlIsNetworkStarted());
  Session_DeleteAdvertised(game_);
  EXPECT_EQ(MatchMakingInfo_Get()->published, 0);
  // The local record is withdrawn inside the call, but the service's delete needs frames: they let
  // the layer finish starting and the request go out.
  ASSERT_TRUE(FramesUntil([this] { return lobbyServer_.sessionDeletes() == 1; }));
  EXPECT_FALSE(Published(&s));
}

TEST_F(LiveSessionTest, DeletingASessionDropsALocalCreateNotYetPolled) {
  Connect();
  Session_StartCreate(game_, 0, 0x21, 0, 18);  // a local create: its slot holds no task
  // No frame has run since the start, so the create is still waiting to be polled when the delete
  // arrives.
  ASSERT_TRUE(Session_HasTasksInMask(game_, 1u << SESSION_TASK_LOCAL_CREATE));
  const qvSecurityID before = game_->id;
  // The 30000 delay applies to a session that was really created. This one never was, so nothing
  // is retired and the graveyard stays empty below.
  DeleteSession(game_, 30000);
  EXPECT_FALSE(Session_HasPendingTasks(nullptr));
  EXPECT_EQ(game_->active, 0);
  EXPECT_EQ(game_->created, 0);
  EXPECT_TRUE(game_->id == before) << "no id was registered for the dropped create";
  for (int32_t i = 0; i < SESSION_GRAVEYARD_SLOTS; ++i) EXPECT_FALSE(Session_GetGraveyardEntry(i)->inUse) << i;
  // A later create is unaffected.
  Create(0x2f, 0, 18);
  DeleteSession(game_, 0);
}

// At namespace scope because the command handler is a lambda without captures and can reach only
// static storage.
bool s_quitRan = false;
// Handed to the command table by address, so it has static lifetime instead of living in the
// test's frame.
CmdRecord s_quitRecord;

TEST_F(LiveSessionTest, ABlockingWaitRunsAPendingQuitBeforeItSleeps) {
  Connect();
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  lobbyServer_.script(21, 1, silent);
  // Gives the wait an unfinished task. With nothing pending it could return before it came to the
  // point where it would sleep.
  Session_StartCreate(game_, 0, 0x2f, 0, 18);
  s_quitRan = false;
  Cmd_LinkCommand("quit", [] { s_quitRan = true; }, &s_quitRecord);
  // Raised before the wait begins, so the quit is already pending on entry and does not depend on
  // the timing of a real signal.
  Plat_RaiseQuitSignalForTest(SIGTERM);
  CheckOngoingSessionTasksBlocking(game_, SESSION_MASK_PENDING, 1000, false);
  Cmd_UnlinkCommand("quit");
  EXPECT_TRUE(s_quitRan);
  // The signal was taken as well as acted on, so a later wait does not run the quit a second time.
  EXPECT_EQ(Plat_PendingQuitSignal(), 0);
  DeleteSession(game_, 0);
}

TEST_F(LiveSessionTest, ExcessPrivateFilledIsPublishedAsPublic) {
  Connect();
  LiveTest_Capture capture;
  // The last four numbers are 3 private slots, 5 private filled, 12 public slots and 1 public
  // filled. Private filled is capped at its 3 slots and the 2 left over are added to the public
  // side: 1 + 2 = 3.
  ASSERT_TRUE(Session_Create(SESSION_TASK_CREATE, game_, 0, 0x8, 3, 5, 12, 1));
  EXPECT_EQ(MatchMakingInfo_GetPrivateFilled(), 3);
  EXPECT_EQ(MatchMakingInfo_GetPublicFilled(), 3);
  DeleteSession(game_, 0);
}

TEST_F(LiveSessionTest, TheSeventhRetiredSessionTakesTheSoonestGraveyardEntry) {
  // These sessions hold no members. With the setting on they would be due at once and their waits
  // would play no part in the choice of entry.
  Dvar_SetBoolByName("session_immediateDeleteTinySessions", false);
  Connect();
  // The fourth wait is the shortest, so slot 3 must be chosen, neither the first nor the last
  // entry. The next shortest is 10 s longer, far more than the creates in between should take.
  const int32_t waits[] = {60000, 50000, 40000, 10000, 30000, 20000};
  for (int32_t w : waits) {
    Create(0x2f, 0, 18);
    DeleteSession(game_, w);
  }
  for (int32_t i = 0; i < SESSION_GRAVEYARD_SLOTS; ++i) EXPECT_TRUE(Session_GetGraveyardEntry(i)->inUse) << i;
  // Copied now, because the entry is overwritten by the seventh session.
  qvSecurityID fourth = Session_GetGraveyardEntry(3)->session.id;
  // Retiring a session does not delete it on the service: all six are still published while they
  // wait.
  EXPECT_EQ(lobbyServer_.publishedSessions().size(), 6u);
  LiveTest_Capture capture;
  Create(0x2f, 0, 18);
  DeleteSession(game_, 70000);
  std::string log = capture.text();
  EXPECT_NE(log.find("Out of session grave yard slots; reusing slot 3 which has the soonest delete time\n"),
            std::string::npos)
      << log;
  // The search stops before the time itself, which depends on the clock.
  EXPECT_NE(log.find("Session_MoveSessionToGraveyard - Slot 3, DeleteTime = "), std::string::npos) << log;
  EXPECT_FALSE(Session_GetGraveyardEntry(3)->session.id == fourth);
  // The reused entry's session was deleted on the service first.
  ASSERT_TRUE(FramesUntil([this] { return lobbyServer_.sessionDeletes() == 1; }));
  for (const auto& s : lobbyServer_.publishedSessions()) EXPECT_NE(Hex(s.sessionID.data(), 8), Hex(fourth.getBytes(), 8));
}

TEST_F(LiveSessionTest, ASessionWithoutRemoteMembersFallsDueAtOnce) {
  Connect();
  Create(0x2f, 0, 18);
  NetAddress own = Loopback(1);
  // The server's own user is local; a session holding only it counts as tiny.
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, auth_.userId, false, 0, 1, nullptr, &own));
  DeleteSession(game_, 30000);
  // Zero in spite of the 30000 passed in: the session's only member is the server's own user, so
  // there is nobody to wait for.
  EXPECT_EQ(Session_GetGraveyardEntry(0)->session.deleteTime, 0);
  Create(0x2f, 0, 18);
  NetAddress other = Loopback(2);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x77, false, 1, 1, nullptr, &other));
  DeleteSession(game_, 30000);
  // The second session is looked for in entry 1 because the first still holds entry 0, although it
  // is due. One member who is not the server's own user is enough to keep the delay.
  EXPECT_NE(Session_GetGraveyardEntry(1)->session.deleteTime, 0);
}

TEST_F(LiveSessionTest, RegisteringMovesAndReplacesMembersWithTheirLogLines) {
  Connect();
  Create(0x2f, 2, 16);
  NetAddress a = Loopback(1);
  LiveTest_Capture capture;
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x1001, true, 3, 2, nullptr, &a));
  // The same member in the same slot: false here means that nothing changed, and the private count
  // is not raised twice.
  EXPECT_FALSE(Session_RegisterXuidAtSlot(0, game_, 0x1001, true, 3, 2, nullptr, &a));
  // A known xuid in a new slot is a move. Slot 3 is emptied first, so the member never holds two
  // slots.
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x1001, true, 5, 2, nullptr, &a));
  // A different xuid in an occupied slot replaces the holder, who is then in no slot at all, as
  // the -1 below shows.
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x2002, false, 5, 1, nullptr, &a));
  std::string log = capture.text();
  EXPECT_NE(log.find(std::string("Registering player [xuid 1001, ip ") + NET_AddressToString(&a) +
                     "] at slot 3 in a private slot of session 'gameSession' - they have nat type 2.  That will give us "
                     "1 private slots used and 0 public slots used\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("removing xuid 1001 from slot 3 before we add them in slot 5"), std::string::npos) << log;
  EXPECT_NE(log.find("Registering xuid 2002 at slot 5, which means I'm kicking 1001 out of that slot\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(Session_IsSlotRegistered(game_, 3));
  EXPECT_EQ(Session_GetMemberXuid(game_, 5), 0x2002u);
  EXPECT_EQ(Session_FindSlotByXuid(game_, 0x1001), -1);
  // Xuid 1001 was registered with this same address but is gone, so only slot 5's own bit, 0x20,
  // remains.
  EXPECT_EQ(Session_GetSameAddressMemberMask(game_, 5), 1u << 5);
  // Nobody was registered at slot 4, yet the mask still holds that slot's own bit: 1 << 4 is 0x10.
  EXPECT_EQ(Session_GetSameAddressMemberMask(game_, 4), 0x10u);
}

TEST_F(LiveSessionTest, AFullPrivateSideMakesTheNextPrivateMemberPublic) {
  Connect();
  Create(0x2f, 2, 16);
  NetAddress a = Loopback(1);
  for (int32_t slot = 0; slot < 3; ++slot)
    ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x100 + slot, true, slot, 1, nullptr, &a));
  EXPECT_EQ(game_->members[0].isPrivate, 1);
  EXPECT_EQ(game_->members[1].isPrivate, 1);
  // All three asked for a private slot. Two exist, so the third is still accepted but stored as
  // public, which keeps the private side within its limit.
  EXPECT_EQ(game_->members[2].isPrivate, 0);
}

TEST_F(LiveSessionTest, AnAddressWithoutAHandleIsStoredAsLoopback) {
  Connect();
  Create(0x2f, 0, 18);
  NetAddress ip{};
  NET_SetAddressKind(&ip, NA_IP);
  ip.ip[0] = 10;
  ip.port = NET_PortFromHost(28960);
  ip.handleIndex = NET_NoHandleIndex();
  LiveTest_Capture capture;
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x42, false, 7, 1, nullptr, &ip));
  EXPECT_NE(capture.text().find("Client 7 has loopback IP and the type isn't NA_LOOPBACK, so we're changing it over.\n"),
            std::string::npos);
  EXPECT_EQ(game_->members[7].address.kind, NA_LOOPBACK);
  // The port given above was not zero, so more than the kind was replaced.
  EXPECT_EQ(game_->members[7].address.port, 0);
  EXPECT_TRUE(Session_IsMemberLoopback(game_, 7));
  EXPECT_EQ(Session_GetMemberMask(game_, 7), game_->sessionMask);
}

TEST_F(LiveSessionTest, TheSyncCountsMembersOnceAndTheirLeaving) {
  Connect();
  Create(0x2f, 0, 18);
  Live_Frame(5);  // the all-public policy settles first
  ASSERT_TRUE(FramesUntil([this] { return !Session_HasPendingTasks(game_); }));
  // Taken after the policy has settled, since its own change to the session could move the count
  // and spoil the comparison.
  int32_t before = MatchMakingInfo_GetPublicFilled();
  NetAddress a = Loopback(1);
  LiveTest_Capture capture;
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x5005, false, 4, 1, nullptr, &a));
  // Registering fills the slot only. The filled count follows when the sync in a later frame joins
  // the member.
  EXPECT_EQ(MatchMakingInfo_GetPublicFilled(), before);
  ASSERT_TRUE(FramesUntil([&] { return MatchMakingInfo_GetPublicFilled() == before + 1; }));
  // Further frames with the member still in place: a sync that joined again each time would push
  // the count past before + 1.
  for (int i = 0; i < 5; ++i) Live_Frame(5);
  EXPECT_EQ(MatchMakingInfo_GetPublicFilled(), before + 1);
  EXPECT_NE(capture.text().find("Session Join completed on session gameSession for xuid 5005\n"), std::string::npos);
  // Only the registration is removed here. The sync then finds a joined member with no
  // registration behind it and takes the leave, which brings the count back down.
  Session_UnregisterSlot(game_, 4);
  ASSERT_TRUE(FramesUntil([&] { return MatchMakingInfo_GetPublicFilled() == before; }));
  EXPECT_NE(capture.text().find("Removing xuid 5005 from the session 'gameSession' because nobody is registered at that "
                                "slot (slot 4)\n"),
            std::string::npos)
      << capture.text();
  EXPECT_EQ(MatchMakingInfo_Get()->dirty, 1);
}

// A member who joined before the record was published was never counted: the leave of that
// member leaves the count at 0 instead of wrapping to a full record.
TEST_F(LiveSessionTest, LeavingMembersNeverCountedKeepsTheFilledCountsAtZero) {
  Connect();
  Create(0x2f, 0, 18);
  ASSERT_TRUE(FramesUntil([this] { return !Session_HasPendingTasks(game_); }));
  const int32_t slots[2] = {3, 4};
  const uint64_t xuids[2] = {0x5003, 0x5004};
  // Marked by hand, one public and one private, without going through a join that would count
  // them. The single leave call below therefore tries to lower both counts from 0.
  game_->joined[3].isPrivate = 0;
  game_->joined[4].isPrivate = 1;
  MatchMakingInfo_SetPublicFilled(0);
  MatchMakingInfo_SetPrivateFilled(0);
  Session_LeaveMembers(game_, slots, xuids, 2);
  EXPECT_EQ(MatchMakingInfo_GetPublicFilled(), 0);
  EXPECT_EQ(MatchMakingInfo_GetPrivateFilled(), 0);
}

}  // namespace

namespace {

// The host's lobby handlers register members on the main thread while the server thread
// looks at the slots and removes members: the member table stays whole. The race lane runs
// this under ThreadSanitizer, which reports any unguarded look or change.
TEST(SessionMembersAcrossThreads, RegistrationsOnOneThreadAndRemovalsOnAnotherKeepTheTableWhole) {
  SessionData* session = Session_GetGameSession();
  // Set by hand because no fixture or lobby is involved; the test needs the member table only.
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  NetAddress member{};
  NET_SetAddressKind(&member, NA_LOOPBACK);
  member.handleIndex = NET_NoHandleIndex();
  constexpr int32_t kSlots = 4;
  std::atomic<bool> done{false};
  std::thread server([&] {
    while (!done.load()) {
      for (int32_t slot = 0; slot < kSlots; ++slot) {
        // Held across both looks and the removal, so the slot cannot change hands between the
        // check and the change. It is taken anew for each slot, which gives the registering thread
        // its turns.
        SessionMembersLock lock;
        if (Session_IsSlotRegistered(slot) && Session_FindXuidSlot(0x500 + slot) == slot) Session_RemoveMember(slot);
      }
    }
  });
  LiveTest_Capture capture;  // one registration line each
  // Each xuid is tied to one slot: i = 6 gives slot 2 and xuid 0x502. A slot is therefore either
  // empty or holds 0x500 plus its own number, whatever the timing.
  for (int32_t i = 0; i < 2000; ++i)
    Session_RegisterXuidAtSlot(0x500 + i % kSlots, false, i % kSlots, 1, "", &member);
  done = true;
  // The table is read after the join, when no other thread touches it, so the checks below take no
  // lock.
  server.join();
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    // An empty slot is a valid outcome, since the last thing to happen to it may have been a
    // removal.
    if (!Session_IsSlotRegistered(slot)) continue;
    EXPECT_EQ(Session_GetSlotXuid(slot), 0x500u + slot);
    EXPECT_EQ(Session_FindXuidSlot(0x500 + slot), slot);
    Session_RemoveMember(slot);
  }
  // The session is shared by the whole process, so it is put back for the tests that follow.
  session->active = 0;
  session->publicSlots = 0;
}

}  // namespace
