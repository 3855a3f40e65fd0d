// Element spawning. Every random value comes from the fixed table at the element's seed, so
// the same definition, birth time and sequence always give the same element.
#include "fx/fx_elem_spawn.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_dvars.h"
#include "fx/fx_elem_timing.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_sort.h"
#include "renderer/backend/r_services.h"

namespace {

// Has effect only when the definition also names an effectEmitted. The spawn then queues that
// effect as a child.
constexpr uint32_t kElemFlagEmitAsChild = 0x80000000u;
// A bit of childFlags, not of flags. Set, the child starts at the element's own origin, and clear,
// at the frame's origin.
constexpr uint8_t kChildAtSpawnOrigin = 0x4;
// Looked at for model elements only.
constexpr uint32_t kElemFlagPhysics = 0x8000000u;
// A sound due this far or further ahead is dropped, not held back. With the system at 1000, one
// due at 1199 is played and one due at 1200 is not.
constexpr int32_t kSoundWindowMsec = 200;

// A free record keeps the index of the next free record in its first word, negative at the end of
// the list. The copy through memcpy reads it without breaking the aliasing rules.
int32_t ReadFirstWord(const void* record) {
  int32_t word;
  std::memcpy(&word, record, sizeof(word));
  return word;
}

// Each element taken from a pool adds one to its effect's status word. The addition is atomic, so
// simultaneous changes to the word are not lost.
void AddRef(FxSystem* system, FxEffect* effect) { std::atomic_ref<uint32_t>(effect->status).fetch_add(1); }

// True for definitions with a follow-up effect and for the named kind. Such elements are spawned
// even when their life span is already over, while others are skipped at that point.
bool OutlivesItsLife(const FxElemDef* def) {
  return def->effectOnImpact || def->effectOnDeath || def->effectEmitted || def->elemType == FX_ELEM_TYPE_NAMED;
}

// Blending quaternions linearly shortens them, so the result is normalized to be a rotation again.
// Halfway between no turn and a quarter turn the length is about 0.92. The fraction v is not
// clamped, so callers keep it between 0 and 1.
void LerpFrame(const FxFrame* a, const FxFrame* b, float v, FxFrame* out) {
  for (int32_t i = 0; i < 4; ++i) out->quat[i] = a->quat[i] + (b->quat[i] - a->quat[i]) * v;
  for (int32_t i = 0; i < 3; ++i) out->origin[i] = a->origin[i] + (b->origin[i] - a->origin[i]) * v;
  Math_QuatNormalize(out->quat);
}

// Packs a unit-vector component into a byte: 1 becomes 127, -1 becomes -127 and 0.5 becomes 63, as
// the cast cuts off the fraction. The clamp comes first because converting an out-of-range float
// to an integer is undefined.
int8_t BasisByte(float v) {
  float scaled = v * 127.0f;
  if (scaled > 127.0f) scaled = 127.0f;
  if (scaled < -128.0f) scaled = -128.0f;
  return static_cast<int8_t>(scaled);
}

// The index is not checked, so it has to lie within the effect's definitions.
const FxElemDef* Def(const FxEffect* effect, int32_t index) { return &effect->def->elemDefs[index]; }

}  // namespace

// Gives the index into an effect's elemLists for an element kind. Trails give -1 because their
// elements hang on the trail itself, and so does any kind without a list.
int32_t FX_ElemKindList(uint8_t kind) {
  if (kind <= 5 && kind != FX_ELEM_TYPE_TRAIL) return 0;
  if (kind == 6 || kind == 7) return 2;
  if (kind == 8 || kind == 9 || kind == 10 || kind == 15) return 1;
  return -1;
}

