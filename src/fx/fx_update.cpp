// Effect and element updates. Each runs on one worker at a time under the system's write lock.
#include "fx/fx_update.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_clouds.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "fx/fx_sort.h"
#include "fx/fx_vector_field.h"
#include "renderer/backend/r_services.h"

namespace {

// Moves effects and their elements from the time of their last update to the system's clock. A
// pass goes through a list of handles; a looping effect first spawns, then the three element lists
// are walked and the trails aged, and dead elements are freed. In deferred mode the element walk
// is merely recorded: FX_UpdateDeferredElems runs it later, and FX_FinishEffectList then stamps
// the time, sorts new elements and moves the frame history on. That order must hold, because
// deferred elements take their start time from the effect's msecLastUpdate.
constexpr int32_t kSparkHistorySlots = 32;
// The least age between two samples of a spark cloud; the 31 gaps between 32 samples thus cover at
// least about 517 ms.
constexpr float kSparkSampleMsec = 16.666f;
constexpr int32_t kTrailDelayWarning = 54;
// Equals the length of FxEffect::vectorFields, which the search fills.
constexpr int32_t kNearFieldLimit = 8;

// One switch for every local client's system: set while a deferred list is walked.
int32_t s_deferringElems;

// The top two bits of the byte are flags and must be masked off before indexing.
const FxElemDef* DefOf(const FxEffect* effect, const FxElem* elem) {
  return &effect->def->elemDefs[elem->defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK];
}

uint32_t Refs(FxSystem* system, const FxEffect* effect) { return FX_GetStatus(system, effect) & FX_STATUS_REF_MASK; }

// origin and carry stay pointers to the caller's data, so that a move can write straight into it.
// The lifespan is raised to at least 1 for the division, while deathTime keeps the raw value: with
// a lifespan of 0 it equals the start time.
void FillUpdate(FxElemUpdate* u, FxEffect* effect, uint32_t effectHandle, const FxElemDef* def, uint32_t seed,
                uint32_t sequence, int32_t lifespan, int32_t msecBegin, float* origin, float* carry) {
  std::memset(static_cast<void*>(u), 0, sizeof(*u));
  u->effectHandle = effectHandle;
  u->effect = effect;
  u->def = def;
  u->restTime = 255;
  u->seed = seed;
  u->sequence = sequence;
  u->lifespan = static_cast<float>(lifespan > 0 ? lifespan : 1);
  u->invLifespan = 1.0f / u->lifespan;
  u->msecBegin = msecBegin;
  u->deathTime = msecBegin + lifespan;
  u->origin = origin;
  u->velocityCarry = carry;
}

// The effect owning the trail element list of a trail definition.
const FxElemDef* TrailDef(const FxEffect* effect, const FxTrail* trail) { return &effect->def->elemDefs[trail->defIndex]; }

}  // namespace

// A quaternion and its negative are the same rotation, so the shorter way round is taken: a dot of
// -1 gives 2 pi, whose other way is 0. Rounding may push the dot just past 1, where acos returns
// NaN, hence the clamp.
float FX_FrameRotationAngle(const FxEffect* effect) {
  float x = Math_Vec4Dot(effect->framePrev.quat, effect->frame.quat);
  x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  const float a = 2.0f * std::acos(x);
  const float other = 2.0f * MATH_PI - a;
  return a < other ? a : other;
}

void FX_SpawnLoopingAndTrailElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle,
                                  int32_t firstDef, int32_t defCount, const FxFrame* previous, const FxFrame* current,
                                  int32_t msecBegin, int32_t msecFrom, int32_t msecTo, float distanceFrom,
                                  float distanceTo, float rotation) {
  for (int32_t d = firstDef; d < firstDef + defCount; ++d)
    FX_SpawnLoopingElems(system, defer, effect, effectHandle, d, previous, current, msecBegin, msecFrom, msecTo);
  // The chain ends on -1 or FX_HANDLE_NONE; as unsigned values both lie far above the limit, so
  // one comparison covers them.
  for (uint32_t t = effect->trailList; t < static_cast<uint32_t>(FX_TRAIL_LIMIT);
       t = static_cast<uint32_t>(system->trails[t].nextTrail)) {
    FxTrail* trail = &system->trails[t];
    if (trail->defIndex < firstDef || trail->defIndex >= firstDef + defCount) continue;
    FX_SpawnTrailElemsAlongPath(system, effect, effectHandle, trail, previous, current, msecFrom, msecTo,
                                distanceFrom, distanceTo, rotation);
  }
}

