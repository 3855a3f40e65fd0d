// The console and server command lists, the command buffer with its queued callbacks and
// wait counter, and the execution of command lines.
#include "core/cmd.h"

#include <cstring>

#include "core/cmd_config.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "game/world/g_console.h"
#include "server/server.h"
#include "ui/ui_command_time.h"

namespace {
// Collects command text under a critical section and runs it line by line. Cmd_ExecuteBuffer runs
// the queued callbacks first, then takes commands off the front until the buffer is empty or a
// wait holds it. Cmd_ExecuteLine tokenizes a line and tries the console commands, then the
// settings, then the running game; a command linked with Com_EmptyHandler goes on to the server
// list. Configuration text bypasses the buffer and passes a filter before it reaches
// Cmd_ExecuteLine.
struct CmdBuffer {
  char data[CMD_BUFFER_SIZE];
  int32_t capacity;
  // Bytes of pending text. It may equal capacity after an insert, with no room for a terminator,
  // so the text is measured by this count.
  int32_t used;
  int32_t callbackCount;
  CmdBufferCallback callbacks[CMD_MAX_CALLBACKS];
};

CmdRecord* s_commands;
CmdRecord* s_serverCommands;
CmdBuffer s_buffer = {{}, CMD_BUFFER_SIZE, 0, 0, {}};
int32_t s_waitFrames;

CmdRecord s_execRecord;
CmdRecord s_waitRecord;

// The list keeps the name pointer and the caller's record, not copies, so both must outlive the
// registration. For a name already linked the new record is left untouched.
void Link(CmdRecord** list, const char* name, CmdHandler handler, CmdRecord* record) {
  for (CmdRecord* r = *list; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return;  // the first registration stays
  record->name = name;
  record->handler = handler;
  record->next = *list;
  *list = record;
}

// Finds a record ignoring case and moves it to the head of its list.
CmdRecord* FindAndPromote(CmdRecord** list, const char* name) {
  CmdRecord** link = list;
  for (CmdRecord* r = *list; r; link = &r->next, r = r->next) {
    if (I_CompareNoCase(name, r->name) != 0) continue;
    if (r != *list) {
      *link = r->next;
      r->next = *list;
      *list = r;
    }
    return r;
  }
  return nullptr;
}

void RunServerCommand(const char* line) {
  Cmd_TokenizeServerString(line);
  if (Cmd_ServerArgc() > 0) {
    CmdRecord* record = FindAndPromote(&s_serverCommands, Cmd_ServerArgv(0));
    if (record && record->handler) record->handler();
  }
  Cmd_EndTokenizedServerString();
}

// Takes the first command off the front of the buffer into line; caller holds the section.
void TakeCommand(CmdBuffer* buffer, char* line) {
  int32_t consumed = 0;
  int32_t length = Cmd_SplitCommand(buffer->data, buffer->used, &consumed);
  std::memcpy(line, buffer->data, static_cast<size_t>(length));
  line[length] = 0;
  // Text left behind the command moves to the front, so the next command starts at offset 0.
  if (consumed >= buffer->used) {
    buffer->used = 0;
  } else {
    buffer->used -= consumed;
    std::memmove(buffer->data, buffer->data + consumed, static_cast<size_t>(buffer->used));
  }
  buffer->data[buffer->used] = 0;
}

// Turns the console cheat permission off for a filtered file and back on, even when a
// command of the file unwinds.
struct CheatPermissionOff {
  CheatPermissionOff() { Dvar_SetCheatPermission(false); }
  ~CheatPermissionOff() { Dvar_SetCheatPermission(true); }
};

bool StartsWithNoCase(const char* text, const char* prefix) {
  return I_CompareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}
}  // namespace

// Serves as a marker: Cmd_ExecuteLine compares a handler with this function's address and passes
// such a command to the server list.
void Com_EmptyHandler() {}
bool Com_ReturnZero(const void*) { return false; }

void Cmd_Init() {
  Cmd_ResetArgStacks();
  Link(&s_commands, "exec", Cmd_ExecCommand, &s_execRecord);
  Link(&s_commands, "wait", Cmd_WaitCommand, &s_waitRecord);
}

// Only the list heads are dropped; the records belong to those who linked them.
void Cmd_Shutdown() {
  s_commands = nullptr;
  s_serverCommands = nullptr;
}

// A command that unwinds skips the call that ends its tokenized line, so the argument stacks are
// reset here.
void Cmd_ResetAfterError() {
  Cmd_ClearNotifications();
  Cmd_ResetArgStacks();
}

void Cmd_LinkCommand(const char* name, CmdHandler handler, CmdRecord* record) {
  Link(&s_commands, name, handler, record);
}

void Cmd_LinkServerCommand(const char* name, CmdHandler handler, CmdRecord* record) {
  Link(&s_serverCommands, name, handler, record);
}

void Cmd_UnlinkCommand(const char* name) {
  // Walks the links rather than the records, so removing the head needs no case of its own. The
  // name must match in case, unlike in the lookups.
  for (CmdRecord** link = &s_commands; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      *link = (*link)->next;
      return;
    }
  }
}

