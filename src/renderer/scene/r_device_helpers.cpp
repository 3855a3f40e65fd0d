/*
 * Creates and releases buffers on the render device and holds renderer-wide tables in file-level
 * statics that other code reaches through getters. R_InitDynamicBuffers sets up the buffer records
 * and two constant buffers, and R_ReleaseDynamicBuffers lets the constant buffers go again.
 * R_BuildCloudTables fills the point tables of the particle clouds under the device lock. The run
 * finders at the end touch no shared state: they return where a stretch of equal draw keys stops,
 * so that a caller can take it as one batch.
 */
#include "renderer/scene/r_device_helpers.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "platform/render_device.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_lock.h"
#include "renderer/scene/r_material_fields.h"

namespace {
DynamicBufferRecord s_dynamicBuffers[R_DYNAMIC_BUFFER_COUNT];
DeviceObject* s_dynamicConstantBuffers[2];
DeviceObject* s_deferredCommandObject;
void* s_deviceStateCache[4];
CloudTables s_cloud;
ParticleBufferRefs s_particleBuffers;
DeviceObject* s_sceneStaticObjects[R_SCENE_STATIC_OBJECTS];

float Length2(const float* p) { return p[0] * p[0] + p[1] * p[1] + p[2] * p[2]; }
}  // namespace

bool R_CreateDeviceBuffer(const RenderBufferDesc* desc, const void* initialData, DeviceObject** out) {
  DeviceObject* object = nullptr;
  // Out of memory ends the process there; any other failure leaves nothing made.
  if (R_CreateBuffer(desc, initialData, &object) < 0) object = nullptr;
  *out = object;
  return object != nullptr;
}

void R_ReleaseShaderObject(DeviceObject** slot) {
  if (!*slot) return;
  R_ReleaseDeviceObject(*slot);
  *slot = nullptr;
}

void R_ReleaseObject(DeviceObject** ref) {
  if (*ref) R_ReleaseDeviceObject(*ref);
  *ref = nullptr;
}

void R_InitSceneDynamicBuffers() {
  // A missing dvar counts as size 0. The setting is in units of 32 bytes, so 1000 gives each of
  // the three skinned records 32000 bytes.
  const int32_t skinned = r_SkinnedCacheSize ? r_SkinnedCacheSize->current.integer : 0;
  const uint32_t sizes[R_DYNAMIC_BUFFER_COUNT] = {R_DYNAMIC_BUFFER_BYTES, static_cast<uint32_t>(skinned) * 32u,
                                                  static_cast<uint32_t>(skinned) * 32u,
                                                  static_cast<uint32_t>(skinned) * 32u, R_DYNAMIC_BUFFER_BYTES};
  // Overwrites the records without releasing anything, so a buffer pointer still held in one is
  // forgotten.
  for (int32_t i = 0; i < R_DYNAMIC_BUFFER_COUNT; ++i) s_dynamicBuffers[i] = {sizes[i], 0, nullptr, 0, 0};
}

void R_InitDynamicBuffers() {
  R_InitSceneDynamicBuffers();
  const RenderBufferDesc desc = {16, 2, 4, 0x10000, 0, 0};
  for (DeviceObject*& cb : s_dynamicConstantBuffers) R_CreateDeviceBuffer(&desc, nullptr, &cb);
}

const DynamicBufferRecord* R_GetDynamicBuffers() { return s_dynamicBuffers; }
DeviceObject* const* R_GetDynamicConstantBuffers() { return s_dynamicConstantBuffers; }
DeviceObject** R_GetDeferredCommandObject() { return &s_deferredCommandObject; }

void R_CreateDynamicBuffers(const uint32_t counts[3]) {
  // Bytes per element: counts of 100, 0 and 300 ask for 4400 bytes, no second buffer, and 600
  // bytes.
  const uint32_t elementBytes[3] = {44, 1, 2};
  for (int32_t i = 0; i < 3; ++i) {
    if (!counts[i]) continue;
    const RenderBufferDesc desc = {counts[i] * elementBytes[i], 2, i == 2 ? 2u : 1u, 0x10000, 0, 0};
    DeviceObject* buffer = nullptr;
    // The device layer keeps what it makes; the null device makes nothing.
    R_CreateDeviceBuffer(&desc, nullptr, &buffer);
  }
}

ParticleBufferRefs* R_GetParticleBufferRefs() { return &s_particleBuffers; }
void R_ClearSceneBufferRefs() { s_particleBuffers = {}; }

DeviceObject** R_GetSceneStaticObjects() { return s_sceneStaticObjects; }
void R_ReleaseSceneStaticObjects() {
  for (DeviceObject*& object : s_sceneStaticObjects) R_ReleaseDeviceObjectSlot(&object);
}

void R_ReleaseDynamicBuffers(bool keep) {
  for (DeviceObject*& cb : s_dynamicConstantBuffers) R_ReleaseShaderObject(&cb);
  // With keep set, the deferred command object survives while the constant buffers still go.
  if (!keep) R_ReleaseObject(&s_deferredCommandObject);
}

