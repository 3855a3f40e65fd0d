// Turret aiming and automatic targeting: the think of a turret nobody uses, target choice and
// keeping, walking the first shots onto a new target, the sentry sweep, converging turns within
// the weapon's turn speeds and the target state machine that scripts follow.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/nav/sentient.h"
#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_turret.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Runs a turret that no player holds: each think finds a target, turns it into pitch and yaw
// relative to the turret's own axis, and steps the gun toward them. The data passes between thinks
// through TurretInfo. The current target and targetTime drive convergence and deliberate missing,
// targetState selects between origin and eye aiming, and the flag bits say whether the last aim
// was valid. Aiming functions record the target first, then test the arcs, then update the state,
// because each step reads what the one before it wrote. Most of them only fill in angles, and the
// caller does the turning.
constexpr float kRadToDeg = 180.0f / static_cast<float>(M_PI);
// Must agree with TURRET_THINK_MS: turn and sweep steps are speeds in degrees per second times
// this value, so changing the think interval alone would change how fast guns move.
constexpr float kStepSeconds = 0.05f;
constexpr float kOnTargetDegrees = 5.0f;
// Gives 10 degrees per think, ignoring the weapon's turn speeds.
constexpr float kUnconvergedRate = 200.0f;
constexpr int32_t kKeepTargetMs = 4000;
constexpr int32_t kHoldAfterModeMs = 500;
constexpr uint32_t kRemoteUseFlag = 0x2000;
// Tested in two different words, the player's weaponModeBits and the entity's stateFlags.
constexpr uint32_t kHiddenFlag = 0x20;

// The aim frame: the turret's axis (rows 0..2) placed at "tag_aim" (row 3).
using AimFrame = float[4][3];

// Reads a float from the weapon record at a byte offset. A missing definition gives 0, so a
// converging turn gets zero speed and the gun stays where it is.
float DefFloat(const gentity* turret, size_t at) {
  const WeaponDef* d = BG_GetWeaponDef(turret->entityState.weapon, false);
  return d ? BG_RecordValue<float>(d, at) : 0.0f;
}

void Notify(gentity* ent, const char* name) {
  if (Scr_IsRunning()) G_EntityNotify(ent, G_ScrConstString(name), 0);
}

// The axis comes from the turret entity's angles and only the origin from the tag; the tag's own
// axis is discarded. Angles measured in this frame are therefore relative to the turret's base, as
// the arc limits and gun angles are.
bool AimFrameOf(gentity* turret, AimFrame frame) {
  float tagAxis[3][3];
  if (!G_EntityTagTransform(turret, G_ScrConstString("tag_aim"), tagAxis, frame[3])) return false;
  Axis3 axis;
  Math_AnglesToAxis(turret->world.angles, axis);
  // Fills rows 0 to 2 only, so the tag origin already written to row 3 survives.
  std::memcpy(frame, axis, sizeof(Axis3));
  return true;
}

void TagOriginOrDrop(gentity* turret, float* out) {
  float axis[3][3];
  if (!G_EntityTagTransform(turret, G_ScrConstString("tag_aim"), axis, out))
    Com_RaiseError(ERR_DROP, "Couldn't find tag \"%s\" on turret (entity %d, classname '%s').\n", "tag_aim",
                   G_EntityNumber(turret), ScrStr_ToText(turret->classname));
}

// Angles of a point in the frame: yaw = atan2(y, x), pitch = -atan2(z, horizontal length).
float LocalAngles(const AimFrame frame, const float* point, float* angles) {
  // The result is the squared distance to the point, which callers compare with squared ranges.
  // Upward is negative pitch: a point 100 ahead and 100 above gives pitch -45 and yaw 0.
  const float d[3] = {point[0] - frame[3][0], point[1] - frame[3][1], point[2] - frame[3][2]};
  const float local[3] = {Math_Vec3Dot(d, frame[0]), Math_Vec3Dot(d, frame[1]), Math_Vec3Dot(d, frame[2])};
  angles[1] = std::atan2(local[1], local[0]) * kRadToDeg;
  angles[0] = -std::atan2(local[2], std::sqrt(local[0] * local[0] + local[1] * local[1])) * kRadToDeg;
  angles[2] = 0.0f;
  return Math_Vec3Dot(local, local);
}

bool InYaw(const TurretInfo* t, float yaw) { return yaw >= t->minYaw && yaw <= t->maxYaw; }
bool InPitch(const TurretInfo* t, float pitch) { return pitch >= t->minPitch && pitch <= t->maxPitch; }

// The weapon's outer damage range squared when that range limits the turret, else 0.
float LimitingRangeSq(const gentity* turret, bool playerLike) {
  const uint32_t weapon = turret->entityState.weapon;
  bool limited;
  if (playerLike) {
    int32_t damage = 0, minDamage = 0;
    BG_GetWeaponPlayerDamage(weapon, false, &damage, &minDamage);
    limited = minDamage == 0;
  } else {
    limited = BG_GetWeaponMinDamage(weapon, false) == 0;
  }
  if (!limited) return 0.0f;
  float farRange = 0.0f, nearRange = 0.0f;
  BG_GetWeaponDamageRanges(nullptr, weapon, false, &farRange, &nearRange);
  // A weapon without damage ranges has no outer range to stop at.
  return farRange > 0.0f ? farRange * farRange : 0.0f;
}

