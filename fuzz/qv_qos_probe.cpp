// Quality-of-service probes between a prober (A, whose results the game's multi-probe
// listener collects) and a peer that answers them (B), each with its NAT traversal client, on
// an in-memory wire that the input controls: datagrams arrive as written, changed, cut or not
// at all, time passes, and anyone may inject requests and replies from any address. Each
// probe ends in at most one callback, the listener never counts more answers than probes,
// and every datagram that reads as a request or reply writes back to the same bytes.
//
// Input: byte 0 the set-up (bit 0: B listens, bit 1: B's replies are disabled, bit 2: B
// registers the probed session, bit 3: A's traversal to B is already cached), byte 1 the
// length of B's reply data and that many bytes, then operations (low 3 bits the kind, see
// step). QZ_WRITE_SEEDS=<folder> writes the seed corpus from the probes' own packets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "live/vl_qos_listener.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "online/qvSocket/qvQoS/qvPacket/qvQoSReplyPacket.h"
#include "online/qvSocket/qvQoS/qvPacket/qvQoSRequestPacket.h"
#include "online/qvSocket/qvQoS/qvQoSProbe.h"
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

// The game's listener, counting every callback it gets.
struct Listener : vlQoSMultiProbeListener {
  uint32_t calls = 0;
  void onProbeReply(const qvQoSProbeInfo& info) override {
    ++calls;
    if (info.remote.isNull() || (info.dataSize && !info.data)) abort();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < info.dataSize; ++i) sum += info.data[i];  // the data is readable
    (void)sum;
    vlQoSMultiProbeListener::onProbeReply(info);
  }
  void onProbeFailed(qvReference<qvCommonAddr> remote) override {
    ++calls;
    if (remote.isNull()) abort();
    vlQoSMultiProbeListener::onProbeFailed(remote);
  }
};

qvSecurityID Id(uint8_t seed) {
  uint8_t b[QV_SECURITY_ID_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) b[i] = static_cast<uint8_t>(seed + i * 17);
  return qvSecurityID(b);
}
qvSecurityKey Key(uint8_t seed) {
  uint8_t b[QV_SECURITY_KEY_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_KEY_SIZE; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i);
  return qvSecurityKey(b);
}

qvReference<qvCommonAddr> Own(const qvAddr& local, const qvAddr& pub) {
  qvArray<qvAddr> locals;
  locals.pushBack(local);
  return qvReference<qvCommonAddr>(new qvCommonAddr(locals, pub, QV_NAT_MODERATE));
}
qvReference<qvCommonAddr> AsSeenBy(const qvReference<qvCommonAddr>& viewer, const qvReference<qvCommonAddr>& peer) {
  uint8_t bytes[QV_COMMON_ADDR_SERIALIZED_SIZE];
  qvReference<qvCommonAddr> out(new qvCommonAddr());
  if (!peer->serialize(bytes, sizeof(bytes)) || !out->deserialize(viewer, bytes, sizeof(bytes))) abort();
  return out;
}

void CheckPacket(const Bytes& d) {
  uint8_t again[2048];
  uint32_t n = 0, used = 0;
  const uint32_t size = static_cast<uint32_t>(d.size());
  qvQoSRequestPacket request;
  if (request.deserialize(d.data(), size, &used)) {
    if (used != QV_QOS_REQUEST_SIZE || used > size) abort();
    if (!request.serialize(again, sizeof(again), &n) || n != used || memcmp(again, d.data(), n) != 0) abort();
  }
  qvQoSReplyPacket reply;
  used = 0;
  if (reply.deserialize(d.data(), size, &used)) {
    if (used != size || reply.getSerializedSize() != size) abort();
    if (!reply.serialize(again, sizeof(again), &n) || n != used || memcmp(again, d.data(), n) != 0) abort();
  }
}

struct World {
  Wire wire;
  qvReference<WireSocket> sockA, sockB;
  qvServiceBandwidthArbitrator budgetA, budgetB;
  qvReference<qvCommonAddr> localA, localB, remoteB;
  qvSecurityID id = Id(9);
  qvSecurityKey key = Key(2);
  Listener listener;
  uint32_t accepted = 0;
  std::unique_ptr<qvNATTravClient> natA, natB;
  std::unique_ptr<qvQoSProbe> probeA, probeB;