void FX_UpdateEffect(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle) {
  // Once the stamp has reached the clock, a further call does nothing, so the distance and the
  // update count are not advanced twice.
  if (!Refs(system, effect) || effect->msecLastUpdate >= system->msecNow) return;
  const float d0 = effect->distanceTravelled;
  const float d1 = d0 + Math_Vec3Distance(effect->frame.origin, effect->framePrev.origin);
  const float angle = effect->trailList != FX_HANDLE_NONE ? FX_FrameRotationAngle(effect) : 0.0f;
  const uint32_t ends[3] = {FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE};
  // The heads are read before the looping spawns, so elements those push in front of a head lie
  // outside the range walked here.
  const uint32_t firsts[3] = {effect->elemLists[0], effect->elemLists[1], effect->elemLists[2]};
  FX_UpdateEffectElems(system, defer, effect, effectHandle, effect->msecLastUpdate, system->msecNow, d0, d1, angle,
                       firsts, ends, nullptr, nullptr);
  const uint32_t flags = effect->def->flags;
  if (flags & FX_DEF_LIGHTING_EACH_UPDATE)
    FX_SampleLighting(system, effect->frame.origin, flags & FX_DEF_DYNAMIC_LIGHTS, effect->lighting);
  if (flags & FX_DEF_VECTOR_FIELDS)
    effect->vectorFieldCount = static_cast<uint32_t>(FX_FindVectorFieldsNear(
        effect->frame.origin, effect->def->vectorFieldRadius, effect->vectorFields, kNearFieldLimit));
  effect->updateCount = static_cast<uint16_t>(effect->updateCount + 1);
  effect->distanceTravelled = d1;
  // After a deferred update the elements have not moved yet, so sorting and the frame history are
  // left to FX_FinishEffectList.
  if (!defer) {
    FX_SortNewElems(system, effect);
    effect->framePrev = effect->frame;
  }
}

// first and end bound the walk of the three element lists, end being excluded. The trail arrays
// run parallel to the effect's trail list; a null array stands for -1, which means from the first
// element or to the last. The times and distances describe the same interval, so they must be
// split together if a caller updates in parts.
void FX_UpdateEffectElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t msecFrom,
                          int32_t msecTo, float distanceFrom, float distanceTo, float rotation, const uint32_t* first,
                          const uint32_t* end, const int32_t* trailFirst, const int32_t* trailEnd) {
  if (FX_GetStatus(system, effect) & FX_STATUS_LOOPING) {
    FX_SpawnLoopingAndTrailElems(system, defer, effect, effectHandle, 0,
                                 static_cast<int32_t>(effect->def->elemDefCountLooping), &effect->framePrev,
                                 &effect->frame, effect->msecBegin, msecFrom, msecTo, distanceFrom, distanceTo,
                                 rotation);
    // Checked after spawning, so the interval that passes the end of the loop life still gets its
    // spawn call. With a life of 1000 and a start at 200, looping stops at the first msecTo above
    // 1200.
    if (effect->def->msecLoopingLife < msecTo - effect->msecBegin) FX_StopLooping(system, effect);
  }
  for (int32_t list = 0; list < 3; ++list) {
    if (defer) {
      for (uint32_t e = first[list]; e != end[list] && e < static_cast<uint32_t>(FX_ELEM_LIMIT); e = system->next[e])
        FX_AddDeferredElem(system, effectHandle, e);
    } else {
      FX_UpdateElemList(system, effect, effectHandle, msecFrom, msecTo, first[list], end[list], list);
    }
  }
  int32_t index = 0;
  for (uint32_t t = effect->trailList; t < static_cast<uint32_t>(FX_TRAIL_LIMIT);
       t = static_cast<uint32_t>(system->trails[t].nextTrail), ++index) {
    FxTrail* trail = &system->trails[t];
    FX_UpdateTrailElems(system, effect, effectHandle, trail, msecFrom, msecTo, distanceTo,
                        trailFirst ? trailFirst[index] : -1, trailEnd ? trailEnd[index] : -1, &effect->frame);
  }
  // Left unchanged when deferring, since FX_UpdateDeferredElems still reads it as the start of the
  // interval.
  if (!defer) effect->msecLastUpdate = msecTo;
}

