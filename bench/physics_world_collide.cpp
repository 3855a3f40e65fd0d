// Contacts of one box, one capsule and one cylinder against a brush and against a triangle
// group of the sample arena, each beside the collision model's swept-box trace of the same
// shape over the same place (goal: a contact query costs at most three traces), and the
// world collision of 64 bodies resting on the arena's floor (goal: "frame_pct", the share of
// a 50 ms frame for its three steps, below 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench_arena.h"
#include "collision/cm_trace.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "physics/collision/phys_world_query.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace {

CmsImageHandle s_arena;

void Arena() {
  if (s_arena) return;
  if (!g_hunk.base) Hunk_Init();
  s_arena = Bench_InstallSampleArena();
}

enum Shape { kBox, kCapsule, kCylinder };

// A shape sunk 0.5 into the ground brush (brush 0) or into the ramp's triangles at x = 900.
PhysWorldQuery MakeQuery(Shape shape, bool ramp) {
  PhysWorldQuery q;
  std::memset(&q, 0, sizeof(q));
  q.kind = shape == kBox ? PHYS_QUERY_BOX : shape == kCapsule ? PHYS_QUERY_CAPSULE : PHYS_QUERY_CYLINDER;
  q.contents = 1;
  q.cylinderAxis = 3;
  const float a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(q.axis, a, sizeof(a));
  q.shape.size[0] = q.shape.size[1] = shape == kBox ? 8.0f : 6.0f;
  q.shape.size[2] = 8.0f;
  const float lift = shape == kCapsule ? 13.5f : 7.5f;
  q.origin[0] = ramp ? 900.0f : -800.0f;
  q.origin[2] = (ramp ? 80.0f : 0.0f) + lift;
  std::memcpy(q.sweepPoint, q.origin, sizeof(q.origin));
  q.sweepPoint[2] += 100.0f;
  q.boundsRadius = 25.0f;
  return q;
}

void BM_Contacts(benchmark::State& state) {
  Arena();
  const bool ramp = state.range(1) != 0;
  const PhysWorldQuery q = MakeQuery(static_cast<Shape>(state.range(0)), ramp);
  const ClipMap& map = cm();
  const ClipBrushSet& set = *map.brushSet;
  const CollisionPartition& part = map.partitions[0];
  PhysContact contacts[128];
  for (auto _ : state) {
    PhysContactOut out = {contacts, 0, 128, PHYS_WORLD_CONTACT_STRIDE};
    if (ramp) {
      Phys_CollideQueryTriangles(map.triIndices + 3 * part.firstTri, map.verts + part.firstVertSegment * 1024,
                                 part.triCount, &q, 0, &out);
    } else {
      Phys_CollideQueryBrush(&set.brushBounds[0], &set.brushes[0], &q, &out);
    }
    benchmark::DoNotOptimize(out.count);
  }
}

// The baseline: the shape's bounds swept 8 units down onto the same place.
void BM_SweptBoxTrace(benchmark::State& state) {
  Arena();
  const PhysWorldQuery q = MakeQuery(static_cast<Shape>(state.range(0)), state.range(1) != 0);
  Bounds bounds = {{0, 0, 0}, {q.shape.size[0], q.shape.size[1], q.shape.size[2] + (q.kind == PHYS_QUERY_CAPSULE ? 6.0f : 0.0f)}};
  const float start[3] = {q.origin[0], q.origin[1], q.origin[2] + 8.0f};
  for (auto _ : state) {
    TraceResult r;
    CM_TraceWorldBox(&r, start, q.origin, &bounds, 1, &CM_GlassFilterGame, nullptr);
    benchmark::DoNotOptimize(r.fraction);
  }
}

void ShapeArgs(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < 3; ++shape) {
    for (int ramp = 0; ramp < 2; ++ramp) b->Args({shape, ramp});
  }
}
BENCHMARK(BM_Contacts)->Apply(ShapeArgs);
BENCHMARK(BM_SweptBoxTrace)->Apply(ShapeArgs);

// 64 boxes lying on the arena floor, each collided with the map once per step.
void BM_World4MapCollision(benchmark::State& state) {
  Arena();
  static bool started = false;
  if (!started) {
    started = true;
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
  }
  Phys_InitServerWorlds();
  for (int32_t i = 0; i < 64; ++i) {
    const float origin[3] = {-1000.0f + static_cast<float>(i % 8) * 40.0f, -1000.0f + static_cast<float>(i / 8) * 40.0f,
                             7.8f};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"crate", 0, 10.0f, 0.0f, 0.5f};
    PhysBody* b = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {8.0f, 8.0f, 8.0f};
    Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, b, centre, half, false);
  }
  PhysContact contacts[128];
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (int32_t step = 0; step < 3; ++step) {
      for (PhysBody* b = Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->firstBody; b; b = b->next) {
        for (PhysGeom* g = b->firstGeom; g; g = g->bodyNext) {
          benchmark::DoNotOptimize(Phys_CollideGeomWithWorld(Phys_GetWorldGeom(), g, (PHYSICS_WORLD_ENTITIES << 16) | 128,
                                                             contacts, sizeof(PhysContact)));
        }
      }
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  if (state.iterations() > 0) state.counters["frame_pct"] = total / static_cast<double>(state.iterations()) / 0.050 * 100.0;
  Phys_ShutdownServerWorlds(false);
}
BENCHMARK(BM_World4MapCollision);

}  // namespace
