// NAT traversal between two peers behind their NATs, with the test introducer between them,
// on an in-memory wire that the input controls: each datagram the clients or the introducer
// write arrives as written, changed, cut or not at all, time passes, and anyone may inject
// datagrams from any address. Every traversal that a connect started ends in exactly one
// callback (unless its client quit), and every datagram that reads as a traversal packet
// writes back to the same 29 bytes.
//
// Input: byte 0 the set-up (bit 0: A knows the introducer, bit 1: B does, bit 2: A's
// traversals are throttled, bit 3: B has a second local address), then operations (low 3
// bits the kind, see step).
// QZ_WRITE_SEEDS=<folder> writes the seed corpus from the clients and the introducer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "nat_introducer/nat_introducer.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "online/qvSocket/qvNAT/qvNATTravPacket.h"
#include "fuzz_support.h"
#include "wire_support.h"

namespace {

using fuzzsupport::Input;
using fuzzsupport::Wire;
using fuzzsupport::WireDatagram;
using fuzzsupport::WireSocket;
using Bytes = std::vector<uint8_t>;

const qvAddr kPublicA("192.0.2.1:3074");
const qvAddr kLocalA("10.1.0.2:3074");
const qvAddr kPublicB("192.0.2.2:3074");
const qvAddr kLocalB("10.2.0.2:3074");
const qvAddr kSecondLocalB("10.2.1.2:3074");
const qvAddr kIntroducer("192.0.2.9:3074");

// Formats every line the library logs, so that each log text meets its arguments.
class Sink : public qvLogListener {
 public:
  Sink() : qvLogListener("info", "warn", "err") {}
  void logMessage(int32_t, const char* channel, const char*, const char*, int32_t, const char* message) override {
    if (strlen(message) >= QV_LOG_MESSAGE_SIZE) abort();
    if (trace) fprintf(stderr, "%s: %s\n", channel, message);
  }
  // QZ_FUZZ_TRACE=1 shows what the library logs (to see what a seed reaches).
  const bool trace = getenv("QZ_FUZZ_TRACE") != nullptr;
};

struct Heard : qvNATTravListener {
  int outcomes = 0;
  void onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr&) override {
    if (remote.isNull()) abort();
    ++outcomes;
    remote.release();
  }
  void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) override {
    if (remote.isNull()) abort();
    ++outcomes;
    remote.release();
  }
};

qvReference<qvCommonAddr> Own(std::vector<qvAddr> local, const qvAddr& pub) {
  qvArray<qvAddr> locals;
  for (const qvAddr& a : local) locals.pushBack(a);
  return qvReference<qvCommonAddr>(new qvCommonAddr(locals, pub, QV_NAT_MODERATE));
}

// A peer's common address as another learns it: written by its owner, read by the other.
qvReference<qvCommonAddr> AsSeenBy(const qvReference<qvCommonAddr>& viewer, const qvReference<qvCommonAddr>& peer) {
  uint8_t bytes[QV_COMMON_ADDR_SERIALIZED_SIZE];
  qvReference<qvCommonAddr> out(new qvCommonAddr());
  if (!peer->serialize(bytes, sizeof(bytes)) || !out->deserialize(viewer, bytes, sizeof(bytes))) abort();
  return out;
}

void CheckPacket(const Bytes& d) {
  qvNATTravPacket p;
  uint32_t used = 0;
  if (!p.deserialize(d.data(), static_cast<uint32_t>(d.size()), &used)) return;
  if (used != QV_NATTRAV_PACKET_SIZE) abort();
  uint8_t again[64];
  uint32_t n = 0;
  if (!p.serialize(again, sizeof(again), &n) || n != used || memcmp(again, d.data(), n) != 0) abort();
}

struct World {
  Wire wire;
  qvReference<WireSocket> sockA, sockB, sockI;
  qvServiceBandwidthArbitrator budgetA, budgetB;
  qvReference<qvCommonAddr> localA, localB, remoteB, remoteA;
  std::unique_ptr<qvNATTravClient> natA, natB;
  QzNATIntroducer introducer;
  Heard heardA, heardB;
  int acceptedA = 0, acceptedB = 0;
  bool quitA = false, quitB = false;
  bool throttled = false;
  qvArray<qvAddr> introducers;

