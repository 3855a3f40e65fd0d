// Server-side host migration with test clients connected: rates, the bandwidth test, the
// archive transfer to the new host and the hand-over; the archive reads back on arrival.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim/shared_services.h"
#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/memfile.h"
#include "live/live_session.h"
#include "net/msg.h"
#include "script/scr_memory_tree.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "game/world/g_history_archive.h"
#include "server/sv_history_block.h"
#include "server/sv_migration.h"
#include "server/sv_stream_sync.h"
#include "server_fixture.h"

namespace {

using TestClient::Wire;

// One out-of-band message the server sent: its name and the reader over its fields.
struct Packet {
  // The message reads straight from the bytes beside it, so those bytes must stay alive and
  // unmoved while it is read. A copy of a packet copies the reader's position, but the copied
  // reader still points at the bytes of the packet it was copied from.
  NetAddress to;
  std::string name;
  std::vector<uint8_t> bytes;
  NetMsg msg;
};

// Drives the real migration code with fake peers. A test connects players, delivers their
// out-of-band answers, steps server time with Frame and checks the phase through
// SV_GetMigrationView and the packets through Take. The script runtime is brought up after the
// server fixture and taken down before it.
class MigrationTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The archive carries the script runtime: it needs its root objects.
    Scr_InitSystem();
    Scr_CreateRootObjects();
    // One need for every player count: the test set's count comes from the session.
    for (const char* band : {"band_2players", "band_4players", "band_8players", "band_12players", "band_18players"})
      Dvar_DefineInt(band, 4000000, 0, 2147483647, 0, "");
    // The migration state outlives a single test, so it is reset here and again in TearDown; a
    // test can then rely on starting from idle with a count of 0.
    SV_ResetMigration();
  }
  void TearDown() override {
    SV_MigrationShutdown();
    SV_ResetMigration();
    Scr_ShutdownRuntime();
    Scr_ShutdownSystem();
    ServerFixture::TearDown();
  }

  // The handle picks both the peer address and the entry in wires_, so it must stay below 64.
  // Using the same handle again means the same peer and the same wire.
  ServerClient* Player(int32_t handle) { return ConnectActive(Peer(handle), &wires_[handle], "guid" + std::to_string(handle)); }

  // Takes the out-of-band messages sent since the last call.
  static std::vector<Packet> Take() {
    std::vector<Packet> out;
    for (SentPacket& p : g_sentPackets) {
      Packet packet;
      packet.to = p.to;
      packet.bytes = p.bytes;
      out.push_back(packet);
    }
    // All packets are in the vector by now. The readers are set up only after this point, because
    // growing the vector would copy packets and leave readers bound to the bytes of the old
    // elements.
    g_sentPackets.clear();
    for (Packet& p : out) {
      Msg_InitReadOnly(&p.msg, p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
      Msg_ResetReadPosition(&p.msg);
      // Out-of-band messages begin with -1. Anything else keeps an empty name, so it stays in the
      // result but Named never finds it under a message name.
      if (Msg_ReadLong(&p.msg) != -1) continue;
      char name[1400];
      Msg_ReadString(&p.msg, name, sizeof(name));
      p.name = name;
    }
    return out;
  }
  // Returns pointers into the caller's vector, not copies: reading a message moves its position
  // for later lookups too, and the pointers die when the vector is reassigned.
  static std::vector<Packet*> Named(std::vector<Packet>& packets, const std::string& name) {
    std::vector<Packet*> out;
    for (Packet& p : packets)
      if (p.name == name) out.push_back(&p);
    return out;
  }

  // Builds a message as a client would, with the -1 marker, the name and then the fields, and
  // delivers it at once, so the server has handled it on return. The fields must fit in the
  // 256-byte buffer together with the marker and name; a null function means a message without
  // fields.
  static void Send(const NetAddress& from, const char* name, const std::function<void(NetMsg*)>& fields) {
    std::vector<uint8_t> buffer(256);
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    Msg_WriteLong(&msg, -1);
    Msg_WriteString(&msg, name);
    if (fields) fields(&msg);
    buffer.resize(static_cast<size_t>(msg.curSize));
    Deliver(from, buffer);
  }
  // The mask tells which peers the client can reach: -1 stands for all of them, 0 for none.
  static void Rate(const NetAddress& from, int32_t rate, int32_t mask) {
    Send(from, "mrate", [&](NetMsg* m) {
      Msg_WriteLong(m, rate);
      Msg_WriteLong(m, mask);
    });
  }
  // The generation must repeat the one of the running bandwidth test, or the report is ignored.
  // The slot is the one the sender claims, which need not be its own.
  static void Report(const NetAddress& from, int32_t slot, int32_t generation, int32_t bytes) {
    Send(from, "mbndres", [&](NetMsg* m) {
      Msg_WriteByte(m, slot);
      Msg_WriteByte(m, generation);
      Msg_WriteLong(m, bytes);
    });
  }

  // Time moves before the frame runs, so timeouts and resends see the new time. The default step
  // of 50 ms makes four frames equal to the 200 ms resend interval.
  static void Frame(int32_t ms = 50) {
    svs.time += ms;
    SV_MigrationFrame();
  }

  Wire wires_[64];
};

