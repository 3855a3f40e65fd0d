// Entities riding on tags of other entities: linking and unlinking with the parents' child
// lists, the per-frame placement of a linked entity, the hand-over of children to another
// entity, the re-resolution of tags after a model change and the blends of links and views.
#include "game/world/g_tag_link.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/bots/agent_frame.h"
#include "core/math.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_run_services.h"
#include "game/world/g_slide_move.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Trajectory types a link may not take over (physics drives them).
constexpr int32_t kPhysicsTrajectoryFirst = 11;
// The range is inclusive: G_EntityLinkToTag refuses types 11, 12 and 13, and G_EntityUnlinkFromTag
// uses the same two bounds.
constexpr int32_t kPhysicsTrajectoryLast = 13;
constexpr int32_t kTrajectoryStationary = 1;

// Links live in this fixed pool, and s_used at the same index tells whether a slot is taken. An
// entity holds a bare pointer into the pool, so a slot must stay marked for as long as some
// tagLink points at it.
TagLink s_pool[TAG_LINK_POOL_SIZE];
bool s_used[TAG_LINK_POOL_SIZE];

// Takes the first free slot by a linear scan. Null when all 2048 are taken, which
// G_EntityLinkToTag reports as false.
TagLink* AllocLink() {
  for (int32_t i = 0; i < TAG_LINK_POOL_SIZE; ++i)
    if (!s_used[i]) {
      s_used[i] = true;
      // The slot is wiped here because FreeLink leaves the old contents in place; without this a
      // new link would start with the last one's offset, blend and siblings.
      s_pool[i] = TagLink{};
      return &s_pool[i];
    }
  return nullptr;
}

void FreeLink(TagLink* link) {
  // The index comes from pointer distance, and a link outside the pool is ignored. The tag name
  // must already be cleared, as G_EntityUnlinkFromTag does, since the next AllocLink overwrites it
  // with a plain assignment.
  ptrdiff_t i = link - s_pool;
  if (i >= 0 && i < TAG_LINK_POOL_SIZE) s_used[i] = false;
}

// Rows 0-2 take the axis and row 3 the origin, the layout that TagLink::offset and the matrix
// products here share.
void EntityTransform(const gentity* ent, float m[4][3]) {
  Math_AnglesToAxis(ent->world.angles, m);
  Math_Vec3Copy(ent->world.origin, m[3]);
}

PlayerState* ActorState(gentity* ent) { return G_EntityClientOrAgent(ent); }

// Takes the child out of its parent's singly linked list. It walks the address of each incoming
// pointer, so removing the head (firstLinkedChild) and removing a later sibling are the same
// store. It needs child->tagLink, so it must run before that field is cleared.
void RemoveFromParent(gentity* child) {
  TagLink* link = child->tagLink;
  gentity* parent = link->parent;
  if (!parent) return;
  for (gentity** at = &parent->firstLinkedChild; *at; at = &(*at)->tagLink->nextSibling) {
    if (*at == child) {
      *at = link->nextSibling;
      return;
    }
    // The loop step reads nextSibling through this entity's tagLink, so a list member without a
    // link has to end the walk first.
    if (!(*at)->tagLink) return;
  }
}

// Climbs from the parent through its own parents. A child linked to itself is caught on the first
// step, since parent equals child. The climb ends because this test keeps loops from being built:
// with B linked to A, linking A to B finds A above B and is refused.
bool WouldCycle(const gentity* child, const gentity* parent) {
  for (const gentity* at = parent; at; at = at->tagLink ? at->tagLink->parent : nullptr)
    if (at == child) return true;
  return false;
}

// Whether the corpse slot holding the entity still has it falling.
bool CorpseIsFalling(const gentity* ent) {
  // Player and agent corpses have separate slot tables of the same size, so one loop serves both
  // and the entity's kind picks the table. A body found in neither counts as not falling.
  const int32_t n = G_EntityNumber(ent);
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    if (ent->entityState.kind == ET_PLAYER_CORPSE && g_playerCorpseSlots[i].entityNumber == n)
      return g_playerCorpseSlots[i].falling != 0;
    if (ent->entityState.kind == ET_AGENT_CORPSE && g_agentCorpseSlots[i].entityNumber == n)
      return g_agentCorpseSlots[i].falling != 0;
  }
  return false;
}

