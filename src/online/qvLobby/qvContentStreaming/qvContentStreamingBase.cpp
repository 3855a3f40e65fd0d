#include "online/qvLobby/qvContentStreaming/qvContentStreamingBase.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvContentStreaming/qvContentStreamingBase"

namespace {
constexpr const char* kChannel = "lobby/contentStreamingBase";

const char* stateName(int32_t state) {
  static const char* const kNames[] = {"READY", "PRE_HTTP_OPERATION", "HTTP_OPERATION", "POST_HTTP_OPERATION",
                                       "DONE",  "FAILED"};
  return state >= 0 && state <= QV_CONTENT_FAILED ? kNames[state] : "UNKNOWN";
}

bool isFinal(int32_t state) { return state == QV_CONTENT_DONE || state == QV_CONTENT_FAILED; }
}  // namespace

qvContentStreamingBase::qvContentStreamingBase(qvRemoteTaskManager* taskManager)
    : m_operation(QV_CONTENT_NONE), m_state(QV_CONTENT_READY), m_uploadSource(nullptr), m_uploadData(nullptr),
      m_result(nullptr), m_metaData(nullptr), m_metaDataSize(0), m_locationIndex(0), m_hasChecksum(false),
      m_copyValue(0), m_copyFlag(false), m_downloadSink(nullptr), m_downloadInfo(nullptr), m_downloadBuffer(nullptr),
      m_downloadBufferSize(0), m_rangeStart(0), m_rangeEnd(0), m_confirmUpload(false), m_hostRewrites(nullptr),
      m_numHostRewrites(0), m_rewriteHosts(false), m_stopThreadOnCompletion(true), m_taskManager(taskManager) {
  std::memset(m_checksum, 0, sizeof(m_checksum));
  std::memset(m_uploadTag, 0, sizeof(m_uploadTag));
  for (uint32_t i = 0; i < QV_CONTENT_MAX_LOCATIONS; ++i) m_copyLocations[i].source = &m_uploadLocations[i];
}

qvContentStreamingBase::~qvContentStreamingBase() {
  m_http.abortTransfer();
  m_http.stopThread();
}

bool qvContentStreamingBase::beginOperation(int32_t operation, qvReference<qvRemoteTask>& userTask,
                                            qvReference<qvRemoteTask> preTask) {
  userTask.release();
  if (m_state != QV_CONTENT_READY && !isFinal(m_state)) return false;
  if (!preTask) return false;
  qvReference<qvRemoteTask> user(new qvRemoteTask());
  if (!user) return false;
  user->setStatus(QV_PENDING);
  m_operation = operation;
  m_locationIndex = 0;
  m_userTask = user;
  m_internalTask = preTask;
  userTask = user;
  setState(QV_CONTENT_PRE_HTTP_OPERATION, QV_NO_ERROR);
  return true;
}

uint32_t qvContentStreamingBase::numLocations() const {
  uint32_t n = m_internalTask ? m_internalTask->getNumResults() : 0;
  return n < QV_CONTENT_MAX_LOCATIONS ? n : QV_CONTENT_MAX_LOCATIONS;
}

void qvContentStreamingBase::pump() {
  if (m_operation != QV_CONTENT_NONE && m_userTask && m_userTask->getStatus() == QV_CANCELLED)
    abortHTTPOperation(false);
  switch (m_state) {
    case QV_CONTENT_PRE_HTTP_OPERATION: {
      qvRemoteTaskStatus status = m_internalTask ? m_internalTask->getStatus() : QV_FAILED;
      if (status == QV_DONE)
        handlePreHTTPComplete();
      else if (status != QV_PENDING)
        setState(QV_CONTENT_FAILED, QV_NO_ERROR);
      break;
    }
    case QV_CONTENT_HTTP_OPERATION: {
      int32_t status = m_http.getStatus();
      if (status == QV_HTTP_STATUS_DONE)
        handleHTTPComplete();
      else if (status == QV_HTTP_STATUS_FAILED || status == 4 || status == QV_HTTP_STATUS_NOT_STARTED)
        handleHTTPFailed();
      break;
    }
    case QV_CONTENT_POST_HTTP_OPERATION: {
      qvRemoteTaskStatus status = m_internalTask ? m_internalTask->getStatus() : QV_FAILED;
      if (status != QV_PENDING) setState(status == QV_DONE ? QV_CONTENT_DONE : QV_CONTENT_FAILED, QV_NO_ERROR);
      break;
    }
    default:
      break;
  }
  if (isFinal(m_state)) m_operation = QV_CONTENT_NONE;
}

