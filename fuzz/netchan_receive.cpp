// The net channel's receive path with fragments on a stream of arbitrary packets: never
// reads or writes outside the packet, the message or the reassembly buffer, and every
// accepted packet leaves the message just past a sequence newer than the one before.
//
// Input: packets, each a 2-byte little-endian length and that many bytes; the first byte
// picks the message capacity (small ones exercise the rebuild's size check).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "net/netchan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int32_t capacity = 64 + (data[0] % 8) * 512;
  size_t pos = 1;
  NetChannel channel;
  NetAddress peer{};
  peer.kind = NA_IP;
  std::vector<uint8_t> reassembly(2048);
  Netchan_Init(2, &channel, &peer, nullptr, 0, reassembly.data(), static_cast<int32_t>(reassembly.size()));
  int32_t lastAccepted = 0;
  while (pos + 2 <= size) {
    size_t length = data[pos] | (static_cast<size_t>(data[pos + 1]) << 8);
    pos += 2;
    if (length > size - pos) length = size - pos;
    if (length > static_cast<size_t>(capacity)) length = static_cast<size_t>(capacity);
    // The packet sits at the start of an exact-capacity buffer, as the pump leaves it.
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
    std::memcpy(buffer.data(), data + pos, length);
    pos += length;
    NetMsg msg;
    Msg_Init(&msg, buffer.data(), capacity);
    msg.curSize = static_cast<int32_t>(length);
    bool accepted = Netchan_ReceivePacket(&channel, &msg);
    if (channel.fragmentLength < 0 || channel.fragmentLength > channel.fragmentBufferSize) abort();
    if (msg.curSize > msg.maxSize) abort();
    if (accepted) {
      if (msg.readCount != 4 || channel.incomingSequence <= lastAccepted) abort();
      uint32_t sequence;
      std::memcpy(&sequence, buffer.data(), 4);
      if (static_cast<int32_t>(sequence & 0x7FFFFFFFu) != channel.incomingSequence) abort();
      lastAccepted = channel.incomingSequence;
    } else if (channel.incomingSequence != lastAccepted) {
      abort();
    }
  }
  return 0;
}