// Falls back from the player's eye to the sentient's eye to the plain origin, so it gives a point
// for any entity.
void EyeOf(gentity* target, float* out) {
  if (target->gameClient) {
    const PlayerState* ps = &target->gameClient->playerState;
    if (ps->entityFlags & PS_EFLAG_TURRET_MODES) {
      for (int32_t i = 0; i < 3; ++i) out[i] = target->world.origin[i];
      out[2] += ps->eyeHeight;
      return;
    }
    G_GetPlayerEyePosition(ps, out);
    return;
  }
  if (target->sentientRec) {
    Sentient_GetEyePosition(target->sentientRec, out);
    return;
  }
  for (int32_t i = 0; i < 3; ++i) out[i] = target->world.origin[i];
}

// Only a change between zero and nonzero stamps stateTime and notifies scripts. Moving between
// states 2 and 1 does neither, so stateTime keeps the moment the turret became engaged.
void SetState(gentity* turret, int32_t state) {
  TurretInfo* t = turret->turretInfo;
  const int32_t old = t->targetState;
  if (old == state) return;
  t->targetState = state;
  if ((old == 0) != (state == 0)) {
    t->stateTime = level.time;
    Notify(turret, "turretstatechange");
  }
}

bool SightClear(gentity* turret, gentity* target, const float* from, const float* to) {
  int32_t hint = 0;
  const Bounds zero{};
  return SV_TraceWorldAndEntities(&hint, from, to, &zero, G_EntityNumber(turret),
                                  target ? G_EntityNumber(target) : NoEntityNumber, TURRET_SIGHT_MASK) == 0;
}

// Decides whether a current target may be kept: a player must have session state 0, an agent must
// have health left. Anything else is never kept by this test.
bool PlayingTarget(const gentity* e) {
  if (e->gameClient && e->entityState.kind == ET_PLAYER) return e->gameClient->session.sessionState == 0;
  return e->agentRec && e->health > 0;
}

}  // namespace

void G_TurretThink(gentity* turret) {
  // Set before any aiming because G_TurretTurnRates takes the time left until the next think as
  // its step length.
  turret->nextThinkTime = level.time + TURRET_THINK_MS;
  G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, 0.0f);
  // The linked position has to be current before aiming, since ranges and the aim frame are taken
  // from the turret's world origin and angles.
  if (turret->tagLink) G_UpdateTagLinkedEntity(turret);
  if (!turret->turretInfo) return;
  gentity* owner = EntHandle_Get(&turret->ownerHandle);
  // A player who owns the gun aims it, so heat, spin and automatic aiming are left alone here. An
  // owner without a client does not stop the think.
  if (owner && owner->gameClient) return;
  G_TurretUpdateSpin(turret, owner);
  G_TurretUpdateHeat(turret);
  G_TurretUpdateSoundState(turret);
  turret->entityState.stateFlags &= ~TURRET_ES_FIRING;
  if (turret->turretInfo->turretFlags & TURRET_AUTOMATIC) G_TurretAutoThink(turret);
  else G_TurretManualThink(turret);
}

bool G_TurretManualThink(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  const bool readiness = (t->turretFlags & TURRET_READINESS) != 0;
  if (gentity* target = EntHandle_Get(&t->scriptTarget)) {
    float point[3];
    for (int32_t i = 0; i < 3; ++i) point[i] = target->world.origin[i] + t->scriptTargetOffset[i];
    float d[3] = {point[0] - turret->world.origin[0], point[1] - turret->world.origin[1], point[2] - turret->world.origin[2]};
    // A target out of range is treated like no target: the gun drops to its rest pitch at the
    // unconverged rate.
    if (Math_Vec3Dot(d, d) < t->maxRangeSq) {
      const float offset[3] = {t->scriptTargetOffset[0], t->scriptTargetOffset[1], t->scriptTargetOffset[2]};
      // A target without a sentient record goes through G_TurretAimAtPoint, which also turns the
      // gun. The sentient path below only yields angles and has to turn separately.
      if (!target->sentientRec) return G_TurretAimAtPoint(turret, target, offset, readiness);
      float angles[3];
      // A miss time of 0 holds the walking shots at a fixed 33 units from the aim point instead of
      // closing in from 63. The function returns true even if aiming fails, so the gun then stays
      // put rather than going to rest.
      if (G_TurretAimAtTarget(turret, target, offset, readiness, 0, angles)) G_TurretTurnToward(turret, angles, true);
      return true;
    }
  }
  G_TurretClearTarget(turret);
  SetState(turret, 0);
  const float rest[3] = {t->restPitch, 0.0f, 0.0f};
  G_TurretTurnToward(turret, rest, false);
  return false;
}

