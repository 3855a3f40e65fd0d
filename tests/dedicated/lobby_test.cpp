// The lobby messages, the host state machine and the shutdown policy, driven through the
// host's connectionless entry with a fake clock, peers and send path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/line_limit.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_host.h"
#include "core/patch_fetch.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "server/sv_local.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_live_error.h"
#include "dedicated/ds_session.h"
#include "dedicated/ds_slots.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "live/live_storage.h"
#include "ui/match_rules.h"
#include "ui/playlists/playlist.h"
#include "common/error_trap.h"
#include "lobby_host/lobby_host_wire.h"
#include "net/msg.h"
#include "net/net_address.h"
#include "platform/process.h"

namespace {

struct Sent {
  NetAddress to;
  std::vector<uint8_t> bytes;
  bool reliable;
  bool tracked;
  int32_t Id() const { return bytes.size() > 6 ? bytes[6] & 0x1F : -1; }
};

struct QuitCalled {};

int32_t s_now = 100000;
bool s_connected[16];
std::vector<Sent> s_sent;

int32_t Now() { return s_now; }
bool IsOnlinePeer(const NetAddress* a) { return a->kind == NA_IP && a->handleIndex >= 0 && a->handleIndex < 16; }
bool IsConnected(const NetAddress* a) { return IsOnlinePeer(a) && s_connected[a->handleIndex]; }
void Send(const NetAddress* to, const uint8_t* bytes, int32_t length, bool reliable, int32_t* tracker) {
  s_sent.push_back({*to, std::vector<uint8_t>(bytes, bytes + length), reliable, tracker != nullptr});
}
[[noreturn]] void Quit() { throw QuitCalled{}; }
bool s_serverMigrating = false;
bool IsServerMigrating() { return s_serverMigrating; }
const DSHostEnv kEnv = {Now, IsOnlinePeer, IsConnected, Send, Quit, IsServerMigrating};

// The online session's side, recorded as the steps the host asked for.
bool s_onlineReady = false;
std::vector<std::string> s_sessionSteps;
bool OnlineReady() { return s_onlineReady; }
void StartCreate(uint32_t flags, int32_t privateSlots, int32_t publicSlots) {
  s_sessionSteps.push_back("create " + std::to_string(flags) + " " + std::to_string(privateSlots) + " " +
                           std::to_string(publicSlots));
}
void DeleteAdvertised() { s_sessionSteps.push_back("withdraw"); }
void DeleteWithoutWait() { s_sessionSteps.push_back("delete"); }
void WaitForPendingTasks() { s_sessionSteps.push_back("wait"); }
const DSSessionOps kSessionOps = {OnlineReady, StartCreate, DeleteAdvertised, DeleteWithoutWait, WaitForPendingTasks};

// An online peer (handle index 0..15) or, with handle -1, a plain UDP sender.
NetAddress Peer(int32_t handle, uint8_t lastByte, uint16_t port) {
  NetAddress a{};
  a.kind = NA_IP;
  a.ip[0] = 10;
  a.ip[3] = lastByte;
  a.port = NET_PortFromHost(port);
  a.handleIndex = handle < 0 ? NET_NoHandleIndex() : handle;
  return a;
}

const NetAddress kHost = Peer(1, 1, 3074);
const NetAddress kHostConsole2 = Peer(1, 1, 3075);  // a second console on the lobby host's peer
const NetAddress kMember = Peer(2, 2, 3074);
const NetAddress kOther = Peer(3, 3, 3074);
const NetAddress kPlain = Peer(-1, 1, 3074);

// A reader of a sent message, positioned after its id.
struct Reply {
  std::vector<uint8_t> bytes;
  NetMsg msg{};
  explicit Reply(const Sent& s) : bytes(s.bytes) {
    Msg_InitReadOnly(&msg, bytes.data(), static_cast<int32_t>(bytes.size()));
    Msg_ResetReadPosition(&msg);
    char tag[16];
    Msg_ReadString(&msg, tag, sizeof(tag));
    EXPECT_STREQ(tag, "dspre");
    Msg_ReadBits(&msg, 5);
  }
};

void DefineInt(const char* name, int32_t value) {
  if (!Dvar_Find(name)) Dvar_DefineInt(name, value, -100000, 100000, 0, "test");
  Dvar_SetIntByName(name, value);
}

class LobbyHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::string dir = Folder().string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/machinecfg");
    DS_SetInstallDirForTest(dir.c_str());
    // Registered for every suite, not once per process: other fixtures of this program empty
    // the settings registry, and the host's shutdown settings would then read 0 (an emergency
    // time-out that has always expired).
    // A configured access word: the host would otherwise keep one of its own in a file.
    if (!Dvar_Find("query_challenge")) Dvar_DefineString("query_challenge", "", 0, "test");
    Dvar_SetStringByName("query_challenge", "lobbytst");
    DS_Init();
    DefineInt("sv_connectTimeout", 120);
    DefineInt("sv_privateClients", 0);
    // The quiet time of a playing member's slot follows the rejoin setting and the time-outs.
    DefineInt("sv_timeout", 30);
    DefineInt("sv_rejoinTimeout", 5);
    DefineInt("sv_maxclients", 18);
    DefineInt("playlist", 0);
    if (!Dvar_Find("onlinegame")) Dvar_DefineBool("onlinegame", false, 0, "test");
    if (!Dvar_Find("systemlink")) Dvar_DefineBool("systemlink", false, 0, "test");
  }
  static void TearDownTestSuite() {
    DS_SetInstallDirForTest(nullptr);
    std::filesystem::remove_all(Folder());
  }
  // One folder per test process: ctest runs the tests of this suite side by side.
  static std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / ("qz_lobby_host_test_" + std::to_string(Plat_GetProcessId()));
  }
  static std::string MarkerPath() { return (Folder() / "machinecfg" / "k7shutdown.dat").string(); }

  void SetUp() override {
    // The limits on lines caused from outside follow the test's clock, fresh in every test.
    Com_ResetLimitedLinesForTest();
    Com_SetLineLimitClockForTest(Now);
    DS_SetHostEnvForTest(&kEnv);
    DS_SetSessionOpsForTest(&kSessionOps);
    s_onlineReady = false;
    s_serverMigrating = false;
    DS_ResetShutdownForTest();
    // An earlier test's online session may still be active: a game start here would register
    // the lobby host's console into it, with a voice mask of every slot.
    SessionData* session = Session_GetGameSession();
    std::memset(session->members, 0, sizeof(session->members));
    session->active = 0;
    s_now = 100000;
    std::memset(s_connected, 0, sizeof(s_connected));
    s_sent.clear();
    // The server's main-thread frame, which carries out the end request, runs in no test here.
    SV_ClearEndRequest();
    // A game's settings change the slot count.
    DefineInt("sv_maxclients", 18);
    std::filesystem::remove(MarkerPath());
    // A game start applies a rotation entry of the loaded playlists: the requests below name
    // playlist number 3, entry 1.
    Playlist_ParseFile(
        "gametype war\nscript war\nname english War\nteambased\n"
        "playlist 0\nmp_test,war,1\nplaylist 1\nmp_test,war,1\nplaylist 2\nmp_test,war,1\n"
        "playlist 3\nmp_test,war,1\nmp_test,war,1\n");
    LiveStorage_SetPlaylistsLoadedForTest(true);
    // The settings an earlier test's entry rules changed would be put back by this test's first
    // game start (a bot default this test set to the same value turned off again).
    Playlist_ForgetRuleChangesForTest();
    // The application executes its configuration script, which reads through the scratch.
    Hunk_ScratchInit();
    testing::internal::CaptureStdout();
    DS_Startup();
    DS_StartServerSession();
    s_sessionSteps.clear();
    Log();
  }
  void TearDown() override {
    std::string rest = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::printf("%s", rest.c_str());
    DSGame_ResetRegistry();
    DS_ClearHostState();
    DS_SetHostEnvForTest(nullptr);
    DS_SetSessionOpsForTest(nullptr);
    Com_SetLineLimitClockForTest(nullptr);
    Com_ResetLimitedLinesForTest();
    LiveStorage_SetPlaylistsLoadedForTest(false);
  }

  // The host's output since the last call (the capture keeps running).
  std::string Log() {
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return out;
  }

  // A lobby message with the id and fields, through the host's connectionless entry.
  bool Deliver(const NetAddress& from, int32_t id, const std::function<void(NetMsg*)>& fields = {}) {
    uint8_t buffer[1400];
    NetMsg out;
    Msg_Init(&out, buffer, sizeof(buffer));
    Msg_WriteLong(&out, -1);
    Msg_WriteString(&out, "dspre");
    Msg_WriteBits(&out, id, 5);
    if (fields) fields(&out);
    NetMsg in{};
    Msg_InitReadOnly(&in, buffer, out.curSize);
    return DS_HandleConnectionlessPacket(from, &in, s_now);
  }

  // A message of the test lobby host, through the same entry.
  bool DeliverBytes(const NetAddress& from, const std::vector<uint8_t>& message) {
    std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
    packet.insert(packet.end(), message.begin(), message.end());
    NetMsg in{};
    Msg_InitReadOnly(&in, packet.data(), static_cast<int32_t>(packet.size()));
    return DS_HandleConnectionlessPacket(from, &in, s_now);
  }

  static void AcquireFields(NetMsg* m) {
    Msg_WriteShort(m, 7);
    Msg_WriteLong(m, 1234);
    Msg_WriteLong(m, 55);
    Msg_WriteLong(m, 999);
    Msg_WriteBits(m, 2, 2);
  }

  uint32_t Acquire() {
    Deliver(kHost, LOBBY_ACQUIRE_SERVER_REQUEST, AcquireFields);
    EXPECT_EQ(DS_GetState(), DSLStateAcquired);
    s_connected[1] = true;
    s_sent.clear();
    return DS_Host()->challenge;
  }

  static void Member(NetMsg* m, int32_t slot, uint64_t xuid) {
    Msg_WriteByte(m, slot);
    Msg_WriteByte(m, 1);
    Msg_WriteInt64(m, static_cast<int64_t>(xuid));
    Msg_WriteBits(m, 0, 1);
    Msg_WriteBits(m, 0, 2);
    const uint8_t id[8] = {};
    Msg_WriteData(m, id, 8);
    Msg_WriteBits(m, 0, 13);
    Msg_WriteBits(m, 0, 7);
    Msg_WriteBits(m, 0, 4);
  }

  void Intro(const NetAddress& from, uint32_t challenge, std::vector<std::pair<int32_t, uint64_t>> records) {
    Deliver(from, LOBBY_MEMBER_INTRO_REQUEST, [&](NetMsg* m) {
      Msg_WriteLong(m, static_cast<int32_t>(challenge));
      for (auto& r : records) {
        Msg_WriteByte(m, r.first);
        Msg_WriteInt64(m, static_cast<int64_t>(r.second));
      }
      Msg_WriteByte(m, 0xFF);
    });
  }

  void StartGame(const char* map, std::vector<std::pair<int32_t, uint64_t>> members, int32_t entry = 1) {
    Deliver(kHost, LOBBY_START_SERVER_GAME_REQUEST, [&](NetMsg* m) {
      Msg_WriteByte(m, 3);
      Msg_WriteByte(m, entry);
      Msg_WriteByte(m, members.empty() ? 0 : members[0].first);
      Msg_WriteString(m, map);
      Msg_WriteByte(m, static_cast<int32_t>(members.size()));
      for (auto& r : members) Member(m, r.first, r.second);
    });
  }

  void Frame(int32_t advance) {
    s_now += advance;
    DS_RunFrame();
  }

  std::vector<int32_t> SentIds() const {
    std::vector<int32_t> ids;
    for (const Sent& s : s_sent) ids.push_back(s.Id());
    return ids;
  }
};

