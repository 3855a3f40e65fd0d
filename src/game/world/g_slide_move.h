#pragma once
// Velocity moves of entities without the player movement code: a box sweep that slides along
// what it hits and may step up small ledges, over a record the caller owns.
#include <cstdint>

#include "collision/cm_trace.h"

struct SlideMoveRecord {
  float frameTime;  // seconds to move
  float* origin;    // updated in place
  float* velocity;  // updated in place
  const Bounds* bounds;
  uint8_t applyGravity;
  uint8_t hasGroundPlane;
  uint8_t keepVerticalOnStuck;
  uint8_t* stuckFlag;  // may be null
  const float* groundNormal;
  int32_t passEntity;
  int32_t clipMask;
  void (*clipVelocity)(const float* in, const float* normal, float* out);
  uint16_t hitEntity;  // the first trace's hit, 2047 none
};

// Whether the move was blocked at least once.
bool G_BoxSlideMove(SlideMoveRecord* move);
// The slide, then a step of up to 18 units when it was blocked.
void G_BoxStepSlideMove(SlideMoveRecord* move);
