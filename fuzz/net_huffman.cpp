// Huffman decoding of client bytes: never reads or writes past its buffers; whatever decodes
// re-encodes to the same symbols.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/huffman.h"
#include "net/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const int32_t length = static_cast<int32_t>(size);
  // Exact-size copies so that any overread is caught.
  std::vector<uint8_t> input(data, data + size);
  const int32_t room = size > 0 ? data[0] % 64 : 0;
  std::vector<uint8_t> capped(static_cast<size_t>(room));
  Msg_HuffmanDecodeBytes(input.data(), capped.data(), length, room);

  std::vector<uint8_t> out(static_cast<size_t>(Msg_HuffmanDecodedBound(length)) + 1);
  int32_t n = Msg_HuffmanDecodeBytes(input.data(), out.data(), length, static_cast<int32_t>(out.size()));
  if (n > 0) {
    std::vector<uint8_t> coded(static_cast<size_t>(Msg_HuffmanEncodedBound(n)));
    int32_t c = Msg_HuffmanEncodeBytes(out.data(), coded.data(), n, static_cast<int32_t>(coded.size()));
    if (c < 0) abort();
    std::vector<uint8_t> again(static_cast<size_t>(Msg_HuffmanDecodedBound(c)) + 1);
    int32_t m = Msg_HuffmanDecodeBytes(coded.data(), again.data(), c, static_cast<int32_t>(again.size()));
    if (m < n || std::memcmp(again.data(), out.data(), static_cast<size_t>(n)) != 0) abort();
  }

  // The message form: a header kept as it is, the rest expanded.
  NetMsg msg{};
  Msg_InitReadOnly(&msg, input.data(), length);
  Msg_ResetReadPosition(&msg);
  std::vector<uint8_t> buffer(static_cast<size_t>(room) * 8 + 4);
  int32_t offset = size > 1 ? data[1] % 8 : 0;
  if (Msg_HuffmanExpandMessage(&msg, offset, buffer.data(), static_cast<int32_t>(buffer.size()))) {
    while (Msg_ReadBits(&msg, 7) >= 0) {
    }
  }
  return 0;
}