TEST_F(MigrationTest, TheChosenClientReceivesTheWholeArchiveAndEveryoneIsSentOn) {
  ServerClient* a = Player(1);
  ServerClient* b = Player(2);
  ServerClient* c = Player(3);
  ASSERT_TRUE(a && b && c);
  // State the new host must find again.
  for (int32_t i = 0; i < 37888; i += 97) b->statsBlock[i] = static_cast<uint8_t>(i * 7);
  b->statsReceivedChunks = 0x1234;
  I_CopyTerminated(b->name, "NewHost", sizeof(b->name));
  // Drops what connecting sent, so that the counts below cover migration messages only.
  Take();

  Run("hostmigration_start");
  ASSERT_TRUE(SV_IsMigrating());
  auto sent = Take();
  ASSERT_EQ(Named(sent, "mstart").size(), 3u);
  EXPECT_EQ(Msg_ReadBits(&Named(sent, "mstart")[0]->msg, 1), 0);  // no back-out

  Rate(Peer(1), 40000, -1);
  Rate(Peer(2), 90000, -1);
  Rate(Peer(3), 60000, -1);
  Frame();
  // All three rates are in, so one frame is enough to choose. With every mask at -1 no score is
  // reduced and the second player's 90000 beats 60000 and 40000.
  MigrationView v = SV_GetMigrationView();
  ASSERT_EQ(v.phase, MIGRATION_BANDWIDTH_TEST);
  ASSERT_EQ(v.slotUnderTest, SV_ClientNum(b));
  sent = Take();
  auto start = Named(sent, "mbndstrt");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_TRUE(NET_AddressesEqualWithPort(&start[0]->to, &b->channel.remoteAddress));
  // The server names the test's generation in its start message; the reports below have to echo it
  // to be counted.
  const int32_t generation = Msg_ReadShort(&start[0]->msg);

  // The others report what they received from the candidate in 500 ms.
  Report(Peer(1), SV_ClientNum(a), generation, 5000000);
  Report(Peer(3), SV_ClientNum(c), generation, 5000000);
  Frame();
  // Both other clients have reported, so the test is decided in this frame without waiting for its
  // time limit. Together they claim 10000000 bytes in 500 ms, or 160000000 bits per second, far
  // above the 4000000 set in SetUp.
  v = SV_GetMigrationView();
  ASSERT_EQ(v.phase, MIGRATION_HEADER_SENT);
  ASSERT_EQ(v.newHost, SV_ClientNum(b));
  EXPECT_EQ(v.mstateKind, 2);
  EXPECT_EQ(v.mstateValue, SV_ClientNum(b) | (0 << 5));  // the candidate's rate was used up
  sent = Take();
  auto head = Named(sent, "mhead");
  ASSERT_EQ(head.size(), 1u);
  EXPECT_TRUE(NET_AddressesEqualWithPort(&head[0]->to, &b->channel.remoteAddress));
  // The header travels in its own message, ahead of the body. It is kept until the end, where
  // reading the archive needs both.
  std::vector<uint8_t> header(MIGRATION_HEADER_SIZE);
  Msg_ReadData(&head[0]->msg, header.data(), MIGRATION_HEADER_SIZE);
  ASSERT_FALSE(head[0]->msg.overflowed);

  Send(Peer(2), "mhack", nullptr);
  // The acknowledgement alone moves the phase on; no frame is run between it and this check.
  v = SV_GetMigrationView();
  ASSERT_EQ(v.phase, MIGRATION_DATA_TRANSFER);
  const int32_t size = v.archiveSize;
  ASSERT_GT(size, 0);
  // Rounds up to whole chunks of 1200 bytes. A size of 2500 gives 3699 / 1200 = 3 chunks, the last
  // one holding 2500 - 2400 = 100 bytes.
  const int32_t chunks = (size + 1199) / 1200;

  // Keyed by chunk index, so chunks may arrive in any order or twice and the walk below still
  // joins them in archive order.
  std::map<int32_t, std::vector<uint8_t>> received;
  std::vector<Packet> last;
  // The frame limit turns a stalled transfer into a failed chunk count below instead of an endless
  // loop.
  for (int32_t frame = 0; frame < 2000 && SV_GetMigrationView().phase == MIGRATION_DATA_TRANSFER; ++frame) {
    Frame();
    sent = Take();
    // Keeps the packets of the final frame, which carry the hand-over messages. The copied readers
    // still use the bytes held by sent, so the hand-over fields must be read before sent is
    // assigned again.
    last = sent;
    for (Packet* p : Named(sent, "mdata")) {
      ASSERT_TRUE(NET_AddressesEqualWithPort(&p->to, &b->channel.remoteAddress));
      int32_t index = Msg_ReadShort(&p->msg);
      int32_t length = Msg_ReadShort(&p->msg);
      ASSERT_EQ(length, index == chunks - 1 ? size - 1200 * index : 1200) << index;
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      Msg_ReadData(&p->msg, bytes.data(), length);
      uint32_t adler = static_cast<uint32_t>(Msg_ReadLong(&p->msg));
      ASSERT_FALSE(p->msg.overflowed);
      ASSERT_EQ(adler, SV_Adler32(bytes.data(), length)) << index;
      received[index] = bytes;
      // Acknowledged while the frame's packets are still being walked, so the next frame already
      // finds the chunk done. Without these answers the phase would never leave the data transfer.
      Send(Peer(2), "mack", [&](NetMsg* m) { Msg_WriteShort(m, index); });
    }
  }
  ASSERT_EQ(static_cast<int32_t>(received.size()), chunks);
  std::vector<uint8_t> body;
  for (auto& [index, bytes] : received) body.insert(body.end(), bytes.begin(), bytes.end());

  // Hand-over starts in the frame that finds every chunk acknowledged: every client is told
  // where to go until it acknowledges.
  v = SV_GetMigrationView();
  ASSERT_EQ(v.phase, MIGRATION_HAND_OVER);
  auto go = Named(last, "0migrateto");
  ASSERT_EQ(go.size(), 3u);
  NetMsg* m = &go[0]->msg;
  EXPECT_EQ(Msg_ReadBits(m, 2), 0);
  // Read only to step over these five bits; the fields are packed without padding, so skipping
  // them would shift the ones that follow.
  Msg_ReadBits(m, 5);
  EXPECT_EQ(Msg_ReadBits(m, 5), SV_ClientNum(b));
  EXPECT_EQ(Msg_ReadBits(m, 2), 1);
  EXPECT_EQ(Msg_ReadBits(m, 1), 1);
  Frame(200);
  EXPECT_EQ(Named(sent = Take(), "0migrateto").size(), 3u);  // again after 200 ms
  // Each client has to acknowledge for itself. With all three answers in, the next 200 ms interval
  // must pass without a resend.
  for (int32_t h : {1, 2, 3}) Send(Peer(h), "mtoack", nullptr);
  Frame(200);
  EXPECT_TRUE(Named(sent = Take(), "0migrateto").empty());

  // On arrival the archive is whole and reads back into the same state.
  const uint8_t savedStats[3] = {b->statsBlock[0], b->statsBlock[97], b->statsBlock[970]};
  const int32_t bNum = SV_ClientNum(b);
  // Wipes the slots so that whatever is found afterwards came from the archive. The pointer b
  // still points into this array, which is why its slot number and statistics were copied out
  // first.
  std::memset(svs.clients, 0, sizeof(svs.clients));
  ASSERT_TRUE(SV_ReadMigrationArchive(header.data(), body.data(), static_cast<int32_t>(body.size())));
  const ServerClient* restored = &svs.clients[bNum];
  EXPECT_EQ(restored->state, CS_RESERVED);
  EXPECT_STREQ(restored->name, "NewHost");
  EXPECT_EQ(restored->statsReceivedChunks, 0x1234u);
  EXPECT_EQ(restored->statsBlock[0], savedStats[0]);
  // The pattern stored i * 7 cut to a byte: 97 * 7 = 679 leaves 167 and 970 * 7 = 6790 leaves 134.
  // Both differ from zero, so a slot that was merely cleared cannot pass.
  EXPECT_EQ(restored->statsBlock[97], savedStats[1]);
  EXPECT_EQ(restored->statsBlock[970], savedStats[2]);
  EXPECT_EQ(SV_GetMigrationView().migrationCount, 1);
}

