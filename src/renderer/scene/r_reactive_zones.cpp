/*
 * Hands out source ids, adds a moving sphere's velocity to the capsule zones it touches, and packs
 * a source's zone list into a shader constant buffer. An id from R_AllocReactiveSource goes to
 * R_AddReactiveSource, which builds the list that R_UploadReactiveZones later reads. The zone set
 * is held by pointer and not owned; until one is set, adding does nothing.
 */
#include "renderer/scene/r_reactive_zones.h"

#include <atomic>
#include <cstring>

namespace {
struct SourceSlot {
  int32_t zoneCount;
  uint16_t zones[R_REACTIVE_ZONES_PER_SOURCE];
};
SourceSlot s_sources[R_REACTIVE_MAX_SOURCES];
std::atomic<uint32_t> s_sourceCount;
ReactiveZoneSet* s_zones;

uint8_t* NoMap(void*, uint32_t) { return nullptr; }
void NoUnmap(void*) {}
void NoBind(void*, uint32_t) {}
// The null from map makes the upload return early, so unmap and bind are not reached without a
// device.
const ReactiveZoneBuffer kNoDevice{NoMap, NoUnmap, NoBind};
ReactiveZoneBuffer s_buffer = kNoDevice;

SourceSlot* Source(int32_t id) {
  return id >= 0 && static_cast<uint32_t>(id) < R_REACTIVE_MAX_SOURCES ? &s_sources[id] : nullptr;
}
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

void R_SetReactiveZones(ReactiveZoneSet* zones) { s_zones = zones; }

int32_t R_AllocReactiveSource() {
  const uint32_t id = s_sourceCount.fetch_add(1, std::memory_order_relaxed);
  if (id >= R_REACTIVE_MAX_SOURCES) return -1;
  // A frame reset rewinds only the counter, so the slot's old list is emptied here.
  s_sources[id].zoneCount = 0;
  return static_cast<int32_t>(id);
}

bool R_ZoneTouchesSphere(const ReactiveMotionZone& z, const float* c, float radius) {
  const float d[3] = {c[0] - z.start[0], c[1] - z.start[1], c[2] - z.start[2]};
  const float len2 = Dot(z.segment, z.segment);
  // u is the nearest point along the segment; a zero-length segment acts as a sphere at start.
  // With segment (10,0,0) from the origin and centre (12,0,0), u = 1.2 clamps to 1 and the gap is
  // 2; radii 1 and 1.5 give 6.25 >= 4, a touch.
  float u = len2 > 0.0f ? Dot(d, z.segment) / len2 : 0.0f;
  u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
  float off[3];
  for (int i = 0; i < 3; ++i) off[i] = z.start[i] + z.segment[i] * u - c[i];
  const float reach = radius + z.radius;
  return reach * reach >= Dot(off, off);
}

void R_AddReactiveSource(int32_t source, const float* centre, float radius, const float* velocity) {
  SourceSlot* s = Source(source);
  if (!s || !s_zones) return;
  // Zones already listed for the source are not stirred twice.
  const int32_t listedCount = s->zoneCount;
  auto listed = [s, listedCount](uint32_t z) {
    for (int32_t i = 0; i < listedCount; ++i)
      if (s->zones[i] == z) return true;
    return false;
  };
  const uint32_t count = s_zones->count < R_REACTIVE_MAX_ZONES ? s_zones->count : R_REACTIVE_MAX_ZONES;
  for (uint32_t z = 0; z < count; ++z) {
    if (listed(z)) continue;
    ReactiveMotionZone& zone = s_zones->zones[z];
    if (!R_ZoneTouchesSphere(zone, centre, radius)) continue;
    // A zone that finds the list full is not stirred either, so velocity and list stay in step.
    if (static_cast<uint32_t>(s->zoneCount) >= R_REACTIVE_ZONES_PER_SOURCE) continue;
    for (int i = 0; i < 3; ++i) zone.velocity[i] += velocity[i];
    zone.count += 1.0f;
    s->zones[s->zoneCount++] = static_cast<uint16_t>(z);
  }
}

uint32_t R_ReactiveSourceZones(int32_t source, const uint16_t** indices) {
  SourceSlot* s = Source(source);
  if (!s) return 0;
  *indices = s->zones;
  return static_cast<uint32_t>(s->zoneCount);
}

void R_UploadReactiveZones(int32_t source, void* context) {
  SourceSlot* s = Source(source);
  if (!s) return;
  constexpr uint32_t bytes = R_REACTIVE_ZONES_PER_SOURCE * R_REACTIVE_ZONE_RECORD_BYTES;
  uint8_t* dst = s_buffer.map(context, bytes);
  if (!dst) return;
  std::memset(dst, 0, bytes);
  for (int32_t i = 0; i < s->zoneCount && s_zones; ++i)
    std::memcpy(dst + i * R_REACTIVE_ZONE_RECORD_BYTES, s_zones->records[s->zones[i]], R_REACTIVE_ZONE_RECORD_BYTES);
  const float count = static_cast<float>(s->zoneCount);
  // Written after the records because it replaces the fourth float of the first one.
  std::memcpy(dst + 3 * sizeof(float), &count, sizeof count);
  s_buffer.unmap(context);
  s_buffer.bindPixel(context, R_REACTIVE_ZONE_PIXEL_SLOT);
}

void R_ResetReactiveSources() { s_sourceCount.store(0, std::memory_order_relaxed); }

void R_SetReactiveZoneBufferForTest(const ReactiveZoneBuffer* buffer) { s_buffer = buffer ? *buffer : kNoDevice; }
