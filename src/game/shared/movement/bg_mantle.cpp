// Mantles: ledge detection, the start that fits the climb to quantised distances, the run
// along the animation's root motion, the view limits while climbing, and the end.
#include "game/shared/movement/bg_mantle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_spawn_mod.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"

namespace {

// Finds a ledge in front of the player, fits a climb onto it or over it, and replays the
// animation's root motion until the climb ends. BG_CheckMantle runs the detection into a
// MantleProbe and TryStart turns that into the MantleState kept in the player state. From then on
// BG_MantleMove derives the position from the state and the command time alone, so the start must
// settle row, flags, yaw and quantised distances first. Animation data comes through s_source, and
// without it no mantle starts.
struct MantleRow {
  int32_t upAnim;
  int32_t overAnim;
  float height;
  float viewPitchLimit;
  float startPitchLimit;
};
// Ordered from high to low in steps of 8. The first two columns index kAnimNames, so both tables
// must change together.
constexpr MantleRow kRows[MANTLE_ROWS] = {
    {1, 8, 64.0f, 0.0f, 30.0f},  {2, 9, 56.0f, 0.0f, 30.0f},   {3, 10, 48.0f, 0.0f, 30.0f},
    {4, 11, 40.0f, 5.0f, 30.0f}, {5, 12, 32.0f, 5.0f, 30.0f},  {6, 13, 24.0f, 30.0f, 30.0f},
    {7, 14, 16.0f, 30.0f, 30.0f},
};
const char* const kAnimNames[MANTLE_ANIM_COUNT] = {
    "mp_mantle_root",    "mp_mantle_64_up",   "mp_mantle_56_up",   "mp_mantle_48_up",   "mp_mantle_40_up",
    "mp_mantle_32_up",   "mp_mantle_24_up",   "mp_mantle_16_up",   "mp_mantle_64_over", "mp_mantle_56_over",
    "mp_mantle_48_over", "mp_mantle_40_over", "mp_mantle_32_over", "mp_mantle_24_over", "mp_mantle_16_over",
};

constexpr float kAirReach = 54.9f;
constexpr float kGroundReach = 78.9f;
constexpr int32_t kFaceMask = 0x1000000;
constexpr int32_t kSurfMantleOnto = 0x2000000;
constexpr int32_t kSurfMantleOver = 0x4000000;

// The boxes here have their origin at the feet: the probe and standing box reach 70 up, the step
// box 30 and the landing box 50.
const Bounds kProbeRay = {{0.0f, 0.0f, 35.0f}, {0.1f, 0.1f, 35.0f}};
const Bounds kStandBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
const Bounds kStepBox = {{0.0f, 0.0f, 15.0f}, {15.0f, 15.0f, 15.0f}};
const Bounds kLandBox = {{0.0f, 0.0f, 25.0f}, {15.0f, 15.0f, 25.0f}};

XAnimSet* s_set = nullptr;
const MantleAnimSource* s_source = nullptr;
float s_overDrop[MANTLE_ROWS] = {18, 18, 18, 18, 18, 18, 18};

int32_t SetLength(int32_t anim) { return XAnim_GetLengthMsec(s_set, anim); }
float SetNote(int32_t anim, const char* note) {
  return XAnim_FindNoteTimeByText(s_set, static_cast<uint16_t>(anim), note);
}
void SetRoot(int32_t anim, float fraction, float* out) {
  float quat[4];
  XAnim_GetDeltaAtTime(s_set, static_cast<uint16_t>(anim), quat, out, fraction);
}
// These functions read s_set, so it must be built before this source is installed.
const MantleAnimSource kSetSource = {&SetLength, &SetNote, &SetRoot};

int32_t Length(int32_t anim) { return s_source ? s_source->lengthMsec(anim) : 0; }
float NoteFraction(int32_t anim, const char* note) { return s_source ? s_source->noteFraction(anim, note) : -1.0f; }
void Root(int32_t anim, float fraction, float* out) {
  Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
  if (s_source) s_source->rootMotion(anim, fraction, out);
}
// A note's time in ms, -1 when absent.
float NoteMsec(int32_t anim, const char* note) {
  const float f = NoteFraction(anim, note);
  return f < 0.0f ? -1.0f : f * static_cast<float>(Length(anim));
}

bool IsOver(const MantleState* ms) { return (ms->flags & MANTLE_FLAG_OVER) != 0; }
int32_t UpAnim(const MantleState* ms) { return kRows[ms->row].upAnim; }
int32_t OverAnim(const MantleState* ms) { return kRows[ms->row].overAnim; }
bool OverUsesLedge(const MantleState* ms) { return NoteFraction(OverAnim(ms), "ledge") >= 0.0f; }

float UpPart(const MantleState* ms) {
  if (IsOver(ms)) {
    const float ledge = NoteMsec(OverAnim(ms), "ledge");
    if (ledge > 0.0f) return ledge;
  }
  return static_cast<float>(Length(UpAnim(ms)));
}
// An over mantle lasts as long as its over animation in total, with or without a ledge note,
// because the part counted as up is subtracted here.
float OverPart(const MantleState* ms) {
  if (!IsOver(ms)) return 0.0f;
  const float ledge = NoteMsec(OverAnim(ms), "ledge");
  const float cut = OverUsesLedge(ms) && ledge > 0.0f ? ledge : static_cast<float>(Length(UpAnim(ms)));
  return static_cast<float>(Length(OverAnim(ms))) - cut;
}
float Total(const MantleState* ms) { return UpPart(ms) + OverPart(ms); }

// An entity owned by this player does not block their own mantle. The callers use this to excuse a
// blocked trace.
bool OwnAgent(const PlayerState* ps, int32_t side, const TraceResult& trace) {
  const int32_t hit = CM_TraceHitEntityNum(&trace);
  if (hit < ENT_FIRST_AGENT || hit > ENT_LAST_AGENT) return false;
  auto record = g_entitySideCallbacks[side].entityRecord;
  const void* agent = record ? record(side == PMOVE_SIDE_CLIENT ? ps->entityNumber : -1, hit) : nullptr;
  return agent && G_AgentEntityOwner(agent) == ps->entityNumber;
}

void Trace(const PlayerState* ps, int32_t side, TraceResult* r, const float* start, const float* end,
           const Bounds* box, int32_t mask) {
  BG_SideTrace(side, r, start, end, box, ps->entityNumber, mask, ps);
}

bool Blocked(const TraceResult& r) { return r.startSolid || r.allSolid || r.fraction < 1.0f; }

bool PointFree(const PlayerState* ps, int32_t side, int32_t mask, const float* point, const Bounds* box) {
  TraceResult r;
  Trace(ps, side, &r, point, point, box, mask);
  return !r.startSolid && !r.allSolid;
}

void TracePoint(const float* start, const float* end, float fraction, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = start[i] + (end[i] - start[i]) * fraction;
}

float Len2D(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
// Signed: negative while moving away from dir.
float HorizontalAlong(const PlayerState* ps, const float* dir) {
  return ps->velocity[0] * dir[0] + ps->velocity[1] * dir[1];
}

bool HasPerk(const PlayerState* ps, const char* name) {
  const int32_t perk = BG_PerkIndexForName(name);
  if (perk < 0 || perk >= PERK_COUNT) return false;
  // One bit per perk in 32-bit words: perk 40 is bit 8 of word 1.
  return (ps->perks[perk / 32] >> (perk % 32)) & 1;
}

// Stretching of root motion onto the quantised distances.
struct Targets {
  float ledgeXY, overXY, ledgeZ, overZ;
};
Targets TargetsOf(const MantleState* ms) {
  return {static_cast<float>(ms->ledgeDistXY) * MANTLE_QUANTUM, static_cast<float>(ms->overDistXY) * MANTLE_QUANTUM,
          static_cast<float>(ms->ledgeDistZ) * MANTLE_QUANTUM, static_cast<float>(ms->overDistZ) * MANTLE_QUANTUM};
}
// Motion without length cannot be stretched and keeps its scale, which also avoids a division by
// zero.
float Ratio(float target, float length) { return length != 0.0f ? target / length : 1.0f; }

// Scales the motion so that the animation's ledge point L lands on the stored distances. With L
// (20,0,60) and targets of 24 across and 64 up, a halfway point (10,0,30) becomes (12,0,32). The
// absolute value keeps the sign of the animation's own height.
void StretchBefore(const Targets& t, const float* L, float* p) {
  const float sxy = Ratio(t.ledgeXY, Len2D(L));
  p[0] *= sxy;
  p[1] *= sxy;
  if (L[2] != 0.0f) p[2] *= t.ledgeZ / std::fabs(L[2]);
}

void StretchedLedge(const Targets& t, const float* L, float* out) {
  const float sxy = Ratio(t.ledgeXY, Len2D(L));
  out[0] = L[0] * sxy;
  out[1] = L[1] * sxy;
  out[2] = L[2] != 0.0f ? L[2] * t.ledgeZ / std::fabs(L[2]) : L[2];
}

// The second leg starts at the stretched ledge point, and only the motion past L is scaled by the
// second pair of distances. At p equal to L it returns the point where StretchBefore ends, so the
// two legs join without a jump.
void StretchAfter(const Targets& t, const float* L, const float* E, float* p) {
  float lp[3];
  StretchedLedge(t, L, lp);
  float rest[3];
  Math_Vec3Sub(p, L, rest);
  const float el[3] = {E[0] - L[0], E[1] - L[1], E[2] - L[2]};
  const float sxy = Len2D(el) != 0.0f ? t.overXY / Len2D(el) : 1.0f;
  const float sz = el[2] != 0.0f ? t.overZ / std::fabs(el[2]) : 1.0f;
  p[0] = lp[0] + rest[0] * sxy;
  p[1] = lp[1] + rest[1] * sxy;
  p[2] = lp[2] + rest[2] * sz;
}

void MantleMoveContextMark(PlayerMoveContext* pm, const float* overEnd, int32_t duration, bool started) {
  pm->mantleBlockerPending = started ? 1 : 0;
  if (overEnd) Math_Vec3Copy(overEnd, pm->mantleBlockerOrigin);
  pm->mantleBlockerTime = duration;
}

void PlayEndMoveType(PlayerState* ps, int32_t endKind) {
  static const int32_t kEndMoveTypes[4] = {ANIM_MT_IDLE, ANIM_MT_WALK, ANIM_MT_RUN, ANIM_MT_SPRINT};
  BG_PlayMoveTypeScript(ps, 0, kEndMoveTypes[std::clamp(endKind, 0, 3)], false, 0);
}

// ---- Start ----

void KeepSprint(PlayerMoveContext* pm, MantleProbe* probe, uint32_t oldMoveFlags, const int32_t* oldSprint) {
  PlayerState* ps = pm->player;
  // Puts back a sprint that was dropped between saving the flags and this call, together with its
  // counters, so that it counts for the choices below.
  if ((oldMoveFlags & MOVEF_SPRINT) && !(ps->moveFlags & MOVEF_SPRINT)) {
    ps->moveFlags |= MOVEF_SPRINT;
    std::memcpy(&ps->sprint, oldSprint, sizeof(ps->sprint));
  }
  const bool sprinting = (ps->moveFlags & MOVEF_SPRINT) != 0;
  // A surface meant only for climbing onto is still tried as an over mantle when the player
  // sprints or could start to. CheckOver may take that back.
  if (!(probe->flags & MANTLE_FLAG_OVER) && (sprinting || BG_CanStartSprint(pm))) probe->flags |= MANTLE_FLAG_OVER;
  if (sprinting && HorizontalAlong(ps, probe->dir) < 175.0f) {
    ps->velocity[0] = probe->dir[0] * 175.0f;
    ps->velocity[1] = probe->dir[1] * 175.0f;
  }
}

void CheckOver(PlayerMoveContext* pm, MantleProbe* probe, int32_t row) {
  PlayerState* ps = pm->player;
  if (!(probe->flags & MANTLE_FLAG_OVER)) {
    Math_Vec3Copy(probe->ledge, probe->overEnd);
    return;
  }
  bool cancel = false;
  // The forward reach grows with speed: 30 at rest, 47 at 150 and 64 from 300 on.
  const float s = std::clamp(HorizontalAlong(ps, probe->dir), 0.0f, 300.0f) / 300.0f;
  const float reach = 30.0f * (1.0f - s) + 64.0f * s;
  float b[3];
  Math_Vec3MA(probe->ledge, reach, probe->dir, b);
  b[2] += 5.0f;
  TraceResult r;
  Trace(ps, pm->side, &r, probe->ledge, b, &kLandBox, pm->contentMask);
  if (Blocked(r) && OwnAgent(ps, pm->side, r))
    Trace(ps, pm->side, &r, probe->ledge, b, &kLandBox, pm->contentMask & ~CONTENTS_BODY_BITS);
  if (Blocked(r)) cancel = true;
  const float drop = s_overDrop[row];
  if (!cancel) {
    // The far point is 5 above the ledge, so the trace ends 24 below the expected landing height,
    // matching the tolerance below. With a drop of 18 it reaches 42 below the ledge.
    float down[3] = {b[0], b[1], b[2] - (drop + 29.0f)};
    Trace(ps, pm->side, &r, b, down, &kLandBox, pm->contentMask);
    if (r.startSolid && !OwnAgent(ps, pm->side, r)) {
      cancel = true;
    } else if (r.fraction == 1.0f) {
      // No floor within range still allows the over mantle, but as one that ends in a fall.
      probe->flags |= MANTLE_FLAG_FALLING;
      Math_Vec3Copy(down, probe->overEnd);
    } else {
      float hit[3];
      TracePoint(b, down, r.fraction, hit);
      const float h = hit[2];
      // Refuses landing on a body, on ground level with the ledge, where there is nothing to go
      // over, and on ground too far from the height the animation ends at.
      if ((r.contents & CONTENTS_BODY_BITS) || std::fabs(h - probe->ledge[2]) < 5.0f ||
          std::fabs(h - (b[2] - drop - 5.0f)) > 24.0f) {
        cancel = true;
      } else {
        // The height is blended by the fraction once more, as the clients do.
        Math_Vec3Set(probe->overEnd, hit[0], hit[1], b[2] + ((h + 0.125f) - b[2]) * r.fraction);
      }
    }
  }
  // An over mantle that does not fit becomes a climb onto the ledge, so the end is the ledge
  // itself.
  if (cancel) {
    probe->flags &= ~MANTLE_FLAG_OVER;
    Math_Vec3Copy(probe->ledge, probe->overEnd);
  }
}

// Works backwards from the end point, which stays where it is: the over leg is rounded first and
// may move the ledge, the start moves along with it, and then the leg up to the ledge is rounded.
// Needs yaw, row and flags in the state already.
void FitStart(PlayerMoveContext* pm, MantleProbe* probe) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  if (probe->flags & MANTLE_FLAG_OVER) {
    float d[3];
    Math_Vec3Sub(probe->start, probe->ledge, d);
    const float z = BG_MantleQuantize(probe->ledge, probe->overEnd, &ms->overDistXY, &ms->overDistZ);
    probe->ledge[2] = probe->overEnd[2] + z;
    Math_Vec3Add(probe->ledge, d, probe->start);
  } else {
    ms->overDistXY = 0;
    ms->overDistZ = 0;
  }
  const float z = BG_MantleQuantize(probe->start, probe->ledge, &ms->ledgeDistXY, &ms->ledgeDistZ);
  probe->start[2] = probe->ledge[2] - z;
  float delta[3];
  BG_MantleGetDelta(ms, static_cast<int32_t>(Total(ms)), delta);
  // Subtracting the complete motion from the end makes the replay finish on overEnd. The player is
  // moved to this start at once.
  Math_Vec3Sub(probe->overEnd, delta, probe->start);
  Math_Vec3Copy(probe->start, ps->position);
}

void CheckFalling(PlayerMoveContext* pm, MantleProbe* probe) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  if (!(ms->flags & MANTLE_FLAG_FALLING) || !IsOver(ms)) return;
  const float t = NoteMsec(OverAnim(ms), "falling");
  // The body must fit standing where the animation lets go. If it does not, the mantle falls back
  // to a climb onto the ledge and is fitted anew. Without the note only the falling mark is
  // dropped.
  if (t > 0.0f) {
    float delta[3], at[3];
    BG_MantleGetDelta(ms, static_cast<int32_t>(t), delta);
    Math_Vec3Add(probe->start, delta, at);
    if (PointFree(ps, pm->side, pm->contentMask, at, &kStandBox)) return;
    probe->flags &= ~(MANTLE_FLAG_OVER | MANTLE_FLAG_FALLING);
    ms->flags &= ~(MANTLE_FLAG_OVER | MANTLE_FLAG_FALLING);
    Math_Vec3Copy(probe->ledge, probe->overEnd);
    FitStart(pm, probe);
    return;
  }
  probe->flags &= ~MANTLE_FLAG_FALLING;
  ms->flags &= ~MANTLE_FLAG_FALLING;
}

