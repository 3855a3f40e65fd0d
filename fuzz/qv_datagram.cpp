// Arbitrary bytes as a secure-association datagram of every kind: each reader must either
// refuse them or read a value that writes back to the same bytes, and a stateless
// responder (as the socket router runs one for unknown peers) must take any of them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvCore.h"
#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "fuzz_support.h"

namespace {

// A socket that only counts what it would send.
class NullSocket : public qvSocket {
 public:
  qvNetResult sendTo(const qvAddr&, const void*, uint32_t length) override {
    if (length > QV_DTLS_MAX_DATAGRAM_SIZE) abort();
    return static_cast<qvNetResult>(length);
  }
  qvNetResult receiveFrom(qvAddr*, void*, uint32_t) override { return QV_NET_WOULD_BLOCK; }
};

// Hands out one waiting datagram, then reports that nothing waits.
class OneDatagramSocket : public NullSocket {
 public:
  qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size) override {
    if (!m_data) {
      return QV_NET_WOULD_BLOCK;
    }
    *from = qvAddr("10.0.0.3:3074");
    uint32_t n = m_size;
    m_data = nullptr;
    if (n > size) {
      return QV_NET_MSG_SIZE;
    }
    memcpy(buffer, m_pending, n);
    return static_cast<qvNetResult>(n);
  }
  void put(const uint8_t* data, uint32_t size) {
    m_size = size < sizeof(m_pending) ? size : sizeof(m_pending);
    memcpy(m_pending, data, m_size);
    m_data = m_pending;
  }

 private:
  uint8_t m_pending[4096];
  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
};

// Reads with one class; what it read must write back to the bytes it read.
void RoundTrip(qvDTLSHeader* packet, const uint8_t* data, uint32_t size) {
  uint32_t end = 0;
  if (!packet->deserialize(data, size, 0, &end)) {
    if (end != 0) abort();
    return;
  }
  if (end > size || end != packet->getSize()) abort();
  uint8_t again[QV_DTLS_MAX_DATAGRAM_SIZE];
  uint32_t written = 0;
  if (!packet->serialize(again, sizeof(again), 0, &written) || written != end) abort();
  if (memcmp(again, data, end) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size > 4096) {
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(size);
  qvDTLSHeader header;
  qvDTLSInit init;
  qvDTLSInitAck initAck;
  qvDTLSCookieEcho echo;
  qvDTLSCookieAck cookieAck;
  qvDTLSError error;
  qvDTLSData dataHeader;
  qvDTLSHeader* all[] = {&header, &init, &initAck, &echo, &cookieAck, &error, &dataHeader};
  for (qvDTLSHeader* p : all) {
    RoundTrip(p, data, n);
  }
  uint32_t end = 0;
  if (echo.deserialize(data, n, 0, &end)) {
    static qvReference<qvCommonAddr> local(new qvCommonAddr(qvAddr("10.0.0.1:3074")));
    qvCommonAddr peer;
    peer.deserialize(local, echo.m_commonAddr, QV_COMMON_ADDR_SERIALIZED_SIZE);
  }

  // A fresh responder, as for a datagram no association has taken.
  static NullSocket socket;
  static qvECCKey ecc;
  static qvSecurityKeyMap keys;
  static qvReference<qvCommonAddr> localAddr(new qvCommonAddr(qvAddr("10.0.0.1:3074")));
  static bool keyed = [] {
    ecc.init();
    uint8_t id[QV_SECURITY_ID_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t key[QV_SECURITY_KEY_SIZE] = {9};
    keys.registerKey(qvSecurityID(id), qvSecurityKey(key));
    return true;
  }();
  (void)keyed;
  qvAddressMap addresses;
  qvDTLSAssociation responder(&socket, &keys, &ecc, qvAddr("10.0.0.2:3074"), qvReference<qvAddrHandle>(), localAddr,
                              &addresses, 120.0f, 2.0f);
  uint8_t buffer[QV_DTLS_MAX_DATAGRAM_SIZE * 4];
  memcpy(buffer, data, size);
  qvReference<qvAddrHandle> from;
  int32_t r = responder.receiveFrom(qvAddr("10.0.0.2:3074"), buffer, n, &from, buffer, sizeof(buffer));
  if (r != QV_NET_WOULD_BLOCK) abort();  // nothing is delivered without a link
  responder.pump();

  // The same bytes read by a socket router from its socket.
  static OneDatagramSocket routerSocket;
  static qvSocketRouter router;
  static bool routed = [] {
    router.init(&routerSocket, qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr("10.0.0.1:3074"))),
                qvSocketRouterConfig());
    uint8_t id[QV_SECURITY_ID_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t key[QV_SECURITY_KEY_SIZE] = {9};
    router.getKeyMap()->registerKey(qvSecurityID(id), qvSecurityKey(key));
    return true;
  }();
  (void)routed;
  if (n > 0) {
    routerSocket.put(data, n);
    uint8_t receive[QV_DTLS_MAX_DATAGRAM_SIZE];
    qvReference<qvAddrHandle> sender;
    int32_t got = router.receiveFrom(&sender, receive, sizeof(receive));
    if (got > 0 || (got == 0)) abort();  // nothing is delivered without a link
    router.pump();
  }
  return 0;
}
