// One world step of the rigid-body engine, with the solver's inner loop in its four-wide
// vector form and in its scalar form side by side: world 3 with 8 boxes on upright joints and
// 100 contacts, and 60 boxes settling on a floor in 12 stacks.
// "frame_pct" is the share of a 50 ms server frame that 3 such steps take (goal for world 3:
// below 1). Each benchmark first steps both forms from the same start and fails when they do
// not give the same bodies bit for bit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/collide/phys_geom.h"
#include "physics/collide/phys_space.h"
#include "physics/dynamics/phys_step.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Raw storage for one geom, which Phys_CreateBoxGeom builds in place. A slot must not move
// afterwards, because the body's firstGeom chain points to the geom.
struct alignas(16) Slot {
  uint8_t bytes[PHYS_GEOM_SLOT_SIZE];
};

PhysContactSurface ObjectSurface() {
  PhysContactSurface s = {};
  s.mode = 0x301C;
  s.mu = 1.0f;
  s.bounceVelocity = 0.1f;
  s.softErp = 0.8f;
  s.softCfm = 1e-4f;
  return s;
}

// A scene whose contacts are made once; each measured step starts from the same bodies.
struct Scene {
  // Points either at the shared g_physWorlds[3] or at ownWorld; group likewise at a shared group
  // or at ownGroup. As group can point into the Scene itself, a built Scene must not be moved.
  PhysWorld* world = nullptr;
  std::unique_ptr<PhysWorld> ownWorld;
  std::vector<PhysBody> bodies;
  std::vector<PhysBody> start;
  std::vector<PhysUprightJoint> uprights;
  std::vector<Slot> slots;
  PhysSimpleSpace space;
  std::unique_ptr<PhysContactJoint[]> contactRecords;
  PhysContactJointGroup ownGroup = {};
  PhysContactJointGroup* group = nullptr;

  // Copies whole body records back in place, so body addresses held by joints and geoms stay good
  // and the forces return to their saved values too. The contacts are not remade: they stay those
  // of the snapshot pose.
  void Restore() { std::memcpy(bodies.data(), start.data(), sizeof(PhysBody) * bodies.size()); }
  void Snapshot() { start = bodies; }
  void Step() {
    Restore();
    Phys_QuickStep(world, kStep);
  }
  // Position, quaternion and both velocities, 13 floats per body: 104 for world 3, 780 for the
  // pile.
  std::vector<float> State() const {
    std::vector<float> s;
    for (const PhysBody& b : bodies) {
      s.insert(s.end(), b.position, b.position + 3);
      s.insert(s.end(), b.quaternion, b.quaternion + 4);
      s.insert(s.end(), b.linearVelocity, b.linearVelocity + 3);
      s.insert(s.end(), b.angularVelocity, b.angularVelocity + 3);
    }
    return s;
  }
};

