// Spark fountains: launch, bounce keyframes, the time warp and the streak quads.
#include "fx/fx_sparks.h"

#include <cmath>
#include <cstring>

#include "collision/cm_trace.h"
#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_draw.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"

namespace {

// Runs a fountain in three stages that share its FxSparkFountain record and the spark chunks it
// owns. FX_SpawnSparkFountain writes a launch position and velocity into keyframe 0 of each spark.
// FX_UpdateSparkFountain then works through the chunks a batch per call, and FX_SimulateSparks
// adds one keyframe per bounce. FX_DrawSparkFountain only reads the keyframes, works out positions
// for the current age and writes camera-facing strips, so it can draw sparks whose bounces are
// still to be traced.
constexpr uint32_t kNoBounces = 0x80000000u;
constexpr float kHalfPi = 1.5707964f;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float RandomSigned() { return static_cast<float>(Com_Rand()) / static_cast<float>(COM_RAND_MAX) * 2.0f - 1.0f; }

// Returns the length before scaling and leaves a zero vector as it is; RandomUnit relies on the
// zero result to draw again.
float Normalize(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length > 0.0f)
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
  return length;
}

void RandomUnit(float* out) {
  do {
    for (int32_t i = 0; i < 3; ++i) out[i] = RandomSigned();
  } while (Normalize(out) == 0.0f);
}

const FxSparkFountainDef* FountainDef(const FxElemDef* def) {
  return reinterpret_cast<const FxSparkFountainDef*>(def->extended);
}

// An unused time ends the keyframe search in FX_SparkPosition, so the arc before it runs on
// without a bounce.
void ClearKeyframe(FxSpark* spark, int32_t k) {
  spark->time[k] = FX_SPARK_UNUSED;
  std::memset(spark->position[k], 0, sizeof(spark->position[k]));
  std::memset(spark->velocity[k], 0, sizeof(spark->velocity[k]));
}

}  // namespace

// Looks for the record with the element's definition index and keeps its number in the element's
// extra slot, where updating and drawing read it without a search. A missing record leaves the
// empty 16-bit handle there and a null out. The links are signed, and a negative one becomes a
// large unsigned number that ends the loop.
int32_t FX_FindSparkFountain(FxSystem* system, FxEffect* effect, uint32_t elemHandle, FxSparkFountain** out) {
  const uint8_t defIndex = system->elems[elemHandle].defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK;
  for (uint32_t f = effect->fountainList; f < static_cast<uint32_t>(FX_SPARK_FOUNTAIN_LIMIT);
       f = static_cast<uint32_t>(system->fountains[f].nextFountain)) {
    if (system->fountains[f].defIndex != defIndex) continue;
    system->extra[elemHandle] = static_cast<uint16_t>(f);
    *out = &system->fountains[f];
    return (*out)->initialised ? FX_FOUNTAIN_STARTED : FX_FOUNTAIN_NEW;
  }
  system->extra[elemHandle] = FX_HANDLE16_NONE;
  *out = nullptr;
  return FX_FOUNTAIN_MISSING;
}