bool G_TurretAutoThink(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  const float home[3] = {0.0f, 0.0f, 0.0f};
  // For up to 500 ms after modeTime the turret ignores targets and turns home. Arriving early
  // zeroes modeTime, which ends the hold, and target choice goes on in the same think.
  if ((t->turretFlags & TURRET_HOLD_AFTER_MODE) && level.time - t->modeTime < kHoldAfterModeMs) {
    G_TurretClearTarget(turret);
    SetState(turret, 0);
    if (!G_TurretTurnToward(turret, home, true)) return false;
    t->modeTime = 0;
  }
  bool skipScript = false;
  float angles[3];
  if (!(t->turretFlags & TURRET_NO_AUTO_TARGETS)) {
    float offset[3];
    if (gentity* target = G_TurretSelectTarget(turret, offset)) {
      if (G_TurretAimAtTarget(turret, target, offset, true, t->yawConvergenceTime, angles)) {
        G_TurretTurnToward(turret, angles, true);
        return true;
      }
      // Aiming at this entity has just failed, so trying it again as the script target would be
      // wasted.
      if (target == EntHandle_Get(&t->scriptTarget)) skipScript = true;
    }
  }
  gentity* script = EntHandle_Get(&t->scriptTarget);
  if (!skipScript && script) {
    const float offset[3] = {t->scriptTargetOffset[0], t->scriptTargetOffset[1], t->scriptTargetOffset[2]};
    if (!script->sentientRec) {
      // Scripted points without a sentient record are engaged on arcs and weapon range alone, with
      // no sight trace. Sentient script targets must pass G_TurretCanEngage first.
      if (G_TurretAimAtPoint(turret, script, offset, true)) return true;
    } else {
      float distanceSq;
      if (G_TurretCanEngage(turret, script, offset, &distanceSq) &&
          G_TurretAimAtTarget(turret, script, offset, true, t->yawConvergenceTime, angles)) {
        G_TurretTurnToward(turret, angles, true);
        return true;
      }
    }
  }
  G_TurretClearTarget(turret);
  if ((t->turretFlags & TURRET_SENTRY) && !(t->turretFlags & TURRET_NO_SWEEP)) {
    G_TurretSweep(turret);
  } else {
    SetState(turret, 0);
    G_TurretTurnToward(turret, home, true);
  }
  return false;
}

// Weighs the held target against one new candidate per think, so a full look around takes several
// thinks. Returns null if neither can be engaged, and offset then stays zero.
gentity* G_TurretSelectTarget(gentity* turret, float* offset) {
  TurretInfo* t = turret->turretInfo;
  std::memset(offset, 0, 3 * sizeof(float));
  if ((t->turretFlags & TURRET_SENTRY) && G_TurretOwnerNumber(turret) == NoEntityNumber) return nullptr;
  gentity* kept = nullptr;
  float keptDistance = 0.0f;
  gentity* current = EntHandle_Get(&t->currentTarget);
  // A target is held for 4000 ms from targetTime: one taken at 10000 is held up to 14000. After
  // that the next candidate that can be engaged wins whatever its distance.
  if (current && (t->turretFlags & TURRET_AIM_VALID) && PlayingTarget(current) &&
      G_TurretCanEngage(turret, current, t->currentTargetOffset, &keptDistance) &&
      level.time <= t->targetTime + kKeepTargetMs) {
    kept = current;
    std::memcpy(offset, t->currentTargetOffset, 3 * sizeof(float));
  }
  if (gentity* candidate = G_TurretNextSentient(turret)) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float distance;
    // Both distances are squared, so they compare directly. The candidate must be strictly nearer,
    // which means meeting the held target again as a candidate changes nothing.
    if (G_TurretCanEngage(turret, candidate, zero, &distance) && (!kept || distance < keptDistance)) {
      std::memset(offset, 0, 3 * sizeof(float));
      return candidate;
    }
  }
  return kept;
}

// Walks the sentient list round robin, with sentientCursor remembering the last one returned.
// Teams 1 to 3 each search a single team bit; any other team value searches all of them.
gentity* G_TurretNextSentient(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  int32_t mask = 0x7fffffff;
  if (t->turretTeam == 1) mask = 1 << 2;
  else if (t->turretTeam == 2) mask = 1 << 1;
  else if (t->turretTeam == 3) mask = 1 << 0;
  const int32_t owner = G_TurretOwnerNumber(turret);
  const Sentient* s = t->sentientCursor < 0 || t->sentientCursor >= SENTIENT_COUNT
                          ? Sentient_FirstInTeamMask(mask)
                          : Sentient_NextInTeamMask(&g_sentients[t->sentientCursor], mask);
  for (; s; s = Sentient_NextInTeamMask(s, mask)) {
    gentity* e = s->ent;
    if (!e || e->entityState.kind == ET_INVISIBLE) continue;
    if (e->gameClient) {
      if (G_EntityNumber(e) == owner) continue;
    } else if (e->agentRec) {
      // An agent's entity words hold its own number; its owner is the entity it serves.
      const int32_t agentOwner = G_AgentEntityOwner(e);
      // The NoEntityNumber test matters when the turret has no owner either: without it, two
      // missing owners would compare equal and ownerless agents would be skipped.
      if (agentOwner != NoEntityNumber && agentOwner == owner) continue;
    } else {
      continue;
    }
    t->sentientCursor = Sentient_GetIndex(s);
    return e;
  }
  // Reaching the end of the list yields no candidate for this think; the next call starts again
  // from the first sentient.
  t->sentientCursor = -1;
  return nullptr;
}

