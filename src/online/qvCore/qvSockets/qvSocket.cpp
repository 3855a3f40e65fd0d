/*
 * Wraps one UDP handle in a reference-counted object: create obtains it, bind and the transfer
 * calls use it, and close or the destructor gives it up. A handle of -1 means no socket. Since a
 * failed bind closes the system socket underneath, the object must be created again before further
 * use.
 */
#include "online/qvCore/qvSockets/qvSocket.h"

#include "online/qvCore/qvSockets/qvPlatformSocket.h"
#include "online/qvPlatform/qvLog.h"
#include "platform/socket.h"

#define QV_LOG_FILE "qvCore/qvSockets/qvSocket"

namespace {
constexpr const char* kChannel = "qvSocket";
}

qvSocket::qvSocket() : m_handle(-1), m_lostByBind(false) {}

qvSocket::~qvSocket() { close(); }

bool qvSocket::create(uint16_t family, bool blocking, bool broadcast) {
  // Refusing a second create keeps the open handle from being overwritten and leaked.
  if (m_handle >= 0) {
    QV_LOG_ERROR(kChannel, "qvSocket::create(), already created.");
    return false;
  }
  int32_t h = qvPlatformSocket::create(blocking, broadcast);
  if (h < 0) {
    QV_LOG_ERROR(kChannel, "Failed to create socket. Err: %i", qvPlatformSocket::getLastError());
    return false;
  }
  m_handle = h;
  m_lostByBind = false;
  return true;
}

bool qvSocket::create(bool blocking, bool broadcast) { return create(QV_AF_INET, blocking, broadcast); }

qvNetResult qvSocket::bind(const qvAddr& address) {
  qvNetResult r = qvPlatformSocket::bind(m_handle, address.getAddress(), address.getPort());
  // Binding an object that was never created also fails, but has no socket to lose, so the flag
  // stays unset.
  if (r != QV_NET_SUCCESS && m_handle >= 0) {
    // The platform closed the socket: this object holds none now.
    m_handle = -1;
    m_lostByBind = true;
  }
  return r;
}

qvNetResult qvSocket::bind(uint16_t port) { return bind(qvAddr(qvInAddr::fromFamily(QV_AF_INET), port)); }

qvNetResult qvSocket::sendTo(const qvAddr& address, const void* data, uint32_t length) {
  return qvPlatformSocket::sendTo(m_handle, address.getAddress(), address.getPort(), data, length);
}

qvNetResult qvSocket::receiveFrom(qvAddr* from, void* buffer, uint32_t size) {
  qvInAddr address;
  uint16_t port = 0;
  qvNetResult r = qvPlatformSocket::receiveFrom(m_handle, &address, &port, buffer, size);
  // The caller's address is left as it was on other failures, matching when the platform call
  // fills in the sender.
  if (from && (r >= 0 || r == QV_NET_CONNECTION_RESET)) {
    from->set(address, port);
  }
  return r;
}

bool qvSocket::close() {
  if (m_handle < 0) {
    // After a failed bind the first close returns false and clears the flag; a second close
    // returns true.
    if (m_lostByBind) {
      m_lostByBind = false;
      return false;  // the failed bind closed it already
    }
    return true;
  }
  bool ok = qvPlatformSocket::close(m_handle);
  // The handle is dropped even if closing failed, so a later close does not try it again.
  m_handle = -1;
  return ok;
}

bool qvSocket::getLocalAddr(qvAddr* out) const {
  PlatSocketAddress a;
  // The tests run left to right, so the family is read only after the platform call has filled the
  // address.
  if (m_handle < 0 || !out || !Plat_SocketGetLocalAddress(m_handle, &a) || a.family != PLAT_AF_INET) {
    return false;
  }
  out->set(qvInAddr::fromBytes(a.bytes), a.port);
  return true;
}
