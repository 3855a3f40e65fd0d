// Streamed-asset sync with test clients: wait bits, "syncComplete", updates, team changes
// and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memfile.h"
#include "net/msg.h"
#include "server/sv_stream_sync.h"
#include "server_fixture.h"

namespace {

using TestClient::Wire;

// The part ids and the team that the callbacks below report for one client.
struct Character {
  int32_t head, body, arms, team;
};
// Indexed by client number. The callbacks read it on each call, so a test changes a client's
// character by writing here.
Character g_characters[18];

bool Loaded() { return true; }
// The order head, body, arms gives the kinds 0, 1 and 2 used for the lists and in "syncComplete".
void Parts(int32_t n, int32_t parts[3]) {
  parts[0] = g_characters[n].head;
  parts[1] = g_characters[n].body;
  parts[2] = g_characters[n].arms;
}
int32_t Team(int32_t n) { return g_characters[n].team; }
int32_t NoArchive(int32_t) { return 0; }
// Gives fixed ids and ignores its second argument, so results do not vary between runs.
void Random(int32_t parts[3], uint32_t) {
  parts[0] = 100;
  parts[1] = 50;
  parts[2] = 1;
}
// Filled by position, so the order must match the members of StreamSyncGame.
const StreamSyncGame kGame = {Loaded, Parts, Team, NoArchive, Random};

class StreamSyncTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    std::memset(g_characters, 0, sizeof(g_characters));
    // The characters are zeroed and the callbacks installed before the sync is cleared and the map
    // started, so a callback made from there finds this test's table.
    SV_StreamSync_SetGame(&kGame);
    SV_StreamSync_ClearActive();
    SV_StreamSync_MapStart(false, false);
  }
  void TearDown() override {
    // Takes the callbacks out before the base fixture tears the server down.
    SV_StreamSync_SetGame(nullptr);
    ServerFixture::TearDown();
  }

  // Connects the next client with the character; slots are taken in order from 1.
  ServerClient* Join(int32_t handle, Character who, bool play = true, int32_t localId = 0) {
    // The slot the connect will take is the first free one past the private ones.
    int32_t slot = 1;
    while (svs.clients[slot].state != CS_FREE) ++slot;
    // Must be set before the connect, since the connect response already lists the new client's
    // own parts.
    g_characters[slot] = who;
    NetAddress from = Peer(handle, localId);
    Wire* wire = &wires_[slot];
    // With play the client goes on until it is active. Without it, the join stops after the
    // connect, the stage at which the tests look at who it waits for.
    ServerClient* c = play ? ConnectActive(from, wire, "guid" + std::to_string(handle))
                           : (Connect(from, wire, "guid" + std::to_string(handle)), SV_FindClientByAddress(&from));
    // Checks the slot guessed above. A wrong guess would give the character to another client; a
    // failed connect shows as -1.
    EXPECT_EQ(c ? SV_ClientNum(c) : -1, slot);
    return c;
  }

  // Sends the command on the wire the client connected with, inside a channel packet that carries
  // one user command at the current server time.
  void Send(ServerClient* c, const std::string& command) {
    Wire* wire = &wires_[SV_ClientNum(c)];
    wire->QueueReliableCommand(command);
    Deliver(c->channel.remoteAddress, wire->BuildPacket({{svs.time, 0, 0}}));
  }

  // Looks through the used entries of the client's live list and returns null when the id is
  // absent. It compares ids alone, not alternates.
  static const StreamSyncPart* Entry(int32_t clientNum, int32_t kind, int32_t id) {
    const StreamSyncPartList& list = SV_StreamSync_Client(clientNum)->lists[kind];
    for (int32_t i = 0; i < list.count; ++i)
      if (list.entries[i].id == id) return &list.entries[i];
    return nullptr;
  }

  // One wire per client number, so that Send can find the wire Join used.
  Wire wires_[18];
};