bool FX_SpawnSparkFountain(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elemHandle) {
  FxSparkFountain* fountain;
  const int32_t found = FX_FindSparkFountain(system, effect, elemHandle, &fountain);
  if (found == FX_FOUNTAIN_MISSING) return false;
  // Another element of this definition has already launched the fountain; launching again would
  // wipe the keyframes traced so far.
  if (found == FX_FOUNTAIN_STARTED) return true;
  const FxSparkFountainDef* fd = FountainDef(def);
  if (!fd) return false;
  FxElem* elem = &system->elems[elemHandle];
  const uint32_t seed = FX_ElemSeed(elem->sequence, effect->randomSeed, def->randomSeedOffset, elem->msecBegin);
  FxOrientation orientation;
  FX_GetElemOrientation(def, effect, &effect->frame, seed, &orientation, &system->camera);
  float origin[3];
  // The element's origin is an offset along the orientation's axes, so it is turned into world
  // space before the sparks store it.
  for (int32_t i = 0; i < 3; ++i)
    origin[i] = orientation.origin[i] + orientation.axis[0][i] * elem->origin[0] +
                orientation.axis[1][i] * elem->origin[1] + orientation.axis[2][i] * elem->origin[2];
  Axis3 angles;
  FX_GetModelElemAngles(def, seed, &orientation, 0.0f, angles);
  for (int32_t c = 0; c < fountain->chunkCount && c < FX_FOUNTAIN_CHUNK_MAX; ++c) {
    const int32_t chunk = fountain->chunks[c];
    if (chunk < 0 || chunk >= FX_SPARK_CHUNK_LIMIT) continue;
    for (FxSpark& spark : system->chunks[chunk].sparks) {
      float direction[3];
      // A spread of 1 takes the whole sphere. FX_RandomDirectionInCone would give only the half
      // that faces the launch direction, since it flips vectors pointing away.
      if (fd->launchSpread != 1.0f)
        FX_RandomDirectionInCone(angles[0], fd->launchSpread, direction);
      else
        RandomUnit(direction);
      const float speed =
          fd->minSpeed + (fd->maxSpeed - fd->minSpeed) * static_cast<float>(Com_Rand()) / static_cast<float>(COM_RAND_MAX);
      spark.time[0] = 0.0f;
      std::memcpy(spark.position[0], origin, sizeof(origin));
      for (int32_t i = 0; i < 3; ++i) spark.velocity[0][i] = direction[i] * speed;
      for (int32_t k = 1; k < FX_SPARK_KEYFRAMES; ++k) ClearKeyframe(&spark, k);
    }
  }
  // With the flag set, nextChunk starts at the end, so FX_UpdateSparkFountain returns at once and
  // each spark keeps its single launch arc.
  fountain->nextChunk = (def->flags & kNoBounces) ? fountain->chunkCount : 0;
  fountain->nextParticle = 0;
  fountain->initialised = 1;
  return true;
}

// Traces one batch per call, which spreads the cost over updates. The batch starts at nextParticle
// and is always FX_SPARKS_PER_UPDATE long, so the chunk size must stay a multiple of that count or
// the last batch would run past the chunk.
void FX_UpdateSparkFountain(FxSystem* system, FxElemUpdate* update, FxElem*, uint32_t elemHandle) {
  const uint16_t f = system->extra[elemHandle];
  if (f >= FX_SPARK_FOUNTAIN_LIMIT) return;
  FxSparkFountain* fountain = &system->fountains[f];
  if (!fountain->initialised || fountain->nextChunk >= fountain->chunkCount) return;
  const FxSparkFountainDef* fd = FountainDef(update->def);
  const int32_t chunk = fountain->chunks[fountain->nextChunk];
  if (fd && chunk >= 0 && chunk < FX_SPARK_CHUNK_LIMIT && fountain->nextParticle < FX_SPARK_CHUNK_PARTICLES) {
    const float gravity[3] = {0.0f, 0.0f, fd->gravity};
    FX_SimulateSparks(FX_SPARKS_PER_UPDATE, FX_SPARK_KEYFRAMES, FX_SPARK_MAX_TIME, fd->bounceFactor, fd->bounceSpread,
                      gravity, &system->chunks[chunk].sparks[fountain->nextParticle]);
  }
  // Advances even when the batch was skipped, so a chunk index out of range cannot hold up the
  // chunks after it.
  fountain->nextParticle = static_cast<uint8_t>(fountain->nextParticle + FX_SPARKS_PER_UPDATE);
  if (fountain->nextParticle >= FX_SPARK_CHUNK_PARTICLES) {
    fountain->nextParticle = 0;
    ++fountain->nextChunk;
  }
}

