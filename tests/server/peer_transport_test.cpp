// The handshake through the online peer transport: the server's network layer on a
// loopback UDP socket and the test client's own socket router, with a shared security id
// and key.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../live/live_test_support.h"
#include "live/vl_net.h"
#include "net/net_udp.h"
#include "server_fixture.h"
#include "test_client/test_client_link.h"

namespace {

using TestClient::ServerEvent;
using TestClient::Wire;

const uint8_t kId[QV_SECURITY_ID_SIZE] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
const uint8_t kKey[QV_SECURITY_KEY_SIZE] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                            0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// Server and client run on the test's own thread over real sockets, so no packet moves unless
// PumpUntil is running.
class PeerTransportTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // Removes the capturing transport that ServerFixture::SetUp installed. Its Receive reports no
    // packet whatever the sockets hold.
    NET_SetOnlineTransport(nullptr);
    LiveTest_StartLibrary();
    vlResetNetworkForTest();
    NET_RegisterDvars();
    Dvar_DefineInt("vl_addrHandleTimeout", 5000, 0, 2147483647, 0, "");
    // The server reads the plain query socket first, then the transport.
    Dvar_SetStringByName("query_address", "127.0.0.1");
    Dvar_SetIntByName("query_port", -1);
    NET_OpenQuerySocket();
    port_ = LiveTest_FreeUdpPort();
    Dvar_SetIntByName("net_port", port_);
    vlUpdateNetworkStart(false);
    vlNetPump();
    ASSERT_TRUE(vlIsNetworkStarted());
    // The server must hold the same id and key as the link before the link starts its handshake
    // below.
    ASSERT_TRUE(vlRegisterSecIDAndKey(qvSecurityID(kId), qvSecurityKey(kKey)));
    std::string server = "127.0.0.1:" + std::to_string(port_);
    ASSERT_TRUE(link_.Start("127.0.0.1:0", server.c_str(), kId, kKey));
    // A fatal failure here makes gtest skip the test body, so tests can send at once on a
    // connected link.
    ASSERT_TRUE(PumpUntil([&] { return link_.Connected(); }));
  }
  void TearDown() override {
    link_.Quit();
    vlResetNetworkForTest();
    NET_CloseQuerySocket();
    ServerFixture::TearDown();
  }

  // Both sides pumped; the server reads its packets as its thread does.
  template <class F>
  bool PumpUntil(F&& done) {
    static uint8_t buffer[SV_SCRATCH_MESSAGE_SIZE];
    // With 2 ms of sleep a round, 1500 rounds allow at least 3 seconds before the wait fails.
    for (int i = 0; i < 1500; ++i) {
      vlNetPump();
      link_.Pump();
      NetMsg msg;
      Msg_Init(&msg, buffer, sizeof(buffer));
      NetAddress from{};
      while (NET_GetPacket(&from, &msg)) SV_HandlePacket(from, &msg);
      // Each reply is decoded and queued whatever the caller waits for, so a wait on a game
      // condition can leave events for a later Next.
      std::vector<uint8_t> packet;
      while (link_.Receive(&packet)) events_.push_back(wire_.Receive(packet.data(), static_cast<int32_t>(packet.size())));
      // Tested after both sides are drained, so at least one round is pumped even when the
      // condition already holds.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Hands out events in arrival order. On a timeout it returns false and leaves the output as it
  // was.
  bool Next(ServerEvent* out) {
    if (!PumpUntil([&] { return !events_.empty(); })) return false;
    *out = events_.front();
    events_.erase(events_.begin());
    return true;
  }

  int32_t port_ = 0;
  TestClient::Link link_;
  Wire wire_;
  std::vector<ServerEvent> events_;
};

TEST_F(PeerTransportTest, AClientConnectsPlaysTalksAndIsKicked) {
  ASSERT_TRUE(link_.Send(Wire::GetChallenge("peer-guid")));
  ServerEvent e;
  ASSERT_TRUE(Next(&e));
  ASSERT_EQ(e.kind, ServerEvent::Challenge);
  int32_t challenge = e.challenge;
  // Asking again under the same guid must give the same number, which the connect below then
  // carries.
  ASSERT_TRUE(link_.Send(Wire::GetChallenge("peer-guid")));
  ASSERT_TRUE(Next(&e));
  EXPECT_EQ(e.challenge, challenge);

  ASSERT_TRUE(link_.Send(Wire::Connect("peer-guid", DefaultUserinfo(challenge, "Peer"))));
  ASSERT_TRUE(Next(&e));
  ASSERT_EQ(e.kind, ServerEvent::ConnectResponse);
  // A packet without user commands is enough to bring the game state.
  ASSERT_TRUE(link_.Send(wire_.BuildPacket({})));
  ASSERT_TRUE(Next(&e));
  ASSERT_EQ(e.kind, ServerEvent::Message);
  ASSERT_TRUE(wire_.gameState().received);
  EXPECT_EQ(wire_.gameState().mapName, "mp_sample");

  ASSERT_TRUE(link_.Send(wire_.BuildPacket({{svs.time, 0, 3}})));
  ASSERT_TRUE(PumpUntil([] { return g_testGame.begins == 1; }));
  // Queued first, so that the packet built next can carry it.
  wire_.QueueReliableCommand("say over the wire");
  ASSERT_TRUE(link_.Send(wire_.BuildPacket({{svs.time + 50, 0, 3}})));
  ASSERT_TRUE(PumpUntil([] { return !g_testGame.commands.empty(); }));
  // Only the text from the first colon on is compared. Without a colon, substr throws and the test
  // fails.
  EXPECT_EQ(g_testGame.commands[0].substr(g_testGame.commands[0].find(':')), ": say over the wire");

  ServerClient* client = SV_GetClient(wire_.gameState().clientNum);
  SV_DisconnectClient(client, "EXE_PLAYERKICKED", true);
  svs.time += 100;
  SV_PostGameFrame();
  // The kick arrives as a server command inside a message, so the wait searches the commands the
  // client has decoded instead of taking an event.
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& [number, text] : wire_.serverCommands())
      if (text == "r \"EXE_PLAYERKICKED\"") return true;
    return false;
  }));
}

}  // namespace
