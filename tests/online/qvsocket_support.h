#pragma once
// Test support for the secure transport: sockets on an in-memory wire (datagrams are kept,
// can be dropped, changed or replayed), and a pair of peers with a shared secret.
#include <deque>
#include <functional>
#include <vector>

#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvSocket/qvSecurityKeyMap.h"
#include "online_support.h"

struct QvDatagram {
  qvAddr from;
  qvAddr to;
  std::vector<uint8_t> bytes;
  int32_t code = 0;  // a socket error to report in place of a datagram
};

class QvFakeSocket;

// Routes what one fake socket sends to the fake socket bound at the destination.
struct QvWire {
  std::vector<QvFakeSocket*> sockets;
  // Returns false to drop the datagram; may change it.
  std::function<bool(QvDatagram&)> filter;
  void deliver(const QvDatagram& d);
};

class QvFakeSocket : public qvSocket {
 public:
  QvFakeSocket(QvWire* wire, const qvAddr& addr) : m_wire(wire), m_addr(addr) {
    if (wire) {
      wire->sockets.push_back(this);
    }
  }
  qvNetResult sendTo(const qvAddr& to, const void* data, uint32_t length) override {
    QvDatagram d;
    d.from = m_addr;
    d.to = to;
    d.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    sent.push_back(d);
    if (m_wire) {
      m_wire->deliver(d);
    }
    return static_cast<qvNetResult>(length);
  }
  qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size) override {
    if (inbound.empty()) {
      return QV_NET_WOULD_BLOCK;
    }
    QvDatagram d = inbound.front();
    inbound.pop_front();
    *from = d.from;
    if (d.code != 0) {
      return d.code;
    }
    if (d.bytes.size() > size) {
      return QV_NET_MSG_SIZE;
    }
    memcpy(buffer, d.bytes.data(), d.bytes.size());
    return static_cast<qvNetResult>(d.bytes.size());
  }
  void inject(const qvAddr& from, const std::vector<uint8_t>& bytes) {
    QvDatagram d;
    d.from = from;
    d.to = m_addr;
    d.bytes = bytes;
    inbound.push_back(d);
  }
  void injectError(const qvAddr& from, int32_t code) {
    QvDatagram d;
    d.from = from;
    d.code = code;
    inbound.push_back(d);
  }
  const qvAddr& addr() const { return m_addr; }
  // The datagrams of one kind this socket sent.
  std::vector<QvDatagram> sentOfKind(uint8_t kind) const {
    std::vector<QvDatagram> out;
    for (const QvDatagram& d : sent) {
      if (!d.bytes.empty() && d.bytes[0] == kind) {
        out.push_back(d);
      }
    }
    return out;
  }

  std::deque<QvDatagram> inbound;
  std::vector<QvDatagram> sent;

 private:
  QvWire* m_wire;
  qvAddr m_addr;
};

inline void QvWire::deliver(const QvDatagram& original) {
  QvDatagram d = original;
  if (filter && !filter(d)) {
    return;
  }
  for (QvFakeSocket* s : sockets) {
    if (s->addr() == d.to) {
      s->inbound.push_back(d);
      return;
    }
  }
}

// The machine's own common address for one address.
inline qvReference<qvCommonAddr> QvTest_LocalCommonAddr(const qvAddr& addr) {
  qvArray<qvAddr> locals;
  locals.pushBack(addr);
  return qvReference<qvCommonAddr>(new qvCommonAddr(locals, addr, QV_NAT_OPEN));
}

inline qvSecurityID QvTest_Id(uint8_t seed) {
  uint8_t b[QV_SECURITY_ID_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) {
    b[i] = static_cast<uint8_t>(seed + i * 17);
  }
  return qvSecurityID(b);
}

inline qvSecurityKey QvTest_Key(uint8_t seed) {
  uint8_t b[QV_SECURITY_KEY_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_KEY_SIZE; ++i) {
    b[i] = static_cast<uint8_t>(seed * 31 + i);
  }
  return qvSecurityKey(b);
}

// A game payload in the router's form: UInt16 length, then the bytes.
inline std::vector<uint8_t> QvTest_Payload(uint32_t length, uint8_t seed = 1) {
  std::vector<uint8_t> p(length + 2);
  p[0] = static_cast<uint8_t>(length);
  p[1] = static_cast<uint8_t>(length >> 8);
  for (uint32_t i = 0; i < length; ++i) {
    p[2 + i] = static_cast<uint8_t>(seed + i * 7);
  }
  return p;
}
