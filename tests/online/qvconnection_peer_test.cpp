// The connection layer between two processes over real UDP on loopback: this process
// accepts with a connection store behind a socket router, the test peer connects with a
// unicast connection and sends numbered reliable and unreliable messages; the store then
// shuts down in order.
#include <filesystem>
#include <string>

#include "connection_peer/connection_peer.h"
#include "online_support.h"
#include "qvnat_lab.h"

namespace {

const char* kIdHex = "5ac0ffee01020304";
const char* kKeyHex = "00112233445566778899aabbccddeeff";

std::string PeerPath() { return std::string(QZ_BINARY_DIR) + "/bin/qz_connection_peer"; }

void FromHex(const char* text, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<uint8_t>(std::stoi(std::string(text + 2 * i, 2), nullptr, 16));
  }
}

class ConnectionPeerTest : public QvTest {};

TEST_F(ConnectionPeerTest, MessagesFromAPeerProcessArriveAndTheStoreShutsDownInOrder) {
  ASSERT_TRUE(std::filesystem::exists(PeerPath())) << PeerPath();
  struct Case {
    const char* name;
    int reorder;  // percent of datagrams each side holds back
  };
  const Case cases[] = {{"in order", 0}, {"reordered", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int reliable = 400, unreliable = 200;
    QzConnectionPeerOptions options;
    options.listen = "127.0.0.1:0";  // a port of its own for every run
    FromHex(kIdHex, options.id, sizeof(options.id));
    FromHex(kKeyHex, options.key, sizeof(options.key));
    options.reliable = reliable;
    options.unreliable = unreliable;
    options.reorderPercent = c.reorder;
    options.seed = 7;
    options.seconds = 40;
    QzConnectionPeer store(options);
    std::string why;
    ASSERT_TRUE(store.start(&why)) << why;
    QvLabChild sender({PeerPath(), "--listen", "127.0.0.1:0", "--connect",
                       "127.0.0.1:" + std::to_string(store.getPort()), "--id", kIdHex, "--key", kKeyHex, "--reliable",
                       std::to_string(reliable), "--unreliable", std::to_string(unreliable), "--reorder",
                       std::to_string(c.reorder), "--seed", "11", "--seconds", "40"});
    ASSERT_NE(sender.child, nullptr);
    bool ok = store.run();
    std::string seen;
    for (const std::string& line : store.lines()) {
      seen += line + "\n";
    }
    EXPECT_TRUE(ok) << seen;
    const QzConnectionPeerResult& r = store.getResult();
    EXPECT_EQ(r.reliableReceived, reliable) << seen;
    EXPECT_TRUE(r.reliableInOrderAndIntact) << seen;
    EXPECT_TRUE(r.unreliableInOrderAndIntact) << seen;
    EXPECT_GT(r.unreliableReceived, 0);
    EXPECT_LE(r.unreliableReceived, unreliable);
    // The store took the connection out as disconnected and returned to its first state.
    EXPECT_TRUE(r.shutdownClean) << seen;
    EXPECT_TRUE(r.storeStopped);
    EXPECT_EQ(sender.wait(20000), 0) << sender.text();
    EXPECT_NE(sender.text().find("CLOSED sent reliable 400 unreliable 200 all acknowledged"), std::string::npos)
        << sender.text();
    if (c.reorder > 0) {
      EXPECT_GT(r.datagramsHeldBack, 0u);
      EXPECT_EQ(sender.text().find("HELD BACK 0\n"), std::string::npos) << sender.text();
    }
  }
}

}  // namespace