void FX_UpdateElemList(FxSystem* system, FxEffect* effect, uint32_t effectHandle, int32_t msecFrom, int32_t msecTo,
                       uint32_t first, uint32_t end, int32_t list) {
  // Elements spawned during the walk are pushed in front of the head; they are walked after
  // it, down to the first element already seen.
  uint8_t seen[FX_ELEM_LIMIT / 8] = {};
  auto walk = [&](uint32_t from, uint32_t stop) {
    for (uint32_t e = from; e != stop && e < static_cast<uint32_t>(FX_ELEM_LIMIT);) {
      // One bit per element: number 21 is bit 5 of byte 2. The check keeps an element from being
      // moved twice in one call, and ends a walk whose stop element was freed and is no longer
      // met.
      if (seen[e >> 3] & (1u << (e & 7))) break;
      seen[e >> 3] = static_cast<uint8_t>(seen[e >> 3] | (1u << (e & 7)));
      // Read before the update, since the element may be freed before the walk moves on.
      const uint32_t next = system->next[e];
      if (!FX_UpdateElem(system, effect, effectHandle, &system->elems[e], e, msecFrom, msecTo))
        FX_FreeElem(system, e, effect, effectHandle, list);
      e = next;
    }
  };
  uint32_t head = effect->elemLists[list];
  walk(first, end);
  // The head also changes when the old head was freed. If its successor was already walked, the
  // seen bit ends that extra walk at once.
  while (effect->elemLists[list] != head) {
    const uint32_t newHead = effect->elemLists[list];
    walk(newHead, head);
    head = newHead;
  }
}