float SetSpeed(PlayerMoveContext* pm, const MantleProbe* probe) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  float v = HorizontalAlong(ps, probe->dir);
  if (pm->command.moveForward > 0) v = std::max(v, static_cast<float>(pm->command.moveForward) / 127.0f * 115.0f);
  if (v <= 0.0f) return 1.0f;
  // Stored as a step from 0 to 15, and the speed is worked out from that step so it agrees with
  // BG_MantleGetSpeedScale. Full forward input counts as at least 115, which gives 5.75, cut to 5,
  // and a scale of about 1.17. The top scale is 1.5.
  ms->speedStep = static_cast<int32_t>(15.0f * std::min(v, 300.0f) / 300.0f);
  return 1.0f + static_cast<float>(ms->speedStep) / 30.0f;
}

void Begin(PlayerMoveContext* pm, MantleProbe* probe) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  ms->yaw = Math_VecToYaw(probe->dir);
  ms->row = BG_MantleHeightRow(probe->start[2], probe->ledge[2]);
  ms->flags = probe->flags & ~MANTLE_FLAG_REQUESTED;
  const float limit = kRows[ms->row].startPitchLimit;
  // Stored with 70 added, so a limit of 30 gives values from 40 to 100. BG_MantleClampViewPitch
  // subtracts it again and uses 255 to mark that the view has finished returning.
  ms->startPitch = static_cast<int32_t>(std::clamp(ps->viewAngles[0], -limit, limit) + 70.0f);
  ps->moveFlags |= MOVEF_MANTLE;
  const int32_t anim = IsOver(ms) ? OverAnim(ms) : UpAnim(ms);
  BG_QueuePlayerEvent(EV_MANTLE, BG_PackMantleSoundParam(ps, 0, 0, anim), ps);
  ms->netFlags |= 0x1;
  FitStart(pm, probe);
  CheckFalling(pm, probe);
  const float speed = SetSpeed(pm, probe);
  // The total is animation time; dividing by the speed gives the real time that the weapon and the
  // blocker need.
  const int32_t duration = static_cast<int32_t>(Total(ms) / speed);
  BG_StartMantleWeapon(ps, duration, IsOver(ms) ? ms->row + 48 : ms->row + 41);
  ms->startTime = pm->command.time;
  // Copied only after the fitting above, which may have moved the player. Later positions are
  // measured from here.
  Math_Vec3Copy(ps->position, ms->startOrigin);
  ps->entityFlags |= PS_EFLAG_MANTLING;
  MantleMoveContextMark(pm, probe->overEnd, duration, true);
  if (BG_IsMover(probe->hitEntity)) ps->moverEnt = probe->hitEntity;
  else if (BG_IsMover(ps->moverEnt)) ps->moverEnt = ENTITYNUM_NONE;
  ps->statusFlags &= ~PS_STATUS_MOVER_PUSHED;
}

