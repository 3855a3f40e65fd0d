// Snapshots as a client reads them: the first one full, later ones deltas against the frame
// the client acknowledged, fallbacks when acknowledgements stop, entities entering and leaving
// the view, compression of large messages and pacing by rate.
#include <cstring>

#include "core/frame.h"
#include "dedicated/ds_slots.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "server/sv_pending.h"
#include "server/sv_snapshot.h"
#include "server_fixture.h"

namespace {

class SnapshotTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    g_testGame.entityCount = 64;
    for (int32_t n = 20; n < 30; ++n) Place(n, static_cast<float>(n * 10));
  }

  // Sets only the number, kind, x and y of the base position and the link flag. The other fields
  // keep what an earlier write left there, so tests may set more words of the entity after this
  // call.
  static void Place(int32_t n, float x) {
    EntityState& e = g_testGame.entities[n];
    e.entityNum = n;
    e.kind = 2;
    e.positionTrajectory.base[0] = x;
    e.positionTrajectory.base[1] = 64.0f;
    g_testGame.linked[n] = true;
  }

  // One 100 ms step: the server frame's send pass, the client reads what came and answers.
  void Step(const NetAddress& from, TestClient::Wire* client, bool answer = true) {
    // The clock moves before the pass, because due times are compared with svs.time. Entities
    // changed by a test before calling Step are therefore part of the snapshot this step sends.
    svs.time += 100;
    // The pass reads these counts to spread its clients: once more than half of the peers have
    // bytes counted, it moves one due time 50 ms earlier. Counts left from the previous step would
    // change the pacing under test.
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));  // as each network poll does
    SV_SendClientSnapshots();
    Replies(from, client);
    if (answer) Deliver(from, client->BuildPacket({{svs.time, 0, 0}}));
  }

  // The entities the server would send this client now, by number.
  static std::map<int32_t, EntityState> ServerView(int32_t clientNum) {
    std::map<int32_t, EntityState> view;
    // Builds the expected view from the game arrays as they stand at the call, so compare before
    // changing the world again. An entity is left out when it is unlinked, has bit 1 of its server
    // flags set, is the client's own, or has the client's bit in its hidden mask. Client 3, for
    // example, is tested with mask 8.
    for (int32_t n = 0; n < g_testGame.entityCount; ++n) {
      if (!g_testGame.linked[n] || (g_testGame.serverFlags[n] & 1) || n == clientNum) continue;
      if (g_testGame.hiddenClients[n] & (1u << clientNum)) continue;
      view[n] = g_testGame.entities[n];
    }
    return view;
  }

  static void ExpectSameView(const std::map<int32_t, EntityState>& server,
                             const std::map<int32_t, EntityState>& client) {
    // Equal sizes plus every server number found on the client prove that both hold the same set.
    // A failed ASSERT returns from this helper only, and the calling test goes on with its next
    // line.
    ASSERT_EQ(server.size(), client.size());
    for (const auto& [n, e] : server) {
      auto it = client.find(n);
      ASSERT_NE(it, client.end()) << "entity " << n;
      // Compares the whole struct bytewise, so fields that no test sets must survive the trip too,
      // not just the ones that moved.
      EXPECT_EQ(std::memcmp(&e, &it->second, sizeof(EntityState)), 0) << "entity " << n;
    }
  }
};

TEST_F(SnapshotTest, TheFirstSnapshotIsFullAndLaterOnesAreDeltasAgainstTheAcknowledgedFrame) {
  NetAddress from = Peer(31);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-1");
  ASSERT_NE(c, nullptr);
  int32_t clientNum = SV_ClientNum(c);

  Step(from, &client);
  const TestClient::Snapshot& first = client.snapshots().latest();
  ASSERT_TRUE(first.valid);
  // Distance 0 means the snapshot names no earlier message as its base, and the flag below says
  // that the entity list is not coded against one either.
  EXPECT_EQ(first.deltaDistance, 0);
  EXPECT_NE(first.flags & 0x08, 0);  // the no-delta entity list
  EXPECT_FALSE(first.playerStateFromBase);
  EXPECT_EQ(first.serverTime, svs.time);
  ExpectSameView(ServerView(clientNum), first.entities);

  for (int32_t frame = 0; frame < 6; ++frame) {
    // Moves 20, 23, 26 and 29, by 8 units in the first round, 16 in the second and so on. The six
    // others stand still, so the client has to carry them over from the base for the views to
    // match.
    for (int32_t n = 20; n < 30; n += 3) g_testGame.entities[n].positionTrajectory.base[0] += 8.0f * (frame + 1);
    g_testGame.states[clientNum].position[0] = 3.0f * frame;
    Step(from, &client);
    const TestClient::Snapshot& s = client.snapshots().latest();
    ASSERT_TRUE(s.valid) << "frame " << frame;
    EXPECT_EQ(s.flags & 0x08, 0);
    // The first round is held only to the cleared flag and the right contents. From the second on,
    // the snapshot must also name an earlier message and take the player state from it.
    if (frame > 0) {
      EXPECT_GT(s.deltaDistance, 0) << "frame " << frame;
      EXPECT_TRUE(s.playerStateFromBase);
    }
    EXPECT_EQ(s.playerState.position[0], g_testGame.states[clientNum].position[0]);
    ExpectSameView(ServerView(clientNum), s.entities);
  }
  // Counts over the whole connection, so a snapshot that failed to decode between two good ones is
  // caught here.
  EXPECT_EQ(client.snapshots().failures(), 0);
}