// Writes a player into an archive, restores it into cleared slots and lets the player connect
// again from a different address. The xuid registered for the slot ties the two together; the
// migrating value in the userinfo then decides whether the restored state survives, and a new map
// decides whether the game connects and begins the player anew.
TEST_F(MigrationTest, ARestoredClientReconnectingWithItsXuidFindsItsRestoredState) {
  struct Case {
    const char* name;
    const char* migrating;
    bool newMap;          // the server spawned a map after the restore
    bool keepsState;      // the restored statistics are still there
    int32_t connects;     // the game's connects during the reconnect
    bool restoreBegin;    // entering re-enters the restored client instead of beginning
  };
  const Case cases[] = {
      {"migrated", "1", false, true, 0, true},
      {"migrated onto a new map", "1", true, true, 1, false},
      {"not migrating", "0", false, false, 1, false},
  };
  SessionData* session = Session_GetGameSession();
  int32_t handle = 40;
  for (const Case& c : cases) {
    SV_SetServerIdByte(0x10);
    // The id is set in two forms that must agree: 0x10 as the byte and its decimal text 16 as the
    // configstring. Both are set on every pass because the new map case leaves them at 0x20 and
    // 32.
    SV_SetConfigstring(CS_SERVERID, "16");
    std::memset(svs.clients, 0, sizeof(svs.clients));
    ServerClient* player = Player(++handle);
    ASSERT_NE(player, nullptr) << c.name;
    const int32_t n = SV_ClientNum(player);
    player->statsBlock[500] = 0x5A;
    player->statsReceivedChunks = 0x21;
    // Static because a megabyte is too much to put on the stack.
    static uint8_t body[1 << 20];
    uint8_t header[MIGRATION_HEADER_SIZE];
    const int32_t size = SV_WriteMigrationArchive(header, body, sizeof(body), 1);
    ASSERT_GT(size, 0) << c.name;

    // The new host: the archive restores the slot, the lobby registers the player's xuid there.
    std::memset(svs.clients, 0, sizeof(svs.clients));
    ASSERT_TRUE(SV_ReadMigrationArchive(header, body, size)) << c.name;
    ASSERT_EQ(svs.clients[n].state, CS_RESERVED) << c.name;
    EXPECT_EQ(svs.clients[n].restoreMarker, 5) << c.name;
    if (c.newMap) {
      SV_SetServerIdByte(0x20);
      SV_SetConfigstring(CS_SERVERID, "32");
    }
    session->active = 1;
    // A fresh handle gives a new address, so the slot cannot be found by the address it was saved
    // with.
    const NetAddress from = Peer(++handle);
    Session_RegisterXuidAtSlot(0x1100 + handle, false, n, 0, nullptr, &from);
    ASSERT_EQ(Session_FindXuidSlot(0x1100 + handle), n) << c.name;

    Wire wire;
    Deliver(from, Wire::GetChallenge("guid"));
    // The connect must carry the challenge issued to this same address, so it has to be asked for
    // before the userinfo is built.
    const int32_t challenge = Replies(from, &wire).at(0).challenge;
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(challenge, "Back").c_str());
    Info_SetValue(info, "xuid", std::to_string(0x1100 + handle).c_str());
    Info_SetValue(info, "migrating", c.migrating);
    Info_SetValue(info, "xnaddr", "00112233");  // a session member names its platform address
    // The test game's counters run on through all cases, so each check compares the difference
    // since this point and not the total.
    const int32_t connects = g_testGame.connects;
    const int32_t userinfoChanges = g_testGame.userinfoChanges;
    Deliver(from, Wire::Connect("guid", info));
    ServerClient* back = SV_FindClientByAddress(&from);
    ASSERT_EQ(back, &svs.clients[n]) << c.name;
    EXPECT_EQ(back->state, CS_CONNECTED) << c.name;
    // The name comes from the new userinfo in every case, even where the restored statistics are
    // kept.
    EXPECT_STREQ(back->name, "Back") << c.name;
    EXPECT_EQ(back->statsBlock[500], c.keepsState ? 0x5A : 0) << c.name;
    EXPECT_EQ(back->statsReceivedChunks, c.keepsState ? 0x21u : 0u) << c.name;
    EXPECT_EQ(g_testGame.connects - connects, c.connects) << c.name;
    EXPECT_EQ(g_testGame.userinfoChanges - userinfoChanges, c.keepsState ? 1 : 0) << c.name;
    EXPECT_NE(back->entity, nullptr) << c.name;
    EXPECT_EQ(g_testGame.hearMask[n], Session_GetSameAddressMemberMask(n)) << c.name;

    // Into the game: the restored player re-enters where it was.
    const int32_t begins = g_testGame.begins;
    const int32_t restoreBegins = g_testGame.restoreBegins;
    // Entering takes two packets in this order. The empty one makes the server send the game
    // state, which Replies feeds into the wire; only then does the packet with a user command make
    // the client active.
    Deliver(from, wire.BuildPacket({}));
    Replies(from, &wire);
    ASSERT_TRUE(wire.gameState().received) << c.name;
    Deliver(from, wire.BuildPacket({{svs.time, 0, 0}}));
    EXPECT_EQ(back->state, CS_ACTIVE) << c.name;
    EXPECT_EQ(g_testGame.restoreBegins - restoreBegins, c.restoreBegin ? 1 : 0) << c.name;
    EXPECT_EQ(g_testGame.begins - begins, c.restoreBegin ? 0 : 1) << c.name;
    EXPECT_EQ(back->restoreMarker, 0) << c.name;
    // The slots are cleared and used again by the next case, so this registration must not remain
    // to bind the slot to the old xuid.
    Session_UnregisterMember(n);
    session->active = 0;
  }
}

