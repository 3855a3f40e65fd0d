// Reliable-message receive and acknowledgement on arbitrary packets: never reads outside
// the packet, every delivered line is terminated and every body lies inside the packet,
// and the acknowledgement is always sent. Acknowledgements are handled against a
// destination with a few pending messages.
//
// Input: the first byte picks how many messages are queued (0..7) and the first ack
// sequence; the rest is the body of an "RM" packet, then read again as an "RA" body.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "net/net_pump.h"
#include "net/rmsg.h"

namespace {

int32_t g_sent;
int32_t Send(int32_t length, const uint8_t*, const NetAddress*) { return ++g_sent, length; }
int32_t Receive(NetAddress*, uint8_t*, int32_t) { return -2; }
bool HasHandle(const NetAddress*) { return true; }
int32_t Connected(const NetAddress*) { return 1; }
const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Connected};

int32_t g_now = 100000;
int32_t Clock() { return g_now; }

size_t g_size;
bool Handler(int32_t, const NetAddress*, const char* line, NetMsg* body, void*) {
  if (std::strlen(line) >= 1024) abort();
  if (body->curSize < 0 || static_cast<size_t>(body->curSize) > g_size) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static bool installed = false;
  if (!installed) {
    NET_SetOnlineTransport(&kTransport);
    RMSG_SetClock(Clock);
    installed = true;
  }
  RMSG_Init();
  NetAddress from{};
  from.kind = NA_IP;
  from.ip[0] = 10;
  from.handleIndex = 1;
  for (int32_t i = 0; i < (data[0] & 7); ++i) {
    uint8_t body[16] = {'l', 'i', 'n', 'e', '\n'};
    RMSG_Queue(&from, body, 1 + i, 0, nullptr);
  }
  std::vector<uint8_t> packet(data + 1, data + size);
  g_size = packet.size();
  NetMsg msg{};
  Msg_InitReadOnly(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  Msg_ResetReadPosition(&msg);
  g_sent = 0;
  bool handled = false;
  if (!RMSG_ReceivePacket(0, "RM", &from, &msg, nullptr, Handler, &handled)) abort();
  if (g_sent != 1) abort();

  RMSG_HandleAck(&from, data[0] >> 3);
  Msg_ResetReadPosition(&msg);
  RMSG_ReceiveAck(&from, "RA", &msg);
  g_now += 301;
  RMSG_ResendPending();
  if (RMSG_GetPendingCount(&from) > 7) abort();
  return 0;
}
