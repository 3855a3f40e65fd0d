// Context resets of the immediate context and the random-rotation image.
#include "renderer/backend/r_immediate.h"

#include <cmath>
#include <cstring>

#include "renderer/backend/r_device.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_draw_lists.h"
#include "renderer/backend/r_material_pass.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_render_targets.h"

namespace {
// Gathers small batches of vertices and indices for one material technique and draws them on the
// device's immediate context; context resets and a fixed table of rotation vectors sit beside it.
// The draw state is a code constant source and a state cache, handed out together by
// R_GetImmediateDrawContext. R_SetUpImmediateDrawContext must run once the device exists, because
// it gives the cache its context, without which the setters and the flush send nothing. A batch
// goes from RB_BeginImmediateBatch, through data written by the caller, to RB_FlushImmediateBatch
// and RB_DrawImmediatePasses.
CodeConstantSource s_immediateSource;
DeviceStateCache s_immediateState;
ImmediateBatch s_batch;
RenderImage* s_randomRotationImage;

// Round to nearest: the 16-bit float of a value of magnitude at most 1.
uint16_t ToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  // Swaps the exponent bias of 127 for 15: 1.0f has the field 127, which becomes 15 and ends as
  // 0x3C00.
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return static_cast<uint16_t>(sign);  // too small for these unit vectors' parts
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  // Bit 12 is the highest of the 13 dropped bits, so it decides the rounding. The float
  // 0x3F7FFFFF, just under 1, first gives 0x3BFF and then 0x3C00, which is 1.0.
  if (mantissa & 0x1000u) ++half;  // carries into the exponent when the mantissa overflows
  return static_cast<uint16_t>(sign | half);
}

// 64 unit vectors: the four given ones first, then fixed turns of the golden angle.
struct RotationData {
  uint16_t values[2 * 64];
  RotationData() {
    const float first[4][2] = {{0.31885f, 0.94775f}, {0.81445f, -0.58008f}, {0.96533f, 0.26147f}, {0.65723f, 0.75342f}};
    for (int32_t i = 0; i < 64; ++i) {
      float c, s;
      if (i < 4) {
        c = first[i][0];
        s = first[i][1];
      } else {
        // The index runs on from 4, so the first computed vector is turned by four golden angles,
        // about 9.6 radians.
        const double angle = 2.399963229728653 * i;
        c = static_cast<float>(std::cos(angle));
        s = static_cast<float>(std::sin(angle));
      }
      values[2 * i] = ToHalf(c);
      values[2 * i + 1] = ToHalf(s);
    }
  }
};
// The table is built on the first call, once even with several threads, and its address then stays
// the same.
const RotationData& Rotations() {
  static const RotationData data;
  return data;
}

// Goes straight to the context and past the state cache, so the callers must also clear the cached
// shader. Otherwise the cache would still name a shader that is no longer bound.
void Unbind(int32_t stage) {
  if (r_dx.immediateContext) r_dx.immediateContext->functions->setShader(r_dx.immediateContext, stage, nullptr);
}
}  // namespace

DrawContext R_GetImmediateDrawContext() { return DrawContext{&s_immediateSource, &s_immediateState}; }

void R_SetUpImmediateDrawContext() {
  if (!r_dx.device) return;
  R_InitCodeConstantSource(&s_immediateSource, R_GetDefaultCodeConstants(), 0);
  // The context goes in before the reset and the target bind below, which both work through this
  // cache.
  s_immediateState.context = r_dx.immediateContext;
  R_ResetDeviceState(&s_immediateState);
  R_ResetImmediateViewportToBackBuffer();
  R_SetSourceRenderTarget(&s_immediateSource, R_RENDERTARGET_FRAME_BUFFER);
  R_BindRenderTarget(R_GetImmediateDrawContext(), R_RENDERTARGET_FRAME_BUFFER);
}

void R_ResetImmediateViewportToBackBuffer() {
  R_SetSourceViewport(&s_immediateSource, 0, 0, r_dx.displayState.backBufferWidth, r_dx.displayState.backBufferHeight);
}

