#pragma once
// Raw files that hold an info string after a header word (graph files and the like).
#include <cstdint>

constexpr int32_t LIVE_RAW_INFO_BUFFER_SIZE = 8192;

// Loads the raw file of the path into the 8,192-byte buffer (longer files are cut), checks
// that it begins with the header word and that the rest is a valid info value, and returns
// the text after the header. Drop errors name the file and its kind.
const char* Com_LoadRawInfoString(const char* path, const char* kindName, const char* header, char* buffer);
// Copies the raw file of the path into the buffer; null when no loaded zone has it.
char* Com_CopyRawFile(const char* path, char* buffer, int32_t size);
