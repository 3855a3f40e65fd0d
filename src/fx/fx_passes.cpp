// The effect passes. Each pass command carries a ticket of its system's lock; the worker queue
// starts it only when that ticket is served, and its unlock hands the system to the next pass.
#include "fx/fx_passes.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "core/math.h"
#include "core/worker.h"
#include "database/assets/effects.h"
#include "fx/fx_asset_change.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_hud_sprites.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_runtime.h"
#include "fx/fx_sort.h"
#include "fx/fx_update.h"
#include "renderer/scene/r_fx_services.h"
#include "ui/cg_entity_pose.h"
#include "ui/client/cg_pose.h"
#include "ui/ui_client_frame.h"

namespace {

// Tested in effectFlags both when a bolt is lost and when a deferred kill runs: with it the effect
// is killed at once, without it the effect is normally only stopped.
constexpr uint16_t kKillWhenUnbolted = 0x200;
constexpr uint16_t kBoltFollowsRotation = 0x40;
// A bolt's packed word holds the entity in bits 0-11, the state bit in bit 12 and the bone in bits
// 13-23. Entity 5 with the state bit set on bone 3 is 5 + 4096 + 3 * 8192 = 28677.
constexpr uint32_t kBoltEntityMask = 0xfff;
constexpr uint32_t kBoltStateBit = 0x1000;
constexpr int32_t kEntityKindPlayer = 1;
constexpr int32_t kEntityKindAgent = 18;
constexpr int32_t kStopKillBit = static_cast<int32_t>(0x80000000u);

FxDrawSystem s_drawSystem;
int32_t s_spotLightOwner[1] = {FX_ENTITY_NONE};

FxDrawClient* DrawClient(int32_t localClient) { return &s_drawSystem.clients[localClient]; }

bool Frozen(const FxSystem* system) { return system->flags & FX_SYSTEM_FROZEN; }

// Stops at FX_EFFECT_LIMIT as well as at the end mark, because a completely full list has no room
// for the mark.
int32_t ListLength(const uint32_t* list) {
  int32_t n = 0;
  while (n < FX_EFFECT_LIMIT && list[n] != FX_HANDLE_NONE) ++n;
  return n;
}

// A free record keeps the index of the next free one in its first four bytes. With 7 at the head,
// freeing 3 stores 7 in record 3 and makes 3 the head. The old contents are gone afterwards, so no
// effect may still refer to the bolt.
void FreeBolt(FxSystem* system, uint16_t bolt) {
  if (bolt >= FX_BOLT_LIMIT) return;
  FxBolt* record = &system->bolts[bolt];
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  std::memcpy(record, &system->firstFreeBolt, sizeof(int32_t));
  system->firstFreeBolt = bolt;
}

// Every active effect in ring order.
template <class F>
void ForEachActive(FxSystem* system, F&& visit) {
  // The two ends are running counters, reduced to a ring slot only for the lookup, so a range that
  // crosses the end of the ring needs no special case. lastActive is read again at each step,
  // while a change to firstActive during the walk has no effect on it.
  for (int32_t i = system->firstActive; i != system->lastActive; ++i) {
    const uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    visit(&system->effects[handle], handle);
  }
}

}  // namespace

FxDrawSystem* FX_GetDrawSystem() { return &s_drawSystem; }

void FX_SetSpotLightOwner(int32_t localClient, int32_t entity) { s_spotLightOwner[localClient] = entity; }

void FX_RunPass0(const void* cmd) {
  const FxUpdateCmd* update = static_cast<const FxUpdateCmd*>(cmd);
  FX_UpdateEffectsPass(cmd);
  FX_UnlockWrite(update->header.lock ? update->header.lock : update->header.system->lock);
}