// World 3: eight vehicle-like boxes, each held upright and touching the ground at 12 or 13 points.
void BuildWorld3(Scene* s) {
  s->world = &g_physWorlds[3];
  Phys_WorldInit(s->world);
  s->world->worldIndex = 3;
  Phys_WorldSetAutoDisableFlag(s->world, 1);
  Phys_WorldSetAutoDisableSteps(s->world, 0);
  Phys_WorldSetMaxAngularSpeed(s->world, 15.0f);
  Phys_WorldSetGravity(s->world, 0, 0, -800.0f);
  s->group = &g_physContactGroups[3];
  Phys_ContactGroupClear(s->group);
  s->bodies.resize(8);
  s->uprights.resize(8);
  for (int32_t i = 0; i < 8; ++i) {
    PhysBody* b = &s->bodies[static_cast<size_t>(i)];
    Phys_BodyInit(b, s->world);
    Phys_BodySetPosition(b, static_cast<float>(i) * 300.0f, 0, 30.0f);
    PhysMass m;
    Phys_MassSetBoxTotal(&m, 1500.0f, 200, 100, 60);
    Phys_BodySetMass(b, &m);
    Phys_BodySetLinearVelocity(b, 200.0f, 10.0f * static_cast<float>(i), -5.0f);
    Phys_BodySetAngularVelocity(b, 0.1f, -0.2f, 0.3f);
    PhysUprightJoint* u = &s->uprights[static_cast<size_t>(i)];
    std::memset(u, 0, sizeof(*u));
    u->dampingX = u->dampingY = 2.0f;
    u->dampingZ = 1.0f;
    u->rollStrength = u->pitchStrength = 4000.0f;
    u->rollDeadZone = u->pitchDeadZone = 0.05f;
    Phys_JointInit(u, s->world, PHYS_JOINT_UPRIGHT);
    Phys_JointAttach(u, b, nullptr);
  }
  const PhysContactSurface surface = ObjectSurface();
  for (int32_t c = 0; c < 100; ++c) {
    // Contacts are dealt out in turn, so boxes 0 to 3 get 13 and boxes 4 to 7 get 12. Since c and
    // c % 8 are both odd or both even, one box has all its contacts along one side. For c = 99:
    // box 3, corner 12, x = 900 + 90 = 990, y = 50.
    PhysBody* b = &s->bodies[static_cast<size_t>(c % 8)];
    const float corner = static_cast<float>(c / 8);
    PhysContact k = {{b->position[0] + (corner - 6.0f) * 15.0f, b->position[1] + ((c & 1) ? 50.0f : -50.0f), 0.0f},
                     {0, 0, 1},
                     0.5f + 0.01f * static_cast<float>(c % 13),
                     0};
    PhysContactJoint* j = Phys_ContactGroupAdd(s->world, s->group, &surface, &k);
    Phys_JointAttach(j, b, nullptr);
  }
  s->Snapshot();
}

// Keeps at most 16 contacts for a pair of geoms and stops adding when the group returns no joint.
// The floor geom has no body, so the joint gets null on that side.
void NearCallback(void* context, PhysGeom* g1, PhysGeom* g2) {
  auto* s = static_cast<Scene*>(context);
  PhysContact buf[16];
  const int32_t n = Phys_CollideGeoms(g1, g2, 16, buf, sizeof(PhysContact));
  const PhysContactSurface surface = ObjectSurface();
  for (int32_t i = 0; i < n; ++i) {
    PhysContactJoint* j = Phys_ContactGroupAdd(s->world, s->group, &surface, &buf[i]);
    if (!j) return;
    Phys_JointAttach(j, g1->body, g2->body);
  }
}

