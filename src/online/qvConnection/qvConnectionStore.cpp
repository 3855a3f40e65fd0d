/*
 * Moves datagrams between a borrowed socket router and a table of connections keyed by address
 * handle. receiveAll() feeds incoming bytes to the matching connection or lets an unknown peer
 * earn an entry, dispatchMessages() offers finished messages to the listeners, and flushAll()
 * pumps the router, sends pending packets and removes dead connections. receiveAll() and
 * flushAll() refuse to work until init() has succeeded. startShutdown(0) leaves both working while
 * the connections wind down; flushAll() later calls startShutdown(1), which empties the table and
 * makes the store ready for another init().
 */
#include "online/qvConnection/qvConnectionStore.h"

#include "online/qvConnection/qvUnicastConnection.h"
#include "online/qvCore/qvSockets/qvNetResult.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvSocketRouter.h"

#define QV_LOG_FILE "qvConnection/qvConnectionStore"

namespace {
constexpr const char* kChannel = "qvConnection/connectionstore";

// What the router can hand over in one read, and the largest packet a connection writes.
constexpr uint32_t kReceiveBufferSize = 1288;
constexpr uint32_t kSendBufferSize = QV_PACKET_SEND_BUFFER_SIZE;

// The printable form of an address handle for the log lines (at most 21 characters).
struct HandleText {
  // A temporary lives until the end of the full log expression, so its text can be passed directly
  // as a %s argument.
  explicit HandleText(const qvReference<qvAddrHandle>& handle) { qvAddrHandleRefToString(handle, text, sizeof(text)); }
  char text[22];
};

// Holds its own key and reference, so the connection outlives its table entry while flushAll()
// finishes with it.
struct MarkedConnection {
  qvAddrHandleRefWrapper key;
  qvReference<qvConnection> connection;
};
}  // namespace

qvConnectionStore::qvConnectionStore()
    : m_router(nullptr), m_connections(4, 0.75f), m_state(QV_CS_UNINITIALISED), m_addressMap(nullptr) {}

qvConnectionStore::~qvConnectionStore() {}

uint32_t qvConnectionStore::getNumConnections() const { return m_connections.getCount(); }

// Works in any state, but the final stop clears the list, so listeners must be added again after
// it. Duplicates are not filtered.
bool qvConnectionStore::addListener(qvConnectionStoreListener* listener) {
  return listener != nullptr && m_listeners.pushBack(listener);
}

// The router is kept as a plain pointer and must stay alive until startShutdown(1) forgets it. A
// refused call leaves the present router, configuration and state untouched.
bool qvConnectionStore::init(qvSocketRouter* router, const qvConnectionStoreConfig& config) {
  if (m_state != QV_CS_UNINITIALISED) {
    QV_LOG_WARN(kChannel, "init() called multiple times.");
    return false;
  }
  if (!router) {
    QV_LOG_ERROR(kChannel, "A valid socket router pointer is required by this class");
    return false;
  }
  m_router = router;
  m_addressMap = router->getAddressMap();
  m_config = config;
  m_state = QV_CS_RUNNING;
  return true;
}

