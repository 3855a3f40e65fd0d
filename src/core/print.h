/*
 * Declares the print functions, which format into a fixed buffer and pass the text to the
 * terminal, and the console log behind them. Com_PrintToChannelV also feeds the log, with the
 * dvars com_filter_output and ds_logfile switching the two outputs.
 */
#pragma once
// Printing to the console and the console log.
#include <cstdarg>
#include <cstdint>

// The values index g_defaultConsoleChannelNames, so both must keep the same order: 10 is "files",
// 27 "dedicated_server".
enum PrintChannel : int32_t {
  CON_CHANNEL_DONTFILTER = 0,
  CON_CHANNEL_ERROR = 1,
  CON_CHANNEL_GAMENOTIFY = 2,
  CON_CHANNEL_BOLDGAME = 3,
  CON_CHANNEL_SUBTITLE = 4,
  CON_CHANNEL_OBITUARY = 5,
  CON_CHANNEL_LOGFILEONLY = 6,
  CON_CHANNEL_CONSOLEONLY = 7,
  CON_CHANNEL_GFX = 8,
  CON_CHANNEL_SOUND = 9,
  CON_CHANNEL_FILES = 10,
  CON_CHANNEL_DEVGUI = 11,
  CON_CHANNEL_PROFILE = 12,
  CON_CHANNEL_UI = 13,
  CON_CHANNEL_CLIENT = 14,
  CON_CHANNEL_SERVER = 15,
  CON_CHANNEL_SYSTEM = 16,
  CON_CHANNEL_PLAYERWEAP = 17,
  CON_CHANNEL_AI = 18,
  CON_CHANNEL_ANIM = 19,
  CON_CHANNEL_PHYSICS = 20,
  CON_CHANNEL_FX = 21,
  CON_CHANNEL_LEADERBOARDS = 22,
  CON_CHANNEL_PARSERSCRIPT = 23,
  CON_CHANNEL_SCRIPT = 24,
  CON_CHANNEL_NETWORK = 25,
  CON_CHANNEL_PROFILE_MAPLOAD = 26,
  CON_CHANNEL_DEDICATED_SERVER = 27,
};
// One more than the last channel above.
constexpr int32_t CON_DEFAULT_CHANNEL_COUNT = 28;
constexpr int32_t CON_MAX_CHANNELS = 256;
constexpr int32_t PRINT_BUFFER_SIZE = 4096;
extern const char* const g_defaultConsoleChannelNames[CON_DEFAULT_CHANNEL_COUNT];

void Com_PrintToChannel(int32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Com_PrintToChannelV(int32_t channel, const char* format, va_list args);
// Goes to the terminal only, whatever the two dvars say.
void Com_PrintToConsole(int32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Puts "Error: " in front unless the format itself, not its arguments, contains "error" in any
// case.
void Com_PrintErrorToConsole(int32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes a finished text to the console window (the terminal console here).
void Sys_ConsoleOutput(const char* text);
void Sys_ConsoleOutputCallback(int32_t channel, const char* text, void* extra);

// Drops the text while the file system is not initialized.
void Com_WriteConsoleLog(int32_t channel, const char* text);
// Does nothing off the main thread.
void Com_OpenConsoleLog();
bool Com_IsConsoleLogOpen();
// The console log's file handle (0 when it is not open).
int32_t Com_ConsoleLogHandle();
void Com_FlushConsoleLog();
void Com_CloseConsoleLog();
