// The console window's terminal stand-in.
#include "core/win/console.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/cmd.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "renderer/backend/r_device.h"
#include "core/sys_events.h"
#include "platform/main_wait.h"
#include "core/threads.h"
#include "platform/console.h"

namespace {
bool s_created;
bool s_noWindow;
bool s_closing;

std::mutex s_queueLock;  // the queue's own section, not one of the indexed ones
char s_queue[CONSOLE_QUEUE_SIZE];
uint64_t s_queueLength;

// Each thread's conversion buffer lives on the heap: as a thread-local array it would sit in
// every thread's static storage, which the platform carves out of the thread's stack, and a
// thread asked for with a small stack (the online library's) could then not start at all.
constexpr size_t kConversionSize = 65536;
thread_local std::unique_ptr<char[]> t_conversion;

char* ConversionBuffer() {
  if (!t_conversion) t_conversion.reset(new char[kConversionSize]);
  return t_conversion.get();
}

// Entered text kept for one frame; each line's line feed goes in the rest of the buffer.
constexpr size_t kPendingTextLimit = 506;
char s_pendingInput[CONSOLE_INPUT_SIZE];
char s_takenInput[CONSOLE_INPUT_SIZE];

char s_history[CONSOLE_HISTORY_COUNT][CONSOLE_INPUT_SIZE];
int32_t s_historyCount;
int32_t s_historyCursor;

SysConsoleSink s_sink;

void WriteOut(const char* text) {
  if (s_sink)
    s_sink(text);
  else
    Plat_ConsoleWrite(text);
}
}  // namespace

void Sys_CreateConsoleWindow() {
  if (I_FindNoCase(Com_GetCommandLine(), "+nowindow")) {
    s_noWindow = true;
    return;
  }
  s_created = true;
  s_queueLength = 0;
  s_queue[0] = 0;
  Plat_ConsoleStartInput();
}

void Sys_ShowConsole() {
  if (s_noWindow) return;
  if (!s_created) Sys_CreateConsoleWindow();
}

void Sys_DestroyConsoleWindow() {
  if (!s_created) return;
  Sys_FlushConsoleQueue();
  Plat_ConsoleFlush();
  s_created = false;
}

void Sys_SetConsoleReadOnly() { s_closing = true; }
bool Sys_IsConsoleClosing() { return s_closing; }
bool Sys_HasConsoleWindow() { return s_created && !s_noWindow; }

void Sys_ConsoleOutput(const char* text) {
  if (s_noWindow) return;
  if (!s_created) {
    // Before the console exists (tools, tests, early start-up) text goes straight out.
    char* conversion = ConversionBuffer();
    Sys_ConvertConsoleText(text, conversion, kConversionSize);
    WriteOut(conversion);
    return;
  }
  if (Sys_OnMainThread()) {
    Sys_FlushConsoleQueue();
    Sys_AppendConsoleText(text);
  } else {
    Sys_QueueConsoleText(text);
  }
}

void Sys_QueueConsoleText(const char* text) {
  std::lock_guard<std::mutex> guard(s_queueLock);
  size_t length = std::strlen(text);
  if (s_queueLength + length < CONSOLE_QUEUE_SIZE) {
    // The main loop may be waiting; text from other threads must not wait long for it.
    if (!s_queueLength && length) Plat_WakeMainWait();
    std::memcpy(s_queue + s_queueLength, text, length + 1);
    s_queueLength += length;
  }
}

void Sys_FlushConsoleQueue() {
  if (!Sys_OnMainThread()) return;
  Sys_FlushConsoleQueueForExit();
}

void Sys_FlushConsoleQueueForExit() {
  if (!Sys_HasConsoleWindow()) return;
  char copy[CONSOLE_QUEUE_SIZE];
  {
    std::lock_guard<std::mutex> guard(s_queueLock);
    if (!s_queueLength) return;
    std::memcpy(copy, s_queue, s_queueLength + 1);
    s_queueLength = 0;
    s_queue[0] = 0;
  }
  Sys_AppendConsoleText(copy);
}

int32_t Sys_ConvertConsoleText(const char* text, char* out, int32_t outSize) {
  size_t length = std::strlen(text);
  if (length >= CONSOLE_QUEUE_SIZE) text += length - (CONSOLE_QUEUE_SIZE - 1);
  int32_t o = 0;
  // The terminal ends lines with a line feed where the window's box wants a pair.
  for (const char* s = text; *s && o < outSize - 3;) {
    if (s[0] == '\n' && s[1] == '\r') {
      out[o++] = '\n';
      s += 2;
    } else if (s[0] == '\r' || s[0] == '\n') {
      out[o++] = '\n';
      ++s;
    } else if (I_IsColorCode(s)) {
      s += 2;
    } else {
      out[o++] = *s++;
    }
  }
  out[o] = 0;
  return o;
}

void Sys_AppendConsoleText(const char* text) {
  if (!Sys_HasConsoleWindow()) return;
  char* conversion = ConversionBuffer();
  Sys_ConvertConsoleText(text, conversion, kConversionSize);
  WriteOut(conversion);
}

