// The network layer: start, stop and start again, the free-port search, the bind address,
// start-up without discovery, and discovery against the test discovery server over loopback
// (host names given as dotted text, so nothing is looked up by the system resolver), and
// UPnP port collisions against the test gateway inside a network namespace of the test's own.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "discovery_server/discovery_server.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvNetImpl.h"
#include "platform/socket.h"
#include "platform/spawn.h"
#include "online_support.h"
#include "qvnat_lab.h"
#include "upnp_gateway/upnp_gateway.h"

namespace {

// The ports of this file: a block below the system's ephemeral range (32768 and up), picked at
// random once per process and held by a listening TCP socket on each of its ports until the
// process ends, so copies of this program running side by side (and the process tests, which
// claim their ports the same way) never share one; every UDP port of it was free when picked.
constexpr uint16_t kBlockSize = 300;
uint16_t PortBlock() {
  static const uint16_t first = [] {
    static std::vector<PlatSocket> claims;
    std::mt19937 pick{std::random_device{}()};
    const uint8_t any[4] = {0, 0, 0, 0};
    for (int attempt = 0; attempt < 200; ++attempt) {
      const uint16_t base = static_cast<uint16_t>(20000 + kBlockSize * (pick() % ((32000 - 20000) / kBlockSize)));
      bool free = true;
      for (uint16_t port = base; free && port < base + kBlockSize; ++port) {
        PlatSocketAddress a = Plat_SocketAddressIPv4(any, port);
        PlatSocket claim = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
        free = Plat_SocketBind(claim, &a) && Plat_SocketListen(claim, 1);
        if (free) {
          PlatSocket probe = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
          free = Plat_SocketBind(probe, &a);
          Plat_SocketClose(probe);
        }
        if (free) claims.push_back(claim);
        else Plat_SocketClose(claim);
      }
      if (free) return base;
      for (PlatSocket claim : claims) Plat_SocketClose(claim);
      claims.clear();
    }
    ADD_FAILURE() << "no free block of " << kBlockSize << " ports below the ephemeral range";
    return static_cast<uint16_t>(21400);
  }();
  return first;
}
// Each test's ports, as offsets into the block.
constexpr uint16_t kStartStop = 0, kNextFree = 20, kAllTaken = 40, kStore = 145, kBindAddr = 160, kNoLocal = 180,
                   kDiscovery = 200, kFallback = 220, kNoAnswer = 240, kOverride = 260, kNoNames = 280,
                   kUnanswered = 299;
uint16_t Port(uint16_t offset) { return static_cast<uint16_t>(PortBlock() + offset); }
std::string AnyAddress(uint16_t port) { return "0.0.0.0:" + std::to_string(port); }
std::string PortLine(uint16_t requested, uint16_t used) {
  return "Requested port " + std::to_string(requested) + ", using port " + std::to_string(used);
}

qvReference<qvSocket> Bound(const char* addr) {
  qvReference<qvSocket> s(new qvSocket());
  EXPECT_TRUE(s->create(false, false));
  EXPECT_EQ(s->bind(qvAddr(addr)), QV_NET_SUCCESS) << addr;
  return s;
}

int Count(const QvLogCapture& log, const std::string& text) {
  int n = 0;
  for (const QvLogLine& l : log.lines) {
    n += l.message == text;
  }
  return n;
}

class NetImplTest : public QvTest {
 protected:
  // No discovery, one local address, UPnP off: nothing leaves the machine.
  static qvNetStartParams Params(uint16_t port) {
    qvNetStartParams p;
    p.m_port = port;
    p.m_localAddresses.pushBack(qvInAddr("127.0.0.1"));
    p.m_UPnPConfig.disabled = true;
    return p;
  }
  static qvNetStartParams DiscoveryParams(uint16_t port, const std::vector<const char*>& hosts, uint16_t stunPort) {
    qvNetStartParams p = Params(port);
    p.m_enableDiscovery = true;
    p.m_hostNames.clear();
    for (const char* h : hosts) {
      p.m_hostNames.pushBack(qvString(h));
    }
    p.m_stunPort = stunPort;
    return p;
  }
  // Pumps server and network layer until the layer leaves status 1. Once `resolved` servers
  // are known, every round also moves the stopwatches on by 0.1 s, so unanswered requests
  // give up quickly; a live server answers within a round, well inside the 0.5 s resend.
  void Run(qvNetImpl* net, QzDiscoveryServer* server, uint32_t resolved) {
    for (int i = 0; i < 5000 && net->getStatus() == QV_NET_STATUS_PENDING; ++i) {
      if (server) {
        server->pump();
      }
      net->pump();
      if (net->getResolvedServers().getSize() >= resolved) {
        qvStopwatch::advanceAllForTest(0.1f);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(NetImplTest, StartStopAndStartAgain) {
  qvNetImpl net;
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
  EXPECT_EQ(net.getSocketRouter(), nullptr);
  EXPECT_TRUE(net.getLocalCommonAddr().isNull());
  for (int round = 0; round < 2; ++round) {
    QvLogCapture log;
    ASSERT_TRUE(net.start(Params(Port(kStartStop)))) << round;
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
    EXPECT_EQ(net.getStartParams().m_port, Port(kStartStop)) << "the stopped layer freed its port";
    ASSERT_NE(net.getSocketRouter(), nullptr);
    EXPECT_EQ(net.getSocketRouter()->getInitState(), QV_ROUTER_INITIALIZED);
    qvReference<qvCommonAddr> local = net.getLocalCommonAddr();
    ASSERT_TRUE(local.isValid());
    ASSERT_EQ(local->getLocalAddrs().getSize(), 1u);
    EXPECT_EQ(local->getLocalAddr(0), qvAddr(qvInAddr("127.0.0.1"), Port(kStartStop)));
    EXPECT_FALSE(local->getPublicAddr().isValid());
    EXPECT_EQ(local->getNATType(), QV_NAT_OPEN);
    EXPECT_TRUE(local->isLoopback());
    EXPECT_TRUE(log.has(PortLine(Port(kStartStop), Port(kStartStop))));

    // Starting twice is refused and changes nothing.
    EXPECT_FALSE(net.start(Params(static_cast<uint16_t>(Port(kStartStop) + 5))));
    EXPECT_TRUE(log.has("qvNet can only be started when in the uninitialized state. Call stop() to reset"));
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
    EXPECT_EQ(net.getStartParams().m_port, Port(kStartStop));

    net.stop();
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
    EXPECT_EQ(net.getSocketRouter(), nullptr);
    EXPECT_TRUE(net.getLocalCommonAddr().isNull());
    EXPECT_TRUE(net.getStartParams().m_localAddresses.isEmpty());
    EXPECT_TRUE(net.getStartParams().m_hostNames.isEmpty());
    EXPECT_FALSE(log.has("Game socket failed to close with an error"));
  }
  // The port is free again once stopped.
  qvReference<qvSocket> again = Bound(AnyAddress(Port(kStartStop)).c_str());
}

TEST_F(NetImplTest, TakenPortsMoveToTheNextFreeOne) {
  qvReference<qvSocket> a = Bound(AnyAddress(Port(kNextFree)).c_str());
  qvReference<qvSocket> b = Bound(AnyAddress(static_cast<uint16_t>(Port(kNextFree) + 1)).c_str());
  qvNetImpl net;
  QvLogCapture log;
  ASSERT_TRUE(net.start(Params(Port(kNextFree))));
  EXPECT_EQ(net.getStartParams().m_port, Port(kNextFree) + 2);
  EXPECT_TRUE(log.has(PortLine(Port(kNextFree), static_cast<uint16_t>(Port(kNextFree) + 2))));
  EXPECT_EQ(net.getLocalCommonAddr()->getLocalAddr(0).getPort(), Port(kNextFree) + 2);
  // A port in use is no close failure worth a warning.
  EXPECT_FALSE(log.has("Socket failed to close with an error"));
  EXPECT_FALSE(log.has("Socket bind failed, but subsequent close succeeded!"));
  net.stop();
}

TEST_F(NetImplTest, NoFreePortAmongTheHundred) {
  std::vector<qvReference<qvSocket>> taken;
  for (int i = 0; i < 100; ++i) {
    taken.push_back(Bound(AnyAddress(static_cast<uint16_t>(Port(kAllTaken) + i)).c_str()));
  }
  qvNetImpl net;
  qvAddr probe(qvInAddr::fromFamily(QV_AF_INET), Port(kAllTaken));
  EXPECT_FALSE(net.findFreePort(&probe));
  QvLogCapture log;
  EXPECT_FALSE(net.start(Params(Port(kAllTaken))));
  EXPECT_TRUE(log.has("Failed to find a free port"));
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_SOCKET_FAILED);
  taken.pop_back();  // the last of the hundred comes free
  qvAddr next(qvInAddr::fromFamily(QV_AF_INET), Port(kAllTaken));
  EXPECT_TRUE(net.findFreePort(&next));
  EXPECT_EQ(next.getPort(), Port(kAllTaken) + 99);
  net.stop();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
}

// Binding to a specific address, and the failures that must not read as started.
TEST_F(NetImplTest, BindAddressAndBindFailures) {
  struct Case {
    const char* name;
    std::vector<const char*> locals;
    bool bindAny;
    bool unusableSocket;
    bool started;
    int32_t status;
    std::vector<const char*> lines;
    const char* boundTo;
  };
  std::vector<Case> cases = {
      {"any address", {"127.0.0.1"}, true, false, true, QV_NET_STATUS_STARTED, {}, "0.0.0.0"},
      {"first of two", {"127.0.0.1", "127.0.0.2"}, false, false, true, QV_NET_STATUS_STARTED,
       {"When binding to a specific IP, entries in m_localAddresses other than the zeroth are ignored"}, "127.0.0.1"},
      {"no local address", {}, false, false, false, QV_NET_STATUS_NO_ADDRESS,
       {"When binding to a specific IP, m_localAddresses should not be empty", "Failed to configure bind address"},
       nullptr},
      {"socket that cannot bind", {"127.0.0.1"}, true, true, false, QV_NET_STATUS_SOCKET_FAILED, {"Failed to bind"},
       nullptr},
  };
  for (const Case& c : cases) {
    qvNetStartParams p = Params(Port(kBindAddr));
    p.m_localAddresses.clear();
    for (const char* l : c.locals) {
      p.m_localAddresses.pushBack(qvInAddr(l));
    }
    p.m_bindAnyAddr = c.bindAny;
    if (c.unusableSocket) {
      p.m_socket = new qvSocket();  // never created: it has no system socket to bind
    }
    qvNetImpl net;
    QvLogCapture log;
    EXPECT_EQ(net.start(p), c.started) << c.name;
    EXPECT_EQ(net.getStatus(), c.status) << c.name;
    for (const char* line : c.lines) {
      EXPECT_TRUE(log.has(line)) << c.name << ": " << line;
    }
    if (c.boundTo) {
      qvAddr bound;
      ASSERT_TRUE(net.getStartParams().m_socket->getLocalAddr(&bound)) << c.name;
      EXPECT_EQ(bound, qvAddr(qvInAddr(c.boundTo), Port(kBindAddr))) << c.name;
    } else {
      EXPECT_TRUE(net.getLocalCommonAddr().isNull() || net.getSocketRouter()->getInitState() != QV_ROUTER_INITIALIZED)
          << c.name;
    }
    // A failed start keeps its status until stop.
    EXPECT_FALSE(net.start(p)) << c.name;
    EXPECT_EQ(net.getStatus(), c.status) << c.name;
    net.stop();
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED) << c.name;
  }
}

TEST_F(NetImplTest, WithoutDiscoveryALocalAddressIsNeeded) {
  qvNetStartParams p = Params(Port(kNoLocal));
  p.m_localAddresses.clear();
  qvNetImpl net;
  QvLogCapture log;
  EXPECT_FALSE(net.start(p));
  EXPECT_TRUE(log.has("No local address specified when starting qvNet. See qvNetStartParams."));
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_NO_ADDRESS);
  EXPECT_NE(net.getStatus(), QV_NET_STATUS_STARTED);
  net.pump();  // nothing to do outside discovery
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_NO_ADDRESS);
  net.stop();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
  // The port is free again.
  qvReference<qvSocket> again = Bound(AnyAddress(Port(kNoLocal)).c_str());
}

TEST_F(NetImplTest, StoreOperationsNeedAStartedLayer) {
  qvNetImpl net;
  QvLogCapture log;
  EXPECT_FALSE(net.receiveAll());
  EXPECT_TRUE(log.has("Failed to receive data for all connections in the connection store"));
  EXPECT_FALSE(net.sendAll());
  EXPECT_TRUE(log.has("Failed to flush all connections in the connection store"));
}

// Stop shuts the connection store down in order: a connection from a peer process gets
// its shutdown exchange while the peer answers; with the peer gone, stop gives up after a
// second instead of waiting for the store's own five.
TEST_F(NetImplTest, StopShutsTheConnectionStoreDown) {
  const std::string peer = std::string(QZ_BINARY_DIR) + "/bin/qz_connection_peer";
  ASSERT_TRUE(std::filesystem::exists(peer)) << peer;
  const char* idHex = "6bc0ffee0a0b0c0d";
  const char* keyHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  uint8_t id[QV_SECURITY_ID_SIZE];
  uint8_t key[QV_SECURITY_KEY_SIZE];
  for (size_t i = 0; i < sizeof(id); ++i) {
    id[i] = static_cast<uint8_t>(std::stoi(std::string(idHex + 2 * i, 2), nullptr, 16));
  }
  for (size_t i = 0; i < sizeof(key); ++i) {
    key[i] = static_cast<uint8_t>(std::stoi(std::string(keyHex + 2 * i, 2), nullptr, 16));
  }
  struct Case {
    const char* name;
    bool peerGone;
  };
  const Case cases[] = {{"peer answers", false}, {"peer gone", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvNetImpl net;
    ASSERT_TRUE(net.start(Params(Port(kStore))));
    uint16_t port = net.getStartParams().m_port;
    ASSERT_TRUE(net.getSocketRouter()->getKeyMap()->registerKey(qvSecurityID(id), qvSecurityKey(key)));
    QvLabChild sender({peer, "--listen", "127.0.0.1:0", "--connect", "127.0.0.1:" + std::to_string(port), "--id",
                       idHex, "--key", keyHex, "--reliable", "5", "--unreliable", "0", "--seconds", "30"});
    ASSERT_NE(sender.child, nullptr);
    // The store accepts the connection while this side pumps it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool established = false;
    auto settled = until;
    while (std::chrono::steady_clock::now() < until) {
      net.receiveAll();
      net.sendAll();
      Plat_ReadChildOutput(sender.child, 1, sender.out.data(), sender.out.size());
      if (!established && sender.text().find("ESTABLISHED") != std::string::npos) {
        established = true;
        settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      }
      if (established && std::chrono::steady_clock::now() > settled) {
        break;
      }
    }
    ASSERT_TRUE(established) << sender.text();
    if (c.peerGone) {
      Plat_ReleaseChild(sender.child);  // kills it
      sender.child = nullptr;
    }
    auto before = std::chrono::steady_clock::now();
    net.stop();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
    if (c.peerGone) {
      EXPECT_GE(seconds, 1.0);
      EXPECT_LT(seconds, 4.0);
    } else {
      EXPECT_EQ(sender.wait(20000), 0) << sender.text();
      EXPECT_NE(sender.text().find("CLOSED sent reliable 5 unreliable 0 all acknowledged"), std::string::npos)
          << sender.text();
    }
  }
}

TEST_F(NetImplTest, DiscoveryFindsPublicAddressAndNatType) {
  QzDiscoveryServer server;
  ASSERT_TRUE(server.start(qvAddr("127.0.0.1:0"), qvAddr("127.0.0.2:0")));
  uint16_t stun = server.primary().getPort();
  // The same server twice and a name that gives no address.
  qvNetImpl net;
  QvLogCapture log;
  ASSERT_TRUE(net.start(DiscoveryParams(Port(kDiscovery), {"127.0.0.1", "127.0.0.1", "1.2.3"}, stun)));
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_PENDING);
  Run(&net, &server, 1);
  ASSERT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
  uint16_t port = net.getStartParams().m_port;
  EXPECT_EQ(port, Port(kDiscovery));
  qvReference<qvCommonAddr> local = net.getLocalCommonAddr();
  ASSERT_TRUE(local.isValid());
  EXPECT_EQ(local->getPublicAddr(), qvAddr(qvInAddr("127.0.0.1"), port));
  EXPECT_EQ(local->getNATType(), QV_NAT_OPEN);
  ASSERT_EQ(local->getLocalAddrs().getSize(), 1u);
  EXPECT_EQ(local->getLocalAddr(0), qvAddr(qvInAddr("127.0.0.1"), port));
  EXPECT_EQ(net.getSocketRouter()->getInitState(), QV_ROUTER_INITIALIZED);
  ASSERT_EQ(net.getResolvedServers().getSize(), 1u);
  EXPECT_EQ(net.getResolvedServers()[0], server.primary());
  EXPECT_EQ(Count(log, "Adding IP 127.0.0.1 for Host: 127.0.0.1 "), 1);
  EXPECT_EQ(Count(log, "Duplicate IP 127.0.0.1 for Host: 127.0.0.1 ignored"), 1);
  EXPECT_EQ(Count(log, "No IP found for Host: 1.2.3 "), 1);
  EXPECT_GT(server.requestsSeen(), 0);
  // Started: further pumps leave everything as it is.
  net.pump();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
  net.stop();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
  EXPECT_TRUE(net.getResolvedServers().isEmpty());
  server.stop();
}

TEST_F(NetImplTest, DiscoveryFallsBackToTheNextServer) {
  QzDiscoveryServer server;
  ASSERT_TRUE(server.start(qvAddr("127.0.0.1:0"), qvAddr("127.0.0.2:0")));
  uint16_t stun = server.primary().getPort();
  qvNetImpl net;
  QvLogCapture log;
  // Nothing listens at 127.0.0.3.
  ASSERT_TRUE(net.start(DiscoveryParams(Port(kFallback), {"127.0.0.3", "127.0.0.1"}, stun)));
  Run(&net, &server, 2);
  ASSERT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
  EXPECT_EQ(Count(log, "Trying next IP address for IP and NAT discovery."), 1);
  EXPECT_EQ(net.getLocalCommonAddr()->getPublicAddr(), qvAddr(qvInAddr("127.0.0.1"), net.getStartParams().m_port));
  EXPECT_EQ(net.getLocalCommonAddr()->getNATType(), QV_NAT_OPEN);
  // The resolved list keeps its order; the router got it with the answering server first.
  ASSERT_EQ(net.getResolvedServers().getSize(), 2u);
  EXPECT_EQ(net.getResolvedServers()[0], qvAddr(qvInAddr("127.0.0.3"), stun));
  net.stop();
  server.stop();
}

TEST_F(NetImplTest, DiscoveryFailures) {
  struct Case {
    const char* name;
    std::vector<const char*> hosts;
    uint32_t resolved;
    std::vector<const char*> lines;
  };
  std::vector<Case> cases = {
      {"no server answers", {"127.0.0.3", "127.0.0.4"}, 2,
       {"Trying next IP address for IP and NAT discovery.", "Failed to do IP and NAT discovery using 127.0.0.3",
        "Failed to do IP and NAT discovery using 127.0.0.4"}},
      {"no name gives an address", {"1.2.3", "999.1.1.1"}, 1000,
       {"No IP found for Host: 1.2.3 ", "Failed to lookup address 1.2.3", "Failed to lookup address 999.1.1.1"}},
  };
  uint16_t port = Port(kNoAnswer);
  for (const Case& c : cases) {
    qvNetImpl net;
    QvLogCapture log;
    ASSERT_TRUE(net.start(DiscoveryParams(port++, c.hosts, Port(kUnanswered)))) << c.name;
    Run(&net, nullptr, c.resolved);
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_DISCOVERY_FAILED) << c.name;
    for (const char* line : c.lines) {
      EXPECT_TRUE(log.has(line)) << c.name << ": " << line;
    }
    EXPECT_EQ(net.getSocketRouter()->getInitState(), QV_ROUTER_UNINITIALIZED) << c.name;
    // A negative status stays until stop.
    net.pump();
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_DISCOVERY_FAILED) << c.name;
    net.stop();
    EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED) << c.name;
  }
}

