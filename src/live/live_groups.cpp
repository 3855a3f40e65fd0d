// Live groups: the category table, key parsing, joins and leaves, and the upload step.
#include "live/live_groups.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/task_set.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "live/live.h"
#include "live/live_lobby.h"
#include "live/live_task_helpers.h"
#include "online/qvLobby/qvGroup/qvGroup.h"

namespace {

// Turns keys such as "ds/105" into bits of a per-controller membership set and sends the set to
// the group service after it changed. Joins and leaves edit a copy, and storing a copy that
// differs raises the change count. ComGroups_Frame first joins the server's own group, then
// uploads if the count is above zero, and lowers the count when the upload succeeds.
// ComGroups_Init has to run first, since it constructs the task set and works out the id space
// that bounds an upload.
struct GroupCategory {
  const char* name;
  // Joining first clears the whole category, so at most one of its groups is held at a time.
  bool exclusive;
  const char* const* valueNames;  // null: numeric values
  int32_t size;
  // A group's id is firstId plus the value: "ds/105" is 800 + 105 = 905.
  int32_t firstId;
};

// The entry with the null name ends the table; the loops over it have no other bound.
const GroupCategory kCategories[] = {
    {"ds", true, nullptr, 200, 800},
    {nullptr, false, nullptr, 0, 0},
};

constexpr int32_t kTaskUpload = 0;

struct ControllerGroups {
  uint8_t bits[COMGROUPS_BITS / 8];
  // Above zero means there is something to upload.
  int32_t changeCount;
  int64_t lastUploadTime;
};

TaskSet s_tasks;
bool s_tasksConstructed = false;
ControllerGroups s_groups[COMGROUPS_CONTROLLERS];
int32_t s_idSpace = 0;
uint32_t s_uploadIds[COMGROUPS_BITS];
const Dvar* s_uploadInterval = nullptr;
CmdRecord s_joinRecord;
CmdRecord s_leaveRecord;

bool ValidController(int32_t c) { return c >= 0 && c < COMGROUPS_CONTROLLERS; }

// Eight ids share a byte: id 905 is bit 1 of byte 113. Ids outside the set are ignored.
void SetBit(uint8_t* bits, int32_t n, bool on) {
  if (n < 0 || n >= COMGROUPS_BITS) return;
  if (on) {
    bits[n >> 3] = static_cast<uint8_t>(bits[n >> 3] | (1u << (n & 7)));
  } else {
    bits[n >> 3] = static_cast<uint8_t>(bits[n >> 3] & ~(1u << (n & 7)));
  }
}

// An unchanged set does not count as a change, so joining the same group again causes no upload.
// The callers have checked the controller.
void Store(int32_t controller, const uint8_t* copy) {
  ControllerGroups& g = s_groups[controller];
  if (std::memcmp(copy, g.bits, sizeof(g.bits)) == 0) return;
  std::memcpy(g.bits, copy, sizeof(g.bits));
  ++g.changeCount;
}

void ClearCategory(uint8_t* bits, const GroupCategory& c) {
  for (int32_t id = c.firstId; id < c.firstId + c.size; ++id) SetBit(bits, id, false);
}

const char* KeyArgument() { return Cmd_Argc() > 1 ? Cmd_Argv(1) : ""; }
void JoinCmd() { ComGroups_JoinGroup(0, KeyArgument()); }
void LeaveCmd() { ComGroups_LeaveGroup(0, KeyArgument()); }

}  // namespace

void ComGroups_Init() {
  std::memset(s_groups, 0, sizeof(s_groups));
  // The task set is constructed once, even if initialization runs again; the memberships are
  // cleared each time.
  if (!s_tasksConstructed) {
    TaskManager_ConstructTaskSet(&s_tasks, "ComGroups_Init");
    s_tasksConstructed = true;
  }
  s_idSpace = 0;
  for (const GroupCategory* c = kCategories; c->name; ++c) {
    if (c->firstId + c->size > s_idSpace) s_idSpace = c->firstId + c->size;
  }
  if (s_idSpace > COMGROUPS_BITS) s_idSpace = COMGROUPS_BITS;
  Cmd_LinkCommand("joinLiveGroup", JoinCmd, &s_joinRecord);
  Cmd_LinkCommand("leaveLiveGroup", LeaveCmd, &s_leaveRecord);
  s_uploadInterval = Dvar_DefineInt("groupUploadIntervalDS", 60, 0, 2147483647, 0,
                                    "Minimum interval to wait before setting new group counts");
  Dvar_DefineInt("groupDownloadInterval", 900, 0, 2147483647, 0, "Minimum interval to wait before getting new group counts");
}

int32_t ComGroups_GetIdSpace() { return s_idSpace; }

// "ds/105" gives value 105 in category 0; "ds" and "ds/" give -1, which stands for the category as
// a whole. The outputs count only on true, as the category is written before the value is checked.
bool ComGroups_ParseKey(const char* key, int32_t* value, int32_t* category) {
  if (!key) return false;
  const char* slash = std::strchr(key, '/');
  size_t nameLength = slash ? static_cast<size_t>(slash - key) : std::strlen(key);
  for (int32_t i = 0; kCategories[i].name; ++i) {
    const GroupCategory& c = kCategories[i];
    if (strncasecmp(key, c.name, nameLength) != 0) continue;
    *category = i;
    if (!slash || !slash[1]) {
      *value = -1;
      return true;
    }
    const char* text = slash + 1;
    if (c.valueNames) {
      for (int32_t v = 0; c.valueNames[v]; ++v) {
        if (strcasecmp(c.valueNames[v], text) == 0) {
          *value = v;
          return true;
        }
      }
      return false;
    }
    // Digits only (no sign), below the category's size.
    int64_t n = 0;
    for (const char* p = text; *p; ++p) {
      if (*p < '0' || *p > '9') return false;
      n = n * 10 + (*p - '0');
      // Checked after each digit, so a long number is refused before it can overflow; "ds/200"
      // fails because 200 is the size.
      if (n >= c.size) return false;
    }
    *value = static_cast<int32_t>(n);
    return true;
  }
  return false;
}

