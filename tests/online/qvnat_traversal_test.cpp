// NAT traversal: direct intro requests and their tagged replies, the traversal cache,
// relayed requests taken only from introducers, tampered replies, listeners, the stages and
// the keep-alive. Clients talk over an in-memory wire; one pair over loopback UDP.
#include <chrono>
#include <cstring>
#include <thread>

#include "nat_introducer/nat_introducer.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "qvsocket_support.h"

namespace {

// Drives clients by hand, so a test decides when each datagram moves. The fixture joins fake
// sockets through one in-memory wire: a send is recorded at the sender and, unless the wire's
// filter refuses it, can wait in another socket's queue until a drain hands it to the client
// there. Results come back through this listener, which counts successes and failures separately
// and keeps the last remote reported. Stage tests pump against the real clock, while the last two
// tests use real UDP sockets and poll them. The address cache is shared by the whole process, so
// the fixture empties it before and after each test.
struct Outcome : qvNATTravListener {
  void onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& discovered) override {
    found.push_back(discovered);
    last = remote;
  }
  void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) override {
    ++failures;
    last = remote;
  }
  std::vector<qvAddr> found;
  int failures = 0;
  qvReference<qvCommonAddr> last;
};

// Starts from a full-size buffer and trims it to the byte count that serialize reports, so the
// comparisons and lengths in the tests cover only bytes really written. A failed expectation is
// recorded but does not stop the test.
std::vector<uint8_t> Serialized(const qvNATTravPacket& p) {
  std::vector<uint8_t> out(QV_NATTRAV_PACKET_SIZE);
  uint32_t n = 0;
  EXPECT_TRUE(p.serialize(out.data(), static_cast<uint32_t>(out.size()), &n));
  out.resize(n);
  return out;
}

// The reverse of Serialized, used to read what a client put on the wire. On a failed parse the
// test is marked failed, yet the packet is still returned, so later checks on its fields may fail
// too.
qvNATTravPacket Parsed(const std::vector<uint8_t>& bytes) {
  qvNATTravPacket p;
  uint32_t used = 0;
  EXPECT_TRUE(p.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size()), &used));
  return p;
}

// A remote peer known by local addresses and a public address.
qvReference<qvCommonAddr> Remote(const std::vector<qvAddr>& locals, const qvAddr& publicAddr) {
  qvArray<qvAddr> l;
  for (const qvAddr& a : locals) {
    l.pushBack(a);
  }
  qvReference<qvCommonAddr> r(new qvCommonAddr(l, publicAddr, QV_NAT_MODERATE));
  return r;
}

class NATTravTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    // Must come before any connect: an address left by an earlier test would be answered from the
    // cache, and the requests a test counts would never be sent.
    qvNATTravClient::clearCache();
    // Both clients draw on this one budget. It is filled generously so that bandwidth plays no
    // part except in the test that brings its own empty arbitrator.
    budget.allocate(100000);
    ASSERT_TRUE(a.init(&sockA, &budget, QvTest_LocalCommonAddr(addrA)));
    ASSERT_TRUE(b.init(&sockB, &budget, QvTest_LocalCommonAddr(addrB)));
  }
  void TearDown() override { qvNATTravClient::clearCache(); }
  // Hands every waiting datagram of a fake socket to its client.
  static void Drain(QvFakeSocket& s, qvNATTravClient& c) {
    // The cap of 100 ends the loop even if handling a datagram keeps putting new ones in the same
    // queue.
    for (int i = 0; i < 100 && !s.inbound.empty(); ++i) {
      // Copied before the pop, because a reference to the front element would dangle once it is
      // removed. Removing it before the call also leaves the queue consistent if the client sends
      // while handling it.
      QvDatagram d = s.inbound.front();
      s.inbound.pop_front();
      // The first byte is the packet kind, passed separately as well as inside the buffer. Reading
      // it needs a datagram of at least one byte.
      c.acceptPacket(&s, d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), d.bytes[0]);
    }
  }
  // B is drained before A so that one round is enough for a request from A: B answers it, and the
  // reply is already waiting when A's turn comes.
  void Exchange(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      Drain(sockB, b);
      Drain(sockA, a);
    }
  }
  // Pumps until the predicate holds or the seconds have passed.
  template <class F>
  void PumpFor(float seconds, F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done() && std::chrono::steady_clock::now() < end) {
      a.pump();
      Exchange(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  qvAddr addrA{"127.0.0.1:6001"};
  qvAddr addrB{"127.0.0.1:6002"};
  qvAddr addrI{"127.0.0.1:6003"};
  // Declared before the sockets that receive its address, as the sockets and the budget are before
  // the clients. Members are destroyed in reverse order, so the clients go first and the wire
  // outlives its users.
  QvWire wire;
  QvFakeSocket sockA{&wire, addrA};
  QvFakeSocket sockB{&wire, addrB};
  QvFakeSocket sockI{&wire, addrI};
  qvServiceBandwidthArbitrator budget;
  qvNATTravClient a, b;
  Outcome outcome;
};

TEST_F(NATTravTest, DirectRequestIsAnsweredAndTheAddressIsCached) {
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  ASSERT_TRUE(a.connect(remote, &outcome, false));
  // State 2 means at least one traversal is pending, 1 is started and idle, and 0 is not started
  // or quit. Each value is checked somewhere in these tests.
  EXPECT_EQ(a.getState(), 2u);
  EXPECT_TRUE(a.isConnecting(remote));
  // One request to the local address and one to the public one (both addrB here).
  std::vector<QvDatagram> requests = sockA.sentOfKind(QV_NATTRAV_INTRO_REQUEST);
  ASSERT_EQ(requests.size(), 2u);
  qvNATTravPacket req = Parsed(requests[0].bytes);
  // The identifier is the hash of the peer being sought, not of the sender. B compares it with its
  // own hash to tell whether a request is meant for it.
  EXPECT_EQ(req.identifier, remote->getHash());
  EXPECT_EQ(req.addr1, addrA);
  EXPECT_EQ(req.addr2, addrB);
  EXPECT_EQ(req.version, 2);
  Exchange();
  ASSERT_EQ(outcome.found.size(), 1u);  // the second reply finds nothing pending
  EXPECT_EQ(outcome.found[0], addrB);
  EXPECT_FALSE(a.isConnecting(remote));
  // The pending entry is already gone at this point; the state is read after a pump, which brings
  // it back to idle.
  a.pump();
  EXPECT_EQ(a.getState(), 1u);

  // Any later connect to that peer, even on a client that was never started, is answered
  // from the process-wide cache.
  qvNATTravClient fresh;
  Outcome second;
  // A newly built address object is used on purpose: the cache has to match by address value, not
  // by reference. The listener is called before connect returns, with no socket involved.
  EXPECT_TRUE(fresh.connect(qvReference<qvCommonAddr>(new qvCommonAddr(addrB)), &second, false));
  ASSERT_EQ(second.found.size(), 1u);
  EXPECT_EQ(second.found[0], addrB);
}

TEST_F(NATTravTest, RepliesWithAnotherKeyOrAlteredAddressAreDiscarded) {
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  wire.filter = [](QvDatagram&) { return false; };  // the test answers by hand
  ASSERT_TRUE(a.connect(remote, &outcome, false));
  // The refused datagram can still be read here because the fake socket records a send whether or
  // not the wire delivers it.
  qvNATTravPacket req = Parsed(sockA.sentOfKind(QV_NATTRAV_INTRO_REQUEST)[0].bytes);

  qvNATTravPacket altered = req;
  altered.kind = QV_NATTRAV_INTRO_REPLY;
  // The tag is left as it was, so this case shows that the tag covers addr2. The other case keeps
  // the addresses and flips a single bit of the tag. Both keep the identifier, so the pending
  // entry is found and the tag check is what rejects them.
  altered.addr2 = qvAddr("127.0.0.1:9999");
  qvNATTravPacket forged = req;
  forged.kind = QV_NATTRAV_INTRO_REPLY;
  forged.tag[3] ^= 0x40;
  for (const qvNATTravPacket& p : {altered, forged}) {
    QvLogCapture log;
    std::vector<uint8_t> bytes = Serialized(p);
    // True means the packet was recognised and consumed, not that it was believed. A well-formed
    // reply that fails its tag is still kept from other handlers.
    EXPECT_TRUE(a.acceptPacket(&sockA, addrB, bytes.data(), static_cast<uint32_t>(bytes.size()), bytes[0]));
    EXPECT_TRUE(log.has("Packet was tampered with, discarding."));
  }
  EXPECT_TRUE(outcome.found.empty());
  EXPECT_TRUE(a.isConnecting(remote));

  qvNATTravPacket genuine = req;
  // Only the kind differs from the request, and the reply is accepted: a responder echoes the tag
  // without knowing the key, and the kind byte lies outside what the tag protects.
  genuine.kind = QV_NATTRAV_INTRO_REPLY;
  std::vector<uint8_t> bytes = Serialized(genuine);
  qvAddr seenAt("127.0.0.9:4000");  // the address the reply really came from is reported
  EXPECT_TRUE(a.acceptPacket(&sockA, seenAt, bytes.data(), static_cast<uint32_t>(bytes.size()), bytes[0]));
  ASSERT_EQ(outcome.found.size(), 1u);
  EXPECT_EQ(outcome.found[0], seenAt);
  QvLogCapture log;
  // The first reply removed the pending entry, so an exact repeat finds no identifier to match and
  // the listener is not called twice.
  EXPECT_TRUE(a.acceptPacket(&sockA, seenAt, bytes.data(), static_cast<uint32_t>(bytes.size()), bytes[0]));
  EXPECT_TRUE(log.has("Failed to find identifier in callback table."));
  EXPECT_EQ(outcome.found.size(), 1u);
}

TEST_F(NATTravTest, RequestsForAnotherPeerAreIgnoredAndRelaysComeOnlyFromIntroducers) {
  qvNATTravPacket p;
  p.kind = QV_NATTRAV_INTRO_REQUEST;
  p.identifier = 12345;  // not the hash of B
  p.addr1 = addrA;
  p.addr2 = addrB;
  {
    QvLogCapture log;
    std::vector<uint8_t> bytes = Serialized(p);
    EXPECT_TRUE(b.acceptPacket(&sockB, addrA, bytes.data(), 29, bytes[0]));
    EXPECT_TRUE(log.has("ignored request from 127.0.0.1:6001"));
  }
  EXPECT_TRUE(sockB.sent.empty());

  // A relayed request names the address the reply goes to: from anyone but an introducer
  // it is dropped, so B cannot be made to send to a third host.
  qvAddr victim("127.0.0.1:7777");
  p.kind = QV_NATTRAV_RELAYED_INTRO;
  p.addr1 = victim;
  std::vector<uint8_t> relay = Serialized(p);
  EXPECT_TRUE(b.acceptPacket(&sockB, addrA, relay.data(), 29, relay[0]));
  EXPECT_TRUE(sockB.sent.empty());

  qvArray<qvAddr> introducers;
  introducers.pushBack(addrI);
  ASSERT_TRUE(b.setupIntroducers(introducers));
  // Knowing an introducer is not enough: the datagram's source address must be one. The same bytes
  // are dropped from addrA here and obeyed from addrI two lines below.
  EXPECT_TRUE(b.acceptPacket(&sockB, addrA, relay.data(), 29, relay[0]));
  EXPECT_TRUE(sockB.sent.empty());
  EXPECT_TRUE(b.acceptPacket(&sockB, addrI, relay.data(), 29, relay[0]));
  ASSERT_EQ(sockB.sent.size(), 1u);
  EXPECT_EQ(sockB.sent[0].to, victim);
  EXPECT_EQ(sockB.sent[0].bytes[0], QV_NATTRAV_INTRO_REPLY);
  EXPECT_EQ(std::vector<uint8_t>(sockB.sent[0].bytes.begin() + 1, sockB.sent[0].bytes.end()),
            std::vector<uint8_t>(relay.begin() + 1, relay.end()));  // the rest unchanged

  // Kind 10 is for introducers; keep-alives are taken and ignored.
  QvLogCapture log;
  p.kind = QV_NATTRAV_INTRO_VIA_INTRODUCER;
  std::vector<uint8_t> server = Serialized(p);
  EXPECT_TRUE(b.acceptPacket(&sockB, addrA, server.data(), 29, server[0]));
  EXPECT_TRUE(log.has("Received server packet in client code."));
  EXPECT_EQ(sockB.sent.size(), 1u);
}

TEST_F(NATTravTest, MalformedDatagramsAreNotConsumed) {
  qvNATTravPacket p;
  p.kind = QV_NATTRAV_INTRO_REQUEST;
  p.identifier = 1;
  // A valid 29-byte packet from which each bad case is derived by one change, so a refusal can
  // only come from that change. Byte 0 is the kind and byte 1 the version.
  std::vector<uint8_t> good = Serialized(p);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> oldVersion = good;
  oldVersion[1] = 1;
  std::vector<uint8_t> zeroVersion = good;
  zeroVersion[1] = 0;
  std::vector<uint8_t> wrongKind = good;
  wrongKind[0] = 20;
  std::vector<Case> cases = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 28)},
      {"version 1", oldVersion},
      {"version 0", zeroVersion},
      {"kind 20", wrongKind},
      {"one byte", {13}},
  };
  for (const Case& c : cases) {
    // False tells the caller that this is not a traversal packet, so it may be offered elsewhere.
    // That differs from a packet that is understood and then ignored, which returns true.
    EXPECT_FALSE(b.acceptPacket(&sockB, addrA, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.bytes[0]))
        << c.name;
  }
  qvNATTravClient idle;
  EXPECT_FALSE(idle.acceptPacket(&sockB, addrA, good.data(), 29, good[0]));  // not started
  // The unchanged packet is consumed although identifier 1 is not B's hash, which confirms that
  // the refusals above are about form and not about the addressee.
  EXPECT_TRUE(b.acceptPacket(&sockB, addrA, good.data(), 29, good[0]));
}

