#include "online/qvNet/qvUPnP/qvUPnPDevice.h"

#include <cstdio>
#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvNet/qvUPnP/qvUPnPDevice"

namespace {
const char* const kChannel = "qvnet/upnpdevice";
constexpr uint32_t kEnvelopeSize = 682;
constexpr uint32_t kMaxHostLength = 21;

struct AddrText {
  explicit AddrText(const qvAddr& addr) { addr.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE] = {};
};
}  // namespace

bool qvUPnP_ParseHost(const char* host, uint32_t length, qvAddr* out) {
  if (length < 1 || length > kMaxHostLength) {
    return false;
  }
  char text[kMaxHostLength + 1];
  memcpy(text, host, length);
  text[length] = 0;
  char* colon = strchr(text, ':');
  uint32_t port = 0;
  if (colon) {
    *colon = 0;
    const char* p = colon + 1;
    if (!*p) {
      return false;
    }
    for (; *p; ++p) {
      if (*p < '0' || *p > '9') {
        return false;
      }
      port = port * 10 + static_cast<uint32_t>(*p - '0');
      if (port > 65535) {
        return false;
      }
    }
  }
  // Dotted IPv4 only: four numbers of at most three digits.
  int dots = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (*p < '0' || *p > '9') {
      return false;
    }
  }
  qvInAddr address(text);
  if (dots != 3 || !address.isValid() || address == qvInAddr("255.255.255.255")) {
    return false;
  }
  out->set(address, static_cast<uint16_t>(port));
  return true;
}

bool qvUPnP_ExtractTag(const char* text, const char* tag, char* out, uint32_t size) {
  const char* at = strstr(text, tag);
  if (!at) {
    return false;
  }
  const char* open = strchr(at, '>');
  if (!open) {
    return false;
  }
  ++open;
  const char* close = strstr(open, "</");
  if (!close) {
    QV_LOG_INFO(kChannel, "Tag %s is improperly formatted", tag);
    return false;
  }
  size_t length = static_cast<size_t>(close - open);
  if (length == 0 || length >= size) {
    return false;
  }
  memcpy(out, open, length);
  out[length] = 0;
  return true;
}

qvUPnPDevice::qvUPnPDevice()
    : m_state(0),
      m_quitRequested(false),
      m_unmapped(false),
      m_portStatus(QV_UPNP_PORT_UNKNOWN),
      m_localAddrs(nullptr),
      m_wanIP(true),
      m_port(0),
      m_request{},
      m_requestLength(0),
      m_response{},
      m_responseLength(0),
      m_descriptionPath{},
      m_controlPath{},
      m_sent(false) {}

qvUPnPDevice::~qvUPnPDevice() { closeSocket(); }

void qvUPnPDevice::closeSocket() {
  if (m_socket.isValid()) {
    m_socket->close();
    m_socket.release();
  }
}

void qvUPnPDevice::reset() {
  closeSocket();
  m_state = 0;
  m_quitRequested = false;
  m_unmapped = false;
  m_portStatus = QV_UPNP_PORT_UNKNOWN;
  m_addr = qvAddr();
  m_localAddrs = nullptr;
  m_localConnected = qvInAddr();
  m_wanIP = true;
  m_config = qvUPnPConfig();
  m_port = 0;
  m_externalAddr = qvInAddr();
  m_requestLength = 0;
  m_responseLength = 0;
  m_response[0] = 0;
  m_descriptionPath[0] = 0;
  m_controlPath[0] = 0;
  m_connectWatch.reset();
  m_requestWatch.reset();
  m_sent = false;
}

void qvUPnPDevice::takeFrom(qvUPnPDevice& other) {
  reset();
  if (other.m_state == 0) {
    return;
  }
  init(other.m_config, other.m_localAddrs, other.m_addr, other.m_descriptionPath,
       static_cast<uint32_t>(strlen(other.m_descriptionPath)), other.m_port);
  other.reset();
}

