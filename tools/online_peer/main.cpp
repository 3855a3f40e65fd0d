// A peer of the secure transport for tests: one socket router on a real UDP socket.
//   --listen a.b.c.d:port   the socket's address (port 0: any; the bound port is printed)
//   --id HEX16 --key HEX32  the shared security id and key
//   --echo N                answer N DATA payloads with the same bytes, then exit 0
//   --connect a.b.c.d:port  connect there, send payloads of several sizes up to the
//                           largest game datagram, check each echo, then exit 0
//   --seconds S             give up after S seconds (exit 2); default 20
// Prints "READY <port>" once listening, then one line per event.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "../peer_common/hex_argument.h"

namespace {

int Fail(const char* why) {
  printf("FAIL %s\n", why);
  fflush(stdout);
  return 2;
}

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const char* listen = nullptr;
  const char* connectTo = nullptr;
  const char* idText = nullptr;
  const char* keyText = nullptr;
  int echoCount = -1;
  double seconds = 20.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--listen")) {
      listen = argv[i + 1];
    } else if (!strcmp(argv[i], "--connect")) {
      connectTo = argv[i + 1];
    } else if (!strcmp(argv[i], "--id")) {
      idText = argv[i + 1];
    } else if (!strcmp(argv[i], "--key")) {
      keyText = argv[i + 1];
    } else if (!strcmp(argv[i], "--echo")) {
      echoCount = atoi(argv[i + 1]);
    } else if (!strcmp(argv[i], "--seconds")) {
      seconds = atof(argv[i + 1]);
    } else {
      return Fail("unknown option");
    }
  }
  uint8_t idBytes[QV_SECURITY_ID_SIZE];
  uint8_t keyBytes[QV_SECURITY_KEY_SIZE];
  if (!listen || !PeerArg_ParseHex(idText, idBytes, sizeof(idBytes)) || !PeerArg_ParseHex(keyText, keyBytes, sizeof(keyBytes)) ||
      (echoCount < 0) == (connectTo == nullptr)) {
    return Fail("usage: --listen addr --id hex16 --key hex32 (--echo n | --connect addr) [--seconds s]");
  }
  qvCore::init(true);
  qvReference<qvSocket> socket(new qvSocket());
  qvAddr local(listen);
  if (socket.isNull() || !socket->create(false, false) || socket->bind(local) != QV_NET_SUCCESS) {
    return Fail("cannot bind");
  }
  qvAddr bound;
  if (!socket->getLocalAddr(&bound)) {
    return Fail("no local address");
  }
  bound.set(local.getAddress(), bound.getPort());
  qvArray<qvAddr> locals;
  locals.pushBack(bound);
  qvSocketRouter router;
  qvSocketRouterConfig config;
  config.receiveTimeout = 5.0f;
  if (!router.init(socket.get(), qvReference<qvCommonAddr>(new qvCommonAddr(locals, bound, QV_NAT_OPEN)), config)) {
    return Fail("router init");
  }
  qvSecurityID id(idBytes);
  router.getKeyMap()->registerKey(id, qvSecurityKey(keyBytes));
  printf("READY %u\n", bound.getPort());
  fflush(stdout);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  std::vector<uint8_t> buffer(2048);
  qvReference<qvAddrHandle> peer;
  if (connectTo) {
    qvAddr remote(connectTo);
    router.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(remote)), id, &peer);
    if (peer.isNull() || !router.connect(peer)) {
      return Fail("connect");
    }
  }
  // The largest is the largest game datagram: 1262 bytes behind their UInt16 length.
  const uint32_t sizes[] = {0, 1, 17, 500, 1262};
  uint32_t next = 0;
  bool waiting = false;
  std::vector<uint8_t> expected;
  int echoed = 0;
  while (Clock::now() < deadline) {
    router.pump();
    for (int i = 0; i < 64; ++i) {
      qvReference<qvAddrHandle> from;
      int32_t n = router.receiveFrom(&from, buffer.data(), static_cast<uint32_t>(buffer.size()));
      if (n <= 0) {
        break;
      }
      if (echoCount >= 0) {
        int32_t sent = router.sendTo(from, buffer.data(), static_cast<uint32_t>(n));
        printf("GOT %d SENT %d\n", n - 2, sent);
        fflush(stdout);
        if (++echoed >= echoCount) {
          return 0;
        }
      } else if (waiting && from.get() == peer.get()) {
        if (static_cast<size_t>(n) != expected.size() || memcmp(buffer.data(), expected.data(), n) != 0) {
          return Fail("echo differs");
        }
        printf("ECHO OK %u\n", sizes[next]);
        fflush(stdout);
        waiting = false;
        if (++next == sizeof(sizes) / sizeof(sizes[0])) {
          printf("DONE\n");
          fflush(stdout);
          return 0;
        }
      }
    }
    if (connectTo && !waiting && router.getStatus(peer) == QV_SOCKET_CONNECTED) {
      uint32_t length = sizes[next];
      expected.assign(length + 2, 0);
      expected[0] = static_cast<uint8_t>(length);
      expected[1] = static_cast<uint8_t>(length >> 8);
      for (uint32_t i = 0; i < length; ++i) {
        expected[2 + i] = static_cast<uint8_t>(i * 13 + length);
      }
      int32_t sent = router.sendTo(peer, expected.data(), static_cast<uint32_t>(expected.size()));
      if (sent <= 0) {
        return Fail("send");
      }
      waiting = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Fail("time is up");
}