TEST_F(MigrationTest, ABrokenArchiveIsRefusedBeforeAnythingIsUsed) {
  ServerClient* a = Player(1);
  ServerClient* b = Player(2);
  ASSERT_TRUE(a && b);
  static uint8_t body[1 << 20];
  uint8_t header[MIGRATION_HEADER_SIZE];
  // The last argument is the migration count stored in the archive; the successful read at the end
  // gives this 2 back.
  const int32_t size = SV_WriteMigrationArchive(header, body, sizeof(body), 2);
  ASSERT_GT(size, 0);
  struct Case {
    const char* name;
    int32_t headerByte;  // -1: none
    int32_t bodyByte;    // -1: none
    int32_t sizeChange;
  };
  const Case cases[] = {
      {"version", 0, -1, 0},
      {"size", 996, -1, 0},
      {"checksum", 8, -1, 0},
      {"a body byte", -1, size / 2, 0},
      {"a short body", -1, -1, -1},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> h(header, header + MIGRATION_HEADER_SIZE);
    std::vector<uint8_t> d(body, body + size);
    // Flipping one bit always changes the byte, whatever it held. The copies are made anew for
    // each case, so every refusal has a single cause.
    if (k.headerByte >= 0) h[static_cast<size_t>(k.headerByte)] ^= 0x40;
    if (k.bodyByte >= 0) d[static_cast<size_t>(k.bodyByte)] ^= 0x40;
    // Slot 5 belongs to no player here and serves as a witness: a read that cleared or filled the
    // slots before finishing its checks would change this state.
    svs.clients[5].state = CS_ACTIVE;
    EXPECT_FALSE(SV_ReadMigrationArchive(h.data(), d.data(), size + k.sizeChange)) << k.name;
    EXPECT_EQ(svs.clients[5].state, CS_ACTIVE) << k.name;
  }
  // The same header and body, undamaged, are accepted, which shows that the refusals came from the
  // damage alone.
  EXPECT_TRUE(SV_ReadMigrationArchive(header, body, size));
  EXPECT_EQ(SV_GetMigrationView().migrationCount, 2);
}

