// The query port in-process: which requests are answered, the six replies' bytes, the
// access word and its file, ping-echo mode and the performance record.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_perf.h"
#include "dedicated/ds_ping_echo.h"
#include "dedicated/ds_query.h"
#include "dedicated/ds_slots.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "net/net_udp.h"
#include "net_udp_peer/net_test_fixture.h"
#include "platform/process.h"
#include "server/sv_local.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

int32_t s_now = 1000000;
// One flag for each member slot, read by the isConnected callback that SetUp installs.
bool s_connected[DS_MAX_PLAYER_SLOTS];
DSHostEnv s_env;

struct Upload {
  Bytes bytes;
  uint32_t category;
};
std::vector<Upload> s_uploads;

// Stands in for the real upload. It copies the bytes, so a record can still be inspected after the
// caller has reset its statistics or reused its buffer.
bool RecordUpload(const void* data, uint32_t size, uint32_t category) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  s_uploads.push_back({Bytes(p, p + size), category});
  return true;
}

void DefineInt(const char* name, int32_t value) {
  // Defines the dvar only if it does not exist yet, as an earlier test or the code under test may
  // have made it. The set that follows applies in both cases, so the value does not depend on
  // which test ran first.
  if (!Dvar_Find(name)) Dvar_DefineInt(name, value, -100000, 100000, 0, "test");
  Dvar_SetIntByName(name, value);
}
void DefineString(const char* name, const char* value) {
  if (!Dvar_Find(name)) Dvar_DefineString(name, value, 0, "test");
  Dvar_SetStringByName(name, value);
}
void DefineBool(const char* name, bool value) {
  if (!Dvar_Find(name)) Dvar_DefineBool(name, value, 0, "test");
  Dvar_SetBoolByName(name, value);
}

// Builds a request: four 0xFF bytes, one command byte, eight word bytes, then the payload. Without
// a payload that is 13 bytes. A shorter word is filled with zeros and a longer one is cut, so
// "abc" is sent with five zeros after it and "nottheword" as "notthewo".
Bytes Request(int32_t command, const char* word, const Bytes& payload = {}) {
  Bytes r = {0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(command)};
  size_t n = std::strlen(word);
  for (size_t i = 0; i < 8; ++i) r.push_back(i < n ? static_cast<uint8_t>(word[i]) : 0);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// The info and status replies end with a zero byte while the player list does not, hence the flag.
Bytes Text(const std::string& s, bool withZero) {
  Bytes b(s.begin(), s.end());
  if (withZero) b.push_back(0);
  return b;
}

class QueryTest : public NetSocketFixture {
 protected:
  // Exactly eight characters, so it fills the word field with no padding.
  static constexpr const char* kWord = "Secret12";

  void SetUp() override {
    NetSocketFixture::SetUp();
    // Starts from a copy of the real callbacks and replaces two of them. The copy is static, so
    // the pointer handed over below stays valid after SetUp returns.
    s_env = *DS_Env();
    s_env.now = [] { return s_now; };
    // Finds the slot by the address of the member itself, not by comparing contents. A pointer to
    // any other NetAddress, even an equal one, counts as not connected.
    s_env.isConnected = [](const NetAddress* a) {
      for (int32_t i = 0; i < DS_MAX_PLAYER_SLOTS; ++i)
        if (a == &DS_Host()->members[i]) return s_connected[i];
      return false;
    };
    DS_SetHostEnvForTest(&s_env);
    DS_SetPerfUploadForTest(RecordUpload);
    s_uploads.clear();
    std::memset(s_connected, 0, sizeof(s_connected));
    DS_ClearHostState();
    DSGame_ResetRegistry();
    DS_ClearCommandLine();
    std::memset(&svs.clients, 0, sizeof(svs.clients));
    // The two limits differ so that a reply shows which one it was built from.
    DefineInt("sv_maxclients", 18);
    DefineInt("party_maxplayers", 12);
    DefineString("ui_gametype", "dom");
    DefineString("ui_mapname", "mp_stadium");
    DefineString("g_gametype", "dom");
    DefineString("playlistAggrFilename", "playlists_tu7.aggr");
    DefineBool("sv_running", false);
    // Comes after the dvars above are defined, and needs the reset inside Register so that a word
    // from an earlier registration is not kept.
    Register(kWord);
    // Starting an interval prints its start value. The capture only keeps that line out of the
    // test log.
    testing::internal::CaptureStdout();
    DS_StartPerformanceInterval();
    testing::internal::GetCapturedStdout();
    // The sender's address is the peer socket on loopback, so replies to requests that were handed
    // over directly arrive where Receive() reads.
    from_ = {};
    from_.kind = NA_IP;
    from_.ip[0] = 127;
    from_.ip[3] = 1;
    from_.port = NET_PortFromHost(peer.port);
  }
  // Clears the registry, command line, client slots and callbacks, which are global and would
  // otherwise leak into the next test in this process.
  void TearDown() override {
    DS_ResetQueryForTest();
    DS_SetPerfUploadForTest(nullptr);
    DS_ClearHostState();
    DSGame_ResetRegistry();
    DS_ClearCommandLine();
    std::memset(&svs.clients, 0, sizeof(svs.clients));
    DS_SetHostEnvForTest(nullptr);
    NetSocketFixture::TearDown();
  }

  // Makes the given word the one in use. The reset has to come first, because tests call this a
  // second time after SetUp has already registered kWord.
  static void Register(const char* word) {
    DS_ResetQueryForTest();
    DefineString("query_challenge", word);
    DS_RegisterQueryDvars();
  }

  // Hands a request straight to the handler without going through the query socket. True means the
  // request was taken, which is not the same as answered: a request from an address that cannot be
  // replied to is still taken.
  bool Handle(const Bytes& request) {
    return DS_HandleQueryPacket(&from_, request.data(), static_cast<int32_t>(request.size()));
  }

  // The reply the request brought, or empty when it brought none: a ping with a marker
  // follows each request, so the first datagram that arrives tells which case it is.
  Bytes Ask(const Bytes& request, bool* handled = nullptr) {
    bool h = Handle(request);
    if (handled) *handled = h;
    // Changes with each call, so a marker reply left over from an earlier request is not mistaken
    // for the current one.
    static uint8_t marker = 0;
    ++marker;
    EXPECT_TRUE(Handle(Request(QUERY_PING, WordInUse(), {'m', 'k', 'r', marker})));
    Bytes first = Receive();
    Bytes markerReply = {0xFF, 0xFF, 0xFF, 0xFF, 103, 'm', 'k', 'r', marker};
    if (first == markerReply) return {};
    // The marker reply must follow the real one. Reading it here also leaves the socket empty for
    // the next call.
    EXPECT_EQ(Receive(), markerReply);
    return first;
  }
  // Virtual because the marker ping in Ask needs a word the server accepts. A fixture that
  // registers another word has to override this.
  virtual const char* WordInUse() { return kWord; }

  Bytes Receive() {
    uint8_t buffer[9000];
    int32_t n = NetUdpPeer_Receive(&peer, buffer, sizeof(buffer), 2000, nullptr);
    // A timeout or error becomes an empty vector, so a missing reply shows up as a mismatch
    // instead of a negative size.
    return n < 0 ? Bytes() : Bytes(buffer, buffer + n);
  }

  static Bytes Payload(const Bytes& reply, int32_t kind) {
    EXPECT_GE(reply.size(), 5u);
    // EXPECT does not stop the function, so this guard keeps the lines below from reading past the
    // end of a short reply.
    if (reply.size() < 5) return {};
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), Bytes(4, 0xFF));
    EXPECT_EQ(reply[4], kind);
    return Bytes(reply.begin() + 5, reply.end());
  }

  static void ParseCommandLine(const char* text) {
    // The parser is given a writable copy instead of the literal. Text beyond 255 characters would
    // be cut.
    char line[256];
    std::snprintf(line, sizeof(line), "%s", text);
    DS_ParseCommandLine(line);
  }

  // Marks the first n members as connected. The flag is what the replaced callback reports, and
  // the kind makes the slot hold an address.
  void ConnectMembers(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      DS_Host()->members[i].kind = NA_IP;
      s_connected[i] = true;
    }
  }

  NetAddress from_{};
};

