#pragma once
// Drawing one batch of world-surface runs or of static-model instances once its material,
// technique and pass are set: vertex streams, per-instance transforms in constant buffers and the
// indexed draws. Index buffers, streams and the slot-0 constant buffer are bound only on a change.
#include <cstdint>

#include "renderer/backend/r_merge.h"
#include "renderer/backend/r_state_cache.h"

struct RenderImage;
struct StaticModelInst;
struct MaterialPass;

// The drawn world's device data as the world set-up leaves it for the batches.
struct WorldRenderData {
  DeviceObject* vertexBuffer;       // 44-byte vertices
  DeviceObject* layerVertexBuffer;  // the surfaces' layer records
  DeviceObject* indexBuffer;        // 16-bit indices
  const uint8_t* surfaces;          // 40-byte world surface records
  const uint8_t* surfaceBounds;     // 28-byte records: box centre, half-size
  uint32_t surfaceCount;
  RenderImage* const* probeImages;  // by reflection-probe index
  uint32_t probeCount;
  RenderImage* const* lightmaps2;  // pixel slot 2 images, by lightmap index
  RenderImage* const* lightmaps3;  // pixel slot 3 images, by lightmap index
  uint32_t lightmapCount;
  RenderImage* const (*imagePairs)[2];  // the world's image pairs, by index
  uint32_t imagePairCount;
  RenderImage* overrideImages[2];  // replace the pair's images when set
  const StaticModelInst* smodels;    // 144-byte instance records
  uint32_t smodelCount;
  DeviceObject* const* smodelBuffersA;  // one constant buffer per static model
  DeviceObject* const* smodelBuffersB;
  // The frame's own lighting constant buffers of instances that carry one (flag 0x400).
  DeviceObject* const* instanceLightingBuffers;
  uint32_t instanceLightingBufferCount;
  const uint16_t* instanceLightingSlot;  // per static model
};
// Null: no world in use; every batch then only steps over its entries.
void R_SetWorldRenderData(const WorldRenderData* data);
const WorldRenderData* R_GetWorldRenderData();

// Shared by the batch routines: the 16-bit index buffer bound only on a change; the world's
// reflection-probe image (null past the table); the world's image pair by index, or its overrides.
void R_BindIndexBuffer16(DeviceStateCache* state, DeviceObject* buffer);
RenderImage* R_WorldProbeImage(uint32_t index);
void R_SetWorldImagePairByIndex(DrawContext context, uint32_t index);

// How the current pass lights static models: 0 not assigned, 1 reflection probe and lighting-slot
// atlas, 2 none, 3 per-instance lighting value, 4 per-vertex colours, 5 lightmap.
uint8_t R_PassStaticModelMode(const MaterialPass* pass);
void R_SetPassStaticModelMode(MaterialPass* pass, uint8_t mode);

// The layer-record stride of the second stream for a vertex kind (0: one stream).
uint32_t R_LayerRecordStrideForVertexKind(int32_t vertexKind);
void R_SetWorldSurfaceStreams(DeviceStateCache* state, const uint8_t* worldSurface);

// One batch of world-surface runs (plain, and technique type 7 with its lighting images).
void RB_DrawWorldRuns(SubListBounds* runs, DrawContext context);
void RB_DrawLitWorldRuns(SubListBounds* runs, DrawContext context);
// One batch (one header) of the instanced and the per-instance static-model streams.
void RB_DrawInstancedStaticModels(SubListBounds* stream, DrawContext context);
void RB_DrawLitInstancedStaticModels(SubListBounds* stream, DrawContext context);
void RB_DrawStaticModels(SubListBounds* stream, DrawContext context);
void RB_DrawLitStaticModels(SubListBounds* stream, DrawContext context);
