// The socket router: datagrams routed by kind to associations and interceptors, outgoing
// and incoming handshakes, address-handle status, time-outs and the refusals of its
// operations. Two routers talk over an in-memory wire.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <cstring>
#include <thread>

#include "online/qvSocket/qvSocketRouter.h"
#include "qvsocket_support.h"

namespace {

struct RecordingInterceptor : qvPacketInterceptor {
  explicit RecordingInterceptor(bool accepts) : accepts(accepts) {}
  bool acceptPacket(qvSocket*, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) override {
    kinds.push_back(kind);
    lastFrom = from;
    lastLength = length;
    (void)data;
    return accepts;
  }
  bool accepts;
  std::vector<uint8_t> kinds;
  qvAddr lastFrom;
  uint32_t lastLength = 0;
};

struct Delivery {
  std::vector<uint8_t> payload;
  qvReference<qvAddrHandle> from;
};

class RouterTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    Start(qvSocketRouterConfig());
  }
  void Start(const qvSocketRouterConfig& config) {
    ASSERT_TRUE(a.init(&sockA, QvTest_LocalCommonAddr(addrA), config));
    ASSERT_TRUE(b.init(&sockB, QvTest_LocalCommonAddr(addrB), config));
    ASSERT_TRUE(a.getKeyMap()->registerKey(id, QvTest_Key(1)));
    ASSERT_TRUE(b.getKeyMap()->registerKey(id, QvTest_Key(1)));
  }
  qvReference<qvAddrHandle> HandleAt(qvSocketRouter& r, const qvAddr& peer, const qvSecurityID& sid) {
    qvReference<qvAddrHandle> h;
    EXPECT_TRUE(r.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(peer)), sid, &h));
    return h;
  }
  // Reads everything waiting at a router; returns the last result.
  int32_t Drain(qvSocketRouter& r, std::vector<Delivery>* out) {
    int32_t n = 0;
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> buffer(2048);
      qvReference<qvAddrHandle> from;
      n = r.receiveFrom(&from, buffer.data(), static_cast<uint32_t>(buffer.size()));
      if (n <= 0) {
        return n;
      }
      buffer.resize(n);
      if (out) {
        out->push_back({buffer, from});
      }
    }
    return n;
  }
  void Exchange(int rounds = 6) {
    for (int i = 0; i < rounds; ++i) {
      Drain(b, &atB);
      Drain(a, &atA);
      a.pump();
      b.pump();
    }
  }
  qvReference<qvAddrHandle> Connected() {
    qvReference<qvAddrHandle> h = HandleAt(a, addrB, id);
    EXPECT_TRUE(a.connect(h));
    Exchange();
    EXPECT_EQ(a.getStatus(h), QV_SOCKET_CONNECTED);
    return h;
  }
  qvReference<qvAddrHandle> HandleOfAAtB() { return b.getAddressMap()->getCount() ? b.getAddressMap()->getAt(0) : nullptr; }

  qvAddr addrA{"127.0.0.1:5001"};
  qvAddr addrB{"127.0.0.1:5002"};
  qvSecurityID id = QvTest_Id(3);
  QvWire wire;
  QvFakeSocket sockA{&wire, addrA};
  QvFakeSocket sockB{&wire, addrB};
  qvSocketRouter a, b;
  std::vector<Delivery> atA, atB;
};