TEST_F(NetImplTest, GivenPublicAddressSkipsDiscovery) {
  QzDiscoveryServer server;
  ASSERT_TRUE(server.start(qvAddr("127.0.0.1:0"), qvAddr("127.0.0.2:0")));
  qvNetStartParams p = DiscoveryParams(Port(kOverride), {"127.0.0.1"}, server.primary().getPort());
  p.m_publicAddress = qvAddr("10.250.77.1:3074");
  p.m_natType = QV_NAT_MODERATE;
  // UPnP on, but with no local address it cannot start: start goes on without it.
  p.m_localAddresses.clear();
  p.m_UPnPConfig.disabled = false;
  qvNetImpl net;
  QvLogCapture log;
  ASSERT_TRUE(net.start(p));
  EXPECT_TRUE(log.has("UPnP module failed to start."));
  Run(&net, &server, 1);
  ASSERT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
  EXPECT_TRUE(log.has("Public IP overriding specified. Disabling STUN. Public address: 10.250.77.1:3074."));
  EXPECT_FALSE(log.has("UPnP mapping confirmed."));
  EXPECT_EQ(server.requestsSeen(), 0);
  qvReference<qvCommonAddr> local = net.getLocalCommonAddr();
  ASSERT_TRUE(local.isValid());
  EXPECT_EQ(local->getPublicAddr(), qvAddr("10.250.77.1:3074"));
  EXPECT_EQ(local->getNATType(), QV_NAT_MODERATE);
  EXPECT_EQ(local->getLocalAddrs().getSize(), 0u);
  net.stop();
  server.stop();
}