// Returns false when the element has died. The caller then frees it, since it is the one that
// knows the list; the death effect is spawned here. An element whose start is still ahead is left
// untouched and reported alive.
bool FX_UpdateElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem, uint32_t elemHandle,
                   int32_t msecFrom, int32_t msecTo) {
  if (msecTo < elem->msecBegin) return true;
  const FxElemDef* def = DefOf(effect, elem);
  const uint32_t seed = FX_ElemSeed(elem->sequence, effect->randomSeed, def->randomSeedOffset, elem->msecBegin);
  const bool emitsAlongPath = def->effectEmitted && !(def->flags & FX_ELEM_EMIT_AS_CHILD);
  const int32_t lifespan = FX_RandomIntRange(def->lifeSpanMsec, seed, FX_RAND_LIFE_SPAN);
  FxElemUpdate u;
  FillUpdate(&u, effect, effectHandle, def, seed, elem->sequence, lifespan, elem->msecBegin, elem->origin,
             elem->velocityCarry);
  u.restTime = elem->restTime;
  u.emitsAlongPath = emitsAlongPath;
  const int32_t death = u.deathTime;
  // An element born inside the interval moves for its own part of it: from 100 to 116 with a start
  // at 110 it moves 6 ms.
  const int32_t from = msecFrom > elem->msecBegin ? msecFrom : elem->msecBegin;
  u.msecFrom = from;
  bool alive = true;
  // An element that emits along its path is moved exactly up to its death, so that the last
  // stretch is emitted too; others die where they stand. With a death at 1000 and a step from 990
  // to 1016, an emitter still moves 10 ms.
  if (msecTo >= death) {
    if (emitsAlongPath)
      msecTo = death;
    else
      alive = false;
  }
  if (alive && from == msecTo) alive = from < death;
  else if (alive) {
    u.msecTo = msecTo;
    u.ageTo = static_cast<float>(msecTo - elem->msecBegin);
    // The old position is needed twice: as the start of the emitted path, and to tell whether the
    // element stood still.
    float before[3];
    Math_Vec3Copy(elem->origin, before);
    alive = FX_MoveElem(system, &u);
    // A physics model keeps its body where the origin was: it has no path to emit along.
    const bool bodied = def->elemType == FX_ELEM_TYPE_MODEL && (def->flags & FX_ELEM_USE_MODEL_PHYSICS);
    if (alive && !bodied) FX_UpdateElemEmission(system, elem, elemHandle, &u, before, &alive);
    // The last stretch up to the death time was emitted (or there was none to emit, the element
    // standing still): it dies now, or it would be walked again from past its death.
    if (emitsAlongPath && msecTo == death) alive = false;
    if (alive) {
      const float age = u.ageTo;
      if (def->elemType == 7) {
        const uint16_t h = system->extra[elemHandle];
        if (h < FX_SPARK_HISTORY_LIMIT) {
          FxSparkHistory* history = &system->sparkHistories[h];
          // count is a running total, not a fill level, and first trails it by at most 32. The
          // 33rd sample makes count 33 and first 1, and lands in slot 32 % 32 = 0, over the oldest
          // one.
          if (history->count == 0 || age - history->lastSampleAge >= kSparkSampleMsec) {
            history->lastSampleAge = age;
            history->count += 1;
            if (history->count - history->first > kSparkHistorySlots) history->first += 1;
            FX_RecordSparkSample(system, &u, effect, elemHandle,
                                 &history->samples[(history->count - 1) % FX_SPARK_HISTORY_SAMPLES]);
          }
        }
      } else if (def->elemType == FX_ELEM_TYPE_SPARK_FOUNTAIN) {
        FX_UpdateSparkFountain(system, &u, elem, elemHandle);
      } else if (def->elemType == FX_ELEM_TYPE_NAMED) {
        FX_UpdateVectorFieldElem(elemHandle, effect, def, &u);
      }
      // An element on the ground that did not move at all is put to rest. Its age is stored in
      // 255ths of its life and capped at 254, as 255 means moving: age 500 of 1000 gives
      // ceil(127.5 - 0.25) = 128.
      if ((def->flags & FX_ELEM_USE_COLLISION) && u.onGround && u.restTime == 255 &&
          std::memcmp(before, elem->origin, sizeof(before)) == 0) {
        const float rest = std::ceil(age * 255.0f / u.lifespan - 0.25f);
        u.restTime = static_cast<uint8_t>(rest < 0.0f ? 0.0f : (rest > 254.0f ? 254.0f : rest));
      }
    }
    elem->restTime = u.restTime;
  }
  // Must come before the caller frees the element, because u.origin still points into it.
  if (!alive) FX_SpawnDeathEffect(system, &u);
  return alive;
}

// A trail element keeps just the vertical part of its velocity, as a 16-bit count of thousandths:
// 1500 becomes 1.5 for the move. The horizontal parts start at 0 in every step and are not saved.
// At its death time it is reported dead without a last move or a death effect.
bool FX_UpdateTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                        FxTrailElem* elem, int32_t msecFrom, int32_t msecTo) {
  if (msecTo < elem->msecBegin) return true;
  const FxElemDef* def = TrailDef(effect, trail);
  const uint32_t seed = FX_TrailElemSeed(elem->sequence, effect->randomSeed, def->randomSeedOffset);
  const int32_t lifespan = FX_RandomIntRange(def->lifeSpanMsec, seed, FX_RAND_LIFE_SPAN);
  float carry[3] = {0.0f, 0.0f, static_cast<float>(elem->velocityZ) / 1000.0f};
  FxElemUpdate u;
  FillUpdate(&u, effect, effectHandle, def, seed, elem->sequence, lifespan, elem->msecBegin, elem->origin, carry);
  if (msecTo >= u.deathTime) return false;
  const int32_t from = msecFrom > elem->msecBegin ? msecFrom : elem->msecBegin;
  if (from == msecTo) return from < u.deathTime;
  u.msecFrom = from;
  u.msecTo = msecTo;
  u.ageTo = static_cast<float>(msecTo - elem->msecBegin);
  const bool alive = FX_MoveElem(system, &u);
  const float z = carry[2] * 1000.0f;
  // Converting a float outside the 16-bit range would be undefined, so the value is clamped first.
  elem->velocityZ = static_cast<int16_t>(z < -32768.0f ? -32768.0f : (z > 32767.0f ? 32767.0f : z));
  return alive;
}

