// The lobby connection against a raw loopback peer: the exact frames it writes (plain,
// triple-DES, AES, keep-alives), and how it reads what the peer sends (keep-alives, plain
// and encrypted messages, bad markers, bad lengths, a peer that drops mid-frame, silence).
#include <cstring>
#include <string>
#include <vector>

#include "online/qvLobby/qvLobbyConnection.h"
#include "qvlobby_support.h"
#include "platform/socket.h"

namespace {

using lobby_wire::Bytes;
using lobby_wire::Writer;

// The far end of one lobby connection, on plain platform sockets.
class RawPeer {
 public:
  ~RawPeer() {
    if (m_client >= 0) Plat_SocketClose(m_client);
    if (m_listen >= 0) Plat_SocketClose(m_listen);
  }
  bool listen() {
    m_listen = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
    const uint8_t lo[4] = {127, 0, 0, 1};
    PlatSocketAddress a = Plat_SocketAddressIPv4(lo, 0), bound;
    return m_listen >= 0 && Plat_SocketBind(m_listen, &a) && Plat_SocketListen(m_listen, 2) &&
           Plat_SocketGetLocalAddress(m_listen, &bound) && (m_port = bound.port) != 0;
  }
  bool accept() {
    uint32_t held = 0;
    if (Plat_SocketPoll(m_listen, PLAT_POLL_READ, 3000, &held) <= 0) return false;
    PlatSocketAddress from;
    m_client = Plat_SocketAccept(m_listen, &from);
    return m_client >= 0;
  }
  void send(const Bytes& b) { Plat_SocketSend(m_client, b.data(), b.size()); }
  // Reads exactly n bytes (or what came within about 3 s).
  Bytes read(size_t n) {
    Bytes out;
    for (int i = 0; i < 300 && out.size() < n; ++i) {
      uint32_t held = 0;
      if (Plat_SocketPoll(m_client, PLAT_POLL_READ, 10, &held) <= 0) continue;
      uint8_t buf[512];
      size_t want = n - out.size() < sizeof(buf) ? n - out.size() : sizeof(buf);
      int32_t got = Plat_SocketReceive(m_client, buf, want);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
  void stopListening() {
    Plat_SocketClose(m_listen);
    m_listen = -1;
  }
  void closeClient() {
    Plat_SocketClose(m_client);
    m_client = -1;
  }
  uint16_t port() const { return m_port; }

 private:
  int32_t m_listen = -1;
  int32_t m_client = -1;
  uint16_t m_port = 0;
};

class CountingListener : public qvLobbyConnectionListener {
 public:
  void onConnect(qvReference<qvLobbyConnection>) override { ++connects; }
  void onConnectFailed(qvReference<qvLobbyConnection> c) override {
    ++failures;
    statusHeard = c->getStatus();
  }
  void onDisconnect(qvReference<qvLobbyConnection> c) override {
    ++disconnects;
    statusHeard = c->getStatus();
  }
  int connects = 0, failures = 0, disconnects = 0;
  int32_t statusHeard = -1;  // the connection's status while the last ending was reported
};

class LobbyConnectionTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    QvLobby_FillAuth(&auth, &serverConfig);
    memcpy(keys.sessionKey, auth.sessionKey, 24);
    keys.cipher = lobby_wire::CIPHER_3DES;
    keys.bodyMarker = QV_LOBBY_DEFAULT_BODY_MARKER;
    ASSERT_TRUE(peer.listen());
  }
  void Open(uint32_t maxSend = QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE, uint32_t maxReceive = QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE) {
    qvReference<qvCommonAddr> addr = new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), peer.port()));
    connection = new qvLobbyConnection(addr, maxSend, maxReceive, &listener);
    ASSERT_TRUE(connection->connect(auth));
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(PumpUntil([&] { return connection->getStatus() == QV_LOBBY_CONNECTED; }));
    EXPECT_EQ(listener.connects, 1);
  }
  bool PumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    return QvLobby_PumpUntil([&] { connection->pump(); }, done, limitMs);
  }
  // The next message the connection hands out within a short while.
  bool NextMessage(uint8_t* type, qvReference<qvTaskByteBuffer>& message, int limitMs = 3000) {
    return QvLobby_PumpUntil([] {}, [&] { return connection->getMessageToDispatch(type, message); }, limitMs);
  }
  Bytes Encrypted(uint32_t counter, const Bytes& payload, uint8_t cipher = lobby_wire::CIPHER_3DES,
                  uint32_t marker = QV_LOBBY_DEFAULT_BODY_MARKER) {
    lobby_wire::Keys k = keys;
    k.cipher = cipher;
    k.bodyMarker = marker;
    Bytes out;
    EXPECT_TRUE(lobby_wire::EncryptedFrame(k, counter, payload, &out));
    return out;
  }

  QvLobbyConfigGuard guard;
  qvAuthInfo auth;
  lobby_server::Config serverConfig;
  lobby_wire::Keys keys;
  RawPeer peer;
  CountingListener listener;
  qvReference<qvLobbyConnection> connection;
};