void R_SetImmediateVertexShader(const VertexShader* shader) {
  // Without a context the call is dropped, and the shader is not remembered for later.
  if (s_immediateState.context) R_SetVertexShader(&s_immediateState, shader);
}
void R_SetImmediateTessellationShaders(const HullShader* hull, const DomainShader* domain) {
  if (s_immediateState.context) R_SetTessellationShaders(&s_immediateState, hull, domain);
}
void R_SetImmediatePixelShader(const PixelShader* shader) {
  if (s_immediateState.context) R_SetPixelShader(&s_immediateState, shader);
}

void R_UnbindVertexStreams() {
  if (!s_immediateState.context) return;
  DeviceObject* const none[3] = {nullptr, nullptr, nullptr};
  const uint32_t zero[3] = {0, 0, 0};
  R_SetVertexStreams(&s_immediateState, none, zero, zero);
}

void R_ResetImmediateResourceTables() {
  // The server has no render thread, so this never sends anything there.
  if (!r_dx.device || r_dx.deviceLost || !s_immediateState.context || !R_HasRenderThread()) return;
  // The three clears change the cached tables; the flush after them sends the result to the
  // context.
  R_ClearVertexResources(&s_immediateState);
  R_ClearDomainResources(&s_immediateState);
  R_ClearPixelResources(&s_immediateState);
  R_FlushSamplersAndResources(&s_immediateState);
}

ImmediateBatch* R_GetImmediateBatch() { return &s_batch; }

namespace {
// A null result is a normal answer: the flush then draws nothing and just empties the batch.
const MaterialTechnique* TechniqueOf(const Material* material, int32_t index) {
  if (!material || !material->techniqueSet || index < 0 || index >= TECHNIQUE_SET_SLOT_COUNT) return nullptr;
  return material->techniqueSet->techniques[index];
}
}  // namespace

void RB_BeginImmediateBatch(const Material* material, int32_t techniqueIndex) {
  // The same material and technique continue the current batch, so what it has gathered stays in
  // place.
  if (material == s_batch.material && techniqueIndex == s_batch.techniqueIndex) return;
  // The flush draws with the batch's stored material and technique and the current vertex kind, so
  // it must come before they are replaced.
  if (s_batch.vertexCount || s_batch.indexCount) RB_FlushImmediateBatch();
  s_batch.material = material;
  s_batch.techniqueIndex = techniqueIndex;
  s_batch.extra = 0;
  s_immediateState.vertexKind = 0;
  s_batch.technique = TechniqueOf(material, techniqueIndex);
}

// Looks the technique up again for the same material, which RB_BeginImmediateBatch would not do
// because it returns early on a match.
void RB_RestartImmediateBatch() {
  RB_FlushImmediateBatch();
  s_batch.extra = 0;
  s_immediateState.vertexKind = 0;
  s_batch.technique = TechniqueOf(s_batch.material, s_batch.techniqueIndex);
}

// Both limits are 16. Two quads of 4 vertices and 6 indices fit; a third would need 18 indices and
// is refused, although its 12 vertices would fit.
bool RB_ImmediateBatchHasRoom(uint32_t vertices, uint32_t indices) {
  return s_batch.vertexCount + vertices <= R_IMMEDIATE_VERTEX_CAPACITY &&
         s_batch.indexCount + indices <= R_IMMEDIATE_INDEX_CAPACITY;
}

void RB_FlushImmediateBatch() {
  // Without a device the batch is only emptied.
  if (s_immediateState.context && s_batch.technique) {
    // The viewport is worked out only when it was marked as changed, and the same rectangle serves
    // as the scissor.
    if (s_immediateSource.stateFlags & CODE_SOURCE_VIEWPORT_DIRTY) {
      const CodeRect viewport = R_ComputeSourceViewport(&s_immediateSource);
      R_SetViewportAndScissor(&s_immediateState, &viewport, &viewport);
      s_immediateSource.viewport = viewport;
      R_ClearSourceViewportDirty(&s_immediateSource);
    }
    s_immediateState.material = s_batch.material;
    s_immediateState.techniqueType = s_batch.techniqueIndex;
    s_immediateState.technique = s_batch.technique;
    // Whole triangles are counted, so one or two indices left over are not drawn.
    const uint32_t primitives = s_batch.indexCount / 3;
    const uint32_t base = R_AppendDynamicIndices(&s_immediateState, s_batch.indices, primitives);
    const DrawRecord draw{primitives, base, 0};
    RB_DrawImmediatePasses(R_GetImmediateDrawContext(), &draw);
  }
  // Only the counts go back to zero. The material and technique stay, so the next quads can follow
  // without a new begin.
  s_batch.vertexCount = 0;
  s_batch.indexCount = 0;
}

