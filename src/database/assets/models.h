#pragma once
// Header records of models, animations and physics presets, as the zone stream lays them out.
// Pointer fields hold addresses once loaded; bytes the loader does not treat are kept as data.
#include <cstddef>
#include <cstdint>

// The stream places these records (and the arrays of them) on 4-byte boundaries only: their
// declared alignment is 4, so that every access through them is well defined.
#pragma pack(push, 4)

struct Material;
struct DeviceObject;
struct XModelSurfs;
struct ScriptableDef;
struct FxEffectDef;

// physpreset header.
// The values sit in the order in which an object's creation takes them (type, mass, bounce,
// friction, then the bullet and blast force scales); the shape flag opens the plain data after
// the second string.
struct PhysPreset {
  const char* name;
  int32_t type;
  float mass;
  float bounce;
  float friction;
  float bulletForceScale;
  float explosiveForceScale;
  const char* sndAliasPrefix;
  uint8_t roundShape;  // a cylinder instead of a box when built from bounds
  uint8_t data41[47];
};
static_assert(sizeof(PhysPreset) == 88, "physpreset header size");
static_assert(offsetof(PhysPreset, name) == 0, "physpreset name place");
static_assert(offsetof(PhysPreset, mass) == 12 && offsetof(PhysPreset, friction) == 20, "physpreset values");
static_assert(offsetof(PhysPreset, explosiveForceScale) == 28, "physpreset blast scale");
static_assert(offsetof(PhysPreset, sndAliasPrefix) == 32, "physpreset second string");
static_assert(offsetof(PhysPreset, roundShape) == 40, "physpreset shape flag");

// phys_collmap/3: the brush of one collision geometry.
struct PhysCollmapBrush {
  uint16_t numSides;  // sides
  uint8_t data2[6];
  uint8_t* sides;     // numSides records of 16 bytes, each an inline-or-offset pointer to 20 bytes
  uint8_t* baseAdjacentSide;  // the geometry's byte count (signed 32-bit at +72 of it)
  uint8_t data24[24];
};
static_assert(sizeof(PhysCollmapBrush) == 48, "phys_collmap brush");

// phys_collmap/2: one collision geometry.
struct PhysCollmapGeometry {
  // The brush's bounds in the model's frame, as the collision map's brush bounds are kept.
  float boundsMidPoint[3];
  float boundsHalfSize[3];
  PhysCollmapBrush brush;  // its numSides also counts the 20-byte planes at +80
  int32_t adjacentSideCount;
  uint8_t data76[4];
  uint8_t* planes;
};
static_assert(sizeof(PhysCollmapGeometry) == 88, "phys_collmap geometry");
static_assert(offsetof(PhysCollmapGeometry, adjacentSideCount) == 72 && offsetof(PhysCollmapGeometry, planes) == 80,
              "phys_collmap geometry fields");

// phys_collmap/1: one part: a brush geometry, or a primitive (no geometry) of the shape type
// (1 box of half-sizes; any other a cylinder along the part's x axis: radius, radius, half
// length), turned by the orientation (rows: the part's axes in the model's frame) about its
// centre.
struct PhysCollmapPart {
  PhysCollmapGeometry* geometry;
  int32_t shapeType;
  float orientation[3][3];
  float centre[3];
  float sizes[3];
};
static_assert(sizeof(PhysCollmapPart) == 72 && offsetof(PhysCollmapPart, shapeType) == 8 &&
                  offsetof(PhysCollmapPart, orientation) == 12 && offsetof(PhysCollmapPart, centre) == 48 &&
                  offsetof(PhysCollmapPart, sizes) == 60,
              "phys_collmap part");

// phys_collmap header.
struct PhysCollmap {
  const char* name;
  uint32_t count;
  uint8_t data12[4];
  PhysCollmapPart* parts;
  // The mass distribution of the whole list in the model's frame: the centre of mass, then the
  // inertia per unit mass about it (diagonal xx, yy, zz, products xy, xz, yz); physics reads
  // the nine floats as one inertia record. The bytes after them are not used.
  float centreOfMass[3];
  float inertiaDiag[3];
  float inertiaProducts[3];
  uint8_t data60[28];
};
static_assert(sizeof(PhysCollmap) == 88, "phys_collmap header size");
static_assert(offsetof(PhysCollmap, name) == 0, "phys_collmap name place");
static_assert(offsetof(PhysCollmap, parts) == 16, "phys_collmap parts");
static_assert(offsetof(PhysCollmap, centreOfMass) == 24 && offsetof(PhysCollmap, inertiaProducts) == 48,
              "phys_collmap mass data");

