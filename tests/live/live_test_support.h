#pragma once
// Test support for the online integration: the online library started once, printed lines
// captured, and free loopback ports.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "platform/socket.h"

inline void LiveTest_StartLibrary() {
  static bool started = false;
  if (!started) {
    qvCore::init(true);
    started = true;
  }
}

// Captures what the console prints while it lives.
class LiveTest_Capture {
 public:
  LiveTest_Capture() { testing::internal::CaptureStdout(); }
  ~LiveTest_Capture() {
    if (!done_) testing::internal::GetCapturedStdout();
  }
  LiveTest_Capture(const LiveTest_Capture&) = delete;
  LiveTest_Capture& operator=(const LiveTest_Capture&) = delete;
  // Everything printed so far; capturing goes on.
  const std::string& text() {
    if (!done_) {
      text_ += testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
    }
    return text_;
  }
  const std::string& finish() {
    text();
    testing::internal::GetCapturedStdout();
    done_ = true;
    return text_;
  }

 private:
  std::string text_;
  bool done_ = false;
};

// A UDP port of 127.0.0.1 that was free a moment ago.
// A free UDP port below the system's ephemeral range (32768 and up): no socket bound to port
// 0, in this run or another, can be given it between the pick and the test's own bind, which
// binds every address. Test programs running side by side pick from the same range, so the
// pick is claimed by a listening TCP socket of its number, held until this process picks again.
inline int32_t LiveTest_FreeUdpPort() {
  static std::mt19937 pick{std::random_device{}()};
  static PlatSocket claim = PLAT_INVALID_SOCKET;
  if (claim != PLAT_INVALID_SOCKET) Plat_SocketClose(claim);
  claim = PLAT_INVALID_SOCKET;
  const uint8_t any[4] = {0, 0, 0, 0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint16_t port = static_cast<uint16_t>(20000 + pick() % 12000);
    const PlatSocketAddress a = Plat_SocketAddressIPv4(any, port);
    PlatSocket held = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
    if (!Plat_SocketBind(held, &a) || !Plat_SocketListen(held, 1)) {
      Plat_SocketClose(held);
      continue;
    }
    PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const bool free = Plat_SocketBind(s, &a);
    Plat_SocketClose(s);
    if (free) {
      claim = held;
      return port;
    }
    Plat_SocketClose(held);
  }
  return 0;
}
