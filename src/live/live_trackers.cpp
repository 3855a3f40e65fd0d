// Trackers: the pending table, the update modes and the batched flush through the
// leaderboard writes.
#include "live/live_trackers.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/cmd.h"
#include "core/string_table.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_leaderboards.h"
#include "live/live_string_tables.h"

namespace {

// Column 0 holds the tracker id, column 1 its name and column 2 its update mode.
constexpr const char* kTableName = "mp/trackercolumns.csv";
// Fills the row columns that carry no tracker value.
constexpr int32_t kNoValue = 0x7FFFFFFF;

// Updates come from the server thread (script method) and the main thread (console, flush).
std::mutex s_lock;
TrackerEntry s_entries[LIVE_TRACKER_ENTRIES];
bool s_pending = false;
int32_t s_pendingStart = 0;
LeaderBoardRow10 s_rows[LIVE_TRACKER_BATCH];
CmdRecord s_updateRecord;

// Owner 0 is what marks an entry as free. Resetting the rest matters too, because the add and
// maximum modes build on the value already in the entry.
void FreeEntry(TrackerEntry* e) { *e = TrackerEntry{-1, 0, 0, -1}; }

// Accepts a whole decimal number only: "12" passes, "12x" and an empty cell fail and leave out
// untouched. Values beyond 64 bits are clamped by strtoll, so callers check their own range.
bool ParseNumber(const char* text, int64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end) return false;
  *out = v;
  return true;
}

bool ParseUnsigned(const char* text, uint64_t* out) {
  // The first character must be a digit because strtoull would accept "-1" and wrap it to a huge
  // id.
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

// The caller holds s_lock, as for the other functions named Locked. The first row with the id
// decides: an invalid mode there gives -1 without looking further.
int32_t ModeLocked(int32_t trackerId) {
  const StringTable* table = Live_FindStringTable(kTableName);
  if (!table) return -1;
  int32_t rows = StringTable_GetRowCount(table);
  for (int32_t row = 0; row < rows; ++row) {
    int64_t id = 0;
    if (!ParseNumber(StringTable_GetCell(table, row, 0), &id) || id != trackerId) continue;
    int64_t mode = 0;
    if (!ParseNumber(StringTable_GetCell(table, row, 2), &mode) || mode < 0 || mode > 3) return -1;
    return static_cast<int32_t>(mode);
  }
  return -1;
}

bool SetEntryLocked(int32_t index, int32_t trackerId, uint64_t owner, int32_t value) {
  if (trackerId < 0 || trackerId >= 100 || index < 0 || index >= LIVE_TRACKER_ENTRIES) return false;
  int32_t mode = ModeLocked(trackerId);
  if (mode == -1) return false;
  TrackerEntry* e = &s_entries[index];
  // Modes 0 and 1 both replace the value and are stored as 1. Mode 2 adds, so 5 then 3 gives 8;
  // mode 3 keeps the larger, so 7 then 5 stays 7.
  if (mode == 0 || mode == 1) {
    e->value = value;
    e->mode = 1;
  } else if (mode == 2) {
    // Added as unsigned so that an overflow wraps instead of being undefined signed arithmetic.
    e->value = static_cast<int32_t>(static_cast<uint32_t>(e->value) + static_cast<uint32_t>(value));
    e->mode = 2;
  } else {
    if (value > e->value) e->value = value;
    e->mode = 3;
  }
  e->trackerId = static_cast<int16_t>(trackerId);
  e->owner = owner;
  // The clock starts with the first update of a batch; later ones do not push the flush back.
  if (!s_pending) s_pendingStart = Sys_Milliseconds();
  s_pending = true;
  return true;
}

bool UpdateLocked(int32_t trackerId, uint64_t owner, int32_t value) {
  if (owner == 0) return false;
  int32_t firstFree = -1;
  for (int32_t i = 0; i < LIVE_TRACKER_ENTRIES; ++i) {
    if (s_entries[i].owner == owner && s_entries[i].trackerId == trackerId) return SetEntryLocked(i, trackerId, owner, value);
    // Only remembered here, since a matching entry may still follow a free one. Using the gap at
    // once would split one owner's tracker over two entries.
    if (firstFree < 0 && s_entries[i].owner == 0) firstFree = i;
  }
  if (firstFree < 0) return false;
  return SetEntryLocked(firstFree, trackerId, owner, value);
}

// Takes "name value" for the id of controller 0, or "owner name value" for an explicit one.
// Malformed numbers and values outside 32 bits are ignored.
void TrackerUpdateCmd() {
  int32_t argc = Cmd_Argc();
  uint64_t owner = 0;
  const char* name = nullptr;
  const char* value = nullptr;
  if (argc == 3) {
    owner = Live_GetXuid(0);
    name = Cmd_Argv(1);
    value = Cmd_Argv(2);
  } else if (argc == 4) {
    if (!ParseUnsigned(Cmd_Argv(1), &owner)) return;
    name = Cmd_Argv(2);
    value = Cmd_Argv(3);
  } else {
    return;
  }
  int64_t v = 0;
  if (!ParseNumber(value, &v) || v < INT32_MIN || v > INT32_MAX) return;
  Live_UpdateTrackerByName(name, owner, static_cast<int32_t>(v));
}

}  // namespace

