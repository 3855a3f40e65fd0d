#pragma once
// Trails drawn from their recorded cross-sections.
#include <cstdint>

struct CodeMeshVertex;
struct FxElemDrawContext;

constexpr int32_t FX_WARNING_TRAIL_ELEMS = 53;
// The most trail elements a drawing context may ask to consider.
constexpr int32_t FX_TRAIL_DRAW_ELEM_MAX = 64;

struct FxTrailSlice {
  float origin[3];
  float basis[2][3];
  float rotation;
  float width;
  float height;
  float uOffset;
  float color[4];
};

float FX_TrailTexScroll(const FxElemDrawContext* context, float distance);
CodeMeshVertex* FX_WriteTrailSlice(const FxElemDrawContext* context, const FxTrailSlice* slice, CodeMeshVertex* out);
uint16_t* FX_WriteTrailSegmentIndices(const FxElemDrawContext* context, uint16_t first, uint16_t* out);
void FX_LightTrailSlice(FxElemDrawContext* context, FxTrailSlice* slice);
