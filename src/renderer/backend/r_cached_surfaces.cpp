/*
 * Draws runs of cached model surfaces, one indexed draw per part. Each entry point picks a Member
 * by the pass's static model mode and hands it to Walk, which steps through 16-byte draw surfaces,
 * finds each one's record in the scene data and writes the part transforms as code constants or
 * into the per-primitive buffer. Walk stops at the first draw surface whose key, second word or
 * lighting does not fit the batch and leaves the bounds there for the next call. The frame data
 * has to be set beforehand; without scene data the batch is skipped.
 */
#include "renderer/backend/r_cached_surfaces.h"

#include <cstring>

#include "core/dvar.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_vertex_streams.h"
#include "renderer/backend/r_world_batches.h"
#include "renderer/scene/r_smodel_lighting.h"

namespace {
// Borrowed, not copied: the frame data must outlive the batches drawn from it.
const BackendFrameData* g_frame;

constexpr uint32_t kMapDiscard = 4;
constexpr int32_t kStageVertex = 0;
constexpr int32_t kLightingAtlasConstant = 255;
constexpr int32_t kLightingRecordConstant = 256;
// Key bits that must match the batch's first key: bit 24 and bits 30 to 63 here, bits 24 to 63 in
// the lit mask. The probe index in bits 16 to 23 is in neither, so surfaces with different probes
// can share a batch.
constexpr uint64_t kPlainMask = (1ull << 24) | (~0ull << 30);
constexpr uint64_t kLitMask = ~0ull << 24;

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Where a member puts each part's transform and what it compares lighting with.
enum class Placement { Constants, Buffer };
enum class FifthRow { Zero, Atlas, Record };
// Source compares against the lighting values the code constant source already holds, FirstRecord
// against the record of the batch's first surface.
enum class LightingCheck { None, Source, FirstRecord };
struct Member {
  Placement placement;
  FifthRow fifth;
  uint64_t mask;
  LightingCheck check;
  bool lit7;    // atlas, lighting record and probe per surface
  bool probes;  // tracks the probe image of each surface
};
constexpr Member kPlainConstants{Placement::Constants, FifthRow::Zero, kPlainMask, LightingCheck::None, false, false};
// The buffer members that the layout leaves row 4 open write zeros, so no stale bytes reach the
// shader.
constexpr Member kPlainBuffer{Placement::Buffer, FifthRow::Zero, kPlainMask, LightingCheck::None, false, false};
constexpr Member kLitConstants{Placement::Constants, FifthRow::Zero, kPlainMask, LightingCheck::Source, false, false};
constexpr Member kLitBuffer{Placement::Buffer, FifthRow::Zero, kLitMask, LightingCheck::FirstRecord, false, false};
constexpr Member kLit7Constants{Placement::Constants, FifthRow::Zero, kLitMask, LightingCheck::Source, true, false};
constexpr Member kProbeBuffer{Placement::Buffer, FifthRow::Atlas, kLitMask, LightingCheck::FirstRecord, false, true};
constexpr Member kRecordBuffer{Placement::Buffer, FifthRow::Record, kLitMask, LightingCheck::FirstRecord, false, false};

const uint8_t* EntryOf(uint64_t key) { return g_frame->sceneData + 4 * static_cast<size_t>(key & 0xFFFF); }

// Rows 0..2 of the part's rotation times the scale; row 3 the origin.
void PartTransform(const float* q, const float* origin, float scale, float out[4][4]) {
  // The quaternion must have unit length, since nothing here normalises it. For (0, 0, 0.7071,
  // 0.7071), a quarter turn about z, row 0 is about (0, 1, 0) and row 1 about (-1, 0, 0). The
  // scale leaves the origin alone.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t j = 0; j < 3; ++j) out[r][j] = rows[r][j] * scale;
    out[r][3] = 0.0f;
  }
  out[3][0] = origin[0];
  out[3][1] = origin[1];
  out[3][2] = origin[2];
  out[3][3] = 1.0f;
}

RenderImage* ProbeImage(uint32_t index) { return R_WorldProbeImage(index); }

void BindIndexBuffer(DeviceStateCache* s, DeviceObject* buffer) { R_BindIndexBuffer16(s, buffer); }