TEST_F(SnapshotTest, EntitiesEnterAndLeaveTheClientsView) {
  NetAddress from = Peer(32);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-2");
  ASSERT_NE(c, nullptr);
  int32_t clientNum = SV_ClientNum(c);
  // Gives the client acknowledged frames to code against before anything changes. Otherwise the
  // deltaDistance check in the loop could meet a full snapshot.
  for (int32_t i = 0; i < 3; ++i) Step(from, &client);

  // The changes are captureless lambdas, which convert to plain function pointers. That is why the
  // client number has to come in as an argument.
  struct Change {
    const char* what;
    void (*apply)(int32_t clientNum);
  };
  const Change changes[] = {
      {"unlinked", [](int32_t) { g_testGame.linked[21] = false; }},
      {"linked anew", [](int32_t) { Place(40, 400.0f); }},
      {"never sent", [](int32_t) { g_testGame.serverFlags[22] = 1; }},
      {"hidden from this client", [](int32_t n) { g_testGame.hiddenClients[23] = 1u << n; }},
      {"hidden from another client", [](int32_t n) { g_testGame.hiddenClients[24] = 1u << ((n + 1) & 31); }},
      {"hidden from all", [](int32_t) { g_testGame.hiddenClients[25] = 0xFFFFFFFFu; }},
      {"back again", [](int32_t) { g_testGame.linked[21] = true; g_testGame.hiddenClients[23] = 0; }},
  };
  // The rows build on each other and their order matters. "Back again" relinks 21 and unhides 23,
  // while 22 and 25 stay out, 24 stays visible to this client and 40 has joined. Of the placed
  // entities the client ends with 20, 21, 23, 24, 26 to 29 and 40. The mask for another client
  // wraps with & 31, so client 31 gives bit 0 instead of an invalid shift by 32.
  for (const Change& change : changes) {
    change.apply(clientNum);
    Step(from, &client);
    // The second step sends a delta with nothing newly changed. An entity that came back or got
    // lost only in the follow-up would show in the comparison.
    Step(from, &client);
    const TestClient::Snapshot& s = client.snapshots().latest();
    ASSERT_TRUE(s.valid) << change.what;
    EXPECT_GT(s.deltaDistance, 0) << change.what;
    ExpectSameView(ServerView(clientNum), s.entities);
  }
}

TEST_F(SnapshotTest, ALostAcknowledgementFallsBackToANonDeltaSnapshotAndBacksOff) {
  NetAddress from = Peer(33);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-3");
  ASSERT_NE(c, nullptr);
  int32_t clientNum = SV_ClientNum(c);
  for (int32_t i = 0; i < 3; ++i) Step(from, &client);
  ASSERT_GT(client.snapshots().latest().deltaDistance, 0);

  // From now on the client keeps acknowledging the same message.
  client.frozenMessageAcked = c->messageAcked;
  int32_t lastDistance = 0;
  bool fellBack = false;
  // Runs until the first snapshot without a base and gives up after 12 steps, in which case the
  // check after the loop fails. Entity 20 moves in every step, so a client left with old contents
  // would differ from the server's view.
  for (int32_t i = 0; i < 12 && !fellBack; ++i) {
    g_testGame.entities[20].positionTrajectory.base[0] += 1.0f;
    Step(from, &client);
    const TestClient::Snapshot& s = client.snapshots().latest();
    ASSERT_TRUE(s.valid);
    if (s.deltaDistance == 0) {
      fellBack = true;
      // Coded against the no-delta baseline the client has kept, not against zeros.
      EXPECT_EQ(s.flags & 0x08, 0);
      ExpectSameView(ServerView(clientNum), s.entities);
    } else {
      // The base stands still while new messages go out, so the distance must grow from step to
      // step. It also has to stay below the frame count less one, and beyond that the server may
      // no longer use the base.
      EXPECT_GT(s.deltaDistance, lastDistance);
      EXPECT_LT(s.deltaDistance, svs.snapshotFrameCount - 1);
      lastDistance = s.deltaDistance;
    }
  }
  EXPECT_TRUE(fellBack);
  // Once B messages are unacknowledged, the next one waits a growing back-off.
  for (int32_t i = 0; i < 8; ++i) Step(from, &client);
  // Value 1 is the normal pace. Anything above it stretches the time between messages, as the
  // back-off row of the fragment test shows: 4 gives 400 ms instead of 100.
  EXPECT_GT(c->snapshotBackoff, 1);

  // A value of -1 lets the client acknowledge what it really received again. Recovery gets up to
  // 40 steps because, during the back-off, a step need not bring a new message to acknowledge.
  client.frozenMessageAcked = -1;
  for (int32_t i = 0; i < 40 && c->snapshotBackoff > 1; ++i) Step(from, &client);
  EXPECT_EQ(c->snapshotBackoff, 1);
  // Two more steps at normal pace let an acknowledgement come in and a snapshot be coded against
  // it, which the distance check below needs.
  Step(from, &client);
  Step(from, &client);
  EXPECT_GT(client.snapshots().latest().deltaDistance, 0);
  ExpectSameView(ServerView(clientNum), client.snapshots().latest().entities);
}

TEST_F(SnapshotTest, ALargeSnapshotIsCompressedWithZlibAndArrivesWhole) {
  g_testGame.entityCount = 400;
  // Adds 370 entities to the ten of SetUp. The word n * 7 differs for each one, so entities mixed
  // up on the way would fail the comparison, and the differing data makes the message larger.
  for (int32_t n = 30; n < 400; ++n) {
    Place(n, static_cast<float>(n));
    g_testGame.entities[n].typeWords[3] = n * 7;
  }
  NetAddress from = Peer(34);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-4");
  ASSERT_NE(c, nullptr);
  // Stops at the first snapshot read, because lastMessageZlib speaks of the latest message and a
  // later, smaller delta could answer differently. Several steps are allowed since a large message
  // goes out in fragments. The world stays still meanwhile, so ServerView still describes what was
  // sent.
  for (int32_t i = 0; i < 12 && client.snapshots().snapshotsRead() == 0; ++i) Step(from, &client);
  const TestClient::Snapshot& s = client.snapshots().latest();
  ASSERT_TRUE(s.valid);
  EXPECT_TRUE(client.lastMessageZlib());
  ExpectSameView(ServerView(SV_ClientNum(c)), s.entities);
}

