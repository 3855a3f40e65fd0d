// The secure association: handshake and its refusals, key agreement, DATA integrity and
// the replay window, driven datagram by datagram between two ends.
#include <cstring>
#include <memory>

#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"
#include "qvsocket_support.h"

namespace {

// Once a test passes FakeTicks to setTickCountFunction, the associations' clock is this variable,
// so time stands still until the test assigns a new value.
uint32_t g_fakeTicks = 0;
uint32_t FakeTicks() { return g_fakeTicks; }

// Both ends live in one process and their sockets just record what is sent. A datagram reaches the
// other end when a test hands it to Feed, so leaving that call out models a loss, repeating it a
// replay, and changing the bytes first a damaged packet.
class AssociationTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    ASSERT_TRUE(eccI.init());
    ASSERT_TRUE(eccR.init());
    // Both key maps hold the same key under the same id. Data passes between the ends because of
    // this; the test with different security keys replaces one of the two.
    ASSERT_TRUE(keysI.registerKey(id, QvTest_Key(1)));
    ASSERT_TRUE(keysR.registerKey(id, QvTest_Key(1)));
    localI = QvTest_LocalCommonAddr(addrI);
    localR = QvTest_LocalCommonAddr(addrR);
    // The initiator has to know whom it calls, so the responder's common address is registered and
    // given its real address beforehand. mapR stays empty, which lets tests count what a handshake
    // adds to it.
    ASSERT_TRUE(mapI.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(addrR)), id, &handleI));
    handleI->setRealAddr(addrR);
    initiator = std::make_unique<qvDTLSAssociation>(&sockI, &keysI, &eccI, addrR, handleI, localI, &mapI, 120.0f, 2.0f);
  }
  // The tick function is static and so shared by all associations. Without this reset, later tests
  // in the same process would go on reading g_fakeTicks.
  void TearDown() override { qvDTLSAssociation::setTickCountFunction(nullptr); }

  // The address handle is left empty, unlike the initiator's, because this end learns its peer
  // from the COOKIE-ECHO. Repeated calls give separate associations on the same sockR, so the
  // answers of several responders gather in one record.
  std::unique_ptr<qvDTLSAssociation> NewResponder() {
    return std::make_unique<qvDTLSAssociation>(&sockR, &keysR, &eccR, addrI, qvReference<qvAddrHandle>(), localR,
                                               &mapR, 120.0f, 2.0f);
  }
  // Returns what receiveFrom returns: for accepted DATA the payload size including its two length
  // bytes, and QV_NET_WOULD_BLOCK for a handshake step or a dropped datagram. out is written for a
  // positive result and otherwise keeps what it held.
  static int32_t Feed(qvDTLSAssociation* a, const qvAddr& from, const std::vector<uint8_t>& bytes,
                      std::vector<uint8_t>* out = nullptr, qvReference<qvAddrHandle>* handle = nullptr) {
    // Input and output are the same buffer, so DATA is decrypted in place. The length passed is
    // that of the original bytes, while the 2048 bytes of capacity give the reader the spare room
    // it demands beyond the payload.
    std::vector<uint8_t> buffer(bytes);
    buffer.resize(2048);
    qvReference<qvAddrHandle> h;
    int32_t r = a->receiveFrom(from, buffer.data(), static_cast<uint32_t>(bytes.size()), handle ? handle : &h,
                               buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (out && r > 0) {
      out->assign(buffer.begin(), buffer.begin() + r);
    }
    return r;
  }
  // The newest datagram of the kind is copied, not removed, so a second call gives the same bytes
  // unless another was sent in between. The crossed set-up relies on this to deliver one INIT
  // twice. With no match the result is an empty vector.
  static std::vector<uint8_t> Last(const QvFakeSocket& s, uint8_t kind) {
    std::vector<QvDatagram> all = s.sentOfKind(kind);
    return all.empty() ? std::vector<uint8_t>() : all.back().bytes;
  }

  // INIT -> a stateless responder's INIT-ACK -> COOKIE-ECHO, returned undelivered.
  std::vector<uint8_t> RunToCookieEcho() {
    initiator->connect();
    // This responder is destroyed when the method returns, and callers hand the echo to another
    // one. The handshake can therefore go on only if nothing it needs was kept in this object.
    auto transient = NewResponder();
    Feed(transient.get(), addrI, Last(sockI, QV_DTLS_INIT));
    // EXPECT and not ASSERT: the ASSERT macros of gtest return without a value, which does not
    // compile in a method that returns a vector.
    EXPECT_EQ(Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_INIT_ACK)), QV_NET_WOULD_BLOCK);
    EXPECT_EQ(initiator->getState(), QV_DTLS_STATE_COOKIE_ECHO_SENT);
    return Last(sockI, QV_DTLS_COOKIE_ECHO);
  }
  // A failed ASSERT in here leaves this method but not the test that called it, which then runs on
  // with ends that are not established.
  void Handshake() {
    std::vector<uint8_t> echo = RunToCookieEcho();
    responder = NewResponder();
    Feed(responder.get(), addrI, echo);
    ASSERT_EQ(responder->getState(), QV_DTLS_STATE_ESTABLISHED);
    Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_COOKIE_ACK));
    ASSERT_EQ(initiator->getState(), QV_DTLS_STATE_ESTABLISHED);
  }
  // s has to be the socket that a was built with. If sendTo refuses, the EXPECT records it and the
  // method still returns the previous DATA on that socket, or an empty vector.
  std::vector<uint8_t> SendData(qvDTLSAssociation* a, QvFakeSocket& s, const std::vector<uint8_t>& payload) {
    EXPECT_GT(a->sendTo(a->getPeerAddr(), payload.data(), static_cast<uint32_t>(payload.size())), 0);
    return Last(s, QV_DTLS_DATA);
  }

  qvAddr addrI{"127.0.0.1:4001"};
  qvAddr addrR{"127.0.0.1:4002"};
  qvSecurityID id = QvTest_Id(9);
  QvFakeSocket sockI{nullptr, addrI};
  QvFakeSocket sockR{nullptr, addrR};
  qvECCKey eccI, eccR;
  qvSecurityKeyMap keysI, keysR;
  qvAddressMap mapI, mapR;
  qvReference<qvCommonAddr> localI, localR;
  qvReference<qvAddrHandle> handleI;
  // Members are destroyed in reverse order, so the two associations, declared last, go before the
  // sockets, keys and maps whose addresses they were given. Keep them at the end.
  std::unique_ptr<qvDTLSAssociation> initiator;
  std::unique_ptr<qvDTLSAssociation> responder;
};