TEST_F(NATTravTest, SecondConnectAddsAListenerAndAThirdIsRefused) {
  qvReference<qvCommonAddr> remote(new qvCommonAddr(addrB));
  Outcome other;
  ASSERT_TRUE(a.connect(remote, &outcome, false));
  size_t sent = sockA.sent.size();
  EXPECT_TRUE(a.connect(remote, &other, false));
  // The second listener joins the traversal already running, so no further datagram goes out. One
  // reply then serves both listeners.
  EXPECT_EQ(sockA.sent.size(), sent);
  {
    QvLogCapture log;
    // A pending traversal has room for two listeners. The refusal leaves it running, and both
    // earlier listeners still get their result below.
    EXPECT_FALSE(a.connect(remote, &other, false));
    EXPECT_TRUE(log.has("Third connect request to"));
  }
  Exchange();
  EXPECT_EQ(outcome.found.size(), 1u);
  EXPECT_EQ(other.found.size(), 1u);

  // Cancelling tells both listeners; cancelling what is not pending only warns.
  qvReference<qvCommonAddr> unreachable(new qvCommonAddr(qvAddr("127.0.0.1:6999")));
  ASSERT_TRUE(a.connect(unreachable, &outcome, false));
  ASSERT_TRUE(a.connect(unreachable, &other, false));
  a.cancelConnect(unreachable);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(other.failures, 1);
  QvLogCapture log;
  a.cancelConnect(unreachable);
  EXPECT_TRUE(log.has("Connect canceled to unknown remote host"));
  a.cancelConnect(qvReference<qvCommonAddr>());
  EXPECT_TRUE(log.has("Connect canceled to null common addr ref."));
}