TEST_F(LobbyConnectionTest, FramesOnTheWire) {
  Open();
  // Plain: length n + 1, cipher byte 0, the payload.
  ASSERT_TRUE(connection->send("\x05hello", 6, false));
  EXPECT_EQ(QvTest_Hex(peer.read(11).data(), 11), "07000000000568656c6c6f");

  struct Case {
    uint32_t n;
    uint8_t cipher;
    uint32_t body;  // (n + 4) up to the block
  };
  const Case cases[] = {{4, 1, 8}, {5, 1, 16}, {12, 1, 16}, {1, 2, 16}, {12, 2, 16}, {13, 2, 32}};
  uint32_t counter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n * 10 + c.cipher);
    if (c.cipher == 2) {
      ASSERT_TRUE(connection->setSessionKey(auth.sessionKey, 2));
    }
    Bytes payload(c.n);
    for (uint32_t i = 0; i < c.n; ++i) payload[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_TRUE(connection->send(payload.data(), c.n, true));
    Bytes stream = peer.read(9 + c.body);
    ASSERT_EQ(stream.size(), 9 + c.body);
    EXPECT_EQ(stream[4], c.cipher);
    lobby_wire::ClientFrame frame;
    lobby_wire::Keys k = keys;
    k.cipher = c.cipher;
    ASSERT_EQ(lobby_wire::TakeClientFrame(&stream, k, 0x1FFFF, &frame), lobby_wire::FrameResult::Frame);
    EXPECT_TRUE(frame.tagValid);
    EXPECT_EQ(frame.counter, counter);
    ASSERT_EQ(frame.payload.size(), c.body - 4);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.payload.begin()));
    for (size_t i = c.n; i < frame.payload.size(); ++i) EXPECT_EQ(frame.payload[i], static_cast<uint8_t>(counter));
    ++counter;
  }

  // Without a cipher nothing encrypted goes out, yet the counter still moves on.
  QvLogCapture log;
  EXPECT_FALSE(connection->setSessionKey(auth.sessionKey, 0));
  EXPECT_FALSE(connection->setSessionKey(auth.sessionKey, 7));
  EXPECT_TRUE(log.has("Unknown encryption method [7]"));
  EXPECT_FALSE(connection->send("\x01", 1, true));
  EXPECT_TRUE(log.has("Trying to use a qvLobbyConnection without having called setSessionKey"));
  EXPECT_EQ(connection->getSendCounter(), counter + 1);
}

TEST_F(LobbyConnectionTest, TooBigForTheSendSizeIsRefused) {
  Open(16, 64);
  QvLogCapture log;
  uint8_t data[17] = {};
  EXPECT_FALSE(connection->send(data, 17, false));
  EXPECT_TRUE(log.has("Message too big for outgoing buffer"));
  EXPECT_TRUE(connection->send(data, 16, false));
  EXPECT_EQ(peer.read(21).size(), 21u);
}