// Moves a bolted effect to its entity or bone, or ends it and frees its bolt when the attachment
// no longer holds. Passes 2 and 4 call this before they update the elements, which then start from
// the new frame.
void FX_UpdateBoltedEffect(FxSystem* system, FxEffect* effect) {
  if (effect->bolt >= FX_BOLT_LIMIT) return;
  FxBolt* bolt = &system->bolts[effect->bolt];
  const int32_t entity = static_cast<int32_t>(bolt->packed & kBoltEntityMask);
  if (entity == FX_ENTITY_NONE) return;
  const int32_t bone = static_cast<int32_t>((bolt->packed >> 13) & 0x7ff);
  const int32_t localClient = system->localClient;
  bool notInScene = false;
  // Entities from 2046 up skip the pose test, so their effects always have the not-in-scene status
  // cleared.
  if (entity < 2046) {
    const EntityPose* pose = CG_GetEntityPose(localClient, entity);
    notInScene = pose && (pose->poseType == kEntityKindPlayer || pose->poseType == kEntityKindAgent) &&
                 !R_EntityHasSceneEntity(localClient, entity);
  }
  const uint32_t status = FX_GetStatus(system, effect);
  FX_SetStatus(system, effect,
               notInScene ? status | FX_STATUS_OWNER_NOT_IN_SCENE : status & ~FX_STATUS_OWNER_NOT_IN_SCENE);
  const uint32_t stateBit = FX_GetEntityStateBit(localClient, entity);
  float entityOrigin[3], angles[3];
  const bool posed = CG_GetEntityFrame(localClient, entity, entityOrigin, angles);
  FxOrientation frame;
  bool haveFrame = false;
  // An effect bolted to the entity as a whole needs only the entity's pose; otherwise the bone
  // must supply a frame, and a missing bone counts as a lost attachment even if the entity is
  // posed.
  if (effect->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY) {
    if (posed) {
      Math_Vec3Copy(entityOrigin, frame.origin);
      Math_AnglesToAxis(angles, frame.axis);
      haveFrame = true;
    }
  } else {
    haveFrame = FX_GetBoneFrame(localClient, entity, bone, &frame);
  }
  // The bit stored in the bolt must still equal the entity's present one. A difference ends the
  // attachment even when a frame was found, so the effect does not jump to whatever the entity
  // number now stands for.
  if (stateBit != ((bolt->packed & kBoltStateBit) ? 1u : 0u) || !haveFrame) {
    FX_MarkStopping(system, effect);
    if (!posed || (effect->effectFlags & kKillWhenUnbolted))
      FX_KillEffect(system, effect, FX_EffectToHandle(system, effect), false);
    else
      FX_StopEffect(system, effect);
    // The index is kept aside so that the effect lets go of the bolt before the record is wiped
    // and put on the free list.
    const uint16_t index = effect->bolt;
    effect->bolt = FX_HANDLE16_NONE;
    FreeBolt(system, index);
    return;
  }
  // Starting from a copy keeps the present rotation for the branch below that sets only the
  // origin.
  FxFrame next = effect->frame;
  const bool withBone = !(effect->effectFlags & FX_EFFECT_BOLTED_TO_ENTITY);
  if (withBone || (effect->effectFlags & kBoltFollowsRotation)) {
    FxFrame entityFrame;
    Math_AxisToQuat(frame.axis, entityFrame.quat);
    Math_Vec3Copy(frame.origin, entityFrame.origin);
    FX_ComposeFrames(&bolt->offset, &entityFrame, &next);
  } else {
    // The offset still turns with the entity here, so the effect circles with it while its own
    // orientation stays as it was.
    float moved[3];
    Math_AxisLocalToWorld(bolt->offset.origin, frame.axis, moved);
    Math_Vec3Add(frame.origin, moved, next.origin);
  }
  effect->frame = next;
  // A quaternion and its negative describe one rotation. With (0, 0, 0, 1) before and (0, 0, 0,
  // -1) now, all four sums are 0, so the previous one takes the new sign; a single sum beyond
  // 0.001 leaves it alone.
  bool flipped = true;
  for (int32_t i = 0; i < 4; ++i)
    if (std::fabs(next.quat[i] + effect->framePrev.quat[i]) > 0.001f) flipped = false;
  // The same rotation with the other sign: interpolating between them would pass through zero.
  if (flipped) std::memcpy(effect->framePrev.quat, next.quat, sizeof(next.quat));
}

