// The connection store against a router double: what it reads and sends, the connections
// it keeps and removes, and its orderly shutdown. The remote side of each handshake is a
// real unicast connection whose datagrams the test carries by hand.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "online/qvConnection/qvConnectionStore.h"
#include "online/qvConnection/qvUnicastConnection.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvSockets/qvNetResult.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "online_support.h"

namespace {

// A router that is never started: tests queue what receiveFrom returns, set the status of
// each handle and see what was sent and disconnected.
class FakeRouter : public qvSocketRouter {
 public:
  // One scripted step for receiveFrom. A step with a code other than 0 carries no datagram, and
  // its handle and bytes are ignored.
  struct Inbound {
    qvReference<qvAddrHandle> from;
    std::vector<uint8_t> bytes;
    int32_t code = 0;  // returned in place of a datagram when not 0
  };
  struct Outbound {
    qvReference<qvAddrHandle> to;
    std::vector<uint8_t> bytes;
  };

  // Plays back the inbound queue one step per call. An empty queue reads as would-block, while a
  // queued datagram without bytes returns 0, so the store sees two different results. A step with
  // a code returns before the handle is written, leaving the caller's handle as it was.
  int32_t receiveFrom(qvReference<qvAddrHandle>* handle, void* buffer, uint32_t size) override {
    // Counted before the queue is looked at, so the read that finds nothing counts too: 99 waiting
    // datagrams read to the end make 100 reads.
    ++reads;
    if (inbound.empty()) {
      return QV_NET_WOULD_BLOCK;
    }
    // Copied, not referenced: pop_front destroys the element while its handle and bytes are still
    // needed below.
    Inbound in = inbound.front();
    inbound.pop_front();
    if (in.code != 0) {
      return in.code;
    }
    *handle = in.from;
    // A datagram longer than the buffer is cut to the buffer's size and the rest is lost, because
    // the step has already left the queue.
    uint32_t n = static_cast<uint32_t>(in.bytes.size()) < size ? static_cast<uint32_t>(in.bytes.size()) : size;
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (n) {
      memcpy(buffer, in.bytes.data(), n);
    }
    return static_cast<int32_t>(n);
  }
  // Records the datagram before the result is chosen, so a send made to fail still shows up in
  // sent. The bytes are copied because the buffer belongs to the caller and may be reused after
  // the call.
  int32_t sendTo(const qvReference<qvAddrHandle>& handle, const void* data, uint32_t length) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    sent.push_back({handle, std::vector<uint8_t>(bytes, bytes + length)});
    // 0 in sendResult means success and returns the full length; another value is returned as it
    // stands, for each send until the test changes it.
    return sendResult != 0 ? sendResult : static_cast<int32_t>(length);
  }
  // A handle without an entry counts as connected, so a test sets a status just for the handles
  // that should differ. The query count lets a test show that the router was not asked at all.
  int32_t getStatus(const qvReference<qvAddrHandle>& handle) override {
    ++statusQueries;
    auto it = status.find(handle.get());
    return it == status.end() ? QV_SOCKET_CONNECTED : it->second;
  }
  // The handle is recorded even when the call is set to report failure, so tests can check the
  // attempt and its result separately.
  bool disconnect(const qvReference<qvAddrHandle>& handle) override {
    disconnected.push_back(handle);
    return disconnectResult;
  }
  void pump() override { ++pumps; }

  void inject(const qvReference<qvAddrHandle>& from, const std::vector<uint8_t>& bytes) {
    inbound.push_back({from, bytes, 0});
  }
  void injectCode(int32_t code) { inbound.push_back({qvReference<qvAddrHandle>(), {}, code}); }
  // A new handle registered in this router's address map.
  qvReference<qvAddrHandle> peer(uint16_t port, bool loopback = false) {
    // Peers share one host address and differ by port, and through the port by security ID.
    qvAddr addr(qvInAddr("10.20.30.40"), port);
    qvReference<qvCommonAddr> common;
    if (loopback) {
      qvArray<qvAddr> locals;
      // The loopback form names the same address both in the list of locals and as the address
      // itself.
      locals.pushBack(addr);
      common = new qvCommonAddr(locals, addr, QV_NAT_OPEN);
    } else {
      common = new qvCommonAddr(addr);
    }
    uint8_t id[QV_SECURITY_ID_SIZE] = {};
    // The low byte of the port keeps the IDs of one test apart: 5006 gives 142 and 5007 gives 143.
    // Ports 256 apart would get the same ID.
    id[0] = static_cast<uint8_t>(port);
    qvReference<qvAddrHandle> h;
    getAddressMap()->registerAddr(common, qvSecurityID(id), &h);
    return h;
  }
  // The first chunk type of each datagram sent since the given index.
  std::vector<int> chunkTypesSince(size_t from) const {
    std::vector<int> types;
    for (size_t i = from; i < sent.size(); ++i) {
      // The first chunk's type is the byte at index 6, so a datagram needs at least 7 bytes to
      // have one. A shorter one yields -1, which no byte value can equal, so it cannot pass for a
      // chunk in a comparison.
      types.push_back(sent[i].bytes.size() > 6 ? sent[i].bytes[6] : -1);
    }
    return types;
  }

  std::deque<Inbound> inbound;
  // Grows in sending order. Tests remember its size as a mark and look at what follows, so
  // clearing it makes earlier marks meaningless.
  std::vector<Outbound> sent;
  // Keyed by the handle object's address, not by the peer it names: a second handle for the same
  // peer has no entry here and reads as connected.
  std::map<qvAddrHandle*, int32_t> status;
  std::vector<qvReference<qvAddrHandle>> disconnected;
  // 0 lets sendTo report the length it was given.
  int32_t sendResult = 0;
  bool disconnectResult = true;
  int reads = 0;
  int pumps = 0;
  int statusQueries = 0;
};

