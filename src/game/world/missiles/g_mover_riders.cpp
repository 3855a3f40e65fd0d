// Riders of movers and vehicles. The pushes of one frame only record who they carried; the
// riders are placed once, after every mover and vehicle has moved.
#include "game/world/missiles/g_mover_riders.h"

#include <cmath>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/path_node.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_rider.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_main.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "vehicles/veh_contact.h"

// One record for each entity number that can ride. The pushes fill it through G_RecordRider, and
// G_MoveRiders uses it up and clears it. An empty record holds NoEntityNumber as its mover,
// because zero is a valid entity number.
RiderRecord g_riderRecords[RIDER_RECORD_COUNT];

namespace {

// Contents taken out of a rider's clip mask, so that another player's body does not count as solid
// in the standing and stuck traces.
constexpr int32_t kRiderMaskDrop = CONTENTS_PLAYER_BODY | 0x4000;
// The standing player box that kind-1 transforms of clients report.
const Bounds kStandingBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

bool IsMoverNumber(int32_t n) { return n >= ENT_FIRST_MOVER && n <= ENT_LAST_MOVER; }
bool Mantling(const PlayerState* ps) { return (ps->moveFlags & MOVEF_MANTLE) != 0; }
bool IsPlatformKind(const gentity* ent) {
  return ent->entityState.kind == ET_SCRIPTMOVER || ent->entityState.kind == ET_VEHICLE;
}

// Reads the rates that G_RunMover leaves in the deltas. A single axis of movement or turning is
// enough, and the small threshold keeps rounding noise from counting as motion.
bool Moving(const gentity* m) {
  const float* p = m->entityState.positionTrajectory.delta;
  const float* a = m->entityState.angleTrajectory.delta;
  for (int32_t i = 0; i < 3; ++i)
    if (std::fabs(p[i]) > 0.001f || std::fabs(a[i]) > 0.001f) return true;
  return false;
}

// The caller pushes the arguments right before this call, and argCount must equal their number.
void Notify(gentity* ent, const char* name, int32_t argCount) {
  if (!ScrStr_FindText(name)) G_ScrConstString(name);
  G_NotifyByName(ent, name, argCount);
}

// The rider's box for the placement and stuck tests: as wide as its widest side.
Bounds RiderBox(const gentity* ent) {
  const Bounds& b = ent->world.box;
  const float m = std::fmax(b.halfSize[0], b.halfSize[1]);
  // The height is raised to the width as well if it is smaller. Half sizes of 15, 10 and 35 give
  // 15, 15 and 35.
  return Bounds{{b.midPoint[0], b.midPoint[1], b.midPoint[2]}, {m, m, std::fmax(m, b.halfSize[2])}};
}

int32_t RiderMask(const gentity* ent) { return static_cast<int32_t>(ent->moveClipMask) & ~kRiderMaskDrop; }

void ServerTrace(TraceResult* tr, const float* start, const float* end, const Bounds* box, int32_t pass, int32_t mask,
                 uint8_t option1) {
  // Only the middle option varies. It is 1 for a rider whose PS_STATUS_TRACE_OPTION is set, or to
  // try whether it could be.
  const uint8_t options[3] = {0, option1, 0};
  g_entitySideCallbacks[PMOVE_SIDE_SERVER].trace(tr, start, end, box, pass, mask, options);
}

void InlineTrace(TraceResult* tr, const float* start, const float* end, const Bounds* box, const gentity* mover,
                 int32_t mask) {
  // A platform without an inline model (a vehicle without a collmap, a script model) has
  // nothing to touch: model 0 would be the world itself, placed at the platform.
  if (mover->world.shape != WORLD_SHAPE_INLINE || mover->world.modelIndex == 0) {
    CM_ResetTraceResult(tr);
    return;
  }
  // Only this one model is traced, at the platform's present place, so nothing else can hide it.
  CM_TraceInlineModelAt(tr, start, end, box, static_cast<ClipHandle>(mover->world.modelIndex), mask,
                        mover->world.origin, mover->world.angles, nullptr);
}

// A rider that is merely pushed does not count as standing, even when its mover moved this frame.
bool StandingOnMovingMover(const PlayerState* ps) {
  if (!IsMoverNumber(ps->moverEnt) || (ps->statusFlags & PS_STATUS_MOVER_PUSHED)) return false;
  return (g_entities[ps->moverEnt].gameFlags & GFL_MOVED_THIS_FRAME) != 0;
}

// Turns the rider's trace option on while it stands on a mover that moved, and off when that ends.
// Either change happens only if the rider's box is free of solids under the new setting; otherwise
// the old setting stays and the next call tries again. This keeps a change of option from leaving
// the rider stuck.
void UpdateStandOption(gentity* ent, PlayerState* ps) {
  const bool standingAndMoving = StandingOnMovingMover(ps);
  const Bounds& box = ent->world.box;
  TraceResult tr;
  if (ps->statusFlags & PS_STATUS_TRACE_OPTION) {
    if (standingAndMoving) return;
    ServerTrace(&tr, ps->position, ps->position, &box, ps->entityNumber, RiderMask(ent), 0);
    if (!tr.startSolid && !tr.allSolid) ps->statusFlags &= ~PS_STATUS_TRACE_OPTION;
  } else if (standingAndMoving) {
    ServerTrace(&tr, ps->position, ps->position, &box, ps->entityNumber, RiderMask(ent), 1);
    if (!tr.startSolid && !tr.allSolid) ps->statusFlags |= PS_STATUS_TRACE_OPTION;
  }
}

}  // namespace