TEST_F(QueryTest, OnlyWellFormedRequestsWithTheWordAreAnswered) {
  Bytes info = Request(QUERY_INFO, kWord);
  // One byte less than the smallest full request: the last character of the word is missing.
  Bytes twelve(info.begin(), info.begin() + 12);
  Bytes notOutOfBand = info;
  notOutOfBand[0] = 0xFE;
  struct Case {
    const char* what;
    Bytes request;
    bool handled;
    int32_t replyKind;  // -1: none
  };
  const Case cases[] = {
      {"13 bytes", info, true, 100},
      {"12 bytes", twelve, false, -1},
      {"4 bytes", Bytes(4, 0xFF), false, -1},
      {"empty", Bytes(), false, -1},
      {"not -1 first", notOutOfBand, false, -1},
      {"wrong word", Request(QUERY_INFO, "Secret13"), false, -1},
      {"word in other case", Request(QUERY_INFO, "secret12"), false, -1},
      {"command 6", Request(6, kWord), false, -1},
      {"command 255", Request(255, kWord), false, -1},
      {"long payload", Request(QUERY_STATUS, kWord, Bytes(3000, 0x41)), true, 101},
  };
  // Refused requests go through Ask as well, so its marker ping also shows that the handler still
  // answers after each of them.
  for (const Case& c : cases) {
    bool handled = false;
    Bytes reply = Ask(c.request, &handled);
    EXPECT_EQ(handled, c.handled) << c.what;
    if (c.replyKind < 0) {
      EXPECT_TRUE(reply.empty()) << c.what;
    } else {
      ASSERT_GE(reply.size(), 5u) << c.what;
      EXPECT_EQ(reply[4], c.replyKind) << c.what;
    }
  }
}

TEST_F(QueryTest, NothingIsAnsweredBeforeTheQueryPortIsSetUp) {
  DS_ResetQueryForTest();
  Bytes zeros = Request(QUERY_INFO, "");
  // Handle is used instead of Ask here, because without a registered word Ask's own marker ping
  // would be refused.
  EXPECT_FALSE(Handle(zeros));
  EXPECT_FALSE(Handle(Request(QUERY_PING, kWord)));
}

class ShortWordQueryTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // Replaces the word that the base SetUp has just registered.
    Register("abc");
  }
  const char* WordInUse() override { return "abc"; }
};

TEST_F(ShortWordQueryTest, AShortWordMatchesOnlyWithZeroPadding) {
  Bytes padded = Request(QUERY_INFO, "abc");
  // The word field is compared over its full eight bytes: spaces in place of the zeros, or a
  // fourth character, make it a different word.
  Bytes spaces = Request(QUERY_INFO, "abc     ");
  Bytes longer = Request(QUERY_INFO, "abcd");
  EXPECT_FALSE(Ask(padded).empty());
  EXPECT_TRUE(Ask(spaces).empty());
  EXPECT_TRUE(Ask(longer).empty());
}

