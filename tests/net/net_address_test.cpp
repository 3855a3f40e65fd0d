// Net addresses: printing, the comparison rules, IPv4 texts, resolution, socket errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/main_thread_env.h"
#include "net/net_address.h"
#include "net/net_address_ids.h"
#include "net/net_address_resolve.h"

namespace {

// Builds addresses by hand and checks the net address functions on them directly, without a
// fixture or an open socket. Two fields steer most results: the kind, and the handle index, which
// decides whether IP and port take part in a comparison at all. NetAddress stores its port in
// network order, while NetHostPort and PlatSocketAddress hold it in host order, so the conversions
// are checked by reading ports on both sides. Address texts come back in shared buffers and stay
// valid only for the next two calls.
NetAddress Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t hostPort, int32_t localId, int32_t handle) {
  NetAddress addr{};
  addr.kind = NA_IP;
  addr.ip[0] = a;
  addr.ip[1] = b;
  addr.ip[2] = c;
  addr.ip[3] = d;
  // The field is stored in network order; a plain assignment would make every later print and
  // conversion show the bytes swapped.
  addr.port = NET_PortFromHost(hostPort);
  addr.localId = localId;
  addr.handleIndex = handle;
  return addr;
}

TEST(NetAddressTest, PrintsByKindIntoThreeRotatingBuffers) {
  NetAddress loop{};
  NET_SetAddressKind(&loop, NA_LOOPBACK);
  NetAddress ip = Ip(10, 0, 0, 1, 28960, 5, 3);
  // A zeroed address has kind NA_BOT, which prints as "unknown". For IP addresses the local id
  // follows in parentheses, while the handle index 3 is not printed.
  NetAddress bot{};
  EXPECT_STREQ(NET_AddressToString(&loop), "loopback");
  EXPECT_STREQ(NET_AddressToString(&ip), "10.0.0.1:28960 (5)");
  EXPECT_STREQ(NET_AddressToString(&bot), "unknown");

  const char* first = NET_AddressToString(&loop);
  const char* second = NET_AddressToString(&ip);
  const char* third = NET_AddressToString(&bot);
  // These texts must be read before the fourth call below, which writes into the first buffer
  // again; after it, first holds the text of ip.
  EXPECT_STREQ(first, "loopback");
  EXPECT_STREQ(second, "10.0.0.1:28960 (5)");
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  const char* fourth = NET_AddressToString(&ip);
  EXPECT_EQ(fourth, first);
}

TEST(NetAddressTest, PortsArePrintedInHostOrder) {
  // Ports whose two bytes differ: printed as stored they would read 524, 8305, 1 and 256.
  const uint16_t ports[] = {3074, 28960, 256, 1};
  // For example, 3074 is 0x0C02; with its two bytes swapped it would be 0x020C, which is 524.
  for (uint16_t port : ports) {
    NetAddress ip = Ip(192, 168, 0, 7, port, 0, 3);
    EXPECT_EQ(std::string(NET_AddressToString(&ip)), "192.168.0.7:" + std::to_string(port) + " (0)") << port;
  }
}

// With a handle, IP and port are ignored: a and b differ in both but share handle 7 and local id
// 5, so all three comparisons hold. Another handle breaks the match even when everything else is
// equal.
TEST(NetAddressTest, OnlinePeersCompareByHandleAndLocalId) {
  NetAddress a = Ip(10, 0, 0, 1, 1000, 5, 7);
  NetAddress b = Ip(192, 168, 1, 9, 2000, 5, 7);
  EXPECT_TRUE(NET_AddressesEqual(&a, &b));  // IP and port are the handle's business
  EXPECT_TRUE(NET_AddressesEqualWithPort(&a, &b));
  EXPECT_TRUE(NET_AddressesSameHost(&a, &b));

  NetAddress other = b;
  other.handleIndex = 8;
  EXPECT_FALSE(NET_AddressesEqual(&a, &other));
  EXPECT_FALSE(NET_AddressesSameHost(&a, &other));

  // NET_ANY_LOCAL_ID matches any local id and works on either side, so the comparison stays
  // symmetric. It stands in only for the local id; the handle still has to agree.
  NetAddress anyId = a;
  anyId.localId = NET_ANY_LOCAL_ID;
  NetAddress id3 = a;
  id3.localId = 3;
  EXPECT_TRUE(NET_AddressesEqual(&anyId, &a));
  EXPECT_TRUE(NET_AddressesEqual(&a, &anyId));
  EXPECT_FALSE(NET_AddressesEqual(&a, &id3));
  EXPECT_TRUE(NET_AddressesSameHost(&a, &id3));  // same peer process, other local id

  // Handle and local id are still those of a, so it is the kind alone that makes the two differ.
  NetAddress loop = a;
  loop.kind = NA_LOOPBACK;
  EXPECT_FALSE(NET_AddressesEqual(&a, &loop));
}

