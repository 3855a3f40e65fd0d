// Geometry records, the user class table, body binding, bounds and destruction.
#include "physics/collide/phys_geom.h"

#include <cmath>
#include <cstring>

#include "collision/cm_map.h"
#include "core/threads.h"
#include "physics/collide/phys_space.h"
#include "physics/dynamics/phys_world.h"

namespace {

// Keeps the table of user geometry classes and builds, binds, bounds and destroys collision
// geometries. A class number less PHYS_USER_CLASS_FIRST is a row of the table, and the row
// supplies the data size, the placeable flag and the bounds callbacks, so a class must be
// registered before its geometries are made. A bound geometry holds pointers to its body's pose
// instead of a copy, and is linked into the body's list. Movement marks it and its parent spaces
// dirty. A transform geometry lends its combined pose to a child, whose bounds become its own.
PhysGeomClass s_classes[PHYS_USER_CLASS_MAX];
// Rows below this count are in use, and it is also the next free row.
int32_t s_classCount;
// The world geometry lives in a slot of its own, with room for any class data.
alignas(16) uint8_t s_worldGeomSlot[PHYS_GEOM_SLOT_SIZE];
// Null until Phys_InitWorldGeom has run.
PhysGeom* s_worldGeomPtr;

// Null for a number below the first user class or past the registered rows, so callers must check
// the result.
const PhysGeomClass* UserClass(int32_t classNum) {
  const int32_t row = classNum - PHYS_USER_CLASS_FIRST;
  if (row < 0 || row >= s_classCount) return nullptr;
  return &s_classes[row];
}

// Bounds are stored as minimum and maximum pairs per axis: x at 0 and 1, y at 2 and 3, z at 4 and
// 5.
void SetUnbounded(float* bounds) {
  for (int32_t i = 0; i < 3; ++i) {
    bounds[i * 2] = -PHYS_FLOAT_MAX;
    bounds[i * 2 + 1] = PHYS_FLOAT_MAX;
  }
}

void SetAround(float* bounds, const float* centre, const float* half) {
  for (int32_t i = 0; i < 3; ++i) {
    bounds[i * 2] = centre[i] - half[i];
    bounds[i * 2 + 1] = centre[i] + half[i];
  }
}

// Lengths are full sides, hence the half. A 4 by 2 box turned a quarter about z gets half extents
// 1 in x and 2 in y. The pose must be set.
void BoxBounds(PhysBoxGeom* box) {
  const float* R = box->rotation;
  const float* l = box->lengths;
  float half[3];
  for (int32_t i = 0; i < 3; ++i)
    half[i] = 0.5f * (std::fabs(R[i * 4] * l[0]) + std::fabs(R[i * 4 + 1] * l[1]) + std::fabs(R[i * 4 + 2] * l[2]));
  SetAround(box->bounds, box->position, half);
}

void TransformBounds(PhysGeomTransform* t) {
  PhysGeom* child = t->child;
  if (!child || !t->position) {
    for (float& b : t->bounds) b = 0.0f;
    return;
  }
  // The child's bounds are computed from its own pose pointers, so these are pointed at the
  // transform's final pose for the call and put back afterwards. The final pose must be refreshed
  // first.
  float* savedPosition = child->position;
  float* savedRotation = child->rotation;
  Phys_TransformUpdateFinalPose(t);
  child->position = t->finalPosition;
  child->rotation = t->finalRotation;
  Phys_GeomComputeBounds(child);
  std::memcpy(t->bounds, child->bounds, sizeof(t->bounds));
  child->position = savedPosition;
  child->rotation = savedRotation;
}

// Declared ahead because the two functions call each other: a transform's child may itself be a
// transform.
void RunDestructor(PhysGeom* geom, PhysWorld* world);

// An owned child goes with its transform, its slot back to the pool of the transform's world.
void Phys_TransformDestroyChild(PhysGeomTransform* t, PhysWorld* world) {
  if (!t->ownsChild || !t->child) return;
  PhysGeom* child = t->child;
  // The link is cleared before the child is destroyed, so the transform never refers to a freed
  // slot.
  t->child = nullptr;
  RunDestructor(child, world);
  Phys_FreeGeomSlot(child, world);
}

// Releases what a geometry's destructor owns: a transform's owned child, a space's members.
void RunDestructor(PhysGeom* geom, PhysWorld* world) {
  if (geom->type == PHYS_GEOM_TRANSFORM) Phys_TransformDestroyChild(static_cast<PhysGeomTransform*>(geom), world);
  else if (geom->type == PHYS_GEOM_SIMPLE_SPACE) Phys_SpaceEmpty(static_cast<PhysSpace*>(geom));
}

// Walks the links themselves, so removing the first entry needs no special case. The pose pointers
// are left alone; Phys_GeomSetBody has already changed them when it calls this.
void UnlinkFromBody(PhysGeom* geom) {
  PhysBody* body = geom->body;
  if (body) {
    for (PhysGeom** link = &body->firstGeom; *link; link = &(*link)->bodyNext) {
      if (*link == geom) {
        *link = geom->bodyNext;
        break;
      }
    }
  }
  geom->body = nullptr;
  geom->bodyNext = nullptr;
}

// Class data of a user geometry, typed.
template <typename T>
T* DataOf(PhysGeom* geom) {
  return static_cast<T*>(Phys_GeomClassData(geom));
}

// Axis numbers 1 to 3 mean columns 0 to 2; any other value falls back to column 2.
void AxisInWorld(const PhysGeom* geom, int32_t axis, float* out) {
  const int32_t k = axis >= 1 && axis <= 3 ? axis - 1 : 2;
  Phys_RotationColumn(out, geom->rotation, k);
}

// Creates a user geometry in a slot from the pool of the body's world.
PhysUserGeom* CreateUserGeom(int32_t classNum, PhysSpace* space, PhysBody* body, const void* data, size_t size) {
  // A geometry without a body, or whose body has no world, draws from pool 0.
  const int32_t worldIndex = body && body->world ? body->world->worldIndex : 0;
  void* slot = Phys_AllocGeomSlot(worldIndex);
  if (!slot) return nullptr;
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  PhysUserGeom* geom = Phys_InitUserGeom(slot, classNum, space, body);
  // The copy must come after the initialisation, which clears the class data.
  std::memcpy(Phys_GeomClassData(geom), data, size);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  return geom;
}

}  // namespace

