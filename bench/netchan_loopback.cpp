// Net channel over loopback UDP against raw datagrams: 100,000 payloads of 200 bytes (one
// packet each) and of 3,000 bytes (three fragments each) go through Netchan_Transmit,
// NET_SendPacket, the system's UDP stack on 127.0.0.1, NET_GetPacket and
// Netchan_ReceivePacket; the raw side sends and receives the same datagram sizes with
// plain sendto/recvfrom on another pair of sockets in the same run. "ratio" is the
// channel's payload rate over the raw rate (target: at least 0.7).
//
// Two receive roads: /plain: the datagrams arrive on the plain UDP socket, which
// NET_GetPacket reads first; /online: they arrive through the online transport (here a
// stand-in socket), so every packet also pays for the empty read of the plain socket.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "core/threads.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "net/net_udp.h"
#include "net/netchan.h"
#include "platform/socket.h"

namespace {

constexpr int32_t kPayloads = 100000;
const uint8_t kLoopback[4] = {127, 0, 0, 1};

struct Socket {
  PlatSocket s = PLAT_INVALID_SOCKET;
  uint16_t port = 0;
};

Socket OpenSocket() {
  Socket out;
  out.s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  PlatSocketAddress bind = Plat_SocketAddressIPv4(kLoopback, 0);
  PlatSocketAddress local;
  if (out.s == PLAT_INVALID_SOCKET || !Plat_SocketSetNonBlocking(out.s, true) || !Plat_SocketBind(out.s, &bind) ||
      !Plat_SocketGetLocalAddress(out.s, &local))
    std::abort();
  out.port = local.port;
  return out;
}

// The online transport for the run: the sender socket sends, the receiver socket reads.
Socket g_channelSender;
Socket g_channelReceiver;

int32_t Send(int32_t length, const uint8_t* bytes, const NetAddress* to) {
  PlatSocketAddress address = Plat_SocketAddressIPv4(to->ip, NET_PortToHost(to->port));
  return Plat_SocketSendTo(g_channelSender.s, bytes, static_cast<size_t>(length), &address);
}

int32_t Receive(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  PlatSocketAddress source;
  int32_t n = Plat_SocketReceiveFrom(g_channelReceiver.s, buffer, static_cast<size_t>(capacity), &source);
  if (n < 0) return -2;
  from->kind = NA_IP;
  std::memcpy(from->ip, source.bytes, 4);
  from->port = NET_PortFromHost(source.port);
  from->handleIndex = 0;
  return n;
}

bool HasHandle(const NetAddress*) { return true; }
int32_t Connected(const NetAddress*) { return 1; }
const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Connected};

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Sys_InitMainThread();
  Dvar_Init();
  Dvar_AllowCreation();
  Dvar_SetStringByName("query_address", "127.0.0.1");
  Dvar_SetStringByName("query_port", "0");
  NET_OpenQuerySocket();
  g_channelSender = OpenSocket();
  g_channelReceiver = OpenSocket();
  NET_SetOnlineTransport(&kTransport);
}

// Datagram sizes the channel puts on the wire for one payload (with the trailer).
std::vector<int32_t> WireSizes(int32_t payload) {
  std::vector<int32_t> sizes;
  if (payload < NETCHAN_FRAGMENT_SIZE) {
    sizes.push_back(4 + payload + 3);
    return sizes;
  }
  int32_t start = 0;
  while (true) {
    int32_t n = payload - start < NETCHAN_FRAGMENT_SIZE ? payload - start : NETCHAN_FRAGMENT_SIZE;
    sizes.push_back(10 + n + 3);
    start += n;
    if (start == payload && n != NETCHAN_FRAGMENT_SIZE) break;
  }
  return sizes;
}

double RunChannel(int32_t payloadSize, bool viaPlainSocket, int32_t count) {
  NetAddress to{};
  to.kind = NA_IP;
  std::memcpy(to.ip, kLoopback, 4);
  to.port = NET_PortFromHost(viaPlainSocket ? NET_GetQuerySocketPort() : g_channelReceiver.port);
  to.handleIndex = 0;
  static std::vector<uint8_t> sendBuffer(NETCHAN_MAX_PAYLOAD);
  static std::vector<uint8_t> reassembly(4096);
  static std::vector<uint8_t> packet(131072);
  NetChannel sender;
  NetChannel receiver;
  Netchan_Init(2, &sender, &to, sendBuffer.data(), static_cast<int32_t>(sendBuffer.size()), nullptr, 0);
  Netchan_Init(2, &receiver, &to, nullptr, 0, reassembly.data(), static_cast<int32_t>(reassembly.size()));
  std::vector<uint8_t> payload(static_cast<size_t>(payloadSize));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13);
  NetMsg msg;
  NetAddress from;
  auto start = std::chrono::steady_clock::now();
  int32_t complete = 0;
  for (int32_t i = 0; i < count; ++i) {
    Netchan_Transmit(&sender, payloadSize, payload.data());
    while (sender.unsentFragments) Netchan_SendFragment(&sender);
    for (int32_t tries = 0; tries < 1000000; ++tries) {
      Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
      if (!NET_GetPacket(&from, &msg)) continue;
      if (Netchan_ReceivePacket(&receiver, &msg)) {
        ++complete;
        break;
      }
    }
  }
  auto end = std::chrono::steady_clock::now();
  if (complete != count) std::abort();
  return std::chrono::duration<double>(end - start).count();
}

double RunRaw(int32_t payloadSize, int32_t count) {
  static Socket a = OpenSocket();
  static Socket b = OpenSocket();
  std::vector<int32_t> sizes = WireSizes(payloadSize);
  std::vector<uint8_t> out(2048, 0x5A);
  std::vector<uint8_t> in(131072);
  PlatSocketAddress to = Plat_SocketAddressIPv4(kLoopback, b.port);
  PlatSocketAddress source;
  auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t size : sizes) {
      Plat_SocketSendTo(a.s, out.data(), static_cast<size_t>(size), &to);
      while (Plat_SocketReceiveFrom(b.s, in.data(), in.size(), &source) < 0) {
      }
    }
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

void BM_NetchanVersusRaw(benchmark::State& state) {
  SetUpOnce();
  int32_t payloadSize = static_cast<int32_t>(state.range(0));
  bool viaPlainSocket = state.range(1) != 0;
  double raw = 0;
  double channel = 0;
  // Alternating chunks, so that both sides see the same load on the machine.
  constexpr int32_t kChunk = 1000;
  for (auto _ : state) {
    for (int32_t done = 0; done < kPayloads; done += kChunk) {
      raw += RunRaw(payloadSize, kChunk);
      channel += RunChannel(payloadSize, viaPlainSocket, kChunk);
    }
  }
  state.SetLabel(viaPlainSocket ? "plain" : "online");
  state.counters["raw_payloads_per_s"] = kPayloads / raw;
  state.counters["channel_payloads_per_s"] = kPayloads / channel;
  state.counters["ratio"] = raw / channel;
}
BENCHMARK(BM_NetchanVersusRaw)
    ->Args({200, 1})
    ->Args({3000, 1})
    ->Args({200, 0})
    ->Args({3000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