// The entity must have a game client. The caller here checks that first, since agents can lack
// one.
int32_t& G_ClientForcedPlatform(gentity* ent) { return ent->gameClient->frame.forcedPlatform; }

void G_ClearRiders() {
  // Resetting the mover is enough: the move and rotation of an empty record are not read.
  for (RiderRecord& r : g_riderRecords) r.mover = NoEntityNumber;
}

// Notes who carried a player or agent, without moving it. An entity has a single record, so a
// later push that is accepted replaces an earlier one. The mover also becomes the one in the
// player state, which decides how the next push this frame is treated.
void G_RecordRider(gentity* e, gentity* m, const float* move, const float* rotation) {
  const int32_t n = G_EntityNumber(e);
  PlayerState* ps = G_EntityClientOrAgent(e);
  if (!ps || n < 0 || n >= RIDER_RECORD_COUNT) return;
  const int32_t mover = G_EntityNumber(m);
  const bool mantling = Mantling(ps);
  // A mantling player that is not on a mover already is left alone, as the push would pull it off
  // its ledge.
  if (mantling && !IsMoverNumber(ps->moverEnt)) return;
  if (IsMoverNumber(ps->moverEnt) && ps->moverEnt != mover) {
    // A rider stays with the mover it stands on while that one moves.
    if (Moving(&g_entities[ps->moverEnt])) return;
    // The mover it stood on is at rest, so the pushing one takes over, for example a door that
    // sweeps a player off a still lift. The rider is marked as pushed, not standing; a mantle goes
    // without the mark.
    if (!mantling) ps->statusFlags |= PS_STATUS_MOVER_PUSHED;
  } else if (!IsMoverNumber(ps->moverEnt) && !mantling) {
    // Someone on no mover at all who is hit by one is likewise only pushed. When the mover is
    // already the rider's own, the mark stays as it was.
    ps->statusFlags |= PS_STATUS_MOVER_PUSHED;
  }
  ps->moverEnt = mover;
  RiderRecord& r = g_riderRecords[n];
  Math_Vec3Copy(move, r.move);
  Math_Vec3Copy(rotation, r.rotation);
  r.mover = mover;
}