TEST_F(AssociationTest, HandshakeGivesBothEndsTheSameKeyAndRegistersTheInitiator) {
  Handshake();
  EXPECT_EQ(0, memcmp(initiator->getDerivedKey(), responder->getDerivedKey(), QV_DTLS_KEY_SIZE));
  // Two ends that had derived nothing could hold equal keys as well, so the comparison with zeros
  // is needed beside the one above.
  static const uint8_t zero[QV_DTLS_KEY_SIZE] = {};
  EXPECT_NE(0, memcmp(initiator->getDerivedKey(), zero, QV_DTLS_KEY_SIZE));
  EXPECT_EQ(initiator->getSecurityID(), id);
  EXPECT_EQ(responder->getSecurityID(), id);
  EXPECT_EQ(initiator->getLocalTag(), responder->getPeerTag());
  EXPECT_EQ(initiator->getPeerTag(), responder->getLocalTag());
  // The responder learnt the initiator's common address from the echo and registered it.
  ASSERT_TRUE(responder->getAddrHandle().isValid());
  EXPECT_EQ(responder->getAddrHandle()->getStatus(), QV_ADDR_RESOLVED);
  EXPECT_EQ(responder->getAddrHandle()->getRealAddr(), addrI);
  EXPECT_EQ(*responder->getAddrHandle()->getEndpoint().getCommonAddr(), *localI);
  EXPECT_EQ(mapR.getCount(), 1u);
  // Datagram sizes on the wire.
  EXPECT_EQ(Last(sockI, QV_DTLS_INIT).size(), 16u);
  EXPECT_EQ(Last(sockR, QV_DTLS_INIT_ACK).size(), 38u);
  EXPECT_EQ(Last(sockI, QV_DTLS_COOKIE_ECHO).size(), 189u);
  EXPECT_EQ(Last(sockR, QV_DTLS_COOKIE_ACK).size(), 114u);
}