// Keeps every message offered, and consumes it when told to.
class RecordingListener : public qvConnectionStoreListener {
 public:
  explicit RecordingListener(bool consume) : m_consume(consume) {}
  // The type is noted before the callback runs, so a message whose callback stops the store is
  // still counted. The return value decides whether later listeners are offered the message.
  bool handleMessage(qvMessage* message, qvConnection*) override {
    types.push_back(message->getType());
    if (onMessage) {
      onMessage();
    }
    return m_consume;
  }
  std::vector<int> types;
  // Runs inside the store's dispatch; a test uses it to call back into the store from there.
  std::function<void()> onMessage;

 private:
  bool m_consume;
};

// Carries datagrams by hand between one router double with its store and client
// connections of the test.
struct Link {
  // The references must outlive the Link, so a test that builds its own declares the router and
  // the store first.
  FakeRouter& router;
  qvConnectionStore& store;
  qvAddressMap& clientMap;
  qvReference<qvAddrHandle> serverHandle;  // how the clients name the store's side

  // Everything the client has to send, as if from the handle. A connection may take one
  // call to queue a control chunk and send it with the next, so two empty calls end it.
  void clientToStore(qvUnicastConnection* client, const qvReference<qvAddrHandle>& from) {
    // The same size the store offers to its own connections in flush.
    uint8_t buffer[1264];
    int empty = 0;
    // Two empty calls in a row end the loop: results of 0, 40, 0, 0 inject one datagram in four
    // calls. The bound of 32 ends it for a connection that keeps having something to send.
    for (int i = 0; i < 32 && empty < 2; ++i) {
      uint32_t n = client->getDataToSend(buffer, sizeof(buffer));
      if (n == 0) {
        ++empty;
        continue;
      }
      // Starts the count again, because an empty call between two datagrams does not mean the
      // client is done.
      empty = 0;
      router.inject(from, std::vector<uint8_t>(buffer, buffer + n));
    }
  }
  // Every datagram the store sent to the handle since the index goes to the client.
  void storeToClient(qvUnicastConnection* client, const qvReference<qvAddrHandle>& to, size_t from) {
    // Nothing is taken out of sent, so calling this twice with the same index delivers the same
    // datagrams twice. Callers take a fresh mark before the step whose answers they want to carry.
    for (size_t i = from; i < router.sent.size(); ++i) {
      if (router.sent[i].to.get() == to.get()) {
        client->receive(router.sent[i].bytes.data(), static_cast<uint32_t>(router.sent[i].bytes.size()));
      }
    }
  }
  // The client has begun to connect but nothing has moved yet; its INIT comes out with the next
  // clientToStore. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
  // returns a value.
  qvReference<qvUnicastConnection> newClient() {
    qvReference<qvUnicastConnection> client(new qvUnicastConnection(&clientMap));
    client->setAddrHandle(serverHandle);
    EXPECT_TRUE(client->connect());
    return client;
  }
  // A client connected to the store under the handle, the store's connection made and
  // the COOKIE-ACK delivered.
  qvReference<qvUnicastConnection> establish(const qvReference<qvAddrHandle>& h) {
    qvReference<qvUnicastConnection> client = newClient();
    // Compared with the count before, not with 0, so a second client can be established while the
    // first one stays connected.
    uint32_t before = store.getNumConnections();
    // Two rounds are enough when all goes well: the first carries the INIT and brings back the
    // INIT-ACK, the second carries the COOKIE-ECHO and brings back the COOKIE-ACK. The bound keeps
    // a handshake that stalls from looping forever; the checks below then report it.
    for (int round = 0; round < 4 && client->getStatus() != QV_CONNECTED; ++round) {
      clientToStore(client.get(), h);
      // Taken before receiveAll, because the INIT-ACK is sent inside that call and would otherwise
      // be skipped.
      size_t mark = router.sent.size();
      store.receiveAll();
      // The INIT-ACK needs no flush, but the COOKIE-ACK waits in the new connection until flushAll
      // sends it.
      if (store.getNumConnections() > before) {
        store.flushAll();
      }
      storeToClient(client.get(), h, mark);
    }
    EXPECT_EQ(client->getStatus(), QV_CONNECTED);
    EXPECT_EQ(store.getNumConnections(), before + 1);
    return client;
  }
};

// Builds a message whose buffer is exactly as long as the bytes given. Callers pass the result's
// get() straight to send; the temporary reference lives until that call has returned.
qvReference<qvMessage> MakeMessage(uint8_t type, const std::vector<uint8_t>& bytes) {
  qvReference<qvMessage> m(new qvMessage(type));
  qvReference<qvByteBuffer> part(new qvByteBuffer(static_cast<uint32_t>(bytes.size()), false));
  part->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  m->setByteBuffer(part.get());
  return m;
}

class ConnectionStoreTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    // Fills in the handle that newClient gives to each client, so it has to be set before a test
    // body runs. It lives in the clients' map, apart from the handles that the router registers
    // for its peers.
    clientMap.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(qvInAddr("10.9.9.9"), 3074))),
                           qvSecurityID(), &link.serverHandle);
  }

  // Declared before the store and therefore destroyed after it, so the store does not outlive the
  // router it was given.
  FakeRouter router;
  qvConnectionStore store;
  qvAddressMap clientMap;  // the client side's own map
  // Last, because it binds references to the members above. The empty handle is replaced in SetUp.
  Link link{router, store, clientMap, {}};
};