// Checks range, arcs, the hidden flag and finally sight. distanceSq is written only on success, so
// callers must not read it after a false result.
bool G_TurretCanEngage(gentity* turret, gentity* target, const float* offset, float* distanceSq) {
  const TurretInfo* t = turret->turretInfo;
  float point[3];
  for (int32_t i = 0; i < 3; ++i) point[i] = target->world.origin[i] + offset[i];
  const float d[3] = {point[0] - turret->world.origin[0], point[1] - turret->world.origin[1],
                      point[2] - turret->world.origin[2]};
  const float dsq = Math_Vec3Dot(d, d);
  // Measured from the turret's origin, while the arc tests measure the weapon's range from the aim
  // tag. The negated comparison also rejects a NaN.
  if (!(std::sqrt(dsq) < std::sqrt(t->maxRangeSq))) return false;
  float tagOrigin[3], angles[3], end[3];
  if (target->sentientRec) {
    float aim[3];
    if (!G_TurretTargetAngles(turret, target, offset, aim, tagOrigin, angles)) return false;
    // Sight is traced to the eye plus offset even where the gun aims at the origin, so a target
    // whose eye point is blocked is refused.
    EyeOf(target, end);
    for (int32_t i = 0; i < 3; ++i) end[i] += offset[i];
  } else {
    if (!G_TurretPointInArcs(turret, point, tagOrigin, angles)) return false;
    std::memcpy(end, point, sizeof(end));
  }
  if (target->entityState.stateFlags & kHiddenFlag) return false;
  if (!SightClear(turret, target, tagOrigin, end)) return false;
  *distanceSq = dsq;
  return true;
}

void G_TurretSetCurrentTarget(gentity* turret, gentity* target, const float* offset) {
  TurretInfo* t = turret->turretInfo;
  if (EntHandle_Get(&t->currentTarget) == target) {
    const float d[3] = {offset[0] - t->currentTargetOffset[0], offset[1] - t->currentTargetOffset[1],
                        offset[2] - t->currentTargetOffset[2]};
    if (Math_Vec3Dot(d, d) <= 0.001f) return;
  }
  EntHandle_Set(&t->currentTarget, target);
  std::memcpy(t->currentTargetOffset, offset, sizeof(t->currentTargetOffset));
  t->turretFlags &= ~TURRET_MISS_CHOSEN;
  t->targetTime = level.time;
}

// targetTime is left alone, but with the handle empty the next target starts a fresh engagement,
// even if it is the same entity.
void G_TurretClearTarget(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  EntHandle_Set(&t->currentTarget, nullptr);
  std::memset(t->currentTargetOffset, 0, sizeof(t->currentTargetOffset));
  t->turretFlags &= ~(TURRET_AIM_VALID | TURRET_MISS_CHOSEN);
}

void G_TurretAccuracyOffset(gentity* turret, gentity* target, float* offset) {
  const TurretInfo* t = turret->turretInfo;
  float eye[3];
  EyeOf(target, eye);
  // Pulls the aim from the eye toward the origin. With accuracy 0.75 and an eye 60 units above the
  // origin the offset is 15 down; accuracy 0 aims at the origin and 1 at the eye.
  for (int32_t i = 0; i < 3; ++i) offset[i] = (target->world.origin[i] - eye[i]) * (1.0f - t->accuracy);
}

bool G_TurretTargetEyeVisible(gentity* turret, gentity* target, const float* offset) {
  float tag[3], eye[3];
  TagOriginOrDrop(turret, tag);
  EyeOf(target, eye);
  for (int32_t i = 0; i < 3; ++i) eye[i] += offset[i];
  return SightClear(turret, target, tag, eye);
}