void TryStart(PlayerMoveContext* pm, const int32_t* oldSprint, MantleProbe* probe, uint32_t oldMoveFlags) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  // The near flag is set even when no mantle follows, since it comes before the test for a
  // request.
  if (probe->distance <= kAirReach) {
    ms->flags |= MANTLE_FLAG_LEDGE_NEAR;
    probe->flags |= MANTLE_FLAG_LEDGE_NEAR;
  }
  // Starting takes the jump button or an earlier request. With the perk named here, moving towards
  // the ledge is enough, as is standing still with forward pressed.
  if (!(pm->command.buttonBits & BUTTON_JUMP) && !(ms->flags & MANTLE_FLAG_REQUESTED)) {
    const float along = HorizontalAlong(ps, probe->dir);
    if (!HasPerk(ps, "specialty_automantle") || !(along > 0.0f || (along == 0.0f && pm->command.moveForward > 0)))
      return;
  }
  BG_ClearJumpState(ps);
  ms->netFlags = 0;
  ms->speedStep = 0;
  ms->ledgeDistXY = ms->overDistXY = ms->ledgeDistZ = ms->overDistZ = 0;
  ms->endKind = 0;
  ms->row = BG_MantleHeightRow(probe->start[2], probe->ledge[2]);
  // Comes before CheckOver because it can turn on the over flag that is tested there.
  KeepSprint(pm, probe, oldMoveFlags, oldSprint);
  CheckOver(pm, probe, ms->row);
  if (!(ps->entityFlags & PS_EFLAG_CROUCHING)) {
    // Records whether a standing body fits at the end. If it does not, or an over mantle has no
    // standing room on the ledge, a crouch is forced on the way.
    if (!PointFree(ps, pm->side, pm->contentMask, probe->overEnd, &kStandBox)) {
      probe->flags |= MANTLE_FLAG_CROUCH_AT_END;
    } else {
      probe->flags |= MANTLE_FLAG_STAND_FITS;
      if ((probe->flags & MANTLE_FLAG_OVER) && !PointFree(ps, pm->side, pm->contentMask, probe->ledge, &kStandBox))
        probe->flags |= MANTLE_FLAG_CROUCH_AT_END;
    }
  }
  probe->flags &= ~MANTLE_FLAG_LEDGE_NEAR;
  // The state takes the row and over flag that the start settles on.
  ms->flags = probe->flags & ~MANTLE_FLAG_REQUESTED;
  Begin(pm, probe);
  if (ms->flags & MANTLE_FLAG_FALLING) {
    ms->netFlags |= 0x2;
    BG_EndSprint(ps, pm);
  }
}

