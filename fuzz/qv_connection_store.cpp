// Drives the connection store and the unicast connections behind it with datagrams from a
// peer: a router double hands the store what the input says, and two client connections of
// the harness (one connected through the whole handshake, one not) answer the store. Besides
// raw datagrams the input can replay any datagram the two sides exchanged with one byte
// changed, so that well-formed chunks of every kind (INIT, INIT-ACK, COOKIE-ECHO, COOKIE-ACK,
// DATA, SACK, HEARTBEAT, SHUTDOWN) reach the chunk handlers and the send window's
// acknowledgement with values a peer may send.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "online/qvConnection/qvConnectionStore.h"
#include "online/qvConnection/qvPacket/qvMessage.h"
#include "online/qvConnection/qvUnicastConnection.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvSocket/qvAddressMap.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "fuzz_support.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kDatagram = 1264;

// A router that is never started: the harness queues what receiveFrom returns.
class FakeRouter : public qvSocketRouter {
 public:
  struct Datagram {
    qvReference<qvAddrHandle> peer;
    Bytes bytes;
  };
  int32_t receiveFrom(qvReference<qvAddrHandle>* handle, void* buffer, uint32_t size) override {
    if (inbound.empty()) return QV_NET_WOULD_BLOCK;
    Datagram in = inbound.front();
    inbound.pop_front();
    *handle = in.peer;
    uint32_t n = static_cast<uint32_t>(in.bytes.size()) < size ? static_cast<uint32_t>(in.bytes.size()) : size;
    if (n) std::memcpy(buffer, in.bytes.data(), n);
    return static_cast<int32_t>(n);
  }
  int32_t sendTo(const qvReference<qvAddrHandle>& handle, const void* data, uint32_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    sent.push_back({handle, Bytes(p, p + length)});
    return static_cast<int32_t>(length);
  }
  int32_t getStatus(const qvReference<qvAddrHandle>&) override { return QV_SOCKET_CONNECTED; }
  bool disconnect(const qvReference<qvAddrHandle>&) override { return true; }
  void pump() override {}

  qvReference<qvAddrHandle> peer(uint16_t port) {
    qvReference<qvCommonAddr> common(new qvCommonAddr(qvAddr(qvInAddr("10.20.30.40"), port)));
    uint8_t id[QV_SECURITY_ID_SIZE] = {};
    id[0] = static_cast<uint8_t>(port);
    qvReference<qvAddrHandle> h;
    getAddressMap()->registerAddr(common, qvSecurityID(id), &h);
    return h;
  }
  std::deque<Datagram> inbound;
  std::vector<Datagram> sent;
};

class Consumer : public qvConnectionStoreListener {
 public:
  bool handleMessage(qvMessage* message, qvConnection*) override {
    // Reading the parts back touches every byte the message claims.
    volatile uint8_t sink = message->getType();
    if (qvByteBuffer* b = message->getByteBuffer()) {
      for (uint32_t i = 0; i < b->getDataSize(); ++i) sink = sink + b->getData()[i];
    }
    return true;
  }
};

using fuzzsupport::Input;

struct Harness {
  FakeRouter router;
  qvConnectionStore store;
  Consumer consumer;
  qvAddressMap clientMap;
  qvReference<qvAddrHandle> serverHandle;
  qvReference<qvAddrHandle> handles[2];
  qvReference<qvUnicastConnection> clients[2];
  std::vector<Bytes> captured;  // what either side sent, for replays
  size_t delivered = 0;         // router.sent entries handed to the clients

