#pragma once
// Flare quads of effects: built into the frame's flare vertex and index buffer, pushed as
// elements with their material, and at the frame's end sorted by material into the frame's list.
#include <cstdint>

struct Material;

constexpr uint32_t R_MAX_PENDING_FLARES = 128;
constexpr uint32_t R_MAX_FRAME_FLARES = 768;
constexpr int32_t R_WARN_FLARE_ELEMENTS = 89;
constexpr int32_t R_WARN_FLARE_VERTS = 90;
constexpr int32_t R_WARN_FLARE_INDICES = 91;

// The frame's flare buffer (the frame set-up points it at the mapped buffers).
struct FlareBuffer {
  uint8_t* verts;
  uint16_t* indices;
  uint32_t vertBytes, vertCapacityBytes;
  uint32_t indexCount, indexCapacity;
  uint32_t vertStride;
  uint32_t elementCount;
};

struct FlareBuildState {
  uint32_t startElementCount;
  uint8_t* verts;
  uint16_t* indices;
  uint32_t vertCount, vertBase;
  uint32_t indexCount;
  uint32_t maxVerts, maxIndices;
  uint32_t vertStride;
  int32_t vertWarning, indexWarning;
  FlareBuffer* buffer;
};

struct FlarePlacement {
  uint32_t vertBase;
  uint16_t indexOffset;
  uint16_t* indices;
};

struct FlareElement {
  const Material* material;
  uint32_t firstIndex;
  uint32_t indexCount;
  uint32_t vertBase;
};

// The frame's flare draw list: [first, first + count) of the frame's elements this pass.
struct FlareFrameList {
  FlareElement elements[R_MAX_FRAME_FLARES];
  uint32_t total;
  uint32_t first, count;
};

void R_SetFlareBuffer(FlareBuffer* buffer);
// Null while another build is open or no buffer is set.
FlareBuildState* R_BeginFlares();
bool R_ReserveFlareGeometry(FlarePlacement* out, FlareBuildState* state, uint32_t verts, uint32_t indices);
uint8_t* R_GetFlareVertex(FlareBuildState* state, uint32_t vertex);
void R_PushFlareElement(const Material* material, uint32_t firstIndex, uint32_t indexCount, uint32_t vertBase);
void R_EndFlares(FlareBuildState* state);
uint32_t R_SortFlares(const FlareElement* pending, uint32_t count, FlareElement* dest);
void R_AddFlaresToFrame(FlareFrameList* list);
uint32_t R_PendingFlareCount();
// Frame set-up and tests: no build open, nothing pending.
void R_ResetFlares();
