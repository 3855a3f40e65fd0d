#pragma once
// A discovery server for tests: answers IP discovery (kind 30, reply 31) on each of its
// sockets and the three NAT type tests (kind 20, reply 21): test 1 from the primary
// address, test 2 from the alternate IP on another port, test 3 from the alternate address.
#include <cstdint>
#include <string>

#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"

class QzDiscoveryServer {
 public:
  // primary and alternate must have different IPs; changePort is the alternate IP's second
  // port (0: any free one). Ports 0 take free ports.
  bool start(const qvAddr& primary, const qvAddr& alternate, uint16_t changePort = 0);
  void stop();
  // Answers what waits on the sockets; returns the number of datagrams handled.
  int pump();
  const qvAddr& primary() const { return m_addrs[0]; }
  const qvAddr& alternate() const { return m_addrs[1]; }
  const qvAddr& changePort() const { return m_addrs[2]; }
  // Replies in the older layout.
  void setReplyVersion(uint16_t version) { m_version = version; }
  int requestsSeen() const { return m_requests; }

 private:
  void handle(int socketIndex, const qvAddr& from, const uint8_t* data, int32_t length);

  qvReference<qvSocket> m_sockets[3];
  qvAddr m_addrs[3];
  uint16_t m_version = 2;
  int m_requests = 0;
};
