/*
 * Runs three sockets that answer discovery requests by telling each sender the address its
 * datagram came from. start binds the sockets and records their real ports, and it must succeed
 * before pump has anything to read. pump drains the sockets in turn and hands each datagram, with
 * the index of its socket, to handle. handle picks the socket that replies, since the source
 * address of the reply is what a NAT test observes.
 */
#include "discovery_server/discovery_server.h"

#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"

namespace {
bool Open(qvReference<qvSocket>* socket, qvAddr* addr) {
  *socket = new qvSocket();
  if (!(*socket)->create(false, false) || (*socket)->bind(*addr) != QV_NET_SUCCESS) {
    socket->release();
    return false;
  }
  qvAddr bound;
  if (!(*socket)->getLocalAddr(&bound)) {
    return false;
  }
  // Port 0 lets the system choose, so the real port is written back for the accessors and for the
  // alternate address sent in NAT replies.
  addr->setPort(bound.getPort());
  return true;
}
}  // namespace

bool QzDiscoveryServer::start(const qvAddr& primary, const qvAddr& alternate, uint16_t changePort) {
  m_addrs[0] = primary;
  m_addrs[1] = alternate;
  m_addrs[2] = qvAddr(alternate.getAddress(), changePort);
  for (int i = 0; i < 3; ++i) {
    if (!Open(&m_sockets[i], &m_addrs[i])) {
      stop();
      return false;
    }
  }
  return true;
}

void QzDiscoveryServer::stop() {
  for (qvReference<qvSocket>& s : m_sockets) {
    if (s.isValid()) {
      s->close();
      s.release();
    }
  }
}

int QzDiscoveryServer::pump() {
  int handled = 0;
  uint8_t buffer[1500];
  for (int i = 0; i < 3; ++i) {
    // At most 64 reads per socket and call, so a busy socket cannot starve the other two.
    for (int k = 0; k < 64 && m_sockets[i].isValid(); ++k) {
      qvAddr from;
      qvNetResult n = m_sockets[i]->receiveFrom(&from, buffer, sizeof(buffer));
      if (n == QV_NET_WOULD_BLOCK) {
        break;
      }
      if (n > 0) {
        handle(i, from, buffer, n);
        ++handled;
      }
    }
  }
  return handled;
}

void QzDiscoveryServer::handle(int socketIndex, const qvAddr& from, const uint8_t* data, int32_t length) {
  uint8_t out[64];
  uint32_t n = 0;
  qvIPDiscoveryPacket ip;
  if (ip.deserialize(data, static_cast<uint32_t>(length))) {
    ++m_requests;
    qvIPDiscoveryReplyPacket reply;
    reply.version = m_version;
    reply.mapped = from;
    if (reply.serialize(out, sizeof(out), &n)) {
      m_sockets[socketIndex]->sendTo(from, out, n);
    }
    return;
  }
  qvNATTypeDiscoveryPacket nat;
  if (!nat.deserialize(data, static_cast<uint32_t>(length))) {
    return;
  }
  // Counted before the selector check, so a test 3 request that gets no reply still shows in
  // requestsSeen.
  ++m_requests;
  qvNATTypeDiscoveryReplyPacket reply;
  reply.version = m_version;
  reply.mapped = from;
  reply.alternate = m_addrs[1];
  int replyFrom = socketIndex;
  if (nat.selector == QV_NTDC_TEST2_SELECTOR) {
    replyFrom = 2;  // another IP and port: passes only a NAT that filters nothing
  } else if (nat.selector == QV_NTDC_TEST3_SELECTOR && socketIndex != 1) {
    return;  // test 3 is aimed at the alternate address
  }
  if (reply.serialize(out, sizeof(out), &n)) {
    m_sockets[replyFrom]->sendTo(from, out, n);
  }
}
