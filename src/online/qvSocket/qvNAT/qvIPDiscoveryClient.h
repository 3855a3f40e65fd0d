#pragma once
// Asks a discovery server for the address under which it sees the game socket. Sends on
// the game socket but never reads it: the network layer hands each datagram it read to
// pump. Only a reply from the server's own address counts.
#include <cstdint>

#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvNAT/qvIPDiscoveryConfig.h"

enum qvIPDiscoveryStatus : uint32_t {
  QV_IPD_UNINITIALIZED = 0,
  QV_IPD_RUNNING = 1,
  QV_IPD_SUCCEEDED = 2,
  QV_IPD_FAILED_NO_REPLY = 3,
  QV_IPD_FAILED_TO_SEND = 4,
};

class qvIPDiscoveryClient {
 public:
  qvIPDiscoveryClient();
  bool init(qvSocket* socket, const qvAddr& server, qvIPDiscoveryConfig config);
  // The datagram just read from the game socket (length 0 or less: none).
  void pump(const qvAddr& from, const uint8_t* data, int32_t length);
  uint32_t getStatus() const { return m_status; }
  qvAddr getPublicAddress() const;
  void reset();

 private:
  bool sendIPDiscoveryPacket();

  qvSocket* m_socket;
  qvAddr m_server;
  qvAddr m_public;
  qvStopwatch m_stopwatch;
  uint32_t m_status;
  qvIPDiscoveryConfig m_config;
  uint32_t m_resends;
};
