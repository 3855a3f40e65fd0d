// The mover run and its push. Riders found by a push are only recorded here; they are placed
// after every mover of the frame has moved, so that a rider carried by two movers is placed
// once.
#include "game/world/missiles/g_mover.h"

#include <cmath>

#include "anim/dobj.h"
#include "collision/cm_world_sectors.h"
#include "core/math.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_main.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_slide_move.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_mover_riders.h"
#include "physics/phys_object.h"
#include "script/scr_builtin.h"
#include "script/scr_value.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

constexpr int32_t kPhysicsWorld = 4;
// Used only by the landing trace in G_MoverStep, which looks for something below a body.
constexpr int32_t kLandingMask = 0x2001;
constexpr int32_t kCandidateContents = 0x6006180;
constexpr int32_t kMaxCandidates = 2048;
constexpr int32_t kSlideContents = 0x2810011;
// The slide state lives in the last per-kind word, clear of the trigger and link words.
constexpr int32_t kSlideStateWord = 31;

// Both ends belong to the range. G_MoverStep needs this test before it uses a trace hit as an
// index into g_entities.
bool IsMoverNumber(int32_t n) { return n >= ENTITY_FIRST_GENERAL && n <= 2045; }

// The name is made a script string first when it is not one yet. argCount must match the values
// the caller has just pushed: "touching_platform" pushes one entity and passes 1.
void Notify(gentity* ent, const char* name, int32_t argCount) {
  if (!ScrStr_FindText(name)) G_ScrConstString(name);
  G_NotifyByName(ent, name, argCount);
}

void Relink(gentity* ent) { SV_LinkWorldEntity(&ent->world); }

// The push box: the mover's bounds (with its model's bounds for a script mover with a model),
// turned with the mover and grown by one unit.
void PushBox(const gentity* m, const float* rotation, Bounds* out) {
  // The box stays relative to the mover's origin throughout; G_MoverPush adds the origin itself.
  Bounds box = m->world.box;
  if (m->entityState.kind == ET_SCRIPTMOVER && SV_EntityHasDObj(&m->world)) {
    Bounds model;
    SV_GetEntityModelBounds(&m->world, &model);
    for (int32_t i = 0; i < 3; ++i) {
      // The union of both boxes on one axis. A box at 0 with half size 10 and a model at 5 with
      // half size 10 give -10 to 15, which is stored as middle 2.5 and half size 12.5.
      const float lo = std::fmin(box.midPoint[i] - box.halfSize[i], model.midPoint[i] - model.halfSize[i]);
      const float hi = std::fmax(box.midPoint[i] + box.halfSize[i], model.midPoint[i] + model.halfSize[i]);
      box.midPoint[i] = (lo + hi) * 0.5f;
      box.halfSize[i] = (hi - lo) * 0.5f;
    }
  }
  const float* a = m->world.angles;
  // The coming rotation counts too, so a mover that still has zero angles but is about to turn
  // does not take the short way out.
  const bool turned = a[0] != 0.0f || a[1] != 0.0f || a[2] != 0.0f || rotation[0] != 0.0f || rotation[1] != 0.0f ||
                      rotation[2] != 0.0f;
  if (!turned) {
    *out = box;
    for (float& h : out->halfSize) h += 1.0f;
    return;
  }
  Axis3 axis;
  Math_AnglesToAxis(a, axis);
  for (int32_t i = 0; i < 3; ++i) {
    out->midPoint[i] = 0.0f;
    // Starting at one instead of zero is the one unit of growth for a turned box.
    out->halfSize[i] = 1.0f;
    for (int32_t j = 0; j < 3; ++j) {
      out->midPoint[i] += axis[j][i] * box.midPoint[j];
      // Absolute axis parts give the upright box that encloses the turned one. With half sizes 10
      // and 20 and a quarter turn of yaw, x becomes 1 + 20 = 21 and y becomes 1 + 10 = 11.
      out->halfSize[i] += std::fabs(axis[j][i]) * box.halfSize[j];
    }
  }
}

bool Overlaps(const Bounds& a, const Bounds& b) {
  for (int32_t i = 0; i < 3; ++i) {
    const float d = std::fabs(a.midPoint[i] - b.midPoint[i]);
    // The comparison is strict, so boxes that only share a face do not overlap: half sizes 10 and
    // 5 at distance 15 fail, at 14.9 they pass on this axis. One separated axis is enough to say
    // no.
    if (!(d < a.halfSize[i] + b.halfSize[i])) return false;
  }
  return true;
}

