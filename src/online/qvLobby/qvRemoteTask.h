#pragma once
// A pending request to the lobby server, held through qvReference.
//
// Only what the game's task sets use so far; the lobby services fill in the rest of the task
// (stopwatch, reply buffer, results, transaction id, error code).
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"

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
  qvRemoteTask() : m_status(QV_EMPTY) {}
  virtual ~qvRemoteTask() {}
  virtual qvRemoteTaskStatus getStatus() { return m_status; }
  // Marks the task cancelled: its reply is then ignored.
  void cancel();

 protected:
  qvRemoteTaskStatus m_status;
};
