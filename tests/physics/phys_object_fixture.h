/*
 * Builds the same small physics set-up for each test and tears it down afterwards. SetUp registers
 * settings, then geometry classes, then resolves colliders and starts the server worlds, since
 * each step uses what the one before it registered. The floor reaches the solver through the last
 * class row: FloorGetCollider returns FloorCollider for boxes alone, so other shapes fall through.
 * Create and CreateBox make unrotated bodies at rest, and TearDown empties the server worlds
 * before the settings go.
 */
#pragma once
// Test support for the physics object layer: the settings registered, the server worlds set
// up, and a flat floor at z = 0 standing in for the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"

namespace physobj {

constexpr uint32_t kFloorSurface = 0x77;

// The floor at z = 0: one contact per box corner below it, pushing up.
inline int32_t FloorCollider(PhysGeom* world, PhysGeom* other, int32_t flags, PhysContact* contacts, int32_t stride) {
  (void)world;
  if (other->type != PHYS_GEOM_BOX) return 0;
  const int32_t max = flags & PHYS_CONTACT_COUNT_MASK;
  const float* l = Phys_BoxGetLengths(other);
  int32_t n = 0;
  // Bits 0, 1 and 2 of the corner number pick the sign on x, y and z. With edges of 8, corner 5
  // (binary 101) is (4, -4, 4) before rotation.
  for (int32_t corner = 0; corner < 8 && n < max; ++corner) {
    const float local[3] = {(corner & 1 ? 0.5f : -0.5f) * l[0], (corner & 2 ? 0.5f : -0.5f) * l[1],
                            (corner & 4 ? 0.5f : -0.5f) * l[2]};
    float p[3];
    Phys_RotateVec(p, other->rotation, local);
    for (int32_t i = 0; i < 3; ++i) p[i] += other->position[i];
    // A corner exactly on the floor makes no contact. A box of half size 4 centred at z = 3 has
    // four corners at -1, so it gives four contacts of depth 1.
    if (p[2] >= 0.0f) continue;
    PhysContact* c = Phys_ContactAt(contacts, n++, stride);
    // Clearing first leaves position z and the sideways normal at zero, which puts the contact on
    // the floor plane itself.
    std::memset(c, 0, sizeof(*c));
    c->position[0] = p[0];
    c->position[1] = p[1];
    c->normal[2] = -1.0f;  // from the geometry towards the world
    c->depth = -p[2];
    c->surfaceFlags = kFloorSurface;
  }
  return n;
}

inline PhysColliderFn FloorGetCollider(int32_t other) { return other == PHYS_GEOM_BOX ? FloorCollider : nullptr; }

class PhysLayerTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
    // The map collider is not part of these tests: the floor takes the world class's place.
    Phys_ResetGeomClasses();
    const PhysGeomClass rows[6] = {
        {24, nullptr, Phys_BrushModelGeomBounds, nullptr, 1}, {24, nullptr, Phys_CollmapGeomBounds, nullptr, 1},
        {12, nullptr, Phys_CylinderGeomBounds, nullptr, 1},   {12, nullptr, Phys_CapsuleGeomBounds, nullptr, 1},
        {24, nullptr, Phys_GlassGeomBounds, nullptr, 1},      {0, FloorGetCollider, Phys_WorldGeomBounds, nullptr, 0},
    };
    for (const PhysGeomClass& row : rows) Phys_RegisterGeomClass(&row);
    Phys_InitWorldGeom();
    Phys_ResolveUserColliders();
    Phys_InitServerWorlds();
  }
  void TearDown() override {
    Phys_ShutdownServerWorlds(false);
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }

  static PhysBody* Create(int32_t world, float x, float y, float z, float mass = 10.0f) {
    const float origin[3] = {x, y, z};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    // The last two values are bounce 0 and friction 0.5.
    PhysObjectParams params = {"test", 0, mass, 0.0f, 0.5f};
    return Phys_CreateObject(world, origin, quat, velocity, &params);
  }

  static PhysBody* CreateBox(int32_t world, float x, float y, float z, float half, float mass = 10.0f) {
    PhysBody* b = Create(world, x, y, z, mass);
    if (!b) return nullptr;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float halfSize[3] = {half, half, half};
    Phys_AddBoxGeom(world, b, centre, halfSize, false);
    return b;
  }

  static void SetFloat(const char* name, float value) { Dvar_SetFloat(Dvar_FindByName(name), value); }
};

inline PhysContact MakeContact(float px, float py, float pz, float nx, float ny, float nz, float depth = 0.1f) {
  PhysContact c = {};
  c.position[0] = px;
  c.position[1] = py;
  c.position[2] = pz;
  // The normal may have any length except zero, because it is divided by that length: (0, 0, 2)
  // becomes (0, 0, 1).
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  c.normal[0] = nx / len;
  c.normal[1] = ny / len;
  c.normal[2] = nz / len;
  c.depth = depth;
  return c;
}

}  // namespace physobj
