#pragma once
// Raw files of the loaded zones: zlib-compressed text or data, inflated on request.
#include <cstdint>

struct RawFile;

constexpr uint32_t DB_RAWFILE_SCRATCH_SIZE = 131072;

// Inflates the raw file into buffer and terminates it; a buffer smaller than the length plus
// one is a drop error; a damaged raw file gives an empty text (and false).
bool DB_InflateRawFile(const RawFile* rawfile, char* buffer, int32_t bufferSize);
// length + 1
int32_t DB_GetRawFileBufferSize(const RawFile* rawfile);
int32_t DB_GetRawFileLength(const RawFile* rawfile);
// Copies the raw file of that name (inflated) into buffer and returns it, or null when no
// loaded zone has it.
char* DB_CopyRawFileByName(const char* name, char* buffer, int32_t bufferSize);
