#pragma once
// Collision spaces and the collider table through which every geometry pair is collided.
#include <cstdint>

#include "physics/collide/phys_geom.h"

struct PhysSpace : PhysGeom {
  int32_t count;
  PhysGeom* first;
  int32_t ownsMembers;
  int32_t cursorIndex;
  PhysGeom* cursorGeom;
  int32_t lockCount;
};

struct PhysSimpleSpace : PhysSpace {};

using PhysNearCallback = void (*)(void* context, PhysGeom* g1, PhysGeom* g2);

// The per-world spaces.
PhysSimpleSpace* Phys_GetSpace(int32_t worldIndex);

void Phys_SpaceInit(PhysSimpleSpace* space);
void Phys_SpaceReinit(PhysSimpleSpace* space);
void Phys_SpaceAddGeom(PhysSpace* space, PhysGeom* geom);
void Phys_SpaceRemoveGeom(PhysSpace* space, PhysGeom* geom);
void Phys_SpaceMarkGeomDirty(PhysSpace* space, PhysGeom* geom);
PhysGeom* Phys_SpaceGeomAtIndex(PhysSpace* space, int32_t index);
void Phys_SpaceComputeBounds(PhysSpace* space);
void Phys_SpaceCleanGeoms(PhysSpace* space);
void Phys_SpaceCollideAllPairs(PhysSpace* space, void* context, PhysNearCallback callback);
void Phys_SpaceCollideWithGeom(PhysSpace* space, void* context, PhysGeom* geom, PhysNearCallback callback);
void Phys_SpaceCollide2(PhysGeom* g1, PhysGeom* g2, void* context, PhysNearCallback callback);
void Phys_SpaceEmpty(PhysSpace* space);
void Phys_SpaceDestroyMembers(PhysSpace* space);
// Offers every enabled member on an awake (or no) body to the callback, paired with the world geometry.
void Phys_CollideSpaceWithWorld(PhysSpace* space, PhysGeom* worldGeom, void* context, PhysNearCallback callback);

// Collider table.
void Phys_InitColliders();
// Marks the table as not filled, so the next start-up fills it again.
void Phys_ResetColliders();
void Phys_ResolveUserCollider(int32_t a, int32_t i);
void Phys_ResolveUserColliders();
// Collider table entry of two boxes.
int32_t Phys_BoxBoxCollider(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride);
int32_t Phys_CollideGeoms(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride);