// Each keyframe holds the time, position and velocity at which an arc starts. An arc is traced
// from it to the next hit, and the bounce there starts the next keyframe. When no hit comes within
// the time left, the remaining keyframes are cleared; the last keyframe is stored without a trace.
void FX_SimulateSparks(int32_t sparkCount, int32_t keyframeCount, float maxTime, float bounceFactor,
                       float bounceSpread, const float* gravity, FxSpark* sparks) {
  if (keyframeCount > FX_SPARK_KEYFRAMES) keyframeCount = FX_SPARK_KEYFRAMES;
  for (int32_t s = 0; s < sparkCount; ++s) {
    FxSpark* spark = &sparks[s];
    float p[3], v[3];
    std::memcpy(p, spark->position[0], sizeof(p));
    std::memcpy(v, spark->velocity[0], sizeof(v));
    float elapsed = 0.0f;
    for (int32_t k = 0; k < keyframeCount; ++k) {
      spark->time[k] = elapsed;
      std::memcpy(spark->position[k], p, sizeof(p));
      std::memcpy(spark->velocity[k], v, sizeof(v));
      if (k == keyframeCount - 1) break;
      float hit[3], normal[3], t, corrected[3];
      if (!FX_TraceSparkArc(p, v, gravity, maxTime - elapsed, hit, normal, &t, corrected)) {
        for (int32_t rest = k + 1; rest < keyframeCount; ++rest) ClearKeyframe(spark, rest);
        break;
      }
      float vHit[3];
      // The velocity at impact is the arc's starting velocity plus gravity over the flight time.
      for (int32_t i = 0; i < 3; ++i) vHit[i] = corrected[i] + gravity[i] * t;
      float n[3];
      FX_RandomDirectionInCone(normal, bounceSpread, n);
      const float d = Dot3(n, vHit);
      // Mirrors the velocity about a normal scattered by bounceSpread, then scales it. Falling at
      // (0, 0, -100) onto normal (0, 0, 1) with a factor of 0.5 gives d = -100 and a new velocity
      // of (0, 0, 50).
      for (int32_t i = 0; i < 3; ++i) v[i] = bounceFactor * (vHit[i] - 2.0f * d * n[i]);
      std::memcpy(p, hit, sizeof(p));
      elapsed += t;
    }
  }
}

// Follows the parabola with straight traces between points on it and returns the first hit, or
// false when maxTime passes without one. On false the output values are not written.
bool FX_TraceSparkArc(const float* position, const float* velocity, const float* gravity, float maxTime,
                      float* hitPosition, float* hitNormal, float* hitTime, float* correctedVelocity) {
  float s[3], q[3];
  // Starts at time 10, where half of gravity times 10 squared is the factor 50. The stretch before
  // that is not traced, so a spark leaving a surface does not hit it again at once.
  for (int32_t i = 0; i < 3; ++i) s[i] = position[i] + 10.0f * velocity[i] + 50.0f * gravity[i];
  float e = 10.0f;
  const Bounds zero = {};
  TraceResult trace;
  // The end times triple, so late flight is covered in longer chords. For maxTime 5000 they are
  // 20, 60, 180, 540, 1620, 4860 and 5000, at most seven traces.
  for (float t = 20.0f;; t *= 3.0f) {
    if (t > maxTime) t = maxTime;
    for (int32_t i = 0; i < 3; ++i) q[i] = position[i] + t * velocity[i] + t * t * 0.5f * gravity[i];
    std::memset(static_cast<void*>(&trace), 0, sizeof(trace));
    trace.fraction = 1.0f;
    FX_Trace(&trace, s, q, &zero, static_cast<int32_t>(FX_SPARK_TRACE_MASK));
    if (trace.fraction < 1.0f) break;
    if (t >= maxTime) return false;
    std::memcpy(s, q, sizeof(s));
    e = t;
  }
  for (int32_t i = 0; i < 3; ++i) hitPosition[i] = s[i] + (q[i] - s[i]) * trace.fraction;
  // The hit lies on a chord, not on the arc, so its time is solved from height alone: the time
  // after e at which the arc, starting from s, reaches the hit's z.
  const float u = e + FX_SolveQuadratic(gravity[2] * 0.5f, gravity[2] * e + velocity[2], s[2] - hitPosition[2]);
  // Picks the starting velocity whose arc passes exactly through the hit at time u. On one axis, a
  // hit 30 away after 10 with gravity -2 needs 30 / 10 + 5 * 2 = 13, and 13 * 10 - 100 is 30
  // again.
  for (int32_t i = 0; i < 3; ++i)
    correctedVelocity[i] = u > 0.0f ? (hitPosition[i] - position[i]) / u - (u * 0.5f) * gravity[i] : velocity[i];
  std::memcpy(hitNormal, trace.normal, 3 * sizeof(float));
  *hitTime = u;
  return true;
}

