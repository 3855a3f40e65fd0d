// Corpses. A corpse no slot holds is left alone by the slot code: it frees no slot and borrows
// no other corpse's state; it only runs its tag link and think.
#include "game/world/missiles/g_corpse.h"

#include <cmath>

#include "ai/bots/agent.h"
#include "anim/dobj.h"
#include "anim/xanim_play.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_playback.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_scriptable.h"
#include "game/world/items/g_anim_class.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_platform_carry.h"
#include "script/scr_string.h"
#include "server/sv_world.h"

namespace {

// Types 11 to 13 form one group in the motion code: a corpse of that group falls with 12 and rests
// with 13, while one outside it rests with type 1.
constexpr int32_t kTrajInterpolated = 1;
constexpr int32_t kTrajCorpseGravity = 12;
constexpr int32_t kTrajAnimatedCorpse = 13;
constexpr uint32_t kDropContents = 0x80000000u;
// Words of typeWords are written here as a number minus 21, so this one is element 11.
constexpr int32_t kGroundWord = 32 - 21;
// The flag a corpse attached to a moving platform carries.
constexpr uint32_t kCorpseOnPlatform = 0x20;

// The root motion of the model's animation tree between the previous frame and this one,
// blended by the goal weights: a death animation fading in carries the body at once.
bool TreeRootMotion(const gentity* corpse, float* translation) {
  // Cleared before the lookup, so a caller that ignores a false result still adds no motion.
  translation[0] = translation[1] = translation[2] = 0.0f;
  const DObj* obj = DObj_GetForEntityNum(G_EntityNumber(corpse));
  if (!obj) return false;
  float rotation[2];
  // The yaw that comes back with the translation is dropped: root motion shifts a corpse but does
  // not turn it.
  DObj_CalcAnimYawDeltaBetween(obj, 0, rotation, translation, true);
  return true;
}
CorpseRootMotionFn s_rootMotion = TreeRootMotion;

// Per slot, what a body of an anim class last started on its slot's tree; a later body in the
// slot starts its own state afresh, as its state or start time differs.
AnimClassInstance s_playerBodyClass[CORPSE_SLOT_COUNT];
// Kept apart from the players' array because both rings use the same slot indexes.
AnimClassInstance s_agentBodyClass[CORPSE_SLOT_COUNT];

// Pointers into a slot of either ring, so the motion code can change the fall state without
// knowing which ring holds the corpse.
struct SlotState {
  ClientAnimInfo* anim;
  uint8_t* falling;
  uint8_t* settled;
};

// Searches one ring by entity number. A free slot holds -1, so it cannot match a real entity.
int32_t FindSlot(const gentity* c, bool agent) {
  const int32_t n = G_EntityNumber(c);
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    const int32_t held = agent ? g_agentCorpseSlots[i].entityNumber : g_playerCorpseSlots[i].entityNumber;
    if (held == n) return i;
  }
  return -1;
}

// The entity kind alone picks the ring. On false, out is left unwritten and must not be read.
bool StateOf(gentity* c, SlotState* out) {
  const bool agent = c->entityState.kind == ET_AGENT_CORPSE;
  const int32_t i = FindSlot(c, agent);
  if (i < 0) return false;
  if (agent) *out = {&g_agentCorpseSlots[i].anim, &g_agentCorpseSlots[i].falling, &g_agentCorpseSlots[i].settled};
  else *out = {&g_playerCorpseSlots[i].anim, &g_playerCorpseSlots[i].falling, &g_playerCorpseSlots[i].settled};
  return true;
}

// The first player's position base is the reference; the map origin without one.
void ReferencePoint(float* out) {
  Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
  const ScrStringId player = ScrStr_FindText("player");
  if (!player) return;
  const gentity* first = G_FindEntityByField(nullptr, offsetof(gentity, code_classname), player);
  if (first) Math_Vec3Copy(first->entityState.positionTrajectory.base, out);
}