bool qvUPnPDevice::init(const qvUPnPConfig& config, const qvArray<qvInAddr>* localAddrs, const qvAddr& addr,
                        const char* path, uint32_t pathLength, uint16_t port) {
  if (m_state != 0) {
    QV_LOG_WARN(kChannel, "Cannot initialize class unless it is in the uninitialized state.");
    return false;
  }
  if (!path || pathLength >= QV_UPNP_DESCRIPTION_PATH_SIZE) {
    // A cut path would fetch another document than the device named.
    QV_LOG_WARN(kChannel, "Device description path of %u characters does not fit. Ignoring the device.", pathLength);
    return false;
  }
  m_addr = addr;
  if (m_addr.getPort() == 0) {
    m_addr.setPort(80);
  }
  m_port = port;
  m_config = config;
  m_localAddrs = localAddrs;
  memcpy(m_descriptionPath, path, pathLength);
  m_descriptionPath[pathLength] = 0;
  m_state = 1;
  m_portStatus = QV_UPNP_PORT_UNKNOWN;
  m_quitRequested = false;
  closeSocket();
  return true;
}

void qvUPnPDevice::fail(const char* text) {
  QV_LOG_WARN(kChannel, "%s", text);
  m_state = QV_UPNP_DEVICE_FAILED;
}

bool qvUPnPDevice::connectToDevice() {
  closeSocket();
  m_socket = new qvStreamSocket();
  if (m_socket.isNull() || !m_socket->create(false)) {
    closeSocket();
    return false;
  }
  qvNetResult r = m_socket->connect(m_addr);
  if (r != QV_NET_SUCCESS && r != QV_NET_WOULD_BLOCK) {
    closeSocket();
    return false;
  }
  m_sent = false;
  m_connectWatch.start();
  return true;
}

bool qvUPnPDevice::sendStep(const char* failure) {
  int32_t r = pumpSendRequest();
  if (r < 0) fail(failure);
  return r > 0;
}

template <class Accept>
bool qvUPnPDevice::receiveStep(Accept accept, const char* failure) {
  int32_t r = pumpReceive();
  if (r < 0 || (r > 0 && !accept())) {
    fail(failure);
    return false;
  }
  return r > 0;
}

bool qvUPnPDevice::connectStep(uint32_t next) {
  if (!connectToDevice()) {
    fail("Failed to connect to device.");
    return false;
  }
  m_state = next;
  return true;
}

int32_t qvUPnPDevice::pumpSendRequest() {
  if (m_socket.isNull()) {
    return -1;
  }
  qvNetResult status = 1;
  if (!m_socket->isWritable(&status)) {
    if (status != 1 && status != QV_NET_WOULD_BLOCK) {
      closeSocket();
      return -1;
    }
    if (m_connectWatch.getElapsedTimeInSeconds() > m_config.connectTimeout) {
      QV_LOG_WARN(kChannel, "Timed out while connecting to UPnP device");
      closeSocket();
      return -1;
    }
    return 0;
  }
  qvNetResult r = m_socket->send(m_request, m_requestLength);
  if (r == QV_NET_WOULD_BLOCK) {
    return 0;
  }
  if (r <= 0) {
    QV_LOG_WARN(kChannel, "Error sending to UPnP Device");
    closeSocket();
    return -1;
  }
  m_sent = true;
  resetResponse();
  return 1;
}

void qvUPnPDevice::resetResponse() {
  m_responseLength = 0;
  m_response[0] = 0;
  m_requestWatch.start();
}

