// Reactive sound emitters, tracer local entities and rumble.
#include "ui/client/cg_reactions.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/math.h"
#include "database/assets/sounds.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_tracers.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"
#include "ui/ui.h"
#include "ui/ui_client_frame.h"

namespace {

// Keeps static state for three separate effects of local client 0. A reaction call picks at most
// three ready emitters near the view and puts them on a pause. Tracers move between an active ring
// and a free list, and the update either frees each active one or queues a beam for it. Rumble
// requests restart a matching slot or claim one from a fixed set, after which the output pass
// reduces the slots to two motor values. The tracer pool sets itself up on first use, but no
// emitter is considered until the emitter count has been set.
constexpr int32_t kEmitterQuietMs = 3000;
constexpr float kEmitterReach = 5000.0f;
constexpr int32_t kRumbleConfigStrings = 1056;

ReactiveSoundEmitter s_emitters[CG_MAX_REACTIVE_EMITTERS];
int32_t s_emitterCount;

// An active tracer uses both links as a ring. A free tracer has a null next and uses prev to point
// at the following free one, so the state must be known before following prev.
struct TracerPool {
  CgTracer active;  // sentinel of the circular list
  CgTracer* free;
  CgTracer tracers[CG_MAX_TRACERS];
  bool ready;
};
TracerPool s_tracers;

CgRumbleInfo s_rumbleInfos[CG_RUMBLE_INFOS];
CgRumbleSlot s_rumbleSlots[CG_RUMBLE_SLOTS];
float s_motors[2];

int32_t Now(int32_t localClient) { return CG_GetClientGameTime(localClient); }
const float* ViewOrigin(int32_t localClient) { return CG_GetHudView(localClient)->origin; }

float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Other clients get null, which callers must test. The ready flag makes the first access build the
// lists, so no caller has to run the initialisation beforehand.
TracerPool* Pool(int32_t localClient) {
  if (localClient != 0) return nullptr;
  if (!s_tracers.ready) CG_InitLocalEntities(localClient);
  return &s_tracers;
}

// The three emitters nearest the view, nearest first; an equal distance keeps the earlier.
void PickNearestEmitters(const float* view, int32_t candidate, int32_t* picked, float* distances, int32_t* count) {
  const float d = Distance(view, s_emitters[candidate].position);
  // Insertion into a sorted list of at most three. With distances 10, 20, 30 and a new 15, the
  // slot found is 1, the 20 moves to the end, the 30 drops out and the result is 10, 15, 20.
  int32_t at = *count;
  while (at > 0 && distances[at - 1] > d) --at;
  if (at >= 3) return;
  // With a full list the shift starts at index 2, overwriting the farthest entry instead of
  // writing past the arrays.
  const int32_t last = *count < 3 ? *count : 2;
  for (int32_t i = last; i > at; --i) {
    picked[i] = picked[i - 1];
    distances[i] = distances[i - 1];
  }
  picked[at] = candidate;
  distances[at] = d;
  if (*count < 3) ++*count;
}

// The position of the name among the config strings is the index into s_rumbleInfos. Index 0 is
// never searched, so names are looked for in config strings 1057 to 1087.
const CgRumbleInfo* FindRumble(const char* name) {
  for (int32_t r = 1; r < CG_RUMBLE_INFOS; ++r) {
    if (std::strcmp(CL_GetConfigString(kRumbleConfigStrings + r), name) == 0) return &s_rumbleInfos[r];
  }
  return nullptr;
}

bool IsLocalPlayerEntityRumble(const CgRumbleSlot& slot) {
  return slot.kind == CG_RUMBLE_ENTITY && slot.source.entity == CG_GetPredictedState(0)->ps.entityNumber;
}

// An empty slot wins at once. Otherwise the slot furthest through its own duration is reused: 300
// ms into a 400 ms rumble (0.75) goes before 500 ms into a 1000 ms one (0.5). Looping slots and
// those on the player's own entity are passed over; if nothing else remains, slot 0 is replaced
// regardless.
CgRumbleSlot* ChooseRumbleSlot(int32_t localClient) {
  const int32_t now = Now(localClient);
  for (CgRumbleSlot& slot : s_rumbleSlots)
    if (!slot.info) return &slot;
  CgRumbleSlot* best = nullptr;
  float bestAge = -1.0f;
  for (CgRumbleSlot& slot : s_rumbleSlots) {
    if (slot.looping || IsLocalPlayerEntityRumble(slot)) continue;
    // A duration of zero or less becomes 1 so that the division below is defined.
    const float duration = slot.info->duration > 0 ? static_cast<float>(slot.info->duration) : 1.0f;
    const float age = static_cast<float>(now - slot.startTime) / duration;
    if (age > bestAge) {
      bestAge = age;
      best = &slot;
    }
  }
  return best ? best : &s_rumbleSlots[0];
}

float GraphValue(const CgRumbleGraph* graph, float t) {
  if (!graph || graph->pointCount == 0) return 0.0f;
  // The points array holds 16 entries, so a larger stored count must not reach the evaluation.
  const int32_t count = graph->pointCount < 16 ? graph->pointCount : 16;
  return Math_EvalPiecewiseLinear(count, graph->points, t);
}

}  // namespace

