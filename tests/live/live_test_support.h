#pragma once
// Test support for the online integration: the online library started once, printed lines
// captured, and free loopback ports.
#include <gtest/gtest.h>

#include <string>

#include "common/free_udp_port.h"
#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"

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
// A free port for a test's game socket, which binds every address; the claim is held until
// this process picks again.
inline int32_t LiveTest_FreeUdpPort() {
  static PlatSocket claim = PLAT_INVALID_SOCKET;
  if (claim != PLAT_INVALID_SOCKET) Plat_SocketClose(claim);
  const uint8_t any[4] = {0, 0, 0, 0};
  return QzTest_ClaimFreeUdpPort(any, &claim);
}
