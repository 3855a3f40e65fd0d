// The test lobby server as a process: listens on loopback and serves clients until killed.
// Arguments: [port] [identifier] [authPort] — the ticket and session key are all zero bytes
// unless LOBBY_SESSION_KEY (48 hex digits) is set. The authentication service listens on
// authPort (any free one when 0 or absent) and grants tickets for this lobby. Storage serves
// the files of the folder LOBBY_STORAGE_DIR (publisher/<name>, user/<context>/<name>), else
// those of the build's sample back end. With LOBBY_PRINT_SESSIONS set, each published
// session's id and key are printed (hex) for the scripts that drive a lobby host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "online/qvCore/qvCore.h"
#include "platform/thread.h"

namespace {
std::string Hex(const lobby_wire::Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  qvCore::init(true);
  lobby_server::Config config;
  uint16_t port = argc > 1 ? static_cast<uint16_t>(atoi(argv[1])) : 0;
  if (argc > 2) config.identifier = static_cast<uint32_t>(strtoul(argv[2], nullptr, 0));
  const char* key = getenv("LOBBY_SESSION_KEY");
  if (key && strlen(key) == 48) {
    for (int i = 0; i < 24; ++i) {
      char hex[3] = {key[2 * i], key[2 * i + 1], 0};
      config.sessionKey[i] = static_cast<uint8_t>(strtoul(hex, nullptr, 16));
    }
  }
  if (const char* folder = getenv("LOBBY_STORAGE_DIR")) config.storageFolder = folder;
  lobby_server::LobbyServer server;
  if (!server.start(config, port)) {
    fprintf(stderr, "lobby_server: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  uint16_t authPort = argc > 3 ? static_cast<uint16_t>(atoi(argv[3])) : 0;
  lobby_server::AuthServer auth;
  if (!auth.start(config, lobby_server::AuthConfig(), authPort)) {
    fprintf(stderr, "lobby_server: cannot listen for authentication on 127.0.0.1:%u\n", authPort);
    return 1;
  }
  printf("lobby_server: listening on 127.0.0.1:%u\n", server.port());
  printf("lobby_server: storage from %s\n",
         config.storageFolder.empty() ? lobby_server::SampleStorageFolder() : config.storageFolder.c_str());
  printf("lobby_server: authentication on 127.0.0.1:%u\n", auth.port());
  fflush(stdout);
  if (!getenv("LOBBY_PRINT_SESSIONS")) {
    for (;;) Plat_Sleep(1000);
  }
  // A server deletes its session when it is acquired and publishes a new one when released:
  // each session id is printed once, whatever came and went before it.
  // The ids are kept as their printed text: ordering byte vectors, the optimised link saw a
  // comparison longer than any object.
  std::set<std::string> printed;
  for (;;) {
    for (const lobby_server::PublishedSession& s : server.publishedSessions()) {
      const std::string id = Hex(s.sessionID);
      if (!printed.insert(id).second) continue;
      printf("lobby_server: published session %s key %s\n", id.c_str(), Hex(s.sessionKey).c_str());
      fflush(stdout);
    }
    Plat_Sleep(100);
  }
}
