#pragma once
// Result codes of every socket operation: >= 0 bytes (1 from connect and bind), negative
// codes below.
#include <cstdint>

using qvNetResult = int32_t;

constexpr qvNetResult QV_NET_SUCCESS = 1;
constexpr qvNetResult QV_NET_ERROR = -1;
constexpr qvNetResult QV_NET_WOULD_BLOCK = -2;
constexpr qvNetResult QV_NET_SUBSYSTEM_ERROR = -3;
constexpr qvNetResult QV_NET_ADDRESS_IN_USE = -4;
constexpr qvNetResult QV_NET_CONNECTION_RESET = -5;
constexpr qvNetResult QV_NET_MSG_SIZE = -6;
constexpr qvNetResult QV_NET_INVALID_ADDRESS = -7;
constexpr qvNetResult QV_NET_INTERRUPTED = -8;
constexpr qvNetResult QV_NET_INVALID_ARGUMENT = -9;
constexpr qvNetResult QV_NET_INVALID_HANDLE = -10;
constexpr qvNetResult QV_NET_NOT_CONNECTED = -11;
constexpr qvNetResult QV_NET_HOST_UNREACHABLE = -13;

// Which operation an error is mapped for (the same error means different things).
enum qvNetOperation : int32_t {
  QV_NET_OP_SEND = 0,
  QV_NET_OP_RECEIVE = 1,
  QV_NET_OP_CONNECT = 2,
  QV_NET_OP_IS_WRITABLE = 3,
};

// The library's code of a platform socket error for an operation; ENOTCONN comes back as
// QV_NET_NOT_CONNECTED and is refined by the stream socket.
qvNetResult qvNetResultFromSocketError(int32_t error, qvNetOperation operation);