TEST_F(MigrationTest, AnArchiveThatExhaustsTheScriptStringsIsADropErrorAndChangesNothing) {
  ServerClient* a = Player(1);
  ASSERT_TRUE(a);
  // A real header gives the version; the body is forged: the real first segment and server
  // block, then a script segment whose one array holds more distinct string keys and values
  // than the table has.
  static uint8_t real[1 << 16];
  uint8_t header[MIGRATION_HEADER_SIZE];
  ASSERT_GT(SV_WriteMigrationArchive(header, real, sizeof(real), 3), 0);
  std::vector<uint8_t> script = {0, 0, 0, 0, 1, 0, 0, 0, 22 << 3};  // time, one object, an array
  // Every child brings two new strings, a value such as v7 and a key such as k7, so the total
  // passes the table size by about 2000. Only the low two bytes of the count are written, so it
  // must stay below 65536.
  const uint32_t children = SCR_STRING_TABLE_SIZE / 2 + 1000;
  script.push_back(static_cast<uint8_t>(children));
  script.push_back(static_cast<uint8_t>(children >> 8));
  auto text = [&script](char kind, uint32_t n) {
    script.insert(script.end(), {3, 0});  // a text written in full
    const std::string t = kind + std::to_string(n);
    script.insert(script.end(), t.begin(), t.end());
    script.push_back(0);
  };
  for (uint32_t i = 0; i < children; ++i) {
    script.push_back(2 << 3);  // a string value
    text('v', i);
    script.push_back(4);  // under a string key
    text('k', i);
  }
  static uint8_t body[4 << 20];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(body), body, true, false);
  // The segments have to come in the order the reader expects: configstrings in the first, server
  // items in 2, the forged script data in 3 and a single zero byte in 4. Starting segment -1 ends
  // the file, so the size is taken only after it.
  G_WriteHistoryConfigstrings(&file);
  MemFile_StartSegment(&file, 2);
  SV_WriteHistoryServerItems(&file, false);
  MemFile_StartSegment(&file, 3);
  MemFile_WriteData(&file, static_cast<int32_t>(script.size()), script.data());
  MemFile_StartSegment(&file, 4);
  const uint8_t end = 0;
  MemFile_WriteData(&file, 1, &end);
  MemFile_StartSegment(&file, -1);
  ASSERT_FALSE(file.error);
  const int32_t size = static_cast<int32_t>(file.size);
  const uint32_t adler = SV_Adler32(body, size);
  // Stores size and checksum low byte first, at 996 and 8, so a size of 0x12345 becomes 45 23 01
  // 00. Both must match the forged body, or the read would be refused before it reached the script
  // segment.
  for (int32_t i = 0; i < 4; ++i) {
    header[996 + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
    header[8 + i] = static_cast<uint8_t>(adler >> (8 * i));
  }
  // Counted before the read, so that script memory kept by the half-finished load shows up as a
  // difference at the end.
  const int32_t freeNodes = MT_CountFreeNodes();
  const int32_t before = a->state;
  // The trap turns a fatal system error into an exception whose text is caught. That separates the
  // two outcomes: the fatal text must stay empty while the drop error unwinds.
  Sys_SetErrorTrap(&QzTest_ThrowSysError);
  bool unwound = false;
  const std::string fatal = QzTest_FatalMessage(
      [&] { unwound = QzTest_Unwound([&] { SV_ReadMigrationArchive(header, body, size); }); });
  Sys_SetErrorTrap(nullptr);
  EXPECT_EQ(fatal, "");
  EXPECT_TRUE(unwound);
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("exceeded maximum number of script strings"), std::string::npos)
      << Com_GetErrorMessage();
  // The error left the read through an unwind, so the coding is ended by hand and the error state
  // cleared for later tests. The error kind and message had to be checked before this.
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  EXPECT_EQ(MT_CountFreeNodes(), freeNodes) << "the partial load is given back";
  EXPECT_EQ(a->state, before);
}

