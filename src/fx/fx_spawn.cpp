// Spawn requests: the lock-free free and pending stacks, the entry points that queue effects
// from any thread, and the creation of effects from requests by the holder of the write lock.
#include <atomic>
#include <cstring>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "renderer/backend/r_services.h"
#include "ui/cg_entity_pose.h"

namespace {

// Carries an effect from a request to a live entry in the ring. The queueing calls pop a record
// from the free stack, fill it, take a reference on the parent and push it on the pending stack.
// FX_ProcessSpawnRequests drains that stack, has FX_CreateEffect build each effect, settles
// references and owners, and returns the record to the free stack. The two stacks are atomic, but
// the free lists for bolts, trails, fountains and chunks are plain, so creation must not run on
// two threads at once.
constexpr int32_t kStackIndexMask = 0xffff;
constexpr int32_t kStackEmpty = 0xffff;
constexpr uint32_t kRunModeMask = 0x1c0;
constexpr uint32_t kRunModeRelativeToEffect = 0x80;
constexpr uint32_t kTimeSeededElem = 0x1000;
constexpr uint32_t kSeedRange = 16361;

// The stack words are declared volatile, which alone does not make them atomic; accesses here go
// through this view.
std::atomic_ref<int32_t> Ref(volatile int32_t* word) { return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)); }

int32_t HeadIndex(int32_t head) { return head & kStackIndexMask; }
// The low 16 bits hold the index and the high 16 a version that grows with each swap: head
// 0x00030005 and index 9 give 0x00040009. An index of -1 is cut to 0xffff, the empty mark.
int32_t NextHead(int32_t head, int32_t index) {
  return static_cast<int32_t>((static_cast<uint32_t>(head) & 0xffff0000u) + 0x10000u) | (index & kStackIndexMask);
}

// Pops the stack's top record; -1 when the stack is empty. Every swap moves the head's version
// on, so a record popped and pushed back meanwhile makes a stale swap fail.
int32_t PopRequest(FxSystem* system, volatile FxStackHead* head) {
  int32_t old = Ref(head).load();
  for (;;) {
    int32_t index = HeadIndex(old);
    if (index == kStackEmpty) return -1;
    // Another thread may pop this record before the swap, making the link read here stale. The
    // version then differs, the swap fails, and old is reloaded for another try.
    int32_t next = Ref(&system->requests[index].next).load();
    if (Ref(head).compare_exchange_weak(old, NextHead(old, next))) return index;
  }
}

void PushRequest(FxSystem* system, volatile FxStackHead* head, int32_t index) {
  int32_t old = Ref(head).load();
  for (;;) {
    int32_t top = HeadIndex(old);
    // The link must be stored before the swap makes the record visible. The caller must own the
    // record alone and have finished writing it, because another thread can pop it straight after
    // the swap.
    Ref(&system->requests[index].next).store(top == kStackEmpty ? -1 : top);
    if (Ref(head).compare_exchange_weak(old, NextHead(old, index))) return;
  }
}

void SetIdentityFrame(FxFrame* frame) {
  std::memset(frame, 0, sizeof(*frame));
  frame->quat[3] = 1.0f;
}

// The request frame relative to the entity's current pose.
void BoltOffsetFromEntity(int32_t localClient, int32_t entity, const float* origin, const Axis3 axis,
                          FxFrame* out) {
  float entityOrigin[3];
  float angles[3];
  // Without a pose for the entity, the offset falls back to identity.
  if (!CG_GetEntityFrame(localClient, entity, entityOrigin, angles)) {
    SetIdentityFrame(out);
    return;
  }
  Axis3 entityAxis;
  Math_AnglesToAxis(angles, entityAxis);
  float delta[3] = {origin[0] - entityOrigin[0], origin[1] - entityOrigin[1], origin[2] - entityOrigin[2]};
  Axis3 local;
  for (int32_t i = 0; i < 3; ++i) {
    // Projects the distance onto the entity's axes. An entity at (100, 0, 0) with forward (0, 1,
    // 0) and an effect at (100, 10, 0) give an offset of (10, 0, 0). The rotation is expressed in
    // the same axes below.
    out->origin[i] = delta[0] * entityAxis[i][0] + delta[1] * entityAxis[i][1] + delta[2] * entityAxis[i][2];
    for (int32_t j = 0; j < 3; ++j)
      local[i][j] = axis[i][0] * entityAxis[j][0] + axis[i][1] * entityAxis[j][1] + axis[i][2] * entityAxis[j][2];
  }
  Math_AxisToQuat(local, out->quat);
}

