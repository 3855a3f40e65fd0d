// Player statistics: the chunked upload that gates the game state, the changes sent back
// to the client, match data and the xuid value table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/info_string.h"
#include "dedicated/ds_slots.h"
#include "live/live_storage_fixture.h"
#include "net/msg.h"
#include "server/sv_stats.h"
#include "server_fixture.h"

namespace {

using TestClient::ServerEvent;
using TestClient::Wire;

// Builds on the server fixture. The xuid table and the required-chunk override are reached through
// free functions, not through fixture members, so SetUp empties the one and TearDown switches off
// the other to keep a test from shaping the next.
class StatsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    SV_ClearXuidValues();
  }
  void TearDown() override {
    SV_SetRequiredStatChunksForTest(false, 0, 0);
    ServerFixture::TearDown();
  }

  // An out-of-band "stats" packet carrying one chunk.
  static std::vector<uint8_t> StatsPacket(bool extended, int32_t chunk, const std::vector<uint8_t>& bytes) {
    // 2,048 bytes hold the largest chunk sent here, 1,240 bytes, with its header. The buffer is
    // cut to curSize at the end, so the packet stops where the chunk data stops and a short chunk
    // really arrives short.
    std::vector<uint8_t> buffer(2048);
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    Msg_WriteLong(&msg, -1);
    Msg_WriteString(&msg, "stats");
    // The bit picks the block and the chunk number counts within it, so chunk 0 with the bit clear
    // and chunk 0 with it set are different chunks.
    Msg_WriteBits(&msg, extended ? 1 : 0, 1);
    Msg_WriteByte(&msg, chunk);
    Msg_WriteData(&msg, bytes.data(), static_cast<int32_t>(bytes.size()));
    buffer.resize(static_cast<size_t>(msg.curSize));
    return buffer;
  }

  // Each set bit is a chunk the server still waits for. The seen flag tells a reply with both
  // masks at zero from no reply at all.
  struct Missing {
    bool seen = false;
    uint32_t main = 0;
    uint32_t extended = 0;
  };
  // The last "statResponse" (or connect response) sent to the address: its missing-chunk masks.
  static Missing LastMissing(const NetAddress& to, const char* name) {
    Missing out;
    // There is no break after a match, so a later packet of the same name overwrites the masks of
    // an earlier one.
    for (const SentPacket& p : g_sentPackets) {
      if (!NET_AddressesEqualWithPort(&p.to, &to)) continue;
      NetMsg msg;
      Msg_InitReadOnly(&msg, p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
      Msg_ResetReadPosition(&msg);
      if (Msg_ReadLong(&msg) != -1) continue;
      char text[64];
      Msg_ReadString(&msg, text, sizeof(text));
      if (std::strcmp(text, name) != 0) continue;
      out.seen = true;
      // The connect response carries the stream-sync block first: one clear bit when not in sync.
      if (!std::strcmp(name, "connectResponse")) {
        EXPECT_EQ(Msg_ReadBits(&msg, 1), 0);
      }
      // The widths are the chunk counts of the two blocks, 31 and 8. They must be read in this
      // order, right after the name and, for a connect response, the sync bit.
      out.main = static_cast<uint32_t>(Msg_ReadBits(&msg, 31));
      out.extended = static_cast<uint32_t>(Msg_ReadBits(&msg, 8));
    }
    // Drops the whole log, packets to other addresses included, so the next call sees replies sent
    // after this one. Two names cannot be looked up in the same batch.
    g_sentPackets.clear();
    return out;
  }

  // Wipes the slot in place and marks it active without any handshake, for tests that call the
  // server functions directly. With the sequence at 0, the first reliable command gets number 1.
  ServerClient* Slot(int32_t n) {
    ServerClient* c = &svs.clients[n];
    std::memset(c, 0, sizeof(*c));
    c->state = CS_ACTIVE;
    c->serverCmdSeq = 0;
    return c;
  }

  // The byte runs of the last reliable statistics update: (start, bytes).
  static std::vector<std::pair<int32_t, std::vector<uint8_t>>> Runs(const ServerClient* c) {
    // The command is byte 90, a byte not looked at here, a 16-bit little-endian length and then
    // the payload: byte 71 followed by the runs. The length counts the 71, so the payload ends at
    // 4 + length. One run of five bytes gives 1 + 5 + 5 = 11, and p goes from 5 to 15.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> runs;
    // The commands sit in a ring of 128, so the sequence number is masked with 127 to find the
    // slot.
    const auto* cmd = reinterpret_cast<const uint8_t*>(c->serverCmds[c->serverCmdSeq & 127].text);
    EXPECT_EQ(cmd[0], 90);
    int32_t length = cmd[2] | cmd[3] << 8;
    EXPECT_EQ(cmd[4], 71);
    for (int32_t p = 5; p < 4 + length;) {
      int32_t start = cmd[p] | cmd[p + 1] << 8 | cmd[p + 2] << 16 | cmd[p + 3] << 24;
      // The run length is a single byte after the four-byte start, which is why a run cannot
      // exceed 255 bytes.
      int32_t n = cmd[p + 4];
      runs.push_back({start, std::vector<uint8_t>(cmd + p + 5, cmd + p + 5 + n)});
      p += 5 + n;
    }
    return runs;
  }
};

