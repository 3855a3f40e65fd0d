#pragma once
// The console window. The terminal stands in for it: the output box is standard output and
// the input line is standard input; closing the window (a quit signal) queues "quit".
#include <cstdint>

constexpr int32_t CONSOLE_QUEUE_SIZE = 32768;
constexpr int32_t CONSOLE_INPUT_SIZE = 512;
constexpr int32_t CONSOLE_HISTORY_COUNT = 64;

void Sys_CreateConsoleWindow();
void Sys_ShowConsole();
void Sys_DestroyConsoleWindow();
void Sys_SetConsoleReadOnly();
bool Sys_IsConsoleClosing();
bool Sys_HasConsoleWindow();

void Sys_QueueConsoleText(const char* text);
void Sys_FlushConsoleQueue();
// The fatal path writes what other threads queued from whichever thread is dying (the
// terminal, unlike a window, may be written from any thread).
void Sys_FlushConsoleQueueForExit();
void Sys_AppendConsoleText(const char* text);
// Converts console text for display: colour codes dropped, line ends made uniform. Returns
// the converted length (the output is always terminated).
int32_t Sys_ConvertConsoleText(const char* text, char* out, int32_t outSize);

// Moves typed lines into the pending input (echoing them as "]line"); called by the event
// pump. Returns the pending input (lines each ending in a line feed) or null.
const char* Sys_TakeConsoleInput();
// One entered line, as the input line's Enter key hands it over.
void Sys_EnterConsoleLine(const char* line);
void Sys_AddConsoleHistory(const char* line);
int32_t Sys_GetConsoleHistoryCount();
const char* Sys_GetConsoleHistoryEntry(int32_t index);
// Moves the history cursor (up = back, down = forward) and returns the entry, or null.
const char* Sys_ConsoleHistoryUp();
const char* Sys_ConsoleHistoryDown();

// The close request: a quit signal posts "quit" as a console line, or, once the fatal path
// marked the console closing, is ignored.
void Sys_CheckConsoleClose();

bool Sys_PumpMessages();
// The quit check of blocking waits on the main thread: a pending quit signal runs "quit" at
// once, since the event loop that would run it is held up by the wait.
void Sys_CheckQuitRequest();
void Sys_HideGameWindow();
void Sys_DestroyGameWindow();

// The low-level keyboard hook and the accessibility shortcuts have no counterpart on a
// Linux server: these keep their shape and do nothing.
void Sys_SetKeyboardHook(bool on);
void Sys_UpdateKeyboardHook();
void Sys_SaveAccessibilityKeys();
void Sys_SetAccessibilityShortcuts(bool restore);

// Tests: reset the console state and direct output to a capture instead of the terminal.
using SysConsoleSink = void (*)(const char* text);
void Sys_SetConsoleSinkForTest(SysConsoleSink sink);
void Sys_ResetConsoleForTest();
