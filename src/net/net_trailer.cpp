// Packet trailer: a ones'-complement checksum of 16-bit words taken high byte first.
#include "net/net_trailer.h"

#include <cstring>

uint16_t NET_PacketChecksum(const uint8_t* bytes, int32_t length) {
  // Eight bytes at a time as two big-endian 32-bit words: their ones'-complement sum
  // folds to the same 16-bit sum as the four words high byte first.
  uint64_t sum = 0;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes + i, 8);
    v = __builtin_bswap64(v);
    sum += (v >> 32) + (v & 0xFFFFFFFFu);
  }
  for (; i + 1 < length; i += 2) sum += (static_cast<uint32_t>(bytes[i]) << 8) | bytes[i + 1];
  if (i < length) sum += bytes[i];  // odd byte: the low byte of a word
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void NET_WriteTrailer(uint8_t* bytes, int32_t length, int32_t source, int32_t targetLocalId) {
  uint16_t checksum = NET_PacketChecksum(bytes, length);
  bytes[length] = static_cast<uint8_t>(checksum >> 8);
  bytes[length + 1] = static_cast<uint8_t>(checksum);
  bytes[length + 2] = static_cast<uint8_t>((source & 0xF) | ((targetLocalId & 0xF) << 4));
}

bool NET_CheckTrailer(const uint8_t* bytes, int32_t length, NetTrailerInfo* out) {
  if (length < NET_TRAILER_SIZE) return false;
  int32_t payload = length - NET_TRAILER_SIZE;
  uint16_t expected = static_cast<uint16_t>((bytes[payload] << 8) | bytes[payload + 1]);
  if (NET_PacketChecksum(bytes, payload) != expected) return false;
  uint8_t ids = bytes[payload + 2];
  out->payloadLength = payload;
  out->sourceId = ids & 0xF;
  out->targetLocalId = ids >> 4;
  return true;
}