TEST_F(StatsTest, AClientUploadsEveryRequiredChunkBeforeItGetsTheGameState) {
  // Sets one bit for each of the 31 main and 8 extended chunks, so nothing short of a full upload
  // satisfies the server.
  SV_SetRequiredStatChunksForTest(true, 0x7FFFFFFF, 0xFF);
  Wire wire;
  NetAddress from = Peer(5);
  Deliver(from, Wire::GetChallenge("guid"));
  int32_t challenge = Replies(from, &wire).at(0).challenge;
  // The handshake is done step by step, since the connect response must still be in g_sentPackets
  // when LastMissing looks for it.
  Deliver(from, Wire::Connect("guid", DefaultUserinfo(challenge)));
  Missing m = LastMissing(from, "connectResponse");
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.main, 0x7FFFFFFFu);
  EXPECT_EQ(m.extended, 0xFFu);
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);

  // The last chunks are short: 37,888 - 30 * 1,240 and 9,240 - 7 * 1,240 bytes.
  Deliver(from, StatsPacket(false, 30, std::vector<uint8_t>(688, 0x5A)));
  m = LastMissing(from, "statResponse");
  ASSERT_TRUE(m.seen);
  // Storing chunk 30 clears bit 30: 0x7FFFFFFF becomes 0x3FFFFFFF.
  EXPECT_EQ(m.main, 0x3FFFFFFFu);
  // Chunk 30 starts at 30 * 1,240 = 37,200 and its 688 bytes end at 37,887, the last byte of the
  // block.
  EXPECT_EQ(c->statsBlock[37200], 0x5A);
  EXPECT_EQ(c->statsBlock[37887], 0x5A);
  Deliver(from, StatsPacket(true, 7, std::vector<uint8_t>(560, 0x3C)));
  m = LastMissing(from, "statResponse");
  // Bit 7 has gone from 0xFF. The extended chunk ends at 7 * 1,240 + 560 - 1 = 9,239.
  EXPECT_EQ(m.extended, 0x7Fu);
  EXPECT_EQ(c->extStatsBlock[9239], 0x3C);

  // Without all chunks the first channel packet ends the connection.
  Deliver(from, wire.BuildPacket({}));
  EXPECT_EQ(c->state, CS_ZOMBIE);
  // Asserted rather than expected, because back() on an empty list is undefined.
  ASSERT_FALSE(g_testGame.disconnects.empty());
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(c)) + ": EXE_NEEDSTATS");
}

TEST_F(StatsTest, AllChunksOpenTheGameState) {
  SV_SetRequiredStatChunksForTest(true, 0x7FFFFFFF, 0xFF);
  Wire wire;
  NetAddress from = Peer(6);
  Connect(from, &wire, "guid");
  g_sentPackets.clear();
  // Each chunk is filled with its own number, so one stored at the wrong place would show up in
  // the block.
  for (int32_t i = 0; i < 31; ++i)
    Deliver(from, StatsPacket(false, i, std::vector<uint8_t>(i == 30 ? 688 : 1240, static_cast<uint8_t>(i))));
  for (int32_t i = 0; i < 8; ++i)
    Deliver(from, StatsPacket(true, i, std::vector<uint8_t>(i == 7 ? 560 : 1240, static_cast<uint8_t>(i))));
  Missing m = LastMissing(from, "statResponse");
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.main, 0u);
  EXPECT_EQ(m.extended, 0u);
  // The same empty channel packet that ends the connection when chunks are missing brings the game
  // state here.
  Deliver(from, wire.BuildPacket({}));
  Replies(from, &wire);
  EXPECT_TRUE(wire.gameState().received);
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  // Byte 3,720 is the first of chunk 3.
  EXPECT_EQ(c->statsBlock[1240 * 3], 3);
}

