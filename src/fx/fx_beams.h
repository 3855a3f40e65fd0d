#pragma once
// Beams and post-light volumes drawn by the verts job.
#include <cstdint>

#include "core/math.h"
#include "fx/fx_tracer_queue.h"

struct CodeMeshRegion;
struct FxCamera;
struct Material;

// A beam is the tracer shot record: mode in flag, five colours in the copied block, width in
// speed, and the jitter amplitude (mode 0) or end width (mode 1) in extra.
using FxBeam = TracerShot;

// The near plane the beams are clipped to, in world units in front of the camera: the
// renderer's near-plane setting, or this while that setting is not registered.
constexpr float FX_BEAM_NEAR = 1.0f;
float FX_BeamNearDistance();

struct FxBeamClip {
  float toClip[4][4];
  float toWorld[4][4];  // clip-space vectors back to world space
  float origin[3];
};

constexpr int32_t FX_POST_LIGHT_LIMIT = 96;
struct FxPostLightVolume {
  float start[3];
  float end[3];
  float radius;
  uint8_t color[4];
  const Material* material;
};
struct FxPostLightList {
  FxPostLightVolume volumes[FX_POST_LIGHT_LIMIT];
  int32_t count;
};

void FX_BuildBeamClipMatrix(FxBeamClip* out, const float* origin, const Axis3 axis, const float* tanHalfFov,
                            float nearDistance);
// Clips the clip-space segment to 0 <= z <= w; the fractions of the original segment kept.
bool FX_BeamClipToNear(float* start, float* end, float* startFraction, float* endFraction);
void FX_DrawBeamList(CodeMeshRegion* codeMesh, const FxCamera* camera, const float* viewForward, const FxBeam* beams,
                     int32_t count);
