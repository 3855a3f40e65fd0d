#pragma once
// Cached model surfaces (draw-surface kind 7): each part of each surface of a batch gets its
// transform, written through the code constants or straight into the per-primitive constant
// buffer, and one indexed draw.
#include <cstdint>

#include "renderer/backend/r_merge.h"

// What the model batches read of the frame: the scene data area the draw surfaces index in
// 4-byte words, the 12-byte object lighting records by handle, the motion-blur area (addressed
// in 4-byte units) and the skinned vertex buffer.
struct BackendFrameData {
  const uint8_t* sceneData;
  const uint8_t* lightingRecords;
  uint32_t lightingRecordCount;
  const uint8_t* motionBlur;
  DeviceObject* skinnedVertices;
};
void R_SetBackendFrameData(const BackendFrameData* frame);
const BackendFrameData* R_GetBackendFrameData();

// An object lighting record: flag bit 0 asks for the projection override.
struct ObjectLighting {
  uint32_t flags;
  float value;
  int32_t id;
};
// The record of a handle; zeros for handle 0 or one past the table.
ObjectLighting R_ObjectLightingRecord(uint32_t handle);
bool R_ObjectLightingEqual(const ObjectLighting& a, const ObjectLighting& b);

void RB_DrawCachedSurfaceParts(SubListBounds* bounds, const BatchDrawArgs* args);
void RB_DrawCachedSurfacePartsWithRecords(SubListBounds* bounds, const BatchDrawArgs* args);
void RB_DrawLitCachedSurfaceParts(SubListBounds* bounds, const BatchDrawArgs* args);

// The code-constant writers of the lighting cache's slot atlas and records.
void R_SetLightingAtlasCoords(CodeConstantSource* source, uint32_t slotPlusOne);
void R_SetLightingRecordConstant(CodeConstantSource* source, const uint8_t* record);