// Returns the first free slot, else empties the slot of the corpse farthest from the reference
// point. The slot is not claimed here: it stays at -1 until the caller stores an entity number,
// and a second call before that returns the same index.
template <typename Slot>
int32_t Alloc(Slot (&slots)[CORPSE_SLOT_COUNT]) {
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i)
    if (slots[i].entityNumber == -1) return i;
  float reference[3];
  ReferencePoint(reference);
  int32_t farthest = 0;
  // Below any squared distance, so the first corpse is taken even at distance 0. The strict
  // comparison then keeps the lowest index on a tie.
  float best = -1.0f;
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    // Indexing by entityNumber is valid here because the loop above has returned if any slot held
    // -1.
    const float d = Math_Vec3DistanceSq(g_entities[slots[i].entityNumber].world.origin, reference);
    if (d > best) {
      best = d;
      farthest = i;
    }
  }
  gentity* evicted = &g_entities[slots[farthest].entityNumber];
  if (evicted->isLive) G_ReleaseEntity(evicted);
  slots[farthest].entityNumber = -1;
  return farthest;
}

// The second axis is right negated, matching the model space of the root motion, where a positive
// second component moves the body to its left.
void CorpseAxes(const gentity* c, float* forward, float* negRight, float* up) {
  float right[3];
  Math_AnglesToVectors(c->world.angles, forward, right, up);
  Math_Vec3Normalize(forward);
  Math_Vec3Normalize(right);
  Math_Vec3Scale(right, -1.0f, negRight);
}

void Stationary(Trajectory* t, int32_t type, const float* base) {
  t->type = type;
  Math_Vec3Copy(base, t->base);
  t->startTime = 0;
  t->duration = 0;
  Math_Vec3Set(t->delta, 0.0f, 0.0f, 0.0f);
}

// The number the traces get as their pass entity: the owner's if the corpse has one, else its own.
int32_t PassOf(const gentity* c) {
  const gentity* owner = EntHandle_Get(&c->ownerHandle);
  return owner ? G_EntityNumber(owner) : G_EntityNumber(c);
}

}  // namespace

// s_rootMotion is never null, so the motion code calls it without a check.
void G_SetCorpseRootMotion(CorpseRootMotionFn fn) { s_rootMotion = fn ? fn : TreeRootMotion; }

// A client's index is looked at before an agent's, and an index outside the ring gives -1. An
// entity with a client does not fall back to its agent word when the client's index is out of
// range.
CorpseSlotRef G_GetCorpseSlot(const gentity* ent) {
  if (ent->gameClient) {
    const int32_t i = ent->gameClient->frame.corpseIndex;
    if (i >= 0 && i < CORPSE_SLOT_COUNT) return {false, i};
  } else if (ent->agentRec) {
    const int32_t i = ent->agentRec->ps.corpseWord;
    if (i >= 0 && i < CORPSE_SLOT_COUNT) return {true, i};
  }
  return {ent->agentRec != nullptr, -1};
}

int32_t G_AllocPlayerCorpseSlot() { return Alloc(g_playerCorpseSlots); }
int32_t G_AllocAgentCorpseSlot() { return Alloc(g_agentCorpseSlots); }

// Slot 0 is also a real answer, so the result cannot tell whether the corpse is held.
int32_t G_PlayerCorpseSlotOf(const gentity* c) {
  const int32_t i = FindSlot(c, false);
  return i < 0 ? 0 : i;
}
int32_t G_AgentCorpseSlotOf(const gentity* c) {
  const int32_t i = FindSlot(c, true);
  return i < 0 ? 0 : i;
}

// Uses FindSlot directly, since the 0 that G_PlayerCorpseSlotOf gives for an unheld corpse would
// free another corpse's slot. Only the entity number is reset; the slot's other fields keep their
// values.
void G_FreePlayerCorpseSlot(gentity* c) {
  const int32_t i = FindSlot(c, false);
  if (i >= 0) g_playerCorpseSlots[i].entityNumber = -1;
}
void G_FreeAgentCorpseSlot(gentity* c) {
  const int32_t i = FindSlot(c, true);
  if (i >= 0) g_agentCorpseSlots[i].entityNumber = -1;
}
void G_ClearPlayerCorpseSlot(gentity* c) { G_FreePlayerCorpseSlot(c); }
void G_ClearAgentCorpseSlot(gentity* c) { G_FreeAgentCorpseSlot(c); }

