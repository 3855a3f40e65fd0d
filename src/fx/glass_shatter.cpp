// Shattered glass pieces: they fall (traced in staggered slots) or move with physics, settle,
// play their ground effect and are freed.
#include "fx/glass_shatter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "fx/fx_dvars.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_system.h"
#include "fx/glass_panes.h"
#include "game/shared/movement/bg_move_rules.h"
#include "physics/collision/phys_world_query.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "renderer/scene/r_fx_services.h"

namespace {

// A piece on the simple fall that is older than this is freed by Glass_UpdatePiece without a trace
// or an effect.
constexpr int32_t kFallLifeMsec = 5000;
// Age in msec that splits falling pieces into early and late. An early piece ignores a trace that
// starts in solid, and a late one that hits cleanly may play the ground effect.
constexpr int32_t kLateMsec = 200;
constexpr int32_t kGroundTraceMask = 0x280E091;
// Stored as a piece's linked position to mean "link again": it lies so far out that the next
// distance test sees a large move.
constexpr float kUnlinked = 262144.0f;
// The square of 16 units, equal to kLinkMargin. A piece may drift just under 16 units before it is
// linked again, and the margin keeps it inside its old box until then. Raising one without the
// other breaks that.
constexpr float kRelinkDistanceSq = 256.0f;
constexpr float kLinkMargin = 16.0f;
constexpr float kDropSpin = 1.5f;
constexpr int32_t kInertiaPointLimit = 128;
// The convex outline is returned as a 32-bit mask with one bit for each point, so this cannot grow
// without a wider mask.
constexpr int32_t kConvexPointLimit = 32;

uint32_t s_randomCursor;

// Steps the shared cursor before reading and wraps at the table's end, so the sequence depends on
// how many draws all pieces have made.
float NextRandom() {
  s_randomCursor = s_randomCursor + 1 >= static_cast<uint32_t>(FX_RANDOM_SEED_COUNT) ? 0 : s_randomCursor + 1;
  return FX_RandomTable()[s_randomCursor];
}

// The outline tables a shard's physics geometry reads, over the loaded system's arrays: the
// piece's radius is the float at byte 28 of its pose, its first outline point the 16 bits at
// byte 14 of its piece record (hence the shifted base). One system is loaded at a time, and the
// record lives as long as the geometry that points at it.
GlassPieceOutlines s_outlines;

const GlassPieceOutlines* OutlinesOf(const GlassSystem* system) {
  static_assert(offsetof(GlassPiecePose, radius) == 28 && sizeof(GlassPiecePose) == 32 &&
                    offsetof(GlassPiece, firstOutlinePoint) == 14 && sizeof(GlassPiece) == 32 &&
                    sizeof(GlassOutlinePoint) == 4,
                "the shard's outline tables");
  s_outlines.pieces = reinterpret_cast<const uint8_t*>(system->poses);
  s_outlines.pieceOutlines = reinterpret_cast<const uint8_t*>(system->pieces) + offsetof(GlassPiece, firstOutlinePoint);
  s_outlines.verts = reinterpret_cast<const int16_t (*)[2]>(system->outlinePoints);
  return &s_outlines;
}

// The plate geometry of a physics-driven piece: the definition's thickness, the convex part of
// its outline, and the outline's own inertia. A piece without a usable outline gets none.
void AddShardGeom(GlassSystem* system, uint32_t piece, PhysBody* body, const GlassDef* def) {
  // An empty mask means the outline cannot be used, and the body is then left without shard
  // geometry.
  const uint32_t mask = Glass_ConvexOutlineMask(system, piece);
  if (!mask) return;
  const float thickness = def ? def->thickness : 0.0f;
  const GlassPiece* p = &system->pieces[piece];
  GlassInertia inertia;
  // A mass of 1 makes the results inertia per unit of mass, which is the form handed to the
  // physics call.
  Glass_ComputePieceInertia(&inertia, &system->outlinePoints[p->firstOutlinePoint], p->outlinePointCount, thickness,
                            1.0f);
  const float perMass[4] = {inertia.xx, inertia.yy, inertia.zz, inertia.xy};
  // Without a definition the thickness is 0 and the inertia comes back as all zeros, so nullptr is
  // passed instead of the values.
  const bool usable = inertia.xx > 0.0f && inertia.yy > 0.0f && inertia.zz > 0.0f;
  Phys_AddGlassShardGeom(PHYSICS_WORLD_EFFECTS, body, OutlinesOf(system), static_cast<int32_t>(piece), thickness, mask,
                         usable ? perMass : nullptr, false);
}

float DvarFloat(const Dvar* dvar, float fallback) { return dvar ? dvar->current.value : fallback; }
int32_t DvarInt(const Dvar* dvar, int32_t fallback) { return dvar ? dvar->current.integer : fallback; }

// Covers the three arrays the motion code indexes without further tests. The linked positions,
// thicknesses and definitions are optional and are tested where they are used.
bool Valid(const GlassSystem* system, uint32_t piece) {
  return system && piece < system->pieceLimit && system->poses && system->pieces && system->motions;
}

// The joint goes first, while the body it may hold still exists. Both pointers are cleared, so a
// second call does nothing, and Glass_UpdatePiece no longer takes the physics path.
void DestroyPhysics(GlassPieceMotion* motion) {
  if (motion->joint) {
    Phys_DestroyJoint(static_cast<PhysJoint*>(motion->joint));
    motion->joint = nullptr;
  }
  if (motion->physObject) {
    Phys_DestroyObject(PHYSICS_WORLD_EFFECTS, motion->physObject);
    motion->physObject = nullptr;
  }
}

float* Linked(GlassSystem* system, uint32_t piece) { return system->linkedPositions + 3 * piece; }

// Links a moving piece with a loose cube instead of a tight box, so that the renderer is not
// called each frame. With radius 10 the half size is 26; after a drift of 15 units the piece
// reaches 25 and is still covered.
void RelinkIfMoved(GlassSystem* system, uint32_t piece) {
  if (!system->linkedPositions) return;
  const GlassPiecePose* pose = &system->poses[piece];
  float* linked = Linked(system, piece);
  if (Math_Vec3DistanceSq(pose->origin, linked) < kRelinkDistanceSq) return;
  Math_Vec3Copy(pose->origin, linked);
  const float r = pose->radius + kLinkMargin;
  const float box[6] = {pose->origin[0], pose->origin[1], pose->origin[2], r, r, r};
  R_LinkGlassPiece(piece, box);
}

// Links a piece that has come to rest with a tight box. For an unrotated piece of radius 10 and
// thickness 1 the half sizes are 10, 10 and 1.
void LinkExact(GlassSystem* system, uint32_t piece) {
  if (!system->linkedPositions) return;
  const GlassPiecePose* pose = &system->poses[piece];
  float* linked = Linked(system, piece);
  if (pose->origin[0] == linked[0] && pose->origin[1] == linked[1] && pose->origin[2] == linked[2]) return;
  // The tight box leaves no room for movement, so the stored position is made to look far away. If
  // the piece moves again, RelinkIfMoved then links it at once, even for a small step.
  Math_Vec3Set(linked, kUnlinked, kUnlinked, kUnlinked);
  Axis3 axis;
  Math_QuatToAxis(pose->quat, axis);
  const float thickness = system->thickness ? system->thickness[piece] : 0.0f;
  float box[6] = {pose->origin[0], pose->origin[1], pose->origin[2], 0, 0, 0};
  // A disc of the piece's radius in its local x-y plane, as thick as the piece.
  for (int32_t i = 0; i < 3; ++i)
    box[3 + i] = pose->radius * std::sqrt(axis[0][i] * axis[0][i] + axis[1][i] * axis[1][i]) +
                 thickness * std::fabs(axis[2][i]);
  R_LinkGlassPiece(piece, box);
}

void PoseFromPhysics(GlassPiecePose* pose, const PhysBody* body) {
  Axis3 axis;
  Phys_GetObjectOriginAndAxis(body, pose->origin, axis);
  Math_AxisToQuat(axis, pose->quat);
}

// Where the falling piece is at time t, from its pose at the previous frame.
void Extrapolate(const GlassSystem* system, const GlassPiecePose* pose, const GlassPieceMotion* motion, int32_t t,
                 float gravity, float* out) {
  const int32_t prev = system->prevTime;
  const float dt = static_cast<float>(t - prev) * 0.001f;
  // Under constant gravity, the velocity at the middle of a time span gives the exact distance
  // over it. linearVel stays the starting velocity throughout the fall, so gravity counts from
  // startTime. With start 0, prev 100, t 200, gravity 800 and no starting speed, mid is 150, the
  // speed -120 and the drop 12 units. The sum is 64-bit because two times could overflow 32 bits.
  const int32_t mid = static_cast<int32_t>((int64_t{prev} + t) / 2);
  out[0] = pose->origin[0] + motion->linearVel[0] * dt;
  out[1] = pose->origin[1] + motion->linearVel[1] * dt;
  out[2] = pose->origin[2] +
           (motion->linearVel[2] - static_cast<float>(mid - motion->startTime) * 0.001f * gravity) * dt;
}

// The last slot time at or before t: slots are phase + k * interval.
int32_t SlotAtOrBefore(int32_t t, int32_t phase, int32_t interval) {
  int64_t k = (int64_t{t} - phase) / interval;
  // Division rounds toward zero, so times before the phase need one step down. With t 10, phase 17
  // and interval 100, k goes from 0 to -1 and the slot is -83 instead of 17, which would lie after
  // t.
  if ((int64_t{t} - phase) % interval < 0) --k;
  return static_cast<int32_t>(phase + k * interval);
}

const GlassDef* DefOf(const GlassSystem* system, uint32_t piece) {
  const uint8_t index = system->pieces[piece].defIndex;
  return system->defs && index < system->defCount ? &system->defs[index] : nullptr;
}

void PlayGroundEffect(GlassSystem* system, uint32_t piece, const float* at, const float* normal) {
  const GlassDef* def = DefOf(system, piece);
  if (!def || !def->groundEffect) return;
  Axis3 axis;
  float n[3] = {normal[0], normal[1], normal[2]};
  // A zero normal gives no direction to build the effect's axes from, so straight up is used.
  if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) n[2] = 1.0f;
  Math_Vec3Copy(n, axis[0]);
  Math_PerpendicularVector(axis[0], axis[1]);
  Math_Vec3Cross(axis[0], axis[1], axis[2]);
  FX_PlayEffect(0, def->groundEffect, system->time, at, axis);
}