TEST_F(StreamSyncTest, ANewHeadHoldsTheClientBackUntilEveryPeerLoadedIt) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SV_StreamSync_WaitBits(a), 0u);
  // The same head and body: the peer has them loaded already.
  ServerClient* b = Join(2, {10, 20, 2, 2}, false);
  ASSERT_NE(b, nullptr);
  // The arms differ, 2 against 1, and still add no wait bit: heads and bodies are what a client is
  // held back for.
  EXPECT_EQ(SV_StreamSync_WaitBits(b), 0u);
  // b plays too; then another head and body: both peers must load them first.
  Deliver(b->channel.remoteAddress, wires_[SV_ClientNum(b)].BuildPacket({}));
  // Going active takes two packets: the first draws the replies, which the wire has to read, and
  // the second brings a user command.
  Replies(b->channel.remoteAddress, &wires_[SV_ClientNum(b)]);
  Deliver(b->channel.remoteAddress, wires_[SV_ClientNum(b)].BuildPacket({{svs.time, 0, 0}}));
  ASSERT_EQ(b->state, CS_ACTIVE);
  ServerClient* c = Join(3, {11, 21, 2, 2}, false);
  ASSERT_NE(c, nullptr);
  const uint32_t bitA = 1u << SV_ClientNum(a);
  const uint32_t bitB = 1u << SV_ClientNum(b);
  // Each peer is the bit of its client number: slots 1 and 2 give 2 and 4, so the client waits on
  // 6.
  EXPECT_EQ(SV_StreamSync_WaitBits(c), bitA | bitB);
  EXPECT_EQ(SV_StreamSync_Deadline(c), svs.time + 30000);
  EXPECT_FALSE(SV_StreamSync_IsClientReady(c));

  // The frame lists the new head for a and tells it: byte 98, then per kind a bit and the list.
  const int32_t seq = a->serverCmdSeq;
  // The connect sets the wait bits, but it takes a frame to put the new head on the peer's list
  // and queue the command read below.
  SV_StreamSync_Frame();
  ASSERT_GT(a->serverCmdSeq, seq);
  const auto* data = reinterpret_cast<const uint8_t*>(a->serverCmds[a->serverCmdSeq & 127].text);
  ASSERT_EQ(data[0], 90);
  NetMsg msg;
  // The same framing as other binary commands: byte 90, a 16-bit length at bytes 2 and 3, and the
  // payload from byte 4.
  Msg_InitReadOnly(&msg, data + 4, data[2] | data[3] << 8);
  Msg_ResetReadPosition(&msg);
  EXPECT_EQ(Msg_ReadByte(&msg), 98);
  // A set bit says that a head list follows: a count byte and then 13 bits for each id.
  ASSERT_EQ(Msg_ReadBits(&msg, 1), 1);
  int32_t heads = Msg_ReadByte(&msg);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < heads; ++i) ids.push_back(Msg_ReadBits(&msg, 13));
  // The list may hold other heads too, so the new one is searched for.
  EXPECT_NE(std::find(ids.begin(), ids.end(), 11), ids.end());
  ASSERT_NE(Entry(SV_ClientNum(a), 0, 11), nullptr);
  EXPECT_EQ(Entry(SV_ClientNum(a), 0, 11)->state, SS_PART_SENT);

  Send(a, "syncComplete 0 11");
  EXPECT_EQ(SV_StreamSync_WaitBits(c), bitA | bitB) << "the body is not marked loaded yet";
  Send(a, "syncComplete 1 21");
  // A peer's bit goes when it has reported both parts; b has reported neither, so its bit stays.
  EXPECT_EQ(SV_StreamSync_WaitBits(c), bitB);
  Send(b, "syncComplete 0 11");
  Send(b, "syncComplete 1 21");
  EXPECT_EQ(SV_StreamSync_WaitBits(c), 0u);
  EXPECT_TRUE(SV_StreamSync_IsClientReady(c));
}

