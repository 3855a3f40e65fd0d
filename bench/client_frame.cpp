// One 50 ms game frame of 18 playing clients on the sample arena, each sending three user
// commands with movement and the fire button: their thinks, the touch pass and the end of
// frame, against the same frame's bare movement calls on copies of the same player states.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_arena.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/world/g_antilag.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "ui/match_rules.h"

namespace {

// Times a full client frame against bare BG_PlayerMove calls, and an antilag rewind with its
// restore against two world traces. Each benchmark first calls Arena for the map and animation
// context, then SpawnPlayers for the clients; both do their work once per process. The benchmarks
// share g_entities, g_clients and level.time, and ClientFrame moves these on as it runs.
// ArchivePositions has to follow SpawnPlayers, since it counts back from level.time and shifts the
// spawned entities.
constexpr int32_t kClients = 18;
constexpr int32_t kCommandsPerFrame = 3;

CmsImageHandle s_installed;

void Arena() {
  if (s_installed) return;
  if (!g_hunk.base) Hunk_Init();
  // No zones with recipes are loaded: the match rules stand on an empty recipe.
  MatchRules_UseEmptyRecipesForTest(true);
  ScrStr_InitTable();
  s_installed = Bench_InstallSampleArena();
  G_InitScriptConstants();
  G_InstallEntitySideCallbacks();
  // Empty player animation data: entity states pack no animations.
  static AnimScriptData* data = new AnimScriptData();
  static BgContext* context = new BgContext();
  // Clearing after construction also removes any default member values. The pointer and flag below
  // must be set after it, or they would be lost.
  std::memset(static_cast<void*>(data), 0, sizeof(AnimScriptData));
  std::memset(static_cast<void*>(context), 0, sizeof(BgContext));
  context->animScriptData = data;
  context->serverThread = true;
  BG_SetContext(context);
}

// The guard keeps later benchmarks, and repeated runs of the same one, from resetting the players.
void SpawnPlayers() {
  static bool spawned = false;
  if (spawned) return;
  spawned = true;
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = SV_MAX_CLIENTS;
  level = {};
  level.maxClients = kClients;
  // Well above zero, so times counted back from it, such as 450 ms in ArchivePositions, stay
  // positive.
  level.time = 10000;
  G_ResetEntityPool(0);
  for (int32_t n = 0; n < kClients; ++n) {
    ServerClient& c = svs.clients[n];
    c.state = CS_ACTIVE;
    // Backslash-separated key and value: name is bench. It is filled in before ClientConnect runs
    // for this slot.
    std::strcpy(c.userinfo, "\\name\\bench");
    c.channel.remoteAddress.kind = NA_IP;
    ClientConnect(n, 0);
    G_ClientBegin(n);
    g_clients[n].session.sessionState = SESS_PLAYING;
    g_clients[n].session.maxHealth = 100;
    // x runs from -600 to 590 in steps of 70 and y cycles through three rows, so no two players
    // start inside each other.
    const float origin[3] = {-600.0f + 70.0f * static_cast<float>(n), -600.0f + 20.0f * static_cast<float>(n % 3),
                             1.0f};
    const float angles[3] = {0.0f, 20.0f * static_cast<float>(n), 0.0f};
    G_ClientSpawn(&g_entities[n], origin, angles);
    g_entities[n].health = 100;
  }
}

UserCmd Command(int32_t time, int32_t n, int32_t k) {
  UserCmd cmd{};
  cmd.time = time;
  cmd.moveForward = 127;
  // Gives -60, 0 or 60: client 2 strafes by 60 on command 0 and by -60 on command 1.
  cmd.moveRight = static_cast<int8_t>(((n + k) % 3 - 1) * 60);
  // Only the middle command (k = 1) has the button down, so it is pressed and released again in
  // each frame.
  cmd.buttonBits = (k & 1) ? 0x1u : 0u;
  // A 16-bit yaw in which 65536 is a full turn: 3641 is about 20 degrees, matching the spawn
  // angles, and each further command turns about one degree more.
  cmd.aimAngles[1] = (n * 3641 + k * 200) & 0xFFFF;
  return cmd;
}

void ClientFrame(benchmark::State& state) {
  Arena();
  SpawnPlayers();
  for (auto _ : state) {
    // Kept aside because the loop below overwrites level.time.
    const int32_t frameStart = level.time;
    for (int32_t k = 0; k < kCommandsPerFrame; ++k)
      for (int32_t n = 0; n < kClients; ++n) {
        // Integer division puts the three commands 16, 33 and 50 ms into the frame. With clients
        // in the inner loop, the clock never steps back between thinks.
        UserCmd cmd = Command(frameStart + (k + 1) * 50 / kCommandsPerFrame, n, k);
        level.time = cmd.time;
        G_ClientThink(n, &cmd);
      }
    level.time = frameStart + 50;
    for (int32_t n = 0; n < kClients; ++n) G_PlayerTouchTriggers(&g_entities[n]);
    for (int32_t n = 0; n < kClients; ++n) G_ClientEndFrame(&g_entities[n]);
  }
}

void BareMoves(benchmark::State& state) {
  Arena();
  SpawnPlayers();
  static PlayerState states[kClients];
  // Copied anew on each call, so the moves leave the live clients untouched.
  for (int32_t n = 0; n < kClients; ++n) states[n] = g_clients[n].playerState;
  int32_t time = level.time;
  UserCmd previous[kClients] = {};
  for (auto _ : state) {
    for (int32_t k = 0; k < kCommandsPerFrame; ++k)
      for (int32_t n = 0; n < kClients; ++n) {
        PlayerMoveContext pm{};
        pm.player = &states[n];
        pm.command = Command(time + (k + 1) * 50 / kCommandsPerFrame, n, k);
        // All zero on the first pass; afterwards it is the command stored below once the move is
        // done.
        pm.previousCommand = previous[n];
        pm.contentMask = 0x2814011;
        pm.side = PMOVE_SIDE_SERVER;
        states[n].runSpeed = 190;
        BG_PlayerMove(&pm);
        previous[n] = pm.command;
      }
    time += 50;
  }
}

// The other players moved back 100 ms from an archive of their positions, then restored,
// against two plain bullet traces across the arena.
void ArchivePositions() {
  static bool done = false;
  if (done) return;
  done = true;
  Dvar_Init();
  Dvar_AllowCreation();
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0, "");
  SV_ClearClientPositions();
  for (int32_t f = 0; f < 10; ++f) {
    // Ten snapshots from 450 ms ago up to now. A rewind of 100 ms falls on f = 7, taken after 16
    // of the 20 units of shift, so players go back 4 units.
    svs.time = level.time - 450 + 50 * f;
    for (int32_t n = 0; n < kClients; ++n) g_entities[n].entityState.positionTrajectory.base[0] += 2.0f;
    SV_ArchiveClientPositions();
  }
}

