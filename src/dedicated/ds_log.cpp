// The host's log lines.
#include "dedicated/ds_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/line_limit.h"
#include "core/print.h"
#include "core/strings.h"
#include "platform/clock.h"

namespace {

// Builds the line in two passes: the bracketed prefix first, then the caller's message in the
// space that is left. For 7:05:09 and 42 ms at level info the prefix is "[07:05:09.042 info]: ".
void FormatV(char* buffer, int32_t size, const PlatUtcTime& t, const char* level, const char* format, va_list args) {
  Com_FormatInto(buffer, static_cast<size_t>(size), "[%02u:%02u:%02u.%03u %s]: ", t.hour, t.minute, t.second,
                 t.millisecond, level);
  int32_t prefix = static_cast<int32_t>(std::strlen(buffer));
  // A prefix that fills the buffer leaves room for the terminator only, so the message is dropped.
  // With a size of 16 this happens once the prefix holds 15 characters.
  if (prefix >= size - 1) return;
  Com_FormatIntoV(buffer + prefix, static_cast<size_t>(size - prefix), format, args);
}

void ReportHeldBack(const char* kind, int32_t heldBack, int32_t seconds);

}  // namespace

void DS_FormatLogLine(char* buffer, int32_t size, uint32_t hour, uint32_t minute, uint32_t second,
                      uint32_t millisecond, const char* level, const char* format, ...) {
  PlatUtcTime t{};
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  va_list args;
  va_start(args, format);
  FormatV(buffer, size, t, level, format, args);
  va_end(args);
}

void DS_Log(const char* level, const char* function, const char* format, ...) {
  (void)function;  // named by callers for their own reading; not printed
  PlatUtcTime t;
  Plat_GetUtcTime(&t);
  char line[DS_LOG_LINE_SIZE];
  va_list args;
  va_start(args, format);
  FormatV(line, sizeof(line), t, level, format, args);
  va_end(args);
  // The finished line goes through "%s", so a percent sign inside the message is not read as a
  // format again.
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "%s", line);
}

const char* DS_MemberLeftReasonName(int32_t reason) {
  static const char* const kNames[] = {"PartyLeave", "NotInParty", "HostMigration", "DuplicateJoin", "P2PAuth"};
  // The bound 4 is the last index of kNames and has to grow with the table.
  if (reason < 0 || reason > 4) return "Unknown";
  return kNames[reason];
}

namespace {
// Logs through DS_Log directly, which does not consult the limiter, so the report cannot be held
// back itself.
void ReportHeldBack(const char* kind, int32_t heldBack, int32_t seconds) {
  DS_Log("WARN", "DS_AllowOutsideLine", "%i more '%s' lines held back in the last %i seconds\n", heldBack, kind,
         seconds);
}
}  // namespace

bool DS_AllowOutsideLine(const char* kind) { return Com_AllowLimitedLine(kind, ReportHeldBack); }