  explicit World(uint8_t setup) {
    sockA = new WireSocket(&wire, {kPublicA, kLocalA});
    sockB = new WireSocket(&wire, {kPublicB, kLocalB, kSecondLocalB});
    sockI = new WireSocket(&wire, {kIntroducer});
    wire.sockets = {sockA.get(), sockB.get(), sockI.get()};
    qvReference<qvSocket> introducerSocket(sockI.get());
    introducer.start(introducerSocket, kIntroducer);
    localA = Own({kLocalA}, kPublicA);
    localB = (setup & 8) ? Own({kLocalB, kSecondLocalB}, kPublicB) : Own({kLocalB}, kPublicB);
    remoteB = AsSeenBy(localA, localB);
    remoteA = AsSeenBy(localB, localA);
    introducers.pushBack(kIntroducer);
    throttled = (setup & 4) != 0;
    natA = std::make_unique<qvNATTravClient>();
    natB = std::make_unique<qvNATTravClient>();
    natA->init(sockA.get(), &budgetA, localA);
    natB->init(sockB.get(), &budgetB, localB);
    if (setup & 1) natA->setupIntroducers(introducers);
    if (setup & 2) natB->setupIntroducers(introducers);
    // The first keep-alives (one per client with introducers) wait on the wire.
    pump(15.1f);
  }
  ~World() { introducer.stop(); }

  void deliver(WireDatagram d) {
    CheckPacket(d.bytes);
    WireSocket* to = wire.owner(d.to);
    if (!to) return;
    if (to == sockI.get()) {
      to->inbound.push_back(std::move(d));
      introducer.pump();
      return;
    }
    if (d.bytes.empty()) return;
    qvNATTravClient* nat = to == sockA.get() ? natA.get() : natB.get();
    nat->acceptPacket(to, d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), d.bytes[0]);
  }
  void pump(float seconds) {
    qvStopwatch::advanceAllForTest(seconds);
    budgetA.allocate(409);
    budgetB.allocate(409);
    natA->pump();
    natB->pump();
    introducer.pump();
  }
  void connect(qvNATTravClient* nat, const qvReference<qvCommonAddr>& remote, Heard* heard, int* accepted, bool t) {
    if (nat->connect(remote, heard, t)) ++*accepted;
  }
  void restart(std::unique_ptr<qvNATTravClient>& nat, WireSocket* s, qvServiceBandwidthArbitrator* b,
               const qvReference<qvCommonAddr>& local, bool* quit) {
    if (nat->quit()) *quit = true;
    nat->init(s, b, local);
    nat->setupIntroducers(introducers);
  }

  qvAddr Pick(uint8_t pick, Input& in) {
    switch (pick & 7) {
      case 0: return kPublicA;
      case 1: return kPublicB;
      case 2: return kIntroducer;
      case 3: return kLocalA;
      case 4: return kLocalB;
      case 5: return qvAddr("192.0.2.9:3075");  // the introducer's host, another port
      default: {
        uint32_t ip = in.u32();
        return qvAddr(qvInAddr(ip), in.u16());
      }
    }
  }

  void step(Input& in) {
    uint8_t op = in.u8();
    switch (op & 7) {
      case 0:  // the next datagram arrives as written
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          deliver(d);
        }
        break;
      case 1:  // it is lost
        if (!wire.queue.empty()) wire.queue.pop_front();
        break;
      case 2: {  // it arrives with one byte changed
        uint8_t at = in.u8(), flip = in.u8();
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          if (!d.bytes.empty()) d.bytes[at % d.bytes.size()] ^= flip ? flip : 1;
          deliver(d);
        }
        break;
      }
      case 3: {  // it arrives cut, or with bytes added
        uint8_t n = in.u8();
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          d.bytes.resize(n % 64, static_cast<uint8_t>(op));
          deliver(d);
        }
        break;
      }
      case 4: {  // a datagram from anyone to anyone
        WireDatagram d;
        d.to = Pick((op >> 3) & 3, in);
        d.from = Pick(op >> 5, in);
        d.bytes = in.bytes(in.u8() % 65);
        deliver(d);
        break;
      }
      case 5:
        pump(0.3f);
        break;
      case 6:
        pump(static_cast<float>(op >> 3) * 0.25f);
        break;
      default:
        switch ((op >> 3) & 7) {
          case 0: connect(natA.get(), remoteB, &heardA, &acceptedA, throttled); break;
          case 1: connect(natB.get(), remoteA, &heardB, &acceptedB, false); break;
          case 2: natA->cancelConnect(remoteB); break;
          case 3: {  // a peer that is not on the wire, by its written common address
            uint8_t bytes[QV_COMMON_ADDR_SERIALIZED_SIZE];
            for (uint8_t& b : bytes) b = in.u8();
            qvReference<qvCommonAddr> stranger(new qvCommonAddr());
            if (stranger->deserialize(localA, bytes, sizeof(bytes)))
              connect(natA.get(), stranger, &heardA, &acceptedA, throttled);
            break;
          }
          case 4: restart(natA, sockA.get(), &budgetA, localA, &quitA); break;
          case 5: restart(natB, sockB.get(), &budgetB, localB, &quitB); break;
          case 6: natA->setupIntroducers(introducers); break;
          default:
            // A's budget spent by other sends, so that throttled traversals wait.
            if (op & 0x40) budgetA.consume(in.u16());
            (void)natA->isConnecting(remoteB);
            break;
        }
        break;
    }
  }

  // Everything arrives and time runs out for every traversal, then the clients go.
  void finish() {
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 64 && !wire.queue.empty(); ++i) {
        WireDatagram d = wire.queue.front();
        wire.queue.pop_front();
        deliver(d);
      }
      pump(1.0f);
    }
    natA.reset();
    natB.reset();
    if (heardA.outcomes > acceptedA || heardB.outcomes > acceptedB) abort();
    if (!quitA && heardA.outcomes != acceptedA) abort();
    if (!quitB && heardB.outcomes != acceptedB) abort();
  }
};

