// The server's whole receive pass for the connected clients of a full 18-player match (17 remote
// clients: the server keeps the first slot for its host) standing still on the sample arena:
// each client's command datagram is sealed by the datagram protection (AES-128-CBC, HMAC-SHA-256
// tag, its own key per client), and the timed pass is the server's own packet read: the
// datagram opened, the trailer checked, the channel, the client message and its user commands
// decoded and run. The rest of the server frame (game frame, snapshots) runs untimed, so the
// clients keep receiving and acknowledging as in a match. Beside it, as the baseline, the same
// pass with nothing waiting. "per_client_ms" is the full pass over the empty one, per client
// (goal: at or below 0.05 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "common/match_harness.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"

namespace {

constexpr int32_t kClients = 17;
constexpr uint16_t kVtag = 0x2c41;

struct Link {
  uint8_t key[QV_DTLS_KEY_SIZE];
  qvCypherAES aes;
  int32_t sequence = 0;
  qvSequenceNumber highest{0};
};

struct Sealed {
  NetAddress from;
  int32_t link;
  std::vector<uint8_t> bytes;
};

std::vector<Link*> g_links;
std::deque<Sealed> g_sealed;
double g_emptyMs = 0.0;

// The transport's receive: the next sealed datagram opened as the association opens it.
int32_t ReceiveSealed(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  while (!g_sealed.empty()) {
    Sealed s = std::move(g_sealed.front());
    g_sealed.pop_front();
    Link& link = *g_links[s.link];
    qvDTLSData data;
    uint8_t opened[QV_DTLS_MAX_DATAGRAM_SIZE];
    uint32_t end = 0, length = 0;
    if (!data.deserialize(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), 0, &end, link.highest, link.key,
                          opened, sizeof(opened), &length, &link.aes))
      continue;
    link.highest = qvSequenceNumber(data.m_sequence.getValue());
    const int32_t plain = opened[0] | (opened[1] << 8);
    if (plain > capacity) continue;
    *from = s.from;
    std::memcpy(buffer, opened + 2, static_cast<size_t>(plain));
    return plain;
  }
  return -1;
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
  if (!MatchHarness::Start(options, &why)) {
    std::fprintf(stderr, "match harness: %s\n", why.c_str());
    std::exit(1);
  }
  // One address handle per client.
  std::vector<MatchHarness::detail::StandIn*>& standIns = MatchHarness::detail::StandIns();
  for (int32_t i = 0; i < kClients; ++i) standIns[i]->address.handleIndex = i;
  for (MatchHarness::detail::Packet& p : MatchHarness::detail::ToServer())
    for (int32_t i = 0; i < kClients; ++i)
      if (standIns[i]->address.port == p.from.port) p.from.handleIndex = i;
  for (int32_t i = 0; i < 400 && MatchHarness::ActiveStandIns() < kClients; ++i) {
    MatchHarness::DriveStandIns(false);
    MatchHarness::Frame();
  }
  if (MatchHarness::ActiveStandIns() < kClients) {
    std::fprintf(stderr, "only %d of %d clients joined (%d bots)\n", MatchHarness::ActiveStandIns(), kClients,
                 MatchHarness::ActiveBots());
    std::exit(1);
  }
  for (int32_t i = 0; i < kClients; ++i) {
    Link* link = new Link;
    for (uint32_t b = 0; b < QV_DTLS_KEY_SIZE; ++b) link->key[b] = static_cast<uint8_t>(i * 31 + b * 7 + 1);
    link->aes.init(link->key, 16);
    g_links.push_back(link);
  }
  static const NetOnlineTransport transport = {MatchHarness::detail::Send, ReceiveSealed,
                                               MatchHarness::detail::HasHandle, MatchHarness::detail::Status};
  NET_SetOnlineTransport(&transport);
}

// The clients' next datagrams (the harness queues them plain) sealed for the transport.
void SealWaiting() {
  std::deque<MatchHarness::detail::Packet>& plain = MatchHarness::detail::ToServer();
  const std::vector<MatchHarness::detail::StandIn*>& standIns = MatchHarness::detail::StandIns();
  while (!plain.empty()) {
    MatchHarness::detail::Packet p = std::move(plain.front());
    plain.pop_front();
    int32_t index = 0;
    while (index < kClients && standIns[index]->address.port != p.from.port) ++index;
    if (index == kClients) continue;
    Link& link = *g_links[index];
    std::vector<uint8_t> payload(2 + p.bytes.size());
    payload[0] = static_cast<uint8_t>(p.bytes.size());
    payload[1] = static_cast<uint8_t>(p.bytes.size() >> 8);
    std::memcpy(payload.data() + 2, p.bytes.data(), p.bytes.size());
    Sealed s{p.from, index, std::vector<uint8_t>(QV_DTLS_MAX_DATAGRAM_SIZE)};
    qvDTLSData seal(kVtag, 0);
    uint32_t end = 0;
    if (!seal.serialize(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), 0, &end, ++link.sequence, link.key,
                        payload.data(), static_cast<uint32_t>(payload.size()), &link.aes)) {
      std::fprintf(stderr, "a command datagram could not be sealed\n");
      std::exit(1);
    }
    s.bytes.resize(end);
    g_sealed.push_back(std::move(s));
  }
}

void BM_ReceivePass(benchmark::State& state) {
  EnsureMatch();
  const bool full = state.range(0) != 0;
  int64_t datagrams = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    MatchHarness::DriveStandIns(false);
    SealWaiting();
    if (!full) g_sealed.clear();
    datagrams += static_cast<int64_t>(g_sealed.size());
    const auto start = std::chrono::steady_clock::now();
    SV_ReadNetworkPackets();
    const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent / 1000.0);
    ms.push_back(spent);
    if (!g_sealed.empty()) state.SkipWithError("the pass left datagrams unread");
    SV_UpdateClientPings();
    SV_RunServerFrame();
    SV_PostGameFrame();
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["datagrams_per_pass"] = static_cast<double>(datagrams) / static_cast<double>(state.iterations());
  state.counters["clients"] = MatchHarness::ActiveStandIns();
  if (!full) g_emptyMs = median;
  else state.counters["per_client_ms"] = (median - g_emptyMs) / kClients;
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
