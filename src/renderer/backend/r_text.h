#pragma once
// Text measurement helpers shared with the localisation and the console.
#include <cstdint>

// Decodes the UTF-8 character at the text: its code point and its length (1..4), or
// 0xFFFFFFFF with length 0 for an invalid sequence. Continuation bytes must be 0x80..0xBF, so
// the decoder never reads past a terminating zero.
uint32_t R_DecodeUtf8Char(const char* text, int32_t* length);
