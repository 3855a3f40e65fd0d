// Game packets through the online router: a 16-bit length, then the packet (which already
// carries the net layer's trailer).
#include <cstring>

#include "core/print.h"
#include "core/threads.h"
#include "live/live_lock.h"
#include "live/vl_net.h"
#include "online/qvSocket/qvSocketRouter.h"

namespace {

// The prefix goes in front of each packet sent and is stripped from each one received.
constexpr int32_t kLengthBytes = 2;
constexpr int32_t kPreviewChars = 16;

// Both packet functions make this their first local, so it is destroyed after their handle
// references. It also covers the static preview buffer, which vlSendPacket fills while holding it.
class RouterLock : public LiveCritSectLock {
 public:
  RouterLock() : LiveCritSectLock(LIVE_CRITSECT_NET) {}
};

// The first characters of a packet for the drop lines. One static buffer: only log lines
// read it, right after it is made.
const char* vlPacketPreview(const uint8_t* bytes, int32_t length) {
  // Room for 16 characters, three dots and the terminator, exactly 20 bytes: raising kPreviewChars
  // needs a larger buffer.
  static char preview[20];
  int32_t n = 0;
  while (n < length && n < kPreviewChars && bytes[n] != 0 && bytes[n] != ' ') {
    preview[n] = static_cast<char>(bytes[n]);
    ++n;
  }
  preview[n] = 0;
  // The dots mark a cut by the limit, a space or a zero byte: "getstatus xyz" becomes
  // "getstatus...".
  if (n < length) std::strcat(preview, "...");
  return preview;
}

}  // namespace

int32_t vlSendPacket(int32_t length, const uint8_t* bytes, const NetAddress* to) {
  RouterLock lock;
  qvReference<qvAddrHandle> handle = vlGetAddrHandleForNetAdr(to);
  qvSocketRouter* router = vlGetSocketRouter();
  if (handle.isNull() || !router) return VL_SEND_NO_HANDLE;
  if (length < 0) return VL_SEND_TOO_LARGE;
  int32_t status = router->getStatus(handle);
  if (status == QV_SOCKET_CONNECTED) {
    // This limit also sizes the stack buffer below, so the test must come before the memcpy.
    if (length > VL_MAX_PACKET_BYTES) {
      Com_PrintToChannel(VL_LOG_CHANNEL, "DROPPING %i bytes packet (\"%s\") because it is too large (%i)\n", length,
                         vlPacketPreview(bytes, length), VL_MAX_PACKET_BYTES);
      return VL_SEND_TOO_LARGE;
    }
    uint8_t payload[kLengthBytes + VL_MAX_PACKET_BYTES];
    // Low byte first: a length of 300 is stored as 0x2C, 0x01, and 302 bytes go to the router.
    payload[0] = static_cast<uint8_t>(length);
    payload[1] = static_cast<uint8_t>(length >> 8);
    if (length > 0) std::memcpy(payload + kLengthBytes, bytes, static_cast<size_t>(length));
    return router->sendTo(handle, payload, static_cast<uint32_t>(length + kLengthBytes));
  }
  if (status == QV_SOCKET_PENDING) {
    Com_PrintToChannel(VL_LOG_CHANNEL, "DROPPING %i byte packet (\"%s\") because we're still connecting to the remote address\n",
                       length, vlPacketPreview(bytes, length));
    // A drop while connecting returns 0, not one of the VL_SEND codes.
    return 0;
  }
  Com_PrintToChannel(VL_LOG_CHANNEL, "DROPPING %i byte packet (\"%s\") because the connection status is %i (addrHandleIndex %u)\n",
                     length, vlPacketPreview(bytes, length), status, static_cast<uint32_t>(to->handleIndex));
  return VL_SEND_NOT_CONNECTED;
}

int32_t vlReceivePacket(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  RouterLock lock;
  qvSocketRouter* router = vlGetSocketRouter();
  if (!router || router->getInitState() != QV_ROUTER_INITIALIZED) return VL_RECEIVE_NOT_READY;
  // Tested before the cast below, which would turn a negative capacity into a huge unsigned one.
  if (capacity <= 0) return 0;
  qvReference<qvAddrHandle> sender;
  int32_t n = router->receiveFrom(&sender, buffer, static_cast<uint32_t>(capacity));
  if (n <= 0 || sender.isNull()) return n;
  int32_t index = 0;
  bool isNew = false;
  // Registration supplies the index stored in from->handleIndex; a sender that cannot be
  // registered loses its packet.
  if (!vlRegisterAddrHandle(sender, &index, &isNew)) return 0;
  // A payload shorter than its length field carries no packet.
  if (n < kLengthBytes) return 0;
  n -= kLengthBytes;
  // The two ranges overlap, hence memmove: a 10-byte payload leaves its 8 packet bytes at the
  // start of buffer.
  std::memmove(buffer, buffer + kLengthBytes, static_cast<size_t>(n));
  qvAddr real = sender->getRealAddr();
  from->kind = NA_IP;
  std::memcpy(from->ip, real.getAddress().getBytes(), 4);
  from->port = NET_PortFromHost(real.getPort());
  from->handleIndex = index;
  return n;
}
