// The quality-of-service multi-probe listener: one result per probed peer, completion by
// count, and a reset that lets the same peers count again.
#include <gtest/gtest.h>

#include "live/live_test_support.h"
#include "live/vl_qos_listener.h"

namespace {

class QoSListenerTest : public testing::Test {
 protected:
  void SetUp() override { LiveTest_StartLibrary(); }
  static qvReference<qvCommonAddr> Peer(const char* text) { return qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(text))); }
  // The entries a batch fills in before it is sent.
  void Probe(int32_t index, const qvReference<qvCommonAddr>& peer, uint8_t idByte) {
    listener_.entries[index].remote = peer;
    listener_.entries[index].id.getBytes()[0] = idByte;
    ++listener_.probesSent;
  }
  static qvQoSProbeInfo Reply(const qvReference<qvCommonAddr>& peer, float latency) {
    qvQoSProbeInfo info;
    info.remote = peer;
    info.latency = latency;
    return info;
  }
  vlQoSMultiProbeListener listener_;
};

TEST_F(QoSListenerTest, RepliesAreKeptOncePerPeerInArrivalOrder) {
  qvReference<qvCommonAddr> a = Peer("127.0.0.1:4000"), b = Peer("127.0.0.2:4000");
  Probe(0, a, 0xA);
  Probe(1, b, 0xB);
  listener_.onProbeReply(Reply(b, 20.0f));
  listener_.onProbeReply(Reply(b, 30.0f));  // repeated: ignored
  listener_.onProbeReply(Reply(Peer("127.0.0.9:4000"), 5.0f));  // no entry: ignored
  EXPECT_EQ(vlQoSMultiProbeListener_GetCompletion(&listener_), 0);
  // Another reference to an equal address is the same peer.
  listener_.onProbeReply(Reply(Peer("127.0.0.1:4000"), 10.0f));
  ASSERT_EQ(listener_.replies, 2u);
  EXPECT_EQ(listener_.resultIds[0].getBytes()[0], 0xB);
  EXPECT_EQ(listener_.results[0].latency, 20.0f);
  EXPECT_EQ(listener_.resultIds[1].getBytes()[0], 0xA);
  EXPECT_EQ(vlQoSMultiProbeListener_GetCompletion(&listener_), 1);
  listener_.onProbeFailed(a);
  EXPECT_EQ(vlQoSMultiProbeListener_GetCompletion(&listener_), 2);
}

TEST_F(QoSListenerTest, AnEmptyBatchIsCompleteAndAResetCountsPeersAgain) {
  EXPECT_EQ(vlQoSMultiProbeListener_GetCompletion(&listener_), 1);
  qvReference<qvCommonAddr> a = Peer("127.0.0.1:4000");
  Probe(0, a, 1);
  listener_.onProbeReply(Reply(a, 10.0f));
  EXPECT_EQ(listener_.replies, 1u);
  vlQoSMultiProbeListener_Reset(&listener_);
  EXPECT_EQ(listener_.replies, 0u);
  EXPECT_TRUE(listener_.entries[0].remote.isNull());
  EXPECT_TRUE(listener_.results[0].remote.isNull());
  Probe(0, a, 1);
  listener_.onProbeReply(Reply(a, 12.0f));
  EXPECT_EQ(listener_.replies, 1u);
  EXPECT_EQ(listener_.results[0].latency, 12.0f);
}

}  // namespace