void R_BuildCloudTables() {
  R_LockDevice();
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      for (int32_t k = 0; k < 16; ++k) {
        // One point per cell of an 8 x 8 x 16 grid, 1024 in all; cell 1, 2, 3 is point 128 + 32 +
        // 3 = 163.
        const int32_t c = 128 * i + 16 * j + k;
        const float r1 = static_cast<float>(Com_Rand()), r2 = static_cast<float>(Com_Rand()),
                    r3 = static_cast<float>(Com_Rand());
        // Jitters the point inside its own cell of the cube from -1 to 1. For random values from 0
        // to 32767, i = 3 lands between -0.25 and 0, and k = 3 between -0.625 and -0.5.
        const float p[3] = {(r1 / 32767.0f + static_cast<float>(i)) * 0.25f - 1.0f,
                            (r2 / 32767.0f + static_cast<float>(j)) * 0.25f - 1.0f,
                            (r3 / 32767.0f + static_cast<float>(k)) * 0.125f - 1.0f};
        static const float quadUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        static const float stripUv[8][2] = {{0, 0},       {1, 0},       {0, 0.3333f}, {1, 0.3333f},
                                            {0, 0.6667f}, {1, 0.6667f}, {0, 1},       {1, 1}};
        // All corners share the point's position and differ only in uv, so v[0] can stand for the
        // whole shape in the sorts below.
        for (int v = 0; v < 4; ++v) s_cloud.quads[c].v[v] = {{p[0], p[1], p[2]}, {quadUv[v][0], quadUv[v][1]}};
        for (int v = 0; v < 8; ++v) s_cloud.strips[c].v[v] = {{p[0], p[1], p[2]}, {stripUv[v][0], stripUv[v][1]}};
      }
    }
  }
  static const uint16_t quadPattern[6] = {0, 1, 2, 2, 1, 3};
  static const uint16_t stripPattern[18] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
  // Indices belong to slots and not to points, so the later sort leaves them valid. Slot 2 gets
  // quad indices 8, 9, 10, 10, 9, 11; the highest strip index is 8191, which fits 16 bits.
  for (int32_t c = 0; c < R_CLOUD_POINT_COUNT; ++c) {
    for (int n = 0; n < 6; ++n) s_cloud.quadIndices[6 * c + n] = static_cast<uint16_t>(4 * c + quadPattern[n]);
    for (int n = 0; n < 18; ++n) s_cloud.stripIndices[18 * c + n] = static_cast<uint16_t>(8 * c + stripPattern[n]);
  }
  // Nearest to the cube's centre first.
  std::stable_sort(std::begin(s_cloud.quads), std::end(s_cloud.quads),
                   [](const CloudQuad& a, const CloudQuad& b) { return Length2(a.v[0].xyz) < Length2(b.v[0].xyz); });
  // Same start order, same distances and a stable sort: slot n holds the same point in both
  // tables.
  std::stable_sort(std::begin(s_cloud.strips), std::end(s_cloud.strips), [](const CloudStrip& a, const CloudStrip& b) {
    return Length2(a.v[0].xyz) < Length2(b.v[0].xyz);
  });
  R_ReleaseDeviceLock();
}

const CloudTables* R_GetCloudTables() { return &s_cloud; }

void R_ClearDeviceStateCache() { std::memset(s_deviceStateCache, 0, sizeof s_deviceStateCache); }
void* const* R_GetDeviceStateCache() { return s_deviceStateCache; }
void R_SetDeviceStateCacheForTest(int32_t index, void* state) { s_deviceStateCache[index] = state; }

bool R_FinishCommandList(RenderContext* context, DeviceObject** out) {
  DeviceObject* list = nullptr;
  // The device and context are tested first, so the call is made only when both exist.
  if (!r_dx.device || !context || context->functions->finishCommandList(context, 0, &list) < 0) list = nullptr;
  *out = list;
  return list != nullptr;
}

namespace {
uint64_t DrawRunKey(const DrawRunSurface& s) {
  const uint32_t kind = (s.word0 >> 17) & 7;
  uint16_t technique;
  std::memcpy(&technique, reinterpret_cast<const uint8_t*>(s.material) + MATERIAL_TECHNIQUE_WORD_OFFSET, 2);
  // Sort index in the low 13 bits, then the flag for kinds 2 and 4, the technique from bit 14 and
  // the top byte from bit 30. A sort index of 8192 or more would spill into the flag.
  return static_cast<uint64_t>(R_MaterialSortIndex(s.material)) | (static_cast<uint64_t>(kind == 2 || kind == 4) << 13) |
         (static_cast<uint64_t>(technique) << 14) | (static_cast<uint64_t>(s.word0 >> 24) << 30);
}
}  // namespace

const DrawRunSurface* R_FindDrawRunEnd(const DrawRunSurface* cursor, const DrawRunSurface* end) {
  if (cursor >= end) return end;
  const uint64_t key = DrawRunKey(*cursor);
  const DrawRunSurface* s = cursor + 1;
  // Hidden surfaces neither end the run nor are removed from it, so whoever walks the run must
  // test bit 16 again.
  for (; s < end; ++s) {
    if (!((s->word0 >> 16) & 1)) continue;  // not visible: passed over
    if (DrawRunKey(*s) != key) break;
  }
  return s;
}

const uint32_t* R_FindKeyRunEnd(const uint32_t* cursor, const uint32_t* end) {
  if (cursor >= end) return end;
  // Bits 16 to 23 are ignored: 0x12345678 and 0x12995678 share a run, while 0x13345678 ends it.
  const uint32_t first = *cursor;
  const uint32_t* w = cursor + 1;
  while (w < end && ((*w ^ first) & 0xFF00FFFFu) == 0) ++w;
  return w;
}
