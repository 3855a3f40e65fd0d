#pragma once
// The connection base class the connection store holds: one peer's address handle, its
// common address, a status and the listeners told about connects and disconnects.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvMessage.h"
#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvReference.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvSocket/qvAddrHandle.h"

enum qvConnectionStatus : int32_t {
  QV_CONNECTION_NEW = 0,
  QV_CONNECTING = 1,
  QV_CONNECTED = 2,
  QV_DISCONNECTING = 3,
  QV_DISCONNECTED = 4,
};

class qvConnection;

class qvConnectionListener {
 public:
  virtual ~qvConnectionListener() {}
  virtual void onConnect(const qvReference<qvConnection>& connection) = 0;
  virtual void onConnectFailed(const qvReference<qvConnection>& connection) = 0;
  virtual void onDisconnect(const qvReference<qvConnection>& connection) = 0;
  virtual void onReconnect(const qvReference<qvConnection>& connection) = 0;
};

class qvConnection : public qvRefCountedObject {
 public:
  qvConnection();
  ~qvConnection() override;

  virtual bool receive(const uint8_t* data, uint32_t length) = 0;
  virtual bool send(qvMessage* message, bool reliable) = 0;
  virtual bool getMessage(qvReference<qvMessage>* message) = 0;
  virtual int32_t getStatus() { return m_status; }
  virtual bool connect();
  virtual void disconnect();
  virtual void close();
  virtual uint32_t getDataToSend(uint8_t* buffer, uint32_t length) = 0;

  const qvReference<qvCommonAddr>& getCommonAddr() const { return m_commonAddr; }
  const qvReference<qvAddrHandle>& getAddrHandle() const { return m_addrHandle; }
  void setAddrHandle(const qvReference<qvAddrHandle>& handle) { m_addrHandle = handle; }

  // Status 1 -> onConnect, then 2; status 3 -> onDisconnect, then 4; otherwise nothing.
  void updateStatus();
  void notifyConnect(bool ok);
  void notifyDisconnect();
  void notifyReconnect();

  // Listeners are not owned; the library itself registers none.
  bool addListener(qvConnectionListener* listener);

 protected:
  qvReference<qvCommonAddr> m_commonAddr;
  qvReference<qvAddrHandle> m_addrHandle;
  qvArray<qvConnectionListener*> m_listeners;
  int32_t m_status;
};
