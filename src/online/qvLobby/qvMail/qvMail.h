#pragma once
// Mail (service 29) in one context.
#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

constexpr uint32_t QV_MAIL_MAX_DATA = 1024;

class qvMail {
 public:
  qvMail(qvRemoteTaskManager* manager, const char* contextName);
  virtual ~qvMail() {}
  // Data beyond 1024 bytes is cut; the task id is 7 with a sender, else 6.
  qvReference<qvRemoteTask>& sendMail(qvReference<qvRemoteTask>& task, const void* data, uint32_t length,
                                      uint16_t value, const qvNamedID* recipients, uint32_t numRecipients,
                                      const qvNamedID* sender);
  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_taskManager;
  char m_contextName[16];
};
