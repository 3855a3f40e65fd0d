// Match data: bread crumbs recorded over a short match, party numbers, tags, the deflate, and
// the upload chain against the test lobby server (record, tags, playlist report, recipe and its
// tags), the uploaded record inflated again and compared.
#include <gtest/gtest.h>
#include <zlib.h>

#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "core/error.h"
#include "dedicated/ds_slots.h"
#include "live/live_lobby_fixture.h"
#include "live/live_match_data.h"
#include "live/live_session.h"
#include "live/live_storage.h"
#include "live/live_tasks.h"
#include "live/live_test_assets.h"
#include "online/qvNet/qvNetImpl.h"
#include "ui/match_rules.h"

namespace {

// players[30] {xuid string[20] @0, partyID byte @20} (24 bytes) @0, map string[32] @720,
// gametype string[32] @752, breadCrumbHeader {dataLength int @0, frequency byte @4} @784,
// playerPositions byte[9720] @800.
constexpr uint32_t kPositions = 800;
// Builds the definition that the code under test uses to find fields in the record. Structs are
// referred to by number in the order they are added: 0 is the record, 1 a player, 2 the bread
// crumb header. Reordering the AddStruct calls would make Struct(1) and Struct(2) name the wrong
// layouts, while arrays go by the index that AddIndexedArray returns.
struct MatchDefs {
  SdDefBuilder b;
  std::unique_ptr<SdDefSet> set;
  MatchDefs() {
    uint32_t players = b.AddIndexedArray(30, sdtype::Struct(1), 24);
    uint32_t crumbs = b.AddIndexedArray(static_cast<int32_t>(LIVE_BREAD_CRUMB_BYTES), sdtype::Byte(), 1);
    b.AddStruct({{"players", sdtype::Indexed(players), 0},
                 {"map", sdtype::Str(32), 720},
                 {"gametype", sdtype::Str(32), 752},
                 {"breadCrumbHeader", sdtype::Struct(2), 784},
                 {"playerPositions", sdtype::Indexed(crumbs), kPositions}},
                static_cast<int32_t>(LIVE_MATCH_DATA_SIZE));
    b.AddStruct({{"xuid", sdtype::Str(20), 0}, {"partyID", sdtype::Byte(), 20}}, 24);
    b.AddStruct({{"dataLength", sdtype::Int(), 0}, {"frequency", sdtype::Byte(), 4}}, 8);
    // Struct(0) makes the first struct added the root, so paths such as players and map start
    // there.
    set = std::make_unique<SdDefSet>(
        LIVE_MATCH_DATA_DEF,
        std::vector<StructuredDataDef>{b.Build(1, 0x99u, sdtype::Struct(0), LIVE_MATCH_DATA_SIZE)});
  }
};

// The world, menus and party table the tests control.
struct World {
  int32_t slots = 18;
  std::map<int32_t, std::pair<float, float>> positions;
  std::vector<std::pair<uint64_t, bool>> parties;
};
// The service lambdas capture nothing, so they reach the running test's World through this
// pointer. It has to be set before any service is called.
World* g_world = nullptr;

// Stands in for the game behind the match data code. The map here starts at 0,0, spans 1000 units
// each way and is not rotated, which keeps the expected position bytes easy to work out. Map names
// compare without regard to case and game type names exactly; an unknown name gives -1.
const LiveMatchDataServices kTestServices = {
    [] { return g_world->slots; },
    [](int32_t client, float* x, float* y) {
      // A client without an entry has no position, and the outputs are left untouched.
      auto it = g_world->positions.find(client);
      if (it == g_world->positions.end()) return false;
      *x = it->second.first;
      *y = it->second.second;
      return true;
    },
    [](int32_t) { return true; },
    [](float* corner, float* extents, float* c, float* s) {
      corner[0] = 0.0f;
      corner[1] = 0.0f;
      extents[0] = 1000.0f;
      extents[1] = 1000.0f;
      *c = 1.0f;
      *s = 0.0f;
    },
    [](const char* name) { return strcasecmp(name, "mp_quarry") == 0 ? 0 : strcasecmp(name, "mp_depot") == 0 ? 1 : -1; },
    [](const char* name) { return std::strcmp(name, "war") == 0 ? 3 : std::strcmp(name, "dom") == 0 ? 4 : -1; },
    [](int32_t, int32_t number) { return number + 100; },
    [](int32_t i, uint64_t* party, bool* host) {
      // Past the end of the party list the answer is false, so a test lists only the leading
      // players it cares about.
      if (i >= static_cast<int32_t>(g_world->parties.size())) return false;
      *party = g_world->parties[static_cast<size_t>(i)].first;
      *host = g_world->parties[static_cast<size_t>(i)].second;
      return true;
    },
};

// Owns the definition set and the asset database that holds a plain pointer to it. Members are
// destroyed in reverse order, so the database goes before the set it points to; swapping the two
// declarations would turn that round.
class MatchDataAssets {
 public:
  MatchDataAssets() { db_.Add(defs_.set.get()); }
  MatchDefs defs_;
  LiveTestAssetDatabase db_;
};

// Returns the unpacked bytes, or an empty vector if zlib reports an error. The 16 spare bytes let
// a stream slightly longer than a record come back with its true size, so a comparison with the
// record fails on length. On return zlib has replaced size with the number of bytes written.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out(LIVE_MATCH_DATA_SIZE + 16);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Copies the terminator but leaves the later bytes of the field as they were: "ctf" written over
// "dom hc" gives "ctf", a zero and then "hc", which still reads as "ctf". The offset counts from
// the start of the record.
void SetText(std::vector<uint8_t>& record, uint32_t offset, const char* text) {
  std::strcpy(reinterpret_cast<char*>(record.data() + offset), text);
}

// Gives each test a zeroed match record, the definition for it and the controllable services, on
// top of the connected lobby fixture. Tests write the inputs straight into record_ by offset and
// read the results back the same way.
class LiveMatchDataTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    assets_ = std::make_unique<MatchDataAssets>();
    g_world = &world_;
    Dvar_DefineBool("onlinegame", false, 0, "test");
    Dvar_DefineInt("playlist", 0, 0, 1000, 0, "The playlist number");
    LiveStorage_SetMatchDataServicesForTest(&kTestServices);
    // The buffer gets its size before its address is handed over on the next line. Resizing
    // record_ later in a test could move the buffer and leave the registered pointer stale.
    record_.assign(LIVE_MATCH_DATA_SIZE, 0);
    LiveStorage_SetMatchDataRecord(record_.data());
  }
  void TearDown() override {
    // The record and the services are withdrawn before the base fixture shuts down, and g_world is
    // cleared only after that.
    LiveStorage_SetMatchDataRecord(nullptr);
    LiveStorage_SetMatchDataServicesForTest(nullptr);
    LiveLobbyTest::TearDown();
    g_world = nullptr;
    assets_.reset();
    // The match rules are shared by the whole process, so a recipe switched on by one test would
    // otherwise carry over to the next one's upload.
    MatchRules_GetCurrent()->usingRecipe = 0;
  }
  // The index counts 3-byte entries (player, x, y), not samples. With 18 slots, slot s of sample k
  // is entry k * 18 + s: slot 3 of sample 1 is entry 21, which starts 63 bytes into the positions,
  // at record byte 863.
  uint8_t* Crumb(int32_t index) { return record_.data() + kPositions + index * 3; }
  template <class F>
  static std::string DropText(F&& body) {
    // An empty result means the body finished without an error. Otherwise the message is copied
    // into a string before the error state is reset.
    if (!QzTest_Unwound(body)) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }

  World world_;
  std::vector<uint8_t> record_;
  std::unique_ptr<MatchDataAssets> assets_;
};