TEST_F(QueryTest, ALongConfiguredWordUsesItsFirstEightCharacters) {
  // Only "Secret12" of this word counts, so kWord still matches, both in the request and in Ask's
  // marker ping.
  Register("Secret12AndMore");
  EXPECT_FALSE(Ask(Request(QUERY_INFO, kWord)).empty());
}

TEST_F(QueryTest, InfoReplyKeysInOrder) {
  ParseCommandLine("serverid:42");
  ConnectMembers(3);
  Bytes payload = Payload(Ask(Request(QUERY_INFO, kWord)), 100);
  const char* buildText = "11:42:08Jan 16 2014";
  // The CRC covers the 19 visible characters of the build text and leaves out its closing zero.
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(buildText), 19));
  // sv_maxclients, not the dvar of the key's own name (12).
  std::string expected = "\\party_maxplayers\\18\\g_gametype\\dom\\mapname\\mp_stadium\\protocol\\111\\build\\7"
                         "\\buildid\\" + std::to_string(crc) + "\\clientCount\\3\\serverid\\42";
  EXPECT_EQ(payload, Text(expected, true));

  // Without the clear, the 42 from the first command line could still be in place. An id with
  // nothing after the colon must read the same as no id at all.
  DS_ClearCommandLine();
  ParseCommandLine("serverid:");
  payload = Payload(Ask(Request(QUERY_INFO, kWord)), 100);
  std::string text(payload.begin(), payload.end());
  EXPECT_NE(text.find("\\serverid\\<noid>"), std::string::npos) << text;
}

TEST_F(QueryTest, StatusReplyKeysInOrder) {
  Bytes payload = Payload(Ask(Request(QUERY_STATUS, kWord)), 101);
  ASSERT_FALSE(payload.empty());
  EXPECT_EQ(payload.back(), 0);
  // Reads the payload as a C string, which stays inside the buffer because the line above has
  // checked for the closing zero.
  std::string text(reinterpret_cast<const char*>(payload.data()));
  const std::string head = "\\party_maxplayers\\18\\g_gametype\\dom\\mapname\\mp_stadium\\protocol\\111\\clientCount\\0"
                           "\\playlist\\playlists_tu7.aggr\\playlist_version\\";
  // The reply is pinned in three pieces, the head, the middle and the end, which leaves out the
  // values of playlist_version and uptime between them.
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  size_t at = text.find("\\clientplatform\\xb3\\serverid\\<noid>\\uptime\\");
  ASSERT_NE(at, std::string::npos) << text;
  // No patch of the day is loaded.
  EXPECT_EQ(text.substr(text.size() - 12), "\\ffotd\\32766") << text;
}

TEST_F(QueryTest, PlayerListLines) {
  // Fills only the client fields that the list uses. The tests rely on a state of 3 or more
  // counting as connected.
  auto setClient = [](int32_t i, int32_t state, const char* name, int32_t ping) {
    svs.clients[i].state = state;
    std::snprintf(svs.clients[i].name, sizeof(svs.clients[i].name), "%s", name);
    svs.clients[i].ping = ping;
  };
  // Not running: no reply even with clients.
  setClient(0, 5, "alpha", 33);
  EXPECT_TRUE(Ask(Request(QUERY_PLAYERS, kWord)).empty());

  Dvar_SetBoolByName("sv_running", true);
  setClient(2, 2, "reserved", 10);  // below connected: left out
  // A name of 31 characters and a ping of 999 must come through uncut.
  setClient(4, 3, std::string(31, 'n').c_str(), 999);
  EXPECT_EQ(Payload(Ask(Request(QUERY_PLAYERS, kWord)), 102),
            Text("3 1 0 0 0 0 33 \"alpha\"\n3 1 0 0 0 0 999 \"" + std::string(31, 'n') + "\"\n", false));

  // In game the registry gives team, score and deaths.
  const uint8_t session[8] = {};
  const int32_t custom[3] = {};
  // Slot 0 gets an entry with team 2 and below it score 1500 and 7 deaths. Slot 4 gets none, so
  // its line shows how a connected client without an entry is listed.
  DSGame_RegisterSlot(0, 2, 0x1100000000000001ull, 0, 1, session, custom);
  DSGame_SetSlotResults(0, 1500, 7);
  // The registry's values appear only in this state. Before it both lines began with 3; now slot 0
  // begins with its team 2, and slot 4, which has no entry, with 0.
  DS_Host()->state = DSLStateGameStarted;
  EXPECT_EQ(Payload(Ask(Request(QUERY_PLAYERS, kWord)), 102),
            Text("2 1 1500 0 0 7 33 \"alpha\"\n0 1 0 0 0 0 999 \"" + std::string(31, 'n') + "\"\n", false));

  // Running without a connected client: no reply.
  std::memset(&svs.clients, 0, sizeof(svs.clients));
  EXPECT_TRUE(Ask(Request(QUERY_PLAYERS, kWord)).empty());
}

