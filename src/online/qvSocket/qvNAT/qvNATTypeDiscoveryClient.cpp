#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryClient.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvNAT/qvNATTypeDiscoveryClient"

namespace {
const char* const kChannel = "qvSocket/nat";
constexpr uint32_t kBufferSize = 1288;

struct AddrText {
  explicit AddrText(const qvAddr& addr) { addr.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE] = {};
};
}  // namespace

qvNATTypeDiscoveryClient::qvNATTypeDiscoveryClient()
    : m_socket(nullptr), m_natType(QV_NAT_UNKNOWN), m_state(QV_NTDC_UNINITIALIZED), m_resends(0) {}

bool qvNATTypeDiscoveryClient::init(qvSocket* socket, const qvAddr& server, qvNATTypeDiscoveryConfig config) {
  if (m_state != QV_NTDC_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot initialize already initialized class.");
    return false;
  }
  if (!socket) {
    QV_LOG_WARN(kChannel, "Must initialize NAT Discovery Client with a valid socket");
    m_state = QV_NTDC_FAILED;
    return false;
  }
  m_socket = socket;
  m_server = server;
  m_config = config;
  m_config.sanityCheckConfig();
  m_resends = 0;
  QV_LOG_INFO(kChannel, "NAT discovery client initialized");
  if (sendForTest1()) {
    m_state = QV_NTDC_TEST1;
    m_stopwatch.start();
  } else {
    m_state = QV_NTDC_FAILED;
  }
  return true;
}

bool qvNATTypeDiscoveryClient::sendNATTypeDiscoveryPacket(uint8_t selector, const qvAddr& to) {
  qvNATTypeDiscoveryPacket packet;
  packet.selector = selector;
  uint8_t buffer[kBufferSize];
  uint32_t length = 0;
  if (!packet.serialize(buffer, sizeof(buffer), &length)) {
    QV_LOG_ERROR(kChannel, "Failed to serialize NTDC packet.");
    return false;
  }
  qvNetResult r = m_socket->sendTo(to, buffer, length);
  if (r < 1) {
    QV_LOG_ERROR(kChannel, "Failed to send NTDC packet");
    return false;
  }
  if (r != static_cast<qvNetResult>(length)) {
    QV_LOG_ERROR(kChannel, "Sent packet length does not match packet length !");
    return false;
  }
  return true;
}

bool qvNATTypeDiscoveryClient::sendForTest1() {
  if (!sendNATTypeDiscoveryPacket(QV_NTDC_TEST1_SELECTOR, m_server)) {
    return false;
  }
  QV_LOG_INFO(kChannel, "Sent packet for NTDC test 1");
  return true;
}

bool qvNATTypeDiscoveryClient::sendForTest2() {
  if (!sendNATTypeDiscoveryPacket(QV_NTDC_TEST2_SELECTOR, m_server)) {
    return false;
  }
  QV_LOG_INFO(kChannel, "Sent packet for NTDC test 2");
  return true;
}

bool qvNATTypeDiscoveryClient::sendForTest3() {
  if (!sendNATTypeDiscoveryPacket(QV_NTDC_TEST3_SELECTOR, m_alternate)) {
    return false;
  }
  QV_LOG_INFO(kChannel, "Sent packet for NTDC test 3");
  return true;
}

void qvNATTypeDiscoveryClient::pump(const qvAddr& from, const uint8_t* data, int32_t length) {
  if (!isRunning()) {
    QV_LOG_WARN(kChannel, "This class does not need to be pumped unless NAT type detection is running");
    return;
  }
  receive(from, data, length);
  pumpActiveTest();
}

void qvNATTypeDiscoveryClient::receive(const qvAddr& from, const uint8_t* data, int32_t length) {
  if (length <= 0 || !data) {
    return;
  }
  qvNATTypeDiscoveryReplyPacket reply;
  if (reply.deserialize(data, static_cast<uint32_t>(length)) && reply.kind == QV_NAT_TYPE_DISCOVERY_REPLY_KIND) {
    handleResponse(from, reply);
  }
}

