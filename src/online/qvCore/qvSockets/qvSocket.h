#pragma once
// UDP socket of the library (the game socket and the probe sockets). IPv4 only; used by
// one thread at a time.
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"
#include "online/qvCore/qvSockets/qvNetResult.h"
#include "online/qvNet/qvInAddr.h"

class qvSocket : public qvRefCountedObject {
 public:
  qvSocket();
  ~qvSocket() override;
  qvSocket(const qvSocket&) = delete;
  qvSocket& operator=(const qvSocket&) = delete;

  // The family is ignored: every socket is IPv4.
  virtual bool create(uint16_t family, bool blocking, bool broadcast);
  virtual bool create(bool blocking, bool broadcast);
  virtual qvNetResult bind(const qvAddr& address);
  virtual qvNetResult bind(uint16_t port);
  virtual qvNetResult sendTo(const qvAddr& address, const void* data, uint32_t length);
  virtual qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size);
  // False when there was a system socket that failed to close, and after a failed bind
  // (which already closed it).
  virtual bool close();

  int32_t getHandle() const { return m_handle; }
  bool isOpen() const { return m_handle >= 0; }
  // The bound local address (the port a bind to 0 was given); false when not bound.
  bool getLocalAddr(qvAddr* out) const;

 private:
  int32_t m_handle;
  bool m_lostByBind;
};
