// The unicast connection between two ends wired back to back in memory: the handshake in
// both roles, reliable and unreliable delivery across a wire that drops and reorders
// datagrams, the limits of a send, heartbeats and time-outs, resend limits, the shutdown
// in both directions, repeated and stale cookies, and the round-trip estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "online/qvConnection/qvPacket/qvCookieEchoChunk.h"
#include "online/qvConnection/qvUnicastConnection.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvAddressMap.h"
#include "online_support.h"

namespace {

// Serialize() and Drain() size their buffers with this too, so a datagram in these tests is at
// most this long.
constexpr uint32_t kBufferLength = 1264;  // what the connection store hands a connection

using Bytes = std::vector<uint8_t>;

// Counts the notifications of one connection, so a test can check both that a callback came and
// that it came only once. A probe connection in ToB() gets no Recorder, which keeps its connect
// out of these counts.
class Recorder : public qvConnectionListener {
 public:
  void onConnect(const qvReference<qvConnection>&) override { ++connects; }
  void onConnectFailed(const qvReference<qvConnection>&) override { ++failed; }
  void onDisconnect(const qvReference<qvConnection>&) override { ++disconnects; }
  void onReconnect(const qvReference<qvConnection>&) override { ++reconnects; }
  int connects = 0;
  int failed = 0;
  int disconnects = 0;
  int reconnects = 0;
};

// Lists the chunk types in packet order. A datagram that does not deserialize gives an empty list,
// so HasChunk() is false for it and a `cut` built on HasChunk() lets it through.
std::vector<int> ChunkTypes(const Bytes& d) {
  std::vector<int> types;
  qvPacket p;
  if (!p.deserialize(d.data(), static_cast<uint32_t>(d.size()))) {
    return types;
  }
  qvReference<qvChunk> c;
  while (p.getNextChunk(&c)) {
    types.push_back(c->getType());
  }
  return types;
}

bool HasChunk(const Bytes& d, int type) {
  for (int t : ChunkTypes(d)) {
    if (t == type) {
      return true;
    }
  }
  return false;
}

// Reads the verification tag from bytes 2 to 5, lowest byte first: 44 33 22 11 in hex gives
// 0x11223344. Anything shorter than the six header bytes yields 0, which is also the tag an INIT
// travels under, so 0 alone does not prove that a tag was read.
uint32_t PacketTag(const Bytes& d) {
  return d.size() < 6 ? 0
                      : static_cast<uint32_t>(d[2]) | static_cast<uint32_t>(d[3]) << 8 |
                            static_cast<uint32_t>(d[4]) << 16 | static_cast<uint32_t>(d[5]) << 24;
}

// The buffer starts at full length and is cut to the length serialize() returns, so size() of the
// result is the datagram length.
Bytes Serialize(qvPacket& p) {
  Bytes out(kBufferLength);
  out.resize(p.serialize(out.data(), kBufferLength));
  return out;
}

// One packet of chunks under the given tag.
Bytes MakePacket(uint32_t tag, std::initializer_list<qvChunk*> chunks) {
  qvPacket p(tag, kBufferLength);
  for (qvChunk* c : chunks) {
    // Callers pass chunks straight from `new`; this reference owns each one for the length of its
    // turn in the loop. Serialization comes after the loop, so it relies on the packet holding the
    // chunks itself.
    qvReference<qvChunk> keep(c);
    p.addChunk(c);
  }
  return Serialize(p);
}

// Message i: type, a byte part whose length and content follow from i, and on every
// third message a bit part holding i.
qvReference<qvMessage> NumberedMessage(uint32_t i) {
  // Message 3 has type 3, 1 + 111 = 112 bytes starting with 21, and a bit part holding 3. Message
  // 1000 has type 1000 & 0xFF = 232, 1 + 37000 % 300 = 101 bytes and no bit part. The length stays
  // within 1 to 300, so the byte part is never empty, and it still differs between messages 0 and
  // 256, which share a type.
  qvReference<qvMessage> m(new qvMessage(static_cast<uint8_t>(i & 0xFF)));
  uint32_t n = 1 + (i * 37) % 300;
  qvReference<qvByteBuffer> b(new qvByteBuffer(n, false));
  Bytes bytes(n);
  for (uint32_t j = 0; j < n; ++j) {
    bytes[j] = static_cast<uint8_t>(i * 7 + j);
  }
  b->write(bytes.data(), n);
  m->setByteBuffer(b.get());
  if (i % 3 == 0) {
    m->getBitBuffer()->writeUInt32(i);
  }
  return m;
}

// Empty when the message is message i, else what differs.
std::string CheckNumbered(qvMessage* m, uint32_t i) {
  // Rebuilds the expected values with the formulas of NumberedMessage(); the two functions must
  // change together. A text is returned instead of a bool so that a failing EXPECT_EQ against ""
  // names the part that differs.
  if (m->getType() != static_cast<uint8_t>(i & 0xFF)) {
    return "type";
  }
  uint32_t n = 1 + (i * 37) % 300;
  qvByteBuffer* b = m->getByteBuffer();
  if (!b || b->getDataSize() != n) {
    return "byte part size";
  }
  for (uint32_t j = 0; j < n; ++j) {
    if (b->getData()[j] != static_cast<uint8_t>(i * 7 + j)) {
      return "byte part content";
    }
  }
  if (i % 3 == 0) {
    uint32_t v = 0;
    // hasBitBuffer() is asked first because getBitBuffer() hands out a buffer even on a message
    // that was never given one, as NumberedMessage() relies on. The read moves the read position
    // of the message's own buffer, so a message should be checked only once.
    if (!m->hasBitBuffer() || !m->getBitBuffer()->readUInt32(&v) || v != i) {
      return "bit part";
    }
  } else if (m->hasBitBuffer()) {
    return "unexpected bit part";
  }
  return "";
}

// Message 3 i: its bit part holds its number, which tells it apart from all others.
qvReference<qvMessage> IndexedMessage(uint32_t i) { return NumberedMessage(i * 3); }

// The number in the bit part, read from a copy so the message itself stays unread.
uint32_t IndexOf(qvMessage* m) {
  // Stays UINT32_MAX when there is no bit part. That value is divisible by 3, so CheckNumbered()
  // then demands a bit part and reports the message at the latest there.
  uint32_t v = UINT32_MAX;
  if (m->hasBitBuffer()) {
    qvBitBuffer copy(m->getBitBuffer()->getData(), m->getBitBuffer()->getNumBits(), true);
    copy.readUInt32(&v);
  }
  return v;
}

// Builds a message whose two parts have exactly the given sizes in bytes. Bits are added one at a
// time until the data size reaches the target. The loop condition itself calls getBitBuffer(), so
// for a size of 0 the buffer is removed again afterwards and the message has no bit part at all.
qvReference<qvMessage> SizedMessage(uint32_t bitPartBytes, uint32_t bytePartBytes) {
  qvReference<qvMessage> m(new qvMessage(9));
  while (m->getBitBuffer()->getDataSize() < bitPartBytes) {
    m->getBitBuffer()->writeBool(true);
  }
  if (bitPartBytes == 0) {
    m->setBitBuffer(nullptr);
  }
  if (bytePartBytes) {
    qvReference<qvByteBuffer> b(new qvByteBuffer(bytePartBytes, false));
    Bytes bytes(bytePartBytes, 0x3C);
    b->write(bytes.data(), bytePartBytes);
    m->setByteBuffer(b.get());
  }
  return m;
}

// One direction of the in-memory wire. What is produced is kept in `sent`; on delivery
// a datagram may be dropped (at random or by `cut`) or held back one to three rounds, so
// that it arrives after later ones.
struct Direction {
  // Datagrams wait here from Post() until the next Deliver(). `sent` receives the same datagrams
  // and is never trimmed, so it also shows those that the wire then loses.
  std::deque<Bytes> inFlight;
  std::vector<std::pair<int, Bytes>> late;  // rounds still to wait, datagram
  std::vector<Bytes> sent;
  double drop = 0.0;
  double reorder = 0.0;
  // Decides by content which datagrams are lost; while unset, only `drop` applies. Losses of both
  // kinds are counted in `dropped`.
  std::function<bool(const Bytes&)> cut;
  int dropped = 0;
};

// End A is a connection of the test. End B answers as the connection store does: an
// unknown peer's datagram goes to a temporary connection, which is discarded after its
// INIT-ACK; a COOKIE-ECHO rebuilds the association in a new connection that is kept.
class UnicastLink : public QvTest {
 protected:
  // Each end gets its own address map, in which the other end is registered under the same
  // security ID. Only A is created here. `b` stays null until a COOKIE-ECHO reaches ToB(), unless
  // a test creates it beforehand to have a kept answering side.
  void SetUp() override {
    QvTest::SetUp();
    uint8_t id[QV_SECURITY_ID_SIZE] = {};
    id[0] = 7;
    ASSERT_TRUE(mapA.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr("10.0.0.2:3074"))),
                                  qvSecurityID(id), &handleAtA));
    ASSERT_TRUE(mapB.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr("10.0.0.1:3074"))),
                                  qvSecurityID(id), &handleAtB));
    a = NewConnection(&mapA, handleAtA, &recA);
  }

  // The address handle is set before the connection is used, and the recorder is optional: ToB()
  // passes null for the connection it discards.
  qvReference<qvUnicastConnection> NewConnection(qvAddressMap* map, const qvReference<qvAddrHandle>& handle,
                                                 Recorder* recorder) {
    qvReference<qvUnicastConnection> c(new qvUnicastConnection(map));
    c->setAddrHandle(handle);
    if (recorder) {
      c->addListener(recorder);
    }
    return c;
  }

  // Takes everything a connection wants to send now, one datagram per getDataToSend() call, until
  // that returns 0. The cap of 64 ends the loop even if the connection kept producing, and a null
  // connection gives an empty list, which lets Step() call this while `b` does not exist yet.
  // Datagrams drained without Post() never reach the wire, and several tests use that to lose
  // them.
  static std::vector<Bytes> Drain(qvUnicastConnection* c) {
    std::vector<Bytes> out;
    for (int i = 0; c && i < 64; ++i) {
      Bytes d(kBufferLength);
      uint32_t n = c->getDataToSend(d.data(), kBufferLength);
      if (n == 0) {
        break;
      }
      d.resize(n);
      out.push_back(d);
    }
    return out;
  }

  static void Post(Direction* dir, const std::vector<Bytes>& datagrams) {
    for (const Bytes& d : datagrams) {
      dir->sent.push_back(d);
      dir->inFlight.push_back(d);
    }
  }

  // Runs one round of one direction. Held-back datagrams are counted down before new ones are
  // looked at, so one held back in this round with a wait of 1 arrives in the next call. The fate
  // of a datagram is drawn once: after being held back it can no longer be dropped.
  void Deliver(Direction* dir, const std::function<void(const Bytes&)>& to) {
    std::vector<Bytes> due;
    for (auto it = dir->late.begin(); it != dir->late.end();) {
      if (--it->first == 0) {
        due.push_back(it->second);
        it = dir->late.erase(it);
      } else {
        ++it;
      }
    }
    std::deque<Bytes> now;
    // Emptying the queue up front fixes what this round delivers; anything posted to this
    // direction by a receiver would wait for the next call.
    now.swap(dir->inFlight);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Bytes& d : now) {
      // The draw lies in [0, 1), so a rate of 0.0 never drops or delays anything. A datagram taken
      // by `cut` skips both draws, which shifts the random sequence for the ones after it.
      if ((dir->cut && dir->cut(d)) || u(rng) < dir->drop) {
        ++dir->dropped;
        continue;
      }
      if (u(rng) < dir->reorder) {
        dir->late.push_back({1 + static_cast<int>(rng() % 3), d});
        continue;
      }
      to(d);
    }
    // The overdue datagrams go last, behind those sent in this round, and that is what makes them
    // arrive out of order.
    for (const Bytes& d : due) {
      to(d);
    }
  }

  void ToA(const Bytes& d) { a->receive(d.data(), static_cast<uint32_t>(d.size())); }

  // With `b` in place this is a plain receive. Otherwise a probe without a listener sees the
  // datagram first. If it ends up connected, the datagram was a COOKIE-ECHO, and the same bytes
  // are given to a second fresh connection that has recB attached and is kept. In the other case
  // the probe's answer, such as an INIT-ACK, is posted and the probe is dropped, so nothing but
  // the cookie carries the association to the next datagram.
  void ToB(const Bytes& d) {
    if (b) {
      b->receive(d.data(), static_cast<uint32_t>(d.size()));
      return;
    }
    // Counts datagrams that found no kept connection, not connections: the COOKIE-ECHO that
    // creates two of them adds one.
    ++probes;
    qvReference<qvUnicastConnection> probe = NewConnection(&mapB, handleAtB, nullptr);
    probe->receive(d.data(), static_cast<uint32_t>(d.size()));
    if (probe->getStatus() == QV_CONNECTED) {
      qvReference<qvUnicastConnection> kept = NewConnection(&mapB, handleAtB, &recB);
      kept->receive(d.data(), static_cast<uint32_t>(d.size()));
      if (kept->getStatus() == QV_CONNECTED) {
        b = kept;
      }
    } else {
      Post(&ba, Drain(probe.get()));
    }
  }

  // One round: time passes, both ends send what they have, the wire delivers.
  void Step(float seconds) {
    // Both ends are drained before anything is delivered, so what a kept end says in reply leaves
    // one round later. A probe's answer is the exception: ToB() posts it to `ba` while `ab` is
    // delivered, and it reaches A in the same round.
    qvStopwatch::advanceAllForTest(seconds);
    Post(&ab, Drain(a.get()));
    Post(&ba, Drain(b.get()));
    Deliver(&ab, [this](const Bytes& d) { ToB(d); });
    Deliver(&ba, [this](const Bytes& d) { ToA(d); });
  }

  void Run(int rounds, float seconds) {
    for (int i = 0; i < rounds; ++i) {
      Step(seconds);
    }
  }

  // Brings both ends up through the normal handshake. With the default wire nothing is lost, and
  // tests that want losses set them afterwards. The loop ends as soon as both are up, and its ten
  // rounds are only a bound.
  void Establish() {
    ASSERT_TRUE(a->connect());
    for (int i = 0; i < 10 && !(b && a->getState() == QV_UC_ESTABLISHED); ++i) {
      Step(0.01f);
    }
    ASSERT_EQ(a->getState(), QV_UC_ESTABLISHED);
    ASSERT_TRUE(b.isValid());
    ASSERT_EQ(b->getState(), QV_UC_ESTABLISHED);
    Run(2, 0.01f);  // let the last acknowledgements settle
  }

  // Counts datagrams, not chunks: one that carries the type twice adds one.
  static int CountWith(const std::vector<Bytes>& datagrams, int type) {
    int n = 0;
    for (const Bytes& d : datagrams) {
      n += HasChunk(d, type) ? 1 : 0;
    }
    return n;
  }

  // A fixed seed gives the same sequence of draws on each run; tests with a lossy wire reseed it
  // once the handshake is over, so the draws used up by the handshake play no part.
  std::mt19937 rng{12345};
  // Members are destroyed in reverse order, so the maps, handles and recorders declared before `a`
  // and `b` are still there when these two references are released.
  qvAddressMap mapA;
  qvAddressMap mapB;
  qvReference<qvAddrHandle> handleAtA;  // B as A knows it
  qvReference<qvAddrHandle> handleAtB;  // A as B knows it
  Recorder recA;
  Recorder recB;
  qvReference<qvUnicastConnection> a;
  qvReference<qvUnicastConnection> b;
  Direction ab;
  Direction ba;
  int probes = 0;
};

