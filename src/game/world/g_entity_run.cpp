// The entity run: movers and vehicles first so that what they carry moves with them, then
// everything else; each entity at most once per frame, its tag parent before it.
#include "game/world/g_entity_run.h"

#include "core/error.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_run_services.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_tag_link.h"
#include "vehicles/veh_instance.h"

namespace {

// Smallest squared change of origin or angles that counts as a move.
constexpr float kMovedEpsilonSq = 1.0000001e-6f;
constexpr int32_t kExpiryWord = 29 - 21;  // a type word of the entity state
constexpr int32_t kLinkWord = 55 - 51;

// Every entity number fits: a list never overflows however the entities split.
int32_t s_firstList[ENTITY_COUNT];
int32_t s_secondList[ENTITY_COUNT];

// Movers and vehicles go in the first list, except one linked to a missile: missiles run in the
// second list, so it waits there with its parent.
bool RunsBeforeRiders(const gentity* ent) {
  int32_t kind = ent->entityState.kind;
  if (kind != ET_SCRIPTMOVER && kind != ET_VEHICLE) return false;
  const TagLink* link = ent->tagLink;
  return !(link && link->parent && link->parent->entityState.kind == ET_MISSILE);
}

void RunList(const int32_t* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    gentity* ent = &g_entities[list[i]];
    // The lists were made before anything ran, so an earlier entity's run may have released this
    // one.
    if (!ent->isLive) continue;
    G_RunEntity(ent);
    // An entity already run as somebody's parent returns at once from G_RunEntity and gets its
    // link state here.
    G_UpdateLinkState(ent);
  }
}

}  // namespace

int32_t& G_EntityExpiryTime(gentity* ent) { return ent->entityState.typeWords[kExpiryWord]; }
uint32_t& G_EntityLinkWord(gentity* ent) {
  return reinterpret_cast<uint32_t&>(ent->entityState.words51[kLinkWord]);
}
uint32_t& G_EntityClientMask(gentity* ent) { return ent->hiddenFromClients[0]; }

void G_RunEntities() {
  int32_t firstCount = 0;
  int32_t secondCount = 0;
  // Both lists are complete before the first run, so an entity spawned during the runs is not run
  // by RunList until the next frame.
  for (level.currentEntityNum = 0; level.currentEntityNum < level.numEntities; ++level.currentEntityNum) {
    const gentity* ent = &g_entities[level.currentEntityNum];
    if (!ent->isLive) continue;
    if (RunsBeforeRiders(ent))
      s_firstList[firstCount++] = level.currentEntityNum;
    else
      s_secondList[secondCount++] = level.currentEntityNum;
  }
  RunList(s_firstList, firstCount);
  // Between the lists: the carriers have reached their new places, and the riders have not yet
  // run.
  G_MoveRiders();
  RunList(s_secondList, secondCount);
}

void G_RunEntity(gentity* ent) {
  float oldOrigin[3], oldAngles[3];
  // Taken before anything can move the entity, so that G_MarkEntityMoved sees the whole change
  // made by this run.
  Math_Vec3Copy(ent->world.origin, oldOrigin);
  Math_Vec3Copy(ent->world.angles, oldAngles);
  if (ent->processedFrame == level.frameNum) return;
  // Marked before the parent is run, so a circle of links ends at the check above instead of
  // recursing for ever.
  ent->processedFrame = level.frameNum;
  TagLink* link = ent->tagLink;
  if (link && link->parent && link->parent->isLive) G_RunEntity(link->parent);
  if (ent->gameClient) {
    G_RunClient(ent);
    return;
  }
  // The entity still runs at its exact expiry time: with expiry 1000 it is released only when the
  // time is past 1000.
  if ((ent->entityState.stateFlags & ESF_EXPIRES) && level.time > G_EntityExpiryTime(ent)) {
    G_ReleaseEntity(ent);
    return;
  }
  // An entity waiting out its event does nothing else; it neither moves nor thinks until its
  // lifetime is over.
  if (ent->releaseAfterEvent) {
    if (level.time - ent->serverEventTime > EVENT_ENTITY_LIFE_MS) G_ReleaseEntity(ent);
    return;
  }
  const int32_t kind = ent->entityState.kind;
  const bool corpse = kind == ET_PLAYER_CORPSE || kind == ET_AGENT_CORPSE;
  // The item flag takes precedence over the kind, except for corpses, which keep their own run.
  if (!corpse && ent->runsAsItem) {
    G_RunItem(ent);
    return;
  }
  switch (kind) {
    case ET_PLAYER_CORPSE:
    case ET_AGENT_CORPSE:
      G_RunCorpse(ent);
      return;
    case ET_MISSILE:
      G_RunMissile(ent);
      return;
    case ET_ITEM:
      // A free item moves by its own run. A linked one follows its tag, so only its think is
      // needed.
      if (!ent->tagLink) {
        G_RunItem(ent);
        return;
      }
      G_UpdateTagLink(ent);
      G_RunEntityThink(ent);
      return;
    case ET_GENERAL:
      if (ent->tagLink) G_UpdateTagLink(ent);
      G_RunEntityThink(ent);
      break;
    case ET_SCRIPTMOVER:
    case ET_PRIMARY_LIGHT:
    case ET_PLANE:
      G_RunMover(ent);
      break;
    default:
      G_RunEntityThink(ent);
      break;
  }
  // The think may have released the entity; a released record is not marked.
  if (ent->isLive) G_MarkEntityMoved(ent, oldOrigin, oldAngles);
}

