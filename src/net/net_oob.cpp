// Out-of-band sends by address kind.
#include "net/net_oob.h"

#include <cstring>

#include "net/net_loopback.h"
#include "net/net_pump.h"

namespace {

// Kinds other than these three, a bot address among them, return false here, because
// NET_SendPacket raises a fatal error for a kind it does not send.
bool SendPacket(int32_t source, const NetAddress* to, const uint8_t* packet, int32_t length) {
  switch (to->kind) {
    case NA_LOOPBACK:
      return NET_QueueLoopbackPacket(source, length, packet, to);
    case NA_BROADCAST:
    case NA_IP:
      return NET_SendPacket(source, length, packet, to);
    default:
      return false;
  }
}

}  // namespace

bool NET_SendOutOfBandData(int32_t source, const NetAddress* to, const uint8_t* bytes, int32_t length) {
  // The four marker bytes count against the limit, so the longest payload accepted here is 2048 -
  // 4 = 2044 bytes.
  if (length < 0 || 4 + length > NET_MAX_OOB_PACKET) return false;
  uint8_t packet[NET_MAX_OOB_PACKET];
  std::memset(packet, 0xFF, 4);
  if (length > 0) std::memcpy(packet + 4, bytes, static_cast<size_t>(length));
  return SendPacket(source, to, packet, 4 + length);
}

bool NET_SendOutOfBandText(int32_t source, const NetAddress* to, const char* text) {
  size_t length = std::strlen(text);
  // The 5 is the four marker bytes plus the terminator: a text of 2043 characters just fits.
  if (length + 5 > static_cast<size_t>(NET_MAX_OOB_PACKET)) return false;
  uint8_t packet[NET_MAX_OOB_PACKET];
  std::memset(packet, 0xFF, 4);
  std::memcpy(packet + 4, text, length + 1);
  return SendPacket(source, to, packet, static_cast<int32_t>(length + 5));
}