// Blends the direction with a random unit vector from its own half space. A spread of 0 returns
// the direction itself. The return value is the length before normalizing.
float FX_RandomDirectionInCone(const float* direction, float spread, float* out) {
  float r[3];
  RandomUnit(r);
  if (Dot3(r, direction) < 0.0f)
    for (float& c : r) c = -c;
  for (int32_t i = 0; i < 3; ++i) out[i] = (1.0f - spread) * direction[i] + spread * r[i];
  return Normalize(out);
}

// Returns the smallest root that is not negative, or 0 when there is none. Giving s the sign of a
// makes r1 the smaller root in both cases: 1, -5, 6 gives s = 1 and r1 = 2. A tiny a is handled as
// a linear equation to avoid dividing by it.
float FX_SolveQuadratic(float a, float b, float c) {
  if (std::fabs(a) < 1e-11f) {
    if (std::fabs(b) >= 1e-11f && -c / b >= 0.0f) return -c / b;
    return 0.0f;
  }
  const float d = b * b - 4.0f * a * c;
  if (d < 0.0f) return 0.0f;
  const float s = (a < 0.0f ? -1.0f : 1.0f) * std::sqrt(d);
  const float r1 = -(b + s) / (2.0f * a);
  if (r1 >= 0.0f) return r1;
  const float r2 = (s - b) / (2.0f * a);
  return r2 >= 0.0f ? r2 : 0.0f;
}

// The warped age is the integral of the speed factor, which falls from 1 + strength to 1 over the
// duration, so sparks start fast and settle without a jump. With duration 1000 and strength 1, age
// 1000 becomes about 1363, and from there both advance equally.
void FX_SparkTimeWarp(float duration, float strength, float* warped, float* speedFactor, float age) {
  if (duration <= 0.0f) {
    *warped = age;
    *speedFactor = 1.0f;
    return;
  }
  const float t = age < duration ? age : duration;
  const float x = kHalfPi * t / duration;
  *speedFactor = age < duration ? 1.0f + strength * (1.0f - std::sin(x)) : 1.0f;
  *warped = (std::cos(x) - 1.0f) * duration * strength / kHalfPi + (strength + 1.0f) * t + (age - t);
}

bool FX_SparkPosition(const FxSpark* spark, float gravity, float t, float* out) {
  if (t < spark->time[0]) return false;
  int32_t k = 0;
  while (k + 1 < FX_SPARK_KEYFRAMES && spark->time[k + 1] != FX_SPARK_UNUSED && spark->time[k + 1] <= t) ++k;
  const float dt = t - spark->time[k];
  // The last possible keyframe moves in a straight line without gravity, since no trace bounds its
  // arc.
  const float g = k == FX_SPARK_KEYFRAMES - 1 ? 0.0f : gravity;
  for (int32_t i = 0; i < 3; ++i) out[i] = spark->position[k][i] + spark->velocity[k][i] * dt;
  out[2] += g * dt * dt * 0.5f;
  return true;
}

void FX_BuildSparkQuads(FxSparkVertex** vertex, const float*, const float (*points)[3], const float* toCamera,
                        float halfWidth, float u, float v, float du, float dv) {
  FxSparkVertex* out = *vertex;
  for (int32_t j = 0; j < 4; ++j) {
    // The direction at each point comes from its neighbours, and at the two ends from the end
    // point and its one neighbour. Crossing it with the direction to the camera turns the strip's
    // width to face the viewer.
    const int32_t a = j == 0 ? 0 : j - 1, b = j == 3 ? 3 : j + 1;
    float along[3], toEye[3], side[3];
    for (int32_t i = 0; i < 3; ++i) {
      along[i] = points[b][i] - points[a][i];
      toEye[i] = toCamera[i] - points[j][i];
    }
    side[0] = along[1] * toEye[2] - along[2] * toEye[1];
    side[1] = along[2] * toEye[0] - along[0] * toEye[2];
    side[2] = along[0] * toEye[1] - along[1] * toEye[0];
    Normalize(side);
    const float tu = u + du * static_cast<float>(j) / 3.0f;
    for (int32_t k = 0; k < 2; ++k) {
      const float sign = k == 0 ? -1.0f : 1.0f;
      for (int32_t i = 0; i < 3; ++i) out->position[i] = points[j][i] + sign * halfWidth * side[i];
      out->u = tu;
      out->v = k == 0 ? v : v + dv;
      ++out;
    }
  }
  *vertex = out;
}

