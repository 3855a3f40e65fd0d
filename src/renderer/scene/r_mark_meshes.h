#pragma once
// Mark meshes: effects write decal and glass-mark meshes into the frame's shared mark vertex
// space inside one writing pass at a time, and append one draw record per mesh to one of two
// 16-entry lists; the scene job takes the lists into a view in sort-band order.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct Material;
struct SceneEntity;

constexpr uint32_t R_MARK_VERTEX_SIZE = 144;
constexpr uint32_t R_MARK_VERTEX_LIMIT = 64;
constexpr uint32_t R_MARK_INDEX_LIMIT = 96;
constexpr uint32_t R_MARK_LIST_LIMIT = 16;
constexpr int32_t R_WARN_MARK_INDICES = 49;
constexpr int32_t R_WARN_MARK_VERTS = 50;
constexpr int32_t R_WARN_MARK_SURFS = 26;
constexpr int32_t R_MARK_POOL = 4;  // of the frame's dynamic mesh pools

struct MarkMeshParam {
  const void* image;
  uint32_t values[4];
};
static_assert(sizeof(MarkMeshParam) == 24);

struct MarkMeshRecord {
  MarkMeshParam params[8];
  float origin[3];
  float scalar;
  uint32_t sortWord;  // bits 0..12 the material's sort index
  uint32_t infoWord;
  const uint16_t* indices;
  uint16_t triCount;
  uint8_t kind;
  uint8_t zero;
  uint8_t bytes[2];
  uint16_t copied;
};
static_assert(sizeof(MarkMeshRecord) == 232 && offsetof(MarkMeshRecord, origin) == 192 &&
              offsetof(MarkMeshRecord, sortWord) == 208 && offsetof(MarkMeshRecord, indices) == 216 &&
              offsetof(MarkMeshRecord, triCount) == 224 && offsetof(MarkMeshRecord, bytes) == 228 &&
              offsetof(MarkMeshRecord, copied) == 230);

// What the effects say about a mesh.
struct MarkMeshInfo {
  uint8_t kind;
  uint8_t flags;  // bit 7 with kind 4: the second list
  uint16_t value;
  MarkMeshParam params[8];  // kind 1: copied up to the first null image
  uint8_t bytes[2];
  uint16_t copied;
};

struct MarkMeshState {
  std::atomic<int32_t> open;
  MarkMeshRecord lists[2][R_MARK_LIST_LIMIT];
  uint32_t workingCount[2];
  std::atomic<uint32_t> publishedCount[2];
  uint32_t usedVerts;
  uint32_t usedIndices;
  uint8_t* vertexBase;
  uint16_t* indexBase;
  std::atomic<uint32_t> publishedVertexBytes;
  std::atomic<uint32_t> publishedIndices;
};
MarkMeshState* R_GetMarkMeshState();
// A new frame: nothing published.
void R_ResetMarkMeshFrame();

bool R_BeginMarkVertexWrites();
void R_EndMarkVertexWrites();
bool R_AllocMarkIndices(uint32_t count, uint16_t** indices);
bool R_AllocMarkVerts(uint32_t count, uint16_t* firstVertex, uint32_t indexCount, uint16_t** indices);
uint8_t* R_GetMarkVertex(uint32_t vertex);
uint8_t* R_NextMarkVertex(uint8_t* vertex);
void R_AddMarkMeshDrawSurf(const Material* material, const MarkMeshInfo* info, const uint16_t* indices,
                           uint32_t indexCount, const float* origin, float scalar);

// The sort-index bands of the world (pairs of boundaries, by band index).
void R_SetMarkSortBands(const uint16_t* bounds, uint32_t count, uint32_t bandIndex);
uint32_t R_SortMarkSurfs(const MarkMeshRecord* records, uint32_t count, uint32_t bandIndex, MarkMeshRecord* out);
// Moves up to limit published records of a list into the view's list; the number written.
struct MarkViewList {
  MarkMeshRecord records[R_MARK_LIST_LIMIT];
  uint32_t count;
};
void R_TakeMarkSurfs(MarkViewList* view, uint32_t limit);
void R_TakeMarkSurfs2(MarkViewList* view, uint32_t limit);

// The groups the backend draws: the current record's sort word, past every record with it.
struct MarkSortIterator {
  const MarkMeshRecord* next;
  const MarkMeshRecord* end;
};
uint32_t R_NextMarkSortGroup(MarkSortIterator* it);

// Putting a mark job onto the models a view sees, through the effects' marking.
struct MarkModelServices {
  void (*markEntity)(void* system, const void* model, int32_t entnum, uint32_t* counts, uint32_t surfaceCount,
                     uint8_t firstMarkByte, uint16_t value, const void* dobj);
  void (*markOwnEntity)(void* system, const void* model, int32_t entnum, uint32_t* counts, uint32_t surfaceCount,
                        uint8_t firstMarkByte, uint16_t value, const void* dobj);
  void (*markStaticModel)(void* system, const void* model, uint32_t smodel, uint32_t* counts, const float* placement);
  void (*markBrushModel)(void* system, uint32_t brush, uint32_t* counts);
};
struct MarkVisibleEntity {
  const SceneEntity* ent;
  const void* model;
  uint32_t surfaceCount;
  uint8_t firstMarkByte;
  uint16_t value;
};
struct MarkVisibleScene {
  const MarkVisibleEntity* entities;
  const uint8_t* entityVis;  // bit 0: visible
  uint32_t entityCount;
  const uint32_t* smodelVis;  // R_VisTest numbering
  uint32_t smodelCount;
  const void* const* smodelModels;
  const uint16_t* smodelValues;  // 12-bit
  const float (*smodelPlacements)[8];
  const uint32_t* brushVis;
  uint32_t brushCount;
  const uint16_t* brushValues;
};
struct MarkJob {
  int32_t ownEntity;
  uint32_t entityCount;  // entities below this are looked at
  uint32_t limit;
};
void R_MarkVisibleModels(void* system, const MarkJob* job, uint32_t* counts, const MarkVisibleScene* scene,
                         const MarkModelServices* services);