int32_t qvUPnPDevice::pumpReceive() {
  if (m_socket.isNull()) {
    return -1;
  }
  for (int i = 0; i < 64; ++i) {
    if (m_requestWatch.getElapsedTimeInSeconds() > m_config.responseTimeout) {
      QV_LOG_WARN(kChannel, "Timed out while getting response from device");
      break;
    }
    uint32_t room = QV_UPNP_RESPONSE_SIZE - m_responseLength;
    if (room == 0) {
      break;
    }
    qvNetResult r = m_socket->receive(m_response + m_responseLength, room);
    if (r == QV_NET_WOULD_BLOCK) {
      return 0;
    }
    if (r == 0) {
      break;
    }
    if (r < 0) {
      QV_LOG_INFO(kChannel, "Error recieving from socket %d", r);
      break;
    }
    m_responseLength += static_cast<uint32_t>(r);
    m_response[m_responseLength] = 0;
  }
  closeSocket();
  m_response[m_responseLength] = 0;
  return 1;
}

bool qvUPnPDevice::setLocalConnectedAddr() {
  if (m_socket.isNull() || !m_socket->isConnected()) {
    QV_LOG_ERROR(kChannel, "Local addr setup should only be attempted when connected.");
    return false;
  }
  return m_socket->getLocalAddr(&m_localConnected);
}

bool qvUPnPDevice::prepareDescriptionRequest() {
  AddrText host(m_addr);
  int n = snprintf(m_request, sizeof(m_request), "GET %s HTTP/1.1\r\nConnection: close\r\nHost: %s\r\n\r\n",
                   m_descriptionPath, host.text);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(m_request)) {
    return false;
  }
  m_requestLength = static_cast<uint32_t>(n);
  return true;
}

void qvUPnPDevice::serviceType(char* out, uint32_t size) const {
  snprintf(out, size, "%s", m_wanIP ? "WANIPConnection:1" : "WANPPPConnection:1");
}

bool qvUPnPDevice::prepareSOAPRequest(const char* action, const char* arguments) {
  char service[32];
  serviceType(service, sizeof(service));
  char envelope[kEnvelopeSize];
  int e = snprintf(envelope, sizeof(envelope),
                   "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                   "<s:Body>\r\n<u:%s xmlns:u=\"urn:schemas-upnp-org:service:%s\">\r\n%s</u:%s>\r\n</s:Body>\r\n"
                   "</s:Envelope>\r\n",
                   action, service, arguments, action);
  if (e < 0 || static_cast<uint32_t>(e) >= sizeof(envelope)) {
    return false;
  }
  AddrText host(m_addr);
  int n = snprintf(m_request, sizeof(m_request),
                   "POST %s HTTP/1.1\r\nHOST: %s\r\nSOAPACTION: \"urn:schemas-upnp-org:service:%s#%s\"\r\n"
                   "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nCONTENT-LENGTH: %d\r\n\r\n%s",
                   m_controlPath, host.text, service, action, e, envelope);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(m_request)) {
    return false;
  }
  m_requestLength = static_cast<uint32_t>(n);
  return true;
}

bool qvUPnPDevice::prepareExternalAddressRequest() { return prepareSOAPRequest("GetExternalIPAddress", "\r\n"); }

bool qvUPnPDevice::prepareGetMappingsRequest() {
  QV_LOG_INFO(kChannel, "Querying UPnP device for existing mappings on port %u.", static_cast<uint32_t>(m_port));
  char args[256];
  snprintf(args, sizeof(args),
           "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>%d</NewExternalPort>\r\n<NewProtocol>UDP</"
           "NewProtocol>\r\n",
           m_port);
  return prepareSOAPRequest("GetSpecificPortMappingEntry", args);
}

bool qvUPnPDevice::prepareAddMappingRequest() {
  char local[QV_ADDR_STRING_SIZE] = {};
  m_localConnected.toString(local, sizeof(local));
  char args[512];
  snprintf(args, sizeof(args),
           "      <NewRemoteHost></NewRemoteHost>\r\n      <NewExternalPort>%d</NewExternalPort>\r\n"
           "      <NewProtocol>UDP</NewProtocol>\r\n      <NewInternalPort>%d</NewInternalPort>\r\n"
           "      <NewInternalClient>%s</NewInternalClient>\r\n      <NewEnabled>1</NewEnabled>\r\n"
           "      <NewPortMappingDescription>VelmoraPortMapping</NewPortMappingDescription>\r\n"
           "      <NewLeaseDuration>0</NewLeaseDuration>\r\n",
           m_port, m_port, local);
  return prepareSOAPRequest("AddPortMapping", args);
}

