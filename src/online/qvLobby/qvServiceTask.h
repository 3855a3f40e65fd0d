#pragma once
// The steps every feature service's operation shares: a type-checked message sized for its
// parameters with the task header written, and the start through the task manager with
// its result records attached on success.
#include <cstdint>

#include "online/qvCore/qvReference.h"
#include "online/qvLobby/qvRemoteTask.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvLobby/qvTaskByteBuffer.h"
#include "online/qvLobby/qvTaskResult.h"

// Room for the frame, the header and the end tag on top of the parameters' typed sizes.
constexpr uint32_t QV_TASK_MESSAGE_BASE_SIZE = 72;

// Typed sizes of parameters in a message.
constexpr uint32_t QV_TYPED_SIZE_UINT8 = 2;
constexpr uint32_t QV_TYPED_SIZE_UINT16 = 3;
constexpr uint32_t QV_TYPED_SIZE_UINT32 = 5;
constexpr uint32_t QV_TYPED_SIZE_UINT64 = 9;
inline uint32_t qvTypedBlobSize(uint32_t length) { return length + 6; }

// A message of base + parameterSize bytes with the header written; null on failure.
qvReference<qvTaskByteBuffer> qvBeginServiceTask(uint32_t parameterSize, uint8_t serviceID, uint8_t taskID);

struct qvServiceLog {
  const char* channel;
  const char* file;
};

// Starts the message; on success attaches results (when given). logFailure: a failed start
// is logged as "Failed to start task: Error %i".
qvReference<qvRemoteTask>& qvFinishServiceTask(qvRemoteTaskManager* manager, qvReference<qvRemoteTask>& task,
                                               qvReference<qvTaskByteBuffer>& message, qvTaskResult* results,
                                               uint32_t numResults, const qvServiceLog& log, bool logFailure = true);

// The warning of a parameter that could not be written; clears the task.
qvReference<qvRemoteTask>& qvFailServiceParams(qvReference<qvRemoteTask>& task, const qvServiceLog& log);
