#pragma once
// Storage (service 10) in one context: publisher files and users' files.
#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"

constexpr uint32_t QV_CONTEXT_NAME_SIZE = 16;

class qvStorage {
 public:
  qvStorage(qvRemoteTaskManager* manager, const char* contextName);
  virtual ~qvStorage() {}

  qvReference<qvRemoteTask>& listAllPublisherFiles(qvReference<qvRemoteTask>& task, uint32_t value,
                                                   qvStreamSlotRecord* results, uint16_t maxNumResults,
                                                   uint16_t offset, const char* fileName);
  qvReference<qvRemoteTask>& getPublisherFile(qvReference<qvRemoteTask>& task, const char* fileName,
                                              qvStreamBlobRecord* result);
  qvReference<qvRemoteTask>& removeFile(qvReference<qvRemoteTask>& task, const char* fileName, const qvNamedID& owner);
  qvReference<qvRemoteTask>& getFile(qvReference<qvRemoteTask>& task, const char* fileName,
                                     qvStreamBlobRecord* result, const qvNamedID& owner);
  qvReference<qvRemoteTask>& listFilesByOwner(qvReference<qvRemoteTask>& task, const qvNamedID& owner, uint32_t value,
                                              qvStreamFileRecord* results, uint16_t maxNumResults, uint16_t offset,
                                              const char* fileName);
  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_taskManager;
  char m_contextName[QV_CONTEXT_NAME_SIZE];
};
