#pragma once
// The mark jobs: index runs by draw key and the vertex formats of the owner kinds.
#include <cstdint>

#include "fx/fx_marks.h"

struct FxCamera;

// World marks (kind 0) and entity-model marks: position, colour, planar s and t, the stored
// second texture pair, packed normal and tangent.
struct FxMarkVertexA {
  float position[4];
  uint32_t color;
  float st[2];
  float texCoord2[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(FxMarkVertexA) == 44, "mark vertex, world");
// The second world format: format A and the stored vertex's further data.
struct FxMarkVertexB {
  FxMarkVertexA a;
  uint8_t data[12];
};
static_assert(sizeof(FxMarkVertexB) == 56, "mark vertex, second world format");
// Brush-model, bone and glass marks: s and t as half floats.
struct FxMarkVertexC {
  float position[4];
  uint32_t color;
  uint16_t texCoord[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(FxMarkVertexC) == 32, "mark vertex, compact");

// One mark's run of equal keys, and the owner's key overrides (0, 255 and 0 keep the key).
struct FxMarkRun {
  FxMarkKey key;
  uint16_t* indices;
  uint32_t count;
  uint16_t ownerOverride = 0;
  uint8_t byteOverride = 255;
  uint16_t valueOverride = 0;
};

struct FxMarkJob {
  FxMarkSystem* system;
  uint32_t indexTotal;  // shared by every mark of the job
  uint16_t* pending;  // the half of a pair still open
  FxMarkRun overrides;
  float glassSide = 1.0f;  // glass marks: the side the viewer is on, and the offset to it
  float glassOffset[3] = {0.0f, 0.0f, 0.0f};
};

struct FxMarkVertsCmd {
  FxMarkSystem* system;
  const FxCamera* view;
  uint8_t spare[80];
};
static_assert(sizeof(FxMarkVertsCmd) == 96, "mark verts command");

// An animated model's pose as its bone marks read it. Bone matrices: three axis rows, then the
// world origin; bit sets: bone b is bit 0x80000000 >> (b % 32) of word b / 32.
struct FxMarkSkeleton {
  const float (*bones)[12];  // null: the model is drawn without its skeleton
  uint32_t boneCount;
  const uint32_t* calculated;  // the bones set this frame; null: all of them
  const uint32_t* hidden;      // hidden parts; null: none
  int32_t modelCount;
  const uint32_t* modelBoneCounts;        // per model of the instance, in order
  const float (*const* baseMatrices)[12];  // per model: its base pose per bone (null: model absent)
};

struct FxMarkEntity {
  int32_t entity;  // at FX_MARK_ENTITY_LIMIT and above: the special classes (animated marks only)
  float quat[4];
  float origin[3];
  const FxMarkSkeleton* skeleton;  // null: no animated model
};
struct FxMarkEntityList {
  int32_t count;
  const FxMarkEntity* entities;
};

struct FxDynMarkVertsCmd {
  int32_t enable;
  int32_t brushes;
  int32_t entities;
  int32_t spare0;
  const uint32_t* visibleBrushes;  // bit 0x80000000 >> (index % 32) of word index / 32
  FxMarkSystem* system;
  const FxCamera* view;
  const FxMarkEntityList* entityList;
  uint8_t spare[40];
};
static_assert(sizeof(FxDynMarkVertsCmd) == 88, "dyn mark verts command");

uint32_t FX_MarkColor(const FxMarkSystem* system, const FxMark* mark);
uint16_t* FX_EmitMarkIndices(FxMarkSystem* system, const FxMark* mark, uint32_t firstVertex, uint16_t* indices,
                             FxMarkRun* run);
void FX_WriteMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out);
void FX_WriteModelMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out, const float (*matrix)[3],
                            const float* origin);
// The common step of one mark; false (the mark freed) when the renderer had no room.
bool FX_DrawMark(FxMarkJob* job, int32_t index, const float (*matrix)[3], const float* placement, bool worldSpace);
void FX_FinishMarkJob(FxMarkJob* job);
// The renderer's entity walk: the entity's model marks with its placement.
void FX_DrawEntityModelMarks(FxMarkJob* job, int32_t entity, const float* quat, const float* origin);
// The bone marks of an entity (or of a special class at FX_MARK_ENTITY_LIMIT + class) on its
// animated model; without bone matrices the entity placement is used.
void FX_DrawAnimatedModelMarks(FxMarkJob* job, int32_t list, const FxMarkSkeleton* skeleton, const float* quat,
                               const float* origin);
void FX_WriteGlassMarkVerts(const FxMarkSystem* system, const FxMark* mark, uint8_t* out, float side,
                            const float* offset);
// The glass marks of the client's view from origin, with the glass pieces they are on.
void FX_GenerateGlassMarkVerts(int32_t localClient, const float* viewOrigin);
void FX_GenerateMarkVerts(const void* cmd);
void FX_GenerateDynMarkVerts(const void* cmd);
