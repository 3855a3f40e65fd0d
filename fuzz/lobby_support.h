#pragma once
// The test lobby server on loopback and a lobby service logged on to it, shared by the
// harnesses that drive the online library's lobby clients (once per process).
#include <cstdint>
#include <cstring>

#include "lobby_server/lobby_server.h"
#include "online/qvLobby/qvAuthInfo.h"
#include "online/qvLobby/qvLobbyService.h"
#include "platform/thread.h"
#include "fuzz_support.h"

namespace fuzzsupport {

struct LobbySetup {
  qvAuthInfo auth;
  lobby_server::Config config;
  lobby_server::LobbyServer server;
  qvLobbyService service;
  bool connected = false;

  LobbySetup() {
    StartOnline();
    std::memset(&auth, 0, sizeof(auth));
    auth.identifier = config.identifier = 0x51525354;
    for (int i = 0; i < 128; ++i) auth.ticket[i] = config.ticket[i] = static_cast<uint8_t>(i * 7 + 3);
    for (int i = 0; i < 24; ++i) auth.sessionKey[i] = config.sessionKey[i] = static_cast<uint8_t>(0xA0 + i);
    if (!server.start(config)) __builtin_trap();
    reconnect();
  }
  // Logs on again (after an input that made either side drop the connection).
  void reconnect() {
    service.disconnect();
    connected = service.connect(qvAddr(qvInAddr("127.0.0.1"), server.port()), &auth, true);
    for (int i = 0; connected && i < 2500 && service.getStatus() != 2; ++i) {
      service.pump();
      Plat_Sleep(2);
    }
    connected = service.getStatus() == 2;
  }
  bool ready() {
    if (!connected || service.getStatus() != 2) reconnect();
    return connected;
  }
};

}  // namespace fuzzsupport
