#pragma once
// Flares and particle simulation animations.
#include <cstdint>

struct FxElemDrawContext;
struct ParticleSimAnimation;
struct ParticleSimParticle;

struct FxSimParticleSample {
  float position[3];
  float size;
  float size2;
  float rotation;  // radians
  float time;  // normalized time of the particle
  float color[4];
};

// The inverse square root of the bit trick with one Newton step.
float FX_FastInvSqrt(float x);
// The curve of count points at position x (values holds count + 1).
float FX_FlareCurve(int32_t count, const float* values, float x);
void FX_BuildFlareQuad(FxElemDrawContext* context, const float* centre, const float* q, const float* r);
FxSimParticleSample FX_SampleSimParticle(const ParticleSimAnimation* asset, const ParticleSimParticle* particle,
                                         float fraction);
void FX_DrawParticleSimAnimation(FxElemDrawContext* context, const float* right, const float* up, const float* normal);