// ---------------------------------------------------------------- class registry

int32_t Phys_RegisterGeomClass(const PhysGeomClass* row) {
  Phys_InitColliders();
  // A full table refuses the class with -1.
  if (s_classCount >= PHYS_USER_CLASS_MAX) return -1;
  s_classes[s_classCount] = *row;
  // Numbers are handed out in order of registration, the first being PHYS_USER_CLASS_FIRST. That
  // order must agree with the class constants the create functions pass. The row is copied, so the
  // caller need not keep it.
  return PHYS_USER_CLASS_FIRST + s_classCount++;
}

// Geometries that still exist keep their class numbers, but these resolve to null until rows are
// registered again.
void Phys_ResetGeomClasses() {
  s_classCount = 0;
  std::memset(s_classes, 0, sizeof(s_classes));
  Phys_ResetColliders();
}

const PhysGeomClass* Phys_GetGeomClass(int32_t classNum) { return UserClass(classNum); }

void Phys_BrushModelGeomBounds(PhysGeom* geom, float* bounds) {
  const auto* d = DataOf<PhysBrushModelGeomData>(geom);
  // The model's radius is measured about its origin: the geometry position less the rotated offset.
  float offset[3];
  Phys_RotateVec(offset, geom->rotation, d->centreOffset);
  const float origin[3] = {geom->position[0] - offset[0], geom->position[1] - offset[1], geom->position[2] - offset[2]};
  // An invalid model index leaves the radius at zero and the bounds shrink to the origin point. A
  // radius holds for any rotation, so the box is a cube.
  float r = 0.0f;
  if (CM_IsInlineModelIndexValid(d->inlineModel)) r = CM_GetInlineModel(d->inlineModel)->radius;
  const float half[3] = {r, r, r};
  SetAround(bounds, origin, half);
}

