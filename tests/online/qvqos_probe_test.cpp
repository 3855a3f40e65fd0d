// Quality-of-service probes: requests and their replies with round-trip times and attached
// data, the exact sizes of both datagrams, the security ids that are answered, replies from
// the wrong sender, retries and failure, and the bandwidth budget that paces them.
#include <chrono>
#include <cstring>
#include <thread>

#include "online/qvSocket/qvQoS/qvQoSProbe.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "qvsocket_support.h"

namespace {

struct Heard : qvQoSProbeListener {
  void onProbeReply(const qvQoSProbeInfo& info) override {
    replies.push_back(info);
    data.emplace_back(info.data, info.data + info.dataSize);
  }
  void onProbeFailed(qvReference<qvCommonAddr> remote) override {
    ++failures;
    failed = remote;
  }
  std::vector<qvQoSProbeInfo> replies;
  std::vector<std::vector<uint8_t>> data;
  int failures = 0;
  qvReference<qvCommonAddr> failed;
};

TEST(QvBandwidthArbitrator, AllocationsPayDebtsAndStopAtTwoUnusedAllocations) {
  qvServiceBandwidthArbitrator b;
  EXPECT_FALSE(b.allowed(1));
  b.allocate(409);
  EXPECT_EQ(b.getBudget(), 409);
  b.allocate(409);  // nothing spent since: no more
  EXPECT_EQ(b.getBudget(), 409);
  b.consume(1000);  // one large send drives it negative
  EXPECT_EQ(b.getBudget(), -591);
  EXPECT_FALSE(b.allowed(1));
  b.allocate(409);
  EXPECT_EQ(b.getBudget(), -182);
  b.allocate(409);  // not spent, but in debt
  EXPECT_EQ(b.getBudget(), 227);
  EXPECT_TRUE(b.allowed(100000));  // positive budget allows any size
  b.consume(1);
  b.allocate(409);
  EXPECT_EQ(b.getBudget(), 635);
  b.consume(1);
  b.allocate(409);  // 634 / 409 = 1, below 2: topped up
  EXPECT_EQ(b.getBudget(), 1043);
  b.consume(1);
  b.allocate(409);  // 1042 / 409 = 2: kept
  EXPECT_EQ(b.getBudget(), 1042);
  b.reset();
  EXPECT_EQ(b.getBudget(), 0);
}

class QoSTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    qvNATTravClient::clearCache();
    ASSERT_TRUE(natA.init(&sockA, &budgetA, QvTest_LocalCommonAddr(addrA)));
    ASSERT_TRUE(natB.init(&sockB, &budgetB, QvTest_LocalCommonAddr(addrB)));
    ASSERT_TRUE(probeA.init(&sockA, &natA, &budgetA));
    ASSERT_TRUE(probeB.init(&sockB, &natB, &budgetB));
  }
  void TearDown() override { qvNATTravClient::clearCache(); }
  static void Drain(QvFakeSocket& s, qvNATTravClient& nat, qvQoSProbe& probe) {
    for (int i = 0; i < 100 && !s.inbound.empty(); ++i) {
      QvDatagram d = s.inbound.front();
      s.inbound.pop_front();
      uint32_t n = static_cast<uint32_t>(d.bytes.size());
      if (!nat.acceptPacket(&s, d.from, d.bytes.data(), n, d.bytes[0])) {
        probe.acceptPacket(&s, d.from, d.bytes.data(), n, d.bytes[0]);
      }
    }
  }
  void Round() {
    natA.pump();
    probeA.pump();
    natB.pump();
    probeB.pump();
    Drain(sockB, natB, probeB);
    Drain(sockA, natA, probeA);
  }
  void Answering(const std::vector<uint8_t>& data) {
    ASSERT_TRUE(probeB.registerSecurityID(id));
    ASSERT_TRUE(probeB.setReplyData(data.data(), static_cast<uint32_t>(data.size())));
    probeB.setListening(true);
  }
  std::vector<uint8_t> Request(uint32_t probeId, uint32_t prefix) {
    qvQoSRequestPacket r;
    r.timestamp = 77;
    r.probeId = probeId;
    r.securityIdPrefix = prefix;
    std::vector<uint8_t> out(64);
    uint32_t n = 0;
    EXPECT_TRUE(r.serialize(out.data(), 64, &n));
    out.resize(n);
    return out;
  }

  qvAddr addrA{"127.0.0.1:6401"};
  qvAddr addrB{"127.0.0.1:6402"};
  qvSecurityID id = QvTest_Id(9);
  QvWire wire;
  QvFakeSocket sockA{&wire, addrA};
  QvFakeSocket sockB{&wire, addrB};
  qvServiceBandwidthArbitrator budgetA, budgetB;
  qvNATTravClient natA, natB;
  qvQoSProbe probeA, probeB;
  Heard heard;
};