// Copies the body's pose to the piece, then handles two events: the body going to sleep, and the
// release time of a piece still held by a joint.
void PhysicsStep(GlassSystem* system, uint32_t piece) {
  GlassPiece* p = &system->pieces[piece];
  GlassPiecePose* pose = &system->poses[piece];
  GlassPieceMotion* motion = &system->motions[piece];
  // Besides hiding the piece from Glass_FindPiecesInSphere, this flag makes a later
  // Glass_StartPieceMotion skip the random roll, so the piece stays with physics unless its flags
  // forbid that.
  p->flags |= GLASS_PIECE_MOVED;
  PoseFromPhysics(pose, motion->physObject);
  if (Phys_IsObjectDisabled(motion->physObject)) {
    p->flags |= GLASS_PIECE_MOVED | GLASS_PIECE_RESTING;
    DestroyPhysics(motion);
    // This start time marks a piece already set loose, which now stays where it lies. Any other
    // value means the body fell asleep before its release, so the piece is dropped. Its body is
    // gone by then, and Glass_DropPiece starts it from zero velocity with a random spin.
    if (motion->startTime == GLASS_PHYSICS_START)
      LinkExact(system, piece);
    else
      Glass_DropPiece(system, piece);
    return;
  }
  // The joint is cleared before the drop so that it is not destroyed twice. The body is still
  // there, and the piece keeps the velocity it had on the joint.
  if (motion->joint && system->time >= motion->startTime) {
    Phys_DestroyJoint(static_cast<PhysJoint*>(motion->joint));
    motion->joint = nullptr;
    Glass_DropPiece(system, piece);
  }
  RelinkIfMoved(system, piece);
}

