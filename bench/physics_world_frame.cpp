// The game-entity world stepped as the game frame does it (three 1/60 s steps per 50 ms frame)
// with 64 boxes dropped onto a floor, falling, landing and coming to rest; the scene starts
// again every six seconds of game time.
// BM_World4Frame measures the whole frame; BM_World4SolverOnly runs the same frames but times
// only the solver's quick steps. The object layer's own share (collision, reduction, contact
// joints, impacts, drag, constraints) is the difference; goal: at most the solver's share, and
// "frame_pct" (the share of a 50 ms frame) of the whole below 5.
// The world class's collider here is a flat floor at z = 0, so the map's own collision
// (bench/physics_world_collide.cpp) stays out of these figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kFramesPerScene = 120;

int32_t FloorCollider(PhysGeom*, PhysGeom* other, int32_t flags, PhysContact* contacts, int32_t stride) {
  if (other->type != PHYS_GEOM_BOX) return 0;
  const int32_t max = flags & PHYS_CONTACT_COUNT_MASK;
  const float* l = Phys_BoxGetLengths(other);
  int32_t n = 0;
  for (int32_t corner = 0; corner < 8 && n < max; ++corner) {
    const float local[3] = {(corner & 1 ? 0.5f : -0.5f) * l[0], (corner & 2 ? 0.5f : -0.5f) * l[1],
                            (corner & 4 ? 0.5f : -0.5f) * l[2]};
    float p[3];
    Phys_RotateVec(p, other->rotation, local);
    for (int32_t i = 0; i < 3; ++i) p[i] += other->position[i];
    if (p[2] >= 0.0f) continue;
    PhysContact* c = Phys_ContactAt(contacts, n++, stride);
    std::memset(c, 0, sizeof(*c));
    c->position[0] = p[0];
    c->position[1] = p[1];
    c->normal[2] = -1.0f;
    c->depth = -p[2];
  }
  return n;
}

PhysColliderFn FloorGetCollider(int32_t other) { return other == PHYS_GEOM_BOX ? FloorCollider : nullptr; }

void StartUp() {
  static bool done = false;
  if (done) return;
  done = true;
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
  Phys_RegisterDvars();
  Phys_ResetGeomClasses();
  const PhysGeomClass rows[6] = {
      {24, nullptr, Phys_BrushModelGeomBounds, nullptr, 1}, {24, nullptr, Phys_CollmapGeomBounds, nullptr, 1},
      {12, nullptr, Phys_CylinderGeomBounds, nullptr, 1},   {12, nullptr, Phys_CapsuleGeomBounds, nullptr, 1},
      {24, nullptr, Phys_GlassGeomBounds, nullptr, 1},      {0, FloorGetCollider, Phys_WorldGeomBounds, nullptr, 0},
  };
  for (const PhysGeomClass& row : rows) Phys_RegisterGeomClass(&row);
  Phys_InitWorldGeom();
  Phys_ResolveUserColliders();
}

void BuildScene() {
  Phys_ShutdownServerWorlds(false);
  Phys_InitServerWorlds();
  for (int32_t i = 0; i < 64; ++i) {
    const float origin[3] = {static_cast<float>(i % 8) * 40.0f, static_cast<float>(i / 8) * 40.0f,
                             20.0f + static_cast<float>(i % 5) * 12.0f};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"crate", 0, 10.0f, 0.0f, 0.5f};
    PhysBody* b = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {8.0f, 8.0f, 8.0f};
    Phys_AddBoxGeom(PHYSICS_WORLD_ENTITIES, b, centre, half, false);
  }
}

// The game frame's steps, with the solver's part timed on its own.
double FrameSolverSeconds() {
  double solver = 0.0;
  for (int32_t i = 0; i < 3; ++i) {
    PhysWorld* w = Phys_GetWorld(PHYSICS_WORLD_ENTITIES);
    PhysStepData data;
    Phys_PrepareWorldStep(PHYSICS_WORLD_ENTITIES, kStep, &data);
    Phys_CollideSpaceWithWorld(Phys_GetSpace(PHYSICS_WORLD_ENTITIES), Phys_GetWorldGeom(), &data, Phys_CollidePair);
    const auto begin = std::chrono::steady_clock::now();
    Phys_QuickStep(w, kStep);
    solver += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (PhysBody* b = w->firstBody; b; b = b->next) {
      for (int32_t k = 0; k < 4; ++k) b->force[k] = b->torque[k] = 0.0f;
      for (PhysGeom* g = b->firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
    }
    Phys_ContactGroupEmpty(&g_physContactGroups[PHYSICS_WORLD_ENTITIES]);
  }
  return solver;
}

void BM_World4Frame(benchmark::State& state) {
  StartUp();
  BuildScene();
  int32_t frames = 0;
  double total = 0.0;
  for (auto _ : state) {
    if (++frames % kFramesPerScene == 0) {
      state.PauseTiming();
      BuildScene();
      state.ResumeTiming();
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < 3; ++i) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, kStep);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  if (state.iterations() > 0) state.counters["frame_pct"] = total / static_cast<double>(state.iterations()) / 0.050 * 100.0;
  Phys_ShutdownServerWorlds(false);
}

void BM_World4SolverOnly(benchmark::State& state) {
  StartUp();
  BuildScene();
  int32_t frames = 0;
  double total = 0.0;
  for (auto _ : state) {
    if (++frames % kFramesPerScene == 0) BuildScene();
    const double seconds = FrameSolverSeconds();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  if (state.iterations() > 0) state.counters["frame_pct"] = total / static_cast<double>(state.iterations()) / 0.050 * 100.0;
  Phys_ShutdownServerWorlds(false);
}

}  // namespace

BENCHMARK(BM_World4Frame);
BENCHMARK(BM_World4SolverOnly)->UseManualTime();
