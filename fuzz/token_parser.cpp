// Feeds arbitrary text to the token parser in every mode and reading style.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/parse.h"
#include "core/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Com_InitParse();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  // Byte 0: bit 0 punctuated, bit 1 csv, bit 2 read on the line, bit 3 unget now and then.
  uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* begin = text.c_str();
  // The input may hold zero bytes, so the bound is the first one: a body of a, zero, b puts end at
  // begin + 1.
  const char* end = begin + std::strlen(begin);

  Com_RunWithRecovery([&] {
    Com_BeginParseSession("fuzz");
    Com_SetParseSpaceDelimited(!(mode & 1));
    Com_SetCsvLineMode((mode & 2) != 0);
    const char* cursor = begin;
    bool ungotLast = false;
    // The cap stops a run whose cursor never turns null; a 1-byte input gets at most 20 steps.
    for (size_t step = 0; step < 4 * size + 16 && cursor; ++step) {
      const char* before = cursor;
      const char* token = (mode & 4) ? Com_ParseOnLine(&cursor) : Com_ParseAcrossLines(&cursor);
      if (std::strlen(token) >= PARSE_MAX_TOKEN) __builtin_trap();
      if (cursor && (cursor < begin || cursor > end)) __builtin_trap();
      if ((mode & 8) && !ungotLast && step % 3 == 0) {
        UngetToken();
        ungotLast = true;
        continue;
      }
      ungotLast = false;
      // An empty token with an unmoved cursor means on-line reading is stuck at the line's end, so
      // the rest is skipped to go on.
      if ((mode & 4) && cursor && cursor == before && !token[0]) Com_SkipRestOfLine(&cursor);
    }
    // Bit 4 also reads a rest of line from the text's start, inside the same session.
    if (mode & 16) {
      const char* again = begin;
      Com_ParseRestOfLine(&again);
    }
    Com_EndParseSession();
  });
  // An error that leaves the lambda early skips Com_EndParseSession, so sessions are reset before
  // the next input.
  Com_ResetParseSessions();
  Com_ResetErrorStateForTest();
  return 0;
}