int32_t CG_StartSoundAlias(const SndAliasList*, const float*) { return -1; }

ReactiveSoundEmitter* CG_GetReactiveEmitters(int32_t* count) {
  if (count) *count = s_emitterCount;
  return s_emitters;
}

// The clamp keeps the loop in CG_PlayReactiveSounds inside s_emitters.
void CG_SetReactiveEmitterCount(int32_t count) {
  s_emitterCount = count < 0 ? 0 : (count > CG_MAX_REACTIVE_EMITTERS ? CG_MAX_REACTIVE_EMITTERS : count);
}

int32_t CG_PlayEmitterSound(int32_t, int32_t, const ReactiveSoundEmitter* emitter, const SndAliasList* alias) {
  // Without an entry to pick (a missing alias) nothing plays.
  if (!alias || alias->count <= 0 || !alias->head) return -1;
  return CG_StartSoundAlias(alias, emitter->position);
}

int32_t CG_PlayReactiveSounds(int32_t localClient, const float* position, float range) {
  if (localClient != 0) return 0;
  const float* view = ViewOrigin(localClient);
  // The view test rejects the whole event before any emitter is looked at. A range of 500 is
  // dropped when the view is more than 5500 away.
  if (Distance(position, view) > range + kEmitterReach) return 0;
  const int32_t now = Now(localClient);
  int32_t picked[3];
  float distances[3];
  int32_t count = 0;
  for (int32_t i = 0; i < s_emitterCount; ++i) {
    const ReactiveSoundEmitter& e = s_emitters[i];
    // An emitter triggered at time 10000 is skipped until 13000 and is eligible again at exactly
    // 13000.
    if (now < e.quietUntil) continue;
    // The two spheres must touch: with range 300 and radius 100, an emitter up to 400 away reacts.
    // Closeness to the view then decides which of them are kept.
    if (Distance(position, e.position) > range + e.radius) continue;
    PickNearestEmitters(view, i, picked, distances, &count);
  }
  for (int32_t k = 0; k < count; ++k) {
    ReactiveSoundEmitter& e = s_emitters[picked[k]];
    CG_PlayEmitterSound(localClient, 1025 + picked[k], &e, e.alias);
    // The pause starts whatever the play call returned, so an emitter without an alias goes quiet
    // as well.
    e.quietUntil = now + kEmitterQuietMs;
  }
  return 0;
}

// Wipes the whole pool, so tracer pointers obtained earlier no longer denote active entities. The
// sentinel links to itself, which is the empty ring and spares insert and unlink any null checks.
void CG_InitLocalEntities(int32_t localClient) {
  if (localClient != 0) return;
  TracerPool& p = s_tracers;
  std::memset(static_cast<void*>(&p), 0, sizeof(p));
  p.active.next = p.active.prev = &p.active;
  for (int32_t i = 0; i < CG_MAX_TRACERS; ++i) p.tracers[i].prev = i + 1 < CG_MAX_TRACERS ? &p.tracers[i + 1] : nullptr;
  p.free = &p.tracers[0];
  p.ready = true;
}

CgTracer* CG_AllocLocalEntity(int32_t localClient) {
  TracerPool* p = Pool(localClient);
  if (!p || !p->free) return nullptr;
  CgTracer* t = p->free;
  p->free = t->prev;
  // Clearing comes after the free link has been read from prev, since it erases that link. The new
  // tracer then goes in right behind the sentinel, so the newest comes first in a walk.
  std::memset(static_cast<void*>(t), 0, sizeof(*t));
  t->next = p->active.next;
  t->prev = &p->active;
  p->active.next->prev = t;
  p->active.next = t;
  return t;
}