TEST_F(LobbyConnectionTest, IncomingMessagesAndWhatIsDropped) {
  Open();
  QvLogCapture log;
  Bytes stream;
  auto add = [&](const Bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
  add({0, 0, 0, 0});                                                // keep-alive: skipped
  add(lobby_wire::PlainFrame({7, 0xAA}));                           // plain, type 7
  add(Writer().rawU32(3).rawU8(3).rawU8(8).rawU8(0xBB).bytes());    // cipher byte 3 reads as plain
  add(Encrypted(0, {9, 0xCC}));                                     // encrypted, type 9
  add(Encrypted(1, {10, 0xDD}, lobby_wire::CIPHER_3DES, 0x12345678));  // wrong marker: dropped
  add(Writer().rawU32(5 + 12).rawU8(1).rawU32(2).append(Bytes(12, 0)).bytes());  // not whole blocks: dropped
  add(Encrypted(3, {11, 0xEE}, lobby_wire::CIPHER_AES));            // another cipher than ours: dropped
  add(lobby_wire::PlainFrame({12}));                                // type only, no data
  peer.send(stream);

  const std::vector<std::pair<uint8_t, int>> expected = {{7, 0xAA}, {8, 0xBB}, {9, 0xCC}, {12, -1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    uint8_t type = 0;
    qvReference<qvTaskByteBuffer> message;
    ASSERT_TRUE(NextMessage(&type, message));
    EXPECT_EQ(type, e.first);
    uint8_t b = 0;
    if (e.second >= 0) {
      ASSERT_TRUE(message->read(&b, 1));
      EXPECT_EQ(b, e.second);
    } else {
      EXPECT_EQ(message->getSize(), 0u);
    }
  }
  EXPECT_TRUE(log.has("Decryption failed."));
  EXPECT_EQ(connection->getStatus(), QV_LOBBY_CONNECTED);
}

// Lengths that cannot be framed close the connection before anything is allocated or read.
TEST_F(LobbyConnectionTest, BadLengthsCloseTheConnection) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"above the receive size", Writer().rawU32(0x20000).rawU8(0).bytes()},
      {"plain without type", Writer().rawU32(1).rawU8(0).bytes()},
      {"encrypted without body", Writer().rawU32(9).rawU8(1).rawU32(0).rawU32(0).bytes()},
      {"encrypted of five", Writer().rawU32(5).rawU8(2).rawU32(0).bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    listener = CountingListener();
    Open();
    peer.send(c.second);
    ASSERT_TRUE(PumpUntil([&] {
      uint8_t type;
      qvReference<qvTaskByteBuffer> m;
      EXPECT_FALSE(connection->getMessageToDispatch(&type, m));
      return connection->getStatus() == QV_LOBBY_DISCONNECTED;
    }));
    EXPECT_EQ(listener.disconnects, 1);
    peer.closeClient();
  }
}

TEST_F(LobbyConnectionTest, PeerDroppingMidFrameDisconnects) {
  Open();
  Bytes partial = Writer().rawU32(100).rawU8(0).rawU8(1).append(Bytes(20, 0x11)).bytes();
  peer.send(partial);
  peer.closeClient();
  QvLogCapture log;
  ASSERT_TRUE(PumpUntil([&] {
    uint8_t type;
    qvReference<qvTaskByteBuffer> m;
    EXPECT_FALSE(connection->getMessageToDispatch(&type, m));
    return connection->getStatus() == QV_LOBBY_DISCONNECTED;
  }));
  EXPECT_TRUE(log.has("Received 'connection closed'. Closing connection.") ||
              log.has("Received 'connection reset'. Closing connection."));
  EXPECT_EQ(listener.disconnects, 1);
  uint8_t type;
  qvReference<qvTaskByteBuffer> m;
  EXPECT_FALSE(connection->getMessageToDispatch(&type, m));
  EXPECT_FALSE(connection->send("\x01", 1, false));
}

TEST_F(LobbyConnectionTest, KeepAlivesAndSilence) {
  qvLobbyConnectionConfig::get().keepAliveInterval = 0.05f;
  qvLobbyConnectionConfig::get().receiveTimeout = 0.6f;
  Open();
  // Quiet on our side: a keep-alive of four zero bytes goes out.
  EXPECT_TRUE(PumpUntil([] { return false; }, 120) == false);
  EXPECT_EQ(QvTest_Hex(peer.read(4).data(), 4), "00000000");
  // The peer's keep-alives count as activity and keep the connection up past the time-out.
  for (int i = 0; i < 12; ++i) {
    peer.send({0, 0, 0, 0});
    uint8_t type;
    qvReference<qvTaskByteBuffer> m;
    QvLobby_PumpUntil([&] { connection->getMessageToDispatch(&type, m); }, [] { return false; }, 100);
  }
  EXPECT_EQ(connection->getStatus(), QV_LOBBY_CONNECTED);
  // Then silence closes it.
  QvLogCapture log;
  ASSERT_TRUE(PumpUntil([&] { return connection->getStatus() == QV_LOBBY_DISCONNECTED; }));
  EXPECT_TRUE(log.has("Connection timed out"));
  EXPECT_EQ(listener.disconnects, 1);
}