void G_RunCorpse(gentity* c) {
  G_RunCorpseMotion(c);
  // The motion step can release the corpse, and its animation must not run after that.
  if (!c->isLive) return;
  G_RunCorpseAnims(c);
  G_RunEntityThink(c);
}

void G_RunCorpseMotion(gentity* c) {
  if (c->tagLink) {
    const gentity* parent = c->tagLink->parent;
    if (parent && parent->entityState.kind == ET_MISSILE) {
      G_UpdateTagLinkedEntity(c);
      return;
    }
    // The link offsets live in the trajectory deltas; the update must not lose them.
    float positionDelta[3], angleDelta[3];
    Math_Vec3Copy(c->entityState.positionTrajectory.delta, positionDelta);
    Math_Vec3Copy(c->entityState.angleTrajectory.delta, angleDelta);
    G_UpdateTagLinkedEntity(c);
    Math_Vec3Copy(positionDelta, c->entityState.positionTrajectory.delta);
    Math_Vec3Copy(angleDelta, c->entityState.angleTrajectory.delta);
    G_RunEntityThink(c);
    return;
  }
  SlotState slot;
  if (!StateOf(c, &slot)) {
    G_RunEntityThink(c);
    return;
  }
  Trajectory& pos = c->entityState.positionTrajectory;
  const bool animated = pos.type >= 11 && pos.type <= 13;
  float m[3] = {0.0f, 0.0f, 0.0f};
  bool moving = false;
  // The root motion counts only above one unit in the frame: (1, 0, 0) has squared length 1 and is
  // ignored, (1, 1, 0) has 2 and moves the body. While a corpse of the animated group falls, its
  // trajectory alone carries it.
  if (s_rootMotion(c, m)) moving = Math_Vec3LengthSq(m) > 1.0f && (!*slot.falling || !animated);
  // A corpse at rest ends here, without the cost of a trace.
  if (!*slot.falling && !moving) {
    G_RunEntityThink(c);
    return;
  }
  float forward[3], negRight[3], up[3];
  CorpseAxes(c, forward, negRight, up);
  float step[3];
  // Turns the model-space motion into world space. With forward (0, 1, 0), negRight (-1, 0, 0) and
  // up (0, 0, 1), a motion of (3, 1, 0) becomes the step (-1, 3, 0).
  for (int32_t i = 0; i < 3; ++i) step[i] = forward[i] * m[0] + negRight[i] * m[1] + up[i] * m[2];
  float target[3];
  BG_EvaluateTrajectory(&pos, level.time, target);
  if (moving) Math_Vec3Add(target, step, target);
  TraceResult tr;
  float start[3];
  Math_Vec3Copy(c->world.origin, start);
  G_TraceWorld(&tr, start, target, &c->world.box, PassOf(c), static_cast<int32_t>(c->moveClipMask));
  for (int32_t i = 0; i < 3; ++i) c->world.origin[i] = start[i] + (target[i] - start[i]) * tr.fraction;
  // A trace that starts in solid counts as blocked whatever its fraction, so the contact handling
  // below runs for it too.
  const float fraction = tr.startSolid ? 0.0f : tr.fraction;
  SV_LinkWorldEntity(&c->world);
  G_RunEntityThink(c);
  // The think may have released the corpse; its slot and trajectory must not be touched then.
  if (!c->isLive) return;
  if (fraction != 1.0f) {
    // Tested only once something blocks the corpse. The casts are there because the mask is the
    // top bit, which is the sign bit of the signed values the call uses.
    if (static_cast<uint32_t>(SV_PointContentsWithEntities(c->world.origin, NoEntityNumber, static_cast<int32_t>(kDropContents))) &
        kDropContents) {
      G_ReleaseEntity(c);
      return;
    }
    if (*slot.falling) {
      float landing[3];
      Math_Vec3Copy(c->world.origin, landing);
      TraceResult use = tr;
      if (tr.allSolid) {
        // Buried: try again from higher up, through what only blocks the body's movement.
        const float higher[3] = {start[0], start[1], start[2] + 32.0f};
        TraceResult retry;
        G_TraceWorld(&retry, higher, target, &c->world.box, PassOf(c),
                     static_cast<int32_t>(c->moveClipMask & ~0x10000u));
        // With a start height of 100, a target of 90 and a retry fraction of 0.5, the landing
        // height is 132 - 42 * 0.5 = 111. If the retry is buried as well, the first trace and the
        // current origin are used.
        if (!retry.allSolid) {
          for (int32_t i = 0; i < 3; ++i) landing[i] = higher[i] + (target[i] - higher[i]) * retry.fraction;
          use = retry;
        }
      }
      G_CorpseLand(c, slot.falling, &use, landing);
    }
    return;
  }
  // From here on the path was free. A fall without root motion needs no update, as its trajectory
  // already describes the next frame.
  if (*slot.settled || !moving) return;
  // The base moves to the new origin because the next frame adds its root motion to the evaluated
  // trajectory; with the old base this step would be lost.
  Stationary(&pos, animated ? kTrajAnimatedCorpse : kTrajInterpolated, c->world.origin);
  if (!animated) {
    *slot.falling = 0;
    return;
  }
  // Probes one unit down to learn whether the animation has carried the body over an edge.
  const float below[3] = {c->world.origin[0], c->world.origin[1], c->world.origin[2] - 1.0f};
  if (SV_TraceClearWithEntities(c->world.origin, below, &c->world.box, PassOf(c), NoEntityNumber,
                                static_cast<int32_t>(c->moveClipMask), 0, nullptr, false)) {
    *slot.falling = 1;
    pos.type = kTrajCorpseGravity;
    pos.startTime = level.time;
    // The fall starts with this frame's step times 20, so a step of (2, 0, 0) gives a delta of
    // (40, 0, 0) and the body keeps its direction.
    Math_Vec3Scale(step, 20.0f, pos.delta);
  } else {
    *slot.falling = 0;
  }
}