void Live_InitTrackers() {
  {
    std::lock_guard<std::mutex> lock(s_lock);
    s_pending = false;
    s_pendingStart = 0;
    for (TrackerEntry& e : s_entries) FreeEntry(&e);
  }
  Cmd_LinkCommand("trackerUpdate", TrackerUpdateCmd, &s_updateRecord);
}

int32_t Live_GetTrackerMode(int32_t trackerId) {
  std::lock_guard<std::mutex> lock(s_lock);
  return ModeLocked(trackerId);
}

// Resolves the name without holding s_lock, because Live_UpdateTracker takes it and a std::mutex
// must not be locked twice by one thread.
bool Live_UpdateTrackerByName(const char* name, uint64_t owner, int32_t value) {
  if (!name) return false;
  const StringTable* table = Live_FindStringTable(kTableName);
  if (!table) return false;
  int32_t rows = StringTable_GetRowCount(table);
  for (int32_t row = 0; row < rows; ++row) {
    if (std::strcmp(StringTable_GetCell(table, row, 1), name) != 0) continue;
    int64_t id = 0;
    if (!ParseNumber(StringTable_GetCell(table, row, 0), &id) || id < 0 || id > 99) return false;
    return Live_UpdateTracker(static_cast<int32_t>(id), owner, value);
  }
  return false;
}

bool Live_UpdateTracker(int32_t trackerId, uint64_t owner, int32_t value) {
  std::lock_guard<std::mutex> lock(s_lock);
  return UpdateLocked(trackerId, owner, value);
}

bool Live_SetTrackerEntry(int32_t index, int32_t trackerId, uint64_t owner, int32_t value) {
  std::lock_guard<std::mutex> lock(s_lock);
  return SetEntryLocked(index, trackerId, owner, value);
}

// The pointer leads into the live table, so later updates and flushes show through it.
const TrackerEntry* Live_GetTrackerEntry(int32_t index) {
  return index >= 0 && index < LIVE_TRACKER_ENTRIES ? &s_entries[index] : nullptr;
}

bool Live_AreTrackersPending() { return s_pending; }

void Live_FlushTrackers(int32_t controller) {
  if (Live_GetConnectState() != LIVE_CONNECT_CONNECTED) return;
  std::lock_guard<std::mutex> lock(s_lock);
  if (!s_pending) return;
  int32_t now = Sys_Milliseconds();
  // s_rows is refilled only when no leaderboard write is active and the batch has waited
  // LIVE_TRACKER_FLUSH_MS.
  if (now - (s_pendingStart + LIVE_TRACKER_FLUSH_MS) < 0 || LB_IsWriteActive()) return;
  int32_t count = 0;
  bool full = false;
  for (TrackerEntry& e : s_entries) {
    if (e.owner == 0) continue;
    LeaderBoardRow10& row = s_rows[count++];
    row = LeaderBoardRow10();
    row.leaderboardID = static_cast<uint32_t>(LIVE_TRACKER_BOARD_BASE + e.trackerId);
    row.entityID = e.owner;
    // The entry's mode selects the write type: adding gives 1, maximum gives 2 and replacing gives
    // 0.
    row.writeType = static_cast<uint8_t>(e.mode == 2 ? 1 : e.mode == 3 ? 2 : 0);
    row.rating = e.value;
    for (int32_t& c : row.columns) c = kNoValue;
    row.columns[0] = e.value;
    row.columnCount = 1;
    // Freed as soon as it is copied, so the next update for this pair starts a new entry and is
    // not sent twice.
    FreeEntry(&e);
    if (count == LIVE_TRACKER_BATCH) {
      full = true;
      break;
    }
  }
  if (count > 0) LB_WriteRows(controller, s_rows, count);
  // A full batch may leave entries behind, so pending stays set and the rest wait another
  // interval. If nothing was left, that next flush finds no rows and clears the flag.
  if (!full) s_pending = false;
  s_pendingStart = now;
}

void Live_AgeTrackerBatchForTest(int32_t ms) {
  std::lock_guard<std::mutex> lock(s_lock);
  // Moving the start back makes the batch look older, so a flush falls due without waiting.
  s_pendingStart -= ms;
}
