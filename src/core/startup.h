#pragma once
// Process start-up: the command line, the start-up order, the core dvars and quit.
#include <cstdint>

constexpr int32_t COMMAND_LINE_SIZE = 1024;
constexpr int32_t MAX_COMMAND_LINE_ENTRIES = 32;

enum GameMode : int32_t {
  GAME_MODE_CORE = 2,
  GAME_MODE_ALIENS = 3,
  GAME_MODE_SQUAD_VS_SQUAD = 4,
};

// The entry point after the C runtime: returns only on a start-up failure.
int32_t Sys_Main(const char* commandLine);
// Sys_Main's start-up without its main loop (in-process harnesses drive the frames
// themselves); without the console there is no console window and no quit signals. False
// when the start-up texts cannot be loaded.
bool Sys_StartProcess(const char* commandLine, bool withConsole);

void Com_Startup(char* commandLine);
void Com_StartupBody(char* commandLine);
void Com_SplitCommandLine(char* commandLine);
// The split into at most 32 commands and the prefix filter (the host keys already taken out).
void Com_SplitAndFilterCommandLine(char* commandLine);
int32_t Com_GetCommandLineEntryCount();
const char* Com_GetCommandLineEntry(int32_t index);
void Com_SelectGameMode();
int32_t Com_GetGameMode();
void Com_ApplyStartupVariable(const char* name);
bool Com_IsSafeMode();
void Com_RegisterCoreDvars();
void Com_RegisterVersionDvars();
void Com_ExecDefaultConfigs(int32_t controller);
void Com_ExecStartupCommands();
void Com_ExecServerConfig(int32_t controller);
void Com_LoadStartupZones();
void Com_SetCommandLine(const char* text);
const char* Com_GetCommandLine();
[[noreturn]] void Com_QuitCommand();
void Sys_SetUnattended();
bool Sys_IsUnattended();
// The players a processor of the given speed supports, and the bandwidth a player count needs.
// The processor speed (GHz x processors) is compared with each float setting widened to double.
int32_t Com_PlayersForCpuSpeed(double ghz);
int32_t Com_BandwidthForPlayers(int32_t players);
// Tests: forget the command line split and the game mode.
void Com_ResetCommandLineForTest();
