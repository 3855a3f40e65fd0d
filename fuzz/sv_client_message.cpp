// A client message against a connected, active slot: the body (reliable client commands,
// then user-command blocks with their key) is arbitrary; it is Huffman-coded and sent
// behind a valid channel header, as a client would. Nothing may crash, reading stays in
// the message, and the slot's rings stay in range.
//
// Input: the first byte picks the acknowledged message and command numbers; the rest is the
// message body before coding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/huffman.h"
#include "net/msg.h"
#include "sv_fuzz_setup.h"

namespace {

NetAddress g_from;
int32_t g_sequence = 1;

void Setup() {
  SvFuzz::Setup();
  g_from = SvFuzz::Peer(1);
}

// The slot as a freshly connected, active client.
void ResetSlot() {
  SvFuzz::ActivateSlot(1, g_from);
  g_sequence = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size < 1 || size > 1500) return 0;
  ResetSlot();
  ServerClient* c = SV_GetClient(1);
  std::vector<uint8_t> coded(Msg_HuffmanEncodedBound(static_cast<int32_t>(size)) + 16);
  int32_t codedLength = Msg_HuffmanEncodeBytes(data + 1, coded.data(), static_cast<int32_t>(size - 1),
                                               static_cast<int32_t>(coded.size()));
  if (codedLength < 0) return 0;
  std::vector<uint8_t> packet(SV_SCRATCH_MESSAGE_SIZE);
  NetMsg msg;
  Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  Msg_WriteLong(&msg, g_sequence++);
  Msg_WriteByte(&msg, SV_GetServerIdByte());
  Msg_WriteLong(&msg, data[0] & 0x0F);
  Msg_WriteLong(&msg, 0);
  Msg_WriteData(&msg, coded.data(), codedLength);
  SV_HandlePacket(g_from, &msg);
  SV_RunQueuedUserCmds();
  if (c->state < CS_FREE || c->state > CS_ACTIVE) abort();
  if (c->cmdWrite - c->cmdRead > SV_QUEUED_USER_CMDS || c->cmdWrite - c->cmdRead < 0) abort();
  if (c->ackedMessageCount < 0) abort();
  return 0;
}
