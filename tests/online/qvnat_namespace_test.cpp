// Behind real NAT: network namespaces with nftables masquerading. The NAT type found by
// discovery must match the NAT the test built (none: open; port-preserving: moderate;
// random ports: strict), and two peers behind NAT find each other through the introducer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qvnat_lab.h"

namespace {

std::string Bin(const char* name) { return std::string(QZ_BINARY_DIR) + "/bin/" + name; }

#define QV_LAB_OR_SKIP(lab)                                                                   \
  do {                                                                                        \
    std::string why = (lab).unavailable();                                                    \
    if (!why.empty()) {                                                                       \
      GTEST_SKIP() << "network namespaces with NAT cannot be made here: " << why;             \
    }                                                                                         \
    if (!(lab).addNamespace("probe")) {                                                       \
      GTEST_SKIP() << "network namespaces cannot be made here (this needs root): " << (lab).error(); \
    }                                                                                         \
  } while (0)

TEST(QvNatNamespaces, DetectedNatTypeMatchesTheNatBuilt) {
  ASSERT_TRUE(std::filesystem::exists(Bin("qz_discovery_server")));
  QvNatLab lab;
  QV_LAB_OR_SKIP(lab);
  ASSERT_TRUE(lab.makeWan({"10.250.1.1", "10.250.1.2", "10.250.1.3"})) << lab.error();
  ASSERT_TRUE(lab.makeNat("c", "10.250.1.11", 2, false)) << lab.error();
  ASSERT_TRUE(lab.makeNat("s", "10.250.1.12", 3, true)) << lab.error();
  QvLabChild server(lab.in("w", {Bin("qz_discovery_server"), "--primary", "10.250.1.1:3478", "--alternate",
                                 "10.250.1.2:3479", "--change-port", "3480", "--seconds", "40"}));
  ASSERT_EQ(server.waitFor("READY "), "3478") << server.text();

  struct Case {
    const char* name;
    const char* ns;
    const char* bind;
    const char* publicIp;
    const char* natType;
  };
  const Case cases[] = {
      {"no NAT", "w", "10.250.1.3:5000", "10.250.1.3:5000", "1"},
      {"port-preserving NAT", "hc", "10.250.2.2:5000", "10.250.1.11:5000", "2"},
      {"random-port NAT", "hs", "10.250.3.2:5000", "10.250.1.12:", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvLabChild detect(lab.in(c.ns, {Bin("qz_discovery_server"), "--detect", "10.250.1.1:3478", "--bind", c.bind,
                                    "--seconds", "15"}));
    EXPECT_EQ(detect.wait(20000), 0) << detect.text();
    EXPECT_EQ(detect.waitFor("NAT "), c.natType) << detect.text();
    EXPECT_EQ(detect.waitFor("PUBLIC ").rfind(c.publicIp, 0), 0u) << detect.text();
  }
}

TEST(QvNatNamespaces, PeersBehindNatFindEachOtherThroughTheIntroducer) {
  ASSERT_TRUE(std::filesystem::exists(Bin("qz_nat_introducer")));
  QvNatLab lab;
  QV_LAB_OR_SKIP(lab);
  ASSERT_TRUE(lab.makeWan({"10.250.1.1"})) << lab.error();
  ASSERT_TRUE(lab.makeNat("a", "10.250.1.11", 2, false)) << lab.error();
  ASSERT_TRUE(lab.makeNat("b", "10.250.1.12", 3, false)) << lab.error();
  QvLabChild introducer(lab.in("w", {Bin("qz_nat_introducer"), "--bind", "10.250.1.1:3500", "--seconds", "30"}));
  ASSERT_EQ(introducer.waitFor("READY "), "3500") << introducer.text();
  QvLabChild b(lab.in("hb", {Bin("qz_nat_introducer"), "--peer", "--bind", "10.250.3.2:4000", "--introducer",
                             "10.250.1.1:3500", "--seconds", "25"}));
  std::string publicB = b.waitFor("PUBLIC ");
  ASSERT_EQ(publicB, "10.250.1.12:4000") << b.text();
  // A cannot reach B's local address nor, unasked, its public one: stage 1 fails and the
  // introducer relays the request to B, whose answer opens the way.
  QvLabChild a(lab.in("ha", {Bin("qz_nat_introducer"), "--peer", "--bind", "10.250.2.2:4000", "--introducer",
                             "10.250.1.1:3500", "--target-local", "10.250.3.2:4000", "--target-public", publicB,
                             "--seconds", "20"}));
  EXPECT_EQ(a.wait(25000), 0) << a.text();
  EXPECT_EQ(a.waitFor("FOUND "), "10.250.1.12:4000") << a.text();
  EXPECT_NE(introducer.waitFor("RELAYED "), "") << introducer.text();
}

}  // namespace
