#pragma once
// Cached model surfaces (draw-surface kind 7): each part of each surface of a batch gets its
// transform, written through the code constants or straight into the per-primitive constant
// buffer, and one indexed draw.
#include <cstdint>

#include "renderer/backend/r_merge.h"

// What the batches read of the frame: the scene data area the draw surfaces index in 4-byte
// words, the 12-byte object lighting records by handle, the motion-blur area (addressed in
// 4-byte units), the skinned vertex buffer, the particle clouds and sparks with the particle
// buffers, and the light groups of code meshes.
constexpr uint32_t R_PARTICLE_CLOUD_COUNT = 32;
constexpr uint32_t R_SPARK_COUNT = 64;
struct BackendFrameData {
  const uint8_t* sceneData;
  const uint8_t* lightingRecords;
  uint32_t lightingRecordCount;
  const uint8_t* motionBlur;
  DeviceObject* skinnedVertices;
  const uint8_t* clouds;  // 80-byte records by slot
  const uint8_t* sparks;  // 112-byte records by slot
  // Vertex buffer 1, index buffer 1 (single clouds), vertex buffer 2, index buffer 2 (triple
  // clouds and sparks).
  DeviceObject* particleBuffers[4];
  const uint8_t* lightGroups;     // 68-byte records: count, up to 16 light numbers
  uint32_t lightGroupCount;
  const uint8_t* lightConstants;  // 48 bytes per light number
  uint32_t lightConstantCount;
  DeviceObject* lightGroupBuffer;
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