bool StandsOn(const gentity* ent, int32_t mover) {
  // This is the index the missile header names MISSILE_WORD_GROUND. Players and agents also count
  // through the mover in their player state, which can differ from the ground.
  if (ent->entityState.typeWords[32 - 21] == mover) return true;
  const PlayerState* ps = G_EntityClientOrAgent(ent);
  return ps && ps->moverEnt == mover;
}

// Decides who goes with the push. The checks run from cheap to costly: the kind, then standing on
// the mover, then the boxes, and a trace only when the boxes meet. The mover is already linked at
// its new place here, so the trace finds what it has moved into. The hit must be this mover; an
// entity stuck in something else is not kept.
bool Kept(gentity* ent, gentity* mover, const Bounds& moved) {
  const int32_t kind = ent->entityState.kind;
  if (kind != ET_PLAYER && kind != ET_ITEM && kind != ET_MISSILE && kind != ET_AGENT && !ent->runsAsItem) return false;
  const int32_t m = G_EntityNumber(mover);
  if (StandsOn(ent, m)) return true;
  return Overlaps(ent->world.linkedBox, moved) && G_TraceEntityAgainstMover(ent, ent->world.origin) == m;
}

void EvaluatePair(const gentity* m, float* origin, float* angles) {
  BG_EvaluateTrajectory(&m->entityState.positionTrajectory, level.time, origin);
  BG_EvaluateTrajectory(&m->entityState.angleTrajectory, level.time, angles);
}

// Calls the handler's onReached once the trajectory's time is up: a start of 1000 and a duration
// of 500 report from level time 1500 on. Stationary trajectories and tag-linked movers do not
// report, as a tag decides where the latter go.
void Reached(gentity* m, const Trajectory& t) {
  if (t.type == TRAJ_STATIONARY || m->tagLink) return;
  if (level.time < t.startTime + t.duration) return;
  // The remainder keeps the row inside the handler table.
  const EntityHandler& row = g_entityHandlers[m->handlerRow % ENT_HANDLER_COUNT];
  if (row.onReached) row.onReached(m);
}

}  // namespace

uint8_t* G_MoverSlideState(gentity* mover) {
  // The pointer leads into the entity itself, so what the slide move writes through it is still
  // there next frame.
  return reinterpret_cast<uint8_t*>(&mover->kindData.words[kSlideStateWord]);
}

bool G_IsSolidBrushMover(const gentity* ent) {
  // Model index 0 is ruled out because it stands for the world. Either bit of the contents mask is
  // enough.
  return ent->world.shape == WORLD_SHAPE_INLINE && ent->world.modelIndex != 0 &&
         (ent->world.contents & 0x10001) != 0;
}

gentity* G_TopmostTagParent(gentity* ent) {
  // Each link names a live parent; the depth is bounded by the entity count.
  for (int32_t depth = 0; depth < ENTITY_COUNT && ent->tagLink && ent->tagLink->parent; ++depth)
    ent = ent->tagLink->parent;
  return ent;
}

// Runs one mover for one frame. An animated mover is set in place without a push, a free one steps
// along its own trajectories, a tag-linked solid brush is pushed to where its tag is, and another
// tag-linked mover just follows the tag. The think runs last and so sees the mover at its new
// place.
void G_RunMover(gentity* m) {
  float keptOrigin[3], keptAngles[3];
  Math_Vec3Copy(m->world.origin, keptOrigin);
  Math_Vec3Copy(m->world.angles, keptAngles);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  if (m->entityState.positionTrajectory.type == TRAJ_ANIMATED) {
    BG_EvaluateEntityTrajectories(&m->entityState.positionTrajectory, DObj_GetForEntityNum(G_EntityNumber(m)),
                                  level.time, m->world.origin, m->world.angles);
    Relink(m);
  } else if (!m->tagLink) {
    // Without a tag link G_MoverStep works out the move from the trajectories and does not use
    // these zeros.
    G_MoverStep(m, zero, zero);
  } else if (G_IsSolidBrushMover(m)) {
    // The tag says where the mover goes; the push does the going, so that riders follow.
    G_UpdateTagLinkedEntity(m);
    float move[3], rotation[3];
    Math_Vec3Sub(m->world.origin, keptOrigin, move);
    Math_Vec3Sub(m->world.angles, keptAngles, rotation);
    // The mover goes back before the push because G_MoverPush adds the move itself. If the tag
    // took it from 100 to 104, the move is 4; without this step it would end at 108.
    Math_Vec3Copy(keptOrigin, m->world.origin);
    Math_Vec3Copy(keptAngles, m->world.angles);
    Relink(m);
    G_MoverStep(m, move, rotation);
  } else {
    G_UpdateTagLinkedEntity(m);
  }
  Trajectory& p = m->entityState.positionTrajectory;
  Trajectory& a = m->entityState.angleTrajectory;
  // Other trajectory types keep their delta, since this block would overwrite it.
  if (p.type < 2 && a.type < 2) {
    // Per-second rates of this frame's motion, for riders and what rests on the mover.
    for (int32_t i = 0; i < 3; ++i) {
      // The factor 20 turns the motion of a 50 ms frame into a rate per second: 3 units become 60.
      // A mover that stood still gets zeros, and the rider code reads these rates to tell whether
      // a mover is moving.
      p.delta[i] = (m->world.origin[i] - keptOrigin[i]) * 20.0f;
      a.delta[i] = (m->world.angles[i] - keptAngles[i]) * 20.0f;
    }
  }
  G_RunEntityThink(m);
}