// The tag's bone on the entity's model, -1 when the entity has no model or no such tag.
int32_t TagBone(gentity* ent, ScrStringId tag) {
  if (!SV_EntityHasDObj(&ent->world)) return -1;
  return SV_DObjGetBoneIndex(&ent->world, tag);
}

}  // namespace

// Makes the link and puts the child at the head of the parent's list. The checks that can fail
// come before the child's fields change, except that an existing link is dropped first: when the
// tag is missing, a cycle would form or the pool is full, the child ends up with no link at all,
// not with its old one.
bool G_EntityLinkToTag(gentity* child, gentity* parent, ScrStringId tagName) {
  int32_t type = child->entityState.positionTrajectory.type;
  if (type >= kPhysicsTrajectoryFirst && type <= kPhysicsTrajectoryLast) return false;
  if (child->tagLink) G_EntityUnlinkFromTag(child);
  // With no tag name the bone stays -1 and the link follows the parent's origin. A named tag must
  // exist on the parent's current model, or the link is refused.
  int32_t bone = -1;
  if (tagName) {
    bone = TagBone(parent, tagName);
    if (bone < 0) return false;
  }
  // Tested after the old link is gone, so the child's former parent plays no part in the climb.
  if (WouldCycle(child, parent)) return false;
  TagLink* link = AllocLink();
  if (!link) return false;
  link->parent = parent;
  ScrStr_SetField(&link->tagName, tagName);
  link->tagIndex = bone;
  link->nextSibling = parent->firstLinkedChild;
  parent->firstLinkedChild = child;
  child->tagLink = link;
  if (PlayerState* ps = ActorState(child)) {
    // A new link starts with the stored offset switched off for players and agents;
    // LinkedPlayerTransform reads this bit to choose between the bare tag and the offset.
    ps->controlFlags &= ~PLAYER_LINK_APPLY_OFFSET;
    // A player that keeps its own position (a linked view) keeps its movement too.
    if (!(ps->controlFlags & PLAYER_LINK_OWN_POSITION)) {
      // Two move types have a linked counterpart and the others are left alone. The unlink maps
      // the same two pairs back, so a new linked move type needs a line in both places.
      if (ps->moveType == MOVE_NORMAL) ps->moveType = MOVE_LINKED;
      else if (ps->moveType == MOVE_DEAD) ps->moveType = MOVE_DEAD_LINKED;
    }
  }
  G_UpdateLinkState(child);
  return true;
}

// Links the child where it stands. The offset is the child's transform times the inverse of the
// parent's, so multiplying by the parent again gives the child back. With an unturned parent at x
// 100 and the child at x 110 the offset is 10; when the parent moves to 200 the child goes to 210.
bool G_EntityLinkToKeepTransform(gentity* child, gentity* parent, ScrStringId tagName) {
  if (!G_EntityLinkToTag(child, parent, tagName)) return false;
  float childTransform[4][3], parentTransform[4][3], inverse[4][3];
  EntityTransform(child, childTransform);
  // The link must exist before this call, because the parent transform is looked up through
  // child->tagLink.
  G_GetTagLinkParentTransform(child, parentTransform);
  Math_Mat43InvertRigid(parentTransform, inverse);
  Math_Mat43Multiply(childTransform, inverse, child->tagLink->offset);
  G_UpdateLinkState(child);
  return true;
}

bool G_EntityLinkToWithOffset(gentity* child, gentity* parent, ScrStringId tagName, const float* originOffset,
                              const float* angleOffset) {
  if (!G_EntityLinkToTag(child, parent, tagName)) return false;
  // The angles fill rows 0-2 of the offset and the origin fills row 3, both measured in the tag's
  // frame. The child is not moved here; G_UpdateTagLinkedEntity places it from the offset.
  Math_AnglesToAxis(angleOffset, child->tagLink->offset);
  Math_Vec3Copy(originOffset, child->tagLink->offset[3]);
  G_UpdateLinkState(child);
  return true;
}