TEST_F(RouterTest, ConnectRunsTheHandshakeAndDataFlowsWithTheSendersHandle) {
  qvReference<qvAddrHandle> h = HandleAt(a, addrB, id);
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_LOST);  // not resolved and no traversal under way
  ASSERT_TRUE(a.connect(h));
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_PENDING);  // NAT traversal under way
  EXPECT_EQ(a.getAssociationCount(), 0u);
  Exchange(1);  // the intro request is answered: the handshake starts
  EXPECT_EQ(h->getStatus(), QV_ADDR_RESOLVED);
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_PENDING);
  EXPECT_EQ(a.getAssociationCount(), 1u);
  Exchange();
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_CONNECTED);
  qvReference<qvAddrHandle> back = HandleOfAAtB();
  ASSERT_TRUE(back.isValid());
  EXPECT_EQ(b.getStatus(back), QV_SOCKET_CONNECTED);
  EXPECT_EQ(back->getRealAddr(), addrA);
  EXPECT_EQ(b.getAssociationCount(), 1u);
  // The transient and the lasting association each acknowledge the echo.
  EXPECT_EQ(sockB.sentOfKind(QV_DTLS_COOKIE_ACK).size(), 2u);

  std::vector<uint8_t> toB = QvTest_Payload(300, 4);
  EXPECT_EQ(a.sendTo(h, toB.data(), static_cast<uint32_t>(toB.size())), 16 + 304);
  std::vector<uint8_t> toA = QvTest_Payload(20, 6);
  EXPECT_EQ(b.sendTo(back, toA.data(), static_cast<uint32_t>(toA.size())), 16 + 32);
  Exchange(1);
  ASSERT_EQ(atB.size(), 1u);
  EXPECT_EQ(atB[0].payload, toB);
  EXPECT_EQ(atB[0].from.get(), back.get());
  ASSERT_EQ(atA.size(), 1u);
  EXPECT_EQ(atA[0].payload, toA);
  EXPECT_EQ(atA[0].from.get(), h.get());

  // Disconnect ends it at once on this side; the peer notices by its time-out.
  EXPECT_TRUE(a.disconnect(h));
  EXPECT_EQ(h->getStatus(), QV_ADDR_UNREGISTERED);
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_LOST);
  EXPECT_EQ(a.getAssociationCount(), 0u);
  EXPECT_EQ(a.sendTo(h, toB.data(), static_cast<uint32_t>(toB.size())), QV_NET_ERROR);
}

// A third party completes its own handshake but names a connected peer's address and id in
// its echo: the peer's handle keeps its real address and the link keeps working.
TEST_F(RouterTest, EchoNamingAConnectedPeerDoesNotTakeItsHandle) {
  qvReference<qvAddrHandle> h = Connected();
  qvReference<qvAddrHandle> back = HandleOfAAtB();
  qvAddr addrC("127.0.0.1:5066");
  QvFakeSocket sockC(&wire, addrC);
  qvECCKey eccC;
  ASSERT_TRUE(eccC.init());
  qvDTLSInit init(0x4242, id);
  std::vector<uint8_t> bytes(QV_DTLS_MAX_DATAGRAM_SIZE);
  uint32_t end = 0;
  ASSERT_TRUE(init.serialize(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, &end));
  sockB.inject(addrC, std::vector<uint8_t>(bytes.begin(), bytes.begin() + end));
  Drain(b, nullptr);
  ASSERT_EQ(sockC.inbound.size(), 1u);
  qvDTLSInitAck ack;
  ASSERT_TRUE(ack.deserialize(sockC.inbound[0].bytes.data(), 38, 0, &end));
  qvDTLSCookieEcho echo(ack.m_initiateTag, ack, *QvTest_LocalCommonAddr(addrA), &eccC);
  ASSERT_TRUE(echo.serialize(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, &end));
  QvLogCapture log;
  sockB.inject(addrC, std::vector<uint8_t>(bytes.begin(), bytes.begin() + end));
  Drain(b, nullptr);
  EXPECT_TRUE(log.has("names a peer that is connected elsewhere"));
  EXPECT_EQ(back->getRealAddr(), addrA);
  EXPECT_EQ(b.getAssociationCount(), 1u);
  std::vector<uint8_t> p = QvTest_Payload(5);
  EXPECT_GT(b.sendTo(back, p.data(), 7), 0);
  EXPECT_GT(a.sendTo(h, p.data(), 7), 0);
  Exchange(1);
  EXPECT_EQ(atA.size(), 1u);
  EXPECT_EQ(atB.size(), 1u);
  EXPECT_EQ(sockC.inbound.size(), 1u);  // nothing more reached the third party
}