// Clearing and setting happen on the copy, so the stored set never shows the gap between them.
// True means that the key was accepted, not that anything changed.
bool ComGroups_JoinGroup(int32_t controller, const char* key) {
  int32_t value = 0;
  int32_t category = 0;
  if (!ValidController(controller) || !ComGroups_ParseKey(key, &value, &category)) return false;
  const GroupCategory& c = kCategories[category];
  uint8_t copy[COMGROUPS_BITS / 8];
  std::memcpy(copy, s_groups[controller].bits, sizeof(copy));
  if (c.exclusive) ClearCategory(copy, c);
  if (value >= 0) SetBit(copy, c.firstId + value, true);
  Store(controller, copy);
  return true;
}

bool ComGroups_LeaveGroup(int32_t controller, const char* key) {
  int32_t value = 0;
  int32_t category = 0;
  if (!ValidController(controller) || !ComGroups_ParseKey(key, &value, &category)) return false;
  const GroupCategory& c = kCategories[category];
  uint8_t copy[COMGROUPS_BITS / 8];
  std::memcpy(copy, s_groups[controller].bits, sizeof(copy));
  if (value < 0) {
    ClearCategory(copy, c);
  } else {
    SetBit(copy, c.firstId + value, false);
  }
  Store(controller, copy);
  return true;
}

// Writes past Store, so the clearing itself is not counted as a change.
void ComGroups_ClearMemberships(int32_t controller) {
  if (ValidController(controller)) std::memset(s_groups[controller].bits, 0, sizeof(s_groups[controller].bits));
}

bool ComGroups_IsMember(int32_t controller, int32_t groupId) {
  if (!ValidController(controller) || groupId < 0 || groupId >= COMGROUPS_BITS) return false;
  return (s_groups[controller].bits[groupId >> 3] >> (groupId & 7)) & 1;
}

int32_t ComGroups_GetChangeCount(int32_t controller) {
  return ValidController(controller) ? s_groups[controller].changeCount : 0;
}

void ComGroups_Frame(int32_t controller) {
  if (!ValidController(controller)) return;
  ControllerGroups& g = s_groups[controller];
  uint8_t c = static_cast<uint8_t>(controller);
  qvGroup* service = nullptr;
  if (Live_IsOnline() && Live_IsOnlineAndNetworkStarted()) service = Live_GetGroupService(controller);
  if (service) {
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t interval = s_uploadInterval ? s_uploadInterval->current.integer : 60;
    if (now - g.lastUploadTime > interval && !TaskManager_IsTaskActiveWithParam(&s_tasks, kTaskUpload, c)) {
      // A Dcid of 105 gives group 5, and 105 once the server is acquired. Values outside 0 to 99
      // all land in group 99 before that step.
      int32_t group = DS_GetDcid() - 100;
      if (group < 0 || group > 99) group = 99;
      if (DS_IsAcquired()) group += 100;
      char key[16];
      std::snprintf(key, sizeof(key), "ds/%d", group);
      ComGroups_JoinGroup(controller, key);
      if (g.changeCount > 0) {
        if (TaskSlot* slot = TaskManager_StartTask(&s_tasks, c, kTaskUpload)) {
          // Set at the start, so a failed upload also waits for the interval before the next try.
          g.lastUploadTime = now;
          // All changes so far travel in this upload and count as one. Success takes the count to
          // 0, while a change made during the upload leaves it above 0 and brings another.
          g.changeCount = 1;
          uint32_t count = 0;
          for (int32_t id = 0; id < s_idSpace; ++id) {
            if (ComGroups_IsMember(controller, id)) s_uploadIds[count++] = static_cast<uint32_t>(id);
          }
          service->setGroups(slot->task, s_uploadIds, count);
          if (slot->task.isNull()) TaskManager_ClearTask(slot);
        }
      }
    }
  }
  // Runs without a service too, so uploads begun earlier still get their slots freed.
  for (TaskSlot& slot : s_tasks.slots) {
    if (!slot.active || slot.parameter != c || slot.kind != kTaskUpload) continue;
    if (slot.task.isNull()) {
      TaskManager_ClearTask(&slot);
      continue;
    }
    int32_t status = slot.task->getStatus();
    // Only a successful result lowers the count; after a failure it stays up and the set is sent
    // again.
    if (status == QV_DONE && Live_TaskStatusToResult(status, static_cast<int32_t>(slot.task->getErrorCode())) == LIVE_TASK_DONE)
      --g.changeCount;
    // A timed-out or cancelled upload ends too, so that the next one can start.
    if (status >= QV_DONE) TaskManager_ClearTask(&slot);
  }
}

void ComGroups_ResetForTest() {
  for (TaskSlot& slot : s_tasks.slots) TaskManager_ClearTask(&slot);
  std::memset(s_groups, 0, sizeof(s_groups));
}
