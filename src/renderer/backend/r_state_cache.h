#pragma once
// The device state cache: a mirror of what has been set on one device context, so that every
// setter reaches the device only on a change. Samplers and shader resources are kept in tables
// with dirty ranges and sent one call per stage when flushed. A cache and a code-constant
// source together are the `DrawContext` every backend drawing routine works on.
#include <cstdint>

#include "platform/render_device.h"
#include "renderer/backend/r_code_constants.h"

struct Material;
struct MaterialTechnique;
struct MaterialPass;
struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;
struct RenderImage;
struct DynamicMeshPool;

// Stages of the sampler and resource tables.
enum StateTableStage : int32_t {
  STATE_STAGE_VERTEX = 0,
  STATE_STAGE_DOMAIN = 1,
  STATE_STAGE_PIXEL = 2,
};
constexpr int32_t R_STATE_SAMPLER_SLOTS = 16;
constexpr int32_t R_STATE_RESOURCE_SLOTS = 128;
constexpr int32_t R_PER_PRIM_REGISTERS = 80;
constexpr int32_t R_PER_OBJECT_REGISTERS = 64;
constexpr int32_t R_STABLE_REGISTERS = 88;
constexpr int32_t R_CONSTANT_KEY_COUNT = R_PER_PRIM_REGISTERS + R_PER_OBJECT_REGISTERS + R_STABLE_REGISTERS;
constexpr uint64_t R_UNKNOWN_KEY = ~0ull;
constexpr int32_t R_RENDER_TARGET_BINDING_SINGLE = 3;

// A cached object whose device value is not known: the first set or unbind always reaches it.
DeviceObject* R_UnknownDeviceObject();

// Primitive topologies.
constexpr int32_t R_TOPOLOGY_LINE_LIST = 2;
constexpr int32_t R_TOPOLOGY_TRIANGLE_LIST = 4;
constexpr int32_t R_TOPOLOGY_PATCH_3 = 35;
constexpr int32_t R_TOPOLOGY_PATCH_16 = 48;
constexpr uint32_t R_FORMAT_R16_UINT = 57;

// The zone slot of a pass's state objects, one depth-stencil byte per variant, a blend byte and
// a rasterizer byte.
struct PassStateRecord {
  uint8_t zoneSlot;
  uint8_t depthStencil[8];
  uint8_t blend;
  uint8_t rasterizer;
  uint8_t pad;
};
static_assert(sizeof(PassStateRecord) == 12);

struct DeviceStateCache {
  RenderContext* context;
  DeviceObject* indexBuffer;
  int32_t vertexKind;
  int32_t topology;
  uint32_t streamStrides[3];
  DeviceObject* streamBuffers[3];
  uint32_t streamOffsets[3];
  DeviceObject* inputLayout;
  alignas(16) float perPrimConstants[R_PER_PRIM_REGISTERS][4];
  float perObjectConstants[R_PER_OBJECT_REGISTERS][4];
  float stableConstants[R_STABLE_REGISTERS][4];
  DeviceObject* groupBuffersVertexPixel[3];
  DeviceObject* groupBuffersHullDomain[3];
  DeviceObject* slot3Buffers[4];  // vertex, hull, domain, pixel
  uint8_t samplers[3][R_STATE_SAMPLER_SLOTS];
  RenderImage* resources[3][R_STATE_RESOURCE_SLOTS];
  int32_t samplerFirst[3], samplerLast[3];
  int32_t resourceFirst[3], resourceLast[3];
  const Material* material;
  int32_t techniqueType;
  const MaterialTechnique* technique;
  const MaterialPass* pass;
  int32_t passIndex;
  int32_t depthRangeKind;
  float maxDepth;
  float minDepth;
  uint64_t constantKeys[R_CONSTANT_KEY_COUNT];
  int32_t depthStencilVariant;
  uint8_t techniqueFlags;
  uint32_t stateBits[3];
  const PixelShader* pixelShader;
  const VertexShader* vertexShader;
  const HullShader* hullShader;
  const DomainShader* domainShader;
  CodeRect scissor;
  CodeRect viewport;
  int32_t renderTarget;
  int32_t renderTargetBinding;
  int32_t pairTargets[2];
  float blendFactor[4];
  uint32_t sampleMask;
  uint8_t altViewRequested;
  uint8_t altViewInUse;
  DeviceObject* rasterizerState;
  DeviceObject* blendState;
  DeviceObject* depthStencilState;
  uint64_t pendingDraw;  // cleared before a quad draw and with each immediate material switch
};

