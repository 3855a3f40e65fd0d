/*
 * Answers one 8-byte request per loopback connection with a grant or a refusal, and can be set to
 * stall or cut the answer short. The acceptor's thread runs serve for one client at a time, so a
 * held connection keeps the next one waiting. m_mutex guards the title ids and the settings a test
 * may swap while the thread runs; m_lobby needs no lock, as start writes it only after stop has
 * joined the thread.
 */
#include "lobby_server/auth_server.h"

#include <chrono>
#include <cstring>

#include "platform/socket.h"

namespace lobby_server {

namespace {
constexpr uint32_t kRequestMarker = 0x55415651u;  // 'QVAU'
constexpr uint32_t kTicketMarker = 0x4B544C51u;   // 'QLTK'

// Lowest byte first, so kTicketMarker goes out as 51 4C 54 4B, which reads QLTK.
void PutU32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

bool AuthServer::start(const Config& lobby, const AuthConfig& auth, uint16_t port) {
  stop();
  m_lobby = lobby;
  m_auth = auth;
  return m_acceptor.start(port, [this](int32_t client) { serve(client); });
}

void AuthServer::stop() { m_acceptor.stop(); }

void AuthServer::setAuth(const AuthConfig& auth) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_auth = auth;
}

int AuthServer::requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_titleIds.size());
}

std::vector<uint32_t> AuthServer::titleIds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_titleIds;
}

void AuthServer::serve(int32_t client) {
  uint8_t request[8];
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // TCP may split the 8 bytes over several reads, so they are gathered here; the 10 ms poll lets
  // the loop notice a stop or the deadline.
  while (got < sizeof(request) && !m_acceptor.stopping() && std::chrono::steady_clock::now() < deadline) {
    uint32_t held = 0;
    if (Plat_SocketPoll(client, PLAT_POLL_READ, 10, &held) <= 0) continue;
    int32_t n = Plat_SocketReceive(client, request + got, sizeof(request) - got);
    if (n == 0 || (n < 0 && Plat_SocketLastError() != WSAEWOULDBLOCK)) return;
    if (n > 0) got += static_cast<size_t>(n);
  }
  if (got < sizeof(request)) return;
  uint32_t marker = 0, titleId = 0;
  memcpy(&marker, request, 4);
  memcpy(&titleId, request + 4, 4);
  if (marker != kRequestMarker) return;
  AuthConfig auth;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auth = m_auth;
    // Tested before this request is recorded: with stalledRequests at 2, the first two requests
    // see sizes 0 and 1 and are stalled, the third sees 2 and gets a normal answer.
    if (auth.stalledRequests >= 0 && m_titleIds.size() >= static_cast<size_t>(auth.stalledRequests)) {
      auth.silent = false;
      auth.replyBytes = -1;
    }
    m_titleIds.push_back(titleId);
  }
  Bytes reply;
  PutU32(&reply, auth.result);
  if (auth.result == 0) {
    PutU32(&reply, auth.wrongMarker ? 0 : kTicketMarker);
    PutU32(&reply, m_lobby.identifier);
    for (int i = 0; i < 8; ++i) reply.push_back(static_cast<uint8_t>(auth.userId >> (8 * i)));
    reply.insert(reply.end(), m_lobby.sessionKey, m_lobby.sessionKey + 24);
    reply.insert(reply.end(), m_lobby.ticket, m_lobby.ticket + 128);
  }
  bool hold = auth.silent || auth.replyBytes >= 0;
  if (auth.silent) reply.clear();
  // A full grant is 172 bytes (4 + 4 + 4 + 8 + 24 + 128), so replyBytes 10 ends it halfway through
  // the identifier.
  if (auth.replyBytes >= 0 && static_cast<size_t>(auth.replyBytes) < reply.size()) reply.resize(auth.replyBytes);
  size_t sent = 0;
  for (int spins = 0; sent < reply.size() && spins < 1000; ++spins) {
    int32_t n = Plat_SocketSend(client, reply.data() + sent, reply.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else {
      uint32_t held = 0;
      Plat_SocketPoll(client, PLAT_POLL_WRITE, 10, &held);
    }
  }
  // A service that stops talking keeps the connection until the client gives up on it.
  while (hold && !m_acceptor.stopping()) {
    uint32_t held = 0;
    if (Plat_SocketPoll(client, PLAT_POLL_READ, 10, &held) <= 0) continue;
    uint8_t ignored[64];
    int32_t n = Plat_SocketReceive(client, ignored, sizeof(ignored));
    if (n == 0 || (n < 0 && Plat_SocketLastError() != WSAEWOULDBLOCK)) return;
  }
}

}  // namespace lobby_server