void FX_DrawSparkFountain(FxElemDrawContext* context) {
  FxSystem* system = context->system;
  const FxElemDef* def = context->def;
  const FxSparkFountainDef* fd = FountainDef(def);
  FX_SetElemLifeTime(context, context->elem->msecBegin, nullptr);
  FX_SetElemPosition(context, context->elem->origin);
  FX_SampleElemVisuals(context);
  if (FX_ElemAlphaCulled(context)) return;
  const uint16_t f = system->extra[context->elemHandle];
  if (!fd || fd->particleCount <= 0 || f >= FX_SPARK_FOUNTAIN_LIMIT) return;
  const FxSparkFountain* fountain = &system->fountains[f];
  if (!fountain->initialised || !fountain->chunkCount) return;
  const FxRendererServices* r = FX_Renderer();
  uint32_t base = 0;
  // Reserves room for all sparks in the chunks, as the number that will be drawn is not known yet;
  // only the drawn count is passed on.
  const uint32_t reserved = fountain->chunkCount * FX_SPARK_CHUNK_PARTICLES * FX_SPARK_VERTS_PER_SPARK;
  uint8_t* buffer = r->reserveDynamicVerts(reserved, sizeof(FxSparkVertex), &base);
  if (!buffer) return;
  float age, k;
  FX_SparkTimeWarp(fd->timeWarpDuration, fd->timeWarpStrength, &age, &k, context->age);
  const float length = fd->streakLength * k;
  const FxElemAtlas& atlas = def->atlas;
  const uint32_t w = 1u << atlas.colIndexBits, h = 1u << atlas.rowIndexBits;
  FxSparkVertex* out = reinterpret_cast<FxSparkVertex*>(buffer);
  uint32_t drawn = 0, index = 0;
  for (int32_t c = 0; c < fountain->chunkCount && c < FX_FOUNTAIN_CHUNK_MAX; ++c) {
    const int32_t chunk = fountain->chunks[c];
    if (chunk < 0 || chunk >= FX_SPARK_CHUNK_LIMIT) continue;
    for (const FxSpark& spark : system->chunks[chunk].sparks) {
      if (index >= static_cast<uint32_t>(fd->particleCount)) break;
      // Counted before any spark is skipped, so a spark keeps its delay and atlas cell from frame
      // to frame.
      const uint32_t i = index++;
      // Spark i runs i intervals behind the first. With age 35 and interval 10, spark 2 is at 15
      // and spark 4 at -5, which is before its launch. With a loop period of 100 that -5 wraps to
      // 95; fmod keeps the sign, hence the added period.
      float end = age - fd->emitInterval * static_cast<float>(i);
      if (fd->loopPeriod > 0.0f) {
        end = std::fmod(end, fd->loopPeriod);
        if (end < 0.0f) end += fd->loopPeriod;
      }
      if (spark.time[0] > end) continue;
      // The streak's tail stops at the launch time, so a young spark grows out of the origin.
      const float start = end - length > spark.time[0] ? end - length : spark.time[0];
      float times[4], points[4][3];
      for (int32_t j = 0; j < 4; ++j) {
        times[j] = start + (end - start) * static_cast<float>(j) / 3.0f;
        FX_SparkPosition(&spark, fd->gravity, times[j], points[j]);
      }
      // Walks the atlas by rows: with 4 columns and 2 rows, spark 6 gets column 2 and row 1, so u
      // and v are both 0.5.
      const float u = static_cast<float>(i % w) / static_cast<float>(w);
      const float v = static_cast<float>((i / w) % h) / static_cast<float>(h);
      FX_BuildSparkQuads(&out, times, points, context->camera->origin, context->visState.width * 0.5f, u, v,
                         1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
      ++drawn;
    }
  }
  if (drawn) r->addSparkSurf(FX_ElemMaterial(def, context->seed), base, drawn);
}
