#pragma once
// The authentication service for tests on loopback TCP: takes one request per connection
// (UInt32 marker 'QVAU', UInt32 title id) and answers UInt32 result 0 with the ticket record
// (marker 'QLTK', UInt32 identifier, UInt64 user id, 24-byte session key, 128-byte ticket),
// or a non-zero result alone. Identifier, ticket and key are the lobby server's, so a
// granted ticket logs in there.
#include <cstdint>
#include <mutex>
#include <vector>

#include "lobby_server/lobby_server.h"

namespace lobby_server {

struct AuthConfig {
  uint64_t userId = 0x0110000100ABCDEFull;
  uint32_t result = 0;        // non-zero: every request is refused with it
  bool silent = false;        // take requests but never answer, holding the connection open
  int32_t replyBytes = -1;    // 0 or more: send only that much of the reply, then hold silent
  int32_t stalledRequests = -1;  // silent and replyBytes apply to this many requests (-1: all)
  bool wrongMarker = false;   // grant with a record that lacks the ticket marker
};

class AuthServer {
 public:
  AuthServer() {}
  ~AuthServer() { stop(); }
  AuthServer(const AuthServer&) = delete;
  AuthServer& operator=(const AuthServer&) = delete;

  bool start(const Config& lobby, const AuthConfig& auth, uint16_t port = 0);
  void stop();
  uint16_t port() const { return m_acceptor.port(); }
  void setAuth(const AuthConfig& auth);
  int requests();
  std::vector<uint32_t> titleIds();

 private:
  void serve(int32_t client);

  Config m_lobby;
  AuthConfig m_auth;
  LoopbackAcceptor m_acceptor;
  std::mutex m_mutex;
  std::vector<uint32_t> m_titleIds;
};

}  // namespace lobby_server
