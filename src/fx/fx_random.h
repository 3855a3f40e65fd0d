#pragma once
// The fixed random table of the effects: every random value of an element is read at the
// element's seed plus a slot, so its whole life can be recomputed at any time.
#include <cstdint>

struct FxIntRange;
struct FxFloatRange;

constexpr int32_t FX_RANDOM_SEED_COUNT = 16361;
constexpr int32_t FX_RANDOM_SLOT_COUNT = 29;
constexpr int32_t FX_RANDOM_TABLE_SIZE = FX_RANDOM_SEED_COUNT + FX_RANDOM_SLOT_COUNT;

enum FxRandomSlot : int32_t {
  FX_RAND_VELOCITY_GRAPH = 0,  // 0-2, one per axis
  FX_RAND_ANGULAR_VELOCITY = 3,  // 3-5: pitch, yaw, roll
  FX_RAND_SPAWN_ORIGIN = 6,  // 6-8
  FX_RAND_SPAWN_OFFSET_ANGLE = 9,
  FX_RAND_SPAWN_OFFSET_HEIGHT = 10,
  FX_RAND_SPAWN_OFFSET_RADIUS = 11,
  FX_RAND_SPAWN_ANGLES = 12,  // 12-14
  FX_RAND_GRAVITY = 15,
  FX_RAND_REFLECTION_FACTOR = 16,
  FX_RAND_LIFE_SPAN = 17,
  FX_RAND_SPAWN_DELAY = 18,
  FX_RAND_ONE_SHOT_COUNT = 19,
  FX_RAND_EMIT_DIST = 20,
  FX_RAND_VISUAL = 21,
  FX_RAND_VISUAL_STATE = 23,
  FX_RAND_INITIAL_ROTATION = 24,
  FX_RAND_ROTATION_RATE = 25,
  FX_RAND_WIDTH = 26,
  FX_RAND_HEIGHT = 27,
  FX_RAND_SCALE = 28,
};

// Uniform values in [0, 1).
const float* FX_RandomTable();
float FX_RandomEntry(uint32_t seed, int32_t slot);
// The low 16 bits of the entry's bit pattern: a uniform 16-bit number.
uint32_t FX_Random16(uint32_t seed, int32_t slot);
int32_t FX_RandomIntRange(const FxIntRange& range, uint32_t seed, int32_t slot);
float FX_RandomFloatRange(const FxFloatRange& range, uint32_t seed, int32_t slot);

// Seeds, all below 16,361; the sequence counts modulo 256.
uint32_t FX_ElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset, int32_t msec);
uint32_t FX_TrailElemSeed(uint32_t sequence, uint32_t effectSeed, uint32_t seedOffset);
