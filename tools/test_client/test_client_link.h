#pragma once
// The test client's transport: its own socket router on a loopback UDP socket, one secure
// association with the server, and game packets framed as the online transport carries
// them (16-bit length, the packet, its 3-byte trailer).
#include <cstdint>
#include <vector>

#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvSocket/qvSocketRouter.h"

namespace TestClient {

class Link {
 public:
  // Binds a socket at listen ("a.b.c.d:port"), knows the security id and key, and starts
  // the association with the server's address. The association closes after receiveTimeout
  // seconds in which nothing but keep-alives came (the server's keep-alives do not count).
  bool Start(const char* listen, const char* server, const uint8_t* id, const uint8_t* key,
             float receiveTimeout = 120.0f);
  bool Connected();
  // The server refused or dropped the association (a security id it does not know yet, say);
  // it does not come back by itself.
  bool Lost();
  // Timers and resends; the handshake itself advances only as Receive reads the socket.
  void Pump();
  bool Send(const std::vector<uint8_t>& packet);
  // Packets sent so far (whether the router took them or not).
  uint64_t Sent() const { return sent_; }
  // The next packet from the server with its trailer checked and removed; false when none.
  bool Receive(std::vector<uint8_t>* packet);
  void Quit() { router_.quit(); }

 private:
  qvReference<qvSocket> socket_;
  qvSocketRouter router_;
  qvReference<qvAddrHandle> peer_;
  uint64_t sent_ = 0;
};

}  // namespace TestClient
