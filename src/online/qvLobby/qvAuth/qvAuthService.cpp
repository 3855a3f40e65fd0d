/*
 * Fetches a log-on ticket through a small state machine that the caller drives with pump. The
 * steps are connecting, sending the eight-byte request, collecting the reply across as many calls
 * as it takes, and copying the ticket into the login data. One timer covers the whole exchange.
 * When pump returns false the request is over, and getState tells whether it was granted or
 * failed. Nothing leads back to the idle state, so another attempt needs a new object.
 */
#include "online/qvLobby/qvAuth/qvAuthService.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvAuth/qvAuthService"

namespace {
constexpr const char* kChannel = "qvlobby/qvauth";

void PutU32(uint8_t* p, uint32_t v) {
  // Writes the lowest byte first by shifting, so the wire order does not depend on the machine.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

qvAuthService::qvAuthService(uint32_t titleId, const qvAddr& server)
    : m_titleId(titleId), m_server(server), m_state(QV_AUTH_IDLE), m_received(0), m_result(0) {
  std::memset(m_reply, 0, sizeof(m_reply));
  std::memset(&m_record, 0, sizeof(m_record));
  std::memset(&m_info, 0, sizeof(m_info));
}

qvAuthService::~qvAuthService() {
  if (m_socket.isValid()) m_socket->close();
}

// Leaves m_result alone, so getResult still gives the service's refusal code after the failure.
void qvAuthService::fail() {
  if (m_socket.isValid()) m_socket->close();
  m_socket.release();
  m_state = QV_AUTH_FAILED;
}

bool qvAuthService::pump() {
  if (m_state == QV_AUTH_IDLE) {
    m_socket = new qvStreamSocket();
    if (m_socket.isNull() || !m_socket->create(false)) {
      QV_LOG_WARN(kChannel, "Failed to create the authentication socket");
      fail();
      return false;
    }
    qvNetResult r = m_socket->connect(m_server);
    // A result of 1 means connected at once and would-block means under way; both go on to the
    // connecting state.
    if (r != 1 && r != QV_NET_WOULD_BLOCK) {
      QV_LOG_WARN(kChannel, "Failed to connect to the authentication service");
      fail();
      return false;
    }
    m_state = QV_AUTH_CONNECTING;
    // Started once and not restarted when the request goes out, so slow connecting leaves less
    // time for the reply.
    m_requestTimer.start();
  }
  if ((m_state == QV_AUTH_CONNECTING || m_state == QV_AUTH_WAITING) &&
      m_requestTimer.getElapsedTimeInSeconds() > QV_AUTH_REQUEST_TIMEOUT_SECONDS) {
    QV_LOG_WARN(kChannel, "Authentication service gave no full reply within %.0f seconds",
                static_cast<double>(QV_AUTH_REQUEST_TIMEOUT_SECONDS));
    fail();
    return false;
  }
  if (m_state == QV_AUTH_CONNECTING) {
    qvNetResult status = 0;
    if (!m_socket->isWritable(&status)) {
      if (status != 0 && status != QV_NET_WOULD_BLOCK) {
        QV_LOG_WARN(kChannel, "Authentication service unreachable (%d)", static_cast<int32_t>(status));
        fail();
        return false;
      }
      return true;
    }
    uint8_t request[8];
    PutU32(request, QV_AUTH_REQUEST_MARKER);
    PutU32(request + 4, m_titleId);
    // A partly sent request counts as a failure, so no send position has to be kept between calls.
    if (m_socket->send(request, sizeof(request)) != static_cast<qvNetResult>(sizeof(request))) {
      fail();
      return false;
    }
    m_state = QV_AUTH_WAITING;
  }
  if (m_state == QV_AUTH_WAITING) {
    for (;;) {
      // The result word is read alone first, because a refusal may carry nothing after it. Then
      // the target becomes the full 172 bytes: with 4 received the next call asks for 168, and if
      // 100 of them arrive, the one after asks for 68.
      uint32_t wanted = m_received < 4 ? 4 : static_cast<uint32_t>(sizeof(m_reply));
      if (m_received >= wanted) break;
      qvNetResult n = m_socket->receive(m_reply + m_received, wanted - m_received);
      // m_received keeps its value, so the next pump carries on where this one stopped.
      if (n == QV_NET_WOULD_BLOCK) return true;
      if (n <= 0) {
        QV_LOG_WARN(kChannel, "Authentication reply cut short");
        fail();
        return false;
      }
      m_received += static_cast<uint32_t>(n);
      if (m_received == 4) {
        m_result = GetU32(m_reply);
        if (m_result != 0) {
          QV_LOG_WARN(kChannel, "Authentication refused (%u)", m_result);
          fail();
          return false;
        }
      }
    }
    // The bytes are copied straight over the struct, so its field order and size are the wire
    // format.
    std::memcpy(&m_record, m_reply + 4, sizeof(m_record));
    m_socket->close();
    m_socket.release();
    if (m_record.marker != QV_AUTH_TICKET_MARKER) {
      QV_LOG_WARN(kChannel, "Authentication reply without a ticket");
      // Wiped so that getTicketRecord shows marker 0 for anything but a granted ticket.
      std::memset(&m_record, 0, sizeof(m_record));
      m_state = QV_AUTH_FAILED;
      return false;
    }
    m_info.identifier = m_record.identifier;
    // Mixes the identifier with the low 32 bits of the user id: 0x12 with user id 0x100000003
    // gives 0x12 ^ 0x3 = 0x11.
    m_info.ivSeed = m_record.identifier ^ static_cast<uint32_t>(m_record.userId);
    std::memcpy(m_info.ticket, m_record.ticket, sizeof(m_info.ticket));
    std::memcpy(m_info.sessionKey, m_record.sessionKey, sizeof(m_info.sessionKey));
    m_state = QV_AUTH_GRANTED;
  }
  return false;
}