// Without a handle the IP and port are the identity. A different port is enough to separate two
// senders for both equality checks, and a different IP also makes them different hosts.
TEST(NetAddressTest, AddressesWithoutHandleCompareByIpAndPort) {
  int32_t none = NET_NoHandleIndex();
  NetAddress a = Ip(127, 0, 0, 1, 5000, 0, none);
  NetAddress samePeer = Ip(127, 0, 0, 1, 5000, 0, none);
  NetAddress otherPort = Ip(127, 0, 0, 1, 5001, 0, none);
  NetAddress otherIp = Ip(127, 0, 0, 2, 5000, 0, none);
  NetAddress online = Ip(127, 0, 0, 1, 5000, 0, 4);
  EXPECT_TRUE(NET_AddressesEqual(&a, &samePeer));
  EXPECT_FALSE(NET_AddressesEqual(&a, &otherPort));
  EXPECT_FALSE(NET_AddressesEqual(&a, &otherIp));
  EXPECT_FALSE(NET_AddressesEqualWithPort(&a, &otherPort));
  EXPECT_FALSE(NET_AddressesSameHost(&a, &otherIp));
  // A plain-socket sender never matches an online peer, whatever its IP and port.
  EXPECT_FALSE(NET_AddressesEqual(&a, &online));
  EXPECT_FALSE(NET_AddressesEqual(&online, &a));
}

// Among loopback addresses the two checks look at different fields. With ids 0 and 1 and both
// ports 0, the check with port matches and the plain one does not; with port 1 on one side, the
// check with port fails too.
TEST(NetAddressTest, LocalKindsCompareThePortFieldOnlyWithPort) {
  NetAddress a{};
  NetAddress b{};
  NET_SetAddressKind(&a, NA_LOOPBACK);
  NET_SetAddressKind(&b, NA_LOOPBACK);
  a.localId = 0;
  b.localId = 1;
  b.port = 0;
  EXPECT_TRUE(NET_AddressesEqualWithPort(&a, &b));  // local ids do not matter here
  EXPECT_FALSE(NET_AddressesEqual(&a, &b));
  b.port = 1;
  EXPECT_FALSE(NET_AddressesEqualWithPort(&a, &b));
  // NET_SetAddressKind replaces the zeroed handle index, since 0 would be an ordinary index and
  // not the mark for none.
  EXPECT_EQ(a.handleIndex, NET_NoHandleIndex());
  EXPECT_TRUE(NET_IsLocalAddress(&a));
  NetAddress bot{};
  NET_SetAddressKind(&bot, NA_BOT);
  EXPECT_TRUE(NET_IsLocalAddress(&bot));
  NetAddress ip = Ip(1, 2, 3, 4, 0, 0, 0);
  EXPECT_FALSE(NET_IsLocalAddress(&ip));
}

TEST(NetAddressTest, IPv4TextsAndHelpers) {
  NetHostPort hp{};
  ASSERT_TRUE(NET_StringToIPv4Port("10.0.0.1:28960", &hp));
  EXPECT_EQ(hp.ip[0], 10);
  EXPECT_EQ(hp.ip[3], 1);
  // NetHostPort keeps the port in host order, so it compares with the plain number, unlike
  // NetAddress::port.
  EXPECT_EQ(hp.port, 28960);
  EXPECT_STREQ(NET_HostAndPortToString(&hp), "10.0.0.1:28960");
  // A text without a port gives port 0, and printing leaves a port of 0 out again, so both forms
  // survive the round trip.
  ASSERT_TRUE(NET_StringToIPv4Port("10.0.0.1", &hp));
  EXPECT_EQ(hp.port, 0);
  EXPECT_STREQ(NET_HostAndPortToString(&hp), "10.0.0.1");

  // The lowest byte is the first octet: 0x0100007F gives 0x7F, 0, 0, 1, which is 127.0.0.1.
  NET_IPv4FromInt(0x0100007Fu, &hp);
  EXPECT_TRUE(NET_IsLoopbackIPv4(&hp));
  // Sixteen characters hold the longest dotted address, fifteen characters, plus the terminator.
  char text[16];
  uint8_t bytes[4];
  NET_GetLoopbackIPv4(bytes);
  NET_IPv4BytesToString(bytes, text);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(NET_GetMaxFragmentPayload(), 1247);
  EXPECT_EQ(NET_DefaultLocalId(), 0);
  EXPECT_EQ(NET_IdentityLocalId(9), 9);
}

// Besides octets above 255, this covers texts that looser parsers accept, such as the three-part
// "1.2.3", and a number followed by letters.
TEST(NetAddressTest, InvalidDottedAddressesAreRefused) {
  for (const char* text : {"1.2.3.999", "300.1.1.1", "1.2.3", "1.2.3.4.5", "12abc"}) {
    NetAddress out{};
    out.kind = NA_BAD;
    EXPECT_FALSE(NET_ResolveHost(text, &out)) << text;
    EXPECT_EQ(out.kind, NA_BAD) << text;  // untouched, never aimed at 255.255.255.255
    // The output starts non-zero so that clearing it shows. The two functions differ on failure:
    // NET_ResolveHost leaves its output alone, while this one resets the address and port.
    NetHostPort hp{{1, 1, 1, 1}, 7};
    EXPECT_FALSE(NET_StringToIPv4Port(text, &hp)) << text;
    EXPECT_EQ(hp.port, 0) << text;
    EXPECT_EQ(hp.ip[0], 0) << text;
  }
}