TEST_F(LiveMatchDataTest, MapPositionsBecomeBytesClampedToTheirRange) {
  struct Case {
    float x, y;
    uint8_t bx, by;
  };
  // The expected bytes fit a scale of 254 across the 1000-unit map with the fraction cut off: 250
  // gives 63.5 and so 63, and 1000 gives 254. The y axis runs the other way, so -250 also gives
  // 63. Only positions off the map reach 255: 5000 would give 1270 and is clamped.
  const Case cases[] = {
      {500.0f, -500.0f, 127, 127},  // the middle
      {250.0f, -250.0f, 63, 63},
      {1000.0f, -1000.0f, 254, 254},
      {-2000.0f, 2000.0f, 0, 0},  // off the map below: 0, not a wrapped byte
      {5000.0f, -5000.0f, 255, 255},
  };
  for (const Case& c : cases) {
    // Both start at 1, a value that no case expects, so an output that was never written fails the
    // test.
    uint8_t x = 1, y = 1;
    LiveStorage_EncodeMapPosition(c.x, c.y, &x, &y);
    EXPECT_EQ(x, c.bx) << c.x;
    EXPECT_EQ(y, c.by) << c.y;
  }
}

TEST_F(LiveMatchDataTest, HeaderFrequencyFollowsTheSampleSetting) {
  struct Case {
    int32_t setting;
    uint8_t frequency;
  };
  // The frequency is a single byte: 0 is raised to 1, and -1 is stored as 255.
  for (const Case& c : {Case{5, 5}, Case{0, 1}, Case{-1, 255}, Case{127, 127}}) {
    Dvar_SetIntByName("playerPositionRecordSampleTime", c.setting);
    LiveStorage_WriteBreadCrumbHeader();
    // The data length is the size of the whole position area whatever the sample setting is.
    EXPECT_EQ(LiveStorage_ReadLE32(record_.data() + 784), LIVE_BREAD_CRUMB_BYTES);
    EXPECT_EQ(record_[788], c.frequency) << c.setting;
  }
}

