// Reads arbitrary bytes as a connection packet; whatever reads is written into a new packet,
// and what that writes must read back to the same number of chunks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvCore/qvCore.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size > 0xFFFF + 64) {
    return 0;
  }
  qvPacket in;
  if (!in.deserialize(data, static_cast<uint32_t>(size))) {
    return 0;
  }
  static std::vector<uint8_t> buffer(0x20000);
  qvPacket out(in.getTag(), static_cast<uint32_t>(buffer.size()));
  uint32_t added = 0;
  qvReference<qvChunk> chunk;
  while (in.getNextChunk(&chunk)) {
    if (out.addChunk(chunk.get())) {
      ++added;
    }
  }
  if (!in.isEmpty()) abort();
  uint32_t n = out.serialize(buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (n == 0) {
    return 0;
  }
  if (n != out.getCurrentSize()) abort();
  if (added == 0) {
    return 0;  // a header alone is no packet
  }
  qvPacket again;
  if (!again.deserialize(buffer.data(), n) || again.getTag() != in.getTag()) abort();
  uint32_t count = 0;
  while (again.getNextChunk(&chunk)) {
    ++count;
  }
  // Entries past the 100th are not read.
  if (count != (added < 100 ? added : 100)) abort();
  return 0;
}