// Needs a tracer from this pool. The active links are undone before prev is reused for the free
// list, and the last one freed is the next one handed out.
void CG_FreeLocalEntity(int32_t localClient, CgTracer* tracer) {
  TracerPool* p = Pool(localClient);
  if (!p || !tracer) return;
  if (!tracer->next) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "CG_FreeLocalEntity: not active");
    return;
  }
  tracer->prev->next = tracer->next;
  tracer->next->prev = tracer->prev;
  // A cleared next link marks the entity as free, so a second free is refused.
  tracer->next = nullptr;
  tracer->prev = p->free;
  p->free = tracer;
}

int32_t CG_CountActiveTracers(int32_t localClient) {
  TracerPool* p = Pool(localClient);
  if (!p) return 0;
  int32_t n = 0;
  // The count limit ends the walk even if the ring were damaged and never led back to the
  // sentinel.
  for (CgTracer* t = p->active.next; t != &p->active && n <= CG_MAX_TRACERS; t = t->next) ++n;
  return n;
}

void CG_UpdateTracers(int32_t localClient) {
  TracerPool* p = Pool(localClient);
  if (!p) return;
  const int32_t now = Now(localClient);
  // The tracer width setting of the client; not registered here.
  const uint32_t modeFlags = 0;
  for (CgTracer* t = p->active.next; t != &p->active;) {
    // Freeing a tracer clears its next link, so the successor has to be saved first.
    CgTracer* next = t->next;
    // A start time later than now also removes the tracer, for example after the client clock has
    // gone back.
    if (now >= t->endTime || t->trajectory.startTime > now) {
      CG_FreeLocalEntity(localClient, t);
      t = next;
      continue;
    }
    float head[3];
    BG_EvaluateTrajectory(&t->trajectory, now, head);
    float d[3] = {t->trajectory.delta[0], t->trajectory.delta[1], t->trajectory.delta[2]};
    Math_Vec3Normalize(d);
    // Projects the movement since the base onto the unit direction, giving the distance flown
    // along the path.
    const float travelled = (head[0] - t->trajectory.base[0]) * d[0] + (head[1] - t->trajectory.base[1]) * d[1] +
                            (head[2] - t->trajectory.base[2]) * d[2];
    // The beam covers what is left of the path, capped at maxLength. With length 1000 and
    // maxLength 200, it is 200 long after 500 units and 100 long after 900.
    float l = t->length - travelled;
    if (l > t->maxLength) l = t->maxLength;
    const float end[3] = {head[0] + d[0] * l, head[1] + d[1] * l, head[2] + d[2] * l};
    // A tracer spawned without a definition has nothing to draw its beam with.
    if (t->definition) CG_QueueTracerShot(head, end, static_cast<const TracerDef*>(t->definition), modeFlags);
    t = next;
  }
}

// The tracers are the only local entities the client code of this program keeps.
void CG_UpdateLocalEntities(int32_t localClient) { CG_UpdateTracers(localClient); }

CgRumbleInfo* CG_GetRumbleInfos(int32_t localClient) { return localClient == 0 ? s_rumbleInfos : nullptr; }
CgRumbleSlot* CG_GetRumbleSlots(int32_t localClient) { return localClient == 0 ? s_rumbleSlots : nullptr; }
const float* CG_GetRumbleMotorValues(int32_t localClient) { return localClient == 0 ? s_motors : nullptr; }

void CG_PlayRumbleAtPosition(int32_t localClient, const char* name, const float* position) {
  CG_PlayRumble(localClient, name, false, CG_RUMBLE_POSITION, 0, position, 1.0f, false);
}