// A vehicle carries its players and agents as a mover does: the push only records the rider,
// which is placed with the others after every mover has moved; a rider that cannot follow is
// reported there as an unresolved collision rather than crushed here.
bool G_PushRiderWithMover(gentity* rider, gentity* mover, const float* delta, const float* angleDelta) {
  G_RecordRider(rider, mover, delta, angleDelta);
  // The result is true even when G_RecordRider chose to record nothing.
  return true;
}

// Meaningful only between the pushes and the end of G_MoveRiders, which empties the records.
bool G_MoverHasRiders(const gentity* mover) {
  const int32_t n = G_EntityNumber(mover);
  for (const RiderRecord& r : g_riderRecords)
    if (r.mover == n) return true;
  return false;
}

// Players may always ride. An agent may only while its path leads on to a node that has a parent;
// without AI state or a further waypoint it is not carried.
bool Agent_MayRideMover(const gentity* ent) {
  if (!ent->agentRec) return true;
  // A pushed agent is shoved, not carried.
  if (ent->agentRec->ps.statusFlags & PS_STATUS_MOVER_PUSHED) return false;
  const AIState* ai = Agent_GetAIState(ent);
  if (!ai) return false;
  // The waypoint after the one the agent is at; none once it has reached the last.
  const AIPath& path = ai->head.path;
  if (path.count < 2) return false;
  // Waypoints are stored from the goal backwards. With a count of 5, index 4 is the one the agent
  // is at and index 3 comes next, which is why at least two are needed.
  const int32_t node = path.waypoints[path.count - 2].node;
  // A negative number means the waypoint has no path node.
  const pathnode* next = node >= 0 ? PathNode_FromIndex(node) : nullptr;
  return next && PathNode_GetParent(next);
}

// Places everyone once, after the movers have reached their final places for the frame. Running it
// earlier would place riders against movers that still have to move.
void G_MoveRiders() {
  for (int32_t n = 0; n < RIDER_RECORD_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    PlayerState* ps = ent->isLive ? G_EntityClientOrAgent(ent) : nullptr;
    if (!ps) continue;
    const RiderRecord& r = g_riderRecords[n];
    if (r.mover == NoEntityNumber) {
      // Whoever was not carried may still have been closed in by a mover, so it gets the stuck
      // test instead.
      G_CheckRiderStuck(ent, ps);
      continue;
    }
    gentity* m = &g_entities[r.mover];
    // A rider that is turned away here stays where it is, and its record is dropped at the end all
    // the same.
    if (!m->isLive || !Agent_MayRideMover(ent)) continue;
    float placed[3];
    G_MoveRiderWithPlatform(ent, m, r.move, r.rotation, placed);
    G_SetEntityOrigin(ent, placed);
    // Only a standing rider turns with its mover. A pushed one is shifted and keeps its view and
    // velocity.
    if (!(ps->statusFlags & PS_STATUS_MOVER_PUSHED)) {
      float oldAngles[3], applied[3];
      Math_Vec3Sub(m->world.angles, r.rotation, oldAngles);
      BG_ApplyMoverYawToRider(ps, r.rotation, applied);
      // The velocity turns along, so that a rider keeps its direction relative to the mover.
      BG_RotateByMoverDelta(ps->velocity, m->world.angles, r.rotation);
      if (Mantling(ps)) {
        MantleState* mantle = BG_GetMantleState(ps);
        float moved[3];
        // The start point of the mantle is kept in world space and must travel with the mover, or
        // the climb would go on from where the ledge used to be.
        BG_TransformByMoverDelta(moved, mantle->startOrigin, m->world.angles, r.rotation, m->world.origin, r.move);
        Math_Vec3Copy(moved, mantle->startOrigin);
      }
    }
    // The player state must agree with the entity's origin, or the next movement would start from
    // the old place.
    Math_Vec3Copy(placed, ps->position);
  }
  // Left in place, the records would move the same riders again next frame.
  G_ClearRiders();
}

