// Tracer shots for the effects system's list.
#include "game/world/g_tracers.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "database/asset_hash.h"
#include "database/assets/effects.h"
#include "fx/fx_tracer_queue.h"

namespace {

// No client-side effects settings exist on this server: the scaled variant keeps the
// definition's speed and material, and the cap does not bind.
constexpr float TRACER_SPEED_SCALE = 1.0f;
constexpr float TRACER_SPEED_CAP = FLT_MAX;

template <class T>
T Field(const TracerDef* def, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(def) + offset, sizeof(v));
  return v;
}

}  // namespace

void CG_QueueTracerShot(const float* start, const float* end, const TracerDef* definition, uint32_t flags) {
  TracerShot shot = {};
  shot.flag = 0;
  for (int32_t i = 0; i < 3; ++i) {
    shot.start[i] = start[i];
    shot.end[i] = end[i];
  }
  float speed = Field<float>(definition, TRACER_OFS_SPEED);
  if (flags & 1) speed *= TRACER_SPEED_SCALE;
  if (Field<int32_t>(definition, TRACER_OFS_SPEED_CAP_FLAG) && speed > TRACER_SPEED_CAP) speed = TRACER_SPEED_CAP;
  shot.speed = speed;
  shot.material = definition->material;
  const float dx = end[0] - start[0];
  const float dy = end[1] - start[1];
  const float dz = end[2] - start[2];
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float perSegment = Field<float>(definition, TRACER_OFS_LENGTH);
  // A definition without a positive length draws the shot as one segment.
  int32_t segments = 1;
  if (perSegment > 0.0f) {
    const float n = 8.0f * length / perSegment;
    segments = n >= 255.0f ? 255 : static_cast<int32_t>(n);
  }
  if (segments < 1) segments = 1;
  shot.segments = static_cast<uint8_t>(segments);
  shot.extra = Field<float>(definition, TRACER_OFS_EXTRA);
  std::memcpy(shot.block, reinterpret_cast<const uint8_t*>(definition) + TRACER_OFS_BLOCK, sizeof(shot.block));
  FX_QueueTracerShot(&shot);
}

TracerDef* FindTracerDef(const char* name) { return DB_FindAssetHeader(ASSET_TYPE_TRACER, name, 1).tracerDef; }
