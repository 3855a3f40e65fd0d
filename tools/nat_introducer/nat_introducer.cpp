/*
 * Answers address discovery and relays introductions between peers over one UDP socket. pump takes
 * waiting datagrams and hands each to handle, which records senders in m_peers and consults that
 * list before relaying. A target must therefore have sent a discovery request or keep-alive before
 * an introduction can reach it. There is no thread here, so the caller has to keep calling pump.
 */
#include "nat_introducer/nat_introducer.h"

#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"
#include "online/qvSocket/qvNAT/qvNATTravPacket.h"

bool QzNATIntroducer::start(const qvAddr& bind) {
  m_socket = new qvSocket();
  if (!m_socket->create(false, false) || m_socket->bind(bind) != QV_NET_SUCCESS) {
    m_socket.release();
    return false;
  }
  qvAddr bound;
  m_socket->getLocalAddr(&bound);
  // Keeps the requested IP but takes the port from the socket, so a bind to port 0 still yields an
  // address peers can use.
  m_addr = qvAddr(bind.getAddress(), bound.getPort());
  return true;
}

void QzNATIntroducer::start(const qvReference<qvSocket>& socket, const qvAddr& addr) {
  m_socket = socket;
  m_addr = addr;
}

void QzNATIntroducer::stop() {
  if (m_socket.isValid()) {
    // This closes a socket supplied by the caller as well. Known peers and both counters are kept.
    m_socket->close();
    m_socket.release();
  }
}

bool QzNATIntroducer::knows(const qvAddr& peer) const {
  for (const qvAddr& p : m_peers) {
    if (p == peer) {
      return true;
    }
  }
  return false;
}

int QzNATIntroducer::pump() {
  int handled = 0;
  uint8_t buffer[1500];
  // The limit of 64 receives returns control to the caller under steady traffic. An empty datagram
  // or an error other than would-block uses up a turn without being counted.
  for (int k = 0; k < 64 && m_socket.isValid(); ++k) {
    qvAddr from;
    qvNetResult n = m_socket->receiveFrom(&from, buffer, sizeof(buffer));
    if (n == QV_NET_WOULD_BLOCK) {
      break;
    }
    if (n > 0) {
      handle(from, buffer, n);
      ++handled;
    }
  }
  return handled;
}

void QzNATIntroducer::handle(const qvAddr& from, const uint8_t* data, int32_t length) {
  uint8_t out[64];
  uint32_t n = 0;
  qvIPDiscoveryPacket ip;
  if (ip.deserialize(data, static_cast<uint32_t>(length))) {
    if (!knows(from)) {
      m_peers.push_back(from);
    }
    qvIPDiscoveryReplyPacket reply;
    reply.mapped = from;
    if (reply.serialize(out, sizeof(out), &n)) {
      m_socket->sendTo(from, out, n);
    }
    return;
  }
  qvNATTravPacket packet;
  uint32_t used = 0;
  if (!packet.deserialize(data, static_cast<uint32_t>(length), &used)) {
    return;
  }
  if (packet.kind == QV_NATTRAV_KEEP_ALIVE) {
    if (!knows(from)) {
      m_peers.push_back(from);
    }
    return;
  }
  if (packet.kind != QV_NATTRAV_INTRO_VIA_INTRODUCER) {
    return;
  }
  if (packet.addr1 != from || !knows(packet.addr2)) {
    ++m_refused;
    return;
  }
  packet.kind = QV_NATTRAV_RELAYED_INTRO;
  // Counts datagrams the socket accepted, which does not prove that the target received them.
  if (packet.serialize(out, sizeof(out), &n) && m_socket->sendTo(packet.addr2, out, n) > 0) {
    ++m_relayed;
  }
}
