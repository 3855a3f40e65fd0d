// The token parser and its per-thread parse sessions.
#include "core/parse.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"

namespace {
// The main, backend, server and database threads own one state each.
ParseThreadState s_parseStates[4];

// The name is kept as a pointer, so the caller's string must live as long as the session;
// Com_ScriptError prints it.
void ResetRecord(ParseSession* record, const char* name) {
  record->token[0] = 0;
  record->line = 1;
  record->ungetPending = false;
  record->spaceDelimited = true;
  record->csvLines = false;
  record->errorPrefix = "";
  record->backupLine = 0;
  record->backupCursor = nullptr;
  record->name = name;
}

// Session 0 is the base record, in use while no session is open. Deeper records are reset when
// Com_BeginParseSession reaches them.
void InitState(ParseThreadState* state) {
  state->depth = 0;
  state->lastTokenStart = nullptr;
  state->previousTokenStart = nullptr;
  state->restOfLine[0] = 0;
  ResetRecord(&state->sessions[0], "");
}

// Any other thread that parses (a tool or test thread) gets a state of its own.
ParseThreadState* OtherThreadState() {
  // Com_InitParse covers just the four fixed states, so this one is set up on its thread's first
  // use and freed when the thread ends.
  thread_local std::unique_ptr<ParseThreadState> state;
  if (!state) {
    state = std::make_unique<ParseThreadState>();
    InitState(state.get());
  }
  return state.get();
}

ParseThreadState* CurrentState() {
  switch (Sys_GetCurrentThreadSlot()) {
    case THREAD_SLOT_MAIN:
      return &s_parseStates[0];
    case THREAD_SLOT_BACKEND:
      return &s_parseStates[1];
    case THREAD_SLOT_SERVER:
      return &s_parseStates[2];
    case THREAD_SLOT_DATABASE:
      return &s_parseStates[3];
    default:
      return OtherThreadState();
  }
}

ParseSession* CurrentRecord(ParseThreadState* state) { return &state->sessions[state->depth]; }

// Bytes 1..32 and 128..255 (read as signed characters) are blank.
bool IsBlank(char c) { return c != 0 && static_cast<signed char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends to the token while there is room; further characters are dropped.
struct TokenWriter {
  char* token;
  int32_t length = 0;
  void Put(char c) {
    // Keeps the last byte free for the terminator that End writes. The callers still step over the
    // dropped characters, so an overlong token does not spill into the next one.
    if (length < PARSE_MAX_TOKEN - 1) token[length++] = c;
  }
  void End() { token[length] = 0; }
};

// Reads one comma-separated field into the session's token. A line break is left at the cursor, so
// the next on-line read returns an empty token there, which marks the end of the row. A null
// cursor marks the end of the text.
const char* ReadCsvField(ParseThreadState* state, ParseSession* record, const char** cursor, bool allowLineBreaks) {
  const char* p = *cursor;
  if (allowLineBreaks) {
    while (*p == '\r' || *p == '\n') ++p;
  } else if (*p == '\r') {
    return record->token;
  } else if (*p == '\n') {
    ++record->line;
    return record->token;
  }
  // The older start is kept so that UngetToken can step back by one token.
  state->previousTokenStart = state->lastTokenStart;
  state->lastTokenStart = p;
  TokenWriter out{record->token};
  bool collected = false;
  for (;;) {
    char c = *p;
    if (!c) break;
    if (c == ',') {
      ++p;
      if (*p) {
        out.End();
        *cursor = p;
        return record->token;
      }
      collected = true;  // a final comma still ends a (possibly empty) field
      break;
    }
    if (c == '\n') {
      out.End();
      *cursor = p;
      return record->token;
    }
    ++p;
    if (c == '\r') continue;
    collected = true;
    if (c != '"') {
      out.Put(c);
      continue;
    }
    // Inside quotes commas and line breaks are plain text, and a doubled quote stands for one:
    // "a,""b""" gives a,"b".
    while (*p) {
      if (*p == '"') {
        if (p[1] != '"') {
          ++p;
          break;
        }
        out.Put('"');
        p += 2;
      } else {
        out.Put(*p++);
      }
    }
  }
  out.End();
  // Nothing was left to read. An empty field closed by a final comma has collected set and so does
  // not end up here.
  if (!collected && out.length == 0) {
    *cursor = nullptr;
    return record->token;
  }
  *cursor = p;
  return record->token;
}

const char* kOperators[] = {"+=", "-=", "*=", "/=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!="};
}  // namespace

void Com_InitParse() {
  for (ParseThreadState& state : s_parseStates) InitState(&state);
}

// Slot 0 belongs to the base record, so PARSE_MAX_SESSIONS - 1 sessions can be nested.
void Com_BeginParseSession(const char* name) {
  ParseThreadState* state = CurrentState();
  if (state->depth >= PARSE_MAX_SESSIONS - 1) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Com_BeginParseSession: session overflow trying to parse %s\n",
                   name ? name : "");
    return;
  }
  ++state->depth;
  ResetRecord(CurrentRecord(state), name ? name : "");
}

