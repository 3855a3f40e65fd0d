// Per-kind limits on lines caused from outside, with the held-back count at interval end.
#include "core/line_limit.h"

#include <cstring>

#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"

namespace {

struct LimitedKind {
  const char* kind;  // null: free entry
  ComHeldBackReport report;
  int32_t intervalStart;
  int32_t printed;  // lines printed in the running interval; 0 when none is running
  int32_t heldBack;
};

LimitedKind s_kinds[COM_LINE_LIMIT_KINDS];

struct LimitedSender {
  bool used;
  uint64_t sender;
  char name[64];
  LimitedKind limit;  // its kind points at name
};
LimitedSender s_senders[COM_LINE_LIMIT_SENDERS];
volatile int32_t s_lock;
int32_t (*s_clock)() = Sys_Milliseconds;

// The table is touched by every thread that reads datagrams; entries change under a short
// spin lock, and reports are printed outside it.
void Lock() {
  while (Plat_AtomicCompareSwap32(&s_lock, 0, 1) != 0) Plat_Sleep(0);
}
void Unlock() { Plat_AtomicStore32(&s_lock, 0); }

LimitedKind* FindOrAdd(const char* kind, ComHeldBackReport report) {
  for (LimitedKind& k : s_kinds) {
    if (!k.kind) {
      k = {kind, report, 0, 0, 0};
      return &k;
    }
    if (k.kind == kind || !std::strcmp(k.kind, kind)) return &k;
  }
  return &s_kinds[COM_LINE_LIMIT_KINDS - 1];  // more kinds than expected share the last
}

// Ends the kind's interval when it has run out; returns the count held back in it.
int32_t EndIfDue(LimitedKind* k, int32_t now) {
  uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(k->intervalStart);  // wraps
  if (k->printed == 0 || elapsed < static_cast<uint32_t>(COM_LINE_LIMIT_INTERVAL_MS)) return 0;
  int32_t heldBack = k->heldBack;
  k->printed = 0;
  k->heldBack = 0;
  return heldBack;
}

constexpr int32_t kIntervalSeconds = COM_LINE_LIMIT_INTERVAL_MS / 1000;

}  // namespace

bool Com_AllowLimitedLine(const char* kind, ComHeldBackReport report) {
  int32_t now = s_clock();
  Lock();
  LimitedKind* k = FindOrAdd(kind, report);
  int32_t ended = EndIfDue(k, now);
  bool allowed = k->printed < COM_LIMITED_LINES_PER_INTERVAL;
  if (k->printed == 0) k->intervalStart = now;
  if (allowed) ++k->printed;
  else ++k->heldBack;
  const char* name = k->kind;
  ComHeldBackReport print = k->report;
  Unlock();
  if (ended > 0 && print) print(name, ended, kIntervalSeconds);
  return allowed;
}

bool Com_AllowSenderLine(uint64_t sender, const char* name, ComHeldBackReport report) {
  int32_t now = s_clock();
  char evictedName[sizeof(LimitedSender::name)] = "";
  int32_t evictedHeldBack = 0;
  ComHeldBackReport evictedReport = nullptr;
  Lock();
  LimitedSender* entry = nullptr;
  LimitedSender* oldest = &s_senders[0];
  for (LimitedSender& s : s_senders) {
    if (s.used && s.sender == sender) {
      entry = &s;
      break;
    }
    if (!s.used) {
      if (oldest->used) oldest = &s;
    } else if (oldest->used && static_cast<int32_t>(static_cast<uint32_t>(s.limit.intervalStart) -
                                                     static_cast<uint32_t>(oldest->limit.intervalStart)) < 0) {
      oldest = &s;
    }
  }
  if (!entry) {
    entry = oldest;
    if (entry->used && entry->limit.heldBack > 0) {
      std::memcpy(evictedName, entry->name, sizeof(evictedName));
      evictedHeldBack = entry->limit.heldBack;
      evictedReport = entry->limit.report;
    }
    entry->used = true;
    entry->sender = sender;
    I_CopyTerminated(entry->name, name ? name : "", sizeof(entry->name));
    entry->limit = {entry->name, report, now, 0, 0};
  }
  LimitedKind* k = &entry->limit;
  int32_t ended = EndIfDue(k, now);
  bool allowed = k->printed < COM_LIMITED_LINES_PER_INTERVAL;
  if (k->printed == 0) k->intervalStart = now;
  if (allowed) ++k->printed;
  else ++k->heldBack;
  char endedName[sizeof(LimitedSender::name)];
  std::memcpy(endedName, entry->name, sizeof(endedName));
  ComHeldBackReport print = k->report;
  Unlock();
  if (evictedHeldBack > 0 && evictedReport) evictedReport(evictedName, evictedHeldBack, kIntervalSeconds);
  if (ended > 0 && print) print(endedName, ended, kIntervalSeconds);
  return allowed;
}

void Com_FlushLimitedLines() {
  int32_t now = s_clock();
  for (LimitedKind& k : s_kinds) {
    Lock();
    const char* name = k.kind;
    ComHeldBackReport print = k.report;
    int32_t ended = name && k.heldBack > 0 ? EndIfDue(&k, now) : 0;
    Unlock();
    if (!name) break;
    if (ended > 0 && print) print(name, ended, kIntervalSeconds);
  }
  for (LimitedSender& s : s_senders) {
    char name[sizeof(LimitedSender::name)];
    Lock();
    std::memcpy(name, s.name, sizeof(name));
    ComHeldBackReport print = s.limit.report;
    int32_t ended = s.used && s.limit.heldBack > 0 ? EndIfDue(&s.limit, now) : 0;
    Unlock();
    if (ended > 0 && print) print(name, ended, kIntervalSeconds);
  }
}

void Com_SetLineLimitClockForTest(int32_t (*clock)()) { s_clock = clock ? clock : Sys_Milliseconds; }

void Com_ResetLimitedLinesForTest() {
  Lock();
  std::memset(s_kinds, 0, sizeof(s_kinds));
  std::memset(s_senders, 0, sizeof(s_senders));
  Unlock();
}
