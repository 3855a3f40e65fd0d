#pragma once
// Test support for the rigid-body engine: a world of its own, box bodies with geometry in a
// space, and a step that collides, solves and clears like the object layer does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "physics/collide/phys_boxtri.h"
#include "physics/collide/phys_geom.h"
#include "physics/collide/phys_space.h"
#include "physics/dynamics/phys_step.h"

namespace phystest {

constexpr float kGravity = 800.0f;
constexpr float kStep = 1.0f / 60.0f;

struct alignas(16) GeomSlot {
  uint8_t bytes[PHYS_GEOM_SLOT_SIZE];
};

inline void Identity(float* R) { Phys_MatrixSetIdentity(R); }

// Rotation about a unit axis by an angle, as an engine quaternion (w, x, y, z).
inline void AxisAngleQuat(float* q, float x, float y, float z, float angle) {
  const float s = std::sin(angle * 0.5f);
  q[0] = std::cos(angle * 0.5f);
  q[1] = x * s;
  q[2] = y * s;
  q[3] = z * s;
}

inline void AxisAngleRotation(float* R, float x, float y, float z, float angle) {
  float q[4];
  AxisAngleQuat(q, x, y, z, angle);
  Identity(R);
  Phys_QuatToRotation(R, q);
}

// The surface the object layer gives its contacts: friction bounds scaled by the normal
// impulse, soft erp and cfm, bounce.
inline PhysContactSurface ObjectSurface(float mu) {
  PhysContactSurface s = {};
  s.mode = PHYS_CONTACT_FRICTION_SCALED1 | PHYS_CONTACT_FRICTION_SCALED2 | PHYS_CONTACT_SOFT_ERP |
           PHYS_CONTACT_SOFT_CFM | PHYS_CONTACT_BOUNCE;
  s.mu = mu;
  s.bounce = 0.0f;
  s.bounceVelocity = 0.1f;
  s.softErp = 0.8f;
  s.softCfm = 1e-4f;
  return s;
}

// A world with pooled storage of its own, independent of the five shared world records.
class Sim {
 public:
  explicit Sim(int32_t maxBodies = 128)
      : world_(new PhysWorld), bodies_(static_cast<size_t>(maxBodies)), slots_(static_cast<size_t>(maxBodies) + 8),
        contacts_(new PhysContactJoint[kGroupCapacity]) {
    std::memset(world_.get(), 0, sizeof(PhysWorld));
    Phys_WorldInit(world_.get());
    Phys_WorldSetMaxAngularSpeed(world_.get(), 15.0f);
    Phys_WorldSetGravity(world_.get(), 0.0f, 0.0f, -kGravity);
    Phys_SpaceInit(&space_);
    group_ = {0, kGroupCapacity, contacts_.get()};
    surface_ = ObjectSurface(1.0f);
  }
  ~Sim() {
    Phys_ContactGroupEmpty(&group_);
    Phys_SpaceEmpty(&space_);
  }

  PhysWorld* world() { return world_.get(); }
  PhysSimpleSpace* space() { return &space_; }
  PhysContactJointGroup* group() { return &group_; }
  void SetFriction(float mu) { surface_.mu = mu; }
  void SetSurface(const PhysContactSurface& s) { surface_ = s; }

  PhysBody* AddBody(float x, float y, float z, float mass = 1.0f) {
    PhysBody* b = &bodies_[used_++];
    Phys_BodyInit(b, world_.get());
    Phys_BodySetPosition(b, x, y, z);
    PhysMass m;
    Phys_MassSetSphereTotal(&m, mass, 1.0f);
    Phys_BodySetMass(b, &m);
    return b;
  }

  PhysBody* AddBox(float x, float y, float z, float lx, float ly, float lz, float mass = 1.0f) {
    PhysBody* b = AddBody(x, y, z, mass);
    PhysMass m;
    Phys_MassSetBoxTotal(&m, mass, lx, ly, lz);
    Phys_BodySetMass(b, &m);
    Phys_CreateBoxGeom(NextSlot(), &space_, b, lx, ly, lz);
    return b;
  }

