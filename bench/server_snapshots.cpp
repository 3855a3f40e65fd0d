// One server frame's snapshot pass for 18 clients over 256 entities, 20% of them changed per
// frame: building the frames, writing and compressing the messages, the channel, and each
// datagram sealed by the datagram protection (AES-128-CBC, HMAC-SHA-256 tag, a key per
// client) and sent over a loopback socket (the send counted: "send_share" is its part of the
// pass). The player states are those of the sample match (12 bots and 6 client stand-ins
// moving, firing and with their HUDs, recorded from whole server frames before the runs),
// played forward and back frame by frame. "budget" is the pass's share of the 50 ms server
// frame (goal: below 0.05; "of_goal" is budget over it); "bytes_per_client_s" the sealed bytes
// each client receives per second. The non-delta run sends every client a snapshot coded
// without an acknowledged base, as if no acknowledgement came.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/match_harness.h"

#include "core/cmd.h"
#include "core/dvar.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "net/net_address.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"
#include "platform/socket.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_pending.h"
#include "server/sv_snapshot.h"

namespace {

constexpr int32_t kClients = 18;
constexpr int32_t kEntities = 256;

EntityState g_entities[kEntities + kClients];
PlayerState g_players[kClients];
int64_t g_bytesSent;
double g_sendSeconds;

// The match's player states: kRecordedFrames frames of kClients states each.
constexpr int32_t kWarmUpFrames = 100;
constexpr int32_t kRecordedFrames = 60;
std::vector<PlayerState> g_recorded;
// The match's game entities of the clients (the snapshot takes a client's player state only
// when it has one).
void* g_clientEntities[kClients];

// Each client's association: its key and its cipher.
struct Link {
  uint8_t key[QV_DTLS_KEY_SIZE];
  qvCypherAES aes;
  int32_t sequence = 0;
};
Link g_links[kClients];

// The server's socket and a loopback sink that stands for the clients (drained between frames).
PlatSocket g_socket = PLAT_INVALID_SOCKET;
PlatSocket g_sink = PLAT_INVALID_SOCKET;
PlatSocketAddress g_sinkAddress;

void InitLinks() {
  for (int32_t c = 0; c < kClients; ++c) {
    for (uint32_t b = 0; b < QV_DTLS_KEY_SIZE; ++b) g_links[c].key[b] = static_cast<uint8_t>(c * 29 + b * 5 + 3);
    g_links[c].aes.init(g_links[c].key, 16);
  }
}

bool OpenSockets() {
  const uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress any = Plat_SocketAddressIPv4(loopback, 0);
  g_socket = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  g_sink = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  return g_socket != PLAT_INVALID_SOCKET && g_sink != PLAT_INVALID_SOCKET && Plat_SocketBind(g_socket, &any) &&
         Plat_SocketBind(g_sink, &any) && Plat_SocketSetNonBlocking(g_socket, true) &&
         Plat_SocketSetNonBlocking(g_sink, true) && Plat_SocketGetLocalAddress(g_sink, &g_sinkAddress);
}

void DrainSink() {
  uint8_t buffer[2048];
  PlatSocketAddress from;
  while (Plat_SocketReceiveFrom(g_sink, buffer, sizeof(buffer), &from) > 0) {
  }
}

// The transport's send: the channel's packet sealed by the datagram protection as the
// client's association seals it, and sent; the counted bytes are the datagram's.
int32_t Send(int32_t length, const uint8_t* bytes, const NetAddress* to) {
  const int32_t c = to->port - 1000;
  if (c < 0 || c >= kClients || length < 0 || length > 0xffff) return -1;
  Link& link = g_links[c];
  uint8_t payload[2 + QV_DTLS_MAX_DATAGRAM_SIZE];
  if (static_cast<uint32_t>(length) > sizeof(payload) - 2) return -1;
  payload[0] = static_cast<uint8_t>(length);
  payload[1] = static_cast<uint8_t>(length >> 8);
  std::memcpy(payload + 2, bytes, static_cast<size_t>(length));
  uint8_t datagram[QV_DTLS_MAX_DATAGRAM_SIZE];
  qvDTLSData seal(0x4d21, 0);
  uint32_t end = 0;
  if (!seal.serialize(datagram, sizeof(datagram), 0, &end, ++link.sequence, link.key, payload,
                      static_cast<uint32_t>(length) + 2u, &link.aes))
    return -1;
  const auto start = std::chrono::steady_clock::now();
  const int32_t sent = Plat_SocketSendTo(g_socket, datagram, end, &g_sinkAddress);
  g_sendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sent != static_cast<int32_t>(end)) return -1;
  g_bytesSent += end;
  return length;
}
int32_t Receive(NetAddress*, uint8_t*, int32_t) { return -1; }
bool HasHandle(const NetAddress*) { return true; }
int32_t Status(const NetAddress*) { return 1; }

