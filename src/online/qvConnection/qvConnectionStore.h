#pragma once
// The connections of one network layer, one per peer address handle: feeds them the
// datagrams the socket router receives, sends what they produce, creates a connection
// when an unknown peer completes the handshake, removes dead ones and runs the orderly
// shutdown of all of them.
#include <cstdint>

#include "online/qvConnection/qvConnection.h"
#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvAddrHandle.h"

class qvSocketRouter;
class qvAddressMap;

struct qvConnectionStoreConfig {
  int32_t m_receiveLimit = 100;
  float m_shutdownTimeout = 5.0f;
  int32_t m_flushLimit = 5;
};

class qvConnectionStoreListener {
 public:
  virtual ~qvConnectionStoreListener() {}
  // True when the listener consumed the message.
  virtual bool handleMessage(qvMessage* message, qvConnection* connection) = 0;
};

enum qvConnectionStoreState : int32_t {
  QV_CS_UNINITIALISED = 0,
  QV_CS_RUNNING = 1,
  QV_CS_SHUTTING_DOWN = 2,
};

class qvConnectionStore {
 public:
  qvConnectionStore();
  ~qvConnectionStore();
  qvConnectionStore(const qvConnectionStore&) = delete;
  qvConnectionStore& operator=(const qvConnectionStore&) = delete;

  bool init(qvSocketRouter* router, const qvConnectionStoreConfig& config);
  bool receiveAll();
  void dispatchMessages();
  bool flushAll();
  uint32_t flush(qvConnection* connection);
  // Kind 0 starts the orderly shutdown, kind 1 is the final stop.
  bool startShutdown(int32_t kind);

  int32_t getState() const { return m_state; }
  uint32_t getNumConnections() const;
  // Listeners are not owned; the library itself registers none.
  bool addListener(qvConnectionStoreListener* listener);

 private:
  qvSocketRouter* m_router;
  qvHashMap<qvAddrHandleRefWrapper, qvReference<qvConnection>, qvAddrHandleRefWrapperHashingClass> m_connections;
  int32_t m_state;
  qvArray<qvConnectionStoreListener*> m_listeners;
  qvStopwatch m_shutdownStopwatch;
  qvAddressMap* m_addressMap;
  qvConnectionStoreConfig m_config;
};
