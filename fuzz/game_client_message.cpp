// A playing client's messages all the way into the game: the body (reliable client commands,
// then user-command blocks with their key) is arbitrary; it is Huffman-coded behind a valid
// channel header and read by the server, whose commands the game takes (its client commands,
// and each user command's buttons, aim, moves, weapons, steer bytes and location selection in
// its think) for client 1 of a game of four over a floor. Nothing may crash; the slots keep
// their states and rings in range and the players finite positions.
//
// Input: byte 0 bits 0-3 the acknowledged message number, bit 4 location selection on for the
// client; the rest is the message body before coding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/players/p_player_words.h"
#include "game/shared/movement/bg_pmove.h"
#include "game_fuzz_setup.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "sv_fuzz_setup.h"

namespace {

constexpr int32_t kClient = 1;
int32_t g_sequence = 1;

// Everything below z = 0 is solid: a box traced from start to end stops on the floor.
void FloorTrace(TraceResult* r, const float* start, const float* end, const Bounds* bounds, int32_t, int32_t mask,
                const uint8_t*) {
  std::memset(r, 0, sizeof(*r));
  r->fraction = 1.0f;
  r->hitId = 2047;
  if (!(mask & 1)) return;
  const float low = bounds->midPoint[2] - bounds->halfSize[2];
  const float s = start[2] + low;
  const float e = end[2] + low;
  if (s < 0.0f) {
    r->startSolid = 1;
    r->allSolid = e < 0.0f ? 1 : 0;
    r->fraction = r->allSolid ? 0.0f : 1.0f;
    r->contents = 1;
    r->hitType = 1;
    r->hitId = 2046;
    return;
  }
  if (e >= 0.0f || !(s > e)) return;
  const float f = (s - 0.125f) / (s - e);
  r->fraction = f < 0.0f ? 0.0f : f;
  r->normal[2] = 1.0f;
  r->contents = 1;
  r->hitType = 1;
  r->hitId = 2046;
  r->walkable = 1;
}

void Setup() {
  Sys_InitMainThread();
  // Dvar texts live among the script strings: the table comes first.
  ScrStr_InitTable();
  SvFuzz::Setup();
  GameFuzz::StartGame();
}

// The game of four, its three players spawned on the floor, and client 1's channel from its peer.
void ResetMatch(bool locationSelection) {
  GameFuzz::ResetGame();
  svs.snapshotFrameCount = 8;
  svs.time = level.time;
  // The feed the server tests run with, so that their clients' commands (the seeds) decode
  // with the same key.
  svs.checksumFeed = 0x5a5a;
  EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  row = EntitySideCallbacks{};
  row.trace = &FloorTrace;
  for (int32_t n = 0; n < 3; ++n) {
    const float origin[3] = {100.0f * static_cast<float>(n), 0.0f, 0.125f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    G_ClientSpawn(&g_entities[n], origin, angles);
  }
  ServerClient* c = SV_GetClient(kClient);
  SvFuzz::OpenChannel(c, SvFuzz::Peer(1));
  if (locationSelection) PS_SetWord(&g_clients[kClient].playerState, PS_LOCATION_SELECTION_OFFSET, 1);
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
  ResetMatch((data[0] & 0x10) != 0);
  std::vector<uint8_t> coded(Msg_HuffmanEncodedBound(static_cast<int32_t>(size)) + 16);
  const int32_t codedLength = Msg_HuffmanEncodeBytes(data + 1, coded.data(), static_cast<int32_t>(size - 1),
                                                     static_cast<int32_t>(coded.size()));
  if (codedLength < 0) return 0;
  std::vector<uint8_t> packet(SV_SCRATCH_MESSAGE_SIZE);
  NetMsg msg;
  Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  Msg_WriteLong(&msg, g_sequence++);
  Msg_WriteByte(&msg, SV_GetServerIdByte());
  Msg_WriteLong(&msg, data[0] & 0x0F);
  Msg_WriteLong(&msg, svs.clients[kClient].serverCmdAcked);
  Msg_WriteData(&msg, coded.data(), codedLength);
  SV_HandlePacket(SvFuzz::Peer(1), &msg);
  SV_RunQueuedUserCmds();
  for (int32_t n = 0; n < GameFuzz::kClients; ++n) {
    const ServerClient* c = SV_GetClient(n);
    if (c->state < CS_FREE || c->state > CS_ACTIVE) abort();
    if (c->cmdWrite - c->cmdRead > SV_QUEUED_USER_CMDS || c->cmdWrite - c->cmdRead < 0) abort();
    for (float v : g_clients[n].playerState.position)
      if (!std::isfinite(v)) abort();
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
  return 0;
}
