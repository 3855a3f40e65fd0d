#pragma once
// The token parser: per-thread nested parse sessions over a text cursor.
//
// A reader holds a cursor into its text and asks for tokens; the current token, the line and
// the mode flags live in the calling thread's innermost parse session. Tokens are runs of
// non-blank characters (space-delimited mode, the default), C-like words, numbers and
// operators (punctuated mode), or comma-separated fields with quoting (csv mode). Quoted
// strings and // and /* */ comments are understood in the first two.
#include <cstdint>

constexpr int32_t PARSE_MAX_TOKEN = 1024;  // 1023 characters and a terminator
constexpr int32_t PARSE_MAX_SESSIONS = 16;  // record 0 and 15 nested sessions

struct ParseSession {
  char token[PARSE_MAX_TOKEN];
  int32_t line;
  bool ungetPending;
  bool spaceDelimited;
  bool csvLines;
  const char* errorPrefix;
  int32_t backupLine;
  const char* backupCursor;
  const char* name;
};

struct ParseThreadState {
  ParseSession sessions[PARSE_MAX_SESSIONS];
  int32_t depth;
  const char* lastTokenStart;
  const char* previousTokenStart;
  char restOfLine[PARSE_MAX_TOKEN];
};

void Com_InitParse();
void Com_BeginParseSession(const char* name);
void Com_EndParseSession();
void Com_ResetParseSessions();
void Com_SetParseSpaceDelimited(bool flag);
void Com_SetCsvLineMode(bool flag);
// The next token, crossing line breaks; at the end of the text the cursor becomes null and
// the token is empty.
const char* Com_ParseAcrossLines(const char** cursor);
// The next token of the current line; empty when the line ends.
const char* Com_ParseOnLine(const char** cursor);
// Moves the cursor past the next line break, or to the end of the text.
void Com_SkipRestOfLine(const char** cursor);
// The remaining tokens of the line joined with single spaces.
const char* Com_ParseRestOfLine(const char** cursor);
// The reader behind both parse calls.
const char* Com_ReadToken(const char** cursor, bool allowLineBreaks);
void UngetToken();
int32_t Com_GetCurrentParseLine();
const char* Com_GetLastTokenLocation();
int32_t Com_GetParseDepth();
// Raises a drop error naming the session's file and line.
void Com_ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Com_ParseWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