TEST_F(LiveMatchDataTest, PlayersAreFoundByTheirHexadecimalIdsAndPathErrorsDrop) {
  // Ids are compared as numbers, so "a1" matches 0xA1 and leading zeros make no difference to
  // 0xB2. Player 0 has an empty id, yet looking for 0 must not find that player.
  SetText(record_, 0 * 24, "");
  SetText(record_, 1 * 24, "a1");
  SetText(record_, 2 * 24, "00000000000000b2");
  EXPECT_EQ(LiveStorage_FindMatchDataPlayer(0xA1), 1);
  EXPECT_EQ(LiveStorage_FindMatchDataPlayer(0xB2), 2);
  EXPECT_EQ(LiveStorage_FindMatchDataPlayer(0xC3), -1);
  EXPECT_EQ(LiveStorage_FindMatchDataPlayer(0), -1);

  // A record laid out without player ids is the getting error.
  assets_.reset();
  // The fixture's definition was dropped first so that this one is used instead. Here players is a
  // plain integer, so a path to a player's id has more parts than the layout can follow, and the
  // lookup ends in an error rather than in -1.
  LiveTestAssetDatabase db;
  SdDefBuilder b;
  b.AddStruct({{"players", sdtype::Int(), 0}}, static_cast<int32_t>(LIVE_MATCH_DATA_SIZE));
  SdDefSet broken(LIVE_MATCH_DATA_DEF, {b.Build(1, 1, sdtype::Struct(0), LIVE_MATCH_DATA_SIZE)});
  db.Add(&broken);
  EXPECT_EQ(DropText([&] { LiveStorage_FindMatchDataPlayer(0xA1); }),
            "Error getting persistent data: incorrect number of arguments; see console\n");
}