bool Has(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

TEST_F(LobbyHostTest, OnlyDspreIsTakenAndUnhandledIdsAreIgnoredSilently) {
  uint8_t other[32];
  NetMsg out;
  Msg_Init(&out, other, sizeof(other));
  Msg_WriteLong(&out, -1);
  Msg_WriteString(&out, "Dspre");
  NetMsg in{};
  Msg_InitReadOnly(&in, other, out.curSize);
  EXPECT_FALSE(DS_HandleConnectionlessPacket(kHost, &in, s_now));
  for (int32_t id : {6, 7, 8, 9, 10, 11, 14, 15, 18, 20, 21, 25, 31}) {
    EXPECT_TRUE(Deliver(kHost, id)) << id;
  }
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(s_sent.empty());
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
}

TEST_F(LobbyHostTest, AcquireIsAnsweredWithTheChallengeAndASecondOneIsRefused) {
  Deliver(kHost, LOBBY_ACQUIRE_SERVER_REQUEST, AcquireFields);
  std::string log = Log();
  ASSERT_EQ(DS_GetState(), DSLStateAcquired) << log;
  EXPECT_TRUE(Has(log, "Received message 'AcquireServerRequest' from '")) << log;
  EXPECT_TRUE(Has(log, "Changing state 'DSLStateSessionCreated' -> 'DSLStateAcquired'\n")) << log;
  EXPECT_TRUE(Has(log, "them(999)")) << log;
  EXPECT_TRUE(Has(log, "(challenge set, playlist version 55)\n")) << log;
  EXPECT_TRUE(Has(log, "Sending message 'AcquireServerResponse' to '")) << log;
  EXPECT_EQ(DS_Host()->migration.migrationIndex, 2);
  // The request's values reach the core: the table checksum seed and the lobby's build.
  EXPECT_EQ(Com_GetTableChecksumSeed(), 1234);
  EXPECT_EQ(Com_GetFFotDState()->buildId, 999);
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_TRUE(s_sent[0].reliable);
  {
    Reply r(s_sent[0]);
    EXPECT_EQ(Msg_ReadBits(&r.msg, 4), 0);
    Msg_ReadLong(&r.msg);  // server id
    Msg_ReadLong(&r.msg);  // build number
    EXPECT_EQ(static_cast<uint32_t>(Msg_ReadLong(&r.msg)), DS_Host()->challenge);
    EXPECT_FALSE(r.msg.overflowed);
  }
  uint32_t challenge = DS_Host()->challenge;
  s_sent.clear();
  Deliver(kOther, LOBBY_ACQUIRE_SERVER_REQUEST, AcquireFields);
  log = Log();
  EXPECT_TRUE(Has(log, "when 'already assigned'\n")) << log;
  ASSERT_EQ(s_sent.size(), 1u);
  Reply r(s_sent[0]);
  EXPECT_EQ(Msg_ReadBits(&r.msg, 4), 1);
  Msg_ReadLong(&r.msg);
  Msg_ReadLong(&r.msg);
  EXPECT_FALSE(r.msg.overflowed);
  Msg_ReadLong(&r.msg);
  EXPECT_TRUE(r.msg.overflowed);  // no challenge in a refusal
  EXPECT_EQ(DS_Host()->challenge, challenge);
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kHost));
}

TEST_F(LobbyHostTest, LobbyHostMessagesFromPlainUdpAreRefused) {
  Deliver(kPlain, LOBBY_ACQUIRE_SERVER_REQUEST, AcquireFields);
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  EXPECT_TRUE(Has(Log(), "when 'not an online peer'\n"));
  EXPECT_TRUE(s_sent.empty());
  Acquire();
  // The same IPv4 address and port without the secure association is not the lobby host.
  Deliver(kPlain, LOBBY_RELEASE_SERVER_REQUEST);
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
}

TEST_F(LobbyHostTest, ATruncatedAcquireIsRefused) {
  Deliver(kHost, LOBBY_ACQUIRE_SERVER_REQUEST, [](NetMsg* m) { Msg_WriteShort(m, 7); });
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  ASSERT_EQ(s_sent.size(), 1u);
  Reply r(s_sent[0]);
  EXPECT_EQ(Msg_ReadBits(&r.msg, 4), 1);
}

TEST_F(LobbyHostTest, KeepAlivesAreAnsweredWithoutLogLinesAndStaleChallengesGetNothing) {
  uint32_t challenge = Acquire();
  Log();
  Deliver(kHost, LOBBY_HOST_KEEP_ALIVE);
  ASSERT_EQ(SentIds(), std::vector<int32_t>{LOBBY_KEEP_ALIVE_RESPONSE});
  EXPECT_FALSE(s_sent[0].reliable);
  EXPECT_EQ(Log(), "");
  s_sent.clear();
  // A host keep-alive from anyone but the lobby host is refused.
  Deliver(kOther, LOBBY_HOST_KEEP_ALIVE);
  EXPECT_TRUE(Has(Log(), "from invalid lobby host address"));
  EXPECT_TRUE(s_sent.empty());

  struct Case {
    NetAddress from;
    uint32_t challenge;
    int32_t answer;  // -1: none
  };
  Intro(kMember, challenge, {{4, 44}});
  s_sent.clear();
  const Case cases[] = {
      {kMember, challenge, LOBBY_KEEP_ALIVE_RESPONSE},
      {kOther, challenge, LOBBY_SERVER_RELEASED_EVENT},  // not one of ours: told so
      {kMember, challenge + 1, -1},
  };
  for (const Case& c : cases) {
    s_sent.clear();
    Log();
    Deliver(c.from, LOBBY_CLIENT_KEEP_ALIVE, [&](NetMsg* m) { Msg_WriteLong(m, static_cast<int32_t>(c.challenge)); });
    std::string log = Log();
    if (c.answer < 0) {
      EXPECT_TRUE(s_sent.empty());
      EXPECT_TRUE(Has(log, "Invalid challenge (")) << log;
    } else {
      ASSERT_EQ(SentIds(), std::vector<int32_t>{c.answer});
    }
    EXPECT_FALSE(Has(log, "Received message")) << log;
  }
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A flood of datagrams that each earn a warning writes a few lines per kind and interval and
// then the count held back; the challenge members introduce themselves with never shows.
TEST_F(LobbyHostTest, WarningsCausedFromOutsideAreLimitedPerKindAndKeepTheChallengeSecret) {
  uint32_t challenge = Acquire();
  Intro(kMember, challenge, {{4, 44}});
  Log();
  constexpr int32_t kFlood = 50;
  for (int32_t i = 0; i < kFlood; ++i) {
    Deliver(kMember, LOBBY_CLIENT_KEEP_ALIVE,
            [&](NetMsg* m) { Msg_WriteLong(m, static_cast<int32_t>(challenge + 1)); });
    Deliver(kPlain, LOBBY_MEMBER_INTRO_REQUEST, [](NetMsg* m) { Msg_WriteLong(m, 0); });
    Deliver(kOther, LOBBY_HOST_KEEP_ALIVE);
  }
  std::string log = Log();
  // The wrong challenges of both senders are one kind.
  EXPECT_EQ(CountOf(log, "Invalid challenge ("), static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL)) << log;
  const std::string stale = "Invalid challenge (" + std::to_string(challenge + 1) + ") received from client address '";
  EXPECT_TRUE(Has(log, stale.c_str())) << log;
  EXPECT_EQ(CountOf(log, "from invalid lobby host address"), static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL));
  // What a sender without the secure association sends is announced a limited number of times.
  EXPECT_EQ(CountOf(log, "Received message 'MemberIntroRequest'"), static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL));
  EXPECT_EQ(log.find(std::to_string(challenge)), std::string::npos) << log;
  EXPECT_EQ(log.find("expected"), std::string::npos) << log;

  // An online peer's messages are announced each time, whatever the flood.
  for (int32_t i = 0; i < COM_LIMITED_LINES_PER_INTERVAL + 5; ++i) Intro(kMember, challenge, {{4, 44}});
  EXPECT_EQ(CountOf(Log(), "Received message 'MemberIntroRequest'"),
            static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL + 5));

  // Once the interval is over the counts held back are logged, and lines flow again.
  Frame(COM_LINE_LIMIT_INTERVAL_MS);
  Com_FlushLimitedLines();
  log = Log();
  EXPECT_TRUE(Has(log, ("WARN]: " + std::to_string(2 * kFlood - COM_LIMITED_LINES_PER_INTERVAL) +
                        " more 'DS_EnsureValidChallenge' lines held back in the last 10 seconds\n")
                           .c_str()))
      << log;
  EXPECT_TRUE(Has(log, " more 'DS_EnsureFromLobbyHost' lines held back")) << log;
  Com_FlushLimitedLines();
  EXPECT_FALSE(Has(Log(), "held back"));
  Deliver(kMember, LOBBY_CLIENT_KEEP_ALIVE, [&](NetMsg* m) { Msg_WriteLong(m, 0); });
  EXPECT_TRUE(Has(Log(), "Invalid challenge (0) received from client address '"));
}