TEST_F(QoSTest, ProbeIsAnsweredWithLatencyAndData) {
  Answering({1, 2, 3, 4, 5});
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &heard));
  EXPECT_EQ(probeA.getWaitingCount(), 1u);
  for (int i = 0; i < 5 && heard.replies.empty(); ++i) {
    Round();
  }
  ASSERT_EQ(heard.replies.size(), 1u);
  const qvQoSProbeInfo& info = heard.replies[0];
  EXPECT_EQ(info.remote.get(), remote.get());
  EXPECT_EQ(info.addr, addrB);
  EXPECT_GE(info.latency, 0.0f);
  EXPECT_LT(info.latency, 5.0f);
  EXPECT_FALSE(info.disabled);
  EXPECT_EQ(heard.data[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  std::vector<QvDatagram> requests = sockA.sentOfKind(QV_QOS_REQUEST_KIND);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes.size(), 17u);
  EXPECT_EQ(requests[0].bytes[13], id.getBytes()[0]);  // the id's first four bytes
  std::vector<QvDatagram> replies = sockB.sentOfKind(QV_QOS_REPLY_KIND);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].bytes.size(), 18u + 5u);
  EXPECT_EQ(probeA.getProbeCount(), 0u);
  // Only the first reply counts.
  QvLogCapture log;
  std::vector<uint8_t> again = replies[0].bytes;
  EXPECT_FALSE(probeA.acceptPacket(&sockA, addrB, again.data(), static_cast<uint32_t>(again.size()), again[0]));
  EXPECT_TRUE(log.has("Received probe reply with invalid id."));
  EXPECT_EQ(heard.replies.size(), 1u);

  // With replies disabled the answer comes without data and says so.
  probeB.setRepliesDisabled();
  Heard second;
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &second));  // from the traversal cache
  for (int i = 0; i < 3 && second.replies.empty(); ++i) {
    Round();
  }
  ASSERT_EQ(second.replies.size(), 1u);
  EXPECT_TRUE(second.replies[0].disabled);
}

TEST_F(QoSTest, RequestsAreAnsweredOnlyForRegisteredIdsAndExactSizes) {
  std::vector<uint8_t> request = Request(3, qvQoSProbe::securityIdPrefix(id));
  {
    // Not listening: swallowed, unanswered.
    EXPECT_TRUE(probeB.acceptPacket(&sockB, addrA, request.data(), 17, request[0]));
    EXPECT_TRUE(sockB.sent.empty());
  }
  probeB.setRepliesDisabled();  // listening, nothing registered
  {
    QvLogCapture log;
    EXPECT_FALSE(probeB.acceptPacket(&sockB, addrA, request.data(), 17, request[0]));
    EXPECT_TRUE(log.has("Received a packet with invalid security ID. Dropping."));
    EXPECT_TRUE(sockB.sent.empty());
  }
  ASSERT_TRUE(probeB.registerSecurityID(id));
  std::vector<uint8_t> longer = request;
  longer.push_back(0);
  EXPECT_FALSE(probeB.acceptPacket(&sockB, addrA, longer.data(), 18, longer[0]));
  EXPECT_FALSE(probeB.acceptPacket(&sockB, addrA, request.data(), 16, request[0]));
  EXPECT_TRUE(sockB.sent.empty());
  EXPECT_TRUE(probeB.acceptPacket(&sockB, addrA, request.data(), 17, request[0]));
  ASSERT_EQ(sockB.sent.size(), 1u);
  EXPECT_EQ(sockB.sent[0].to, addrA);
  qvQoSReplyPacket reply;
  uint32_t used = 0;
  ASSERT_TRUE(reply.deserialize(sockB.sent[0].bytes.data(), static_cast<uint32_t>(sockB.sent[0].bytes.size()), &used));
  EXPECT_EQ(reply.probeId, 3u);
  EXPECT_EQ(reply.timestamp, 77u);
  EXPECT_EQ(reply.enabled, 0);

  QvLogCapture log;
  std::vector<uint8_t> other = {42, 0, 0, 0};
  EXPECT_FALSE(probeB.acceptPacket(&sockB, addrA, other.data(), 4, 42));
  EXPECT_TRUE(log.has("Got packet with invalid type."));
  EXPECT_FALSE(probeB.acceptPacket(&sockB, addrA, other.data(), 4, 12));  // not a probe kind
}

