#pragma once
// Code meshes: geometry built on the processor each frame (effects, beams, flares) drawn from
// three per-frame regions. A producer owns a region while it reserves and adds surfaces; the
// frame's end merges each region's surfaces into the view's list in key order.
#include <cstdint>

struct Material;

constexpr int32_t CODE_MESH_DECAL = 0;
constexpr int32_t CODE_MESH_TRANS = 1;
constexpr int32_t CODE_MESH_EMISSIVE = 2;
constexpr int32_t CODE_MESH_REGION_COUNT = 3;
constexpr uint32_t CODE_MESH_VERTEX_SIZE = 48;
constexpr uint32_t CODE_MESH_ARG_SIZE = 16;
constexpr uint32_t CODE_MESH_SURF_KIND = 9;
constexpr int32_t R_WARN_NON_EFFECT_MATERIAL = 30;

struct CodeMeshDrawSurf {
  uint32_t key[2];  // sort index in bits 0-12 of key[0]; surface kind in bits 16-19 of key[1]
  uint32_t triCount;
  uint32_t vertexBase;
  const uint16_t* indices;
  uint16_t argIndex;
  uint16_t argCount;
  int32_t reactiveSource;  // -1: none
};
static_assert(sizeof(CodeMeshDrawSurf) == 32);

struct CodeMeshRegion {
  uint32_t surfCount;
  uint32_t vertCount;
  uint32_t vertBase;  // the vertex that 16-bit indices count from
  uint32_t indexCount;
  uint32_t argCount;
  uint8_t* verts;
  uint16_t* indices;
  uint8_t* args;
  CodeMeshDrawSurf* surfs;
  uint32_t* sharedSurfCount;
  uint32_t surfLimit, vertLimit, indexLimit, argLimit;
  int32_t surfWarning, vertWarning, indexWarning, argWarning;
  int32_t region;
};

struct CodeMeshPlacement {
  uint32_t vertBase;
  uint16_t indexOffset;  // added to the producer's local indices
  uint16_t* indices;
  uint32_t argOffset;
};

struct CodeMeshRequest {
  const Material* material;
  uint32_t vertBase;
  const uint16_t* indices;
  uint32_t indexCount;
  uint16_t argIndex;
  uint16_t argCount;
  const char* name;  // the effect or code geometry, for messages
  int32_t reactiveSource;
};

bool R_BeginCodeMeshRegion(uint32_t owner, int32_t region, CodeMeshRegion* rec);
bool R_ReserveCodeMesh(CodeMeshPlacement* out, CodeMeshRegion* rec, uint32_t verts, uint32_t indices, uint32_t args);
bool R_ReserveCodeMeshIndices(CodeMeshRegion* rec, uint32_t count, uint16_t** out);
bool R_ReserveCodeMeshVerts(CodeMeshRegion* rec, uint32_t count, uint32_t* outBase, uint16_t* outOffset);
void R_ReleaseCodeMeshVerts(CodeMeshRegion* rec, uint32_t count);
uint8_t* R_GetCodeMeshVerts(CodeMeshRegion* rec, uint32_t vertex);
uint8_t* R_GetCodeMeshArgs(CodeMeshRegion* rec, uint32_t arg);
void R_AddCodeMeshDrawSurf(CodeMeshRegion* rec, const CodeMeshRequest& req);
void R_EndCodeMeshRegion(CodeMeshRegion* rec);

// A view's list of one region's surfaces, with the view's key range [rangeBegin, rangeEnd).
struct CodeMeshSurfList {
  uint32_t count;
  CodeMeshDrawSurf* surfs;  // room for the region's surface limit
  uint32_t rangeBegin, rangeEnd;
};
void R_MergeCodeMeshSurfs(CodeMeshSurfList* dest, int32_t region);
// The same order over key words (key = low 16 bits, record length L in the top byte); returns
// the words written.
uint32_t R_MergeDrawSurfKeys(const uint32_t* words, uint32_t count, uint32_t rangeBegin, uint32_t rangeEnd,
                             uint32_t* dest);
inline uint32_t R_DrawSurfKeyWord(uint32_t surfIndex, uint32_t sortIndex, uint32_t length) {
  return ((surfIndex << 16) & 0xFFFFFFu) | sortIndex | (length << 24);
}
// Words at the start of a list that equal the first under mask 0xFF00FFFF.
uint32_t R_DrawSurfRunLength(const uint32_t* words, uint32_t count);

// The frame's counts of a region (what a release writes back).
struct CodeMeshFrameCounts {
  uint32_t surfCount;
  uint32_t vertBytes;
  uint32_t indexCount;
  uint32_t argCount;
};
const CodeMeshFrameCounts* R_GetCodeMeshFrameCounts(int32_t region);
const CodeMeshDrawSurf* R_GetCodeMeshFrameSurfs(int32_t region);
// Frame set-up: every region empty and free.
void R_ResetCodeMeshFrame();
// The technique type of the pass effects draw in; an emissive material needs a technique there.
void R_SetCodeMeshTechniqueType(int32_t type);
int32_t R_GetCodeMeshTechniqueType();
// Emissive surfaces refused for their material so far.
uint32_t R_GetNonEffectMaterialWarnings();
