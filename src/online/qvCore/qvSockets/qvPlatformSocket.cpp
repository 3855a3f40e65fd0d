/*
 * Implements the UDP calls on bare integer handles, turning platform failures into library result
 * codes. A negative handle means no socket and is refused before the platform is called, except by
 * close, which treats it as already done. Details of a failure stay in the platform's last error,
 * so the cleanup paths that close a socket put that error back for getLastError.
 */
#include "online/qvCore/qvSockets/qvPlatformSocket.h"

#include "online/qvPlatform/qvLog.h"
#include "platform/socket.h"

#define QV_LOG_FILE "qvCore/qvSockets/qvPlatformSocket"

namespace {
constexpr const char* kChannel = "qvSocket";

PlatSocketAddress ToPlatform(const qvInAddr& address, uint16_t port) {
  return Plat_SocketAddressIPv4(address.getBytes(), port);
}

qvNetResult DatagramResult(int32_t error, qvNetOperation op) {
  // A datagram socket has no connection: "not connected" is no more than a failure.
  return error == WSAENOTCONN ? QV_NET_ERROR : qvNetResultFromSocketError(error, op);
}
}  // namespace

int32_t qvPlatformSocket::create(bool blocking, bool broadcast) {
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  if (s == PLAT_INVALID_SOCKET) {
    return -1;
  }
  // Options are set only when they differ from the default, and a failure in either one abandons
  // the socket.
  if ((broadcast && !Plat_SocketSetBroadcast(s, true)) || (!blocking && !Plat_SocketSetNonBlocking(s, true))) {
    // Closing may overwrite the last error, so it is saved first and restored for the caller to
    // log.
    int32_t error = Plat_SocketLastError();
    Plat_SocketClose(s);
    Plat_SocketSetLastError(error);
    return -1;
  }
  return s;
}

qvNetResult qvPlatformSocket::bind(int32_t handle, const qvInAddr& address, uint16_t port) {
  if (handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  // The socket is IPv4, so an IPv6 address is replaced by the IPv4 any-address with the same port.
  PlatSocketAddress a = address.getFamily() == QV_AF_INET6 ? Plat_SocketAddressAny(PLAT_AF_INET, port)
                                                           : ToPlatform(address, port);
  if (Plat_SocketBind(handle, &a)) {
    return QV_NET_SUCCESS;
  }
  int32_t error = Plat_SocketLastError();
  Plat_SocketClose(handle);
  Plat_SocketSetLastError(error);
  // Missing permission and an unavailable address are also reported as address in use; other
  // causes give QV_NET_ERROR.
  if (error == WSAEACCES || error == WSAEADDRINUSE || error == WSAEADDRNOTAVAIL) {
    return QV_NET_ADDRESS_IN_USE;
  }
  return QV_NET_ERROR;
}

qvNetResult qvPlatformSocket::sendTo(int32_t handle, const qvInAddr& address, uint16_t port, const void* data,
                                     uint32_t length) {
  if (handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  // Null data is accepted with length 0, which asks for an empty datagram.
  if (length && !data) {
    return QV_NET_INVALID_ARGUMENT;
  }
  PlatSocketAddress a = ToPlatform(address, port);
  int32_t sent = Plat_SocketSendTo(handle, data, length, &a);
  if (sent >= 0) {
    return sent;
  }
  int32_t error = Plat_SocketLastError();
  qvNetResult r = DatagramResult(error, QV_NET_OP_SEND);
  if (r == QV_NET_CONNECTION_RESET) {
    QV_LOG_INFO(kChannel, "send: Received connection reset : %i", error);
  }
  return r;
}

qvNetResult qvPlatformSocket::receiveFrom(int32_t handle, qvInAddr* address, uint16_t* port, void* buffer,
                                          uint32_t size) {
  if (handle < 0) {
    return QV_NET_INVALID_HANDLE;
  }
  if (!buffer && size) {
    return QV_NET_INVALID_ARGUMENT;
  }
  // Preset to the any-address and port 0, so the sender fields have defined values before the
  // call.
  PlatSocketAddress from = Plat_SocketAddressAny(PLAT_AF_INET, 0);
  int32_t got = Plat_SocketReceiveFrom(handle, buffer, size, &from);
  qvNetResult r = got;
  int32_t error = 0;
  if (got < 0) {
    error = Plat_SocketLastError();
    r = DatagramResult(error, QV_NET_OP_RECEIVE);
  }
  // A result of 0 is an empty datagram and counts as success. Other failures, such as
  // QV_NET_WOULD_BLOCK, leave address and port unwritten.
  if (r >= 0 || r == QV_NET_CONNECTION_RESET) {
    if (r == QV_NET_CONNECTION_RESET) {
      QV_LOG_INFO(kChannel, "recv: Received connection reset : %i", error);
    }
    if (address) {
      *address = from.family == PLAT_AF_INET ? qvInAddr::fromBytes(from.bytes) : qvInAddr();
    }
    if (port) {
      *port = from.port;
    }
  }
  return r;
}

bool qvPlatformSocket::close(int32_t handle) {
  if (handle < 0) {
    return true;
  }
  return Plat_SocketClose(handle);
}

int32_t qvPlatformSocket::getLastError() { return Plat_SocketLastError(); }