TEST_F(NetImplTest, DiscoveryNeedsAHostName) {
  qvNetStartParams p = DiscoveryParams(Port(kNoNames), {}, Port(kUnanswered));
  qvNetImpl net;
  QvLogCapture log;
  EXPECT_FALSE(net.start(p));
  EXPECT_TRUE(log.has("Failed to start DNS lookup task."));
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_LOOKUP_FAILED);
  net.pump();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_LOOKUP_FAILED);
  net.stop();
  EXPECT_EQ(net.getStatus(), QV_NET_STATUS_UNINITIALIZED);
}

TEST_F(NetImplTest, DefaultParameters) {
  qvNetStartParams p;
  EXPECT_FALSE(p.m_enableDiscovery);
  EXPECT_EQ(p.m_port, 3074);
  EXPECT_EQ(p.m_stunPort, 3074);
  EXPECT_TRUE(p.m_socket.isNull());
  EXPECT_EQ(p.m_hostNames.getSize(), 4u);
  for (uint32_t i = 0; i < p.m_hostNames.getSize(); ++i) {
    std::string name = p.m_hostNames[i].getBuffer();
    EXPECT_EQ(name.substr(name.size() - 8), ".invalid") << name;
  }
  EXPECT_TRUE(p.m_localAddresses.isEmpty());
  EXPECT_FALSE(p.m_publicAddress.isValid());
  EXPECT_EQ(p.m_natType, QV_NAT_UNKNOWN);
  EXPECT_FLOAT_EQ(p.m_getHostByNameConfig.m_timeout, 10.0f);
  EXPECT_TRUE(p.m_bindAnyAddr);
  EXPECT_EQ(p.m_lookupStackSize, 0);
}

