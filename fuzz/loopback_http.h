#pragma once
// An HTTP server of a harness on a free loopback port, answering each request with the next
// part of the input (once per process: the listener stays open between runs).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace fuzzsupport {

struct LoopbackListener {
  PlatSocket socket = PLAT_INVALID_SOCKET;
  uint16_t port = 0;
};

inline LoopbackListener& HttpListener() {
  static LoopbackListener listener;
  return listener;
}

inline void ListenOnLoopback() {
  LoopbackListener& l = HttpListener();
  l.socket = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress at = Plat_SocketAddressIPv4(loopback, 0);
  PlatSocketAddress bound;
  if (l.socket == PLAT_INVALID_SOCKET || !Plat_SocketSetReuseAddress(l.socket, true) ||
      !Plat_SocketBind(l.socket, &at) || !Plat_SocketListen(l.socket, 8) ||
      !Plat_SocketSetNonBlocking(l.socket, true) || !Plat_SocketGetLocalAddress(l.socket, &bound)) {
    __builtin_trap();
  }
  l.port = bound.port;
}

// One request at a time: read it whole (headers, then the body its Content-Length names or
// its chunks up to the last), answer with the next part and close.
struct LoopbackHttpServer {
  std::vector<std::string> answers;
  size_t next = 0;
  PlatSocket peer = PLAT_INVALID_SOCKET;
  std::string request;
  int idle = 0;

  static bool Complete(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head(request, 0, end);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("transfer-encoding: chunked") != std::string::npos)
      return request.size() >= end + 9 && request.compare(request.size() - 5, 5, "0\r\n\r\n") == 0;
    size_t length = head.find("content-length:");
    size_t body = length == std::string::npos ? 0 : std::strtoul(head.c_str() + length + 15, nullptr, 10);
    return request.size() >= end + 4 + body;
  }

  void step() {
    if (peer == PLAT_INVALID_SOCKET) {
      PlatSocketAddress from;
      peer = Plat_SocketAccept(HttpListener().socket, &from);
      if (peer == PLAT_INVALID_SOCKET) return;
      Plat_SocketSetNonBlocking(peer, true);
      request.clear();
      idle = 0;
    }
    char buffer[8192];
    bool closed = false;
    for (;;) {
      int32_t n = Plat_SocketReceive(peer, buffer, sizeof(buffer));
      if (n == 0) closed = true;
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      idle = 0;
    }
    // A client that gave up mid-request, or one that stalls, is closed on.
    if (closed || ++idle > 500) {
      close();
      return;
    }
    if (!Complete(request)) return;
    std::string answer = next < answers.size() ? answers[next] : std::string();
    ++next;
    size_t sent = 0;
    for (int tries = 0; sent < answer.size() && tries < 1000; ++tries) {
      int32_t n = Plat_SocketSend(peer, answer.data() + sent, answer.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    close();
  }
  void close() {
    if (peer != PLAT_INVALID_SOCKET) Plat_SocketClose(peer);
    peer = PLAT_INVALID_SOCKET;
  }
};

}  // namespace fuzzsupport
