#pragma once
// The effects system's list of tracer shots waiting to be drawn.
#include <cstdint>

struct Material;

struct TracerShot {
  uint8_t flag;
  float start[3];
  float end[3];
  uint8_t block[80];  // copied unchanged from the tracer definition
  float speed;
  Material* material;
  uint8_t segments;  // 1..255
  float extra;       // copied from the definition
};
static_assert(sizeof(TracerShot) == 128, "tracer shot size");

constexpr int32_t FX_MAX_TRACER_SHOTS = 48;

// Appends a copy; a shot that arrives when the list is full is dropped.
void FX_QueueTracerShot(const TracerShot* shot);
int32_t FX_GetTracerShotCount();
const TracerShot* FX_GetTracerShot(int32_t index);
// Empties the list (the drawing pass takes the shots).
void FX_ClearTracerShots();