bool qvConnectionStore::receiveAll() {
  if (m_state != QV_CS_RUNNING && m_state != QV_CS_SHUTTING_DOWN) {
    QV_LOG_WARN(kChannel, "Cannot call receiveAll unless class is initialized.");
    return false;
  }
  bool result = true;
  uint8_t buffer[kReceiveBufferSize];
  int32_t count = 0;  // datagrams read before the current one
  for (;;) {
    // Created anew each round, so the null test below speaks for this read alone.
    qvReference<qvAddrHandle> from;
    int32_t n = m_router->receiveFrom(&from, buffer, sizeof(buffer));
    if (n == QV_NET_WOULD_BLOCK) {
      result = true;
      break;
    }
    // A reset does not end the pass: the loop reads on, though the round still counts towards the
    // limit.
    if (n == QV_NET_CONNECTION_RESET) {
      result = true;
    } else if (n < 0) {
      // Codes below QV_NET_HOST_UNREACHABLE end the pass without a log line and leave the result
      // as it stands.
      if (n >= QV_NET_HOST_UNREACHABLE) {
        QV_LOG_WARN(kChannel, "Encountered error: %i while receiving from the socket router ", n);
        result = false;
      }
      break;
    } else if (from.isNull()) {
      QV_LOG_ERROR(kChannel, "Data & null addr handle ref received from socket route receiveFrom, ignoring.");
    } else {
      const uint32_t length = static_cast<uint32_t>(n);
      qvReference<qvConnection>* known = m_connections.find(qvAddrHandleRefWrapper(from));
      if (known) {
        // The pointer from find() leads into the table; this reference keeps the connection alive
        // while receive() runs, whatever happens to its entry.
        qvReference<qvConnection> connection(*known);
        if (connection->receive(buffer, length)) {
          const qvReference<qvAddrHandle>& own = connection->getAddrHandle();
          if (own.isValid() && own->getStatus() == QV_ADDR_RESOLVED) {
            connection->setAddrHandle(from);
          }
        }
      } else if (m_state != QV_CS_SHUTTING_DOWN) {
        // The answering side keeps no state between INIT and COOKIE-ECHO: a throw-away
        // connection answers an INIT, and only a valid COOKIE-ECHO makes one that stays.
        // Online memory may be exhausted: the datagram is then dropped, and the peer's
        // resend tries again.
        qvReference<qvUnicastConnection> probe(new qvUnicastConnection(m_addressMap));
        if (probe.isNull()) {
          QV_LOG_ERROR(kChannel, "Out of memory for a connection; datagram dropped.");
          result = false;
        } else {
          probe->setAddrHandle(from);
          if (!probe->receive(buffer, length)) {
            result = false;
          }
          // The probe is never stored. A second connection is given the same datagram and enters
          // the table only if it also reaches QV_CONNECTED; if it does not, or the insert fails,
          // its reference ends with this block.
          if (probe->getStatus() == QV_CONNECTED) {
            qvReference<qvUnicastConnection> connection(new qvUnicastConnection(m_addressMap));
            if (connection.isNull()) {
              QV_LOG_ERROR(kChannel, "Out of memory for a connection; datagram dropped.");
              result = false;
            } else {
              connection->setAddrHandle(from);
              connection->receive(buffer, length);
              if (connection->getStatus() == QV_CONNECTED &&
                  m_connections.insert(qvAddrHandleRefWrapper(from), qvReference<qvConnection>(connection))) {
                QV_LOG_INFO(kChannel, "New incoming connection created.");
              }
            }
          } else {
            // flushAll() visits table entries only, so the probe's answer has to leave now, before
            // the probe is released.
            flush(probe.get());
          }
        }
      }
    }
    if (n <= 0 && n != QV_NET_CONNECTION_RESET) {
      break;
    }
    // Tested after the datagram is handled: with the default limit of 100, count is 100 during the
    // 101st read, which is the last of the pass.
    if (count >= m_config.m_receiveLimit) {
      break;
    }
    ++count;
  }
  return result;
}

// Returns the size the connection produced, not what the router accepted, so a failed send still
// returns non-zero. Zero means there was nothing to send, which ends the loop in flushAll().
uint32_t qvConnectionStore::flush(qvConnection* connection) {
  if (!connection || !m_router) {
    return 0;
  }
  uint8_t buffer[kSendBufferSize];
  uint32_t size = connection->getDataToSend(buffer, sizeof(buffer));
  if (size == 0) {
    return 0;
  }
  int32_t sent = m_router->sendTo(connection->getAddrHandle(), buffer, size);
  switch (sent) {
    case QV_NET_INVALID_ADDRESS:
      QV_LOG_INFO(kChannel, "Invalid address. Closing connection.");
      // The base close() sets QV_DISCONNECTED, the status flushAll() looks for after its flush
      // loop.
      connection->close();
      break;
    case QV_NET_SUBSYSTEM_ERROR:
      QV_LOG_WARN(kChannel, "net subsystem error!");
      break;
    case QV_NET_WOULD_BLOCK:
      QV_LOG_WARN(kChannel, "would block.");
      break;
    case QV_NET_ERROR:
      QV_LOG_WARN(kChannel, "unknown error.");
      break;
    default:
      break;
  }
  return size;
}

