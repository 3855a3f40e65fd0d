#pragma once
// An in-memory wire for the harnesses of the game socket's interceptors: what the sockets on
// it send waits in one queue, and the input decides for each datagram whether it arrives as
// sent, changed, cut, or not at all. Sockets own addresses; a datagram goes to the socket
// that owns its destination, or nowhere.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "online/qvCore/qvSockets/qvSocket.h"
#include "fuzz_support.h"

namespace fuzzsupport {

struct WireDatagram {
  qvAddr from;
  qvAddr to;
  std::vector<uint8_t> bytes;
};

class Wire;

// Sends go onto the wire from the socket's first address; what was delivered to it waits in
// its inbound queue.
class WireSocket : public qvSocket {
 public:
  WireSocket(Wire* wire, std::vector<qvAddr> addrs) : m_wire(wire), m_addrs(std::move(addrs)) {}
  qvNetResult sendTo(const qvAddr& to, const void* data, uint32_t length) override;
  qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size) override {
    if (inbound.empty()) return QV_NET_WOULD_BLOCK;
    WireDatagram d = inbound.front();
    inbound.pop_front();
    *from = d.from;
    if (d.bytes.size() > size) return QV_NET_MSG_SIZE;
    if (!d.bytes.empty()) memcpy(buffer, d.bytes.data(), d.bytes.size());
    return static_cast<qvNetResult>(d.bytes.size());
  }
  bool close() override { return true; }
  bool owns(const qvAddr& a) const {
    for (const qvAddr& mine : m_addrs)
      if (mine == a) return true;
    return false;
  }
  const qvAddr& addr() const { return m_addrs[0]; }
  std::deque<WireDatagram> inbound;
  uint32_t sends = 0;

 private:
  Wire* m_wire;
  std::vector<qvAddr> m_addrs;
};

class Wire {
 public:
  std::deque<WireDatagram> queue;
  std::vector<WireSocket*> sockets;
  // Seed writers: every datagram sent is also kept here.
  std::vector<WireDatagram>* record = nullptr;

  WireSocket* owner(const qvAddr& a) const {
    for (WireSocket* s : sockets)
      if (s->owns(a)) return s;
    return nullptr;
  }
  // A datagram larger than any the game socket reads would be a fault of its sender.
  void put(WireDatagram d) {
    if (d.bytes.size() > 1288) abort();
    if (record) record->push_back(d);
    if (queue.size() < 256) queue.push_back(std::move(d));
  }
};

inline qvNetResult WireSocket::sendTo(const qvAddr& to, const void* data, uint32_t length) {
  ++sends;
  WireDatagram d;
  d.from = m_addrs[0];
  d.to = to;
  d.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  m_wire->put(std::move(d));
  return static_cast<qvNetResult>(length);
}

// The seed writers' output: QZ_WRITE_SEEDS names a folder; each seed is one file in it.
inline const char* SeedFolder() { return getenv("QZ_WRITE_SEEDS"); }
inline void WriteSeed(const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = std::string(SeedFolder()) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
}

}  // namespace fuzzsupport