TEST_F(LiveMatchDataTest, PartyNumbersAndHostBits) {
  Dvar_SetBoolByName("onlinegame", true);
  struct Case {
    std::vector<std::pair<uint64_t, bool>> parties;
    std::vector<uint8_t> ids;  // of players 0..n-1; the rest 0
  };
  // An id byte holds the party number in its low bits and 0x80 for the host. Numbers go to parties
  // with at least two players, in order of first appearance. In the last case B comes first and is
  // party 1, hosted by player 2 (0x81), while A is party 2, hosted by player 1 (0x82). In the
  // first case B has one player, who gets 0 despite the host flag.
  const Case cases[] = {
      // Players 0, 2 and 3 in party A (0 hosts), player 1 alone in B.
      {{{0xA, true}, {0xB, true}, {0xA, false}, {0xA, false}}, {0x81, 0, 1, 1}},
      // Player 2 without a party ends the walk: the later pair is not numbered.
      {{{0xA, false}, {0xA, false}, {0, false}, {0xC, false}, {0xC, true}}, {1, 1, 0, 0, 0}},
      // Two parties numbered in order of their first player.
      {{{0xB, false}, {0xA, true}, {0xB, true}, {0xA, false}}, {1, 0x82, 0x81, 2}},
  };
  for (const Case& c : cases) {
    world_.parties = c.parties;
    // The filler covers the whole player table, 30 players of 24 bytes, so a 0 read back
    // afterwards was written by the call and not left over.
    std::memset(record_.data(), 0xEE, 720);
    LiveStorage_WritePartyIds(record_.data());
    for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i) {
      uint8_t expected = i < static_cast<int32_t>(c.ids.size()) ? c.ids[static_cast<size_t>(i)] : 0;
      EXPECT_EQ(record_[static_cast<size_t>(i) * 24 + 20], expected) << i;
    }
  }
  // Off without the reporting setting.
  Dvar_SetBoolByName("enableReportingRegisteredParties", false);
  std::memset(record_.data(), 0xEE, 720);
  LiveStorage_WritePartyIds(record_.data());
  // With reporting off the table is not touched at all; the bytes are not even set to 0.
  EXPECT_EQ(record_[20], 0xEE);
}

// The session's own party table: members who came from one private session share a party,
// the session host's slot hosts it, and a member the session does not hold has none.
TEST_F(LiveMatchDataTest, MembersFromOnePrivateSessionAreReportedAsOneParty) {
  DSGame_ResetRegistry();
  // The hook has to be in place before the frames below bring the network up. It supplies a
  // loopback public address and a NAT type and switches UPnP off, so the start does not depend on
  // the machine's real network.
  vlSetStartParamsHookForTest([](qvNetStartParams* params) {
    params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
    params->m_natType = 1;
    params->m_UPnPConfig.disabled = true;
  });
  // The lobby connection and the peer network come up separately, and the session is created only
  // once both are ready.
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  SessionData* game = Session_GetGameSession();
  Session_StartCreate(game, 0, 0x2f, 0, 18);
  CheckOngoingSessionTasksBlocking(game, SESSION_MASK_PENDING, 10000, false);
  ASSERT_EQ(game->created, 1);
  // The id is read as a little-endian number: the bytes 1 to 8 become 0x0807060504030201.
  const uint8_t partyA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t partyB[8] = {9, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t none[8] = {};
  const uint8_t* parties[] = {partyA, partyB, partyA, none};
  for (int32_t slot = 0; slot < 4; ++slot) {
    // A party entry needs both registrations: the slot in the dedicated server's registry, which
    // carries the party id, and the member in the session. Slot 4 below gets only the first and
    // therefore has no entry.
    DSGame_RegisterSlot(slot, 0, 0xA0 + slot, 0, 1, parties[slot], nullptr);
    NetAddress address{};
    NET_SetAddressKind(&address, NA_LOOPBACK);
    // The port is slot + 1, which gives every member an address of its own.
    address.port = static_cast<uint16_t>(slot + 1);
    ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game, 0xA0 + slot, false, slot, 1, nullptr, &address));
  }
  DSGame_RegisterSlot(4, 0, 0xA4, 0, 1, partyB, nullptr);  // not (yet) a session member
  DSGame_SetHostClientNum(2);

  // The outputs start with values that differ from the first expected answer, so the call has to
  // write both of them.
  uint64_t party = 1;
  bool host = true;
  ASSERT_TRUE(Session_GetPartyEntry(0, &party, &host));
  EXPECT_EQ(party, 0x0807060504030201ull);
  EXPECT_FALSE(host);
  ASSERT_TRUE(Session_GetPartyEntry(2, &party, &host));
  EXPECT_EQ(party, 0x0807060504030201ull);
  EXPECT_TRUE(host);
  EXPECT_FALSE(Session_GetPartyEntry(3, &party, &host));  // no private session
  EXPECT_EQ(party, 0u);
  EXPECT_FALSE(Session_GetPartyEntry(4, &party, &host));
  EXPECT_FALSE(Session_GetPartyEntry(18, &party, &host));

  // Through the match data: players 0 and 2 share party 1, which player 2 hosts.
  Dvar_SetBoolByName("onlinegame", true);
  // With the test services removed, the numbers can only come from the session's table, since
  // world_.parties is empty in this test. The test services are put back straight after the write.
  LiveStorage_SetMatchDataServicesForTest(nullptr);
  std::memset(record_.data(), 0xEE, 720);
  LiveStorage_WritePartyIds(record_.data());
  LiveStorage_SetMatchDataServicesForTest(&kTestServices);
  EXPECT_EQ(record_[0 * 24 + 20], 1);
  // Slot 1 is the only session member in party B, because slot 4 never joined, so it gets no
  // number.
  EXPECT_EQ(record_[1 * 24 + 20], 0);
  EXPECT_EQ(record_[2 * 24 + 20], 0x81);
  EXPECT_EQ(record_[3 * 24 + 20], 0);

  // A member who leaves the session leaves the party table with it.
  Session_UnregisterSlot(game, 2);
  EXPECT_FALSE(Session_GetPartyEntry(2, &party, &host));
  DSGame_ResetRegistry();
}