// Moves a falling piece by formula and traces for ground only in frames where a slot time has
// passed. The pose is written at the end, because both traced points are extrapolated from the
// previous frame's pose.
void FallingStep(GlassSystem* system, uint32_t piece) {
  GlassPiece* p = &system->pieces[piece];
  GlassPiecePose* pose = &system->poses[piece];
  GlassPieceMotion* motion = &system->motions[piece];
  const int32_t now = system->time;
  const int32_t prev = system->prevTime;
  const int32_t s = motion->startTime;
  const float g = DvarFloat(glass_fall_gravity, 800.0f);
  float next[3];
  Extrapolate(system, pose, motion, now, g, next);
  int32_t interval = DvarInt(glass_trace_interval, 100);
  if (interval < 1) interval = 1;
  // Spreads the traces over frames. With an interval of 100, piece 3 has phase 51 and piece 6 has
  // phase 2, so neighbours rarely trace together.
  const int32_t phase = static_cast<int32_t>((17u * piece) % static_cast<uint32_t>(interval));
  const int32_t t0 = SlotAtOrBefore(prev > s ? prev : s, phase, interval);
  const int32_t t1 = SlotAtOrBefore(now, phase, interval);
  if (t1 > t0) {
    // Successive traces join end to end, so no part of the path is skipped. With phase 0, interval
    // 100 and start 30, the frame from 90 to 110 traces times 30 to 150, and the frame from 190 to
    // 210 traces 150 to 250. The end lies ahead of the current time.
    const int32_t startT = t0 > s ? t0 + interval / 2 : s;
    const int32_t endT = t1 + interval / 2;
    float a[3], b[3];
    Extrapolate(system, pose, motion, startT, g, a);
    Extrapolate(system, pose, motion, endT, g, b);
    TraceResult trace;
    CM_ResetTraceResult(&trace);
    const Bounds point = {{0, 0, 0}, {0, 0, 0}};
    FX_Trace(&trace, a, b, &point, kGroundTraceMask);
    if (trace.fraction < 1.0f) {
      const bool late = now - s > kLateMsec;
      const bool startSolid = trace.startSolid != 0;
      // A new piece may still overlap what it broke from, so a start in solid is ignored while it
      // is early. In the other cases a hit ends the piece, with or without an effect.
      if (!(startSolid && !late)) {
        const bool always = p->flags & GLASS_PIECE_ALWAYS_GROUND_FX;
        if ((!startSolid && late) || always) {
          // The chance is added up, not rolled. At 0.25 every fourth eligible hit reaches 1 and
          // plays, and the floor below keeps the remainder for the next. A piece flagged to always
          // play also adds its share.
          system->groundFxAccumulator += DvarFloat(glass_fx_chance, 0.25f);
          if (system->groundFxAccumulator >= 1.0f || always) {
            system->groundFxAccumulator -= std::floor(system->groundFxAccumulator);
            float hit[3];
            for (int32_t i = 0; i < 3; ++i) hit[i] = a[i] + (b[i] - a[i]) * trace.fraction;
            PlayGroundEffect(system, piece, hit, trace.normal);
          }
        }
        Glass_FreePiece(system, piece);
        // The freed pose now holds the free list link, so nothing below may write to it.
        return;
      }
    }
  }
  Math_Vec3Copy(next, pose->origin);
  const float dt = static_cast<float>(now - prev) * 0.001f;
  const float* w = motion->angularVel;
  float speed = Math_Vec3Length(w);
  const float angle = speed * dt;
  // Avoids dividing by zero for a piece without spin. The sine is 0 as well, so the turn becomes
  // the identity.
  if (speed == 0.0f) speed = 1.0f;
  const float half = angle * 0.5f;
  const float sn = std::sin(half);
  const float turn[4] = {w[0] / speed * sn, w[1] / speed * sn, w[2] / speed * sn, std::cos(half)};
  float q[4];
  BG_QuatMultiply(pose->quat, turn, q);  // turn applied after the pose's rotation
  std::memcpy(pose->quat, q, sizeof(q));
  RelinkIfMoved(system, piece);
}