void Sys_EnterConsoleLine(const char* line) {
  size_t pending = std::strlen(s_pendingInput);
  size_t room = pending < kPendingTextLimit ? kPendingTextLimit - pending : 0;
  size_t n = std::strlen(line);
  if (n > room) n = room;
  std::memcpy(s_pendingInput + pending, line, n);
  s_pendingInput[pending + n] = 0;
  if (n == 0) return;
  char clipped[CONSOLE_INPUT_SIZE];
  std::memcpy(clipped, line, n);
  clipped[n] = 0;
  Sys_AddConsoleHistory(clipped);
  I_strncat(s_pendingInput, sizeof(s_pendingInput), "\n");
  char echo[CONSOLE_INPUT_SIZE];
  Com_FormatInto(echo, sizeof(echo), "]%s", clipped);
  Sys_ConsoleOutput(echo);
  Sys_ConsoleOutput("\n");
}

const char* Sys_TakeConsoleInput() {
  char line[CONSOLE_INPUT_SIZE];
  for (;;) {
    int64_t length = Plat_ConsolePeekLineLength();
    if (length < 0) break;
    if (length > static_cast<int64_t>(kPendingTextLimit)) {
      // Cut, it would run as another command than the one typed.
      Plat_ConsolePollLine(line, sizeof(line));
      Com_PrintToChannel(CON_CHANNEL_SYSTEM, "Console line of %lli characters refused: at most %i are allowed\n",
                         static_cast<long long>(length), static_cast<int32_t>(kPendingTextLimit));
      continue;
    }
    // A line that no longer fits in this frame's input waits for the next frame.
    if (std::strlen(s_pendingInput) + static_cast<size_t>(length) > kPendingTextLimit) break;
    Plat_ConsolePollLine(line, sizeof(line));
    Sys_EnterConsoleLine(line);
  }
  if (!s_pendingInput[0]) return nullptr;
  I_CopyTerminated(s_takenInput, s_pendingInput, sizeof(s_takenInput));
  s_pendingInput[0] = 0;
  return s_takenInput;
}

void Sys_AddConsoleHistory(const char* line) {
  if (s_historyCount && !I_CompareNoCase(line, s_history[s_historyCount - 1])) {
    s_historyCursor = s_historyCount;
    return;
  }
  if (s_historyCount == CONSOLE_HISTORY_COUNT) {
    std::memmove(s_history[0], s_history[1], sizeof(s_history[0]) * (CONSOLE_HISTORY_COUNT - 1));
    --s_historyCount;
  }
  I_CopyTerminated(s_history[s_historyCount], line, CONSOLE_INPUT_SIZE);
  ++s_historyCount;
  s_historyCursor = s_historyCount;
}

int32_t Sys_GetConsoleHistoryCount() { return s_historyCount; }

const char* Sys_GetConsoleHistoryEntry(int32_t index) {
  return index >= 0 && index < s_historyCount ? s_history[index] : nullptr;
}

const char* Sys_ConsoleHistoryUp() {
  if (!s_historyCount) return nullptr;
  if (s_historyCursor > 0) --s_historyCursor;
  return s_history[s_historyCursor];
}

const char* Sys_ConsoleHistoryDown() {
  // Past the newest entry there is nothing further forward.
  if (!s_historyCount || s_historyCursor >= s_historyCount) return nullptr;
  if (s_historyCursor < s_historyCount - 1) ++s_historyCursor;
  return s_history[s_historyCursor];
}

void Sys_CheckConsoleClose() {
  if (!Plat_PendingQuitSignal()) return;
  Plat_TakeQuitSignal();
  if (s_closing) return;
  char* text = static_cast<char*>(std::malloc(5));
  std::memcpy(text, "quit", 5);
  Sys_PostEvent(0, SE_CONSOLE, SYS_CONSOLE_RUN_AT_ONCE, 0, 5, text);
}

void Sys_CheckQuitRequest() {
  if (!Sys_OnMainThread() || !Plat_PendingQuitSignal()) return;
  Plat_TakeQuitSignal();
  if (s_closing) return;
  Cmd_ExecuteTextNow(0, 0, "quit");
}

bool Sys_PumpMessages() {
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  Sys_CheckConsoleClose();
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
  // A lost device is reset after the messages (never on the server, which has none).
  return R_CheckDevice();
}

void Sys_HideGameWindow() {}
void Sys_DestroyGameWindow() {}
void Sys_SetKeyboardHook(bool on) {}
void Sys_UpdateKeyboardHook() {}
void Sys_SaveAccessibilityKeys() {}
void Sys_SetAccessibilityShortcuts(bool restore) {}

void Sys_SetConsoleSinkForTest(SysConsoleSink sink) {
  s_sink = sink;
  s_created = sink != nullptr;
  s_noWindow = false;
}

void Sys_ResetConsoleForTest() {
  std::lock_guard<std::mutex> guard(s_queueLock);
  s_queueLength = 0;
  s_queue[0] = 0;
  s_pendingInput[0] = 0;
  s_historyCount = 0;
  s_historyCursor = 0;
  s_closing = false;
}