// A score is the rate shifted right once for each peer missing from the mask. The 800 case shows
// that the shift is three among three players: with two it would be 200 and beat 150.
TEST_F(MigrationTest, CandidatesScoreByRateShiftedByTheirUnreachablePeers) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> rates;  // rate, mask per player in slot order
    int32_t winner;                                  // index into the players, -1 none
  };
  const Case cases[] = {
      {"highest rate", {{100, -1}, {300, -1}, {200, -1}}, 1},
      {"equal scores: the lower slot", {{300, -1}, {300, -1}, {100, -1}}, 0},
      // Player 1 reaches nobody: 800 >> 3 = 100 loses to 150.
      {"unreachable peers halve the score", {{150, -1}, {800, 0}, {100, -1}}, 0},
      {"rate 1 reaching nobody scores 0", {{1, 0}, {0, -1}, {0, -1}}, -1},
  };
  // Every player of every case gets a handle of its own: four cases of three players use 11 to 22,
  // within the wires.
  int32_t handle = 10;
  for (const Case& k : cases) {
    SV_ResetMigration();
    std::memset(svs.clients, 0, sizeof(svs.clients));
    std::vector<ServerClient*> players;
    std::vector<int32_t> handles;
    for (size_t i = 0; i < k.rates.size(); ++i) {
      handles.push_back(++handle);
      players.push_back(Player(handle));
      ASSERT_NE(players.back(), nullptr) << k.name;
    }
    Take();
    SV_StartHostMigration(nullptr, 1);
    ASSERT_TRUE(SV_IsMigrating()) << k.name;
    for (size_t i = 0; i < k.rates.size(); ++i) Rate(Peer(handles[i]), k.rates[i].first, k.rates[i].second);
    Frame();
    MigrationView v = SV_GetMigrationView();
    if (k.winner < 0) {
      // Aborted: everyone is told twice and dropped, and the match ends.
      EXPECT_EQ(v.phase, MIGRATION_IDLE) << k.name;
      for (ServerClient* p : players) EXPECT_EQ(p->state, CS_ZOMBIE) << k.name;
      auto sent = Take();
      int32_t aborted = 0;
      // The reason is part of the message's one string, so the name holds both words. Three
      // players told twice make six messages.
      for (Packet& p : sent) aborted += p.name == "disconnect EXE_MIGRATIONABORTED";
      EXPECT_EQ(aborted, 2 * static_cast<int32_t>(k.rates.size())) << k.name;
      continue;
    }
    EXPECT_EQ(v.phase, MIGRATION_BANDWIDTH_TEST) << k.name;
    EXPECT_EQ(v.slotUnderTest, SV_ClientNum(players[static_cast<size_t>(k.winner)])) << k.name;
  }
}

