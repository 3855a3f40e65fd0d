// Reads arbitrary bytes as a memory-file archive, and checks that any bytes written through
// the coder read back unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/memfile.h"
#include "core/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  bool compressed = data[0] & 1;
  const uint8_t* body = data + 1;
  size_t length = size - 1;

  // Damaged archives: only clear errors, never a crash or a read outside the buffer.
  std::vector<uint8_t> archive(body, body + length);
  Com_RunWithRecovery([&] {
    MemFile in;
    MemFile_InitForReading(&in, archive.size(), archive.data(), compressed);
    uint8_t chunk[300];
    for (int i = 0; i < 4; ++i) MemFile_ReadData(&in, 1 + (i * 97) % 300, chunk);
    for (int i = 0; i < 3; ++i) MemFile_ReadString(&in);
    MemFile_BeginSegmentRead(&in, 1);
    MemFile_ReadData(&in, 64, chunk);
    MemFile_BeginSegmentRead(&in, -1);
    MemFile_CopyTail(&in, 1, nullptr);
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();

  // Round trip: the input written as two segments reads back the same.
  std::vector<uint8_t> buffer(2 * length + 1024);
  MemFile out;
  bool wrote = Com_RunWithRecovery([&] {
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, compressed);
    MemFile_WriteData(&out, static_cast<int32_t>(length / 2), body);
    MemFile_StartSegment(&out, 1);
    MemFile_WriteData(&out, static_cast<int32_t>(length - length / 2), body + length / 2);
    MemFile_StartSegment(&out, -1);
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  if (!wrote || out.error) __builtin_trap();  // the buffer is large enough for any input
  std::vector<uint8_t> back(length + 1, 0);
  bool read = Com_RunWithRecovery([&] {
    MemFile in;
    MemFile_InitForReading(&in, out.size, buffer.data(), compressed);
    MemFile_ReadData(&in, static_cast<int32_t>(length / 2), back.data());
    MemFile_BeginSegmentRead(&in, 1);
    MemFile_ReadData(&in, static_cast<int32_t>(length - length / 2), back.data() + length / 2);
    MemFile_BeginSegmentRead(&in, -1);
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  if (!read || std::memcmp(back.data(), body, length) != 0) __builtin_trap();
  return 0;
}
