#pragma once
// A request to the lobby server, held through qvReference: its status, error code, time-out
// and the caller's records that the reply's results are read into.
#include <cstdint>

#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvRefCountedObject.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvLobbyErrorCode.h"

class qvTaskResult;

enum qvRemoteTaskStatus : int32_t {
  QV_EMPTY = 0,
  QV_PENDING = 1,
  QV_DONE = 2,
  QV_FAILED = 3,
  QV_TIMEDOUT = 4,
  QV_CANCELLED = 5,
  QV_MAX_STATUS = 6,
};

class qvRemoteTask : public qvRefCountedObject {
 public:
  qvRemoteTask();
  ~qvRemoteTask() override;
  qvRemoteTask(const qvRemoteTask&) = delete;
  qvRemoteTask& operator=(const qvRemoteTask&) = delete;

  // The status after the time-out check: a pending task past its time-out becomes timed out.
  virtual qvRemoteTaskStatus getStatus();
  virtual void handleAsyncTaskReply(qvReference<qvByteBuffer> message);
  virtual void start(float timeout);
  virtual bool deserializeTaskReply(qvReference<qvByteBuffer> message);

  void handleTaskReply(qvReference<qvByteBuffer> message);
  void setRawReply(qvReference<qvByteBuffer> message, uint64_t transactionID);

  qvLobbyErrorCode getErrorCode() const { return m_errorCode; }
  uint32_t getNumResults() const { return m_numResults; }
  qvTaskResult* getResults() const { return m_results; }
  uint32_t getTotalNumResults() const { return m_totalNumResults; }
  uint64_t getTransactionID() const { return m_transactionID; }
  float getTimeout() const { return m_timeout; }
  qvReference<qvByteBuffer> getReplyBuffer() const { return m_replyBuffer; }

  void setTaskResult(qvTaskResult* results, uint32_t capacity);
  void setTimeout(float seconds) { m_timeout = seconds; }
  // Marks the task cancelled: its reply is then consumed without effect.
  void cancel();
  void setStatus(qvRemoteTaskStatus status) { m_status = status; }
  void setErrorCode(qvLobbyErrorCode code) { m_errorCode = code; }
  void setNumResults(uint32_t n) { m_numResults = n; }

 protected:
  qvStopwatch m_stopwatch;
  float m_timeout;
  qvRemoteTaskStatus m_status;
  qvReference<qvByteBuffer> m_replyBuffer;
  qvTaskResult* m_results;
  uint32_t m_numResults;
  uint32_t m_capacity;
  uint32_t m_totalNumResults;
  uint64_t m_transactionID;
  qvLobbyErrorCode m_errorCode;
};