PlayerState* State(int32_t n) { return &g_players[n]; }
int32_t Count() { return kEntities + kClients; }
bool Entity(int32_t n, GameSnapshotEntity* out) {
  out->state = &g_entities[n];
  out->linked = n >= kClients;
  out->serverFlags = 0;
  out->hiddenClients = 0;
  return true;
}

// Plays the sample match (as bench_match_frame does) and keeps each client's player state of
// kRecordedFrames whole server frames once the fights are under way.
void RecordMatch() {
  std::string why;
  if (!MatchHarness::Start(MatchHarness::Options{}, &why)) {
    std::fprintf(stderr, "match harness: %s\n", why.c_str());
    std::exit(1);
  }
  for (int32_t i = 0; i < kWarmUpFrames; ++i) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
  }
  const GameModuleExports* game = SV_Game();
  for (int32_t c = 0; c < kClients; ++c) {
    g_clientEntities[c] = SV_ClientGameEntity(c);
    if (!g_clientEntities[c]) {
      std::fprintf(stderr, "match harness: client %d has no game entity\n", c);
      std::exit(1);
    }
  }
  g_recorded.resize(static_cast<size_t>(kRecordedFrames) * kClients);
  for (int32_t f = 0; f < kRecordedFrames; ++f) {
    MatchHarness::DriveStandIns(true);
    MatchHarness::Frame();
    for (int32_t c = 0; c < kClients; ++c) g_recorded[static_cast<size_t>(f) * kClients + c] = *game->getPlayerState(c);
  }
}

// Shares of the recorded frame-to-frame steps of a client in which it moved, its ammunition
// changed (it fired or reloaded), and its HUD records or packed omnvars changed.
struct RecordedActivity {
  double moving = 0, firing = 0, hud = 0;
};
RecordedActivity g_activity;

void MeasureActivity() {
  auto differs = [](const PlayerState& a, const PlayerState& b, size_t offset, size_t bytes) {
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + offset, reinterpret_cast<const uint8_t*>(&b) + offset,
                       bytes) != 0;
  };
  int32_t steps = 0, moving = 0, firing = 0, hud = 0;
  for (int32_t f = 1; f < kRecordedFrames; ++f) {
    for (int32_t c = 0; c < kClients; ++c) {
      const PlayerState& a = g_recorded[static_cast<size_t>(f - 1) * kClients + c];
      const PlayerState& b = g_recorded[static_cast<size_t>(f) * kClients + c];
      ++steps;
      moving += differs(a, b, offsetof(PlayerState, position), sizeof(a.position)) ? 1 : 0;
      firing += differs(a, b, offsetof(PlayerState, ammo), sizeof(a.ammo) + sizeof(a.clips)) ? 1 : 0;
      hud += differs(a, b, PS_SUBRECORD_A_OFFSET, PS_SUBRECORD_A_SIZE * PS_SUBRECORD_A_COUNT) ||
                     differs(a, b, PS_SUBRECORD_B_OFFSET, PS_SUBRECORD_B_SIZE * PS_SUBRECORD_B_COUNT) ||
                     differs(a, b, PS_PACKED_OMNVARS_OFFSET, 8 * PS_PACKED_OMNVARS_MAX)
                 ? 1
                 : 0;
    }
  }
  g_activity.moving = static_cast<double>(moving) / steps;
  g_activity.firing = static_cast<double>(firing) / steps;
  g_activity.hud = static_cast<double>(hud) / steps;
}

// The match's states of frame n, played forward and back so that every step is one frame's.
void PlayerStatesOfFrame(int64_t n) {
  const int64_t period = 2 * (kRecordedFrames - 1);
  int64_t f = n % period;
  if (f >= kRecordedFrames) f = period - f;
  std::memcpy(g_players, &g_recorded[static_cast<size_t>(f) * kClients], sizeof(g_players));
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // The match started the server (and set the packed omnvars its player states carry).
  RecordMatch();
  MeasureActivity();
  InitLinks();
  if (!OpenSockets()) {
    std::fprintf(stderr, "the loopback sockets could not be opened\n");
    std::exit(1);
  }
  static const NetOnlineTransport transport = {Send, Receive, HasHandle, Status};
  NET_SetOnlineTransport(&transport);
  static GameModuleExports module{};
  module.getPlayerState = State;
  module.entityCount = Count;
  module.snapshotEntity = Entity;
  SV_SetGameModule(&module);
}