bool G_TurretAimAtTarget(gentity* turret, gentity* target, const float* offset, bool readiness, int32_t missTime,
                         float* angles) {
  TurretInfo* t = turret->turretInfo;
  G_TurretSetCurrentTarget(turret, target, offset);
  float aimOffset[3] = {offset[0], offset[1], offset[2]};
  // The offset is relative to the eye, and G_TurretTargetAngles aims at the eye only in state 1.
  // In other states it would be added to the origin and push the aim too low. It is also dropped
  // if the lowered point is out of sight.
  if (t->targetState == 1 && t->accuracy < 1.0f && target->gameClient) {
    float feet[3];
    G_TurretAccuracyOffset(turret, target, feet);
    if (G_TurretTargetEyeVisible(turret, target, feet))
      for (int32_t i = 0; i < 3; ++i) aimOffset[i] += feet[i];
  }
  float aim[3], tag[3];
  if (!G_TurretTargetAngles(turret, target, aimOffset, aim, tag, angles)) {
    t->turretFlags &= ~TURRET_AIM_VALID;
    G_TurretUpdateState(turret, readiness, angles);
    return false;
  }
  // Until yawConvergenceTime has passed since targetTime, the gun aims beside the target and walks
  // in.
  if (t->targetTime + t->yawConvergenceTime > level.time) {
    if (!(t->turretFlags & TURRET_MISS_CHOSEN)) {
      t->turretFlags |= TURRET_MISS_CHOSEN;
      float side[3] = {-(aim[1] - tag[1]), aim[0] - tag[0], 0.0f};
      Math_Vec3Normalize(side);
      Axis3 axis;
      Math_AnglesToAxis(turret->world.angles, axis);
      // The sideways direction is horizontal and square to the line of fire, and the sign picks
      // the side toward the turret's front. With the tag at (0,0), facing +x, and the aim at
      // (100,50), the point lands near (128,-6), almost straight ahead, where it is likelier to be
      // inside the yaw arc.
      const float sign = Math_Vec3Dot(side, axis[0]) < 0.0f ? -63.0f : 63.0f;
      float point[3];
      for (int32_t i = 0; i < 3; ++i) point[i] = aim[i] + side[i] * sign;
      point[2] = target->world.origin[2] + aimOffset[2];
      // Tries the miss point at the height of the target's origin first, then at the height of the
      // aim point.
      for (int32_t attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) point[2] = aim[2];
        if (G_TurretAimAtLeadPoint(turret, point, readiness, angles)) {
          for (int32_t i = 0; i < 3; ++i) t->missDirection[i] = point[i] - aim[i];
          Math_Vec3Normalize(t->missDirection);
          return true;
        }
      }
      // A zero direction makes later thinks of this engagement walk along the aim point itself,
      // with no sideways miss.
      std::memset(t->missDirection, 0, sizeof(t->missDirection));
    } else {
      // r falls from 1 to 0 over missTime, shrinking the miss from 63 to 33 units. With missTime
      // 1000 and 500 ms gone, r is 0.5 and the miss 48. The test below 1 also avoids dividing by
      // zero.
      const float r = missTime < 1 ? 0.0f
                                   : static_cast<float>(t->targetTime + missTime - level.time) / static_cast<float>(missTime);
      float point[3];
      for (int32_t i = 0; i < 3; ++i) point[i] = aim[i] + t->missDirection[i] * (33.0f + 30.0f * r);
      if (G_TurretAimAtLeadPoint(turret, point, readiness, angles)) return true;
    }
  }
  G_TurretUpdateState(turret, readiness, angles);
  // G_TurretAimAtLeadPoint clears this bit when its point is refused, so it is set again here;
  // G_TurretSelectTarget keeps a target only while it is set.
  t->turretFlags |= TURRET_AIM_VALID;
  std::memcpy(t->aimPoint, aim, sizeof(t->aimPoint));
  return true;
}

bool G_TurretAimAtLeadPoint(gentity* turret, const float* point, bool readiness, float* angles) {
  TurretInfo* t = turret->turretInfo;
  float tag[3];
  if (G_TurretPointInArcs(turret, point, tag, angles)) {
    G_TurretUpdateState(turret, readiness, angles);
    t->turretFlags |= TURRET_AIM_VALID;
    std::memcpy(t->aimPoint, point, sizeof(t->aimPoint));
    return true;
  }
  t->turretFlags &= ~TURRET_AIM_VALID;
  G_TurretUpdateState(turret, readiness, angles);
  return false;
}

// Unlike the other aiming functions, this one turns the gun itself when the point is within the
// arcs, so callers must not turn it again.
bool G_TurretAimAtPoint(gentity* turret, gentity* target, const float* offset, bool readiness) {
  TurretInfo* t = turret->turretInfo;
  G_TurretSetCurrentTarget(turret, target, offset);
  float point[3], tag[3], angles[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 3; ++i) point[i] = target->world.origin[i] + offset[i];
  if (G_TurretPointInArcs(turret, point, tag, angles)) {
    G_TurretUpdateState(turret, readiness, angles);
    t->turretFlags |= TURRET_AIM_VALID;
    std::memcpy(t->aimPoint, point, sizeof(t->aimPoint));
    G_TurretTurnToward(turret, angles, true);
    return true;
  }
  t->turretFlags &= ~TURRET_AIM_VALID;
  G_TurretUpdateState(turret, readiness, angles);
  return false;
}

