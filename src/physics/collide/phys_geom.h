#pragma once
// Physics geometries: the collision shapes of rigid bodies, their class table, binding to
// bodies, bounds and dirty marking.
#include <cstdint>

#include "physics/collide/phys_contact.h"

struct PhysBody;
struct PhysWorld;
struct PhysSpace;

// Geometry classes.
constexpr int32_t PHYS_GEOM_BOX = 0;
constexpr int32_t PHYS_GEOM_TRANSFORM = 1;
constexpr int32_t PHYS_GEOM_SIMPLE_SPACE = 2;
constexpr int32_t PHYS_GEOM_BRUSHMODEL = 3;
constexpr int32_t PHYS_GEOM_COLLMAP = 4;
constexpr int32_t PHYS_GEOM_CYLINDER = 5;
constexpr int32_t PHYS_GEOM_CAPSULE = 6;
constexpr int32_t PHYS_GEOM_GLASS = 7;
constexpr int32_t PHYS_GEOM_WORLD = 8;
constexpr int32_t PHYS_GEOM_CLASS_COUNT = 9;
constexpr int32_t PHYS_USER_CLASS_FIRST = 3;
constexpr int32_t PHYS_USER_CLASS_MAX = 6;

// Geometry flags.
constexpr uint32_t PHYS_GEOM_DIRTY = 0x1;
constexpr uint32_t PHYS_GEOM_STALE = 0x2;
constexpr uint32_t PHYS_GEOM_PLACEABLE = 0x4;
constexpr uint32_t PHYS_GEOM_ENABLED = 0x8;

// Every pooled geometry record with its class data fits one slot.
constexpr int32_t PHYS_GEOM_SLOT_SIZE = 256;

struct PhysGeom {
  int32_t type;
  uint32_t flags;
  void* data;
  PhysBody* body;
  PhysGeom* bodyNext;
  float* position;  // the body's own position and rotation (3 rows of 4), not copies
  float* rotation;
  PhysGeom* next;
  PhysGeom** prevLink;
  PhysSpace* parentSpace;
  float bounds[6];  // min x, max x, min y, max y, min z, max z
  uint32_t categoryBits;
  uint32_t collideBits;
};

struct PhysBoxGeom : PhysGeom {
  float lengths[3];  // full side lengths
};

struct PhysGeomTransform : PhysGeom {
  PhysGeom* child;
  int32_t ownsChild;
  int32_t unused;
  float relRotation[12];
  float relPosition[3];
  float finalRotation[12];
  float finalPosition[3];
};

// A user-class geometry; its class data block follows the record.
struct PhysUserGeom : PhysGeom {};

static_assert(sizeof(PhysGeom) % 8 == 0, "class data follows the record aligned");
static_assert(sizeof(PhysBoxGeom) <= PHYS_GEOM_SLOT_SIZE && sizeof(PhysGeomTransform) <= PHYS_GEOM_SLOT_SIZE,
              "geometry records fit a pool slot");

// Class data of the user classes.
struct PhysBrushModelGeomData {
  uint16_t inlineModel;
  uint8_t pad[6];
  float centreOffset[3];
  uint8_t pad2[4];
};
struct PhysCollmapGeomData {
  const void* shapeList;
  float centreOffset[3];
  uint8_t pad[4];
};
struct PhysShapeGeomData {  // cylinder and capsule
  int32_t axis;             // 1, 2 or 3: body axis x, y or z
  float radius;
  float halfLength;
};
struct PhysGlassGeomData {
  const void* glass;  // glass record: its piece array of 32-byte entries comes first
  int32_t pieceIndex;
  float thickness;
  uint8_t extra[8];  // the outline's 32-bit vertex mask first
};
static_assert(sizeof(PhysBrushModelGeomData) == 24 && sizeof(PhysCollmapGeomData) == 24 &&
                  sizeof(PhysShapeGeomData) == 12 && sizeof(PhysGlassGeomData) == 24,
              "user class data sizes");
static_assert(sizeof(PhysUserGeom) + 24 <= PHYS_GEOM_SLOT_SIZE, "user geometries fit a pool slot");

using PhysColliderFn = int32_t (*)(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride);