TEST_F(QueryTest, PingEchoReturnsFourBytesPaddedWithFF) {
  struct Case {
    Bytes payload;
    Bytes echo;
  };
  // The echo has a fixed length of four: longer payloads are cut and shorter ones filled with
  // 0xFF, down to an empty payload that returns four fill bytes.
  const Case cases[] = {
      {{'a', 'b', 'c', 'd'}, {'a', 'b', 'c', 'd'}},
      {{'a', 'b', 'c', 'd', 'e', 'f'}, {'a', 'b', 'c', 'd'}},
      {{'a', 'b'}, {'a', 'b', 0xFF, 0xFF}},
      {{}, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Handle(Request(QUERY_PING, kWord, c.payload)));
    EXPECT_EQ(Payload(Receive(), 103), c.echo);
  }
}

TEST_F(QueryTest, BinaryStatusRecordFields) {
  ParseCommandLine("dcid:105 hwid:-7 serverid:42");
  ConnectMembers(2);
  DS_Host()->state = DSLStateAcquired;
  // Four samples 50, 53 and 47 ms apart (deviations 0, 3, 3), frames of 2.4, 254.5 and 10 ms.
  const int32_t times[] = {0, 50, 103, 150};
  // The first value is absurdly large on purpose. The first sample only sets the time, so its
  // frame must not count and the sum is 2400 + 254500 + 10000 = 266900.
  const int32_t frames[] = {999999, 2400, 254500, 10000};
  // The sample times are offsets from the present clock value, which depends on the tests that ran
  // before.
  int32_t base = s_now;
  for (int32_t i = 0; i < 4; ++i) {
    s_now = base + times[i];
    DS_SamplePerformance(frames[i]);
  }
  testing::internal::CaptureStdout();
  // The four payload bytes in the request have no effect on the record: the size and fields
  // checked below are the same as without them.
  Bytes payload = Payload(Ask(Request(QUERY_BINARY_STATUS, kWord, {1, 2, 3, 4})), 104);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(payload.size(), 27u);
  // Fields wider than one byte are stored low byte first, so the hardware id -7, which is
  // 0xFFFFFFF9, appears as F9 FF FF FF and the data centre id 105 as 105, 0.
  Bytes expected = {6,    18, 2,           // version, max clients, clients
                    255,                   // game type: no game types table is loaded
                    9,                     // mp_stadium in the built-in list
                    105,  0,               // dcid
                    0xF9, 0xFF, 0xFF, 0xFF,  // hwid -7
                    42,   0,  0,    0,     // server id
                    1,    4,               // acquired, timing count
                    1,    3,               // deviation: 6 / 4 samples, maximum 3
                    67,   255,             // frame: (266900 / 4 + 500) / 1000, (254500 + 500) / 1000 clamped
                    4,    0};              // samples
  // Compares the first 23 bytes. The two bytes after them are not checked, and the build in the
  // last two is checked below.
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 23), expected);
  EXPECT_EQ(payload[25] | payload[26] << 8, 0);  // build 7 is below the base

  // Without samples, an unknown map (compared ignoring case) and no ids.
  DS_ClearCommandLine();
  DS_ClearHostState();
  std::memset(s_connected, 0, sizeof(s_connected));
  // Upper case still finds the map in the built-in list, at index 0. That makes 0 a real map, and
  // 255 the value for a map that is not listed.
  Dvar_SetStringByName("ui_mapname", "MP_QUARRY");
  testing::internal::CaptureStdout();
  DSBinaryStatus r = DS_BuildBinaryStatus();
  EXPECT_EQ(r.map, 0);
  Dvar_SetStringByName("ui_mapname", "mp_nowhere");
  r = DS_BuildBinaryStatus();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.map, 255);
  EXPECT_EQ(r.dataCentreId, 0);
  EXPECT_EQ(r.hardwareId, 0);
  EXPECT_EQ(r.serverId, 0);
  EXPECT_EQ(r.acquired, 0);
  EXPECT_EQ(r.clients, 0);
  // Every record (every status query) asks for the dcid: the missing one is reported once.
  const std::string missing = "!!!!!!! NO DCID SUPPLIED - No-one will connect to us !!!!!!!\n";
  // Two records were built since the ids were cleared, but the second search must find nothing
  // after the first hit.
  size_t at = printed.find(missing);
  EXPECT_NE(at, std::string::npos) << printed;
  EXPECT_EQ(printed.find(missing, at + 1), std::string::npos) << printed;
}

TEST_F(QueryTest, FrameTimesRoundToMillisecondsAndSaturate) {
  struct Case {
    int32_t frameUs;
    uint8_t ms;
  };
  // Times are rounded by adding 500 before dividing by 1000, then held at 255. So 254499 gives
  // 254, 254500 gives 255, 1499 gives 1 and 1500 gives 2, while 400000 would be 400 and stays at
  // 255.
  const Case cases[] = {{254499, 254}, {254500, 255}, {400000, 255}, {1499, 1}, {1500, 2}, {0, 0}};
  for (const Case& c : cases) {
    // Starts fresh statistics for each case; otherwise the maximum of an earlier, longer frame
    // would remain.
    DS_StartPerformanceInterval();
    DS_SamplePerformance(0);
    s_now += 50;
    DS_SamplePerformance(c.frameUs);
    DSBinaryStatus r = DS_BuildBinaryStatus();
    EXPECT_EQ(r.maximumFrameTime, c.ms) << c.frameUs;
    // One frame over two samples: the average halves it.
    EXPECT_EQ(r.averageFrameTime, static_cast<uint8_t>((c.frameUs / 2 + 500) / 1000)) << c.frameUs;
  }
}