TEST_F(SnapshotTest, TheRateLimitPacesASlowClient) {
  g_testGame.entityCount = 200;
  for (int32_t n = 30; n < 200; ++n) Place(n, static_cast<float>(n));
  NetAddress slowAddress = Peer(35), fastAddress = Peer(36);
  TestClient::Wire slow, fast;
  ServerClient* s = ConnectActive(slowAddress, &slow, "g-snap-5");
  ServerClient* f = ConnectActive(fastAddress, &fast, "g-snap-6");
  ASSERT_TRUE(s && f);
  // Rates are bytes per second. By the formula used in the fragment test, 1,000 bytes cost (1000 +
  // 48) * 1000 / 1000 = 1,048 ms at this rate. At 25,000 they cost 41 ms, which is less than the
  // 100 ms interval.
  s->rate = 1000;
  f->rate = 25000;
  // Connecting has already brought messages, so the counts below are taken as differences from
  // here.
  int32_t slowBefore = slow.messagesReceived(), fastBefore = fast.messagesReceived();
  // Step is not used because it makes one pass for one client. Two calls would advance the clock
  // by 200 ms and send twice in a round. Here a single pass serves both clients, and the 20 rounds
  // make two seconds.
  for (int32_t i = 0; i < 20; ++i) {
    for (int32_t n = 30; n < 200; n += 5) g_testGame.entities[n].positionTrajectory.base[2] += 1.0f;
    svs.time += 100;
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));  // as each network poll does
    SV_SendClientSnapshots();
    Replies(slowAddress, &slow);
    Replies(fastAddress, &fast);
    Deliver(slowAddress, slow.BuildPacket({{svs.time, 0, 0}}));
    Deliver(fastAddress, fast.BuildPacket({{svs.time, 0, 0}}));
  }
  int32_t slowCount = slow.messagesReceived() - slowBefore, fastCount = fast.messagesReceived() - fastBefore;
  EXPECT_GE(fastCount, 18);
  // The fast client may miss at most two of the 20 rounds. If it got all 20, the slow one may have
  // received no more than 6 messages, since 6 * 3 is below 20.
  EXPECT_LT(slowCount * 3, fastCount);
  EXPECT_NE(slow.snapshots().latest().flags & 0x01, 0);  // delayed by rate
  EXPECT_EQ(fast.snapshots().latest().flags & 0x01, 0);
  // With the world still, the slow client's next snapshot catches up with it.
  int32_t read = slow.snapshots().snapshotsRead();
  // Waits for one new snapshot only. The slow client may skip steps between messages, so the
  // number of steps is bounded and the assertion below reports a client that got nothing.
  for (int32_t i = 0; i < 20 && slow.snapshots().snapshotsRead() == read; ++i) Step(slowAddress, &slow);
  ASSERT_GT(slow.snapshots().snapshotsRead(), read);
  ExpectSameView(ServerView(SV_ClientNum(s)), slow.snapshots().latest().entities);
}

TEST_F(SnapshotTest, AClientShownThePastSeesTheArchivedWorldUntilTheArchiveCannotCoverIt) {
  // Starts with the snapshot cache released, so that the archive can use its memory. A cache still
  // held from earlier would put the client back to live time, as the end of this test shows.
  Com_ReleaseSnapshotCache();
  NetAddress from = Peer(37);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-7");
  ASSERT_NE(c, nullptr);
  int32_t clientNum = SV_ClientNum(c);
  // 50 ms passes, as the server runs them; the world as each pass archived it.
  std::map<int32_t, std::map<int32_t, EntityState>> worldAt;
  auto pass = [&](bool moveWorld) {
    if (moveWorld)
      for (int32_t n = 20; n < 30; n += 2) g_testGame.entities[n].positionTrajectory.base[0] += 16.0f;
    svs.time += 50;
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
    // Makes the client due in every pass. Without it the normal 100 ms interval would skip some of
    // these 50 ms passes.
    c->snapshotDueTime = 0;
    SV_SendClientSnapshots();
    // Recorded under the time of the pass, after the send and before anything else moves, so it
    // equals the world this pass archived.
    worldAt[svs.time] = ServerView(clientNum);
    Replies(from, &client);
    Deliver(from, client.BuildPacket({{svs.time, 0, 0}}));
  };
  // Ten passes build 500 ms of history, more than the 200 ms asked for below. Each worldAt lookup
  // at svs.time - 200 therefore finds a recorded pass and does not insert an empty map.
  for (int32_t i = 0; i < 10; ++i) pass(true);

  g_testGame.archiveTime[clientNum] = 200;
  for (int32_t i = 0; i < 4; ++i) {
    pass(true);
    const TestClient::Snapshot& s = client.snapshots().latest();
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.serverTime, svs.time) << "the snapshot carries the present time";
    // The delay looks four records back: the world of the pass 200 ms ago.
    ExpectSameView(worldAt[svs.time - 200], s.entities);
    // Guards the check above against passing for the wrong reason. In the four passes between the
    // two worlds entity 20 moved 4 * 16 = 64 units, so the archived view can't equal the present
    // one.
    EXPECT_NE(std::memcmp(&worldAt[svs.time - 200][20], &worldAt[svs.time][20], sizeof(EntityState)), 0);
  }
  EXPECT_EQ(g_testGame.archiveTime[clientNum], 200);

  // With the archive's memory lent out, the client goes back to live time.
  Com_ResetSnapshotCache();
  pass(true);
  // The server itself clears the requested delay when it can't serve it, and the same pass already
  // sends the live world. While the archive covered the delay, the request stayed at 200.
  EXPECT_EQ(g_testGame.archiveTime[clientNum], 0);
  ExpectSameView(ServerView(clientNum), client.snapshots().latest().entities);
  Com_ReleaseSnapshotCache();
  pass(true);
  ExpectSameView(ServerView(clientNum), client.snapshots().latest().entities);
  EXPECT_EQ(client.snapshots().failures(), 0);
}

