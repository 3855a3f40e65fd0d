#include "online/qvNet/qvUPnP/qvUPnP.h"

#include <cstdio>
#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvNet/qvUPnP/qvUPnP"

namespace {
const char* const kChannel = "qvnet/upnp";
qvSocket* (*s_socketFactory)() = nullptr;
const char* const kSearch =
    "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nST: "
    "urn:schemas-upnp-org:service:%s\r\n\r\n";
}  // namespace

qvUPnP::qvUPnP()
    : m_state(QV_UPNP_IDLE), m_port(0), m_localAddrs(nullptr), m_buffer{}, m_received(0), m_attempts(0),
      m_quitRequested(false) {}

qvUPnP::~qvUPnP() {
  bool ok = true;
  closeDiscoverySocket(&ok);
}

bool qvUPnP::init(uint16_t port, const qvArray<qvInAddr>* localAddrs, qvUPnPConfig config) {
  if (config.disabled) {
    QV_LOG_INFO(kChannel, "UPnP disabled.");
    return true;
  }
  if (m_state != QV_UPNP_IDLE) {
    QV_LOG_WARN(kChannel, "Cannot initialize class unless it is in the uninitialized state (%d).",
                static_cast<int32_t>(m_state));
    return false;
  }
  if (!localAddrs || localAddrs->isEmpty()) {
    QV_LOG_WARN(kChannel, "Cannot start class unless at least one local common addr is supplied..");
    return false;
  }
  m_port = port;
  m_localAddrs = localAddrs;
  m_config = config;
  m_config.sanityCheckConfig();
  if (!m_config.gatewayAddr.isValid()) {
    QV_LOG_WARN(kChannel,
                "Starting UPnP without setting a gateway address in the config. Will use first UPnP device found");
  }
  m_attempts = 0;
  m_state = QV_UPNP_START_DISCOVERY;
  return true;
}

void qvUPnP::setDiscoverySocketFactoryForTest(qvSocket* (*factory)()) { s_socketFactory = factory; }

bool qvUPnP::setupDiscoverySocket() {
  bool ok = true;
  closeDiscoverySocket(&ok);
  m_socket = s_socketFactory ? s_socketFactory() : new qvSocket();
  if (m_socket.isNull() || !m_socket->create(false, true) || m_socket->bind(static_cast<uint16_t>(0)) != QV_NET_SUCCESS) {
    QV_LOG_ERROR(kChannel, "Failed to create discovery socket.");
    m_socket.release();
    return false;
  }
  return true;
}

void qvUPnP::closeDiscoverySocket(bool* ok) {
  if (m_socket.isValid()) {
    *ok = m_socket->close();
    m_socket.release();
  }
}

bool qvUPnP::startDiscovery() {
  const char* services[] = {"WANIPConnection:1", "WANPPPConnection:1"};
  for (const char* service : services) {
    char text[256];
    int n = snprintf(text, sizeof(text), kSearch, service);
    if (n <= 0 || m_socket->sendTo(ssdpAddr(), text, static_cast<uint32_t>(n)) != n) {
      QV_LOG_ERROR(kChannel, "Failed to send discovery packet");
      return false;
    }
  }
  m_buffer[0] = 0;
  m_received = 0;
  m_attempt.start();
  ++m_attempts;
  return true;
}

bool qvUPnP::receiveDiscoveryResponse(qvUPnPDevice* device, bool* found) {
  *found = false;
  qvAddr from;
  qvNetResult n = m_socket->receiveFrom(&from, m_buffer, 1024);
  if (n == QV_NET_WOULD_BLOCK) {
    return true;
  }
  if (n < 1 || n > 1024) {
    return false;
  }
  m_received = static_cast<uint32_t>(n);
  m_buffer[m_received] = 0;
  *found = handleDiscoveryResponse(from, device);
  return true;
}

// A bad answer is skipped: one broken device on the network must not end the search.
// A device other than the configured gateway still comes back: the pump keeps it as the
// fallback unless other devices are to be ignored.
bool qvUPnP::handleDiscoveryResponse(const qvAddr& from, qvUPnPDevice* device) {
  return extractDeviceInfo(from, device);
}

bool qvUPnP::extractDeviceInfo(const qvAddr& from, qvUPnPDevice* device) {
  const char* http = strstr(m_buffer, "http://");
  if (!http) {
    QV_LOG_WARN(kChannel, "no http:// token found in discovery response");
    return false;
  }
  const char* host = http + 7;
  const char* slash = strchr(host, '/');
  if (!slash) {
    QV_LOG_WARN(kChannel, "No fetch path found after URL");
    return false;
  }
  qvAddr addr;
  if (!qvUPnP_ParseHost(host, static_cast<uint32_t>(slash - host), &addr)) {
    return false;
  }
  const char* cr = strchr(slash, '\r');
  if (!cr) {
    QV_LOG_WARN(kChannel, "No carriage return after fetch location");
    return false;
  }
  // Control requests carry this host's address; they go only to the host that answered.
  if (addr.getAddress() != from.getAddress()) {
    QV_LOG_WARN(kChannel, "Discovery answer names another host than its sender. Ignoring.");
    return false;
  }
  char text[QV_ADDR_STRING_SIZE] = {};
  addr.toString(text, sizeof(text));
  QV_LOG_INFO(kChannel, "Discovered Device at address %s", text);
  device->reset();
  return device->init(m_config, m_localAddrs, addr, slash, static_cast<uint32_t>(cr - slash), m_port);
}