struct PhysGeomClass {
  int32_t dataSize;
  PhysColliderFn (*getCollider)(int32_t otherClass);
  void (*bounds)(PhysGeom* geom, float* bounds);
  int32_t (*testBounds)(PhysGeom* geom, PhysGeom* other, const float* otherBounds);
  uint8_t placeable;
};

struct PhysGeomCenterAndHalfSize {
  float offset[3];
  float halfSize[3];
};

// Class registry.
int32_t Phys_RegisterGeomClass(const PhysGeomClass* row);
void Phys_ResetGeomClasses();
// The registered row of a user class, or null.
const PhysGeomClass* Phys_GetGeomClass(int32_t classNum);
// Bounds functions of the user classes, for their registration.
void Phys_BrushModelGeomBounds(PhysGeom* geom, float* bounds);
void Phys_CollmapGeomBounds(PhysGeom* geom, float* bounds);
void Phys_CylinderGeomBounds(PhysGeom* geom, float* bounds);
void Phys_CapsuleGeomBounds(PhysGeom* geom, float* bounds);
void Phys_GlassGeomBounds(PhysGeom* geom, float* bounds);
void Phys_WorldGeomBounds(PhysGeom* geom, float* bounds);

// Construction.
void Phys_InitGeom(PhysGeom* geom, PhysSpace* space, int32_t placeable, PhysBody* body);
PhysUserGeom* Phys_InitUserGeom(void* slot, int32_t classNum, PhysSpace* space, PhysBody* body);
PhysBoxGeom* Phys_CreateBoxGeom(void* slot, PhysSpace* space, PhysBody* body, float lx, float ly, float lz);
PhysGeomTransform* Phys_CreateTransformGeom(void* slot, PhysSpace* space, PhysBody* body);
PhysGeom* Phys_CreateBrushModelGeom(PhysSpace* space, PhysBody* body, uint16_t inlineModel, const float* centreOffset);
PhysGeom* Phys_CreateCollmapGeom(PhysSpace* space, PhysBody* body, const void* shapeList, const float* centreOffset);
PhysGeom* Phys_CreateCylinderGeom(PhysSpace* space, PhysBody* body, const PhysShapeGeomData* shape);
PhysGeom* Phys_CreateCapsuleGeom(PhysSpace* space, PhysBody* body, const PhysShapeGeomData* shape);
PhysGeom* Phys_CreateGlassGeom(PhysSpace* space, PhysBody* body, const PhysGlassGeomData* glass);
void Phys_InitWorldGeom();
PhysGeom* Phys_GetWorldGeom();

// Body binding and movement.
void Phys_GeomSetBody(PhysGeom* geom, PhysBody* body);
void Phys_GeomMoved(PhysGeom* geom);

// Queries.
void Phys_GeomComputeBounds(PhysGeom* geom);
int32_t Phys_GeomTestBounds(PhysGeom* geom, PhysGeom* other, const float* otherBounds);
void Phys_GeomGetCenterAndHalfSize(PhysGeom* geom, PhysGeomCenterAndHalfSize* out);
const float* Phys_BoxGetLengths(const PhysGeom* box);
void* Phys_GeomClassData(PhysGeom* geom);
float* Phys_GeomGetRotation(PhysGeom* geom);

// Transform geometry.
void Phys_TransformSetChild(PhysGeomTransform* transform, PhysGeom* child);
void Phys_TransformSetRelativePose(PhysGeomTransform* transform, const float* position, const float (*axis)[3]);
void Phys_TransformGetOffset(const PhysGeomTransform* transform, float* out);
void Phys_TransformSetOffset(PhysGeomTransform* transform, const float* offset);
void Phys_TransformUpdateFinalPose(PhysGeomTransform* transform);

// Destruction.
void Phys_GeomDestroy(PhysGeom* geom);

// What the object layer provides: geometry pool slots and the object-specific centre query.
void* Phys_AllocGeomSlot(int32_t worldIndex);
void Phys_FreeGeomSlot(void* slot, PhysWorld* world);
void Phys_UserGeomGetCenterAndHalfSize(PhysGeom* geom, PhysGeomCenterAndHalfSize* out);
