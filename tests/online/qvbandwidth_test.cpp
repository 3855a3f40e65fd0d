// The bandwidth test client: grants from the test lobby server's LSG answers, refusals of
// unsafe or oversized grants, and the upload and download bursts against a local peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "online/qvLobby/qvBandwidthTest/qvBandwidthTest.h"
#include "qvlobby_support.h"

using lobby_server::Reply;
using lobby_wire::Bytes;

namespace {

struct Grant {
  uint32_t packetSize = 100, numPackets = 20, senderWait = 0, sendDuration = 200, receiverWait = 300,
           receiveDuration = 200, linger = 50;
  uint16_t port = 9;
  const char* address = "127.0.0.1";
};

void PutLE(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
const uint8_t kTestID[8] = {1, 2, 3, 4, 5, 6, 7, 8};

Bytes GrantBytes(const Grant& g) {
  Bytes b{0};
  for (uint32_t v : {g.packetSize, g.numPackets, g.senderWait, g.sendDuration, g.receiverWait, g.receiveDuration,
                     g.linger})
    PutLE(b, v, 4);
  PutLE(b, g.port, 2);
  PutLE(b, qvInAddr(g.address).getNetworkOrderValue(), 4);
  b.insert(b.end(), kTestID, kTestID + 8);
  return b;
}

Bytes Packet(uint32_t index, uint32_t size) {
  // Index, id, then filler to the size (cut to it when shorter), written into one sized buffer.
  Bytes b(std::max<uint32_t>(size, 12), 0x55);
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(index >> (8 * i));
  std::copy(kTestID, kTestID + 8, b.begin() + 4);
  b.resize(size);
  return b;
}

class QvBandwidthTest : public QvLobbyServiceTest {
 protected:
  void SetUp() override {
    QvLobbyServiceTest::SetUp();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(Connect());
  }
  bool PumpBoth(const std::function<bool()>& done, int limitMs = 5000) {
    return QvLobby_PumpUntil(
        [&] {
          service.pump();
          client.pump();
        },
        done, limitMs);
  }
  qvBandwidthTestClient client;
};

}  // namespace

TEST(QvBandwidthTarget, OnlyPublicUnicastIsAllowed) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {{"8.8.8.8", true},     {"203.0.113.9", true},     {"127.0.0.1", false},
                        {"127.9.9.9", false},  {"10.1.2.3", false},       {"172.16.0.1", false},
                        {"172.31.255.1", false}, {"172.32.0.1", true},    {"192.168.1.1", false},
                        {"169.254.0.5", false}, {"100.64.0.1", false},    {"224.0.0.1", false},
                        {"239.255.255.250", false}, {"255.255.255.255", false}, {"0.0.0.0", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(qvBandwidthTestClient::isAllowedTarget(qvInAddr(c.address)), c.allowed) << c.address;
  }
}

TEST(QvBandwidthResult, KBitsPerSecond) {
  qvBandwidthTestResult r;
  r.bytes = 1024;
  r.durationMs = 1000;
  EXPECT_FLOAT_EQ(r.getKBitsPerSecond(), 8.0f);
  r.durationMs = 0;
  EXPECT_FLOAT_EQ(r.getKBitsPerSecond(), 8.0f * 1000.0f);
}

TEST_F(QvBandwidthTest, UnsafeOrOversizedGrantsAndRefusalsSendNothing) {
  qvSocket peer;
  ASSERT_TRUE(peer.create(false, false));
  ASSERT_EQ(peer.bind(qvAddr(qvInAddr("127.0.0.1"), 0)), 1);
  qvAddr peerAddr;
  ASSERT_TRUE(peer.getLocalAddr(&peerAddr));
  struct Case {
    const char* name;
    Grant grant;
  };
  Grant loopback;
  loopback.port = peerAddr.getPort();
  Grant privateNet = loopback;
  privateNet.address = "10.0.0.1";
  Grant multicast = loopback;
  multicast.address = "224.0.0.1";
  Grant huge = loopback;
  huge.address = "8.8.8.8";
  huge.packetSize = 65000;
  Grant many = huge;
  many.packetSize = 100;
  many.numPackets = 5000000;
  Grant endless = many;
  endless.numPackets = 10;
  endless.sendDuration = 3600000;
  const Case cases[] = {{"loopback", loopback}, {"private", privateNet}, {"multicast", multicast},
                        {"packet size", huge},  {"packet count", many},   {"duration", endless}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(18, 0, Reply{Reply::LSG, 0, GrantBytes(c.grant)});
    client.stop();
    ASSERT_TRUE(client.startTest(&service, 0, 0));
    ASSERT_TRUE(PumpBoth([&] { return client.getStatus() != 0; }));
    EXPECT_EQ(client.getStatus(), static_cast<uint32_t>(QV_HANDLE_TASK_FAILED));
    EXPECT_EQ(client.getState(), static_cast<uint32_t>(QV_BANDWIDTH_TEST_REQUESTING_TEST));
  }
  uint8_t buffer[2048];
  qvAddr from;
  EXPECT_LE(peer.receiveFrom(&from, buffer, sizeof(buffer)), 0);

  // A refusal keeps its code for one pump; the next finds no task.
  Bytes refused{1};
  PutLE(refused, 1810, 2);
  server.script(18, 0, Reply{Reply::LSG, 0, refused});
  client.stop();
  ASSERT_TRUE(client.startTest(&service, 0, 0));
  ASSERT_TRUE(PumpBoth([&] { return client.getStatus() != 0; }));
  EXPECT_EQ(client.getStatus(), 1810u);
  client.pump();
  EXPECT_EQ(client.getStatus(), static_cast<uint32_t>(QV_HANDLE_TASK_FAILED));
  EXPECT_EQ(client.getState(), static_cast<uint32_t>(QV_BANDWIDTH_TEST_REQUESTING_TEST));
  client.stop();
  client.quit();
  EXPECT_FALSE(client.isInitialised());
}

TEST_F(QvBandwidthTest, UploadAndDownloadAgainstALocalPeer) {
  qvSocket peer;
  ASSERT_TRUE(peer.create(false, false));
  ASSERT_EQ(peer.bind(qvAddr(qvInAddr("127.0.0.1"), 0)), 1);
  qvAddr peerAddr;
  ASSERT_TRUE(peer.getLocalAddr(&peerAddr));
  qvSocket stranger;
  ASSERT_TRUE(stranger.create(false, false));
  ASSERT_EQ(stranger.bind(qvAddr(qvInAddr("127.0.0.1"), 0)), 1);

  Grant g;
  g.port = peerAddr.getPort();
  server.script(18, 0, Reply{Reply::LSG, 0, GrantBytes(g)});
  Bytes accepted{0};
  for (uint32_t v : {4000u, 500u, 9u, 0u, 19u}) PutLE(accepted, v, 4);
  server.script(18, 1, Reply{Reply::LSG, 0, accepted});

  client.allowAnyTargetForTest(true);
  ASSERT_TRUE(client.startTest(&service, 1, 0));
  qvAddr clientAddr;
  ASSERT_TRUE(client.getLocalAddr(&clientAddr));
  qvAddr clientLoopback(qvInAddr("127.0.0.1"), clientAddr.getPort());

  std::vector<uint32_t> received;
  QvLogCapture log;
  bool answered = false;
  ASSERT_TRUE(PumpBoth(
      [&] {
        uint8_t buffer[2048];
        qvAddr from;
        int32_t n;
        while ((n = peer.receiveFrom(&from, buffer, sizeof(buffer))) > 0) {
          EXPECT_EQ(n, 100);
          EXPECT_EQ(std::memcmp(buffer + 4, kTestID, 8), 0);
          uint32_t index;
          std::memcpy(&index, buffer, 4);
          received.push_back(index);
        }
        if (!answered && client.getState() == QV_BANDWIDTH_TEST_DOWNLOAD_WAIT) {
          answered = true;
          Bytes wrongSize = Packet(1, 50);
          peer.sendTo(clientLoopback, wrongSize.data(), static_cast<uint32_t>(wrongSize.size()));
          Bytes foreign = Packet(2, 100);
          stranger.sendTo(clientLoopback, foreign.data(), static_cast<uint32_t>(foreign.size()));
          for (uint32_t i : {3u, 4u, 5u, 6u, 7u}) {
            Bytes p = Packet(i, 100);
            peer.sendTo(clientLoopback, p.data(), static_cast<uint32_t>(p.size()));
          }
        }
        return client.getState() == QV_BANDWIDTH_TEST_DONE || client.getStatus() != 0;
      },
      8000));
  EXPECT_EQ(client.getStatus(), 0u);
  ASSERT_EQ(client.getState(), static_cast<uint32_t>(QV_BANDWIDTH_TEST_DONE));
  ASSERT_EQ(received.size(), 20u);
  for (uint32_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], i);
  EXPECT_EQ(client.getPacketsSentOK(), 20u);