void Run(const uint8_t* data, size_t size) {
  qvNATTravClient::clearCache();
  Input in{data, size};
  World world(in.u8());
  for (int steps = 0; in.more() && steps < 512; ++steps) world.step(in);
  world.finish();
}

// Seeds: scenes of operations, and datagrams that the clients and the introducer wrote.
void Append(Bytes& seed, std::initializer_list<uint8_t> ops, int times = 1) {
  for (int i = 0; i < times; ++i) seed.insert(seed.end(), ops);
}
void Inject(Bytes& seed, uint8_t to, uint8_t from, const Bytes& d) {
  seed.push_back(static_cast<uint8_t>(4 | (to & 3) << 3 | from << 5));
  seed.push_back(static_cast<uint8_t>(d.size()));
  seed.insert(seed.end(), d.begin(), d.end());
}
Bytes Packet(uint8_t kind, uint16_t version, uint32_t id, const qvAddr& a1, const qvAddr& a2) {
  qvNATTravPacket p;
  p.kind = kind;
  p.version = version;
  p.identifier = id;
  p.addr1 = a1;
  p.addr2 = a2;
  for (uint32_t i = 0; i < QV_NATTRAV_TAG_SIZE; ++i) p.tag[i] = static_cast<uint8_t>(i * 29 + kind);
  Bytes out(64);
  uint32_t n = 0;
  if (!p.serialize(out.data(), 64, &n)) abort();
  out.resize(n);
  return out;
}