// xanim/1: a notetrack entry.
struct XAnimNotifyInfo {
  uint32_t name;  // script string
  float time;
};
static_assert(sizeof(XAnimNotifyInfo) == 8, "xanim notify");

// xanim/2: the delta parts; each points to a variable-length part read in pieces.
struct XAnimDeltaPart {
  uint8_t* trans;
  uint8_t* quat2;
  uint8_t* quat;
};
static_assert(sizeof(XAnimDeltaPart) == 24, "xanim delta parts");

// xanim header.
struct XAnim {
  const char* name;
  uint16_t dataByteCount;      // bytes at +64
  uint16_t dataShortCount;     // 2-byte elements at +72
  uint16_t dataIntCount;       // 4-byte elements at +80
  uint16_t randomDataByteCount;   // bytes at +96
  uint16_t randomDataIntCount;    // 4-byte elements at +104
  uint16_t numframes;          // 256 or more: 2-byte frame indices
  uint8_t flags;               // XANIM_FLAG_*
  // Bones per rotation group (in this order), then per translation group.
  uint8_t rotNoneCount;
  uint8_t rotYawKeyCount;
  uint8_t rotFullKeyCount;
  uint8_t rotYawFixedCount;
  uint8_t rotFullFixedCount;
  uint8_t posByteKeyCount;
  uint8_t posWordKeyCount;
  uint8_t posFixedCount;
  uint8_t posNoneCount;
  uint8_t boneCount;           // script strings at +56
  uint8_t notifyCount;         // notifies at +120
  uint8_t data32;
  uint8_t ikFlags;             // bit 0: takes part in hand inverse kinematics
  uint8_t data34[2];
  uint32_t randomDataShortCount;  // 2-byte elements at +88
  uint32_t indexCount;            // frame-sized indices at +112
  float frameRate;
  float frequency;                // normalised time per second at rate 1
  uint8_t data52[4];
  uint32_t* names;             // script strings
  uint8_t* dataByte;
  int16_t* dataShort;
  int32_t* dataInt;
  int16_t* randomDataShort;
  uint8_t* randomDataByte;
  int32_t* randomDataInt;
  uint8_t* indices;            // bytes or 16-bit values by numframes
  XAnimNotifyInfo* notify;
  XAnimDeltaPart* deltaPart;
};
constexpr uint8_t XANIM_FLAG_LOOPING = 1;
constexpr uint8_t XANIM_FLAG_DELTA_YAW = 2;
constexpr uint8_t XANIM_FLAG_DELTA_ROTATION = 4;
static_assert(sizeof(XAnim) == 136, "xanim header size");
static_assert(offsetof(XAnim, flags) == 20 && offsetof(XAnim, posNoneCount) == 29 && offsetof(XAnim, ikFlags) == 33 &&
                  offsetof(XAnim, frameRate) == 44 && offsetof(XAnim, frequency) == 48,
              "xanim counts and rates");
static_assert(offsetof(XAnim, name) == 0, "xanim name place");
static_assert(offsetof(XAnim, numframes) == 18 && offsetof(XAnim, boneCount) == 30 &&
                  offsetof(XAnim, randomDataShortCount) == 36 && offsetof(XAnim, indexCount) == 40 &&
                  offsetof(XAnim, names) == 56 && offsetof(XAnim, indices) == 112 &&
                  offsetof(XAnim, notify) == 120 && offsetof(XAnim, deltaPart) == 128,
              "xanim fields");

// xmodelsurfs/3: a surface's collision tree.
struct XSurfaceCollisionTree {
  uint8_t data0[24];
  uint32_t nodeCount;
  uint8_t data28[4];
  uint8_t* nodes;       // 16-byte nodes
  uint32_t leafCount;
  uint8_t data44[4];
  uint16_t* leafs;
};
static_assert(sizeof(XSurfaceCollisionTree) == 56, "xmodelsurfs collision tree");

// xmodelsurfs/2.
struct XRigidVertList {
  uint8_t data0[8];
  XSurfaceCollisionTree* collisionTree;
};
static_assert(sizeof(XRigidVertList) == 16, "xmodelsurfs rigid vertex list");