TEST_F(QueryTest, TheSampleCountSaturatesInsteadOfWrapping) {
  Dvar_SetIntByName("ds_event_logging", 86400);  // a day's interval holds more samples than 16 bits count
  for (int32_t i = 0; i < 40000; ++i) {
    s_now += 50;
    DS_SamplePerformance(1000);
  }
  EXPECT_EQ(DS_GetPerfStats().samples, 40000);
  // The statistics keep the full count. Only the record, whose field has 16 bits, stops at 32767.
  EXPECT_EQ(DS_BuildBinaryStatus().samples, 32767);
}

TEST_F(QueryTest, ClientIdsInSlotOrder) {
  // With no client connected there is no reply at all, rather than one with an empty list.
  EXPECT_TRUE(Ask(Request(QUERY_CLIENT_IDS, kWord)).empty());
  const uint8_t session[8] = {};
  const int32_t custom[3] = {};
  DSGame_RegisterSlot(1, 1, 0x0110000100000002ull, 0, 1, session, custom);
  DSGame_RegisterSlot(5, 2, 0x0110000100000006ull, 0, 1, session, custom);
  DSGame_RegisterSlot(6, 2, 0x0110000100000007ull, 0, 1, session, custom);
  svs.clients[1].state = 3;
  svs.clients[5].state = 5;
  svs.clients[6].state = 2;  // reserved: not connected yet
  // Two ids of eight bytes each, low byte first, in slot order. The id of slot 6 is missing
  // because its state is below 3, although it has a registry entry.
  Bytes expected = {0x02, 0, 0, 0, 0x01, 0, 0x10, 0x01, 0x06, 0, 0, 0, 0x01, 0, 0x10, 0x01};
  EXPECT_EQ(Payload(Ask(Request(QUERY_CLIENT_IDS, kWord)), 105), expected);
}

TEST_F(QueryTest, PingEchoModeAnswersOnlyPingEcho) {
  ParseCommandLine("pingServer:1");
  // Ask still works in this mode, because its marker is a ping and pings go on being answered.
  EXPECT_TRUE(Ask(Request(QUERY_STATUS, kWord)).empty());
  EXPECT_TRUE(Ask(Request(QUERY_INFO, kWord)).empty());
  EXPECT_EQ(Payload(Ask(Request(QUERY_PING, kWord, {5, 6, 7, 8})), 103), Bytes({5, 6, 7, 8}));
}

TEST_F(QueryTest, RefusedQueriesOnThePlainSocketGoNoFurther) {
  struct Case {
    const char* what;
    Bytes datagram;
    bool isQuery;
  };
  // What counts as a query is decided by form and not by validity: a wrong word, a cut request and
  // the unknown command 17 all count, while a text command with the same four 0xFF bytes in front
  // does not.
  const Case cases[] = {
      {"wrong word", Request(QUERY_INFO, "nottheword"), true},
      {"short query", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 2, 'x'}), true},
      {"unknown command", Request(17, kWord), true},
      {"text command", Text("\xFF\xFF\xFF\xFFgetchallenge", false), false},
      {"sequenced packet", Bytes({1, 0, 0, 0, 9, 9}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DS_IsQueryDatagram(c.datagram.data(), static_cast<int32_t>(c.datagram.size())), c.isQuery) << c.what;
    // With a valid trailer, only what is not a query reaches the packet handlers.
    Bytes framed = c.datagram;
    // Makes room for the trailer behind the datagram, whose own length is still what
    // NET_WriteTrailer is given.
    framed.resize(framed.size() + NET_TRAILER_SIZE);
    NET_WriteTrailer(framed.data(), static_cast<int32_t>(c.datagram.size()), 0, 0);
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NET_GetQuerySocketPort(), framed.data(), static_cast<int32_t>(framed.size())));
    // Waits for the datagram to arrive, so that a false result from the poll below means refused
    // and not merely late.
    ASSERT_TRUE(NetUdp_WaitReadable(NET_GetQuerySocket(), 2000));
    uint8_t buffer[4096];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    NetAddress from{};
    NetReadPass pass;
    NET_BeginReadPass(&pass);
    // The poll returns true only for a packet that is to be handled further. For a query, even a
    // refused one, it must return false.
    EXPECT_EQ(NET_PollPacket(&pass, &from, &msg), !c.isQuery) << c.what;
  }
}

// ---- Performance records ----

TEST_F(QueryTest, SamplingFoldsDeviationsAndFrameTimes) {
  // A logging interval of 0 turns sampling off: the sample that follows is not counted.
  Dvar_SetIntByName("ds_event_logging", 0);
  DS_SamplePerformance(1000);
  EXPECT_EQ(DS_GetPerfStats().samples, 0);  // off

  Dvar_SetIntByName("ds_event_logging", 600);
  int32_t t0 = s_now;
  DS_SamplePerformance(777);  // the first sample only sets the time
  DSPerfStats s = DS_GetPerfStats();
  EXPECT_EQ(s.samples, 1);
  EXPECT_EQ(s.frameTimeSum, 0u);
  // -1 means that nothing has been measured yet. A deviation needs two samples, and so far there
  // is one.
  EXPECT_EQ(s.deviationMin, -1);
  // Samples are expected 50 ms apart. The gaps here are 60 and then 40 ms, so each is off by 10,
  // and the sum is 20 with both minimum and maximum at 10.
  s_now = t0 + 60;
  DS_SamplePerformance(3000);
  s_now = t0 + 100;
  DS_SamplePerformance(1000);
  s = DS_GetPerfStats();
  EXPECT_EQ(s.samples, 3);
  EXPECT_EQ(s.deviationSum, 10 + 10);
  EXPECT_EQ(s.deviationMin, 10);
  EXPECT_EQ(s.deviationMax, 10);
  // 3000 + 1000: the 777 passed with the first sample is not included.
  EXPECT_EQ(s.frameTimeSum, 4000u);
  EXPECT_EQ(s.frameTimeMin, 1000);
  EXPECT_EQ(s.frameTimeMax, 3000);
  EXPECT_EQ(s.lastSampleTime, t0 + 100);
}

