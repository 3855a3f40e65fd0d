// The bandwidth test client against the test lobby server: the input is the server's grant
// (the answer to the test request) and its answer to the finalize request. Grants that the
// client would act on are kept small and aimed at a socket of the harness on loopback, so
// that a test never sends anywhere else or for long; grants out of bounds go as they are.
//
// Input: byte 0 (bit 0 the test type, bits 1-7 the grant's length), the grant, then the
// finalize answer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvBandwidthTest/qvBandwidthTest.h"
#include "lobby_support.h"

namespace {
using lobby_server::Reply;
using Bytes = std::vector<uint8_t>;

// The lobby and a socket of the harness that grants aim at.
struct Setup {
  fuzzsupport::LobbySetup lobby;
  qvReference<qvSocket> target;
  qvAddr targetAddr;

  Setup() {
    target = new qvSocket();
    if (!target->create(false, false) || target->bind(qvAddr(qvInAddr("127.0.0.1"), 0)) != QV_NET_SUCCESS ||
        !target->getLocalAddr(&targetAddr)) {
      __builtin_trap();
    }
  }
  void drainTarget() {
    uint8_t buffer[2048];
    qvAddr from;
    while (target->receiveFrom(&from, buffer, sizeof(buffer)) > 0) {
    }
  }
};

void Put(Bytes& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A grant is result 0, then packet size, packet count, four waits and durations and the linger
// (4 bytes each), port (2), address (4) and the test id (8).
void Tame(Bytes& grant, const qvAddr& target) {
  if (grant.size() < 35 || grant[0] != 0) return;
  uint32_t packets = Get32(grant, 5);
  if (packets <= QV_BANDWIDTH_MAX_PACKETS) Put(grant, 5, packets % 65, 4);
  for (size_t at = 9; at < 29; at += 4) {
    uint32_t ms = Get32(grant, at);
    if (ms <= QV_BANDWIDTH_MAX_DURATION_MS) Put(grant, at, ms % 1001, 4);
  }
  Put(grant, 29, target.getPort(), 2);
  Put(grant, 31, target.getAddress().getNetworkOrderValue(), 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  if (size < 1 || size > 4096) return 0;
  if (!setup->lobby.ready()) return 0;
  size_t n = data[0] >> 1;
  if (n > size - 1) n = size - 1;
  Bytes grant(data + 1, data + 1 + n);
  Bytes finalize(data + 1 + n, data + size);
  Tame(grant, setup->targetAddr);
  setup->lobby.server.script(18, 0, Reply{Reply::LSG, 0, grant});
  setup->lobby.server.script(18, 1, Reply{Reply::LSG, 0, finalize});

  qvBandwidthTestClient client;
  client.allowAnyTargetForTest(true);  // the target is the harness's socket on loopback
  if (!client.startTest(&setup->lobby.service, data[0] & 1, 0)) return 0;
  for (int i = 0; i < 1500; ++i) {
    setup->lobby.service.pump();
    client.pump();
    uint32_t state = client.getState();
    if (state == QV_BANDWIDTH_TEST_DONE || (client.getStatus() != 0 && state != QV_BANDWIDTH_TEST_UPLOADING)) break;
    if (state == QV_BANDWIDTH_TEST_REQUESTING_TEST || state == QV_BANDWIDTH_TEST_FINALIZING) {
      Plat_Sleep(0);  // the server's answer is on its way over loopback
    } else {
      qvStopwatch::advanceAllForTest(0.05f);
    }
  }
  client.quit();
  setup->drainTarget();
  return 0;
}
