// The game's replicated scriptable states in snapshots, as the test client decodes them with
// its own reading: changes arrive, a lost acknowledgement is coded against the older base.
#include <cstring>

#include "game/world/g_scriptable_replication.h"
#include "server/sv_pending.h"
#include "server/sv_snapshot.h"
#include "server_fixture.h"

namespace {

class ScriptableSnapshotTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    G_ClearScriptableReplication();
    g_scriptableReplication.slotCount = 20;
  }
  void TearDown() override {
    G_ClearScriptableReplication();
    ServerFixture::TearDown();
  }

  void Step(const NetAddress& from, TestClient::Wire* client) {
    svs.time += 100;
    std::memset(svs_sentBytes, 0, sizeof(svs_sentBytes));
    SV_SendClientSnapshots();
    Replies(from, client);
    Deliver(from, client->BuildPacket({{svs.time, 0, 0}}));
  }

  static void ExpectSameStates(const TestClient::Snapshot& s) {
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.scriptableSlots, g_scriptableReplication.slotCount);
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(s.scriptableWords[static_cast<size_t>(j)], g_scriptableReplication.words[j]) << j;
  }
};

TEST_F(ScriptableSnapshotTest, ClientsDecodeTheStatesAfterChangesAndALostAcknowledgement) {
  NetAddress from = Peer(41);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-scriptable-1");
  ASSERT_NE(c, nullptr);
  Step(from, &client);
  ExpectSameStates(client.snapshots().latest());

  // Part changes over a few frames; the ring clears present bits as frames pass.
  const int32_t changes[][2] = {{0, 1}, {9, 9}, {19, 3}, {9, 2}, {0, 0}};
  for (const auto& change : changes) {
    G_LinkChangedReplicatedPart(change[0], G_StoreReplicatedPartState(change[0], change[1]));
    G_AdvanceScriptableReplication();
    Step(from, &client);
    SCOPED_TRACE(change[0]);
    ExpectSameStates(client.snapshots().latest());
  }
  EXPECT_GT(client.snapshots().latest().deltaDistance, 0);

  // The client stops acknowledging: later snapshots are coded against the older base it has.
  client.frozenMessageAcked = c->messageAcked;
  for (int32_t i = 0; i < 3; ++i) {
    G_LinkChangedReplicatedPart(5 + i, G_StoreReplicatedPartState(5 + i, 4 + i));
    Step(from, &client);
    ExpectSameStates(client.snapshots().latest());
  }
  EXPECT_GT(client.snapshots().latest().deltaDistance, 1);
  client.frozenMessageAcked = -1;
  for (int32_t i = 0; i < 8; ++i) G_AdvanceScriptableReplication();
  Step(from, &client);
  Step(from, &client);
  ExpectSameStates(client.snapshots().latest());
  EXPECT_EQ(client.snapshots().failures(), 0);
}

// A client that holds the no-delta baseline but no usable base gets its scriptables coded
// against the baseline's states, as its entities are: the reader XORs into what it kept of the
// no-delta snapshot, so states the baseline had set must come out right.
TEST_F(ScriptableSnapshotTest, AClientWhoseBaseIsTooOldDecodesTheStatesAgainstTheNoDeltaBaseline) {
  G_LinkChangedReplicatedPart(3, G_StoreReplicatedPartState(3, 5));
  G_LinkChangedReplicatedPart(12, G_StoreReplicatedPartState(12, 7));
  G_AdvanceScriptableReplication();
  NetAddress from = Peer(42);
  TestClient::Wire client;
  ServerClient* c = ConnectActive(from, &client, "g-scriptable-2");
  ASSERT_NE(c, nullptr);
  for (int32_t i = 0; i < 3; ++i) Step(from, &client);
  ASSERT_EQ(c->baselineAcked, 1);
  ExpectSameStates(client.snapshots().latest());

  // Acknowledgements stop until the acknowledged base is too old to code against.
  client.frozenMessageAcked = c->messageAcked;
  G_LinkChangedReplicatedPart(3, G_StoreReplicatedPartState(3, 1));
  G_AdvanceScriptableReplication();
  bool baseDropped = false;
  for (int32_t i = 0; i < 400 && !baseDropped; ++i) {
    const int32_t read = client.snapshots().snapshotsRead();
    Step(from, &client);
    const TestClient::Snapshot& s = client.snapshots().latest();
    baseDropped = client.snapshots().snapshotsRead() > read && s.deltaDistance == 0 && (s.flags & 0x08) == 0;
  }
  ASSERT_TRUE(baseDropped);
  ExpectSameStates(client.snapshots().latest());
  EXPECT_EQ(client.snapshots().failures(), 0);
}

}  // namespace