TEST_F(AssociationTest, DataTravelsBothWaysUpToTheLargestGameDatagram) {
  Handshake();
  // The wire size is 16 header bytes, plain rounded up to a multiple of 16, then the tail as it
  // is: 17 gives 16 + 32 = 48. For 1263 the rounding would still end at 1280, but with its length
  // the payload is 1265 bytes, one more than the 1264 that sendTo accepts.
  struct Case {
    uint32_t plain;
    uint32_t tail;
    int32_t sent;  // bytes on the wire, or the refusal
  } cases[] = {
      {0, 0, 16}, {16, 0, 32}, {17, 0, 48}, {100, 5, 16 + 112 + 5},
      // 1262 game bytes behind their UInt16 length: 1264 bytes handed over, 1280 sent.
      {1262, 0, 1280},
      {1263, 0, QV_NET_MSG_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    std::vector<uint8_t> payload = QvTest_Payload(c.plain, static_cast<uint8_t>(c.plain));
    for (uint32_t t = 0; t < c.tail; ++t) {
      payload.push_back(static_cast<uint8_t>(0xA0 + t));
    }
    size_t before = sockI.sent.size();
    int32_t r = initiator->sendTo(addrR, payload.data(), static_cast<uint32_t>(payload.size()));
    EXPECT_EQ(r, c.sent);
    if (c.sent < 0) {
      // A refused payload must not reach the socket, not even in part.
      EXPECT_EQ(sockI.sent.size(), before);
      continue;
    }
    std::vector<uint8_t> out;
    qvReference<qvAddrHandle> from;
    EXPECT_EQ(Feed(responder.get(), addrI, sockI.sent.back().bytes, &out, &from), static_cast<int32_t>(payload.size()));
    EXPECT_EQ(out, payload);
    // Compared by pointer: the caller receives the very handle that the handshake registered, not
    // an equal copy.
    EXPECT_EQ(from.get(), responder->getAddrHandle().get());
  }
  std::vector<uint8_t> back = QvTest_Payload(40, 3);
  std::vector<uint8_t> out;
  // The 40 bytes come back behind their two length bytes, hence 42.
  EXPECT_EQ(Feed(initiator.get(), addrR, SendData(responder.get(), sockR, back), &out), 42);
  EXPECT_EQ(out, back);
}

TEST_F(AssociationTest, AnyFlippedBitOfADataDatagramIsDropped) {
  Handshake();
  std::vector<uint8_t> payload = QvTest_Payload(20, 5);
  payload.push_back(0x77);  // a tail byte is authenticated too
  std::vector<uint8_t> datagram = SendData(initiator.get(), sockI, payload);
  ASSERT_EQ(datagram.size(), 16u + 32u + 1u);
  // The 49 bytes give 392 variants, those with a changed sequence number among them. None may mark
  // a number as received, or the untouched datagram fed at the end would be refused as a
  // duplicate.
  for (size_t byte = 0; byte < datagram.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> changed = datagram;
      changed[byte] ^= static_cast<uint8_t>(1u << bit);
      ASSERT_EQ(Feed(responder.get(), addrI, changed), QV_NET_WOULD_BLOCK) << "byte " << byte << " bit " << bit;
    }
  }
  // Truncated by one byte, and the untouched original still goes through afterwards.
  std::vector<uint8_t> cut(datagram.begin(), datagram.end() - 2);
  // 47 of the 49 bytes are left: the tail byte and the last ciphertext byte are gone, one short of
  // the 48 that header and two cipher blocks take.
  EXPECT_EQ(Feed(responder.get(), addrI, cut), QV_NET_WOULD_BLOCK);
  EXPECT_EQ(Feed(responder.get(), addrI, datagram), static_cast<int32_t>(payload.size()));
}