// Point k is bit 31 - k, so the highest set bit is the lowest point number. An empty mask gives
// -1.
int32_t FirstKept(uint32_t mask) {
  for (int32_t k = 0; k < 32; ++k)
    if (mask & (0x80000000u >> k)) return k;
  return -1;
}

// Searches cyclically and tries k itself last. With n 5 and points 0, 2 and 4 kept, the point
// after 4 is 0.
int32_t NextKept(uint32_t mask, int32_t k, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t j = (k + i) % n;
    if (mask & (0x80000000u >> j)) return j;
  }
  return k;
}

int32_t PrevKept(uint32_t mask, int32_t k, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    // Adding n keeps the remainder from going negative when the search passes point 0.
    const int32_t j = (k - i + n) % n;
    if (mask & (0x80000000u >> j)) return j;
  }
  return k;
}

}  // namespace

bool Glass_IsPieceActive(const GlassSystem* system, uint32_t piece) {
  if (!system || !system->activeMask || piece >= system->pieceLimit || piece / 32 >= system->pieceWordCount) return false;
  return system->activeMask[piece / 32] & (0x80000000u >> (piece % 32));
}

void Glass_ForEachActivePiece(GlassSystem* system, int32_t arg, GlassPieceFn fn) {
  if (!system->activeMask) return;
  for (uint32_t w = 0; w < system->pieceWordCount; ++w) {
    // Works on a copy of the word, so the callback may free the piece it is given. In word 1, a
    // bit with three leading zeros is piece 35.
    uint32_t bits = system->activeMask[w];
    while (bits) {
      const uint32_t b = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> b);
      const uint32_t piece = w * 32 + b;
      // The last word can have bits beyond the piece limit.
      if (piece < system->pieceLimit) fn(system, arg, piece);
    }
  }
}

