/*
 * Translates platform socket errors into the library's negative result codes, using the operation
 * to settle errors whose meaning depends on it.
 */
#include "online/qvCore/qvSockets/qvNetResult.h"

#include "platform/socket.h"

qvNetResult qvNetResultFromSocketError(int32_t error, qvNetOperation op) {
  switch (error) {
    case WSAEINTR:
      return QV_NET_INTERRUPTED;
    case WSAEINVAL:
      // The same error blames the address on a send, the handle on a writability check, and the
      // arguments on a receive or connect.
      return op == QV_NET_OP_SEND ? QV_NET_INVALID_ADDRESS
             : op == QV_NET_OP_IS_WRITABLE ? QV_NET_INVALID_HANDLE
                                           : QV_NET_INVALID_ARGUMENT;
    case WSAEDESTADDRREQ:
    case WSAEAFNOSUPPORT:
    case WSAEADDRNOTAVAIL:
      return op == QV_NET_OP_SEND ? QV_NET_INVALID_ADDRESS : QV_NET_ERROR;
    case WSAEWOULDBLOCK:
      return QV_NET_WOULD_BLOCK;
    case WSAEMSGSIZE:
      return op == QV_NET_OP_IS_WRITABLE ? QV_NET_ERROR : QV_NET_MSG_SIZE;
    // A dead network, an aborted connection and a timeout all fold into one code, so callers
    // cannot tell them apart from the result alone.
    case WSAENETDOWN:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAETIMEDOUT:
      return QV_NET_CONNECTION_RESET;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      return op == QV_NET_OP_IS_WRITABLE ? QV_NET_HOST_UNREACHABLE : QV_NET_CONNECTION_RESET;
    case WSAECONNREFUSED:
      return op == QV_NET_OP_SEND ? QV_NET_CONNECTION_RESET : QV_NET_ERROR;
    case WSAENOTCONN:
      return op == QV_NET_OP_CONNECT ? QV_NET_ERROR : QV_NET_NOT_CONNECTED;
    // Unlisted errors become the general failure, so the result is negative for every input.
    default:
      return QV_NET_ERROR;
  }
}