TEST_F(LobbyHostTest, IntroductionsRecordAddressesAndCannotTakeAnotherConsolesSlot) {
  uint32_t challenge = Acquire();
  s_connected[2] = s_connected[3] = true;
  // Three records: the third is not read.
  Intro(kMember, challenge, {{4, 44}, {5, 55}, {6, 66}});
  std::string log = Log();
  EXPECT_TRUE(Has(log, "Adding client 4 at address")) << log;
  EXPECT_TRUE(Has(log, "Adding client 5 at address")) << log;
  EXPECT_FALSE(Has(log, "Adding client 6")) << log;
  EXPECT_EQ(DS_Host()->members[6].kind, 0);
  ASSERT_FALSE(s_sent.empty());
  EXPECT_EQ(s_sent.back().Id(), LOBBY_MEMBER_INTRO_RESPONSE);
  {
    Reply r(s_sent.back());
    EXPECT_EQ(Msg_ReadByte(&r.msg), 2);
    EXPECT_EQ(Msg_ReadByte(&r.msg), 4);
    EXPECT_EQ(Msg_ReadByte(&r.msg), 1);  // not registered
  }
  s_sent.clear();
  // The same console again for slot 4: only the warning.
  Intro(kMember, challenge, {{4, 44}});
  EXPECT_TRUE(Has(Log(), "when 'client 4 already introduced'\n"));
  EXPECT_TRUE(s_sent.empty());
  // Another console cannot move slot 5 to itself.
  Intro(kOther, challenge, {{5, 55}});
  EXPECT_TRUE(Has(Log(), "when 'slot held by another member'\n"));
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[5], &kMember));
  EXPECT_TRUE(s_sent.empty());
  // A wrong challenge changes nothing.
  Intro(kOther, challenge ^ 1, {{7, 77}});
  EXPECT_EQ(DS_Host()->members[7].kind, 0);
}

// A connection lost while the response is written: its count and its entries come from
// the same look at the members' connections.
int32_t s_connectedAnswersLeft = 0;
bool ConnectedForAFewAnswers(const NetAddress* a) { return IsConnected(a) && s_connectedAnswersLeft-- > 0; }
const DSHostEnv kFlappingEnv = {Now, IsOnlinePeer, ConnectedForAFewAnswers, Send, Quit, IsServerMigrating};

TEST_F(LobbyHostTest, TheIntroResponseCountsTheEntriesItWrites) {
  uint32_t challenge = Acquire();
  s_connected[2] = true;
  Intro(kMember, challenge, {{4, 44}, {5, 55}});
  s_sent.clear();
  DS_SetHostEnvForTest(&kFlappingEnv);
  s_connectedAnswersLeft = 2;  // both members answer once, then their console is lost
  DSMsg_SendIntroResponse(&kMember);
  DS_SetHostEnvForTest(&kEnv);
  ASSERT_EQ(s_sent.size(), 1u);
  std::vector<std::pair<int32_t, int32_t>> statuses;
  ASSERT_TRUE(LobbyHost::ReadIntroResponse(s_sent[0].bytes, &statuses));
  EXPECT_EQ(statuses, (std::vector<std::pair<int32_t, int32_t>>{{4, 1}, {5, 1}}));
}

TEST_F(LobbyHostTest, TheLobbyHostsConsoleGetsTheXuidOfAnIntroducedMember) {
  uint32_t challenge = Acquire();
  s_connected[2] = s_connected[3] = true;
  Intro(kHost, challenge, {{0, 100}});
  Intro(kOther, challenge, {{5, 500}});
  s_sent.clear();
  Intro(kMember, challenge, {{3, 0x123456789ULL}});
  std::vector<uint64_t> xuidsToHost;
  int32_t toMember = 0;
  for (const Sent& s : s_sent) {
    if (s.Id() != LOBBY_MEMBER_INTRO_EVENT) continue;
    Reply r(s);
    EXPECT_EQ(Msg_ReadByte(&r.msg), 3);
    if (NET_AddressesEqual(&s.to, &kHost))
      xuidsToHost.push_back(static_cast<uint64_t>(Msg_ReadInt64(&r.msg)));
    else
      ++toMember;
  }
  EXPECT_EQ(xuidsToHost, std::vector<uint64_t>{0x123456789ULL});
  EXPECT_EQ(toMember, 1);
}

TEST_F(LobbyHostTest, ARegisteredMemberMustBeIntroducedWithItsOwnXuid) {
  uint32_t challenge = Acquire();
  s_connected[2] = true;
  StartGame("mp_test", {{0, 100}, {3, 333}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  Intro(kMember, challenge, {{3, 999}});
  EXPECT_EQ(DS_Host()->members[3].kind, 0);
  Intro(kMember, challenge, {{3, 333}});
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &kMember));
}

// An introduction naming a slot whose client plays on another peer is refused (told once),
// whether or not that member introduced itself; the player's own peer may, and once the
// player has gone silent its console, back on a new association, gets the slot again.
TEST_F(LobbyHostTest, AnIntroductionCannotTakeAPlayingMembersSlot) {
  uint32_t challenge = Acquire();
  s_connected[2] = s_connected[3] = s_connected[4] = true;
  StartGame("mp_test", {{0, 100}, {3, 333}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  SV_SetSlotHolderForTest(3, kMember.handleIndex, Sys_Milliseconds());
  Log();
  for (int32_t i = 0; i < 2; ++i) Intro(kOther, challenge, {{3, 333}});
  std::string log = Log();
  EXPECT_EQ(DS_Host()->members[3].kind, 0) << log;
  const std::string told = "Received 'intro request' from '10.0.0.3:3074 (0)' when 'slot played on another peer'\n";
  EXPECT_TRUE(Has(log, told.c_str())) << log;
  EXPECT_EQ(log.find(told), log.rfind(told)) << log;
  Intro(kMember, challenge, {{3, 333}});
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &kMember));
  Intro(kOther, challenge, {{3, 333}});
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &kMember));

  // The player went silent: the member's console is back on a new peer.
  const NetAddress back = Peer(4, 2, 3074);
  SV_SetSlotHolderForTest(3, kMember.handleIndex, Sys_Milliseconds() - 6000);
  Intro(back, challenge, {{3, 333}});
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &back)) << Log();
  SV_SetSlotHolderForTest(3, -1, 0);
}

// A restarted member's introduction takes its slot once the old client has been quiet for the
// rejoin setting's 5 s, or for half the time-out when that is shorter: a member whose client
// died is always let back in before the time-out gives its slot up.
TEST_F(LobbyHostTest, ARestartedMembersIntroductionIsTakenBeforeItsOldClientTimesOut) {
  struct Case {
    int32_t timeout;         // sv_timeout, seconds
    int32_t connectTimeout;  // sv_connectTimeout, seconds
    int32_t quietMs;         // the old client counts as playing until it has been quiet this long
  };
  const Case cases[] = {{30, 120, 5000}, {10, 120, 5000}, {6, 120, 3000}, {2, 120, 1000}, {30, 4, 2000}};
  uint32_t challenge = Acquire();
  s_connected[2] = true;
  StartGame("mp_test", {{0, 100}, {3, 333}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  Intro(kMember, challenge, {{3, 333}});
  ASSERT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &kMember)) << Log();
  NetAddress playing = kMember;
  int32_t handle = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE("sv_timeout " + std::to_string(c.timeout) + ", sv_connectTimeout " + std::to_string(c.connectTimeout));
    DefineInt("sv_timeout", c.timeout);
    DefineInt("sv_connectTimeout", c.connectTimeout);
    // The member's console is back on a new association each time.
    const NetAddress back = Peer(handle, static_cast<uint8_t>(handle), 3074);
    s_connected[handle++] = true;
    SV_SetSlotHolderForTest(3, playing.handleIndex, Sys_Milliseconds() - (c.quietMs - 100));
    Intro(back, challenge, {{3, 333}});
    EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &playing)) << Log();
    SV_SetSlotHolderForTest(3, playing.handleIndex, Sys_Milliseconds() - c.quietMs);
    Intro(back, challenge, {{3, 333}});
    EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->members[3], &back)) << Log();
    playing = back;
  }
  SV_SetSlotHolderForTest(3, -1, 0);
  DefineInt("sv_timeout", 30);
  DefineInt("sv_connectTimeout", 120);
}