// ---- the connection base

// The base alone, as the store keeps a loopback peer: only its status and listeners.
class BareConnection : public qvConnection {
 public:
  // The data path does nothing, which leaves connect(), disconnect(), updateStatus() and the
  // notify calls of the base as the only things at work.
  bool receive(const uint8_t*, uint32_t) override { return false; }
  bool send(qvMessage*, bool) override { return false; }
  bool getMessage(qvReference<qvMessage>*) override { return false; }
  uint32_t getDataToSend(uint8_t*, uint32_t) override { return 0; }
};

TEST_F(UnicastLink, BaseStatusStepsTellTheListeners) {
  qvReference<BareConnection> c(new BareConnection());
  Recorder r;
  ASSERT_TRUE(c->addListener(&r));
  EXPECT_FALSE(c->addListener(&r));  // once only
  EXPECT_EQ(c->getStatus(), QV_CONNECTION_NEW);
  // Without a connect() before it, updateStatus() has no step to take. It completes a transition
  // that connect() or disconnect() began: CONNECTING becomes CONNECTED, DISCONNECTING becomes
  // DISCONNECTED.
  c->updateStatus();
  EXPECT_EQ(c->getStatus(), QV_CONNECTION_NEW);
  EXPECT_TRUE(c->connect());
  EXPECT_EQ(c->getStatus(), QV_CONNECTING);
  c->updateStatus();
  EXPECT_EQ(c->getStatus(), QV_CONNECTED);
  EXPECT_EQ(r.connects, 1);
  // The notification belongs to the transition, so a further update while connected must not
  // repeat it.
  c->updateStatus();
  EXPECT_EQ(r.connects, 1);
  c->disconnect();
  EXPECT_EQ(c->getStatus(), QV_DISCONNECTING);
  c->updateStatus();
  EXPECT_EQ(c->getStatus(), QV_DISCONNECTED);
  EXPECT_EQ(r.disconnects, 1);
  // Called directly, the notifications reach the listeners without a change of status: false
  // selects onConnectFailed().
  c->notifyConnect(false);
  c->notifyReconnect();
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.reconnects, 1);
  EXPECT_EQ(c->getRefCount(), 1);  // the references handed to listeners are gone again
  c->close();
  EXPECT_EQ(c->getStatus(), QV_DISCONNECTED);
}