TEST_F(RouterTest, LargestGameDatagramPassesAndOneByteMoreIsRefused) {
  qvReference<qvAddrHandle> h = Connected();
  std::vector<uint8_t> largest = QvTest_Payload(1262, 9);  // 1264 bytes handed over
  ASSERT_EQ(largest.size(), 1264u);
  EXPECT_EQ(a.sendTo(h, largest.data(), 1264), 1280);
  ASSERT_FALSE(sockA.sentOfKind(QV_DTLS_DATA).empty());
  EXPECT_EQ(sockA.sentOfKind(QV_DTLS_DATA).back().bytes.size(), 1280u);
  Exchange(1);
  ASSERT_EQ(atB.size(), 1u);
  EXPECT_EQ(atB[0].payload, largest);
  std::vector<uint8_t> tooLong = QvTest_Payload(1263, 9);
  EXPECT_EQ(a.sendTo(h, tooLong.data(), 1265), QV_NET_MSG_SIZE);
}

TEST_F(RouterTest, DatagramsAreRoutedByTheirFirstByte) {
  RecordingInterceptor declines(false);
  RecordingInterceptor accepts(true);
  RecordingInterceptor never(true);
  b.registerInterceptor(&declines);
  b.registerInterceptor(&accepts);
  b.registerInterceptor(&never);
  qvAddr stranger("127.0.0.1:5999");
  sockB.inject(stranger, {7, 2, 0, 0, 0, 0});                       // keep-alive: ignored
  sockB.inject(stranger, {12, 1, 2, 3});                            // interceptors
  sockB.inject(stranger, {0});                                      // interceptors too
  sockB.inject(stranger, {200, 5});                                 // and any other kind
  sockB.inject(stranger, QvTest_Payload(20));                       // a "DATA" nobody expects
  std::vector<uint8_t> data(40, 0);
  data[0] = QV_DTLS_DATA;
  sockB.inject(stranger, data);                                     // DATA from no association
  sockB.inject(stranger, {2, 2, 0, 0});                             // unparsable INIT-ACK
  sockB.inject(stranger, {1, 2});                                   // unparsable INIT
  std::vector<Delivery> got;
  EXPECT_EQ(Drain(b, &got), QV_NET_WOULD_BLOCK);  // one call read them all
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(sockB.inbound.empty());
  EXPECT_EQ(declines.kinds, (std::vector<uint8_t>{12, 0, 200, 20}));
  EXPECT_EQ(accepts.kinds, (std::vector<uint8_t>{12, 0, 200, 20}));
  EXPECT_TRUE(never.kinds.empty());
  EXPECT_EQ(accepts.lastFrom, stranger);
  EXPECT_TRUE(sockB.sent.empty());  // nothing answered any of it
  // An INIT is answered statelessly: an INIT-ACK goes out, no association is kept.
  sockB.inject(stranger, QvTest_Bytes({1, 2, 0, 0, 0, 0, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Drain(b, nullptr), QV_NET_WOULD_BLOCK);
  ASSERT_EQ(sockB.sentOfKind(QV_DTLS_INIT_ACK).size(), 1u);
  EXPECT_EQ(sockB.sent.back().to, stranger);
  EXPECT_EQ(b.getAssociationCount(), 0u);
  b.unregisterInterceptor(&accepts);
  sockB.inject(stranger, {12});
  Drain(b, nullptr);
  EXPECT_EQ(never.kinds, (std::vector<uint8_t>{12}));
}

TEST_F(RouterTest, ConnectionResetsKeepTheLoopGoingUpToTheLimit) {
  qvAddr peer("127.0.0.1:5003");
  for (int i = 0; i < 11; ++i) {
    sockA.injectError(peer, QV_NET_CONNECTION_RESET);
  }
  sockA.inject(peer, {7});
  QvLogCapture log;
  std::vector<uint8_t> buffer(64);
  qvReference<qvAddrHandle> from;
  EXPECT_EQ(a.receiveFrom(&from, buffer.data(), 64), QV_NET_CONNECTION_RESET);
  EXPECT_TRUE(log.has("Exiting receiveAll loop after receiving 11 connection resets."));
  EXPECT_EQ(sockA.inbound.size(), 1u);  // the keep-alive is left for the next call
  EXPECT_EQ(a.receiveFrom(&from, buffer.data(), 64), QV_NET_WOULD_BLOCK);
  // A datagram longer than the buffer ends the call with the size error.
  sockA.inject(peer, std::vector<uint8_t>(100, 7));
  EXPECT_EQ(a.receiveFrom(&from, buffer.data(), 64), QV_NET_MSG_SIZE);
}

TEST_F(RouterTest, ConnectionResetUnregistersTheAddressWhenNotIgnored) {
  a.quit();
  b.quit();
  qvSocketRouterConfig config;
  config.ignoreConnectionReset = false;
  Start(config);
  qvReference<qvAddrHandle> h = Connected();
  sockA.injectError(addrB, QV_NET_CONNECTION_RESET);
  Drain(a, nullptr);
  EXPECT_EQ(h->getStatus(), QV_ADDR_UNREGISTERED);
  a.pump();
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_LOST);
  EXPECT_EQ(a.getAssociationCount(), 0u);
}

TEST_F(RouterTest, SilentPeerTimesOutAndTheHandleIsLost) {
  a.quit();
  b.quit();
  qvSocketRouterConfig config;
  config.receiveTimeout = 0.3f;
  config.keepAliveInterval = 0.05f;
  Start(config);
  qvReference<qvAddrHandle> h = Connected();
  qvReference<qvAddrHandle> back = HandleOfAAtB();
  // Only keep-alives cross from now on: they do not keep a link alive.
  wire.filter = [](QvDatagram& d) { return d.bytes[0] == QV_DTLS_KEEP_ALIVE; };
  bool lost = false;
  for (int i = 0; i < 500 && !lost; ++i) {  // at most about 5 s
    Exchange(1);
    lost = a.getStatus(h) == QV_SOCKET_LOST && b.getStatus(back) == QV_SOCKET_LOST;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(lost);
  EXPECT_FALSE(sockA.sentOfKind(QV_DTLS_KEEP_ALIVE).empty());
  EXPECT_EQ(a.getAssociationCount(), 0u);
  EXPECT_EQ(b.getAssociationCount(), 0u);
  EXPECT_EQ(h->getStatus(), QV_ADDR_UNREGISTERED);
  EXPECT_EQ(b.getAddressMap()->getCount(), 0u);
}

TEST_F(RouterTest, UnansweredHandshakeIsResentThenTimesOut) {
  a.quit();
  qvSocketRouterConfig config;
  config.receiveTimeout = 1.5f;
  ASSERT_TRUE(a.init(&sockA, QvTest_LocalCommonAddr(addrA), config));
  // NAT traversal gets through; the handshake does not.
  wire.filter = [](QvDatagram& d) { return !d.bytes.empty() && d.bytes[0] >= 10 && d.bytes[0] <= 19; };
  qvReference<qvAddrHandle> h = HandleAt(a, addrB, id);
  ASSERT_TRUE(a.connect(h));
  for (int i = 0; i < 400 && a.getStatus(h) == QV_SOCKET_PENDING; ++i) {  // at most about 4 s
    Drain(b, nullptr);
    Drain(a, nullptr);
    a.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_LOST);
  EXPECT_GE(sockA.sentOfKind(QV_DTLS_INIT).size(), 2u);  // the first and a resend after 1 s
}

TEST_F(RouterTest, UnknownSecurityIdAtThePeerEndsTheHandshake) {
  qvSecurityID other = QvTest_Id(77);
  ASSERT_TRUE(a.getKeyMap()->registerKey(other, QvTest_Key(5)));
  qvReference<qvAddrHandle> h = HandleAt(a, addrB, other);
  ASSERT_TRUE(a.connect(h));
  Exchange();
  EXPECT_FALSE(sockB.sentOfKind(QV_DTLS_ERROR).empty());
  EXPECT_EQ(a.getStatus(h), QV_SOCKET_LOST);
  EXPECT_EQ(b.getAssociationCount(), 0u);
}

TEST_F(RouterTest, TwoSecurityIdsToOnePeerAreTwoAssociations) {
  qvSecurityID second = QvTest_Id(50);
  ASSERT_TRUE(a.getKeyMap()->registerKey(second, QvTest_Key(8)));
  ASSERT_TRUE(b.getKeyMap()->registerKey(second, QvTest_Key(8)));
  qvReference<qvAddrHandle> h1 = HandleAt(a, addrB, id);
  qvReference<qvAddrHandle> h2 = HandleAt(a, addrB, second);
  ASSERT_TRUE(a.connect(h1));
  ASSERT_TRUE(a.connect(h2));
  Exchange();
  EXPECT_EQ(a.getStatus(h1), QV_SOCKET_CONNECTED);
  EXPECT_EQ(a.getStatus(h2), QV_SOCKET_CONNECTED);
  EXPECT_EQ(a.getAssociationCount(), 2u);
  EXPECT_EQ(b.getAssociationCount(), 2u);
  std::vector<uint8_t> p1 = QvTest_Payload(10, 1);
  std::vector<uint8_t> p2 = QvTest_Payload(10, 2);
  a.sendTo(h1, p1.data(), 12);
  a.sendTo(h2, p2.data(), 12);
  Exchange(1);
  ASSERT_EQ(atB.size(), 2u);
  EXPECT_EQ(atB[0].payload, p1);
  EXPECT_EQ(atB[1].payload, p2);
  EXPECT_EQ(atB[0].from->getEndpoint().getSecurityID(), id);
  EXPECT_EQ(atB[1].from->getEndpoint().getSecurityID(), second);
  // Removing one id's key removes only its association, during the call.
  EXPECT_TRUE(a.getKeyMap()->unregisterKey(second));
  EXPECT_EQ(a.getAssociationCount(), 1u);
  EXPECT_EQ(a.getStatus(h2), QV_SOCKET_LOST);
  EXPECT_EQ(a.getStatus(h1), QV_SOCKET_CONNECTED);
}

TEST_F(RouterTest, OperationsRefuseBeforeInitAndWithNullHandles) {
  qvSocketRouter r;
  std::vector<uint8_t> buffer(64);
  qvReference<qvAddrHandle> none;
  EXPECT_EQ(r.getInitState(), QV_ROUTER_UNINITIALIZED);
  EXPECT_EQ(r.receiveFrom(&none, buffer.data(), 64), QV_NET_WOULD_BLOCK);
  EXPECT_EQ(r.sendTo(none, buffer.data(), 4), QV_NET_ERROR);
  EXPECT_FALSE(r.connect(none));
  EXPECT_FALSE(r.disconnect(none));
  EXPECT_FALSE(r.quit());
  EXPECT_FALSE(r.init(nullptr, QvTest_LocalCommonAddr(addrA), qvSocketRouterConfig()));
  EXPECT_FALSE(r.init(&sockA, qvReference<qvCommonAddr>(), qvSocketRouterConfig()));
  qvSocketRouterConfig config;
  config.receiveTimeout = 60.0f;
  {
    QvLogCapture log;
    EXPECT_TRUE(r.init(&sockA, QvTest_LocalCommonAddr(addrA), config));
    EXPECT_TRUE(log.has("Receive timeout configured to"));
  }
  {
    QvLogCapture log;
    EXPECT_FALSE(r.init(&sockA, QvTest_LocalCommonAddr(addrA), config));
    EXPECT_TRUE(log.has("init() called multiple times."));
  }
  EXPECT_EQ(r.getStatus(none), QV_SOCKET_LOST);
  EXPECT_EQ(r.sendTo(none, buffer.data(), 4), QV_NET_ERROR);
  qvReference<qvAddrHandle> h = HandleAt(r, addrB, id);
  EXPECT_EQ(r.sendTo(h, buffer.data(), 4), QV_NET_ERROR);  // no association
  h->setRealAddr(addrB);
  {
    QvLogCapture log;
    EXPECT_FALSE(r.connect(h));
    EXPECT_TRUE(log.has("Address already resolved. Nothing to do."));
  }
  EXPECT_TRUE(r.quit());
  EXPECT_EQ(r.getInitState(), QV_ROUTER_UNINITIALIZED);
  EXPECT_EQ(r.getKeyMap()->getCount(), 0u);
}

TEST_F(RouterTest, AttachedPacketBufferHoldsDataUntilTheLinkIsUp) {
  qvPacketBuffer buffer;
  a.setPacketBuffer(&buffer);
  qvReference<qvAddrHandle> h = HandleAt(a, addrB, id);
  ASSERT_TRUE(a.connect(h));
  std::vector<uint8_t> early = QvTest_Payload(8, 1);
  EXPECT_EQ(a.sendTo(h, early.data(), 10), 10);  // buffered while handshaking
  EXPECT_TRUE(sockA.sentOfKind(QV_DTLS_DATA).empty());
  Exchange();
  std::vector<uint8_t> late = QvTest_Payload(8, 2);
  EXPECT_GT(a.sendTo(h, late.data(), 10), 0);  // flushes the early one first
  Exchange(1);
  ASSERT_EQ(atB.size(), 2u);
  EXPECT_EQ(atB[0].payload, early);
  EXPECT_EQ(atB[1].payload, late);
  EXPECT_EQ(buffer.getInUse(), 0u);
  a.setPacketBuffer(nullptr);
}

}  // namespace

namespace {

// Counts the library's live bytes by wrapping the installed hooks.
struct CountingHooks {
  static size_t& live() {
    static size_t bytes = 0;
    return bytes;
  }
  static qvAllocateHook& inner() {
    static qvAllocateHook hook = nullptr;
    return hook;
  }
  static qvDeallocateHook& innerFree() {
    static qvDeallocateHook hook = nullptr;
    return hook;
  }
  static qvReallocateHook& innerRealloc() {
    static qvReallocateHook hook = nullptr;
    return hook;
  }
  static void* Allocate(size_t size) {
    uint8_t* p = static_cast<uint8_t*>(inner()(size + 16));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof(size));
    live() += size;
    return p + 16;
  }
  static void Deallocate(void* block) {
    if (!block) return;
    uint8_t* p = static_cast<uint8_t*>(block) - 16;
    size_t size;
    std::memcpy(&size, p, sizeof(size));
    live() -= size;
    innerFree()(p);
  }
  static void* Reallocate(void* block, size_t size) {
    void* fresh = Allocate(size);
    if (block && fresh) {
      size_t old;
      std::memcpy(&old, static_cast<uint8_t*>(block) - 16, sizeof(old));
      std::memcpy(fresh, block, old < size ? old : size);
      Deallocate(block);
    }
    return fresh;
  }
  CountingHooks() {
    inner() = qvMemory::getAllocate();
    innerFree() = qvMemory::getDeallocate();
    innerRealloc() = qvMemory::getReallocate();
    qvMemory::setAllocate(&Allocate);
    qvMemory::setDeallocate(&Deallocate);
    qvMemory::setReallocate(&Reallocate);
  }
  ~CountingHooks() {
    qvMemory::setAllocate(inner());
    qvMemory::setDeallocate(innerFree());
    qvMemory::setReallocate(innerRealloc());
  }
};

}  // namespace