TEST_F(StatsTest, MalformedUploadsAreIgnoredWithoutAReply) {
  // Requires main chunk 0 and no extended chunk, so that main chunk 1 and extended chunk 0 lie
  // inside their blocks and are still unwanted.
  SV_SetRequiredStatChunksForTest(true, 0x1, 0x0);
  Wire wire;
  NetAddress from = Peer(7);
  Connect(from, &wire, "guid");
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  g_sentPackets.clear();
  struct Case {
    const char* name;
    NetAddress from;
    std::vector<uint8_t> packet;
  };
  // Chunks 31 and 8 are the first numbers past blocks of 31 and 8 chunks. The last row names the
  // one required chunk but brings 1,000 of its 1,240 bytes, so its length alone is what gets it
  // refused.
  const Case cases[] = {
      {"unknown sender", Peer(99), StatsPacket(false, 0, std::vector<uint8_t>(1240, 1))},
      {"chunk past the block", from, StatsPacket(false, 31, std::vector<uint8_t>(1240, 1))},
      {"extended chunk past the block", from, StatsPacket(true, 8, std::vector<uint8_t>(1240, 1))},
      {"chunk not required", from, StatsPacket(false, 1, std::vector<uint8_t>(1240, 1))},
      {"extended chunk not required", from, StatsPacket(true, 0, std::vector<uint8_t>(1240, 1))},
      {"short chunk", from, StatsPacket(false, 0, std::vector<uint8_t>(1000, 1))},
  };
  for (const Case& k : cases) {
    Deliver(k.from, k.packet);
    EXPECT_TRUE(g_sentPackets.empty()) << k.name;
    g_sentPackets.clear();
  }
  // Silence is not enough: the received masks and the block must be untouched too. The packets
  // carry ones, so a zero in byte 0 shows that nothing was copied.
  EXPECT_EQ(c->statsReceivedChunks, 0u);
  EXPECT_EQ(c->extStatsReceivedChunks, 0u);
  EXPECT_EQ(c->statsBlock[0], 0);
}

TEST_F(StatsTest, AnUploadedChunkClearsTheChangedBitsOfItsPlayerData) {
  SV_SetRequiredStatChunksForTest(true, 0x3, 0);
  Wire wire;
  NetAddress from = Peer(8);
  Connect(from, &wire, "guid");
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  // Starts with every bit set, so a bit found clear afterwards was cleared by the upload.
  std::memset(c->statsChangedBits, 0xFF, sizeof(c->statsChangedBits));
  Deliver(from, StatsPacket(false, 1, std::vector<uint8_t>(1240, 9)));
  // Chunk 1 is block bytes 1240..2479, player-data bytes 1236..2475.
  const uint8_t* bits = c->statsChangedBits;
  // Bit n % 8 of byte n / 8, lowest bit first: player-data byte 1235 is bit 3 of byte 154.
  auto changed = [&](int32_t n) { return (bits[n / 8] >> (n % 8)) & 1; };
  // The four checks sit on both edges of the chunk. Player data starts four bytes into the block,
  // so 1235 is the last byte of chunk 0 and 2476 the first of chunk 2.
  EXPECT_TRUE(changed(1235));
  EXPECT_FALSE(changed(1236));
  EXPECT_FALSE(changed(2475));
  EXPECT_TRUE(changed(2476));
}

TEST_F(StatsTest, ChangedBytesGoBackInRuns) {
  struct Case {
    const char* name;
    std::vector<int32_t> changed;
    std::vector<std::pair<int32_t, int32_t>> runs;  // start, length
  };
  std::vector<int32_t> many;
  for (int32_t i = 0; i < 300; ++i) many.push_back(1000 + i);
  // In the first row bytes 12 and 13 are sent though unchanged, so the run from 10 to 14 has
  // length 5. The 300 bytes from 1000 split into 255 and 45, the second run starting at 1255.
  // Player data is 37,888 - 4 bytes long, which makes 37883 its last index.
  const Case cases[] = {
      {"two unchanged bytes are bridged", {10, 11, 14}, {{10, 5}}},
      {"three unchanged bytes end a run", {10, 14}, {{10, 1}, {14, 1}}},
      {"runs hold at most 255 bytes", many, {{1000, 255}, {1255, 45}}},
      {"the last byte of the player data", {37883}, {{37883, 1}}},
      {"first byte and a lone later one", {0, 64}, {{0, 1}, {64, 1}}},
  };
  for (const Case& k : cases) {
    // The slot is wiped for each case, which removes the bits and the sequence number of the case
    // before.
    ServerClient* c = Slot(2);
    for (int32_t n : k.changed) {
      c->statsChangedBits[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
      c->statsBlock[4 + n] = static_cast<uint8_t>(n);
    }
    // Changed bits alone send nothing; the client must be marked dirty as well.
    SV_MarkStatsDirty(2);
    SV_SendStatChanges(2);
    ASSERT_EQ(c->serverCmdSeq, 1) << k.name;
    auto runs = Runs(c);
    ASSERT_EQ(runs.size(), k.runs.size()) << k.name;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].first, k.runs[i].first) << k.name;
      ASSERT_EQ(static_cast<int32_t>(runs[i].second.size()), k.runs[i].second) << k.name;
      EXPECT_EQ(runs[i].second[0], static_cast<uint8_t>(c->statsBlock[4 + runs[i].first])) << k.name;
    }
    // Sending uses up the bits and the dirty mark, so the same bytes do not go out again.
    for (uint8_t b : c->statsChangedBits) ASSERT_EQ(b, 0) << k.name;
    EXPECT_EQ(c->statsDirty, 0) << k.name;
  }
}