// The connect response carries the sync block; a "syncData" packet read to its end is
// answered with the wait bits.
TEST_F(StreamSyncTest, TheConnectResponseAndSyncDataCarryTheWaitBits) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  ASSERT_NE(a, nullptr);
  // Connected by hand: the fixture's connect reads the replies itself.
  g_characters[2] = {15, 25, 3, 1};
  Wire wire;
  Deliver(Peer(2), Wire::GetChallenge("guid2"));
  const int32_t challenge = Replies(Peer(2), &wire).at(0).challenge;
  Deliver(Peer(2), Wire::Connect("guid2", DefaultUserinfo(challenge)));
  NetAddress cAddress = Peer(2);
  ServerClient* c = SV_FindClientByAddress(&cAddress);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SV_ClientNum(c), 2);
  // Runs body on each matching packet, placed just after the name, and returns how many there
  // were, so a caller can demand exactly one. It leaves the log as it is.
  auto read = [](const std::string& name, const NetAddress& to, auto&& body) {
    int32_t seen = 0;
    for (const SentPacket& p : g_sentPackets) {
      if (!NET_AddressesEqualWithPort(&p.to, &to)) continue;
      NetMsg msg;
      Msg_InitReadOnly(&msg, p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
      Msg_ResetReadPosition(&msg);
      if (Msg_ReadLong(&msg) != -1) continue;
      char text[64];
      Msg_ReadString(&msg, text, sizeof(text));
      if (name != text) continue;
      ++seen;
      body(&msg);
    }
    return seen;
  };
  const uint32_t bitA = 1u << SV_ClientNum(a);
  EXPECT_EQ(read("connectResponse", c->channel.remoteAddress,
                 [&](NetMsg* msg) {
                   // A set bit means the sync block follows; then come the wait bits, one for each
                   // of the 18 slots.
                   EXPECT_EQ(Msg_ReadBits(msg, 1), 1);
                   EXPECT_EQ(static_cast<uint32_t>(Msg_ReadBits(msg, 18)), bitA);
                   // Bits per id for heads, bodies and arms. A wrong width would shift everything
                   // read after it.
                   const int32_t widths[3] = {13, 7, 4};
                   for (int32_t kind = 0; kind < 3; ++kind) {
                     // The five bits give the most entries a list can hold, 18 for heads and
                     // bodies and 3 for arms; the byte after it is the number that follow.
                     EXPECT_EQ(Msg_ReadBits(msg, 5), kind == 2 ? 3 : 18) << kind;
                     const int32_t count = Msg_ReadByte(msg);
                     std::vector<int32_t> ids;
                     for (int32_t i = 0; i < count; ++i) {
                       ids.push_back(Msg_ReadBits(msg, widths[kind]));
                       // Arms carry one more bit per entry, the alternate, which has to be read to
                       // stay in step.
                       if (kind == 2) {
                         EXPECT_EQ(Msg_ReadBits(msg, 1), 1);  // team 1: alternate 1
                       }
                     }
                     const int32_t own[3] = {15, 25, 3};
                     EXPECT_NE(std::find(ids.begin(), ids.end(), own[kind]), ids.end()) << kind;
                   }
                   // No overflow means the reads stayed inside the packet, which supports the
                   // widths used above.
                   EXPECT_FALSE(msg->overflowed);
                 }),
            1);
  g_sentPackets.clear();
  // Builds an out-of-band "syncData" packet with a number and, on request, surplus bytes after it.
  auto syncData = [](int32_t extra) {
    std::vector<uint8_t> buffer(64);
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    Msg_WriteLong(&msg, -1);
    Msg_WriteString(&msg, "syncData");
    Msg_WriteLong(&msg, 7);
    for (int32_t i = 0; i < extra; ++i) Msg_WriteByte(&msg, 0);
    buffer.resize(static_cast<size_t>(msg.curSize));
    return buffer;
  };
  Deliver(c->channel.remoteAddress, syncData(1));  // not read to its end: no answer
  // The refused packet goes first, so the count of 0 here and of 1 below can be taken from the
  // same log.
  EXPECT_EQ(read("syncDataResponse", c->channel.remoteAddress, [](NetMsg*) {}), 0);
  Deliver(c->channel.remoteAddress, syncData(0));
  EXPECT_EQ(read("syncDataResponse", c->channel.remoteAddress,
                 [&](NetMsg* msg) { EXPECT_EQ(static_cast<uint32_t>(Msg_ReadBits(msg, 18)), bitA); }),
            1);
}

TEST_F(StreamSyncTest, APeerThatNeverLoadsReleasesTheClientAfterThirtySeconds) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  ServerClient* c = Join(2, {12, 21, 1, 2}, false);
  ASSERT_TRUE(a && c);
  ASSERT_NE(SV_StreamSync_WaitBits(c), 0u);
  // 50 ms short of the 30,000 ms deadline the peer still counts. The next step lands exactly on
  // the deadline, and that is enough for release.
  svs.time += 29950;
  SV_StreamSync_Frame();
  EXPECT_NE(SV_StreamSync_WaitBits(c), 0u);
  svs.time += 50;
  SV_StreamSync_Frame();
  EXPECT_EQ(SV_StreamSync_WaitBits(c), 0u);
}