TEST_F(AssociationTest, ReplayWindowAcceptsReorderingAndRefusesDuplicates) {
  Handshake();
  // The first DATA of a link carries number 1, so 41 slots let the index equal the sequence
  // number; slot 0 stays empty.
  std::vector<std::vector<uint8_t>> sent(41);
  for (int n = 1; n <= 40; ++n) {
    sent[n] = SendData(initiator.get(), sockI, QvTest_Payload(4, static_cast<uint8_t>(n)));
  }
  // 2 arrives after 3 but is new, so it passes once. After 40 the window has moved on: 5 lies 35
  // behind and is refused though it was not seen before, while 9 lies 31 behind and is still
  // accepted, once.
  struct Step {
    int number;
    bool accepted;
  } steps[] = {{1, true}, {3, true}, {2, true}, {2, false}, {1, false}, {40, true}, {5, false}, {9, true}, {9, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(Feed(responder.get(), addrI, sent[s.number]) > 0, s.accepted) << s.number;
  }
}

TEST_F(AssociationTest, SequenceNumbersWidenAcrossTheSixteenBitWrap) {
  Handshake();
  std::vector<uint8_t> payload = QvTest_Payload(0);
  // Deliver every 16th DATA so the receiver follows the sender up to and past 65535.
  for (int n = 1; n <= 65540; ++n) {
    std::vector<uint8_t> d = SendData(initiator.get(), sockI, payload);
    // Last copies the recorded DATA on each call, so without clearing the record the cost would
    // grow with every one of the 65540 rounds.
    sockI.sent.clear();
    // The header carries 16 bits of the number, so 65536 travels as 0 and 65540 as 4, and the
    // receiver has to restore the rest from what it accepted before. Every datagram from 65534 on
    // is delivered, so the steps right at the wrap are covered.
    if (n % 16 == 0 || n >= 65534) {
      ASSERT_EQ(Feed(responder.get(), addrI, d), 2) << n;
    }
  }
  EXPECT_EQ(initiator->getSendSequence(), 65540);
}

TEST_F(AssociationTest, DifferentSecurityKeysCompleteTheHandshakeButNoDataPasses) {
  keysR.clear();
  ASSERT_TRUE(keysR.registerKey(id, QvTest_Key(2)));
  Handshake();
  // The security key goes into the derived key, and the handshake itself does not notice the
  // difference: both ends report ESTABLISHED. The mismatch shows when the first DATA fails its
  // check.
  EXPECT_NE(0, memcmp(initiator->getDerivedKey(), responder->getDerivedKey(), QV_DTLS_KEY_SIZE));
  EXPECT_EQ(Feed(responder.get(), addrI, SendData(initiator.get(), sockI, QvTest_Payload(8))), QV_NET_WOULD_BLOCK);
}

TEST_F(AssociationTest, TamperedCookiesAreRefused) {
  std::vector<uint8_t> echo = RunToCookieEcho();
  // The INIT-ACK inside the echo starts at byte 6; its cookie fields at 6..29 of it.
  struct Case {
    uint32_t offset;  // within the INIT-ACK
    const char* warning;
  } cases[] = {
      {6, nullptr},  {9, nullptr},  // the timestamp: expired or a MAC mismatch  {10, "HMac Verification failed."},
      {13, "HMac Verification failed."}, {14, "HMac Verification failed."}, {17, "HMac Verification failed."},
      {19, "HMac Verification failed."}, {20, "HMac Verification failed."}, {23, "HMac Verification failed."},
      {24, "Wrong peer address"},        {29, "Wrong peer address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> changed = echo;
    changed[6 + c.offset] ^= 0x10;
    QvLogCapture log;
    // A fresh responder for each case, so the CLOSED state checked below cannot be left over from
    // an earlier echo.
    auto r = NewResponder();
    Feed(r.get(), addrI, changed);
    if (c.warning) {
      EXPECT_TRUE(log.has(c.warning));
    }
    EXPECT_TRUE(log.has("Received bad cookie. Ignoring."));
    EXPECT_EQ(r->getState(), QV_DTLS_STATE_CLOSED);
  }
  EXPECT_TRUE(sockR.sentOfKind(QV_DTLS_COOKIE_ACK).empty());
  // A refused echo must not leave the address it carries in the map.
  EXPECT_EQ(mapR.getCount(), 0u);
}

TEST_F(AssociationTest, CookiesExpireAfterFiftyNineSecondsAndFromAnotherAddress) {
  qvDTLSAssociation::setTickCountFunction(&FakeTicks);
  // stamp is the clock while the cookie is made, now the clock when it is checked. An age of 59999
  // passes and 60000 does not. 0xFFFFF000 lies 4096 ticks before the wrap, so 5000 means an age of
  // 9096 and 70000 one of 74096, which comes out right with unsigned subtraction.
  struct Case {
    uint32_t stamp;
    uint32_t now;
    bool accepted;
  } cases[] = {
      {1000, 1000 + 59999, true},
      {1000, 1000 + 60000, false},
      {0xFFFFF000u, 5000, true},  // the tick count wrapped in between
      {0xFFFFF000u, 70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    sockI.sent.clear();
    sockR.sent.clear();
    // The initiator of the previous case has already sent its echo, so each case needs one that
    // can connect from the start.
    initiator = std::make_unique<qvDTLSAssociation>(&sockI, &keysI, &eccI, addrR, handleI, localI, &mapI, 120.0f, 2.0f);
    g_fakeTicks = c.stamp;
    std::vector<uint8_t> echo = RunToCookieEcho();
    g_fakeTicks = c.now;
    QvLogCapture log;
    auto r = NewResponder();
    Feed(r.get(), addrI, echo);
    EXPECT_EQ(r->getState() == QV_DTLS_STATE_ESTABLISHED, c.accepted);
    EXPECT_EQ(log.has("Cookie expired. Age: "), !c.accepted);
  }
  // The clock does not move between making and checking this cookie, so its age is 0 and the
  // sender's port, 4999 instead of 4001, is left as the reason to refuse.
  g_fakeTicks = 1000;
  sockI.sent.clear();
  initiator = std::make_unique<qvDTLSAssociation>(&sockI, &keysI, &eccI, addrR, handleI, localI, &mapI, 120.0f, 2.0f);
  std::vector<uint8_t> echo = RunToCookieEcho();
  QvLogCapture log;
  auto r = NewResponder();
  Feed(r.get(), qvAddr("127.0.0.1:4999"), echo);
  EXPECT_TRUE(log.has("Wrong peer address"));
  EXPECT_EQ(r->getState(), QV_DTLS_STATE_CLOSED);
}

TEST_F(AssociationTest, ReplayedAndStaleCookieEchoesDoNotRekeyAnEstablishedLink) {
  initiator->connect();
  std::vector<uint8_t> init = Last(sockI, QV_DTLS_INIT);
  // Two stateless answers to the same INIT: two authentic cookies with different tags.
  auto first = NewResponder();
  Feed(first.get(), addrI, init);
  std::vector<uint8_t> oldAck = Last(sockR, QV_DTLS_INIT_ACK);
  auto second = NewResponder();
  Feed(second.get(), addrI, init);
  // Last picks the answer of the second responder. The initiator does not see the first one, so
  // that cookie stays unused until it is turned into a stale echo below.
  Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_INIT_ACK));
  std::vector<uint8_t> echo = Last(sockI, QV_DTLS_COOKIE_ECHO);
  responder = NewResponder();
  Feed(responder.get(), addrI, echo);
  Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_COOKIE_ACK));
  ASSERT_EQ(initiator->getState(), QV_DTLS_STATE_ESTABLISHED);
  uint8_t key[QV_DTLS_KEY_SIZE];
  memcpy(key, responder->getDerivedKey(), sizeof(key));
  // Encrypted now but delivered after the repeated echoes, so it can be read just if they changed
  // neither the key nor the receive window.
  std::vector<uint8_t> data = SendData(initiator.get(), sockI, QvTest_Payload(10));

  // The same echo again: answered with a COOKIE-ACK, the key stays what it was.
  size_t acks = sockR.sentOfKind(QV_DTLS_COOKIE_ACK).size();
  // A peer whose COOKIE-ACK was lost would send its echo again, so the repeat has to be answered,
  // but without deriving a new key.
  Feed(responder.get(), addrI, echo);
  EXPECT_EQ(sockR.sentOfKind(QV_DTLS_COOKIE_ACK).size(), acks + 1);
  EXPECT_EQ(0, memcmp(key, responder->getDerivedKey(), sizeof(key)));
  // An echo of the other, older cookie (stale, case C): nothing changes, no answer.
  qvDTLSInitAck parsed;
  uint32_t end = 0;
  ASSERT_TRUE(parsed.deserialize(oldAck.data(), static_cast<uint32_t>(oldAck.size()), 0, &end));
  // Built by hand because the initiator did not answer this INIT-ACK. It carries an authentic
  // cookie and the initiator's own public key, so its tags are what sets it apart from the echo
  // accepted above.
  qvDTLSCookieEcho stale(parsed.m_initiateTag, parsed, *localI, &eccI);
  std::vector<uint8_t> staleBytes(QV_DTLS_COOKIE_ECHO_SIZE);
  ASSERT_TRUE(stale.serialize(staleBytes.data(), QV_DTLS_COOKIE_ECHO_SIZE, 0, &end));
  {
    QvLogCapture log;
    Feed(responder.get(), addrI, staleBytes);
    EXPECT_TRUE(log.has("handling cookie echo (C)"));
  }
  EXPECT_EQ(sockR.sentOfKind(QV_DTLS_COOKIE_ACK).size(), acks + 1);
  EXPECT_EQ(responder->getState(), QV_DTLS_STATE_ESTABLISHED);
  EXPECT_EQ(0, memcmp(key, responder->getDerivedKey(), sizeof(key)));
  // The link still carries data, and a replayed DATA is refused.
  EXPECT_EQ(Feed(responder.get(), addrI, data), 12);
  EXPECT_EQ(Feed(responder.get(), addrI, data), QV_NET_WOULD_BLOCK);
}

