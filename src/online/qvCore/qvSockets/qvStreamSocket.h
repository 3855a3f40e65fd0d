#pragma once
// TCP stream socket of the library (the lobby connection and the UPnP control requests).
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"
#include "online/qvCore/qvSockets/qvNetResult.h"
#include "online/qvNet/qvInAddr.h"

class qvStreamSocket : public qvRefCountedObject {
 public:
  qvStreamSocket();
  ~qvStreamSocket() override;
  qvStreamSocket(const qvStreamSocket&) = delete;
  qvStreamSocket& operator=(const qvStreamSocket&) = delete;

  bool create(bool blocking);
  // 1 when connected; QV_NET_WOULD_BLOCK while a non-blocking connect is under way.
  qvNetResult connect(const qvAddr& address);
  // True once writable with status 1; on a failed connection false with the error's code
  // in *status.
  bool isWritable(qvNetResult* status);
  bool isConnected();
  qvNetResult send(const void* data, uint32_t length);
  // 0: the peer closed.
  qvNetResult receive(void* buffer, uint32_t size);
  bool getLocalAddr(qvInAddr* out) const;
  bool close();

  int32_t getHandle() const { return m_handle; }

 private:
  // ENOTCONN: a pending exception condition means the connection broke (-5), else -11.
  qvNetResult notConnectedResult();

  int32_t m_handle;
};