TEST_F(MigrationTest, TheBandwidthTestNeedsHalfTheReportsAndScalesThem) {
  ServerClient* p[4];
  for (int32_t i = 0; i < 4; ++i) ASSERT_NE(p[i] = Player(20 + i), nullptr);
  struct Case {
    const char* name;
    int32_t reporters;
    int32_t bytes;
    bool chosen;
  };
  // The reports count bytes in 500 ms; the need is in bits per second.
  const int32_t needed = Com_GetRequiredBandwidth(18);
  // Bytes in 500 ms become bits per second by 8 * 2 = 16. For a need of 4000000 this is 250001.
  // Three reports of 83334 give 250002 * 16 = 4000032, just enough; two of 62500, scaled by 3/2,
  // give 187500 * 16 = 3000000, too little. The single report is ten times the need, so only the
  // number of reports fails it.
  const int32_t enough = needed / 16 + 1;  // per reporter: sum * 16 >= needed
  const Case cases[] = {
      {"one of three reports: fails", 1, enough * 10, false},
      {"two of three, scaled by 3/2", 2, (enough + 2) * 2 / 3 + 1, true},
      {"two of three, too little", 2, enough / 4, false},
      {"all report", 3, enough / 3 + 1, true},
  };
  for (const Case& k : cases) {
    SV_ResetMigration();
    Take();
    SV_StartHostMigration(nullptr, 1);
    // The first player leads clearly, so it is always the first candidate, and the other three are
    // the ones expected to report.
    const int32_t rates[4] = {1000, 10, 10, 10};
    for (int32_t i = 0; i < 4; ++i) Rate(Peer(20 + i), rates[i], -1);
    Frame();
    MigrationView v = SV_GetMigrationView();
    ASSERT_EQ(v.slotUnderTest, SV_ClientNum(p[0])) << k.name;
    for (int32_t i = 1; i <= k.reporters; ++i) Report(Peer(20 + i), 0, v.testGeneration, k.bytes);
    // With reports missing, the test is decided only when its time is up. The loop gives it at
    // most 45 * 50 = 2250 ms and stops as soon as the phase or the candidate changes.
    for (int32_t t = 0; t < 45 && SV_GetMigrationView().phase == MIGRATION_BANDWIDTH_TEST &&
                        SV_GetMigrationView().slotUnderTest == SV_ClientNum(p[0]);
         ++t)
      Frame();
    v = SV_GetMigrationView();
    if (k.chosen) {
      EXPECT_EQ(v.phase, MIGRATION_HEADER_SENT) << k.name;
      EXPECT_EQ(v.newHost, SV_ClientNum(p[0])) << k.name;
    } else {
      // The next candidate is tried.
      EXPECT_EQ(v.phase, MIGRATION_BANDWIDTH_TEST) << k.name;
      EXPECT_NE(v.slotUnderTest, SV_ClientNum(p[0])) << k.name;
    }
  }
}

TEST_F(MigrationTest, AReportCountsForTheSlotItCameFrom) {
  ServerClient* a = Player(1);
  ServerClient* b = Player(2);
  ServerClient* c = Player(3);
  ASSERT_TRUE(a && b && c);
  SV_StartHostMigration(nullptr, 1);
  Rate(Peer(1), 1000, -1);
  Rate(Peer(2), 10, -1);
  Rate(Peer(3), 10, -1);
  Frame();
  MigrationView v = SV_GetMigrationView();
  ASSERT_EQ(v.slotUnderTest, SV_ClientNum(a));
  const int32_t big = Com_GetRequiredBandwidth(18);
  // b reports twice, naming c the second time: c's share is still missing.
  Report(Peer(2), SV_ClientNum(b), v.testGeneration, big);
  Report(Peer(2), SV_ClientNum(c), v.testGeneration, big);
  Report(Peer(2), 18, v.testGeneration, big);  // a slot past the table is ignored
  // A test ends early only when every other client has reported. Were the second report credited
  // to the slot it names, both shares would be in and this frame would already choose the
  // candidate.
  Frame();
  EXPECT_EQ(SV_GetMigrationView().phase, MIGRATION_BANDWIDTH_TEST);
  EXPECT_EQ(SV_GetMigrationView().slotUnderTest, SV_ClientNum(a));
  // A report of another generation is ignored; c's own report completes the test.
  Report(Peer(3), SV_ClientNum(c), v.testGeneration + 1, big);
  Frame();
  EXPECT_EQ(SV_GetMigrationView().slotUnderTest, SV_ClientNum(a));
  Report(Peer(3), SV_ClientNum(c), v.testGeneration, big);
  Frame();
  EXPECT_EQ(SV_GetMigrationView().phase, MIGRATION_HEADER_SENT);
}

TEST_F(MigrationTest, StartsAreRefusedWithOnePeerOrAfterFourInARow) {
  ServerClient* a = Player(1);
  ASSERT_NE(a, nullptr);
  // One console alone (a second client behind the same peer counts once).
  SV_StartHostMigration(nullptr, 1);
  EXPECT_FALSE(SV_IsMigrating());
  ASSERT_NE(Player(2), nullptr);
  // Two peers are connected now, so the count is the only thing left that can refuse this start.
  SV_SetMigrationCount(5);
  SV_StartHostMigration(nullptr, 1);
  EXPECT_FALSE(SV_IsMigrating());
  EXPECT_TRUE(SV_MigrationCountExceeded());
  // Thirty seconds after the game arrived the count is cleared.
  svs.time += 30000;
  SV_MigrationFrame();
  EXPECT_FALSE(SV_MigrationCountExceeded());
  // Four is the highest count that still allows a start, and the start itself raises it to five,
  // which would refuse the next one.
  SV_SetMigrationCount(4);
  SV_StartHostMigration(nullptr, 1);
  EXPECT_TRUE(SV_IsMigrating());
  EXPECT_EQ(SV_GetMigrationView().migrationCount, 5);
}

TEST_F(MigrationTest, AMatchEndAfterTooManyMigrationsSaysSo) {
  // The same limit as for starting: five counts as too many, four does not.
  SV_SetMigrationCount(5);
  EXPECT_NE(Output([] { SV_RequestMatchEnd(); }).find("'EXE_MIGRATIONLIMIT'"), std::string::npos);
  SV_SetMigrationCount(4);
  EXPECT_NE(Output([] { SV_RequestMatchEnd(); }).find("'EXE_MATCHENDED'"), std::string::npos);
}

