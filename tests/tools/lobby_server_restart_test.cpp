// The test lobby server (the sample back end) started again on its ports right after a stop,
// while the connections of its last run are still closing, as scripts/run.sh restarts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "platform/socket.h"

namespace {

// A client connection to the loopback port, left open by the test.
PlatSocket Connect(uint16_t port) {
  const uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  PlatSocketAddress to = Plat_SocketAddressIPv4(loopback, port);
  if (s == PLAT_INVALID_SOCKET || !Plat_SocketConnect(s, &to)) {
    ADD_FAILURE() << "no connection to port " << port;
    return s;
  }
  return s;
}

TEST(LobbyServerRestart, BothServicesListenAgainOnTheirPortsRightAfterAStop) {
  lobby_server::Config config;
  lobby_server::LobbyServer lobby;
  lobby_server::AuthServer auth;
  ASSERT_TRUE(lobby.start(config, 0));
  ASSERT_TRUE(auth.start(config, lobby_server::AuthConfig(), 0));
  const uint16_t lobbyPort = lobby.port(), authPort = auth.port();

  // A lobby client, taken in; an authentication request, answered: on the server's side each
  // connection is closed first, so it lingers after the stop while the clients stay open.
  PlatSocket lobbyClient = Connect(lobbyPort);
  ASSERT_TRUE(lobby.waitFor([](const lobby_server::Stats& s, const auto&) { return s.connections >= 1; }));
  PlatSocket authClient = Connect(authPort);
  uint8_t request[8];
  const uint32_t marker = 0x55415651u, titleId = 7;
  std::memcpy(request, &marker, 4);
  std::memcpy(request + 4, &titleId, 4);
  ASSERT_EQ(Plat_SocketSend(authClient, request, sizeof(request)), 8);
  uint8_t reply[4];
  ASSERT_EQ(Plat_SocketReceive(authClient, reply, sizeof(reply)), 4);
  ASSERT_EQ(auth.requests(), 1);

  lobby.stop();
  auth.stop();
  EXPECT_TRUE(lobby.start(config, lobbyPort));
  EXPECT_TRUE(auth.start(config, lobby_server::AuthConfig(), authPort));
  EXPECT_EQ(lobby.port(), lobbyPort);
  EXPECT_EQ(auth.port(), authPort);
  Plat_SocketClose(lobbyClient);
  Plat_SocketClose(authClient);
}

}  // namespace