void G_MoverStep(gentity* m, const float* move, const float* rotation) {
  Trajectory& p = m->entityState.positionTrajectory;
  Trajectory& a = m->entityState.angleTrajectory;
  // Movers with these position types get no push here and no report of reaching an end.
  if (p.type == 9 || p.type == 11 || p.type == 12 || p.type == 13) return;
  PhysBody* body = static_cast<PhysBody*>(m->physObject);
  if (body) {
    Phys_GetObjectPosition(body, p.base);
    Axis3 axis;
    Phys_GetObjectAxis(body, axis);
    float below[3] = {p.base[0], p.base[1], p.base[2] - m->world.linkedBox.halfSize[0]};
    TraceResult tr;
    const Bounds point{};
    // A point trace from where the mover was last linked to below the body's new place, to see
    // whether it has come down on another mover.
    G_TraceWorld(&tr, m->world.origin, below, &point, G_EntityNumber(m), kLandingMask);
    const int32_t hit = CM_TraceHitEntityNum(&tr);
    if (tr.fraction < 1.0f && !tr.allSolid && !tr.startSolid && IsMoverNumber(hit) &&
        (g_entities[hit].entityState.kind == ET_SCRIPTMOVER || g_entities[hit].entityState.kind == ET_VEHICLE)) {
      float landed[3];
      // The hit point lies at the traced fraction of the way: from height 100 to 60 with fraction
      // 0.5 gives 80. Half the box height is then added so that the mover rests on the surface.
      for (int32_t i = 0; i < 3; ++i) landed[i] = m->world.origin[i] + (below[i] - m->world.origin[i]) * tr.fraction;
      landed[2] += m->world.box.halfSize[2];
      // Only the yaw is kept, so the mover lies level after landing.
      const float angles[3] = {0.0f, m->world.angles[1], 0.0f};
      G_SetEntityOrigin(m, landed);
      G_SetEntityAngles(m, angles);
      Relink(m);
      // The link keeps the present transform, so origin and angles must be set before it.
      G_EntityLinkToKeepTransform(m, &g_entities[hit], 0);
      G_MoverPhysicsFinished(m);
      // The body has been destroyed by now and must not be touched again below.
      return;
    }
    Math_AxisToAngles(axis, a.base);
    // Both types are now below 2, which lets G_RunMover write this frame's rates into the deltas.
    p.type = MOVER_TRAJ_INTERPOLATED;
    a.type = MOVER_TRAJ_INTERPOLATED;
  }
  if (m->tagLink) {
    G_MoverPush(m, move, rotation);
  } else {
    // A mover at rest pushes nothing. A mover with a physics body gets past this test because its
    // types were set just above.
    if (p.type == TRAJ_STATIONARY && a.type == TRAJ_STATIONARY) return;
    // A sliding mover takes its motion from its slide velocity, with no push and no report of an
    // end.
    if (m->gameFlags & GFL_SLIDING_MOVER) {
      G_SlideMover(m);
      return;
    }
    float origin[3], angles[3], stepMove[3], stepRotation[3];
    EvaluatePair(m, origin, angles);
    // The step is the gap between the present place and the trajectory's place at this level time,
    // so an earlier deviation is made up instead of carried along.
    Math_Vec3Sub(origin, m->world.origin, stepMove);
    Math_Vec3Sub(angles, m->world.angles, stepRotation);
    G_MoverPush(m, stepMove, stepRotation);
  }
  if (m->physObject) {
    if (Phys_IsObjectDisabled(static_cast<PhysBody*>(m->physObject))) G_MoverPhysicsFinished(m);
    return;
  }
  // The callback may stop either trajectory; each end is reported in the frame it is reached.
  Reached(m, p);
  // The first callback may have removed the mover, so it is checked again before the second.
  if (m->isLive) Reached(m, a);
}