void RewindAndRestore(benchmark::State& state) {
  Arena();
  SpawnPlayers();
  ArchivePositions();
  AntilagState rewind;
  for (auto _ : state) {
    G_AntilagRewind(level.time - 100, &rewind);
    G_AntilagRestore(&rewind);
  }
  // One more rewind outside the timing counts the moved players; zero would mean the loop had
  // timed no real work. The restore after it puts the entities back for the next benchmark.
  G_AntilagRewind(level.time - 100, &rewind);
  int32_t moved = 0;
  for (uint8_t m : rewind.moved) moved += m;
  G_AntilagRestore(&rewind);
  state.counters["moved"] = moved;
}

void TwoBulletTraces(benchmark::State& state) {
  Arena();
  SpawnPlayers();
  const float start[3] = {-1200.0f, -1200.0f, 60.0f};
  const float end[3] = {1200.0f, 1100.0f, 40.0f};
  float sum = 0.0f;
  for (auto _ : state) {
    for (int32_t k = 0; k < 2; ++k) {
      TraceResult tr{};
      G_TraceWorldPoint(&tr, start, end, 0, 0x2806831, nullptr);
      sum += tr.fraction;
    }
  }
  benchmark::DoNotOptimize(sum);
}

// Benchmarks run in registration order by default, so ClientFrame, which moves the live players,
// comes last.
BENCHMARK(TwoBulletTraces)->Unit(benchmark::kMicrosecond);
BENCHMARK(RewindAndRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClientFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