// Leaves the child at its present world place, gives it a trajectory to go on with, restores a
// player's view and movement, and then releases the link. Does nothing when there is no link.
void G_EntityUnlinkFromTag(gentity* child) {
  TagLink* link = child->tagLink;
  if (!link) return;
  // The bit is flipped, not set, so every unlink changes it whatever its value was.
  child->entityState.stateFlags ^= 2u;
  // Read before the origin and angle setters run, because the choice below depends on the type the
  // entity had while linked.
  const int32_t type = child->entityState.positionTrajectory.type;
  float origin[3], angles[3];
  // Local copies, so the setters are not handed pointers into the entity they are changing.
  Math_Vec3Copy(child->world.origin, origin);
  Math_Vec3Copy(child->world.angles, angles);
  G_SetEntityOrigin(child, origin);
  G_SetEntityAngles(child, angles);
  const int32_t kind = child->entityState.kind;
  if (kind == ET_MISSILE) child->entityState.typeWords[MISSILE_WORD_GROUND] = NoEntityNumber;
  Trajectory& pos = child->entityState.positionTrajectory;
  if (type >= kPhysicsTrajectoryFirst && type <= kPhysicsTrajectoryLast) {
    // Any type of the physics range goes back to its first member: 13 becomes 11.
    pos.type = kPhysicsTrajectoryFirst;
  } else if (kind == ET_PLAYER_CORPSE || kind == ET_AGENT_CORPSE) {
    // A body let go in mid-fall drops from here; one that had settled stays put.
    if (CorpseIsFalling(child)) {
      pos.type = TRAJ_GRAVITY;
      pos.startTime = level.time;
    } else {
      pos.type = kTrajectoryStationary;
    }
  }
  if (PlayerState* ps = ActorState(child)) {
    // Pitch and yaw survive the unlink, but the roll picked up from the tag is dropped. The body's
    // own pitch is levelled as well.
    const float view[3] = {ps->viewAngles[0], ps->viewAngles[1], 0.0f};
    if (child->gameClient) G_SetPlayerViewAngles(child, view);
    else if (child->agentRec) Agent_SetViewAngles(child, view);
    child->world.angles[0] = 0.0f;
  }
  // The list removal reads the link, so it comes before tagLink is cleared; the slot is freed
  // last, once nothing here needs it.
  RemoveFromParent(child);
  child->tagLink = nullptr;
  if (PlayerState* ps = ActorState(child)) {
    if (ps->controlFlags & PLAYER_LINK_OWN_POSITION) {
      // A linked view ends where the view was when it began.
      if (child->gameClient) G_SetPlayerViewAngles(child, child->gameClient->frame.linkSavedViewAngles);
      ps->controlFlags &= ~(PLAYER_LINK_OWN_POSITION | PLAYER_LINK_OWN_POSITION_TAG);
      ps->linkWords[PLAYER_LINK_VIEW_ENTITY] = NoEntityNumber;
    }
    ps->controlFlags &= ~(PLAYER_LINK_APPLY_OFFSET | PLAYER_LINK_OWN_POSITION);
    // Undoes the move type change made by G_EntityLinkToTag. A move type that was changed to
    // something else during the link is kept.
    if (ps->moveType == MOVE_LINKED) ps->moveType = MOVE_NORMAL;
    else if (ps->moveType == MOVE_DEAD_LINKED) ps->moveType = MOVE_DEAD;
  }
  G_UpdateLinkState(child);
  // Cleared through ScrStr_SetField, the way the name was stored, before the slot can be handed
  // out again.
  ScrStr_SetField(&link->tagName, 0);
  FreeLink(link);
}

void G_EntityUnlinkIfLinked(gentity* ent) {
  if (ent->tagLink) G_EntityUnlinkFromTag(ent);
}

bool G_EntityIsTagLinked(const gentity* ent) { return ent->tagLink != nullptr; }