TEST_F(LobbyHostTest, StartGameChecksTheStateTheSenderAndTheMapName) {
  StartGame("mp_test", {});
  EXPECT_TRUE(Has(Log(), "when 'not acquired'\n"));
  Acquire();
  Deliver(kOther, LOBBY_START_SERVER_GAME_REQUEST);
  EXPECT_TRUE(Has(Log(), "Received 'start game request' from invalid lobby host address"));
  for (const char* map : {"../mp_test", "MP_TEST", "", "mp test"}) {
    StartGame(map, {{0, 100}});
    EXPECT_EQ(DS_GetState(), DSLStateAcquired) << map;
    EXPECT_FALSE(DSGame_IsSlotRegistered(0)) << map;
  }
  EXPECT_TRUE(Has(Log(), "when 'invalid game block'\n"));
}

// The challenge admits members: the acquire line and the info dump say it was set, and its
// value appears nowhere in the log.
TEST_F(LobbyHostTest, TheLobbyChallengeIsNeverLogged) {
  uint32_t challenge = Acquire();
  ASSERT_NE(challenge, 0u);
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}});
  const std::string log = Log();
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << log;
  EXPECT_TRUE(Has(log, "DS successfully acquired by '10.0.0.1:3074 (0)' (challenge set, playlist version ")) << log;
  EXPECT_TRUE(Has(log, "\nChallenge:\tset\n")) << log;
  char hex[16], decimal[16];
  std::snprintf(hex, sizeof(hex), "0x%x", challenge);
  std::snprintf(decimal, sizeof(decimal), "%u", challenge);
  for (const char* form : {hex, decimal}) EXPECT_FALSE(Has(log, form)) << form << "\n" << log;
}

TEST_F(LobbyHostTest, AGameStartsAndTheConnectWindowReturnsToTheLobby) {
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  s_sent.clear();
  StartGame("mp_test", {{0, 100}});
  std::string log = Log();
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << log;
  EXPECT_TRUE(Has(log, "-------- Dedicated Server Info --------\n")) << log;
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_GAME_STARTED_EVENT});
  Frame(200);
  EXPECT_EQ(DS_GetState(), DSLStateGameStarting);
  Frame(1);
  EXPECT_EQ(DS_GetState(), DSLStateWaitingForConnect);
  Frame(120000 - 202);
  EXPECT_EQ(DS_GetState(), DSLStateWaitingForConnect);
  Frame(1);
  log = Log();
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  EXPECT_TRUE(Has(log, "WARN]: Client connect window expired -- killing game server\n")) << log;
  EXPECT_TRUE(Has(log, "Changing state 'DSLStateWaitingForConnect' -> 'DSLStateAcquired'\n")) << log;
  // Until the server has ended the map it was told to end, no new game starts.
  EXPECT_TRUE(SV_IsEndRequestPending());
  StartGame("mp_test", {{0, 100}});
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  EXPECT_TRUE(Has(Log(), "Received 'start game request' from '10.0.0.1:3074 (0)' when 'killing server'\n"));
  SV_ClearEndRequest();
  StartGame("mp_test", {{0, 100}});
  EXPECT_EQ(DS_GetState(), DSLStateGameStarting);
}

// The game's settings size the published record and the session: the private slots, and the
// public ones that the new client count leaves.
TEST_F(LobbyHostTest, AGameStartSetsTheSlotCountsOfTheRecordAndTheSession) {
  const int32_t privateClients = Dvar_GetIntByName("sv_privateClients");
  const int32_t maxPlayers = Dvar_GetIntByName("party_maxplayers");
  DefineInt("sv_privateClients", 2);
  Dvar_SetIntByName("party_maxplayers", 18);
  MatchMakingInfo* record = MatchMakingInfo_Get();
  SessionData* session = Session_GetGameSession();
  record->maxPrivate = 9;
  record->maxPublicSlots = 9;
  session->privateSlots = 9;
  session->publicSlots = 9;
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}});
  Frame(201);
  std::string log = Log();
  ASSERT_EQ(DS_GetState(), DSLStateWaitingForConnect) << log;
  EXPECT_EQ(Dvar_GetIntByName("sv_maxclients"), 16);
  EXPECT_EQ(record->maxPrivate, 2);
  EXPECT_EQ(record->maxPublicSlots, 14u);
  EXPECT_EQ(session->privateSlots, 2);
  EXPECT_EQ(session->publicSlots, 14);
  DefineInt("sv_privateClients", privateClients);
  Dvar_SetIntByName("party_maxplayers", maxPlayers);
}

TEST_F(LobbyHostTest, AStartNamingAnEntryThePlaylistLacksIsRefusedAndTheNextIsTaken) {
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}}, 2);  // playlist number 3 has entries 0 and 1
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting);
  Frame(200);
  EXPECT_TRUE(QzTest_Unwound([&] { Frame(1); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Invalid playlist\n");
  Com_ResetErrorStateForTest();
  std::string log = Log();
  EXPECT_EQ(DS_GetState(), DSLStateAcquired) << log;
  EXPECT_TRUE(Has(log, "Game start refused: the playlist entry cannot be applied\n")) << log;
  StartGame("mp_test", {{0, 100}}, 1);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  Frame(201);
  EXPECT_EQ(DS_GetState(), DSLStateWaitingForConnect);
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_test");
  EXPECT_STREQ(Dvar_GetStringByName("g_gametype"), "war");
}

// Party size 16 with two private clients leaves the game 14 client slots: the members the
// lobby host placed in slots 14 and up are named at the request, the others are not.
TEST_F(LobbyHostTest, StartGameNamesTheMembersBeyondTheGamesClientSlots) {
  DefineInt("party_maxplayers", 16);
  DefineInt("sv_privateClients", 2);
  Acquire();
  StartGame("mp_test", {{0, 0x100}, {13, 0x113}, {14, 0x114}, {17, 0x117}});
  std::string log = Log();
  DefineInt("sv_privateClients", 0);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << log;
  for (const char* line : {"Member 114 in slot 14 gets no place: the game has 14 client slots\n",
                           "Member 117 in slot 17 gets no place: the game has 14 client slots\n"})
    EXPECT_TRUE(Has(log, line)) << log;
  EXPECT_FALSE(Has(log, "in slot 13 gets no place")) << log;
  EXPECT_FALSE(Has(log, "in slot 0 gets no place")) << log;
}

// A member the lobby host lists but nobody introduced has no address to give the server's
// player information (the server then refuses its connect).
TEST_F(LobbyHostTest, AMemberNotIntroducedHasNoPlatformAddress) {
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}, {1, 101}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting);
  uint8_t platform[37];
  EXPECT_FALSE(DSGame_GetSlotXnaddr(1, platform, sizeof(platform)));
  EXPECT_FALSE(DSGame_GetSlotXnaddr(18, platform, sizeof(platform)));
}

TEST_F(LobbyHostTest, AConnectedMemberStartsTheGameAndTheEndReturnsToTheLobby) {
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}});
  Frame(201);
  DSGame_PlayerConnected(0);
  Frame(50);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarted);
  s_sent.clear();
  Frame(50);
  EXPECT_TRUE(Has(Log(), "Client 0 connected to server ("));
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_MEMBER_CONNECTED_EVENT});
  s_sent.clear();
  DSGame_SetSlotResults(0, 25, 3);
  DS_GameEnded("timelimit");
  EXPECT_EQ(DS_GetState(), DSLStateGameEnding);
  ASSERT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_GAME_ENDED_EVENT});
  EXPECT_TRUE(s_sent[0].tracked);  // the lobby host's console: with results, tracked
  Reply r(s_sent[0]);
  EXPECT_EQ(Msg_ReadByte(&r.msg), 1);
  EXPECT_EQ(Msg_ReadByte(&r.msg), 0);
  EXPECT_EQ(Msg_ReadLong(&r.msg), 25);
  EXPECT_EQ(Msg_ReadShort(&r.msg), 3);
  // The real send path was replaced, so the tracker is free at once: the host goes back.
  Frame(50);
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  EXPECT_EQ(DS_GamesSinceAcquisition(), 1);
  EXPECT_FALSE(DSGame_IsSlotRegistered(0));
}

TEST_F(LobbyHostTest, ReleaseAndLostHeartbeatResetTheHost) {
  Acquire();
  Deliver(kOther, LOBBY_RELEASE_SERVER_REQUEST);
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  Deliver(kHost, LOBBY_RELEASE_SERVER_REQUEST);
  std::string log = Log();
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession);
  EXPECT_TRUE(Has(log, "Resetting server due to 'release request'\n")) << log;
  EXPECT_TRUE(Has(log, "Creating session in ")) << log;
  EXPECT_EQ(DS_Host()->lobbyHost.kind, 0);
  EXPECT_TRUE(s_sent.empty());  // the lobby host asked: no release event

  DS_StartServerSession();
  Acquire();
  Frame(24999);
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  Frame(1);
  log = Log();
  EXPECT_TRUE(Has(log, "disconnected: 'heartbeat lost'\n")) << log;
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession);
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
}