TEST_F(QueryTest, UploadsFollowTheIntervalClampedToOneMinute) {
  struct Case {
    int32_t setting;
    int32_t intervalMs;  // 0: never
  };
  // A setting of 30 seconds is raised to one minute, 90 is used as it is, and 0 turns uploads off.
  const Case cases[] = {{30, 60000}, {60, 60000}, {90, 90000}, {0, 0}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    DS_StartPerformanceInterval();
    std::string printed = testing::internal::GetCapturedStdout();
    int32_t start = -1;
    // The interval begins with an offset of 0 to 599 seconds that is known only from this printed
    // line, so the test reads it back to work out the upload times.
    ASSERT_EQ(std::sscanf(printed.c_str(), "Perf Interval Startval: %d", &start), 1) << printed;
    ASSERT_GE(start, 0);
    ASSERT_LT(start, 600);
    Dvar_SetIntByName("ds_event_logging", c.setting);
    s_uploads.clear();
    // The first upload is due one full interval after the offset. With an offset of 100 s and an
    // interval of 60 s that is 160 s from now.
    int32_t first = s_now + start * 1000 + c.intervalMs;
    int32_t t0 = s_now;
    // Steps one second at a time through 760 s. The latest possible first upload is at 599 + 90 =
    // 689 s, so each setting other than 0 brings at least one.
    for (int32_t step = 0; step <= 760; ++step) {
      s_now = t0 + step * 1000;
      DS_SamplePerformance(500);
      DS_CheckPerformanceUpload();
    }
    // Puts the clock back before the next case. It comes ahead of the continue below, so the case
    // without uploads restores it as well.
    s_now = t0;
    if (c.intervalMs == 0) {
      EXPECT_TRUE(s_uploads.empty()) << c.setting;
      continue;
    }
    // Uploads at first, first + interval, ... up to 760 s.
    int32_t expected = 0;
    // Counts the due times up to and including 760 s. With the first at 160 s and 60 s between
    // them, that makes 11.
    for (int32_t t = first; t <= t0 + 760000; t += c.intervalMs) ++expected;
    EXPECT_EQ(static_cast<int32_t>(s_uploads.size()), expected) << c.setting;
    for (const Upload& u : s_uploads) {
      EXPECT_EQ(u.category, 6u);
      ASSERT_EQ(u.bytes.size(), 27u);
      EXPECT_EQ(u.bytes[0], 6);
    }
  }
}

TEST_F(QueryTest, AnUploadCarriesTheIntervalsRecordAndResetsTheStatistics) {
  Dvar_SetIntByName("ds_event_logging", 60);
  testing::internal::CaptureStdout();
  DS_StartPerformanceInterval();
  std::string printed = testing::internal::GetCapturedStdout();
  int32_t start = 0;
  ASSERT_EQ(std::sscanf(printed.c_str(), "Perf Interval Startval: %d", &start), 1);
  int32_t uploadAt = s_now + start * 1000 + 60000;
  // Both samples lie just before the upload time and 50 ms apart, so they belong to the record
  // that is about to be sent.
  s_now = uploadAt - 100;
  DS_SamplePerformance(0);
  s_now = uploadAt - 50;
  DS_SamplePerformance(2000);
  testing::internal::CaptureStdout();
  uint8_t before[DS_BINARY_STATUS_SIZE];
  DS_WriteBinaryStatus(before);
  s_now = uploadAt;
  DS_CheckPerformanceUpload();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s_uploads.size(), 1u);
  // Bytes 21 and 22 hold the sample count, low byte first, as in the record compared in
  // BinaryStatusRecordFields.
  EXPECT_EQ(s_uploads[0].bytes[21] | s_uploads[0].bytes[22] << 8, 2);  // samples
  EXPECT_EQ(s_uploads[0].bytes[19], 1);  // average frame ms: (2000 / 2 + 500) / 1000
  EXPECT_EQ(s_uploads[0].bytes[20], 2);  // maximum frame ms
  DSPerfStats s = DS_GetPerfStats();
  EXPECT_EQ(s.samples, 0);
  EXPECT_EQ(s.frameTimeSum, 0u);
  // The maxima go back to -1, the value for nothing measured, and not to 0, which would be a valid
  // result.
  EXPECT_EQ(s.frameTimeMax, -1);
  EXPECT_EQ(s.deviationMax, -1);
  EXPECT_EQ(s.lastSampleTime, uploadAt);
  EXPECT_EQ(s.lastUploadTime, uploadAt);
  // One millisecond before the next minute is up, so there must still be just the one upload.
  s_now = uploadAt + 59999;
  DS_CheckPerformanceUpload();
  EXPECT_EQ(s_uploads.size(), 1u);
}

// ---- The access word file ----

class QueryWordTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // The process id and the test name keep runs that happen at the same time out of each other's
    // folder.
    folder_ = fs::temp_directory_path() / ("qz_query_word_" + std::to_string(Plat_GetProcessId()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an interrupted earlier run may have left under the same name, since an old word
    // file would change the result.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    DS_ResetQueryForTest();
    ErrorTrapFixture::TearDown();
  }
  // Loads or creates the word in the test folder. The extra byte in the buffer is for the closing
  // zero, and the reported path is checked on each call.
  std::string Load(bool* ok) {
    char word[DS_QUERY_WORD_SIZE + 1] = {};
    char path[1024];
    *ok = DS_LoadOrCreateQueryWord(folder_.c_str(), word, path, sizeof(path));
    EXPECT_EQ(std::string(path), (folder_ / DS_QUERY_WORD_FILE).string());
    return word;
  }
  // Keeps only the nine permission bits, so the result can be compared with an octal mode such as
  // 0600.
  static uint32_t Mode(const fs::path& p) { return static_cast<uint32_t>(fs::status(p).permissions()) & 0777u; }
  fs::path folder_;
};

TEST_F(QueryWordTest, MadeOnceKeptOwnerOnlyAndReadAgain) {
  bool ok = false;
  std::string first = Load(&ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(first.size(), 8u);
  for (char c : first) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << first;
  fs::path file = folder_ / DS_QUERY_WORD_FILE;
  EXPECT_EQ(Mode(file), 0600u);
  // The second call finds the file and must return the word already in it instead of making a new
  // one.
  EXPECT_EQ(Load(&ok), first);
  // Another folder gets another word.
  fs::path other = folder_ / "other";
  fs::create_directories(other);
  char word[9] = {};
  char path[1024];
  ASSERT_TRUE(DS_LoadOrCreateQueryWord(other.c_str(), word, path, sizeof(path)));
  EXPECT_NE(std::string(word), first);
}

TEST_F(QueryWordTest, AFileWithoutAWordIsReplacedAndWideAccessNarrowed) {
  fs::path file = folder_ / DS_QUERY_WORD_FILE;
  struct Case {
    const char* content;
    bool kept;
  };
  // Nothing, a lone newline, a word with a space and one of nine characters are not accepted. A
  // word of seven characters is, and so is one without a newline at the end.
  const Case cases[] = {{"", false}, {"\n", false}, {"has space\n", false}, {"123456789\n", false},
                        {"OpsWord\n", true}, {"Mine1234", true}};
  for (const Case& c : cases) {
    fs::remove(file);
    // The temporary stream closes at the end of this statement, so the content is written before
    // the permissions are changed and the file is read.
    std::ofstream(file) << c.content;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    bool ok = false;
    std::string word = Load(&ok);
    ASSERT_TRUE(ok) << c.content;
    if (c.kept) {
      // The loaded word comes without its newline, so one is added back where the content had it.
      // The empty content never gets here, where back() would need at least one character.
      EXPECT_EQ(word + (std::string(c.content).back() == '\n' ? "\n" : ""), c.content);
    } else {
      EXPECT_EQ(word.size(), 8u) << c.content;
    }
    // Holds for kept and replaced files alike: a file that others could read is narrowed even when
    // its word is kept.
    EXPECT_EQ(Mode(file), 0600u) << c.content;
  }
}

TEST_F(QueryWordTest, AFolderThatCannotHoldTheFileFails) {
  // This folder is never created, so there is nowhere to put the file, and the call must report
  // that instead of making the folder.
  fs::path missing = folder_ / "missing";
  char word[9];
  char path[1024];
  EXPECT_FALSE(DS_LoadOrCreateQueryWord(missing.c_str(), word, path, sizeof(path)));
}

TEST_F(QueryWordTest, RegistrationTakesTheFilesWordUnlessOneIsConfigured) {
  DefineString("fs_homepath", folder_.c_str());
  // An empty setting makes the registration turn to the file in the home path.
  DefineString("query_challenge", "");
  DS_ResetQueryForTest();
  testing::internal::CaptureStdout();
  DS_RegisterQueryDvars();
  std::string log = testing::internal::GetCapturedStdout();
  std::ifstream in(folder_ / DS_QUERY_WORD_FILE);
  std::string word;
  ASSERT_TRUE(std::getline(in, word));
  ASSERT_EQ(word.size(), 8u);
  // The log names the file, never the word.
  EXPECT_NE(log.find((folder_ / DS_QUERY_WORD_FILE).string()), std::string::npos) << log;
  EXPECT_EQ(log.find(word), std::string::npos) << log;
  Bytes good = Request(QUERY_INFO, word.c_str());
  Bytes builtIn = Request(QUERY_INFO, "Pn7Lodex");
  NetAddress nowhere{};  // answers to no address are not sent, but the request is taken
  EXPECT_TRUE(DS_HandleQueryPacket(&nowhere, good.data(), static_cast<int32_t>(good.size())));
  EXPECT_FALSE(DS_HandleQueryPacket(&nowhere, builtIn.data(), static_cast<int32_t>(builtIn.size())));

  // A configured word wins; the file is neither read nor made.
  fs::remove(folder_ / DS_QUERY_WORD_FILE);
  Dvar_SetStringByName("query_challenge", "Config1");
  DS_ResetQueryForTest();
  DS_RegisterQueryDvars();
  EXPECT_FALSE(fs::exists(folder_ / DS_QUERY_WORD_FILE));
  Bytes configured = Request(QUERY_INFO, "Config1");
  EXPECT_TRUE(DS_HandleQueryPacket(&nowhere, configured.data(), static_cast<int32_t>(configured.size())));
  // Both dvars outlive this test, while the folder that fs_homepath names is deleted in TearDown.
  Dvar_SetStringByName("query_challenge", "");
  Dvar_SetStringByName("fs_homepath", "");
}

TEST_F(QueryWordTest, WithoutAPlaceForTheWordStartUpStops) {
  DefineString("fs_homepath", (folder_ / "missing").c_str());
  DefineString("query_challenge", "");
  DS_ResetQueryForTest();
  // Registration has neither a configured word nor a folder for the file, so it must stop with a
  // fatal error, whose text is returned here for checking.
  std::string message = QzTest_FatalMessage([] { DS_RegisterQueryDvars(); });
  EXPECT_NE(message.find("query_challenge is invalid"), std::string::npos) << message;
  Dvar_SetStringByName("fs_homepath", "");
}

// ---- The ping socket ----

TEST_F(QueryTest, ThePingSocketEchoesSmallDatagramsOnly) {
  // Port 0 lets the system pick a free port, which is then read back to know where to send.
  PlatSocket ping = UDP_OpenSocket("127.0.0.1", 0, PLAT_SOCKET_UDP);
  ASSERT_NE(ping, PLAT_INVALID_SOCKET);
  PlatSocketAddress local{};
  ASSERT_TRUE(Plat_SocketGetLocalAddress(ping, &local));
  // Sizes 1, 32 and 5 are to be echoed, the other three are not. The 5 comes last, behind the
  // oversized ones, so it is echoed only if reading goes on past them.
  const size_t sizes[] = {1, 32, 33, 3000, 1500, 5};
  for (size_t n : sizes) {
    Bytes d(n, static_cast<uint8_t>(n));
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, local.port, d.data(), static_cast<int32_t>(d.size())));
  }
  ASSERT_TRUE(NetUdp_WaitReadable(ping, 2000));
  int32_t echoed = 0;
  // Every datagram was sent before the read: a read that stops early would show here.
  for (int32_t tries = 0; tries < 20 && echoed < 3; ++tries) {
    // The call returns how many datagrams it echoed. Repeating it allows for datagrams that arrive
    // late, and 20 tries of at most 100 ms bound the wait.
    echoed += DS_EchoPingSocket(ping);
    if (echoed < 3) NetUdp_WaitReadable(ping, 100);
  }
  EXPECT_EQ(echoed, 3);
  for (size_t n : {size_t{1}, size_t{32}, size_t{5}}) {
    Bytes r = Receive();
    // Each datagram is filled with its own size, so a match shows that the right one came back,
    // whole and in the order sent.
    EXPECT_EQ(r, Bytes(n, static_cast<uint8_t>(n)));
  }
  uint8_t buffer[64];
  // A negative result means that nothing more arrived within 200 ms, so none of the larger
  // datagrams was echoed.
  EXPECT_LT(NetUdpPeer_Receive(&peer, buffer, sizeof(buffer), 200, nullptr), 0);
  Plat_SocketClose(ping);
}