// With no finite limits, a comparison of bounds cannot rule this geometry out.
void Phys_CollmapGeomBounds(PhysGeom* geom, float* bounds) { SetUnbounded(bounds); }

void Phys_CylinderGeomBounds(PhysGeom* geom, float* bounds) {
  const auto* d = DataOf<PhysShapeGeomData>(geom);
  float a[3];
  AxisInWorld(geom, d->axis, a);
  float half[3];
  // The first term is the reach of the round end disc, the second that of the axis. Radius 2 and
  // half length 5 along z give 2 in x and 5 in z. The clamp keeps the root valid when rounding
  // takes a component just past 1.
  for (int32_t m = 0; m < 3; ++m)
    half[m] = d->radius * std::sqrt(std::fmax(0.0f, 1.0f - a[m] * a[m])) + d->halfLength * std::fabs(a[m]);
  SetAround(bounds, geom->position, half);
}

void Phys_CapsuleGeomBounds(PhysGeom* geom, float* bounds) {
  const auto* d = DataOf<PhysShapeGeomData>(geom);
  float a[3];
  AxisInWorld(geom, d->axis, a);
  float half[3];
  // The half length ends at the centres of the end caps, so the radius counts in full on every
  // axis: radius 2 and half length 5 along z give 7 in z.
  for (int32_t m = 0; m < 3; ++m) half[m] = d->halfLength * std::fabs(a[m]) + d->radius;
  SetAround(bounds, geom->position, half);
}

void Phys_GlassGeomBounds(PhysGeom* geom, float* bounds) {
  const auto* d = DataOf<PhysGlassGeomData>(geom);
  float r = 0.0f;
  if (d->glass) {
    // The size value is the float at byte 28 of the piece's 32-byte entry.
    const auto* pieces = *static_cast<const uint8_t* const*>(d->glass);
    // The handle points to a pointer to the entries, and either may be null, which leaves the
    // radius at zero. Piece 2 is read at byte 2 * 32 + 28 = 92.
    if (pieces) std::memcpy(&r, pieces + static_cast<intptr_t>(d->pieceIndex) * 32 + 28, sizeof(r));
  }
  float a[3];
  // Bounded like a cylinder about the third column, with the thickness reaching out in full to
  // both sides.
  AxisInWorld(geom, 3, a);
  float half[3];
  for (int32_t m = 0; m < 3; ++m)
    half[m] = r * std::sqrt(std::fmax(0.0f, 1.0f - a[m] * a[m])) + d->thickness * std::fabs(a[m]);
  SetAround(bounds, geom->position, half);
}

void Phys_WorldGeomBounds(PhysGeom* geom, float* bounds) { SetUnbounded(bounds); }

// ---------------------------------------------------------------- construction

void Phys_InitGeom(PhysGeom* geom, PhysSpace* space, int32_t placeable, PhysBody* body) {
  Phys_InitColliders();
  // Clears just the common header. Fields that follow it in a box, a transform or class data are
  // for the caller to fill.
  std::memset(geom, 0, sizeof(*geom));
  // Stays -1 until the creating function sets the real type, so the geometry enters its space
  // before it has one.
  geom->type = -1;
  geom->flags = PHYS_GEOM_DIRTY | PHYS_GEOM_STALE | PHYS_GEOM_ENABLED;
  if (placeable) geom->flags |= PHYS_GEOM_PLACEABLE;
  geom->categoryBits = ~0u;
  geom->collideBits = ~0u;
  if (space) Phys_SpaceAddGeom(space, geom);
  // A geometry that is not placeable is never bound, even if a body is passed.
  if (placeable && body) Phys_GeomSetBody(geom, body);
}

