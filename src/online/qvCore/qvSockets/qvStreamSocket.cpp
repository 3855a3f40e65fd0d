/*
 * Wraps one platform TCP socket over IPv4 and turns the platform's error numbers into qvNetResult
 * codes. create makes the handle, connect starts the connection, and isWritable is polled until a
 * non-blocking connect settles. After that send and receive each make one platform call and do not
 * loop, so a caller has to handle a short count. The handle is the only state: a negative value
 * means there is no socket, and close brings the object back to that point so create can be used
 * again.
 */
#include "online/qvCore/qvSockets/qvStreamSocket.h"

#include "online/qvPlatform/qvLog.h"
#include "platform/socket.h"

#define QV_LOG_FILE "qvCore/qvSockets/qvStreamSocket"

namespace {
constexpr const char* kChannel = "qvSocket";
}

qvStreamSocket::qvStreamSocket() : m_handle(-1) {}

qvStreamSocket::~qvStreamSocket() { close(); }

bool qvStreamSocket::create(bool blocking) {
  if (m_handle >= 0) {
    QV_LOG_ERROR(kChannel, "qvStreamSocket::create(), already created.");
    return false;
  }
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  if (s == PLAT_INVALID_SOCKET) {
    QV_LOG_ERROR(kChannel, "Failed to create socket. Err: %i", Plat_SocketLastError());
    return false;
  }
  // The new socket stays in the local until this step has passed, so a failure leaves m_handle
  // negative and create can be tried again. The error is logged before the close, which could
  // replace it.
  if (!blocking && !Plat_SocketSetNonBlocking(s, true)) {
    QV_LOG_ERROR(kChannel, "Failed to create socket. Err: %i", Plat_SocketLastError());
    Plat_SocketClose(s);
    return false;
  }
  m_handle = s;
  return true;
}

qvNetResult qvStreamSocket::connect(const qvAddr& address) {
  if (m_handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  PlatSocketAddress a = Plat_SocketAddressIPv4(address.getAddress().getBytes(), address.getPort());
  if (Plat_SocketConnect(m_handle, &a)) {
    return QV_NET_SUCCESS;
  }
  // Read at once, before logging or any other call can change the last error. A non-blocking
  // connect that has only begun also comes through here and gets its code from the same mapping.
  int32_t error = Plat_SocketLastError();
  QV_LOG_INFO(kChannel, "connect got error %i", error);
  return qvNetResultFromSocketError(error, QV_NET_OP_CONNECT);
}

qvNetResult qvStreamSocket::notConnectedResult() {
  uint32_t held = 0;
  // A poll that itself fails counts as a broken connection too; only a good poll without the
  // exception bit gives QV_NET_NOT_CONNECTED.
  int32_t r = Plat_SocketPoll(m_handle, PLAT_POLL_EXCEPT, 0, &held);
  if (r < 0 || (held & PLAT_POLL_EXCEPT)) {
    return QV_NET_CONNECTION_RESET;
  }
  return QV_NET_NOT_CONNECTED;
}

bool qvStreamSocket::isWritable(qvNetResult* status) {
  if (m_handle < 0) {
    return false;
  }
  qvNetResult local = 1;
  // With a null status the code goes to a local, so the writes below need no check.
  qvNetResult* s = status ? status : &local;
  *s = 1;
  uint32_t held = 0;
  int32_t r = Plat_SocketPoll(m_handle, PLAT_POLL_WRITE | PLAT_POLL_EXCEPT, 0, &held);
  if (r < 0) {
    return false;
  }
  // Tested before the write bit, so a socket that reports both conditions counts as failed.
  if (held & PLAT_POLL_EXCEPT) {
    // A failed connect: the socket's own error says why.
    int32_t error = Plat_SocketTakePendingError(m_handle);
    qvNetResult code = qvNetResultFromSocketError(error, QV_NET_OP_IS_WRITABLE);
    if (code == QV_NET_WOULD_BLOCK) {
      QV_LOG_INFO(kChannel, "isWritable encountered WSAEWOULDBLOCK. Returning QV_NET_WOULD_BLOCK");
    } else if (code == QV_NET_ERROR) {
      QV_LOG_INFO(kChannel, "isWritable encountered socket error %i. Returning error", error);
    }
    *s = code;
    return false;
  }
  return (held & PLAT_POLL_WRITE) != 0;
}

bool qvStreamSocket::isConnected() {
  qvNetResult status = 1;
  return isWritable(&status);
}

qvNetResult qvStreamSocket::send(const void* data, uint32_t length) {
  if (m_handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  // A null pointer is accepted when the length is 0; receive has the same rule.
  if (length && !data) {
    return QV_NET_INVALID_ARGUMENT;
  }
  int32_t sent = Plat_SocketSend(m_handle, data, length);
  if (sent >= 0) {
    return sent;
  }
  int32_t error = Plat_SocketLastError();
  if (error == WSAENOTCONN) {
    return notConnectedResult();
  }
  return qvNetResultFromSocketError(error, QV_NET_OP_SEND);
}

qvNetResult qvStreamSocket::receive(void* buffer, uint32_t size) {
  if (m_handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  if (!buffer && size) {
    return QV_NET_INVALID_ARGUMENT;
  }
  int32_t got = Plat_SocketReceive(m_handle, buffer, size);
  if (got >= 0) {
    return got;
  }
  int32_t error = Plat_SocketLastError();
  // Would-block is the normal answer of a polled socket with nothing to read, so it is kept out of
  // the log.
  if (error != WSAEWOULDBLOCK) {
    QV_LOG_INFO(kChannel, "receive error = %i", error);
  }
  if (error == WSAENOTCONN) {
    return notConnectedResult();
  }
  return qvNetResultFromSocketError(error, QV_NET_OP_RECEIVE);
}

bool qvStreamSocket::getLocalAddr(qvInAddr* out) const {
  PlatSocketAddress a;
  if (m_handle < 0 || !out || !Plat_SocketGetLocalAddress(m_handle, &a) || a.family != PLAT_AF_INET) {
    return false;
  }
  *out = qvInAddr::fromBytes(a.bytes);
  return true;
}

bool qvStreamSocket::close() {
  if (m_handle < 0) {
    return true;
  }
  // Calling close twice is harmless, which the destructor relies on. The error is saved before
  // logging can change it, and the handle is dropped even when the close fails, so the same number
  // is never closed a second time.
  bool ok = Plat_SocketClose(m_handle);
  int32_t error = Plat_SocketLastError();
  m_handle = -1;
  if (!ok) {
    QV_LOG_WARN(kChannel, "Failed to close socket Error %i.", error);
    QV_LOG_ERROR(kChannel, "Failed to close stream socket, system resources may be leaked.");
  }
  return ok;
}