const CmdRecord* Cmd_FindCommand(const char* name) {
  for (CmdRecord* r = s_commands; r; r = r->next)
    if (I_CompareNoCase(name, r->name) == 0) return r;
  return nullptr;
}

const CmdRecord* Cmd_FindServerCommand(const char* name) {
  for (CmdRecord* r = s_serverCommands; r; r = r->next)
    if (I_CompareNoCase(name, r->name) == 0) return r;
  return nullptr;
}

// Returns the command's length and sets consumed to the bytes to drop, separator included. For say
// "a;b";wait the quoted semicolon is passed over, the length is 9 and consumed is 10. A last
// command without a separator gives the same number for both.
int32_t Cmd_SplitCommand(const char* text, int32_t length, int32_t* consumed) {
  int32_t quotes = 0;
  int32_t i = 0;
  for (; i < length; ++i) {
    if (i == CMD_MAX_LINE - 1) {
      // Cut: the character after the 4095th goes as if it were the separator.
      *consumed = i + 1 <= length ? i + 1 : i;
      return i;
    }
    char c = text[i];
    if (c == '"') ++quotes;
    // An odd number of quotes so far means the position is inside a string, which shields a
    // semicolon but not a line end.
    if ((c == ';' && !(quotes & 1)) || c == '\n' || c == '\r') break;
  }
  *consumed = i < length ? i + 1 : i;
  return i;
}

void Cmd_AppendText(int32_t buffer, const char* text) {
  if (!text) return;
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  // The second character is read only when the first matched, so an empty text is not read past
  // its end.
  if ((text[0] == 'P' || text[0] == 'p') && text[1] == '0') {
    text += 2;
    while (*text == ' ') ++text;
  }
  size_t length = std::strlen(text);
  CmdBuffer* b = &s_buffer;
  // Text that does not fit is dropped whole, so no half command is left to run. The first test
  // keeps the length small enough for the cast to int32_t.
  if (length < static_cast<size_t>(b->capacity) && b->used + static_cast<int32_t>(length) < b->capacity) {
    std::memcpy(b->data + b->used, text, length);
    b->used += static_cast<int32_t>(length);
    b->data[b->used] = 0;
  }
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}

void Cmd_InsertText(int32_t buffer, const char* text) {
  if (!text) return;
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  size_t length = std::strlen(text);
  CmdBuffer* b = &s_buffer;
  // The extra byte is the newline that separates the inserted text from what was already waiting.
  if (length < static_cast<size_t>(b->capacity) && b->used + static_cast<int32_t>(length) + 1 <= b->capacity) {
    int32_t shift = static_cast<int32_t>(length) + 1;
    std::memmove(b->data + shift, b->data, static_cast<size_t>(b->used));
    std::memcpy(b->data, text, length);
    b->data[length] = '\n';
    b->used += shift;
    if (b->used < b->capacity) b->data[b->used] = 0;
  }
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}

void Cmd_ResetBuffer() {
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  s_buffer.capacity = CMD_BUFFER_SIZE;
  s_buffer.used = 0;
  s_buffer.data[0] = 0;
  s_buffer.callbackCount = 0;
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}

void Cmd_QueueCallback(int32_t buffer, CmdBufferCallback callback) {
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  // A callback that finds the queue full is dropped.
  if (s_buffer.callbackCount < CMD_MAX_CALLBACKS) s_buffer.callbacks[s_buffer.callbackCount++] = callback;
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}

int32_t Cmd_GetBufferLength(int32_t buffer) {
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  int32_t used = s_buffer.used;
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
  return used;
}