// Moves the mover by the full step and finds whom it carries. Candidates are gathered around the
// whole path first, then the mover is moved and linked, and only then is each candidate tested
// against its new place. No collision test can shorten the step.
void G_MoverPush(gentity* m, const float* move, const float* rotation) {
  Bounds box;
  PushBox(m, rotation, &box);
  Bounds query;
  for (int32_t i = 0; i < 3; ++i) {
    // The query covers the start, the end and the way between. A half size of 10 moved by 8 gives
    // middle 4 and half size 14, that is -10 to 18.
    query.midPoint[i] = m->world.origin[i] + box.midPoint[i] + move[i] * 0.5f;
    query.halfSize[i] = box.halfSize[i] + std::fabs(move[i] * 0.5f);
  }
  const int32_t self = G_EntityNumber(m);
  // Out of the world, the mover does not turn up in its own query.
  SV_UnlinkWorldEntity(&m->world);
  // The extra slots leave room for the clients added below even when the query fills its limit.
  // The array is static, so one push must be over before the next begins.
  static uint16_t s_found[kMaxCandidates + ENTITY_CLIENT_COUNT];
  int32_t count = CM_FindEntitiesInBox(&query, s_found, kMaxCandidates, kCandidateContents);
  // A client that rides this mover is carried even if the box query missed it. The search through
  // the list keeps it from being added twice.
  for (int32_t c = 0; c < level.maxClients && c < ENTITY_CLIENT_COUNT; ++c) {
    const gentity* ent = &g_entities[c];
    const PlayerState* ps = G_EntityClientOrAgent(ent);
    if (!ent->isLive || !ps || ps->moverEnt != self) continue;
    bool listed = false;
    for (int32_t i = 0; i < count && !listed; ++i) listed = s_found[i] == c;
    if (!listed) s_found[count++] = static_cast<uint16_t>(c);
  }

  Math_Vec3Add(m->world.origin, move, m->world.origin);
  Math_Vec3Add(m->world.angles, rotation, m->world.angles);
  Relink(m);

  const bool touches = (m->gameFlags & GFL_MOVED_THIS_FRAME) && G_IsSolidBrushMover(m) && !m->physObject;
  gentity* top = G_TopmostTagParent(m);
  // The mover's linked box where it now stands.
  const Bounds moved = m->world.linkedBox;
  static gentity* s_kept[kMaxCandidates + ENTITY_CLIENT_COUNT];
  int32_t keptCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    gentity* ent = &g_entities[s_found[i]];
    if (ent == m || !ent->isLive) continue;
    const int32_t kind = ent->entityState.kind;
    // Players and agents get no touch notify, nor do entities in the same tree of tag links, which
    // move along with the mover anyway.
    if (touches && kind != ET_PLAYER && kind != ET_AGENT && !(ent->tagLink && G_TopmostTagParent(ent) == top)) {
      G_ScriptPushEntity(m);
      Notify(ent, "touching_platform", 1);
      // Script may have removed the mover during the notify. It has already moved, but nobody is
      // recorded as its rider.
      if (!m->isLive) return;
    }
    // The candidate is checked for life once more, as the same notify could have removed it.
    if (ent->isLive && Kept(ent, m, moved)) s_kept[keptCount++] = ent;
  }
  for (int32_t i = 0; i < keptCount; ++i) SV_UnlinkWorldEntity(&s_kept[i]->world);
  for (int32_t i = 0; i < keptCount; ++i) {
    gentity* ent = s_kept[i];
    // Only players and agents are recorded for later placement. Items and missiles are linked
    // again where they are.
    if (ent->gameClient || ent->agentRec) G_RecordRider(ent, m, move, rotation);
    Relink(ent);
  }
  for (int32_t i = 0; i < keptCount; ++i) Relink(s_kept[i]);
}

