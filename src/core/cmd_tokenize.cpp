// The command tokenizer and the two argument stacks (console and server). Lines nest, so
// each stack keeps one level per line in progress over one shared word-text area and one
// pool of word pointers. Every thread has stacks of its own: the server thread tokenizes
// every connectionless packet while the main thread runs console and lobby lines, and a
// level pushed on one must never move the other's words.
#include <cstring>

#include "core/cmd.h"
#include "core/error.h"
#include "core/strings.h"

namespace {
constexpr int32_t TEXT_LIMIT = CMD_TEXT_POOL_SIZE - 2;  // the write position never passes 8190

struct CmdArgStack {
  int32_t nesting = -1;  // innermost level, -1 when empty
  int32_t localClient[CMD_MAX_NESTING];
  int32_t controller[CMD_MAX_NESTING];
  int32_t argc[CMD_MAX_NESTING];
  const char** argv[CMD_MAX_NESTING];
  int32_t textUsed[CMD_MAX_NESTING];
  char textPool[CMD_TEXT_POOL_SIZE];
  const char* argvPool[CMD_MAX_ARGS];
  int32_t totalUsedArgvPool;
  int32_t totalUsedTextPool;
};

thread_local CmdArgStack s_consoleArgs;
thread_local CmdArgStack s_serverArgs;

bool IsWhitespace(unsigned char c) { return (c >= 7 && c <= 13) || (c >= 24 && c <= 27) || c == 32; }

struct TextWriter {
  CmdArgStack* stack;
  int32_t pos;
  void Put(char c) {
    stack->textPool[pos] = c;
    if (pos < TEXT_LIMIT) ++pos;
  }
};

// Returns the number of words written; words go into the pool at the writer's position.
int32_t Tokenize(const char* text, int32_t maxWords, const char** argv, TextWriter* writer) {
  int32_t count = 0;
  if (!text || maxWords <= 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    while (*p && IsWhitespace(*p)) ++p;
    if (!*p) return count;
    if (p[0] == '/' && p[1] == '/') return count;
    if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(reinterpret_cast<const char*>(p) + 2, "*/");
      if (!end) return count;
      p = reinterpret_cast<const unsigned char*>(end) + 2;
      continue;
    }
    argv[count++] = &writer->stack->textPool[writer->pos];
    if (count == maxWords) {
      // The last word the limit allows is the whole rest of the line, as it stands.
      while (*p) writer->Put(static_cast<char>(*p++));
      writer->Put(0);
      return count;
    }
    if (*p == '"') {
      ++p;
      while (*p && *p != '"') {
        if (p[0] == '\\' && p[1] == '"') ++p;
        writer->Put(static_cast<char>(*p++));
      }
      if (*p == '"') ++p;
    } else {
      while (*p && !IsWhitespace(*p) && !(p[0] == '/' && (p[1] == '/' || p[1] == '*')))
        writer->Put(static_cast<char>(*p++));
    }
    writer->Put(0);
  }
}

void Push(CmdArgStack* stack, const char* text, const char* caller) {
  if (stack->nesting + 1 >= CMD_MAX_NESTING) {
    // Deeper nesting would write past the per-level arrays.
    Com_RaiseError(ERR_FATAL, "%s: more than %i nested command lines", caller, CMD_MAX_NESTING);
    return;
  }
  int32_t level = ++stack->nesting;
  stack->localClient[level] = -1;
  stack->controller[level] = 0;
  stack->argv[level] = &stack->argvPool[stack->totalUsedArgvPool];
  TextWriter writer{stack, stack->totalUsedTextPool};
  int32_t start = writer.pos;
  int32_t count = Tokenize(text, CMD_MAX_ARGS - stack->totalUsedArgvPool, stack->argv[level], &writer);
  stack->argc[level] = count;
  stack->textUsed[level] = writer.pos - start;
  stack->totalUsedArgvPool += count;
  stack->totalUsedTextPool += writer.pos - start;
}

void Pop(CmdArgStack* stack) {
  if (stack->nesting < 0) return;
  int32_t level = stack->nesting--;
  stack->totalUsedArgvPool -= stack->argc[level];
  stack->totalUsedTextPool -= stack->textUsed[level];
}

int32_t Argc(const CmdArgStack* stack) { return stack->nesting < 0 ? 0 : stack->argc[stack->nesting]; }

const char* Argv(const CmdArgStack* stack, int32_t n) {
  if (stack->nesting < 0 || n < 0 || n >= stack->argc[stack->nesting]) return "";
  return stack->argv[stack->nesting][n];
}

void Reset(CmdArgStack* stack) {
  stack->nesting = -1;
  stack->totalUsedArgvPool = 0;
  stack->totalUsedTextPool = 0;
  stack->textPool[CMD_TEXT_POOL_SIZE - 1] = 0;
}
}  // namespace

void Cmd_TokenizeString(const char* text) { Push(&s_consoleArgs, text, "Cmd_TokenizeString"); }
void Cmd_EndTokenizedString() { Pop(&s_consoleArgs); }
int32_t Cmd_Argc() { return Argc(&s_consoleArgs); }
const char* Cmd_Argv(int32_t n) { return Argv(&s_consoleArgs, n); }

int32_t Cmd_LocalClientNum() {
  return s_consoleArgs.nesting < 0 ? -1 : s_consoleArgs.localClient[s_consoleArgs.nesting];
}

int32_t Cmd_ControllerIndex() {
  return s_consoleArgs.nesting < 0 ? 0 : s_consoleArgs.controller[s_consoleArgs.nesting];
}

void Cmd_SetLevelClient(int32_t localClient, int32_t controller) {
  if (s_consoleArgs.nesting < 0) return;
  s_consoleArgs.localClient[s_consoleArgs.nesting] = localClient;
  s_consoleArgs.controller[s_consoleArgs.nesting] = controller;
}

void Cmd_TokenizeServerString(const char* text) { Push(&s_serverArgs, text, "Cmd_TokenizeServerString"); }
void Cmd_EndTokenizedServerString() { Pop(&s_serverArgs); }
int32_t Cmd_ServerArgc() { return Argc(&s_serverArgs); }
const char* Cmd_ServerArgv(int32_t n) { return Argv(&s_serverArgs, n); }

void Cmd_CopyArg(int32_t n, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  I_CopyTerminated(buffer, Cmd_ServerArgv(n), static_cast<size_t>(size));
}

void Cmd_ResetArgStacks() {
  Reset(&s_consoleArgs);
  Reset(&s_serverArgs);
}