int32_t ElemDefCount(const FxEffectDef* def) {
  return static_cast<int32_t>(def->elemDefCountLooping + def->elemDefCountOneShot + def->elemDefCountEmission);
}

bool HasElemKind(const FxEffectDef* def, uint8_t kind) {
  for (int32_t i = 0; i < ElemDefCount(def); ++i)
    if (def->elemDefs[i].elemType == kind) return true;
  return false;
}

// Effects whose elements never read the effect's frame after spawning need not follow it.
bool NeedsToFollowEntity(const FxEffectDef* def) {
  int32_t count = static_cast<int32_t>(def->elemDefCountLooping + def->elemDefCountOneShot);
  for (int32_t i = 0; i < count; ++i) {
    const FxElemDef& elem = def->elemDefs[i];
    // The run mode is a field of three bits, so the whole field is compared; testing bit 0x80
    // alone would also match modes that combine it with others.
    if (elem.elemType == FX_ELEM_TYPE_TRAIL || (elem.flags & kRunModeMask) == kRunModeRelativeToEffect) return true;
  }
  return false;
}

const FxEffectDef* RunVisual(const FxElemDef& elem, int32_t index) {
  if (elem.visualCount > 1) return reinterpret_cast<const FxEffectDef* const*>(elem.visuals)[index];
  return reinterpret_cast<const FxEffectDef*>(elem.visuals);
}

// Bounded so that definitions that reach each other end the walk.
bool UsesTimeSeed(const FxEffectDef* def, int32_t depth) {
  // Past the depth limit the answer is false, so a time-seeded element nested deeper than that is
  // not noticed.
  if (!def || depth > 16) return false;
  for (int32_t i = 0; i < ElemDefCount(def); ++i) {
    const FxElemDef& elem = def->elemDefs[i];
    if (elem.flags & kTimeSeededElem) return true;
    if (UsesTimeSeed(elem.effectOnImpact, depth + 1) || UsesTimeSeed(elem.effectOnDeath, depth + 1) ||
        UsesTimeSeed(elem.effectEmitted, depth + 1))
      return true;
    if (elem.elemType == FX_ELEM_TYPE_RUNNER) {
      int32_t visuals = elem.visualCount > 1 ? elem.visualCount : 1;
      for (int32_t v = 0; v < visuals; ++v)
        if (UsesTimeSeed(RunVisual(elem, v), depth + 1)) return true;
    }
  }
  return false;
}

int32_t PopFree(int32_t* head, void* records, size_t size) {
  int32_t index = *head;
  // A free record keeps the index of the next free one in its first four bytes, so the list needs
  // no storage of its own. A popped record still holds that link until it is overwritten, and a
  // negative index means the pool is empty.
  if (index >= 0) *head = *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(records) + size * index);
  return index;
}

void PushFree(int32_t* head, void* records, size_t size, int32_t index) {
  *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(records) + size * index) = *head;
  *head = index;
}

}  // namespace