void Cmd_ExecuteBuffer(int32_t localClient, int32_t controller) {
  const int32_t bufferIndex = 0;  // the local client's buffer: only buffer 0 exists
  CmdBuffer* b = &s_buffer;
  char line[CMD_MAX_LINE];
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  while (b->callbackCount > 0) {
    CmdBufferCallback callback = b->callbacks[0];
    // The callback leaves the queue before it runs, and the section is released around the call,
    // so it can queue text or further callbacks. Those callbacks still run in this loop.
    --b->callbackCount;
    std::memmove(b->callbacks, b->callbacks + 1, sizeof(b->callbacks[0]) * static_cast<size_t>(b->callbackCount));
    Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
    SV_PauseServerThread();
    callback(bufferIndex);
    Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  }
  while (b->used > 0) {
    // Each call uses up one frame and stops. After "wait 2" this call lowers the count to 1 and
    // the next to 0, and the one after that runs the following command. The count does not fall
    // while the buffer is empty.
    if (s_waitFrames > 0) {
      --s_waitFrames;
      break;
    }
    // The command is copied out, because the text may shift while it runs without the section
    // held.
    TakeCommand(b, line);
    Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
    Cmd_ExecuteLine(localClient, controller, line);
    Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  }
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}

// Runs the text at once, past the buffer and its section. A wait in it does not delay the commands
// that follow here, but holds back the buffer.
void Cmd_ExecuteTextNow(int32_t localClient, int32_t controller, const char* text) {
  if (text) {
    char line[CMD_MAX_LINE];
    int32_t remaining = static_cast<int32_t>(std::strlen(text));
    while (remaining > 0) {
      int32_t consumed = 0;
      int32_t length = Cmd_SplitCommand(text, remaining, &consumed);
      std::memcpy(line, text, static_cast<size_t>(length));
      line[length] = 0;
      text += consumed;
      remaining -= consumed;
      Cmd_ExecuteLine(localClient, controller, line);
    }
  }
  UI_NoteCommandExecution();
}

void Cmd_ExecuteLine(int32_t localClient, int32_t controller, const char* line) {
  Cmd_TokenizeString(line);
  if (Cmd_Argc() == 0) {
    Cmd_EndTokenizedString();
    return;
  }
  Cmd_SetLevelClient(localClient, controller);
  CmdRecord* record = FindAndPromote(&s_commands, Cmd_Argv(0));
  // Has to be tested before the general handler case, which would call the empty function and end
  // there.
  if (record && record->handler == Com_EmptyHandler) {
    SV_PauseServerThread();
    Com_CheckPendingError();
    RunServerCommand(line);
  } else if (record && record->handler) {
    // A name that is neither a command nor a setting is offered to the game only while a server
    // runs; otherwise the line has no effect.
    record->handler();
  } else if (!Dvar_Command() && Dvar_GetBoolByName("sv_running")) {
    // The game's commands touch the game's state and client queues: the server thread waits.
    SV_PauseServerThread();
    G_HandleServerConsoleCommand();
  }
  Cmd_EndTokenizedString();
}