TEST_F(LiveMatchDataTest, TagsNameThePlayersTheMapAndTheGameType) {
  // The reference points into record_, so the text changes further down are seen by the second
  // build without a new reference.
  LiveMatchDataRef ref{record_.data(), LIVE_MATCH_DATA_SIZE};
  SetText(record_, 720, "MP_DEPOT");
  SetText(record_, 752, "dom hc");
  ASSERT_TRUE(LiveStorage_BuildMatchDataTags(&ref));
  int32_t count = 0;
  const LiveMatchTag* tags = LiveStorage_GetMatchTags(&count);
  // No player ids: only the map and the game type (" hc" dropped).
  ASSERT_EQ(count, 2);
  EXPECT_EQ(tags[0].type, LIVE_TAG_MAP);
  EXPECT_EQ(tags[1].type, LIVE_TAG_GAME_TYPE);
  EXPECT_EQ(tags[1].value, 4u);

  // The player id alone would be worth a tag, but "ctf" is unknown to the test services. The build
  // fails and leaves an empty list, neither a partial one nor the two tags from before.
  SetText(record_, 5 * 24, "ff00");
  SetText(record_, 752, "ctf");
  EXPECT_FALSE(LiveStorage_BuildMatchDataTags(&ref));
  LiveStorage_GetMatchTags(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(LiveMatchDataTest, DeflateFailsWhenTheOutputDoesNotFit) {
  std::vector<uint8_t> noise(20000);
  uint32_t state = 12345;
  // A linear congruential generator that wraps at 32 bits; its high byte is taken because the low
  // bits repeat after short periods. Such data hardly compresses, so the 20000 bytes fit into
  // 30000 but not into 10000.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> out(30000);
  uint32_t size = LiveStorage_Deflate(noise.data(), 20000, out.data(), 30000);
  ASSERT_GT(size, 0u);
  out.resize(size);
  EXPECT_EQ(Inflate(out), noise);
  EXPECT_EQ(LiveStorage_Deflate(noise.data(), 20000, out.data(), 10000), 0u);
}

TEST_F(LiveMatchDataTest, AShortMatchIsRecordedUploadedAndTagged) {
  DSGame_ResetRegistry();
  vlSetStartParamsHookForTest([](qvNetStartParams* params) {
    params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
    params->m_natType = 1;
    params->m_UPnPConfig.disabled = true;
  });
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  SessionData* game = Session_GetGameSession();
  Session_StartCreate(game, 0, 0x2f, 0, 18);
  CheckOngoingSessionTasksBlocking(game, SESSION_MASK_PENDING, 10000, false);
  ASSERT_EQ(game->created, 1);
  NetAddress a{}, b{};
  NET_SetAddressKind(&a, NA_LOOPBACK);
  NET_SetAddressKind(&b, NA_LOOPBACK);
  a.port = 1;
  b.port = 2;
  a.handleIndex = b.handleIndex = NET_NoHandleIndex();
  // Session slots and match players are numbered differently and are joined by the id. Slot 0
  // holds 0xA1, which the record below lists as player 1, and slot 3 holds 0xB2, listed as player
  // 0.
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game, 0xA1, false, 0, 1, nullptr, &a));
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, game, 0xB2, false, 3, 1, nullptr, &b));

  // Slot 0 is match player 1, slot 3 player 0; slot 5 plays without a session member.
  SetText(record_, 0 * 24, "b2");
  SetText(record_, 1 * 24, "a1");
  SetText(record_, 720, "mp_quarry");
  SetText(record_, 752, "war");
  world_.positions = {{0, {250.0f, -750.0f}}, {3, {500.0f, -500.0f}}, {5, {100.0f, -100.0f}}};
  // The filler shows which bytes were written: an entry that reads 255, 0xAA, 0xAA had only its
  // player byte set.
  std::memset(record_.data() + kPositions, 0xAA, LIVE_BREAD_CRUMB_BYTES);
  // The loop runs up to 900000 ms, when sample 180 would be due. That sample would start at 180 *
  // 54 = 9720, just past the area, and must be dropped.
  for (int32_t t = 0; t <= 900000; t += 50) {
    // The move happens before the call for the same time, so sample 1 already shows the new place:
    // 750 gives 190 and -250 gives 63.
    if (t == 5000) world_.positions[0] = {750.0f, -250.0f};
    LiveStorage_RecordPlayerPositions(t);
  }
  // Samples every 5 s; sample k starts at byte 54 k.
  // Sample 1 empties the player bytes of sample 0 again.
  EXPECT_EQ(std::vector<uint8_t>(Crumb(0), Crumb(1)), (std::vector<uint8_t>{255, 63, 190}));
  EXPECT_EQ(std::vector<uint8_t>(Crumb(3), Crumb(4)), (std::vector<uint8_t>{255, 127, 127}));
  // The player byte is 1 and not 0 because it holds the match player, not the session slot.
  EXPECT_EQ(std::vector<uint8_t>(Crumb(18), Crumb(19)), (std::vector<uint8_t>{1, 190, 63}));
  EXPECT_EQ(std::vector<uint8_t>(Crumb(21), Crumb(22)), (std::vector<uint8_t>{0, 127, 127}));
  EXPECT_EQ(std::vector<uint8_t>(Crumb(23), Crumb(24)), (std::vector<uint8_t>{255, 0xAA, 0xAA})) << "no member";
  EXPECT_EQ(Crumb(19)[0], 255);
  // 9720 bytes hold 180 samples of 18 records: the last one is sample 179.
  EXPECT_EQ(Crumb(179 * 18 + 3)[0], 0);
  EXPECT_EQ(record_[kPositions + LIVE_BREAD_CRUMB_BYTES], 0) << "nothing past the area";

  Dvar_SetBoolByName("onlinegame", true);
  Dvar_SetIntByName("playlist", 12);
  MatchRulesData* rules = MatchRules_GetCurrent();
  rules->usingRecipe = 1;
  // A fill that is easy to recognise, so the recipe can be told from the match record among the
  // uploads.
  std::memset(rules->buffer, 0x5C, sizeof(rules->buffer));
  lobby_server::Reply matchEvent;
  // The reply carries the event id the server assigns to a record. The later steps of the chain
  // use it: the tags name it as their owner and the playlist report quotes it. It has to be
  // scripted before the upload starts.
  matchEvent.results = lobby_server::Results(1, 1, lobby_wire::Writer().u64(0x1234567).bytes());
  lobbyServer_.script(67, 2, matchEvent);

  LiveMatchDataRef ref{record_.data(), LIVE_MATCH_DATA_SIZE};
  LiveStorage_UploadMatchData(0, 0, &ref);
  int32_t size = 0;
  LiveStorage_GetMatchUploadData(&size);
  ASSERT_GT(size, 0);
  EXPECT_EQ(LiveStorage_ReadLE32(record_.data() + 784), LIVE_BREAD_CRUMB_BYTES);
  // Copied once the upload call has returned, so anything that call writes into the record counts
  // as part of what was sent.
  std::vector<uint8_t> sent = record_;

  // Counts the requests the server has received so far. The wait below also checks the client's
  // last task, because receiving the second tag request does not mean its completion has run and
  // emptied the tag list.
  auto count = [&](uint8_t service, uint8_t task) {
    int n = 0;
    for (const auto& t : lobbyServer_.tasks()) n += t.service == service && t.task == task;
    return n;
  };
  // Record, tags, playlist report, recipe record, recipe tags.
  ASSERT_TRUE(FramesUntil([&] { return count(52, 2) == 2 && !TaskManager_IsTaskActive(LIVE_STORAGE_TASK_RECIPE_TAGS); }));
  EXPECT_EQ(count(67, 2), 2);
  EXPECT_EQ(count(67, 1), 1);
  EXPECT_EQ(LiveStorage_GetMatchDataEventId(), 0x1234567u);
  for (int32_t kind = LIVE_STORAGE_TASK_MATCH_DATA; kind <= LIVE_STORAGE_TASK_RECIPE_TAGS; ++kind)
    EXPECT_FALSE(TaskManager_IsTaskActive(kind)) << kind;
  int32_t tagsLeft = -1;
  LiveStorage_GetMatchTags(&tagsLeft);
  EXPECT_EQ(tagsLeft, 0) << "the recipe tags' completion empties the tag list";

  std::vector<std::vector<uint8_t>> blobs;
  std::string report;
  std::vector<uint64_t> tagOwners;
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> tagLists;
  // The requests are read in the order they arrived, so the first blob is the match record and the
  // second the recipe.
  for (const auto& t : lobbyServer_.tasks()) {
    lobby_wire::Reader r(t.parameters.data(), t.parameters.size());
    if (t.service == 67 && t.task == 2) {
      lobby_wire::Bytes blob;
      uint32_t category = 0;
      ASSERT_TRUE(r.blob(&blob) && r.u32(&category));
      blobs.push_back(blob);
      // The blob has already been added, so a size of 1 means this is the first record, in
      // category 1; the recipe goes into category 3.
      EXPECT_EQ(category, blobs.size() == 1 ? 1u : 3u);
    } else if (t.service == 67 && t.task == 1) {
      uint32_t category = 0;
      ASSERT_TRUE(r.str(&report) && r.u32(&category));
      EXPECT_EQ(category, 4u);
    } else if (t.service == 52 && t.task == 2) {
      uint32_t category = 0;
      uint64_t owner = 0;
      uint32_t entries = 0;
      ASSERT_TRUE(r.u32(&category) && r.u64(&owner) && r.arrayStart(lobby_wire::TAG_UINT64, &entries));
      tagOwners.push_back(owner);
      std::vector<std::pair<uint64_t, uint64_t>> pairs;
      // The count is of 64-bit values, two per tag.
      for (uint32_t i = 0; i < entries / 2; ++i) {
        uint8_t raw[16];
        ASSERT_TRUE(r.raw(raw, 16));
        uint64_t type = 0, value = 0;
        // Each number is little-endian, so the bytes are taken from the highest down. Both halves
        // of the 16 bytes are decoded in the same loop.
        for (int k = 7; k >= 0; --k) {
          type = type << 8 | raw[k];
          value = value << 8 | raw[8 + k];
        }
        pairs.push_back({type, value});
      }
      tagLists.push_back(pairs);
    }
  }
  ASSERT_EQ(blobs.size(), 2u);
  EXPECT_EQ(Inflate(blobs[0]), sent);
  // The recipe travels as it is, without the compression used for the match record.
  EXPECT_EQ(blobs[1], std::vector<uint8_t>(3072, 0x5C));
  // The playlist is 12, and the test service adds 100 to it; 19088743 is 0x1234567 in decimal.
  EXPECT_EQ(report, "pl:112,id:19088743");
  ASSERT_EQ(tagOwners.size(), 2u);
  EXPECT_EQ(tagOwners[0], 0x1234567u);
  using Tags = std::vector<std::pair<uint64_t, uint64_t>>;
  // Players come first, in the order of the record, then the map (quarry is 0) and the game type
  // (war is 3). The recipe's list repeats the players and then links to the match through the
  // event id.
  EXPECT_EQ(tagLists[0], (Tags{{4, 0xB2}, {4, 0xA1}, {1, 0}, {0, 3}}));
  EXPECT_EQ(tagLists[1], (Tags{{4, 0xB2}, {4, 0xA1}, {7, 0x1234567}, {8, 3}}));
  LiveStorage_GetMatchUploadData(&size);
  EXPECT_EQ(size, 0) << "the buffer is cleared once the record is sent";
  // The hook belongs to the process, not to the fixture, so it is taken out by hand.
  vlSetStartParamsHookForTest(nullptr);
}