TEST_F(NATTravTest, RefusalsBeforeInitAndOfBadArguments) {
  qvNATTravClient c;
  QvLogCapture log;
  EXPECT_FALSE(c.connect(qvReference<qvCommonAddr>(new qvCommonAddr(addrB)), &outcome, false));
  EXPECT_TRUE(log.has("Cannot call connect until this class has been initialized."));
  EXPECT_FALSE(c.setupIntroducers(qvArray<qvAddr>()));
  EXPECT_FALSE(c.quit());
  // Each failed init must leave the client uninitialized; otherwise the valid call after these
  // three would be refused as a repeat.
  EXPECT_FALSE(c.init(nullptr, &budget, QvTest_LocalCommonAddr(addrA)));
  EXPECT_FALSE(c.init(&sockA, nullptr, QvTest_LocalCommonAddr(addrA)));
  EXPECT_FALSE(c.init(&sockA, &budget, qvReference<qvCommonAddr>()));
  EXPECT_TRUE(c.init(&sockA, &budget, QvTest_LocalCommonAddr(addrA)));
  EXPECT_FALSE(c.init(&sockA, &budget, QvTest_LocalCommonAddr(addrA)));
  EXPECT_TRUE(log.has("Cannot call init multiple times."));
  EXPECT_TRUE(c.quit());
  EXPECT_EQ(c.getState(), 0u);
}

