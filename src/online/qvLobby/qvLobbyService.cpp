#include "online/qvLobby/qvLobbyService.h"

#include <cstring>
#include <new>

#include "online/qvCore/qvContainers/qvBitBuffer.h"
#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "online/qvLobby/qvCounter/qvCounter.h"
#include "online/qvLobby/qvDML/qvDML.h"
#include "online/qvLobby/qvEventLog/qvEventLog.h"
#include "online/qvLobby/qvGroup/qvGroup.h"
#include "online/qvLobby/qvMail/qvMail.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMaking.h"
#include "online/qvLobby/qvProfiles/qvProfiles.h"
#include "online/qvLobby/qvStats/qvStats.h"
#include "online/qvLobby/qvStorage/qvStorage.h"
#include "online/qvLobby/qvTags/qvTags.h"
#include "online/qvLobby/qvTitleUtilities/qvTitleUtilities.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvLobbyService"

namespace {
constexpr const char* kChannel = "lobby service";

template <class T, class... A>
T* NewObject(A... args) {
  void* p = qvMemory::allocate(sizeof(T));
  return p ? new (p) T(args...) : nullptr;
}
template <class T>
void DeleteObject(T*& object) {
  if (object) {
    object->~T();
    qvMemory::deallocate(object);
    object = nullptr;
  }
}

void PutLE32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
}  // namespace

