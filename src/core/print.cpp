#include "core/print.h"

#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/file_system.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/thread.h"

const char* const g_defaultConsoleChannelNames[CON_DEFAULT_CHANNEL_COUNT] = {
    "dontfilter", "error",       "gamenotify", "boldgame",   "subtitle",     "obituary",        "logfile_only",
    "console_only", "gfx",       "sound",      "files",      "devgui",       "profile",         "ui",
    "client",     "server",      "system",     "playerweap", "ai",           "anim",            "physics",
    "fx",         "leaderboards", "parserscript", "script",  "network",      "profile_mapload", "dedicated_server",
};

namespace {
FsHandle s_consoleLog;
bool s_logAtLineStart = true;
bool s_logOpening;  // main thread only
bool s_logFailureReported;  // main thread only: a log that cannot be opened is said once
// Lines whose write failed since the log last took one (a full disk); the operator is
// warned at the first and told the count when writing resumes.
bool s_logWriteFailing;
int64_t s_logLinesLost;

int32_t DvarIntValue(const char* name) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar) return 0;
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      return dvar->current.enabled ? 1 : 0;
    case DVAR_TYPE_INT:
    case DVAR_TYPE_ENUM:
      return dvar->current.integer;
    case DVAR_TYPE_FLOAT:
      return static_cast<int32_t>(dvar->current.value);
    default:
      return 0;
  }
}

// On the fatal path the other threads are parked wherever they stood; one of them may hold
// the log's section, so the dying thread waits only briefly for it.
bool EnterLogSection() {
  if (!Plat_IsHalting()) {
    Sys_EnterCritSect(CRITSECT_CONSOLE);
    return true;
  }
  for (int i = 0; i < 200; ++i) {
    if (Sys_TryEnterCritSect(CRITSECT_CONSOLE)) return true;
    Plat_Yield();
  }
  return false;
}
// A text with its stamp when it starts a line; false when either write failed.
bool WriteLogText(const char* text) {
  bool written = true;
  if (s_logAtLineStart) {
    char stamp[64];
    Com_FormatInto(stamp, sizeof(stamp), "[%10i] ", Sys_Milliseconds());
    const int64_t length = static_cast<int64_t>(std::strlen(stamp));
    written = FS_Write(stamp, length, s_consoleLog) == length;
  }
  s_logAtLineStart = std::strchr(text, '\n') != nullptr;
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  return FS_Write(text, length, s_consoleLog) == length && written;
}

// The lines a text ends (a text without a line feed belongs to the line of the next).
int64_t LinesOf(const char* text) {
  int64_t n = 0;
  for (const char* c = text; *c; ++c) n += *c == '\n' ? 1 : 0;
  return n;
}
}  // namespace

void Com_PrintToChannelV(int32_t channel, const char* format, va_list args) {
  char buffer[PRINT_BUFFER_SIZE];
  Com_FormatIntoV(buffer, sizeof(buffer), format, args);
  const char* text = buffer;
  if (text[0] == '^' && text[1]) text += 2;
  if (!DvarIntValue("com_filter_output")) Sys_ConsoleOutput(text);
  if (DvarIntValue("ds_logfile")) Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, text);
}

void Com_PrintToChannel(int32_t channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Com_PrintToChannelV(channel, format, args);
  va_end(args);
}

void Com_PrintToConsole(int32_t channel, const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(buffer, sizeof(buffer), format, args);
  va_end(args);
  Sys_ConsoleOutput(buffer);
}

void Com_PrintErrorToConsole(int32_t channel, const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  buffer[0] = 0;
  size_t used = 0;
  if (!I_FindNoCase(format, "error")) {
    I_CopyTerminated(buffer, "Error: ", sizeof(buffer));
    used = std::strlen(buffer);
  }
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(buffer + used, sizeof(buffer) - used, format, args);
  va_end(args);
  Sys_ConsoleOutput(buffer);
}

void Sys_ConsoleOutputCallback(int32_t channel, const char* text, void* extra) { Sys_ConsoleOutput(text); }

void Com_WriteConsoleLog(int32_t channel, const char* text) {
  if (!EnterLogSection()) return;
  if (FS_IsInitialized()) {
    if (!s_consoleLog) Com_OpenConsoleLog();
    if (s_consoleLog) {
      if (s_logWriteFailing && WriteLogText(text) && FS_Flush(s_consoleLog)) {
        s_logWriteFailing = false;
        char note[128];
        Com_FormatInto(note, sizeof(note), "Console log writing resumed: %lli lines were lost\n",
                       static_cast<long long>(s_logLinesLost));
        Sys_ConsoleOutput(note);
        s_logAtLineStart = true;
        WriteLogText(note);
        s_logLinesLost = 0;
      } else if (s_logWriteFailing) {
        s_logLinesLost += LinesOf(text);
      } else if (!WriteLogText(text) || (DvarIntValue("ds_logfile") > 1 && !FS_Flush(s_consoleLog))) {
        // From here on each write is flushed at once, so the first that reaches the file is seen.
        s_logWriteFailing = true;
        s_logLinesLost = LinesOf(text);
        Sys_ConsoleOutput(
            "WARNING: the console log console_mp_dedicated.log cannot be written (is the disk full?): lines are "
            "lost until it can\n");
      }
    }
  }
  Sys_LeaveCritSect(CRITSECT_CONSOLE);
}

void Com_OpenConsoleLog() {
  if (!Sys_OnMainThread() || s_logOpening) return;
  s_logOpening = true;
  for (int32_t i = 0; i < 16; ++i) {
    char name[256];
    if (i == 0)
      I_CopyTerminated(name, "console_mp_dedicated.log", sizeof(name));
    else
      Com_FormatInto(name, sizeof(name), "%s.%03i", "console_mp_dedicated.log", i);
    if (!FS_RotateHomeFile(name)) continue;
    // The log holds what the server was told (addresses, names): for its owner's eyes only.
    // Appending, so that a log truncated under the server (a copy-and-truncate rotation) goes
    // on from its new end rather than at the old offset behind a run of zero bytes.
    s_consoleLog = FS_OpenForAppend(name, false, FS_CREATE_PRIVATE_FILE);
    if (s_consoleLog) break;
  }
  // Every later print tries again; the operator hears of the failure only once.
  if (!s_consoleLog && !s_logFailureReported) {
    s_logFailureReported = true;
    const Dvar* home = Dvar_Find("fs_homepath");
    char text[PRINT_BUFFER_SIZE];
    Com_FormatInto(text, sizeof(text),
                   "WARNING: could not open the console log console_mp_dedicated.log in \"%s\": nothing is logged\n",
                   home && home->current.string ? home->current.string : "");
    Sys_ConsoleOutput(text);
  }
  s_logOpening = false;
}

bool Com_IsConsoleLogOpen() { return s_consoleLog != 0; }

int32_t Com_ConsoleLogHandle() { return s_consoleLog; }

void Com_FlushConsoleLog() {
  // Other threads flush too (the bots' frame): the main thread may be opening or closing the log.
  if (!EnterLogSection()) return;
  if (s_consoleLog) FS_Flush(s_consoleLog);
  Sys_LeaveCritSect(CRITSECT_CONSOLE);
}

void Com_CloseConsoleLog() {
  Sys_EnterCritSect(CRITSECT_CONSOLE);
  if (s_consoleLog) {
    FS_FCloseFile(s_consoleLog);
    s_consoleLog = 0;
  }
  s_logAtLineStart = true;
  s_logFailureReported = false;
  s_logWriteFailing = false;
  s_logLinesLost = 0;
  Sys_LeaveCritSect(CRITSECT_CONSOLE);
}