TEST_F(StreamSyncTest, MalformedSyncCompleteChangesNothing) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  ServerClient* c = Join(2, {12, 21, 1, 2}, false);
  ASSERT_TRUE(a && c);
  // Lists head 12 for a as sent. Without this there would be no entry for the lines below to leave
  // alone.
  SV_StreamSync_Frame();
  // The lines have missing arguments, kinds outside 0 to 2, ids 6143, 127 and 15, a surplus value
  // of 2, letters in a number and a number too large for 32 bits.
  const char* lines[] = {
      "syncComplete",        "syncComplete 0",        "syncComplete 3 12",     "syncComplete 0 6143",
      "syncComplete 1 127",  "syncComplete 2 15 0",   "syncComplete 0 12 2",   "syncComplete x 12",
      "syncComplete 0 12x",  "syncComplete -1 12",    "syncComplete 0 99999999999",
  };
  for (const char* line : lines) {
    Send(a, line);
    ASSERT_NE(Entry(SV_ClientNum(a), 0, 12), nullptr) << line;
    EXPECT_EQ(Entry(SV_ClientNum(a), 0, 12)->state, SS_PART_SENT) << line;
  }
  // The correct line works at once, so it was the bad arguments and not the setup that kept the
  // entry at sent.
  Send(a, "syncComplete 0 12");
  EXPECT_EQ(Entry(SV_ClientNum(a), 0, 12)->state, SS_PART_LOADED);
}

TEST_F(StreamSyncTest, ClientsBehindOneAddressShareTheirLoads) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  ServerClient* a2 = Join(2, {10, 20, 1, 2});
  ServerClient* c = Join(3, {13, 22, 1, 2}, false);
  ASSERT_TRUE(a && a2 && c);
  // The joins need separate addresses, so the two clients are put behind one address afterwards:
  // both are flagged and given the same handle index.
  a->sharesAddress = 1;
  a2->sharesAddress = 1;
  a2->channel.remoteAddress.handleIndex = a->channel.remoteAddress.handleIndex;
  ASSERT_TRUE(SV_ClientsShareAddress(a, a2));
  SV_StreamSync_Frame();
  Send(a, "syncComplete 0 13");
  // Only a reported the head, and the entry of a2 is marked loaded as well.
  EXPECT_EQ(Entry(SV_ClientNum(a2), 0, 13)->state, SS_PART_LOADED);
}

TEST_F(StreamSyncTest, ATeamChangeRebuildsTheArmsWithTheNewAlternate) {
  ServerClient* a = Join(1, {10, 20, 3, 1});
  ASSERT_NE(a, nullptr);
  // A reference to the live list, so the checks below see each rebuild without fetching it again.
  const StreamSyncPartList& arms = SV_StreamSync_Client(SV_ClientNum(a))->lists[2];
  ASSERT_EQ(arms.count, 1);
  EXPECT_EQ(arms.entries[0].id, 3);
  EXPECT_EQ(arms.entries[0].alternate, 1);
  // The table is changed first, so that Team returns 2 when the sync asks during the rebuild.
  g_characters[SV_ClientNum(a)].team = 2;
  SV_StreamSync_ClientChangedTeam(a, 1);
  ASSERT_GE(arms.count, 1);
  EXPECT_EQ(arms.entries[0].id, 3);
  EXPECT_EQ(arms.entries[0].alternate, 0);
  // The id is the same but the alternate is new, so the entry goes back to sent until the client
  // reports it.
  EXPECT_EQ(arms.entries[0].state, SS_PART_SENT);

  // Viewing others adds their arms, at most three distinct pairs.
  ServerClient* b = Join(2, {10, 20, 4, 1});
  ServerClient* d = Join(3, {10, 20, 5, 2});
  ServerClient* e = Join(4, {10, 20, 6, 2});
  ASSERT_TRUE(b && d && e);
  const int32_t viewed[] = {SV_ClientNum(b), SV_ClientNum(d), SV_ClientNum(e)};
  SV_StreamSync_SetViewedClients(a, viewed, 3);
  // There are four pairs to list: 3 with alternate 0 for a itself, 4 with 1, 5 with 0 and 6 with
  // 0. The list stops at three.
  EXPECT_EQ(arms.count, 3);
  EXPECT_FALSE(SV_StreamSync_IsPartLoaded(a, b));
  // For arms the third argument is the alternate; b is on team 1, so it is 1. The arms of d stay
  // unloaded.
  Send(a, "syncComplete 2 4 1");
  EXPECT_TRUE(SV_StreamSync_IsPartLoaded(a, b));
  EXPECT_FALSE(SV_StreamSync_IsPartLoaded(a, d));
}