// An unregistered class number is still stored as the type, but the geometry is then not
// placeable, its body is ignored and its class data is not cleared.
PhysUserGeom* Phys_InitUserGeom(void* slot, int32_t classNum, PhysSpace* space, PhysBody* body) {
  const PhysGeomClass* cls = UserClass(classNum);
  auto* geom = static_cast<PhysUserGeom*>(slot);
  Phys_InitGeom(geom, space, cls ? cls->placeable : 0, body);
  geom->type = classNum;
  if (cls && cls->dataSize > 0) std::memset(Phys_GeomClassData(geom), 0, static_cast<size_t>(cls->dataSize));
  return geom;
}

// The caller supplies the slot, and a null slot is passed on as a null result. The lengths are
// full sides.
PhysBoxGeom* Phys_CreateBoxGeom(void* slot, PhysSpace* space, PhysBody* body, float lx, float ly, float lz) {
  if (!slot) return nullptr;
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  auto* box = static_cast<PhysBoxGeom*>(slot);
  Phys_InitGeom(box, space, 1, body);
  box->type = PHYS_GEOM_BOX;
  box->lengths[0] = lx;
  box->lengths[1] = ly;
  box->lengths[2] = lz;
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  return box;
}

PhysGeomTransform* Phys_CreateTransformGeom(void* slot, PhysSpace* space, PhysBody* body) {
  if (!slot) return nullptr;
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  auto* t = static_cast<PhysGeomTransform*>(slot);
  Phys_InitGeom(t, space, 1, body);
  t->type = PHYS_GEOM_TRANSFORM;
  t->child = nullptr;
  // The transform starts as owner of whatever child it is given, so the child is destroyed along
  // with it.
  t->ownsChild = 1;
  t->unused = 0;
  // With identity rotations and a zero offset, the child sits exactly on the body until a relative
  // pose is set.
  Phys_MatrixSetIdentity(t->relRotation);
  Phys_MatrixSetIdentity(t->finalRotation);
  for (int32_t i = 0; i < 3; ++i) t->relPosition[i] = t->finalPosition[i] = 0.0f;
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
  return t;
}

PhysGeom* Phys_CreateBrushModelGeom(PhysSpace* space, PhysBody* body, uint16_t inlineModel, const float* centreOffset) {
  PhysBrushModelGeomData d = {};
  d.inlineModel = inlineModel;
  std::memcpy(d.centreOffset, centreOffset, sizeof(d.centreOffset));
  return CreateUserGeom(PHYS_GEOM_BRUSHMODEL, space, body, &d, sizeof(d));
}

PhysGeom* Phys_CreateCollmapGeom(PhysSpace* space, PhysBody* body, const void* shapeList, const float* centreOffset) {
  PhysCollmapGeomData d = {};
  // Only the pointer is stored, so the shape list must outlive the geometry.
  d.shapeList = shapeList;
  std::memcpy(d.centreOffset, centreOffset, sizeof(d.centreOffset));
  return CreateUserGeom(PHYS_GEOM_COLLMAP, space, body, &d, sizeof(d));
}

PhysGeom* Phys_CreateCylinderGeom(PhysSpace* space, PhysBody* body, const PhysShapeGeomData* shape) {
  return CreateUserGeom(PHYS_GEOM_CYLINDER, space, body, shape, sizeof(*shape));
}

PhysGeom* Phys_CreateCapsuleGeom(PhysSpace* space, PhysBody* body, const PhysShapeGeomData* shape) {
  return CreateUserGeom(PHYS_GEOM_CAPSULE, space, body, shape, sizeof(*shape));
}

PhysGeom* Phys_CreateGlassGeom(PhysSpace* space, PhysBody* body, const PhysGlassGeomData* glass) {
  return CreateUserGeom(PHYS_GEOM_GLASS, space, body, glass, sizeof(*glass));
}

void Phys_InitWorldGeom() {
  // Has neither space nor body, so its pose pointers stay null. The world class must be registered
  // by now, or its data is not cleared.
  s_worldGeomPtr = Phys_InitUserGeom(s_worldGeomSlot, PHYS_GEOM_WORLD, nullptr, nullptr);
}

