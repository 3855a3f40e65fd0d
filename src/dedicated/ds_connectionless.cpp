// The host's entry for connectionless packets: reliable lobby traffic first, then plain
// lobby messages.
#include <cstring>

#include "dedicated/dedicated.h"
#include "dedicated/ds_host_state.h"
#include "net/msg.h"
#include "net/net_address.h"
#include "net/rmsg.h"

namespace {

constexpr int32_t kLineSize = 1024;

bool DeliverReliable(int32_t, const NetAddress* from, const char* line, NetMsg* body, void*) {
  return DS_DeliverLobbyText(from, line, body);
}

}  // namespace

bool DS_HandleConnectionlessPacket(NetAddress from, NetMsg* msg, int32_t time) {
  (void)time;  // the reliable layer keeps its own clock
  if (msg->curSize < 4) return false;
  Msg_ResetReadPosition(msg);
  if (Msg_ReadLong(msg) != -1) return false;
  char line[kLineSize];
  Msg_ReadStringLine(msg, line, sizeof(line));
  bool handled = false;
  int32_t readAfterLine = msg->readCount;
  if (RMSG_ReceivePacket(NET_DefaultLocalId(), line, &from, msg, nullptr, DeliverReliable, &handled)) return true;
  msg->readCount = readAfterLine;
  msg->bit = 0;
  if (RMSG_ReceiveAck(&from, line, msg)) return true;
  msg->readCount = readAfterLine;
  msg->bit = 0;
  return DS_DeliverLobbyText(&from, line, msg);
}
