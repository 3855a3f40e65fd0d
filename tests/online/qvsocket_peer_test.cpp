// The secure transport between processes over real UDP: this process's router against the
// test peer on loopback, and two test peers in network namespaces joined by a veth pair.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "platform/spawn.h"
#include "qvsocket_support.h"

namespace {

// Runs the peer program as a child process and judges it by its exit code and printed text. One
// test connects a router in this process to it over loopback; the other starts two peers, each in
// its own network namespace, and only watches them. Child carries both the peers and the ip
// commands that build the namespaces. A listening peer must report READY before anything connects
// to it, and the namespace test skips where the system does not allow the setup.
const char* kIdHex = "a1b2c3d4e5f60718";
const char* kKeyHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string PeerPath() { return std::string(QZ_BINARY_DIR) + "/bin/qz_online_peer"; }

// Reads two hex digits per byte, so "a1" becomes 161. The text must hold at least twice
// QV_SECURITY_ID_SIZE digits.
qvSecurityID IdFromHex() {
  uint8_t b[QV_SECURITY_ID_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) {
    b[i] = static_cast<uint8_t>(std::stoi(std::string(kIdHex + 2 * i, 2), nullptr, 16));
  }
  return qvSecurityID(b);
}

qvSecurityKey KeyFromHex() {
  uint8_t b[QV_SECURITY_KEY_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_KEY_SIZE; ++i) {
    b[i] = static_cast<uint8_t>(std::stoi(std::string(kKeyHex + 2 * i, 2), nullptr, 16));
  }
  return qvSecurityKey(b);
}

// A started child process with everything it printed so far.
struct Child {
  explicit Child(const std::vector<std::string>& args) : out(65536, 0) {
    // argv borrows the characters of args, so its entries are good only while args lives; the
    // spawn below is their one use.
    for (const std::string& a : args) {
      argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    child = Plat_SpawnChild(argv.data(), nullptr);
  }
  ~Child() {
    if (child) {
      Plat_ReleaseChild(child);
    }
  }
  // Stops at the first zero byte; the zeroed buffer makes this an empty string before anything is
  // read.
  std::string text() const { return std::string(out.data()); }
  // Reads until the output holds "READY <port>" and its line end; 0 when it does not in time.
  uint16_t waitReady() {
    for (int i = 0; child && i < 100; ++i) {
      Plat_ReadChildOutput(child, 100, out.data(), out.size());
      std::string t = text();
      size_t at = t.find("READY ");
      // The line end must have arrived too, or a partial read such as "READY 30" would pass for
      // the whole of "READY 3074".
      if (at != std::string::npos && t.find('\n', at) != std::string::npos) {
        return static_cast<uint16_t>(std::stoi(t.substr(at + 6)));
      }
    }
    return 0;
  }
  // Waits for the end; the exit code, or -1000 when it did not end in time.
  int32_t wait(uint32_t ms) {
    int32_t code = -1000;
    // A child that never started skips the wait and also yields -1000.
    bool ended = child && Plat_WaitChild(child, ms, out.data(), out.size(), &code);
    return ended ? code : -1000;
  }
  std::vector<const char*> argv;
  std::vector<char> out;
  PlatChild* child = nullptr;
};

class PeerTest : public QvTest {};

TEST_F(PeerTest, RouterTalksToAPeerProcessOverLoopbackUdp) {
  ASSERT_TRUE(std::filesystem::exists(PeerPath())) << PeerPath();
  // Port 0 lets the system choose, and the READY line tells which port it was. The echo count of 4
  // matches the four payload lengths sent below.
  Child peer({PeerPath(), "--listen", "127.0.0.1:0", "--id", kIdHex, "--key", kKeyHex, "--echo", "4", "--seconds",
              "20"});
  ASSERT_NE(peer.child, nullptr);
  uint16_t port = peer.waitReady();
  ASSERT_NE(port, 0) << peer.text();

  qvReference<qvSocket> socket(new qvSocket());
  ASSERT_TRUE(socket->create(false, false));
  ASSERT_EQ(socket->bind(qvAddr("127.0.0.1:0")), QV_NET_SUCCESS);
  qvAddr bound;
  ASSERT_TRUE(socket->getLocalAddr(&bound));
  // Only the port the system picked is kept from the socket's answer; the host is set back to
  // loopback.
  bound.set(qvInAddr("127.0.0.1"), bound.getPort());
  qvSocketRouter router;
  qvSocketRouterConfig config;
  config.receiveTimeout = 1.0f;
  ASSERT_TRUE(router.init(socket.get(), QvTest_LocalCommonAddr(bound), config));
  // The id and key must equal those on the peer's command line, or the handshake cannot complete.
  ASSERT_TRUE(router.getKeyMap()->registerKey(IdFromHex(), KeyFromHex()));
  qvAddr peerAddr(qvInAddr("127.0.0.1"), port);
  qvReference<qvAddrHandle> h;
  ASSERT_TRUE(router.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(peerAddr)), IdFromHex(), &h));
  ASSERT_TRUE(router.connect(h));
  EXPECT_EQ(router.getStatus(h), QV_SOCKET_PENDING);