bool qvUPnPDevice::prepareDeleteMappingRequest() {
  char args[256];
  snprintf(args, sizeof(args),
           "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>%d</NewExternalPort>\r\n<NewProtocol>UDP</"
           "NewProtocol>\r\n",
           m_port);
  return prepareSOAPRequest("DeletePortMapping", args);
}

bool qvUPnPDevice::isResponseOK() const { return strstr(m_response, "200 OK") != nullptr; }

// Hosts named in the description must be the device that answered discovery: a
// description cannot send the control requests (and the local address in them) elsewhere.
bool qvUPnPDevice::sameHost(const char* host, uint32_t length) const {
  qvAddr parsed;
  if (!qvUPnP_ParseHost(host, length, &parsed)) {
    return false;
  }
  if (parsed.getAddress() != m_addr.getAddress()) {
    QV_LOG_WARN(kChannel, "Description names another host than the device. Refusing it.");
    return false;
  }
  return true;
}

bool qvUPnPDevice::extractURLBase(char* basePath, uint32_t size) {
  basePath[0] = 0;
  char value[256];
  if (!qvUPnP_ExtractTag(m_response, "<URLBase", value, sizeof(value))) {
    return true;
  }
  if (strncmp(value, "http://", 7) != 0) {
    QV_LOG_WARN(kChannel, "Description [URLBase tag] is improperly formatted. Missing http://");
    return false;
  }
  const char* host = value + 7;
  const char* slash = strchr(host, '/');
  uint32_t hostLength = static_cast<uint32_t>(slash ? slash - host : strlen(host));
  if (hostLength >= 22 || !sameHost(host, hostLength)) {
    return false;
  }
  qvAddr parsed;
  qvUPnP_ParseHost(host, hostLength, &parsed);
  if (parsed.getPort() != 0) {
    m_addr.setPort(parsed.getPort());
  }
  if (slash) {
    snprintf(basePath, size, "%s", slash);
  }
  return true;
}

bool qvUPnPDevice::extractServiceType() {
  if (strstr(m_response, "WANIPConnection:1")) {
    m_wanIP = true;
    return true;
  }
  if (strstr(m_response, "WANPPPConnection:1")) {
    m_wanIP = false;
    return true;
  }
  QV_LOG_WARN(kChannel, "No service type found.");
  return false;
}

bool qvUPnPDevice::extractControlURL(char* controlPath, uint32_t size) {
  const char* service = strstr(m_response, m_wanIP ? "WANIPConnection:1" : "WANPPPConnection:1");
  char value[256];
  if (!service || !qvUPnP_ExtractTag(service, "<controlURL", value, sizeof(value))) {
    QV_LOG_WARN(kChannel, "ControlURL specifier tag is missing");
    return false;
  }
  if (strncmp(value, "http://", 7) == 0) {
    const char* host = value + 7;
    const char* slash = strchr(host, '/');
    uint32_t hostLength = static_cast<uint32_t>(slash ? slash - host : strlen(host));
    if (hostLength >= 22 || !sameHost(host, hostLength)) {
      return false;
    }
    qvAddr parsed;
    qvUPnP_ParseHost(host, hostLength, &parsed);
    if (parsed.getPort() != 0) {
      m_addr.setPort(parsed.getPort());
    }
    snprintf(controlPath, size, "%s", slash ? slash : "");
  } else {
    snprintf(controlPath, size, "%s", value);
  }
  return true;
}

