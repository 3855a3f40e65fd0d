// A client's whole receive path on the server, for the connected clients of a full 18-player
// match (17 remote clients: the server keeps the first slot for its host) standing still on
// the sample arena. Each client is a router of its own on a loopback UDP socket with its own
// security id and key, and so its own secure association and link key with the server's
// router (the network layer's own, started as a host starts it without discovery). Every frame
// each client sends one command datagram (as a client sending every 50 ms does), sealed by its
// association; the timed pass is the server's own packet read: the kernel's receive on the game
// socket, the socket router (routing by sender, the association's tag check and decryption),
// the net glue, the trailer, the channel, the client message and its user commands decoded and
// run. The rest of the server frame (game frame, snapshots) and the clients' own reads run
// untimed, so the clients keep receiving and acknowledging as in a match. Beside it, as the
// baseline, the same pass with nothing waiting (the reads that find the sockets empty).
// "per_client_ms" is the full pass over the empty one, per client (goal: at or below 0.05 ms);
// "per_datagram_us" the same per datagram read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/free_udp_port.h"
#include "common/match_harness.h"
#include "live/vl_net.h"
#include "net/net_trailer.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvNet/qvSecurityID.h"
#include "test_client/test_client_link.h"

namespace {

constexpr int32_t kClients = 17;

// The clients' routers stand for other machines: what they allocate comes from the C library,
// not from the server's online memory pool, which holds what the server's side needs. The
// hooks over the pool's own tell the two kinds of block apart by the set of the clients' blocks
// (a block keeps its allocator whichever side frees or grows it).
struct ClientBlocks {
  std::mutex lock;
  std::unordered_set<void*> blocks;
  bool clientSide = false;
  qvAllocateHook allocate = nullptr;
  qvDeallocateHook deallocate = nullptr;
  qvReallocateHook reallocate = nullptr;
};
ClientBlocks& Blocks() {
  static ClientBlocks* b = new ClientBlocks;
  return *b;
}
void* HookAllocate(size_t size) {
  ClientBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  if (!b.clientSide) return b.allocate(size);
  void* p = std::malloc(size ? size : 1);
  b.blocks.insert(p);
  return p;
}
void HookDeallocate(void* p) {
  ClientBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  if (b.blocks.erase(p)) std::free(p);
  else b.deallocate(p);
}
void* HookReallocate(void* p, size_t size) {
  ClientBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  if (p && !b.blocks.count(p)) return b.reallocate(p, size);
  if (!p && !b.clientSide) return b.allocate(size);
  b.blocks.erase(p);
  void* moved = std::realloc(p, size ? size : 1);
  b.blocks.insert(moved);
  return moved;
}
void InstallClientBlockHooks() {
  ClientBlocks& b = Blocks();
  b.allocate = qvMemory::getAllocate();
  b.deallocate = qvMemory::getDeallocate();
  b.reallocate = qvMemory::getReallocate();
  qvMemory::setAllocate(HookAllocate);
  qvMemory::setDeallocate(HookDeallocate);
  qvMemory::setReallocate(HookReallocate);
}
// What the clients' side allocates while one is held.
class ClientSide {
 public:
  ClientSide() { Blocks().clientSide = true; }
  ~ClientSide() { Blocks().clientSide = false; }
  ClientSide(const ClientSide&) = delete;
  ClientSide& operator=(const ClientSide&) = delete;
};

struct Client {
  TestClient::Link link;
  uint8_t id[QV_SECURITY_ID_SIZE];
  uint8_t key[QV_SECURITY_KEY_SIZE];
};

std::vector<Client*> g_clients;
double g_emptyMs = 0.0;
int64_t g_sent = 0;

// The clients' packets (the harness queues them plain, trailer included) sent through their
// own links; false when a link refused one.
bool SendWaiting() {
  std::deque<MatchHarness::detail::Packet>& plain = MatchHarness::detail::ToServer();
  const std::vector<MatchHarness::detail::StandIn*>& standIns = MatchHarness::detail::StandIns();
  bool ok = true;
  while (!plain.empty()) {
    MatchHarness::detail::Packet p = std::move(plain.front());
    plain.pop_front();
    int32_t index = 0;
    while (index < kClients && standIns[index]->address.port != p.from.port) ++index;
    if (index == kClients || p.bytes.size() < NET_TRAILER_SIZE) continue;
    p.bytes.resize(p.bytes.size() - NET_TRAILER_SIZE);  // the link writes its own
    ClientSide side;
    ok = g_clients[index]->link.Send(p.bytes) && ok;
    ++g_sent;
  }
  return ok;
}

// What the server sent each client, read from its socket into the stand-in's inbox.
void ReadClients() {
  const std::vector<MatchHarness::detail::StandIn*>& standIns = MatchHarness::detail::StandIns();
  ClientSide side;
  for (int32_t i = 0; i < kClients; ++i) {
    g_clients[i]->link.Pump();
    std::vector<uint8_t> packet;
    while (g_clients[i]->link.Receive(&packet)) standIns[i]->inbox.push_back(packet);
  }
}

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "receive path: %s\n", why);
  std::exit(1);
}