TEST_F(LobbyConnectionTest, ListenersHearOfTheEndBeforeTheStatusChanges) {
  Open();
  connection->disconnect();
  EXPECT_EQ(listener.disconnects, 1);
  EXPECT_EQ(listener.statusHeard, QV_LOBBY_CONNECTED);
  EXPECT_EQ(connection->getStatus(), QV_LOBBY_DISCONNECTED);
  connection->disconnect();  // already closed: not reported again
  EXPECT_EQ(listener.disconnects, 1);
}

TEST_F(LobbyConnectionTest, APumpThatTimesTheConnectionOutStillSucceeds) {
  qvLobbyConnectionConfig::get().receiveTimeout = 0.2f;
  Open();
  Plat_Sleep(300);
  QvLogCapture log;
  EXPECT_TRUE(connection->pump());
  EXPECT_TRUE(log.has("Connection timed out"));
  EXPECT_EQ(connection->getStatus(), QV_LOBBY_DISCONNECTED);
  EXPECT_EQ(listener.disconnects, 1);
}

// A peer that stops reading (and sending) fills the socket: sends block, and the receive
// time-out must still end the connection.
TEST_F(LobbyConnectionTest, APeerThatStopsReadingIsTimedOutWhileSendsBlock) {
  qvLobbyConnectionConfig::get().receiveTimeout = 0.6f;
  Open();
  Bytes big(0x10000, 0x5A);
  for (int i = 0; i < 1000 && connection->getNumQueuedSpans() < 200; ++i) {
    ASSERT_TRUE(connection->send(big.data(), static_cast<uint32_t>(big.size()), false));
  }
  ASSERT_GE(connection->getNumQueuedSpans(), 200u) << "the socket took everything";
  QvLogCapture log;
  ASSERT_TRUE(PumpUntil([&] { return connection->getStatus() == QV_LOBBY_DISCONNECTED; }));
  EXPECT_TRUE(log.has("Connection timed out"));
  EXPECT_EQ(listener.disconnects, 1);
}

TEST_F(LobbyConnectionTest, RefusedConnectReportsFailure) {
  uint16_t port = peer.port();
  peer.stopListening();  // nothing listens on the port any more
  qvReference<qvCommonAddr> addr = new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), port));
  connection = new qvLobbyConnection(addr, &listener);
  bool started = connection->connect(auth);
  if (started) {
    ASSERT_TRUE(PumpUntil([&] { return connection->getStatus() == QV_LOBBY_DISCONNECTED; }));
  }
  EXPECT_EQ(connection->getStatus(), QV_LOBBY_DISCONNECTED);
  EXPECT_EQ(listener.failures, 1);
  EXPECT_EQ(listener.connects, 0);
}

// A listener whose accept queue is full leaves further connects in progress; the
// connection gives up after its connect time-out.
TEST_F(LobbyConnectionTest, ConnectStillInProgressTimesOut) {
  qvLobbyConnectionConfig::get().connectTimeout = 0.2f;
  int32_t full = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  const uint8_t lo[4] = {127, 0, 0, 1};
  PlatSocketAddress a = Plat_SocketAddressIPv4(lo, 0), bound;
  ASSERT_TRUE(Plat_SocketBind(full, &a) && Plat_SocketListen(full, 0) && Plat_SocketGetLocalAddress(full, &bound));
  // Fill the queue with connects nobody accepts.
  std::vector<int32_t> fillers;
  qvReference<qvCommonAddr> addr = new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), bound.port));
  for (int i = 0; i < 8; ++i) {
    int32_t s = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
    Plat_SocketSetNonBlocking(s, true);
    Plat_SocketConnect(s, &bound);
    fillers.push_back(s);
  }
  Plat_Sleep(50);
  connection = new qvLobbyConnection(addr, &listener);
  ASSERT_TRUE(connection->connect(auth));
  QvLogCapture log;
  bool ended = PumpUntil([&] { return connection->getStatus() != QV_LOBBY_CONNECTING; }, 3000);
  for (int32_t s : fillers) Plat_SocketClose(s);
  Plat_SocketClose(full);
  ASSERT_TRUE(ended);
  if (connection->getStatus() == QV_LOBBY_CONNECTED) {
    GTEST_SKIP() << "the system accepted the connect despite the full queue";
  }
  EXPECT_TRUE(log.has("Failed to establish connection due to timeout"));
  EXPECT_EQ(listener.failures, 1);
  EXPECT_EQ(listener.connects, 0);
}

}  // namespace
