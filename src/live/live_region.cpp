// The region lookup through the DML service.
#include "live/live_region.h"

#include "core/dvar.h"
#include "core/print.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live_connect.h"
#include "live/live_error_names.h"
#include "live/live_lobby.h"
#include "live/vl_net.h"
#include "online/qvLobby/qvDML/qvDML.h"
#include "online/qvLobby/qvDML/qvDMLInfo.h"

namespace {

// Drives one lookup at a time through a state machine that Live_RegionLookupStep advances,
// handling one state per call. Live_ResetRegionLookup has to arm it; before that a step changes no
// state. A failed start or poll passes through LIVE_REGION_FAILED, which lengthens the wait and
// arms the next try. Live_IsRegionLookupPending measures its timeout across all the tries, not per
// try.
constexpr int32_t kMaxRetryIntervalMs = 60000;
constexpr int32_t kInitialRetryIntervalMs = 50;
constexpr int32_t kRegionTaskKind = 0;

int32_t s_state = LIVE_REGION_NOT_STARTED;
TaskSlot s_slot;
// getUserData is given this address, so the record sits at file scope and outlasts the call that
// starts the task.
qvDMLInfo s_userData;
int32_t s_retryInterval = kInitialRetryIntervalMs;
int32_t s_nextAttemptTime = 0;
int32_t s_startTime = 0;
const Dvar* s_timeout = nullptr;

void ReleaseSlot() {
  s_slot.task.release();
  s_slot.kind = 0;
  s_slot.active = 0;
  s_slot.parameter = 0;
  s_slot.userData = nullptr;
}

bool Connected() { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }

bool AttemptAllowed() {
  // The interval limits the tries as well as spacing them: doubled from 50 it is 51200 after ten
  // failures and 102400 after the eleventh, above 60000, so no further try starts.
  return Connected() && Sys_Milliseconds() - s_nextAttemptTime >= 0 && s_retryInterval <= kMaxRetryIntervalMs;
}

void vlRegionHandleTaskError(int32_t errorCode) {
  char name[64];
  Live_GetLobbyErrorName(errorCode, name, sizeof(name));
  Com_PrintToChannel(VL_LOG_CHANNEL, "%s()\n", "vlRegionHandleTaskError");
  Com_PrintToChannel(VL_LOG_CHANNEL, "\t VL region info task type %d errorCode %i - '%s'\n", s_slot.kind, errorCode, name);
  ReleaseSlot();
}

bool Live_StartRegionLookup(int32_t controller) {
  if (!AttemptAllowed()) return false;
  qvDML* dml = Live_GetDMLService(controller);
  if (!dml) return false;
  s_slot.parameter = static_cast<uint8_t>(controller);
  s_slot.kind = kRegionTaskKind;
  s_slot.active = 1;
  qvReference<qvRemoteTask> task;
  dml->getUserData(task, &s_userData);
  // The slot is already marked active here; the caller turns false into LIVE_REGION_FAILED, and
  // that state empties the slot.
  if (task.isNull()) return false;
  s_slot.task = task;
  return true;
}

// Returns 0 while the task runs, 1 when it finished without an error and 2 for a failure, which
// includes a lost connection or a missing task.
int32_t Live_PollRegionLookup() {
  if (!Connected()) return 2;
  if (s_slot.task.isValid() && Live_GetDMLService(s_slot.parameter)) {
    int32_t status = s_slot.task->getStatus();
    int32_t error = s_slot.task->getErrorCode();
    // The library finishes a task that the back end refused as failed (3) with the code.
    if ((status == 2 || status == 3) && error != 0) vlRegionHandleTaskError(error);
    if (status == 1) return 0;
    return status == 2 && error == 0 ? 1 : 2;
  }
  Com_PrintToChannel(VL_LOG_CHANNEL, "Failed to report IP\n");
  vlRegionHandleTaskError(4);
  return 2;
}

}  // namespace

void Live_RegisterRegionDvars() {
  s_timeout = Dvar_DefineInt("vl_region_lookup_timeout", 30000, 0, 120000, 0,
                             "Timeout (in MS) after which we will accept not having found a region code and use the default");
}

void Live_ResetRegionLookup() {
  s_state = LIVE_REGION_WAITING;
  ReleaseSlot();
  s_startTime = 0;
}

void Live_RegionLookupStep(int32_t controller) {
  int32_t now = Sys_Milliseconds();
  if (s_startTime == 0) s_startTime = now;
  switch (s_state) {
    case LIVE_REGION_WAITING:
      if (AttemptAllowed()) s_state = Live_StartRegionLookup(controller) ? LIVE_REGION_RUNNING : LIVE_REGION_FAILED;
      break;
    case LIVE_REGION_RUNNING: {
      int32_t result = Live_PollRegionLookup();
      if (result == 1) s_state = LIVE_REGION_DONE;
      if (result == 2) s_state = LIVE_REGION_FAILED;
      break;
    }
    case LIVE_REGION_FAILED:
      // Doubled before use, so the first retry waits 100 ms rather than 50.
      s_retryInterval *= 2;
      s_nextAttemptTime = now + (s_retryInterval < kMaxRetryIntervalMs ? s_retryInterval : kMaxRetryIntervalMs);
      s_state = LIVE_REGION_WAITING;
      ReleaseSlot();
      break;
    case LIVE_REGION_DONE:
      ReleaseSlot();
      break;
    default:
      break;
  }
}

bool Live_IsRegionLookupPending() {
  if (s_state == LIVE_REGION_DONE) return false;
  int32_t timeout = s_timeout ? s_timeout->current.integer : 30000;
  if (timeout <= 0) return false;
  // A start time of 0 means no step has run yet, which counts as pending. With a start at 1000 and
  // a timeout of 30000, the lookup is pending up to 30999 and no longer at 31000.
  return s_startTime == 0 || Sys_Milliseconds() - s_startTime - timeout < 0;
}

int32_t Live_GetRegionLookupState() { return s_state; }

int32_t Live_GetRegionRetryInterval() { return s_retryInterval; }

void Live_ResetRegionForTest() {
  s_state = LIVE_REGION_NOT_STARTED;
  ReleaseSlot();
  s_retryInterval = kInitialRetryIntervalMs;
  s_nextAttemptTime = 0;
  s_startTime = 0;
}