TEST_F(AssociationTest, RestartedPeerGetsANewKeyAndAFreshWindow) {
  Handshake();
  // These move the responder's window past number 1. Had it been kept over the restart, the last
  // check of this test would meet a duplicate.
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(Feed(responder.get(), addrI, SendData(initiator.get(), sockI, QvTest_Payload(4))), 0);
  }
  uint8_t oldKey[QV_DTLS_KEY_SIZE];
  memcpy(oldKey, responder->getDerivedKey(), sizeof(oldKey));
  // The initiator's process restarts: a new association, new tag, new key pair.
  qvECCKey eccNew;
  ASSERT_TRUE(eccNew.init());
  initiator = std::make_unique<qvDTLSAssociation>(&sockI, &keysI, &eccNew, addrR, handleI, localI, &mapI, 120.0f, 2.0f);
  initiator->connect();
  Feed(responder.get(), addrI, Last(sockI, QV_DTLS_INIT));  // the established end answers with tie tags
  Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_INIT_ACK));
  QvLogCapture log;
  Feed(responder.get(), addrI, Last(sockI, QV_DTLS_COOKIE_ECHO));
  EXPECT_TRUE(log.has("handling cookie echo (A)"));
  Feed(initiator.get(), addrR, Last(sockR, QV_DTLS_COOKIE_ACK));
  ASSERT_EQ(initiator->getState(), QV_DTLS_STATE_ESTABLISHED);
  EXPECT_NE(0, memcmp(oldKey, responder->getDerivedKey(), sizeof(oldKey)));
  EXPECT_EQ(0, memcmp(initiator->getDerivedKey(), responder->getDerivedKey(), QV_DTLS_KEY_SIZE));
  EXPECT_EQ(responder->getSendSequence(), 0);
  // Number 1 again: accepted, the window started over.
  EXPECT_GT(Feed(responder.get(), addrI, SendData(initiator.get(), sockI, QvTest_Payload(4))), 0);
}