TEST_F(ConnectionStoreTest, InitNeedsARouterAndHappensOnce) {
  QvLogCapture log;
  // A refused init leaves the store in its first state, so the proper init below still works.
  EXPECT_FALSE(store.init(nullptr, qvConnectionStoreConfig()));
  EXPECT_TRUE(log.has("A valid socket router pointer is required by this class"));
  EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);

  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  EXPECT_EQ(store.getState(), QV_CS_RUNNING);
  FakeRouter other;
  // A second router is offered to tell a refused call from one that silently swaps routers: its
  // counters must stay at 0.
  EXPECT_FALSE(store.init(&other, qvConnectionStoreConfig()));
  const QvLogLine* line = log.find("init() called multiple times.");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, QV_LOG_LEVEL_WARNING);
  EXPECT_EQ(line->channel, "warn/qvConnection/connectionstore");
  // The first router is the one still used.
  EXPECT_TRUE(store.receiveAll());
  EXPECT_TRUE(store.flushAll());
  EXPECT_GT(router.reads, 0);
  // One receiveAll and one flushAll together pump the router once.
  EXPECT_EQ(router.pumps, 1);
  EXPECT_EQ(other.reads, 0);
  EXPECT_EQ(other.pumps, 0);
}

TEST_F(ConnectionStoreTest, NothingWorksBeforeInitAndAfterTheFinalStop) {
  // Both passes run the same checks. The first one ends by starting and stopping the store, so the
  // second meets a store that has been used.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before init" : "after the final stop");
    QvLogCapture log;
    EXPECT_FALSE(store.receiveAll());
    EXPECT_TRUE(log.has("Cannot call receiveAll unless class is initialized."));
    EXPECT_FALSE(store.flushAll());
    EXPECT_TRUE(log.has("Cannot call flushAll unless class is initialized."));
    EXPECT_FALSE(store.startShutdown(0));
    EXPECT_FALSE(store.startShutdown(1));
    // The counters are not reset between passes, so zeros in the second pass also show that init
    // and the stop of kind 1 neither read from the router nor pumped it.
    EXPECT_EQ(router.reads, 0);
    EXPECT_EQ(router.pumps, 0);
    // Kind 1 from the running state goes straight back to 0; the store can start again.
    if (pass == 0) {
      ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
      // A kind the store does not know is refused without a change of state.
      EXPECT_FALSE(store.startShutdown(7));
      EXPECT_EQ(store.getState(), QV_CS_RUNNING);
      EXPECT_TRUE(store.startShutdown(1));
      EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);
    }
  }
  EXPECT_TRUE(store.init(&router, qvConnectionStoreConfig()));
}

TEST_F(ConnectionStoreTest, HandshakeFromAnUnknownPeerMakesOneConnection) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5001);
  qvReference<qvUnicastConnection> client = link.newClient();
  QvLogCapture log;

  // INIT: exactly one INIT-ACK back, and no state kept.
  link.clientToStore(client.get(), h);
  // Although clientToStore asks several times, the client hands out its INIT once; the later calls
  // come back empty.
  ASSERT_EQ(router.inbound.size(), 1u);
  EXPECT_EQ(router.inbound[0].bytes[6], QV_CT_INIT);
  EXPECT_TRUE(store.receiveAll());
  // The answer left during receiveAll itself. No connection exists that flushAll could send for.
  ASSERT_EQ(router.sent.size(), 1u);
  EXPECT_EQ(router.sent[0].to.get(), h.get());
  EXPECT_EQ(router.chunkTypesSince(0), std::vector<int>({QV_CT_INIT_ACK}));
  EXPECT_EQ(store.getNumConnections(), 0u);
  EXPECT_FALSE(log.has("New incoming connection created."));

  // COOKIE-ECHO: one connection; its COOKIE-ACK leaves with the next flushAll.
  link.storeToClient(client.get(), h, 0);
  EXPECT_EQ(client->getState(), QV_UC_COOKIE_ECHOED);
  link.clientToStore(client.get(), h);
  ASSERT_EQ(router.inbound.size(), 1u);
  EXPECT_EQ(router.inbound[0].bytes[6], QV_CT_COOKIE_ECHO);
  // Copied now because receiveFrom removes the datagram from the queue; it is sent again at the
  // end of the test.
  std::vector<uint8_t> cookieEcho = router.inbound[0].bytes;
  EXPECT_TRUE(store.receiveAll());
  EXPECT_EQ(store.getNumConnections(), 1u);
  const QvLogLine* created = log.find("New incoming connection created.");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->level, QV_LOG_LEVEL_INFO);
  EXPECT_EQ(created->channel, "info/qvConnection/connectionstore");
  // Still the INIT-ACK alone: making the connection does not send its COOKIE-ACK.
  EXPECT_EQ(router.sent.size(), 1u);
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(router.chunkTypesSince(1), std::vector<int>({QV_CT_COOKIE_ACK}));
  link.storeToClient(client.get(), h, 1);
  EXPECT_EQ(client->getState(), QV_UC_ESTABLISHED);

  // The same COOKIE-ECHO again reaches the existing connection, not a second one.
  log.lines.clear();
  router.inject(h, cookieEcho);
  EXPECT_TRUE(store.receiveAll());
  EXPECT_EQ(store.getNumConnections(), 1u);
  EXPECT_FALSE(log.has("New incoming connection created."));
}

// Online memory that refuses connection-sized blocks once a given number were handed out.
struct ConnectionAllocationLimit {
  // The counter and the saved hook are static because the allocation hook is a plain function that
  // gets no object. So one limit may be alive at a time: a nested one would save Allocate as its
  // own inner hook, and Allocate would then call itself without end.
  static int& left() {
    static int n = 0;
    return n;
  }
  static qvAllocateHook& inner() {
    static qvAllocateHook h = nullptr;
    return h;
  }
  static void* Allocate(size_t size) {
    // Blocks are recognised by size alone, and the count goes down just for blocks of that size.
    // With 1 allowed, the first such block sees 1 and is passed on, the second sees 0 and gets
    // null.
    if (size == sizeof(qvUnicastConnection) && left()-- <= 0) {
      return nullptr;
    }
    return inner()(size);
  }
  explicit ConnectionAllocationLimit(int allowed) {
    left() = allowed;
    // The counter and the inner hook are set before the hook is installed, since Allocate relies
    // on both from its first call.
    inner() = qvMemory::getAllocate();
    qvMemory::setAllocate(&Allocate);
  }
  // Puts the earlier hook back at the end of the block, also when a failed ASSERT leaves the test
  // early.
  ~ConnectionAllocationLimit() { qvMemory::setAllocate(inner()); }
};

