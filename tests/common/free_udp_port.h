#pragma once
// A free UDP port below the system's ephemeral range (32768 and up): between the pick and the
// test's own bind no socket bound to port 0, in this run or any other, can be given it. Test
// programs running side by side pick from the same range, so the pick is claimed by a
// listening TCP socket of its number, which the caller holds while it uses the port: a second
// claim of it fails. 0 when no port is free.
#include <cstdint>
#include <random>

#include "platform/socket.h"

inline int32_t QzTest_ClaimFreeUdpPort(const uint8_t address[4], PlatSocket* claim) {
  static std::mt19937 pick{std::random_device{}()};
  *claim = PLAT_INVALID_SOCKET;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint16_t port = static_cast<uint16_t>(20000 + pick() % 12000);
    const PlatSocketAddress a = Plat_SocketAddressIPv4(address, port);
    PlatSocket held = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
    if (!Plat_SocketBind(held, &a) || !Plat_SocketListen(held, 1)) {
      Plat_SocketClose(held);
      continue;
    }
    PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const bool free = Plat_SocketBind(s, &a);
    Plat_SocketClose(s);
    if (free) {
      *claim = held;
      return port;
    }
    Plat_SocketClose(held);
  }
  return 0;
}