// Works out birth time and seed, hands kinds that need no pool slot to their own functions, then
// takes a slot, links it into the effect and attaches what the kind needs. Steps that can fail
// come after the linking, so FX_FreeElem can undo a whole element.
void FX_SpawnElem(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t defIndex,
                  const FxFrame* frame, int32_t msec, int32_t sequence) {
  const FxElemDef* def = Def(effect, defIndex);
  // The test uses the frame's origin, since the element's own origin needs the seed and is not
  // known yet.
  if (fx_cull_elem_spawn && fx_cull_elem_spawn->current.enabled &&
      !FX_ElemSpawnVisible(&system->spawnCamera, def, frame->origin))
    return;
  // Only the low byte counts, the same byte that is kept in the element. With msecBegin it lets
  // the seed be worked out again later. Sequence 256 gives the same byte as 0.
  const uint32_t seq = static_cast<uint32_t>(sequence) & 0xffu;
  int32_t t = msec + def->spawnDelayMsec.base;
  if (def->spawnDelayMsec.amplitude) {
    uint32_t delaySeed = FX_ElemSeed(seq, effect->randomSeed, def->randomSeedOffset, t);
    // Scales a 16-bit random value to 0 through the amplitude, both included. For amplitude 99 and
    // a draw of 32768 the extra delay is 100 * 32768 >> 16 = 50. The product is 64-bit so that a
    // large amplitude cannot overflow.
    t += static_cast<int32_t>(((int64_t{def->spawnDelayMsec.amplitude} + 1) * FX_Random16(delaySeed, FX_RAND_SPAWN_DELAY)) >> 16);
  }
  // The seed is taken again from the delayed time, because that is the time stored in the element.
  // The delay had to be drawn from a seed of the undelayed time.
  const uint32_t seed = FX_ElemSeed(seq, effect->randomSeed, def->randomSeedOffset, t);
  switch (def->elemType) {
    case FX_ELEM_TYPE_RUNNER:
      FX_SpawnRunElem(system, effect, def, frame, seed, t);
      return;
    case FX_ELEM_TYPE_DECAL:
      FX_SpawnImpactMark(effect, def, frame, seed);
      return;
    case FX_ELEM_TYPE_SOUND:
      if (t - system->msecNow < kSoundWindowMsec) FX_PlayElemSound(effect, def, frame, seed, t);
      return;
    default:
      // Skips an element that would be dead on arrival. Born at 1000 with a life of 500, it is
      // still spawned at 1499 but not at 1500.
      if (!OutlivesItsLife(def) &&
          !(system->msecNow < t + FX_RandomIntRange(def->lifeSpanMsec, seed, FX_RAND_LIFE_SPAN)))
        return;
      break;
  }
  int32_t index = system->firstFreeElem;
  if (index < 0) {
    R_ReportLimitWarning(FX_WARNING_ELEM_LIMIT, "FX_ELEM_LIMIT(32) exceeded - not spawning fx elem\n");
    return;
  }
  FxElem* elem = &system->elems[index];
  // The link has to be read before the memset below wipes it.
  system->firstFreeElem = ReadFirstWord(elem);
  AddRef(system, effect);
  std::memset(static_cast<void*>(elem), 0, sizeof(*elem));
  elem->restTime = 255;
  elem->msecBegin = t;
  elem->defIndexAndFlags = static_cast<uint8_t>((defIndex & FX_ELEM_DEF_INDEX_MASK) | FX_ELEM_ACTIVE);
  elem->sequence = static_cast<uint8_t>(seq);
  // The probe is opened by the first element that needs it and then shared through the effect. A
  // result that does not fit the 16-bit handle is stored as -1, so the next such element tries
  // again.
  if ((def->flags & FX_ELEM_USE_LIGHTING_PROBE) && effect->lightingHandle == -1 && effect->def) {
    const int32_t probe = FX_Renderer()->openProbe(system->localClient, effect->def->lightingParam);
    effect->lightingHandle = static_cast<int16_t>(probe >= 0 && probe <= INT16_MAX ? probe : -1);
  }
  FX_GetElemSpawnOrigin(effect, def, frame, seed, elem->origin);
  const uint32_t handle = static_cast<uint32_t>(index);
  system->prev[index] = FX_HANDLE_NONE;
  system->extra[index] = FX_HANDLE16_NONE;
  // The system keeps a single spot light element, so an earlier one is freed before the new one
  // takes its place. It joins none of the effect's lists.
  if (def->elemType == FX_ELEM_TYPE_SPOT_LIGHT) {
    if (system->spotLightElemCount > 0 && system->spotLightElem != FX_HANDLE_NONE)
      FX_FreeSpotLightElem(system, system->spotLightElem, FX_EffectFromHandle(system, system->spotLightEffect));
    system->spotLightElemCount = 1;
    system->spotLightElem = handle;
    return;
  }
  const int32_t list = FX_ElemKindList(def->elemType);
  if (list < 0) return;
  // Pushes the element at the head of a doubly linked list, so the newest comes first. The old
  // head must get its back link before the head is replaced.
  system->next[index] = effect->elemLists[list];
  if (effect->elemLists[list] != FX_HANDLE_NONE) system->prev[effect->elemLists[list]] = handle;
  effect->elemLists[list] = handle;
  // This kind also needs a history record from a second free list. If none is left, the finished
  // element is given back.
  if (def->elemType == 7) {
    int32_t history = system->firstFreeSparkHistory;
    if (history < 0) {
      FX_FreeElem(system, handle, effect, effectHandle, list);
      return;
    }
    system->firstFreeSparkHistory = ReadFirstWord(&system->sparkHistories[history]);
    system->sparkHistories[history].first = 0;
    system->sparkHistories[history].count = 0;
    system->extra[index] = static_cast<uint16_t>(history);
  } else if (def->elemType == FX_ELEM_TYPE_MODEL) {
    system->extra[index] = 0;
    if ((def->flags & kElemFlagPhysics) && !FX_CreateElemPhysics(system, effect, def, handle)) {
      FX_FreeElem(system, handle, effect, effectHandle, list);
      return;
    }
  } else if (def->elemType == FX_ELEM_TYPE_SPARK_FOUNTAIN) {
    if (!FX_SpawnSparkFountain(system, effect, def, handle)) {
      system->extra[index] = FX_HANDLE16_NONE;
      FX_FreeElem(system, handle, effect, effectHandle, list);
      return;
    }
  } else if (def->elemType == FX_ELEM_TYPE_NAMED) {
    if (!FX_SpawnVectorFieldElem(system, effect, def, handle, frame, seed)) return;
  }
  if ((def->flags & kElemFlagEmitAsChild) && def->effectEmitted) {
    system->extra[index] = FX_HANDLE16_NONE;
    float origin[3];
    // The element's origin is relative to the frame, so it is rotated by the frame and then moved.
    // With an unrotated frame at (100, 0, 0) and an element origin of (0, 0, 10), the child starts
    // at (100, 0, 10), or at (100, 0, 0) without the flag.
    if (def->childFlags & kChildAtSpawnOrigin) {
      // The spawn origin through the frame.
      Axis3 axis;
      Math_QuatToAxis(frame->quat, axis);
      float world[3];
      Math_AxisLocalToWorld(elem->origin, axis, world);
      for (int32_t i = 0; i < 3; ++i) origin[i] = world[i] + frame->origin[i];
    } else {
      std::memcpy(origin, frame->origin, sizeof(origin));
    }
    Axis3 axis;
    Math_QuatToAxis(frame->quat, axis);
    FX_QueueElemChildEffect(system, index, static_cast<int32_t>(effectHandle), list,
                            static_cast<int32_t>(effect->parent), def->effectEmitted, t, origin, axis);
  }
  // Comes last, so that the element is linked and complete before it is handed on.
  FX_AddDeferredElemIfEnabled(system, defer, effectHandle, handle);
}