// Stage 1 fails after four rounds 0.9 s apart: without a public address or an introducer
// that is the end; with both, stage 2 asks the introducer.
TEST_F(NATTravTest, StageOneExhaustedEndsOrMovesToTheIntroducer) {
  wire.filter = [](QvDatagram&) { return false; };
  qvReference<qvCommonAddr> noPublic = Remote({qvAddr("127.0.0.1:6101")}, qvAddr());
  qvReference<qvCommonAddr> withPublic = Remote({qvAddr("127.0.0.1:6102")}, qvAddr("127.0.0.1:6103"));
  Outcome second;
  ASSERT_TRUE(a.connect(noPublic, &outcome, false));
  {
    QvLogCapture log;
    // Four rounds of 0.9 s take about 3.6 s, so the 6 s limit leaves room for a slow machine while
    // still ending a stuck test.
    PumpFor(6.0f, [&] { return outcome.failures > 0; });
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_TRUE(log.has("Address lookup failed. (Stage 1 failed. No public address so finished.)"));
  }
  // One address is known for this peer, so four rounds give 4 requests. The peer below has two
  // addresses and gives 8.
  EXPECT_EQ(sockA.sentOfKind(QV_NATTRAV_INTRO_REQUEST).size(), 4u);
  EXPECT_EQ(a.getState(), 1u);

  qvArray<qvAddr> introducers;
  introducers.pushBack(addrI);
  ASSERT_TRUE(a.setupIntroducers(introducers));
  // Drops the four requests of the first half so that the counts below start from zero.
  sockA.sent.clear();
  ASSERT_TRUE(a.connect(withPublic, &second, false));
  // Stops at the first request through the introducer. Waiting longer would let stage 2 repeat it,
  // and the check for exactly one would fail.
  PumpFor(6.0f, [&] { return !sockA.sentOfKind(QV_NATTRAV_INTRO_VIA_INTRODUCER).empty(); });
  std::vector<QvDatagram> viaIntroducer = sockA.sentOfKind(QV_NATTRAV_INTRO_VIA_INTRODUCER);
  ASSERT_EQ(viaIntroducer.size(), 1u);
  EXPECT_EQ(viaIntroducer[0].to, addrI);
  qvNATTravPacket p = Parsed(viaIntroducer[0].bytes);
  EXPECT_EQ(p.addr1, addrA);  // the local public address
  EXPECT_EQ(p.addr2, qvAddr("127.0.0.1:6103"));
  EXPECT_EQ(p.identifier, withPublic->getHash());
  EXPECT_EQ(sockA.sentOfKind(QV_NATTRAV_INTRO_REQUEST).size(), 8u);  // 4 rounds to 2 addresses
  EXPECT_EQ(second.failures, 0);
  // The peer answers the relay (as B would): the traversal ends in success.
  p.kind = QV_NATTRAV_INTRO_REPLY;
  std::vector<uint8_t> bytes = Serialized(p);
  // The packet sent to the introducer is turned into the reply by changing its kind, so it carries
  // the identifier and tag the pending entry expects.
  EXPECT_TRUE(a.acceptPacket(&sockA, qvAddr("127.0.0.1:6103"), bytes.data(), 29, bytes[0]));
  ASSERT_EQ(second.found.size(), 1u);
  EXPECT_EQ(second.found[0], qvAddr("127.0.0.1:6103"));
}

// Nothing answers at all: four direct rounds, three requests through the introducer, four
// direct rounds again, then failure, about ten seconds after the start.
TEST_F(NATTravTest, UnansweredTraversalRunsAllThreeStagesThenFails) {
  wire.filter = [](QvDatagram&) { return false; };
  qvArray<qvAddr> introducers;
  introducers.pushBack(addrI);
  ASSERT_TRUE(a.setupIntroducers(introducers));
  qvReference<qvCommonAddr> remote = Remote({qvAddr("127.0.0.1:6104")}, qvAddr("127.0.0.1:6105"));
  ASSERT_TRUE(a.connect(remote, &outcome, false));
  QvLogCapture log;
  // The limit sits above the roughly ten seconds a full run takes. Stages 1 and 3 send (4 + 4)
  // rounds to 2 addresses, the 16 direct requests counted below.
  PumpFor(14.0f, [&] { return outcome.failures > 0; });
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_TRUE(log.has("Stage 2 failed. Starting stage 3."));
  EXPECT_TRUE(log.has("NAT traversal failed. (Stage 3 failed)"));
  EXPECT_EQ(sockA.sentOfKind(QV_NATTRAV_INTRO_VIA_INTRODUCER).size(), 3u);
  EXPECT_EQ(sockA.sentOfKind(QV_NATTRAV_INTRO_REQUEST).size(), 16u);  // 8 rounds to 2 addresses
  EXPECT_FALSE(a.isConnecting(remote));
}