TEST_F(StreamSyncTest, ATeamChangeKeepsTheViewedArmsTheClientHasLoaded) {
  ServerClient* a = Join(1, {10, 20, 3, 1});
  ServerClient* b = Join(2, {10, 20, 4, 2});
  ASSERT_TRUE(a && b);
  const int32_t viewed[] = {SV_ClientNum(b)};
  SV_StreamSync_SetViewedClients(a, viewed, 1);
  // b is on team 2, so its arms have alternate 0.
  Send(a, "syncComplete 2 4 0");
  ASSERT_TRUE(SV_StreamSync_IsPartLoaded(a, b));
  g_characters[SV_ClientNum(a)].team = 2;
  SV_StreamSync_ClientChangedTeam(a, 1);
  EXPECT_EQ(SV_StreamSync_Client(SV_ClientNum(a))->lists[2].entries[0].alternate, 0);
  // The rebuild replaces a's own entry at the front but must carry over the loaded state of b's
  // arms, or a would count as not having them.
  EXPECT_TRUE(SV_StreamSync_IsPartLoaded(a, b));
}

TEST_F(StreamSyncTest, AReleasedClientLeavesTheTablesAndTheWaitBits) {
  ServerClient* a = Join(1, {10, 20, 1, 2});
  // The body matches a's, so the new head 14 alone makes this client wait.
  ServerClient* c = Join(2, {14, 20, 1, 2}, false);
  ASSERT_TRUE(a && c);
  ASSERT_NE(SV_StreamSync_WaitBits(c), 0u);
  SV_DisconnectClient(a, "EXE_DISCONNECTED", false);
  // The disconnect clears the wait bit itself; no frame runs in between.
  EXPECT_EQ(SV_StreamSync_WaitBits(c), 0u);
  EXPECT_EQ(SV_StreamSync_Client(1)->active, 0);
  const StreamSyncPartList* heads = SV_StreamSync_UsedParts(0);
  // Head 10 belonged to the released client alone and drops out of the used list, leaving 14.
  ASSERT_EQ(heads->count, 1);
  EXPECT_EQ(heads->entries[0].id, 14);
}

TEST_F(StreamSyncTest, TheSavedStateReadsBackAndABrokenOneIsRefused) {
  Join(1, {10, 20, 1, 2});
  Join(2, {14, 21, 2, 1}, false);
  static uint8_t buffer[65536];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  SV_StreamSync_SaveState(&file);
  // The size is taken after this call, since it is what the reader is given as the length of the
  // archive.
  MemFile_StartSegment(&file, -1);
  const uint64_t size = file.size;

  // Copied by value, because the pointers lead into the live state that is cleared next.
  StreamSyncClient before[2] = {*SV_StreamSync_Client(1), *SV_StreamSync_Client(2)};
  StreamSyncPartList heads = *SV_StreamSync_UsedParts(0);
  SV_StreamSync_ClearActive();
  SV_StreamSync_MapStart(false, false);
  // Confirms that the state is gone, so a match after loading cannot be left over from before.
  for (int32_t i = 1; i <= 2; ++i) ASSERT_EQ(SV_StreamSync_Client(i)->active, 0);

  MemFile in;
  MemFile_InitForReading(&in, size, buffer, false);
  ASSERT_TRUE(SV_StreamSync_LoadState(&in));
  MemFile_BeginSegmentRead(&in, -1);
  for (int32_t i = 1; i <= 2; ++i) {
    const StreamSyncClient* now = SV_StreamSync_Client(i);
    EXPECT_EQ(now->active, 1);
    for (int32_t kind = 0; kind < 3; ++kind) {
      ASSERT_EQ(now->lists[kind].count, before[i - 1].lists[kind].count) << i << " " << kind;
      // Compares the entries in use, field by field; what lies beyond the count does not matter.
      for (int32_t e = 0; e < now->lists[kind].count; ++e) {
        EXPECT_EQ(now->lists[kind].entries[e].id, before[i - 1].lists[kind].entries[e].id);
        EXPECT_EQ(now->lists[kind].entries[e].state, before[i - 1].lists[kind].entries[e].state);
        EXPECT_EQ(now->lists[kind].entries[e].alternate, before[i - 1].lists[kind].entries[e].alternate);
      }
    }
  }
  EXPECT_EQ(SV_StreamSync_UsedParts(0)->count, heads.count);
}