// Needs a child with a link and a parent. The bone is used when the link has a tag, the parent has
// a model and a player's link options do not ask to ignore the tag; in every other case the
// parent's own origin and angles stand in.
void G_GetTagLinkParentTransform(gentity* child, float out[4][3]) {
  TagLink* link = child->tagLink;
  gentity* parent = link->parent;
  bool ignoreTag = child->gameClient && child->gameClient->frame.linkOptions[3];
  if (link->tagIndex >= 0 && link->tagName && !ignoreTag && SV_EntityHasDObj(&parent->world)) {
    G_EntityBoneTransform(parent, link->tagIndex, out, out[3]);
    return;
  }
  EntityTransform(parent, out);
}

// World transform = offset times parent. The result goes to the world fields and to both
// trajectories, which are made stationary so that evaluating them at any time gives the same
// place.
void G_UpdateTagLinkedEntity(gentity* ent) {
  if (!ent->tagLink || !ent->tagLink->parent) return;
  float parent[4][3], world[4][3];
  G_GetTagLinkParentTransform(ent, parent);
  Math_Mat43Multiply(ent->tagLink->offset, parent, world);
  float angles[3];
  Math_AxisToAngles(world, angles);
  Math_Vec3Copy(world[3], ent->world.origin);
  Math_Vec3Copy(angles, ent->world.angles);
  for (Trajectory* t : {&ent->entityState.positionTrajectory, &ent->entityState.angleTrajectory}) {
    t->type = kTrajectoryStationary;
    t->startTime = 0;
    t->duration = 0;
    // Leftover motion from before the link is wiped, so the trajectory holds nothing but its base.
    t->delta[0] = t->delta[1] = t->delta[2] = 0.0f;
  }
  Math_Vec3Copy(world[3], ent->entityState.positionTrajectory.base);
  Math_Vec3Copy(angles, ent->entityState.angleTrajectory.base);
  // Comes last, so the entity is linked into the world with the origin and angles just written.
  SV_LinkWorldEntity(&ent->world);
}

void G_UpdateTagLink(gentity* ent) { G_UpdateTagLinkedEntity(ent); }

// Pops each child from the source and pushes it on the destination, so the order is reversed: A,
// B, C arrive as C, B, A ahead of the children already there. Children linked to the origin just
// change parent; those on a tag need the same tag name on the new model.
void G_TransferLinkedChildren(gentity* source, gentity* destination) {
  bool hasModel = SV_EntityHasDObj(&destination->world);
  while (gentity* child = source->firstLinkedChild) {
    TagLink* link = child->tagLink;
    // The head moves on before nextSibling is rewritten for the new list; the other way round the
    // rest of the source's children would be lost.
    source->firstLinkedChild = link ? link->nextSibling : nullptr;
    if (!link) break;
    link->parent = destination;
    link->nextSibling = destination->firstLinkedChild;
    destination->firstLinkedChild = child;
    if (!link->tagName) continue;
    int32_t bone = hasModel ? SV_DObjGetBoneIndex(&destination->world, link->tagName) : -1;
    // The tag is gone, so the child is let go. It is already in the destination's list with its
    // parent set, which is what RemoveFromParent relies on to take it out again.
    if (bone < 0) {
      ScrStr_SetField(&link->tagName, 0);
      link->tagIndex = -1;
      G_UpdateLinkState(child);
      G_EntityUnlinkFromTag(child);
    } else if (bone != link->tagIndex) {
      link->tagIndex = bone;
      G_UpdateLinkState(child);
    }
  }
}

// Looks up each child's tag by name after the entity's model changed, since the same tag may have
// another bone index there. Children whose tag is missing are unlinked, as are all tagged children
// when hasModel is false; children on the origin stay.
void G_RefreshLinkedChildrenTags(gentity* ent, bool hasModel) {
  gentity* child = ent->firstLinkedChild;
  while (child) {
    TagLink* link = child->tagLink;
    if (!link) break;
    // Fetched up front, because unlinking the child clears its tagLink and the way to the next
    // sibling with it.
    gentity* next = link->nextSibling;
    if (link->tagName) {
      int32_t bone = hasModel ? SV_DObjGetBoneIndex(&ent->world, link->tagName) : -1;
      if (bone < 0) {
        ScrStr_SetField(&link->tagName, 0);
        link->tagIndex = -1;
        G_UpdateLinkState(child);
        G_EntityUnlinkFromTag(child);
      } else if (bone != link->tagIndex) {
        link->tagIndex = bone;
        G_UpdateLinkState(child);
      }
    }
    child = next;
  }
}

