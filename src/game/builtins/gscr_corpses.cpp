// Corpse methods: starting a corpse's fall, the airborne test it makes first, and the
// animation a corpse shows.
#include "game/builtins/gscr_corpses.h"

#include "anim/anim_class.h"
#include "anim/xanim.h"
#include "core/startup.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_corpse.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// Finds the corpse slot that belongs to an entity and uses it to start a fall, keep a script flag
// or report the animation shown. Slot state sits in two global arrays, one for player corpses and
// one for agent corpses, and a slot counts only while its entity number matches the entity asked
// about. The platform helpers share one downward trace: the airborne test accepts any walkable
// surface, while settling also needs a live entity to link to.
constexpr int32_t kCoopPlatformMask = 0x280E491;
constexpr int32_t kPlatformMask = 0x2001;
constexpr float kAirborneDepth = 200.0f;
// Compared with the z of a hit normal, so surfaces tilted less than about 45.6 degrees pass as
// ground.
constexpr float kWalkableNormalZ = 0.7f;
constexpr float kSettleDepth = 25.0f;
constexpr uint32_t kMayBeLinked = 0x20;
constexpr int32_t kFirstPlatformEntity = 58;

// The slot's falling and settled bytes; null for an entity no corpse slot holds.
bool CorpseStateBytes(const gentity* ent, uint8_t** falling, uint8_t** settled) {
  if (ent->entityState.kind == ET_PLAYER_CORPSE) {
    PlayerCorpseSlot& s = g_playerCorpseSlots[G_PlayerCorpseSlotOf(ent)];
    // The lookup gives a slot index even for a corpse that holds none, so this check keeps another
    // corpse's bytes from being handed out.
    if (s.entityNumber != G_EntityNumber(ent)) return false;
    *falling = &s.falling;
    *settled = &s.settled;
    return true;
  }
  if (ent->entityState.kind == ET_AGENT_CORPSE) {
    AgentCorpseSlot& s = g_agentCorpseSlots[G_AgentCorpseSlotOf(ent)];
    if (s.entityNumber != G_EntityNumber(ent)) return false;
    *falling = &s.falling;
    *settled = &s.settled;
    return true;
  }
  return false;
}

constexpr int32_t kScriptAnimUser = 1;

// The animation a corpse slot shows: an anim-class body its class state's animation, any other
// body its legs animation without the toggle bit.
uint32_t CorpseAnim(const gentity* ent, const ClientAnimInfo* anim) {
  // GScr_CorpseGetAnim passes a null anim for player corpses, so only agent corpses can take the
  // class path; when no class is found the legs animation is used instead.
  if (anim && anim->useAnimClass) {
    AnimClassEntity view{};
    view.entityNumber = G_EntityNumber(ent);
    view.entityType = ent->entityState.kind;
    // The words51 array begins at entity word 51, so the word's number is shifted down by 51 to
    // index it.
    view.packedAnimState = static_cast<uint32_t>(ent->entityState.words51[ES_WORD_ANIMS - 51]);
    if (const AnimClass* c = AnimClass_GetForEntity(&view)) return AnimClass_GetEntityAnimIndex(c, &view);
  }
  // The legs word is read through the animation scripts; without them it names no animation.
  if (!BG_GetAnimScriptData()) return 0;
  // Keeping 16 bits stops the legs number from spilling into the tree number that
  // GScr_CorpseGetAnim places above it.
  return static_cast<uint32_t>(BG_GetEntityLegsAnim(&ent->entityState) & ~ANIM_TOGGLEBIT) & 0xFFFFu;
}

int32_t FallingType(int32_t type) {
  if (type == 1) return 13;
  if (type == TRAJ_GRAVITY) return 12;
  return 11;
}

}  // namespace

bool G_TraceDownForPlatform(const gentity* ent, TraceResult* trace, float distance, float* point) {
  const float* origin = ent->world.origin;
  // The hit point is measured from this raised start, not from the origin: with origin z 100 and
  // distance 25 the trace runs from 100.125 to 75, and a fraction of 0.5 gives 87.5625.
  const float start[3] = {origin[0], origin[1], origin[2] + 0.125f};
  const float end[3] = {origin[0], origin[1], origin[2] - distance};
  const int32_t mask = Com_GetGameMode() == GAME_MODE_ALIENS ? kCoopPlatformMask : kPlatformMask;
  G_TraceWorldPoint(trace, start, end, G_EntityNumber(ent), mask, nullptr);
  // On these failures the point is left unwritten, so callers may read it only after true.
  if (trace->fraction >= 1.0f || trace->startSolid || trace->allSolid) return false;
  for (int32_t i = 0; i < 3; ++i) point[i] = start[i] + (end[i] - start[i]) * trace->fraction;
  return true;
}