TEST_F(SnapshotTest, ASpectatorDoesNotSeeTheFollowedClientNorWhatRidesOnIt) {
  NetAddress fromA = Peer(38), fromB = Peer(39);
  TestClient::Wire a, b;
  ServerClient* ca = ConnectActive(fromA, &a, "g-snap-8");
  ServerClient* cb = ConnectActive(fromB, &b, "g-snap-9");
  ASSERT_TRUE(ca && cb);
  int32_t na = SV_ClientNum(ca), nb = SV_ClientNum(cb);
  Place(na, 1.0f);
  Place(nb, 2.0f);
  // Copies a visible entity and changes only its number and what it rides on. Its absence from the
  // spectator's view can then have no other cause.
  g_testGame.entities[30] = g_testGame.entities[20];
  g_testGame.entities[30].entityNum = 30;
  // The word holds the parent's number plus one, and 0 stands for no parent. If b is client 1, the
  // stored value is 2.
  g_testGame.entities[30].words51[4] = nb + 1;  // rides on b
  g_testGame.linked[30] = true;
  // Takes over the ride on b from entity 30, so kind 4 is the only difference that keeps 31 in
  // view.
  g_testGame.entities[31] = g_testGame.entities[30];
  g_testGame.entities[31].entityNum = 31;
  g_testGame.entities[31].kind = 4;  // a missile on b is still seen
  g_testGame.linked[31] = true;
  // The entity left out as the receiver's own is chosen by this number, not by the client slot.
  // While a follows b, that is b's entity, and a's own entity is sent to it like any other.
  g_testGame.states[na].entityNumber = nb;  // a follows b
  for (int32_t i = 0; i < 3; ++i) {
    svs.time += 100;
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
    SV_SendClientSnapshots();
    Replies(fromA, &a);
    Replies(fromB, &b);
    Deliver(fromA, a.BuildPacket({{svs.time, 0, 0}}));
    Deliver(fromB, b.BuildPacket({{svs.time, 0, 0}}));
  }
  const auto& seen = a.snapshots().latest().entities;
  ASSERT_TRUE(a.snapshots().latest().valid);
  EXPECT_EQ(seen.count(nb), 0u);
  EXPECT_EQ(seen.count(30), 0u);
  EXPECT_EQ(seen.count(31), 1u);
  EXPECT_EQ(seen.count(na), 1u) << "the spectator's own entity is the followed one's view";
  const auto& own = b.snapshots().latest().entities;
  // The ordinary case for contrast: b follows nobody, so it sees a and not itself.
  EXPECT_EQ(own.count(na), 1u);
  EXPECT_EQ(own.count(nb), 0u);
}

TEST_F(SnapshotTest, ANoDeltaSnapshotWithConstantBaselinesSaysSoAndStillDecodes) {
  NetAddress from = Peer(42);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-11");
  ASSERT_NE(c, nullptr);
  // Both lines have to come before the first Step, because only a snapshot without a base tells
  // the client which baselines it was coded against.
  SV_InitNoDeltaBaseline();
  svsRings.constBaselinesLoaded = 1;  // the map's baselines (none of them differ from zeros)
  Step(from, &client);
  const TestClient::Snapshot& first = client.snapshots().latest();
  ASSERT_TRUE(first.valid);
  // The two bits together: 0x08 marks the entity list without a base, and 0x10 says that it is
  // coded against the constant baselines.
  EXPECT_EQ(first.flags & 0x18, 0x18);
  ExpectSameView(ServerView(SV_ClientNum(c)), first.entities);
  Step(from, &client);
  Step(from, &client);
  EXPECT_EQ(client.snapshots().latest().flags & 0x18, 0) << "a delta snapshot carries neither flag";
  ExpectSameView(ServerView(SV_ClientNum(c)), client.snapshots().latest().entities);
}

TEST_F(SnapshotTest, ALocalClientsTableShowsTheLowestRemotePing) {
  NetAddress from = Peer(43);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-12");
  ASSERT_NE(c, nullptr);
  c->ping = 80;
  // Slots 10 and 11 are filled in by hand, and SV_FillClientTable is called directly. Nothing is
  // sent to these clients, so they need no working channel.
  ServerClient* local = &svs.clients[10];
  local->state = CS_ACTIVE;
  local->channel.remoteAddress.kind = NA_LOOPBACK;
  local->ping = 999;
  ServerClient* bot = &svs.clients[11];
  bot->state = CS_ACTIVE;
  bot->botKind = CLIENT_BOT;
  bot->ping = 500;
  ClientSnapshotFrame frame{};
  SV_FillClientTable(&frame, SV_ClientNum(c));
  EXPECT_EQ(frame.clientTable.entries[SV_ClientNum(c)].value0, 80);
  // The local client's own 999 is not shown. It gets the lowest ping among the remote players,
  // here 80 from the only one. The bot's 500 doesn't enter into it, and the bot itself shows 0.
  EXPECT_EQ(frame.clientTable.entries[10].value0, 80);
  EXPECT_EQ(frame.clientTable.entries[11].value0, 0);
  EXPECT_EQ(frame.clientTable.entries[12].value0, 0) << "a free slot";
}

// Each client's entry of the table is its session's score block as the game keeps it, with the
// server's own ping first and the last value, meant for permitted receivers only, left out; the
// receiving client reads the same entries.
TEST_F(SnapshotTest, TheClientTableCarriesEachSessionsScoreBlock) {
  NetAddress from = Peer(44);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-13");
  ASSERT_NE(c, nullptr);
  const int32_t n = SV_ClientNum(c);
  c->ping = 35;
  ServerClient* other = &svs.clients[9];
  other->state = CS_ACTIVE;
  other->channel.remoteAddress = Peer(45);
  other->ping = 60;
  // ping (the game's stale copy), status icon, score, kills, deaths, assists, two extra scores,
  // adrenaline.
  const uint16_t values[7] = {12, 7, 3, 2, 40, 41, 99};
  // Fills both blocks with values shifted by the slot number, so an entry read from the wrong
  // session is noticed. Slot 9 gets 21, 16, 12 and so on. This relies on the connected client not
  // being in slot 9 itself.
  for (int32_t slot : {n, 9}) {
    uint8_t* block = g_testGame.scoreBlocks[slot];
    const uint16_t stalePing = 999;
    // The block is a plain byte array: the ping in bytes 0 and 1, the icon in byte 2 and seven
    // 16-bit values from byte 4 to byte 17. Copying avoids alignment and aliasing trouble.
    std::memcpy(block, &stalePing, 2);
    block[2] = 4;
    for (int32_t i = 0; i < 7; ++i) {
      const uint16_t v = static_cast<uint16_t>(values[i] + slot);
      std::memcpy(block + 4 + 2 * i, &v, 2);
    }
  }
  ServerClient* blockless = &svs.clients[10];
  blockless->state = CS_ACTIVE;
  blockless->channel.remoteAddress = Peer(46);
  blockless->ping = 70;
  // A session without a block still gets its ping in the table, while its scores stay 0.
  g_testGame.noScoreBlock[10] = true;

  ClientSnapshotFrame frame{};
  SV_FillClientTable(&frame, n);
  for (int32_t slot : {n, 9}) {
    const SnapshotSummaryEntry& e = frame.clientTable.entries[slot];
    // The ping comes from the server's client, not from the block, where 999 was written above.
    EXPECT_EQ(e.value0, slot == n ? 35 : 60) << slot;
    EXPECT_EQ(e.value2, 4) << slot;
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(e.values[i], values[i] + slot) << slot << " value " << i;
    // The block holds 99 + slot here, so the 0 shows that the value was withheld and not just
    // missing.
    EXPECT_EQ(e.values[6], 0) << slot;
  }
  const SnapshotSummaryEntry& bare = frame.clientTable.entries[10];
  EXPECT_EQ(bare.value0, 70);
  EXPECT_EQ(bare.values[0], 0);

  // The checks so far looked at the table as filled in. From here on the same values must also
  // come out of a message that the client decoded.
  Step(from, &client);
  Step(from, &client);
  const SnapshotSummaryRecord& seen = client.snapshots().latest().clientTable;
  EXPECT_EQ(seen.entries[9].values[0], values[0] + 9);
  EXPECT_EQ(seen.entries[9].values[2], values[2] + 9);
  EXPECT_EQ(seen.entries[n].values[2], values[2] + n);
  // The test game is global, so the flag would otherwise outlive this test.
  g_testGame.noScoreBlock[10] = false;
}