// Ages the elements from first up to, not including, end; a negative first means the trail's start
// and a negative end its finish. Dead elements are freed from the front, and when the walk reaches
// the last element of a looping effect's trail, that element is brought up to the current frame.
void FX_UpdateTrailElems(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail, int32_t msecFrom,
                         int32_t msecTo, float texCoord, int32_t first, int32_t end, const FxFrame* frame) {
  const bool fromStart = first < 0 || first == trail->firstElem;
  int32_t e = first >= 0 ? first : trail->firstElem;
  bool allDead = true;
  int32_t deadBefore = -1;
  int32_t last = -1;
  while (e >= 0 && e < FX_TRAIL_ELEM_LIMIT && e != end) {
    FxTrailElem* elem = &system->trailElems[e];
    const int32_t next = elem->next;
    const bool alive = FX_UpdateTrailElem(system, effect, effectHandle, trail, elem, msecFrom, msecTo);
    if (allDead) {
      if (alive) {
        allDead = false;
      } else {
        // Only the trail's first element can be let go: a dead element frees the one before.
        if (deadBefore >= 0 && fromStart) FX_FreeTrailElem(system, deadBefore, effect, trail);
        // The newest of the dead elements at the front is kept: FX_DrawTrail blends from it to the
        // first live one to place the trail's end.
        deadBefore = e;
      }
    }
    last = e;
    e = next;
  }
  // A walk over part of the trail stops here, as the steps below concern its last element.
  if (last < 0 || last != trail->lastElem) return;
  if (allDead) {
    // With all elements dead, the last one goes too, provided that those before it are already
    // gone.
    if (fromStart && trail->firstElem == last) FX_FreeTrailElem(system, last, effect, trail);
    return;
  }
  if (!(FX_GetStatus(system, effect) & FX_STATUS_LOOPING)) return;
  FxTrailElem* head = &system->trailElems[last];
  const FxElemDef* def = TrailDef(effect, trail);
  // While the effect loops, the newest element is pulled along: it takes the distance reached, a
  // new basis and, without a spawn delay, the current time, so it does not age.
  head->texCoord = texCoord;
  if (def->spawnDelayMsec.base != 0)
    R_ReportLimitWarning(kTrailDelayWarning, "Trail with delay specified - not fully supported\n");
  else
    head->msecBegin = msecTo;
  const uint32_t seed = FX_TrailElemSeed(head->sequence, effect->randomSeed, def->randomSeedOffset);
  float left[3], up[3];
  FX_GetTrailElemFrame(effect, def, frame, seed, head->origin, left, up);
  for (int32_t i = 0; i < 3; ++i) {
    // Stored as signed bytes that FX_DrawTrail divides by 127 again. The fraction is cut off: 0.5
    // becomes 63 and reads back as about 0.496.
    head->basis[i] = static_cast<int8_t>(std::fmax(-128.0f, std::fmin(127.0f, left[i] * 127.0f)));
    head->basis[3 + i] = static_cast<int8_t>(std::fmax(-128.0f, std::fmin(127.0f, up[i] * 127.0f)));
  }
}

// The list ends at the first FX_HANDLE_NONE. Handles stay in place, including those skipped, so
// that FX_FinishEffectList can go through the same list afterwards; the return value is start,
// unchanged.
int32_t FX_UpdateEffectList(FxSystem* system, int32_t defer, uint32_t* list, int32_t start, bool skipBolted) {
  for (int32_t i = start; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
    FxEffect* effect = FX_EffectFromHandle(system, list[i]);
    if (!effect || (skipBolted && effect->bolt != FX_HANDLE16_NONE)) continue;
    FX_UpdateEffect(system, defer, effect, list[i]);
  }
  return start;
}