namespace {

bool IsTakenByFilter(const char* line) {
  // The blank after bind and seta keeps longer names with the same beginning from matching. Other
  // lines pass only if their first word is a setting flagged DVAR_CONFIG.
  if (StartsWithNoCase(line, "unbindall") || StartsWithNoCase(line, "bind ") || StartsWithNoCase(line, "seta "))
    return true;
  Cmd_TokenizeString(line);
  const Dvar* dvar = Cmd_Argc() > 0 ? Dvar_Find(Cmd_Argv(0)) : nullptr;
  Cmd_EndTokenizedString();
  return dvar && (dvar->flags & DVAR_CONFIG);
}

// Settings the host sets itself when a game starts: a configured value would not last.
struct HostSetSetting {
  const char* name;
  const char* source;
};
constexpr HostSetSetting kHostSetSettings[] = {
    {"sv_maxclients", "party_maxplayers"},
    {"g_gametype", "the lobby's playlist entry"},
    {"ui_gametype", "the lobby's playlist entry"},
    {"ui_mapname", "the lobby's playlist entry"},
    {"mapname", "the lobby's playlist entry"},
    {"playlist", "the lobby's game start"},
};

void WarnServerConfigLine(const char* file, const char* line, const char* why) {
  Com_PrintToChannel(CON_CHANNEL_ERROR, "WARNING: %s: \"%s\" ignored: %s\n", file, line, why);
}

// A line of the server configuration. Its seta lines may name settings that nothing has
// registered yet (a game type's limits are registered when its game starts): they are created
// as the command line creates them, so the configured value is there when the game type
// registers the setting. A line that cannot take effect is named in one warning.
void RunServerConfigLine(int32_t localClient, int32_t controller, const char* line, const char* file) {
  Cmd_TokenizeString(line);
  const int32_t argc = Cmd_Argc();
  char first[64], name[256];
  // The words are copied because they are needed after the tokenized line is ended, and
  // IsTakenByFilter tokenizes the line again.
  I_CopyTerminated(first, argc > 0 ? Cmd_Argv(0) : "", sizeof(first));
  I_CopyTerminated(name, argc > 1 ? Cmd_Argv(1) : "", sizeof(name));
  Cmd_EndTokenizedString();
  if (argc == 0) return;
  if (!IsTakenByFilter(line)) {
    WarnServerConfigLine(file, line, "only seta, bind and unbindall lines and configuration settings are taken from this file");
    return;
  }
  // A seta without a value does not count as one here, so it skips the checks below and creates
  // nothing.
  const bool seta = I_CompareNoCase(first, "seta") == 0 && argc >= 3;
  const Dvar* dvar = seta ? Dvar_Find(name) : nullptr;
  if (dvar) {
    char why[320];
    const char* kind = dvar->flags & DVAR_READONLY         ? "read-only"
                       : dvar->flags & DVAR_WRITEPROTECTED ? "write-protected"
                       : dvar->flags & DVAR_CHEAT          ? "cheat-protected"
                                                           : nullptr;
    if (kind) {
      Com_FormatInto(why, sizeof(why), "%s is %s", dvar->name, kind);
      WarnServerConfigLine(file, line, why);
      return;
    }
  }
  for (const HostSetSetting& s : kHostSetSettings)
    if (seta && I_CompareNoCase(name, s.name) == 0) {
      char why[320];
      Com_FormatInto(why, sizeof(why), "the host sets %s from %s when a game starts", s.name, s.source);
      WarnServerConfigLine(file, line, why);
      return;
    }
  // Creation is opened only if it was blocked before, so blocking it again restores the earlier
  // state and does not close it for a caller that had allowed it.
  const bool create = seta && !dvar && Dvar_IsValidName(name) && !Dvar_IsCreationAllowed();
  if (create) Dvar_AllowCreation();
  Cmd_ExecuteLine(localClient, controller, line);
  if (create) Dvar_BlockCreation();
}

// A null serverConfig drops refused lines silently; otherwise it is the file name given in the
// warnings. A null text runs nothing.
void ExecFiltered(int32_t localClient, int32_t controller, const char* text, const char* serverConfig) {
  {
    // The inner scope ends the guard before the UI is notified, so cheat permission is on again by
    // then.
    CheatPermissionOff guard;
    char line[CMD_MAX_LINE];
    int32_t remaining = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    while (remaining > 0) {
      int32_t consumed = 0;
      int32_t length = Cmd_SplitCommand(text, remaining, &consumed);
      std::memcpy(line, text, static_cast<size_t>(length));
      line[length] = 0;
      text += consumed;
      remaining -= consumed;
      if (serverConfig) RunServerConfigLine(localClient, controller, line, serverConfig);
      else if (IsTakenByFilter(line)) Cmd_ExecuteLine(localClient, controller, line);
    }
  }
  UI_NoteCommandExecution();
}

}  // namespace

void Cmd_ExecFilteredText(int32_t localClient, int32_t controller, const char* text) {
  ExecFiltered(localClient, controller, text, nullptr);
}

void Cmd_ExecServerConfigText(int32_t localClient, int32_t controller, const char* text, const char* file) {
  ExecFiltered(localClient, controller, text, file);
}

void Cmd_WaitCommand() {
  int32_t frames = 1;
  // Without exactly one argument the wait is one frame. A count of 0 or less does not hold the
  // buffer.
  if (Cmd_Argc() == 2) frames = static_cast<int32_t>(I_atol(Cmd_Argv(1)));
  Sys_EnterCritSect(CRITSECT_CMD_BUFFER);
  s_waitFrames = frames;
  Sys_LeaveCritSect(CRITSECT_CMD_BUFFER);
}
