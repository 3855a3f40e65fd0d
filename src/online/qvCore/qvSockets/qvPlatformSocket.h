#pragma once
// The handle-based UDP functions under qvSocket, over the platform socket layer.
#include <cstddef>
#include <cstdint>

#include "online/qvCore/qvSockets/qvNetResult.h"
#include "online/qvNet/qvInAddr.h"

class qvPlatformSocket {
 public:
  // An IPv4 UDP socket, non-blocking unless blocking; -1 on failure.
  static int32_t create(bool blocking, bool broadcast);
  // 1, or QV_NET_ADDRESS_IN_USE / QV_NET_ERROR / QV_NET_INVALID_HANDLE. A failed bind closes
  // the system socket (the caller's handle is then dead).
  static qvNetResult bind(int32_t handle, const qvInAddr& address, uint16_t port);
  static qvNetResult sendTo(int32_t handle, const qvInAddr& address, uint16_t port, const void* data,
                            uint32_t length);
  // Fills the sender for results >= 0 and for QV_NET_CONNECTION_RESET.
  static qvNetResult receiveFrom(int32_t handle, qvInAddr* address, uint16_t* port, void* buffer, uint32_t size);
  static bool close(int32_t handle);
  static int32_t getLastError();
};