bool G_TurretPointInArcs(gentity* turret, const float* point, float* tagOrigin, float* angles) {
  const TurretInfo* t = turret->turretInfo;
  AimFrame frame;
  // Callers pass the angles on to G_TurretUpdateState even after a false result, so they must be
  // defined when the tag is missing. tagOrigin is not written in that case.
  angles[0] = angles[1] = angles[2] = 0.0f;
  if (!AimFrameOf(turret, frame)) return false;
  std::memcpy(tagOrigin, frame[3], 3 * sizeof(float));
  const float distanceSq = LocalAngles(frame, point, angles);
  const float rangeSq = LimitingRangeSq(turret, false);
  if (rangeSq > 0.0f && distanceSq >= rangeSq) return false;
  return InPitch(t, angles[0]) && InYaw(t, angles[1]);
}

float G_TurretAimPointAngles(gentity* target, const float* offset, const float frame[4][3], bool atEye, float* point,
                             float* angles) {
  if (atEye) {
    EyeOf(target, point);
    for (int32_t i = 0; i < 3; ++i) point[i] += offset[i];
  } else {
    for (int32_t i = 0; i < 3; ++i) point[i] = target->world.origin[i] + offset[i];
    // Raises the aim 2 units above the origin.
    point[2] += 2.0f;
  }
  return LocalAngles(frame, point, angles);
}

// Tries two points on the target, origin and eye, starting with the eye in state 1 and the origin
// otherwise. If only the second fits the pitch arc, its point and angles replace the first. The
// range is tested on the first point only.
bool G_TurretTargetAngles(gentity* turret, gentity* target, const float* offset, float* aimPoint, float* tagOrigin,
                          float* angles) {
  const TurretInfo* t = turret->turretInfo;
  AimFrame frame;
  angles[0] = angles[1] = angles[2] = 0.0f;
  if (!AimFrameOf(turret, frame)) return false;
  std::memcpy(tagOrigin, frame[3], 3 * sizeof(float));
  const PlayerState* ps = G_EntityClientOrAgent(target);
  if (ps) {
    if (ps->statusFlags & kRemoteUseFlag) return false;
    if ((ps->weaponModeBits & kHiddenFlag) || (target->entityState.stateFlags & kHiddenFlag)) {
      // Hidden, unless seated in the vehicle it uses.
      const int32_t vehicle = ps->useEnt;
      if (vehicle < 0 || vehicle >= ENTITY_COUNT || g_entities[vehicle].entityState.kind != ET_VEHICLE) return false;
    }
  }
  const bool atEye = t->targetState == 1;
  const float distanceSq = G_TurretAimPointAngles(target, offset, frame, atEye, aimPoint, angles);
  if (!InYaw(t, angles[1])) return false;
  const float rangeSq = LimitingRangeSq(turret, ps != nullptr);
  if (rangeSq > 0.0f && !(distanceSq < rangeSq)) return false;
  if (InPitch(t, angles[0])) return true;
  float otherPoint[3], other[3];
  G_TurretAimPointAngles(target, offset, frame, !atEye, otherPoint, other);
  if (!InYaw(t, other[1])) return false;
  if (InPitch(t, other[0])) {
    std::memcpy(aimPoint, otherPoint, 3 * sizeof(float));
    std::memcpy(angles, other, 3 * sizeof(float));
    return true;
  }
  // One point lies above the arc and the other below it, so part of the body is within reach. With
  // limits of -10 and 10, an eye at -20 and an origin at 15 give pitch 0, and the first point's
  // yaw is kept.
  if ((angles[0] > t->maxPitch && other[0] < t->minPitch) || (angles[0] < t->minPitch && other[0] > t->maxPitch)) {
    // The target spans the arc: aim level at the tag's height.
    angles[0] = 0.0f;
    aimPoint[2] = tagOrigin[2];
    return true;
  }
  return false;
}

void G_TurretTurnRates(gentity* turret, const float* goal, float* rates) {
  const TurretInfo* t = turret->turretInfo;
  int32_t step = turret->nextThinkTime - level.time;
  if (step <= 0) step = TURRET_THINK_MS;
  const float ts = static_cast<float>(step);
  // The rate that would close the whole difference in one step: 30 degrees in 50 ms is 600 degrees
  // per second.
  float pitchRate = std::fabs(G_TurretWrap180(G_TurretGunAngle(turret, TURRET_GUN_PITCH) - goal[0])) * 1000.0f / ts;
  float yawRate = std::fabs(G_TurretWrap180(G_TurretGunAngle(turret, TURRET_GUN_YAW) - goal[1])) * 1000.0f / ts;
  const int32_t yawLeft = t->targetTime + t->yawConvergenceTime - level.time;
  // Spreads the turn over the convergence time left, so the gun arrives as it ends. The 600 above
  // becomes 30 with 1000 ms to go.
  if (yawLeft > 0 && step < yawLeft) yawRate *= ts / static_cast<float>(yawLeft);
  int32_t pitchLeft = t->targetTime + t->pitchConvergenceTime - level.time;
  // State 1 moves the aim to the eye, so pitch is eased until at least 1500 ms after stateTime
  // instead of jumping up.
  if (t->targetState == 1) pitchLeft = std::max(pitchLeft, t->stateTime + 1500 - level.time);
  if (pitchLeft > 0 && step < pitchLeft) pitchRate *= ts / static_cast<float>(pitchLeft);
  rates[0] = pitchRate;
  rates[1] = yawRate;
}