// An error that ends the map (or its spawn) during a game gives the lobby its server back at
// once; outside a game it changes nothing.
TEST_F(LobbyHostTest, AnErrorThatEndsTheMapDuringAGameResetsTheHost) {
  DS_OnServerError();
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  EXPECT_FALSE(Has(Log(), "Resetting server"));
  const uint32_t challenge = Acquire();
  DS_OnServerError();
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}});
  Frame(201);
  ASSERT_EQ(DS_GetState(), DSLStateWaitingForConnect);
  s_sent.clear();
  Log();
  DS_OnServerError();
  std::string log = Log();
  EXPECT_TRUE(Has(log, "Resetting server due to 'server error'\n")) << log;
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession) << log;
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
  // The map is gone already: no end request is left to end it a second time.
  EXPECT_FALSE(SV_IsEndRequestPending());
  EXPECT_EQ(DSGame_GetSlotState(0), DSPlayerSlotState_Unregistered);
}

TEST_F(LobbyHostTest, FirstSnapshotsComeOnlyFromTheLobbyHostInGame) {
  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  Deliver(kHost, LOBBY_FIRST_SNAPSHOT_EVENT, [](NetMsg* m) { Msg_WriteByte(m, 0); });
  EXPECT_TRUE(Has(Log(), "when 'not in-game'\n"));
  StartGame("mp_test", {{0, 100}, {1, 101}, {2, 102}});
  for (int32_t slot = 0; slot < 3; ++slot) DSGame_PlayerConnected(slot);
  Deliver(kOther, LOBBY_FIRST_SNAPSHOT_EVENT, [](NetMsg* m) { Msg_WriteByte(m, 0); });
  EXPECT_FALSE(DSGame_HasFirstSnapshot(0));
  Deliver(kHost, LOBBY_FIRST_SNAPSHOT_EVENT, [](NetMsg* m) {
    Msg_WriteByte(m, 1);
    Msg_WriteByte(m, 0);
    Msg_WriteByte(m, 2);  // only two are read
  });
  EXPECT_TRUE(DSGame_HasFirstSnapshot(0));
  EXPECT_TRUE(DSGame_HasFirstSnapshot(1));
  EXPECT_FALSE(DSGame_HasFirstSnapshot(2));
}

TEST_F(LobbyHostTest, MemberLeftNamesItsReasonAndChecksTheSlot) {
  uint32_t challenge = Acquire();
  s_connected[2] = true;
  Intro(kMember, challenge, {{4, 44}});
  struct Case {
    int32_t slot;
    int32_t reason;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {18, 0, "gone", "Invalid message format - invalid player index 18"},
      {4, 6, "gone", "Player remove due to '' (gone)\n"},
      {4, 4, "gone", "Player remove due to 'P2PAuth' (gone)\n"},
      // The lobby's text is shown with its control characters escaped: it forges no line.
      {4, 4, "g\n[00:00:00.000 info]: FORGED\x1b[J",
       "Player remove due to 'P2PAuth' (g\\x0a[00:00:00.000 info]: FORGED\\x1b[J)\n"},
  };
  for (const Case& c : cases) {
    Log();
    Deliver(kHost, LOBBY_MEMBER_LEFT_EVENT, [&](NetMsg* m) {
      Msg_WriteByte(m, c.slot);
      Msg_WriteBits(m, c.reason, 3);
      Msg_WriteString(m, c.text);
    });
    const std::string log = Log();
    EXPECT_TRUE(Has(log, c.line)) << c.line << "\n" << log;
    EXPECT_FALSE(Has(log, "\n[00:00:00.000 info]: FORGED")) << log;
  }
  EXPECT_EQ(DS_Host()->members[4].kind, 0);
}

TEST_F(LobbyHostTest, TheSessionCreateDelayStaysWithinItsBoundsEitherWayRound) {
  struct Case {
    int32_t min, max;
  };
  for (const Case& c : {Case{1000, 2000}, Case{2000, 1000}, Case{7, 7}, Case{0, 2147483647}}) {
    for (int32_t i = 0; i < 20; ++i) {
      int32_t d = DS_DrawSessionCreateDelay(c.min, c.max);
      EXPECT_GE(d, std::min(c.min, c.max));
      EXPECT_LE(d, std::max(c.min, c.max));
    }
  }
}

// The session is created once the back end is ready, withdrawn from searches on acquisition
// and deleted on release, and the next one is created after the random delay, once the old
// one's tasks are over.
TEST_F(LobbyHostTest, TheSessionFollowsTheHostsCycle) {
  DS_Startup();
  Frame(1);
  EXPECT_EQ(DS_GetState(), DSLStateInited);
  EXPECT_TRUE(s_sessionSteps.empty());
  s_onlineReady = true;
  DefineInt("sv_privateClients", 4);
  Frame(1);
  DefineInt("sv_privateClients", 0);
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  EXPECT_EQ(s_sessionSteps, std::vector<std::string>{"create 47 4 14"});

  s_sessionSteps.clear();
  Acquire();
  EXPECT_EQ(s_sessionSteps, std::vector<std::string>{"withdraw"});
  Deliver(kHost, LOBBY_RELEASE_SERVER_REQUEST);
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession);
  int32_t delay = DS_Host()->sessionCreateDelay;
  Frame(delay);
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession);
  Frame(1);
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  EXPECT_EQ(s_sessionSteps, (std::vector<std::string>{"withdraw", "delete", "wait", "create 47 0 18"}));
}

TEST_F(LobbyHostTest, SetDcidAcceptsOnlyItsRangeAndOnlyWhileAdvertised) {
  struct Case {
    const char* argument;
    bool accepted;
  };
  const Case cases[] = {{"-1", true}, {"65535", true}, {"65536", false}, {"-2", false},
                        {"12x", false}, {"", false}, {"655335", false}};
  for (const Case& c : cases) {
    DS_StartServerSession();
    DS_SetDcidCommand(c.argument);
    EXPECT_EQ(DS_GetState(), c.accepted ? DSLStateInited : DSLStateSessionCreated) << c.argument;
  }
  DS_StartServerSession();
  Acquire();
  DS_SetDcidCommand("5");
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  DS_SetParklistCommand("9015");
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
}

// The test lobby host's coder is written from the message formats alone: the host and it must
// agree on every field, bit fields after whole bytes included.
TEST_F(LobbyHostTest, TheTestLobbyHostAndTheHostAgreeOnTheFormats) {
  EXPECT_TRUE(DeliverBytes(kHost, LobbyHost::AcquireRequest(7, 1234, 55, 999, 3)));
  ASSERT_EQ(DS_GetState(), DSLStateAcquired);
  EXPECT_EQ(DS_Host()->migration.migrationIndex, 3);
  ASSERT_EQ(s_sent.size(), 1u);
  LobbyHost::AcquireResponse response{};
  ASSERT_TRUE(LobbyHost::ReadAcquireResponse(s_sent[0].bytes, &response));
  EXPECT_FALSE(response.refused);
  ASSERT_TRUE(response.hasChallenge);
  EXPECT_EQ(response.challenge, DS_Host()->challenge);
  s_connected[1] = true;
  s_sent.clear();

  DeliverBytes(kHost, LobbyHost::IntroRequest(response.challenge, {{0, 100}}));
  LobbyHost::Member a{0, 1, 100, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 6000, 100, 15};
  LobbyHost::Member b{9, 2, 0xFEDCBA9876543210ULL, 0, 1, {}, 1, 2, 3};
  DeliverBytes(kHost, LobbyHost::StartGameRequest(3, 1, 0, "mp_test", {a, b}));
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  EXPECT_EQ(DSGame_GetSlotXuid(9), 0xFEDCBA9876543210ULL);
  EXPECT_EQ(DSGame_GetSlotTeam(9), 2);
  EXPECT_EQ(DSGame_GetSlot(0)->customisation[0], 6000);
  EXPECT_EQ(DSGame_GetSlot(0)->customisation[2], 15);
  EXPECT_EQ(DSGame_GetSlot(9)->natType, 1);

  s_sent.clear();
  DeliverBytes(kMember, LobbyHost::IntroRequest(response.challenge, {{9, 0xFEDCBA9876543210ULL}}));
  ASSERT_FALSE(s_sent.empty());
  std::vector<std::pair<int32_t, int32_t>> statuses;
  ASSERT_TRUE(LobbyHost::ReadIntroResponse(s_sent.back().bytes, &statuses));
  EXPECT_EQ(statuses, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));  // slot 9's peer is not connected

  DSGame_PlayerConnected(0);
  Frame(201);
  Frame(1);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarted);
  DSGame_SetSlotResults(0, -5, 7);
  s_sent.clear();
  DS_GameEnded("");
  ASSERT_EQ(s_sent.size(), 1u);
  std::vector<LobbyHost::Result> results;
  ASSERT_TRUE(LobbyHost::ReadGameEnded(s_sent[0].bytes, &results));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].slot, 0);
  EXPECT_EQ(results[0].score, -5);
  EXPECT_EQ(results[0].deaths, 7);
  EXPECT_EQ(results[1].slot, 9);

  DeliverBytes(kHost, LobbyHost::Release());
  EXPECT_TRUE(Has(Log(), "Resetting server due to 'release request'\n"));
}