TEST(NetAddressTest, ResolvesDottedAndNamedHosts) {
  NetAddress out{};
  ASSERT_TRUE(NET_ResolveHost("192.168.7.9", &out));
  EXPECT_EQ(out.kind, NA_IP);
  EXPECT_EQ(out.ip[0], 192);
  EXPECT_EQ(out.ip[3], 9);
  EXPECT_EQ(out.port, 0);
  // A resolved address carries no handle, so it compares by IP and port.
  EXPECT_FALSE(NET_HasHandleIndex(&out));
  ASSERT_TRUE(NET_ResolveHost("localhost", &out));
  EXPECT_EQ(out.ip[0], 127);
  EXPECT_FALSE(NET_ResolveHost("", &out));
  // The .invalid top-level domain is reserved and never resolves, so this does not depend on the
  // network the test runs in.
  EXPECT_FALSE(NET_ResolveHost("no-such-host.invalid", &out));
}

TEST(NetAddressTest, SocketAddressConversions) {
  NetAddress bcast{};
  bcast.kind = NA_BROADCAST;
  bcast.port = NET_PortFromHost(27015);
  PlatSocketAddress sa;
  NET_AddrToSockAddr(&bcast, &sa);
  EXPECT_EQ(sa.family, PLAT_AF_INET);
  // The port was stored in network order and comes out in host order here.
  EXPECT_EQ(sa.port, 27015);
  EXPECT_EQ(sa.bytes[0], 255);
  EXPECT_EQ(sa.bytes[3], 255);

  NetAddress ip = Ip(10, 1, 2, 3, 3074, 0, 1);
  NET_AddrToSockAddr(&ip, &sa);
  EXPECT_EQ(sa.port, 3074);
  EXPECT_EQ(sa.bytes[1], 1);

  // A loopback address has no socket form, which the family of 0 signals; the same sa then serves
  // as the input that must be ignored.
  NetAddress loop{};
  loop.kind = NA_LOOPBACK;
  NET_AddrToSockAddr(&loop, &sa);
  EXPECT_EQ(sa.family, 0);

  NetAddress back{};
  NET_SockAddrToAddr(&sa, &back);  // family 0: unchanged
  // The zero kind of the initial value is NA_BOT, so this confirms that nothing was written.
  EXPECT_EQ(back.kind, NA_BOT);
  uint8_t b[4] = {10, 9, 8, 7};
  sa = Plat_SocketAddressIPv4(b, 4000);
  NET_SockAddrToAddr(&sa, &back);
  EXPECT_EQ(back.kind, NA_IP);
  EXPECT_EQ(back.ip[0], 10);
  EXPECT_EQ(NET_PortToHost(back.port), 4000);
  EXPECT_FALSE(NET_HasHandleIndex(&back));
}

TEST(NetAddressTest, SocketErrorNames) {
  EXPECT_STREQ(NET_ErrorName(WSAEWOULDBLOCK), "WSAEWOULDBLOCK");
  EXPECT_STREQ(NET_ErrorName(WSAEHOSTUNREACH), "WSAEHOSTUNREACHABLE");
  EXPECT_STREQ(NET_ErrorName(10093), "WSANOTINITIALISED");
  EXPECT_STREQ(NET_ErrorName(WSANO_DATA), "WSANO_DATA");
  EXPECT_STREQ(NET_ErrorName(12345), "UNKNOWN ERROR");
  // Codes without an entry share one text, even a real Winsock code such as WSASYSCALLFAILURE.
  EXPECT_STREQ(NET_ErrorName(WSASYSCALLFAILURE), "UNKNOWN ERROR");
}

TEST(NetAddressTest, HexIdentifiers) {
  char buffer[32];
  Com_Hex64ToString(0x0123456789abcdefull, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "0123456789abcdef");
  // The two 32-bit halves change places, but the digits within each keep their order, so
  // "89abcdef" comes before "01234567".
  Com_Hex64ToStringLowFirst(0x0123456789abcdefull, buffer);
  EXPECT_STREQ(buffer, "89abcdef01234567");
  uint64_t value = 1;
  Com_Hex64FromString("0123456789abcdef", &value);
  EXPECT_EQ(value, 0x0123456789abcdefull);
  Com_Hex64FromString("", &value);
  EXPECT_EQ(value, 0u);
  uint32_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xffffffffu};
  // Ten words of eight hex digits make 80 characters, plus one for the terminator.
  char wide[81];
  Com_Hex320ToString(words, wide);
  // Words appear in array order and each is padded to eight digits, so the 9 becomes 00000009.
  EXPECT_EQ(std::string(wide), "00000001000000020000000300000004000000050000000600000007000000080000000" "9ffffffff");
  EXPECT_EQ(std::strlen(wide), 80u);
}

}  // namespace