// Links a trail record for each trail definition and one fountain record for the first fountain
// definition onto the effect's lists. Running out is not an error: the effect goes on with fewer
// records. The list heads must already be set to the empty handle, since each new record links to
// the current head.
void FX_AllocEffectRecords(FxSystem* system, FxEffect* effect) {
  const FxEffectDef* def = effect->def;
  bool fountainDone = false;
  bool trailsLeft = true;
  for (int32_t i = 0; i < ElemDefCount(def); ++i) {
    const FxElemDef& elem = def->elemDefs[i];
    if (elem.elemType == FX_ELEM_TYPE_TRAIL && trailsLeft) {
      int32_t index = PopFree(&system->firstFreeTrail, system->trails, sizeof(FxTrail));
      if (index < 0) {
        trailsLeft = false;
        continue;
      }
      FxTrail* trail = &system->trails[index];
      trail->defIndex = static_cast<uint8_t>(i);
      trail->firstElem = -1;
      trail->lastElem = -1;
      trail->sequence = 0;
      trail->elemCount = 0;
      trail->nextTrail = static_cast<int32_t>(effect->trailList);
      effect->trailList = static_cast<uint32_t>(index);
    } else if (elem.elemType == FX_ELEM_TYPE_SPARK_FOUNTAIN && !fountainDone) {
      fountainDone = true;
      int32_t index = PopFree(&system->firstFreeFountain, system->fountains, sizeof(FxSparkFountain));
      if (index < 0) continue;
      FxSparkFountain* fountain = &system->fountains[index];
      // Clears the leftover free link and the initialised field, which is what makes
      // FX_FindSparkFountain report the fountain as new.
      std::memset(fountain, 0, sizeof(*fountain));
      fountain->defIndex = static_cast<uint8_t>(i);
      int32_t particles = elem.extended ? reinterpret_cast<const FxSparkFountainDef*>(elem.extended)->particleCount : 0;
      if (particles < 0) particles = 0;
      // Rounds up, so a partly filled chunk still counts: if a chunk held 32 sparks, 40 particles
      // would need 2.
      int32_t wanted = (particles + FX_SPARK_CHUNK_PARTICLES - 1) / FX_SPARK_CHUNK_PARTICLES;
      if (wanted > FX_FOUNTAIN_CHUNK_MAX) wanted = FX_FOUNTAIN_CHUNK_MAX;
      int32_t got = 0;
      // Takes what the pool can give. chunkCount records the number obtained, and launching,
      // simulating and drawing go by it.
      while (got < wanted) {
        int32_t chunk = PopFree(&system->firstFreeChunk, system->chunks, sizeof(FxSparkChunk));
        if (chunk < 0) break;
        fountain->chunks[got++] = chunk;
      }
      fountain->chunkCount = static_cast<uint8_t>(got);
      fountain->particleCount = static_cast<uint16_t>(particles);
      fountain->nextFountain = static_cast<int32_t>(effect->fountainList);
      effect->fountainList = static_cast<uint32_t>(index);
    }
  }
}

namespace {

void FillRequest(FxSystem* system, FxSpawnRequest* request, const FxEffectDef* def, int32_t msec,
                 const float* origin, const Axis3 axis, int32_t entity, int32_t bone, int32_t parent) {
  request->def = def;
  Math_AxisToQuat(axis, request->quat);
  std::memcpy(request->origin, origin, sizeof(request->origin));
  request->msec = msec;
  request->entity = entity;
  request->bone = bone;
  // 255 leaves the key to be computed when FX_EffectSortKey is first asked.
  request->sortKey = 255;
  request->parent = parent;
  // The offset from the pose matters only when bolted to an entity as a whole; with a bone, or
  // with no entity, it is identity.
  if (entity != FX_ENTITY_NONE && bone == FX_BONE_NONE)
    BoltOffsetFromEntity(system->localClient, entity, origin, axis, &request->boltOffset);
  else
    SetIdentityFrame(&request->boltOffset);
}

// Pops a free request record; -1 (and the warning) when none is left or the system is frozen.
int32_t TakeRequest(FxSystem* system) {
  // A frozen system turns the request down before the stack is touched, and without the warning.
  if (system->flags & FX_SYSTEM_FROZEN) return -1;
  int32_t index = PopRequest(system, system->freeHead);
  if (index < 0)
    R_ReportLimitWarning(FX_WARNING_REQUEST_LIMIT,
                         "Maximum number of effects reach for the frame.  All other requests will be ignored.\n");
  return index;
}

// Taken while queueing, so the parent keeps a reference for as long as the request waits. If the
// child cannot be created, FX_ProcessSpawnRequests gives it back. A negative parent means the new
// effect will be a root.
void AddParentRef(FxSystem* system, int32_t parent) {
  if (parent < 0) return;
  FxEffect* effect = FX_EffectFromHandle(system, static_cast<uint32_t>(parent));
  if (!effect) return;
  std::atomic_ref<uint32_t>(effect->status).fetch_add(1);
}

}  // namespace

