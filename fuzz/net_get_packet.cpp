// Datagrams from the network through the packet pump: the input is split into datagrams
// that arrive on the plain query socket over loopback or from the online transport, and the
// pump must drop every one whose trailer does not check out and hand over the rest with
// their payload inside the message. Socket addresses of any family and bytes are also
// converted to and from net addresses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "net/msg.h"
#include "net/net_address.h"
#include "net/net_address_resolve.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "net/net_udp.h"
#include "platform/socket.h"
#include "fuzz_support.h"

namespace {
using Bytes = std::vector<uint8_t>;
std::deque<Bytes> s_online;  // what the online transport hands over next
PlatSocket s_sender = PLAT_INVALID_SOCKET;

int32_t Send(int32_t length, const uint8_t*, const NetAddress*) { return length; }
int32_t Receive(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  if (s_online.empty()) {
    Plat_SocketSetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  Bytes d = s_online.front();
  s_online.pop_front();
  from->kind = NA_IP;
  int32_t n = static_cast<int32_t>(d.size()) < capacity ? static_cast<int32_t>(d.size()) : capacity;
  if (n > 0) std::memcpy(buffer, d.data(), static_cast<size_t>(n));
  return n;
}
bool HasHandle(const NetAddress*) { return true; }
int32_t Status(const NetAddress*) { return 1; }
const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Status};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartDvars();
    Dvar_SetStringByName("query_address", "127.0.0.1");
    Dvar_SetStringByName("query_port", "0");
    NET_OpenQuerySocket();
    if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET) std::abort();
    NET_SetOnlineTransport(&kTransport);
    s_sender = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    if (s_sender == PLAT_INVALID_SOCKET) std::abort();
    return true;
  }();
  (void)ready;
  if (size > 16384) return 0;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress to = Plat_SocketAddressIPv4(loopback, NET_GetQuerySocketPort());
  // Datagrams: a head byte (bit 7: through the online transport; bit 6: with a good trailer
  // for the ends the next byte names; bits 0-5 the length in twelves), then its bytes.
  size_t at = 0;
  int32_t sent = 0;
  while (at < size && sent < 32) {
    uint8_t head = data[at++];
    uint8_t ends = (head & 0x40) && at < size ? data[at++] : 0;
    size_t n = static_cast<size_t>(head & 0x3F) * 12;
    if (n > size - at) n = size - at;
    Bytes d(data + at, data + at + n);
    at += n;
    if (head & 0x40) {
      d.resize(n + 3);
      NET_WriteTrailer(d.data(), static_cast<int32_t>(n), ends & 7, (ends >> 3) & 7);
    }
    if (head & 0x80) {
      s_online.push_back(d);
    } else if (Plat_SocketSendTo(s_sender, d.data(), d.size(), &to) == static_cast<int32_t>(d.size())) {
      ++sent;
    }
  }
  static uint8_t buffer[1400];
  for (int i = 0; i < 96; ++i) {
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    NetAddress from;
    if (!NET_GetPacket(&from, &msg)) {
      if (s_online.empty() && i > sent) break;
      continue;
    }
    if (msg.curSize < 0 || msg.curSize > msg.maxSize) std::abort();
    (void)NET_AddressToString(&from);
  }
  s_online.clear();

  // Address conversions of whatever socket address the bytes make.
  if (size >= sizeof(PlatSocketAddress)) {
    PlatSocketAddress raw;
    std::memcpy(&raw, data, sizeof(raw));
    NetAddress address;
    std::memset(&address, 0, sizeof(address));
    NET_SockAddrToAddr(&raw, &address);
    PlatSocketAddress back;
    NET_AddrToSockAddr(&address, &back);
    (void)NET_AddressToString(&address);
  }
  return 0;
}