// Both ends connect at once and an INIT-ACK is lost: one end meets a duplicate-looking echo
// while it still waits for its own COOKIE-ACK. It must derive keys before calling the link
// established.
TEST_F(AssociationTest, CrossedSetUpEstablishesWithKeysOnBothEnds) {
  // This end calls out by itself, so it needs a registered and resolved handle in the way SetUp
  // prepares one for the initiator.
  qvReference<qvAddrHandle> handleR;
  ASSERT_TRUE(mapR.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(addrI)), id, &handleR));
  handleR->setRealAddr(addrI);
  auto b = std::make_unique<qvDTLSAssociation>(&sockR, &keysR, &eccR, addrI, handleR, localR, &mapR, 120.0f, 2.0f);
  qvDTLSAssociation* a = initiator.get();
  a->connect();
  b->connect();
  Feed(a, addrR, Last(sockR, QV_DTLS_INIT));  // A's INIT-ACK to B is lost
  Feed(b.get(), addrI, Last(sockI, QV_DTLS_INIT));
  Feed(a, addrR, Last(sockR, QV_DTLS_INIT_ACK));
  ASSERT_EQ(a->getState(), QV_DTLS_STATE_COOKIE_ECHO_SENT);
  // Kept for later: B gets this echo only after A has handled B's own, which is what makes the two
  // set-ups cross.
  std::vector<uint8_t> echoA = Last(sockI, QV_DTLS_COOKIE_ECHO);
  Feed(a, addrR, Last(sockR, QV_DTLS_INIT));  // B's resent INIT meets A in state 2: tie tags
  // A has sent two INIT-ACKs by now. Last takes the newer, and the first, which counts as lost, is
  // not delivered at all.
  Feed(b.get(), addrI, Last(sockI, QV_DTLS_INIT_ACK));
  ASSERT_EQ(b->getState(), QV_DTLS_STATE_COOKIE_ECHO_SENT);
  {
    QvLogCapture log;
    Feed(a, addrR, Last(sockR, QV_DTLS_COOKIE_ECHO));
    EXPECT_TRUE(log.has("handling cookie echo (D)"));
  }
  // No COOKIE-ACK is delivered in this test, so B too becomes established through an incoming echo
  // while it waits for one.
  Feed(b.get(), addrI, echoA);
  ASSERT_EQ(a->getState(), QV_DTLS_STATE_ESTABLISHED);
  ASSERT_EQ(b->getState(), QV_DTLS_STATE_ESTABLISHED);
  EXPECT_EQ(0, memcmp(a->getDerivedKey(), b->getDerivedKey(), QV_DTLS_KEY_SIZE));
  std::vector<uint8_t> out;
  EXPECT_EQ(Feed(b.get(), addrI, SendData(a, sockI, QvTest_Payload(30)), &out), 32);
  EXPECT_EQ(Feed(a, addrR, SendData(b.get(), sockR, QvTest_Payload(30)), &out), 32);
}