// A server router and rounds of peers that associate with it and then go: each round's
// associations close at the receive time-out and give back what they took.
class RouterChurnTest : public RouterTest {
 protected:
  // Peers of one round, each associated with the server.
  void Round(qvSocketRouter* server, int round, int count, const std::function<void()>& eachStep = {}) {
    peers_.clear();
    for (int i = 0; i < count; ++i) {
      qvAddr at(("127.0.0.1:" + std::to_string(6000 + round * 100 + i)).c_str());
      sockets_.emplace_back(&wire, at);
      peers_.emplace_back(new qvSocketRouter());
      ASSERT_TRUE(peers_.back()->init(&sockets_.back(), QvTest_LocalCommonAddr(at), qvSocketRouterConfig()));
      peers_.back()->getKeyMap()->registerKey(id, QvTest_Key(1));
      handles_.push_back(HandleAt(*peers_.back(), addrB, id));
      ASSERT_TRUE(peers_.back()->connect(handles_.back()));
    }
    Pump(server, eachStep);
  }
  // Pumps until every peer of the round is connected (bounded), so a loaded machine's slow
  // handshakes are waited for rather than counted as failures.
  void PumpUntilConnected(qvSocketRouter* server, uint32_t count) {
    for (int i = 0; i < 50 && PeersConnected() != count; ++i) Pump(server);
  }
  void Pump(qvSocketRouter* server, const std::function<void()>& eachStep = {}) {
    for (int step = 0; step < 8; ++step) {
      Drain(*server, nullptr);
      for (auto& p : peers_) {
        Drain(*p, nullptr);
        p->pump();
      }
      if (eachStep) eachStep();
      server->pump();
    }
  }
  uint32_t PeersConnected() {
    uint32_t n = 0;
    for (size_t i = 0; i < peers_.size(); ++i) n += peers_[i]->getStatus(handles_[i]) == QV_SOCKET_CONNECTED;
    return n;
  }
  void Leave() {
    handles_.clear();
    peers_.clear();
  }
  std::deque<QvFakeSocket> sockets_;
  std::vector<std::unique_ptr<qvSocketRouter>> peers_;
  std::vector<qvReference<qvAddrHandle>> handles_;
};