// xmodelsurfs/1: one surface; its ten device objects are null on the server.
struct XSurface {
  uint8_t flags;
  uint8_t data1;
  uint16_t vertCount;
  uint16_t triCount;           // 6-byte triangles at +32
  uint8_t vertListCount;
  uint8_t data7;
  int16_t vertInfoCounts[8];   // blend vertex counts by weight count
  uint8_t* verts0;             // 32-byte vertices
  uint8_t* triIndices;
  DeviceObject* vb0;
  DeviceObject* vb0View;
  DeviceObject* indexBuffer;
  XRigidVertList* vertList;
  uint16_t* vertInfo;          // blend data
  uint8_t* lmapCoords;         // 8 bytes per vertex
  DeviceObject* vbLmap;
  DeviceObject* vbLmapView;
  int32_t* tensionData;
  uint8_t* tensionAccumTable;  // 32 bytes per vertex
  DeviceObject* tensionAccumBuffer;
  DeviceObject* tensionAccumView;
  DeviceObject* tensionDataBuffer;
  DeviceObject* tensionDataView;
  DeviceObject* indexBufferView;
  uint8_t data160[40];
};
static_assert(sizeof(XSurface) == 200, "xmodelsurfs surface");
static_assert(offsetof(XSurface, vb0) == 40 && offsetof(XSurface, indexBuffer) == 56 &&
                  offsetof(XSurface, vbLmap) == 88 && offsetof(XSurface, vbLmapView) == 96 &&
                  offsetof(XSurface, tensionAccumBuffer) == 120 && offsetof(XSurface, tensionDataView) == 144,
              "xmodelsurfs surface device objects");
static_assert(offsetof(XSurface, verts0) == 24 && offsetof(XSurface, vertList) == 64 &&
                  offsetof(XSurface, tensionAccumTable) == 112 && offsetof(XSurface, indexBufferView) == 152,
              "xmodelsurfs surface fields");

// xmodelsurfs header.
struct XModelSurfs {
  const char* name;
  void* surfs;               // the surface array (XSurface records)
  uint16_t numsurfs;
  uint8_t data18[2];
  uint32_t partBits[8];      // copied into each level of detail that uses these surfaces
  uint8_t data52[4];
};
static_assert(offsetof(XModelSurfs, surfs) == 8 && offsetof(XModelSurfs, numsurfs) == 16, "xmodelsurfs surfaces");
static_assert(offsetof(XModelSurfs, partBits) == 20, "xmodelsurfs part bits");
static_assert(sizeof(XModelSurfs) == 56, "xmodelsurfs header size");
static_assert(offsetof(XModelSurfs, name) == 0, "xmodelsurfs name place");

// xmodel/1: a level of detail.
struct XModelLodInfo {
  float dist;
  uint16_t numsurfs;
  uint16_t surfIndex;
  XModelSurfs* modelSurfs;
  uint32_t partBits[8];
  void* surfs;
};
static_assert(sizeof(XModelLodInfo) == 56, "xmodel level of detail");
static_assert(offsetof(XModelLodInfo, modelSurfs) == 8 && offsetof(XModelLodInfo, partBits) == 16 &&
                  offsetof(XModelLodInfo, surfs) == 48,
              "xmodel level-of-detail fields");

constexpr size_t XMODEL_MAX_LODS = 6;

// xmodel header.
struct XModel {
  const char* name;
  uint8_t numBones;
  uint8_t numRootBones;
  uint8_t numsurfs;
  uint8_t numCollSurfs;       // 16-byte records at +104
  uint8_t data12[4];
  float scale;                // scales animated translations
  uint32_t noScalePartBits[8];  // bones whose translation is not scaled
  uint8_t data52[4];
  uint32_t* boneNames;        // script strings
  uint8_t* parentList;        // numBones - numRootBones
  int16_t* quats;             // 8 bytes per parented bone
  float* trans;               // 12 bytes per parented bone
  uint8_t* partClassification;
  uint8_t* baseMat;           // 32 bytes per bone
  uint8_t* collSurfs;
  Material** materialHandles;
  XModelLodInfo lodInfo[XMODEL_MAX_LODS];
  int8_t firstLod;            // first level considered by the distance choice
  int8_t numLods;
  int8_t collLod;             // level whose surfaces carry the collision entries; negative for none
  uint8_t flags;  // XMODEL_FLAG_DEFAULT_SURFACES and others
  int32_t numBoneInfoExtra;   // collision entries: 36-byte records at +464
  uint8_t* boneInfoExtra;
  uint32_t contents;
  uint8_t data476[4];
  uint8_t* boneInfo;          // hit volumes: 28 bytes per bone
  float radius;
  float boundsMidPoint[3];
  float boundsHalfSize[3];
  uint8_t data516[12];
  struct PhysPreset* physPreset;
  struct PhysCollmap* physCollmap;
  uint8_t data544[8];
};
constexpr uint8_t XMODEL_FLAG_DEFAULT_SURFACES = 2;
static_assert(offsetof(XModel, flags) == 459, "xmodel flags place");
static_assert(offsetof(XModel, scale) == 16 && offsetof(XModel, noScalePartBits) == 20 &&
                  offsetof(XModel, firstLod) == 456 && offsetof(XModel, collLod) == 458 &&
                  offsetof(XModel, contents) == 472 && offsetof(XModel, radius) == 488 &&
                  offsetof(XModel, boundsMidPoint) == 492 && offsetof(XModel, data516) == 516,
              "xmodel fields read by the model code");