bool qvConnectionStore::flushAll() {
  if (m_state != QV_CS_RUNNING && m_state != QV_CS_SHUTTING_DOWN) {
    QV_LOG_WARN(kChannel, "Cannot call flushAll unless class is initialized.");
    return false;
  }
  m_router->pump();
  bool result = true;
  // Dead connections are collected first and removed after the walk, because removing entries
  // would disturb the iterator.
  qvArray<MarkedConnection> marked;
  for (auto it = m_connections.begin(); it.isValid(); it.next()) {
    qvConnection* connection = it.getValue().get();
    const qvReference<qvAddrHandle>& handle = connection->getAddrHandle();
    bool mark = false;
    const qvReference<qvCommonAddr>& peer = connection->getCommonAddr();
    // Loopback peers bypass the router's status and flush(). updateStatus() turns QV_DISCONNECTING
    // into QV_DISCONNECTED, so such a connection is marked in the same call.
    if (peer.isValid() && peer->isLoopback()) {
      connection->updateStatus();
      mark = connection->getStatus() == QV_DISCONNECTED;
    } else {
      switch (m_router->getStatus(handle)) {
        case QV_SOCKET_IDLE:
          QV_LOG_WARN(kChannel, "Socket router reports socket idle. Disconnecting %s.", HandleText(handle).text);
          mark = true;
          break;
        case QV_SOCKET_CONNECTED:
          // Caps one connection's share of a call: with the default limit of 5, seven waiting
          // packets go out as five now and two on the next call.
          for (int32_t i = 0; i < m_config.m_flushLimit; ++i) {
            if (flush(connection) == 0) {
              break;
            }
          }
          // Checked after the flushes, so a closing connection can still send its last packets
          // before it is removed.
          if (connection->getStatus() == QV_DISCONNECTED) {
            QV_LOG_INFO(kChannel, "Connection state disconnected. Disconnecting %s.", HandleText(handle).text);
            mark = true;
          }
          break;
        case QV_SOCKET_LOST:
          QV_LOG_INFO(kChannel, "Socket router reports socket lost. Disconnecting %s.", HandleText(handle).text);
          mark = true;
          break;
        default:  // still being set up
          break;
      }
    }
    if (mark) {
      marked.pushBack(MarkedConnection{it.getKey(), it.getValue()});
    }
  }
  // A failed removal or router disconnect only turns the result false; the remaining marked
  // connections are still processed.
  for (uint32_t i = 0; i < marked.getSize(); ++i) {
    qvConnection* connection = marked[i].connection.get();
    connection->close();
    qvReference<qvAddrHandle> handle = connection->getAddrHandle();
    if (!m_connections.remove(marked[i].key)) {
      QV_LOG_WARN(kChannel, "Failed to remove addr %s from connection map.", HandleText(handle).text);
      result = false;
    }
    if (!m_router->disconnect(handle)) {
      QV_LOG_WARN(kChannel, "Failed to disconnect secure association for addr %s .", HandleText(handle).text);
      result = false;
    }
  }
  // The orderly shutdown ends once the table is empty or more than m_shutdownTimeout seconds (5 by
  // default) have passed, so a silent peer cannot hold it open. Afterwards m_router is null and
  // the state is uninitialised.
  if (m_state == QV_CS_SHUTTING_DOWN &&
      (m_connections.getCount() == 0 || m_shutdownStopwatch.getElapsedTimeInSeconds() > m_config.m_shutdownTimeout)) {
    result = startShutdown(1);
  }
  return result;
}

void qvConnectionStore::dispatchMessages() {
  // Listeners may change the table while they handle a message.
  qvArray<qvReference<qvConnection>> connections;
  for (auto it = m_connections.begin(); it.isValid(); it.next()) {
    connections.pushBack(it.getValue());
  }
  for (uint32_t i = 0; i < connections.getSize(); ++i) {
    qvConnection* connection = connections[i].get();
    qvReference<qvMessage> message;
    // Drains the connection completely. Listeners are asked in the order they were added until one
    // returns true; a message nobody consumes is simply released.
    while (connection->getMessage(&message)) {
      for (uint32_t l = 0; l < m_listeners.getSize(); ++l) {
        if (m_listeners[l]->handleMessage(message.get(), connection)) {
          break;
        }
      }
      message.release();
    }
  }
}

// Kind 0 needs further receiveAll() and flushAll() calls to complete, while kind 1 finishes at
// once and may also be used directly from the running state. Other kinds return false.
bool qvConnectionStore::startShutdown(int32_t kind) {
  if (m_state == QV_CS_UNINITIALISED) {
    return false;
  }
  if (kind == 0) {
    if (m_state == QV_CS_SHUTTING_DOWN) {
      QV_LOG_WARN(kChannel, "Already shutting down; Shutdown call ignored.");
      return false;
    }
    // The copied references let disconnect() run without an open table iterator and keep each
    // connection alive meanwhile.
    qvArray<qvReference<qvConnection>> connections;
    for (auto it = m_connections.begin(); it.isValid(); it.next()) {
      connections.pushBack(it.getValue());
    }
    for (uint32_t i = 0; i < connections.getSize(); ++i) {
      connections[i]->disconnect();
    }
    // Entries stay in the table so that flushAll() can still send what disconnect() left to send;
    // the stopwatch bounds that wait.
    m_state = QV_CS_SHUTTING_DOWN;
    m_shutdownStopwatch.start();
    return true;
  }
  if (kind == 1) {
    qvArray<qvReference<qvConnection>> connections;
    for (auto it = m_connections.begin(); it.isValid(); it.next()) {
      connections.pushBack(it.getValue());
    }
    for (uint32_t i = 0; i < connections.getSize(); ++i) {
      connections[i]->disconnect();
      connections[i]->close();
    }
    m_connections.clear();
    m_listeners.clear();
    m_router = nullptr;
    m_addressMap = nullptr;
    m_state = QV_CS_UNINITIALISED;
    m_shutdownStopwatch.reset();
    m_config = qvConnectionStoreConfig();
    return true;
  }
  return false;
}