  const qvBandwidthTestResult& down = client.getDownloadResult();
  EXPECT_EQ(down.bytes, 5u * 108u);
  EXPECT_EQ(down.minIndex, 3u);
  EXPECT_EQ(down.maxIndex, 7u);
  EXPECT_EQ(down.averageIndex, 5u);
  int malformed = 0;
  for (const QvLogLine& l : log.lines) malformed += l.message == "Received malformed bandwidth test packet.";
  EXPECT_EQ(malformed, 2);
  EXPECT_EQ(client.getUploadResult().bytes, 4000u);
  EXPECT_EQ(client.getUploadResult().maxIndex, 19u);

  // The finalize request carries the download measurement.
  bool sawFinalize = false;
  for (const lobby_server::ReceivedTask& t : server.tasks()) {
    if (t.service != 18 || t.task != 1) continue;
    sawFinalize = true;
    ASSERT_GE(t.parameters.size(), 5u);
  }
  EXPECT_TRUE(sawFinalize);
}

// Packets go out as the elapsed share of the send duration allows: a packet is due as soon
// as any part of its slot has begun, so 24.95 slots into the burst packet 24 has gone too.
TEST_F(QvBandwidthTest, UploadSendsEveryPacketWhoseSlotHasBegun) {
  qvSocket peer;
  ASSERT_TRUE(peer.create(false, false));
  ASSERT_EQ(peer.bind(qvAddr(qvInAddr("127.0.0.1"), 0)), 1);
  qvAddr peerAddr;
  ASSERT_TRUE(peer.getLocalAddr(&peerAddr));

  Grant g;
  g.port = peerAddr.getPort();
  g.numPackets = 100;
  g.sendDuration = 1000;
  server.script(18, 0, Reply{Reply::LSG, 0, GrantBytes(g)});
  client.allowAnyTargetForTest(true);
  ASSERT_TRUE(client.startTest(&service, 0, 0));
  ASSERT_TRUE(PumpBoth([&] { return client.getState() == QV_BANDWIDTH_TEST_UPLOAD_WAIT || client.getStatus() != 0; }));
  client.pump();  // no initial wait: the burst's clock starts now
  ASSERT_EQ(client.getState(), static_cast<uint32_t>(QV_BANDWIDTH_TEST_UPLOADING));
  EXPECT_EQ(client.getPacketsSent(), 0u);

  qvStopwatch::advanceAllForTest(0.2495f);
  client.pump();
  EXPECT_EQ(client.getPacketsSent(), 25u);
  EXPECT_EQ(client.getPacketsSentOK(), 25u);
  uint8_t buffer[2048];
  qvAddr from;
  uint32_t last = 0;
  int count = 0;
  for (int32_t n; (n = peer.receiveFrom(&from, buffer, sizeof(buffer))) > 0; ++count) std::memcpy(&last, buffer, 4);
  EXPECT_EQ(count, 25);
  EXPECT_EQ(last, 24u);
  client.stop();
}