// ---- Run ----

void ChooseEndKind(PlayerMoveContext* pm, int32_t t, int32_t total) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  // The end movement follows the input until 250 ms before the end and is then frozen, so late
  // input cannot switch the animation. A falling mantle has no such choice.
  if ((ms->flags & MANTLE_FLAG_FALLING) || t >= total - 250) return;
  const int8_t forward = pm->command.moveForward;
  if ((ps->moveFlags & MOVEF_SPRINT) && forward == 127) {
    ms->endKind = 3;
  } else if (forward <= 0) {
    ms->endKind = 0;
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  } else {
    ms->endKind = Len2D(ps->velocity) > 60.0f ? 2 : 1;
  }
}

void UpdateAnim(PlayerMoveContext* pm, int32_t t, int32_t total) {
  PlayerState* ps = pm->player;
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(ps->entityNumber))
    BG_SetConditionBit(ci, ANIM_COND_MANTLE_STATE, BG_MantleCurrentAnim(BG_GetMantleState(ps), t));
  BG_PlayMoveTypeScript(ps, 0, ANIM_MT_MANTLE, true, 0);
  ChooseEndKind(pm, t, total);
}

void End(PlayerMoveContext* pm, int32_t t) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  ps->moveFlags &= ~MOVEF_MANTLE;
  MantleMoveContextMark(pm, nullptr, pm->mantleBlockerTime, false);
  ps->entityFlags &= ~PS_EFLAG_MANTLING;
  if (ms->flags & MANTLE_FLAG_STAND_FITS) BG_QueuePlayerEvent(EV_STANCE_FORCE_STAND, 0, ps);
  const bool falling = (ms->flags & MANTLE_FLAG_FALLING) != 0;
  if (falling) {
    float delta[3], before[3];
    BG_MantleGetDelta(ms, t > 50 ? t - 50 : 0, delta);
    Math_Vec3Add(ms->startOrigin, delta, before);
    // Carries the climb's motion into the fall: the distance covered in the last 50 ms times 20 is
    // the speed per second, so 5 units down becomes -100. Upward speed is removed afterwards.
    for (int32_t i = 0; i < 3; ++i) ps->velocity[i] = (ps->position[i] - before[i]) * 20.0f;
  }
  if (ps->velocity[2] > 0.0f) ps->velocity[2] = 0.0f;
  ms->flags |= MANTLE_FLAG_FINISHED;
  if (falling) BG_AnimScriptEventChoice(ps, ANIM_ET_JUMP, false, false, nullptr);
  else PlayEndMoveType(ps, ms->endKind);
}

}  // namespace

