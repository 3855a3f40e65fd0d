#pragma once
// Memory files: segmented, zero-run coded archives in a caller's buffer (the game-state
// archive of host migration).
//
// An archive is a sequence of segments, each a 4-byte little-endian length (the whole segment)
// and a body of coded bytes, optionally a zlib stream of them. The coded bytes are groups: a
// control byte c and literals; c 0..63 means c + 1 literals, c 64..255 means c >> 6 literals
// followed by (c & 63) + 1 implied zeros. Every segment decodes to the marker 'X' 'X' index
// 'X' 'X' first. Only one memory file is coded at a time (the coder state is process-wide).
#include <cstddef>
#include <cstdint>

struct MemFile;
using MemFileIo = void (*)(MemFile* file, int32_t size, void* bytes);

struct MemFile {
  uint8_t* data;
  uint64_t size;
  uint64_t capacity;
  uint64_t pos;
  int32_t segment;
  uint64_t segmentStart;
  int32_t segmentLength;
  bool reportErrors;
  bool error;
  bool compressed;
  MemFileIo io;
};

// Script-string user that holds the strings an archive read creates.
constexpr uint32_t MEMFILE_SCRSTR_USER = 16;

void MemFile_InitForWriting(MemFile* file, uint64_t size, void* buffer, bool reportErrors, bool compressed);
void MemFile_StartSegment(MemFile* file, int32_t index);
void MemFile_EndSegment(MemFile* file);
void MemFile_WriteData(MemFile* file, int32_t size, const void* bytes);
void MemFile_WriteString(MemFile* file, const char* text);

void MemFile_InitForReading(MemFile* file, uint64_t size, const void* buffer, bool compressed);
void MemFile_BeginSegmentRead(MemFile* file, int32_t index);
void MemFile_ReadData(MemFile* file, int32_t size, void* bytes);
const char* MemFile_ReadString(MemFile* file);

bool MemFile_IsWriting(const MemFile* file);
uint64_t MemFile_CopyTail(const MemFile* file, int32_t count, void* out);
void MemFile_AbortCoding();

// The shared zlib stream, also used by the online storage code for one-shot compression.
void MemFile_BeginDeflate(void* output, uint64_t outputSize, bool compressed);
int32_t MemFile_EndDeflate(bool compressed);
void MemFile_BeginInflate(const void* input, uint64_t inputSize, bool compressed);
int32_t MemFile_EndInflate(bool compressed);

// One-shot deflate at level 9 with a private stream; the bytes written (0 when it did not fit).
uint64_t Com_CompressBuffer(const void* input, uint64_t inputSize, void* output, uint64_t outputSize);
