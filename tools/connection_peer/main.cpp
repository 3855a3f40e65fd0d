// A peer of the connection layer for tests, on a real UDP socket.
//   --listen a.b.c.d:port   the socket's address (port 0: any; the bound port is printed)
//   --id HEX16 --key HEX32  the shared security id and key
//   --connect a.b.c.d:port  connect there (starting the set-up again whenever it fails)
//                           and send the messages, then say so until the other side
//                           shuts down; without it, accept with a connection
//                           store, check what arrives, then shut down once the sender says
//                           all its reliable messages are acknowledged
//   --reliable N            reliable messages (default 200)
//   --unreliable M          unreliable messages (default 100)
//   --reorder P             hold back P percent of the outgoing datagrams (default 0)
//   --seed S                seed of the hold-back choice
//   --seconds S             give up after S seconds (exit 2); default 30
// Prints "READY <port>" once listening, then one line per event; exit 0 when all was right.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection_peer/connection_peer.h"
#include "../peer_common/hex_argument.h"

namespace {

void Print(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QzConnectionPeerOptions options;
  const char* idText = nullptr;
  const char* keyText = nullptr;
  bool listenGiven = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (!strcmp(argv[i], "--listen")) {
      options.listen = value;
      listenGiven = true;
    } else if (!strcmp(argv[i], "--connect")) {
      options.connectTo = value;
    } else if (!strcmp(argv[i], "--id")) {
      idText = value;
    } else if (!strcmp(argv[i], "--key")) {
      keyText = value;
    } else if (!strcmp(argv[i], "--reliable")) {
      options.reliable = atoi(value);
    } else if (!strcmp(argv[i], "--unreliable")) {
      options.unreliable = atoi(value);
    } else if (!strcmp(argv[i], "--reorder")) {
      options.reorderPercent = atoi(value);
    } else if (!strcmp(argv[i], "--seed")) {
      options.seed = static_cast<uint32_t>(strtoul(value, nullptr, 10));
    } else if (!strcmp(argv[i], "--seconds")) {
      options.seconds = atof(value);
    } else {
      Print("FAIL unknown option");
      return 2;
    }
  }
  if (!listenGiven || !PeerArg_ParseHex(idText, options.id, sizeof(options.id)) ||
      !PeerArg_ParseHex(keyText, options.key, sizeof(options.key)) || options.reliable < 0 || options.unreliable < 0 ||
      options.reorderPercent < 0 || options.reorderPercent > 100) {
    Print(
        "FAIL usage: --listen addr --id hex16 --key hex32 [--connect addr] [--reliable n] [--unreliable m] "
        "[--reorder p] [--seed s] [--seconds s]");
    return 2;
  }
  QzConnectionPeer peer(options);
  peer.onLine = Print;
  std::string why;
  if (!peer.start(&why)) {
    Print("FAIL " + why);
    return 2;
  }
  Print("READY " + std::to_string(peer.getPort()));
  return peer.run() ? 0 : 2;
}