// The area under a speed curve that rises over accel, holds, and falls over decel. Times are in
// seconds, and start is on the level.time clock. Accel and decel together should fit in total. A
// total of 0.001 or less counts as finished.
float G_LinkBlendFraction(float start, float accel, float decel, float total) {
  if (total <= 0.001f) return 1.0f;
  float t = static_cast<float>(level.time) * 0.001f - start;
  // Peak speed chosen so that the whole area is 1. With accel 1, decel 1 and total 4 it is 2 / 6 =
  // 1/3: the fraction is 1/6 after one second, 1/2 after two and 1 after four.
  float v = 2.0f / (2.0f * total - accel - decel);
  // The elapsed time is cut into the parts spent speeding up, cruising and slowing down. Each is
  // clamped to its phase, so times before the start give 0 and times past the end give 1.
  float a = std::clamp(t, 0.0f, accel);
  float cruise = std::max(0.0f, total - decel - accel);
  float m = std::clamp(t - accel, 0.0f, cruise);
  float e = std::clamp(t - accel - cruise, 0.0f, decel);
  float fraction = m * v;
  // The tests keep a phase of zero length from dividing by zero.
  if (accel > 0.0f) fraction += v / accel * 0.5f * a * a;
  if (decel > 0.0f) fraction += v * e - v / decel * 0.5f * e * e;
  return std::clamp(fraction, 0.0f, 1.0f);
}

void G_InitPlayerViewClamp(GameClient* client) {
  PlayerViewClamp& c = client->frame.viewClamp;
  // Top and right are the lower bounds, bottom and left the upper ones. From -180 to 180 gives a
  // half range of 180 around the link angles, which is a full turn.
  c.targetTop = -180.0f;
  c.targetRight = -180.0f;
  c.targetBottom = 180.0f;
  c.targetLeft = 180.0f;
  G_ResetPlayerViewClamp(&c);
}

// Jumps to the targets. Start and current values are set equal to them, and a total time of 0
// makes G_LinkBlendFraction return 1, so later updates stay on the targets.
void G_ResetPlayerViewClamp(PlayerViewClamp* c) {
  c->fromTop = c->currentTop = c->targetTop;
  c->fromRight = c->currentRight = c->targetRight;
  c->fromBottom = c->currentBottom = c->targetBottom;
  c->fromLeft = c->currentLeft = c->targetLeft;
  c->accelTime = 0.0f;
  c->totalTime = 0.0f;
}

// Frees every slot at once. Entities' tagLink and firstLinkedChild are not written here.
void G_ClearTagLinks() {
  std::memset(s_used, 0, sizeof(s_used));
  for (TagLink& link : s_pool) link = TagLink{};
}

// The blend is laid over the entity's per-kind words, so growing it past 32 words has to stop the
// build.
static_assert(sizeof(PlayerLinkBlend) <= sizeof(int32_t) * 32);

PlayerLinkBlend* G_PlayerLinkBlend(gentity* player) {
  // A view into the player entity and not a copy: writes through it change the entity, and it
  // shares its storage with whatever else uses those words.
  return reinterpret_cast<PlayerLinkBlend*>(player->kindData.words);
}