uint32_t qvStringHashingClass::getHash(const qvString& key) {
  uint32_t hash = 0;
  for (const char* c = key.getBuffer(); c && *c; ++c) {
    hash = (hash * 16777619u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  }
  return hash;
}

qvLobbyService::qvLobbyService()
    : m_taskManager(nullptr),
      m_profiles(nullptr),
      m_matchMaking(nullptr),
      m_stats(nullptr),
      m_titleUtilities(nullptr),
      m_eventLog(nullptr),
      m_counter(nullptr),
      m_group(nullptr),
      m_contentStreaming(nullptr),
      m_tags(nullptr),
      m_dml(nullptr),
      m_storage(4, 0.75f),
      m_mail(4, 0.75f),
      m_eventHandler(nullptr),
      m_fullyConnected(false),
      m_encrypt(false) {
  memset(&m_auth, 0, sizeof(m_auth));
}

qvLobbyService::~qvLobbyService() {
  if (m_connection) {
    m_connection->disconnect();
  }
  cleanUp();
  memset(&m_auth, 0, sizeof(m_auth));
}

void qvLobbyService::cleanUp() {
  DeleteObject(m_taskManager);
  DeleteObject(m_profiles);
  DeleteObject(m_matchMaking);
  DeleteObject(m_stats);
  DeleteObject(m_titleUtilities);
  DeleteObject(m_eventLog);
  DeleteObject(m_counter);
  DeleteObject(m_group);
  DeleteObject(m_contentStreaming);
  DeleteObject(m_tags);
  DeleteObject(m_dml);
  for (auto it = m_storage.begin(); it.isValid(); it.next()) {
    DeleteObject(it.getValue());
  }
  m_storage.clear();
  for (auto it = m_mail.begin(); it.isValid(); it.next()) {
    DeleteObject(it.getValue());
  }
  m_mail.clear();
  m_connection.release();
  m_fullyConnected = false;
}

bool qvLobbyService::connect(const qvAddr& server, const qvAuthInfo* auth, bool encrypt) {
  return connect(server, auth, QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE, QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE, encrypt);
}

bool qvLobbyService::connect(const qvAddr& server, const qvAuthInfo* auth, uint32_t maxSendSize,
                             uint32_t maxReceiveSize, bool encrypt) {
  if (!auth) {
    QV_LOG_ERROR(kChannel, "No authentication info specified");
    return false;
  }
  if (m_connection) {
    QV_LOG_INFO(kChannel, "qvLobbyService::connect cleaning up non null lobby connection");
    m_connection->disconnect();
    cleanUp();
  }
  m_encrypt = encrypt;
  m_auth = *auth;
  qvReference<qvCommonAddr> address = new qvCommonAddr(server);
  m_connection = new qvLobbyConnection(address, maxSendSize, maxReceiveSize, this);
  m_fullyConnected = false;
  if (!m_connection) {
    return false;
  }
  // Held locally: a failed connect calls back into this service while it runs.
  qvReference<qvLobbyConnection> connection = m_connection;
  return connection->connect(m_auth);
}

void qvLobbyService::onConnect(qvReference<qvLobbyConnection> connection) {
  m_fullyConnected = false;
  if (!connection) {
    return;
  }
  qvReference<qvByteBuffer> preamble = new qvByteBuffer(8u, false);
  if (preamble && preamble->getData()) {
    uint8_t bytes[8];
    PutLE32(bytes, QV_LOBBY_PREAMBLE_VERSION);
    PutLE32(bytes + 4, connection->getMaxReceiveSize());
    preamble->write(bytes, 8);
    connection->sendRaw(preamble, 8);
  }
  qvReference<qvBitBuffer> login = new qvBitBuffer(1107u, true);
  if (login) {
    uint8_t rest = 3;  // bits 1-7 of the leading byte 7 (bit 0 is the type-check flag)
    uint8_t one = 1;
    login->writeBits(&rest, 7);
    login->writeBits(&one, 1);
    login->writeUInt32(m_auth.identifier);
    login->writeUInt32(m_encrypt ? m_auth.ivSeed : 0);
    login->writeBits(m_auth.ticket, QV_AUTH_TICKET_SIZE * 8);
    if (!login->hasFailed()) {
      connection->send(login->getData(), login->getDataSize(), false);
    }
  }
  connection->setSessionKey(m_auth.sessionKey, QV_LOBBY_CIPHER_3DES);
  if (!m_taskManager) {
    m_taskManager = NewObject<qvRemoteTaskManager>(connection, m_encrypt);
  }
  QV_LOG_INFO(kChannel, "Connected to MatchMaking Service.");
}

void qvLobbyService::onDisconnect(qvReference<qvLobbyConnection> connection) {
  connection.release();
  QV_LOG_INFO(kChannel, "Disconnected from MatchMaking Service.");
}

void qvLobbyService::disconnect() {
  if (m_connection) {
    QV_LOG_INFO(kChannel, "qvLobbyService::disconnect cleaning up non null lobby connection");
    m_connection->disconnect();
  }
  cleanUp();
}

int32_t qvLobbyService::getStatus() const {
  if (!m_connection) {
    return 0;
  }
  int32_t status = m_connection->getStatus();
  if (status == QV_LOBBY_CONNECTED && !m_fullyConnected) {
    return QV_LOBBY_CONNECTING;
  }
  return status;
}

bool qvLobbyService::isConnected() const { return m_connection && m_connection->getStatus() == QV_LOBBY_CONNECTED; }

void qvLobbyService::pump() {
  if (!m_connection) {
    return;
  }
  // Bounded: a server that floods messages cannot hold the caller's frame forever.
  for (int i = 0; i < 4096 && m_connection; ++i) {
    uint8_t type = 0;
    qvReference<qvTaskByteBuffer> message;
    qvReference<qvLobbyConnection> connection = m_connection;
    if (!connection->getMessageToDispatch(&type, message)) {
      break;
    }
    dispatch(type, message);
  }
  if (m_taskManager) {
    m_taskManager->cleanUpAsyncState();
  }
}

void qvLobbyService::dispatch(uint8_t type, qvReference<qvTaskByteBuffer> message) {
  switch (type) {
    case QV_LOBBY_SERVICE_TASK_REPLY:
      QV_LOG_INFO(kChannel, "Received message of type: QV_LOBBY_SERVICE_TASK_REPLY");
      if (m_taskManager && message) {
        m_taskManager->handleLobbyTaskReply(message);
      } else {
        QV_LOG_WARN(kChannel, "Null message or no task manager.");
      }
      break;
    case QV_LOBBY_SERVICE_PUSH_MESSAGE:
      QV_LOG_INFO(kChannel, "Received message of type: QV_LOBBY_SERVICE_PUSH_MESSAGE");
      handlePushMessage(message);
      break;
    case QV_LSG_SERVICE_ERROR: {
      uint32_t error = 0;
      if (message && message->readUInt32(&error)) {
        QV_LOG_INFO(kChannel, "Received LSG error: %u", error);
      } else {
        QV_LOG_WARN(kChannel, "Received LSG error message, but cannot read out errorCode.");
      }
      break;
    }
    case QV_LSG_CONNECTION_ID: {
      uint64_t id = 0;
      if (!message || !message->readUInt64(&id)) {
        QV_LOG_WARN(kChannel, "Received LSG connection ID header, but couldn't read ID.");
      } else if (!m_taskManager) {
        QV_LOG_WARN(kChannel, "No task manager to assign connection ID to.");
      } else {
        QV_LOG_INFO(kChannel, "Received LSG connection ID:%llu", static_cast<unsigned long long>(id));
        m_taskManager->setConnectionID(id);
        m_fullyConnected = true;
      }
      break;
    }
    case QV_LSG_SERVICE_TASK_REPLY:
      QV_LOG_INFO(kChannel, "Received message of type: QV_LSG_SERVICE_TASK_REPLY");
      if (m_taskManager && message) {
        m_taskManager->handleTaskReply(message);
      } else {
        QV_LOG_WARN(kChannel, "Null message or no task manager.");
      }
      break;
    default:
      QV_LOG_WARN(kChannel, "Received unknown message type: %u.", type);
      break;
  }
}

bool qvLobbyService::readyForServices() const {
  if (getStatus() != QV_LOBBY_CONNECTED || !m_taskManager) {
    QV_LOG_WARN(kChannel, "Not connected.");
    return false;
  }
  return true;
}

#define QV_LOBBY_SERVICE_GETTER(Type, getter, field)   \
  Type* qvLobbyService::getter() {                     \
    if (!readyForServices()) {                         \
      return nullptr;                                  \
    }                                                  \
    if (!field) {                                      \
      field = NewObject<Type>(m_taskManager);          \
    }                                                  \
    return field;                                      \
  }

QV_LOBBY_SERVICE_GETTER(qvProfiles, getProfiles, m_profiles)
QV_LOBBY_SERVICE_GETTER(qvMatchMaking, getMatchMaking, m_matchMaking)
QV_LOBBY_SERVICE_GETTER(qvStats, getStats, m_stats)
QV_LOBBY_SERVICE_GETTER(qvEventLog, getEventLog, m_eventLog)
QV_LOBBY_SERVICE_GETTER(qvCounter, getCounter, m_counter)
QV_LOBBY_SERVICE_GETTER(qvGroup, getGroup, m_group)
QV_LOBBY_SERVICE_GETTER(qvTags, getTags, m_tags)
QV_LOBBY_SERVICE_GETTER(qvDML, getDML, m_dml)

// Owned here so it goes with the task manager it sends through; a reconnect gives a new one.
qvContentStreaming* qvLobbyService::getContentStreaming() {
  if (getStatus() != QV_LOBBY_CONNECTED || !m_taskManager) {
    QV_LOG_WARN(kChannel, "Not connected to LSG. The Content Streaming service is therefore inaccessible.");
    return nullptr;
  }
  if (!m_contentStreaming) {
    m_contentStreaming = NewObject<qvContentStreaming>(m_taskManager);
  }
  return m_contentStreaming;
}

qvTitleUtilities* qvLobbyService::getTitleUtilities() {
  if (!readyForServices()) {
    return nullptr;
  }
  if (!m_titleUtilities) {
    qvEventLog* eventLog = getEventLog();
    m_titleUtilities = NewObject<qvTitleUtilities>(m_taskManager, eventLog);
  }
  return m_titleUtilities;
}

qvStorage* qvLobbyService::getStorage(const char* contextName) {
  if (!m_fullyConnected || !m_taskManager) {
    QV_LOG_WARN(kChannel, "Not connected.");
    return nullptr;
  }
  qvString key(contextName ? contextName : "");
  qvStorage** found = m_storage.find(key);
  if (found) {
    return *found;
  }
  qvStorage* storage = NewObject<qvStorage>(m_taskManager, contextName ? contextName : "");
  if (storage && !m_storage.insert(key, storage)) {
    DeleteObject(storage);
  }
  return storage;
}

qvMail* qvLobbyService::getMail(const char* contextName) {
  if (!m_fullyConnected || !m_taskManager) {
    QV_LOG_WARN(kChannel, "Not connected.");
    return nullptr;
  }
  qvString key(contextName ? contextName : "");
  qvMail** found = m_mail.find(key);
  if (found) {
    return *found;
  }
  qvMail* mail = NewObject<qvMail>(m_taskManager, contextName ? contextName : "");
  if (mail && !m_mail.insert(key, mail)) {
    DeleteObject(mail);
  }
  return mail;
}