  Harness() {
    clientMap.registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(qvInAddr("10.9.9.9"), 3074))),
                           qvSecurityID(), &serverHandle);
    store.init(&router, qvConnectionStoreConfig());
    store.addListener(&consumer);
    for (int i = 0; i < 2; ++i) {
      handles[i] = router.peer(static_cast<uint16_t>(4000 + i));
      clients[i] = new qvUnicastConnection(&clientMap);
      clients[i]->setAddrHandle(serverHandle);
    }
  }
  ~Harness() { store.startShutdown(1); }

  void keep(const Bytes& d) {
    if (captured.size() < 64) captured.push_back(d);
  }
  void clientsSend() {
    uint8_t buffer[kDatagram];
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < 16; ++i) {
        uint32_t n = clients[c]->getDataToSend(buffer, sizeof(buffer));
        if (n == 0) break;
        Bytes d(buffer, buffer + n);
        keep(d);
        router.inbound.push_back({handles[c], d});
      }
    }
  }
  void storeStep() {
    store.receiveAll();
    store.dispatchMessages();
    store.flushAll();
    for (; delivered < router.sent.size(); ++delivered) {
      const FakeRouter::Datagram& d = router.sent[delivered];
      keep(d.bytes);
      for (int c = 0; c < 2; ++c) {
        if (d.peer.get() == handles[c].get()) clients[c]->receive(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
      }
    }
    qvReference<qvMessage> m;
    for (int c = 0; c < 2; ++c) {
      while (clients[c]->getMessage(&m)) {
      }
    }
  }
  void round() {
    clientsSend();
    storeStep();
  }
  // A datagram from client c's handle as the store sees it; with `retag` it carries the tag
  // of the store's side of the association, so that it gets past the tag check.
  void inject(int c, Bytes d, bool retag) {
    if (retag && d.size() >= 6) {
      uint32_t tag = clients[c]->getPeerTag();
      std::memcpy(d.data() + 2, &tag, 4);
    }
    router.inbound.push_back({handles[c], d});
    storeStep();
  }
  void toClient(int c, Bytes d, bool retag) {
    if (retag && d.size() >= 6) {
      uint32_t tag = clients[c]->getLocalTag();
      std::memcpy(d.data() + 2, &tag, 4);
    }
    clients[c]->receive(d.data(), static_cast<uint32_t>(d.size()));
  }
};

qvReference<qvMessage> Message(uint8_t type, uint32_t size, uint8_t fill) {
  qvReference<qvMessage> m(new qvMessage(type));
  if (size) {
    qvReference<qvByteBuffer> part(new qvByteBuffer(size, false));
    Bytes bytes(size, fill);
    part->write(bytes.data(), size);
    m->setByteBuffer(part.get());
  }
  if (fill & 1) m->getBitBuffer()->writeUInt32(size);
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size > 8192) return 0;
  Harness h;
  // Client 0 goes through the handshake; client 1 only when the input asks.
  h.clients[0]->connect();
  for (int i = 0; i < 4; ++i) h.round();
  Input in{data, size};
  int steps = 0;
  while (in.more() && ++steps < 256) {
    uint8_t op = in.u8();
    int c = (op >> 3) & 1;
    bool retag = (op >> 4) & 1;
    switch (op & 7) {
      case 0: {  // a raw datagram to the store
        Bytes d = in.bytes(in.u8() * 4u);
        h.inject(c, d, retag);
        break;
      }
      case 1: {  // a captured datagram with one byte changed, to the store
        if (h.captured.empty()) break;
        Bytes d = h.captured[in.u8() % h.captured.size()];
        uint8_t where = in.u8(), value = in.u8();
        if (!d.empty()) d[where % d.size()] ^= value;
        h.inject(c, d, retag);
        break;
      }
      case 2: {  // the same, to a client
        if (h.captured.empty()) break;
        Bytes d = h.captured[in.u8() % h.captured.size()];
        uint8_t where = in.u8(), value = in.u8();
        if (!d.empty()) d[where % d.size()] ^= value;
        h.toClient(c, d, retag);
        break;
      }
      case 3: {  // a message from a client
        uint32_t n = in.u8() * 8u;
        h.clients[c]->send(Message(static_cast<uint8_t>(op), n, in.u8()).get(), (op >> 5) & 1);
        h.round();
        break;
      }
      case 4:  // time passes: resends, heartbeats, time-outs
        qvStopwatch::advanceAllForTest(static_cast<float>(op >> 5) * 0.4f + 0.01f);
        h.round();
        break;
      case 5:
        if (op & 0x20) {
          h.clients[c]->disconnect();
        } else {
          h.clients[c]->connect();
        }
        h.round();
        break;
      case 6:  // the store starts its shutdown
        h.store.startShutdown((op >> 5) & 1);
        h.round();
        break;
      default:
        h.round();
        break;
    }
  }
  return 0;
}