// The outer session's record was not touched meanwhile, so its line, modes and pending unget apply
// again.
void Com_EndParseSession() {
  ParseThreadState* state = CurrentState();
  if (state->depth <= 0) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Com_EndParseSession: session underflow");
    return;
  }
  --state->depth;
}

void Com_ResetParseSessions() { CurrentState()->depth = 0; }

int32_t Com_GetParseDepth() { return CurrentState()->depth; }

// The mode belongs to the current session and is gone once that session ends.
void Com_SetParseSpaceDelimited(bool flag) { CurrentRecord(CurrentState())->spaceDelimited = flag; }

void Com_SetCsvLineMode(bool flag) { CurrentRecord(CurrentState())->csvLines = flag; }

// Returns the session's own token buffer, which the next read in that session overwrites. At the
// end of the text the token is empty and the cursor becomes null; when an on-line read meets a
// line break, the token is empty and the cursor stays put.
const char* Com_ReadToken(const char** cursor, bool allowLineBreaks) {
  ParseThreadState* state = CurrentState();
  ParseSession* record = CurrentRecord(state);
  record->token[0] = 0;
  if (!cursor || !*cursor) return record->token;
  // Taken before blanks are skipped, so that a read after UngetToken can start over from here with
  // the right line number.
  record->backupLine = record->line;
  record->backupCursor = *cursor;
  if (record->csvLines) return ReadCsvField(state, record, cursor, allowLineBreaks);

  const char* p = *cursor;
  // Blanks and comments, pass by pass; a pass that crosses a line break ends an on-line read.
  for (;;) {
    int32_t passLine = record->line;
    bool lineBreak = false;
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      // A comment that is never closed runs to the end of the text, which then counts as the end
      // of input.
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        if (*p == '\n') {
          ++record->line;
          lineBreak = true;
        }
        ++p;
      }
      if (*p) p += 2;
    }
    while (IsBlank(*p)) {
      if (*p == '\n') {
        ++record->line;
        lineBreak = true;
      }
      ++p;
    }
    if (!*p) {
      *cursor = nullptr;
      return record->token;
    }
    // The cursor was not advanced, so the line count goes back with it; otherwise the next read
    // would count the same breaks twice.
    if (lineBreak && !allowLineBreaks) {
      record->line = passLine;
      return record->token;
    }
    // Another comment right after the blanks needs another pass; anything else starts a token.
    if (!(p[0] == '/' && (p[1] == '/' || p[1] == '*'))) break;
  }

  state->previousTokenStart = state->lastTokenStart;
  state->lastTokenStart = p;
  TokenWriter out{record->token};

  if (*p == '"') {
    ++p;
    while (*p) {
      char c = *p;
      if (c == '"') {
        ++p;
        break;
      }
      if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
        out.Put(p[1]);
        p += 2;
        continue;
      }
      if (c == '\n') ++record->line;
      out.Put(c);
      ++p;
    }
  } else if (record->spaceDelimited) {
    while (*p && !IsBlank(*p)) out.Put(*p++);
  } else if (IsDigit(*p) || (*p == '.' && IsDigit(p[1]))) {
    while (IsDigit(*p) || *p == '.') out.Put(*p++);
    if (*p == 'e' || *p == 'E') {
      out.Put(*p++);
      if (*p == '+' || *p == '-') out.Put(*p++);
      if (*p) out.Put(*p++);
      while (IsDigit(*p)) out.Put(*p++);
    }
  } else if (IsLetter(*p) || *p == '_' || *p == '\\' || *p == '/') {
    // A slash or backslash is accepted only as the first character: maps/a reads as maps and then
    // /a.
    out.Put(*p++);
    while (IsLetter(*p) || IsDigit(*p) || *p == '_') out.Put(*p++);
  } else {
    // Two-character operators are tried first, so += stays whole. A sign is not part of a number:
    // -5 reads as - and then 5.
    bool matched = false;
    for (const char* op : kOperators) {
      if (p[0] == op[0] && p[1] == op[1]) {
        out.Put(*p++);
        out.Put(*p++);
        matched = true;
        break;
      }
    }
    if (!matched) out.Put(*p++);
  }
  out.End();
  *cursor = p;
  return record->token;
}

