// The plain UDP socket: opening and binding, the query socket, the net dvars and the local
// address.
#include <gtest/gtest.h>

#include <string>

#include "common/main_thread_env.h"
#include "core/dvar.h"
#include "net/net_address.h"
#include "net/net_udp.h"
#include "net_udp_peer/net_test_fixture.h"

namespace {

class NetUdpTest : public NetSocketFixture {
 protected:
  template <class F>
  static std::string Output(F&& body) {
    // gtest allows one stdout capture at a time, so the body must not start another.
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(NetUdpTest, OpensNonBlockingSocketsAndReportsBindFailures) {
  PlatSocket s = PLAT_INVALID_SOCKET;
  std::string out = Output([&] { s = UDP_OpenSocket("127.0.0.1", -1, PLAT_SOCKET_UDP); });
  EXPECT_EQ(out, "Opening IP socket: 127.0.0.1:-1\n");
  ASSERT_NE(s, PLAT_INVALID_SOCKET);
  uint8_t byte;
  PlatSocketAddress from;
  EXPECT_LT(Plat_SocketReceiveFrom(s, &byte, 1, &from), 0);  // does not block
  // The error must be read straight after the failed call, before another socket call can replace
  // it.
  EXPECT_EQ(Plat_SocketLastError(), WSAEWOULDBLOCK);
  Plat_SocketClose(s);

  out = Output([&] { s = UDP_OpenSocket(nullptr, -1, PLAT_SOCKET_UDP); });
  EXPECT_EQ(out, "Opening IP socket: localhost:-1\n");
  ASSERT_NE(s, PLAT_INVALID_SOCKET);
  Plat_SocketClose(s);

  // The peer's port is taken.
  out = Output([&] { s = UDP_OpenSocket("127.0.0.1", peer.port, PLAT_SOCKET_UDP); });
  EXPECT_EQ(s, PLAT_INVALID_SOCKET);
  EXPECT_NE(out.find("WARNING: UDP_OpenSocket: bind: WSAEADDRINUSE\n"), std::string::npos) << out;
}

TEST_F(NetUdpTest, QuerySocketThatCannotOpenIsFatal) {
  // The fixture's query socket is closed first, so the open below really tries to bind, and the
  // peer already holds that port.
  NET_CloseQuerySocket();
  Dvar_SetStringByName("query_port", std::to_string(peer.port).c_str());
  std::string message = QzTest_FatalMessage([] { NET_OpenQuerySocket(); });
  EXPECT_EQ(message, "Unable to open query socket 127.0.0.1 : " + std::to_string(peer.port));
  // The failed open must leave no half-made handle behind.
  EXPECT_EQ(NET_GetQuerySocket(), PLAT_INVALID_SOCKET);
}

TEST_F(NetUdpTest, NetDvarsAndTheirFlags) {
  NET_RegisterDvars();
  struct Case {
    const char* name;
    uint32_t flags;
  };
  const Case cases[] = {
      {"net_noudp", DVAR_ARCHIVE | DVAR_LATCH},
      {"net_socksEnabled", DVAR_ARCHIVE | DVAR_LATCH},
      {"net_socksServer", DVAR_ARCHIVE | DVAR_LATCH},
      {"net_socksPort", DVAR_ARCHIVE | DVAR_LATCH},
      {"net_socksUsername", DVAR_ARCHIVE | DVAR_LATCH},
      {"net_socksPassword", DVAR_LATCH},  // never saved to the configuration file
      {"net_port", DVAR_CONFIG | DVAR_WRITEPROTECTED},
  };
  for (const Case& c : cases) {
    const Dvar* d = Dvar_Find(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    // DVAR_EXTERNAL is masked out, so the comparison holds whether or not a dvar carries it; every
    // other flag must match exactly.
    EXPECT_EQ(d->flags & ~DVAR_EXTERNAL, c.flags) << c.name;
  }
  EXPECT_EQ(Dvar_Find("net_port")->current.integer, 3075);
  EXPECT_EQ(Dvar_Find("net_socksPort")->current.integer, 1080);

  // The result tells whether a setting was modified since the previous call, and the call uses the
  // mark up: after one Dvar_SetModified it is true once, then false again.
  EXPECT_FALSE(NET_RegisterDvars());
  Dvar_SetModified(Dvar_Find("net_socksPort"));
  EXPECT_TRUE(NET_RegisterDvars());
  EXPECT_FALSE(NET_RegisterDvars());
}

TEST_F(NetUdpTest, ConfigClosesAndReopensThePlainSocket) {
  // Each call states whether the plain socket should be open. Repeating the same state must
  // neither close the socket nor count as an error.
  NET_Config(false);
  EXPECT_EQ(NET_GetQuerySocket(), PLAT_INVALID_SOCKET);
  NET_Config(true);
  EXPECT_NE(NET_GetQuerySocket(), PLAT_INVALID_SOCKET);
  NET_Config(true);  // unchanged: stays open
  EXPECT_NE(NET_GetQuerySocket(), PLAT_INVALID_SOCKET);
}

TEST_F(NetUdpTest, LocalAddressFromNetIp) {
  Dvar_SetStringByName("net_ip", "10.1.2.3");
  NET_GetLocalAddress();
  EXPECT_STREQ(Dvar_GetStringByName("net_ip"), "10.1.2.3");
  EXPECT_EQ(NET_GetLocalIPv4(), 0x0302010Au);

  // The loopback address is never the local address: the first of the host's addresses
  // replaces it, or with none the setting returns to its default.
  Dvar_SetStringByName("net_ip", "127.0.0.1");
  std::string out = Output([] { NET_GetLocalAddress(); });
  EXPECT_NE(out.find("Hostname: "), std::string::npos) << out;
  // The outcome depends on the machine running the test, so both branches are valid: a host with
  // addresses takes its first, one without falls back to "localhost" and 0.
  if (NET_GetLocalAddressCount() > 0) {
    NetHostPort first;
    NET_IPv4FromInt(NET_GetLocalAddressByIndex(0), &first);
    EXPECT_STREQ(Dvar_GetStringByName("net_ip"), NET_HostAndPortToString(&first));
    EXPECT_EQ(NET_GetLocalIPv4(), NET_GetLocalAddressByIndex(0));
  } else {
    EXPECT_STREQ(Dvar_GetStringByName("net_ip"), "localhost");
    EXPECT_EQ(NET_GetLocalIPv4(), 0u);
  }
  // An index outside the list gives 0, so callers may probe without checking the count first.
  EXPECT_EQ(NET_GetLocalAddressByIndex(-1), 0u);
  EXPECT_EQ(NET_GetLocalAddressByIndex(16), 0u);
}

}  // namespace