  World(uint8_t setup, const Bytes& replyData) {
    sockA = new WireSocket(&wire, {kPublicA, kLocalA});
    sockB = new WireSocket(&wire, {kPublicB, kLocalB});
    wire.sockets = {sockA.get(), sockB.get()};
    localA = Own(kLocalA, kPublicA);
    localB = Own(kLocalB, kPublicB);
    remoteB = AsSeenBy(localA, localB);
    natA = std::make_unique<qvNATTravClient>();
    natB = std::make_unique<qvNATTravClient>();
    probeA = std::make_unique<qvQoSProbe>();
    probeB = std::make_unique<qvQoSProbe>();
    natA->init(sockA.get(), &budgetA, localA);
    natB->init(sockB.get(), &budgetB, localB);
    probeA->init(sockA.get(), natA.get(), &budgetA);
    probeB->init(sockB.get(), natB.get(), &budgetB);
    if (setup & 4) probeB->registerSecurityID(id);
    probeB->setReplyData(replyData.data(), static_cast<uint32_t>(replyData.size()));
    if (setup & 2) probeB->setRepliesDisabled();
    if (setup & 1) probeB->setListening(true);
    if (setup & 8) qvNATTravClient::cacheAddr(remoteB->getHash(), kPublicB);
  }
  ~World() {
    // The traversal clients first: what they still hold ends in a callback to the probes.
    natA.reset();
    natB.reset();
    probeA.reset();
    probeB.reset();
  }

  void deliver(const WireDatagram& d) {
    CheckPacket(d.bytes);
    WireSocket* to = wire.owner(d.to);
    if (!to || d.bytes.empty()) return;
    bool a = to == sockA.get();
    const uint32_t n = static_cast<uint32_t>(d.bytes.size());
    // The socket router offers each datagram to its interceptors in turn.
    if ((a ? natA : natB)->acceptPacket(to, d.from, d.bytes.data(), n, d.bytes[0])) return;
    (a ? probeA : probeB)->acceptPacket(to, d.from, d.bytes.data(), n, d.bytes[0]);
  }
  void pump(float seconds) {
    qvStopwatch::advanceAllForTest(seconds);
    natA->pump();
    natB->pump();
    probeA->pump();
    probeB->pump();
  }
  void probe(const qvReference<qvCommonAddr>& remote, const qvSecurityID& which) {
    uint32_t i = listener.probesSent;
    if (i >= VL_QOS_MAX_PROBES) return;
    listener.entries[i].remote = remote;
    listener.entries[i].id = which;
    ++listener.probesSent;
    if (probeA->probe(remote, which, key, &listener)) {
      ++accepted;
    } else {
      listener.entries[i].remote.release();
      --listener.probesSent;
    }
  }
  qvAddr Pick(uint8_t pick, Input& in) {
    switch (pick & 7) {
      case 0: return kPublicA;
      case 1: return kPublicB;
      case 2: return kLocalA;
      case 3: return kLocalB;
      case 4: return qvAddr("192.0.2.2:3075");  // B's host, another port
      default: {
        uint32_t ip = in.u32();
        return qvAddr(qvInAddr(ip), in.u16());
      }
    }
  }