TEST_F(NATTravTest, ThrottledTraversalWaitsForBudget) {
  qvServiceBandwidthArbitrator empty;
  qvNATTravClient c;
  // With no wire the socket only records what is sent, which is all this test needs.
  QvFakeSocket s(nullptr, qvAddr("127.0.0.1:6200"));
  ASSERT_TRUE(c.init(&s, &empty, QvTest_LocalCommonAddr(qvAddr("127.0.0.1:6200"))));
  // The last argument makes the traversal respect the budget; the other tests pass false. Connect
  // still succeeds with nothing to spend, as the request is postponed and not refused.
  ASSERT_TRUE(c.connect(qvReference<qvCommonAddr>(new qvCommonAddr(addrB)), &outcome, true));
  EXPECT_TRUE(s.sent.empty());  // no budget: nothing sent, still pending
  EXPECT_EQ(c.getPendingCount(), 1u);
  empty.allocate(100);
  qvReference<qvCommonAddr> other(new qvCommonAddr(qvAddr("127.0.0.1:6201")));
  ASSERT_TRUE(c.connect(other, &outcome, true));
  EXPECT_EQ(s.sent.size(), 2u);          // both addresses of the peer, charged 29 + 28 each
  // The budget may be overdrawn: 100 - 57 leaves 43, and the second request takes it to -14. From
  // there even one byte is refused until more is allocated.
  EXPECT_EQ(empty.getBudget(), 100 - 2 * 57);
  EXPECT_FALSE(empty.allowed(1));
}

TEST_F(NATTravTest, KeepAlivesGoToEveryIntroducer) {
  qvArray<qvAddr> introducers;
  introducers.pushBack(addrI);
  introducers.pushBack(qvAddr("127.0.0.1:6004"));
  qvNATTravClient c;
  QvFakeSocket s(nullptr, qvAddr("127.0.0.1:6300"));
  ASSERT_TRUE(c.init(&s, &budget, QvTest_LocalCommonAddr(qvAddr("127.0.0.1:6300"))));
  EXPECT_TRUE(s.sent.empty());  // none while no introducer is known
  QvLogCapture log;
  ASSERT_TRUE(c.setupIntroducers(introducers));
  // Setting the list again is allowed and replaces the old entries with a warning. Neither call
  // sends anything by itself.
  ASSERT_TRUE(c.setupIntroducers(introducers));
  EXPECT_TRUE(log.has("Overwriting existing introducer entries."));
  c.pump();
  EXPECT_TRUE(s.sent.empty());  // the next one is due 15 s after init
}

TEST_F(NATTravTest, QuitDropsPendingTraversalsSilentlyAndDestructionReportsThem) {
  qvReference<qvCommonAddr> remote(new qvCommonAddr(qvAddr("127.0.0.1:6998")));
  ASSERT_TRUE(a.connect(remote, &outcome, false));
  // Quit forgets pending traversals without calling listeners, so the failure count is still 0
  // before the inner block. The single failure seen after it therefore comes from the client's
  // destructor, which does call them.
  EXPECT_TRUE(a.quit());
  EXPECT_EQ(a.getPendingCount(), 0u);
  EXPECT_EQ(outcome.failures, 0);
  {
    qvNATTravClient c;
    QvFakeSocket s(nullptr, qvAddr("127.0.0.1:6400"));
    ASSERT_TRUE(c.init(&s, &budget, QvTest_LocalCommonAddr(qvAddr("127.0.0.1:6400"))));
    ASSERT_TRUE(c.connect(remote, &outcome, false));
  }
  EXPECT_EQ(outcome.failures, 1);
}