void FX_QueueSpawn(FxSystem* system, int32_t ownerElem, int32_t ownerEffect, int32_t ownerList, int32_t entitySlot,
                   int32_t entitySlotValue, int32_t releaseRef, const FxEffectDef* def, int32_t msec,
                   const float* origin, const Axis3 axis, int32_t entity, int32_t bone, int32_t parent,
                   int32_t decalEntity, bool decalOption80, bool decalOption100, int32_t decalParams,
                   uint16_t callerFlags) {
  int32_t index = TakeRequest(system);
  // The request is dropped silently for the caller: no parent reference is taken and the owner
  // element is left as it was.
  if (index < 0) return;
  FxSpawnRequest* request = &system->requests[index];
  FillRequest(system, request, def, msec, origin, axis, entity, bone, parent);
  request->decalEntity = decalEntity;
  request->decalParams = decalParams;
  request->flags = static_cast<uint16_t>((decalOption100 ? 0x100 : 0) | (decalOption80 ? 0x80 : 0) | callerFlags);
  request->releaseRef = releaseRef;
  request->ownerElem = ownerElem;
  request->ownerEffect = ownerEffect;
  request->ownerList = ownerList;
  request->entitySlot = entitySlot;
  request->entitySlotValue = entitySlotValue;
  AddParentRef(system, parent);
  // Pushing must come last, since the record can be processed as soon as it is on the pending
  // stack.
  PushRequest(system, system->pendingHead, index);
}

// Names the element as owner, so that processing either records the child effect in that element
// or frees the element.
void FX_QueueElemChildEffect(FxSystem* system, int32_t elem, int32_t ownerEffect, int32_t ownerList, int32_t parent,
                             const FxEffectDef* def, int32_t msec, const float* origin, const Axis3 axis) {
  FX_QueueSpawn(system, elem, ownerEffect, ownerList, -1, 0, 1, def, msec, origin, axis, FX_ENTITY_NONE, FX_BONE_NONE,
                parent, FX_DECAL_ENTITY_NONE, false, false, 0, 0);
}

void FX_QueueOneShotEffect(FxSystem* system, int32_t parent, const FxEffectDef* def, int32_t msec,
                           const float* origin, const Axis3 axis) {
  FX_QueueSpawn(system, -1, -1, -1, -1, 0, 1, def, msec, origin, axis, FX_ENTITY_NONE, FX_BONE_NONE, parent,
                FX_DECAL_ENTITY_NONE, false, false, 0, 0);
}

void FX_QueueRunEffect(FxSystem* system, const FxSpawnRequest* prepared) {
  int32_t index = TakeRequest(system);
  if (index < 0) return;
  FxSpawnRequest* request = &system->requests[index];
  // Copies only the fields laid out before releaseRef, and the rest are set here. A field that
  // FX_SpawnRunElem fills must therefore stay in front of releaseRef in the struct, or its value
  // is lost.
  std::memcpy(static_cast<void*>(request), prepared, offsetof(FxSpawnRequest, releaseRef));
  request->releaseRef = 1;
  request->ownerElem = -1;
  request->ownerEffect = -1;
  request->ownerList = -1;
  request->entitySlot = -1;
  request->entitySlotValue = -1;
  AddParentRef(system, request->parent);
  PushRequest(system, system->pendingHead, index);
}