void EnsureMatch() {
  static bool started = false;
  if (started) return;
  started = true;
  MatchHarness::Options options;
  options.standIns = kClients;
  options.maxPlayers = 18;
  options.agents = 0;
  std::string why;
  if (!MatchHarness::Start(options, &why)) Fail(why.c_str());
  InstallClientBlockHooks();
  // The network layer's own transport, on a free port, in place of the harness's stand-in.
  NET_SetOnlineTransport(nullptr);
  static const uint8_t kLoopback[4] = {127, 0, 0, 1};
  PlatSocket claim = PLAT_INVALID_SOCKET;
  const int32_t port = QzTest_ClaimFreeUdpPort(kLoopback, &claim);
  if (port == 0) Fail("no free UDP port");
  Dvar_SetIntByName("net_port", port);
  vlUpdateNetworkStart(false);
  for (int32_t i = 0; i < 2000 && !vlIsNetworkStarted(); ++i) {
    vlNetPump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!vlIsNetworkStarted()) Fail("the network layer did not start");
  Plat_SocketClose(claim);
  // Each client its own security id and key: its association derives its own link key.
  const std::string server = "127.0.0.1:" + std::to_string(port);
  for (int32_t i = 0; i < kClients; ++i) {
    ClientSide side;
    auto* c = new Client;
    for (uint32_t b = 0; b < QV_SECURITY_ID_SIZE; ++b) c->id[b] = static_cast<uint8_t>(0x40 + i * 13 + b);
    for (uint32_t b = 0; b < QV_SECURITY_KEY_SIZE; ++b) c->key[b] = static_cast<uint8_t>(i * 31 + b * 7 + 1);
    if (!vlRegisterSecIDAndKey(qvSecurityID(c->id), qvSecurityKey(c->key))) Fail("a client's key was refused");
    if (!c->link.Start("127.0.0.1:0", server.c_str(), c->id, c->key)) Fail("a client's router did not start");
    g_clients.push_back(c);
  }
  // The handshakes advance as both sides read their sockets.
  for (int32_t i = 0; i < 3000; ++i) {
    bool all = true;
    {
      ClientSide side;
      for (Client* c : g_clients) all = c->link.Connected() && all;
    }
    if (all) break;
    vlNetPump();
    uint8_t buffer[1400];
    NetAddress from{};
    while (vlReceivePacket(&from, buffer, sizeof(buffer)) > 0) {
    }
    ReadClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    ClientSide side;
    for (Client* c : g_clients)
      if (!c->link.Connected()) Fail("a client's association was not made");
  }
  // The stand-ins' first requests (queued by the start) go out now, and they join.
  for (int32_t i = 0; i < 400 && MatchHarness::ActiveStandIns() < kClients; ++i) {
    if (!SendWaiting()) Fail("a client's link refused a packet");
    MatchHarness::Frame();
    vlNetPump();
    ReadClients();
    MatchHarness::DriveStandIns(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (MatchHarness::ActiveStandIns() < kClients) {
    std::fprintf(stderr, "only %d of %d clients joined (%d bots)\n", MatchHarness::ActiveStandIns(), kClients,
                 MatchHarness::ActiveBots());
    std::exit(1);
  }
}

void BM_ReceivePass(benchmark::State& state) {
  EnsureMatch();
  const bool full = state.range(0) != 0;
  int64_t datagrams = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    vlNetPump();
    ReadClients();
    MatchHarness::DriveStandIns(false);
    if (!full) MatchHarness::detail::ToServer().clear();
    const int64_t before = g_sent;
    if (!SendWaiting()) state.SkipWithError("a client's link refused a packet");
    datagrams += g_sent - before;
    const auto start = std::chrono::steady_clock::now();
    SV_ReadNetworkPackets();
    const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent / 1000.0);
    ms.push_back(spent);
    // A datagram the pass left on the socket would be read by the next one.
    uint8_t buffer[1400];
    NetAddress from{};
    if (vlReceivePacket(&from, buffer, sizeof(buffer)) > 0) state.SkipWithError("the pass left datagrams unread");
    SV_UpdateClientPings();
    SV_RunServerFrame();
    SV_PostGameFrame();
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double perPass = static_cast<double>(datagrams) / static_cast<double>(state.iterations());
  state.counters["median_ms"] = median;
  state.counters["datagrams_per_pass"] = perPass;
  state.counters["clients"] = MatchHarness::ActiveStandIns();
  if (!full) {
    g_emptyMs = median;
  } else {
    state.counters["per_client_ms"] = (median - g_emptyMs) / kClients;
    if (perPass > 0) state.counters["per_datagram_us"] = (median - g_emptyMs) * 1000.0 / perPass;
  }
}
BENCHMARK(BM_ReceivePass)
    ->ArgName("datagrams")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
