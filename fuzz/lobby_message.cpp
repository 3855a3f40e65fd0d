// The host's lobby-message reader and handlers on arbitrary messages: every id with
// truncated, oversized and out-of-range fields, in every host state and from every kind of
// sender. Nothing may read outside the message, and the host record must stay sound.
//
// Input: byte 0 the host state (mod 11), byte 1 the sender (bits 0-1: lobby host, its
// second console, a member, plain UDP; bit 2 whether members are connected); the rest
// follows "dspre" and its terminator (the first 5 bits are the id).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dedicated/dedicated.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_slots.h"
#include "fuzz_support.h"
#include "net/msg.h"

namespace {

int32_t g_now = 100000;
bool g_connected;
int32_t Now() { return g_now; }
bool IsOnlinePeer(const NetAddress* a) { return a->kind == NA_IP && a->handleIndex >= 0 && a->handleIndex < 8; }
bool IsConnected(const NetAddress* a) { return g_connected && IsOnlinePeer(a); }
void Send(const NetAddress*, const uint8_t* bytes, int32_t length, bool, int32_t*) {
  if (length < 7 || length > LOBBY_SEND_BUFFER_SIZE || std::memcmp(bytes, "dspre", 6) != 0) abort();
}
[[noreturn]] void Quit() { abort(); }
bool NotMigrating() { return false; }
const DSHostEnv kEnv = {Now, IsOnlinePeer, IsConnected, Send, Quit, NotMigrating};

NetAddress Peer(int32_t handle, uint8_t lastByte, uint16_t port) {
  NetAddress a{};
  a.kind = NA_IP;
  a.ip[0] = 10;
  a.ip[3] = lastByte;
  a.port = port;
  a.handleIndex = handle < 0 ? NET_NoHandleIndex() : handle;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static bool started = false;
  if (!started) {
    fuzzsupport::StartDvars();
    fuzzsupport::StartOnline();
    DS_Init();
    if (!Dvar_Find("sv_privateClients")) Dvar_DefineInt("sv_privateClients", 0, 0, 18, 0, "");
    if (!Dvar_Find("sv_maxclients")) Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0, "");
    DS_SetHostEnvForTest(&kEnv);
    started = true;
  }
  const NetAddress senders[4] = {Peer(1, 1, 100), Peer(1, 1, 101), Peer(2, 2, 100), Peer(-1, 1, 100)};
  DSGame_ResetRegistry();
  DS_ClearHostState();
  DSHostState* host = DS_Host();
  host->state = static_cast<DSLState>(data[0] % 11);
  host->lobbyHost = senders[0];
  host->challenge = 0x1234;
  host->members[0] = senders[0];
  host->members[1] = senders[2];
  DSGame_RegisterSlot(0, 1, 100, 0, 0, nullptr, nullptr);
  g_connected = (data[1] & 4) != 0;
  const NetAddress from = senders[data[1] & 3];

  std::vector<uint8_t> message(6 + (size - 2));
  std::memcpy(message.data(), "dspre", 6);
  std::memcpy(message.data() + 6, data + 2, size - 2);
  NetMsg msg{};
  Msg_InitReadOnly(&msg, message.data(), static_cast<int32_t>(message.size()));
  msg.readCount = 6;
  msg.bit = 0;
  if (!DSMsg_HandleMessage("dspre", &from, &msg)) abort();
  if (msg.readCount > static_cast<int32_t>(message.size()) + 4) abort();

  if (host->state < DSLStateNone || host->state > DSLStateTimedShutdown) abort();
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    const NetAddress& m = host->members[slot];
    if (m.kind != 0 && m.kind != NA_IP) abort();
  }
  // A plain UDP sender never becomes the lobby host.
  if (host->lobbyHost.kind != 0 && !IsOnlinePeer(&host->lobbyHost)) abort();
  // The migration index stays a 2-bit value, and only a member's own console becomes host.
  if (host->migration.migrationIndex < 0 || host->migration.migrationIndex > 3) abort();
  int32_t hostSlot = DSGame_GetHostClientNum();
  bool migrationEnd = size > 2 && (data[2] & 0x1F) == LOBBY_MIGRATION_ENDED_EVENT;
  if (migrationEnd && hostSlot != -1) {
    if (hostSlot >= DS_MAX_PLAYER_SLOTS || !NET_AddressesEqual(&host->members[hostSlot], &from)) abort();
    if (!NET_AddressesEqual(&host->lobbyHost, &from)) abort();
  }
  return 0;
}
