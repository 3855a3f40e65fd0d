#pragma once
// Moves content files between the program and the back end's HTTP servers: a lobby task
// before the transfer yields the locations, the transfer runs on the HTTP wrapper's
// worker, and a task after an upload or a copy confirms it. The caller polls one task.
#include <cstdint>

#include "online/qvCore/qvReference.h"
#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapper.h"
#include "online/qvLobby/qvLobbyErrorCode.h"
#include "online/qvLobby/qvRemoteTask.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"

constexpr qvLobbyErrorCode QV_CONTENTSTREAMING_HTTP_ERROR = static_cast<qvLobbyErrorCode>(2020);
constexpr qvLobbyErrorCode QV_CONTENTSTREAMING_FAILED_TO_START_HTTP = static_cast<qvLobbyErrorCode>(2021);

enum qvContentStreamingOperation : int32_t {
  QV_CONTENT_NONE = 0,
  QV_CONTENT_UPLOAD = 101,
  QV_CONTENT_DOWNLOAD = 102,
  QV_CONTENT_DELETE = 103,
  QV_CONTENT_COPY = 104,
};

enum qvContentStreamingState : int32_t {
  QV_CONTENT_READY = 0,
  QV_CONTENT_PRE_HTTP_OPERATION = 1,
  QV_CONTENT_HTTP_OPERATION = 2,
  QV_CONTENT_POST_HTTP_OPERATION = 3,
  QV_CONTENT_DONE = 4,
  QV_CONTENT_FAILED = 5,
};

constexpr uint32_t QV_CONTENT_MAX_LOCATIONS = 3;

class qvContentStreamingBase {
 public:
  explicit qvContentStreamingBase(qvRemoteTaskManager* taskManager);
  virtual ~qvContentStreamingBase();
  qvContentStreamingBase(const qvContentStreamingBase&) = delete;
  qvContentStreamingBase& operator=(const qvContentStreamingBase&) = delete;

  void pump();
  void abortHTTPOperation(bool stopThread);
  float getTransferProgress(uint32_t* bytes, float* rate);
  uint32_t getHTTPResponseCode() const;
  void setKeepHTTPThreadAlive(bool keep);
  void setCAFile(const char* path) { m_http.setCAFile(path); }

  int32_t getState() const { return m_state; }
  int32_t getOperation() const { return m_operation; }
  const qvStreamFileInfo& getFileInfo() const { return m_fileInfo; }
  const qvStreamUploadLocation& getUploadLocation(uint32_t i) const { return m_uploadLocations[i]; }
  qvHTTPWrapper& getHTTP() { return m_http; }
  bool hasHTTPThread() const { return m_http.hasThread(); }

 protected:
  virtual void handlePreHTTPComplete();
  virtual qvReference<qvRemoteTask> startPostUploadTask() = 0;
  virtual qvReference<qvRemoteTask> startUploadConfirmTask() = 0;
  virtual qvReference<qvRemoteTask> startCopyConfirmTask() { return qvReference<qvRemoteTask>(); }
  virtual uint8_t reserved() = 0;

  // Begins an operation: the user task returned to the caller and the pre-transfer task.
  bool beginOperation(int32_t operation, qvReference<qvRemoteTask>& userTask, qvReference<qvRemoteTask> preTask);
  void setState(int32_t state, qvLobbyErrorCode error);
  void handleHTTPComplete();
  void handleHTTPFailed();
  qvReference<qvRemoteTask> _postUpload();
  void rewriteHost(char* url, uint32_t size) const;
  // Locations the pre-transfer task produced, at most QV_CONTENT_MAX_LOCATIONS.
  uint32_t numLocations() const;

  int32_t m_operation;
  int32_t m_state;
  qvHTTPUploadStream* m_uploadSource;
  qvStreamFileInfo m_fileInfo;
  const void* m_uploadData;
  qvTaskResult* m_result;
  qvStreamUploadLocation m_uploadLocations[QV_CONTENT_MAX_LOCATIONS];
  const void* m_metaData;
  uint32_t m_metaDataSize;
  uint16_t m_locationIndex;
  bool m_hasChecksum;
  char m_checksum[33];
  char m_uploadTag[16];
  uint64_t m_copyValue;
  bool m_copyFlag;
  qvHTTPDownloadStream* m_downloadSink;
  qvStreamFileInfo* m_downloadInfo;
  void* m_downloadBuffer;
  uint32_t m_downloadBufferSize;
  uint32_t m_rangeStart;
  uint32_t m_rangeEnd;
  qvStreamCopyLocation m_copyLocations[QV_CONTENT_MAX_LOCATIONS];
  bool m_confirmUpload;
  qvStreamURLInfo m_urlInfo;
  qvReference<qvRemoteTask> m_userTask;
  qvReference<qvRemoteTask> m_internalTask;
  qvHTTPWrapper m_http;
  qvStreamUploadLocation* m_hostRewrites;
  uint32_t m_numHostRewrites;
  bool m_rewriteHosts;
  bool m_stopThreadOnCompletion;
  qvRemoteTaskManager* m_taskManager;
};
