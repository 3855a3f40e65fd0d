/*
 * Runs one peer in two phases on a single socket: discovery learns the public address, then a
 * traversal client uses it to answer others or reach a target. Both phases share one deadline, so
 * slow discovery leaves less time for traversal. Result carries the listener's outcome back to the
 * second loop.
 */
#include "nat_introducer/nat_peer.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"

namespace {
// Both callbacks set done, so the loop has one flag to wait on, and failed then separates the
// outcomes.
struct Result : qvNATTravListener {
  void onNATAddrDiscovery(qvReference<qvCommonAddr>, const qvAddr& discovered) override {
    found = discovered;
    done = true;
  }
  void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr>) override {
    failed = true;
    done = true;
  }
  qvAddr found;
  bool done = false;
  bool failed = false;
};
}  // namespace

int QzNATPeer_Run(const QzNATPeerOptions& o) {
  qvReference<qvSocket> socket(new qvSocket());
  if (!socket->create(false, false) || socket->bind(o.bind) != QV_NET_SUCCESS) {
    printf("FAILED bind\n");
    return 2;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(o.seconds * 1000));
  uint8_t buffer[1500];
  qvIPDiscoveryClient ip;
  ip.init(socket.get(), o.introducer, qvIPDiscoveryConfig());
  while (ip.getStatus() == QV_IPD_RUNNING && std::chrono::steady_clock::now() < end) {
    qvAddr from;
    qvNetResult n = socket->receiveFrom(&from, buffer, sizeof(buffer));
    // The client is pumped on every turn, and a receive that brought nothing or failed is passed
    // as length 0.
    ip.pump(from, buffer, n > 0 ? n : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A discovery still running at the deadline counts as failed too.
  if (ip.getStatus() != QV_IPD_SUCCEEDED) {
    printf("FAILED discovery\n");
    return 3;
  }
  qvAddr publicAddr = ip.getPublicAddress();
  char text[QV_ADDR_STRING_SIZE] = {};
  publicAddr.toString(text, sizeof(text));
  printf("PUBLIC %s\n", text);
  fflush(stdout);

  qvArray<qvAddr> locals;
  locals.pushBack(o.bind);
  // The client's own address includes the discovered public one, so this setup cannot move ahead
  // of discovery.
  qvReference<qvCommonAddr> local(new qvCommonAddr(locals, publicAddr, QV_NAT_MODERATE));
  qvServiceBandwidthArbitrator budget;
  qvNATTravClient client;
  client.init(socket.get(), &budget, local);
  qvArray<qvAddr> introducers;
  introducers.pushBack(o.introducer);
  client.setupIntroducers(introducers);
  Result result;
  // Either address is enough to make a target. With neither, the loop below keeps answering until
  // the deadline.
  bool target = o.targetLocal.isValid() || o.targetPublic.isValid();
  if (target) {
    qvArray<qvAddr> remoteLocals;
    if (o.targetLocal.isValid()) {
      remoteLocals.pushBack(o.targetLocal);
    }
    qvReference<qvCommonAddr> remote(new qvCommonAddr(remoteLocals, o.targetPublic, QV_NAT_MODERATE));
    client.connect(remote, &result, false);
  }
  while (std::chrono::steady_clock::now() < end && !(target && result.done)) {
    qvAddr from;
    qvNetResult n = socket->receiveFrom(&from, buffer, sizeof(buffer));
    if (n > 0) {
      client.acceptPacket(socket.get(), from, buffer, static_cast<uint32_t>(n), buffer[0]);
    } else {
      // Waiting datagrams are taken first without sleeping; the client is pumped once a receive
      // brings nothing.
      client.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (target) {
    if (result.done && !result.failed) {
      result.found.toString(text, sizeof(text));
      printf("FOUND %s\n", text);
    } else {
      printf("FAILED traversal\n");
    }
  }
  printf("DONE\n");
  fflush(stdout);
  // The client must quit while the listener given to connect still exists: result is declared
  // after client, so it is destroyed first.
  client.quit();
  // The condition groups as target && (...), so a target whose callbacks never came by the
  // deadline gives 1, and a run without a target gives 0.
  return target && (!result.done || result.failed) ? 1 : 0;
}
