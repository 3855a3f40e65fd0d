#pragma once
// Device buffers and their release, the per-frame dynamic buffers, the jittered point tables of
// particle clouds, the device state cache and the draw-list run finders.
#include <cstdint>

#include "renderer/scene/r_device_objects.h"

struct Material;
struct RenderBufferDesc;
struct RenderContext;

// An out-of-memory answer ends the process (code 27); false when nothing was created (always
// without a device).
bool R_CreateDeviceBuffer(const RenderBufferDesc* desc, const void* initialData, DeviceObject** out);
// Releases the object in the slot and clears it; nothing when it is null.
void R_ReleaseShaderObject(DeviceObject** slot);
// Releases the object when there is one and clears the reference in every case.
void R_ReleaseObject(DeviceObject** ref);

struct DynamicBufferRecord {
  uint32_t size;
  uint32_t pad4;
  DeviceObject* buffer;
  uint32_t writePos;
  uint32_t pad20;
};
static_assert(sizeof(DynamicBufferRecord) == 24);

constexpr int32_t R_DYNAMIC_BUFFER_COUNT = 5;  // 1 MB, three skinned caches, 1 MB
constexpr uint32_t R_DYNAMIC_BUFFER_BYTES = 1048576;
// The buffer records alone, as a device reset sets them up again (the constant buffers stay).
void R_InitSceneDynamicBuffers();
void R_InitDynamicBuffers();
const DynamicBufferRecord* R_GetDynamicBuffers();
DeviceObject* const* R_GetDynamicConstantBuffers();  // two
// Element counts of the three device-layer buffers (vertex, byte and index elements).
void R_CreateDynamicBuffers(const uint32_t counts[3]);
void R_ReleaseDynamicBuffers(bool keep);
DeviceObject** R_GetDeferredCommandObject();

// The particle buffers the cloud and spark batches draw from: vertex buffer 1 and index buffer 1
// (single clouds), vertex buffer 2 and index buffer 2 (triple clouds and sparks); 20-byte
// vertices, 16-bit indices. Device creation fills them; a device release only forgets them.
struct ParticleBufferRefs {
  DeviceObject* vertices1;
  DeviceObject* indices1;
  DeviceObject* vertices2;
  DeviceObject* indices2;
};
ParticleBufferRefs* R_GetParticleBufferRefs();
void R_ClearSceneBufferRefs();

// The scene's six static device objects, filled by device creation; their release frees the
// slots.
constexpr int32_t R_SCENE_STATIC_OBJECTS = 6;
DeviceObject** R_GetSceneStaticObjects();
void R_ReleaseSceneStaticObjects();

constexpr int32_t R_CLOUD_POINT_COUNT = 1024;
struct CloudVertex {
  float xyz[3];
  float uv[2];
};
struct CloudQuad {
  CloudVertex v[4];
};
static_assert(sizeof(CloudQuad) == 80);
struct CloudStrip {
  CloudVertex v[8];
};
static_assert(sizeof(CloudStrip) == 160);
struct CloudTables {
  CloudQuad quads[R_CLOUD_POINT_COUNT];
  CloudStrip strips[R_CLOUD_POINT_COUNT];
  uint16_t quadIndices[R_CLOUD_POINT_COUNT * 6];
  uint16_t stripIndices[R_CLOUD_POINT_COUNT * 18];
};
void R_BuildCloudTables();
const CloudTables* R_GetCloudTables();

void R_ClearDeviceStateCache();
void* const* R_GetDeviceStateCache();  // four
void R_SetDeviceStateCacheForTest(int32_t index, void* state);

// False without a device.
bool R_FinishCommandList(RenderContext* context, DeviceObject** out);

// A draw surface as the run finder reads it: the first word (bit 16 visible, bits 17-19 kind,
// bits 24-31 the top byte) and the material.
struct DrawRunSurface {
  uint32_t word0;
  uint32_t word4;
  const Material* material;
};
constexpr int32_t MATERIAL_TECHNIQUE_WORD_OFFSET = 356;
const DrawRunSurface* R_FindDrawRunEnd(const DrawRunSurface* cursor, const DrawRunSurface* end);
// Stops at the first key word that differs from the current one under 0xFF00FFFF.
const uint32_t* R_FindKeyRunEnd(const uint32_t* cursor, const uint32_t* end);