void G_CheckRiderStuck(gentity* e, PlayerState* ps) {
  if (!IsMoverNumber(ps->moverEnt) || !g_entities[ps->moverEnt].isLive) return;
  // In these states the player is not held by ordinary collision, so an overlap is not reported.
  if (Mantling(ps) || ps->moveType == MOVE_LINKED || (ps->moveFlags & MOVEF_LADDER) || ps->moveType > MOVE_FROZEN)
    return;
  const Bounds box = RiderBox(e);
  TraceResult tr;
  // Start and end are the same, so the trace only tells whether the box is in something solid now.
  BG_SideTrace(PMOVE_SIDE_SERVER, &tr, e->world.origin, e->world.origin, &box, G_EntityNumber(e), RiderMask(e), ps);
  if (tr.startSolid || tr.allSolid) G_NotifyUnresolvedCollision(&g_entities[ps->moverEnt], e, CM_TraceHitEntityNum(&tr));
}

// Tells both sides, each with the other as the argument, and leaves the outcome to script. Fast
// ghosts and invisible blockers cause no report.
void G_NotifyUnresolvedCollision(gentity* m, gentity* e, int32_t blocker) {
  const PlayerState* ps = G_EntityClientOrAgent(e);
  if (ps && ps->moveType == MOVE_GHOST_FAST) return;
  if (IsMoverNumber(blocker) && g_entities[blocker].entityState.kind == ET_INVISIBLE) return;
  G_ScriptPushEntity(e);
  Notify(m, "unresolved_collision", 1);
  G_ScriptPushEntity(m);
  Notify(e, "unresolved_collision", 1);
}

// Works out where the rider ends up and writes it to out; setting the entity's origin is left to
// the caller. The mover must already be at its new place.
void G_MoveRiderWithPlatform(gentity* e, gentity* m, const float* move, const float* rotation, float* out) {
  PlayerState* ps = G_EntityClientOrAgent(e);
  BodyPositionQuery q{};
  q.box = RiderBox(e);
  Math_Vec3Copy(m->world.origin, q.moverOrigin);
  Math_Vec3Copy(m->world.angles, q.moverAngles);
  // The old place is found by going back: an origin of 104 after a move of 4 was 100 before. The
  // angles are handled the same way.
  Math_Vec3Sub(m->world.origin, move, q.moverOldOrigin);
  Math_Vec3Sub(m->world.angles, rotation, q.moverOldAngles);
  Math_Vec3Copy(e->world.origin, q.riderOrigin);
  q.moverNumber = G_EntityNumber(m);
  q.moverModel = m->world.modelIndex;
  q.side = PMOVE_SIDE_SERVER;
  // Only the player body bit is dropped here, whereas RiderMask drops 0x4000 as well.
  q.contentMask = static_cast<int32_t>(e->moveClipMask) & ~CONTENTS_PLAYER_BODY;
  q.dropStepFactor = 0.05f;
  // A pushed rider is placed by sliding, a standing one by following the mover.
  q.slideWithMover = (ps->statusFlags & PS_STATUS_MOVER_PUSHED) ? 1 : 0;
  q.airborne = ps->groundEntity == NoEntityNumber ? 1 : 0;
  q.player = ps;
  const bool placed = BG_PlaceRiderAfterMove(&q);
  if (!placed) {
    // A failed placement is reported only for a living player in ordinary movement. Mantling,
    // linked and ladder players are excused, and so is a rider that the query marks as blocked by
    // an entity.
    if (!Mantling(ps) && ps->moveType != MOVE_LINKED && !(ps->moveFlags & MOVEF_LADDER) && !q.blockedByEntity &&
        ps->moveType < MOVE_DEAD)
      G_NotifyUnresolvedCollision(m, e, q.blockingEntity);
  } else if (q.slideWithMover && (move[0] != 0.0f || move[1] != 0.0f || move[2] != 0.0f)) {
    // Script receives the push slightly enlarged: a move of 10 units is reported as about 11.36.
    // The vector goes on the script stack before the entity, and the count of 2 covers both.
    float push[3];
    Math_Vec3Scale(move, 1.1363636f, push);
    Scr_ReturnVector(push);
    G_ScriptPushEntity(e);
    Notify(m, "player_pushed", 2);
  }
  Math_Vec3Copy(q.newOrigin, out);
}

