#pragma once
// The collision map: the col_map_mp asset of the map being played, read by the asset database
// straight into the one static record; the records below are its image as the collision code
// reads it. Everything lives in the map's zone memory and is read-only while the map is loaded.
#include <cstddef>
#include <cstdint>

#include "collision/cm_trace.h"

struct XModel;

// Zones lay most of these arrays out 4-aligned: records that hold pointers are packed to 4 so
// that reading them there is well defined (their sizes and offsets do not change).
#pragma pack(push, 4)

struct ClipPlane {
  float normal[3];
  float dist;
  uint8_t type;  // 0, 1, 2: normal along x, y, z; 3 and above: any other direction
  uint8_t pad[3];
};
static_assert(sizeof(ClipPlane) == 20, "clip plane size");

struct ClipMaterial {
  const char* name;
  int32_t surfaceFlags;
  int32_t contents;
};
static_assert(sizeof(ClipMaterial) == 16, "clip material size");

struct ClipBrushSide {
  ClipPlane* plane;
  uint16_t materialNum;
  uint8_t firstAdjacentSideOffset;  // into the brush's adjacency list
  uint8_t edgeCount;                // 0: a bounding plane only
  uint8_t pad[4];
};
static_assert(sizeof(ClipBrushSide) == 16, "brush side size");

struct ClipBrush {
  uint16_t numSides;
  uint16_t glassPieceIndex;  // glass index + 1, 0 = none
  uint8_t pad4[4];
  ClipBrushSide* sides;
  uint8_t* baseAdjacentSide;  // face indices around each face: 0..5 axial (2 axis + max), 6 + i side i
  uint16_t axialMaterialNum[2][3];  // [0][axis]: face at the minimum, [1][axis]: at the maximum
  uint8_t firstAdjacentSideOffsets[2][3];
  uint8_t edgeCount[2][3];
};
static_assert(sizeof(ClipBrush) == 48 && offsetof(ClipBrush, sides) == 8 && offsetof(ClipBrush, axialMaterialNum) == 24,
              "brush layout");

struct LeafBrushNodeLeaf {
  uint16_t* brushes;
};
struct LeafBrushNodeChildren {
  float dist;
  float range;
  uint16_t childOffset[2];  // counted in nodes from this node; [0] above the split
};
struct LeafBrushNode {
  uint8_t axis;
  uint8_t pad1;
  int16_t leafBrushCount;  // > 0 list; < 0 the next node holds the straddlers and this splits; 0 split
  int32_t contents;
  union {
    LeafBrushNodeLeaf leaf;
    LeafBrushNodeChildren children;
    uint8_t bytes[16];
  } data;
};
static_assert(sizeof(LeafBrushNode) == 24 && offsetof(LeafBrushNode, data) == 8, "leaf brush node layout");

struct ClipBrushSet {
  uint32_t planeCount;
  uint8_t pad4[4];
  ClipPlane* planes;
  uint32_t materialCount;
  uint8_t pad20[4];
  ClipMaterial* materials;
  uint32_t brushSideCount;
  uint8_t pad36[4];
  ClipBrushSide* brushSides;
  uint32_t brushEdgeCount;
  uint8_t pad52[4];
  uint8_t* brushEdges;
  uint32_t leafBrushNodeCount;
  uint8_t pad68[4];
  LeafBrushNode* leafBrushNodes;
  uint32_t leafBrushCount;
  uint8_t pad84[4];
  uint16_t* leafBrushes;
  uint16_t brushCount;
  uint8_t pad98[6];
  ClipBrush* brushes;
  Bounds* brushBounds;
  int32_t* brushContents;
};
static_assert(sizeof(ClipBrushSet) == 128 && offsetof(ClipBrushSet, brushCount) == 96 &&
                  offsetof(ClipBrushSet, brushes) == 104 && offsetof(ClipBrushSet, brushContents) == 120,
              "brush set layout");

struct ClipNode {
  ClipPlane* plane;
  int16_t children[2];  // negative c: leaf -1 - c; [0] on the plane's front
  uint8_t pad[4];
};
static_assert(sizeof(ClipNode) == 16, "clip node size");