// ---- lobby-host migration ----

void MigrationStarted(NetMsg* m, int32_t index) { Msg_WriteBits(m, index, 2); }
void MigrationEnded(NetMsg* m, int32_t index, uint32_t challenge, int32_t slot) {
  Msg_WriteBits(m, index, 2);
  Msg_WriteLong(m, static_cast<int32_t>(challenge));
  Msg_WriteByte(m, slot);
}

class LobbyMigrationTest : public LobbyHostTest {
 protected:
  void SetUp() override {
    LobbyHostTest::SetUp();
    // The voice masks live in the server's online session: an active one takes members.
    SessionData* session = Session_GetGameSession();
    session->active = 1;
    session->publicSlots = 18;
    session->privateSlots = 0;
  }
  void TearDown() override {
    SessionData* session = Session_GetGameSession();
    std::memset(session->members, 0, sizeof(session->members));
    session->active = 0;
    LobbyHostTest::TearDown();
  }

  // Acquired by kHost (index 2) with the lobby host's console in slot 0 and a member in slot 4.
  uint32_t AcquireWithMembers() {
    uint32_t challenge = Acquire();
    s_connected[2] = s_connected[3] = true;
    Intro(kHost, challenge, {{0, 100}});
    Intro(kMember, challenge, {{4, 400}});
    s_sent.clear();
    Log();
    return challenge;
  }
  void Started(const NetAddress& from, int32_t index) {
    Deliver(from, LOBBY_MIGRATION_STARTED_EVENT, [&](NetMsg* m) { MigrationStarted(m, index); });
  }
  void Ended(const NetAddress& from, int32_t index, uint32_t challenge, int32_t slot) {
    Deliver(from, LOBBY_MIGRATION_ENDED_EVENT, [&](NetMsg* m) { MigrationEnded(m, index, challenge, slot); });
  }
  static uint32_t VoiceMask(int32_t slot) { return Session_GetGameSession()->members[slot].memberMask; }
  int32_t CountSent(int32_t id) const {
    int32_t n = 0;
    for (const Sent& s : s_sent) n += s.Id() == id ? 1 : 0;
    return n;
  }
};

TEST_F(LobbyMigrationTest, ALobbyMigrationIsFollowedAndTheNewLobbyHostTakesOver) {
  uint32_t challenge = AcquireWithMembers();
  Started(kHost, 2);
  std::string log = Log();
  EXPECT_TRUE(DSM_IsMigrating()) << log;
  EXPECT_FALSE(DSM_IsInGameMigration());
  EXPECT_TRUE(Has(log, "Starting lobby host migration\n")) << log;
  EXPECT_TRUE(s_sent.empty());  // the members hear of a lobby migration from the lobby

  // While it runs, the old lobby host's keep-alives and game starts are refused.
  Deliver(kHost, LOBBY_HOST_KEEP_ALIVE);
  EXPECT_TRUE(Has(Log(), "when 'migrating (allowing only migration end message)'\n"));
  EXPECT_TRUE(s_sent.empty());
  StartGame("mp_test", {{0, 100}, {4, 400}});
  EXPECT_TRUE(Has(Log(), "when 'migrating host'\n"));
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);

  Frame(1000);
  Ended(kMember, 2, challenge, 4);
  log = Log();
  EXPECT_FALSE(DSM_IsMigrating()) << log;
  EXPECT_TRUE(Has(log, "Migrated host from client -1 to 4\n")) << log;
  EXPECT_FALSE(Has(log, "Starting lobby host migration")) << log;
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kMember));
  EXPECT_EQ(DSGame_GetHostClientNum(), 4);
  EXPECT_EQ(DSM_GetMigrationIndex(), 3);
  EXPECT_EQ(DS_Host()->lastLobbyHostContact, s_now);
  EXPECT_TRUE(s_sent.empty());  // a migration that was running ends without a release

  // The new lobby host is answered, the old one no longer is.
  Deliver(kMember, LOBBY_HOST_KEEP_ALIVE);
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_KEEP_ALIVE_RESPONSE});
  s_sent.clear();
  Deliver(kHost, LOBBY_HOST_KEEP_ALIVE);
  EXPECT_TRUE(Has(Log(), "Received 'host keep-alive' from invalid lobby host address"));
  EXPECT_TRUE(s_sent.empty());

  // The index wraps: after 3 the lobby's next migration carries 0.
  Started(kMember, 3);
  Ended(kHost, 3, challenge, 0);
  EXPECT_TRUE(Has(Log(), "Migrated host from client 4 to 0\n"));
  EXPECT_EQ(DSM_GetMigrationIndex(), 0);
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kHost));
  Started(kHost, 3);
  EXPECT_TRUE(Has(Log(), "when 'migration index 3 did not match expected 0'\n"));
  EXPECT_FALSE(DSM_IsMigrating());
}

TEST_F(LobbyMigrationTest, AnEndWithoutAStartReleasesTheOldLobbyHostAndMigratesInOneStep) {
  uint32_t challenge = AcquireWithMembers();
  Ended(kMember, 2, challenge, 4);
  std::string log = Log();
  size_t start = log.find("Starting lobby host migration\n");
  size_t migrated = log.find("Migrated host from client -1 to 4\n");
  ASSERT_NE(start, std::string::npos) << log;
  ASSERT_NE(migrated, std::string::npos) << log;
  EXPECT_LT(start, migrated);
  ASSERT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
  EXPECT_TRUE(NET_AddressesEqual(&s_sent[0].to, &kHost));
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kMember));
  EXPECT_FALSE(DSM_IsMigrating());
  // No game runs: no voice mask was touched.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) EXPECT_EQ(VoiceMask(slot), 0u) << slot;
}

TEST_F(LobbyMigrationTest, MigrationEndsFromTheWrongSenderOrWithWrongFieldsAreRefused) {
  uint32_t challenge = AcquireWithMembers();
  Started(kHost, 2);
  Log();
  struct Case {
    NetAddress from;
    int32_t index;
    uint32_t challenge;
    int32_t slot;
    const char* warning;
    bool released;  // the sender is told this server is not its own
  };
  const Case cases[] = {
      {kMember, 1, challenge, 4, "when 'migration index 1 did not match expected 2'\n", false},
      {kMember, 2, challenge ^ 0x10, 4, "Invalid challenge (", false},
      {kOther, 2, challenge, 4, "Received 'migration ended event' from disallowed client address", true},
      {kPlain, 2, challenge, 4, "when 'not an online peer'\n", false},
      {kMember, 2, challenge, 18, "when 'invalid host index'\n", false},
      // A member cannot name another member's slot, nor a slot nobody was introduced to.
      {kMember, 2, challenge, 0, "when 'new host is not the sender'\n", false},
      {kMember, 2, challenge, 7, "when 'new host is not the sender'\n", false},
  };
  for (const Case& c : cases) {
    s_sent.clear();
    Ended(c.from, c.index, c.challenge, c.slot);
    std::string log = Log();
    EXPECT_TRUE(Has(log, c.warning)) << c.warning << "\n" << log;
    EXPECT_FALSE(Has(log, "Migrated host")) << c.warning;
    EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kHost)) << c.warning;
    EXPECT_TRUE(DSM_IsMigrating()) << c.warning;
    EXPECT_EQ(DSM_GetMigrationIndex(), 2) << c.warning;
    EXPECT_EQ(DSGame_GetHostClientNum(), -1) << c.warning;
    if (c.released) {
      ASSERT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT}) << c.warning;
      EXPECT_TRUE(NET_AddressesEqual(&s_sent[0].to, &c.from));
    } else {
      EXPECT_TRUE(s_sent.empty()) << c.warning;
    }
  }
  // A truncated end names no slot.
  Deliver(kMember, LOBBY_MIGRATION_ENDED_EVENT, [&](NetMsg* m) {
    Msg_WriteBits(m, 2, 2);
    Msg_WriteLong(m, static_cast<int32_t>(challenge));
  });
  EXPECT_TRUE(Has(Log(), "when 'invalid host index'\n"));
  EXPECT_TRUE(DSM_IsMigrating());
}

TEST_F(LobbyMigrationTest, MigrationStartsAreTakenOnlyFromTheLobbyHostInTheLobby) {
  Started(kHost, 0);
  EXPECT_TRUE(Has(Log(), "Received 'migration started event' from '10.0.0.1:3074 (0)' when 'not acquired'\n"));
  Ended(kHost, 0, 0, 0);
  EXPECT_TRUE(Has(Log(), "Received 'migration ended event' from '10.0.0.1:3074 (0)' when 'not acquired'\n"));

  // Acquired with nobody introduced: nobody is left to take over.
  Acquire();
  Started(kHost, 2);
  EXPECT_TRUE(Has(Log(), "when 'no remaining clients present'\n"));
  EXPECT_FALSE(DSM_IsMigrating());

  uint32_t challenge = DS_Host()->challenge;
  s_connected[2] = true;
  Intro(kHost, challenge, {{0, 100}});
  Intro(kMember, challenge, {{4, 400}});
  struct Case {
    NetAddress from;
    int32_t index;
    const char* warning;
  };
  const Case cases[] = {
      {kMember, 2, "Received 'migration started event' from invalid lobby host address"},
      {kPlain, 2, "when 'not an online peer'\n"},
      {kHost, 1, "when 'migration index 1 did not match expected 2'\n"},
  };
  for (const Case& c : cases) {
    Log();
    Started(c.from, c.index);
    EXPECT_TRUE(Has(Log(), c.warning)) << c.warning;
    EXPECT_FALSE(DSM_IsMigrating()) << c.warning;
  }
  Started(kHost, 2);
  ASSERT_TRUE(DSM_IsMigrating());
  Log();
  Started(kHost, 2);
  EXPECT_TRUE(Has(Log(), "when 'already migrating'\n"));

  // A lobby migration that does not end within 25 s resets the host.
  Frame(24999);
  EXPECT_EQ(DS_GetState(), DSLStateAcquired);
  Frame(1);
  EXPECT_TRUE(Has(Log(), "Resetting server due to 'migration timeout'\n"));
  EXPECT_EQ(DS_GetState(), DSLStateCreatingSession);
  EXPECT_FALSE(DSM_IsMigrating());
}