TEST_F(StatsTest, NothingChangedOrNotDirtySendsNothingAndTooManyChangesDisconnect) {
  ServerClient* c = Slot(3);
  // Dirty without a changed bit: the mark is dropped and no command is queued.
  SV_MarkStatsDirty(3);
  SV_SendStatChanges(3);
  EXPECT_EQ(c->serverCmdSeq, 0);
  EXPECT_EQ(c->statsDirty, 0);
  c->statsChangedBits[0] = 1;
  SV_SendStatChanges(3);  // not dirty
  EXPECT_EQ(c->serverCmdSeq, 0);

  // Every fourth byte changed: 5 + 1 bytes a run; 1,019 bytes of room hold far fewer.
  for (int32_t n = 0; n < 4000; n += 4) c->statsChangedBits[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  SV_MarkStatsDirty(3);
  SV_SendStatChanges(3);
  EXPECT_EQ(c->state, CS_ZOMBIE);
  EXPECT_EQ(g_testGame.disconnects.back(), "3: Too many stats changed at once");
}

TEST_F(StatsTest, XuidValuesKeepFiftyFourEntriesAndGoToTheHostOnly) {
  for (int32_t i = 0; i < 18; ++i) Slot(i);
  Info_SetValue(svs.clients[1].userinfo, "guest", "1");
  Info_SetValue(svs.clients[1].userinfo, "xuid", "77");
  EXPECT_EQ(SV_RecordXuidValue(1, 5), 0);  // a guest
  EXPECT_EQ(SV_RecordXuidValue(2, 5), 0);  // xuid 0
  // One client records all 54 entries by changing its xuid, which shows that entries belong to the
  // xuid and not to the slot.
  for (int32_t i = 0; i < 54; ++i) {
    Info_SetValue(svs.clients[3].userinfo, "xuid", std::to_string(1000 + i).c_str());
    EXPECT_EQ(SV_RecordXuidValue(3, i), 1) << i;
  }
  Info_SetValue(svs.clients[3].userinfo, "xuid", "5000");
  EXPECT_EQ(SV_RecordXuidValue(3, 1), 0);  // the 55th
  Info_SetValue(svs.clients[3].userinfo, "xuid", "1000");
  // A full table refuses a new xuid but still updates one it holds; here -2 replaces the 0 stored
  // in the first pass.
  EXPECT_EQ(SV_RecordXuidValue(3, -2), 1);  // an existing one takes the new value

  uint8_t buffer[2048];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  DSGame_SetHostClientNum(5);
  SV_WriteXuidValues(&svs.clients[4], &msg);
  EXPECT_EQ(msg.curSize, 0);
  SV_WriteXuidValues(&svs.clients[5], &msg);
  // Two header bytes, then ten for each entry: eight of xuid and two of value, 542 in all.
  ASSERT_EQ(msg.curSize, 2 + 54 * 10);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 54);
  EXPECT_EQ(buffer[2], 1000 & 0xFF);
  // The value follows the eight xuid bytes, low byte first, so -2 is stored as FE FF.
  EXPECT_EQ(buffer[2 + 8], 0xFE);  // -2
  EXPECT_EQ(buffer[2 + 9], 0xFF);
  DSGame_SetHostClientNum(-1);
  SV_ClearXuidValues();
  // The xuid refused while the table was full is accepted once the table is cleared.
  Info_SetValue(svs.clients[3].userinfo, "xuid", "5000");
  EXPECT_EQ(SV_RecordXuidValue(3, 1), 1);
}