void FX_PlayEffect(int32_t localClient, const FxEffectDef* def, int32_t msec, const float* origin,
                   const Axis3 axis) {
  FX_QueueSpawn(FX_GetSystem(localClient), -1, -1, -1, -1, 0, 1, def, msec, origin, axis, FX_ENTITY_NONE,
                FX_BONE_NONE, -1, FX_DECAL_ENTITY_NONE, false, false, 0, 0);
}

void FX_PlayBoltedEffect(int32_t localClient, const FxEffectDef* def, int32_t msec, int32_t entity, int32_t bone) {
  FxOrientation frame;
  if (!FX_GetBoneFrame(localClient, entity, bone, &frame)) return;
  // The effect is placed at the bone's current frame either way. It is bolted only when its
  // definition needs to follow, which saves a record from the limited bolt pool.
  bool follow = NeedsToFollowEntity(def);
  FX_QueueSpawn(FX_GetSystem(localClient), -1, -1, -1, -1, 0, 1, def, msec, frame.origin, frame.axis,
                follow ? entity : FX_ENTITY_NONE, follow ? (bone < 0 ? FX_BONE_NONE : bone) : FX_BONE_NONE, -1,
                FX_DECAL_ENTITY_NONE, false, false, 0, 0);
}

bool FX_GetBoneFrame(int32_t localClient, int32_t entity, int32_t bone, FxOrientation* out) {
  if (bone < 0) {
    float angles[3];
    if (!CG_GetEntityFrame(localClient, entity, out->origin, angles)) return false;
    Math_AnglesToAxis(angles, out->axis);
    return true;
  }
  return CG_GetEntityBoneFrame(localClient, entity, bone, out->origin, out->axis);
}

uint32_t FX_GetEntityStateBit(int32_t localClient, int32_t entity) {
  if (entity >= 2046) return 0;
  return (CG_GetEntityStateFlags(localClient, entity) >> 1) & 1u;
}

bool FX_EffectDefUsesTimeSeed(const FxEffectDef* def) { return UsesTimeSeed(def, 0); }