// Moves the four limits toward their targets and turns them into the centre and half range kept in
// the player state. With link pitch 10, top -30 and bottom 60 the half range is 45 and the centre
// 10 + 60 - 45 = 25, which allows -20 to 70.
void G_UpdatePlayerViewClampBlend(GameClient* client, const float* linkAngles) {
  PlayerViewClamp& c = client->frame.viewClamp;
  float g = G_LinkBlendFraction(c.startTime, c.accelTime, c.decelTime, c.totalTime);
  c.currentTop = c.fromTop + (c.targetTop - c.fromTop) * g;
  c.currentRight = c.fromRight + (c.targetRight - c.fromRight) * g;
  c.currentBottom = c.fromBottom + (c.targetBottom - c.fromBottom) * g;
  c.currentLeft = c.fromLeft + (c.targetLeft - c.fromLeft) * g;
  PlayerState& ps = client->playerState;
  float halfPitch = (c.currentBottom - c.currentTop) * 0.5f;
  float halfYaw = (c.currentLeft - c.currentRight) * 0.5f;
  ps.viewLimitCenter[0] = Math_AngleWrap360(linkAngles[0] + c.currentBottom - halfPitch);
  ps.viewLimitCenter[1] = Math_AngleWrap360(linkAngles[1] + c.currentLeft - halfYaw);
  ps.viewLimitRange[0] = halfPitch;
  ps.viewLimitRange[1] = halfYaw;
}