void WriteBuffer(DeviceStateCache* s, const float t[4][4], const float fifth[4]) {
  RenderContext* ctx = s->context;
  DeviceObject* buffer = static_cast<DeviceObject*>(R_GetPerPrimConstantBuffer());
  if (buffer != s->groupBuffersVertexPixel[0]) {
    s->groupBuffersVertexPixel[0] = buffer;
    ctx->functions->setConstantBuffers(ctx, kStageVertex, 0, 1, &buffer);
  }
  float* out = buffer ? static_cast<float*>(ctx->functions->map(ctx, buffer, kMapDiscard)) : nullptr;
  if (!out) return;
  // Stored transposed, so the origin lands in the fourth float of each row: (5, 6, 7) goes to
  // out[3], out[7] and out[11]. Mapping discards the old contents, so all 20 floats are written
  // each time.
  for (int32_t j = 0; j < 3; ++j) {
    out[4 * j + 0] = t[0][j];
    out[4 * j + 1] = t[1][j];
    out[4 * j + 2] = t[2][j];
    out[4 * j + 3] = t[3][j];
  }
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
  std::memcpy(out + 16, fifth, 16);
  ctx->functions->unmap(ctx, buffer);
}

// Walks one batch with a member; the last tracked probe image.
RenderImage* Walk(SubListBounds* b, const BatchDrawArgs* args, const Member& m) {
  const DrawContext c = args->context;
  DeviceStateCache* s = c.state;
  CodeConstantSource* src = c.source;
  const uint8_t* cur = b->next;
  if (!g_frame || !g_frame->sceneData) {
    R_SkipDrawSurfBatch(b);
    return nullptr;
  }
  // Read without an end test, so a batch must hold at least one draw surface. Later ones are
  // compared with this first one, not with their neighbour.
  const uint64_t k0 = Read<uint64_t>(cur), d0 = Read<uint64_t>(cur + 8);
  const uint32_t firstHandle = Read<uint16_t>(EntryOf(k0) + 4);
  ObjectLighting reference{};
  if (m.check == LightingCheck::FirstRecord) reference = R_ObjectLightingRecord(firstHandle);
  // The first surface is drawn without being compared, so the source must already hold its
  // lighting.
  if (m.check == LightingCheck::Source) reference = {src->flags & 1, src->modelLightingValue, src->modelLightingId};
  // Among the members above, only kLitConstants can make this true.
  const bool blur = m.placement == Placement::Constants && m.check == LightingCheck::Source && !m.lit7 &&
                    args->techniqueType == R_TECHNIQUE_SPECIAL;
  const bool probeFlag = s->pass && (R_GetPassArguments(s->pass).flags & 1);
  RenderImage* probe = nullptr;
  for (;;) {
    const uint64_t key = Read<uint64_t>(cur);
    const uint8_t* entry = EntryOf(key);
    const int32_t header = Read<int32_t>(entry);
    // The header counts parts downwards from -3: -5 means two parts, while -3 and anything above
    // it give none.
    const uint32_t parts = header <= -3 ? static_cast<uint32_t>(-3 - header) : 0;
    const XSurface* surf = Read<const XSurface*>(entry + 40);
    const uint16_t blurOffset = Read<uint16_t>(entry + 36);
    // Motion blur reads the previous placements from the record; a surface without one is
    // stepped over instead of reading one that is not there.
    const bool drawn = surf && !(blur && (blurOffset == 0xFFFF || !g_frame->motionBlur));
    if (drawn) {
      BindIndexBuffer(s, surf->indexBuffer);
      R_SetVertexStream0(s, surf->vb0, 0, 32);
      const uint16_t slot = Read<uint16_t>(entry + 6);
      if (m.lit7) {
        R_SetLightingAtlasCoords(src, slot);
        R_SetLightingRecordConstant(src, entry + 20);
        R_SetReflectionProbe(c, ProbeImage((key >> 16) & 0xFF));
      }
      if (m.probes) probe = probeFlag ? ProbeImage((key >> 16) & 0xFF) : nullptr;
      float fifth[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      if (m.fifth == FifthRow::Atlas) R_GetLightingAtlasCoords(slot, fifth);
      if (m.fifth == FifthRow::Record) std::memcpy(fifth, entry + 20, 16);
      const float scale = Read<float>(entry + 48);
      // A blur record is a scale followed by 28 bytes per part, quaternion then origin, so part 1
      // starts at byte 32. It has to hold at least as many parts as the surface.
      const uint8_t* blurRecord = blur ? g_frame->motionBlur + 4 * static_cast<size_t>(blurOffset) : nullptr;
      for (uint32_t i = 0; i < parts; ++i) {
        const uint8_t* part = entry + 52 + 32 * static_cast<size_t>(i);
        float q[4], o[3], t[4][4];
        std::memcpy(q, part, 16);
        std::memcpy(o, part + 16, 12);
        PartTransform(q, o, scale, t);
        if (m.placement == Placement::Constants) {
          std::memcpy(R_GetWorldMatrixForWrite(src, 0), t, sizeof t);
          if (blurRecord) {
            float pq[4], po[3], pt[4][4];
            std::memcpy(pq, blurRecord + 4 + 28 * static_cast<size_t>(i), 16);
            std::memcpy(po, blurRecord + 20 + 28 * static_cast<size_t>(i), 12);
            PartTransform(pq, po, Read<float>(blurRecord), pt);
            std::memcpy(R_GetPlacementMatrixForWrite(src), pt, sizeof pt);
          }
          R_SetPerPrimArgs(c);
        } else {
          WriteBuffer(s, t, fifth);
        }
        const DrawRecord draw{Read<uint16_t>(part + 30), 3u * Read<uint16_t>(part + 28), 0};
        R_DrawIndexedPrims(s, &draw);
      }
    }
    // Steps on even when nothing was drawn, so a call that gets this far moves the bounds forward
    // by at least one draw surface.
    cur += 16;
    if (cur >= b->end) break;
    const uint64_t nk = Read<uint64_t>(cur);
    if (Read<uint64_t>(cur + 8) != d0 || ((nk ^ k0) & m.mask)) break;
    // Both masks include bit 24, so here it agrees with the first key. When it is set the lighting
    // must match too; an equal handle passes without a lookup.
    if (m.check != LightingCheck::None && ((nk >> 24) & 1)) {
      const uint32_t handle = Read<uint16_t>(EntryOf(nk) + 4);
      if (handle != firstHandle && !R_ObjectLightingEqual(R_ObjectLightingRecord(handle), reference)) break;
    }
  }
  b->next = cur;
  return probe;
}

uint8_t Mode(const DeviceStateCache* s) { return s->pass ? R_PassStaticModelMode(s->pass) : 0; }
}  // namespace

