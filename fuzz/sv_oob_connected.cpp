// The out-of-band requests that only a connected client's are acted on: "ihear", "icanthear",
// "syncData" and "stats", with arbitrary bodies, from one of two active slots. Nothing may
// crash or read outside the packet; the slots keep their states, and the statistics masks
// name only chunks that exist.
//
// Input: byte 0 bit 0 the sender (slot 1 or 2), bit 1 whether the character tables are loaded
// (the stream-sync reader runs only then), bits 2-3 the request (ihear, icanthear, syncData,
// stats); the rest is the body after the request's text and its terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"
#include "sv_fuzz_setup.h"

namespace {

bool g_tablesLoaded;
bool Loaded() { return g_tablesLoaded; }
void Parts(int32_t n, int32_t parts[3]) {
  parts[0] = n;
  parts[1] = 2 * n;
  parts[2] = 1;
}
int32_t Team(int32_t n) { return 1 + (n & 1); }
int32_t NoArchive(int32_t) { return 0; }
void Random(int32_t parts[3], uint32_t) { parts[0] = parts[1] = parts[2] = 1; }
const StreamSyncGame kGame = {Loaded, Parts, Team, NoArchive, Random};

const char* const kRequests[4] = {"ihear", "icanthear", "syncData", "stats"};

// Slot n as an active client of peer n.
void ResetSlot(int32_t n) {
  ServerClient* c = SvFuzz::ActivateSlot(n, SvFuzz::Peer(n));
  SV_StreamSync_ClientConnect(c, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SvFuzz::Setup();
    SV_StreamSync_SetGame(&kGame);
    // Every chunk is asked for, so that the statistics reader takes any chunk number.
    SV_SetRequiredStatChunksForTest(true, 0x7FFFFFFFu, 0xFFu);
    ready = true;
  }
  if (size < 1 || size > 3000) return 0;
  g_tablesLoaded = (data[0] & 2) != 0;
  SV_StreamSync_ClearActive();
  SV_StreamSync_MapStart(false, false);
  for (int32_t n = 1; n <= 2; ++n) ResetSlot(n);
  const char* request = kRequests[(data[0] >> 2) & 3];
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), request, request + std::strlen(request) + 1);
  packet.insert(packet.end(), data + 1, data + size);
  NetMsg msg;
  Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  msg.curSize = static_cast<int32_t>(packet.size());
  SV_HandlePacket(SvFuzz::Peer(1 + (data[0] & 1)), &msg);
  for (int32_t n = 0; n < svs.clientCount; ++n) {
    const ServerClient* c = SV_GetClient(n);
    if (c->state < CS_FREE || c->state > CS_ACTIVE) abort();
    if (c->statsReceivedChunks & ~((1u << SV_STATS_MAIN_CHUNKS) - 1)) abort();
    if (c->extStatsReceivedChunks & ~((1u << SV_STATS_EXT_CHUNKS) - 1)) abort();
  }
  return 0;
}
