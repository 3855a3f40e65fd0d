// The packet buffer: fixed room per destination, a fixed number of destinations, and
// flushing in order through an established association.
#include <cstring>
#include <memory>

#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"
#include "online/qvSocket/qvPacketBuffer.h"
#include "qvsocket_support.h"

namespace {

// Checks how a packet buffer fills, runs out of room and empties. The first two tests use the
// buffer alone, claiming a slot per key with bufferPacket and giving slots back through clear or
// reset. The last one builds an established association by carrying handshake datagrams across by
// hand, then flushes three records through it to see what a refused record does to the one behind
// it.
class PacketBufferTest : public QvTest {};

TEST_F(PacketBufferTest, RoomPerDestinationLeavesTheLastByteUnused) {
  qvPacketBuffer buffer;
  std::vector<uint8_t> payload(1020, 0x33);
  {
    QvLogCapture log;
    // A record costs its payload plus 4 bytes: 1020 + 4 = 1024 is refused, while 1019 + 4 = 1023
    // below is taken.
    EXPECT_FALSE(buffer.bufferPacket(7, payload.data(), 1020));
    EXPECT_TRUE(log.has("not enough room in buffer"));
  }
  EXPECT_EQ(buffer.getInUse(), 1u);  // the destination keeps the buffer it claimed
  EXPECT_TRUE(buffer.bufferPacket(7, payload.data(), 1019));
  EXPECT_FALSE(buffer.bufferPacket(7, payload.data(), 0));  // 1023 used: a record needs 4 more
  EXPECT_EQ(buffer.getInUse(), 1u);
}

TEST_F(PacketBufferTest, TenDestinationsAtMostAndResetFreesThemAll) {
  qvPacketBuffer buffer;
  uint8_t byte = 1;
  for (int32_t key = 1; key <= 10; ++key) {
    ASSERT_TRUE(buffer.bufferPacket(key, &byte, 1));
  }
  EXPECT_EQ(buffer.getInUse(), 10u);
  {
    QvLogCapture log;
    EXPECT_FALSE(buffer.bufferPacket(11, &byte, 1));
    EXPECT_TRUE(log.has("no empty buffers for new connection. \t\t\tConsider increasing QV_MAX_BUFFERED_CONNECTIONS"));
  }
  EXPECT_TRUE(buffer.bufferPacket(3, &byte, 1));  // a known destination still fits
  buffer.clear(3);
  EXPECT_EQ(buffer.getInUse(), 9u);
  EXPECT_TRUE(buffer.bufferPacket(11, &byte, 1));  // takes the freed slot
  // Nothing is buffered under 12345, so flush returns 0 without needing an association and leaves
  // the ten slots in use.
  EXPECT_EQ(buffer.flush(12345, nullptr, qvAddr()), 0);
  EXPECT_EQ(buffer.getInUse(), 10u);
  buffer.reset();
  EXPECT_EQ(buffer.getInUse(), 0u);
  for (int32_t key = 1; key <= 11; ++key) {
    EXPECT_FALSE(buffer.holds(key));
  }
}

TEST_F(PacketBufferTest, FlushSendsInOrderAndStopsAtTheFirstFailure) {
  // An established pair of associations to send through.
  qvAddr addrI("127.0.0.1:6001");
  qvAddr addrR("127.0.0.1:6002");
  QvFakeSocket sockI(nullptr, addrI);
  QvFakeSocket sockR(nullptr, addrR);
  qvECCKey eccI, eccR;
  ASSERT_TRUE(eccI.init());
  ASSERT_TRUE(eccR.init());
  qvSecurityKeyMap keysI, keysR;
  qvSecurityID id = QvTest_Id(4);
  keysI.registerKey(id, QvTest_Key(4));
  keysR.registerKey(id, QvTest_Key(4));
  qvAddressMap mapI, mapR;
  qvReference<qvAddrHandle> h;
  ASSERT_TRUE(mapI.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(addrR)), id, &h));
  h->setRealAddr(addrR);
  qvDTLSAssociation initiator(&sockI, &keysI, &eccI, addrR, h, QvTest_LocalCommonAddr(addrI), &mapI, 120.0f, 2.0f);
  qvDTLSAssociation responder(&sockR, &keysR, &eccR, addrI, qvReference<qvAddrHandle>(), QvTest_LocalCommonAddr(addrR),
                              &mapR, 120.0f, 2.0f);
  // receiveFrom gets one buffer for both input and output, so the copy is grown to 2048 bytes
  // while the true datagram length is passed separately. Copying also leaves the socket's record
  // intact.
  auto feed = [](qvDTLSAssociation& a, const qvAddr& from, const QvDatagram& d) {
    std::vector<uint8_t> b(d.bytes);
    b.resize(2048);
    qvReference<qvAddrHandle> out;
    return a.receiveFrom(from, b.data(), static_cast<uint32_t>(d.bytes.size()), &out, b.data(), 2048);
  };
  // The handshake runs INIT, INIT-ACK, cookie echo, cookie ack. A short-lived association answers
  // the INIT and is destroyed; the responder then takes the echo without having seen the INIT.
  // Each step feeds the newest datagram sent, so the steps cannot be reordered.
  initiator.connect();
  {
    qvDTLSAssociation transient(&sockR, &keysR, &eccR, addrI, qvReference<qvAddrHandle>(),
                                QvTest_LocalCommonAddr(addrR), &mapR, 120.0f, 2.0f);
    feed(transient, addrI, sockI.sent.back());
  }
  feed(initiator, addrR, sockR.sent.back());
  feed(responder, addrI, sockI.sent.back());
  feed(initiator, addrR, sockR.sent.back());
  ASSERT_EQ(initiator.getStatus(), QV_DTLS_STATUS_ESTABLISHED);

  qvPacketBuffer buffer;
  std::vector<uint8_t> first = QvTest_Payload(10, 1);
  std::vector<uint8_t> broken = QvTest_Payload(10, 2);
  broken[0] = 200;  // announces more bytes than it holds: the association refuses it
  std::vector<uint8_t> third = QvTest_Payload(10, 3);
  ASSERT_TRUE(buffer.bufferPacket(5, first.data(), 12));
  ASSERT_TRUE(buffer.bufferPacket(5, broken.data(), 12));
  ASSERT_TRUE(buffer.bufferPacket(5, third.data(), 12));
  size_t before = sockI.sent.size();
  QvLogCapture log;
  // 16 bytes of overhead plus 10 payload bytes padded to 16 give 32. The third record is dropped
  // rather than kept for a later flush, as the empty buffer below shows.
  EXPECT_EQ(buffer.flush(5, &initiator, addrR), 32);  // only the first went out
  EXPECT_TRUE(log.has("Failed to send buffered packet to 127.0.0.1:6002, error -1"));
  EXPECT_EQ(sockI.sent.size(), before + 1);
  EXPECT_EQ(buffer.getInUse(), 0u);
  EXPECT_FALSE(buffer.holds(5));
  EXPECT_EQ(feed(responder, addrI, sockI.sent.back()), 12);
}

}  // namespace
