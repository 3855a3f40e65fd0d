// Address values: parsing, printing, the 6- and 37-byte forms, the common-address hash and
// equality, dumps, ids, keys and endpoints.
#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvNet/qvEndpoint.h"
#include "online/qvNet/qvInAddr.h"
#include "online/qvNet/qvSecurityID.h"
#include "online_support.h"

namespace {

// Checks address values from the single address up to the endpoint, mostly against exact text or
// bytes. Text and Serialized turn values into strings so that a mismatch prints readably. A common
// address combines local addresses, a main address and a NAT type, and an endpoint pairs a
// reference to one with an id, so the later tests build on the forms checked in the earlier ones.
class AddressTest : public QvTest {};

std::string Text(const qvAddr& a) {
  char buf[QV_ADDR_STRING_SIZE];
  a.toString(buf, sizeof(buf));
  return buf;
}

std::string Serialized(const qvCommonAddr& c) {
  uint8_t buf[QV_COMMON_ADDR_SERIALIZED_SIZE];
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(c.serialize(buf, sizeof(buf)));
  return QvTest_Hex(buf, sizeof(buf));
}

// How a blank address is serialised: four address bytes, then port 0.
const char* const kBlank6 = "00ff00ff0000";

TEST_F(AddressTest, TextForms) {
  struct Case {
    const char* text;
    const char* printed;
    uint16_t port;
  };
  const Case cases[] = {
      {"10.1.2.3", "10.1.2.3:0", 0},
      {"10.1.2.3:70000", "10.1.2.3:4464", 4464},
      {"192.168.1.20:3074", "192.168.1.20:3074", 3074},
      {"255.255.255.255:65535", "255.255.255.255:65535", 65535},
      {"not.an.address:5", "255.255.255.255:5", 5},
      {"host.example:80", "255.255.255.255:80", 80},
      {"1.2.3.4.5.6.7.8.9:9", "255.255.255.255:9", 9},  // more than 15 characters before the colon
  };
  for (const Case& c : cases) {
    qvAddr a(c.text);
    EXPECT_EQ(Text(a), c.printed) << c.text;
    EXPECT_EQ(a.getPort(), c.port);
    EXPECT_TRUE(a.isValid()) << c.text;
  }
  // The blank address prints nothing before the colon.
  EXPECT_EQ(Text(qvAddr()), ":0");
  char buf[16];
  EXPECT_EQ(qvInAddr().toString(buf, sizeof(buf)), 0);
  EXPECT_FALSE(qvInAddr().isValid());
  // Cut to the buffer.
  char small[6];
  // Five characters and the terminator fill the buffer; the result counts what was written, not
  // the full text.
  EXPECT_EQ(qvAddr("10.20.30.40:1").toString(small, sizeof(small)), 5);
  EXPECT_STREQ(small, "10.20");
  // A network-order word and the "any" forms.
  uint8_t bytes[4] = {127, 0, 0, 1};
  uint32_t word;
  // Copying the bytes keeps network order whatever the host's endianness.
  memcpy(&word, bytes, 4);
  EXPECT_EQ(Text(qvAddr(qvInAddr(word), 7)), "127.0.0.1:7");
  EXPECT_EQ(Text(qvAddr(qvInAddr::fromFamily(QV_AF_INET), 7)), "0.0.0.0:7");
  // An IPv6 right-hand side never compares equal and is not serialised.
  qvInAddr any6 = qvInAddr::fromFamily(QV_AF_INET6);
  EXPECT_FALSE(qvInAddr::fromFamily(QV_AF_INET) == any6);
  uint8_t out[8];
  // Starts at 3 to show that a failed write sets it to the offset passed in, here 0.
  uint32_t at = 3;
  EXPECT_FALSE(qvAddr(any6, 1).serialize(out, sizeof(out), 0, &at));
  EXPECT_EQ(at, 0u);
}

TEST_F(AddressTest, SixByteForm) {
  uint8_t buf[12];
  uint32_t at = 0;
  ASSERT_TRUE(qvAddr("10.0.0.5:3074").serialize(buf, sizeof(buf), 0, &at));
  ASSERT_TRUE(qvAddr().serialize(buf, sizeof(buf), at, &at));
  EXPECT_EQ(at, 12u);
  // The address goes in reading order but the port low byte first: 3074 is 0x0C02, written 02 0c.
  EXPECT_EQ(QvTest_Hex(buf, 12), std::string("0a000005020c") + kBlank6);
  qvAddr back;
  ASSERT_TRUE(back.deserialize(buf, sizeof(buf), 0, &at));
  EXPECT_EQ(Text(back), "10.0.0.5:3074");
  EXPECT_EQ(at, 6u);
  QvLogCapture log;
  // Six bytes from offset 8 would end at 14, past the 12 in the buffer.
  EXPECT_FALSE(back.deserialize(buf, sizeof(buf), 8, &at));
  EXPECT_EQ(at, 8u);  // set back on failure
  EXPECT_TRUE(log.has("Not enough data left to read"));
  EXPECT_FALSE(qvAddr("1.2.3.4:5").serialize(buf, 5, 0, &at));
}

TEST_F(AddressTest, CommonAddressForms) {
  std::string blankPlaces;
  for (int i = 0; i < 5; ++i) {
    blankPlaces += kBlank6;
  }
  EXPECT_EQ(Serialized(qvCommonAddr()), blankPlaces + kBlank6 + "01");

  qvCommonAddr one(qvAddr("10.0.0.5:3074"));
  // A single address fills the first of the five local places and also the main place after them;
  // the last byte is the NAT type.
  EXPECT_EQ(Serialized(one), std::string("0a000005020c") + kBlank6 + kBlank6 + kBlank6 + kBlank6 + "0a000005020c01");
  qvCommonAddr same(qvAddr("10.0.0.5:3074"));
  EXPECT_TRUE(one == same);
  EXPECT_EQ(one.getHash(), same.getHash());
  EXPECT_FALSE(one.isLoopback());
  EXPECT_FALSE(one == qvCommonAddr(qvAddr("10.0.0.5:3075")));

  // The hash: the first 4 bytes of the Tiger digest of the main address's 6-byte form.
  uint8_t six[6] = {0x0a, 0, 0, 5, 0x02, 0x0c};
  uint8_t digest[24];
  uint32_t size = 24;
  qvHashTiger192 tiger;
  ASSERT_TRUE(tiger.hash(six, 6, digest, &size));
  EXPECT_EQ(one.getHash(), static_cast<uint32_t>(digest[0] | digest[1] << 8 | digest[2] << 16 | digest[3] << 24));

  // Seven local addresses: only five travel; blank places are skipped on reading.
  qvArray<qvAddr> locals;
  for (int i = 1; i <= 7; ++i) {
    locals.pushBack(qvAddr(("192.168.0." + std::to_string(i) + ":3074").c_str()));
  }
  qvCommonAddr machine(locals, qvAddr("81.2.3.4:3074"), QV_NAT_MODERATE);
  EXPECT_TRUE(machine.isLoopback());
  uint8_t buf[QV_COMMON_ADDR_SERIALIZED_SIZE];
  ASSERT_TRUE(machine.serialize(buf, sizeof(buf)));
  EXPECT_EQ(buf[36], QV_NAT_MODERATE);
  qvReference<qvCommonAddr> local(new qvCommonAddr(machine));
  qvCommonAddr peer;
  // Passing the local machine's address lets the read recognise itself as loopback; the later read
  // passes a null reference and is not loopback.
  ASSERT_TRUE(peer.deserialize(local, buf, sizeof(buf)));
  EXPECT_EQ(peer.getLocalAddrs().getSize(), 5u);
  EXPECT_TRUE(peer.isLoopback());  // it describes the local machine
  // The hash comes from the public address here, so losing two local ones does not change it.
  EXPECT_EQ(peer.getHash(), machine.getHash());
  EXPECT_EQ(peer.getNATType(), QV_NAT_MODERATE);

  qvArray<qvAddr> two;
  two.pushBack(qvAddr("10.0.0.1:1"));
  two.pushBack(qvAddr("10.0.0.2:2"));
  qvCommonAddr twoLocal(two, qvAddr(), QV_NAT_STRICT);
  ASSERT_TRUE(twoLocal.serialize(buf, sizeof(buf)));
  qvCommonAddr read;
  ASSERT_TRUE(read.deserialize(qvReference<qvCommonAddr>(), buf, sizeof(buf)));
  EXPECT_EQ(read.getLocalAddrs().getSize(), 2u);
  EXPECT_FALSE(read.isLoopback());
  EXPECT_EQ(Text(read.getMainAddr()), "10.0.0.1:1");  // no public address: the first local one
  EXPECT_TRUE(read == twoLocal);

  qvCommonAddr shortRead;
  // One byte short of the 37 needed: just the NAT type is missing, yet the read is refused.
  EXPECT_FALSE(shortRead.deserialize(qvReference<qvCommonAddr>(), buf, 36));
}

TEST_F(AddressTest, DumpsAndShortTexts) {
  qvArray<qvAddr> two;
  two.pushBack(qvAddr("10.0.0.1:1"));
  two.pushBack(qvAddr("10.0.0.2:2"));
  qvCommonAddr machine(two, qvAddr(), 7);
  char buf[512];
  int32_t n = machine.dump(buf, sizeof(buf));
  std::string want = "NAT Type: **UNKNOWN**\n2 Local Addrs Found: \nLocal Addr 0 :  10.0.0.1:1 \n"
                     "Local Addr 1 :  10.0.0.2:2 \nPublic Addr :  :0 \nAddr is loopback : TRUE  -- Addr Hash : " +
                     std::to_string(machine.getHash()) + " \n";
  EXPECT_EQ(std::string(buf), want);
  EXPECT_EQ(n, static_cast<int32_t>(want.size()));
  // The short text depends on loopback: this address lists its local ones, while the one below,
  // not loopback, shows its public one.
  EXPECT_EQ(machine.toString(buf, sizeof(buf)), 35);
  EXPECT_STREQ(buf, "Local Addr: 10.0.0.1:1, 10.0.0.2:2\n");

  qvCommonAddr open(qvAddr("5.6.7.8:9"));
  open.dump(buf, sizeof(buf));
  EXPECT_EQ(std::string(buf).rfind("NAT Type: QV_NAT_OPEN\n1 Local Addrs Found: \n", 0), 0u);
  EXPECT_NE(std::string(buf).find("Addr is loopback : FALSE"), std::string::npos);
  open.toString(buf, sizeof(buf));
  EXPECT_STREQ(buf, "Public Addr: 5.6.7.8:9\n");
  qvCommonAddr empty;
  empty.toString(buf, sizeof(buf));
  EXPECT_STREQ(buf, "Empty Common Addr\n");

  char small[10];
  EXPECT_EQ(open.dump(small, sizeof(small)), 9);
  EXPECT_STREQ(small, "NAT Type:");

  qvReference<qvCommonAddr> none;
  EXPECT_EQ(qvCommonAddrDump(none, buf, sizeof(buf)), 0);
  EXPECT_EQ(qvCommonAddrToString(none, buf, sizeof(buf)), 0);
  qvReference<qvCommonAddr> some(new qvCommonAddr(open));
  EXPECT_EQ(qvCommonAddrToString(some, buf, sizeof(buf)), 23);
}

TEST_F(AddressTest, IdsKeysAndEndpoints) {
  char buf[64];
  EXPECT_EQ(qvSecurityID().toString(buf, sizeof(buf)), 17);
  EXPECT_STREQ(buf, "01010101 01010101");
  uint8_t keyBytes[16];
  for (int i = 0; i < 16; ++i) {
    // Multiples of 17 run 0x00, 0x11 and on to 0xff, so a misplaced byte shows in the text.
    keyBytes[i] = static_cast<uint8_t>(i * 17);
  }
  EXPECT_EQ(qvSecurityKey(keyBytes).toString(buf, sizeof(buf)), 35);
  EXPECT_STREQ(buf, "00112233 44556677 8899aabb ccddeeff");
  char cut[5];
  // Unlike an address, a key returns its full length of 35 even when the buffer holds just four
  // digits.
  EXPECT_EQ(qvSecurityKey(keyBytes).toString(cut, sizeof(cut)), 35);
  EXPECT_STREQ(cut, "0011");

  uint8_t idBytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  // The expected hash follows from starting at 0 and, for each byte, multiplying by 16777619 and
  // then xoring: the first byte gives 1, and seven zero bytes leave seven multiplications that
  // wrap at 32 bits.
  uint32_t want = 1;
  for (int i = 0; i < 7; ++i) {
    want *= 16777619u;
  }
  EXPECT_EQ(qvHashingClass::getHash(qvSecurityID(idBytes)), want);
  uint8_t high[8] = {0, 0, 0, 0, 0, 0, 0, 0xFF};
  // The leading zero bytes keep the hash at 0, so the last byte shows alone; sign-extended it
  // would give 0xFFFFFFFF.
  EXPECT_EQ(qvHashingClass::getHash(qvSecurityID(high)), 0xFFu);  // unsigned byte in the xor

  qvSecurityID a(idBytes);
  qvSecurityID b;
  qvReference<qvCommonAddr> none;
  EXPECT_TRUE(qvEndpoint(none, a) == qvEndpoint(none, b));  // null addresses: ids don't matter
  qvReference<qvCommonAddr> addr(new qvCommonAddr(qvAddr("1.2.3.4:5")));
  qvReference<qvCommonAddr> sameAddr(new qvCommonAddr(qvAddr("1.2.3.4:5")));
  EXPECT_FALSE(qvEndpoint(none, a) == qvEndpoint(addr, a));
  EXPECT_FALSE(qvEndpoint(addr, a) == qvEndpoint(none, a));
  // Separate objects holding equal addresses match, so the comparison goes by value, not by
  // pointer.
  EXPECT_TRUE(qvEndpoint(addr, a) == qvEndpoint(sameAddr, a));
  EXPECT_FALSE(qvEndpoint(addr, a) == qvEndpoint(addr, b));
  // Without an address the hash leaves the id out, in step with equality, since equal endpoints
  // must hash alike.
  EXPECT_EQ(qvEndpointHashingClass::getHash(qvEndpoint(none, a)), 0u);
  EXPECT_EQ(qvEndpointHashingClass::getHash(qvEndpoint(addr, a)), addr->getHash() + want);
  EXPECT_EQ(qvEndpoint(addr, a).getCommonAddr().get(), addr.get());
}

}  // namespace