TEST_F(ConnectionStoreTest, AConnectionThatCannotBeAllocatedDropsItsDatagram) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5001);
  qvReference<qvUnicastConnection> client = link.newClient();
  link.clientToStore(client.get(), h);
  ASSERT_EQ(router.inbound.size(), 1u);  // the INIT
  // Kept for a second delivery: the first one is used up by the receiveAll that runs out of
  // memory.
  std::vector<uint8_t> init = router.inbound[0].bytes;
  {
    // No room for the connection that answers an INIT: nothing is answered.
    ConnectionAllocationLimit limit(0);
    QvLogCapture log;
    store.receiveAll();
    EXPECT_TRUE(log.has("Out of memory for a connection; datagram dropped."));
    EXPECT_TRUE(router.sent.empty());
  }
  // Delivers the same bytes again, as a retransmission would. The refused attempt must not have
  // left anything behind that blocks the peer.
  router.inject(h, init);
  EXPECT_TRUE(store.receiveAll());
  ASSERT_EQ(router.sent.size(), 1u);  // the INIT-ACK, once memory is back
  link.storeToClient(client.get(), h, 0);
  link.clientToStore(client.get(), h);
  ASSERT_EQ(router.inbound.size(), 1u);  // the COOKIE-ECHO
  std::vector<uint8_t> cookieEcho = router.inbound[0].bytes;
  {
    // Room for the check of the COOKIE-ECHO but not for the connection that stays.
    ConnectionAllocationLimit limit(1);
    QvLogCapture log;
    store.receiveAll();
    EXPECT_TRUE(log.has("Out of memory for a connection; datagram dropped."));
    EXPECT_EQ(store.getNumConnections(), 0u);
  }
  // The cookie is accepted on its second arrival, so the attempt that ran out of memory did not
  // use it up.
  router.inject(h, cookieEcho);
  EXPECT_TRUE(store.receiveAll());
  EXPECT_EQ(store.getNumConnections(), 1u);
}

TEST_F(ConnectionStoreTest, MessagesReachTheListenersInOrderUntilOneTakesThem) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  // The return values decide who sees a message: looker passes it on, taker ends the offer, and
  // never, added last, gets nothing although it would consume.
  RecordingListener looker(false), taker(true), never(true);
  EXPECT_FALSE(store.addListener(nullptr));
  ASSERT_TRUE(store.addListener(&looker));
  ASSERT_TRUE(store.addListener(&taker));
  ASSERT_TRUE(store.addListener(&never));
  qvReference<qvAddrHandle> h = router.peer(5002);
  qvReference<qvUnicastConnection> client = link.establish(h);
  for (uint8_t type : {11, 12, 13}) {
    // The second argument asks for reliable delivery, so 11 and 13 are reliable and 12 is not.
    // That is why 12 is read last although it was sent second.
    ASSERT_TRUE(client->send(MakeMessage(type, {type}).get(), type != 12));
  }
  link.clientToStore(client.get(), h);
  EXPECT_TRUE(store.receiveAll());
  store.dispatchMessages();
  // Reliable ones first, then the unreliable one (the connection's reading order).
  EXPECT_EQ(looker.types, std::vector<int>({11, 13, 12}));
  EXPECT_EQ(taker.types, std::vector<int>({11, 13, 12}));
  EXPECT_TRUE(never.types.empty());
  // A message is offered in one dispatch and then gone; a second call finds nothing to offer.
  store.dispatchMessages();
  EXPECT_EQ(looker.types.size(), 3u);
}

TEST_F(ConnectionStoreTest, AListenerMayStopTheStoreWhileMessagesAreDispatched) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  RecordingListener stopper(true);
  // Stops the store from inside its own dispatch loop, which removes the connections and the
  // listeners the loop is working on.
  stopper.onMessage = [&] { store.startShutdown(1); };
  ASSERT_TRUE(store.addListener(&stopper));
  // Two connections with two messages each leave four waiting, so the stop has to end both the
  // reading of one connection and the walk over the others.
  qvReference<qvAddrHandle> a = router.peer(5003), b = router.peer(5004);
  qvReference<qvUnicastConnection> ca = link.establish(a), cb = link.establish(b);
  for (qvUnicastConnection* c : {ca.get(), cb.get()}) {
    ASSERT_TRUE(c->send(MakeMessage(1, {1, 2, 3}).get(), true));
    ASSERT_TRUE(c->send(MakeMessage(2, {4}).get(), true));
  }
  link.clientToStore(ca.get(), a);
  link.clientToStore(cb.get(), b);
  EXPECT_TRUE(store.receiveAll());
  store.dispatchMessages();
  EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);
  EXPECT_EQ(store.getNumConnections(), 0u);
  // The listener array went with the stop: only the first message was offered.
  EXPECT_EQ(stopper.types.size(), 1u);
}

