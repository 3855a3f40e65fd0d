#pragma once
// The 3-byte trailer of every packet: a 16-bit checksum of the payload (high byte first)
// and one byte with the sender's source id in its low nibble and the addressed peer's
// local id in its high nibble.
#include <cstdint>

constexpr int32_t NET_TRAILER_SIZE = 3;

uint16_t NET_PacketChecksum(const uint8_t* bytes, int32_t length);
// Writes the trailer at bytes + length (the caller's buffer holds length + 3 bytes).
void NET_WriteTrailer(uint8_t* bytes, int32_t length, int32_t source, int32_t targetLocalId);

struct NetTrailerInfo {
  int32_t payloadLength;
  int32_t sourceId;       // low nibble: the sender's id
  int32_t targetLocalId;  // high nibble: the local id the sender addressed
};
// Checks the trailer of a received packet of length bytes; false when it is too short
// to hold one or the checksum does not match.
bool NET_CheckTrailer(const uint8_t* bytes, int32_t length, NetTrailerInfo* out);