// Covers two tickets, its own and that of the embedded update, so each path through it must unlock
// exactly twice. One unlock too few would leave the later passes waiting for a ticket that is
// never served.
void FX_RunPass2(const void* cmd) {
  FxBoltCmd* bolt = static_cast<FxBoltCmd*>(const_cast<void*>(cmd));
  FxSystem* system = bolt->header.system;
  volatile uint32_t* lock = bolt->header.lock ? bolt->header.lock : system->lock;
  system->camera = DrawClient(bolt->header.localClient)->camera;
  if (Frozen(system)) {
    FX_UnlockWrite(lock);
    FX_UnlockWrite(lock);
    return;
  }
  FX_UpdateSpotLightEffect(system);
  // Already bolted effects are placed first, then the new ones are placed and appended to the same
  // list, so that one element update below serves both.
  uint32_t* kept = bolt->update.effects;
  int32_t n = kept ? ListLength(kept) : 0;
  for (int32_t i = 0; i < n; ++i)
    if (FxEffect* effect = FX_EffectFromHandle(system, kept[i])) FX_UpdateBoltedEffect(system, effect);
  if (bolt->newBolted) {
    for (int32_t i = 0; i < FX_EFFECT_LIMIT && bolt->newBolted[i] != FX_HANDLE_NONE; ++i) {
      if (FxEffect* effect = FX_EffectFromHandle(system, bolt->newBolted[i])) FX_UpdateBoltedEffect(system, effect);
      // When the list is full a new effect is still placed, but it is left out of this element
      // update.
      if (kept && n < FX_EFFECT_LIMIT) kept[n++] = bolt->newBolted[i];
    }
    bolt->newBolted[0] = FX_HANDLE_NONE;
  }
  if (kept && n < FX_EFFECT_LIMIT) kept[n] = FX_HANDLE_NONE;
  // All frames are set by now. This unlock moves the lock on to the embedded update's ticket, and
  // the one after the update hands the system to the next pass.
  FX_UnlockWrite(lock);
  if (n > 0) FX_UpdateEffectsPass(&bolt->update);
  FX_UnlockWrite(lock);
}

void FX_SaveSpawnCamera(FxSystem* system) {
  if (!Frozen(system)) system->spawnCamera = system->camera;
}

// Updating a new effect can lead to further spawn requests, so the loop goes on until processing
// them yields no more effects. The list is emptied before each refill, or the same effects would
// be updated twice.
void FX_ProcessNewEffects(FxSystem* system, FxFrameCmd* cmd) {
  uint32_t* list = cmd->newEffects;
  if (!list) {
    FX_ProcessSpawnRequests(system, nullptr, 0);
    return;
  }
  do {
    for (int32_t i = 0; i < FX_EFFECT_LIMIT && list[i] != FX_HANDLE_NONE; ++i) {
      FxEffect* effect = FX_EffectFromHandle(system, list[i]);
      if (!effect) continue;
      if (effect->bolt != FX_HANDLE16_NONE) FX_UpdateBoltedEffect(system, effect);
      FX_UpdateEffect(system, 0, effect, list[i]);
    }
    list[0] = FX_HANDLE_NONE;
  } while (FX_ProcessSpawnRequests(system, list, 0) > 0);
}