// Ends a fall at p, or restarts it when the body met a wall. falling points into the corpse's
// slot, and on a platform it is set again at the end.
void G_CorpseLand(gentity* c, uint8_t* falling, const TraceResult* tr, const float* p) {
  Trajectory& pos = c->entityState.positionTrajectory;
  // Cleared before the wall case, so a body that hits a wall loses its speed and the fall restarts
  // from rest.
  Math_Vec3Set(pos.delta, 0.0f, 0.0f, 0.0f);
  if (tr->normal[2] <= 0.0f && !tr->allSolid) {
    // A wall: one unit off it, and the fall goes on from here.
    Math_Vec3Add(c->world.origin, tr->normal, c->world.origin);
    Math_Vec3Copy(c->world.origin, pos.base);
    pos.startTime = level.time;
    return;
  }
  *falling = 0;
  Stationary(&pos, pos.type >= 11 && pos.type <= 13 ? kTrajAnimatedCorpse : kTrajInterpolated, p);
  Math_Vec3Copy(p, c->world.origin);
  const int32_t hit = CM_TraceHitEntityNum(tr);
  c->entityState.typeWords[kGroundWord] = hit;
  // The range check guards the array, since the trace may report a number that is no entity.
  if (hit >= 0 && hit < ENTITY_COUNT) g_entities[hit].gameFlags |= GFL_STATE_REFERENCED;
  SlotState slot;
  // Without loaded animation scripts no animation can be synchronized.
  const bool synchronized = StateOf(c, &slot) && !slot.anim->useAnimClass && BG_GetAnimScriptData() &&
                            BG_IsSynchronizedAnim(BG_GetEntityLegsAnim(&c->entityState));
  // Lays the body along the surface. Buried bodies are left out because their trace has no usable
  // normal, and synchronized animations keep the angles they have.
  if (!tr->allSolid && !synchronized) {
    float forward[3], right[3], up[3];
    Math_AnglesToVectors(c->world.angles, forward, right, up);
    float side[3], along[3], left[3];
    // The two cross products project forward onto the surface. For normal (-0.6, 0, 0.8) and
    // forward (1, 0, 0), side is (0, 0.8, 0) and along is (0.64, 0, 0.48), which normalizes to
    // (0.8, 0, 0.6): the body points up the slope.
    Math_Vec3Cross(tr->normal, forward, side);
    Math_Vec3Cross(side, tr->normal, along);
    Math_Vec3Normalize(along);
    // Needs no normalizing, being the product of two perpendicular unit vectors.
    Math_Vec3Cross(tr->normal, along, left);
    Axis3 axis;
    Math_Vec3Copy(along, axis[0]);
    Math_Vec3Copy(left, axis[1]);
    Math_Vec3Copy(tr->normal, axis[2]);
    float angles[3];
    Math_AxisToAngles(axis, angles);
    G_SetEntityAngles(c, angles);
  }
  SV_LinkWorldEntity(&c->world);
  // Only fairly level ground carries a body: a normal with z 0.8 links, one with 0.6 does not.
  if (G_TraceHitMovingPlatform(tr) && !tr->allSolid && !tr->startSolid && tr->normal[2] > 0.7f) {
    gentity* platform = &g_entities[tr->hitId];
    // The link refuses bodies moved by their animation; the corpse keeps its kind of motion.
    const int32_t type = pos.type;
    G_SetEntityOrigin(c, p);
    c->gameFlags |= kCorpseOnPlatform;
    pos.type = kTrajInterpolated;
    const bool linked = G_EntityLinkToKeepTransform(c, platform, 0);
    // Restored whether or not the link was made.
    pos.type = type;
    if (linked) {
      // Stores the link's offsets in the deltas, which G_RunCorpseMotion saves and puts back
      // around each link update.
      Math_Vec3Copy(c->tagLink->offset[3], pos.delta);
      Math_AxisToAngles(c->tagLink->offset, c->entityState.angleTrajectory.delta);
    }
    *falling = 1;
  }
}