TEST_F(AssociationTest, UnknownSecurityIdIsAnsweredWithAnErrorThatEndsTheHandshake) {
  keysR.clear();
  // The key map is empty already, yet the exchange gets this far: the responder looks for the
  // security id's key when the echo arrives, not when it answers the INIT.
  std::vector<uint8_t> echo = RunToCookieEcho();
  responder = NewResponder();
  Feed(responder.get(), addrI, echo);
  EXPECT_EQ(responder->getState(), QV_DTLS_STATE_CLOSED);
  std::vector<uint8_t> error = Last(sockR, QV_DTLS_ERROR);
  ASSERT_EQ(error.size(), 15u);
  EXPECT_EQ(error[6], QV_DTLS_ERROR_BAD_SECURITY_ID);
  EXPECT_TRUE(sockR.sentOfKind(QV_DTLS_COOKIE_ACK).empty());
  // An ERROR with another tag changes nothing; the right one ends the handshake.
  std::vector<uint8_t> wrongTag = error;
  // Bytes 2 and 3 of the header hold the tag, low byte first. One changed bit is enough for the
  // initiator to ignore the ERROR.
  wrongTag[2] ^= 1;
  Feed(initiator.get(), addrR, wrongTag);
  EXPECT_EQ(initiator->getState(), QV_DTLS_STATE_COOKIE_ECHO_SENT);
  Feed(initiator.get(), addrR, error);
  EXPECT_EQ(initiator->getState(), QV_DTLS_STATE_CLOSED);
  EXPECT_EQ(initiator->getStatus(), QV_DTLS_STATUS_CLOSED);
}