// Restarts living effects at a given time while the elements they already have live on. Old
// elements are first brought up to that time, then the start elements are spawned again, and these
// alone catch up if the effect had already been updated beyond it.
void FX_RetriggerEffects(FxSystem* system, const FxRetrigger* pairs, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    const uint32_t handle = pairs[p].effect;
    const int32_t t = pairs[p].msec;
    FxEffect* effect = FX_EffectFromHandle(system, handle);
    if (!effect || !effect->def) continue;
    // Adding 1 to the status takes a reference, given back by FX_DelRef at the end, so that
    // stopping the loop cannot release the effect while it is being restarted.
    FX_SetStatus(system, effect, FX_GetStatus(system, effect) + 1);
    if (FX_GetStatus(system, effect) & FX_STATUS_LOOPING) {
      FX_FlushLoopingElems(system, 0, effect, handle);
      FX_StopEffect(system, effect);
    }
    // New elements go in front of these heads, so the old head later marks where the new ones end.
    // Trails grow at the other end, which is why their last element is recorded instead.
    const uint32_t heads[3] = {effect->elemLists[0], effect->elemLists[1], effect->elemLists[2]};
    int32_t trailLast[FX_TRAIL_LIMIT];
    int32_t trails = 0;
    for (uint32_t tr = effect->trailList; tr < static_cast<uint32_t>(FX_TRAIL_LIMIT) && trails < FX_TRAIL_LIMIT;
         tr = static_cast<uint32_t>(system->trails[tr].nextTrail))
      trailLast[trails++] = system->trails[tr].lastElem;
    // Last updated at 900 and retriggered at 1000, the old elements run from 900 to 1000 here.
    // Last updated at 1100, this is skipped and the new elements run from 1000 to 1100 further
    // down.
    if (effect->msecLastUpdate < t) {
      const uint32_t ends[3] = {FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE};
      FX_UpdateEffectElems(system, 0, effect, handle, effect->msecLastUpdate, t, effect->distanceTravelled,
                           effect->distanceTravelled, 0.0f, heads, ends, nullptr, trailLast);
    }
    effect->msecBegin = t;
    effect->distanceTravelled = 0.0f;
    effect->scale = 1.0f;
    FX_SpawnLoopingStartElems(system, 0, effect, handle, true);
    FX_SpawnOneShotElems(system, 0, effect, handle, true);
    if (effect->def->msecLoopingLife) FX_StartLooping(system, effect);
    if (t < effect->msecLastUpdate) {
      const uint32_t firsts[3] = {effect->elemLists[0], effect->elemLists[1], effect->elemLists[2]};
      const int32_t last = effect->msecLastUpdate;
      // Only what the retrigger spawned catches up; the older elements are already there.
      for (int32_t list = 0; list < 3; ++list)
        if (firsts[list] != heads[list])
          FX_UpdateElemList(system, effect, handle, t, last, firsts[list], heads[list], list);
      // Trails are paired with their recorded last elements by position, so the order of the trail
      // list must not change between the two walks.
      int32_t index = 0;
      for (uint32_t tr = effect->trailList; tr < static_cast<uint32_t>(FX_TRAIL_LIMIT) && index < trails;
           tr = static_cast<uint32_t>(system->trails[tr].nextTrail), ++index) {
        // A trail that was empty holds only new elements: all of them catch up.
        FxTrail* trail = &system->trails[tr];
        FX_UpdateTrailElems(system, effect, handle, trail, t, last, effect->distanceTravelled, trailLast[index], -1,
                            &effect->frame);
      }
      // The effect stays at the time it had already reached; going back to the retrigger time
      // would run the older elements through that span again.
      effect->msecLastUpdate = last;
    }
    FX_SortNewElems(system, effect);
    FX_DelRef(system, effect);
  }
}

// Definition, entity and bone must all agree. Bit 31 is masked off first, so a bone word of
// 0x80000003 matches bone 3.
bool FX_MatchesEntityStop(FxSystem* system, const FxStopOnEntity* entries, int32_t count, const FxEffect* effect) {
  if (effect->bolt >= FX_BOLT_LIMIT) return false;
  const uint32_t packed = system->bolts[effect->bolt].packed;
  const int32_t entity = static_cast<int32_t>(packed & kBoltEntityMask);
  const int32_t bone = static_cast<int32_t>((packed >> 13) & 0x7ff);
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].def == effect->def && entries[i].entity == entity && (entries[i].boneWord & 0x7fffffff) == bone)
      return true;
  return false;
}

void FX_StopEffectsOnEntities(FxSystem* system, const FxFrameCmd* cmd) {
  if (Frozen(system) || cmd->stopCount <= 0 || !cmd->stops) return;
  const bool kill = cmd->stops[0].boneWord & kStopKillBit;
  ForEachActive(system, [&](FxEffect* effect, uint32_t handle) {
    if (effect->bolt == FX_HANDLE16_NONE || !FX_MatchesEntityStop(system, cmd->stops, cmd->stopCount, effect)) return;
    FX_MarkStopping(system, effect);
    if (kill)
      FX_KillEffect(system, effect, handle, false);
    else
      FX_StopEffect(system, effect);
  });
}