void ResetServer() {
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = kClients;
  SV_SetSnapshotRingSizes(8);
  svs.time = 100000;
  sv.runState = SS_GAME;
  SV_ClearSnapshotRings();
  std::mt19937 rng(7);
  for (int32_t n = 0; n < kEntities + kClients; ++n) {
    EntityState& e = g_entities[n];
    e = EntityState{};
    e.entityNum = n;
    e.kind = 1 + static_cast<int32_t>(rng() % 6);
    e.positionTrajectory.base[0] = static_cast<float>(rng() % 4000);
    e.positionTrajectory.base[1] = static_cast<float>(rng() % 4000);
    e.positionTrajectory.base[2] = static_cast<float>(rng() % 400);
    e.typeWords[0] = static_cast<int32_t>(rng() % 1000);
  }
  for (int32_t c = 0; c < kClients; ++c) {
    ServerClient* client = &svs.clients[c];
    client->state = CS_ACTIVE;
    client->rate = 25000;
    client->snapshotBackoff = 1;
    client->deltaBaseMessage = -1;
    client->serverCmdAcked = 0;
    // With its game entity the client's snapshot carries its player state (without, zeros).
    client->entity = g_clientEntities[c];
    NetAddress a{};
    a.kind = NA_IP;
    a.ip[0] = 127;
    a.ip[3] = 1;
    a.port = static_cast<uint16_t>(1000 + c);
    a.handleIndex = NET_NoHandleIndex();
    Netchan_Init(0, &client->channel, &a, client->fragmentBuffer, sizeof(client->fragmentBuffer),
                 client->channelBuffer, sizeof(client->channelBuffer));
  }
  PlayerStatesOfFrame(0);
}

void RunFrames(benchmark::State& state, bool delta) {
  Setup();
  ResetServer();
  std::mt19937 rng(11);
  // Two settling frames: the first acknowledges the baseline.
  int64_t frames = 0;
  double seconds = 0;
  for (int32_t warm = 0; warm < 2; ++warm) {
    svs.time += 50;
    PlayerStatesOfFrame(warm);
    SV_SendClientSnapshots();
    DrainSink();
    for (int32_t c = 0; c < kClients; ++c) {
      svs.clients[c].deltaBaseMessage = svs.clients[c].channel.outgoingSequence - 1;
      svs.clients[c].snapshotDueTime = 0;
    }
  }
  g_bytesSent = 0;
  g_sendSeconds = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kEntities / 5; ++i) {
      EntityState& e = g_entities[kClients + rng() % kEntities];
      e.positionTrajectory.base[0] += static_cast<float>(rng() % 64) - 32.0f;
      e.positionTrajectory.base[1] += static_cast<float>(rng() % 64) - 32.0f;
    }
    PlayerStatesOfFrame(frames + 2);
    svs.time += 50;
    auto start = std::chrono::steady_clock::now();
    SV_SendClientSnapshots();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DrainSink();
    for (int32_t c = 0; c < kClients; ++c) {
      ServerClient* client = &svs.clients[c];
      client->deltaBaseMessage = delta ? client->channel.outgoingSequence - 1 : -1;
      client->snapshotDueTime = 0;
    }
    ++frames;
    // The ring counters grow without end; start again well before they wrap.
    if (svs.numSnapshotEntities > (1 << 30)) ResetServer();
  }
  const double budget = frames ? seconds / frames / 0.050 : 0.0;
  state.counters["budget"] = budget;
  state.counters["of_goal"] = budget / 0.05;
  state.counters["send_share"] = seconds > 0 ? g_sendSeconds / seconds : 0.0;
  state.counters["bytes_per_client_s"] = frames ? static_cast<double>(g_bytesSent) / frames / kClients * 20.0 : 0.0;
  state.counters["ps_moving"] = g_activity.moving;
  state.counters["ps_firing"] = g_activity.firing;
  state.counters["ps_hud"] = g_activity.hud;
}

void BM_SnapshotPassDelta(benchmark::State& state) { RunFrames(state, true); }
void BM_SnapshotPassNonDelta(benchmark::State& state) { RunFrames(state, false); }

}  // namespace

BENCHMARK(BM_SnapshotPassNonDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotPassDelta)->Unit(benchmark::kMicrosecond);