  // Each round pumps the router, offers up to 16 datagrams to done, then calls it once more with
  // an empty vector and a null handle. That last call lets a condition on status alone end the
  // wait, so every predicate must cope with it. The 5 ms sleeps make 2000 rounds last at least 10
  // s.
  auto pumpUntil = [&](auto done, int maxRounds) {
    std::vector<uint8_t> buffer(2048);
    for (int i = 0; i < maxRounds; ++i) {
      router.pump();
      for (int k = 0; k < 16; ++k) {
        qvReference<qvAddrHandle> from;
        int32_t n = router.receiveFrom(&from, buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (n <= 0) {
          break;
        }
        if (done(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), from)) {
          return true;
        }
      }
      if (done(std::vector<uint8_t>(), qvReference<qvAddrHandle>())) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  ASSERT_TRUE(pumpUntil([&](const std::vector<uint8_t>&, const qvReference<qvAddrHandle>&) {
    return router.getStatus(h) == QV_SOCKET_CONNECTED;
  }, 2000)) << peer.text();

  // Up to the largest game datagram: 1262 bytes behind the UInt16, 1280 on the wire.
  for (uint32_t length : {0u, 9u, 700u, 1262u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> payload = QvTest_Payload(length, static_cast<uint8_t>(length));
    int32_t sent = router.sendTo(h, payload.data(), static_cast<uint32_t>(payload.size()));
    // The wire size is 16 bytes plus the length rounded up to 16: 0 gives 16, 9 gives 32, 700
    // gives 720 and 1262 gives 1280.
    EXPECT_EQ(sent, static_cast<int32_t>(16 + ((length + 15) & ~15u)));
    bool echoed = pumpUntil([&](const std::vector<uint8_t>& got, const qvReference<qvAddrHandle>& from) {
      // The empty check rejects the call made without a datagram. A payload of length 0 still
      // passes, since its two length bytes are there.
      return !got.empty() && got == payload && from.get() == h.get();
    }, 2000);
    EXPECT_TRUE(echoed);
  }
  // Waiting for the exit first means the text searched next is the peer's full output.
  EXPECT_EQ(peer.wait(10000), 0) << peer.text();
  EXPECT_NE(peer.text().find("GOT 1262 SENT 1280"), std::string::npos) << peer.text();
  // The peer is gone: silence past the receive time-out loses the handle.
  EXPECT_TRUE(pumpUntil([&](const std::vector<uint8_t>&, const qvReference<qvAddrHandle>&) {
    return router.getStatus(h) == QV_SOCKET_LOST;
  }, 1000));
  EXPECT_EQ(router.getAssociationCount(), 0u);
  router.quit();
}

std::string IpTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/bin/ip", "/usr/bin/ip"}) {
    if (std::filesystem::exists(p)) {
      return p;
    }
  }
  return "";
}

// Returns -1 when ip did not start and -1000 when it did not end within 10 s, so callers can treat
// anything but 0 as failure. The output is left untouched in the first case.
int32_t RunIp(const std::string& ip, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> all = {ip};
  all.insert(all.end(), args.begin(), args.end());
  Child c(all);
  if (!c.child) {
    return -1;
  }
  int32_t code = c.wait(10000);
  *output = c.text();
  return code;
}

// Two namespaces made by the test and joined by a veth pair; removed again at the end.
struct Namespaces {
  std::string ip, a, b;
  bool made = false;
  // Runs on skips and failed asserts as well, since both return from the test. Children declared
  // after this object are released before the namespaces are deleted.
  ~Namespaces() {
    std::string ignored;
    if (!a.empty()) {
      RunIp(ip, {"netns", "del", a}, &ignored);
    }
    if (!b.empty()) {
      RunIp(ip, {"netns", "del", b}, &ignored);
    }
  }
};

TEST_F(PeerTest, TwoPeersTalkAcrossNetworkNamespaces) {
  ASSERT_TRUE(std::filesystem::exists(PeerPath())) << PeerPath();
  Namespaces ns;
  ns.ip = IpTool();
  if (ns.ip.empty()) {
    GTEST_SKIP() << "no ip tool: network namespaces cannot be made here";
  }
  std::random_device rd;
  // At most six digits, so a name like "qva999999" stays within Linux's 15-character limit for
  // interfaces.
  std::string suffix = std::to_string(rd() % 1000000);
  std::string output;
  if (RunIp(ns.ip, {"netns", "add", "qvsa" + suffix}, &output) != 0) {
    GTEST_SKIP() << "network namespaces cannot be made here (this needs root): " << output;
  }
  // Recorded only once the add has succeeded, so cleanup cannot delete a namespace that someone
  // else made under the same name.
  ns.a = "qvsa" + suffix;
  ASSERT_EQ(RunIp(ns.ip, {"netns", "add", "qvsb" + suffix}, &output), 0) << output;
  ns.b = "qvsb" + suffix;
  if (RunIp(ns.ip, {"link", "add", "qva" + suffix, "netns", ns.a, "type", "veth", "peer", "name", "qvb" + suffix,
                    "netns", ns.b},
            &output) != 0) {
    GTEST_SKIP() << "a veth pair cannot be made here: " << output;
  }
  // The /24 gives each side a direct route to the other once its link is up, so no further routes
  // are needed.
  const std::vector<std::vector<std::string>> setup = {
      {"-n", ns.a, "addr", "add", "10.231.7.1/24", "dev", "qva" + suffix},
      {"-n", ns.b, "addr", "add", "10.231.7.2/24", "dev", "qvb" + suffix},
      {"-n", ns.a, "link", "set", "qva" + suffix, "up"},
      {"-n", ns.b, "link", "set", "qvb" + suffix, "up"},
  };
  for (const auto& args : setup) {
    ASSERT_EQ(RunIp(ns.ip, args, &output), 0) << output;
  }
  Child responder({ns.ip, "netns", "exec", ns.b, PeerPath(), "--listen", "10.231.7.2:3074", "--id", kIdHex, "--key",
                   kKeyHex, "--echo", "5", "--seconds", "20"});
  // A fixed port works here because the namespace has its own port space. The initiator starts
  // only after this, so its first datagram finds a listener.
  ASSERT_EQ(responder.waitReady(), 3074) << responder.text();
  Child initiator({ns.ip, "netns", "exec", ns.a, PeerPath(), "--listen", "10.231.7.1:0", "--id", kIdHex, "--key",
                   kKeyHex, "--connect", "10.231.7.2:3074", "--seconds", "20"});
  // 25 s leaves a margin over the 20 seconds given to the peer.
  EXPECT_EQ(initiator.wait(25000), 0) << initiator.text();
  EXPECT_NE(initiator.text().find("ECHO OK 1262"), std::string::npos) << initiator.text();
  EXPECT_NE(initiator.text().find("DONE"), std::string::npos) << initiator.text();
  EXPECT_EQ(responder.wait(10000), 0) << responder.text();
}

}  // namespace