TEST_F(ConnectionStoreTest, OrderlyShutdownRemovesTheConnectionInTheFlushThatSentItsLastDatagram) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5005);
  qvReference<qvUnicastConnection> client = link.establish(h);
  QvLogCapture log;
  ASSERT_TRUE(store.startShutdown(0));
  EXPECT_EQ(store.getState(), QV_CS_SHUTTING_DOWN);
  // The repeated call returns false with a warning and does not disturb the shutdown under way.
  EXPECT_FALSE(store.startShutdown(0));
  const QvLogLine* twice = log.find("Already shutting down; Shutdown call ignored.");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->level, QV_LOG_LEVEL_WARNING);
  EXPECT_EQ(store.getState(), QV_CS_SHUTTING_DOWN);

  // SHUTDOWN out (the connection queues it in one call and sends it in the next),
  // SHUTDOWN-ACK back.
  size_t mark = router.sent.size();
  // Stops at the first flush that sends something, so the check below sees the SHUTDOWN alone and
  // does not depend on which call sent it.
  for (int i = 0; i < 3 && router.sent.size() == mark; ++i) {
    EXPECT_TRUE(store.flushAll());
  }
  EXPECT_EQ(router.chunkTypesSince(mark), std::vector<int>({QV_CT_SHUTDOWN}));
  link.storeToClient(client.get(), h, mark);
  EXPECT_EQ(client->getState(), QV_UC_SHUTDOWN_RECEIVED);
  link.clientToStore(client.get(), h);
  EXPECT_EQ(client->getState(), QV_UC_SHUTDOWN_ACK_SENT);
  EXPECT_TRUE(store.receiveAll());
  // The SHUTDOWN-ACK does not remove the connection yet, because its SHUTDOWN-COMPLETE still has
  // to be sent through it.
  EXPECT_EQ(store.getNumConnections(), 1u);
  EXPECT_TRUE(router.disconnected.empty());
  EXPECT_EQ(store.getState(), QV_CS_SHUTTING_DOWN);

  // The SHUTDOWN-COMPLETE leaves, and in the same call the connection is gone, its
  // association disconnected, and the empty store back at 0.
  mark = router.sent.size();
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(router.chunkTypesSince(mark), std::vector<int>({QV_CT_SHUTDOWN_COMPLETE}));
  EXPECT_EQ(store.getNumConnections(), 0u);
  ASSERT_EQ(router.disconnected.size(), 1u);
  EXPECT_EQ(router.disconnected[0].get(), h.get());
  const QvLogLine* gone = log.find("Connection state disconnected. Disconnecting not resolved.");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->level, QV_LOG_LEVEL_INFO);
  EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);
  // The client reaches its closed state by the SHUTDOWN-COMPLETE alone, which shows that it left
  // before the connection was dropped.
  link.storeToClient(client.get(), h, mark);
  EXPECT_EQ(client->getStatus(), QV_DISCONNECTED);
}

// A datagram that reaches a connection under another handle of the same peer (the router
// made a new one): the connection follows it once its own handle has a resolved address.
TEST_F(ConnectionStoreTest, AConnectionTakesTheHandleOfItsLatestDatagram) {
  for (bool resolved : {true, false}) {
    SCOPED_TRACE(resolved ? "resolved" : "not resolved");
    FakeRouter r;
    qvConnectionStore s;
    Link l{r, s, clientMap, link.serverHandle};
    ASSERT_TRUE(s.init(&r, qvConnectionStoreConfig()));
    qvReference<qvAddrHandle> h = r.peer(5020);
    if (resolved) {
      // This call is the sole difference between the two cases.
      h->setRealAddr(qvAddr(qvInAddr("10.20.30.40"), 5020));
    }
    qvReference<qvUnicastConnection> client = l.establish(h);
    // A different object for the same endpoint, built by hand and not registered with the router's
    // map. Comparing handle pointers below therefore tells which of the two the store uses.
    qvReference<qvAddrHandle> again(
        new qvAddrHandle(h->getEndpoint().getCommonAddr(), h->getEndpoint().getSecurityID()));
    // Sent reliably so that the store owes an acknowledgement, whose destination shows the handle
    // in use.
    ASSERT_TRUE(client->send(MakeMessage(6, {6}).get(), true));
    l.clientToStore(client.get(), again);
    EXPECT_TRUE(s.receiveAll());
    // The datagram under the new handle found the existing connection, so the peer is not matched
    // by the handle's pointer.
    EXPECT_EQ(s.getNumConnections(), 1u);
    size_t mark = r.sent.size();
    EXPECT_TRUE(s.flushAll());
    ASSERT_EQ(r.sent.size(), mark + 1);  // the acknowledgement
    EXPECT_EQ(r.sent.back().to.get(), resolved ? again.get() : h.get());
  }
}

TEST_F(ConnectionStoreTest, WhileShuttingDownOnlyKnownPeersAreServed) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  RecordingListener listener(true);
  ASSERT_TRUE(store.addListener(&listener));
  qvReference<qvAddrHandle> known = router.peer(5006);
  qvReference<qvUnicastConnection> client = link.establish(known);
  ASSERT_TRUE(store.startShutdown(0));
  size_t mark = router.sent.size();

  // An INIT from a stranger gets no answer; data of the known connection still arrive.
  qvReference<qvAddrHandle> stranger = router.peer(5007);
  qvReference<qvUnicastConnection> other = link.newClient();
  link.clientToStore(other.get(), stranger);
  // The client has not heard of the shutdown, since nothing has been flushed after it began, and
  // goes on sending as usual.
  ASSERT_TRUE(client->send(MakeMessage(9, {9}).get(), true));
  link.clientToStore(client.get(), known);
  EXPECT_TRUE(store.receiveAll());
  // No flushAll has run since the mark, so anything new here would be an answer given by
  // receiveAll, such as an INIT-ACK to the stranger.
  EXPECT_EQ(router.sent.size(), mark);
  EXPECT_EQ(store.getNumConnections(), 1u);
  store.dispatchMessages();
  EXPECT_EQ(listener.types, std::vector<int>({9}));
}

