#pragma once
// Console commands: the linked command lists, the command buffer with its queued callbacks,
// line execution (command, server command, dvar, game hook), exec and wait, and the two
// argument stacks that handlers read their words from.
#include <cstdint>

using CmdHandler = void (*)();
using CmdBufferCallback = void (*)(int32_t buffer);

// Owned by the registering code (static storage); the lists only link it.
struct CmdRecord {
  CmdRecord* next;
  const char* name;
  CmdHandler handler;
};

constexpr int32_t CMD_BUFFER_SIZE = 65536;
constexpr int32_t CMD_MAX_CALLBACKS = 32;
constexpr int32_t CMD_MAX_LINE = 4096;  // a command longer than 4095 characters is cut
constexpr int32_t CMD_MAX_NESTING = 8;
constexpr int32_t CMD_MAX_ARGS = 512;
constexpr int32_t CMD_TEXT_POOL_SIZE = 8192;
constexpr int32_t CMD_EXEC_RAWFILE_SIZE = 98304;

// The shared do-nothing handler; as a console record's handler it marks a server command.
void Com_EmptyHandler();
// The shared guard that never asks its job to wait.
bool Com_ReturnZero(const void*);

void Cmd_Init();
void Cmd_Shutdown();
void Cmd_ResetAfterError();

void Cmd_LinkCommand(const char* name, CmdHandler handler, CmdRecord* record);
void Cmd_LinkServerCommand(const char* name, CmdHandler handler, CmdRecord* record);
void Cmd_UnlinkCommand(const char* name);
const CmdRecord* Cmd_FindCommand(const char* name);        // console list, case ignored
const CmdRecord* Cmd_FindServerCommand(const char* name);  // server list, case ignored

void Cmd_AppendText(int32_t buffer, const char* text);
void Cmd_InsertText(int32_t buffer, const char* text);
void Cmd_ResetBuffer();
void Cmd_QueueCallback(int32_t buffer, CmdBufferCallback callback);
int32_t Cmd_GetBufferLength(int32_t buffer);
void Cmd_ExecuteBuffer(int32_t localClient, int32_t controller);
void Cmd_ExecuteTextNow(int32_t localClient, int32_t controller, const char* text);
void Cmd_ExecuteLine(int32_t localClient, int32_t controller, const char* line);
// Runs configuration text through the filter that confines configuration files: only
// unbindall, bind and seta lines and lines naming a configuration dvar run, with the
// console cheat permission off.
void Cmd_ExecFilteredText(int32_t localClient, int32_t controller, const char* text);
bool Cmd_ExecConfigFile(int32_t localClient, int32_t controller, const char* path);
void Cmd_ExecCommand();
void Cmd_WaitCommand();

// Splits text into commands by the buffer's rule (';' outside quotes, line ends); returns
// the length of the first command and stores how many characters it consumes (command plus
// one separator) in consumed.
int32_t Cmd_SplitCommand(const char* text, int32_t length, int32_t* consumed);

// Console argument stack.
void Cmd_TokenizeString(const char* text);
void Cmd_EndTokenizedString();
int32_t Cmd_Argc();
const char* Cmd_Argv(int32_t n);
int32_t Cmd_LocalClientNum();
int32_t Cmd_ControllerIndex();
void Cmd_SetLevelClient(int32_t localClient, int32_t controller);

// Server argument stack.
void Cmd_TokenizeServerString(const char* text);
void Cmd_EndTokenizedServerString();
int32_t Cmd_ServerArgc();
const char* Cmd_ServerArgv(int32_t n);
void Cmd_CopyArg(int32_t n, char* buffer, int32_t size);

// Empties both argument stacks of the calling thread (each thread has its own).
void Cmd_ResetArgStacks();