TEST_F(LobbyMigrationTest, AMigrationStartDuringAGameIsRefused) {
  uint32_t challenge = AcquireWithMembers();
  (void)challenge;
  StartGame("mp_test", {{0, 100}, {4, 400}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting);
  Log();
  Started(kHost, 2);
  EXPECT_TRUE(Has(Log(), "when 'game started'\n"));
  EXPECT_FALSE(DSM_IsMigrating());
}

// In a game the lobby host's console leaves; the member in slot 4 becomes lobby host, hears
// everybody, and the old host's peer is cut from the voice of those not linked to the new host.
TEST_F(LobbyMigrationTest, AnInGameMigrationTellsTheMembersAndRelinksTheVoiceMasks) {
  uint32_t challenge = AcquireWithMembers();
  Intro(kHostConsole2, challenge, {{1, 101}});
  Intro(kOther, challenge, {{5, 500}});
  StartGame("mp_test", {{0, 100}, {1, 101}, {4, 400}, {5, 500}});
  ASSERT_EQ(DS_GetState(), DSLStateGameStarting) << Log();
  // As the session registered them: the host hears all, the others the host's peer and their own.
  EXPECT_EQ(VoiceMask(0), 0x3FFFFu);
  EXPECT_EQ(VoiceMask(1), 0x3u);
  EXPECT_EQ(VoiceMask(4), 0x13u);
  EXPECT_EQ(VoiceMask(5), 0x23u);
  Frame(201);
  for (int32_t slot : {0, 1, 4, 5}) DSGame_PlayerConnected(slot);
  DSGame_PlayerJoined(5);
  Frame(50);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarted);
  Frame(50);

  // A member that is only connected cannot take over a running game.
  s_sent.clear();
  Log();
  Ended(kMember, 2, challenge, 4);
  EXPECT_TRUE(Has(Log(), "when 'new host is not in game'\n"));
  EXPECT_EQ(DSGame_GetHostClientNum(), 0);
  EXPECT_TRUE(s_sent.empty());

  DSGame_PlayerJoined(4);
  DSGame_PlayerDisconnected(0);
  s_sent.clear();
  Ended(kMember, 2, challenge, 4);
  std::string log = Log();
  EXPECT_TRUE(Has(log, "Starting in-game host migration\n")) << log;
  EXPECT_TRUE(Has(log, "Migrated host from client 0 to 4\n")) << log;
  EXPECT_FALSE(DSM_IsMigrating());
  EXPECT_EQ(DSM_GetMigrationIndex(), 3);
  EXPECT_EQ(DSGame_GetHostClientNum(), 4);
  // The old lobby host is released, then every registered member with a connected address
  // hears of the start and the end.
  ASSERT_FALSE(s_sent.empty());
  EXPECT_EQ(s_sent[0].Id(), LOBBY_SERVER_RELEASED_EVENT);
  EXPECT_TRUE(NET_AddressesEqual(&s_sent[0].to, &kHost));
  EXPECT_EQ(CountSent(LOBBY_MIGRATION_STARTED_EVENT), 4);
  EXPECT_EQ(CountSent(LOBBY_MIGRATION_ENDED_EVENT), 4);
  size_t lastStart = 0, firstEnd = s_sent.size();
  for (size_t i = 0; i < s_sent.size(); ++i) {
    if (s_sent[i].Id() == LOBBY_MIGRATION_STARTED_EVENT) lastStart = i;
    if (s_sent[i].Id() == LOBBY_MIGRATION_ENDED_EVENT && firstEnd == s_sent.size()) firstEnd = i;
  }
  EXPECT_LT(lastStart, firstEnd);
  EXPECT_EQ(s_sent.back().bytes.size(), 7u);  // the end carries no fields outward
  // The new host hears everybody; everybody present hears the new host; the old host's
  // peer (slots 0 and 1) is cut from slot 5, which is not linked to the new host.
  EXPECT_EQ(VoiceMask(4), 0x3FFFFu);
  EXPECT_EQ(VoiceMask(5), 0x30u);
  EXPECT_EQ(VoiceMask(1), 0x10u);
  EXPECT_EQ(VoiceMask(0), 0x3FFFFu);  // gone: left as it was
}

// A member of the lobby host's own peer takes over: it is linked to the host, so it keeps
// hearing the old host's peer.
TEST_F(LobbyMigrationTest, TheNewHostsOwnPeerStaysLinkedWhenTheOldHostIsUnlinked) {
  uint32_t challenge = AcquireWithMembers();
  Intro(kOther, challenge, {{5, 500}, {6, 600}});
  StartGame("mp_test", {{0, 100}, {4, 400}, {5, 500}, {6, 600}});
  Frame(201);
  for (int32_t slot : {0, 4, 5, 6}) DSGame_PlayerConnected(slot);
  for (int32_t slot : {4, 5, 6}) DSGame_PlayerJoined(slot);
  Frame(50);
  Frame(50);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarted);
  Ended(kOther, 2, challenge, 5);
  EXPECT_TRUE(Has(Log(), "Migrated host from client 0 to 5\n"));
  // Slot 6 shares the new host's address: it hears everybody too and keeps the old host.
  EXPECT_EQ(VoiceMask(5), 0x3FFFFu);
  EXPECT_EQ(VoiceMask(6), 0x3FFFFu);
  // Slot 4 is not linked to the new host: the old host (slot 0, still connected, not in
  // game) is cut from it, and it now hears the new host's peer.
  EXPECT_EQ(VoiceMask(4), 0x70u);
}

TEST_F(LobbyMigrationTest, TheTestLobbyHostsMigrationMessagesAreRead) {
  uint32_t challenge = AcquireWithMembers();
  DeliverBytes(kHost, LobbyHost::MigrationStarted(2));
  EXPECT_TRUE(DSM_IsMigrating()) << Log();
  DeliverBytes(kMember, LobbyHost::MigrationEnded(2, challenge, 4));
  EXPECT_TRUE(Has(Log(), "Migrated host from client -1 to 4\n"));
  EXPECT_TRUE(NET_AddressesEqual(&DS_Host()->lobbyHost, &kMember));
}

// ---- server migration of a shutdown ----

TEST_F(LobbyMigrationTest, AShutdownInGameWaitsOutTheServersMigration) {
  AcquireWithMembers();
  StartGame("mp_test", {{0, 100}, {4, 400}});
  Frame(201);
  DSGame_PlayerConnected(0);
  Frame(50);
  ASSERT_EQ(DS_GetState(), DSLStateGameStarted);
  Cmd_ResetBuffer();
  DS_Shutdown();
  ASSERT_EQ(DS_GetState(), DSLStateMigratingServer);
  EXPECT_EQ(DSM_GetPhase(), 1);
  EXPECT_GT(Cmd_GetBufferLength(0), 0);
  Cmd_ResetBuffer();
  // The server's migration starts a few frames later and runs for a long while.
  EXPECT_NO_THROW(Frame(50));
  EXPECT_NO_THROW(Frame(50));
  s_serverMigrating = true;
  EXPECT_NO_THROW(Frame(50));
  EXPECT_EQ(DSM_GetPhase(), 2);
  for (int32_t i = 0; i < 100; ++i) ASSERT_NO_THROW(Frame(50)) << i;
  EXPECT_EQ(DS_GetState(), DSLStateMigratingServer);
  s_serverMigrating = false;
  s_sent.clear();
  Log();
  EXPECT_THROW(Frame(50), QuitCalled);
  EXPECT_TRUE(Has(Log(), "Resetting server due to 'shutdown'\n"));
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
}

TEST_F(LobbyMigrationTest, TheGameEndOfTheServersMigrationCompletesTheShutdown) {
  AcquireWithMembers();
  StartGame("mp_test", {{0, 100}, {4, 400}});
  DS_Shutdown();
  Cmd_ResetBuffer();
  s_serverMigrating = true;
  EXPECT_NO_THROW(Frame(50));
  ASSERT_EQ(DSM_GetPhase(), 2);
  // The server reports the end of its migration as a game end, still migrating.
  s_sent.clear();
  DS_GameEnded("");
  EXPECT_EQ(DSM_GetPhase(), 3);
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
  EXPECT_EQ(DS_Host()->lobbyHost.kind, 0);
  EXPECT_THROW(Frame(50), QuitCalled);
}