// After UngetToken the cursor and line return to where the last read began, and the token is read
// again.
const char* Com_ParseAcrossLines(const char** cursor) {
  ParseSession* record = CurrentRecord(CurrentState());
  if (record->ungetPending) {
    record->ungetPending = false;
    *cursor = record->backupCursor;
    record->line = record->backupLine;
  }
  return Com_ReadToken(cursor, true);
}

const char* Com_ParseOnLine(const char** cursor) {
  ParseSession* record = CurrentRecord(CurrentState());
  if (record->ungetPending) {
    record->ungetPending = false;
    // The cursor already stands behind the token still held in the buffer, so handing that out is
    // enough. In space-delimited mode the text is read again instead, and a token that was reached
    // across a line break then comes back empty.
    if (!record->spaceDelimited) return record->token;
    *cursor = record->backupCursor;
    record->line = record->backupLine;
  }
  return Com_ReadToken(cursor, false);
}

// Stops just after the line break, or on the terminator when there is none; unlike a read at the
// end of the text, it does not set the cursor to null.
void Com_SkipRestOfLine(const char** cursor) {
  if (!cursor || !*cursor) return;
  ParseSession* record = CurrentRecord(CurrentState());
  const char* p = *cursor;
  while (*p) {
    if (*p++ == '\n') {
      ++record->line;
      break;
    }
  }
  *cursor = p;
}

// Joins the remaining tokens with single spaces, dropping comments: a   b // c gives "a b". The
// line break itself stays unread. The result sits in the thread's state and is overwritten by the
// next call on that thread.
const char* Com_ParseRestOfLine(const char** cursor) {
  ParseThreadState* state = CurrentState();
  state->restOfLine[0] = 0;
  for (;;) {
    const char* token = Com_ParseOnLine(cursor);
    if (!token[0]) break;
    if (state->restOfLine[0]) I_strncat(state->restOfLine, sizeof(state->restOfLine), " ");
    I_strncat(state->restOfLine, sizeof(state->restOfLine), token);
  }
  return state->restOfLine;
}

// Only sets a mark; the cursor moves when Com_ParseAcrossLines or Com_ParseOnLine next runs. There
// is one backup per session, so a second unget before such a read is an error.
void UngetToken() {
  ParseThreadState* state = CurrentState();
  ParseSession* record = CurrentRecord(state);
  if (record->ungetPending) Com_ScriptError("UngetToken called twice");
  record->ungetPending = true;
  state->lastTokenStart = state->previousTokenStart;
}

int32_t Com_GetCurrentParseLine() { return CurrentRecord(CurrentState())->line; }

const char* Com_GetLastTokenLocation() { return CurrentState()->lastTokenStart; }

void Com_ScriptError(const char* format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(message, sizeof(message), format, args);
  va_end(args);
  ParseThreadState* state = CurrentState();
  // The base record has an empty name, so file and line are printed only inside a session.
  if (state->depth > 0) {
    const ParseSession* record = CurrentRecord(state);
    Com_RaiseError(ERR_DROP, ERR_LITERAL "%sFile %s, line %i: %s", record->errorPrefix, record->name, record->line,
                   message);
  } else {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "%s", message);
  }
}

void Com_ParseWarning(const char* format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(message, sizeof(message), format, args);
  va_end(args);
}