// Views the raw storage inside the player state, so writes through the pointer change the player
// state directly.
MantleState* BG_GetMantleState(PlayerState* ps) { return reinterpret_cast<MantleState*>(ps->mantleState); }
const MantleState* BG_GetMantleState(const PlayerState* ps) {
  return reinterpret_cast<const MantleState*>(ps->mantleState);
}

// ---- Animation set ----

void BG_MantleSetAnimSource(const MantleAnimSource* source) {
  s_source = source;
  for (int32_t row = 0; row < MANTLE_ROWS; ++row) {
    s_overDrop[row] = 18.0f;
    if (!source) continue;
    const int32_t over = kRows[row].overAnim;
    const float t = NoteFraction(over, "ledge");
    float end[3];
    Root(over, 1.0f, end);
    // With a ledge note the drop is the height lost between the note and the end, at most the
    // row's height. Without one the animation must end 18 lower, within 1 unit, because the
    // default drop is used.
    if (t > 0.0f) {
      float at[3];
      Root(over, t, at);
      s_overDrop[row] = std::min(std::fabs(at[2] - end[2]), kRows[row].height);
    } else if (std::fabs(end[2] + 18.0f) > 1.0f) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Mantle anim [%s] has Z translation %f, should be %f\n", kAnimNames[over],
                     static_cast<double>(end[2]), -18.0);
    }
  }
}

float BG_MantleOverDrop(int32_t row) { return s_overDrop[std::clamp(row, 0, MANTLE_ROWS - 1)]; }

void BG_MantleBuildAnimSet(MantleAllocFn alloc) {
  // Built once. A later call returns early until BG_MantleClearAnimSet forgets the set.
  if (s_set) return;
  s_set = XAnim_CreateAnimSet(kAnimNames[0], MANTLE_ANIM_COUNT, alloc);
  XAnim_SetBlendNode(s_set, 0, kAnimNames[0], 1, MANTLE_ANIM_COUNT - 1, 0);
  for (int32_t i = 1; i < MANTLE_ANIM_COUNT; ++i) BG_AnimSetSetAnimByName(s_set, i, kAnimNames[i]);
  BG_MantleSetAnimSource(&kSetSource);
}

// Only forgets the pointers and frees nothing. With the source gone BG_CanMantle refuses new
// mantles.
void BG_MantleClearAnimSet() {
  s_set = nullptr;
  s_source = nullptr;
}

// ---- Detection ----

void BG_MantleRequest(PlayerState* ps) { BG_GetMantleState(ps)->flags |= MANTLE_FLAG_REQUESTED; }

void BG_MantleClearStepFlags(PlayerMoveContext* pm) {
  BG_GetMantleState(pm->player)->flags &= ~(MANTLE_FLAG_LEDGE_NEAR | MANTLE_FLAG_FINISHED);
}

// Takes the row with the nearest height, and a tie keeps the higher one: a ledge 60 up lies
// between 64 and 56 and gets 64. Heights outside the table get the first or last row.
int32_t BG_MantleHeightRow(float startHeight, float ledgeHeight) {
  const float d = ledgeHeight - startHeight;
  int32_t best = 0;
  for (int32_t row = 1; row < MANTLE_ROWS; ++row)
    if (std::fabs(kRows[row].height - d) < std::fabs(kRows[best].height - d)) best = row;
  return best;
}