// A release while the game is migrated away resets the host, which clears the phase: the
// shutdown must still complete.
TEST_F(LobbyMigrationTest, AReleaseDuringTheServersMigrationDoesNotStallTheShutdown) {
  AcquireWithMembers();
  StartGame("mp_test", {{0, 100}, {4, 400}});
  DS_Shutdown();
  Cmd_ResetBuffer();
  s_serverMigrating = true;
  EXPECT_NO_THROW(Frame(50));
  Deliver(kHost, LOBBY_RELEASE_SERVER_REQUEST);
  EXPECT_TRUE(Has(Log(), "Resetting server due to 'release request'\n"));
  EXPECT_EQ(DS_GetState(), DSLStateMigratingServer);
  EXPECT_THROW(Frame(50), QuitCalled);
}

// ---- shutdown policy ----

TEST_F(LobbyHostTest, AShutdownRequestWhileIdleQuitsInTheSameFrame) {
  DS_OnLiveError("service gone");
  DS_OnLiveError("service gone again");
  std::string log = Log();
  EXPECT_TRUE(Has(log, "OnLiveError: service gone again\n")) << log;
  EXPECT_EQ(log.find("Shutdown requested at"), log.rfind("Shutdown requested at")) << log;
  EXPECT_THROW(Frame(1), QuitCalled);
  EXPECT_TRUE(Has(Log(), "Shutdown requested, we're idle, we're outta here\n"));
}

TEST_F(LobbyHostTest, TheMarkerFileIsSeenWhileIdle) {
  Frame(6000);  // a look without the marker
  std::FILE* f = std::fopen(MarkerPath().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_NO_THROW(Frame(4000));  // the next look is due only after 5 s
  EXPECT_THROW(Frame(1001), QuitCalled);
  EXPECT_TRUE(Has(Log(), "Shutdown requested at "));
  EXPECT_TRUE(DS_ShutdownMarkerExists());
}

TEST_F(LobbyHostTest, TheLobbyIsLeftAtAQuietMomentThenTheProcessEnds) {
  struct Case {
    int32_t games;
    int32_t inLobby;  // ms in the lobby at the check
    bool leaves;
  };
  const Case cases[] = {{0, 6000, false}, {0, 120000, false}, {0, 120001, true},
                        {1, 5000, false}, {1, 5001, true},    {1, 19999, true},
                        {1, 20000, false}};
  for (const Case& c : cases) {
    DS_ResetShutdownForTest();
    DS_Startup();
    DS_StartServerSession();
    Acquire();
    if (c.games > 0) DS_ReturnToLobby();
    DS_Host()->lastLobbyHostContact = s_now + 1000000;  // no heartbeat loss here
    DS_RequestShutdown();
    s_now = DS_Host()->stateEntryTime + c.inLobby;
    DS_CheckShutdownPolicy();
    EXPECT_EQ(DS_GetState() == DSLStateTimedShutdown, c.leaves) << c.games << " " << c.inLobby;
    if (!c.leaves) continue;
    EXPECT_TRUE(Has(Log(), "Shutdown requested, we're in the lobby, let's bail\n"));
    EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
    EXPECT_NO_THROW(Frame(5000));
    EXPECT_THROW(Frame(1), QuitCalled);
    EXPECT_TRUE(Has(Log(), "Terminating due to DSLStateTimedShutdown\n"));
  }
}

TEST_F(LobbyHostTest, TheEmergencyTimeOutEndsAWaitInGameAndTheUptimeLimitRequests) {
  Acquire();
  StartGame("mp_test", {});
  Dvar_SetIntByName("ds_clean_exit_msec", s_now + 10);
  EXPECT_NO_THROW(Frame(10));
  EXPECT_TRUE(DS_IsShutdownRequested());
  Dvar_SetIntByName("ds_clean_exit_msec", 1974683647);
  // Nobody connects, and the connect window outlasts the wait: the game is still starting.
  Dvar_SetIntByName("sv_connectTimeout", 100000);
  EXPECT_NO_THROW(Frame(1800000));
  EXPECT_EQ(DS_GetState(), DSLStateWaitingForConnect);
  EXPECT_THROW(Frame(1), QuitCalled);
  Dvar_SetIntByName("sv_connectTimeout", 120);
  EXPECT_TRUE(Has(Log(), "Shutdown requested, emergency time has expired. Sorry!\n"));
}

TEST_F(LobbyHostTest, DsShutdownQuitsOutsideAGameAndMigratesOneAwayFirst) {
  // In the lobby: released at once.
  Acquire();
  EXPECT_THROW(DS_Shutdown(), QuitCalled);
  EXPECT_TRUE(Has(Log(), "Resetting server due to 'shutdown'\n"));
  EXPECT_EQ(SentIds(), std::vector<int32_t>{LOBBY_SERVER_RELEASED_EVENT});
  EXPECT_EQ(DS_GetState(), DSLStateNone);  // the record is cleared before quitting
  EXPECT_NO_THROW(DS_Shutdown());           // a started shutdown ignores the command

  // In a game: the game is migrated away first, then the shutdown completes.
  DS_ResetShutdownForTest();
  DS_Startup();
  DS_StartServerSession();
  Acquire();
  StartGame("mp_test", {});
  Cmd_ResetBuffer();
  EXPECT_NO_THROW(DS_Shutdown());
  EXPECT_EQ(DS_GetState(), DSLStateMigratingServer);
  // The server is asked to migrate; its migration never starts here, so the request is
  // given up in the 11th frame and the shutdown completes.
  EXPECT_GT(Cmd_GetBufferLength(0), 0);
  Cmd_ResetBuffer();
  for (int32_t i = 0; i < 10; ++i) EXPECT_NO_THROW(Frame(50)) << i;
  EXPECT_THROW(Frame(50), QuitCalled);
}

TEST_F(LobbyHostTest, UnexpectedGameEndsAreLogged) {
  DS_Startup();
  DS_GameEnded("x");
  EXPECT_TRUE(Has(Log(), "Received game ended event in unexpected state 1"));
}

// The lobby chooses a game's bots by its playlist entry: the entry's rule texts set the bot
// defaults, and the game's match rules follow them even though the rules record was built
// before the start (from the defaults the server had then).
struct BotRulesCase {
  const char* name;
  int32_t entry;              // of playlist number 3 below
  const char* serverDefault;  // bot_AutoConnectDefault before the start
  int32_t connect, difficulty, teamSize;
};

class BotRulesTest : public LobbyHostTest, public ::testing::WithParamInterface<BotRulesCase> {
 protected:
  void TearDown() override {
    // The tests after these start from the server's bot defaults again.
    Dvar_SetStringByName("bot_AutoConnectDefault", "off");
    Dvar_SetStringByName("bot_DifficultyDefault", "regular");
    MatchRules_ResetForTest();
    LobbyHostTest::TearDown();
  }
};

TEST_P(BotRulesTest, TheEntrysRulesGiveTheGamesBotSettings) {
  const BotRulesCase& c = GetParam();
  static const char* const kConnect[] = {"off", "fill_open", nullptr};
  static const char* const kDifficulty[] = {"recruit", "regular", "hardened", "veteran", "default", nullptr};
  if (!Dvar_Find("bot_AutoConnectDefault")) Dvar_DefineEnum("bot_AutoConnectDefault", kConnect, 0, 0, "test");
  if (!Dvar_Find("bot_DifficultyDefault")) Dvar_DefineEnum("bot_DifficultyDefault", kDifficulty, 1, 0, "test");
  Dvar_SetStringByName("bot_AutoConnectDefault", c.serverDefault);
  Dvar_SetStringByName("bot_DifficultyDefault", "regular");
  Playlist_ParseFile(
      "gametype war\nscript war\nname english War\n"
      "gametype bots\nscript dm\nname english Bots\n"
      "rule bot_AutoConnectDefault fill_open\nrule bot_DifficultyDefault hardened\n"
      "gametype nobots\nscript dm\nname english Alone\nset bot_AutoConnectDefault off\n"
      "playlist 0\nmp_test,war,1\nplaylist 1\nmp_test,war,1\nplaylist 2\nmp_test,war,1\n"
      "playlist 3\nmp_test,bots,1\nmp_test,nobots,1\nmp_test,war,1\n");
  // The record exists before the game starts, built from the server's defaults.
  MatchRules_ResetForTest();
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_NE(rules, nullptr);
  ASSERT_EQ(rules->botConnectType, std::strcmp(c.serverDefault, "off") == 0 ? 0 : 1);

  uint32_t challenge = Acquire();
  Intro(kHost, challenge, {{0, 100}});
  StartGame("mp_test", {{0, 100}}, c.entry);
  Frame(201);
  ASSERT_EQ(DS_GetState(), DSLStateWaitingForConnect) << Log();
  EXPECT_EQ(MatchRules_GetCurrent(), rules);
  EXPECT_EQ(rules->botConnectType, c.connect);
  EXPECT_EQ(rules->botDifficulty[0], c.difficulty);
  EXPECT_EQ(rules->botDifficulty[1], c.difficulty);
  EXPECT_EQ(rules->botTeamSize[0], c.teamSize);
  EXPECT_EQ(rules->botTeamSize[1], c.teamSize);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BotRulesTest,
    ::testing::Values(BotRulesCase{"RulesFillTheOpenSlots", 0, "off", 1, 2, 9},
                      BotRulesCase{"RulesTurnTheServersDefaultOff", 1, "fill_open", 0, 1, 0},
                      BotRulesCase{"WithoutBotRulesTheServersDefaultHolds", 2, "fill_open", 1, 1, 9}),
    [](const ::testing::TestParamInfo<BotRulesCase>& info) { return std::string(info.param.name); });

}  // namespace