namespace {

void GetLinkAngles(const PlayerState* ps, float* out) {
  // The floats are copied bit for bit; a plain assignment between the words and floats would
  // convert the values.
  std::memcpy(out, &ps->linkWords[PLAYER_LINK_ANGLES], sizeof(float) * 3);
}

void SetLinkAngles(PlayerState* ps, const float* angles) {
  std::memcpy(&ps->linkWords[PLAYER_LINK_ANGLES], angles, sizeof(float) * 3);
}

// Moves view angle v onto a (pitch and yaw) the shortest way round; the delta angles take the
// same turn so the client's commands keep agreeing with the view.
void TurnViewOnto(PlayerState* ps, const float* target) {
  for (int32_t i = 0; i < 2; ++i) {
    // The difference in turns, less its nearest whole number, lies within half a turn. From 10 to
    // 350 it is 340 / 360 = 0.944, which becomes -0.056 or -20 degrees, so the view goes to -10
    // and not the long way up. Roll is left alone.
    float k = (target[i] - ps->viewAngles[i]) / 360.0f;
    k = (k - std::floor(k + 0.5f)) * 360.0f;
    ps->viewAngles[i] += k;
    ps->angleOffsets[i] += k;
  }
}

// The view locked to the tag, or turning with it by the link view fraction.
void UpdateLinkedPlayerView(gentity* player, const float transform[4][3], float f) {
  GameClient* client = player->gameClient;
  PlayerState* ps = &client->playerState;
  float tagAngles[3];
  Math_AxisToAngles(transform, tagAngles);
  // Done ahead of the branch, so the clamp follows the tag in both view modes.
  G_UpdatePlayerViewClampBlend(client, tagAngles);
  float q[4];
  Math_AxisToQuat(transform, q);
  float angles[3];
  if (ps->controlFlags & PLAYER_LINK_VIEW_LOCKED) {
    float o[4];
    // At f = 0 the view has the orientation saved at the start of the blend, at f = 1 the tag's.
    // Without a blend f is 1, so the saved orientation has no effect.
    Math_QuatLerpShortest(G_PlayerLinkBlend(player)->startOrientation, q, f, o);
    Axis3 axis;
    Math_QuatToAxis(o, axis);
    Math_AxisToAngles(axis, angles);
    SetLinkAngles(ps, angles);
    TurnViewOnto(ps, angles);
    return;
  }
  ClientFrameState& fr = client->frame;
  // The tag's turn since the last frame, in world terms: last^T x now.
  Axis3 turn = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // With no orientation remembered yet the turn stays the identity, and the view does not jump on
  // the first frame.
  if (fr.linkTagQuatValid) {
    Axis3 last, lastT;
    Math_QuatToAxis(fr.linkTagQuat, last);
    Math_AxisTranspose(last, lastT);
    Math_AxisMultiply(lastT, transform, turn);
  }
  fr.linkTagQuatValid = 1;
  // Stored after the turn was measured, ready for the next frame.
  std::memcpy(fr.linkTagQuat, q, sizeof(q));
  float d[4], part[4];
  Math_AxisToQuat(turn, d);
  const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The link view fraction scales the tag's turn: 0 leaves the view still and 1 carries it fully
  // along. A tag yawing 20 degrees at 0.5 turns the view by 10.
  Math_QuatLerpShortest(identity, d, fr.linkViewFraction, part);
  Axis3 partial, view, turned;
  Math_QuatToAxis(part, partial);
  Math_AnglesToAxis(ps->viewAngles, view);
  // The partial turn goes on the right, the world side in this row-vector order, so a tag's yaw
  // swings the view about the world's vertical whatever its pitch.
  Math_AxisMultiply(view, partial, turned);
  Math_AxisToAngles(turned, angles);
  TurnViewOnto(ps, angles);
  if (client->frame.linkOptions[2]) {
    SetLinkAngles(ps, tagAngles);
  } else {
    // The reference turns with the view it was taken for.
    float link[3];
    GetLinkAngles(ps, link);
    Axis3 linkAxis, linkTurned;
    Math_AnglesToAxis(link, linkAxis);
    Math_AxisMultiply(linkAxis, partial, linkTurned);
    Math_AxisToAngles(linkTurned, link);
    SetLinkAngles(ps, link);
  }
}

// The body follows the link: from the blend's moving start point onto the goal on the tag.
void UpdateLinkedPlayerOrigin(gentity* player, const float transform[4][3], float f) {
  GameClient* client = player->gameClient;
  PlayerState* ps = &client->playerState;
  float goal[3];
  if (client->frame.linkOptions[0]) {
    // The eye lands on the tag.
    const float eye[3] = {0.0f, 0.0f, ps->eyeHeight};
    // The eye point is carried along as if the body leaned with the tag, then the body is hung
    // upright below it. On an unturned tag the two steps cancel; with the tag rolled 90 degrees at
    // height 100 and an eye height of 60, the goal is at height 40.
    Math_Mat43TransformPoint(eye, transform, goal);
    goal[2] -= ps->eyeHeight;
  } else if (client->frame.linkOptions[1]) {
    // The body is carried toward the tag but not through the world.
    float origin[3], velocity[3];
    Math_Vec3Copy(player->world.origin, origin);
    // The velocity is the whole gap to the tag and the frame time is 1, so an unobstructed slide
    // covers it in one move.
    for (int32_t i = 0; i < 3; ++i) velocity[i] = transform[3][i] - origin[i];
    static const float kUp[3] = {0.0f, 0.0f, 1.0f};
    SlideMoveRecord move{};
    move.frameTime = 1.0f;
    move.origin = origin;
    move.velocity = velocity;
    move.bounds = &player->world.box;
    move.groundNormal = kUp;
    move.passEntity = G_EntityNumber(player);
    move.clipMask = static_cast<int32_t>(player->moveClipMask & ~0x4000u);
    move.clipVelocity = [](const float* in, const float* normal, float* out) {
      // Takes out the part of the velocity that runs along the surface normal: (10, 0, -5) against
      // a floor (0, 0, 1) becomes (10, 0, 0).
      const float dot = Math_Vec3Dot(in, normal);
      for (int32_t i = 0; i < 3; ++i) out[i] = in[i] - normal[i] * dot;
    };
    G_BoxStepSlideMove(&move);
    // The move worked on the local origin through its pointer, so this is where the slide ended,
    // which may be short of the tag.
    Math_Vec3Copy(origin, goal);
  } else {
    Math_Vec3Copy(transform[3], goal);
  }
  float start[3];
  // Without a blend the start equals the goal, and the mix below yields the goal.
  Math_Vec3Copy(goal, start);
  if (player->tagLink->blend) {
    const PlayerLinkBlend* b = G_PlayerLinkBlend(player);
    // The start point keeps drifting at the velocity the player had, timed to 50 ms past
    // level.time. From 0 at 100 units per second, half a second puts the start at 50; with the
    // goal at 200 and f = 0.25 the body is at 87.5.
    float seconds = static_cast<float>(level.time + 50) * 0.001f - b->startTime;
    for (int32_t i = 0; i < 3; ++i) start[i] = b->startPoint[i] + b->startVelocity[i] * seconds;
  }
  float origin[3];
  for (int32_t i = 0; i < 3; ++i) origin[i] = start[i] + (goal[i] - start[i]) * f;
  // The world entity, the player state and the trajectory base take the same origin and have to
  // stay in step.
  Math_Vec3Copy(origin, player->world.origin);
  Math_Vec3Copy(origin, ps->position);
  player->entityState.positionTrajectory.type = kTrajectoryStationary;
  Math_Vec3Copy(origin, player->entityState.positionTrajectory.base);
}

// A link transform taken relative to a turned entity the player stands on.
void RelativeToGround(const gentity* player, float out[4][3]) {
  const PlayerState* ps = &player->gameClient->playerState;
  const int32_t g = ps->groundEntity;
  // No valid ground entity, or the player itself, leaves the transform as it is.
  if (g < 0 || g >= ENTITY_COUNT || g == G_EntityNumber(player)) return;
  const float* ga = g_entities[g].world.angles;
  if (ga[0] == 0.0f && ga[1] == 0.0f && ga[2] == 0.0f) return;
  Axis3 ground, groundT, relative;
  Math_AnglesToAxis(ga, ground);
  Math_AxisTranspose(ground, groundT);
  // Multiplying by the transposed ground axis removes the ground's turn: a tag at yaw 120 on
  // ground at yaw 30 comes out as 90. The copy covers the three axis rows, so the origin in row 3
  // stays in world terms.
  Math_AxisMultiply(out, groundT, relative);
  std::memcpy(out, relative, sizeof(relative));
}

// The link transform of a player: the tag, with the stored offset when the link asks for it,
// and relative to a turned entity the player stands on.
void LinkedPlayerTransform(gentity* player, float out[4][3]) {
  const PlayerState* ps = &player->gameClient->playerState;
  float tag[4][3];
  G_GetTagLinkParentTransform(player, tag);
  // The offset is applied before the ground is taken out, because it is measured against the tag
  // in world terms.
  if (ps->controlFlags & PLAYER_LINK_APPLY_OFFSET) Math_Mat43Multiply(player->tagLink->offset, tag, out);
  else std::memcpy(out, tag, sizeof(tag));
  RelativeToGround(player, out);
}

}  // namespace