// The pings of the table are kept in the sessions' score blocks and refreshed every two
// seconds; a dead player's ping reads 1023 and comes back at once when it plays again.
TEST_F(SnapshotTest, TheTablesPingsRefreshEveryTwoSecondsAndADeadPlayersPingIsHeldAt1023) {
  auto blockPing = [](int32_t slot) {
    uint16_t v;
    std::memcpy(&v, g_testGame.scoreBlocks[slot], 2);
    return v;
  };
  ServerClient* a = &svs.clients[4];
  a->state = CS_ACTIVE;
  a->channel.remoteAddress = Peer(47);
  a->ping = 40;
  ServerClient* b = &svs.clients[5];
  b->state = CS_ACTIVE;
  b->channel.remoteAddress = Peer(48);
  b->ping = 90;
  ServerClient* local = &svs.clients[6];
  local->state = CS_ACTIVE;
  local->channel.remoteAddress.kind = NA_LOOPBACK;
  local->ping = 5;

  ClientSnapshotFrame frame{};
  SV_FillClientTable(&frame, 4);
  EXPECT_EQ(frame.clientTable.entries[4].value0, 40);
  // Filling the table has a side effect: it writes the refreshed ping into the session's score
  // block, from which later calls take it until the next refresh.
  EXPECT_EQ(blockPing(4), 40) << "the shown ping is the session's";
  EXPECT_EQ(frame.clientTable.entries[6].value0, 40);

  // Between refreshes the pings stay as shown.
  a->ping = 70;
  svs.time += 1000;
  SV_FillClientTable(&frame, 4);
  EXPECT_EQ(frame.clientTable.entries[4].value0, 40);
  // A dead player: 1023, and the local client's lowest leaves it out.
  g_testGame.sessionStates[4] = 1;
  SV_FillClientTable(&frame, 4);
  EXPECT_EQ(frame.clientTable.entries[4].value0, 1023);
  EXPECT_EQ(frame.clientTable.entries[5].value0, 90);
  // Now 2,500 ms have passed since the first fill, so this call refreshes. The local client's
  // lowest comes from b's 90. If the dead player counted, it would be a's 70.
  svs.time += 1500;
  SV_FillClientTable(&frame, 5);
  EXPECT_EQ(frame.clientTable.entries[4].value0, 1023);
  EXPECT_EQ(frame.clientTable.entries[6].value0, 90) << "the dead player is not in the lowest";
  // Playing again: its ping returns before the next refresh.
  g_testGame.sessionStates[4] = 0;
  // Both pings change, but only a came back to life. Only 100 ms after the refresh a shows its new
  // 60 at once, while b keeps 90 until the clock has gone on by another 2,000 ms.
  a->ping = 60;
  b->ping = 30;
  svs.time += 100;
  SV_FillClientTable(&frame, 5);
  EXPECT_EQ(frame.clientTable.entries[4].value0, 60);
  EXPECT_EQ(frame.clientTable.entries[5].value0, 90) << "no refresh yet";
  svs.time += 2000;
  SV_FillClientTable(&frame, 5);
  EXPECT_EQ(frame.clientTable.entries[5].value0, 30);
  EXPECT_EQ(frame.clientTable.entries[6].value0, 30);
}

TEST_F(SnapshotTest, AFirstSnapshotTellsTheHostThatAConnectedPlayerIsInTheGame) {
  NetAddress from = Peer(41);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-snap-10");
  ASSERT_NE(c, nullptr);
  int32_t clientNum = SV_ClientNum(c);
  // The slot registry is global as well. It is emptied first so that only this test's player is in
  // it, and again at the end.
  DSGame_ResetRegistry();
  DSGame_RegisterSlot(clientNum, 1, 0x1100000000000001ull, 0, 0, nullptr, nullptr);
  DSGame_PlayerConnected(clientNum);
  Step(from, &client);
  EXPECT_EQ(DSGame_GetSlotState(clientNum), DSPlayerSlotState_Connected) << "no first-snapshot request yet";
  // The player has to be connected before this request is made. The request alone doesn't change
  // the state: the next snapshot sent to the client does, which is why another Step follows.
  DSGame_MarkFirstSnapshot(clientNum);
  Step(from, &client);
  EXPECT_EQ(DSGame_GetSlotState(clientNum), DSPlayerSlotState_Ingame);
  DSGame_ResetRegistry();
}

}  // namespace