struct DrawContext {
  CodeConstantSource* source;
  DeviceStateCache* state;
};

struct DrawRecord {
  uint32_t primitiveCount;
  uint32_t startIndex;
  int32_t baseVertex;
};

// A per-frame dynamic buffer: appended to, restarted at its beginning by its user.
struct DynamicRing {
  DeviceObject* buffer;
  uint32_t used;      // indices for the index ring, bytes for the vertex ring
  uint32_t capacity;
};
DynamicRing* R_GetDynamicIndexRing();
DynamicRing* R_GetDynamicVertexRing();

// The immediate context's pair.
DrawContext R_GetImmediateDrawContext();

using DrawCallback = void (*)(const void* user, DrawContext context);
void R_RunDrawWithState(DrawCallback callback, const void* user, CodeConstantSource* source,
                        const CodeViewInfo* viewInfo, const CodeSourceScene* scene, RenderContext* const* contextSlot);
void R_ResetDeviceState(DeviceStateCache* state);
void R_UnbindDrawState(DeviceStateCache* state);

void R_SetPrimitiveTopology(DeviceStateCache* state, int32_t topology);
void R_SetVertexShader(DeviceStateCache* state, const VertexShader* shader);
void R_SetPixelShader(DeviceStateCache* state, const PixelShader* shader);
void R_SetTessellationShaders(DeviceStateCache* state, const HullShader* hull, const DomainShader* domain);
void R_ApplyStateBits(DrawContext context, uint32_t w0, uint32_t w1, uint32_t w2, const PassStateRecord* record);
void R_SetDepthRange(DeviceStateCache* state, int32_t kind);
void R_SetViewportAndScissor(DeviceStateCache* state, const CodeRect* viewport, const CodeRect* scissor);
void R_SetScissor(DeviceStateCache* state, const CodeRect* rect);
void R_ResetScissor(DeviceStateCache* state);
void R_CommitViewport(DrawContext context);
void R_CommitViewportAndScissor(DrawContext context, const CodeRect* scissor);
void R_BindRenderTarget(DrawContext context, int32_t renderTarget);
void R_BindRenderTargetPair(DrawContext context, int32_t pair);

void R_SetVertexSampler(DeviceStateCache* state, int32_t slot, uint8_t sampler);
void R_SetDomainSampler(DeviceStateCache* state, int32_t slot, uint8_t sampler);
void R_SetPixelSampler(DeviceStateCache* state, int32_t slot, uint8_t sampler);
void R_SetVertexResource(DeviceStateCache* state, int32_t slot, RenderImage* image);
void R_SetDomainResource(DeviceStateCache* state, int32_t slot, RenderImage* image);
void R_SetPixelResource(DeviceStateCache* state, int32_t slot, RenderImage* image);
void R_FlushSamplersAndResources(DeviceStateCache* state);
void R_UnbindImage(DeviceStateCache* state, const RenderImage* image);
void R_ClearVertexResources(DeviceStateCache* state);
void R_ClearDomainResources(DeviceStateCache* state);
void R_ClearPixelResources(DeviceStateCache* state);
void R_ClearDomainResourceNow(DeviceStateCache* state, int32_t slot);

void R_SetSurfaceIndexBuffer(DeviceStateCache* state, const DynamicMeshPool* pool, int32_t count);
// Sets the three vertex streams, sending the changed range in one call.
void R_SetVertexStreams(DeviceStateCache* state, DeviceObject* const buffers[3], const uint32_t offsets[3],
                        const uint32_t strides[3]);
uint32_t R_AppendDynamicIndices(DeviceStateCache* state, const uint16_t* indices, uint32_t triangleCount);
uint32_t R_AppendDynamicVertices(DeviceStateCache* state, const void* data, uint32_t vertexSize, uint32_t vertexCount);
uint32_t R_DrawIndexCount(int32_t topology, uint32_t primitiveCount);
void R_DrawIndexedPrims(DeviceStateCache* state, const DrawRecord* draw);
void R_DrawIndexedPrimsInstanced(DeviceStateCache* state, const DrawRecord* draw, uint32_t instanceCount);
void R_ClearTargets(DeviceStateCache* state, uint32_t flags, const float* colour, float depth, uint8_t stencil);

// The scene's hull-shader constant buffer that every reset binds to hull slot 5.
void R_SetHullConstantBuffer(uint32_t slot, DeviceObject* buffer);