// The order matters: the transform and blend fraction are worked out once, and the view is updated
// before the early return, so a player that keeps its own position still has its view driven by
// the tag but is neither moved nor relinked into the world.
void G_UpdateLinkedPlayer(gentity* player) {
  GameClient* client = player->gameClient;
  if (!client || !player->tagLink || !player->tagLink->parent) return;
  float transform[4][3];
  LinkedPlayerTransform(player, transform);
  float f = 1.0f;
  if (player->tagLink->blend) {
    const PlayerLinkBlend* b = G_PlayerLinkBlend(player);
    f = G_LinkBlendFraction(b->startTime, b->accelTime, b->decelTime, b->totalTime);
  }
  UpdateLinkedPlayerView(player, transform, f);
  if (client->playerState.controlFlags & PLAYER_LINK_OWN_POSITION) return;
  UpdateLinkedPlayerOrigin(player, transform, f);
  SV_LinkWorldEntity(&player->world);
}

// Sets the reference angles for a fresh link, so the link must exist and the link options be
// filled in first. The reference is the tag's angles, without the stored offset, when option 2 is
// set and zero otherwise; the clamp is then centred on it at once, without waiting for the next
// frame.
void G_PlayerLinkSetup(gentity* player) {
  GameClient* client = player->gameClient;
  if (!client || !player->tagLink) return;
  float angles[3] = {0.0f, 0.0f, 0.0f};
  if (client->frame.linkOptions[2]) {
    float transform[4][3];
    G_GetTagLinkParentTransform(player, transform);
    RelativeToGround(player, transform);
    Math_AxisToAngles(transform, angles);
  }
  SetLinkAngles(&client->playerState, angles);
  G_UpdatePlayerViewClampBlend(client, angles);
}