// The order matters: contacts come from the current pose, the step uses them, then forces are
// zeroed and the geoms are told that their bodies moved. Emptying the group last keeps old
// contacts from adding up towards the pile's limit of 1000.
void CollideAndStep(Scene* s) {
  Phys_SpaceCollideAllPairs(&s->space, s, NearCallback);
  Phys_QuickStep(s->world, kStep);
  for (PhysBody& b : s->bodies) {
    for (int32_t k = 0; k < 4; ++k) b.force[k] = b.torque[k] = 0.0f;
    for (PhysGeom* g = b.firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
  }
  Phys_ContactGroupEmpty(s->group);
}

// Sixty boxes in twelve stacks of five, dropped on a floor and let settle for half a second.
void BuildPile(Scene* s) {
  // Static because the floor geom has no body and keeps pointers to these arrays, which it needs
  // after this function returns.
  static float floorPosition[4] = {0, 0, -50, 0};
  static float floorRotation[12];
  Phys_MatrixSetIdentity(floorRotation);
  s->ownWorld.reset(new PhysWorld{});
  s->world = s->ownWorld.get();
  Phys_WorldInit(s->world);
  Phys_WorldSetMaxAngularSpeed(s->world, 15.0f);
  Phys_WorldSetGravity(s->world, 0, 0, -800.0f);
  s->contactRecords.reset(new PhysContactJoint[1000]);
  s->ownGroup = {0, 1000, s->contactRecords.get()};
  s->group = &s->ownGroup;
  Phys_SpaceInit(&s->space);
  s->bodies.resize(60);
  s->slots.resize(61);
  for (int32_t i = 0; i < 60; ++i) {
    PhysBody* b = &s->bodies[static_cast<size_t>(i)];
    Phys_BodyInit(b, s->world);
    const int32_t stack = i / 5;
    // Stacks stand on a 4 x 3 grid 40 apart, with small sideways offsets. Boxes 10 high at 10.5
    // spacing start 0.5 apart, the lowest 1 above the floor's top at z 0. For i = 37: stack 7,
    // level 2, so x = 121, y = 40, z = 27.
    Phys_BodySetPosition(b, static_cast<float>(stack % 4) * 40.0f + static_cast<float>(i % 3),
                         static_cast<float>(stack / 4) * 40.0f, 6.0f + static_cast<float>(i % 5) * 10.5f);
    PhysMass m;
    Phys_MassSetBoxTotal(&m, 5.0f, 10, 10, 10);
    Phys_BodySetMass(b, &m);
    Phys_CreateBoxGeom(&s->slots[static_cast<size_t>(i)], &s->space, b, 10, 10, 10);
  }
  PhysBoxGeom* floor = Phys_CreateBoxGeom(&s->slots[60], &s->space, nullptr, 1000, 1000, 100);
  floor->position = floorPosition;
  floor->rotation = floorRotation;
  Phys_GeomMoved(floor);
  for (int32_t i = 0; i < 30; ++i) CollideAndStep(s);
  // The contacts of the settled pile stay for the measured steps.
  Phys_SpaceCollideAllPairs(&s->space, s, NearCallback);
  s->Snapshot();
}

bool FormsAgree(void (*build)(Scene*)) {
  std::vector<float> result[2];
  const PhysSolverForm saved = Phys_GetSolverForm();
  for (int32_t f = 0; f < 2; ++f) {
    Phys_SetSolverForm(f == 0 ? PHYS_SOLVER_SCALAR : PHYS_SOLVER_SSE2);
    Scene s;
    build(&s);
    for (int32_t i = 0; i < 10; ++i) {
      Phys_QuickStep(s.world, kStep);
      for (PhysBody& b : s.bodies)
        for (int32_t k = 0; k < 4; ++k) b.force[k] = b.torque[k] = 0.0f;
    }
    result[f] = s.State();
    // Done while the scene's bodies still exist, since the contact joints are attached to them and
    // world 3's group outlives the scene.
    Phys_ContactGroupEmpty(s.group);
  }
  Phys_SetSolverForm(saved);
  return result[0].size() == result[1].size() &&
         std::memcmp(result[0].data(), result[1].data(), result[0].size() * sizeof(float)) == 0;
}

void RunStep(benchmark::State& state, void (*build)(Scene*), PhysSolverForm form) {
  if (!FormsAgree(build)) {
    state.SkipWithError("the vector and scalar solver forms gave different bodies");
    return;
  }
  const PhysSolverForm saved = Phys_GetSolverForm();
  Phys_SetSolverForm(form);
  // Reading the form back shows whether the request was taken; if not, the benchmark is skipped
  // instead of timing another form under this name.
  if (Phys_GetSolverForm() != form) {
    state.SkipWithError("this build has no vector form");
    Phys_SetSolverForm(saved);
    return;
  }
  Scene s;
  build(&s);
  // Started after the build, so settling is not timed, but the copy in Restore is. A mean of 0.1
  // ms per step gives 0.0001 * 3 / 0.050 * 100 = 0.6 percent.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.Step();
    benchmark::DoNotOptimize(s.bodies.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // time per step x 3 sub-steps / 50 ms, in percent
  if (state.iterations() > 0)
    state.counters["frame_pct"] = seconds / static_cast<double>(state.iterations()) * 3.0 / 0.050 * 100.0;
  Phys_ContactGroupEmpty(s.group);
  Phys_SetSolverForm(saved);
}

void BM_World3Step_Sse2(benchmark::State& state) { RunStep(state, BuildWorld3, PHYS_SOLVER_SSE2); }
void BM_World3Step_Scalar(benchmark::State& state) { RunStep(state, BuildWorld3, PHYS_SOLVER_SCALAR); }
void BM_PileStep_Sse2(benchmark::State& state) { RunStep(state, BuildPile, PHYS_SOLVER_SSE2); }
void BM_PileStep_Scalar(benchmark::State& state) { RunStep(state, BuildPile, PHYS_SOLVER_SCALAR); }
BENCHMARK(BM_World3Step_Sse2);
BENCHMARK(BM_World3Step_Scalar);
BENCHMARK(BM_PileStep_Sse2);
BENCHMARK(BM_PileStep_Scalar);

}  // namespace