TEST_F(AssociationTest, AnErrorNeverClosesAnEstablishedLink) {
  Handshake();
  // The tag is the right one, so the state of the link is what makes the initiator ignore this
  // ERROR; the same kind of message ends a handshake that is still under way.
  qvDTLSError error(initiator->getLocalTag(), QV_DTLS_ERROR_BAD_SECURITY_ID, id);
  std::vector<uint8_t> bytes(QV_DTLS_ERROR_SIZE);
  uint32_t end = 0;
  ASSERT_TRUE(error.serialize(bytes.data(), QV_DTLS_ERROR_SIZE, 0, &end));
  Feed(initiator.get(), addrR, bytes);
  EXPECT_EQ(initiator->getState(), QV_DTLS_STATE_ESTABLISHED);
  EXPECT_GT(Feed(responder.get(), addrI, SendData(initiator.get(), sockI, QvTest_Payload(4))), 0);
}

TEST_F(AssociationTest, NothingIsSentBeforeTheLinkIsEstablished) {
  initiator->connect();
  std::vector<uint8_t> payload = QvTest_Payload(4);
  QvLogCapture log;
  EXPECT_EQ(initiator->sendTo(addrR, payload.data(), static_cast<uint32_t>(payload.size())), QV_NET_ERROR);
  EXPECT_TRUE(log.has("not connected. Cannot send."));
  // A refused send must not use up a sequence number, so the first DATA after the handshake still
  // gets number 1.
  EXPECT_EQ(initiator->getSendSequence(), 0);
  EXPECT_TRUE(sockI.sentOfKind(QV_DTLS_DATA).empty());
  // A DATA for a handshaking association is refused.
  EXPECT_EQ(Feed(initiator.get(), addrR, QvTest_Payload(20)), QV_NET_WOULD_BLOCK);
}

TEST_F(AssociationTest, GarbageDatagramsAreTakenWithoutEffect) {
  Handshake();
  // Here {2, 2, 0} is an INIT-ACK cut inside its 6-byte header, and {5, 2, 0, 0, 0, 0} an ERROR
  // header without the 9 bytes that should follow. Feed pads the buffer behind them, so it is the
  // length passed that has to stop the parser.
  const std::vector<std::vector<uint8_t>> garbage = {
      {}, {1}, {2, 2, 0}, {3, 2, 0, 0, 0, 0, 9}, {4}, {5, 2, 0, 0, 0, 0}, {6, 2, 0, 0, 0, 0, 1, 2}, {9, 9, 9, 9, 9, 9, 9},
  };
  for (const auto& g : garbage) {
    EXPECT_EQ(Feed(initiator.get(), addrR, g), QV_NET_WOULD_BLOCK);
    EXPECT_EQ(Feed(responder.get(), addrI, g), QV_NET_WOULD_BLOCK);
  }
  EXPECT_EQ(initiator->getState(), QV_DTLS_STATE_ESTABLISHED);
  EXPECT_EQ(responder->getState(), QV_DTLS_STATE_ESTABLISHED);
}

}  // namespace
