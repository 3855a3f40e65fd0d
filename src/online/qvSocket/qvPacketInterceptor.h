#pragma once
// A consumer of game-socket datagrams whose kind the socket router does not handle itself
// (NAT traversal, quality-of-service probes).
#include <cstdint>

#include "online/qvCore/qvSockets/qvSocket.h"

class qvPacketInterceptor {
 public:
  virtual ~qvPacketInterceptor() {}
  // True when the datagram was consumed.
  virtual bool acceptPacket(qvSocket* socket, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) = 0;
};