TEST_F(QoSTest, RepliesWithAWrongDataSizeOrFromAnotherPortAreRefused) {
  wire.filter = [](QvDatagram&) { return false; };
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  qvNATTravClient::cacheAddr(remote->getHash(), addrB);
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &heard));
  probeA.pump();
  std::vector<QvDatagram> requests = sockA.sentOfKind(QV_QOS_REQUEST_KIND);
  ASSERT_EQ(requests.size(), 1u);
  qvQoSRequestPacket req;
  uint32_t used = 0;
  ASSERT_TRUE(req.deserialize(requests[0].bytes.data(), 17, &used));

  qvQoSReplyPacket reply;
  reply.probeId = req.probeId;
  reply.timestamp = req.timestamp;
  ASSERT_TRUE(reply.setData(reinterpret_cast<const uint8_t*>("abc"), 3));
  std::vector<uint8_t> bytes(64);
  uint32_t n = 0;
  ASSERT_TRUE(reply.serialize(bytes.data(), 64, &n));
  bytes.resize(n);
  for (int delta : {-1, +1}) {
    QvLogCapture log;
    std::vector<uint8_t> cut = bytes;
    cut.resize(n + delta);
    if (delta > 0) {
      cut.back() = 9;
    }
    EXPECT_FALSE(probeA.acceptPacket(&sockA, addrB, cut.data(), static_cast<uint32_t>(cut.size()), cut[0]));
    EXPECT_TRUE(log.has("Received a packet with invalid dataSize!"));
  }
  {
    QvLogCapture log;
    qvAddr otherPort("127.0.0.1:6403");
    EXPECT_FALSE(probeA.acceptPacket(&sockA, otherPort, bytes.data(), n, bytes[0]));
    EXPECT_TRUE(log.has("Received probe reply with spoofed id?"));
    EXPECT_EQ(probeA.getProbeCount(), 1u);  // still waiting for the real one
  }
  EXPECT_TRUE(probeA.acceptPacket(&sockA, addrB, bytes.data(), n, bytes[0]));
  ASSERT_EQ(heard.replies.size(), 1u);
  EXPECT_EQ(heard.data[0], (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(QoSTest, UnansweredProbeSendsFourRequestsThenFails) {
  wire.filter = [](QvDatagram&) { return false; };
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  qvNATTravClient::cacheAddr(remote->getHash(), addrB);
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &heard));
  QvLogCapture log;
  for (int i = 0; i < 300 && heard.failures == 0; ++i) {  // about 4.5 s at most
    probeA.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_EQ(heard.failures, 1);
  EXPECT_EQ(heard.failed.get(), remote.get());
  EXPECT_EQ(sockA.sentOfKind(QV_QOS_REQUEST_KIND).size(), 4u);
  EXPECT_TRUE(log.has(" QOS retries exceeded: QoS failed to "));
}

TEST_F(QoSTest, FailedTraversalFailsTheProbeAndCancelDropsTheRest) {
  wire.filter = [](QvDatagram&) { return false; };
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &heard));
  Heard other;
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &other));
  EXPECT_EQ(probeA.getWaitingCount(), 1u);
  probeA.cancelProbes();  // the traversal is cancelled and reports failure to both probes
  EXPECT_EQ(heard.failures, 1);
  EXPECT_EQ(other.failures, 1);
  EXPECT_EQ(probeA.getWaitingCount(), 0u);
  EXPECT_FALSE(natA.isConnecting(remote));

  QvLogCapture log;
  probeA.onNATAddrDiscovery(remote, addrB);
  EXPECT_TRUE(log.has("Received NAT Traversal success for unrecognized address."));
  EXPECT_TRUE(probeA.quit());
  EXPECT_FALSE(probeA.quit());
  probeA.pump();
  EXPECT_TRUE(log.has("Cannot pump class before it has been initialized."));
  EXPECT_FALSE(probeA.probe(remote, id, QvTest_Key(2), &heard));
}

