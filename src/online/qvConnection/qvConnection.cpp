#include "online/qvConnection/qvConnection.h"

qvConnection::qvConnection() : m_status(QV_CONNECTION_NEW) {}

qvConnection::~qvConnection() {}

bool qvConnection::connect() {
  m_status = QV_CONNECTING;
  return true;
}

void qvConnection::disconnect() { m_status = QV_DISCONNECTING; }

void qvConnection::close() { m_status = QV_DISCONNECTED; }

void qvConnection::updateStatus() {
  if (m_status == QV_CONNECTING) {
    notifyConnect(true);
    m_status = QV_CONNECTED;
  } else if (m_status == QV_DISCONNECTING) {
    notifyDisconnect();
    m_status = QV_DISCONNECTED;
  }
}

// Listeners may add listeners while they are told, so the size is read on every round.
// Each listener gets its own reference, which also keeps the connection alive while it
// decides whether to drop its own.

void qvConnection::notifyConnect(bool ok) {
  for (uint32_t i = 0; i < m_listeners.getSize(); ++i) {
    qvReference<qvConnection> self(this);
    if (ok) {
      m_listeners[i]->onConnect(self);
    } else {
      m_listeners[i]->onConnectFailed(self);
    }
  }
}

void qvConnection::notifyDisconnect() {
  for (uint32_t i = 0; i < m_listeners.getSize(); ++i) {
    qvReference<qvConnection> self(this);
    m_listeners[i]->onDisconnect(self);
  }
}

void qvConnection::notifyReconnect() {
  for (uint32_t i = 0; i < m_listeners.getSize(); ++i) {
    qvReference<qvConnection> self(this);
    m_listeners[i]->onReconnect(self);
  }
}

bool qvConnection::addListener(qvConnectionListener* listener) {
  if (!listener) {
    return false;
  }
  for (uint32_t i = 0; i < m_listeners.getSize(); ++i) {
    if (m_listeners[i] == listener) {
      return false;
    }
  }
  return m_listeners.pushBack(listener);
}