namespace {

// Tests of the send pass and its helpers. They need no placed entities, and several of them set up
// a client slot directly instead of connecting through the protocol.
class SnapshotPassTest : public ServerFixture {};

TEST_F(SnapshotPassTest, ALocalClientIsServedOnlyWhileItsPacketsAreRead) {
  ServerClient* client = &svs.clients[4];
  client->state = CS_ACTIVE;
  client->snapshotBackoff = 1;
  NetAddress local{};
  local.kind = NA_LOOPBACK;
  Netchan_Init(0, &client->channel, &local, client->fragmentBuffer, sizeof(client->fragmentBuffer),
               client->channelBuffer, sizeof(client->channelBuffer));
  svs.time = Com_GetLoopbackReadDeadline() + 1000;
  // The channel's sequence rises with each message sent, so it shows whether the pass served this
  // client without any receiver at the other end.
  int32_t before = client->channel.outgoingSequence;
  SV_SendClientSnapshots();
  EXPECT_EQ(client->channel.outgoingSequence, before) << "past the deadline";
  // Moves the deadline 200 ms past the present, and the same pass then sends exactly one message.
  Com_RaiseLoopbackReadDeadline(svs.time + 200);
  SV_SendClientSnapshots();
  EXPECT_EQ(client->channel.outgoingSequence, before + 1);
}

TEST_F(SnapshotPassTest, AfterPlaybackTheNewestAcknowledgedLiveMessageIsForcedAsTheBase) {
  ServerClient* c = &svs.clients[0];
  c->state = CS_ACTIVE;
  c->channel.outgoingSequence = 50;
  // Messages 40..47 went out; 45..47 while the client watched the past.
  for (int32_t m = 40; m < 48; ++m) {
    // The counters only grow, and & 31 maps them onto 32 ring places. Each message and its
    // playback mark must go to the same place before the counter moves on.
    c->sentMessages[c->sentCount & 31] = m;
    c->sentInPlayback[c->sentCount & 31] = m >= 45;
    ++c->sentCount;
  }
  // Message 46 is the newest acknowledged but was sent during playback, so the newest usable one
  // is 44. Sent live but never acknowledged, 43 doesn't count.
  for (int32_t m : {42, 44, 46}) c->ackedMessages[c->ackedMessageCount++ & 31] = m;
  c->deltaBaseMessage = 46;
  c->wasInPlayback = 1;
  g_testGame.playback[0] = true;
  SV_RestoreDeltaAfterPlayback(c);
  EXPECT_EQ(c->forcedDelta, 0) << "still in playback";
  EXPECT_EQ(c->deltaBaseMessage, 46);

  g_testGame.playback[0] = false;
  SV_RestoreDeltaAfterPlayback(c);
  EXPECT_EQ(c->forcedDelta, 1);
  EXPECT_EQ(c->forcedDeltaMessage, 44);
  // The limit is the sequence of the next message at this moment. Acknowledgements below it belong
  // to messages sent before the forcing began and don't end it.
  EXPECT_EQ(c->forcedDeltaLimit, 50);
  EXPECT_EQ(c->deltaBaseMessage, 44);
  EXPECT_EQ(c->wasInPlayback, 0);

  struct Step {
    const char* what;
    int32_t acked;     // the client's newest acknowledgement before the build
    int32_t outgoing;
    int32_t forced;    // afterwards
    int32_t base;
  };
  const Step steps[] = {
      {"an older message acknowledged: the forced base stays", 47, 50, 1, 44},
      {"the forced base is B - 1 messages old: it ends", 47, 44 + 7, 0, 47},
  };
  // The rows run on the same client in order. In the first, outgoing 50 is 6 messages past base
  // 44, and the acknowledged 47 is replaced by 44. In the second, 51 is 7 past it, so the forcing
  // ends and 47 stays.
  for (const Step& s : steps) {
    c->deltaBaseMessage = s.acked;
    c->channel.outgoingSequence = s.outgoing;
    SV_RestoreDeltaAfterPlayback(c);
    EXPECT_EQ(c->forcedDelta, s.forced) << s.what;
    EXPECT_EQ(c->deltaBaseMessage, s.base) << s.what;
  }
  // The last row ended the forcing, so it is switched on again by hand. An acknowledgement of 50
  // is no longer below the limit, and the client's own base is then left alone.
  c->forcedDelta = 1;
  c->deltaBaseMessage = 50;  // a message at or past the limit was acknowledged
  c->channel.outgoingSequence = 51;
  SV_RestoreDeltaAfterPlayback(c);
  EXPECT_EQ(c->forcedDelta, 0);
  EXPECT_EQ(c->deltaBaseMessage, 50);
}

}  // namespace