TEST_F(LiveMatchDataTest, NothingIsUploadedOfflineOrWhenDisabled) {
  SetText(record_, 720, "mp_quarry");
  SetText(record_, 752, "war");
  LiveMatchDataRef ref{record_.data(), LIVE_MATCH_DATA_SIZE};
  // Switched off, the upload stops before compressing, so the buffer stays empty. The offline case
  // further down does compress.
  Dvar_SetBoolByName("matchdata_active", false);
  LiveStorage_UploadMatchData(0, 0, &ref);
  int32_t size = 0;
  LiveStorage_GetMatchUploadData(&size);
  EXPECT_EQ(size, 0);
  // Offline: compressed and kept, but no task stays.
  Dvar_SetBoolByName("matchdata_active", true);
  LiveStorage_UploadMatchData(0, 0, &ref);
  const uint8_t* data = LiveStorage_GetMatchUploadData(&size);
  ASSERT_GT(size, 0);
  EXPECT_EQ(Inflate(std::vector<uint8_t>(data, data + size)), record_);
  EXPECT_FALSE(TaskManager_IsTaskActive(LIVE_STORAGE_TASK_MATCH_DATA));
  // A sample setting of -1 records nothing.
  Dvar_SetIntByName("playerPositionRecordSampleTime", -1);
  world_.positions = {{0, {1.0f, 1.0f}}};
  // The record already holds data from the uploads, so the test compares it with a copy rather
  // than with zeros.
  std::vector<uint8_t> before = record_;
  LiveStorage_RecordPlayerPositions(5000);
  EXPECT_EQ(record_, before);
}

TEST_F(LiveMatchDataTest, StartUpEmptiesALeftoverUploadAndForgetsHandledCompanionClasses) {
  SetText(record_, 720, "mp_quarry");
  SetText(record_, 752, "war");
  SetText(record_, 0, "1a2b");
  LiveMatchDataRef ref{record_.data(), LIVE_MATCH_DATA_SIZE};
  Dvar_SetBoolByName("matchdata_active", true);
  // Offline no task completes, so neither the compressed record nor the tags are cleared. That
  // leaves the leftovers which the start-up has to remove, and the two assertions below make sure
  // they exist.
  LiveStorage_UploadMatchData(0, 0, &ref);
  int32_t size = 0;
  int32_t tags = 0;
  LiveStorage_GetMatchUploadData(&size);
  LiveStorage_GetMatchTags(&tags);
  ASSERT_GT(size, 0);
  ASSERT_GT(tags, 0);
  LiveStorage_SetCompanionClassDataPresent(0, true);
  LiveStorage_Init();
  LiveStorage_GetMatchUploadData(&size);
  LiveStorage_GetMatchTags(&tags);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(tags, 0);
  EXPECT_FALSE(LiveStorage_IsCompanionClassDataPresent(0));
}

}  // namespace