TEST_F(StatsTest, MatchDataGoesToSubscribersAtMostOnceASecond) {
  ServerClient* c = Slot(6);
  std::memset(SV_GetScriptMatchData(), 0x42, SV_SCRIPT_MATCH_DATA_SIZE);
  SV_SetScriptMatchDataDefinition("mp/matchdata_script.def");
  std::vector<uint8_t> buffer(4096);
  // Each call starts a new message over the same buffer and returns its size, so 0 means no update
  // was written.
  auto write = [&] {
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    SV_WriteMatchDataUpdate(c, &msg);
    return msg.curSize;
  };
  EXPECT_EQ(write(), 0);  // not subscribed
  c->wantsMatchData = 1;
  DSGame_SetHostClientNum(6);
  // The host's client gets the (empty) xuid table as well.
  EXPECT_EQ(write(), 1 + 24 + 1400 + 2);
  DSGame_SetHostClientNum(-1);
  // Byte 5, then the 23 characters of the name with their terminator in 24 bytes, so the match
  // data starts at offset 25.
  EXPECT_EQ(buffer[0], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&buffer[1]), "mp/matchdata_script.def");
  EXPECT_EQ(buffer[25], 0x42);
  // 999 ms after the last send is too soon; the next millisecond completes the second and the
  // update goes out.
  svs.time += 999;
  EXPECT_EQ(write(), 0);
  svs.time += 1;
  EXPECT_GT(write(), 0);
  // The wait is long over here, so it is the client's state that holds the update back.
  c->state = CS_CLIENTLOADING;
  svs.time += 5000;
  EXPECT_EQ(write(), 0);
}

// With stats groups, the chunks a client must upload are those of the groups the game in play
// uses (the first and common groups online, the second and common ones in a private match),
// and of the loadout group of that kind.
TEST_F(StatsTest, TheRequiredChunksAreThoseOfTheActiveStatsGroups) {
  Dvar_DefineBool("onlinegame", false, 0, "test");
  Dvar_DefineBool("xblive_privatematch", false, 0, "test");
  // Created before live storage is initialised and held by pointer, so that it can be released
  // ahead of the final reset.
  auto assets = std::make_unique<LiveStorageAssets>();
  LiveStorage_ResetForTest();
  LiveStorage_Init();
  LiveStorage_InitStatsGroups();
  struct Case {
    bool online;
    bool privateMatch;
    uint32_t main;
    uint32_t extended;
  };
  // Groups at blocks 0, 10, 20 and 25; loadout groups at blocks 0 and 4.
  const uint32_t common = 0x3Fu << 25;
  // 0x3FF is chunks 0 to 9, and shifted by ten it is 10 to 19; no row wants the group at 20.
  // Offline play takes the same main chunks as a private match but no extended ones.
  const Case cases[] = {
      {true, false, 0x3FFu | common, 0x0Fu},
      {true, true, (0x3FFu << 10) | common, 0xF0u},
      {false, false, (0x3FFu << 10) | common, 0u},
  };
  for (const Case& c : cases) {
    Dvar_SetBoolByName("onlinegame", c.online);
    Dvar_SetBoolByName("xblive_privatematch", c.privateMatch);
    EXPECT_EQ(SV_RequiredStatChunks(), c.main) << c.online << c.privateMatch;
    EXPECT_EQ(SV_RequiredExtStatChunks(), c.extended) << c.online << c.privateMatch;
  }
  assets.reset();
  LiveStorage_ResetForTest();
}

// The game's send request starts the subscription afresh: new match data goes out at once,
// not a second after the last; bots and test clients have no client to read it.
TEST_F(StatsTest, ARequestToSendMatchDataSendsAtOnceAndOnlyToHumans) {
  ServerClient* c = Slot(6);
  std::vector<uint8_t> buffer(4096);
  auto write = [&](ServerClient* to) {
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    SV_WriteMatchDataUpdate(to, &msg);
    return msg.curSize;
  };
  // The slot starts with wantsMatchData at zero, so the request itself has to subscribe the
  // client.
  SV_RequestClientMatchDataSend(6);
  EXPECT_GT(write(c), 0);
  // 100 ms is well inside the one-second limit, so this write is held back until a new request is
  // made.
  svs.time += 100;
  EXPECT_EQ(write(c), 0);
  SV_RequestClientMatchDataSend(6);
  EXPECT_GT(write(c), 0) << "a new request is not held back by the last send";
  for (int32_t kind : {CLIENT_TEST, CLIENT_BOT}) {
    ServerClient* bot = Slot(7);
    bot->botKind = kind;
    SV_RequestClientMatchDataSend(7);
    EXPECT_EQ(bot->wantsMatchData, 0) << kind;
  }
}

}  // namespace