float BG_MantleQuantize(float* a, const float* b, int32_t* horizontal, int32_t* vertical) {
  float d[2] = {b[0] - a[0], b[1] - a[1]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  // 0.4921875 is 63/128, so the capped length gives a count from 0 to 63. A length of 10 gives
  // 4.92, rounded up to 5.
  const int32_t n = static_cast<int32_t>(std::ceil(std::min(len, 128.0f) * 0.4921875f));
  if (len > 0.0f) {
    // Moves a along the line to b until it is a whole number of quanta away. The height of a is
    // not changed: the caller gets the vertical distance back and picks the side.
    a[0] = b[0] - d[0] / len * static_cast<float>(n) * MANTLE_QUANTUM;
    a[1] = b[1] - d[1] / len * static_cast<float>(n) * MANTLE_QUANTUM;
  }
  const int32_t m = static_cast<int32_t>(std::ceil(std::min(std::fabs(a[2] - b[2]), 128.0f) * 0.4921875f));
  *horizontal = n;
  *vertical = m;
  return static_cast<float>(m) * MANTLE_QUANTUM;
}

bool BG_MantleFindLedge(PlayerState* ps, int32_t side, MantleProbe* probe) {
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(ps->viewAngles, forward, right, up);
  float fwd[3] = {forward[0], forward[1], 0.0f};
  if (Math_Vec3Normalize(fwd) == 0.0f) return false;
  const float reach = ps->groundEntity == ENTITYNUM_NONE ? kAirReach : kGroundReach;
  float start[3], end[3];
  // Starts behind the player so that a wall they already touch is still hit from outside.
  Math_Vec3MA(ps->position, -14.9f, fwd, start);
  Math_Vec3MA(ps->position, reach, fwd, end);
  TraceResult r;
  Trace(ps, side, &r, start, end, &kProbeRay, kFaceMask);
  if (r.allSolid || r.startSolid || r.fraction == 1.0f) return false;
  if (!(r.surfaceFlags & (kSurfMantleOnto | kSurfMantleOver))) return false;
  const int32_t surface = r.surfaceFlags;
  float normal[3] = {-r.normal[0], -r.normal[1], 0.0f};
  float hit[3];
  TracePoint(start, end, r.fraction, hit);
  float v[3];
  Math_Vec3Sub(hit, ps->position, v);
  const float length = Math_Vec3Length(v);
  // Checks for other bodies on the way, stopping 15 short because the box is that wide to each
  // side. v is not normalised, so a length of 40 scales it by 0.625.
  if (length - 15.0f > 0.0f) {
    float to[3];
    Math_Vec3MA(ps->position, (length - 15.0f) / length, v, to);
    TraceResult body;
    Trace(ps, side, &body, ps->position, to, &kStandBox, CONTENTS_BODY_BITS);
    if (Blocked(body) && !OwnAgent(ps, side, body)) return false;
  }
  if (Math_Vec3Normalize(normal) < 0.0001f) return false;
  // The view may be at most 60 degrees off the direction straight into the wall.
  if (std::acos(std::clamp(Math_Vec3Dot(normal, fwd), -1.0f, 1.0f)) > 60.0f * (MATH_PI / 180.0f)) return false;
  Math_Vec3Copy(ps->position, probe->start);
  probe->distance = length;
  if (surface & kSurfMantleOver) probe->flags |= MANTLE_FLAG_OVER;
  Math_Vec3Copy(fwd, probe->dir);
  return true;
}

bool BG_MantleCheckHeight(PlayerState* ps, int32_t side, int32_t contentMask, MantleProbe* probe, float height) {
  const bool air = ps->groundEntity == ENTITYNUM_NONE;
  if (air && probe->distance > 16.0f) return false;
  // The box moves slightly past the wall face so that the trace down finds the top of the ledge.
  const float l = air ? 16.0f : probe->distance + 4.0f;
  float a[3] = {probe->start[0], probe->start[1], probe->start[2] + height};
  float b[3];
  Math_Vec3MA(a, l, probe->dir, b);
  TraceResult r;
  Trace(ps, side, &r, a, b, &kStepBox, contentMask);
  if (Blocked(r) && !OwnAgent(ps, side, r)) return false;
  float down[3] = {b[0], b[1], probe->start[2] + 18.0f};
  Trace(ps, side, &r, b, down, &kStepBox, contentMask);
  // Starting inside the player's own agent repeats the trace with bits taken out of the mask.
  // Another blocker at the start ends the attempt.
  if (r.startSolid && OwnAgent(ps, side, r)) {
    Trace(ps, side, &r, b, down, &kStepBox, contentMask & static_cast<int32_t>(0xfdffbfffu));
    if (r.startSolid || r.fraction == 1.0f) return false;
  } else if (r.fraction == 1.0f || r.startSolid) {
    return false;
  }
  if ((r.contents & CONTENTS_BODY_BITS) || !r.walkable) return false;
  TracePoint(b, down, r.fraction, probe->ledge);
  probe->hitEntity = static_cast<uint16_t>(CM_TraceHitEntityNum(&r));
  // The space on the ledge is tested with the 50 high box, so room to stand is not required here;
  // TryStart deals with that.
  return PointFree(ps, side, contentMask, probe->ledge, &kLandBox);
}

bool BG_CanMantle(PlayerState* ps, int32_t side, int32_t contentMask, MantleProbe* probe) {
  // Without the mantle animations there is no motion to follow.
  if (!s_source) return false;
  if (ps->moveType >= MOVE_DEAD || (ps->moveFlags & (MOVEF_MANTLE | MOVEF_HARD_LANDING))) return false;
  if ((ps->entityFlags & (PS_EFLAG_CROUCHING | PS_EFLAG_PRONE)) || (ps->weaponModeBits & 0x2)) return false;
  switch (BG_GetWeaponPlayerAnimType(ps->currentWeapon, BG_PlayerFlagBit14(ps))) {
    case 10: case 11: case 13: case 14: case 16: case 18: case 20: case 22: case 23: case 27: case 28:
      return false;
    default:
      break;
  }
  if (!BG_MantleFindLedge(ps, side, probe)) return false;
  if (probe->distance > kAirReach) {
    if (ps->groundEntity == ENTITYNUM_NONE) return false;
    const float speed = HorizontalAlong(ps, probe->dir);
    // A ledge beyond 54.9 counts only if the player would arrive within a second: at a distance of
    // 70 the speed must be at least 78.
    if (speed <= 0.001f || (probe->distance + 8.0f) / speed > 1.0f) return false;
  }
  // Tries the highest position first and stops at the first that works, so the ledge kept in the
  // probe belongs to that try.
  return BG_MantleCheckHeight(ps, side, contentMask, probe, 64.0f) ||
         BG_MantleCheckHeight(ps, side, contentMask, probe, 40.0f) ||
         BG_MantleCheckHeight(ps, side, contentMask, probe, 18.0f);
}

void BG_CheckMantle(PlayerMoveContext* pm, PlayerMoveLocals*, uint32_t savedMoveFlags, const int32_t* savedSprint) {
  if (pm->player->moveFlags & MOVEF_MANTLE) return;
  MantleProbe probe;
  // The detection only adds flags to the probe, so it has to start from zero.
  std::memset(&probe, 0, sizeof(probe));
  probe.hitEntity = ENTITYNUM_NONE;
  if (BG_CanMantle(pm->player, pm->side, pm->contentMask, &probe)) TryStart(pm, savedSprint, &probe, savedMoveFlags);
}

// ---- Run ----

int32_t BG_MantleCurrentAnim(const MantleState* ms, int32_t time) {
  if (static_cast<float>(time) > UpPart(ms)) return OverAnim(ms);
  return IsOver(ms) && OverUsesLedge(ms) ? OverAnim(ms) : UpAnim(ms);
}

void BG_MantleGetRawDelta(const MantleState* ms, int32_t time, float* out) {
  const int32_t a = IsOver(ms) && OverUsesLedge(ms) ? OverAnim(ms) : UpAnim(ms);
  const float t = static_cast<float>(time);
  const float up = UpPart(ms), total = Total(ms);
  // With a ledge note one animation covers the whole climb. Otherwise the up animation plays to
  // its end and the over animation's motion is added on top of it.
  if (NoteFraction(a, "ledge") >= 0.0f) {
    Root(a, total > 0.0f ? t / total : 1.0f, out);
  } else if (t <= up) {
    Root(UpAnim(ms), up > 0.0f ? t / up : 1.0f, out);
  } else {
    float end[3], over[3];
    Root(UpAnim(ms), 1.0f, end);
    const float part = OverPart(ms);
    Root(OverAnim(ms), part > 0.0f ? (t - up) / part : 1.0f, over);
    Math_Vec3Add(end, over, out);
  }
}

void BG_MantleGetDelta(const MantleState* ms, int32_t time, float* out) {
  float p[3];
  BG_MantleGetRawDelta(ms, time, p);
  const Targets targets = TargetsOf(ms);
  const int32_t c = BG_MantleCurrentAnim(ms, time);
  const float total = Total(ms);
  const float ledgeNote = NoteFraction(c, "ledge");
  if (ledgeNote >= 0.0f) {
    const float f = total > 0.0f ? static_cast<float>(time) / total : 1.0f;
    float L[3], E[3];
    Root(c, ledgeNote, L);
    Root(c, 1.0f, E);
    const float contact = NoteFraction(c, "contact");
    if (f > ledgeNote) {
      StretchAfter(targets, L, E, p);
    } else if (contact <= 0.0f) {
      StretchBefore(targets, L, p);
    } else {
      float lp[3];
      StretchedLedge(targets, L, lp);
      // With a contact note the ledge correction is added as a fixed offset instead of a scale.
      // Until contact the sum is multiplied by f / contact, so it starts at zero: contact at 0.4
      // and f at 0.2 give half.
      for (int32_t i = 0; i < 3; ++i) p[i] += lp[i] - L[i];
      if (f <= contact) Math_Vec3Scale(p, f / contact, p);
    }
  } else {
    const float up = UpPart(ms);
    float L[3], E[3];
    BG_MantleGetRawDelta(ms, static_cast<int32_t>(up), L);
    BG_MantleGetRawDelta(ms, static_cast<int32_t>(total), E);
    if (static_cast<float>(time) <= up) StretchBefore(targets, L, p);
    else StretchAfter(targets, L, E, p);
  }
  Math_Vec3Copy(p, out);
  // Everything above works in the animation's own frame; the turn to the ledge comes last because
  // the distances are horizontal and vertical lengths.
  Math_Vec3RotateYaw(out, ms->yaw);
}

float BG_MantleGetSpeedScale(const PlayerState* ps) {
  if (!(ps->moveFlags & MOVEF_MANTLE)) return 1.0f;
  return 1.0f + static_cast<float>(BG_GetMantleState(ps)->speedStep) / 15.0f * 0.5f;
}

int32_t BG_MantleGetDuration(const PlayerState* ps) {
  if (!(ps->moveFlags & MOVEF_MANTLE)) return 0;
  return static_cast<int32_t>(Total(BG_GetMantleState(ps)));
}

int32_t BG_MantleElapsed(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_MANTLE)) return -1;
  // Animation time, not real time: 600 ms at a scale of 1.5 is 900. Returns -1 outside a mantle.
  return static_cast<int32_t>(static_cast<float>(pm->command.time - BG_GetMantleState(ps)->startTime) *
                              BG_MantleGetSpeedScale(ps));
}