void qvNATTypeDiscoveryClient::handleResponse(const qvAddr& from, const qvNATTypeDiscoveryReplyPacket& reply) {
  switch (m_state) {
    case QV_NTDC_TEST1:
      // The alternate address steers test 3: only the server asked may name it.
      if (from != m_server) {
        return;
      }
      m_alternate = reply.alternate;
      m_mapped = reply.mapped;
      QV_LOG_INFO(kChannel, "Reply for test 1. Start test 2.");
      if (sendForTest2()) {
        m_state = QV_NTDC_TEST2;
        m_resends = 0;
      } else {
        m_state = QV_NTDC_FAILED;
      }
      break;
    case QV_NTDC_TEST2: {
      bool sameIp = from.getAddress() == m_alternate.getAddress();
      bool samePort = from.getPort() == m_alternate.getPort();
      if (sameIp && !samePort) {
        QV_LOG_INFO(kChannel, "Reply for test 2. Open NAT (or no NAT).");
        m_natType = QV_NAT_OPEN;
        m_state = QV_NTDC_COMPLETE;
      } else if (!sameIp) {
        AddrText received(from);
        AddrText expected(m_alternate);
        QV_LOG_WARN(kChannel, "Received test 2 response from unexpected address \n received from : %s \n expected from :%s ",
                    received.text, expected.text);
        if (samePort) {
          QV_LOG_WARN(kChannel, "Received test 2 response from primary port");
        }
      } else {
        QV_LOG_WARN(kChannel, "Received test 2 response from primary port");
      }
      break;
    }
    case QV_NTDC_TEST3:
      // Test 3 went to the alternate address; an answer from anyone else says nothing
      // about this host's mapping.
      if (from != m_alternate) {
        return;
      }
      if (reply.mapped == m_mapped) {
        QV_LOG_INFO(kChannel, "Reply for test 3. Moderate NAT.");
        m_natType = QV_NAT_MODERATE;
      } else {
        QV_LOG_INFO(kChannel, "Reply for test 3. Strict NAT.");
        m_natType = QV_NAT_STRICT;
      }
      m_state = QV_NTDC_COMPLETE;
      break;
    default:
      break;
  }
}

// Whether the state's request is due again; *used is set when the resends ran out.
bool qvNATTypeDiscoveryClient::resendDue(bool* used) {
  *used = false;
  if (m_stopwatch.getElapsedTimeInSeconds() <= m_config.sendTimeout) {
    return false;
  }
  uint32_t old = m_resends++;
  if (old < m_config.maxResends) {
    m_stopwatch.start();
    return true;
  }
  *used = true;
  return false;
}

void qvNATTypeDiscoveryClient::pumpActiveTest() {
  bool used = false;
  switch (m_state) {
    case QV_NTDC_UNINITIALIZED:
      QV_LOG_WARN(kChannel, "Code logic error in NTDC pump");
      break;
    case QV_NTDC_TEST1:
      if (resendDue(&used)) {
        if (!sendForTest1()) {
          m_state = QV_NTDC_FAILED;
        }
      } else if (used) {
        QV_LOG_INFO(kChannel, "Test 1 failed. Not online.");
        m_state = QV_NTDC_FAILED;
      }
      break;
    case QV_NTDC_TEST2:
      if (resendDue(&used)) {
        if (!sendForTest2()) {
          m_state = QV_NTDC_FAILED;
        }
      } else if (used) {
        QV_LOG_INFO(kChannel, "Test 2 failed.");
        m_resends = 0;
        m_state = QV_NTDC_TEST3;
      }
      break;
    case QV_NTDC_TEST3:
      if (resendDue(&used)) {
        if (!sendForTest3()) {
          m_state = QV_NTDC_FAILED;
        }
      } else if (used) {
        QV_LOG_INFO(kChannel, "Test 3 failed. Strict NAT.");
        m_natType = QV_NAT_STRICT;
        m_state = QV_NTDC_COMPLETE;
      }
      break;
    default:
      break;
  }
}

uint32_t qvNATTypeDiscoveryClient::getNATType() const {
  if (m_state != QV_NTDC_COMPLETE) {
    QV_LOG_WARN(kChannel, "Can only return a meaningful result once NAT type detection is complete");
    return QV_NAT_UNKNOWN;
  }
  return m_natType;
}

bool qvNATTypeDiscoveryClient::quit() {
  if (m_state == QV_NTDC_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot quit uninitialized class.");
    return false;
  }
  QV_LOG_INFO(kChannel, "NAT discovery client quit");
  m_socket = nullptr;
  m_state = QV_NTDC_UNINITIALIZED;
  return true;
}
