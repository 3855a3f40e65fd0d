#pragma once
// The immediate context's resets before zones unload, and the random-rotation image.
#include <cstdint>

#include "platform/render_device.h"
#include "renderer/backend/r_state_cache.h"

struct RenderImage;

constexpr int32_t R_SHADER_STAGE_VERTEX = 0;
constexpr int32_t R_SHADER_STAGE_HULL = 1;
constexpr int32_t R_SHADER_STAGE_DOMAIN = 2;
constexpr int32_t R_SHADER_STAGE_PIXEL = 3;

struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;

// The immediate context's code constants and state cache, made ready after each device reset:
// fresh constants, a reset cache, the back-buffer viewport and the frame buffer as target.
void R_SetUpImmediateDrawContext();
void R_ResetImmediateViewportToBackBuffer();
// The shader setters of the immediate context (through its state cache).
void R_SetImmediateVertexShader(const VertexShader* shader);
void R_SetImmediateTessellationShaders(const HullShader* hull, const DomainShader* domain);
void R_SetImmediatePixelShader(const PixelShader* shader);
// The vertex-stream step of unbinding the draw state on the immediate context.
void R_UnbindVertexStreams();
// Clears the immediate context's resource tables and sends the change.
void R_ResetImmediateResourceTables();

void R_UnbindVertexShader();
void R_UnbindHullShader();
void R_UnbindDomainShader();
void R_UnbindPixelShader();
void R_UnbindInputLayout();

struct Material;
struct MaterialTechnique;

// The immediate batch: a few quads at a time with one material technique, drawn on the
// immediate context through the immediate draw context.
constexpr uint32_t R_IMMEDIATE_VERTEX_CAPACITY = 16;
constexpr uint32_t R_IMMEDIATE_INDEX_CAPACITY = 16;
constexpr uint32_t R_IMMEDIATE_VERTEX_SIZE = 32;
struct ImmediateBatch {
  const Material* material;
  int32_t techniqueIndex;
  const MaterialTechnique* technique;
  alignas(16) uint8_t vertices[R_IMMEDIATE_VERTEX_CAPACITY][R_IMMEDIATE_VERTEX_SIZE];
  uint16_t indices[R_IMMEDIATE_INDEX_CAPACITY];
  uint32_t vertexCount;
  uint32_t indexCount;
  uint64_t extra;  // cleared with each material switch
};
ImmediateBatch* R_GetImmediateBatch();
void RB_BeginImmediateBatch(const Material* material, int32_t techniqueIndex);
void RB_RestartImmediateBatch();
void RB_FlushImmediateBatch();
// Whether the batch takes that many more vertices and indices without a flush.
bool RB_ImmediateBatchHasRoom(uint32_t vertices, uint32_t indices);
void RB_DrawImmediatePasses(DrawContext context, const DrawRecord* draw);

constexpr int32_t R_RANDOM_ROTATION_SIZE = 8;
void R_CreateRandomRotationImage();
void R_ForgetRandomRotationImage();
RenderImage* R_GetRandomRotationImage();
// The 64 (cos, sin) pairs of the image as 16-bit floats.
const uint16_t* R_GetRandomRotationData();
bool R_IsTechniqueType100(int32_t type);
struct ViewDrawData;
// The view's flag that has the frontend queue the fixed-target draw list (kind 17).
uint8_t R_ViewWantsFixedTargetList(const ViewDrawData* view);