void FX_SpawnInitialElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle) {
  FX_SpawnLoopingStartElems(system, defer, effect, effectHandle, false);
  FX_SpawnOneShotElems(system, defer, effect, effectHandle, false);
  // Sorting waits until both groups have pushed their elements, so it is done once.
  FX_SortNewElems(system, effect);
}

// Spawns sequence 0 of each looping definition, and FX_SpawnLoopingElems goes on from 1. A
// retrigger uses the effect's present frame and has no elapsed time to catch up on.
void FX_SpawnLoopingStartElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle,
                               bool retrigger) {
  const FxFrame frame = retrigger ? effect->frame : effect->spawnFrame;
  const int32_t t0 = effect->msecBegin;
  const int32_t catchUp = retrigger ? t0 : system->msecNow;
  const int32_t looping = static_cast<int32_t>(effect->def->elemDefCountLooping);
  for (int32_t i = 0; i < looping; ++i)
    if (Def(effect, i)->elemType != FX_ELEM_TYPE_TRAIL) FX_SpawnElem(system, defer, effect, effectHandle, i, &frame, t0, 0);
  for (uint32_t t = effect->trailList; t != FX_HANDLE_NONE && t < static_cast<uint32_t>(FX_TRAIL_LIMIT);
       t = static_cast<uint32_t>(system->trails[t].nextTrail)) {
    FxTrail* trail = &system->trails[t];
    if (trail->defIndex >= looping) continue;
    FX_SpawnTrailElem(system, effect, effectHandle, trail, &frame, t0, 0.0f);
    // If time has passed since the effect began, the trail is filled along the path from the spawn
    // frame to the present one and closed at the present. Otherwise a second element is placed on
    // the first, so both cases ask for two ends.
    if (t0 < catchUp) {
      FX_SpawnTrailElemsAlongPath(system, effect, effectHandle, trail, &frame, &effect->frame, t0, catchUp, 0.0f,
                                  effect->distanceTravelled, 0.0f);
      FX_SpawnTrailElem(system, effect, effectHandle, trail, &effect->frame, catchUp, 0.0f);
    } else {
      FX_SpawnTrailElem(system, effect, effectHandle, trail, &frame, t0, 0.0f);
    }
  }
}

