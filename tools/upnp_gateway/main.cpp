// The test gateway as a process, and (with --client) the library's UPnP client, for tests
// that run both in network namespaces.
//   qz_upnp_gateway --http A [--ssdp] [--external-ip A] [--malformed-first] [--location-host A]
//                   [--ssdp-delay-ms N] [--seconds S]
//   qz_upnp_gateway --client --local A --port N [--gateway-addr A] [--discovery-timeout S] [--seconds S]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "online/qvCore/qvCore.h"
#include "online/qvNet/qvUPnP/qvUPnP.h"
#include "upnp_gateway/upnp_gateway.h"

namespace {
using Clock = std::chrono::steady_clock;

// Runs the UPnP client until it stops by itself or the time is up, then prints what it reached.
// Only a failed init gives exit code 2; a run that got no mapping still returns 0, so a test has
// to read the printed lines.
int RunClient(const std::string& local, int port, const std::string& gateway, double discoveryTimeout,
              double seconds) {
  qvArray<qvInAddr> locals;
  locals.pushBack(qvInAddr(local.c_str()));
  qvUPnPConfig config;
  config.discoveryTimeout = static_cast<float>(discoveryTimeout);
  // Without an address the configuration keeps its own default gateway setting.
  if (!gateway.empty()) {
    config.gatewayAddr = qvInAddr(gateway.c_str());
  }
  qvUPnP upnp;
  if (!upnp.init(static_cast<uint16_t>(port), &locals, config)) {
    printf("FAILED init\n");
    return 2;
  }
  auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (upnp.isRunning() && Clock::now() < end) {
    upnp.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  qvAddr external;
  // Stays "none" when no external address was learnt.
  char text[QV_ADDR_STRING_SIZE] = "none";
  if (upnp.getExternalAddr(&external)) {
    external.toString(text, sizeof(text));
  }
  printf("STATE %u\nSTATUS %u\nEXTERNAL %s\n", upnp.getState(), upnp.getPortStatus(), text);
  // Output to a pipe is buffered, so it is flushed here to let a reader see the result before the
  // shutdown, which can take another second.
  fflush(stdout);
  // As the network layer stops it: gracefully, pumped every 20 ms for at most a second.
  upnp.quit(false);
  for (int i = 0; i < 50 && upnp.getState() != QV_UPNP_IDLE; ++i) {
    upnp.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  printf("QUIT %u\nDONE\n", upnp.getState());
  fflush(stdout);
  // Reached whether or not the graceful stop got to idle in its 50 rounds.
  upnp.quit(true);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  qvCore::init(true);
  QzUPnPGatewayOptions options;
  bool client = false;
  std::string local, gateway;
  int port = 3074;
  double seconds = 20, discoveryTimeout = 3;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    // Options without a value are handled before the check for a following argument, so they may
    // stand last on the command line.
    if (k == "--client") {
      client = true;
      continue;
    }
    if (k == "--ssdp") {
      options.ssdp = true;
      continue;
    }
    if (k == "--malformed-first") {
      options.malformedFirst = true;
      continue;
    }
    if (i + 1 >= argc) {
      fprintf(stderr, "missing value of %s\n", argv[i]);
      return 2;
    }
    // The value is taken before the name is checked: an unknown option in last place is therefore
    // reported as missing its value, not as unknown.
    std::string v = argv[++i];
    if (k == "--http") {
      options.httpAddr = v;
    } else if (k == "--location-host") {
      options.locationHost = v;
    } else if (k == "--ssdp-delay-ms") {
      options.ssdpDelayMs = atoi(v.c_str());
    } else if (k == "--external-ip") {
      options.externalIp = v;
    } else if (k == "--local") {
      local = v;
    } else if (k == "--port") {
      port = atoi(v.c_str());
    } else if (k == "--gateway-addr") {
      gateway = v;
    } else if (k == "--discovery-timeout") {
      discoveryTimeout = atof(v.c_str());
    } else if (k == "--seconds") {
      seconds = atof(v.c_str());
    } else {
      fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  // Decided after all arguments are read, so --client may stand anywhere. Options of the other
  // mode are accepted and have no effect.
  if (client) {
    return RunClient(local, port, gateway, discoveryTimeout, seconds);
  }
  QzUPnPGateway server;
  if (!server.start(options)) {
    printf("FAILED start\n");
    return 2;
  }
  // Printed and flushed once the sockets are open, so a script can wait for this line before it
  // connects.
  printf("READY %u\n", server.httpPort());
  fflush(stdout);
  // Count what has been printed from each list, so each round prints only the new entries. This
  // relies on the gateway only appending to them. Within one round the HTTP lines come before the
  // event lines, whatever their real order.
  size_t actions = 0, events = 0;
  auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Clock::now() < end) {
    int work = server.pump();
    for (; actions < server.actions.size(); ++actions) {
      printf("HTTP %s\n", server.actions[actions].c_str());
    }
    for (; events < server.events.size(); ++events) {
      printf("%s\n", server.events[events].c_str());
    }
    fflush(stdout);
    // Sleeps only if the pump neither accepted nor closed a connection, which keeps a busy
    // exchange quick and an idle process cheap.
    if (work == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  server.stop();
  return 0;
}
