// Feeds the IP discovery and NAT type discovery clients the datagrams a discovery server (or
// anyone else) may send: raw bytes, or replies of either version built from the input's
// fields, from the server, its other host or port, or any address; time passes between them
// so that resends and give-ups happen too. The reply layouts are also decoded directly.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"
#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"
#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryClient.h"
#include "fuzz_support.h"

namespace {
// Sends succeed and go nowhere; nothing is ever read from it.
class NullSocket : public qvSocket {
 public:
  qvNetResult sendTo(const qvAddr&, const void*, uint32_t length) override { return static_cast<qvNetResult>(length); }
  qvNetResult receiveFrom(qvAddr*, void*, uint32_t) override { return QV_NET_WOULD_BLOCK; }
};

using fuzzsupport::Input;

const qvAddr kServer("127.0.0.1:7002");

// An address from the input: 4 bytes of IPv4 (network order), then the port.
qvAddr Address(Input& in) {
  uint32_t ip = in.u32();
  return qvAddr(qvInAddr(ip), in.u16());
}

qvAddr Source(Input& in, uint8_t pick) {
  switch (pick & 7) {
    case 0: case 1: case 2: return kServer;
    case 3: return qvAddr("127.0.0.2:7002");  // the server's other host
    case 4: return qvAddr("127.0.0.1:7010");  // its other port
    case 5: return qvAddr("127.0.0.2:7010");  // both
    default: return Address(in);
  }
}

void Decode(const uint8_t* d, uint32_t n) {
  qvIPDiscoveryPacket a;
  a.deserialize(d, n);
  qvIPDiscoveryReplyPacket b;
  b.deserialize(d, n);
  qvNATTypeDiscoveryPacket c;
  c.deserialize(d, n);
  qvNATTypeDiscoveryReplyPacket e;
  if (e.deserialize(d, n)) {
    uint8_t again[64];
    uint32_t length = 0;
    e.serialize(again, sizeof(again), &length);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size > 4096) return 0;
  NullSocket socket;
  qvIPDiscoveryClient ip;
  qvNATTypeDiscoveryClient nat;
  qvNATTypeDiscoveryConfig natConfig;
  natConfig.sendTimeout = 0.05f;
  ip.init(&socket, kServer, qvIPDiscoveryConfig());
  nat.init(&socket, kServer, natConfig);
  Input in{data, size};
  int steps = 0;
  while (in.more() && ++steps < 128) {
    uint8_t op = in.u8();
    qvAddr from = Source(in, op >> 3);
    uint8_t buffer[64];
    uint32_t n = 0;
    switch (op & 7) {
      case 0: {  // raw bytes
        n = in.u8() % 48;
        for (uint32_t i = 0; i < n; ++i) buffer[i] = in.u8();
        Decode(buffer, n);
        break;
      }
      case 1: case 2: {  // a NAT type reply
        qvNATTypeDiscoveryReplyPacket p;
        p.kind = (op & 0x40) ? in.u8() : QV_NAT_TYPE_DISCOVERY_REPLY_KIND;
        p.version = (op & 0x80) ? 1 : QV_DISCOVERY_VERSION;
        p.mapped = Address(in);
        p.alternate = (op & 1) ? qvAddr("127.0.0.2:7010") : Address(in);
        p.serialize(buffer, sizeof(buffer), &n);
        break;
      }
      case 3: {  // an IP discovery reply
        qvIPDiscoveryReplyPacket p;
        p.kind = (op & 0x40) ? in.u8() : 31;
        p.version = (op & 0x80) ? 1 : QV_DISCOVERY_VERSION;
        p.mapped = Address(in);
        p.serialize(buffer, sizeof(buffer), &n);
        break;
      }
      case 4:  // time passes
        qvStopwatch::advanceAllForTest(static_cast<float>(op >> 3) * 0.02f);
        break;
      case 5:
        if (op & 0x80) {
          nat.quit();
          nat.init(&socket, kServer, natConfig);
        } else {
          ip.reset();
          ip.init(&socket, kServer, qvIPDiscoveryConfig());
        }
        break;
      default:
        break;
    }
    ip.pump(from, n ? buffer : nullptr, static_cast<int32_t>(n));
    nat.pump(from, n ? buffer : nullptr, static_cast<int32_t>(n));
    (void)ip.getPublicAddress();
    if (!nat.isRunning()) (void)nat.getNATType();
  }
  return 0;
}