bool qvUPnPDevice::parseDescription() {
  if (!isResponseOK()) {
    return false;
  }
  char base[256];
  char control[256];
  if (!extractURLBase(base, sizeof(base)) || !extractServiceType() || !extractControlURL(control, sizeof(control))) {
    return false;
  }
  size_t baseLength = strlen(base);
  size_t controlLength = strlen(control);
  if (baseLength > 0 && baseLength + controlLength < QV_UPNP_CONTROL_PATH_SIZE) {
    const char* rest = control;
    if (base[baseLength - 1] == '/' && rest[0] == '/') {
      ++rest;
    }
    size_t restLength = strlen(rest);
    memcpy(m_controlPath, base, baseLength);
    memcpy(m_controlPath + baseLength, rest, restLength);
    m_controlPath[baseLength + restLength] = 0;
    return true;
  }
  if (controlLength < 1 || controlLength >= QV_UPNP_CONTROL_PATH_SIZE) {
    return false;
  }
  memcpy(m_controlPath, control, controlLength + 1);
  return true;
}

bool qvUPnPDevice::extractExternalAddress() {
  const char* at = strstr(m_response, "<NewExternalIPAddress");
  if (!at) {
    return true;
  }
  char value[64];
  if (!qvUPnP_ExtractTag(at, "<NewExternalIPAddress", value, sizeof(value))) {
    return false;
  }
  qvAddr parsed;
  if (!qvUPnP_ParseHost(value, static_cast<uint32_t>(strlen(value)), &parsed)) {
    return false;
  }
  m_externalAddr = parsed.getAddress();
  QV_LOG_INFO(kChannel, "External address on device determined to be: %s", value);
  return true;
}

bool qvUPnPDevice::parseExternalAddressResponse() { return isResponseOK() && extractExternalAddress(); }

bool qvUPnPDevice::parseInternalClient(const char* value) {
  qvAddr parsed;
  if (!qvUPnP_ParseHost(value, static_cast<uint32_t>(strlen(value)), &parsed)) {
    return false;
  }
  if (m_localAddrs) {
    for (uint32_t i = 0; i < m_localAddrs->getSize(); ++i) {
      if ((*m_localAddrs)[i] == parsed.getAddress()) {
        m_portStatus = QV_UPNP_PORT_MAPPED;
        return true;
      }
    }
  }
  QV_LOG_INFO(kChannel, "Port Mapping collision found, owned by %s.", value);
  m_portStatus = QV_UPNP_PORT_COLLISION;
  return true;
}

bool qvUPnPDevice::parseGetMappingsResponse() {
  char value[64];
  if (!isResponseOK() || !strstr(m_response, "<NewInternalClient")) {
    m_portStatus = QV_UPNP_PORT_FREE;
    return true;
  }
  if (!qvUPnP_ExtractTag(m_response, "<NewInternalClient", value, sizeof(value))) {
    return false;
  }
  return parseInternalClient(value);
}

void qvUPnPDevice::quit(bool immediate) {
  if (m_state == 0) {
    return;
  }
  if (immediate) {
    reset();
    return;
  }
  if (m_state >= 14 && m_state <= 17) {
    return;
  }
  m_unmapped = false;
  m_quitRequested = true;
}