// One established connection; the router reports a status for its handle at the next
// flushAll.
TEST_F(ConnectionStoreTest, RouterStatusDecidesWhatFlushAllDoes) {
  struct Case {
    int32_t status;
    const char* logged;  // null: nothing logged about it
    int32_t level;
    bool removed;
  };
  const Case cases[] = {
      {QV_SOCKET_IDLE, "Socket router reports socket idle. Disconnecting not resolved.", QV_LOG_LEVEL_WARNING, true},
      {QV_SOCKET_LOST, "Socket router reports socket lost. Disconnecting not resolved.", QV_LOG_LEVEL_INFO, true},
      {QV_SOCKET_PENDING, nullptr, 0, false},
      {QV_SOCKET_CONNECTED, nullptr, 0, false},
  };
  uint16_t port = 5100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FakeRouter r;
    qvConnectionStore s;
    Link l{r, s, clientMap, link.serverHandle};
    ASSERT_TRUE(s.init(&r, qvConnectionStoreConfig()));
    qvReference<qvAddrHandle> h = r.peer(port++);
    // Handshake up to the made connection; its COOKIE-ACK is still to be sent.
    qvReference<qvUnicastConnection> client = l.newClient();
    // The steps are written out instead of using establish, which would already flush and deliver
    // the COOKIE-ACK. It has to stay pending here to show whether flushAll sends.
    l.clientToStore(client.get(), h);
    s.receiveAll();
    l.storeToClient(client.get(), h, 0);
    l.clientToStore(client.get(), h);
    s.receiveAll();
    ASSERT_EQ(s.getNumConnections(), 1u);
    // Set once the connection exists, so the handshake itself runs the same way in each case.
    r.status[h.get()] = c.status;
    QvLogCapture log;
    size_t mark = r.sent.size();
    // Removing a connection is not a failure of the call: flushAll returns true for the idle and
    // lost cases as well.
    EXPECT_TRUE(s.flushAll());
    EXPECT_EQ(s.getNumConnections(), c.removed ? 0u : 1u);
    EXPECT_EQ(r.disconnected.size(), c.removed ? 1u : 0u);
    // Only a connected association carries the pending COOKIE-ACK.
    EXPECT_EQ(r.chunkTypesSince(mark),
              c.status == QV_SOCKET_CONNECTED ? std::vector<int>({QV_CT_COOKIE_ACK}) : std::vector<int>());
    if (c.logged) {
      const QvLogLine* line = log.find(c.logged);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->level, c.level);
    } else {
      EXPECT_FALSE(log.has("Disconnecting"));
    }
  }
}

TEST_F(ConnectionStoreTest, AFailedDisconnectOfTheAssociationIsReported) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5008);
  qvReference<qvUnicastConnection> client = link.establish(h);
  router.status[h.get()] = QV_SOCKET_LOST;
  // The lost status makes flushAll remove the connection, and the router then refuses to
  // disconnect its association.
  router.disconnectResult = false;
  QvLogCapture log;
  EXPECT_FALSE(store.flushAll());
  const QvLogLine* line = log.find("Failed to disconnect secure association for addr not resolved .");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, QV_LOG_LEVEL_WARNING);
  EXPECT_FALSE(log.has("from connection map"));
  // The connection is gone even though the disconnect failed; the failure shows up in the return
  // value and the log.
  EXPECT_EQ(store.getNumConnections(), 0u);
}

// Answers each message with five that fill a datagram each.
class AnsweringListener : public qvConnectionStoreListener {
 public:
  // Two bodies of 1000 bytes do not fit in one datagram of 1264, so each message takes a datagram
  // of its own and datagrams can be counted as messages. It sends while the store is dispatching,
  // which queues the messages until a flush.
  bool handleMessage(qvMessage*, qvConnection* connection) override {
    for (int i = 0; i < 5; ++i) {
      sent += connection->send(MakeMessage(5, std::vector<uint8_t>(1000, static_cast<uint8_t>(i))).get(), false);
    }
    return true;
  }
  int sent = 0;
};

TEST_F(ConnectionStoreTest, FlushAllSendsAtMostTheFlushLimitPerConnection) {
  qvConnectionStoreConfig config;
  // With five datagrams queued and a limit of 2, the calls below send 2, 2, 1 and then 0. What is
  // left over waits for the next call and is not dropped.
  config.m_flushLimit = 2;
  ASSERT_TRUE(store.init(&router, config));
  AnsweringListener answer;
  ASSERT_TRUE(store.addListener(&answer));
  qvReference<qvAddrHandle> h = router.peer(5009);
  qvReference<qvUnicastConnection> client = link.establish(h);
  ASSERT_TRUE(client->send(MakeMessage(4, {4}).get(), false));
  link.clientToStore(client.get(), h);
  EXPECT_TRUE(store.receiveAll());
  store.dispatchMessages();
  ASSERT_EQ(answer.sent, 5);
  // Each entry is the growth of sent during one flushAll.
  std::vector<size_t> perCall;
  for (int i = 0; i < 4; ++i) {
    size_t mark = router.sent.size();
    EXPECT_TRUE(store.flushAll());
    perCall.push_back(router.sent.size() - mark);
  }
  EXPECT_EQ(perCall, std::vector<size_t>({2, 2, 1, 0}));
}