namespace {

// Fills the client's command ring with important binary commands of one byte value, up to
// the most a client may have unacknowledged.
void QueueBinaryCommands(ServerClient* c, uint8_t value, int32_t count) {
  // With the 4 bytes put in front of it, each command takes up 1,024 bytes. The first data byte
  // becomes the command's index, which tells them apart for counts up to 256.
  std::vector<uint8_t> data(1020, value);
  for (int32_t i = 0; i < count; ++i) {
    data[0] = static_cast<uint8_t>(i);  // tells the commands apart
    uint8_t buffer[1024];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    Msg_WriteData(&msg, data.data(), static_cast<int32_t>(data.size()));
    SV_BroadcastReliableData(c, true, &msg);
  }
}

// The byte whose code is shortest (longest == false) or longest.
uint8_t ByteWithCode(bool longest) {
  int32_t best = 0;
  for (int32_t b = 1; b < 256; ++b) {
    // The low five bits of a table entry hold the code's length in bits. The comparison is strict,
    // so the lowest byte value wins a tie.
    int32_t length = static_cast<int32_t>(g_huffmanCodes[b] & 31);
    int32_t bestLength = static_cast<int32_t>(g_huffmanCodes[best] & 31);
    if (longest ? length > bestLength : length < bestLength) best = b;
  }
  return static_cast<uint8_t>(best);
}

TEST_F(SnapshotPassTest, AnOverflowedMessageCarriesItsBinaryCommandsAsBinary) {
  TestClient::Wire wire;
  const NetAddress from = Peer(43);
  ServerClient* c = ConnectActive(from, &wire, "guid");
  ASSERT_NE(c, nullptr);
  Replies(from, &wire);
  // The shortest code keeps the coded message small, so the limit met here is that of the message
  // before coding. The next test uses the longest code to exceed the send buffer instead.
  const uint8_t value = ByteWithCode(false);
  QueueBinaryCommands(c, value, SV_RELIABLE_COMMANDS - (c->serverCmdSeq - c->serverCmdAcked));
  ASSERT_EQ(c->serverCmdSeq - c->serverCmdAcked, SV_RELIABLE_COMMANDS);
  // The index check below counts from this sequence number, so it relies on the connection having
  // left no unacknowledged command behind.
  const int32_t firstNew = c->serverCmdAcked + 1;
  // All of them and the snapshot do not fit one message: the rebuild keeps what fits.
  c->snapshotDueTime = svs.time;
  SV_SendClientSnapshots();
  ASSERT_EQ(c->state, CS_ACTIVE);
  while (c->channel.unsentFragments) SV_NetchanTransmitNextFragment(c);
  // Read only after all fragments have gone out, since the client can put the message together
  // only from the complete set.
  Replies(from, &wire);
  int32_t received = 0;
  for (const auto& [seq, got] : wire.serverCommands()) {
    if (seq < firstNew) continue;
    ++received;
    // A received command is 4 bytes of header and 1,020 of data. The length is stored low byte
    // first: 252 + 3 * 256 = 1020. Data starts at byte 4 with the index, and byte 1023 is the last
    // one. The casts keep bytes above 127 from turning negative.
    ASSERT_EQ(got.size(), 1024u) << seq;
    EXPECT_EQ(static_cast<uint8_t>(got[0]), 90) << seq;
    EXPECT_EQ(static_cast<uint8_t>(got[1]), 0) << seq;
    EXPECT_EQ(static_cast<uint8_t>(got[2]) | static_cast<uint8_t>(got[3]) << 8, 1020) << seq;
    EXPECT_EQ(static_cast<uint8_t>(got[4]), static_cast<uint8_t>(seq - firstNew)) << seq;
    EXPECT_EQ(static_cast<uint8_t>(got[1023]), value) << seq;
  }
  // Losing one or two commands is the expected result of the rebuild. None lost would mean that
  // the overflow never happened, and more lost that commands which fit were thrown away.
  EXPECT_GE(received, SV_RELIABLE_COMMANDS - 2);
  EXPECT_LT(received, SV_RELIABLE_COMMANDS) << "the message overflowed and was rebuilt";
}

TEST_F(SnapshotPassTest, AMessageWhoseCodingDoesNotFitDropsTheClientAsAnOverflow) {
  TestClient::Wire wire;
  const NetAddress from = Peer(44);
  ServerClient* c = ConnectActive(from, &wire, "guid");
  ASSERT_NE(c, nullptr);
  Replies(from, &wire);
  // About 103,000 bytes of the longest code come out larger than the send buffer.
  QueueBinaryCommands(c, ByteWithCode(true), 100);
  c->snapshotDueTime = svs.time;
  SV_SendClientSnapshots();
  // The drop happens within the pass itself. It must reach both sides: the client gets a
  // disconnect message, and the game is told the reason.
  EXPECT_EQ(c->state, CS_ZOMBIE);
  auto replies = Replies(from, &wire);
  bool told = false;
  for (const auto& e : replies) told = told || e.kind == TestClient::ServerEvent::Disconnect;
  EXPECT_TRUE(told);
  ASSERT_FALSE(g_testGame.disconnects.empty());
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(c)) + ": EXE_SERVERMESSAGEOVERFLOW");
}

TEST_F(SnapshotPassTest, AFragmentWaitsForWhatIsLeftBeforeItGoesAndMarksItsClientServed) {
  static uint8_t payload[3 * 1247];
  struct Case {
    const char* what;
    int32_t length;      // of the fragmented message
    int32_t sentBefore;  // fragments sent after the first send
    int32_t rate;
    int32_t backoff;
    bool huge;
    int32_t wait;        // snapshotDueTime - svs.time after the fragment
  };
  // 1,247 bytes go with the first send; what is left then decides the wait of the next.
  const Case cases[] = {
      {"two more fragments at 5,000 bytes/s", 1247 + 1300, 0, 5000, 1, false, (1262 + 48) * 1000 / 5000},
      {"the last fragment of 1,000 bytes", 1247 + 1000, 0, 5000, 1, false, (1000 + 48) * 1000 / 5000},
      {"a short last fragment waits the interval", 1247 + 100, 0, 5000, 1, false, 100},
      {"the last fragment while backing off", 1247 + 100, 0, 5000, 4, false, 4 * 100},
      {"the last fragment of a huge message", 2 * 1247 + 500, 1, 25000, 1, true, 100 + 200},
  };
  // Expected waits, worked out: 1,300 bytes left still fill a fragment, giving 1310 * 1000 / 5000
  // = 262 ms. 1,000 left give 209. 100 left give only 29, so the interval of 100 applies, times 4
  // when backing off. For the huge message 500 left give 21, so 100 applies and 200 is added.
  for (const Case& c : cases) {
    ServerClient* client = &svs.clients[3];
    std::memset(client, 0, sizeof(*client));
    client->state = CS_ACTIVE;
    client->rate = c.rate;
    client->snapshotBackoff = c.backoff;
    NetAddress to = Peer(45);
    Netchan_Init(0, &client->channel, &to, client->fragmentBuffer, sizeof(client->fragmentBuffer),
                 client->channelBuffer, sizeof(client->channelBuffer));
    SV_NetchanTransmit(client, payload, c.length);
    for (int32_t i = 0; i < c.sentBefore; ++i) SV_NetchanTransmitNextFragment(client);
    ASSERT_TRUE(client->channel.unsentFragments) << c.what;
    // Set after the transmit, because SV_NetchanTransmit writes this flag itself from the length,
    // and 2,994 bytes would not count as huge.
    client->hugeSnapshotSent = c.huge ? 1 : 0;
    // No client has this number, so the 3 found afterwards must come from the call.
    svsRings.lastServedClient = -1;
    SV_TransmitNextFragment(client);
    EXPECT_EQ(client->snapshotDueTime - svs.time, c.wait) << c.what;
    EXPECT_EQ(svsRings.lastServedClient, 3) << c.what;
  }
  g_sentPackets.clear();
}

TEST_F(SnapshotPassTest, ThePassPacesAFragmentByWhatWasLeftBeforeItWent) {
  // After the first send 1,347 bytes are left, more than one fragment holds. Measured before the
  // fragment goes, the wait is 262 ms. Measured from the 100 bytes left afterwards, it would be
  // just the 100 ms interval.
  static uint8_t payload[2 * 1247 + 100];
  TestClient::Wire wire;
  const NetAddress from = Peer(46);
  ServerClient* c = ConnectActive(from, &wire, "guid");
  ASSERT_NE(c, nullptr);
  c->rate = 5000;
  SV_NetchanTransmit(c, payload, sizeof(payload));
  ASSERT_TRUE(c->channel.unsentFragments);
  c->snapshotDueTime = svs.time;
  SV_SendClientSnapshots();
  EXPECT_EQ(c->snapshotDueTime - svs.time, (1262 + 48) * 1000 / 5000);
  g_sentPackets.clear();
}