// The ping-echo frame reads what waits on the query socket: valid pings behind a flood of
// wrong-word requests are answered in the same frame, and the flood cannot hold the frame.
TEST_F(QueryTest, ThePingModeFrameServesTheQueryBacklogWithinItsShare) {
  Bytes wrong = Request(QUERY_PING, "WrongOne", {9, 9, 9, 9});
  for (int32_t i = 0; i < 40; ++i)
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NET_GetQuerySocketPort(), wrong.data(), static_cast<int32_t>(wrong.size())));
  for (uint8_t i = 1; i <= 3; ++i) {
    Bytes ping = Request(QUERY_PING, kWord, {i, i, i, i});
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NET_GetQuerySocketPort(), ping.data(), static_cast<int32_t>(ping.size())));
  }
  ASSERT_TRUE(NetUdp_WaitReadable(NET_GetQuerySocket(), 2000));
  int32_t read = 0;
  for (int32_t tries = 0; tries < 20 && read < 43; ++tries) {
    // The count covers requests read, including refused ones, so 40 wrong words and 3 valid pings
    // add up to 43.
    read += DS_ServeQuerySocket();
    if (read < 43) NetUdp_WaitReadable(NET_GetQuerySocket(), 100);
  }
  EXPECT_EQ(read, 43);
  // The first three replies are those to the valid pings, in order. An answer to a wrong-word
  // request would have arrived ahead of them.
  for (uint8_t i = 1; i <= 3; ++i) EXPECT_EQ(Payload(Receive(), 103), Bytes(4, i));

  // Sends 20 more than one frame may read, so that a single call cannot empty the socket if all of
  // them are kept.
  for (int32_t i = 0; i < DS_PING_READS_PER_FRAME + 20; ++i)
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NET_GetQuerySocketPort(), wrong.data(), static_cast<int32_t>(wrong.size())));
  ASSERT_TRUE(NetUdp_WaitReadable(NET_GetQuerySocket(), 2000));
  // The socket's receive buffer may have dropped some of them: what it kept is read in
  // frames of at most the share each, the first one full when more than a share waited.
  std::vector<int32_t> frames;
  // Each call stands for one frame, and 0 means that the socket is empty.
  for (int32_t n = DS_ServeQuerySocket(); n > 0; n = DS_ServeQuerySocket()) frames.push_back(n);
  int32_t total = 0;
  for (int32_t n : frames) {
    EXPECT_LE(n, DS_PING_READS_PER_FRAME);
    total += n;
  }
  ASSERT_FALSE(frames.empty());
  // A full first frame can be demanded only if more than one share arrived, which depends on how
  // much the receive buffer held.
  if (total > DS_PING_READS_PER_FRAME) {
    EXPECT_EQ(frames[0], DS_PING_READS_PER_FRAME);
  }
}

}  // namespace