void BG_MantleMove(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  MantleState* ms = BG_GetMantleState(ps);
  int32_t total = static_cast<int32_t>(Total(ms));
  const int32_t elapsed = BG_MantleElapsed(pm);
  const bool falling = (ms->flags & MANTLE_FLAG_FALLING) != 0;
  if (falling) {
    const float note = NoteMsec(OverAnim(ms), "falling");
    // A falling mantle ends at its note, where the player is let go, instead of at the end of the
    // animation.
    if (note >= 1.0f) total = static_cast<int32_t>(note);
  }
  const int32_t t = std::min(total, elapsed);
  const float contact = NoteMsec(BG_MantleCurrentAnim(ms, t), "contact");
  if ((ms->flags & MANTLE_FLAG_CROUCH_AT_END) && ((contact >= 0.0f && static_cast<float>(t) >= contact) || t == total)) {
    ms->flags &= ~MANTLE_FLAG_CROUCH_AT_END;
    BG_QueuePlayerEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
  }
  float delta[3];
  BG_MantleGetDelta(ms, t, delta);
  // Computed from the fixed start each time and not added up step by step, so rounding does not
  // build up and the step length does not change the path.
  Math_Vec3Add(ms->startOrigin, delta, ps->position);
  if (!falling && !(ms->flags & MANTLE_FLAG_LANDED)) {
    const float land = NoteMsec(BG_MantleCurrentAnim(ms, t), "land");
    if ((land >= 0.0f && static_cast<float>(t) >= land) || t == total) ms->flags |= MANTLE_FLAG_LANDED;
  }
  UpdateAnim(pm, t, total);
  // t is capped at total, so the end is reached exactly even if a long step goes past it.
  if (t == total) End(pm, t);
}