// Returns null when a limit is reached, and the checks run before any lasting change: the spot
// light first, then the bolt, then the ring. A bolt already taken is given back when the ring is
// full. From there on creation does not fail.
FxEffect* FX_CreateEffect(FxSystem* system, const FxSpawnRequest* request) {
  const FxEffectDef* def = request->def;
  bool spotLight = HasElemKind(def, FX_ELEM_TYPE_SPOT_LIGHT);
  if (spotLight && system->spotLightEffectCount >= FX_SPOT_LIGHT_LIMIT) {
    R_ReportLimitWarning(FX_WARNING_SPOT_LIGHT_LIMIT,
                         "FX_SPOT_LIGHT_LIMIT(1) exceeded - not spawning spot light effect\n");
    return nullptr;
  }
  int32_t bolt = -1;
  if (request->entity != FX_ENTITY_NONE) {
    bolt = PopFree(&system->firstFreeBolt, system->bolts, sizeof(FxBolt));
    if (bolt < 0) {
      R_ReportLimitWarning(FX_WARNING_BOLT_LIMIT, "FX_BOLT_LIMIT(255) exceeded - not spawning bolted effect\n");
      return nullptr;
    }
  }
  // Both are running counters, taken modulo the limit only when indexing, so their difference is
  // the number of ring entries in use.
  if (system->nextAlloc - system->firstActive == FX_EFFECT_LIMIT) {
    if (bolt >= 0) PushFree(&system->firstFreeBolt, system->bolts, sizeof(FxBolt), bolt);
    R_ReportLimitWarning(FX_WARNING_EFFECT_LIMIT,
                         "FX_EFFECT_LIMIT(1024) exceeded - not spawning fx. (run 'fxDumpActive' to see all active "
                         "fx).\n");
    return nullptr;
  }
  uint32_t handle = system->ring[system->nextAlloc % FX_EFFECT_LIMIT];
  system->nextAlloc = system->nextAlloc + 1;
  FxEffect* effect = &system->effects[handle];
  std::memset(static_cast<void*>(effect), 0, sizeof(*effect));
  effect->def = def;
  // The low bits count references. A looping effect starts with two, so one remains after the
  // releaseRef drop in FX_ProcessSpawnRequests; any other starts with one and needs further
  // references to outlast that drop.
  FX_SetStatus(system, effect, def->msecLoopingLife ? FX_STATUS_LOOPING | 2u : 1u);
  effect->elemLists[0] = effect->elemLists[1] = effect->elemLists[2] = FX_HANDLE_NONE;
  effect->sortMark = FX_HANDLE_NONE;
  effect->trailList = FX_HANDLE_NONE;
  effect->fountainList = FX_HANDLE_NONE;
  if (def->flags & FX_DEF_LIGHTING_AT_SPAWN)
    FX_SampleLighting(system, request->origin, false, effect->lighting);
  else
    effect->lighting[0] = effect->lighting[1] = effect->lighting[2] = 255.0f;
  effect->msecBegin = request->msec;
  effect->msecLastUpdate = request->msec;
  if (FX_EffectDefUsesTimeSeed(def)) {
    // One generator step on the start time, so effects with equal start times get equal seeds. The
    // top 15 bits are scaled to 0..16360: time 0 gives 2531011, then 19 after the shift, and 19 *
    // 16361 >> 15 is 9.
    uint32_t t = static_cast<uint32_t>(request->msec) * 214013u + 2531011u;
    effect->randomSeed = static_cast<uint16_t>(((t >> 17) * kSeedRange) >> 15);
  } else {
    effect->randomSeed = static_cast<uint16_t>(static_cast<uint32_t>(Com_Rand()) * kSeedRange / 32768u);
  }
  FX_AllocEffectRecords(system, effect);
  if (spotLight) {
    system->spotLightEffectCount += 1;
    system->spotLightEffect = handle;
  }
  effect->scale = 1.0f;
  effect->lightingHandle = -1;
  // A root is its own parent, which gives siblings and their root the same parent value when
  // FX_SortEffects compares them. A child is also counted in its parent's status, in units of
  // FX_STATUS_CHILD_ONE apart from the references.
  if (request->parent < 0) {
    FX_SetStatus(system, effect, FX_GetStatus(system, effect) | FX_STATUS_ROOT);
    effect->parent = handle;
  } else {
    effect->parent = static_cast<uint32_t>(request->parent);
    FxEffect* parent = FX_EffectFromHandle(system, effect->parent);
    if (parent) std::atomic_ref<uint32_t>(parent->status).fetch_add(FX_STATUS_CHILD_ONE);
  }
  if (bolt >= 0) {
    FxBolt* record = &system->bolts[bolt];
    uint32_t bone = request->bone < 0 ? FX_BONE_NONE : static_cast<uint32_t>(request->bone) & 0x7ffu;
    // Bits 0 to 11 hold the entity, bit 12 its state bit and bits 13 to 23 the bone; the top eight
    // bits are kept. Entity 5 with state bit 1 and bone 3 gives 5 + 4096 + 24576 = 28677.
    // FX_SpawnRunElem unpacks the same layout.
    record->packed = (record->packed & 0xff000000u) | (static_cast<uint32_t>(request->entity) & 0xfffu) |
                     (FX_GetEntityStateBit(system->localClient, request->entity) << 12) | (bone << 13);
    record->offset = request->boltOffset;
    if (bone == FX_BONE_NONE) effect->effectFlags |= FX_EFFECT_BOLTED_TO_ENTITY;
    effect->bolt = static_cast<uint16_t>(bolt);
  } else {
    effect->bolt = FX_HANDLE16_NONE;
  }
  effect->decalEntity = static_cast<uint16_t>(request->decalEntity);
  effect->sortKey = static_cast<uint8_t>(request->sortKey);
  effect->decalParams = static_cast<uint8_t>(request->decalParams);
  std::memcpy(effect->spawnFrame.quat, request->quat, sizeof(request->quat));
  std::memcpy(effect->spawnFrame.origin, request->origin, sizeof(request->origin));
  // Current and previous frames start equal, so the effect shows no movement before its first
  // update.
  effect->frame = effect->spawnFrame;
  effect->framePrev = effect->spawnFrame;
  // Added to the flags, not assigned, because the bolt step may already have set one.
  effect->effectFlags |= request->flags;
  system->lastActive = system->nextAlloc;
  // Must stay last: the initial elements are spawned from the effect's frame, seed, bolt and
  // record lists, all of which are set above.
  FX_SpawnInitialElems(system, 0, effect, handle);
  return effect;
}