// Moves both axes one step toward goal and returns true only when both have reached it exactly. It
// also resets the sweep, so a later G_TurretSweep starts a new leg with its pause.
bool G_TurretTurnToward(gentity* turret, const float* goal, bool converge) {
  TurretInfo* t = turret->turretInfo;
  t->turretFlags &= ~TURRET_SWEEPING;
  t->turretFlags ^= TURRET_SWEEP_TO_MIN;
  t->sweepSpeed = 0.0f;
  t->sweepBrakeDistance = 0.0f;
  t->sweepStartTime = 0;
  const float oldPitch = G_TurretGunAngle(turret, TURRET_GUN_PITCH);
  // Adds back the part of the last pitch change held in the offset, so the step starts from the
  // full pitch.
  G_TurretSetGunAngle(turret, TURRET_GUN_PITCH, oldPitch + G_TurretGunAngle(turret, TURRET_PITCH_OFFSET));
  float rates[2];
  G_TurretTurnRates(turret, goal, rates);
  if (converge) {
    // Turn speeds: pitch minimum and maximum, then yaw minimum and maximum.
    const float* speeds = nullptr;
    float values[4];
    for (int32_t i = 0; i < 4; ++i) values[i] = DefFloat(turret, wd::kTurretTurnSpeeds + 4 * static_cast<size_t>(i));
    speeds = values;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; if the weapon's values are reversed, the minimum wins.
    rates[0] = std::clamp(rates[0], speeds[0], std::max(speeds[0], speeds[1]));
    rates[1] = std::clamp(rates[1], speeds[2], std::max(speeds[2], speeds[3]));
  } else {
    rates[0] = rates[1] = kUnconvergedRate;
  }
  bool arrived = true, onTarget = true;
  const int32_t words[2] = {TURRET_GUN_PITCH, TURRET_GUN_YAW};
  float steps[2];
  for (int32_t a = 0; a < 2; ++a) {
    steps[a] = rates[a] * kStepSeconds;
    float gun = G_TurretGunAngle(turret, words[a]);
    // Wrapping takes the short way round: from -170 to 170 the difference is -20, not 340.
    const float diff = G_TurretWrap180(goal[a] - gun);
    if (std::fabs(diff) <= steps[a]) {
      gun += diff;
    } else {
      gun += diff > 0.0f ? steps[a] : -steps[a];
      arrived = false;
    }
    if (std::fabs(G_TurretWrap180(goal[a] - gun)) > kOnTargetDegrees) onTarget = false;
    G_TurretSetGunAngle(turret, words[a], gun);
  }
  const float change = G_TurretGunAngle(turret, TURRET_GUN_PITCH) - oldPitch;
  // The gun pitch may change by one step at most, and the rest goes to the offset. From pitch 0
  // with offset 4 and a step of 5, a far goal gives a change of 9, stored as pitch 5 and offset 4.
  const float limited = std::clamp(change, -steps[0], steps[0]);
  G_TurretSetGunAngle(turret, TURRET_GUN_PITCH, oldPitch + limited);
  G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, change - limited);
  // Sent on every call that leaves both axes within 5 degrees of the goal, not just the first.
  // Turns toward home or rest stay silent because the target has been cleared by then.
  if (onTarget && EntHandle_Get(&t->currentTarget)) Notify(turret, "turret_on_target");
  return arrived;
}

// Moves the state from 0 to 2 to 1, at most one step per call. State 0 is left 250 ms after
// targetTime, or sooner if the gun is already within 5 degrees on both axes. Without readiness it
// falls back to 0.
void G_TurretUpdateState(gentity* turret, bool readiness, const float* angles) {
  TurretInfo* t = turret->turretInfo;
  if (!readiness) {
    SetState(turret, 0);
    return;
  }
  if (t->targetState == 0) {
    if (level.time < t->targetTime + 250) {
      const float dp = G_TurretWrap180(G_TurretGunAngle(turret, TURRET_GUN_PITCH) - angles[0]);
      const float dy = G_TurretWrap180(G_TurretGunAngle(turret, TURRET_GUN_YAW) - angles[1]);
      if (std::fabs(dp) > kOnTargetDegrees || std::fabs(dy) > kOnTargetDegrees) return;
    }
    SetState(turret, 2);
    return;
  }
  // Written directly because both states are nonzero, so SetState would neither stamp the time nor
  // notify.
  if (t->targetState == 2 && level.time >= t->targetTime + t->yawConvergenceTime) t->targetState = 1;
}