static_assert(sizeof(XModel) == 552, "xmodel header size");
static_assert(offsetof(XModel, name) == 0, "xmodel name place");
static_assert(offsetof(XModel, boneNames) == 56 && offsetof(XModel, materialHandles) == 112 &&
                  offsetof(XModel, lodInfo) == 120 && offsetof(XModel, numLods) == 457 &&
                  offsetof(XModel, numBoneInfoExtra) == 460 && offsetof(XModel, boneInfo) == 480 &&
                  offsetof(XModel, physPreset) == 528 && offsetof(XModel, physCollmap) == 536,
              "xmodel fields");

// animclass/3: an aim set (ten script strings, then the animation entries the anim tree fills).
struct AnimClassAimSet {
  uint32_t name;
  uint32_t baseAnimName;
  uint32_t directionalAnimNames[8];
  uint64_t baseAnimEntry;  // first 16 bits: the animation's index in the tree's anim set
  uint64_t directionalAnimEntries[8];
};
static_assert(sizeof(AnimClassAimSet) == 112, "animclass aim set");
static_assert(offsetof(AnimClassAimSet, baseAnimEntry) == 40, "animclass aim set entries");

// animclass/2: a state with its aliases.
struct AnimClassState {
  uint32_t name;        // script string
  uint32_t notifyName;  // script string handed to the animation start; 0 none
  float blendTime;      // seconds
  uint8_t flags;        // ANIMCLASS_STATE_*
  uint8_t aliasCount;   // pairs at +24 and entries at +32
  uint8_t data14[2];
  AnimClassAimSet* aimSet;
  uint32_t* aliases;    // pairs of script strings: alias name, animation name
  uint64_t* entries;    // per alias, first 16 bits: the animation's index in the tree's anim set
};
constexpr uint8_t ANIMCLASS_STATE_TIME_FROM_START = 1;
static_assert(sizeof(AnimClassState) == 40, "animclass state");
static_assert(offsetof(AnimClassState, aliasCount) == 13 && offsetof(AnimClassState, entries) == 32,
              "animclass state fields");

// animclass/1.
struct AnimClassStateTable {
  uint32_t name;
  uint16_t stateCount;
  uint16_t aimSetCount;
  AnimClassState* states;
  AnimClassAimSet* aimSets;
};
static_assert(sizeof(AnimClassStateTable) == 24, "animclass state table");

// animclass header.
struct AnimClass {
  const char* name;
  AnimClassStateTable* stateTable;
  int32_t poseControlKind;        // ANIMCLASS_POSE_*
  uint32_t animTreeName;          // script string; 0: "multiplayer"
  ScriptableDef* scriptable;
  uint16_t firstCount;            // script strings at +40, +48, +56
  uint16_t secondCount;           // +64, the effects at +72, +80
  uint8_t data36[4];
  uint32_t* firstNames[3];
  uint32_t* secondNames;
  FxEffectDef** effects;
  uint32_t* effectTags;
};
constexpr int32_t ANIMCLASS_POSE_SPINE = 1;
constexpr int32_t ANIMCLASS_POSE_BONE0 = 2;
static_assert(sizeof(AnimClass) == 88, "animclass header size");
static_assert(offsetof(AnimClass, name) == 0, "animclass name place");
static_assert(offsetof(AnimClass, stateTable) == 8 && offsetof(AnimClass, animTreeName) == 20 && offsetof(AnimClass, scriptable) == 24 &&
                  offsetof(AnimClass, firstCount) == 32 && offsetof(AnimClass, effects) == 72,
              "animclass fields");

#pragma pack(pop)