void qvContentStreamingBase::handlePreHTTPComplete() {
  if (m_rewriteHosts) {
    if (m_downloadInfo != nullptr) rewriteHost(m_downloadInfo->url, sizeof(m_downloadInfo->url));
    if (m_locationIndex < QV_CONTENT_MAX_LOCATIONS)
      rewriteHost(m_uploadLocations[m_locationIndex].url, sizeof(m_uploadLocations[0].url));
  }
  uint64_t transactionID = m_internalTask->getTransactionID();
  qvStreamUploadLocation& location = m_uploadLocations[m_locationIndex < QV_CONTENT_MAX_LOCATIONS ? m_locationIndex : 0];
  int32_t status = QV_HTTP_STATUS_NOT_STARTED;
  switch (m_operation) {
    case QV_CONTENT_UPLOAD:
      // Without a location the file went nowhere: that is a failure, not a finished upload.
      if (numLocations() == 0) {
        QV_LOG_ERROR(kChannel, "HTTP PUT failed: no upload location");
        setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
        return;
      }
      QV_LOG_INFO(kChannel, "HTTP PUT %s", location.url);
      m_fileInfo.fileID = location.fileID;
      if (m_uploadSource != nullptr)
        status = m_http.startPut(location.url, nullptr, m_uploadSource, m_fileInfo.fileSize, transactionID, nullptr);
      else
        status = m_http.startPut(location.url, m_uploadData, nullptr, m_fileInfo.fileSize, transactionID,
                                 m_hasChecksum ? m_checksum : nullptr);
      break;
    case QV_CONTENT_COPY: {
      qvStreamCopyLocation& copy = m_copyLocations[m_locationIndex < QV_CONTENT_MAX_LOCATIONS ? m_locationIndex : 0];
      QV_LOG_INFO(kChannel, "HTTP COPY from %s", copy.source->url);
      QV_LOG_INFO(kChannel, "HTTP COPY to %s", copy.destinationURL);
      status = m_http.startCopy(copy.source->url, copy.destinationURL, transactionID);
      break;
    }
    case QV_CONTENT_DOWNLOAD:
      if (m_downloadInfo == nullptr) break;
      QV_LOG_INFO(kChannel, "HTTP GET %s", m_downloadInfo->url);
      status = m_http.startGet(m_downloadInfo->url, m_downloadSink != nullptr ? nullptr : m_downloadBuffer,
                               m_downloadBufferSize, m_downloadSink, transactionID, m_rangeStart, m_rangeEnd);
      break;
    case QV_CONTENT_DELETE:
      QV_LOG_INFO(kChannel, "HTTP DELETE %s", location.url);
      status = m_http.startDelete(location.url, transactionID);
      break;
    default:
      break;
  }
  if (status == QV_HTTP_STATUS_IN_PROGRESS || status == QV_HTTP_STATUS_DONE)
    setState(QV_CONTENT_HTTP_OPERATION, QV_NO_ERROR);
  else
    setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_FAILED_TO_START_HTTP);
}

void qvContentStreamingBase::handleHTTPComplete() {
  float rate = m_http.getTransferRate();
  switch (m_operation) {
    case QV_CONTENT_UPLOAD:
      QV_LOG_INFO(kChannel, "Uploaded: \"%s\" @ %.2f KB/sec", m_fileInfo.fileName, static_cast<double>(rate / 1024.0f));
      m_internalTask = _postUpload();
      setState(m_internalTask ? QV_CONTENT_POST_HTTP_OPERATION : QV_CONTENT_FAILED, QV_NO_ERROR);
      break;
    case QV_CONTENT_COPY:
      ++m_locationIndex;
      if (m_locationIndex >= numLocations() || m_locationIndex >= QV_CONTENT_MAX_LOCATIONS) {
        m_internalTask = startCopyConfirmTask();
        setState(m_internalTask ? QV_CONTENT_POST_HTTP_OPERATION : QV_CONTENT_FAILED, QV_NO_ERROR);
      } else {
        setState(QV_CONTENT_PRE_HTTP_OPERATION, QV_NO_ERROR);
      }
      break;
    case QV_CONTENT_DOWNLOAD:
      QV_LOG_INFO(kChannel, "Transfered: %d KB @ %0.2f KB/sec", static_cast<int>(m_http.getBytesTransferred() / 1024),
                  static_cast<double>(rate / 1024.0f));
      setState(QV_CONTENT_DONE, QV_NO_ERROR);
      if (m_userTask) m_userTask->setNumResults(1);
      break;
    case QV_CONTENT_DELETE:
      ++m_locationIndex;
      setState(m_locationIndex < numLocations() ? QV_CONTENT_PRE_HTTP_OPERATION : QV_CONTENT_DONE, QV_NO_ERROR);
      break;
    default:
      break;
  }
}