TEST_F(ConnectionStoreTest, LoopbackPeersAreAdvancedAndRemovedWithoutTheRouter) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5010, true);
  qvReference<qvUnicastConnection> client = link.newClient();
  link.clientToStore(client.get(), h);
  store.receiveAll();
  link.storeToClient(client.get(), h, 0);
  link.clientToStore(client.get(), h);
  store.receiveAll();
  ASSERT_EQ(store.getNumConnections(), 1u);
  size_t mark = router.sent.size();
  int queries = router.statusQueries;
  EXPECT_TRUE(store.flushAll());
  // The COOKIE-ACK is pending at this point, so an unchanged count means that flushAll did not
  // send for this peer, and the count below that it did not ask for a status either.
  EXPECT_EQ(router.sent.size(), mark);
  EXPECT_EQ(router.statusQueries, queries);
  EXPECT_EQ(store.getNumConnections(), 1u);

  // Never flushed, it sent no COOKIE-ACK; a SHUTDOWN under its tag gets no answer either.
  // Past its shutdown guard the next datagram closes it, and flushAll removes it.
  EXPECT_EQ(client->getState(), QV_UC_COOKIE_ECHOED);
  // Built by hand with the tag the client uses towards the store, so the connection accepts the
  // datagram as coming from its peer.
  qvPacket packet(client->getPeerTag(), 1264);
  qvReference<qvChunk> chunk(new qvShutdownChunk());
  ASSERT_TRUE(packet.addChunk(chunk.get()));
  std::vector<uint8_t> shutdown(1264);
  // serialize runs first, into the full 1264 bytes, and its result then trims the vector to the
  // datagram's real length.
  shutdown.resize(packet.serialize(shutdown.data(), static_cast<uint32_t>(shutdown.size())));
  router.inject(h, shutdown);
  EXPECT_TRUE(store.receiveAll());
  EXPECT_TRUE(store.flushAll());
  // The first SHUTDOWN alone does not end the connection; it stays until the guard has run out and
  // another datagram arrives.
  EXPECT_EQ(store.getNumConnections(), 1u);
  qvStopwatch::advanceAllForTest(5.1f);
  router.inject(h, shutdown);
  // Closes the connection without removing it from the store. The removal, with its disconnect at
  // the router, is left to the flushAll that follows.
  store.receiveAll();
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(store.getNumConnections(), 0u);
  ASSERT_EQ(router.disconnected.size(), 1u);
  EXPECT_EQ(router.disconnected[0].get(), h.get());
  EXPECT_EQ(router.sent.size(), mark);
  EXPECT_EQ(router.statusQueries, queries);
}

TEST_F(ConnectionStoreTest, AShutdownThatNeverCompletesEndsAtTheTimeOut) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5011);
  qvReference<qvUnicastConnection> client = link.establish(h);
  // The association is still being set up: nothing leaves, the shutdown cannot finish.
  router.status[h.get()] = QV_SOCKET_PENDING;
  ASSERT_TRUE(store.startShutdown(0));
  EXPECT_TRUE(store.flushAll());
  // Just short of the default time limit: the connection is still kept and the store still
  // shutting down.
  qvStopwatch::advanceAllForTest(4.9f);
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(store.getState(), QV_CS_SHUTTING_DOWN);
  EXPECT_EQ(store.getNumConnections(), 1u);
  // Brings the total to 5.1 seconds. Together with the check at 4.9 this pins the default limit
  // between the two.
  qvStopwatch::advanceAllForTest(0.2f);
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);
  EXPECT_EQ(store.getNumConnections(), 0u);
  // The final stop closed the connection without asking the router.
  EXPECT_TRUE(router.disconnected.empty());
}

TEST_F(ConnectionStoreTest, TheShutdownTimeOutComesFromTheConfiguration) {
  qvConnectionStoreConfig config;
  config.m_shutdownTimeout = 1.0f;
  ASSERT_TRUE(store.init(&router, config));
  qvReference<qvAddrHandle> h = router.peer(5015);
  qvReference<qvUnicastConnection> client = link.establish(h);
  router.status[h.get()] = QV_SOCKET_PENDING;
  ASSERT_TRUE(store.startShutdown(0));
  // Past the configured 1.0 second but far below the default, under which the store is still
  // waiting after 4.9 seconds.
  qvStopwatch::advanceAllForTest(1.1f);
  EXPECT_TRUE(store.flushAll());
  EXPECT_EQ(store.getState(), QV_CS_UNINITIALISED);
}

TEST_F(ConnectionStoreTest, OneCallReadsAtMostTheReceiveLimitPlusOne) {
  struct Case {
    int32_t limit;
    int waiting;
    int reads;
    bool result;  // a refused datagram fails the call unless a would-block follows it
  };
  // A limit of 3 with 10 waiting gives 4 reads, the last of them a refused datagram, so the call
  // fails. With 100 waiting and a limit of 100, the 101st read finds the queue empty and the call
  // succeeds. A limit of 0 still makes one read.
  const Case cases[] = {
      {100, 150, 101, false}, {100, 100, 101, true}, {100, 99, 100, true}, {3, 10, 4, false}, {0, 5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(c.waiting));
    FakeRouter r;
    qvConnectionStore s;
    qvConnectionStoreConfig config;
    config.m_receiveLimit = c.limit;
    ASSERT_TRUE(s.init(&r, config));
    qvReference<qvAddrHandle> h = r.peer(5200);
    for (int i = 0; i < c.waiting; ++i) {
      r.inject(h, QvTest_Bytes({0, 0, 1, 2, 3, 4, 99}));  // not a packet
    }
    EXPECT_EQ(s.receiveAll(), c.result);
    EXPECT_EQ(r.reads, c.reads);
    // When the queue runs dry, reads includes the one that found nothing and may exceed waiting,
    // hence the 0. Otherwise the rest stays queued: 150 waiting and 101 reads leave 49.
    EXPECT_EQ(static_cast<int>(r.inbound.size()), c.waiting > c.reads ? c.waiting - c.reads : 0);
    EXPECT_EQ(s.getNumConnections(), 0u);
  }
}