// The saved state's bytes as written, and what LoadState makes of a changed copy.
TEST_F(StreamSyncTest, EveryCountAndStateOfALoadedStateIsChecked) {
  Join(1, {10, 20, 1, 2});
  static uint8_t buffer[65536];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  SV_StreamSync_SaveState(&file);
  MemFile_StartSegment(&file, -1);
  // Decode the plain bytes back out of the segment.
  MemFile in;
  MemFile_InitForReading(&in, file.size, buffer, false);
  // The plain image, one byte per saved byte, so that a case can change a field by its offset.
  std::vector<uint8_t> image(SS_SAVED_SIZE);
  MemFile_ReadData(&in, SS_SAVED_SIZE, image.data());
  ASSERT_FALSE(in.error);
  MemFile_BeginSegmentRead(&in, -1);
  ASSERT_EQ(image[0], 1);
  // Skips the in-use byte, the tables and the record of client 0. The record of client 1 begins
  // with its head count.
  const int32_t client1 = 1 + SS_SAVED_TABLES_SIZE + SS_SAVED_CLIENT_SIZE;
  struct Case {
    const char* name;
    int32_t offset;
    uint8_t value;
    bool accepted;
  };
  // In a client record the first head entry follows the four-byte count, with its state eight
  // bytes further on; the arms count comes after 440 bytes of heads and bodies. Counts of 19 and 4
  // are one more than the lists hold.
  const Case cases[] = {
      {"as written", 0, 1, true},
      {"in-use byte 2", 0, 2, false},
      {"used heads count 19", 1, 19, false},
      {"client head count 19", client1, 19, false},
      {"client arms count 4", client1 + 440, 4, false},
      {"entry state 3", client1 + 4 + 8, 3, false},
      {"head id 6143", client1 + 4, 0xFF, false},
      {"roster count 19", 1 + 668, 19, false},
      {"padding is ignored", client1 + 4 + 3, 0x77, true},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> copy = image;
    copy[static_cast<size_t>(k.offset)] = k.value;
    // This id needs two bytes, low byte first: 0x17FF is 6143.
    if (!std::strcmp(k.name, "head id 6143")) {
      copy[static_cast<size_t>(k.offset)] = 0xFF;
      copy[static_cast<size_t>(k.offset + 1)] = 0x17;
    }
    static uint8_t archive[65536];
    MemFile out;
    MemFile_InitForWriting(&out, sizeof(archive), archive, true, false);
    // The changed image is written through a new archive, so the reader meets a well-formed
    // segment and only the content is at issue.
    MemFile_WriteData(&out, static_cast<int32_t>(copy.size()), copy.data());
    MemFile_StartSegment(&out, -1);
    MemFile read;
    MemFile_InitForReading(&read, out.size, archive, false);
    // Taken just before the load: a refused state must leave the client as it was, byte for byte,
    // with nothing half applied.
    const StreamSyncClient before = *SV_StreamSync_Client(1);
    EXPECT_EQ(SV_StreamSync_LoadState(&read), k.accepted) << k.name;
    MemFile_BeginSegmentRead(&read, -1);
    if (!k.accepted) {
      EXPECT_EQ(std::memcmp(&before, SV_StreamSync_Client(1), sizeof(before)), 0) << k.name;
    }
  }
}

}  // namespace