// ---- handshake

TEST_F(UnicastLink, HandshakeRebuildsTheAnsweringSideFromTheCookie) {
  ASSERT_EQ(a->getStatus(), QV_DISCONNECTED);
  ASSERT_TRUE(a->connect());
  EXPECT_EQ(a->getState(), QV_UC_COOKIE_WAIT);
  EXPECT_EQ(a->getStatus(), QV_CONNECTING);

  Step(0.01f);  // INIT out, INIT-ACK back from a connection that is then discarded
  ASSERT_EQ(ab.sent.size(), 1u);
  EXPECT_EQ(ChunkTypes(ab.sent[0]), std::vector<int>({QV_CT_INIT}));
  // A does not know a tag of B yet, so the INIT goes out under 0. The answer comes back under A's
  // own tag, which the INIT carried.
  EXPECT_EQ(PacketTag(ab.sent[0]), 0u);
  ASSERT_EQ(ba.sent.size(), 1u);
  EXPECT_EQ(ChunkTypes(ba.sent[0]), std::vector<int>({QV_CT_INIT_ACK}));
  EXPECT_EQ(PacketTag(ba.sent[0]), a->getLocalTag());
  EXPECT_FALSE(b.isValid());
  EXPECT_EQ(a->getState(), QV_UC_COOKIE_ECHOED);

  Step(0.01f);  // COOKIE-ECHO out; B is rebuilt from it
  ASSERT_EQ(ab.sent.size(), 2u);
  EXPECT_EQ(ChunkTypes(ab.sent[1]), std::vector<int>({QV_CT_COOKIE_ECHO}));
  ASSERT_TRUE(b.isValid());
  // One probe met the INIT and one the COOKIE-ECHO. The second led to the kept connection, and
  // recB counts a single connect because probes have no listener.
  EXPECT_EQ(probes, 2);
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(recB.connects, 1);
  // The connection that chose this tag was discarded after its INIT-ACK. B can only hold it now
  // because it took it back out of the echoed cookie.
  EXPECT_EQ(b->getLocalTag(), a->getPeerTag());
  EXPECT_EQ(b->getPeerTag(), a->getLocalTag());
  EXPECT_EQ(PacketTag(ab.sent[1]), b->getLocalTag());
  ASSERT_TRUE(b->getCommonAddr().isValid());
  EXPECT_TRUE(*b->getCommonAddr() == *handleAtB->getEndpoint().getCommonAddr());

  Step(0.01f);  // COOKIE-ACK back
  ASSERT_EQ(ba.sent.size(), 2u);
  EXPECT_EQ(ChunkTypes(ba.sent[1]), std::vector<int>({QV_CT_COOKIE_ACK}));
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(a->getStatus(), QV_CONNECTED);
  EXPECT_EQ(recA.connects, 1);
  EXPECT_EQ(recA.failed + recA.disconnects + recB.failed + recB.disconnects, 0);

  // Nothing more to say until the heartbeat is due; no INIT or COOKIE-ECHO is resent.
  Run(10, 0.1f);
  EXPECT_EQ(ab.sent.size(), 2u);
  EXPECT_EQ(ba.sent.size(), 2u);

  // Statistics count every datagram with 28 bytes of headers.
  const ConnectionStats& s = a->getStats();
  EXPECT_EQ(s.m_packetsSent, 2u);
  EXPECT_EQ(s.m_packetsReceived, 2u);
  // Two datagrams at 28 bytes each make the 56. The size figures further down count the datagrams
  // alone, and the COOKIE-ECHO is the larger one because it carries the cookie.
  EXPECT_EQ(s.m_bytesSent, ab.sent[0].size() + ab.sent[1].size() + 56);
  EXPECT_EQ(s.m_bytesReceived, ba.sent[0].size() + ba.sent[1].size() + 56);
  EXPECT_EQ(s.m_largestSent, ab.sent[1].size());
  EXPECT_EQ(s.m_smallestSent, ab.sent[0].size());
  EXPECT_EQ(s.m_averageSentSize, (ab.sent[0].size() + ab.sent[1].size()) / 2);
}

TEST_F(UnicastLink, HandshakeWithAKeptAnsweringSide) {
  // With `b` present, ToB() never uses a probe, and each answer of B waits for its next drain. The
  // handshake therefore takes four rounds instead of three: INIT, INIT-ACK, COOKIE-ECHO,
  // COOKIE-ACK.
  b = NewConnection(&mapB, handleAtB, &recB);
  ASSERT_TRUE(a->connect());
  Step(0.01f);
  // The INIT leaves the answering side closed; it only learns the peer's tag.
  EXPECT_EQ(b->getState(), QV_UC_CLOSED);
  EXPECT_EQ(b->getPeerTag(), a->getLocalTag());
  Run(3, 0.01f);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(b->getLocalTag(), a->getPeerTag());
  EXPECT_EQ(recA.connects, 1);
  EXPECT_EQ(recB.connects, 1);
}

TEST_F(UnicastLink, ConnectOnlyFromClosed) {
  ASSERT_TRUE(a->connect());
  QvLogCapture log;
  // The second call must neither restart the handshake nor disturb the one under way.
  EXPECT_FALSE(a->connect());
  EXPECT_TRUE(log.has("failed to connect!"));
  EXPECT_EQ(a->getState(), QV_UC_COOKIE_WAIT);
}

// Datagrams that a connection must refuse without changing its state.
struct Refusal {
  const char* name;
  // Doubles as the expected state after the refusal: a fresh connection is in state 0 and one
  // waiting for the INIT-ACK in state 1, the number that also appears in the text of the cookie
  // ack case.
  int32_t state;  // 0: a fresh connection; 1: A after connect
  // Builds the datagram only once the connection exists, because most cases need its local tag.
  std::function<Bytes(qvUnicastConnection*)> make;
  const char* logText;
};