// Decides which platform a player or agent belongs to and whether it stands on it or is only
// pushed. It first looks for a platform below, then for a forced one, and last lets a player who
// walks against the old mover keep it. If none fits, the mover is left as none.
void G_UpdateActorPlatform(gentity* e, int32_t attach) {
  PlayerState* ps = G_EntityClientOrAgent(e);
  if (!ps) return;
  // A mantling player keeps the mover it is climbing on.
  if (Mantling(ps)) return;
  if (ps->moveType >= MOVE_DEAD) {
    ps->moverEnt = NoEntityNumber;
    ps->statusFlags &= ~PS_STATUS_MOVER_PUSHED;
    return;
  }
  // A linked entity is moved by its link, so a platform must not carry it too. The remote control
  // flag is the exception.
  if (e->tagLink && !(ps->controlFlags & PS_CONTROL_REMOTE)) {
    ps->moverEnt = NoEntityNumber;
    ps->statusFlags &= ~PS_STATUS_MOVER_PUSHED;
    UpdateStandOption(e, ps);
    return;
  }
  const int32_t oldMover = ps->moverEnt;
  int32_t candidate;
  // Without a mover, or when only pushed, the ground entity is good enough. A standing rider, or a
  // call with attach set, needs the trace below.
  if (!attach && (!IsMoverNumber(oldMover) || (ps->statusFlags & PS_STATUS_MOVER_PUSHED))) {
    candidate = ps->groundEntity;
  } else {
    float up[3] = {0.0f, 0.0f, 1.0f};
    BG_GetMoverUpAxis(ps, PMOVE_SIDE_SERVER, up);
    float start[3], end[3];
    // The small lift keeps the box from starting in contact with the floor. Up is taken from the
    // mover, so down follows a tilted platform.
    Math_Vec3MA(ps->position, 0.01f, up, start);
    Math_Vec3MA(start, -100.0f, up, end);
    TraceResult tr;
    ServerTrace(&tr, start, end, &e->world.box, ps->entityNumber, RiderMask(e),
                (ps->statusFlags & PS_STATUS_TRACE_OPTION) ? 1 : 0);
    if (!tr.startSolid && !tr.allSolid) {
      candidate = CM_TraceHitEntityNum(&tr);
      // A fraction below 0.01 of the 100 units means a surface less than one unit away. If that is
      // not the old mover but the old mover is touched within 5 units as well, the old one wins.
      // This stops a rider at the seam of two platforms from switching back and forth.
      if (tr.fraction < 0.01f && candidate != oldMover && IsMoverNumber(oldMover)) {
        float near[3];
        Math_Vec3MA(start, -5.0f, up, near);
        TraceResult own;
        InlineTrace(&own, start, near, &e->world.box, &g_entities[oldMover], RiderMask(e));
        if (own.fraction < 1.0f) candidate = oldMover;
      }
      // Nothing within 100 units below, as in a jump: the rider stays with its old mover.
      if (candidate == NoEntityNumber) candidate = oldMover;
    } else {
      // A trace that starts in solid says nothing about the ground, so the old mover is kept.
      candidate = oldMover;
    }
  }
  // Both are cleared here and set again only by a branch that finds a platform; oldMover still
  // holds the former value.
  ps->statusFlags &= ~PS_STATUS_MOVER_PUSHED;
  ps->moverEnt = NoEntityNumber;
  if (IsMoverNumber(candidate) && IsPlatformKind(&g_entities[candidate])) {
    ps->moverEnt = candidate;
    UpdateStandOption(e, ps);
    return;
  }
  const int32_t forced = e->gameClient ? G_ClientForcedPlatform(e) : 0;
  if (forced) {
    // Zero means nothing is forced, NoEntityNumber means to take the candidate found above, and
    // another value is the platform's own number.
    const int32_t platform = forced == NoEntityNumber ? candidate : forced;
    if (IsMoverNumber(platform) && IsPlatformKind(&g_entities[platform])) {
      ps->moverEnt = platform;
      ps->statusFlags |= PS_STATUS_MOVER_PUSHED;
    }
  } else if (oldMover < WorldEntityNumber && IsMoverNumber(oldMover) && e->gameClient) {
    // Walking into the mover's side keeps the rider on it.
    const UserCmd& cmd = e->gameClient->session.currentCmd;
    // Without movement input the player lets go of the mover.
    if (cmd.moveForward || cmd.moveRight) {
      float forward[3], right[3], up[3];
      Math_AnglesToVectors(ps->viewAngles, forward, right, up);
      float dir[3] = {0.0f, 0.0f, 0.0f};
      // Command values of up to 127 are scaled to at most one.
      const float f = cmd.moveForward / 127.0f, r = cmd.moveRight / 127.0f;
      // Only x and y are filled, so looking up or down does not tilt the probe. After normalizing,
      // a diagonal command reaches the same 10 units as a straight one.
      for (int32_t i = 0; i < 2; ++i) dir[i] = forward[i] * f + right[i] * r;
      Math_Vec3Normalize(dir);
      float end[3];
      Math_Vec3MA(ps->position, 10.0f, dir, end);
      TraceResult tr;
      InlineTrace(&tr, ps->position, end, &e->world.box, &g_entities[oldMover], RiderMask(e));
      // A box still overlapping the model's edge touches it too.
      if (tr.fraction < 1.0f || tr.startSolid) {
        ps->moverEnt = oldMover;
        ps->statusFlags |= PS_STATUS_MOVER_PUSHED;
      }
    }
  }
  // Reached with or without a platform, so that a player who has left its mover can lose the trace
  // option again.
  UpdateStandOption(e, ps);
}