// Each handle in the kill list owns a reference, released only after the effect has been stopped
// or killed. Clearing the count keeps a second run of the same command from releasing it again.
void FX_RunDeferredKills(FxSystem* system, FxFrameCmd* cmd) {
  FX_RunDeferredElemKills(system);
  for (int32_t i = 0; cmd->kills && i < cmd->killCount; ++i) {
    FxEffect* effect = FX_EffectFromHandle(system, cmd->kills[i]);
    if (!effect) continue;
    FX_MarkStopping(system, effect);
    if (effect->effectFlags & kKillWhenUnbolted)
      FX_KillEffect(system, effect, cmd->kills[i], false);
    else
      FX_StopEffect(system, effect);
    FX_DelRef(system, effect);
  }
  cmd->killCount = 0;
  // These entries hold no references and search the active effects instead. With a minimum of
  // 5000, an effect begun at 4999 survives and one begun at 5000 is killed.
  for (int32_t k = 0; cmd->killsByDef && k < cmd->killByDefCount; ++k) {
    const FxKillByDef entry = cmd->killsByDef[k];
    ForEachActive(system, [&](FxEffect* effect, uint32_t handle) {
      if (effect->def == entry.def && (entry.minMsecBegin < 0 || effect->msecBegin >= entry.minMsecBegin))
        FX_KillEffect(system, effect, handle, false);
    });
  }
  cmd->killByDefCount = 0;
}

void FX_RunPass4Tail(FxSystem* system, FxFrameCmd* cmd) {
  if (cmd->retriggers) FX_RetriggerEffects(system, cmd->retriggers, cmd->retriggerCount);
  cmd->retriggerCount = 0;
  FX_StopEffectsOnEntities(system, cmd);
  FX_RunDeferredKills(system, cmd);
  if (system->flags & FX_SYSTEM_GARBAGE_PENDING) FX_CollectGarbage(system);
}

// The stops and kills follow the new effects so that they also reach those started in this frame,
// and garbage is collected after them. Everything up to the unlock runs under this pass's ticket.
void FX_RunPass4(const void* cmd) {
  FxFrameCmd* frame = static_cast<FxFrameCmd*>(const_cast<void*>(cmd));
  FxSystem* system = frame->header.system;
  FX_SaveSpawnCamera(system);
  if (frame->retriggers) FX_RetriggerEffects(system, frame->retriggers, frame->retriggerCount);
  frame->retriggerCount = 0;
  FX_ProcessNewEffects(system, frame);
  FX_StopEffectsOnEntities(system, frame);
  FX_RunDeferredKills(system, frame);
  if (system->flags & FX_SYSTEM_GARBAGE_PENDING) FX_CollectGarbage(system);
  CG_UpdateLocalEntities(frame->header.localClient);
  CG_AddEntityAttachedEffects(frame->header.localClient);
  if (!(system->flags & (FX_SYSTEM_FROZEN | FX_SYSTEM_HIDDEN))) FX_SortEffects(system);
  if (frame->firstActiveOut) *frame->firstActiveOut = system->firstActive;
  FX_UnlockWrite(frame->header.lock ? frame->header.lock : system->lock);
}

void FX_BuildVertsCmd(const FxDrawCmd* cmd, FxVertsCmd* out) {
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  FxSystem* system = cmd->header.system;
  out->system = system;
  out->drawSystem = &s_drawSystem;
  out->billboards = FX_GetBillboardQueue();
  out->localClient = cmd->header.localClient;
  Math_Vec3Copy(system->camera.origin, out->cameraOrigin);
  Math_Vec3Copy(system->camera.axis[0], out->cameraForward);
}

// Runs on several workers at once and unlocks nothing. A worker that skips the drawing must still
// count itself out, or the vertex command would never be queued. With three running, the
// subtractions return 3, 2 and 1, and the one that gets 1 queues it.
void FX_RunPass5(const void* cmd) {
  const FxDrawCmd* draw = static_cast<const FxDrawCmd*>(cmd);
  FxSystem* system = draw->header.system;
  if (!(system->flags & (FX_SYSTEM_FROZEN | FX_SYSTEM_HIDDEN)) && !R_EffectDrawingSuspended())
    FX_DrawListOneParallel(draw);
  if (!draw->workersRunning) return;
  if (std::atomic_ref<int32_t>(*draw->workersRunning).fetch_sub(1) == 1) {
    FxVertsCmd verts;
    FX_BuildVertsCmd(draw, &verts);
    Worker_QueueCmd(WRKCMD_FX_VERTS, &verts);
  }
}