void G_RunEntityThink(gentity* ent) {
  const int32_t thinkTime = ent->nextThinkTime;
  // Zero or less means that no think is scheduled.
  if (thinkTime <= 0 || thinkTime > level.time) return;
  // Cleared before the call, so that the handler can schedule the next think; clearing it
  // afterwards would erase that.
  ent->nextThinkTime = 0;
  const EntityHandler* row = ent->handlerRow < ENT_HANDLER_COUNT ? &g_entityHandlers[ent->handlerRow] : nullptr;
  if (!row || !row->onThink) {
    Com_RaiseError(ERR_DROP, "NULL ent->think");
    return;
  }
  row->onThink(ent);
}

void G_MarkEntityMoved(gentity* ent, const float* oldOrigin, const float* oldAngles) {
  // A vehicle moved in the vehicles' frame, before its run: its record keeps where it stood.
  if (const VehicleInstance* veh = ent->vehicleInstance) {
    oldOrigin = veh->prevOrigin;
    oldAngles = veh->prevAngles;
  }
  // Squared distances are compared, so the limit is about 0.001 units or degrees: a change of
  // 0.0005 gives 0.00000025 and does not count, one of 0.01 gives 0.0001 and does.
  const bool moved = Math_Vec3DistanceSq(ent->world.origin, oldOrigin) > kMovedEpsilonSq ||
                     Math_Vec3DistanceSq(ent->world.angles, oldAngles) > kMovedEpsilonSq;
  if (moved)
    ent->gameFlags |= GFL_MOVED_THIS_FRAME;
  else
    ent->gameFlags &= ~GFL_MOVED_THIS_FRAME;
}

// Packs the rider flag, the parent and the tag into one word of the entity state. Each part is
// masked out before it is written, so the others keep their values.
void G_UpdateLinkState(gentity* ent) {
  uint32_t& word = G_EntityLinkWord(ent);
  const int32_t kind = ent->entityState.kind;
  if (kind == ET_PLANE || (kind == ET_SCRIPTMOVER && !G_ScriptableOwnsEntity(ent))) {
    if (G_MoverHasRiders(ent))
      word |= LINK_HAS_RIDERS;
    else
      word &= ~LINK_HAS_RIDERS;
  }
  const TagLink* link = ent->tagLink;
  // Players, agents and unlinked entities carry no parent; clearing those bits also removes a link
  // from an earlier frame.
  if (!link || !link->parent || ent->gameClient || ent->agentRec) {
    word &= ~LINK_PARENT_MASK;
    return;
  }
  gentity* parent = link->parent;
  if (parent->world.serverFlags & LINKF_NEVER_SENT) {
    word &= ~LINK_PARENT_MASK;
    return;
  }
  if (!link->tagName) {
    // Without a tag name the tag bits are zeroed and the no-tag flag set, which tells this case
    // from tag index 0.
    word = (word & ~LINK_TAG_MASK) | LINK_NO_TAG;
  } else {
    word = (word & ~(LINK_TAG_MASK | LINK_NO_TAG)) |
           ((static_cast<uint32_t>(link->tagIndex) & 0xFFu) << LINK_TAG_SHIFT);
  }
  // The number is stored plus one, so 0 can mean no parent: entity 0 is stored as 1.
  word = (word & ~LINK_PARENT_MASK) | ((static_cast<uint32_t>(G_EntityNumber(parent)) + 1) & LINK_PARENT_MASK);
  if (kind != ET_PLAYER_CORPSE) {
    // The offset's fourth row is its translation and the first three are its rotation, here turned
    // into angles. A player corpse keeps its trajectory values.
    Math_Vec3Copy(link->offset[3], ent->entityState.positionTrajectory.delta);
    Math_AxisToAngles(link->offset, ent->entityState.angleTrajectory.delta);
  }
  uint32_t& parentMask = G_EntityClientMask(parent);
  // Drops from the parent's mask the clients missing from the child's: parent 0110 and child 0011
  // leave the parent 0010. With several children the mask narrows with each one.
  const uint32_t joint = parentMask & G_EntityClientMask(ent);
  if (joint != parentMask) parentMask = joint;
}