void qvUPnPDevice::pump() {
  if (m_quitRequested) {
    m_quitRequested = false;
    closeSocket();
    m_state = 17;
  }
  switch (m_state) {
    case 0:
      QV_LOG_WARN(kChannel, "Pumping an uninitialized device has no effect.");
      break;
    case 1:
      if (!prepareDescriptionRequest()) {
        fail("Failed to connect to device.");
        break;
      }
      connectStep(2);
      break;
    case 2:
      if (sendStep("Failed to send device description request.")) {
        if (!setLocalConnectedAddr()) {
          fail("Failed to set the local addr.");
        } else {
          m_state = 3;
        }
      }
      break;
    case 3:
      if (receiveStep([this] { return parseDescription(); }, "Failed to parse the device description."))
        m_state = 4;
      break;
    case 4:
      QV_LOG_INFO(kChannel, "Successfully received the device description");
      if (!prepareExternalAddressRequest()) {
        fail("Failed to connect to device.");
        break;
      }
      connectStep(5);
      break;
    case 5:
      if (sendStep("Failed to send the exernal IP request.")) m_state = 6;
      break;
    case 6:
      if (receiveStep([this] { return parseExternalAddressResponse(); },
                      "Failed to parse the external IP response."))
        m_state = 7;
      break;
    case 7:
      if (m_config.runMode != 0) {
        QV_LOG_INFO(kChannel, "UPnP device configuration complete");
        m_state = QV_UPNP_DEVICE_CONFIGURED;
        break;
      }
      if (!prepareGetMappingsRequest()) {
        fail("Failed to connect to device.");
        break;
      }
      connectStep(8);
      break;
    case 8:
      if (sendStep("Failed to send port query request.")) m_state = 9;
      break;
    case 9:
      if (receiveStep([this] { return parseGetMappingsResponse(); }, "Failed to parse port query response."))
        m_state = 10;
      break;
    case 10:
      if (m_portStatus == QV_UPNP_PORT_MAPPED) {
        QV_LOG_INFO(kChannel, "Usable Port Mapping found. UPnP device configuration complete.");
        m_state = QV_UPNP_DEVICE_CONFIGURED;
      } else if (m_portStatus == QV_UPNP_PORT_COLLISION) {
        QV_LOG_INFO(kChannel, "Port Collision Detected. UPnP device configuration complete");
        m_state = QV_UPNP_DEVICE_CONFIGURED;
      } else if (m_portStatus == QV_UPNP_PORT_FREE) {
        if (!prepareAddMappingRequest()) {
          fail("Failed to connect to device.");
          break;
        }
        if (connectStep(11)) {
          QV_LOG_INFO(kChannel, "No port mappings found. Creating one on port %u.", static_cast<uint32_t>(m_port));
        }
      } else {
        fail("Unexpected port status");
      }
      break;
    case 11:
      if (sendStep("Failed to send port mapping request.")) m_state = 12;
      break;
    case 12:
      if (receiveStep([this] { return isResponseOK(); }, "Failed to map port.")) {
        m_portStatus = QV_UPNP_PORT_MAPPED;
        m_state = 13;
      }
      break;
    case 13:
      if (m_portStatus != QV_UPNP_PORT_MAPPED) {
        fail("Unexpected port status");
        break;
      }
      QV_LOG_INFO(kChannel, "Port successfully mapped. UPnP device configuration complete");
      m_state = QV_UPNP_DEVICE_CONFIGURED;
      break;
    case 14:
      if (sendStep("Failed to send port unmapping request.")) m_state = 15;
      break;
    case 15:
      if (receiveStep([this] { return isResponseOK(); }, "Failed to unmap port.")) {
        QV_LOG_INFO(kChannel, "Port unmapping successful on port %u", static_cast<uint32_t>(m_port));
        m_portStatus = QV_UPNP_PORT_FREE;
        m_state = 16;
      }
      break;
    case 16:
      if (m_portStatus != QV_UPNP_PORT_FREE) {
        fail("Unexpected port status");
        break;
      }
      m_unmapped = true;
      m_state = 17;
      break;
    case 17:
      closeSocket();
      if (m_unmapped || m_portStatus != QV_UPNP_PORT_MAPPED) {
        reset();
        break;
      }
      if (!prepareDeleteMappingRequest()) {
        fail("Failed to connect to device.");
        break;
      }
      connectStep(14);
      break;
    case QV_UPNP_DEVICE_CONFIGURED:
      break;
    case QV_UPNP_DEVICE_FAILED:
      closeSocket();
      break;
    default:
      QV_LOG_WARN(kChannel, "Pumping Device in Unknown State");
      m_state = QV_UPNP_DEVICE_FAILED;
      break;
  }
}