void FX_SpawnOneShotElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, bool retrigger) {
  const FxFrame frame = retrigger ? effect->frame : effect->spawnFrame;
  // One-shot definitions follow the looping ones in the same array.
  const int32_t first = static_cast<int32_t>(effect->def->elemDefCountLooping);
  const int32_t end = first + static_cast<int32_t>(effect->def->elemDefCountOneShot);
  for (int32_t i = first; i < end; ++i) {
    const FxElemDef* def = Def(effect, i);
    if (def->elemType == FX_ELEM_TYPE_TRAIL) continue;
    // For one-shot definitions the spawn pair is a base count and a random amplitude. For looping
    // ones the same fields are a period and a limit.
    const FxIntRange count{def->spawn[0], def->spawn[1]};
    int32_t n = count.amplitude ? FX_RandomIntRange(count, effect->randomSeed, FX_RAND_ONE_SHOT_COUNT) : count.base;
    for (int32_t s = 0; s < n; ++s) FX_SpawnElem(system, defer, effect, effectHandle, i, &frame, effect->msecBegin, s);
  }
}

// Spawns the births after t1 up to and including t2, so windows that follow each other neither
// repeat nor miss one. With a start of 1000, a period of 100 and a window of 1250 to 1450, i
// starts at 3 and births fall at 1300 and 1400.
void FX_SpawnLoopingElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t defIndex,
                          const FxFrame* previous, const FxFrame* current, int32_t msecBegin, int32_t t1, int32_t t2) {
  const FxElemDef* def = Def(effect, defIndex);
  if (def->elemType == FX_ELEM_TYPE_TRAIL) return;
  const int32_t period = def->spawn[0];
  if (period <= 0 || t2 <= t1) return;  // a definition without a period never repeats
  // After a long gap, births too old to matter are passed over. If the definition lasts 800, the
  // window starts at t2 - 801 instead of walking through the whole gap.
  if (t2 != FX_DURATION_FOREVER && t2 - t1 > 128) {
    int32_t h = FX_ElemDefOneShotDuration(def, t2 - t1);
    if (h + 1 < t2 - t1) t1 = t2 - h - 1;
  }
  int64_t i = (int64_t{t1} - msecBegin) / period + 1;
  int64_t t = msecBegin + period * i;
  for (; t <= t2 && i < def->spawn[1]; ++i, t += period) {
    float v = static_cast<float>(static_cast<double>(t - t1) / static_cast<double>(int64_t{t2} - t1));
    FxFrame frame;
    LerpFrame(previous, current, v, &frame);
    FX_SpawnElem(system, defer, effect, effectHandle, defIndex, &frame, static_cast<int32_t>(t), static_cast<int32_t>(i));
  }
}

// Adds up distance, rotation and time, each times its rate, plus the fraction left from the last
// call, and spawns one element per whole unit. At 0.5 per unit of distance, a distance of 5, a
// carry of 0.5 and the other rates zero, n is 3 and the elements sit at 0.2, 0.6 and 1.0 of the
// path.
void FX_SpawnTrailElemsAlongPath(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                                 const FxFrame* previous, const FxFrame* current, int32_t t1, int32_t t2,
                                 float distanceFrom, float distanceTo, float rotation) {
  const FxElemDef* def = Def(effect, trail->defIndex);
  const float* rates = def->extended ? reinterpret_cast<const float*>(def->extended + 8) : nullptr;
  if (!rates) return;
  const float carry = trail->spawnCarry;
  float n = std::fmax(0.0f, distanceTo - distanceFrom) * rates[0] + std::fmax(0.0f, rotation) * rates[1] +
            static_cast<float>(t2 - t1) * rates[2] + carry;
  int32_t k = 1;
  for (; static_cast<float>(k) <= n; ++k) {
    float v = (static_cast<float>(k) - carry) / (n - carry);
    FxFrame frame;
    LerpFrame(previous, current, v, &frame);
    FX_TrySpawnTrailElem(system, effect, effectHandle, trail, &frame,
                         t1 + static_cast<int32_t>(static_cast<float>(t2 - t1) * v),
                         distanceFrom + (distanceTo - distanceFrom) * v);
  }
  // Keeps the part below one, so many short updates yield as many elements as one long update. A
  // carry below 1 also means the division above is not reached when nothing was added.
  trail->spawnCarry = n - static_cast<float>(k - 1);
}

