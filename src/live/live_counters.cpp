// Global counters: the "LiveCounter_Init" task set, the local batch and the downloaded totals.
#include "live/live_counters.h"

#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/string_table.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "live/live_connect.h"
#include "live/live_error_names.h"
#include "live/live_lobby.h"
#include "live/live_string_tables.h"
#include "live/live_task_helpers.h"
#include "online/qvLobby/qvCounter/qvCounter.h"
#include "online/qvLobby/qvLobbyRecords.h"

namespace {

constexpr int32_t kTaskUpload = 0;
constexpr int32_t kTaskDownload = 1;
constexpr const char* kTableName = "mp/globalcounters.csv";

TaskSet s_tasks;
bool s_tasksConstructed = false;
qvCounterValue s_pending[LIVE_COUNTER_MAX_ENTRIES];
qvCounterValue s_upload[LIVE_COUNTER_MAX_ENTRIES];
qvCounterValue s_totals[LIVE_COUNTER_MAX_ENTRIES];
int32_t s_entryCount = 0;  // entries filled from the table, in row order
bool s_loaded = false;
bool s_loadAttempted = false;
bool s_uploadScheduled = false;
int32_t s_uploadDue = 0;
bool s_downloadRequested = false;
int32_t s_nextDownload = 0;
uint32_t s_uploadCount = 0;
const Dvar* s_uploadInterval = nullptr;
const Dvar* s_downloadInterval = nullptr;
CmdRecord s_incrementRecord;

int32_t IntervalMs(const Dvar* dvar) {
  int64_t ms = static_cast<int64_t>(dvar ? dvar->current.integer : 15) * 60000;
  return ms > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int32_t>(ms);
}

// Parses a decimal cell; false for an empty cell or trailing text.
bool ParseDecimal(const char* text, int64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end) return false;
  *out = v;
  return true;
}

void LoadTable() {
  s_loadAttempted = true;
  const StringTable* table = Live_FindStringTable(kTableName);
  if (!table) return;
  int32_t rows = StringTable_GetRowCount(table);
  if (rows <= 0 || rows >= LIVE_COUNTER_MAX_ENTRIES + 1) {
    Com_PrintToChannel(32793, "Global counters disabled: %s has %d rows\n", kTableName, rows);
    return;
  }
  s_entryCount = 0;
  for (int32_t row = 0; row < rows; ++row) {
    int64_t id = 0;
    if (!ParseDecimal(StringTable_GetCell(table, row, 0), &id) || id <= 0 || id > 0x7FFFFFFF) continue;
    uint32_t counter = static_cast<uint32_t>(id);
    s_pending[s_entryCount] = qvCounterValue(counter, 0);
    s_upload[s_entryCount] = qvCounterValue(counter, 0);
    s_totals[s_entryCount] = qvCounterValue(counter, -1);
    ++s_entryCount;
  }
  s_loaded = true;
}

qvCounterValue* FindEntry(qvCounterValue* entries, int32_t id) {
  if (id <= 0) return nullptr;
  for (int32_t i = 0; i < s_entryCount; ++i) {
    if (entries[i].counterID == static_cast<uint32_t>(id)) return &entries[i];
  }
  return nullptr;
}

void ScheduleUpload() {
  s_uploadScheduled = true;
  s_uploadDue = Sys_Milliseconds() + IntervalMs(s_uploadInterval);
}

// Hands the batch's amounts back to the pending entries.
void RestoreBatch(uint32_t count) {
  for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(LIVE_COUNTER_MAX_ENTRIES); ++i) {
    if (qvCounterValue* p = FindEntry(s_pending, static_cast<int32_t>(s_upload[i].counterID))) p->value += s_upload[i].value;
  }
}

void CompleteUpload(TaskSlot* slot) {
  int32_t status = slot->task.isValid() ? slot->task->getStatus() : 3;
  int32_t error = slot->task.isValid() ? static_cast<int32_t>(slot->task->getErrorCode()) : 0;
  int32_t result = slot->task.isValid() ? Live_TaskStatusToResult(status, error) : LIVE_TASK_FAILED;
  if (result == LIVE_TASK_PENDING) return;
  if (result == LIVE_TASK_FAILED) {
    char name[64];
    Live_GetLobbyErrorName(error, name, sizeof(name));
    Com_PrintToChannel(32793, "Global counter upload failed: %s\n", name);
    RestoreBatch(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot->userData)));
    ScheduleUpload();
  }
  TaskManager_ClearTask(slot);
}

void IncrementCounterCmd() {
  if (Cmd_Argc() != 3) return;
  int64_t amount = 0;
  if (!ParseDecimal(Cmd_Argv(2), &amount)) return;
  LiveCounter_Add(LiveCounter_FindId(Cmd_Argv(1)), amount);
}

}  // namespace

void LiveCounter_Init() {
  if (!s_tasksConstructed) {
    TaskManager_ConstructTaskSet(&s_tasks, "LiveCounter_Init");
    s_tasksConstructed = true;
  }
  Cmd_LinkCommand("incrementcounter", IncrementCounterCmd, &s_incrementRecord);
  s_uploadInterval = Dvar_DefineInt("counterUploadInterval", 15, 1, 2147483647, 0,
                                    "Number of minutes before all the global counters are uploaded");
  s_downloadInterval = Dvar_DefineInt("counterDownloadInterval", 15, 1, 2147483647, 0,
                                      "Number of minutes before all the global counters are downloaded");
}

