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

// The budget all senders share: lines refill one every kAllSendersLineMs up to the burst.
struct AllSenders {
  bool started;  // false: full, from the first line on
  int32_t lines;
  int32_t refilledAt;
  int32_t heldBack;
  int32_t heldSince;  // when the first line held back since the last report was
  ComHeldBackReport report;
};
AllSenders s_all;
constexpr uint32_t kAllSendersLineMs = 1000 / COM_ALL_SENDERS_LINES_PER_SECOND;
constexpr uint32_t kAllSendersReportMs = 1000;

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

// Takes one line of the shared budget (under the lock); false when none is left.
bool TakeSharedLine(int32_t now) {
  if (!s_all.started) {
    s_all.started = true;
    s_all.lines = COM_ALL_SENDERS_BURST;
    s_all.refilledAt = now;
  }
  if (s_all.lines >= COM_ALL_SENDERS_BURST) {
    s_all.refilledAt = now;
  } else {
    uint32_t add = (static_cast<uint32_t>(now) - static_cast<uint32_t>(s_all.refilledAt)) / kAllSendersLineMs;  // wraps
    if (add >= static_cast<uint32_t>(COM_ALL_SENDERS_BURST - s_all.lines)) {
      s_all.lines = COM_ALL_SENDERS_BURST;
      s_all.refilledAt = now;
    } else {
      s_all.lines += static_cast<int32_t>(add);
      s_all.refilledAt = static_cast<int32_t>(static_cast<uint32_t>(s_all.refilledAt) + add * kAllSendersLineMs);
    }
  }
  if (s_all.lines == 0) return false;
  --s_all.lines;
  return true;
}

void HoldBackShared(int32_t now, int32_t lines) {
  if (s_all.heldBack == 0) s_all.heldSince = now;
  s_all.heldBack += lines;
}

// A sender's report is a line as well: printed from the shared budget, else its count joins
// the lines held back from all senders. Returns the count to report (0: none).
int32_t ShareReport(int32_t now, int32_t heldBack) {
  if (heldBack <= 0) return 0;
  if (TakeSharedLine(now)) return heldBack;
  HoldBackShared(now, heldBack);
  return 0;
}

// The count held back from all senders, once a second; seconds gets the time it covers.
int32_t DueSharedReport(int32_t now, int32_t* seconds) {
  uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(s_all.heldSince);  // wraps
  if (s_all.heldBack == 0 || elapsed < kAllSendersReportMs) return 0;
  int32_t heldBack = s_all.heldBack;
  s_all.heldBack = 0;
  *seconds = static_cast<int32_t>(elapsed / 1000);
  return heldBack;
}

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

bool Com_AllowSenderLine(uint64_t sender, const char* name, ComHeldBackReport report, bool sharedBudget) {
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
  evictedHeldBack = ShareReport(now, evictedHeldBack);
  if (sharedBudget) ended = ShareReport(now, ended);
  bool allowed = k->printed < COM_LIMITED_LINES_PER_INTERVAL;
  if (k->printed == 0) k->intervalStart = now;
  if (!allowed) {
    ++k->heldBack;
  } else if (!sharedBudget || TakeSharedLine(now)) {
    ++k->printed;
  } else {
    // Not the sender's own flood: counted once, among all senders' lines.
    allowed = false;
    HoldBackShared(now, 1);
  }
  char endedName[sizeof(LimitedSender::name)];
  std::memcpy(endedName, entry->name, sizeof(endedName));
  ComHeldBackReport print = k->report;
  s_all.report = report;
  int32_t sharedSeconds = 0;
  int32_t shared = DueSharedReport(now, &sharedSeconds);
  Unlock();
  if (evictedHeldBack > 0 && evictedReport) evictedReport(evictedName, evictedHeldBack, kIntervalSeconds);
  if (ended > 0 && print) print(endedName, ended, kIntervalSeconds);
  if (shared > 0 && report) report(nullptr, shared, sharedSeconds);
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
    int32_t ended = s.used && s.limit.heldBack > 0 ? ShareReport(now, EndIfDue(&s.limit, now)) : 0;
    Unlock();
    if (ended > 0 && print) print(name, ended, kIntervalSeconds);
  }
  Lock();
  ComHeldBackReport print = s_all.report;
  int32_t seconds = 0;
  int32_t shared = DueSharedReport(now, &seconds);
  Unlock();
  if (shared > 0 && print) print(nullptr, shared, seconds);
}

void Com_SetLineLimitClockForTest(int32_t (*clock)()) { s_clock = clock ? clock : Sys_Milliseconds; }

void Com_ResetLimitedLinesForTest() {
  Lock();
  std::memset(s_kinds, 0, sizeof(s_kinds));
  std::memset(s_senders, 0, sizeof(s_senders));
  s_all = {};
  Unlock();
}