TEST_F(RouterChurnTest, AssociationsOfPeersThatAreGoneGiveTheirMemoryBack) {
  b.quit();
  a.quit();
  CountingHooks counting;
  qvSocketRouter server;
  qvSocketRouterConfig config;
  // Long enough that a round's handshakes finish on a loaded machine before anything times out.
  config.receiveTimeout = 3.0f;
  ASSERT_TRUE(server.init(&sockB, QvTest_LocalCommonAddr(addrB), config));
  ASSERT_TRUE(server.getKeyMap()->registerKey(id, QvTest_Key(1)));
  size_t afterFirst = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Round(&server, round, 15);
    PumpUntilConnected(&server, 15);
    EXPECT_EQ(server.getAssociationCount(), 15u);
    EXPECT_EQ(PeersConnected(), 15u);
    Leave();
    // The time-out is 3 s; a loaded machine may take much longer to get there.
    for (int i = 0; i < 3000 && server.getAssociationCount() != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      server.pump();
    }
    EXPECT_EQ(server.getAssociationCount(), 0u);
    EXPECT_EQ(server.getAddressMap()->getCount(), 0u);
    // The first round leaves the maps grown to their size; later rounds take nothing more.
    if (round == 0) afterFirst = CountingHooks::live();
    EXPECT_EQ(CountingHooks::live(), afterFirst);
  }
  server.quit();
}