void WriteSeeds() {
  using fuzzsupport::WriteSeed;
  const uint8_t kConnectA = 7, kConnectB = 7 | 1 << 3, kDeliver = 0, kDrop = 1, kPump = 5, kSecond = 6 | 4 << 3;
  // Both keep-alives reach the introducer; A's two intro requests reach B, B's replies A.
  Bytes direct = {3};
  Append(direct, {kDeliver}, 2);
  Append(direct, {kConnectA});
  Append(direct, {kDeliver}, 4);
  Append(direct, {kSecond}, 2);
  WriteSeed("direct", direct);

  // Stage 1 is lost four times, so the introducer relays the request (stage 2).
  Bytes relayed = {3};
  Append(relayed, {kDeliver}, 2);
  Append(relayed, {kConnectA});
  Append(relayed, {kDrop, kDrop, kSecond}, 4);
  Append(relayed, {kDeliver}, 3);
  Append(relayed, {kSecond});
  WriteSeed("relayed", relayed);

  Bytes throttled = relayed;
  throttled[0] = 7;
  WriteSeed("relayed_throttled", throttled);

  // Stage 2 lost as well: stage 3, then failure.
  Bytes lost = {3};
  Append(lost, {kDeliver}, 2);
  Append(lost, {kConnectA});
  Append(lost, {kDrop, kDrop, kDrop, kSecond}, 12);
  WriteSeed("every_stage_lost", lost);

  // A's budget spent: the throttled traversal waits until it has been pending too long.
  Bytes starved = {7 | 8};
  Append(starved, {kDeliver}, 2);
  Append(starved, {kConnectA, 7 | 7 << 3 | 0x40, 0xFF, 0xFF});
  Append(starved, {kSecond}, 24);
  WriteSeed("throttled_starved", starved);

  Bytes both = {3};
  Append(both, {kDeliver}, 2);
  Append(both, {kConnectA, kConnectB, kConnectA, kConnectA});
  Append(both, {kDeliver, 2, 14, 1, kDeliver, 3, 20, kPump}, 6);
  Append(both, {7 | 2 << 3, 7 | 4 << 3, kConnectA, 7 | 5 << 3});
  Append(both, {6 | 31 << 3}, 3);
  WriteSeed("both_ways_changed_cancelled_restarted", both);

  // The datagrams as the clients and the introducer write them, recorded from the relayed
  // scene, then injected from elsewhere: a relayed request from a host that is no
  // introducer, a reply from another address, a request for someone else.
  std::vector<WireDatagram> written;
  {
    qvNATTravClient::clearCache();
    World world(3);
    world.wire.record = &written;
    Input in{relayed.data() + 1, relayed.size() - 1};
    while (in.more()) world.step(in);
    world.finish();
  }
  Bytes injected = {3};
  Append(injected, {kDeliver}, 2);
  Append(injected, {kConnectA});
  int kinds[20] = {};
  for (const WireDatagram& d : written) {
    if (d.bytes.empty() || d.bytes[0] >= 20 || kinds[d.bytes[0]]++ > 1) continue;
    Inject(injected, 1, 2, d.bytes);  // to B from the introducer
    Inject(injected, 0, 5, d.bytes);  // to A from the introducer's other port
    Inject(injected, 0, 1, d.bytes);  // to A from B
  }
  Append(injected, {kPump, kDeliver, kDeliver});
  WriteSeed("written_datagrams_injected", injected);

  Bytes forged = {1};
  Inject(forged, 0, 7, Packet(QV_NATTRAV_RELAYED_INTRO, 2, 0, kLocalB, kPublicA));
  Inject(forged, 0, 2, Packet(QV_NATTRAV_RELAYED_INTRO, 2, 0, qvAddr("198.51.100.7:53"), kPublicA));
  Inject(forged, 0, 1, Packet(QV_NATTRAV_INTRO_REPLY, 2, 12345, kPublicA, kPublicB));
  Inject(forged, 0, 1, Packet(QV_NATTRAV_INTRO_VIA_INTRODUCER, 2, 0, kPublicB, kPublicA));
  Inject(forged, 0, 1, Packet(QV_NATTRAV_INTRO_REQUEST, 1, 0, kPublicB, kPublicA));
  Inject(forged, 0, 1, Packet(QV_NATTRAV_KEEP_ALIVE, 2, 0, qvAddr(), qvAddr()));
  Inject(forged, 0, 1, Packet(19, 2, 0, qvAddr(), qvAddr()));
  Inject(forged, 2, 0, Packet(QV_NATTRAV_INTRO_VIA_INTRODUCER, 2, 0, kPublicA, kPublicB));
  Inject(forged, 2, 0, Packet(QV_NATTRAV_KEEP_ALIVE, 2, 0, qvAddr(), qvAddr()));
  Append(forged, {kDeliver, kDeliver, kPump});
  WriteSeed("forged", forged);
}

Sink* g_sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::StartOnline();
  g_sink = new Sink();
  qvLogListener::registerListener(g_sink);
  if (fuzzsupport::SeedFolder()) {
    WriteSeeds();
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  Run(data, size);
  return 0;
}