TEST_F(NetImplTest, OneInstanceForTheProcess) {
  qvNetImpl* net = qvGetNetImplInstance();
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(qvGetNetImplInstance(), net);
  EXPECT_EQ(net->getStatus(), QV_NET_STATUS_UNINITIALIZED);
}

// ---- UPnP collisions: inside a namespace that holds only its loopback device, with the
// address 10.250.9.2 and a multicast route on it, so SSDP searches reach the gateway in the
// same process and nothing leaves the namespace.

constexpr const char* kChildVariable = "QV_NETIMPL_UPNP_CHILD";
constexpr const char* kHostAddr = "10.250.9.2";

// The gateway answers on a thread of its own: the network layer's stop waits for UPnP
// without pumping anything else.
class GatewayThread {
 public:
  ~GatewayThread() { finish(); }
  bool start(const std::string& externalIp, const std::map<int, std::string>& taken) {
    QzUPnPGatewayOptions options;
    options.httpAddr = kHostAddr;
    options.ssdp = true;
    options.externalIp = externalIp;
    m_gateway.mappings = taken;
    if (!m_gateway.start(options)) {
      return false;
    }
    m_thread = std::thread([this] {
      while (!m_stop) {
        if (m_gateway.pump() == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
    return true;
  }
  // Stops the thread; the gateway's records may be read after this.
  const QzUPnPGateway& finish() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
    m_gateway.stop();
    return m_gateway;
  }

 private:
  QzUPnPGateway m_gateway;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

qvNetStartParams UPnPParams() {
  qvNetStartParams p;
  p.m_enableDiscovery = true;
  p.m_localAddresses.pushBack(qvInAddr(kHostAddr));
  p.m_UPnPConfig.gatewayAddr = qvInAddr(kHostAddr);
  p.m_UPnPConfig.discoveryTimeout = 2.0f;
  p.m_hostNames.clear();
  p.m_hostNames.pushBack(qvString(kHostAddr));
  return p;
}

void PumpWhilePending(qvNetImpl* net, QzDiscoveryServer* server) {
  for (int i = 0; i < 60000 && net->getStatus() == QV_NET_STATUS_PENDING; ++i) {
    if (server) {
      server->pump();
    }
    net->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<int> CollisionPorts(const QvLogCapture& log) {
  const std::string prefix = "UPnP Mapping collision found. New port Selected: ";
  std::vector<int> ports;
  for (const QvLogLine& l : log.lines) {
    if (l.message.rfind(prefix, 0) == 0) {
      ports.push_back(atoi(l.message.c_str() + prefix.size()));
    }
  }
  return ports;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list) {
    if (s == item) {
      return true;
    }
  }
  return false;
}

// Runs in the namespace only (started by the test below); skipped anywhere else.
TEST(NetImplUPnPTest, InsideTheNamespace) {
  if (!getenv(kChildVariable)) {
    GTEST_SKIP() << "runs inside the namespace that UPnPCollisionsRestartOnOtherPorts makes";
  }
  QvTest_StartLibrary();
  {
    // Another host holds port 3074: one restart on a random port, which gets mapped, and
    // the stop removes that mapping again.
    GatewayThread gateway;
    ASSERT_TRUE(gateway.start(kHostAddr, {{3074, "10.250.9.9"}}));
    QzDiscoveryServer server;
    ASSERT_TRUE(server.start(qvAddr("10.250.9.2:0"), qvAddr("127.0.0.1:0")));
    qvNetStartParams p = UPnPParams();
    p.m_stunPort = server.primary().getPort();
    qvNetImpl net;
    QvLogCapture log;
    ASSERT_TRUE(net.start(p));
    PumpWhilePending(&net, &server);
    ASSERT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
    std::vector<int> ports = CollisionPorts(log);
    ASSERT_GE(ports.size(), 1u);
    uint16_t port = net.getStartParams().m_port;
    EXPECT_EQ(port, ports.back());
    EXPECT_NE(port, 3074);
    EXPECT_GE(port, 3074);
    EXPECT_LE(port, 6073);
    EXPECT_EQ(net.getCollisionCount(), ports.size());
    EXPECT_EQ(net.getLocalCommonAddr()->getPublicAddr(), qvAddr(qvInAddr(kHostAddr), port));
    EXPECT_TRUE(log.has("UPnP mapping confirmed."));
    net.stop();
    // The collision count survives stop.
    EXPECT_EQ(net.getCollisionCount(), ports.size());
    server.stop();
    const QzUPnPGateway& g = gateway.finish();
    std::string mapped = "MAPPED " + std::to_string(port) + " " + kHostAddr;
    EXPECT_TRUE(Has(g.events, mapped)) << mapped;
    EXPECT_TRUE(Has(g.events, "UNMAPPED " + std::to_string(port)));
  }
  {
    // Every port is taken: twenty restarts on random ports, then UPnP gives up mapping and
    // the layer starts on 3074 with UPnP only reading the external address.
    std::map<int, std::string> taken;
    for (int port = 3074; port <= 6073; ++port) {
      taken[port] = "10.250.9.9";
    }
    GatewayThread gateway;
    ASSERT_TRUE(gateway.start("10.250.1.50", taken));
    qvNetStartParams p = UPnPParams();
    p.m_port = 3074;
    p.m_publicAddress = qvAddr("10.250.1.50:3074");
    qvNetImpl net;
    QvLogCapture log;
    ASSERT_TRUE(net.start(p));
    PumpWhilePending(&net, nullptr);
    ASSERT_EQ(net.getStatus(), QV_NET_STATUS_STARTED);
    std::vector<int> ports = CollisionPorts(log);
    ASSERT_EQ(ports.size(), QV_NET_MAX_UPNP_COLLISIONS);
    for (int port : ports) {
      EXPECT_GE(port, 3074);
      EXPECT_LE(port, 6073);
    }
    EXPECT_EQ(net.getCollisionCount(), QV_NET_MAX_UPNP_COLLISIONS + 1);
    const QvLogLine* giveUp = log.find("UPnP stopping after 21 port collisions. ");
    ASSERT_NE(giveUp, nullptr);
    EXPECT_EQ(giveUp->level, QV_LOG_LEVEL_WARNING);
    EXPECT_EQ(net.getStartParams().m_port, 3074);
    EXPECT_EQ(net.getStartParams().m_UPnPConfig.runMode, 1u);
    EXPECT_TRUE(log.has("UPnP mapping confirmed."));
    EXPECT_EQ(net.getLocalCommonAddr()->getPublicAddr(), qvAddr("10.250.1.50:3074"));
    net.stop();
    const QzUPnPGateway& g = gateway.finish();
    for (const std::string& e : g.events) {
      EXPECT_NE(e.rfind("MAPPED ", 0), 0u) << "nothing was mapped: " << e;
    }
  }
}

TEST(NetImplUPnPTest, UPnPCollisionsRestartOnOtherPorts) {
  if (getenv(kChildVariable)) {
    GTEST_SKIP() << "already inside the namespace";
  }
  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(self.empty()) << ec.message();
  QvNatLab lab;
  if (!lab.unavailable().empty() || !lab.addNamespace("u")) {
    GTEST_SKIP() << "network namespaces cannot be made here (this needs root and the ip tool): "
                 << lab.unavailable() << lab.error();
  }
  std::string ns = lab.ns("u");
  ASSERT_TRUE(lab.ip({"-n", ns, "link", "set", "lo", "multicast", "on"})) << lab.error();
  ASSERT_TRUE(lab.ip({"-n", ns, "addr", "add", std::string(kHostAddr) + "/24", "dev", "lo"})) << lab.error();
  ASSERT_TRUE(lab.ip({"-n", ns, "route", "add", "239.0.0.0/8", "dev", "lo", "src", kHostAddr})) << lab.error();
  // Joins the SSDP group on lo; without its local route the searches go out as multicast
  // from 10.250.9.2 and come back to the gateway's socket.
  ASSERT_TRUE(lab.ip({"-n", ns, "addr", "add", "239.255.255.250/32", "dev", "lo", "autojoin"})) << lab.error();
  ASSERT_TRUE(lab.ip({"-n", ns, "route", "del", "local", "239.255.255.250", "dev", "lo", "table", "local"}))
      << lab.error();
  QvLabChild child(lab.in("u", {"env", std::string(kChildVariable) + "=1", self,
                                "--gtest_filter=NetImplUPnPTest.InsideTheNamespace"}));
  int32_t code = child.wait(240000);
  EXPECT_EQ(code, 0) << child.text();
  EXPECT_NE(child.text().find("[  PASSED  ] 1 test."), std::string::npos) << child.text();
  EXPECT_EQ(child.text().find("SKIPPED"), std::string::npos) << child.text();
}

}  // namespace
