/*
 * Carries game packets over a socket router to a single peer. Start must succeed first, since it
 * sets the peer handle that status queries and sends use. Send puts a length in front and a
 * trailer behind; Receive undoes both and passes over frames that fail its checks.
 */
#include "test_client_link.h"

#include <cstring>

#include "net/net_trailer.h"

namespace TestClient {

bool Link::Start(const char* listen, const char* server, const uint8_t* id, const uint8_t* key,
                 float receiveTimeout) {
  socket_ = new qvSocket();
  qvAddr local(listen);
  if (socket_.isNull() || !socket_->create(false, false) || socket_->bind(local) != QV_NET_SUCCESS) return false;
  qvAddr bound;
  if (!socket_->getLocalAddr(&bound)) return false;
  // The address comes from listen and the port from the socket, so asking for port 0 still yields
  // the port the system chose.
  bound.set(local.getAddress(), bound.getPort());
  qvArray<qvAddr> locals;
  locals.pushBack(bound);
  qvSocketRouterConfig config;
  config.receiveTimeout = receiveTimeout;
  if (!router_.init(socket_.get(), qvReference<qvCommonAddr>(new qvCommonAddr(locals, bound, QV_NAT_OPEN)), config))
    return false;
  qvSecurityID securityId(id);
  router_.getKeyMap()->registerKey(securityId, qvSecurityKey(key));
  router_.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(server))), securityId, &peer_);
  return peer_.isValid() && router_.connect(peer_);
}

bool Link::Connected() { return router_.getStatus(peer_) == QV_SOCKET_CONNECTED; }

bool Link::Lost() { return router_.getStatus(peer_) == QV_SOCKET_LOST; }

void Link::Pump() { router_.pump(); }

bool Link::Send(const std::vector<uint8_t>& packet) {
  ++sent_;
  std::vector<uint8_t> framed(packet.size() + 2 + NET_TRAILER_SIZE);
  // The length counts packet and trailer but not its own two bytes, low byte first: a 10-byte
  // packet states 13 in a 15-byte frame.
  uint16_t length = static_cast<uint16_t>(packet.size() + NET_TRAILER_SIZE);
  framed[0] = static_cast<uint8_t>(length);
  framed[1] = static_cast<uint8_t>(length >> 8);
  if (!packet.empty()) std::memcpy(framed.data() + 2, packet.data(), packet.size());
  NET_WriteTrailer(framed.data() + 2, static_cast<int32_t>(packet.size()), 0, 0);
  return router_.sendTo(peer_, framed.data(), static_cast<uint32_t>(framed.size())) > 0;
}

bool Link::Receive(std::vector<uint8_t>* packet) {
  uint8_t buffer[2048];
  for (;;) {
    qvReference<qvAddrHandle> from;
    int32_t n = router_.receiveFrom(&from, buffer, sizeof(buffer));
    if (n <= 2) return false;
    int32_t length = buffer[0] | (buffer[1] << 8);
    // A frame that states more bytes than arrived is skipped, and the loop tries the next one.
    if (length > n - 2) continue;
    NetTrailerInfo trailer;
    if (!NET_CheckTrailer(buffer + 2, length, &trailer)) continue;
    packet->assign(buffer + 2, buffer + 2 + trailer.payloadLength);
    return true;
  }
}

}  // namespace TestClient
