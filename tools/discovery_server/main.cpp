// The discovery server as a process, and (with --detect) the client side that reports the
// public address and NAT type of a socket, for tests that run both in network namespaces.
//   qz_discovery_server --primary A:p --alternate B:p [--change-port N] [--seconds S]
//   qz_discovery_server --detect A:p [--bind A:p] [--seconds S]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "discovery_server/discovery_server.h"
#include "online/qvCore/qvCore.h"
#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"
#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryClient.h"

namespace {
// Runs both discovery clients at once over one socket, so the public address and the NAT type
// describe the same binding. Returns 2 only when the socket cannot be set up; a discovery that
// fails or runs out of time still returns 0 and shows as "none" or NAT 0.
int Detect(const qvAddr& server, const qvAddr& bind, double seconds) {
  qvReference<qvSocket> socket(new qvSocket());
  if (!socket->create(false, false) || socket->bind(bind) != QV_NET_SUCCESS) {
    printf("FAILED bind\n");
    return 2;
  }
  qvIPDiscoveryClient ip;
  qvNATTypeDiscoveryClient nat;
  ip.init(socket.get(), server, qvIPDiscoveryConfig());
  nat.init(socket.get(), server, qvNATTypeDiscoveryConfig());
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  uint8_t buffer[1500];
  while ((ip.getStatus() == QV_IPD_RUNNING || nat.isRunning()) && std::chrono::steady_clock::now() < end) {
    qvAddr from;
    qvNetResult n = socket->receiveFrom(&from, buffer, sizeof(buffer));
    // Would-block and receive errors both become length 0, so the clients below are still pumped
    // on turns when nothing arrived.
    if (n < 0) {
      n = 0;
    }
    // Each datagram is offered to both clients, as the socket alone does not tell whose reply it
    // is. A client that has finished is no longer pumped.
    if (ip.getStatus() == QV_IPD_RUNNING) {
      ip.pump(from, buffer, n);
    }
    if (nat.isRunning()) {
      nat.pump(from, buffer, n);
    }
    // Sleeps only when idle, so queued replies are read without delay.
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  char text[QV_ADDR_STRING_SIZE] = {};
  ip.getPublicAddress().toString(text, sizeof(text));
  printf("PUBLIC %s\nNAT %u\nDONE\n", ip.getStatus() == QV_IPD_SUCCEEDED ? text : "none",
         nat.getState() == QV_NTDC_COMPLETE ? nat.getNATType() : 0u);
  fflush(stdout);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  qvCore::init(true);
  std::string primary, alternate, detect, bind = "0.0.0.0:0";
  int changePort = 0;
  double seconds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--primary") {
      primary = argv[i + 1];
    } else if (k == "--alternate") {
      alternate = argv[i + 1];
    } else if (k == "--change-port") {
      changePort = atoi(argv[i + 1]);
    } else if (k == "--detect") {
      detect = argv[i + 1];
    } else if (k == "--bind") {
      bind = argv[i + 1];
    } else if (k == "--seconds") {
      seconds = atof(argv[i + 1]);
    } else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Detect mode wins: with --detect given, the server options are ignored.
  if (!detect.empty()) {
    return Detect(qvAddr(detect.c_str()), qvAddr(bind.c_str()), seconds);
  }
  if (primary.empty() || alternate.empty()) {
    fprintf(stderr, "usage: --primary A:p --alternate B:p [--change-port N] [--seconds S] | --detect A:p\n");
    return 2;
  }
  QzDiscoveryServer server;
  if (!server.start(qvAddr(primary.c_str()), qvAddr(alternate.c_str()), static_cast<uint16_t>(changePort))) {
    printf("FAILED start\n");
    return 2;
  }
  // The port comes from the server rather than the command line, so with "--primary A:0" the line
  // shows the port really bound. The flush matters when stdout is a pipe, where a waiting test
  // would otherwise not see the line yet.
  printf("READY %u\n", server.primary().getPort());
  fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    // One call handles up to 192 datagrams, 64 from each of three sockets; the loop pauses only
    // after a call that handled none.
    if (server.pump() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  server.stop();
  return 0;
}