void qvUPnP::pump() {
  if (m_quitRequested) {
    m_quitRequested = false;
    m_state = QV_UPNP_QUITTING;
  }
  bool ok = true;
  switch (m_state) {
    case QV_UPNP_IDLE:
      QV_LOG_WARN(kChannel, "Pumping an uninitialized device has no effect.");
      break;
    case QV_UPNP_START_DISCOVERY:
      if (!setupDiscoverySocket()) {
        QV_LOG_WARN(kChannel, "UPnP failed to setup discovery socket");
        m_state = QV_UPNP_FAILED;
      } else if (!startDiscovery()) {
        QV_LOG_WARN(kChannel, "UPnP failed to start discovery");
        m_state = QV_UPNP_FAILED;
      } else {
        m_state = QV_UPNP_DISCOVERING;
      }
      break;
    case QV_UPNP_DISCOVERING: {
      if (m_attempt.getElapsedTimeInSeconds() >= m_config.discoveryTimeout) {
        if (m_cached.getState() != 0) {
          QV_LOG_INFO(kChannel, "Device discovery timed out after %fs. Using cached device",
                      static_cast<double>(m_config.discoveryTimeout));
          m_device.takeFrom(m_cached);
          m_state = QV_UPNP_USE_CACHED;
          break;
        }
        closeDiscoverySocket(&ok);
        if (!ok) {
          QV_LOG_WARN(kChannel, "UPnP failed to close discovery socket");
          m_state = QV_UPNP_FAILED;
        } else if (m_attempts <= m_config.discoveryRetries) {
          QV_LOG_INFO(kChannel, "Discovery timed out. Retrying.");
          m_state = QV_UPNP_START_DISCOVERY;
        } else {
          QV_LOG_INFO(kChannel, "Discovery timed out. Max retries reached. Stopping");
          m_state = QV_UPNP_FINISHED;
        }
        break;
      }
      qvUPnPDevice found;
      bool got = false;
      if (!receiveDiscoveryResponse(&found, &got)) {
        QV_LOG_WARN(kChannel, "UPnP error discovering devices");
        m_state = QV_UPNP_FAILED;
        break;
      }
      if (!got) {
        break;
      }
      bool blank = !m_config.gatewayAddr.isValid();
      if (blank || found.getAddr().getAddress() == m_config.gatewayAddr) {
        QV_LOG_INFO(kChannel, blank ? "UPnP capable device discovered and no gateway set - using it. Finished Discovery."
                                    : "UPnP capable device discovered which matches gateway. Finished Discovery.");
        m_device.takeFrom(found);
        m_state = QV_UPNP_CONFIGURING;
      } else if (m_cached.getState() == 0 && !m_config.ignoreOtherDevices) {
        QV_LOG_INFO(kChannel, "UPnP capable device discovered which does not match gateway. Setting as cached device.");
        m_cached.takeFrom(found);
      } else {
        QV_LOG_INFO(kChannel, "UPnP capable device discovered which does not match gateway. Ignoring.");
      }
      break;
    }
    case QV_UPNP_USE_CACHED:
      closeDiscoverySocket(&ok);
      if (ok) {
        m_state = QV_UPNP_CONFIGURING;
      } else {
        QV_LOG_WARN(kChannel, "UPnP unable to close discovery socket");
        m_state = QV_UPNP_FAILED;
      }
      break;
    case QV_UPNP_CONFIGURING:
      m_device.pump();
      if (m_device.getState() == QV_UPNP_DEVICE_CONFIGURED) {
        m_state = QV_UPNP_FINISHED;
      } else if (m_device.getState() == QV_UPNP_DEVICE_FAILED || m_device.getState() == 0) {
        QV_LOG_WARN(kChannel, "UPnP failed to configure device");
        m_state = QV_UPNP_FAILED;
      }
      break;
    case QV_UPNP_QUITTING:
      if (m_device.getState() != 0) {
        m_device.pump();
      }
      if (m_device.getState() == 0) {
        reset();
      } else if (m_device.getState() == QV_UPNP_DEVICE_FAILED) {
        quit(true);
      }
      break;
    case QV_UPNP_FINISHED:
      break;
    case QV_UPNP_FAILED:
      closeDiscoverySocket(&ok);
      break;
    default:
      QV_LOG_WARN(kChannel, "Pumping UPnP in Unknown State");
      m_state = QV_UPNP_FAILED;
      break;
  }
}

void qvUPnP::quit(bool immediate) {
  if (m_state == QV_UPNP_IDLE) {
    return;
  }
  if (immediate) {
    m_device.reset();
    reset();
    return;
  }
  if (m_state == QV_UPNP_QUITTING) {
    return;
  }
  m_device.quit(false);
  m_quitRequested = true;
}

void qvUPnP::reset() {
  m_state = QV_UPNP_IDLE;
  m_port = 0;
  m_localAddrs = nullptr;
  m_config = qvUPnPConfig();
  bool ok = true;
  closeDiscoverySocket(&ok);
  m_device.reset();
  m_cached.reset();
  m_attempt.reset();
  m_attempts = 0;
  m_quitRequested = false;
  m_received = 0;
}

uint32_t qvUPnP::getPortStatus() const {
  return m_device.getState() == QV_UPNP_DEVICE_CONFIGURED ? m_device.getPortStatus() : QV_UPNP_PORT_UNKNOWN;
}

bool qvUPnP::getExternalAddr(qvAddr* out) const {
  qvAddr addr(m_device.getExternalAddr(), m_port);
  if (out) {
    *out = addr;
  }
  return m_device.getExternalAddr().isValid();
}