struct ClipLeaf {
  uint16_t firstCollAabbIndex;
  uint16_t collAabbCount;
  int32_t brushContents;
  int32_t terrainContents;
  Bounds bounds;
  int32_t leafBrushNode;
};
static_assert(sizeof(ClipLeaf) == 40 && offsetof(ClipLeaf, bounds) == 12 && offsetof(ClipLeaf, leafBrushNode) == 36,
              "clip leaf layout");

struct alignas(16) CollisionAabbNode {
  float midPoint[3];
  uint16_t materialIndex;
  uint16_t childCount;
  float halfSize[3];
  int32_t u;  // first child node when childCount != 0, else the partition
};
static_assert(sizeof(CollisionAabbNode) == 32 && offsetof(CollisionAabbNode, halfSize) == 16, "aabb node layout");

struct CollisionBorder {
  float distEq[3];  // horizontal line: n.x, n.y, distance
  float zBase;
  float zSlope;
  float start;
  float length;
};
static_assert(sizeof(CollisionBorder) == 28, "border size");

struct CollisionPartition {
  uint8_t triCount;
  uint8_t borderCount;
  uint8_t firstVertSegment;
  uint8_t pad3;
  int32_t firstTri;
  CollisionBorder* borders;
};
static_assert(sizeof(CollisionPartition) == 16, "partition size");

struct ClipModel {
  Bounds bounds;
  float radius;
  uint8_t pad28[4];
  ClipBrushSet* brushSet;
  ClipLeaf leaf;
};
static_assert(sizeof(ClipModel) == 80 && offsetof(ClipModel, brushSet) == 32 && offsetof(ClipModel, leaf) == 40,
              "inline model layout");

struct StaticModelRecord {
  XModel* xmodel;
  float origin[3];
  float invScaledAxis[3][3];
  Bounds absBounds;
};
static_assert(sizeof(StaticModelRecord) == 80 && offsetof(StaticModelRecord, absBounds) == 56, "static model layout");

struct StaticModelTreeNode {
  Bounds bounds;
  uint16_t first;
  uint16_t count;
};
static_assert(sizeof(StaticModelTreeNode) == 28, "static model tree node size");

struct TriggerModel {
  int32_t contents;
  uint16_t hullCount;
  uint16_t firstHull;
};
struct TriggerHull {
  Bounds bounds;
  int32_t contents;
  uint16_t slabCount;
  uint16_t firstSlab;
};
struct TriggerSlab {
  float dir[3];
  float midPoint;
  float halfSize;
};
static_assert(sizeof(TriggerModel) == 8 && sizeof(TriggerHull) == 32 && sizeof(TriggerSlab) == 20, "trigger records");

struct TriggerSet {
  uint32_t count;
  uint8_t pad4[4];
  TriggerModel* models;
  uint32_t hullCount;
  uint8_t pad20[4];
  TriggerHull* hulls;
  uint32_t slabCount;
  uint8_t pad36[4];
  TriggerSlab* slabs;
};
static_assert(sizeof(TriggerSet) == 48, "trigger set size");

#pragma pack(pop)

// One entry of the map's spawn-point list, which the spawn array builtin reads.
struct MapSpawnPoint {
  uint16_t index;
  uint8_t pad2[2];
  uint32_t classname;  // script-string ids
  uint32_t target;
  uint32_t noteworthy;
  float origin[3];
  float angles[3];
};
static_assert(sizeof(MapSpawnPoint) == 40 && offsetof(MapSpawnPoint, classname) == 4 &&
                  offsetof(MapSpawnPoint, origin) == 16 && offsetof(MapSpawnPoint, angles) == 28,
              "spawn point layout");

// The map_ents asset as the collision model reads it.
struct MapEntities {
  const char* name;
  char* entityString;
  int32_t numEntityChars;
  uint8_t pad20[4];
  TriggerSet trigger;
  uint8_t clientData72[152];  // read by other subsystems
  uint16_t spawnPointCount;
  uint8_t pad226[6];
  MapSpawnPoint* spawnPoints;
  uint8_t splines240[16];
};
static_assert(offsetof(MapEntities, entityString) == 8 && offsetof(MapEntities, trigger) == 24 &&
                  offsetof(MapEntities, spawnPointCount) == 224 && offsetof(MapEntities, spawnPoints) == 232,
              "map entities layout");