void Glass_RunFrame(uint32_t localClient) {
  FxWorld* world = Glass_GetLoadedWorld();
  // One client drives the shared glass system; running it for others too would advance the pieces
  // more than once a frame.
  if (!world || localClient != 0) return;
  GlassSystem* system = &world->glassSys;
  // The old time must be saved before the new one is read, since the falling step moves pieces by
  // the difference.
  system->prevTime = system->time;
  system->time = FX_GetSystem(static_cast<int32_t>(localClient))->msecNow;
  if (!system->poses || !system->pieces || !system->motions) return;
  Glass_ForEachActivePiece(system, static_cast<int32_t>(localClient), Glass_UpdatePiece);
}

void Glass_UpdatePiece(GlassSystem* system, int32_t, uint32_t piece) {
  if (!Valid(system, piece)) return;
  GlassPieceMotion* motion = &system->motions[piece];
  if (motion->physObject) {
    PhysicsStep(system, piece);
    return;
  }
  const int32_t s = motion->startTime;
  const int32_t now = system->time;
  // A fall begun in this frame, or due later, waits until the clock has passed its start time.
  if (s >= now) return;
  if (int64_t{s} < int64_t{now} - kFallLifeMsec) {
    Glass_FreePiece(system, piece);
    return;
  }
  FallingStep(system, piece);
}

// Puts a piece on one of two paths: a cheap fall by formula, or a physics body. An existing body
// is reused on the physics path and destroyed on the other.
void Glass_StartPieceMotion(GlassSystem* system, uint32_t piece, const float* linearVel, const float* angularVel) {
  if (!Valid(system, piece)) return;
  GlassPiece* p = &system->pieces[piece];
  GlassPiecePose* pose = &system->poses[piece];
  GlassPieceMotion* motion = &system->motions[piece];
  p->edgeMask = 0;
  const float r = NextRandom();
  // By default about 15 in 100 untouched pieces get physics. Pieces that have already moved skip
  // the roll, and the no-physics flag outranks both.
  if ((p->flags & GLASS_PIECE_NO_PHYSICS) ||
      (!(p->flags & GLASS_PIECE_MOVED) && r > DvarFloat(glass_physics_chance, 0.15f))) {
    motion->startTime = system->time;
    DestroyPhysics(motion);
    Math_Vec3Copy(linearVel, motion->linearVel);
    Math_Vec3Copy(angularVel, motion->angularVel);
    p->flags |= GLASS_PIECE_FALLING;
    return;
  }
  motion->startTime = GLASS_PHYSICS_START;
  if (motion->physObject) {
    Phys_SetObjectLinearVelocity(motion->physObject, linearVel);
  } else {
    Axis3 axis;
    Math_QuatToAxis(pose->quat, axis);
    const GlassDef* def = DefOf(system, piece);
    PhysPresetValues values;
    Phys_GetPresetValues(def ? def->physPreset : nullptr, &values);
    const PhysObjectParams params = {def && def->physPreset ? def->physPreset->name : "glass", 0, values.mass,
                                     values.bounce, values.friction};
    motion->physObject = Phys_CreateObjectWithAxis(PHYSICS_WORLD_EFFECTS, pose->origin, axis, linearVel, &params);
    if (motion->physObject) {
      motion->joint = nullptr;
      AddShardGeom(system, piece, motion->physObject, def);
    } else {
      motion->startTime = 0;  // freed by the next frame
    }
  }
  // A reused body may still hang on its joint, which would hold it back from the new velocity.
  if (motion->joint) {
    Phys_DestroyJoint(static_cast<PhysJoint*>(motion->joint));
    motion->joint = nullptr;
  }
  if (motion->physObject) Phys_SetObjectAngularVelocity(motion->physObject, angularVel);
}