// The return value is 1 when the player has no mover, with centre and half size set to zero, and 0
// when the mover's linked box was copied.
int32_t G_PlayerGroundEntityBounds(const PlayerState* ps, float* centre, float* half) {
  if (!IsMoverNumber(ps->moverEnt)) {
    Math_Vec3Set(centre, 0.0f, 0.0f, 0.0f);
    Math_Vec3Set(half, 0.0f, 0.0f, 0.0f);
    return 1;
  }
  const Bounds& box = g_entities[ps->moverEnt].world.linkedBox;
  Math_Vec3Copy(box.midPoint, centre);
  Math_Vec3Copy(box.halfSize, half);
  return 0;
}

bool G_ServerEntityTransform(int32_t, int32_t n, EntityTransform* out) {
  // The number is checked for range before the entity is read, so callers may pass one that is not
  // valid.
  if (n < 0 || n >= ENTITY_COUNT || !g_entities[n].isLive) return false;
  const gentity* ent = &g_entities[n];
  // The caller sets the kind beforehand to choose what is filled in. An unknown kind returns false
  // and leaves the rest as it was.
  if (out->kind == 0) {
    Math_Vec3Copy(ent->world.angles, out->angles);
    Math_Vec3Copy(ent->world.origin, out->origin);
    out->reserved = ent->entityState.typeWords[ES_MODEL_WORD];  // what clients see as the model
    return true;
  }
  if (out->kind == 1) {
    // Clients collide as the standing box; any other entity reports its own box, so that the
    // movement code's test against the player's mover can read the mover.
    Math_Vec3Copy(ent->world.angles, out->angles);
    Math_Vec3Copy(ent->world.origin, out->origin);
    // This is a pointer, not a copy. For entities that are not clients it leads into the live
    // entity and shows later changes to its box.
    out->collisionModel = ent->gameClient ? &kStandingBox : &ent->world.box;
    return true;
  }
  return false;
}

void G_UpdateActorGroundEntities(gentity* ent, int32_t attach) { G_UpdateActorPlatform(ent, attach); }