class UnicastRefusal : public UnicastLink, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UnicastRefusal, IsRefusedAndChangesNothing) {
  const Refusal& r = GetParam();
  if (r.state == 1) {
    ASSERT_TRUE(a->connect());
  }
  uint32_t tag = a->getLocalTag();
  Bytes d = r.make(a.get());
  QvLogCapture log;
  EXPECT_FALSE(a->receive(d.data(), static_cast<uint32_t>(d.size())));
  EXPECT_TRUE(log.has(r.logText)) << r.logText;
  EXPECT_EQ(a->getState(), r.state);
  EXPECT_EQ(a->getLocalTag(), tag);
  EXPECT_EQ(recA.connects + recA.failed, 0);
  // Nothing is answered.
  std::vector<Bytes> out = Drain(a.get());
  // The output need not be empty: in state 1 the connection's own INIT may still be waiting to go
  // out. Only chunks that would answer the refused datagram are ruled out.
  for (const Bytes& o : out) {
    EXPECT_FALSE(HasChunk(o, QV_CT_INIT_ACK));
    EXPECT_FALSE(HasChunk(o, QV_CT_COOKIE_ECHO));
    EXPECT_FALSE(HasChunk(o, QV_CT_COOKIE_ACK));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, UnicastRefusal,
    ::testing::Values(
        Refusal{"InitWithTagZero", 0, [](qvUnicastConnection*) { return MakePacket(0, {new qvInitChunk(0)}); },
                "handleInit: invalid init tag (0)"},
        Refusal{"InitAckUnderAnotherTag", 1,
                [](qvUnicastConnection* c) {
                  // The cookie holds the tags from the answering side's view, its own first and
                  // then A's. It matches the chunk here, so the packet tag, which is one too high,
                  // is the thing that gets refused.
                  qvReference<qvCookie> cookie(new qvCookie(77, c->getLocalTag(), 0, 0));
                  return MakePacket(c->getLocalTag() + 1, {new qvInitAckChunk(77, cookie.get(), c->getLocalTag())});
                },
                "Invalid verification tag on init ack."},
        Refusal{"InitAckOfferingTagZero", 1,
                [](qvUnicastConnection* c) {
                  // This time the packet tag is right and the offered tag is 0, so the datagram
                  // gets past the tag check and is refused by the handler itself.
                  qvReference<qvCookie> cookie(new qvCookie(0, c->getLocalTag(), 0, 0));
                  return MakePacket(c->getLocalTag(), {new qvInitAckChunk(0, cookie.get(), c->getLocalTag())});
                },
                "handleInitAck: invalid init tag (0)"},
        // Without cookie bytes there is nothing to echo: the INIT-ACK is refused and the
        // INIT resends go on.
        Refusal{"InitAckWithoutCookie", 1,
                [](qvUnicastConnection* c) {
                  // Written out byte by byte, since the chunk class is built with a cookie. The
                  // tag is split lowest byte first into bytes 2 to 5, where PacketTag() looks for
                  // it: 0x01020304 becomes 4, 3, 2, 1.
                  uint32_t t = c->getLocalTag();
                  return QvTest_Bytes({12, 0, int(t & 255), int(t >> 8 & 255), int(t >> 16 & 255), int(t >> 24),
                                       QV_CT_INIT_ACK, 0, 0, 0, 0x44, 0x33, 0x22, 0x11});
                },
                "uc::handling init ack: m_localTag/m_peerTag"},
        Refusal{"CookieAckUnderAnotherTag", 1,
                [](qvUnicastConnection* c) { return MakePacket(c->getLocalTag() ^ 1, {new qvCookieAckChunk()}); },
                "Invalid verification tag on cookie ack."},
        Refusal{"CookieAckBeforeCookieEcho", 1,
                [](qvUnicastConnection* c) { return MakePacket(c->getLocalTag(), {new qvCookieAckChunk()}); },
                "Cookie ack received in invalid state: 1"},
        Refusal{"CookieEchoWithForgedCookie", 0,
                [](qvUnicastConnection*) {
                  // The packet is well formed until one bit is flipped after serialization. The
                  // refusal then comes while the packet is read, hence the general text about an
                  // invalid packet and not one from a handshake handler.
                  qvReference<qvCookie> cookie(new qvCookie(5, 6, 0, 0));
                  Bytes d = MakePacket(5, {new qvCookieEchoChunk(cookie.get())});
                  d[6 + 4 + 30] ^= 1;  // a tag byte inside the signed part
                  return d;
                },
                "qvUnicastConnection::receive(): Invalid packet received."},
        Refusal{"Empty", 0, [](qvUnicastConnection*) { return Bytes(); }, "Received zero size packet passed."},
        Refusal{"HeaderOnly", 0, [](qvUnicastConnection*) { return Bytes(6, 0); },
                "qvUnicastConnection::receive(): Invalid packet received."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(UnicastLink, WithoutAddressMapNoAssociationIsMade) {
  QvLogCapture log;
  qvReference<qvUnicastConnection> c(new qvUnicastConnection(nullptr));
  EXPECT_TRUE(log.has("Addr map pointer not initialised."));
  c->setAddrHandle(handleAtB);
  // The constructor has already logged the same text. Clearing the lines makes the later check
  // prove that receive() logged it again.
  log.lines.clear();
  // An INIT with a valid tag, which a connection with an address map answers with an INIT-ACK.
  // Here it must be refused with nothing to send.
  Bytes init = MakePacket(0, {new qvInitChunk(1234)});
  EXPECT_FALSE(c->receive(init.data(), static_cast<uint32_t>(init.size())));
  EXPECT_TRUE(log.has("Addr map pointer not initialised."));
  EXPECT_TRUE(Drain(c.get()).empty());
  EXPECT_EQ(c->getState(), QV_UC_CLOSED);
}

// ---- reliable and unreliable delivery

struct WireCase {
  const char* name;
  double drop;
  double reorder;
  uint32_t seed;
};

class UnicastDelivery : public UnicastLink, public ::testing::WithParamInterface<WireCase> {};

TEST_P(UnicastDelivery, ReliableMessagesArriveOnceInOrder) {
  Establish();
  const WireCase& w = GetParam();
  // Reseeding and spoiling the wire only after Establish() keeps the handshake out of the
  // experiment: each case starts its draws from its own seed.
  rng.seed(w.seed);
  ab.drop = ba.drop = w.drop;
  ab.reorder = ba.reorder = w.reorder;

  // Both counts are well above the 128 messages that may wait for acknowledgement, so the send
  // window has to fill and empty several times.
  const uint32_t kAtoB = 600;
  const uint32_t kBtoA = 300;
  uint32_t sentAB = 0, sentBA = 0, gotAB = 0, gotBA = 0;
  for (int round = 0; round < 20000 && (gotAB < kAtoB || gotBA < kBtoA); ++round) {
    // send() refuses once the window is full. The counter moves only on success, so the same
    // message is offered again in the next round and no number is skipped.
    while (sentAB < kAtoB && a->send(NumberedMessage(sentAB).get(), true)) {
      ++sentAB;
    }
    // B numbers its messages from 1000, so that a message turning up at the wrong end cannot pass
    // the check: number 1000 has type 232 where message 0 has type 0.
    while (sentBA < kBtoA && b->send(NumberedMessage(1000 + sentBA).get(), true)) {
      ++sentBA;
    }
    Step(0.02f);
    qvReference<qvMessage> m;
    while (b->getMessage(&m)) {
      ASSERT_LT(gotAB, kAtoB);
      // gotAB is the number that must come next. A gap, a swap or a repeat therefore fails at
      // once: a second copy of message 0 arrives with type 0 where type 1 is expected. The
      // ASSERT_LT before it catches extra messages after the last one.
      ASSERT_EQ(CheckNumbered(m.get(), gotAB), "") << "A->B message " << gotAB;
      ++gotAB;
    }
    while (a->getMessage(&m)) {
      ASSERT_LT(gotBA, kBtoA);
      ASSERT_EQ(CheckNumbered(m.get(), 1000 + gotBA), "") << "B->A message " << gotBA;
      ++gotBA;
    }
    // Losses and late datagrams must be made good by resends without ever pushing either end out
    // of the established state.
    ASSERT_EQ(a->getState(), QV_UC_ESTABLISHED) << "round " << round;
    ASSERT_EQ(b->getState(), QV_UC_ESTABLISHED) << "round " << round;
  }
  EXPECT_EQ(gotAB, kAtoB);
  EXPECT_EQ(gotBA, kBtoA);
  if (w.drop > 0) {
    EXPECT_GT(ab.dropped + ba.dropped, 0);
  }
  // Everything ends acknowledged (a lost last SACK waits for the resend after the RTO,
  // which may have grown to its 2 s ceiling).
  for (int i = 0; i < 500 && !(a->getReliableSendWindow()->allAcked() && b->getReliableSendWindow()->allAcked());
       ++i) {
    Step(0.02f);
  }
  EXPECT_TRUE(a->getReliableSendWindow()->allAcked());
  EXPECT_TRUE(b->getReliableSendWindow()->allAcked());
  EXPECT_EQ(recA.disconnects + recB.disconnects, 0);
}

TEST_P(UnicastDelivery, UnreliableMessagesKeepTheirOrderAndAreNeverRepeated) {
  Establish();
  const WireCase& w = GetParam();
  rng.seed(w.seed);
  ab.drop = w.drop;
  ab.reorder = w.reorder;
  const uint32_t kCount = 400;
  std::vector<uint32_t> got;
  auto collect = [&]() {
    qvReference<qvMessage> m;
    while (b->getMessage(&m)) {
      // IndexOf() reads from a copy, which leaves the bit part unread for CheckNumbered(). The
      // numbers collected are multiples of 3, since IndexedMessage(i) is message 3 i.
      uint32_t i = IndexOf(m.get());
      ASSERT_EQ(CheckNumbered(m.get(), i), "");
      got.push_back(i);
    }
  };
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(a->send(IndexedMessage(i).get(), false));
    // One round for every four messages gives 100 rounds for the 400 messages, so delayed
    // datagrams have later ones to fall behind.
    if (i % 4 == 3) {
      Step(0.01f);
      collect();
    }
  }
  // A datagram is held back for three rounds at most, so five rounds bring in the last stragglers.
  Run(5, 0.01f);
  collect();
  // Whatever arrives is in the order sent, each message at most once.
  for (size_t k = 1; k < got.size(); ++k) {
    // The strict comparison covers both promises: an older message would be smaller and a repeated
    // one equal.
    ASSERT_LT(got[k - 1], got[k]);
  }
  if (w.drop == 0 && w.reorder == 0) {
    EXPECT_EQ(got.size(), kCount);
  } else {
    // Lost ones and late ones (older than one already taken) are missing.
    EXPECT_LT(got.size(), kCount);
    EXPECT_GT(got.size(), kCount / 2);
  }
  // No reliable message was sent, so there is still no reliable window. Code that asks for it has
  // to expect null until then.
  EXPECT_EQ(a->getReliableSendWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Wire, UnicastDelivery,
                         ::testing::Values(WireCase{"Clean", 0.0, 0.0, 1}, WireCase{"Loss10", 0.10, 0.0, 2},
                                           WireCase{"Reorder20", 0.0, 0.20, 3},
                                           WireCase{"Loss25Reorder25", 0.25, 0.25, 4}),
                         [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// ---- limits of a send

TEST_F(UnicastLink, SendNeedsAnEstablishedAssociation) {
  QvLogCapture log;
  // `a` is fresh from SetUp() and was never connected.
  EXPECT_FALSE(a->send(NumberedMessage(1).get(), true));
  EXPECT_TRUE(log.has("connection not established."));
}

TEST_F(UnicastLink, AtMost128ReliableMessagesWaitForAcknowledgement) {
  Establish();
  // No round runs in this loop, so no acknowledgement can arrive and the window fills to its
  // limit: messages 0 to 127 are taken and the next one is refused.
  for (uint32_t i = 0; i < 128; ++i) {
    ASSERT_TRUE(a->send(NumberedMessage(i).get(), true)) << i;
  }
  {
    QvLogCapture log;
    EXPECT_FALSE(a->send(NumberedMessage(128).get(), true));
    EXPECT_TRUE(log.has("Failed to add message to reliable send window."));
  }
  // Unreliable messages do not count against the window.
  EXPECT_TRUE(a->send(NumberedMessage(500).get(), false));
  // Once acknowledgements come back, room opens again.
  Run(20, 0.02f);
  // Message 128 is the one refused above; after 0.4 s of rounds the same send succeeds.
  EXPECT_TRUE(a->send(NumberedMessage(128).get(), true));
}

struct SizeCase {
  // The limit applies to the sum of both parts: 5 + 1239 = 1244 is taken, 5 + 1240 = 1245 is not.
  uint32_t bitPart;
  uint32_t bytePart;
  bool accepted;
};

class UnicastMessageSize : public UnicastLink, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UnicastMessageSize, LimitIs1244Bytes) {
  Establish();
  const SizeCase& c = GetParam();
  qvReference<qvMessage> m = SizedMessage(c.bitPart, c.bytePart);
  uint32_t total = (m->hasBitBuffer() ? m->getBitBuffer()->getDataSize() : 0) + c.bytePart;
  // Makes sure that SizedMessage() hit the intended sizes before the limit is judged by them.
  ASSERT_EQ(total, c.bitPart + c.bytePart);
  // The limit is the same in both modes. The one message object is sent twice, which is why an
  // accepted case delivers two messages.
  for (bool reliable : {true, false}) {
    QvLogCapture log;
    EXPECT_EQ(a->send(m.get(), reliable), c.accepted);
    if (!c.accepted) {
      char text[80];
      snprintf(text, sizeof(text), "Message size > QV_MAX_MESSAGE_SIZE (%u > 1244).", total);
      EXPECT_TRUE(log.has(text)) << text;
    }
  }
  Run(5, 0.02f);
  qvReference<qvMessage> got;
  int delivered = 0;
  while (b->getMessage(&got)) {
    ++delivered;
    ASSERT_TRUE(got->hasByteBuffer());
    EXPECT_EQ(got->getByteBuffer()->getDataSize(), c.bytePart);
    EXPECT_EQ(got->hasBitBuffer() ? got->getBitBuffer()->getDataSize() : 0u, c.bitPart);
  }
  EXPECT_EQ(delivered, c.accepted ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, UnicastMessageSize,
                         ::testing::Values(SizeCase{0, 1244, true}, SizeCase{0, 1245, false},
                                           SizeCase{5, 1239, true}, SizeCase{5, 1240, false}));

// ---- heartbeat and time-out

// Both part lengths of 128 or more take two bytes each in the DATA chunk: a 1244-byte
// message split so can no longer go out in one packet, and is refused when it is added
// instead of waiting for ever.
TEST_F(UnicastLink, AMessageWhoseChunkCannotFitAPacketIsRefused) {
  Establish();
  // The first two cases both add up to 1244 bytes: 128 + 1116 is refused, while 127 + 1117 goes
  // through because a length of 127 still takes one byte. 128 + 1109 = 1237 shows that two long
  // lengths are fine when the parts leave room, and 600 + 644 is refused although neither part is
  // near the limit.
  struct Case {
    uint32_t bitPart;
    uint32_t bytePart;
    bool accepted;
  } cases[] = {{128, 1116, false}, {127, 1117, true}, {128, 1109, true}, {600, 644, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitPart) + "+" + std::to_string(c.bytePart));
    qvReference<qvMessage> m = SizedMessage(c.bitPart, c.bytePart);
    for (bool reliable : {true, false}) {
      QvLogCapture log;
      EXPECT_EQ(a->send(m.get(), reliable), c.accepted) << reliable;
      if (!c.accepted) {
        EXPECT_TRUE(log.has("does not fit one packet")) << reliable;
      }
    }
    Run(5, 0.02f);
    qvReference<qvMessage> got;
    int delivered = 0;
    while (b->getMessage(&got)) ++delivered;
    EXPECT_EQ(delivered, c.accepted ? 2 : 0);
    // The first case accepts nothing, so the reliable window may not exist yet. Where it does, it
    // must be empty, which shows that a refused message did not stay queued in it.
    EXPECT_TRUE(a->getReliableSendWindow() == nullptr || a->getReliableSendWindow()->allAcked());
  }
}

TEST_F(UnicastLink, IdleAssociationSendsHeartbeatsAndStaysUp) {
  Establish();
  size_t before = ab.sent.size();
  Step(1.0f);
  EXPECT_EQ(ab.sent.size(), before);  // not yet idle long enough
  {
    QvLogCapture log;
    // This brings the idle time to about 1.9 s, so the heartbeat falls due somewhere after 1.0 s
    // and no later than this round.
    Step(0.9f);
    EXPECT_TRUE(log.has("Sending Heartbeat. Last send"));
  }
  ASSERT_GT(ab.sent.size(), before);
  EXPECT_EQ(ChunkTypes(ab.sent[before]), std::vector<int>({QV_CT_HEARTBEAT}));
  // B got the heartbeat after it had already been drained for that round, so its answer cannot
  // leave before this one.
  Step(0.01f);  // the answer leaves with the next round
  bool answered = false;
  for (const Bytes& d : ba.sent) {
    answered = answered || ChunkTypes(d) == std::vector<int>({QV_CT_HEARTBEAT_ACK});
  }
  EXPECT_TRUE(answered);
  // Thirty idle seconds later both ends are still up.
  Run(60, 0.5f);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(recA.disconnects + recB.disconnects, 0);
}

TEST_F(UnicastLink, SilentPeerTimesOutAfterNineSeconds) {
  Establish();
  // Only the way to A is cut. B still hears A, so what is measured is A's own limit on silence.
  ba.cut = [](const Bytes&) { return true; };
  Run(8, 1.0f);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  QvLogCapture log;
  // The clock has now passed 8 s and goes on to 10 s, which brackets the time-out. Since the
  // association was up, its end is reported as a disconnect and not as a failed connect.
  Run(2, 1.0f);
  EXPECT_TRUE(log.has("qvUnicastConnection: Connection timed out."));
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  EXPECT_EQ(a->getStatus(), QV_DISCONNECTED);
  EXPECT_EQ(recA.disconnects, 1);
  EXPECT_EQ(recA.failed, 0);
  // A closed connection stays closed and quiet.
  size_t sent = ab.sent.size();
  Run(5, 1.0f);
  EXPECT_EQ(ab.sent.size(), sent);
  EXPECT_EQ(recA.disconnects, 1);
}

// ---- resend limits

struct ResendCase {
  const char* name;
  int chunk;          // the chunk that is resent
  bool established;   // the association is up (and A then disconnects)
  bool connectFails;  // onConnectFailed rather than onDisconnect
  bool silenceB;      // B's datagrams are lost too (each one would spend a SHUTDOWN send)
};

class UnicastResend : public UnicastLink, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(UnicastResend, FiveSendsThenTheConnectionCloses) {
  const ResendCase& c = GetParam();
  if (c.established) {
    Establish();
  }
  int chunk = c.chunk;
  // Just the datagrams with the tested chunk are lost. In the COOKIE-ECHO case the INIT and its
  // answer still pass, so A reaches the stage whose resends are counted.
  ab.cut = [chunk](const Bytes& d) { return HasChunk(d, chunk); };
  if (c.silenceB) {
    ba.cut = [](const Bytes&) { return true; };
  }
  // Skips what Establish() sent, so the count below covers this phase only.
  size_t first = ab.sent.size();
  if (c.established) {
    a->disconnect();
  } else {
    ASSERT_TRUE(a->connect());
  }
  std::vector<double> times;
  double now = 0;
  // Rounds of 0.3 s put the 0.5 s timer between two rounds: after one round it is too early, after
  // two (0.6 s) the resend is due. Forty rounds make 12 s, ample for five sends and the close.
  for (int i = 0; i < 40 && a->getState() != QV_UC_CLOSED; ++i) {
    size_t n = ab.sent.size();
    Step(0.3f);
    now += 0.3;
    for (size_t k = n; k < ab.sent.size(); ++k) {
      if (HasChunk(ab.sent[k], chunk)) {
        times.push_back(now);
      }
    }
  }
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  std::vector<Bytes> sent(ab.sent.begin() + static_cast<std::ptrdiff_t>(first), ab.sent.end());
  // Five counts the first send and its four resends.
  EXPECT_EQ(CountWith(sent, chunk), 5);
  // Resends wait for their 0.5 s (the first send left with the first round, later than
  // its timer started).
  for (size_t i = 2; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 0.5);
  }
  EXPECT_EQ(recA.failed, c.connectFails ? 1 : 0);
  EXPECT_EQ(recA.disconnects, c.connectFails ? 0 : 1);
  EXPECT_EQ(recA.connects, c.established ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, UnicastResend,
                         ::testing::Values(ResendCase{"Init", QV_CT_INIT, false, true, false},
                                           ResendCase{"CookieEcho", QV_CT_COOKIE_ECHO, false, true, false},
                                           ResendCase{"Shutdown", QV_CT_SHUTDOWN, true, false, true}),
                         [](const ::testing::TestParamInfo<ResendCase>& info) { return std::string(info.param.name); });

TEST_F(UnicastLink, DisconnectWhileConnectingFailsTheConnect) {
  ASSERT_TRUE(a->connect());
  // There is no association to shut down yet, so the connection closes at once without a SHUTDOWN
  // exchange and reports a failed connect. The close() that follows must not report it a second
  // time.
  a->disconnect();
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  EXPECT_EQ(recA.failed, 1);
  a->close();
  EXPECT_EQ(recA.failed, 1);
}

// ---- shutdown

struct ShutdownCase {
  const char* name;
  bool aCloses;
  bool bCloses;
  bool bSends;  // B has data of its own to finish
  double drop;
};

class UnicastShutdown : public UnicastLink, public ::testing::WithParamInterface<ShutdownCase> {};

TEST_P(UnicastShutdown, EndsBothSidesAfterTheirData) {
  Establish();
  const ShutdownCase& c = GetParam();
  rng.seed(99);
  ab.drop = ba.drop = c.drop;
  // All messages are queued before any round runs, so disconnect() finds data that is neither sent
  // nor acknowledged.
  for (uint32_t i = 0; i < 40; ++i) {
    ASSERT_TRUE(a->send(NumberedMessage(i).get(), true));
    if (c.bSends) {
      ASSERT_TRUE(b->send(NumberedMessage(2000 + i).get(), true));
    }
  }
  QvLogCapture log;
  if (c.aCloses) {
    a->disconnect();
    // With its own data outstanding, A may not send the SHUTDOWN yet and waits in the pending
    // state. Messages already accepted are still delivered, but new ones are refused from here on.
    EXPECT_EQ(a->getState(), QV_UC_SHUTDOWN_PENDING);
    EXPECT_EQ(a->getStatus(), QV_DISCONNECTING);
    QvLogCapture refusal;
    EXPECT_FALSE(a->send(NumberedMessage(99).get(), true));
    EXPECT_TRUE(refusal.has("connection not established."));
  }
  if (c.bCloses) {
    b->disconnect();
  }
  uint32_t gotA = 0, gotB = 0;
  // Both ends keep being read while the shutdown runs, since messages continue to arrive after
  // disconnect(). The bound is 400 rounds of 0.02 s, or 8 s.
  for (int i = 0; i < 400 && (a->getState() != QV_UC_CLOSED || b->getState() != QV_UC_CLOSED); ++i) {
    Step(0.02f);
    qvReference<qvMessage> m;
    while (b->getMessage(&m)) {
      ASSERT_EQ(CheckNumbered(m.get(), gotB), "");
      ++gotB;
    }
    while (a->getMessage(&m)) {
      ASSERT_EQ(CheckNumbered(m.get(), 2000 + gotA), "");
      ++gotA;
    }
  }
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  EXPECT_EQ(b->getState(), QV_UC_CLOSED);
  // Whoever closes, the data of both sides must arrive in full and in order before the connections
  // end, and each end reports a single disconnect.
  EXPECT_EQ(gotA, c.bSends ? 40u : 0u);
  EXPECT_EQ(gotB, 40u);
  EXPECT_EQ(recA.disconnects, 1);
  EXPECT_EQ(recB.disconnects, 1);
  EXPECT_EQ(recA.failed + recB.failed, 0);
  // The log texts name the path taken and are checked only on a clean wire, where it is fixed.
  // When both ends close, each meets the other's SHUTDOWN with its own already out, which is path
  // (b); a one-sided close goes through SHUTDOWN, its ack and the complete.
  if (c.drop == 0) {
    if (c.aCloses && c.bCloses) {
      EXPECT_TRUE(log.has("uc::handling shutdown (b)"));
    } else {
      EXPECT_TRUE(log.has("uc::handling shutdown (a)"));
      EXPECT_TRUE(log.has("uc::handling shutdown ack (a)"));
      EXPECT_TRUE(log.has("uc::handling shutdown complete (a)"));
    }
    EXPECT_FALSE(log.has("Connection timed out"));
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, UnicastShutdown,
                         ::testing::Values(ShutdownCase{"ByInitiator", true, false, true, 0.0},
                                           ShutdownCase{"ByAnswerer", false, true, true, 0.0},
                                           ShutdownCase{"Crossing", true, true, true, 0.0},
                                           ShutdownCase{"ByInitiatorWithLoss", true, false, true, 0.1},
                                           ShutdownCase{"ByAnswererWithLoss", false, true, true, 0.1}),
                         [](const ::testing::TestParamInfo<ShutdownCase>& info) {
                           return std::string(info.param.name);
                         });

// After A's SHUTDOWN, B may still be sending its own data: a burst of B's packets (resends
// among them) is answered with SHUTDOWN each time and does not use up A's five resends.
TEST_F(UnicastLink, PacketsArrivingAfterOurShutdownDoNotEndIt) {
  Establish();
  for (uint32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(b->send(NumberedMessage(i).get(), true));
  }
  // Taken from B directly and not posted, so the test itself decides how often A gets these
  // packets.
  std::vector<Bytes> fromB = Drain(b.get());
  ASSERT_FALSE(fromB.empty());
  a->disconnect();
  // A has no data of its own outstanding, so draining it is enough to get from disconnect() to the
  // sent state, without the pending wait seen in the test above.
  Drain(a.get());  // A's SHUTDOWN, lost
  ASSERT_EQ(a->getState(), QV_UC_SHUTDOWN_SENT);
  // Eight bursts of at least one packet exceed the five sends a SHUTDOWN gets before the
  // connection closes. The first burst brings new data; the other seven are repeats.
  for (int burst = 0; burst < 8; ++burst) {
    for (const Bytes& d : fromB) {
      a->receive(d.data(), static_cast<uint32_t>(d.size()));
    }
  }
  EXPECT_EQ(a->getState(), QV_UC_SHUTDOWN_SENT);
  std::vector<Bytes> answers = Drain(a.get());
  EXPECT_GT(CountWith(answers, QV_CT_SHUTDOWN), 0);
  EXPECT_GT(CountWith(answers, QV_CT_SACK), 0);
  // Now the answers do go onto the wire, so B learns of both the acknowledgement and the shutdown
  // and can finish.
  Post(&ab, answers);
  uint32_t got = 0;
  for (int i = 0; i < 100 && (a->getState() != QV_UC_CLOSED || b->getState() != QV_UC_CLOSED); ++i) {
    Step(0.02f);
    qvReference<qvMessage> m;
    while (a->getMessage(&m)) {
      ASSERT_EQ(CheckNumbered(m.get(), got), "");
      ++got;
    }
  }
  // Each message comes out once despite eight copies of its packet, and still after A's own
  // disconnect().
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  EXPECT_EQ(b->getState(), QV_UC_CLOSED);
  EXPECT_EQ(recA.disconnects, 1);
  EXPECT_EQ(recB.disconnects, 1);
  EXPECT_TRUE(b->getReliableSendWindow() == nullptr || b->getReliableSendWindow()->allAcked());
}

TEST_F(UnicastLink, AtMostOneShutdownWaitsWhateverArrivesAfterOurs) {
  Establish();
  a->disconnect();
  Drain(a.get());  // A's SHUTDOWN, lost
  ASSERT_EQ(a->getState(), QV_UC_SHUTDOWN_SENT);
  const Bytes garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 40; ++i) {
    a->receive(garbage.data(), static_cast<uint32_t>(garbage.size()));
  }
  int shutdowns = 0;
  // Counts chunks and not datagrams as CountWith() does, because several SHUTDOWN chunks could
  // share one packet and would then look like one.
  for (const Bytes& d : Drain(a.get())) {
    for (int type : ChunkTypes(d)) {
      shutdowns += type == QV_CT_SHUTDOWN ? 1 : 0;
    }
  }
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(a->getState(), QV_UC_SHUTDOWN_SENT);
}

TEST_F(UnicastLink, ShutdownWaitsForAcknowledgementAndGivesUpAfterFiveSeconds) {
  Establish();
  ASSERT_TRUE(a->send(NumberedMessage(1).get(), true));
  ab.cut = [](const Bytes& d) { return HasChunk(d, QV_CT_DATA); };  // the data never arrive
  a->disconnect();
  size_t first = ab.sent.size();
  // Nine rounds stay just below the five-second limit, and the two after them reach 5.5 s. Until
  // then no SHUTDOWN may leave, because A's message is still unacknowledged.
  Run(9, 0.5f);  // 4.5 s
  EXPECT_EQ(a->getState(), QV_UC_SHUTDOWN_PENDING);
  std::vector<Bytes> sent(ab.sent.begin() + static_cast<std::ptrdiff_t>(first), ab.sent.end());
  EXPECT_EQ(CountWith(sent, QV_CT_SHUTDOWN), 0);
  EXPECT_GT(CountWith(sent, QV_CT_DATA), 1);  // resent meanwhile
  Run(2, 0.5f);
  EXPECT_EQ(a->getState(), QV_UC_CLOSED);
  EXPECT_EQ(recA.disconnects, 1);
  // Once closed, the connection refuses even a genuine datagram of its former peer.
  EXPECT_FALSE(a->receive(ba.sent.back().data(), static_cast<uint32_t>(ba.sent.back().size())));
}

// ---- repeated, restarted and stale cookies

TEST_F(UnicastLink, RepeatedCookieEchoIsAnsweredAgainWithoutASecondConnect) {
  Establish();
  Bytes echo;
  for (const Bytes& d : ab.sent) {
    if (HasChunk(d, QV_CT_COOKIE_ECHO)) {
      echo = d;
    }
  }
  ASSERT_FALSE(echo.empty());
  // The peer repeats its COOKIE-ECHO when the COOKIE-ACK got lost, so B has to acknowledge again.
  // To B's listener it remains the same connection, hence no second connect.
  EXPECT_TRUE(b->receive(echo.data(), static_cast<uint32_t>(echo.size())));
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  std::vector<Bytes> out = Drain(b.get());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(ChunkTypes(out[0]), std::vector<int>({QV_CT_COOKIE_ACK}));
  EXPECT_EQ(recB.connects, 1);
  // The second COOKIE-ACK finds A established and changes nothing there.
  QvLogCapture log;
  EXPECT_FALSE(a->receive(out[0].data(), static_cast<uint32_t>(out[0].size())));
  EXPECT_TRUE(log.has("Cookie ack received in invalid state: 3"));
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(recA.connects, 1);
}

TEST_F(UnicastLink, PeerRestartReplacesTheAssociationAndStaleCookiesAreIgnored) {
  Establish();
  Bytes oldEcho;
  for (const Bytes& d : ab.sent) {
    if (HasChunk(d, QV_CT_COOKIE_ECHO)) {
      oldEcho = d;
    }
  }
  // Moves the first association's data numbering on from its start, so that the fresh numbering
  // after the restart is really put to the test.
  ASSERT_TRUE(a->send(NumberedMessage(3).get(), true));
  Run(3, 0.02f);
  qvReference<qvMessage> m;
  ASSERT_TRUE(b->getMessage(&m));

  // A restarts: a new connection with a new tag reaches the same B.
  Recorder recA2;
  // `b` is kept, so the new connection's INIT reaches the established B and not a probe. From B's
  // side this is a restart of a known peer, reported through onReconnect(); A's new connection
  // sees an ordinary connect.
  a = NewConnection(&mapA, handleAtA, &recA2);
  uint32_t oldBTag = b->getLocalTag();
  ASSERT_TRUE(a->connect());
  // Four rounds, one for each handshake datagram, as with any kept answering side.
  Run(4, 0.02f);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(recB.reconnects, 1);
  EXPECT_EQ(recB.connects, 1);
  EXPECT_EQ(recA2.connects, 1);
  // B does not just learn the peer's new tag; it gives up its own old one as well, so packets of
  // the first association no longer match.
  EXPECT_NE(b->getLocalTag(), oldBTag);
  EXPECT_EQ(b->getLocalTag(), a->getPeerTag());
  EXPECT_EQ(b->getPeerTag(), a->getLocalTag());

  // The new association numbers its data afresh in both directions.
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(a->send(NumberedMessage(i).get(), true));
    ASSERT_TRUE(b->send(NumberedMessage(i).get(), true));
  }
  Run(5, 0.02f);
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(b->getMessage(&m));
    EXPECT_EQ(CheckNumbered(m.get(), i), "");
    ASSERT_TRUE(a->getMessage(&m));
    EXPECT_EQ(CheckNumbered(m.get(), i), "");
  }

  // The cookie of the first association is stale now: no answer, nothing changes.
  uint32_t localTag = b->getLocalTag();
  uint32_t peerTag = b->getPeerTag();
  b->receive(oldEcho.data(), static_cast<uint32_t>(oldEcho.size()));
  EXPECT_EQ(b->getLocalTag(), localTag);
  EXPECT_EQ(b->getPeerTag(), peerTag);
  for (const Bytes& d : Drain(b.get())) {
    EXPECT_FALSE(HasChunk(d, QV_CT_COOKIE_ACK));
  }
  EXPECT_EQ(recB.reconnects, 1);
}

// COOKIE-ECHOs that meet an established association, by the tags of their cookie.
struct EchoCase {
  // Take l = 10 and p = 20. Cookie (11, 21) with ties (10, 20) names the current association as
  // its forerunner: a restart, so both tags are taken and a reconnect is reported. (10, 20) is
  // this association, whatever the ties, and is only acknowledged. (10, 21) brings a new peer tag,
  // taken without a reconnect. (11, 20) is refused. (11, 21) with ties (12, 20) belongs to another
  // association: receive() returns true, but there is no answer and no change.
  const char* name;
  // The cookie's tags from the connection's own (l) and its peer's (p) tag.
  std::function<qvCookie*(uint32_t l, uint32_t p)> cookie;
  bool result;
  bool answered;          // a COOKIE-ACK is queued
  bool tagsFromCookie;    // the connection takes the cookie's two tags
  int reconnects;
};

class UnicastCookieEcho : public UnicastLink, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(UnicastCookieEcho, MeetsTheEstablishedAssociation) {
  Establish();
  const EchoCase& c = GetParam();
  // Read before receive(), which may replace both tags; the expectations below need the old ones.
  uint32_t l = a->getLocalTag();
  uint32_t p = a->getPeerTag();
  qvReference<qvCookie> cookie(c.cookie(l, p));
  // The packet itself carries tag 0, unlike a COOKIE-ECHO of the normal handshake, which carries
  // the peer's tag. The accepted cases show that the cookie's tags decide.
  Bytes d = MakePacket(0, {new qvCookieEchoChunk(cookie.get())});
  EXPECT_EQ(a->receive(d.data(), static_cast<uint32_t>(d.size())), c.result);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(a->getLocalTag(), c.tagsFromCookie ? cookie->getLocalTag() : l);
  EXPECT_EQ(a->getPeerTag(), c.tagsFromCookie ? cookie->getPeerTag() : p);
  bool answered = false;
  for (const Bytes& o : Drain(a.get())) {
    answered = answered || HasChunk(o, QV_CT_COOKIE_ACK);
  }
  EXPECT_EQ(answered, c.answered);
  EXPECT_EQ(recA.connects, 1);
  EXPECT_EQ(recA.reconnects, c.reconnects);
  EXPECT_EQ(recA.disconnects + recA.failed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicastCookieEcho,
    ::testing::Values(
        EchoCase{"PeerRestarted", [](uint32_t l, uint32_t p) { return new qvCookie(l + 1, p + 1, l, p); }, true, true,
                 true, 1},
        EchoCase{"SameAssociation", [](uint32_t l, uint32_t p) { return new qvCookie(l, p, 0, 0); }, true, true,
                 false, 0},
        EchoCase{"SameAssociationWithTies", [](uint32_t l, uint32_t p) { return new qvCookie(l, p, l, p); }, true,
                 true, false, 0},
        EchoCase{"NewPeerTag", [](uint32_t l, uint32_t p) { return new qvCookie(l, p + 1, 0, 0); }, true, true, true,
                 0},
        EchoCase{"StaleWithOurPeerTag", [](uint32_t l, uint32_t p) { return new qvCookie(l + 1, p, 0, 0); }, false,
                 false, false, 0},
        EchoCase{"StaleOfAnotherAssociation", [](uint32_t l, uint32_t p) { return new qvCookie(l + 1, p + 1, l + 2, p); },
                 true, false, false, 0}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

TEST_F(UnicastLink, SimultaneousConnectsMeetInOneAssociation) {
  b = NewConnection(&mapB, handleAtB, &recB);
  ASSERT_TRUE(a->connect());
  // Both ends now send an INIT, and the two cross on the wire. Whatever the order in which the
  // handshakes complete, the ends must settle on one matching pair of tags and report one connect
  // each.
  ASSERT_TRUE(b->connect());
  Run(6, 0.01f);
  EXPECT_EQ(a->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(b->getState(), QV_UC_ESTABLISHED);
  EXPECT_EQ(a->getPeerTag(), b->getLocalTag());
  EXPECT_EQ(b->getPeerTag(), a->getLocalTag());
  EXPECT_EQ(recA.connects, 1);
  EXPECT_EQ(recB.connects, 1);
  ASSERT_TRUE(a->send(NumberedMessage(8).get(), true));
  Run(3, 0.01f);
  qvReference<qvMessage> m;
  ASSERT_TRUE(b->getMessage(&m));
  EXPECT_EQ(CheckNumbered(m.get(), 8), "");
  // No INIT or COOKIE-ECHO is resent once both are up.
  size_t sent = ab.sent.size();
  // One second is twice the 0.5 s resend wait, so a handshake timer left running would show up
  // here.
  Run(10, 0.1f);
  EXPECT_EQ(CountWith(std::vector<Bytes>(ab.sent.begin() + static_cast<std::ptrdiff_t>(sent), ab.sent.end()),
                      QV_CT_INIT) +
                CountWith(std::vector<Bytes>(ab.sent.begin() + static_cast<std::ptrdiff_t>(sent), ab.sent.end()),
                          QV_CT_COOKIE_ECHO),
            0);
}

TEST_F(UnicastLink, DataUnderAnotherTagIsIgnored) {
  Establish();
  ASSERT_TRUE(a->send(NumberedMessage(4).get(), true));
  // Drained without being posted, so B sees only the copies handed to it below.
  std::vector<Bytes> out = Drain(a.get());
  ASSERT_EQ(out.size(), 1u);
  Bytes forged = out[0];
  // Byte 2 is the lowest byte of the tag, and XOR with a value other than 0 always changes it, so
  // the tag is certain to differ.
  forged[2] ^= 0x55;
  EXPECT_FALSE(b->receive(forged.data(), static_cast<uint32_t>(forged.size())));
  qvReference<qvMessage> m;
  EXPECT_FALSE(b->getMessage(&m));
  // The genuine packet is still accepted afterwards, which shows that the refused copy did not
  // mark its data as already received.
  EXPECT_TRUE(b->receive(out[0].data(), static_cast<uint32_t>(out[0].size())));
  ASSERT_TRUE(b->getMessage(&m));
  EXPECT_EQ(CheckNumbered(m.get(), 4), "");
}

// ---- round-trip estimate

struct RttCase {
  // The expected time-out is twice the delay, but not below 0.02 s: 0.1 s gives 0.2 s, while 0.005
  // s would give 0.01 s and is raised to 0.02 s.
  float delay;
  float rto;
};

class UnicastRtt : public UnicastLink, public ::testing::WithParamInterface<RttCase> {};

TEST_P(UnicastRtt, FirstSampleSetsTheTimeout) {
  Establish();
  const RttCase& c = GetParam();
  ASSERT_TRUE(a->send(NumberedMessage(1).get(), true));
  // The packets are passed by hand and not through Step(), so the only jump of the clock between
  // send and acknowledgement is the delay of the case.
  std::vector<Bytes> data = Drain(a.get());
  ASSERT_EQ(data.size(), 1u);
  ASSERT_TRUE(b->receive(data[0].data(), static_cast<uint32_t>(data[0].size())));
  std::vector<Bytes> sack = Drain(b.get());
  ASSERT_EQ(sack.size(), 1u);
  ASSERT_TRUE(HasChunk(sack[0], QV_CT_SACK));
  qvStopwatch::advanceAllForTest(c.delay);
  ASSERT_TRUE(a->receive(sack[0].data(), static_cast<uint32_t>(sack[0].size())));
  // The sample is the delay plus the real time the test itself took, which a loaded machine
  // can stretch to tens of milliseconds.
  float s = a->getSmoothedRTT();
  ASSERT_GE(s, c.delay);
  ASSERT_LT(s, c.delay + 0.05f);
  // With a single sample the smoothed value is the sample itself and the variation is half of it.
  EXPECT_FLOAT_EQ(a->getRTTVariation(), s * 0.5f);
  float rto = a->getReliableSendWindow()->getRTO();
  // The first check compares with the case's round figure and leaves 0.01 s of tolerance; the
  // second applies the rule exactly to the sample that was really measured.
  EXPECT_NEAR(rto, std::max(c.rto, s * 2.0f), 0.01f);
  EXPECT_FLOAT_EQ(rto, std::max(0.02f, s * 2.0f));
  // After one sample the last, largest and smallest values coincide.
  EXPECT_EQ(a->getStats().m_lastRTT, s);
  EXPECT_EQ(a->getStats().m_largestRTT, s);
  EXPECT_EQ(a->getStats().m_smallestRTT, s);
}

INSTANTIATE_TEST_SUITE_P(Examples, UnicastRtt, ::testing::Values(RttCase{0.1f, 0.2f}, RttCase{0.005f, 0.02f}));

}  // namespace