  void step(Input& in) {
    uint8_t op = in.u8();
    switch (op & 7) {
      case 0:
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          deliver(d);
        }
        break;
      case 1:
        if (!wire.queue.empty()) wire.queue.pop_front();
        break;
      case 2: {
        uint8_t at = in.u8(), flip = in.u8();
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          if (!d.bytes.empty()) d.bytes[at % d.bytes.size()] ^= flip ? flip : 1;
          deliver(d);
        }
        break;
      }
      case 3: {
        uint8_t n = in.u8();
        if (!wire.queue.empty()) {
          WireDatagram d = wire.queue.front();
          wire.queue.pop_front();
          d.bytes.resize(n, static_cast<uint8_t>(op));
          deliver(d);
        }
        break;
      }
      case 4: {
        WireDatagram d;
        d.to = Pick((op >> 3) & 3, in);
        d.from = Pick(op >> 5, in);
        d.bytes = in.bytes(in.u8());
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
          case 0: probe(remoteB, id); break;
          case 1: probe(remoteB, Id(in.u8())); break;
          case 2: probeA->cancelProbes(); break;
          case 3:
            probeA->quit();
            probeA->init(sockA.get(), natA.get(), &budgetA);
            break;
          case 4: probeB->unregisterSecurityID(id); break;
          case 5: {  // up to more than a datagram holds
            Bytes data = in.bytes((op & 0x40) ? in.u16() % 1400 : in.u8());
            probeB->setReplyData(data.data(), static_cast<uint32_t>(data.size()));
            break;
          }
          case 6: {  // a peer that is not on the wire
            uint8_t bytes[QV_COMMON_ADDR_SERIALIZED_SIZE];
            for (uint8_t& b : bytes) b = in.u8();
            qvReference<qvCommonAddr> stranger(new qvCommonAddr());
            if (stranger->deserialize(localA, bytes, sizeof(bytes))) probe(stranger, id);
            break;
          }
          default:
            probeB->setListening((op & 0x40) != 0);
            // Either side's budget spent by other sends, so that probes and answers wait.
            if (op & 0x80) ((op & 0x40) ? budgetB : budgetA).consume(in.u16());
            break;
        }
        break;
    }
    if (listener.calls > accepted || vlQoSMultiProbeListener_GetCompletion(&listener) == 2) abort();
  }

  void finish() {
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 64 && !wire.queue.empty(); ++i) {
        WireDatagram d = wire.queue.front();
        wire.queue.pop_front();
        deliver(d);
      }
      pump(1.0f);
    }
    if (listener.calls > accepted || vlQoSMultiProbeListener_GetCompletion(&listener) == 2) abort();
  }
};

void Run(const uint8_t* data, size_t size) {
  qvNATTravClient::clearCache();
  Input in{data, size};
  uint8_t setup = in.u8();
  Bytes replyData = in.bytes(in.u8());
  World world(setup, replyData);
  for (int steps = 0; in.more() && steps < 512; ++steps) world.step(in);
  world.finish();
}

void Append(Bytes& seed, std::initializer_list<uint8_t> ops, int times = 1) {
  for (int i = 0; i < times; ++i) seed.insert(seed.end(), ops);
}
void Inject(Bytes& seed, uint8_t to, uint8_t from, const Bytes& d) {
  seed.push_back(static_cast<uint8_t>(4 | (to & 3) << 3 | from << 5));
  seed.push_back(static_cast<uint8_t>(d.size()));
  seed.insert(seed.end(), d.begin(), d.end());
}
Bytes Request(uint64_t timestamp, uint32_t probeId, uint32_t prefix) {
  qvQoSRequestPacket r;
  r.timestamp = timestamp;
  r.probeId = probeId;
  r.securityIdPrefix = prefix;
  Bytes out(64);
  uint32_t n = 0;
  if (!r.serialize(out.data(), 64, &n)) abort();
  out.resize(n);
  return out;
}
Bytes Reply(uint32_t probeId, uint8_t enabled, const Bytes& data) {
  qvQoSReplyPacket r;
  r.probeId = probeId;
  r.timestamp = 77;
  r.enabled = enabled;
  r.setData(data.data(), static_cast<uint32_t>(data.size()));
  Bytes out(256);
  uint32_t n = 0;
  if (!r.serialize(out.data(), 256, &n)) abort();
  out.resize(n);
  return out;
}

