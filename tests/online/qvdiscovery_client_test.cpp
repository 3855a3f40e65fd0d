// IP discovery and NAT type discovery: reply layouts of both versions, the senders whose
// replies count, resends and giving up, the three tests' outcomes, and a run against the
// test discovery server over loopback.
#include <chrono>
#include <thread>

#include "discovery_server/discovery_server.h"
#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"
#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"
#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryClient.h"
#include "qvsocket_support.h"

namespace {

std::vector<uint8_t> IPReply(const qvAddr& mapped, uint16_t version, uint8_t kind = 31) {
  qvIPDiscoveryReplyPacket p;
  p.kind = kind;
  p.version = version;
  p.mapped = mapped;
  std::vector<uint8_t> out(64);
  uint32_t n = 0;
  EXPECT_TRUE(p.serialize(out.data(), 64, &n));
  out.resize(n);
  return out;
}

std::vector<uint8_t> NATReply(const qvAddr& mapped, const qvAddr& alternate, uint16_t version = 2,
                              uint8_t kind = 21) {
  qvNATTypeDiscoveryReplyPacket p;
  p.kind = kind;
  p.version = version;
  p.mapped = mapped;
  p.alternate = alternate;
  std::vector<uint8_t> out(64);
  uint32_t n = 0;
  EXPECT_TRUE(p.serialize(out.data(), 64, &n));
  out.resize(n);
  return out;
}

TEST(QvDiscoveryPackets, ReplyLayoutsOfBothVersions) {
  qvAddr mapped("10.250.9.9:4321");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ip;
    bool accepted;
  };
  std::vector<uint8_t> v2 = IPReply(mapped, 2);
  std::vector<uint8_t> v1 = IPReply(mapped, 1);
  std::vector<uint8_t> v3 = v2;
  v3[1] = 3;
  std::vector<uint8_t> n2 = NATReply(mapped, qvAddr("10.250.9.1:5000"));
  std::vector<uint8_t> n1 = NATReply(mapped, qvAddr("10.250.9.1:5000"), 1);
  std::vector<uint8_t> n3 = n2;
  n3[1] = 3;
  std::vector<Case> cases = {
      {"ip v2 (9 bytes)", v2, true, true},
      {"ip v1 (12 bytes)", v1, true, true},
      {"ip v1 cut to 11", std::vector<uint8_t>(v1.begin(), v1.end() - 1), true, false},
      {"ip v2 cut to 8", std::vector<uint8_t>(v2.begin(), v2.end() - 1), true, false},
      {"ip version 3", v3, true, false},
      {"ip kind 29", IPReply(mapped, 2, 29), true, false},
      {"ip kind 39", IPReply(mapped, 2, 39), true, true},
      {"nat v2 (15 bytes)", n2, false, true},
      {"nat v1 (18 bytes)", n1, false, true},
      {"nat v1 cut to 17", std::vector<uint8_t>(n1.begin(), n1.end() - 1), false, false},
      {"nat version 3", n3, false, false},
      {"nat kind 30", NATReply(mapped, mapped, 2, 30), false, false},
  };
  EXPECT_EQ(v2.size(), 9u);
  EXPECT_EQ(v1.size(), 12u);
  EXPECT_EQ(n2.size(), 15u);
  EXPECT_EQ(n1.size(), 18u);
  for (const Case& c : cases) {
    if (c.ip) {
      qvIPDiscoveryReplyPacket p;
      bool ok = p.deserialize(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      EXPECT_EQ(ok, c.accepted) << c.name;
      if (ok) {
        EXPECT_EQ(p.mapped, mapped) << c.name;
      }
    } else {
      qvNATTypeDiscoveryReplyPacket p;
      bool ok = p.deserialize(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      EXPECT_EQ(ok, c.accepted) << c.name;
      if (ok) {
        EXPECT_EQ(p.mapped, mapped) << c.name;
        EXPECT_EQ(p.alternate, qvAddr("10.250.9.1:5000")) << c.name;
      }
    }
  }
}

class DiscoveryTest : public QvTest {
 protected:
  qvAddr self{"127.0.0.1:7001"};
  qvAddr server{"127.0.0.1:7002"};
  qvAddr alternate{"127.0.0.2:7003"};
  QvFakeSocket sock{nullptr, self};
};

TEST_F(DiscoveryTest, IPReplyCountsOnlyFromTheServer) {
  qvIPDiscoveryClient c;
  ASSERT_TRUE(c.init(&sock, server, qvIPDiscoveryConfig()));
  ASSERT_EQ(sock.sent.size(), 1u);
  EXPECT_EQ(sock.sent[0].bytes, QvTest_Bytes({30, 2, 0}));
  std::vector<uint8_t> reply = IPReply(qvAddr("10.250.1.7:3074"), 2);
  c.pump(qvAddr("127.0.0.1:7009"), reply.data(), static_cast<int32_t>(reply.size()));  // another port
  c.pump(qvAddr("127.0.0.3:7002"), reply.data(), static_cast<int32_t>(reply.size()));  // another host
  EXPECT_EQ(c.getStatus(), QV_IPD_RUNNING);
  {
    QvLogCapture log;
    EXPECT_FALSE(c.getPublicAddress().isValid());
    EXPECT_TRUE(log.has("ip discovery was not successful"));
  }
  c.pump(server, reply.data(), static_cast<int32_t>(reply.size()));
  EXPECT_EQ(c.getStatus(), QV_IPD_SUCCEEDED);
  EXPECT_EQ(c.getPublicAddress(), qvAddr("10.250.1.7:3074"));
  QvLogCapture log;
  EXPECT_FALSE(c.init(&sock, server, qvIPDiscoveryConfig()));
  EXPECT_TRUE(log.has("init() called multiple times."));
  c.reset();
  EXPECT_EQ(c.getStatus(), QV_IPD_UNINITIALIZED);
}

TEST_F(DiscoveryTest, IPDiscoveryResendsThenGivesUp) {
  qvIPDiscoveryConfig config;
  config.sendTimeout = 0.05f;
  qvIPDiscoveryClient c;
  QvLogCapture log;
  ASSERT_TRUE(c.init(&sock, server, config));
  for (int i = 0; i < 300 && c.getStatus() == QV_IPD_RUNNING; ++i) {
    c.pump(qvAddr(), nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(c.getStatus(), QV_IPD_FAILED_NO_REPLY);
  EXPECT_EQ(sock.sent.size(), 6u);
  EXPECT_TRUE(log.has("IP Discovery failed. Retrying. (1/5)"));
  EXPECT_TRUE(log.has("IP Discovery failed. Retrying. (5/5)"));
  EXPECT_TRUE(log.has("IP Discovery failed with 5 retries, giving up. "));

  // A socket that cannot send fails at once.
  struct DeadSocket : QvFakeSocket {
    DeadSocket() : QvFakeSocket(nullptr, qvAddr("127.0.0.1:7005")) {}
    qvNetResult sendTo(const qvAddr&, const void*, uint32_t) override { return QV_NET_ERROR; }
  } dead;
  qvIPDiscoveryClient d;
  EXPECT_FALSE(d.init(&dead, server, config));
  EXPECT_EQ(d.getStatus(), QV_IPD_FAILED_TO_SEND);
  qvIPDiscoveryClient e;
  EXPECT_FALSE(e.init(nullptr, server, config));
}

class NATTypeTest : public DiscoveryTest {
 protected:
  void Start() {
    config.sendTimeout = 0.05f;
    ASSERT_TRUE(c.init(&sock, server, config));
    ASSERT_EQ(c.getState(), QV_NTDC_TEST1);
  }
  void Feed(const qvAddr& from, const std::vector<uint8_t>& bytes) {
    c.pump(from, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  template <class F>
  void PumpUntil(F done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      c.pump(qvAddr(), nullptr, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  std::vector<uint8_t> SelectorsSent() const {
    std::vector<uint8_t> out;
    for (const QvDatagram& d : sock.sent) {
      out.push_back(d.bytes[3]);
    }
    return out;
  }
  qvNATTypeDiscoveryConfig config;
  qvNATTypeDiscoveryClient c;
  qvAddr mapped{"10.250.3.3:40000"};
};

TEST_F(NATTypeTest, AnswerToTestTwoFromTheAlternateIpMeansOpen) {
  Start();
  Feed(qvAddr("127.0.0.9:7002"), NATReply(mapped, alternate));  // not the server: ignored
  EXPECT_EQ(c.getState(), QV_NTDC_TEST1);
  Feed(server, NATReply(mapped, alternate, 2, 20));  // kind 20 parses but is not acted on
  EXPECT_EQ(c.getState(), QV_NTDC_TEST1);
  Feed(server, NATReply(mapped, alternate));
  EXPECT_EQ(c.getState(), QV_NTDC_TEST2);
  {
    QvLogCapture log;
    EXPECT_EQ(c.getNATType(), 0u);
    EXPECT_TRUE(log.has("Can only return a meaningful result once NAT type detection is complete"));
  }
  {
    QvLogCapture log;
    Feed(alternate, NATReply(mapped, alternate));  // the alternate port itself: ignored
    EXPECT_TRUE(log.has("Received test 2 response from primary port"));
    Feed(qvAddr("127.0.0.5:9000"), NATReply(mapped, alternate));
    EXPECT_TRUE(log.has("Received test 2 response from unexpected address"));
    EXPECT_EQ(c.getState(), QV_NTDC_TEST2);
  }
  Feed(qvAddr("127.0.0.2:7010"), NATReply(mapped, alternate));
  EXPECT_EQ(c.getState(), QV_NTDC_COMPLETE);
  EXPECT_EQ(c.getNATType(), static_cast<uint32_t>(QV_NAT_OPEN));
  EXPECT_EQ(SelectorsSent(), QvTest_Bytes({0, 3}));
  EXPECT_TRUE(c.quit());
  EXPECT_FALSE(c.quit());
}

TEST_F(NATTypeTest, TestThreeDecidesModerateOrStrict) {
  struct Case {
    const char* name;
    qvAddr test3Mapped;
    uint32_t expected;
  };
  const Case cases[] = {
      {"same mapping", qvAddr("10.250.3.3:40000"), QV_NAT_MODERATE},
      {"other port", qvAddr("10.250.3.3:40001"), QV_NAT_STRICT},
      {"other ip", qvAddr("10.250.3.4:40000"), QV_NAT_STRICT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c = qvNATTypeDiscoveryClient();
    sock.sent.clear();
    Start();
    Feed(server, NATReply(mapped, alternate));
    PumpUntil([&] { return c.getState() == QV_NTDC_TEST3; });  // test 2 unanswered
    ASSERT_EQ(c.getState(), QV_NTDC_TEST3);
    PumpUntil([&] { return !sock.sent.empty() && sock.sent.back().bytes[3] == QV_NTDC_TEST3_SELECTOR; });
    EXPECT_EQ(sock.sent.back().to, alternate);
    // A test-3 answer from anyone but the alternate address is not taken.
    Feed(server, NATReply(qvAddr("10.250.3.3:1"), alternate));
    EXPECT_EQ(c.getState(), QV_NTDC_TEST3);
    Feed(alternate, NATReply(k.test3Mapped, alternate));
    ASSERT_EQ(c.getState(), QV_NTDC_COMPLETE);
    EXPECT_EQ(c.getNATType(), k.expected);
    size_t test2 = 0;
    for (uint8_t s : SelectorsSent()) {
      test2 += s == QV_NTDC_TEST2_SELECTOR;
    }
    EXPECT_EQ(test2, 6u);  // one request and five resends
  }
}

TEST_F(NATTypeTest, NoAnswersMeanNotOnlineOrStrict) {
  {
    QvLogCapture log;
    Start();
    PumpUntil([&] { return !c.isRunning(); });
    EXPECT_EQ(c.getState(), QV_NTDC_FAILED);
    EXPECT_TRUE(log.has("Test 1 failed. Not online."));
    EXPECT_EQ(sock.sent.size(), 6u);
  }
  c = qvNATTypeDiscoveryClient();
  sock.sent.clear();
  Start();
  Feed(server, NATReply(mapped, alternate));
  QvLogCapture log;
  PumpUntil([&] { return !c.isRunning(); });
  EXPECT_EQ(c.getNATType(), static_cast<uint32_t>(QV_NAT_STRICT));
  EXPECT_TRUE(log.has("Test 3 failed. Strict NAT."));
  size_t test3 = 0;
  for (uint8_t s : SelectorsSent()) {
    test3 += s == QV_NTDC_TEST3_SELECTOR;
  }
  EXPECT_EQ(test3, 5u);
  c.pump(qvAddr(), nullptr, 0);
  EXPECT_TRUE(log.has("This class does not need to be pumped unless NAT type detection is running"));

  struct DeadSocket : QvFakeSocket {
    DeadSocket() : QvFakeSocket(nullptr, qvAddr("127.0.0.1:7005")) {}
    qvNetResult sendTo(const qvAddr&, const void*, uint32_t) override { return QV_NET_ERROR; }
  } dead;
  qvNATTypeDiscoveryClient d;
  EXPECT_TRUE(d.init(&dead, server, config));
  EXPECT_EQ(d.getState(), QV_NTDC_FAILED);
  qvNATTypeDiscoveryClient e;
  EXPECT_FALSE(e.init(nullptr, server, config));
  EXPECT_EQ(e.getState(), QV_NTDC_FAILED);
}

// Against the test server on loopback (two loopback IPs): no NAT, so open.
TEST_F(DiscoveryTest, LoopbackServerFindsTheAddressAndAnOpenNat) {
  QzDiscoveryServer srv;
  ASSERT_TRUE(srv.start(qvAddr("127.0.0.1:0"), qvAddr("127.0.0.2:0")));
  qvReference<qvSocket> s(new qvSocket());
  ASSERT_TRUE(s->create(false, false));
  ASSERT_EQ(s->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  qvAddr bound;
  ASSERT_TRUE(s->getLocalAddr(&bound));
  qvIPDiscoveryClient ip;
  qvNATTypeDiscoveryClient nat;
  ASSERT_TRUE(ip.init(s.get(), srv.primary(), qvIPDiscoveryConfig()));
  ASSERT_TRUE(nat.init(s.get(), srv.primary(), qvNATTypeDiscoveryConfig()));
  uint8_t buffer[1500];
  for (int i = 0; i < 1000 && (ip.getStatus() == QV_IPD_RUNNING || nat.isRunning()); ++i) {
    srv.pump();
    qvAddr from;
    qvNetResult n = s->receiveFrom(&from, buffer, sizeof(buffer));
    n = n < 0 ? 0 : n;
    if (ip.getStatus() == QV_IPD_RUNNING) {
      ip.pump(from, buffer, n);
    }
    if (nat.isRunning()) {
      nat.pump(from, buffer, n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ip.getStatus(), QV_IPD_SUCCEEDED);
  EXPECT_EQ(ip.getPublicAddress(), qvAddr(qvInAddr("127.0.0.1"), bound.getPort()));
  EXPECT_EQ(nat.getNATType(), static_cast<uint32_t>(QV_NAT_OPEN));
  srv.stop();
}

}  // namespace