void R_SetBackendFrameData(const BackendFrameData* frame) { g_frame = frame; }
const BackendFrameData* R_GetBackendFrameData() { return g_frame; }

ObjectLighting R_ObjectLightingRecord(uint32_t handle) {
  // Gives zeros instead of failing, so surfaces without a record compare equal and can share a
  // batch.
  if (handle == 0 || !g_frame || !g_frame->lightingRecords || handle >= g_frame->lightingRecordCount) return {0, 0.0f, 0};
  const uint8_t* p = g_frame->lightingRecords + 12 * static_cast<size_t>(handle);
  return {Read<uint32_t>(p), Read<float>(p + 4), Read<int32_t>(p + 8)};
}

bool R_ObjectLightingEqual(const ObjectLighting& a, const ObjectLighting& b) {
  // Bit 0 is the one flag that counts. The value is compared exactly, so the smallest difference
  // ends a batch.
  return (a.flags & 1) == (b.flags & 1) && a.value == b.value && a.id == b.id;
}

void R_SetLightingAtlasCoords(CodeConstantSource* source, uint32_t slotPlusOne) {
  float v[4];
  R_GetLightingAtlasCoords(slotPlusOne, v);
  R_SetCodeConstant(source, kLightingAtlasConstant, v[0], v[1], v[2], v[3]);
}

void R_SetLightingRecordConstant(CodeConstantSource* source, const uint8_t* record) {
  float v[4];
  std::memcpy(v, record, sizeof v);
  R_SetCodeConstant(source, kLightingRecordConstant, v[0], v[1], v[2], v[3]);
}

void RB_DrawCachedSurfaceParts(SubListBounds* b, const BatchDrawArgs* args) {
  Walk(b, args, Mode(args->context.state) == 0 ? kPlainConstants : kPlainBuffer);
}

void RB_DrawCachedSurfacePartsWithRecords(SubListBounds* b, const BatchDrawArgs* args) {
  Walk(b, args, Mode(args->context.state) == 0 ? kLitConstants : kLitBuffer);
}

void RB_DrawLitCachedSurfaceParts(SubListBounds* b, const BatchDrawArgs* args) {
  DeviceStateCache* s = args->context.state;
  const uint8_t mode = Mode(s);
  if (mode == 0) {
    Walk(b, args, kLit7Constants);
    return;
  }
  // Modes other than 0 write the constant buffer directly, not through the code constants, and the
  // eight cached keys are zeroed before they do.
  for (int32_t r = 0; r < 8; ++r) s->constantKeys[r] = 0;
  if (mode == 2) {
    Walk(b, args, kLitBuffer);
  } else if (mode == 1) {
    // The sampler is set and flushed before Walk issues its first draw; a missing dvar counts as
    // off.
    if (s->pass && (R_GetPassArguments(s->pass).flags & 1)) {
      const bool bilinear = r_texFilterProbeBilinear && r_texFilterProbeBilinear->current.enabled;
      R_SetPixelSampler(s, 1, bilinear ? 106 : 114);
      R_FlushSamplersAndResources(s);
    }
    s->resources[STATE_STAGE_PIXEL][1] = Walk(b, args, kProbeBuffer);
  } else {
    Walk(b, args, kRecordBuffer);
  }
}