PhysGeom* Phys_GetWorldGeom() { return s_worldGeomPtr; }

// ---------------------------------------------------------------- binding and movement

void Phys_GeomSetBody(PhysGeom* geom, PhysBody* body) {
  // The geometry shares the body's pose and follows it without copying, but its bounds do not:
  // Phys_GeomMoved must be called when the body moves. A null body leaves it with no pose.
  geom->position = body ? body->position : nullptr;
  geom->rotation = body ? body->rotation : nullptr;
  Phys_GeomMoved(geom);
  // Binding to the same body again refreshes the pointers and dirty flags but leaves its place in
  // the list.
  if (geom->body == body) return;
  UnlinkFromBody(geom);
  geom->body = body;
  if (body) {
    geom->bodyNext = body->firstGeom;
    body->firstGeom = geom;
  }
}

void Phys_GeomMoved(PhysGeom* geom) {
  // Climbs while geometries are clean, telling each parent space of its newly dirty member. From
  // the first one that is already dirty, or has no parent, the second loop just sets flags up to
  // the root, so a space is not told twice of the same member.
  while (geom->parentSpace && !(geom->flags & PHYS_GEOM_DIRTY)) {
    geom->flags |= PHYS_GEOM_DIRTY | PHYS_GEOM_STALE;
    Phys_SpaceMarkGeomDirty(geom->parentSpace, geom);
    geom = geom->parentSpace;
  }
  for (; geom; geom = geom->parentSpace) geom->flags |= PHYS_GEOM_DIRTY | PHYS_GEOM_STALE;
}

// ---------------------------------------------------------------- queries

void Phys_GeomComputeBounds(PhysGeom* geom) {
  switch (geom->type) {
    case PHYS_GEOM_BOX:
      // Without a pose the previous bounds are kept.
      if (geom->position) BoxBounds(static_cast<PhysBoxGeom*>(geom));
      return;
    case PHYS_GEOM_TRANSFORM:
      TransformBounds(static_cast<PhysGeomTransform*>(geom));
      return;
    case PHYS_GEOM_SIMPLE_SPACE:
      Phys_SpaceComputeBounds(static_cast<PhysSpace*>(geom));
      return;
    default: {
      const PhysGeomClass* cls = UserClass(geom->type);
      // A placeable shape without a pose has nothing to be bounded around.
      if (cls && cls->bounds && (!cls->placeable || geom->position)) cls->bounds(geom, geom->bounds);
      return;
    }
  }
}

int32_t Phys_GeomTestBounds(PhysGeom* geom, PhysGeom* other, const float* otherBounds) {
  // The answer 1 means the pair cannot be ruled out. Built-in types and classes without a test get
  // it too.
  if (geom->type < PHYS_USER_CLASS_FIRST) return 1;
  const PhysGeomClass* cls = UserClass(geom->type);
  if (!cls || !cls->testBounds) return 1;
  return cls->testBounds(geom, other, otherBounds);
}

void Phys_GeomGetCenterAndHalfSize(PhysGeom* geom, PhysGeomCenterAndHalfSize* out) {
  // A null geometry, or a transform chain that ends without a child, keeps this zero half size.
  for (int32_t i = 0; i < 3; ++i) out->offset[i] = out->halfSize[i] = 0.0f;
  while (geom) {
    if (geom->type == PHYS_GEOM_BOX) {
      const float* l = static_cast<PhysBoxGeom*>(geom)->lengths;
      // Takes the largest cube that fits inside: lengths 4, 2 and 6 give a half size of 1 on every
      // axis.
      const float half = 0.5f * std::fmin(l[0], std::fmin(l[1], l[2]));
      for (float& h : out->halfSize) h = half;
      return;
    }
    if (geom->type != PHYS_GEOM_TRANSFORM) {
      Phys_UserGeomGetCenterAndHalfSize(geom, out);
      return;
    }
    auto* t = static_cast<PhysGeomTransform*>(geom);
    if (t->flags & PHYS_GEOM_STALE) Phys_TransformUpdateFinalPose(t);
    if (t->child) {
      // Unlike the bounds calculation, this leaves the child pointing at the transform's final
      // pose after the call.
      t->child->position = t->finalPosition;
      t->child->rotation = t->finalRotation;
    }
    for (int32_t i = 0; i < 3; ++i) out->offset[i] += t->relPosition[i];
    geom = t->child;
  }
}

