/*
 * Runs one discovery at a time as a small state machine. init() stores the socket and server and
 * sends the first request; pump() then takes each incoming datagram, resends on timeout, and ends
 * the run on a reply, a failed send or the resend limit. Once the status leaves QV_IPD_RUNNING,
 * pump() does nothing more. The socket pointer is used until reset(), so the socket must live that
 * long.
 */
#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"

#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"

#define QV_LOG_FILE "qvSocket/qvNAT/qvIPDiscoveryClient"

namespace {
const char* const kChannel = "qvSocket/nat";
constexpr uint32_t kBufferSize = 1288;
}  // namespace

qvIPDiscoveryClient::qvIPDiscoveryClient() : m_socket(nullptr), m_status(QV_IPD_UNINITIALIZED), m_resends(0) {}

bool qvIPDiscoveryClient::init(qvSocket* socket, const qvAddr& server, qvIPDiscoveryConfig config) {
  // A finished or failed run also counts as initialized, so reset() must come before another
  // init(), even when the first send failed.
  if (m_status != QV_IPD_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "init() called multiple times.");
    return false;
  }
  if (!socket) {
    QV_LOG_ERROR(kChannel, "A valid socket pointer is required by this class");
    return false;
  }
  m_socket = socket;
  m_server = server;
  m_resends = 0;
  m_config = config;
  // This only logs; values outside the range stay in force.
  m_config.sanityCheckConfig();
  m_status = QV_IPD_RUNNING;
  return sendIPDiscoveryPacket();
}

bool qvIPDiscoveryClient::sendIPDiscoveryPacket() {
  if (m_status != QV_IPD_RUNNING) {
    return false;
  }
  // Restarted for each request, so the timeout runs from the latest send.
  m_stopwatch.start();
  qvIPDiscoveryPacket packet;
  uint8_t buffer[kBufferSize];
  uint32_t length = 0;
  if (!packet.serialize(buffer, sizeof(buffer), &length)) {
    QV_LOG_ERROR(kChannel, "Failed to serialize IP Discovery packet.");
    m_status = QV_IPD_FAILED_TO_SEND;
    return false;
  }
  qvNetResult r = m_socket->sendTo(m_server, buffer, length);
  // A short send counts as a failure too, and it ends the run without a retry.
  if (r <= 0 || r != static_cast<qvNetResult>(length)) {
    QV_LOG_ERROR(kChannel, "Failed to send IP discovery packet.");
    m_status = QV_IPD_FAILED_TO_SEND;
    return false;
  }
  return true;
}

void qvIPDiscoveryClient::pump(const qvAddr& from, const uint8_t* data, int32_t length) {
  // The reply is handled before the timeout, so one that arrives just as the time runs out still
  // wins. Datagrams from other addresses or with a bad layout are ignored.
  if (m_status == QV_IPD_RUNNING && length > 0 && data && from == m_server) {
    qvIPDiscoveryReplyPacket reply;
    if (reply.deserialize(data, static_cast<uint32_t>(length))) {
      m_public = reply.mapped;
      m_status = QV_IPD_SUCCEEDED;
      char text[QV_ADDR_STRING_SIZE] = {};
      m_public.toString(text, sizeof(text));
      QV_LOG_INFO(kChannel, "Public IP discovered: %s", text);
    }
  }
  if (m_status == QV_IPD_RUNNING && m_stopwatch.getElapsedTimeInSeconds() > m_config.sendTimeout) {
    uint32_t old = m_resends++;
    if (old < m_config.maxResends) {
      QV_LOG_INFO(kChannel, "IP Discovery failed. Retrying. (%u/%u)", m_resends,
                  static_cast<uint32_t>(m_config.maxResends));
      sendIPDiscoveryPacket();
      return;
    }
  }
  if (m_status == QV_IPD_RUNNING && m_resends >= m_config.maxResends) {
    QV_LOG_INFO(kChannel, "IP Discovery failed with %u retries, giving up. ",
                static_cast<uint32_t>(m_config.maxResends));
    m_status = QV_IPD_FAILED_NO_REPLY;
  }
}

qvAddr qvIPDiscoveryClient::getPublicAddress() const {
  if (m_status != QV_IPD_SUCCEEDED) {
    QV_LOG_WARN(kChannel,
                "qvIPDiscoveryClient::getPublicAddress() called, but ip discovery was not successful (or not yet "
                "finished).");
  }
  // Before success this is a default-constructed address.
  return m_public;
}

void qvIPDiscoveryClient::reset() {
  m_socket = nullptr;
  m_server = qvAddr();
  m_public = qvAddr();
  m_stopwatch.reset();
  m_status = QV_IPD_UNINITIALIZED;
  m_resends = 0;
}