void RB_DrawImmediatePasses(DrawContext c, const DrawRecord* draw) {
  DynamicRing* ring = R_GetDynamicVertexRing();
  const uint32_t bytes = s_batch.vertexCount * R_IMMEDIATE_VERTEX_SIZE;
  // A batch has to lie in one piece in the ring, so it starts again at 0 when the rest is too
  // short. A full batch takes 16 * 32 = 512 bytes.
  if (ring->used + bytes > ring->capacity) ring->used = 0;
  const uint32_t offset = R_AppendDynamicVertices(c.state, s_batch.vertices, R_IMMEDIATE_VERTEX_SIZE, s_batch.vertexCount);
  const MaterialTechnique* technique = c.state->technique;
  for (uint32_t pass = 0; technique && pass < technique->passCount; ++pass) {
    // This comes first in the loop because it stores the pass that the layout and argument steps
    // read. The vertices were uploaded once above, and the passes share their offset.
    R_SetupPass(c, static_cast<int32_t>(pass));
    R_SetVertexShaderAndLayout(c.state);
    R_SetStableArgs(c);
    DeviceObject* const buffers[3] = {ring->buffer, nullptr, nullptr};
    const uint32_t offsets[3] = {offset, 0, 0};
    const uint32_t strides[3] = {R_IMMEDIATE_VERTEX_SIZE, 0, 0};
    R_SetVertexStreams(c.state, buffers, offsets, strides);
    R_SetPerObjectArgs(c);
    R_SetPerPrimArgs(c);
    R_DrawIndexedPrims(c.state, draw);
  }
}

// The cached pointer is cleared even without a context, so the next bind compares against no
// shader. The other unbind functions work the same way.
void R_UnbindVertexShader() {
  Unbind(R_SHADER_STAGE_VERTEX);
  s_immediateState.vertexShader = nullptr;
}
void R_UnbindHullShader() {
  Unbind(R_SHADER_STAGE_HULL);
  s_immediateState.hullShader = nullptr;
}
void R_UnbindDomainShader() {
  Unbind(R_SHADER_STAGE_DOMAIN);
  s_immediateState.domainShader = nullptr;
}
void R_UnbindPixelShader() {
  Unbind(R_SHADER_STAGE_PIXEL);
  s_immediateState.pixelShader = nullptr;
}

void R_UnbindInputLayout() {
  if (r_dx.immediateContext) r_dx.immediateContext->functions->setInputLayout(r_dx.immediateContext, nullptr);
  s_immediateState.inputLayout = nullptr;
}

void R_CreateRandomRotationImage() {
  if (!r_dx.device) return;
  RenderImage* image = R_GetRenderImage(31, 4, 1);
  s_randomRotationImage = image;
  // The image set-up step has no body in this program: the record keeps its size.
  image->width = R_RANDOM_ROTATION_SIZE;
  // The 8 by 8 texels match the 64 pairs of RotationData, so the two sizes have to change
  // together.
  image->height = R_RANDOM_ROTATION_SIZE;
  image->depth = 1;
}

// Drops the pointer and releases nothing.
void R_ForgetRandomRotationImage() { s_randomRotationImage = nullptr; }
RenderImage* R_GetRandomRotationImage() { return s_randomRotationImage; }
const uint16_t* R_GetRandomRotationData() { return Rotations().values; }
bool R_IsTechniqueType100(int32_t type) { return type == 100; }
uint8_t R_ViewWantsFixedTargetList(const ViewDrawData* view) { return view ? view->fixedTarget : 0; }
