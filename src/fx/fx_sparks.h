#pragma once
// Spark fountains: bursts of sparks whose ballistic flight and bounces are precomputed as
// keyframes (the traces spread over updates), drawn as streaks evaluated in closed form.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemDef;
struct FxElemDrawContext;
struct FxElemUpdate;
struct FxSparkFountainDef;

constexpr float FX_SPARK_MAX_TIME = 5000.0f;
constexpr int32_t FX_SPARKS_PER_UPDATE = 16;
constexpr uint32_t FX_SPARK_TRACE_MASK = 0x2001;
constexpr uint32_t FX_SPARK_VERTS_PER_SPARK = 8;

// A streak vertex: position, then texture u and v.
struct FxSparkVertex {
  float position[3];
  float u, v;
};
static_assert(sizeof(FxSparkVertex) == 20, "spark vertex");

enum FxFountainFind : int32_t { FX_FOUNTAIN_NEW = 0, FX_FOUNTAIN_STARTED = 1, FX_FOUNTAIN_MISSING = 2 };

int32_t FX_FindSparkFountain(FxSystem* system, FxEffect* effect, uint32_t elemHandle, FxSparkFountain** out);
bool FX_SpawnSparkFountain(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elemHandle);
void FX_SimulateSparks(int32_t sparkCount, int32_t keyframeCount, float maxTime, float bounceFactor,
                       float bounceSpread, const float* gravity, FxSpark* sparks);
bool FX_TraceSparkArc(const float* position, const float* velocity, const float* gravity, float maxTime,
                      float* hitPosition, float* hitNormal, float* hitTime, float* correctedVelocity);
float FX_RandomDirectionInCone(const float* direction, float spread, float* out);
float FX_SolveQuadratic(float a, float b, float c);
void FX_SparkTimeWarp(float duration, float strength, float* warped, float* speedFactor, float age);
// Where the spark is at time t since the burst; false before its first keyframe.
bool FX_SparkPosition(const FxSpark* spark, float gravity, float t, float* out);
void FX_BuildSparkQuads(FxSparkVertex** vertex, const float* times, const float (*points)[3], const float* toCamera,
                        float halfWidth, float u, float v, float du, float dv);
