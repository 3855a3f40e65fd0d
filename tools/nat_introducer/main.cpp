// The introducer as a process, and (with --peer) one traversal peer, for tests that run
// them in network namespaces.
//   qz_nat_introducer --bind A:p [--seconds S]
//   qz_nat_introducer --peer --bind A:p --introducer A:p [--target-local A:p] [--target-public A:p] [--seconds S]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "nat_introducer/nat_introducer.h"
#include "nat_introducer/nat_peer.h"
#include "online/qvCore/qvCore.h"

int main(int argc, char** argv) {
  qvCore::init(true);
  bool peer = false;
  QzNATPeerOptions o;
  std::string bind;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--peer") {
      peer = true;
      continue;
    }
    // The options from here on take a value; --peer was handled above so that it can stand last on
    // the command line.
    if (i + 1 >= argc) {
      fprintf(stderr, "missing value of %s\n", argv[i]);
      return 2;
    }
    const char* v = argv[++i];
    if (k == "--bind") {
      bind = v;
    } else if (k == "--introducer") {
      o.introducer = qvAddr(v);
    } else if (k == "--target-local") {
      o.targetLocal = qvAddr(v);
    } else if (k == "--target-public") {
      o.targetPublic = qvAddr(v);
    } else if (k == "--seconds") {
      o.seconds = atof(v);
    } else {
      fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (bind.empty()) {
    fprintf(stderr, "usage: --bind A:p [--seconds S] | --peer --bind A:p --introducer A:p [--target-...]\n");
    return 2;
  }
  o.bind = qvAddr(bind.c_str());
  if (peer) {
    // The peer's result becomes the exit code, so a failed traversal (1) stays distinct from a
    // failed bind (2) or discovery (3).
    return QzNATPeer_Run(o);
  }
  QzNATIntroducer introducer;
  if (!introducer.start(o.bind)) {
    printf("FAILED start\n");
    return 2;
  }
  // The port comes from the bound socket, so binding to port 0 prints the one really in use. The
  // flush matters when stdout is a pipe, where the line could otherwise sit in the buffer.
  printf("READY %u\n", introducer.addr().getPort());
  fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(o.seconds * 1000));
  int reported = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Only changes are printed, and one pump may relay several requests: three at once give a
    // single RELAYED 3. Relays made by the last pump show up only in the END line.
    if (introducer.relayed() != reported) {
      reported = introducer.relayed();
      printf("RELAYED %d\n", reported);
      fflush(stdout);
    }
    // Sleeping only after an idle pump lets a burst drain without delay.
    if (introducer.pump() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  printf("END RELAYED %d REFUSED %d\n", introducer.relayed(), introducer.refused());
  introducer.stop();
  return 0;
}
