#pragma once
// The effects draw jobs: list 1 drawn by the pass-5 workers, then one "fx verts" job that draws
// beams, light volumes and every effect in order, merging consecutive quads of one material
// into one code-mesh surface and keeping effect order with the trails drawn last.
#include <cstdint>

struct CodeMeshRegion;
struct FxSystem;
struct FxEffect;
struct FxDrawCmd;
struct FxElemDrawContext;
struct Material;

constexpr int32_t FX_DRAW_BATCH_LIMIT = 160;
constexpr uint32_t FX_CODE_MESH_OWNER = 1;

struct FxDrawBatch {
  const Material* material;  // null: a reserved slot
  uint32_t vertBase;
  uint16_t indexOffset;  // in 4-byte units from the index base
  uint16_t indexCount;
  int32_t reactiveSource;
  const char* name;
};

struct FxDrawBatchList {
  FxDrawBatch entries[FX_DRAW_BATCH_LIMIT];
  int32_t count;
  int32_t cursor;
  const uint16_t* indexBase;
};

void FX_GenerateVerts(const void* cmd);
void FX_DrawListOneParallel(const FxDrawCmd* cmd);
void FX_DrawEffects(CodeMeshRegion* codeMesh, FxSystem* system, int32_t msec);
void FX_DrawSpriteElemList(CodeMeshRegion* codeMesh, FxSystem* system, FxEffect* effect, int32_t msec,
                           FxElemDrawContext* context);
void FX_DrawElemList(FxSystem* system, FxEffect* effect, int32_t list, int32_t msec, FxElemDrawContext* context);

void FX_BatchBegin(CodeMeshRegion* codeMesh);
int32_t FX_BatchReserveSlot();
void FX_BatchFlush(CodeMeshRegion* codeMesh, FxSystem* system, int32_t reactiveSource);
void FX_BatchSubmitUpTo(CodeMeshRegion* codeMesh, int32_t slot);
void FX_BatchSubmitAll(CodeMeshRegion* codeMesh);
void FX_BatchSubmitOpen(CodeMeshRegion* codeMesh, FxSystem* system, int32_t reactiveSource);
// The joining rule: the geometry joins the open batch or opens a new one.
void FX_BatchAddGeometry(FxElemDrawContext* context, const Material* material, uint32_t vertBase, uint16_t* indices,
                         int32_t indexCount);
const FxDrawBatchList* FX_GetBatchList();
// The trail elements the draw contexts consider; 0 puts back the build's limit.
void FX_SetTrailElemLimitForTest(int32_t limit);