TEST_F(QoSTest, EmptyBudgetHoldsRequestsUntilAllocationsPayTheDebt) {
  wire.filter = [](QvDatagram&) { return false; };
  budgetA.consume(2000);  // as after a large send
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  qvNATTravClient::cacheAddr(remote->getHash(), addrB);
  ASSERT_TRUE(probeA.probe(remote, id, QvTest_Key(2), &heard));
  probeA.pump();
  EXPECT_TRUE(sockA.sentOfKind(QV_QOS_REQUEST_KIND).empty());
  // 409 bytes every 0.2 s: the debt of about 1600 is paid after four allocations.
  for (int i = 0; i < 200 && sockA.sentOfKind(QV_QOS_REQUEST_KIND).empty(); ++i) {
    probeA.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sockA.sentOfKind(QV_QOS_REQUEST_KIND).size(), 1u);
}

// Through the socket router over real loopback UDP: the router's own probe answers.
TEST_F(QoSTest, RoutersProbeEachOtherOverLoopbackUdp) {
  qvReference<qvSocket> s1(new qvSocket()), s2(new qvSocket());
  ASSERT_TRUE(s1->create(false, false));
  ASSERT_TRUE(s2->create(false, false));
  ASSERT_EQ(s1->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  ASSERT_EQ(s2->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  qvAddr a1, a2;
  ASSERT_TRUE(s1->getLocalAddr(&a1));
  ASSERT_TRUE(s2->getLocalAddr(&a2));
  a1.set(qvInAddr("127.0.0.1"), a1.getPort());
  a2.set(qvInAddr("127.0.0.1"), a2.getPort());
  qvSocketRouter r1, r2;
  ASSERT_TRUE(r1.init(s1.get(), QvTest_LocalCommonAddr(a1), qvSocketRouterConfig()));
  ASSERT_TRUE(r2.init(s2.get(), QvTest_LocalCommonAddr(a2), qvSocketRouterConfig()));
  ASSERT_TRUE(r2.getQoSProbe()->registerSecurityID(id));
  uint8_t info[] = {'h', 'o', 's', 't'};
  ASSERT_TRUE(r2.getQoSProbe()->setReplyData(info, sizeof(info)));
  r2.getQoSProbe()->setListening(true);
  qvReference<qvCommonAddr> remote(new qvCommonAddr(a2));
  ASSERT_TRUE(r1.getQoSProbe()->probe(remote, id, QvTest_Key(1), &heard));
  uint8_t buffer[2048];
  for (int i = 0; i < 300 && heard.replies.empty(); ++i) {
    qvReference<qvAddrHandle> from;
    r1.pump();
    r2.pump();
    r2.receiveFrom(&from, buffer, sizeof(buffer));
    r1.receiveFrom(&from, buffer, sizeof(buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(heard.replies.size(), 1u);
  EXPECT_EQ(heard.replies[0].addr, a2);
  EXPECT_EQ(heard.data[0], (std::vector<uint8_t>{'h', 'o', 's', 't'}));
  EXPECT_LT(heard.replies[0].latency, 2.0f);
}

}  // namespace