void G_RunCorpseAnims(gentity* c) {
  const bool agent = c->entityState.kind == ET_AGENT_CORPSE;
  const int32_t i = FindSlot(c, agent);
  DObj* obj = DObj_GetForEntityNum(G_EntityNumber(c));
  if (i < 0) return;
  ClientAnimInfo* ci = agent ? &g_agentCorpseSlots[i].anim : &g_playerCorpseSlots[i].anim;
  const int32_t clientNumber = c->entityState.typeWords[36 - 21];
  if (agent) {
    g_agentCorpseSlots[i].tailWords[0] = g_agentCorpseSlots[i].tailWords[1] = 0;
    if (obj) BG_UpdatePlayerModelNoWeapons(clientNumber, obj, &c->entityState, ci);
  } else {
    g_playerCorpseSlots[i].entityWords[0] = c->entityState.typeWords[23 - 21];
    g_playerCorpseSlots[i].entityWords[1] = c->entityState.typeWords[24 - 21];
    // Set before the model update, and compared with the rebuilt instance's tree below.
    ci->animTree = g_playerCorpseSlots[i].animTree;
    if (obj) BG_SelectHandsWeaponModel(clientNumber, obj, &c->entityState, ci, 0);
  }
  // A rebuilt instance starts on the tree of its client number's record, the living one's; a
  // body is animated by its slot's.
  if (DObj* rebuilt = obj ? DObj_GetForEntityNum(G_EntityNumber(c)) : nullptr)
    if (rebuilt->tree != ci->animTree) DObj_SetAnimTree(rebuilt, ci->animTree);
  // Linked children follow even when the corpse has no model instance.
  for (gentity* child = c->firstLinkedChild; child; child = child->tagLink ? child->tagLink->nextSibling : nullptr)
    G_UpdateTagLinkedEntity(child);
  // The model update may have replaced the instance, so the old pointer serves only as a null test
  // here.
  if (!obj) return;
  if (ci->useAnimClass) {
    // A body of an anim class plays its class states on its slot's tree; a body bound to a
    // scriptable runs that scriptable's parts.
    AnimClassInstance* instance = agent ? &s_agentBodyClass[i] : &s_playerBodyClass[i];
    G_UpdateEntityAnimClass(c, ci->animTree, instance);
    if (G_ScriptableOwnsEntity(c)) G_ScriptableThink(c);
    return;
  }
  if (!BG_GetAnimScriptData()) return;
  // The slot's record takes both animations from the entity state first, so the state run below
  // works on what the corpse plays now.
  ci->lowerAnim = BG_GetEntityLegsAnim(&c->entityState);
  ci->upperAnim = BG_GetEntityTorsoAnim(&c->entityState);
  BG_RunPlayerAnimState(clientNumber, &c->entityState, ci, c->world.origin, nullptr, nullptr);
}
