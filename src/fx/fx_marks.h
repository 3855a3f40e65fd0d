#pragma once
// Effect marks (decals) stored in fixed pools: placed by clipping a square against nearby
// surfaces, linked to their owner, limited where they pile up, evicted oldest first when the
// pools run out, and removed or remapped when their owner changes.
#include <cstdint>

struct FxElemDef;
struct FxFrame;
struct Material;

constexpr int32_t FX_MARK_LIMIT = 512;
constexpr int32_t FX_MARK_ENTITY_LIMIT = 2048;
constexpr int32_t FX_MARK_SPECIAL_CLASSES = 4;
constexpr int32_t FX_MARK_SPECIAL_MAX = 15;  // a class holding more refuses new marks
constexpr int32_t FX_MARK_TRI_GROUPS = 2048;
constexpr int32_t FX_MARK_VERT_GROUPS = 3072;
constexpr int32_t FX_MARK_MAX_VERTS = 2048;  // per placed mark
constexpr int32_t FX_MARK_MAX_TRIS = 6144 / 3;
constexpr int32_t FX_MARK_NONE = -1;

enum FxMarkOwnerKind : uint8_t {
  FX_MARK_WORLD = 0,
  FX_MARK_WORLD_ALT = 1,  // a second world vertex format
  FX_MARK_BRUSH = 2,
  FX_MARK_ENTITY_MODEL = 3,
  FX_MARK_BONE = 4,
  FX_MARK_GLASS = 5,
};

// The draw key: the fields named here, the rest the renderer's, compared and copied whole.
struct FxMarkKey {
  uint8_t kind;  // FxMarkOwnerKind
  uint8_t bone;  // kind 4: model number in bits 0-4; bit 7 special class, bits 5-6 the class
  uint16_t owner;  // entity number (kinds 3, 4), brush index (kind 2), glass piece (kind 5)
  uint8_t sortA;
  uint8_t sortB;
  uint8_t data[194];
};
static_assert(sizeof(FxMarkKey) == 200, "mark draw key");

struct FxMarkVertex {
  float position[3];
  float normal[3];
  float w;  // the second world format's fourth position word, negated
  float texCoord[2];  // the second texture pair
  uint8_t data[12];  // the renderer's
};
static_assert(sizeof(FxMarkVertex) == 48, "stored mark vertex");

struct FxMarkFragmentTri {
  uint16_t verts[3];
  FxMarkKey key;
};

struct FxMarkTriGroup {
  uint16_t tris[2][3];
  uint8_t count;
  int32_t next;
  FxMarkKey key;
};

struct FxMarkVertGroup {
  FxMarkVertex verts[2];
  int32_t next;
};

struct FxMark {
  int32_t prev;
  int32_t next;
  int32_t lastDrawn;  // -1: free
  int32_t created;
  float origin[3];
  float radius;
  float texAxis[3];
  uint32_t color;  // RGBA bytes, alpha in the top byte
  const void* owner;
  const Material* material;  // the pass's material it was placed with
  FxMarkKey key;
  uint8_t fade;  // in 125 time steps
  uint16_t triCount;
  uint16_t vertCount;
  int32_t firstTri;
  int32_t firstVert;
};

struct FxMarkSystem {
  int32_t time;
  int32_t freeHead;
  int32_t worldHead;
  int32_t glassHead;
  int32_t entityHeads[FX_MARK_ENTITY_LIMIT + FX_MARK_SPECIAL_CLASSES];  // then the special classes
  FxMark marks[FX_MARK_LIMIT];
  FxMarkTriGroup tris[FX_MARK_TRI_GROUPS];
  FxMarkVertGroup verts[FX_MARK_VERT_GROUPS];
  int32_t freeTri;
  int32_t freeVert;
  uint8_t classCounts[FX_MARK_SPECIAL_CLASSES];
  uint8_t disabled;
  int32_t pendingIndex;
  uint32_t changeCount;
};

// What a placed mark is clipped with. The clipper hands each batch back with the origin and the
// second axis (the texture axis) in the frame of the batch's vertices.
struct FxMarkQuery {
  float origin[3];
  float radius;
  float radiusSq;
  float axis[3][3];
  int32_t ownerEntity;  // 2047: none
  bool special;
  int32_t specialClass;
  uint8_t fade;
  uint32_t color;
  const Material* material;  // of the pass being clipped
};

FxMarkSystem* FX_GetMarkSystem();
void FX_InitMarks();
bool FX_MarkIsSpecial(const FxMark* mark);

void FX_ImpactMark(int32_t localClient, const FxElemDef* def, const FxFrame* frame, uint32_t seed, int32_t ownerEntity,
                   bool special, bool skipWorld, int32_t specialClass);
void FX_PlaceMark(int32_t localClient, const Material* worldMaterial, const Material* modelMaterial, const float* axis,
                  const float* origin, float rotation, uint32_t color, float radius, int32_t ownerEntity, bool special,
                  bool skipWorld, int32_t specialClass, uint8_t fade);
// The clipping callback: the triangles of one owner with their vertices. False when refused.
bool FX_AddMark(const FxMarkFragmentTri* tris, int32_t triCount, int32_t vertCount, const FxMarkVertex* verts,
                const void* owner, const FxMarkQuery* query);
// Orders triangles by owner kind, owner, the two sort bytes and the model number (or bone byte).
int32_t FX_CompareMarkFragments(const FxMarkFragmentTri* a, const FxMarkFragmentTri* b);
void FX_FreeOldestMark();
void FX_FreeMark(int32_t mark);
void FX_ClearEntityMarks(int32_t entity);
void FX_ClearEntityMarksOfKind(int32_t entity, uint8_t kind);

struct FxMarkModelSnapshot {
  int32_t modelCount;
  const void* models[32];
  uint32_t values[32];
  bool brush;
  uint16_t brushIndex;
};
// models: the entity's animated model's model list (null or count 0: none).
void FX_SnapshotEntityModels(FxMarkModelSnapshot* snapshot, const void* const* models, const uint32_t* values,
                             int32_t modelCount, bool brush, uint16_t brushIndex);
void FX_RemapEntityMarks(const FxMarkModelSnapshot* snapshot, int32_t entity, const void* const* newModels,
                         int32_t newModelCount, bool newBrush, uint16_t newBrushIndex);