// Lets a piece go with the velocity of its body. Without one it starts from rest with a random
// spin: a draw of 0.75 gives 0.75 on that axis.
void Glass_DropPiece(GlassSystem* system, uint32_t piece) {
  if (!Valid(system, piece)) return;
  GlassPiece* p = &system->pieces[piece];
  GlassPieceMotion* motion = &system->motions[piece];
  if (!(p->flags & GLASS_PIECE_NO_PHYSICS)) p->flags |= GLASS_PIECE_MOVED;
  float v[3] = {0, 0, 0}, w[3];
  if (motion->physObject) {
    Phys_GetObjectLinearVelocity(motion->physObject, v);
    Phys_GetObjectAngularVelocity(motion->physObject, w);
  } else {
    for (float& c : w) c = (2.0f * NextRandom() - 1.0f) * kDropSpin;
  }
  Glass_StartPieceMotion(system, piece, v, w);
}

void Glass_FreePiece(GlassSystem* system, uint32_t piece) {
  // The active test stops a second free, which would lower the count again and link the piece to
  // itself in the free list.
  if (!Valid(system, piece) || !Glass_IsPieceActive(system, piece)) return;
  // The first four bytes of a free piece's pose hold the number of the next free piece, so its
  // origin is not valid until the slot is filled again.
  std::memcpy(&system->poses[piece], &system->firstFreePiece, sizeof(uint32_t));
  system->firstFreePiece = piece;
  system->activePieceCount -= 1;
  system->activeMask[piece / 32] &= ~(0x80000000u >> (piece % 32));
  DestroyPhysics(&system->motions[piece]);
  system->dirty = 1;
  if (system->linkedPositions) Math_Vec3Set(Linked(system, piece), kUnlinked, kUnlinked, kUnlinked);
  R_UnlinkGlassPiece(piece);
}

// Sums a term for each edge and divides by the total, so the winding direction cancels out. The
// values are about the origin of the outline's coordinates, not its centre. Too few or too many
// points leave the result at zero.
void Glass_ComputePieceInertia(GlassInertia* out, const GlassOutlinePoint* points, int32_t count, float thickness,
                               float mass) {
  *out = {};
  if (count < 3 || count > kInertiaPointLimit) return;
  const float t = thickness;
  float c = 0.0f;
  GlassInertia sum = {};
  for (int32_t k = 0; k < count; ++k) {
    const float x0 = points[k].x, y0 = points[k].y;
    const float x1 = points[(k + 1) % count].x, y1 = points[(k + 1) % count].y;
    const float e = (x1 * y0 - x0 * y1) * t;
    sum.xx += e * (2.0f * t * t + y0 * y0 + y0 * y1 + y1 * y1);
    sum.yy += e * (2.0f * t * t + x0 * x0 + x0 * x1 + x1 * x1);
    sum.zz += e * (x0 * x0 + x0 * x1 + x1 * x1 + y0 * y0 + y0 * y1 + y1 * y1);
    sum.xy -= e * (0.5f * (x1 * y0 + x0 * y1) + x0 * y0 + x1 * y1);
    c += e;
  }
  // A thickness of 0 ends here too, because it is a factor of each edge term.
  if (c == 0.0f) return;  // a degenerate outline encloses nothing
  const float scale = mass / c * (1.0f / 6144.0f);
  out->xx = sum.xx * scale;
  out->yy = sum.yy * scale;
  out->zz = sum.zz * scale;
  out->xy = sum.xy * scale;
}

