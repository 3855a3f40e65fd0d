// Traces over the sample arena through the plane tree, against the same segments tested
// brute force against every brush of the map: the ratio shows what the tree saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collision/cm_trace_work.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"

namespace {

// Runs the same 1024 pseudo-random segments through CM_TraceWorldBox and through a loop that calls
// CM_TraceBrush for each brush. A benchmark passes in a map function, Arena or Pillars, which
// hands its text to Install. The installed map is shared state, so that function must run before
// the brush count is read or anything is traced. Short moves use a player-sized shape and long
// rays a zero-sized one.
struct Segment {
  float start[3];
  float end[3];
};

CmsImageHandle s_installed;
// -1 while no map is installed, then 0 for the arena or 1 for the pillars.
int s_installedMap = -1;

void Install(const std::string& text, int which) {
  // Only the number is compared, not the text, so each map needs a number of its own.
  if (s_installedMap == which) return;
  if (!g_hunk.base) Hunk_Init();
  CmsMap map;
  std::string error;
  if (!CMS_BuildFromText(text, &map, &error)) std::abort();
  // Releases the old image before the new one is built. Assignment alone would build the new one
  // first and hold both for a while.
  s_installed.reset();
  s_installed = CMS_InstallImage(map);
  s_installedMap = which;
}

// The sample arena (a couple of dozen brushes).
void Arena() {
  // The file is read once, on the first call; later calls reuse the text.
  static const std::string text = [] {
    std::ifstream in(QZ_SOURCE_DIR "/content/maps/mp_stadium.map");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  Install(text, 0);
}

// The arena's extent filled with a 24 x 24 grid of pillars and crates (576 brushes).
void Pillars() {
  static const std::string text = [] {
    std::string s = "name maps/mp/pillars.d3dbsp\nworld -1536 -1536 -128 1536 1536 768\nbox -1536 -1536 -128 1536 1536 0\n";
    for (int i = 0; i < 24; ++i) {
      for (int j = 0; j < 24; ++j) {
        // Pillars are 24 wide at a spacing of 125, which leaves gaps of 101, and the last ends at
        // 1459, inside the world's 1536. Heights run from 40 to 239: i = 1, j = 2 gives 40 + 33 =
        // 73.
        const int x = -1440 + 125 * i, y = -1440 + 125 * j, h = 40 + (i * 7 + j * 13) % 200;
        s += "box " + std::to_string(x) + " " + std::to_string(y) + " 0 " + std::to_string(x + 24) + " " +
             std::to_string(y + 24) + " " + std::to_string(h) + "\n";
      }
    }
    return s;
  }();
  Install(text, 1);
}

// Short moves of 32 units (a player's frame of running) or rays across the arena.
std::vector<Segment> Segments(float length) {
  // The fixed seed gives the tree and the brute force run identical segments, without which their
  // times could not be compared.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> xy(-1400.0f, 1400.0f), z(10.0f, 200.0f), dir(-1.0f, 1.0f);
  std::vector<Segment> out(1024);
  for (Segment& s : out) {
    s.start[0] = xy(rng);
    s.start[1] = xy(rng);
    s.start[2] = z(rng);
    // Scaling z down keeps the directions mostly level.
    float d[3] = {dir(rng), dir(rng), dir(rng) * 0.2f};
    // The small addend avoids a division by zero should all three components be zero.
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-6f;
    for (int i = 0; i < 3; ++i) s.end[i] = s.start[i] + d[i] / len * length;
  }
  return out;
}

// Centre and half-size: 30 units wide and 70 tall, with the start point at the feet.
const Bounds kPlayer{{0, 0, 35}, {15, 15, 35}};
const Bounds kRay{{0, 0, 0}, {0, 0, 0}};

void TreeTrace(benchmark::State& state, void (*map)(), float length, const Bounds& bounds) {
  map();
  const std::vector<Segment> segments = Segments(length);
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index and works because there are exactly 1024 segments; another count
    // must be a power of two, with the mask changed to match.
    const Segment& s = segments[i++ & 1023];
    TraceResult r;
    CM_TraceWorldBox(&r, s.start, s.end, &bounds, CONTENTS_SOLID, &CM_GlassFilterGame, nullptr);
    benchmark::DoNotOptimize(r);
  }
}

void BruteForceTrace(benchmark::State& state, void (*map)(), float length, const Bounds& bounds) {
  map();
  const std::vector<Segment> segments = Segments(length);
  // Read after map(), since the count belongs to the installed map.
  const uint32_t brushes = cm().brushSetData.brushCount;
  size_t i = 0;
  for (auto _ : state) {
    const Segment& s = segments[i++ & 1023];
    TraceResult r;
    // The result is carried from brush to brush, so it must be reset before the first one.
    CM_ResetTraceResult(&r);
    TraceWork tw;
    CM_SetupTrace(&tw, s.start, s.end, &bounds, CONTENTS_SOLID, &CM_GlassFilterGame);
    CM_SetUprightCapsule(&tw);
    // Built from offset and radius, so it comes after the two calls that prepare the trace, and
    // before CM_BeginTraceWork.
    for (int k = 0; k < 3; ++k) tw.radiusOffset[k] = std::fabs(tw.offset[k]) + tw.radius;
    CM_BeginTraceWork(&tw);
    // There is no early exit: the remaining brushes are tested even after a hit.
    for (uint32_t b = 0; b < brushes; ++b) CM_TraceBrush(&tw, b, &r);
    benchmark::DoNotOptimize(r);
  }
}

void BM_ArenaShortCapsuleTree(benchmark::State& state) { TreeTrace(state, Arena, 32.0f, kPlayer); }
void BM_ArenaShortCapsuleBruteForce(benchmark::State& state) { BruteForceTrace(state, Arena, 32.0f, kPlayer); }
void BM_ArenaLongRayTree(benchmark::State& state) { TreeTrace(state, Arena, 2500.0f, kRay); }
void BM_ArenaLongRayBruteForce(benchmark::State& state) { BruteForceTrace(state, Arena, 2500.0f, kRay); }
void BM_PillarsShortCapsuleTree(benchmark::State& state) { TreeTrace(state, Pillars, 32.0f, kPlayer); }
void BM_PillarsShortCapsuleBruteForce(benchmark::State& state) { BruteForceTrace(state, Pillars, 32.0f, kPlayer); }
void BM_PillarsLongRayTree(benchmark::State& state) { TreeTrace(state, Pillars, 2500.0f, kRay); }
void BM_PillarsLongRayBruteForce(benchmark::State& state) { BruteForceTrace(state, Pillars, 2500.0f, kRay); }
// Grouped by map, so in the default registration order the map is swapped only once.
BENCHMARK(BM_ArenaShortCapsuleTree);
BENCHMARK(BM_ArenaShortCapsuleBruteForce);
BENCHMARK(BM_ArenaLongRayTree);
BENCHMARK(BM_ArenaLongRayBruteForce);
BENCHMARK(BM_PillarsShortCapsuleTree);
BENCHMARK(BM_PillarsShortCapsuleBruteForce);
BENCHMARK(BM_PillarsLongRayTree);
BENCHMARK(BM_PillarsLongRayBruteForce);

}  // namespace