const float* Phys_BoxGetLengths(const PhysGeom* box) { return static_cast<const PhysBoxGeom*>(box)->lengths; }

// Class data starts right behind the common header in the same slot, so this holds only for
// geometries made by Phys_InitUserGeom.
void* Phys_GeomClassData(PhysGeom* geom) { return reinterpret_cast<uint8_t*>(geom) + sizeof(PhysGeom); }

float* Phys_GeomGetRotation(PhysGeom* geom) { return geom->rotation; }

// ---------------------------------------------------------------- transform geometry

void Phys_TransformSetChild(PhysGeomTransform* transform, PhysGeom* child) {
  PhysWorld* world = transform->body ? transform->body->world : nullptr;
  // Setting the child it already has must not destroy it. An old child the transform does not own
  // is simply let go.
  if (transform->child != child) Phys_TransformDestroyChild(transform, world);
  if (child) {
    // The child is now posed by the transform, so it leaves its own space and body. This is also
    // why destroying it later needs no unlinking.
    if (child->parentSpace) Phys_SpaceRemoveGeom(child->parentSpace, child);
    UnlinkFromBody(child);
  }
  transform->child = child;
}

void Phys_TransformSetRelativePose(PhysGeomTransform* transform, const float* position, const float (*axis)[3]) {
  for (int32_t i = 0; i < 3; ++i) {
    // The rows of axis become columns of the matrix, which has four floats per row: axis[0][2]
    // lands in element 8. The final pose does not change until Phys_TransformUpdateFinalPose runs.
    for (int32_t j = 0; j < 3; ++j) transform->relRotation[i * 4 + j] = axis[j][i];
    transform->relRotation[i * 4 + 3] = 0.0f;
    transform->relPosition[i] = position[i];
  }
}

void Phys_TransformGetOffset(const PhysGeomTransform* transform, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = transform->relPosition[i];
}

void Phys_TransformSetOffset(PhysGeomTransform* transform, const float* offset) {
  for (int32_t i = 0; i < 3; ++i) transform->relPosition[i] = offset[i];
}

void Phys_TransformUpdateFinalPose(PhysGeomTransform* transform) {
  // An unbound transform keeps its last final pose.
  if (!transform->position || !transform->rotation) return;
  Phys_Multiply333(transform->finalRotation, transform->rotation, transform->relRotation);
  float p[3];
  // The offset is in the body's frame, so it is rotated before the body's position is added. With
  // a body at (10, 0, 0) turned so that x becomes y, offset (1, 0, 0) ends at (10, 1, 0).
  Phys_RotateVec(p, transform->rotation, transform->relPosition);
  for (int32_t i = 0; i < 3; ++i) transform->finalPosition[i] = p[i] + transform->position[i];
}

// ---------------------------------------------------------------- destruction

void Phys_GeomDestroy(PhysGeom* geom) {
  // Must be read before unlinking clears the body, since the world decides which pool gets the
  // slots back.
  PhysWorld* world = geom->body ? geom->body->world : nullptr;
  if (geom->parentSpace) Phys_SpaceRemoveGeom(geom->parentSpace, geom);
  UnlinkFromBody(geom);
  // Runs while the slot is still valid, because an owned child or the members of a space are
  // reached through it.
  RunDestructor(geom, world);
  // The spaces are static records, not pool slots.
  if (geom->type != PHYS_GEOM_SIMPLE_SPACE) Phys_FreeGeomSlot(geom, world);
}
