// The glass section of the snapshots of one frame: 18 clients over 1,500 pieces with 5% and
// 75% of them changed since every client's base, against writing the same bits for 18 clients
// without any pieces behind them. The goal is under 0.5% of the 50 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "database/assets/world.h"
#include "game/world/g_glass.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "net/msg.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"

namespace {

constexpr int32_t kClients = 18;
constexpr uint32_t kPieces = 1500;
constexpr int32_t kBufferSize = 1 << 14;

struct GlassLevel {
  std::vector<GlassPieceState> states;
  GlassData data{};
};

// A script runtime for the level notifies of broken pieces.
void StartScripts() {
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
}

void StopScripts() {
  Scr_ShutdownSystem();
  Scr_InitVariables();
  ScrStr_InitTable();
}

// A share of the pieces, picked by the seeded generator, weakened, destroyed or gone.
void ChangePieces(GlassLevel* g, double fraction) {
  g->states.assign(kPieces, GlassPieceState{});
  g->data = GlassData{};
  g->data.pieceStates = g->states.data();
  g->data.pieceCount = kPieces;
  G_LoadGlassData("bench", &g->data);
  G_SeedRandom(11);
  level.time = 10000;
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  const float point[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < kPieces; ++i) {
    if (G_RandomFloat() >= fraction) continue;
    switch (i % 3) {
      case 0:
        G_GlassDamagePiece(i, 30, point, dir);
        break;
      case 1:
        G_GlassDestroyPiece(i, point, dir);
        break;
      default:
        G_GlassRemovePiece(i);
        break;
    }
  }
  level.time = 10500;  // impacts still fresh
}

void WriteSections(benchmark::State& state, double fraction) {
  StartScripts();
  GlassLevel g;
  ChangePieces(&g, fraction);
  std::vector<uint8_t> buffer(kBufferSize);
  int32_t bits = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kClients; ++c) {
      NetMsg msg;
      Msg_Init(&msg, buffer.data(), kBufferSize);
      G_WriteGlassSnapshot(&msg, 9000);
      bits = msg.bit;
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["section_bits"] = bits;
  G_FreeGlass();
  StopScripts();
}

// The same bits as the writer's section for 18 clients, copied without pieces to look at.
void WriteSameBits(benchmark::State& state, double fraction) {
  StartScripts();
  GlassLevel g;
  ChangePieces(&g, fraction);
  std::vector<uint8_t> section(kBufferSize);
  NetMsg first;
  Msg_Init(&first, section.data(), kBufferSize);
  G_WriteGlassSnapshot(&first, 9000);
  const int32_t bitCount = first.curSize * 8;
  G_FreeGlass();
  StopScripts();
  std::vector<uint8_t> buffer(kBufferSize);
  for (auto _ : state) {
    for (int32_t c = 0; c < kClients; ++c) {
      NetMsg msg;
      Msg_Init(&msg, buffer.data(), kBufferSize);
      Msg_WriteBit(&msg, 0);  // the writer starts a bit stream the same way
      for (int32_t at = 1; at + 8 <= bitCount; at += 8) {
        const uint32_t word = (static_cast<uint32_t>(section[at >> 3]) | (static_cast<uint32_t>(section[(at >> 3) + 1]) << 8)) >>
                              (at & 7);
        Msg_WriteBits(&msg, static_cast<int32_t>(word & 0xFF), 8);
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
}

void BM_GlassSnapshot5Percent(benchmark::State& state) { WriteSections(state, 0.05); }
void BM_GlassSnapshot75Percent(benchmark::State& state) { WriteSections(state, 0.75); }
void BM_SameBitsNoPieces5Percent(benchmark::State& state) { WriteSameBits(state, 0.05); }
void BM_SameBitsNoPieces75Percent(benchmark::State& state) { WriteSameBits(state, 0.75); }

BENCHMARK(BM_GlassSnapshot5Percent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameBitsNoPieces5Percent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlassSnapshot75Percent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameBitsNoPieces75Percent)->Unit(benchmark::kMicrosecond);

}  // namespace