void WriteSeeds() {
  using fuzzsupport::WriteSeed;
  const uint8_t kProbe = 7, kDeliver = 0, kDrop = 1, kSecond = 6 | 4 << 3;
  const Bytes data = {'d', 'c', '=', '1', '0', '5', 0, 0xFF};
  auto Scene = [&](uint8_t setup) {
    Bytes s = {setup, static_cast<uint8_t>(data.size())};
    s.insert(s.end(), data.begin(), data.end());
    return s;
  };
  // Traversal (two requests, two replies), then the probe's request and B's reply.
  Bytes answered = Scene(1 | 4);
  Append(answered, {kProbe});
  Append(answered, {kDeliver}, 4);
  Append(answered, {kSecond, kDeliver, kDeliver}, 2);
  WriteSeed("answered", answered);

  Bytes cached = Scene(1 | 4 | 8);
  Append(cached, {kProbe, kProbe, 7 | 1 << 3, 0x44});
  Append(cached, {kDeliver, kDeliver, kSecond}, 3);
  WriteSeed("cached_three_probes", cached);

  Bytes disabled = Scene(1 | 2 | 8);
  Append(disabled, {kProbe});
  Append(disabled, {kDeliver, kDeliver, kSecond}, 2);
  WriteSeed("replies_disabled", disabled);

  // Not listening: swallowed; every request lost: four tries, then failure.
  Bytes unanswered = Scene(4 | 8);
  Append(unanswered, {kProbe});
  Append(unanswered, {kDeliver, kDeliver, kSecond}, 3);
  Append(unanswered, {kDrop, kSecond}, 3);
  WriteSeed("unanswered_then_lost", unanswered);

  Bytes cancelled = Scene(1 | 4);
  Append(cancelled, {kProbe, kDeliver, 7 | 2 << 3, kProbe, kDeliver, kDeliver, 7 | 3 << 3, kSecond});
  Append(cancelled, {7 | 4 << 3, kProbe, kDeliver, kSecond, kDeliver, 7 | 5 << 3, 3, 'a', 'b', 'c', kSecond});
  WriteSeed("cancelled_restarted_unregistered", cancelled);

  // Reply data as large as the reply buffer takes, and one byte more; then the budgets spent.
  Bytes large = Scene(1 | 4 | 8);
  for (uint16_t n : {1270, 1271}) {
    Append(large, {7 | 5 << 3 | 0x40, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    large.insert(large.end(), n, static_cast<uint8_t>(n));
    Append(large, {kProbe, kDeliver, kDeliver, kSecond});
  }
  Append(large, {7 | 7 << 3 | 0xC0, 0xFF, 0x7F, kProbe, kDeliver, kDeliver, kSecond});
  Append(large, {7 | 7 << 3 | 0x80, 0xFF, 0x7F, kProbe, kDeliver, kDeliver, kSecond, kSecond});
  WriteSeed("large_reply_data_and_spent_budgets", large);

  // The datagrams the probes wrote in the answered scene, injected again from B, from B's
  // other port and from A to B.
  std::vector<WireDatagram> written;
  {
    qvNATTravClient::clearCache();
    Input in{answered.data(), answered.size()};
    uint8_t setup = in.u8();
    World world(setup, in.bytes(in.u8()));
    world.wire.record = &written;
    while (in.more()) world.step(in);
    world.finish();
  }
  Bytes replayed = Scene(1 | 4 | 8);
  Append(replayed, {kProbe, kSecond});
  for (const WireDatagram& d : written) {
    if (d.bytes.empty() || d.bytes[0] < 40) continue;
    Inject(replayed, 0, 1, d.bytes);
    Inject(replayed, 0, 4, d.bytes);
    Inject(replayed, 1, 0, d.bytes);
  }
  WriteSeed("written_datagrams_injected", replayed);

  // Requests and replies from the packet writers: exact and one byte long, the right and a
  // wrong session, replies for no probe and with a data size that lies.
  const uint32_t prefix = qvQoSProbe::securityIdPrefix(Id(9));
  Bytes written2 = Scene(1 | 4 | 8);
  Bytes longer = Request(5, 0, prefix);
  longer.push_back(0);
  Inject(written2, 1, 0, Request(5, 0, prefix));
  Inject(written2, 1, 0, longer);
  Inject(written2, 1, 0, Request(5, 0, prefix ^ 1));
  Append(written2, {kProbe, kSecond});
  Inject(written2, 0, 1, Reply(0, 1, data));
  Inject(written2, 0, 4, Reply(0, 1, data));
  Inject(written2, 0, 1, Reply(7, 0, {}));
  Bytes lying = Reply(0, 1, data);
  lying[14] = 200;
  Inject(written2, 0, 1, lying);
  Inject(written2, 0, 1, Bytes{42, 0, 0, 0});
  WriteSeed("written_requests_and_replies", written2);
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
  if (size < 1 || size > 8192) return 0;
  Run(data, size);
  return 0;
}