void FX_TrySpawnTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                          const FxFrame* frame, int32_t msec, float texCoord) {
  if (FX_TrailElemThinned(system, Def(effect, trail->defIndex), frame->origin, trail->sequence)) {
    // A thinned element still uses up its number, so the next one is tested and seeded with a new
    // one. The byte wraps from 255 to 0.
    trail->sequence = static_cast<uint8_t>(trail->sequence + 1);
    return;
  }
  FX_SpawnTrailElem(system, effect, effectHandle, trail, frame, msec, texCoord);
}

void FX_SpawnTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                       const FxFrame* frame, int32_t msec, float texCoord) {
  const FxElemDef* def = Def(effect, trail->defIndex);
  // Unlike FX_SpawnElem, the seed does not depend on time, so one seed serves both the delay and
  // the life span.
  const uint32_t seed = FX_TrailElemSeed(trail->sequence, effect->randomSeed, def->randomSeedOffset);
  int32_t t = msec + def->spawnDelayMsec.base;
  if (def->spawnDelayMsec.amplitude)
    t += static_cast<int32_t>(((int64_t{def->spawnDelayMsec.amplitude} + 1) * FX_Random16(seed, FX_RAND_SPAWN_DELAY)) >> 16);
  if (!OutlivesItsLife(def) && system->msecNow >= t + FX_RandomIntRange(def->lifeSpanMsec, seed, FX_RAND_LIFE_SPAN))
    return;
  const int32_t index = system->firstFreeTrailElem;
  if (index < 0) return;
  FxTrailElem* elem = &system->trailElems[index];
  system->firstFreeTrailElem = ReadFirstWord(elem);
  AddRef(system, effect);
  std::memset(static_cast<void*>(elem), 0, sizeof(*elem));
  float left[3], up[3];
  FX_GetTrailElemFrame(effect, def, frame, seed, elem->origin, left, up);
  // Appends at the tail, so a trail runs from oldest to newest. A negative lastElem marks an empty
  // trail.
  if (trail->lastElem >= 0)
    system->trailElems[trail->lastElem].next = index;
  else
    trail->firstElem = index;
  trail->lastElem = index;
  elem->next = -1;
  elem->msecBegin = t;
  elem->texCoord = texCoord;
  elem->velocityZ = 0;
  elem->sequence = trail->sequence;
  trail->sequence = static_cast<uint8_t>(trail->sequence + 1);
  for (int32_t i = 0; i < 3; ++i) {
    elem->basis[i] = BasisByte(left[i]);
    elem->basis[3 + i] = BasisByte(up[i]);
  }
  (void)effectHandle;
}

// Spawns at once the births a finite looping definition still has after the last update. With a
// start of 0, a period of 100, a limit of 5 and a last update at 250, these are numbers 3 and 4,
// at 300 and 400. Endless definitions are left out, as they have no last birth to reach.
void FX_FlushLoopingElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle) {
  const int32_t looping = static_cast<int32_t>(effect->def->elemDefCountLooping);
  for (int32_t d = 0; d < looping; ++d) {
    const FxElemDef* def = Def(effect, d);
    const int32_t period = def->spawn[0];
    const int32_t limit = def->spawn[1];
    if (def->elemType == FX_ELEM_TYPE_TRAIL || limit == FX_DURATION_FOREVER || period <= 0) continue;
    int64_t k = (int64_t{effect->msecLastUpdate} - effect->msecBegin) / period + 1;
    int64_t t = effect->msecBegin + period * k;
    for (; k < limit; ++k, t += period) {
      float v = static_cast<float>(static_cast<double>(t - effect->msecLastUpdate) /
                                   static_cast<double>(int64_t{FX_DURATION_FOREVER} - effect->msecLastUpdate));
      FxFrame frame;
      LerpFrame(&effect->framePrev, &effect->frame, v, &frame);
      FX_SpawnElem(system, defer, effect, effectHandle, d, &frame, static_cast<int32_t>(t), static_cast<int32_t>(k));
    }
  }
}