  // A static box: a geometry without a body, at a pose of its own.
  PhysGeom* AddStaticBox(float x, float y, float z, float lx, float ly, float lz) {
    PhysBoxGeom* g = Phys_CreateBoxGeom(NextSlot(), &space_, nullptr, lx, ly, lz);
    auto& pose = statics_.emplace_back();
    pose.position[0] = x;
    pose.position[1] = y;
    pose.position[2] = z;
    Identity(pose.rotation);
    g->position = pose.position;
    g->rotation = pose.rotation;
    Phys_GeomMoved(g);
    return g;
  }

  void* NextSlot() { return &slots_[slotUsed_++]; }

  // One step as the object layer takes it: pairs, contacts, solve, then clear the accumulators.
  void Step(float h = kStep) {
    world_->stepSeconds = h;
    Phys_SpaceCollideAllPairs(&space_, this, &Sim::Near);
    Phys_QuickStep(world_.get(), h);
    for (PhysBody* b = world_->firstBody; b; b = b->next) {
      for (int32_t k = 0; k < 4; ++k) b->force[k] = b->torque[k] = 0.0f;
      for (PhysGeom* g = b->firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
    }
    Phys_ContactGroupEmpty(&group_);
  }

 private:
  static constexpr uint32_t kGroupCapacity = 1000;
  struct StaticPose {
    float position[4];
    float rotation[12];
  };

  static void Near(void* context, PhysGeom* g1, PhysGeom* g2) {
    auto* sim = static_cast<Sim*>(context);
    PhysContact buf[16];
    const int32_t n = Phys_CollideGeoms(g1, g2, 16, buf, sizeof(PhysContact));
    for (int32_t i = 0; i < n; ++i) {
      PhysContactJoint* j = Phys_ContactGroupAdd(sim->world_.get(), &sim->group_, &sim->surface_, &buf[i]);
      if (!j) return;
      Phys_JointAttach(j, g1->body, g2->body);
    }
  }

  std::unique_ptr<PhysWorld> world_;
  std::vector<PhysBody> bodies_;
  std::vector<GeomSlot> slots_;
  std::unique_ptr<PhysContactJoint[]> contacts_;
  std::deque<StaticPose> statics_;  // stable addresses: geometries point into it
  PhysSimpleSpace space_;
  PhysContactJointGroup group_;
  PhysContactSurface surface_;
  int32_t used_ = 0;
  int32_t slotUsed_ = 0;
};

// The world class's collider in these tests: one contact pushing the geometry up, tagged.
constexpr uint32_t kWorldSurfaceFlags = 0x55;
inline int32_t TestWorldCollider(PhysGeom* world, PhysGeom* other, int32_t flags, PhysContact* contacts,
                                 int32_t stride) {
  if ((flags & PHYS_CONTACT_COUNT_MASK) == 0) return 0;
  std::memset(contacts, 0, sizeof(*contacts));
  contacts->normal[2] = -1.0f;  // from the geometry towards the world
  contacts->depth = 1.0f;
  contacts->surfaceFlags = kWorldSurfaceFlags;
  return 1;
}

inline PhysColliderFn TestWorldGetCollider(int32_t other) {
  return other == PHYS_GEOM_BOX || other >= PHYS_GEOM_BRUSHMODEL ? TestWorldCollider : nullptr;
}

// Registers the six user classes as start-up does (once per test program), with the world
// geometry and the resolved collider table.
inline void RegisterGeomClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  Phys_ResetGeomClasses();
  const PhysGeomClass rows[6] = {
      {24, nullptr, Phys_BrushModelGeomBounds, nullptr, 1}, {24, nullptr, Phys_CollmapGeomBounds, nullptr, 1},
      {12, nullptr, Phys_CylinderGeomBounds, nullptr, 1},   {12, nullptr, Phys_CapsuleGeomBounds, nullptr, 1},
      {24, nullptr, Phys_GlassGeomBounds, nullptr, 1},      {0, TestWorldGetCollider, Phys_WorldGeomBounds, nullptr, 0},
  };
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Phys_RegisterGeomClass(&rows[i]), PHYS_USER_CLASS_FIRST + i);
  Phys_InitWorldGeom();
  Phys_ResolveUserColliders();
}

inline float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace phystest
