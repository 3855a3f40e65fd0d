// Placeholders for the online library's parts that are not built yet.
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "online/qvSocket/qvQoS/qvQoSProbe.h"
#include "online/qvSocket/qvQoS/qvServiceBandwidthArbitrator.h"

// not built yet: the bandwidth budget of NAT traversal and the probe; nothing is charged.
qvServiceBandwidthArbitrator::qvServiceBandwidthArbitrator() : m_budget(1) {}
bool qvServiceBandwidthArbitrator::allowed() const { return m_budget > 0; }
void qvServiceBandwidthArbitrator::consume(uint32_t /*bytes*/) {}

// not built yet: NAT traversal. Without it a peer is taken at its main address (public,
// else first local), reported at once as a cached traversal would be; nothing is pending.
qvNATTravClient::qvNATTravClient() : m_socket(nullptr), m_arbitrator(nullptr), m_state(0) {}
qvNATTravClient::~qvNATTravClient() {}
bool qvNATTravClient::init(qvSocket* socket, qvServiceBandwidthArbitrator* arbitrator,
                           const qvReference<qvCommonAddr>& local) {
  if (m_state != 0 || !socket || !arbitrator || local.isNull()) {
    return false;
  }
  m_socket = socket;
  m_arbitrator = arbitrator;
  m_local = local;
  m_state = 1;
  return true;
}
bool qvNATTravClient::setupIntroducers(const qvArray<qvAddr>& /*introducers*/) { return m_state != 0; }
bool qvNATTravClient::connect(const qvReference<qvCommonAddr>& remote, qvNATTravListener* listener,
                              bool /*throttled*/) {
  if (m_state == 0 || remote.isNull() || !listener) {
    return false;
  }
  qvAddr main = remote->getMainAddr();
  if (!main.isValid()) {
    listener->onNATAddrDiscoveryFailed(remote);
    return true;
  }
  listener->onNATAddrDiscovery(remote, main);
  return true;
}
void qvNATTravClient::cancelConnect(const qvReference<qvCommonAddr>& /*remote*/) {}
bool qvNATTravClient::isConnecting(const qvReference<qvCommonAddr>& /*remote*/) const { return false; }
void qvNATTravClient::pump() {}
bool qvNATTravClient::acceptPacket(qvSocket* /*socket*/, qvAddr /*from*/, const uint8_t* /*data*/,
                                   uint32_t /*length*/, uint8_t /*kind*/) {
  return false;
}
bool qvNATTravClient::quit() {
  if (m_state == 0) {
    return false;
  }
  m_socket = nullptr;
  m_arbitrator = nullptr;
  m_state = 0;
  return true;
}

// not built yet: the quality-of-service probe; it answers and consumes nothing.
qvQoSProbe::qvQoSProbe() : m_socket(nullptr), m_initialized(false), m_repliesDisabled(false) {}
qvQoSProbe::~qvQoSProbe() {}
bool qvQoSProbe::init(qvSocket* socket, qvNATTravClient* natTravClient, qvServiceBandwidthArbitrator* arbitrator) {
  if (m_initialized || !socket || !natTravClient || !arbitrator) {
    return false;
  }
  m_socket = socket;
  m_initialized = true;
  return true;
}
void qvQoSProbe::pump() {}
bool qvQoSProbe::acceptPacket(qvSocket* /*socket*/, qvAddr /*from*/, const uint8_t* /*data*/, uint32_t /*length*/,
                              uint8_t /*kind*/) {
  return false;
}
bool qvQoSProbe::quit() {
  bool was = m_initialized;
  m_initialized = false;
  m_socket = nullptr;
  return was;
}
void qvQoSProbe::setRepliesDisabled(bool disabled) { m_repliesDisabled = disabled; }