// Stops wherever the climb happens to be: the position stays, and no fall speed is worked out as
// End does.
void BG_MantleCancel(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_MANTLE)) return;
  MantleState* ms = BG_GetMantleState(ps);
  ps->entityFlags &= ~PS_EFLAG_MANTLING;
  ps->moveFlags &= ~MOVEF_MANTLE;
  if (ms->flags & MANTLE_FLAG_STAND_FITS) BG_QueuePlayerEvent(EV_STANCE_FORCE_STAND, 0, ps);
  ms->flags |= MANTLE_FLAG_FINISHED;
  PlayEndMoveType(ps, ms->endKind);
}

void BG_MantleClampViewPitch(PlayerState* ps, const UserCmd* cmd, bool viewChanged) {
  MantleState* ms = BG_GetMantleState(ps);
  const float s = BG_MantleGetSpeedScale(ps);
  const float c = static_cast<float>(cmd->time), c0 = static_cast<float>(ms->startTime);
  const int32_t anim = BG_MantleCurrentAnim(ms, static_cast<int32_t>((c - c0) * s));
  float contact = NoteMsec(anim, "contact");
  // Stands in for a missing contact note, in animation time; dividing by the speed turns it into
  // real time like the command times.
  if (contact < 1.0f) contact = 400.0f;
  const float f = contact / s;
  float pitch = Math_AngleDiff180(ps->viewAngles[0], 0.0f);
  float target, h;
  if (c < c0 + f) {
    const float limit = kRows[ms->row].viewPitchLimit;
    // Until contact only a pitch outside the row's limit is pulled in, further as contact comes
    // closer. Pitch 40 with limit 30 at half the time gives 35.
    if (std::fabs(pitch) <= limit) return;
    target = pitch > 0.0f ? limit : -limit;
    h = (c - c0) / f;
  } else {
    if (ms->startPitch == 255) return;
    // A player who moves the view ends the automatic return for the rest of this mantle.
    if (viewChanged) {
      ms->startPitch = 255;
      return;
    }
    float ret = NoteMsec(anim, "return_pitch");
    if (ret < 1.0f) ret = IsOver(ms) ? 900.0f : 500.0f;
    const float o = ret / s;
    if (c < c0 + o) return;
    const float r = static_cast<float>(BG_MantleGetDuration(ps)) / s;
    // The return to the starting pitch takes up to 1000 ms, or whatever time is left before the
    // mantle ends.
    const float T = r < o + 1000.0f ? r - o : 1000.0f;
    target = static_cast<float>(ms->startPitch - 70);
    if (T > 0.0f) {
      const float u = c - c0 - o;
      if (u > T) return;
      h = u / T;
    } else {
      ms->startPitch = 255;
      h = 1.0f;
    }
  }
  const float m = pitch * (1.0f - h) + target * h;
  // The offset changes by the same amount as the view angle, so the two stay in step.
  ps->angleOffsets[0] += Math_AngleDiff180(m, pitch);
  ps->viewAngles[0] = Math_AngleWrap360(m);
}

void BG_MantleClampViewYaw(PlayerState* ps, const UserCmd* cmd, bool viewChanged) {
  BG_MantleClampViewPitch(ps, cmd, viewChanged);
  const MantleState* ms = BG_GetMantleState(ps);
  float d = Math_AngleDiff180(ms->yaw, ps->viewAngles[1]);
  // The view may turn 60 degrees to either side of the climb. At 90 degrees off, d is reduced to
  // 30, which is the turn needed to get back to the limit.
  if (d >= -60.0f && d <= 60.0f) return;
  while (d < -60.0f) d += 60.0f;
  while (d > 60.0f) d -= 60.0f;
  ps->angleOffsets[1] += d;
  ps->viewAngles[1] = Math_AngleWrap360(d > 0.0f ? ms->yaw - 60.0f : ms->yaw + 60.0f);
}

bool BG_MantleWeaponMayFire(const PlayerMoveContext* pm, bool flag) {
  const PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_MANTLE)) return true;
  if (flag || BG_GetWeaponSlotByte(ps, ps->currentWeapon, 0) != 0) return false;
  const int32_t elapsed = BG_MantleElapsed(pm);
  const float begin = NoteMsec(BG_MantleCurrentAnim(BG_GetMantleState(ps), elapsed), "begin_firing");
  // Without the note begin is -1, so firing is allowed from the start of the climb.
  if (static_cast<float>(elapsed) < begin) return false;
  return !BG_ShotLimitReached(ps, BG_GetPlayerActiveWeapon(ps), 0);
}

bool BG_MantleStateToPlayback(const MantleState* ms, MantlePlayback* out) {
  // Bit 0x1 is set when a mantle begins, so a state that never began one yields nothing and leaves
  // out untouched.
  if (!(ms->netFlags & 0x1)) return false;
  out->netFlags = ms->netFlags;
  // Has to match BG_MantleGetSpeedScale, or the playback would run at a different pace from the
  // movement.
  out->speedScale = 1.0f + static_cast<float>(ms->speedStep) / 15.0f * 0.5f;
  out->distances[0] = static_cast<float>(ms->ledgeDistXY) * MANTLE_QUANTUM;
  out->distances[1] = static_cast<float>(ms->overDistXY) * MANTLE_QUANTUM;
  out->distances[2] = static_cast<float>(ms->ledgeDistZ) * MANTLE_QUANTUM;
  out->distances[3] = static_cast<float>(ms->overDistZ) * MANTLE_QUANTUM;
  out->endKind = ms->endKind;
  return true;
}