// The shutdown that ends a match moving to another host leaves its clients to follow it: no
// reason to disconnect reaches them, as it does when no migration runs.
TEST_F(MigrationTest, AShutdownDuringAMigrationTellsNoClientToDisconnect) {
  for (const bool migrating : {true, false}) {
    ASSERT_NE(Player(1), nullptr);
    ASSERT_NE(Player(2), nullptr);
    if (migrating) {
      SV_StartHostMigration(nullptr, 1);
      ASSERT_TRUE(SV_IsMigrating());
    }
    // Empties what was sent before the shutdown, so that only the shutdown's own messages can
    // count as telling the client.
    for (int32_t h : {1, 2}) Replies(Peer(h), &wires_[h]);
    testing::internal::CaptureStdout();
    SV_Shutdown("EXE_MATCHENDED");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(SV_IsMigrating());
    for (int32_t h : {1, 2}) {
      // A client can learn of the end in two ways, by a disconnect event or by a reliable command
      // that carries the reason; either one counts.
      bool told = false;
      for (const TestClient::ServerEvent& e : Replies(Peer(h), &wires_[h]))
        told = told || e.kind == TestClient::ServerEvent::Disconnect;
      for (const auto& [number, text] : wires_[h].serverCommands()) told = told || text == "r \"EXE_MATCHENDED\"";
      EXPECT_EQ(told, !migrating) << "migrating " << migrating << ", client " << h;
    }
    // The next round connects afresh.
    std::memset(&svs, 0, sizeof(svs));
    // Clearing svs removed what the fixture had set up, so the values that connecting needs are
    // put back here before the second round.
    svs.clientCount = SV_MAX_CLIENTS;
    SV_SetSnapshotRingSizes(8);
    SV_ClearSnapshotRings();
    svs.time = 10000;
    svs.dataChecksum = 0x1234;
    svs.checksumFeed = 0x5a5a;
    Dvar_SetBoolByName("sv_running", true);
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_SERVERID, "16");
    sv.runState = SS_GAME;
    // A wire keeps the commands it has received, so an old one could report a reason from the
    // round before.
    for (int32_t h : {1, 2}) wires_[h] = Wire();
  }
}

TEST_F(MigrationTest, ClientsThatNeverAnswerGiveUpAfterFiveSends) {
  ServerClient* a = Player(1);
  ServerClient* b = Player(2);
  ServerClient* c = Player(3);
  ASSERT_TRUE(a && b && c);
  SV_StartHostMigration(nullptr, 1);
  Rate(Peer(1), 500, -1);
  Rate(Peer(2), 400, -1);
  // Drops the first mstart of every client. That was the first of the five sends, so the loop can
  // see only the four repeats, all to the third player, who sent no rate.
  Take();
  int32_t resent = 0;
  for (int32_t t = 0; t < 60 && SV_GetMigrationView().phase == MIGRATION_COLLECTING_RATES; ++t) {
    Frame();
    auto sent = Take();
    for (Packet* p : Named(sent, "mstart")) {
      EXPECT_TRUE(NET_AddressesEqualWithPort(&p->to, &c->channel.remoteAddress));
      ++resent;
    }
  }
  EXPECT_EQ(resent, 4);  // five counted sends in all
  MigrationView v = SV_GetMigrationView();
  EXPECT_EQ(v.clients[SV_ClientNum(c)].gaveUp, 1);
  EXPECT_EQ(v.phase, MIGRATION_BANDWIDTH_TEST);
  EXPECT_EQ(v.slotUnderTest, SV_ClientNum(a));
}

TEST_F(MigrationTest, KickingTheHostPlayerInAPublicGameMigratesWithTheReason) {
  ServerClient* host = Player(1);
  ServerClient* other = Player(2);
  ASSERT_TRUE(host && other);
  // The loopback address is what marks this client as the host's own player; together with an
  // online game that is not private, it turns the kick into a migration.
  host->channel.remoteAddress.kind = NA_LOOPBACK;
  Dvar_DefineBool("onlinegame", true, 0, "");
  Dvar_DefineBool("xblive_privatematch", false, 0, "");
  Dvar_SetBoolByName("onlinegame", true);
  Run(("kickClient " + std::to_string(SV_ClientNum(host)) + " EXE_HOSTKICKED").c_str());
  // The kick must leave the host in place, since the server still has to run the migration.
  EXPECT_EQ(host->state, CS_ACTIVE);
  EXPECT_FALSE(SV_IsMigrating());  // started from the command buffer
  Cmd_ExecuteBuffer(0, 0);
  EXPECT_TRUE(SV_IsMigrating());
  EXPECT_STREQ(SV_GetMigrationView().reason, "EXE_HOSTKICKED");
  Dvar_SetBoolByName("onlinegame", false);
}

}  // namespace