// A request with the same info, loop flag, kind and source refreshes its slot instead of taking a
// second one. With updateOnly, just the scale of such a slot changes and nothing new is started.
void CG_PlayRumble(int32_t localClient, const char* name, bool looping, int32_t kind, int32_t entity,
                   const float* position, float scale, bool updateOnly) {
  if (localClient != 0 || !name) return;
  const CgRumbleInfo* info = FindRumble(name);
  if (!info) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Could not play rumble asset '%s' because it was not registered and loaded.",
                   name);
    return;
  }
  if (!info->registered) {
    Com_RaiseError(ERR_DROP,
                   ERR_LITERAL "Could not play rumble '%s' because it was not registered and loaded.  Make sure to "
                               "\"precacheRumble\" before playing from script.",
                   name);
    return;
  }
  // Written so that a scale that is no number counts as outside too.
  if (!(scale >= 0.0f && scale <= 1.0f)) scale = 1.0f;
  // Truncates to a byte: a scale of 0.5 becomes 127 and is read back as about 0.498.
  const uint8_t packedScale = static_cast<uint8_t>(scale * 255.0f);
  const uint8_t loop = looping ? 1 : 0;
  for (CgRumbleSlot& slot : s_rumbleSlots) {
    if (slot.info != info || slot.looping != loop || slot.kind != kind) continue;
    // Positions are compared byte by byte, so only an identical position counts as the same
    // source.
    const bool same = kind == CG_RUMBLE_ENTITY
                          ? slot.source.entity == entity
                          : (position && std::memcmp(slot.source.position, position, sizeof(slot.source.position)) == 0);
    if (!same) continue;
    slot.scale = packedScale;
    if (updateOnly) return;
    slot.startTime = Now(localClient);
    CG_UpdateRumbleOutput(localClient, s_rumbleSlots, ViewOrigin(localClient));
    return;
  }
  if (updateOnly) return;
  // A rumble that is not broadcast starts here only on a player or agent entity whose pose record
  // has its lowest flag set; position requests end here.
  if (!info->broadcast) {
    if (kind == CG_RUMBLE_POSITION) return;
    const EntityPose* pose = CG_GetEntityPose(localClient, entity);
    if (entity < 0 || entity >= CG_MAX_ENTITIES || !(pose->recordFlags & 1) ||
        (pose->state.kind != CG_ET_PLAYER && pose->state.kind != CG_ET_AGENT))
      return;
  }
  CgRumbleSlot* slot = ChooseRumbleSlot(localClient);
  *slot = CgRumbleSlot{};
  if (kind == CG_RUMBLE_ENTITY) slot->source.entity = entity;
  else if (position) std::memcpy(slot->source.position, position, sizeof(slot->source.position));
  slot->kind = kind;
  slot->info = info;
  slot->startTime = Now(localClient);
  slot->looping = loop;
  slot->scale = packedScale;
  CG_UpdateRumbleOutput(localClient, s_rumbleSlots, ViewOrigin(localClient));
}

// Each motor takes the strongest slot rather than the sum, so overlapping rumbles do not add up.
int32_t CG_UpdateRumbleOutput(int32_t localClient, const CgRumbleSlot* slots, const float* viewPosition) {
  float low = 0.0f;
  float high = 0.0f;
  const int32_t now = Now(localClient);
  for (int32_t i = 0; i < CG_RUMBLE_SLOTS; ++i) {
    const CgRumbleSlot& slot = slots[i];
    const CgRumbleInfo* info = slot.info;
    if (!info) continue;
    // Maps elapsed time to graph time: 250 ms of 1000 gives 0.25. The clamp holds it at 1 after
    // the duration has passed.
    float t = info->duration > 0 ? static_cast<float>(now - slot.startTime) / static_cast<float>(info->duration) : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float factor = 1.0f;
    if (!info->broadcast) {
      float d = 0.0f;
      // The player's own entity rumble keeps distance 0 and therefore full strength. Broadcast
      // infos skip the distance step altogether.
      if (slot.kind == CG_RUMBLE_POSITION) d = Distance(slot.source.position, viewPosition);
      else if (!IsLocalPlayerEntityRumble(slot)) d = Distance(CG_GetEntityPose(localClient, slot.source.entity)->origin, viewPosition);
      if (d > info->range) {
        factor = 0.0f;
      } else if (info->fadeWithDistance && info->range > 0.0f) {
        // Linear fade: at 250 of a range of 1000 the factor is 0.75.
        const float f = d / info->range;
        factor = 1.0f - (f > 1.0f ? 1.0f : f);
      }
    }
    const float s = static_cast<float>(slot.scale) / 255.0f * factor;
    const float l = s * GraphValue(info->lowGraph, t);
    const float h = s * GraphValue(info->highGraph, t);
    if (l > low) low = l;
    if (h > high) high = h;
  }
  if (localClient == 0) {
    s_motors[0] = low;
    s_motors[1] = high;
  }
  return CL_GetActiveController();
}