// Closes the update of the listed effects and compacts the list in place. With keepBolted, bolted
// effects move to the front unfinished, for a later call. From A, bolted B and C the list becomes
// B followed by FX_HANDLE_NONE, and 1 is returned. kept never passes i, so no unread handle is
// overwritten.
int32_t FX_FinishEffectList(FxSystem* system, uint32_t* list, int32_t start, bool keepBolted) {
  int32_t kept = start;
  for (int32_t i = start; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
    const uint32_t handle = list[i];
    list[i] = FX_HANDLE_NONE;
    FxEffect* effect = FX_EffectFromHandle(system, handle);
    if (!effect) continue;
    if (keepBolted && effect->bolt != FX_HANDLE16_NONE) {
      list[kept++] = handle;
      continue;
    }
    effect->msecLastUpdate = system->msecNow;
    FX_SortNewElems(system, effect);
    // A frame set by the parent keeps its framePrev here.
    if (!(effect->effectFlags & FX_EFFECT_FRAME_SET_BY_PARENT)) effect->framePrev = effect->frame;
  }
  if (kept < FX_EFFECT_LIMIT) list[kept] = FX_HANDLE_NONE;
  return kept;
}

void FX_UpdateEffectsPass(const void* cmd) {
  const FxUpdateCmd* update = static_cast<const FxUpdateCmd*>(cmd);
  FxSystem* system = update->header.system;
  if (!system || !update->effects) return;
  FX_UpdateEffectList(system, update->defer, update->effects, 0, false);
  // Must run before the finishing step, which sets msecLastUpdate to the clock and would leave the
  // deferred elements no time to move.
  if (system->deferredElemCount > 0) FX_UpdateDeferredElems(system);
  FX_FinishEffectList(system, update->effects, 0, update->keepBolted != 0);
}

void FX_AddDeferredElem(FxSystem* system, uint32_t effectHandle, uint32_t elem) {
  // Entries beyond the limit are dropped, which keeps the write inside the array.
  if (system->deferredElemCount >= FX_ELEM_LIMIT) return;
  FxDeferredElem* entry = &system->deferredElems[system->deferredElemCount++];
  entry->effect = effectHandle;
  entry->elem = elem;
}

void FX_AddDeferredElemIfEnabled(FxSystem* system, int32_t defer, uint32_t effectHandle, uint32_t elem) {
  // Adds during the deferred walk alone; outside it the call has no effect, even with defer set.
  if (s_deferringElems == 1 && defer) FX_AddDeferredElem(system, effectHandle, elem);
}

void FX_SetDeferringElems(int32_t value) { s_deferringElems = value; }

void FX_UpdateDeferredElems(FxSystem* system) {
  s_deferringElems = 1;
  // The count is read again on each turn, so elements added during the walk are reached in the
  // same pass. The entry is a copy.
  for (int32_t i = 0; i < system->deferredElemCount; ++i) {
    const FxDeferredElem entry = system->deferredElems[i];
    FxEffect* effect = FX_EffectFromHandle(system, entry.effect);
    // The effect or the element may have gone since it was recorded, for instance through the
    // update of an earlier entry.
    if (!effect || !FX_IsElemActive(system, static_cast<int32_t>(entry.elem))) continue;
    FxElem* elem = &system->elems[entry.elem];
    if (!FX_UpdateElem(system, effect, entry.effect, elem, entry.elem, effect->msecLastUpdate, system->msecNow))
      FX_FreeElem(system, entry.elem, effect, entry.effect, FX_ElemKindList(DefOf(effect, elem)->elemType));
  }
  s_deferringElems = 0;
  system->deferredElemCount = 0;
}

// The spot light effect is updated at once, not deferred, and before the element's freeable bit is
// looked at, so a bit set during that update is acted on in the same call.
void FX_UpdateSpotLightEffect(FxSystem* system) {
  if (system->spotLightEffectCount > 0 && system->spotLightEffect != FX_HANDLE_NONE) {
    if (FxEffect* effect = FX_EffectFromHandle(system, system->spotLightEffect))
      FX_UpdateEffect(system, 0, effect, system->spotLightEffect);
  }
  if (system->spotLightElemCount > 0 && system->spotLightElem < static_cast<uint32_t>(FX_ELEM_LIMIT) &&
      (system->elems[system->spotLightElem].defIndexAndFlags & FX_ELEM_SPOT_LIGHT_FREEABLE))
    FX_FreeSpotLightElem(system, system->spotLightElem, FX_EffectFromHandle(system, system->spotLightEffect));
}