void qvContentStreamingBase::handleHTTPFailed() {
  const char* url = m_uploadLocations[m_locationIndex < QV_CONTENT_MAX_LOCATIONS ? m_locationIndex : 0].url;
  switch (m_operation) {
    case QV_CONTENT_UPLOAD:
    case QV_CONTENT_DELETE: {
      bool put = m_operation == QV_CONTENT_UPLOAD;
      if (put)
        QV_LOG_ERROR(kChannel, "HTTP PUT failed for site %s", url);
      else
        QV_LOG_ERROR(kChannel, "HTTP DELETE failed for site %s", url);
      ++m_locationIndex;
      if (m_locationIndex < numLocations()) {
        setState(QV_CONTENT_PRE_HTTP_OPERATION, QV_NO_ERROR);
      } else {
        if (put)
          QV_LOG_ERROR(kChannel, "HTTP PUT failed");
        else
          QV_LOG_ERROR(kChannel, "HTTP DELETE failed");
        setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
      }
      break;
    }
    case QV_CONTENT_DOWNLOAD:
      QV_LOG_ERROR(kChannel, "HTTP GET failed %s", m_downloadInfo != nullptr ? m_downloadInfo->url : "");
      setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
      if (m_userTask) m_userTask->setNumResults(0);
      break;
    case QV_CONTENT_COPY:
      QV_LOG_ERROR(kChannel, "HTTP COPY failed for site %s",
                   m_copyLocations[m_locationIndex < QV_CONTENT_MAX_LOCATIONS ? m_locationIndex : 0].source->url);
      setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
      if (m_userTask) m_userTask->setNumResults(0);
      break;
    default:
      setState(QV_CONTENT_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
      break;
  }
}

qvReference<qvRemoteTask> qvContentStreamingBase::_postUpload() {
  uint32_t moved = m_http.getBytesTransferred();
  if (m_fileInfo.fileSize != 0 && m_fileInfo.fileSize != moved && m_http.getStatus() == QV_HTTP_STATUS_DONE)
    QV_LOG_WARN("sim", "Upload completed with %d bytes sent. Expected %d", static_cast<int>(moved),
                static_cast<int>(m_fileInfo.fileSize));
  m_fileInfo.fileSize = moved;
  qvReference<qvRemoteTask> task = m_confirmUpload ? startUploadConfirmTask() : startPostUploadTask();
  m_confirmUpload = false;
  return task;
}

void qvContentStreamingBase::setState(int32_t state, qvLobbyErrorCode error) {
  int32_t old = m_state;
  if (state == QV_CONTENT_DONE && m_userTask) {
    m_userTask->setStatus(QV_DONE);
    m_userTask->setErrorCode(QV_NO_ERROR);
  } else if (state == QV_CONTENT_FAILED && m_userTask) {
    m_userTask->setStatus(QV_FAILED);
    if (error != QV_NO_ERROR)
      m_userTask->setErrorCode(error);
    else if ((old == QV_CONTENT_PRE_HTTP_OPERATION || old == QV_CONTENT_POST_HTTP_OPERATION) && m_internalTask)
      m_userTask->setErrorCode(m_internalTask->getErrorCode());
  }
  if (m_stopThreadOnCompletion && isFinal(state) && !isFinal(old)) m_http.stopThread();
  QV_LOG_INFO(kChannel, "state %s -> %s", stateName(old), stateName(state));
  m_state = state;
}

void qvContentStreamingBase::abortHTTPOperation(bool stopThread) {
  if (m_userTask) {
    if (m_state == QV_CONTENT_HTTP_OPERATION && !m_http.isAborting()) {
      QV_LOG_WARN(kChannel, "Aborting HTTP operation");
      m_http.abortTransfer();
    }
    m_userTask->cancel();
    if (m_internalTask) m_internalTask->cancel();
  }
  if (stopThread) m_http.stopThread();
}

float qvContentStreamingBase::getTransferProgress(uint32_t* bytes, float* rate) {
  float r = m_http.getTransferRate();
  if (bytes != nullptr) *bytes = m_http.getBytesTransferred();
  if (rate != nullptr) *rate = r;
  return r;
}

uint32_t qvContentStreamingBase::getHTTPResponseCode() const {
  return m_http.getStatus() == QV_HTTP_STATUS_IN_PROGRESS ? 0 : m_http.getResponseCode();
}

void qvContentStreamingBase::setKeepHTTPThreadAlive(bool keep) {
  m_stopThreadOnCompletion = !keep;
  if (!keep && isFinal(m_state)) m_http.stopThread();
}

void qvContentStreamingBase::rewriteHost(char* url, uint32_t size) const {
  if (!m_rewriteHosts || m_hostRewrites == nullptr || url == nullptr) return;
  const char* slash = std::strchr(url, '/');
  if (slash == nullptr) return;
  size_t prefix = static_cast<size_t>(slash - url);
  for (uint32_t i = 0; i + 1 < m_numHostRewrites; ++i) {
    const char* from = m_hostRewrites[i].url;
    if (std::strlen(from) == prefix && std::strncmp(from, url, prefix) == 0) {
      const char* to = m_hostRewrites[i + 1].url;
      size_t total = std::strlen(to) + std::strlen(slash) + 1;
      if (total > size || total > QV_MAX_SERVER_HOST_SIZE) return;
      char rewritten[QV_MAX_SERVER_HOST_SIZE];
      std::memcpy(rewritten, to, std::strlen(to));
      std::memcpy(rewritten + std::strlen(to), slash, std::strlen(slash) + 1);
      std::memcpy(url, rewritten, total);
      return;
    }
  }
}