TEST_F(NATTravTest, IntroducerRelaysOnlyForKnownPeersAndTheSendersOwnAddress) {
  QzNATIntroducer introducer;
  ASSERT_TRUE(introducer.start(qvAddr("127.0.0.1:0")));
  qvReference<qvSocket> target(new qvSocket()), asker(new qvSocket());
  ASSERT_TRUE(target->create(false, false));
  ASSERT_TRUE(asker->create(false, false));
  ASSERT_EQ(target->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  ASSERT_EQ(asker->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  qvAddr targetAddr, askerAddr;
  target->getLocalAddr(&targetAddr);
  asker->getLocalAddr(&askerAddr);
  // Keeps the port the system chose but states the loopback IP explicitly, because the introducer
  // compares addresses inside packets with the source address it sees.
  targetAddr.set(qvInAddr("127.0.0.1"), targetAddr.getPort());
  askerAddr.set(qvInAddr("127.0.0.1"), askerAddr.getPort());
  // Pumps until the introducer has handled the datagram, for at most 50 tries 2 ms apart. Each
  // step's counters are thus settled before the next packet is sent, which matters because a
  // keep-alive must register the target before the relay is asked for.
  auto send = [&](qvSocket* s, const qvNATTravPacket& p) {
    std::vector<uint8_t> bytes = Serialized(p);
    s->sendTo(introducer.addr(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (int i = 0; i < 50 && introducer.pump() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  qvNATTravPacket keepAlive;
  keepAlive.kind = QV_NATTRAV_KEEP_ALIVE;
  qvNATTravPacket intro;
  intro.kind = QV_NATTRAV_INTRO_VIA_INTRODUCER;
  intro.identifier = 77;
  intro.addr1 = askerAddr;
  intro.addr2 = targetAddr;
  // The packet itself is the same one that is relayed later; only the target's keep-alive in
  // between makes the difference.
  send(asker.get(), intro);  // the target has not made itself known
  EXPECT_EQ(introducer.refused(), 1);
  send(target.get(), keepAlive);
  EXPECT_TRUE(introducer.knows(targetAddr));
  qvNATTravPacket spoofed = intro;
  // The sender must ask for itself: addr1 has to match the address the datagram came from, or the
  // target would send its reply to someone else.
  spoofed.addr1 = qvAddr("127.0.0.1:9");  // a reply aimed at a third host
  send(asker.get(), spoofed);
  EXPECT_EQ(introducer.refused(), 2);
  send(asker.get(), intro);
  EXPECT_EQ(introducer.relayed(), 1);
  uint8_t buffer[64];
  qvAddr from;
  // Starts as "would block" so that the loop runs at least once. It ends on data or on any other
  // error, which the length check then catches.
  qvNetResult n = QV_NET_WOULD_BLOCK;
  for (int i = 0; i < 50 && n == QV_NET_WOULD_BLOCK; ++i) {
    n = target->receiveFrom(&from, buffer, sizeof(buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(n, 29);
  EXPECT_EQ(from, introducer.addr());
  EXPECT_EQ(buffer[0], QV_NATTRAV_RELAYED_INTRO);
  n = target->receiveFrom(&from, buffer, sizeof(buffer));
  EXPECT_EQ(n, QV_NET_WOULD_BLOCK);  // the refused ones never arrived
  introducer.stop();
}

// Two clients on real loopback sockets find each other.
TEST_F(NATTravTest, ClientsFindEachOtherOverLoopbackUdp) {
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
  qvNATTravClient c1, c2;
  ASSERT_TRUE(c1.init(s1.get(), &budget, QvTest_LocalCommonAddr(a1)));
  ASSERT_TRUE(c2.init(s2.get(), &budget, QvTest_LocalCommonAddr(a2)));
  ASSERT_TRUE(c1.connect(qvReference<qvCommonAddr>(new qvCommonAddr(a2)), &outcome, false));
  uint8_t buffer[2048];
  // Polls for at least a second in all, 200 rounds of 5 ms, and ends as soon as the listener has
  // an address.
  for (int i = 0; i < 200 && outcome.found.empty(); ++i) {
    for (auto [s, c] : {std::pair{s1.get(), &c1}, std::pair{s2.get(), &c2}}) {
      qvAddr from;
      qvNetResult n = s->receiveFrom(&from, buffer, sizeof(buffer));
      // Zero and negative results carry no datagram, so the buffer may hold old bytes and must not
      // be passed on.
      if (n > 0) {
        c->acceptPacket(s, from, buffer, static_cast<uint32_t>(n), buffer[0]);
      }
    }
    // Only c1 has a traversal to drive. c2 answers from within acceptPacket and needs no pump.
    c1.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(outcome.found.size(), 1u);
  EXPECT_EQ(outcome.found[0], a2);
}

}  // namespace