bool g_memoryFull = false;
bool CanAllocateUnlessFull(size_t) { return !g_memoryFull; }

// A peer the memory cannot take on is not answered (and the refusal is counted); its
// resends get it in once there is room again.
TEST_F(RouterChurnTest, ANewAssociationTheMemoryCannotHoldIsRefusedUntilThereIsRoom) {
  qvMemory::setCanAllocate(&CanAllocateUnlessFull);
  // The peers share the test's memory: it fills once they have made their own associations,
  // before their cookie echoes reach the server.
  Round(&b, 0, 2, [this] {
    for (auto& p : peers_)
      if (p->getAssociationCount() == 0) return;
    g_memoryFull = true;
  });
  EXPECT_EQ(b.getAssociationCount(), 0u);
  EXPECT_EQ(b.getAddressMap()->getCount(), 0u);
  EXPECT_EQ(PeersConnected(), 0u);
  EXPECT_GE(b.getRefusedAssociationCount(), 2u);
  g_memoryFull = false;
  uint32_t refused = b.getRefusedAssociationCount();
  qvStopwatch::advanceAllForTest(1.1f);  // the cookie echoes are resent
  Pump(&b);
  EXPECT_EQ(b.getAssociationCount(), 2u);
  EXPECT_EQ(PeersConnected(), 2u);
  EXPECT_EQ(b.getRefusedAssociationCount(), refused);
  qvMemory::setCanAllocate(nullptr);
  Leave();
}
