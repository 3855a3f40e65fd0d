/*
 * Holds one shared sun colour, intensity and direction, each with its own flag that the setter
 * raises after storing the value. A getter whose flag is down returns false and leaves the
 * caller's output untouched, so the three can be overridden separately.
 */
#include "renderer/scene/r_sun_override.h"

namespace {
struct SunOverride {
  bool colourSet;
  float colour[3];
  bool intensitySet;
  float intensity;
  bool directionSet;
  bool transition;  // kept as given; nothing stores a target, so the stored direction is read back
  float direction[3];
};
SunOverride s_sun;
}  // namespace

void R_SetSunOverrideColor(const float* colour) {
  for (int i = 0; i < 3; ++i) s_sun.colour[i] = colour[i];
  s_sun.colourSet = true;
}
void R_SetSunOverrideIntensity(float intensity) {
  s_sun.intensity = intensity;
  s_sun.intensitySet = true;
}
void R_SetSunOverrideDirection(const float* direction, bool transition) {
  for (int i = 0; i < 3; ++i) s_sun.direction[i] = direction[i];
  s_sun.directionSet = true;
  s_sun.transition = transition;
}
bool R_GetSunOverrideColor(float* colour) {
  if (!s_sun.colourSet) return false;
  for (int i = 0; i < 3; ++i) colour[i] = s_sun.colour[i];
  return true;
}
bool R_GetSunOverrideIntensity(float* intensity) {
  if (!s_sun.intensitySet) return false;
  *intensity = s_sun.intensity;
  return true;
}
bool R_GetSunOverrideDirection(int32_t, float* direction) {
  if (!s_sun.directionSet) return false;
  for (int i = 0; i < 3; ++i) direction[i] = s_sun.direction[i];
  return true;
}
// Value-initialising the struct drops the three flags along with the values, so the getters return
// false until the next set.
void R_ClearSunOverride() { s_sun = {}; }
