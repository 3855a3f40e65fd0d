// The values of a physics preset asset. Zone data is outside input: a value that is not a
// usable number falls back to that of a plain unit body.
#include "physics/phys_preset.h"

#include <cmath>

#include "database/assets/models.h"

namespace {

constexpr PhysPresetValues kUnitBody = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, false};

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void Phys_GetPresetValues(const PhysPreset* preset, PhysPresetValues* out) {
  *out = kUnitBody;
  if (!preset) return;
  const float mass = Finite(preset->mass, 0.0f);
  out->mass = mass > 0.0f ? mass : kUnitBody.mass;
  out->bounce = Finite(preset->bounce, kUnitBody.bounce);
  if (out->bounce < 0.0f) out->bounce = 0.0f;
  out->friction = Finite(preset->friction, kUnitBody.friction);
  if (out->friction < 0.0f) out->friction = 0.0f;
  out->bulletForceScale = Finite(preset->bulletForceScale, kUnitBody.bulletForceScale);
  out->explosiveForceScale = Finite(preset->explosiveForceScale, kUnitBody.explosiveForceScale);
  out->roundShape = preset->roundShape != 0;
}