int32_t LiveCounter_FindId(const char* name) {
  if (!name) return -1;
  const StringTable* table = Live_FindStringTable(kTableName);
  if (!table) return -1;
  int32_t rows = StringTable_GetRowCount(table);
  for (int32_t row = 0; row < rows; ++row) {
    if (std::strcmp(StringTable_GetCell(table, row, 1), name) != 0) continue;
    int64_t id = 0;
    if (!ParseDecimal(StringTable_GetCell(table, row, 0), &id) || id < 0 || id > 0x7FFFFFFF) return -1;
    return static_cast<int32_t>(id);
  }
  return -1;
}

void LiveCounter_Add(int32_t id, int64_t amount) {
  if (!s_loaded || amount == 0) return;
  qvCounterValue* entry = FindEntry(s_pending, id);
  if (!entry) return;
  entry->value += amount;
  if (!s_uploadScheduled) ScheduleUpload();
}

int64_t LiveCounter_GetTotal(int32_t id) {
  if (!s_loaded) return 0;
  s_downloadRequested = true;
  // By id: the table's ids need not match their row numbers.
  const qvCounterValue* entry = FindEntry(s_totals, id);
  return entry ? entry->value : -1;
}

int64_t LiveCounter_GetPending(int32_t id) {
  const qvCounterValue* entry = FindEntry(s_pending, id);
  return entry ? entry->value : 0;
}

bool LiveCounter_IsLoaded() { return s_loaded; }

bool LiveCounter_Upload(int32_t controller) {
  qvCounter* service = Live_GetCounterService(controller);
  if (!service) return false;
  uint32_t count = 0;
  for (int32_t i = 0; i < s_entryCount; ++i) {
    if (s_pending[i].value == 0) continue;
    int64_t amount = s_pending[i].value;
    if (amount > LIVE_COUNTER_UPLOAD_CAP) amount = LIVE_COUNTER_UPLOAD_CAP;
    s_upload[count++] = qvCounterValue(s_pending[i].counterID, amount);
  }
  if (count == 0) return true;
  // An upload in flight: the amounts wait for the next one.
  if (TaskManager_IsTaskActiveWithParam(&s_tasks, kTaskUpload, static_cast<uint8_t>(controller))) return true;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kTaskUpload);
  if (!slot) return false;
  service->incrementCounters(slot->task, s_upload, count);
  if (slot->task.isNull() || TaskSlot_GetStatus(slot) != LIVE_TASK_PENDING) {
    TaskSlot_Fail(slot);
    return false;  // the amounts stay pending for the retry
  }
  for (int32_t i = 0; i < s_entryCount; ++i) s_pending[i].value = 0;
  s_uploadCount = count;
  slot->userData = reinterpret_cast<void*>(static_cast<uintptr_t>(count));
  return true;
}

bool LiveCounter_Download(int32_t controller) {
  qvCounter* service = Live_GetCounterService(controller);
  if (!service) return false;
  if (TaskManager_IsTaskActiveWithParam(&s_tasks, kTaskDownload, static_cast<uint8_t>(controller))) return true;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kTaskDownload);
  if (!slot) return false;
  service->getCounterTotals(slot->task, s_totals, static_cast<uint32_t>(s_entryCount));
  if (slot->task.isNull() || TaskSlot_GetStatus(slot) != LIVE_TASK_PENDING) {
    TaskSlot_Fail(slot);
    return false;
  }
  return true;
}

void LiveCounter_Frame(int32_t controller) {
  if (Live_GetConnectState() != LIVE_CONNECT_CONNECTED) return;
  if (!s_loadAttempted) LoadTable();
  if (!s_loaded) return;
  for (TaskSlot& slot : s_tasks.slots) {
    if (!slot.active || slot.parameter != static_cast<uint8_t>(controller)) continue;
    if (slot.kind == kTaskUpload) {
      CompleteUpload(&slot);
    } else if (slot.kind == kTaskDownload) {
      int32_t result = slot.task.isValid() ? Live_TaskStatusToResult(slot.task->getStatus(), static_cast<int32_t>(slot.task->getErrorCode()))
                                           : LIVE_TASK_FAILED;
      if (result != LIVE_TASK_PENDING) TaskManager_ClearTask(&slot);
    }
  }
  int32_t now = Sys_Milliseconds();
  if (s_downloadRequested && now - s_nextDownload > 0) {
    s_downloadRequested = false;
    LiveCounter_Download(controller);
    s_nextDownload = now + IntervalMs(s_downloadInterval);
  }
  if (s_uploadScheduled && now - s_uploadDue > 0) {
    if (LiveCounter_Upload(controller)) {
      s_uploadScheduled = false;
      // Amounts held back by an upload still in flight go with a later one.
      for (int32_t i = 0; i < s_entryCount; ++i) {
        if (s_pending[i].value != 0) {
          ScheduleUpload();
          break;
        }
      }
    } else {
      s_uploadDue = now + IntervalMs(s_uploadInterval);
    }
  }
}

void LiveCounter_ClearTasks(int32_t controller) {
  for (TaskSlot& slot : s_tasks.slots) {
    if (slot.active && slot.parameter == static_cast<uint8_t>(controller)) TaskManager_ClearTask(&slot);
  }
}

void LiveCounter_AdvanceForTest(int32_t ms) {
  s_uploadDue -= ms;
  s_nextDownload -= ms;
}

void LiveCounter_ResetForTest() {
  for (TaskSlot& slot : s_tasks.slots) TaskManager_ClearTask(&slot);
  s_entryCount = 0;
  s_loaded = s_loadAttempted = s_uploadScheduled = s_downloadRequested = false;
  s_uploadDue = s_nextDownload = 0;
  s_uploadCount = 0;
}