static_assert(sizeof(MapEntities) == 256, "map_ents header size");
// The add-on record's trigger set lies at the same place.
constexpr size_t CM_ADDON_TRIGGER_SET_OFFSET = 24;

// Dynamic props: their records are named in fx/dynent.h.
struct DynEntDef;
struct DynEntPose;
struct DynEntClient;
struct DynEntColl;

struct ClipMap {
  const char* name;
  uint8_t pad8[8];
  ClipBrushSet brushSetData;
  ClipBrushSet* brushSet;
  uint32_t numStaticModels;
  uint8_t pad156[4];
  StaticModelRecord* staticModelList;
  uint32_t numNodes;
  uint8_t pad172[4];
  ClipNode* nodes;
  uint32_t numLeafs;
  uint8_t pad188[4];
  ClipLeaf* leafs;
  uint32_t vertCount;
  uint8_t pad204[4];
  float (*verts)[3];
  uint32_t triCount;
  uint8_t pad220[4];
  uint16_t* triIndices;
  uint8_t* triEdgeIsWalkable;
  uint32_t borderCount;
  uint8_t pad244[4];
  CollisionBorder* borders;
  uint32_t partitionCount;
  uint8_t pad260[4];
  CollisionPartition* partitions;
  uint32_t aabbTreeCount;
  uint8_t pad276[4];
  CollisionAabbNode* aabbTrees;
  uint32_t numSubModels;
  uint8_t pad292[4];
  ClipModel* cmodels;
  MapEntities* mapEnts;
  uint8_t further312[16];
  TriggerSet furtherTriggers;
  uint16_t smodelNodeCount;
  uint8_t pad378[6];
  StaticModelTreeNode* smodelNodes;
  uint16_t dynEntCount[2];  // list 0 model-shaped, list 1 brush-shaped
  uint8_t pad396[4];
  DynEntDef* dynEntDefs[2];
  DynEntPose* dynEntPoses[2];
  DynEntClient* dynEntClients[2];
  DynEntColl* dynEntColls[2];  // the entries of trees 0 and 1
  uint32_t reservedNameCount;
  uint8_t pad468[4];
  uint32_t* reservedNames;  // script-string ids
  uint8_t further480[48];
  uint32_t checksum;
  uint8_t further532[108];
};
static_assert(sizeof(ClipMap) == 640, "col_map_mp header size");
static_assert(offsetof(ClipMap, name) == 0 && offsetof(ClipMap, brushSetData) == 16 && offsetof(ClipMap, brushSet) == 144 &&
                  offsetof(ClipMap, numStaticModels) == 152 && offsetof(ClipMap, nodes) == 176 &&
                  offsetof(ClipMap, leafs) == 192 && offsetof(ClipMap, verts) == 208 && offsetof(ClipMap, triIndices) == 224 &&
                  offsetof(ClipMap, triEdgeIsWalkable) == 232 && offsetof(ClipMap, borders) == 248 &&
                  offsetof(ClipMap, partitions) == 264 && offsetof(ClipMap, aabbTrees) == 280 &&
                  offsetof(ClipMap, cmodels) == 296 && offsetof(ClipMap, mapEnts) == 304 &&
                  offsetof(ClipMap, furtherTriggers) == 328 && offsetof(ClipMap, smodelNodeCount) == 376 &&
                  offsetof(ClipMap, smodelNodes) == 384 && offsetof(ClipMap, dynEntCount) == 392 && offsetof(ClipMap, dynEntDefs) == 400 &&
                  offsetof(ClipMap, dynEntPoses) == 416 && offsetof(ClipMap, dynEntClients) == 432 &&
                  offsetof(ClipMap, dynEntColls) == 448 &&
                  offsetof(ClipMap, reservedNameCount) == 464 && offsetof(ClipMap, reservedNames) == 472 &&
                  offsetof(ClipMap, checksum) == 528,
              "col_map_mp layout");