// Swings the yaw between the arc limits, one leg at a time: pause, speed up, brake, reverse. Pitch
// levels out toward 0 throughout, even during the pause.
void G_TurretSweep(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  const float topSpeed = DefFloat(turret, wd::kTurretSweep);
  const float acceleration = DefFloat(turret, wd::kTurretSweep + 4);
  const float pause = DefFloat(turret, wd::kTurretSweep + 8);
  G_TurretSetGunAngle(turret, TURRET_GUN_PITCH,
                      Math_AngleStepToward(0.0f, G_TurretGunAngle(turret, TURRET_GUN_PITCH), topSpeed, kStepSeconds));
  const bool toMin = (t->turretFlags & TURRET_SWEEP_TO_MIN) != 0;
  float yaw = G_TurretGunAngle(turret, TURRET_GUN_YAW);
  const float remaining = toMin ? yaw - t->minYaw : t->maxYaw - yaw;
  // Runs once at the start of a leg, so the braking distance is fixed from the leg's full length.
  if (!(t->turretFlags & TURRET_SWEEPING)) {
    t->sweepSpeed = 0.0f;
    t->turretFlags |= TURRET_SWEEPING;
    t->sweepStartTime = level.time + static_cast<int32_t>(pause * 1000.0f);
    // Braking starts where the full sweep speed would just stop the gun, or half way on a
    // short leg.
    const float brake = acceleration > 0.0f ? topSpeed * topSpeed / (2.0f * acceleration) : 0.0f;
    // Stopping from speed v takes v squared over twice the acceleration: 60 degrees per second at
    // 120 takes 15 degrees. A leg of 20 caps that at 10, so the gun speeds up for half of it and
    // brakes for the other half.
    t->sweepBrakeDistance = std::min(brake, remaining * 0.5f);
  }
  if (level.time < t->sweepStartTime) return;
  if (t->sweepBrakeDistance > remaining) {
    t->sweepSpeed -= acceleration * kStepSeconds;
    // The leg ends when the speed runs out, not at a fixed yaw. Clearing the sweeping bit makes
    // the next call set up the opposite leg.
    if (t->sweepSpeed <= 0.0f) {
      t->sweepSpeed = 0.0f;
      t->sweepBrakeDistance = 0.0f;
      t->sweepStartTime = 0;
      t->turretFlags &= ~TURRET_SWEEPING;
      t->turretFlags ^= TURRET_SWEEP_TO_MIN;
      return;
    }
  } else {
    t->sweepSpeed = std::min(t->sweepSpeed + acceleration * kStepSeconds, topSpeed);
  }
  yaw += (toMin ? -1.0f : 1.0f) * t->sweepSpeed * kStepSeconds;
  G_TurretSetGunAngle(turret, TURRET_GUN_YAW, std::clamp(yaw, t->minYaw, t->maxYaw));
}

// Puts the gun on the script target at once, with no turn speeds or convergence. A missing target,
// or one outside the arcs or weapon range, raises a script error and leaves the gun angles
// unchanged.
void G_TurretSnapToScriptTarget(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  gentity* target = EntHandle_Get(&t->scriptTarget);
  if (!target) {
    Scr_RaiseError();
    return;
  }
  G_TurretSetCurrentTarget(turret, target, t->scriptTargetOffset);
  float point[3], tag[3], angles[3];
  for (int32_t i = 0; i < 3; ++i) point[i] = target->world.origin[i] + t->scriptTargetOffset[i];
  if (!G_TurretPointInArcs(turret, point, tag, angles)) {
    Scr_RaiseError();
    return;
  }
  G_TurretUpdateState(turret, (t->turretFlags & TURRET_READINESS) != 0, angles);
  t->turretFlags |= TURRET_AIM_VALID;
  std::memcpy(t->aimPoint, point, sizeof(t->aimPoint));
  G_TurretSetGunAngle(turret, TURRET_GUN_PITCH, angles[0]);
  G_TurretSetGunAngle(turret, TURRET_GUN_YAW, angles[1]);
  // A leftover offset would be added to the pitch by the next turn and move the gun off the
  // target.
  G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, 0.0f);
  if (DObj* obj = DObj_GetForEntityNum(G_EntityNumber(turret))) {
    uint32_t mask[8] = {};
    for (const char* name : {"tag_aim", "tag_aim_animated"}) {
      const int32_t bone = SV_DObjGetBoneIndex(&turret->world, G_ScrConstString(name));
      // A model may lack either tag.
      if (bone < 0) continue;
      DObj_ClearBoneSet(obj, static_cast<uint32_t>(bone));
      // Bone bits count from the top of each word: bone 37 is word 1, bit 0x04000000.
      mask[bone >> 5] |= 0x80000000u >> (bone & 31);
    }
    // Done after the gun angles are set, so the aim tags are posed from the new angles rather than
    // the old ones.
    G_CalcEntityPose(turret, mask);
  }
}