bool G_IsPlatformHit(const TraceResult* trace) {
  const int32_t hit = CM_TraceHitEntityNum(trace);
  return hit >= kFirstPlatformEntity && hit < WorldEntityNumber && g_entities[hit].isLive;
}

void G_AttachToPlatform(gentity* ent, const TraceResult* trace, const float* point) {
  if (!G_IsPlatformHit(trace)) return;
  // The origin moves first because the link keeps whatever transform the entity has at that
  // moment.
  G_SetEntityOrigin(ent, point);
  ent->gameFlags |= kMayBeLinked;
  G_EntityLinkToKeepTransform(ent, &g_entities[CM_TraceHitEntityNum(trace)], 0);
}

bool G_SettleOnPlatform(gentity* ent) {
  TraceResult trace{};
  float point[3];
  // The world's own number lies outside the platform range, so a body above plain ground is
  // neither moved nor linked.
  if (!G_TraceDownForPlatform(ent, &trace, kSettleDepth, point) || trace.normal[2] <= kWalkableNormalZ ||
      !G_IsPlatformHit(&trace))
    return false;
  G_AttachToPlatform(ent, &trace, point);
  return ent->tagLink != nullptr;
}

bool G_CorpseIsAirborne(const gentity* ent) {
  if (ent->tagLink) return false;
  uint8_t* falling = nullptr;
  uint8_t* settled = nullptr;
  if (CorpseStateBytes(ent, &falling, &settled) && *settled) return false;
  TraceResult trace{};
  float point[3];
  // Ground too steep to walk on still counts as airborne; unlike in G_SettleOnPlatform, the world
  // itself is good enough as ground.
  return !(G_TraceDownForPlatform(ent, &trace, kAirborneDepth, point) && trace.normal[2] > kWalkableNormalZ);
}

void GScr_CorpseStartFalling(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) {
    Scr_RaiseError();
    return;
  }
  uint8_t* falling = nullptr;
  uint8_t* settled = nullptr;
  const bool corpse = CorpseStateBytes(ent, &falling, &settled);
  if (corpse && G_CorpseIsAirborne(ent)) {
    Trajectory& pos = ent->entityState.positionTrajectory;
    Trajectory& ang = ent->entityState.angleTrajectory;
    pos.type = FallingType(pos.type);
    ang.type = FallingType(ang.type);
    return;
  }
  // A corpse riding a tag fails the airborne test too, so it ends here with its trajectory
  // untouched.
  if (!corpse || ent->tagLink) return;
  *falling = 1;
  *settled = 1;
  Trajectory& pos = ent->entityState.positionTrajectory;
  pos.type = TRAJ_GRAVITY;
  // Time, base and delta change together: the path is evaluated from the start time, so a stale
  // value in one of them would make the body jump.
  pos.startTime = level.time;
  pos.duration = 0;
  for (int32_t i = 0; i < 3; ++i) {
    pos.base[i] = ent->world.origin[i];
    pos.delta[i] = 0.0f;
  }
}

void GScr_PlayerCorpseSetFlag(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (ent->entityState.kind != ET_PLAYER_CORPSE) return Scr_RaiseError();
  const bool on = Scr_ArgInt(0) != 0;
  PlayerCorpseSlot& s = g_playerCorpseSlots[G_PlayerCorpseSlotOf(ent)];
  // A corpse that holds no slot (slot 0 names another) keeps no state.
  if (s.entityNumber == G_EntityNumber(ent)) s.scriptState = on ? 1 : 0;
}

void GScr_CorpseGetAnim(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  const int32_t n = G_EntityNumber(ent);
  const XAnimTree* tree = nullptr;
  const ClientAnimInfo* anim = nullptr;
  if (ent->entityState.kind == ET_PLAYER_CORPSE) {
    const PlayerCorpseSlot& s = g_playerCorpseSlots[G_PlayerCorpseSlotOf(ent)];
    if (s.entityNumber == n) tree = s.animTree;
  } else if (ent->entityState.kind == ET_AGENT_CORPSE) {
    const AgentCorpseSlot& s = g_agentCorpseSlots[G_AgentCorpseSlotOf(ent)];
    if (s.entityNumber == n) {
      tree = s.animTree;
      anim = &s.anim;
    }
  } else {
    Scr_RaiseError();
    return;
  }
  // A tree the scripts never named gives number 0, which no animation argument accepts.
  const uint32_t treeNumber = tree ? static_cast<uint32_t>(Scr_FindAnimTreeIndex(tree->anims, kScriptAnimUser)) : 0u;
  // The tree number fills the upper 16 bits and the animation the lower: tree 3 with animation 25
  // returns 3 * 65536 + 25 = 196633.
  Scr_ReturnAnim(treeNumber << 16 | CorpseAnim(ent, anim));
}
