#pragma once
// The library's client of the lobby server: connects a lobby connection with the caller's
// authentication record, sends the opening messages, dispatches every incoming message and
// hands out the feature services while fully connected (after the server sent the
// connection id).
#include <cstdint>

#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvContainers/qvString.h"
#include "online/qvLobby/qvAuthInfo.h"
#include "online/qvLobby/qvLobbyConnection.h"
#include "online/qvLobby/qvLobbyEventHandler.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvNet/qvInAddr.h"

class qvProfiles;
class qvMatchMaking;
class qvStats;
class qvTitleUtilities;
class qvEventLog;
class qvCounter;
class qvGroup;
class qvContentStreaming;
class qvTags;
class qvDML;
class qvStorage;
class qvMail;

enum qvLobbyMessageType : uint8_t {
  QV_LOBBY_SERVICE_TASK_REPLY = 1,
  QV_LOBBY_SERVICE_PUSH_MESSAGE = 2,
  QV_LSG_SERVICE_ERROR = 3,
  QV_LSG_CONNECTION_ID = 4,
  QV_LSG_SERVICE_TASK_REPLY = 5,
};

constexpr uint32_t QV_LOBBY_PREAMBLE_VERSION = 200;

class qvStringHashingClass {
 public:
  static uint32_t getHash(const qvString& key);
};

class qvLobbyService : public qvLobbyConnectionListener {
 public:
  qvLobbyService();
  ~qvLobbyService() override;
  qvLobbyService(const qvLobbyService&) = delete;
  qvLobbyService& operator=(const qvLobbyService&) = delete;

  void onConnect(qvReference<qvLobbyConnection> connection) override;
  void onDisconnect(qvReference<qvLobbyConnection> connection) override;

  void setEventHandler(qvLobbyEventHandler* handler) { m_eventHandler = handler; }
  bool connect(const qvAddr& server, const qvAuthInfo* auth, uint32_t maxSendSize, uint32_t maxReceiveSize,
               bool encrypt);
  bool connect(const qvAddr& server, const qvAuthInfo* auth, bool encrypt);
  void disconnect();
  // 0 idle, 1 connecting (also while the connection id has not come), 2 fully connected,
  // else the connection's own closed states.
  int32_t getStatus() const;
  bool isConnected() const;
  qvRemoteTaskManager* getTaskManager() const { return m_taskManager; }
  qvReference<qvLobbyConnection> getConnection() const { return m_connection; }
  void pump();
  void handlePushMessage(qvReference<qvByteBuffer> message);

  qvProfiles* getProfiles();
  qvMatchMaking* getMatchMaking();
  qvStats* getStats();
  qvTitleUtilities* getTitleUtilities();
  qvEventLog* getEventLog();
  qvCounter* getCounter();
  qvGroup* getGroup();
  qvContentStreaming* getContentStreaming();
  qvTags* getTags();
  qvDML* getDML();
  qvStorage* getStorage(const char* contextName);
  qvMail* getMail(const char* contextName);

 private:
  void cleanUp();
  void dispatch(uint8_t type, qvReference<qvTaskByteBuffer> message);
  bool readyForServices() const;

  qvRemoteTaskManager* m_taskManager;
  qvProfiles* m_profiles;
  qvMatchMaking* m_matchMaking;
  qvStats* m_stats;
  qvTitleUtilities* m_titleUtilities;
  qvEventLog* m_eventLog;
  qvCounter* m_counter;
  qvGroup* m_group;
  qvContentStreaming* m_contentStreaming;
  qvTags* m_tags;
  qvDML* m_dml;
  qvHashMap<qvString, qvStorage*, qvStringHashingClass> m_storage;
  qvHashMap<qvString, qvMail*, qvStringHashingClass> m_mail;
  qvLobbyEventHandler* m_eventHandler;
  qvReference<qvLobbyConnection> m_connection;
  bool m_fullyConnected;
  qvAuthInfo m_auth;
  bool m_encrypt;
};
