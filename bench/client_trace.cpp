// The client's filtered world trace over the sample arena, against the server's world trace of
// the same segments: the client filter must not make the traces of physics and effects dearer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_arena.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "server/sv_world.h"
#include "ui/cg_trace_services.h"

namespace {

struct Segment {
  float start[3];
  float end[3];
};

CmsImageHandle s_installed;

void Arena() {
  if (s_installed) return;
  if (!g_hunk.base) Hunk_Init();
  s_installed = Bench_InstallSampleArena();
}

// Short capsule moves (a frame of a falling body) or long rays (an effect's line of sight).
const std::vector<Segment>& Segments(bool rays) {
  static const auto make = [](float length) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xy(-1400.0f, 1400.0f), z(10.0f, 200.0f), dir(-1.0f, 1.0f);
    std::vector<Segment> out(1024);
    for (Segment& s : out) {
      s.start[0] = xy(rng);
      s.start[1] = xy(rng);
      s.start[2] = z(rng);
      float d[3] = {dir(rng), dir(rng), dir(rng) * 0.3f};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-6f;
      for (int i = 0; i < 3; ++i) s.end[i] = s.start[i] + d[i] / len * length;
    }
    return out;
  };
  static const std::vector<Segment> shortMoves = make(24.0f);
  static const std::vector<Segment> longRays = make(2500.0f);
  return rays ? longRays : shortMoves;
}

const Bounds kCapsule{{0, 0, 0}, {6, 6, 10}};
const Bounds kRay{{0, 0, 0}, {0, 0, 0}};

template <bool kClient>
void Traces(benchmark::State& state) {
  Arena();
  const bool rays = state.range(0) != 0;
  const std::vector<Segment>& segments = Segments(rays);
  const Bounds& shape = rays ? kRay : kCapsule;
  float sum = 0.0f;
  for (auto _ : state) {
    for (const Segment& s : segments) {
      TraceResult r;
      if (kClient)
        CG_TraceWithEntityFilter(&r, s.start, s.end, &shape, 1, nullptr);
      else
        SV_TraceWorldOnly(&r, s.start, s.end, &shape, 1, nullptr);
      sum += r.fraction;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}

void ClientFilteredTrace(benchmark::State& state) { Traces<true>(state); }
void ServerWorldTrace(benchmark::State& state) { Traces<false>(state); }

}  // namespace

// Argument 0: short capsule moves; 1: long rays. The client/server ratio should stay below 1.2.
BENCHMARK(ServerWorldTrace)->Arg(0)->Arg(1);
BENCHMARK(ClientFilteredTrace)->Arg(0)->Arg(1);
