#pragma once
// Reactive-motion static models (foliage that sways and gives way): every visible one takes a
// slot of the frame and has its control points' displacements evaluated into it.
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct ReactiveInfluencer {
  float centre[3];
  float radius;
  float velocity[3];
  float growth;
};
struct ReactiveGust {
  float centre[3];
  float radius;
  float amount[3];
  float pad;
};
// The per-frame inputs: nothing in this program fills them, so they stay zero.
struct ReactiveMotionInputs {
  float wind[4];  // direction and strength
  float positionScale;
  float baseGust;
  float phase;
  float radiusGrowth;
  float pushStrength;
  uint32_t influencerCount;
  const ReactiveInfluencer* influencers;
  uint32_t gustCount;
  const ReactiveGust* gusts;
};
ReactiveMotionInputs* R_GetReactiveMotionInputs();

// The slot of a model this frame: granted while the counter plus one is below the limit,
// otherwise slot 0 with warning 85.
uint32_t R_ReactiveMotionSlotAlloc(uint32_t* counter);
void R_AddReactiveMotionModels(const SceneView* view);

// Displacement of each control point (model space, 4 floats) of a model with the given extent,
// placed by `placement` (axis rows, then the origin; fourth components zero) and scale.
void R_EvaluateReactiveMotion(const float (*placement)[4], float scale, const float (*points)[4], uint32_t count,
                              const float* extent, const ReactiveMotionInputs& in, float (*out)[4]);