int32_t G_TraceEntityAgainstMover(gentity* ent, const float* point) {
  // 0x811 is the fallback for entities without a clip mask of their own.
  int32_t mask = ent->moveClipMask ? static_cast<int32_t>(ent->moveClipMask) : 0x811;
  if (ent->moveClipMask && (ent->world.contents & 0x4000000)) return -1;
  const Bounds& b = ent->world.box;
  const float side = std::fmax(b.halfSize[0], b.halfSize[1]);
  // The box gets a square base and is at least as tall as that base is wide: half sizes 10, 16 and
  // 8 become 16, 16 and 16.
  const Bounds box{{b.midPoint[0], b.midPoint[1], b.midPoint[2]}, {side, side, std::fmax(side, b.halfSize[2])}};
  int32_t pass = G_EntityNumber(ent);
  if (ent->entityState.kind == ET_MISSILE) {
    const gentity* owner = EntHandle_Get(&ent->ownerHandle);
    // A missile ignores its owner in the trace; other entities ignore themselves.
    pass = owner ? G_EntityNumber(owner) : NoEntityNumber;
  }
  TraceResult tr;
  // Start and end are the same point, so this only asks whether the box is in something solid
  // there.
  G_TraceWorld(&tr, point, point, &box, pass, mask);
  if (!tr.allSolid && !tr.startSolid) return -1;
  return CM_TraceHitEntityNum(&tr);
}

void G_SlideMover(gentity* m) {
  int32_t mask = kSlideContents;
  // What rides the mover must not stop it.
  for (gentity* child = m->firstLinkedChild; child; child = child->tagLink ? child->tagLink->nextSibling : nullptr)
    mask &= ~child->world.contents;
  SlideMoveRecord rec{};
  // Milliseconds to seconds: a frame of 50 gives 0.05.
  rec.frameTime = static_cast<float>(level.time - level.previousTime) * 0.001f;
  // The record points at the mover's own origin and velocity, so the slide works on the entity
  // directly.
  rec.origin = m->world.origin;
  rec.velocity = m->kindData.slideVelocity;
  rec.bounds = &m->world.box;
  rec.stuckFlag = G_MoverSlideState(m);
  static const float kUp[3] = {0.0f, 0.0f, 1.0f};
  rec.groundNormal = kUp;
  rec.passEntity = G_EntityNumber(m);
  rec.clipMask = mask;
  rec.clipVelocity = [](const float* in, const float* normal, float* out) {
    // Takes out the part of the velocity that runs along the normal, without any bounce. A
    // velocity of (10, 0, -5) against the normal (0, 0, 1) becomes (10, 0, 0). The normal must
    // have length one.
    const float d = Math_Vec3Dot(in, normal);
    for (int32_t i = 0; i < 3; ++i) out[i] = in[i] - normal[i] * d;
  };
  G_BoxStepSlideMove(&rec);
  // A mover that was out of the world stays out of it.
  if (m->world.linked) Relink(m);
}

// Ends the physics run, either when the body comes to rest or when it lands on another mover. The
// pointer is cleared and both trajectories are stopped before the notify, so script finds the
// mover already at rest.
void G_MoverPhysicsFinished(gentity* m) {
  if (m->physObject) Phys_DestroyObject(kPhysicsWorld, static_cast<PhysBody*>(m->physObject));
  m->physObject = nullptr;
  m->entityState.positionTrajectory.type = TRAJ_STATIONARY;
  m->entityState.angleTrajectory.type = TRAJ_STATIONARY;
  Notify(m, "physics_finished", 0);
}

// The script field "slidevelocity": the velocity a sliding mover moves at.
void G_SetSlideVelocityField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  if (!(ent->gameFlags & GFL_SLIDING_MOVER) || value->type != SCR_VECTOR) return Scr_RaiseError();
  for (int32_t i = 0; i < 3; ++i) {
    // NaN and infinity are refused, as they would spread into the mover's origin through the
    // slide.
    if (!std::isfinite(value->u.vectorValue[i])) return Scr_RaiseError();
    ent->kindData.slideVelocity[i] = value->u.vectorValue[i];
  }
}

void G_GetSlideVelocityField(void* record, int32_t, ScrValue* out) {
  const gentity* ent = static_cast<const gentity*>(record);
  // Only a sliding mover has a slide velocity.
  static const float kStill[3] = {0.0f, 0.0f, 0.0f};
  const float* v = (ent->gameFlags & GFL_SLIDING_MOVER) ? ent->kindData.slideVelocity : kStill;
  *out = Scr_MakeVectorValue(Scr_AllocVector(v[0], v[1], v[2]));
}
