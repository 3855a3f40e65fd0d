// The message of the day: the fetch with its doubling back-off and the completion that
// publishes the text.
#include "live/live_motd.h"

#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_lobby.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "ui/ui_language_name.h"

namespace {

constexpr int32_t kNoSuchFile = 1000;

bool s_fetched = false;
uint32_t s_attempts = 0;
int32_t s_lastAttempt = 0;
StorageFileRequest s_request;
// One byte more than a text may fill, for its terminator.
uint8_t s_text[LIVE_MOTD_CAPACITY + 1];

}  // namespace

bool Live_IsMotdFetched() { return s_fetched; }

uint32_t Live_GetMotdAttempts() { return s_attempts; }

void Live_FetchMotd(int32_t controller) {
  TaskSet* set = LiveStorage_GetTaskSet();
  if (!Live_IsOnline() || s_fetched || TaskManager_IsTaskActive(set, LIVE_STORAGE_TASK_MOTD)) return;
  if (!Live_IsOnlineAndNetworkStarted() || Live_GetConnectState() != LIVE_CONNECT_CONNECTED) return;
  int32_t now = Sys_Milliseconds();
  if (s_attempts > 0) {
    int32_t elapsed = now - s_lastAttempt;
    if (elapsed < 0 || !Live_IsRetryDue(static_cast<uint32_t>(elapsed) / 1000, s_attempts, 60)) return;
  }
  ++s_attempts;
  s_lastAttempt = now;
  TaskSlot* slot = TaskManager_StartTask(set, static_cast<uint8_t>(controller), LIVE_STORAGE_TASK_MOTD);
  if (!slot) return;
  s_request = StorageFileRequest{};
  std::snprintf(s_request.fileName, sizeof(s_request.fileName), "motd-%s.txt", Loc_GetLanguageName());
  std::memset(s_text, 0, sizeof(s_text));
  s_request.buffer = s_text;
  s_request.bufferSize = LIVE_MOTD_CAPACITY;
  slot->userData = &s_request;
  Live_StartGetPublisherFile(slot, &s_request);
}

bool Live_PublishMotd(uint8_t* text, uint32_t length) {
  if (length > LIVE_MOTD_CAPACITY) return false;
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  text[length] = 0;
  const char* published = reinterpret_cast<const char*>(text);
  const Dvar* motd = Dvar_DefineString("motd", "", 0, "Message of the day");
  if (std::strcmp(motd->current.string, published) != 0) Dvar_SetFromString(motd, published);
  return true;
}

int32_t Live_CompleteMotdFetch(int32_t index) {
  TaskSlot* slot = &LiveStorage_GetTaskSet()->slots[index];
  int32_t controller = slot->parameter;
  int32_t result = LIVE_TASK_FAILED;
  if (Live_GetConnectState() == LIVE_CONNECT_CONNECTED) {
    if (Live_PeekLobbyService() && Live_GetLobbyServiceStatus(controller) != 2) return LIVE_TASK_PENDING;
    result = Live_PollStorageGetFile(slot, &s_request);
  }
  // A dropped lobby fails the attempt (it is retried once online) rather than keeping it.
  if (result == LIVE_TASK_PENDING) return result;
  if (result == LIVE_TASK_DONE) {
    if (Live_PublishMotd(s_text, s_request.transferred)) {
      s_fetched = true;
    } else {
      result = LIVE_TASK_FAILED;  // longer than the buffer
    }
  } else if (s_request.errorCode == kNoSuchFile) {
    s_fetched = true;
  }
  if (slot->active) TaskManager_ClearTask(slot);
  if (result == LIVE_TASK_FAILED && !s_fetched) Com_PrintToChannel(32793, "Unable to retrieve MOTD\n");
  return result;
}

void Live_ResetMotdForTest() {
  s_fetched = false;
  s_attempts = 0;
  s_lastAttempt = 0;
}

void Live_AgeMotdAttemptForTest(int32_t ms) { s_lastAttempt -= ms; }
