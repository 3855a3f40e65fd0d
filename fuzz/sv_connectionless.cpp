// The server's connectionless command parser on arbitrary out-of-band texts from a few
// addresses: getchallenge, connect with any userinfo, the voice requests and unknown
// commands. Nothing may crash; the slots keep their states in range.
//
// Input: the first byte picks the sender (0..3); the rest follows the int32 -1 marker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "sv_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SvFuzz::Setup();
    ready = true;
  }
  if (size < 1 || size > 2000) return 0;
  NetAddress from = SvFuzz::Peer(1 + (data[0] & 3));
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
