// The connection layer over a lossy path: two test peers in network namespaces joined by
// a veth pair, nftables in each dropping a share of the arriving datagrams at random, and
// the peers holding some datagrams back so that others overtake them. Reliable messages
// must still all arrive, intact and in order, and the store must still shut down.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "qvnat_lab.h"

namespace {

const char* kIdHex = "0badcafe11223344";
const char* kKeyHex = "ffeeddccbbaa99887766554433221100";

std::string PeerPath() { return std::string(QZ_BINARY_DIR) + "/bin/qz_connection_peer"; }

// The packets the drop rule of a namespace matched.
long DroppedIn(const std::vector<std::string>& listCommand) {
  std::string out;
  if (QvLab_Run(listCommand, &out) != 0) {
    return -1;
  }
  size_t at = out.find("counter packets ");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 16));
}

// Waits (bounded) until the interface of the namespace reports its carrier.
bool CarrierUp(QvNatLab& lab, const char* side, const std::string& dev) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::string out;
    if (QvLab_Run({QvLab_Tool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}), "-n", lab.ns(side), "link", "show",
                   "dev", dev},
                  &out) == 0 &&
        out.find("LOWER_UP") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(QvConnectionNamespaces, ReliableMessagesSurviveLossAndReordering) {
  ASSERT_TRUE(std::filesystem::exists(PeerPath())) << PeerPath();
  struct Case {
    const char* name;
    int lossPercent;
    int reorderPercent;
  };
  const Case cases[] = {{"loss", 10, 0}, {"loss and reordering", 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvNatLab lab;
    std::string why = lab.unavailable();
    if (!why.empty()) {
      GTEST_SKIP() << "network namespaces with nftables cannot be made here: " << why;
    }
    if (!lab.addNamespace("a")) {
      GTEST_SKIP() << "network namespaces cannot be made here (this needs root): " << lab.error();
    }
    ASSERT_TRUE(lab.addNamespace("b")) << lab.error();
    const std::string ifA = "v" + lab.ns("a"), ifB = "v" + lab.ns("b");
    if (!lab.ip(
            {"link", "add", ifA, "netns", lab.ns("a"), "type", "veth", "peer", "name", ifB, "netns", lab.ns("b")})) {
      GTEST_SKIP() << "a veth pair cannot be made here: " << lab.error();
    }
    ASSERT_TRUE(lab.ip({"-n", lab.ns("a"), "addr", "add", "10.251.7.1/24", "dev", ifA})) << lab.error();
    ASSERT_TRUE(lab.ip({"-n", lab.ns("b"), "addr", "add", "10.251.7.2/24", "dev", ifB})) << lab.error();
    ASSERT_TRUE(lab.ip({"-n", lab.ns("a"), "link", "set", ifA, "up"})) << lab.error();
    ASSERT_TRUE(lab.ip({"-n", lab.ns("b"), "link", "set", ifB, "up"})) << lab.error();
    // A loaded machine may take a while to bring the pair's carrier up; datagrams sent before
    // it is up are lost with no loss rule to blame.
    ASSERT_TRUE(CarrierUp(lab, "a", ifA)) << ifA;
    ASSERT_TRUE(CarrierUp(lab, "b", ifB)) << ifB;
    const std::string nft = QvLab_Tool({"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"});
    const std::string loss = std::to_string(c.lossPercent);
    for (const char* side : {"a", "b"}) {
      const std::vector<std::vector<std::string>> rules = {
          {"add", "table", "inet", "qvloss"},
          {"add", "chain", "inet", "qvloss", "in", "{ type filter hook input priority 0 ; }"},
          {"add", "rule", "inet", "qvloss", "in", "meta", "l4proto", "udp", "numgen", "random", "mod", "100", "<", loss,
           "counter", "drop"},
      };
      for (const auto& rule : rules) {
        std::vector<std::string> args = {nft};
        args.insert(args.end(), rule.begin(), rule.end());
        ASSERT_TRUE(lab.exec(lab.ns(side), args)) << lab.error();
      }
    }

    const std::string reorder = std::to_string(c.reorderPercent);
    QvLabChild store(
        lab.in("b", {PeerPath(), "--listen", "10.251.7.2:4100", "--id", kIdHex, "--key", kKeyHex, "--reliable", "200",
                     "--unreliable", "100", "--reorder", reorder, "--seed", "5", "--seconds", "60"}));
    ASSERT_EQ(store.waitFor("READY "), "4100") << store.text();
    QvLabChild sender(lab.in("a", {PeerPath(), "--listen", "10.251.7.1:4200", "--connect", "10.251.7.2:4100", "--id",
                                   kIdHex, "--key", kKeyHex, "--reliable", "200", "--unreliable", "100", "--reorder",
                                   reorder, "--seed", "9", "--seconds", "60"}));
    EXPECT_EQ(store.wait(70000), 0) << store.text();
    EXPECT_EQ(sender.wait(30000), 0) << sender.text();
    // Every reliable message arrived in order and intact (the store checks each), the
    // unreliable ones that arrived did so in order, and the shutdown finished cleanly.
    EXPECT_NE(store.text().find("RECEIVED reliable 200 "), std::string::npos) << store.text();
    EXPECT_EQ(store.text().find("BAD "), std::string::npos) << store.text();
    EXPECT_NE(store.text().find("SHUTDOWN clean"), std::string::npos) << store.text();
    EXPECT_NE(sender.text().find("CLOSED sent reliable 200 unreliable 100 all acknowledged"), std::string::npos)
        << sender.text();
    // The path really lost datagrams, and the peers really reordered some. The sender's side
    // takes few datagrams (acknowledgements go many to one), so one side alone may, by
    // chance, lose none of its share.
    long dropped = 0;
    for (const char* side : {"a", "b"}) dropped += DroppedIn(lab.in(side, {nft, "list", "table", "inet", "qvloss"}));
    EXPECT_GT(dropped, 0);
    if (c.reorderPercent > 0) {
      EXPECT_EQ(store.text().find("HELD BACK 0\n"), std::string::npos) << store.text();
      EXPECT_EQ(sender.text().find("HELD BACK 0\n"), std::string::npos) << sender.text();
    }
  }
}

}  // namespace
