// The server's connectionless command parser on arbitrary out-of-band texts from a few
// addresses: getchallenge, connect with any userinfo, the voice requests and unknown
// commands. Nothing may crash; the slots keep their states in range.
//
// Input: the first byte picks the sender (0..3); the rest follows the int32 -1 marker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "server/server.h"
#include "server/sv_local.h"

namespace {

int32_t Send(int32_t length, const uint8_t*, const NetAddress*) { return length; }
int32_t Receive(NetAddress*, uint8_t*, int32_t) { return -1; }
bool HasHandle(const NetAddress*) { return true; }
int32_t Connected(const NetAddress*) { return 1; }
const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Connected};

void Setup() {
  Sys_InitMainThread();
  Cmd_Init();
  Dvar_Init();
  Dvar_DefineBool("sv_running", true, DVAR_READONLY, "");
  Dvar_DefineInt("cl_paused", 0, 0, 2, DVAR_READONLY, "");
  Dvar_DefineInt("sv_paused", 0, 0, 2, DVAR_READONLY, "");
  SV_Init();
  NET_SetOnlineTransport(&kTransport);
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = SV_MAX_CLIENTS;
  svs.snapshotFrameCount = 8;
  svs.time = 10000;
  SV_InitConfigstrings();
  sv.runState = SS_GAME;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size < 1 || size > 2000) return 0;
  NetAddress from{};
  from.kind = NA_IP;
  from.ip[0] = 127;
  from.ip[3] = 1;
  from.handleIndex = 1 + (data[0] & 3);
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), data + 1, data + size);
  packet.resize(packet.size() + 1, 0);
  NetMsg msg;
  Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  msg.curSize = static_cast<int32_t>(packet.size());
  SV_HandlePacket(from, &msg);
  svs.time += 50;
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state < CS_FREE || svs.clients[i].state > CS_ACTIVE) abort();
  return 0;
}
