// One server frame of 8 physics vehicles at three sub-steps (wheel ray casts, tyre contacts,
// vehicle-vehicle contacts and the vehicle world's step) driving over the sample arena's floor
// and up its ramp, against the same vehicles held above the ground with their wheels touching
// nothing. "frame_pct" is the share of a 50 ms frame; goal: under 3 on the ground.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/graph_float.h"
#include "core/hunk.h"
#include "database/assets/models.h"
#include "database/assets/vehicle_def.h"
#include "game/world/g_configstrings.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "physics/phys_vehicle.h"

namespace {

constexpr int32_t kCars = 8;
constexpr int32_t kModel = 1;
// Three steps of this length make one 50 ms frame, so Frame's loop count must stay at 3 for
// frame_pct to hold.
constexpr float kStep = 0.05f / 3.0f;
constexpr int32_t kFramesPerScene = 100;

// StartUp links these by address, part to collmap to model, and BuildScene passes the definition
// and curve by address too, so they need static storage. Fields left unset are zero.
PhysCollmapPart s_part;
PhysCollmap s_collmap;
XModel s_model;
VehiclePhysDef s_def;
GraphFloat s_curve;
PhysVehicle* s_cars[kCars];

void StartUp() {
  static bool done = false;
  static CmsImageHandle arena;
  // Both benchmarks come through here, and the library may enter a benchmark function several
  // times to settle its iteration count.
  if (done) return;
  done = true;
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
  Phys_RegisterDvars();
  if (!g_hunk.base) Hunk_Init();
  arena = Bench_InstallSampleArena();
  CM_ClearWorldSectors();
  s_part.shapeType = 1;
  for (int32_t i = 0; i < 3; ++i) s_part.orientation[i][i] = 1.0f;
  // Matches the model bounds below: the body spans x -60..60, y -40..40 and z 20..60 from the
  // car's origin.
  s_part.centre[2] = 40.0f;
  s_part.sizes[0] = 60.0f;
  s_part.sizes[1] = 40.0f;
  s_part.sizes[2] = 20.0f;
  s_collmap.name = "car_collmap";
  s_collmap.count = 1;
  s_collmap.parts = &s_part;
  s_collmap.centreOfMass[2] = 40.0f;
  s_collmap.inertiaDiag[0] = 500.0f;
  s_collmap.inertiaDiag[1] = 1300.0f;
  s_collmap.inertiaDiag[2] = 1700.0f;
  s_model.name = "car";
  s_model.physCollmap = &s_collmap;
  s_model.boundsMidPoint[2] = 40.0f;
  s_model.boundsHalfSize[0] = 60.0f;
  s_model.boundsHalfSize[1] = 40.0f;
  s_model.boundsHalfSize[2] = 20.0f;
  G_SetModelForIndex(kModel, &s_model);
  s_def.physicsEnabled = 1;
  s_def.driveAxles = 1;
  s_def.wheelFlags[1] = 2;
  float* t = s_def.tuning;
  t[PVT_MAX_SPEED] = 600.0f;
  t[PVT_SPEED_CAP] = 1500.0f;
  t[PVT_PITCH_DEAD_ZONE] = t[PVT_ROLL_DEAD_ZONE] = 10.0f;
  t[PVT_TRAVEL_FRONT] = t[PVT_TRAVEL_REAR] = 8.0f;
  t[PVT_SPRING_FRONT] = t[PVT_SPRING_REAR] = 60.0f;
  t[PVT_DAMP_FRONT] = t[PVT_DAMP_REAR] = 8.0f;
  t[PVT_BRAKE_STRENGTH] = 4.0f;
  t[PVT_IDLE_BRAKE] = 0.2f;
  t[PVT_OVERSPEED_BRAKE] = 1.0f;
  t[PVT_FRICTION_FRONT] = t[PVT_FRICTION_REAR] = 4.0f;
  t[PVT_UPRIGHT_DAMPING_X] = t[PVT_UPRIGHT_DAMPING_Y] = t[PVT_UPRIGHT_DAMPING_Z] = 0.1f;
  t[PVT_UPRIGHT_PITCH_STRENGTH] = t[PVT_UPRIGHT_ROLL_STRENGTH] = 0.5f;
  t[PVT_WRECK_MASS_SCALE] = 1.0f;
  t[PVT_AIR_FRICTION] = 0.1f;
  t[PVT_JOLT_THRESHOLD] = 1.0e9f;
  t[PVT_SLIDE_THRESHOLD_FRONT] = t[PVT_SLIDE_THRESHOLD_REAR] = 1.0e6f;
  // Knots (0, 100) and (1, 100) make a flat curve, so an input of 0.5 gives 100 as well.
  s_curve.knotCount = 2;
  s_curve.knots[1][0] = 1.0f;
  s_curve.knots[0][1] = s_curve.knots[1][1] = 100.0f;
  s_curve.scale = 1.0f;
}

// Two rows of four cars heading +x towards the ramp (x 700..1100, y -300..100).
void BuildScene(float z) {
  // The old worlds go first because this also runs in mid-benchmark; the pointers in s_cars are
  // stale from here until the loop below refills them.
  Phys_ShutdownServerWorlds(false);
  Phys_InitServerWorlds();
  Phys_SetWorldContentsMask(PHYSICS_WORLD_VEHICLES, 0x800211);
  PhysVeh_InitPool();
  for (int32_t i = 0; i < kCars; ++i) {
    // Car 5 gets x = 200 + 1 * 140 = 340 and y = -250 + 1 * 200 = -50. Bodies 120 long leave gaps
    // of 20 in a row, and both rows lie within the ramp's width.
    const float origin[3] = {200.0f + static_cast<float>(i % 4) * 140.0f, -250.0f + static_cast<float>(i / 4) * 200.0f, z};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    PhysVehicle* v = PhysVeh_Create(origin, angles, kModel, 10 + i, &s_def, &s_curve);
    const float wheels[4][3] = {{50, 35, 10}, {50, -35, 10}, {-50, 35, 10}, {-50, -35, 10}};
    for (int32_t w = 0; w < 4; ++w) PhysVeh_SetWheel(v, w, wheels[w]);
    PhysVeh_FinishWheels(v);
    s_cars[i] = v;
  }
}

void Frame(bool hold) {
  const PhysVehDriveCmd gas = {5.0f, 400.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (PhysVehicle* v : s_cars) PhysVeh_SetDriveCommand(v, &gas, true);
  for (int32_t s = 0; s < 3; ++s) {
    for (int32_t i = 0; i < kCars; ++i) {
      // Starting at i + 1 takes each pair once: 28 pairs per sub-step, 84 per frame.
      for (int32_t j = i + 1; j < kCars; ++j) PhysVeh_CollidePair(s_cars[i], s_cars[j], kStep);
      int32_t surfaces[6];
      float compression[6];
      if (PhysVeh_IsActive(s_cars[i])) PhysVeh_StepWheels(s_cars[i], kStep, surfaces, compression);
      if (hold) {
        // Kept in the air: no fall, so the wheels never reach the floor.
        PhysBody* b = PhysVeh_GetBody(s_cars[i]);
        // Zeroing the vertical speed removes any fall so far, and the force below cancels the
        // weight in the coming step. Both must precede Phys_RunWorldFrame and be repeated in each
        // sub-step; x and y motion stays free.
        Phys_BodySetLinearVelocity(b, b->linearVelocity[0], b->linearVelocity[1], 0.0f);
        b->force[2] -= b->mass.mass * Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->gravity[2];
      }
    }
    Phys_RunWorldFrame(PHYSICS_WORLD_VEHICLES, kStep);
  }
  for (PhysVehicle* v : s_cars) PhysVeh_UpdateKinematics(v, 20.0f);
}

void Run(benchmark::State& state, bool hold) {
  StartUp();
  const float z = hold ? 600.0f : 10.0f;
  BuildScene(z);
  int32_t frames = 0;
  double total = 0.0;
  for (auto _ : state) {
    // The counter is raised before the test, so the first scene lasts 99 frames and later full
    // ones 100. Rebuilding happens with the timer paused and outside the begin/total clock.
    if (++frames % kFramesPerScene == 0) {
      state.PauseTiming();
      BuildScene(z);
      state.ResumeTiming();
    }
    const auto begin = std::chrono::steady_clock::now();
    Frame(hold);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  // An average of 1 ms per frame gives 0.001 / 0.050 * 100 = 2. The guard avoids dividing by zero
  // when no iteration ran.
  if (state.iterations() > 0) state.counters["frame_pct"] = total / static_cast<double>(state.iterations()) / 0.050 * 100.0;
}

void BM_VehiclesOnGround(benchmark::State& state) { Run(state, false); }
void BM_VehiclesWheelsInAir(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_VehiclesOnGround)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehiclesWheelsInAir)->Unit(benchmark::kMicrosecond);