class TransmitTest : public ServerFixture {};

TEST_F(TransmitTest, PayloadsAreCountedForOnlinePeersAndFlaggedWhenHuge) {
  static uint8_t payload[6000];
  struct Case {
    const char* what;
    int32_t kind;
    int32_t length;
    bool huge;
    // A count of -1 means that the first send goes out in fragments, so no fixed number is checked
    // for it. The sum over all fragments is checked further down.
    int32_t counted;  // bytes counted by the first send
  };
  const Case cases[] = {
      {"small peer payload", NA_IP, 300, false, 300},
      {"4,000 bytes are not huge", NA_IP, 4000, false, -1},
      {"4,001 bytes are huge", NA_IP, 4001, true, -1},
      {"loopback is not counted", NA_LOOPBACK, 300, false, 0},
  };
  for (const Case& c : cases) {
    ServerClient* client = &svs.clients[0];
    std::memset(client, 0, sizeof(*client));
    NetAddress to = Peer(40);
    to.kind = c.kind;
    Netchan_Init(0, &client->channel, &to, client->fragmentBuffer, sizeof(client->fragmentBuffer),
                 client->channelBuffer, sizeof(client->channelBuffer));
    // The totals run on from send to send, so both start at zero in each case and can be compared
    // with one another after it.
    svsRings.budgetBytes = 0;
    svs_sentBytes[0] = 0;
    SV_NetchanTransmit(client, payload, c.length);
    EXPECT_EQ(client->hugeSnapshotSent != 0, c.huge) << c.what;
    if (c.counted >= 0) {
      EXPECT_EQ(svsRings.budgetBytes, c.counted) << c.what;
    }
    EXPECT_EQ(svs_sentBytes[0], svsRings.budgetBytes) << c.what;
    if (c.kind != NA_IP) continue;
    // A fragmented send counts its first fragment now and the rest with the later ones.
    if (c.length > 1247) {
      EXPECT_TRUE(client->channel.unsentFragments) << c.what;
      EXPECT_LT(svsRings.budgetBytes, c.length) << c.what;
      while (client->channel.unsentFragments) SV_NetchanTransmitNextFragment(client);
      // Only payload bytes are counted, without any fragment headers. The 4,000 bytes go as three
      // fragments of 1,247 and one of 259, and the counts add up to exactly 4,000.
      EXPECT_EQ(svsRings.budgetBytes, c.length) << c.what;
    }
  }
  g_sentPackets.clear();
}

TEST(SnapshotAttachment, AChainOfParentsEndingAtTheClientAttachesTheEntity) {
  // Entities 20..23 in the ring: 21 rides on 20, 20 on client 3; 22 rides on 30 (not in the
  // list); 23 on nothing.
  svs.entityRingSize = 8 * 2624 + 18432;
  const int32_t parents[4] = {3, 20, 30, -1};
  for (int32_t i = 0; i < 4; ++i) {
    EntityState& e = svsRings.entities[100 + i];
    e = EntityState{};
    e.entityNum = 20 + i;
    // Stored as number plus one, so the parent -1 becomes 0, which means riding on nothing.
    e.words51[4] = parents[i] + 1;
  }
  svsHeader.entityRingSize = svs.entityRingSize;
  struct Case {
    int32_t entity;
    int32_t client;
    bool attached;
  };
  // Entity 21 leads to 20 and from there to client 3, so it is attached to 3 but not to 4. Entity
  // 22 stops at 30, which is not among the four listed, and 23 has no parent. The last two
  // arguments below are the number of listed entities and the first one's place in the ring.
  const Case cases[] = {{0, 3, true}, {1, 3, true}, {1, 4, false}, {2, 3, false}, {3, 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(SV_IsEntityAttachedToClient(&svsRings.entities[100 + c.entity], c.client, 4, 100), c.attached)
        << "entity " << 20 + c.entity << " client " << c.client;
  // This test has no fixture to clean up after it, so the global ring size is put back by hand.
  svs.entityRingSize = 0;
}

}  // namespace

namespace {

class SpreadTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The rotor and the byte counts live on from earlier sends of this process: each case
    // starts with the rotor at client 0 and no client having received bytes.
    svsRings.spreadRotor = 0;
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
  }
};

TEST_F(SpreadTest, WhenMostPeersReceivedBytesOneOfThemMovesFiftyMillisecondsEarlierPerPass) {
  for (int32_t c = 0; c < 4; ++c) {
    svs.clients[c].state = CS_ACTIVE;
    svs.clients[c].channel.remoteAddress = Peer(50 + c);
    // Due in 400 ms while the clock stands still, so no pass sends a snapshot here. The due times
    // change only through the spreading.
    svs.clients[c].snapshotDueTime = svs.time + 400;
    svs_sentBytes[c] = 100;
  }
  svs_sentBytes[3] = 0;  // three of four peers got bytes: more than half
  SV_SendClientSnapshots();
  EXPECT_EQ(svs.clients[0].snapshotDueTime, svs.time + 350);
  EXPECT_EQ(svs.clients[1].snapshotDueTime, svs.time + 400);
  SV_SendClientSnapshots();
  EXPECT_EQ(svs.clients[1].snapshotDueTime, svs.time + 350) << "the rotor moved on";
  SV_SendClientSnapshots();
  // The third pass moved client 2. The fourth comes to client 3, which has no bytes, goes on past
  // it and moves client 0 a second time, from 350 to 300.
  SV_SendClientSnapshots();
  EXPECT_EQ(svs.clients[3].snapshotDueTime, svs.time + 400) << "no bytes, no move";
  EXPECT_EQ(svs.clients[0].snapshotDueTime, svs.time + 300) << "the rotor came round";
  // The share must be more than half, so exactly two of four is not enough and this pass leaves
  // the due times as they were.
  svs_sentBytes[2] = 0;  // two of four: nobody moves
  SV_SendClientSnapshots();
  EXPECT_EQ(svs.clients[0].snapshotDueTime, svs.time + 300);
  EXPECT_EQ(svs.clients[1].snapshotDueTime, svs.time + 350);
  std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
}

}  // namespace