// Runs until the pending stack is empty, so requests queued while an effect is being created are
// handled in the same call. Being a stack, it yields the newest request first. The return value is
// the number of handles written to list.
int32_t FX_ProcessSpawnRequests(FxSystem* system, uint32_t* list, int32_t start) {
  int32_t added = 0;
  for (;;) {
    int32_t index = PopRequest(system, system->pendingHead);
    if (index < 0) break;
    FxSpawnRequest* request = &system->requests[index];
    FxEffect* effect = FX_CreateEffect(system, request);
    if (!effect) {
      // Undoes what queueing set up: the parent's reference is dropped and the waiting owner
      // element freed, since no child will come.
      FxEffect* parent =
          request->parent >= 0 ? FX_EffectFromHandle(system, static_cast<uint32_t>(request->parent)) : nullptr;
      if (parent) FX_DelRef(system, parent);
      if (request->ownerElem >= 0)
        FX_FreeElemIfActive(system, request->ownerElem, request->ownerEffect, request->ownerList);
      PushRequest(system, system->freeHead, index);
      continue;
    }
    uint32_t handle = FX_EffectToHandle(system, effect);
    // Only effects whose start time has been reached are listed; later ones are still created. The
    // entry after the last handle is set to the empty handle while there is room.
    if (list && !(system->flags & FX_SYSTEM_FROZEN) && system->msecNow >= request->msec) {
      int32_t at = start + added;
      if (at < FX_EFFECT_LIMIT) {
        list[at] = handle;
        ++added;
        if (at < FX_EFFECT_LIMIT - 1) list[at + 1] = FX_HANDLE_NONE;
      }
    }
    uint32_t status = FX_GetStatus(system, effect);
    if (request->releaseRef) status = FX_DelRef(system, effect);
    if (request->ownerElem >= 0) {
      // If references remain, the owner element takes one of its own and records the child. If
      // none remain, the child is already over, so the owner is freed when still active.
      if (status & FX_STATUS_REF_MASK) {
        std::atomic_ref<uint32_t>(effect->status).fetch_add(1);
        FX_SetElemChildEffect(system, request->ownerElem, handle);
      } else if (FX_IsElemActive(system, request->ownerElem)) {
        FX_FreeElemIfActive(system, request->ownerElem, request->ownerEffect, request->ownerList);
      }
    }
    if (request->entitySlot >= 0)
      CG_SetEntitySlotEffect(system->localClient, request->entitySlot, request->entitySlotValue, effect);
    // The record goes back only after its last field has been read, because another thread may
    // take and overwrite it at once.
    PushRequest(system, system->freeHead, index);
  }
  return added;
}
