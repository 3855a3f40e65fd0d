#pragma once
// The token parser: per-thread nested parse sessions over a text cursor.
#include <cstdint>

void Com_BeginParseSession(const char* name);
void Com_EndParseSession();
// The next token, crossing line breaks; at the end of the text the cursor becomes null and
// the token is empty.
const char* Com_ParseAcrossLines(const char** cursor);
// The next token of the current line; empty when the line ends.
const char* Com_ParseOnLine(const char** cursor);
// Moves the cursor past the next line break, or to the end of the text.
void Com_SkipRestOfLine(const char** cursor);