// Walks the outline with three neighbouring kept points c, d and e and drops d where the corner is
// not convex. Returns 0 for an outline that is empty, too long or outside the point array.
uint32_t Glass_ConvexOutlineMask(const GlassSystem* system, uint32_t piece) {
  if (!Valid(system, piece) || !system->outlinePoints) return 0;
  const GlassPiece* p = &system->pieces[piece];
  const int32_t n = p->outlinePointCount;
  if (n <= 0 || n > kConvexPointLimit || p->firstOutlinePoint + n > static_cast<int32_t>(system->outlinePointCount))
    return 0;
  const GlassOutlinePoint* pts = &system->outlinePoints[p->firstOutlinePoint];
  // Sets the top n bits: n 5 gives 0xF8000000. A shift by 32 is undefined, hence the separate
  // case.
  uint32_t mask = n == 32 ? 0xffffffffu : ~(0xffffffffu >> n);
  if (n < 3) return mask;
  int32_t c = n - 2, d = n - 1, e = 0;
  // Each step either advances or removes a point; the bound only guards a malformed outline.
  for (int32_t steps = 0; steps < 4 * n * n; ++steps) {
    if (__builtin_popcount(mask) < 3) return mask;
    const int32_t lhs = (pts[e].y - pts[d].y) * (pts[d].x - pts[c].x);
    const int32_t rhs = (pts[e].x - pts[d].x) * (pts[d].y - pts[c].y);
    // Compares the directions into and out of d. Clockwise corners, with y up, are kept; straight
    // corners and repeated points are dropped along with the hollow ones.
    if (lhs < rhs) {
      const int32_t next = NextKept(mask, e, n);
      // Wrapping to the first kept point means the walk has gone once round.
      if (next == FirstKept(mask)) return mask;
      c = d, d = e, e = next;
    } else {
      mask &= ~(0x80000000u >> d);
      // Removing d changes the corner at c, so the walk steps back and tests that one again.
      d = c;
      c = PrevKept(mask, c, n);
    }
  }
  return mask;
}

// Finds the pieces still in place that a sphere touches; pieces that moved or fall are skipped.
// Without a loaded world it succeeds with a count of 0.
bool Glass_FindPiecesInSphere(const float* centre, float radius, uint16_t* out, int32_t capacity, int32_t* count) {
  *count = 0;
  FxWorld* world = Glass_GetLoadedWorld();
  if (!world) return true;
  GlassSystem* system = &world->glassSys;
  if (!system->activeMask || !system->poses || !system->pieces) return true;
  for (uint32_t w = 0; w < system->pieceWordCount; ++w) {
    for (uint32_t bits = system->activeMask[w]; bits;) {
      const uint32_t b = static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(0x80000000u >> b);
      const uint32_t piece = w * 32 + b;
      if (piece >= system->pieceLimit || (system->pieces[piece].flags & (GLASS_PIECE_MOVED | GLASS_PIECE_FALLING)))
        continue;
      const GlassPiecePose* pose = &system->poses[piece];
      float delta[3];
      Math_Vec3Sub(centre, pose->origin, delta);
      if (Math_Vec3Length(delta) > radius + pose->radius) continue;
      Axis3 axis;
      Math_QuatToAxis(pose->quat, axis);
      const float thickness = system->thickness ? system->thickness[piece] : 0.0f;
      // The first test treats the piece as a ball, this one as a flat plate. With sphere radius 5,
      // piece radius 40 and thickness 1, a centre 10 units in front passes the first limit of 45
      // but fails this one of 6.
      if (std::fabs(Math_Vec3Dot(delta, axis[2])) > radius + thickness) continue;
      // Tested only when another piece matches, so exactly as many matches as the capacity still
      // return true.
      if (*count >= capacity) return false;
      out[(*count)++] = static_cast<uint16_t>(piece);
    }
  }
  return true;
}