// What receiveFrom returns in one call of receiveAll: its result, the reads made and the
// line logged.
TEST_F(ConnectionStoreTest, ReceiveResultCodes) {
  // A marker for this table alone. The loop below turns it into a datagram with an empty handle;
  // it is not returned by the router as a code.
  constexpr int32_t kNullHandle = 1;  // a datagram without a handle
  struct Case {
    const char* name;
    std::vector<int32_t> codes;
    bool result;
    int reads;
    const char* logged;
  };
  // Most cases queue something behind the first code, so the number of reads tells whether the
  // call went on or stopped. Two resets make 3 reads, the last being the would-block; an error
  // with a reset behind it makes 1 and leaves the reset unread.
  const Case cases[] = {
      {"would block", {}, true, 1, nullptr},
      {"resets are skipped", {QV_NET_CONNECTION_RESET, QV_NET_CONNECTION_RESET}, true, 3, nullptr},
      {"an error ends the call",
       {QV_NET_ERROR, QV_NET_CONNECTION_RESET},
       false,
       1,
       "Encountered error: -1 while receiving from the socket router "},
      {"host unreachable",
       {QV_NET_HOST_UNREACHABLE},
       false,
       1,
       "Encountered error: -13 while receiving from the socket router "},
      {"subsystem error",
       {QV_NET_SUBSYSTEM_ERROR},
       false,
       1,
       "Encountered error: -3 while receiving from the socket router "},
      {"an unknown code ends it silently", {-14, QV_NET_CONNECTION_RESET}, true, 1, nullptr},
      {"data without a handle is dropped",
       {kNullHandle, kNullHandle},
       true,
       3,
       "Data & null addr handle ref received from socket route receiveFrom, ignoring."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRouter r;
    qvConnectionStore s;
    ASSERT_TRUE(s.init(&r, qvConnectionStoreConfig()));
    for (int32_t code : c.codes) {
      if (code == kNullHandle) {
        r.inject(qvReference<qvAddrHandle>(), QvTest_Bytes({1, 2, 3}));
      } else {
        r.injectCode(code);
      }
    }
    QvLogCapture log;
    EXPECT_EQ(s.receiveAll(), c.result);
    EXPECT_EQ(r.reads, c.reads);
    if (c.logged) {
      const QvLogLine* line = log.find(c.logged);
      ASSERT_NE(line, nullptr);
      // Compares the whole line, so the number printed for the code is checked as well.
      EXPECT_EQ(line->message, c.logged);
    } else {
      EXPECT_FALSE(log.has("Encountered error"));
    }
    EXPECT_TRUE(r.sent.empty());
  }
}

TEST_F(ConnectionStoreTest, AZeroLengthReadEndsTheCall) {
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5012);
  // receiveFrom returns 0 for this one, which is neither data nor would-block. The datagram behind
  // it shows that the store stops here and does not read on.
  router.inject(h, {});
  router.inject(h, QvTest_Bytes({1, 2, 3}));
  store.receiveAll();
  EXPECT_EQ(router.reads, 1);
  EXPECT_EQ(router.inbound.size(), 1u);
  EXPECT_EQ(store.getNumConnections(), 0u);
}

// A connection double whose next datagram is fixed.
class CannedConnection : public qvConnection {
 public:
  bool receive(const uint8_t*, uint32_t) override { return true; }
  bool send(qvMessage*, bool) override { return false; }
  bool getMessage(qvReference<qvMessage>*) override { return false; }
  // Returns the full size even when it is larger than the buffer, but fills no more than the
  // buffer holds. The offered length is kept for the test to check.
  uint32_t getDataToSend(uint8_t* buffer, uint32_t length) override {
    lengthOffered = length;
    if (size) {
      memset(buffer, 0x11, size < length ? size : length);
    }
    return size;
  }
  // What each call claims to have written; 0 stands for a connection with nothing to send.
  uint32_t size = 40;
  uint32_t lengthOffered = 0;
};

TEST_F(ConnectionStoreTest, FlushReportsSendFailures) {
  struct Case {
    int32_t sendResult;
    const char* logged;
    int32_t level;
    bool closes;
  };
  // The invalid address is the one result that closes the connection. An oversized datagram is
  // passed over without a log line, and the last case, 0, makes sendTo report success.
  const Case cases[] = {
      {QV_NET_INVALID_ADDRESS, "Invalid address. Closing connection.", QV_LOG_LEVEL_INFO, true},
      {QV_NET_SUBSYSTEM_ERROR, "net subsystem error!", QV_LOG_LEVEL_WARNING, false},
      {QV_NET_WOULD_BLOCK, "would block.", QV_LOG_LEVEL_WARNING, false},
      {QV_NET_ERROR, "unknown error.", QV_LOG_LEVEL_WARNING, false},
      {QV_NET_MSG_SIZE, nullptr, 0, false},
      {0, nullptr, 0, false},
  };
  ASSERT_TRUE(store.init(&router, qvConnectionStoreConfig()));
  qvReference<qvAddrHandle> h = router.peer(5013);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sendResult);
    // A new connection for each case, because a closed one would carry its status into the next.
    // It is not added to the store; flush works on the connection it is given.
    qvReference<CannedConnection> connection(new CannedConnection());
    connection->setAddrHandle(h);
    router.sendResult = c.sendResult;
    router.sent.clear();
    QvLogCapture log;
    // Returns the bytes taken from the connection, not the outcome of the send: 40 even when the
    // router refuses them.
    EXPECT_EQ(store.flush(connection.get()), 40u);
    EXPECT_EQ(connection->lengthOffered, 1264u);
    // A single entry also shows that a failed send is not tried again within the call.
    ASSERT_EQ(router.sent.size(), 1u);
    EXPECT_EQ(router.sent[0].to.get(), h.get());
    EXPECT_EQ(router.sent[0].bytes.size(), 40u);
    EXPECT_EQ(connection->getStatus(), c.closes ? QV_DISCONNECTED : QV_CONNECTION_NEW);
    if (c.logged) {
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0].message, c.logged);
      EXPECT_EQ(log.lines[0].level, c.level);
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
  qvReference<CannedConnection> idle(new CannedConnection());
  // With nothing to send, flush must not reach the router, or an empty datagram would go out.
  idle->size = 0;
  router.sent.clear();
  EXPECT_EQ(store.flush(idle.get()), 0u);
  EXPECT_TRUE(router.sent.empty());
}

}  // namespace
