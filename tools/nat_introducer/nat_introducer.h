#pragma once
// A NAT traversal introducer for tests. Peers make themselves known by a keep-alive
// (kind 14) or an IP discovery request (kind 30, answered with the address it came from);
// an intro request (kind 10) is relayed as kind 11 to the target's public address, only
// when the target is a known peer and the request's own public address is the one it
// came from, so the introducer cannot be used to aim datagrams at arbitrary hosts.
#include <cstdint>
#include <vector>

#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"

class QzNATIntroducer {
 public:
  bool start(const qvAddr& bind);
  // Serves on a socket of the caller's (one on an in-memory wire), known to peers as addr.
  void start(const qvReference<qvSocket>& socket, const qvAddr& addr);
  void stop();
  int pump();
  const qvAddr& addr() const { return m_addr; }
  int relayed() const { return m_relayed; }
  int refused() const { return m_refused; }
  bool knows(const qvAddr& peer) const;

 private:
  void handle(const qvAddr& from, const uint8_t* data, int32_t length);

  qvReference<qvSocket> m_socket;
  qvAddr m_addr;
  std::vector<qvAddr> m_peers;
  int m_relayed = 0;
  int m_refused = 0;
};