// The static record the asset database reads the map into (the type's only pool slot).
ClipMap& cm();

// Looks the map up (default fallback allowed), allocates the 11 trace thread records and
// stores the map check word. An empty name is a drop error.
void CM_LoadMap(const char* name, uint32_t* checksum);
void CM_AllocTraceThreadRecords();
// The whole record zeroed except its name.
void CM_ClearMapRecord();
// Counts the loads and releases of the map record, so that what is built from its brushes
// knows when it is stale; whoever fills or empties the record by other means bumps it too.
uint32_t CM_MapGeneration();
void CM_BumpMapGeneration();

bool CM_IsInlineModelIndexValid(uint32_t index);
void CM_GetInlineModelBounds(uint32_t index, Bounds* out);
int32_t CM_GetInlineModelContents(uint32_t index);
const ClipModel* CM_GetInlineModel(uint32_t index);

const TriggerModel* CM_GetTriggerModel(uint32_t n);
int32_t CM_GetTriggerModelContents(uint32_t n);
const TriggerSet* CM_GetTriggerSet(uint32_t n);
// The trigger models of the add-on map-entities record the database holds; null without one.
const TriggerSet* CM_GetAddonTriggerSet();
void CM_GetTriggerModelBounds(uint32_t n, Bounds* out);

const char* CM_GetMapEntityString();
// The map's add-on entity text, which the entity list goes on in; null when it has none.
const char* CM_GetAddonEntityString();
// The map's spawn-point list; an empty list while no map is loaded.
uint32_t CM_GetSpawnPointCount();
const MapSpawnPoint* CM_GetSpawnPoint(uint32_t n);
uint32_t CM_GetReservedEntityNameCount();
// The map's streamed entries: consecutive entries with one name form a run that clients
// stream together.
struct CollisionStreamEntry {
  int32_t number;
  uint32_t name;  // script string
  uint8_t further[32];
};
static_assert(sizeof(CollisionStreamEntry) == 40);
// At most 65,535 entries; the count goes to *count.
const CollisionStreamEntry* CM_GetStreamEntries(int32_t* count);
int32_t CM_FindReservedEntityName(const char* text);

// The load's check of every count and index against its array: false for a map that would
// make the traces read outside it.
bool CM_ValidateClipMap(const ClipMap* map, const char** why);
bool CM_ValidateTriggerSet(const TriggerSet* set, const char** why);

// One 120-byte primary light of the map's common world (com_map). The zone lays the records
// out at 4-byte alignment, so the name pointer at 112 may sit off its natural alignment.
#pragma pack(push, 4)
struct PrimaryLight {
  uint8_t kind;  // 1 directional, 2 spot, 3 omni
  uint8_t reserved0;
  uint8_t exponent;  // of a spot light's falloff
  uint8_t reserved1;
  float color[3];  // the light's colour scaled by its intensity
  float dir[3];
  uint8_t reserved2[12];
  float origin[3];
  float radius;
  float cosHalfFovOuter;
  float cosHalfFovInner;
  float spotCosine;
  float cosHalfFovLimit;
  uint8_t reserved3[40];
  const char* defName;
};
#pragma pack(pop)
static_assert(sizeof(PrimaryLight) == 120, "primary light record");
static_assert(offsetof(PrimaryLight, color) == 4 && offsetof(PrimaryLight, dir) == 16 &&
                  offsetof(PrimaryLight, origin) == 40 && offsetof(PrimaryLight, radius) == 52 &&
                  offsetof(PrimaryLight, cosHalfFovOuter) == 56 && offsetof(PrimaryLight, cosHalfFovInner) == 60 &&
                  offsetof(PrimaryLight, spotCosine) == 64 && offsetof(PrimaryLight, cosHalfFovLimit) == 68 &&
                  offsetof(PrimaryLight, defName) == 112,
              "primary light fields");
// Light n of the light list of the loaded map's common world; null when it has no such light.
const PrimaryLight* CM_GetPrimaryLight(int32_t index);
