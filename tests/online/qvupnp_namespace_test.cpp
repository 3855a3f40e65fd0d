// UPnP on a lan made of network namespaces: the client finds the gateway by SSDP
// multicast, maps the game port and removes the mapping when it stops; an answer from
// another device on the lan is never used, and a malformed answer is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qvnat_lab.h"

namespace {

std::string Gateway() { return std::string(QZ_BINARY_DIR) + "/bin/qz_upnp_gateway"; }

class UPnPLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(Gateway()));
    if (!lab.unavailable().empty() || !lab.addNamespace("probe")) {
      GTEST_SKIP() << "network namespaces cannot be made here (this needs root and the ip tool): "
                   << lab.unavailable() << lab.error();
    }
    ASSERT_TRUE(lab.makeLan("gw", 5, {"host", "rogue"}, {"rogue"})) << lab.error();
  }
  QvNatLab lab;
};

TEST_F(UPnPLanTest, MapsThePortAtTheGatewayAndIgnoresAnotherDevice) {
  QvLabChild gateway(lab.in("gw", {Gateway(), "--http", "10.250.5.1", "--ssdp", "--external-ip", "10.250.1.77",
                                   "--seconds", "25"}));
  ASSERT_NE(gateway.waitFor("READY "), "") << gateway.text();
  QvLabChild rogue(lab.in("rogue", {Gateway(), "--http", "10.250.5.3", "--ssdp", "--seconds", "25"}));
  ASSERT_NE(rogue.waitFor("READY "), "") << rogue.text();
  QvLabChild client(lab.in("host", {Gateway(), "--client", "--local", "10.250.5.2", "--port", "3074",
                                    "--gateway-addr", "10.250.5.1", "--discovery-timeout", "1.5", "--seconds", "15"}));
  EXPECT_EQ(client.wait(20000), 0) << client.text();
  EXPECT_EQ(client.waitFor("STATUS "), "3") << client.text();
  EXPECT_EQ(client.waitFor("EXTERNAL "), "10.250.1.77:3074") << client.text();
  EXPECT_EQ(client.waitFor("QUIT "), "0") << client.text();
  EXPECT_EQ(gateway.waitFor("MAPPED 3074 "), "10.250.5.2") << gateway.text();
  EXPECT_NE(gateway.waitFor("UNMAPPED "), "") << gateway.text();
  // The other device saw the search but was never asked anything.
  rogue.waitFor("HTTP SSDP", 30);
  EXPECT_NE(rogue.text().find("HTTP SSDP"), std::string::npos) << rogue.text();
  EXPECT_EQ(rogue.text().find("HTTP GET"), std::string::npos) << rogue.text();
}

TEST_F(UPnPLanTest, MalformedAnswerIsSkippedAndTheNextAttemptWorks) {
  QvLabChild gateway(lab.in("gw", {Gateway(), "--http", "10.250.5.1", "--ssdp", "--malformed-first", "--seconds",
                                   "25"}));
  ASSERT_NE(gateway.waitFor("READY "), "") << gateway.text();
  QvLabChild client(lab.in("host", {Gateway(), "--client", "--local", "10.250.5.2", "--port", "3075",
                                    "--discovery-timeout", "1", "--seconds", "15"}));
  EXPECT_EQ(client.wait(20000), 0) << client.text();
  EXPECT_EQ(client.waitFor("STATUS "), "3") << client.text();
  EXPECT_EQ(gateway.waitFor("MAPPED 3075 "), "10.250.5.2") << gateway.text();
}

// Without a configured gateway the first device is used, but never one whose answer
// names another host than its sender: the control requests would go to that host.
TEST_F(UPnPLanTest, AnswerNamingAnotherHostIsSkipped) {
  QvLabChild gateway(lab.in("gw", {Gateway(), "--http", "10.250.5.1", "--ssdp", "--ssdp-delay-ms", "300",
                                   "--seconds", "25"}));
  ASSERT_NE(gateway.waitFor("READY "), "") << gateway.text();
  QvLabChild rogue(lab.in("rogue", {Gateway(), "--http", "10.250.5.3", "--ssdp", "--location-host", "10.250.5.1",
                                    "--seconds", "25"}));
  ASSERT_NE(rogue.waitFor("READY "), "") << rogue.text();
  QvLabChild client(lab.in("host", {Gateway(), "--client", "--local", "10.250.5.2", "--port", "3076",
                                    "--discovery-timeout", "1.5", "--seconds", "15"}));
  EXPECT_EQ(client.wait(20000), 0) << client.text();
  EXPECT_EQ(client.waitFor("STATUS "), "3") << client.text();
  EXPECT_EQ(gateway.waitFor("MAPPED 3076 "), "10.250.5.2") << gateway.text();
  rogue.waitFor("HTTP SSDP", 30);
  EXPECT_NE(rogue.text().find("HTTP SSDP"), std::string::npos) << rogue.text();
}

}  // namespace