void FX_BuildUpdateLists(FxSystem* system) {
  FxDrawClient* client = DrawClient(system->localClient);
  client->updateCount = 0;
  client->boltedCount = 0;
  client->updateList[0] = FX_HANDLE_NONE;
  client->boltedList[0] = FX_HANDLE_NONE;
  if (Frozen(system)) return;
  ForEachActive(system, [&](FxEffect* effect, uint32_t handle) {
    // The stamp lets an effect be listed once per update counter, so a second call with the same
    // counter adds nothing. It is also set on effects that have not begun yet.
    const int32_t listed = effect->listedFrame;
    effect->listedFrame = system->updateCounter;
    if (listed == system->updateCounter || system->msecNow < effect->msecBegin) return;
    // Pass 2 updates the spot light effect by a call of its own.
    if (system->spotLightEffectCount > 0 && handle == system->spotLightEffect) return;
    if (effect->bolt != FX_HANDLE16_NONE)
      client->boltedList[client->boltedCount++] = handle;
    else
      client->updateList[client->updateCount++] = handle;
  });
  // The end mark is written only if there is room, so readers must also stop at FX_EFFECT_LIMIT.
  if (client->updateCount < FX_EFFECT_LIMIT) client->updateList[client->updateCount] = FX_HANDLE_NONE;
  if (client->boltedCount < FX_EFFECT_LIMIT) client->boltedList[client->boltedCount] = FX_HANDLE_NONE;
}

// Takes pointers to the current buffers and copies the counts, but resets neither. The caller must
// switch buffers and clear the counts, or the same entries would be handed out again.
FxSystem* FX_BuildFrameCmd(int32_t localClient, FxFrameCmd* out) {
  FxSystem* system = FX_GetSystem(localClient);
  FxDrawClient* client = DrawClient(localClient);
  FxFrameBuffers* buffers = &client->buffers[client->bufferIndex & 1];
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  out->header.system = system;
  out->header.localClient = localClient;
  out->header.lock = system->lock;
  out->header.ticket = 255;
  out->newEffects = buffers->newEffects;
  out->stops = buffers->stops;
  out->kills = buffers->kills;
  out->killsByDef = buffers->killsByDef;
  out->retriggers = buffers->retriggers;
  out->firstActiveOut = &client->firstActive;
  out->stopCount = client->stopCount;
  out->killCount = client->killCount;
  out->killByDefCount = client->killByDefCount;
  out->retriggerCount = client->retriggerCount;
  return system;
}

// Freezing the system for a moment makes the list builder leave both update lists empty; the flag
// then returns to what it was, so a system that was already frozen stays frozen.
void FX_RunSystemSync(FxSystem* system) {
  const uint32_t frozen = system->flags & FX_SYSTEM_FROZEN;
  system->flags |= FX_SYSTEM_FROZEN;
  FX_BuildUpdateLists(system);
  system->flags = (system->flags & ~FX_SYSTEM_FROZEN) | frozen;
  FxFrameCmd cmd;
  FX_BuildFrameCmd(system->localClient, &cmd);
  FxDrawClient* client = DrawClient(system->localClient);
  // The command keeps pointing at the old buffers while new entries go to the other pair. The
  // counts can be cleared because the command has its own copies.
  client->bufferIndex ^= 1;
  client->stopCount = client->killCount = client->killByDefCount = client->retriggerCount = 0;
  client->buffers[client->bufferIndex & 1].newEffects[0] = FX_HANDLE_NONE;
  FX_ProcessSpawnRequests(system, nullptr, 0);
  FX_RunPass4Tail(system, &cmd);
  FX_SortEffects(system);
}

bool FX_GetSpotLightOwnerModel(int32_t localClient, DObj** out) {
  FxSystem* system = FX_GetSystem(localClient);
  *out = nullptr;
  if (system->spotLightEffectCount <= 0 || system->spotLightEffect == FX_HANDLE_NONE) return false;
  const int32_t owner = s_spotLightOwner[localClient];
  if (owner == FX_ENTITY_NONE) return false;
  *out = DObj_GetForClientEntity(owner);
  return *out != nullptr;
}
