// The step cycle, the movement animation requested from the animation script, footstep and
// foliage events, and the packed sound parameters of movement events.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"

namespace {

// Drives a player's walking feedback: which movement animation is requested, when a footstep is
// heard and what its event carries. BG_AdvanceStepCycle measures the speed, chooses a script from
// stance, input and flags, and advances an 8-bit step cycle, from which BG_CheckFootstep derives
// the events. The speed it stores in the move context is also what the idle, footstep and foliage
// code compares with its thresholds, so it has to be current when they run. The equipment sound
// table here is shared by all players and borrowed, not copied; until it is set, equipment sounds
// count as none.
const EquipmentSoundTypes* s_equipment = nullptr;

// Both arrays are indexed by pace, 0 running and 1 walking. The rate is the cycle advance per
// millisecond at the reference speed of BG_StepCycleSpeed.
struct PaceRow {
  int32_t moveType[2];  // running, walking pace
  float rate[2];
};
// Rows: stance index, + 4 when moving backward.
constexpr PaceRow kPaceRows[8] = {
    {{ANIM_MT_RUN, ANIM_MT_WALK}, {0.335f, 0.305f}},
    {{ANIM_MT_WALKPRONE, ANIM_MT_WALKPRONE}, {0.25f, 0.24f}},
    {{ANIM_MT_RUNCR, ANIM_MT_WALKCR}, {0.34f, 0.315f}},
    {{ANIM_MT_CRAWLLASTSTAND, ANIM_MT_CRAWLLASTSTAND}, {0.25f, 0.24f}},
    {{ANIM_MT_RUNBK, ANIM_MT_WALKBK}, {0.36f, 0.325f}},
    {{ANIM_MT_WALKPRONEBK, ANIM_MT_WALKPRONEBK}, {0.25f, 0.24f}},
    {{ANIM_MT_RUNCRBK, ANIM_MT_WALKCRBK}, {0.34f, 0.315f}},
    {{ANIM_MT_CRAWLLASTSTANDBK, ANIM_MT_CRAWLLASTSTANDBK}, {0.25f, 0.24f}},
};
constexpr int32_t kIdleByStance[4] = {ANIM_MT_IDLE, ANIM_MT_IDLEPRONE, ANIM_MT_IDLECR, ANIM_MT_IDLELASTSTAND};

bool RidingVehicle(const PlayerState* ps) { return ps->vehicleEnt >= 18 && ps->vehicleEnt != ENTITYNUM_NONE; }

// A type outside the table plays nothing.
int32_t ValidType(int32_t type) {
  if (!s_equipment || type < 0 || type >= s_equipment->count) return EQUIPMENT_SOUND_NONE;
  return type;
}

void Flinch(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  if (pml->pendingFlinchReq) BG_AnimScriptEventChoice(pm->player, ANIM_ET_FLINCH, false, false, &pml->stepSeed);
}

bool HasScript(const PlayerState* ps, int32_t moveType) {
  return BG_FindAnimScriptItem(ps->entityNumber, 0, moveType);
}

void BG_PlayIdleAnim(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t stance) {
  PlayerState* ps = pm->player;
  // Standing still restarts the cycle, so the next walk begins at the same phase. A linked player
  // can get here while moving and then keeps it.
  if (pm->moveSpeed < 1.0f) ps->stepCycle = 0;
  int32_t index = stance;
  // A crouched player on foot who holds neither the crouch nor the prone button gets the standing
  // idle. If that has no script, the fallback below goes by the real stance and returns to the
  // crouched one.
  if (stance == STANCE_CROUCH && !RidingVehicle(ps) && !(pm->command.buttonBits & (BUTTON_PRONE | BUTTON_CROUCH)))
    index = STANCE_STAND;
  int32_t moveType = kIdleByStance[index];
  if (!HasScript(ps, moveType))
    moveType = stance == STANCE_LAST_STAND ? ANIM_MT_IDLELASTSTAND : stance == STANCE_CROUCH ? ANIM_MT_IDLECR : ANIM_MT_IDLE;
  BG_PlayMoveTypeScript(ps, 0, moveType, false, pml->idleWord);
  Flinch(pm, pml);
}

void BG_PlayStandStillAnim(PlayerMoveContext* pm, PlayerMoveLocals* pml, int32_t stance) {
  PlayerState* ps = pm->player;
  // Without movement input but still faster than 120, no new animation is requested, and a pending
  // flinch is not played either.
  if (pm->moveSpeed > 120.0f) return;
  int32_t moveType = kIdleByStance[stance];
  if (stance != STANCE_STAND && !HasScript(ps, moveType)) moveType = ANIM_MT_IDLE;
  BG_PlayMoveTypeScript(ps, 0, moveType, false, 0);
  Flinch(pm, pml);
}

}  // namespace

void BG_SetEquipmentSoundTypes(const EquipmentSoundTypes* types) { s_equipment = types; }

// Returns -1 for an unknown name, which differs from the valid answer "none"; that one is
// recognised even before the table is set.
int32_t BG_EquipmentSoundTypeForName(const char* name) {
  if (!name) return -1;
  if (strcasecmp(name, "none") == 0) return EQUIPMENT_SOUND_NONE;
  if (!s_equipment) return -1;
  for (int32_t i = 0; i < s_equipment->count; ++i)
    if (s_equipment->names[i] && strcasecmp(s_equipment->names[i], name) == 0) return i;
  return -1;
}

int32_t BG_LoudestEquipmentSound(const PlayerState* ps) {
  if (!s_equipment) return EQUIPMENT_SOUND_NONE;
  int32_t best = EQUIPMENT_SOUND_NONE;
  float loudest = 0.0f;
  bool any = false;
  for (uint32_t weapon : ps->heldWeapons) {
    if (weapon == 0) continue;
    if (BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType) == WEAPINVENTORY_ITEM) continue;
    const int32_t type = ValidType(BG_GetWeaponEquipmentSoundType(weapon));
    const float loudness = type == EQUIPMENT_SOUND_NONE ? 0.0f : s_equipment->loudness[type];
    // The first weapon that counts is taken even at loudness 0, and on a tie the earlier slot
    // stays.
    if (!any || loudness > loudest) {
      best = type;
      loudest = loudness;
      any = true;
    }
  }
  return best;
}

// Bits 0-4 hold the value, 5-8 the player's own equipment type and 9-12 the loudest weapon's.
// Value 3 with types 2 and 5 gives 3 + 64 + 2560 = 2627.
int32_t BG_PackStepSoundParam(const PlayerState* ps, int32_t value) {
  return (value & 0x1F) | ((ValidType(BG_GetPlayerEquipmentSoundType(ps)) & 0xF) << 5) |
         ((BG_LoudestEquipmentSound(ps) & 0xF) << 9);
}

// Damage fills bits 0-6, the soft flag bit 7, and the two types bits 8-11 and 12-15. Damage 10,
// soft, with types 2 and 5 gives 10 + 128 + 512 + 20480 = 21130.
int32_t BG_PackLandingSoundParam(const PlayerState* ps, int32_t damage, bool soft) {
  return (damage & 0x7F) | (soft ? 0x80 : 0) | ((ValidType(BG_GetPlayerEquipmentSoundType(ps)) & 0xF) << 8) |
         ((BG_LoudestEquipmentSound(ps) & 0xF) << 12);
}

// From the lowest bit up: third in 4 bits, second in 8, first in 8, then the two types in 4 bits
// each. Higher bits of an argument are dropped.
int32_t BG_PackMantleSoundParam(const PlayerState* ps, int32_t first, int32_t second, int32_t third) {
  return (third & 0xF) | ((second & 0xFF) << 4) | ((first & 0xFF) << 12) |
         ((ValidType(BG_GetPlayerEquipmentSoundType(ps)) & 0xF) << 20) | ((BG_LoudestEquipmentSound(ps) & 0xF) << 24);
}

// Reverses the landing layout and needs room for four values. Step and mantle parameters use other
// bit positions and do not decode here.
void BG_UnpackMovementSoundEvent(int32_t parameter, int32_t* out) {
  out[0] = parameter & 0x7F;
  out[1] = (parameter >> 7) & 1;
  out[2] = (parameter >> 8) & 0xF;
  out[3] = (parameter >> 12) & 0xF;
}

bool BG_FootstepsAudible(const PlayerState* ps) {
  return BG_StanceIndex(ps) == STANCE_STAND && std::sqrt(Math_Vec3LengthSq(ps->velocity)) >= 70.0f;
}

float BG_StepCycleSpeed(const PlayerMoveContext* pm, bool walkingPace, bool sprint) {
  const PlayerState* ps = pm->player;
  float speed = static_cast<float>(ps->runSpeed);
  // Walking pace wins over sprint: a run speed of 190 gives 76 when walking and 266 when only
  // sprinting.
  if (walkingPace) speed *= 0.4f;
  else if (sprint) speed *= 1.4f;
  float scales[2];
  if (BG_GetWeaponMoveSpeedScales(ps, scales)) {
    const bool slowAim = (ps->moveFlags & MOVEF_SLOW_AIM) != 0;
    // The second scale serves slow aiming and also stands in when the first is not positive.
    // Scales of 0 or less are skipped, as the result is used as a divisor.
    if (scales[0] > 0.0f && !slowAim) speed *= scales[0];
    else if (scales[1] > 0.0f) speed *= scales[1];
  }
  return speed * BG_StanceSpeedScale(pm);
}

void BG_CheckFootstep(PlayerMoveContext* pm, PlayerMoveLocals*, int32_t oldCycle, int32_t newCycle, bool allowed) {
  PlayerState* ps = pm->player;
  // Adding 64 makes bit 7 flip when the cycle passes 64 or 192, so there are two steps per cycle.
  // From 60 to 70 the sums are 124 and 134, which differ in that bit; the wrap from 250 to 10
  // triggers nothing.
  if ((((oldCycle + 64) ^ (newCycle + 64)) & 0x80) == 0) return;
  if (!allowed) return;
  // Off the ground only a ladder makes step sounds. This comes before the material test, so a
  // ladder step is queued even with material 0.
  if (ps->groundEntity == ENTITYNUM_NONE) {
    if (ps->moveFlags & MOVEF_LADDER)
      BG_QueuePlayerEvent(EV_FOOTSTEP_RUN, BG_PackStepSoundParam(ps, pm->groundMaterial), ps);
    return;
  }
  if (pm->groundMaterial == 0) return;
  const int32_t parameter = BG_PackStepSoundParam(ps, pm->groundMaterial);
  const int32_t stance = BG_StanceIndex(ps);
  int32_t event;
  if (stance == STANCE_PRONE) event = EV_FOOTSTEP_PRONE;
  else if (stance == STANCE_CROUCH || (ps->moveFlags & MOVEF_SLOW_AIM) || pm->moveSpeed < 110.0f) event = EV_FOOTSTEP_WALK;
  else event = BG_IsSprinting(ps) ? EV_FOOTSTEP_SPRINT : EV_FOOTSTEP_RUN;
  BG_QueuePlayerEvent(event, parameter, ps);
}

void BG_AdvanceStepCycle(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  if (BG_IsDeadMoveType(ps->moveType)) return;
  pm->moveSpeed = Math_Vec3Length(ps->velocity);
  const int32_t stance = BG_StanceIndex(ps);
  if (ps->entityFlags & PS_EFLAG_TURRET_MODES) {
    BG_PlayMoveTypeScript(ps, 0, kIdleByStance[stance], false, 0);
    return;
  }
  // Players in the air take the ladder path, except when linked, in last stand or close enough to
  // the ground to count as walking.
  if (ps->groundEntity == ENTITYNUM_NONE && ps->moveType != MOVE_LINKED && BG_IsNotLastStand(ps) && !pml->nearGround) {
    BG_LadderSteps(pm, pml);
    return;
  }
  bool walking = (ps->moveFlags & MOVEF_SLOW_AIM) != 0;
  bool sprint = (ps->moveFlags & MOVEF_SPRINT) != 0;
  if (pm->moveSpeed < 1.0f || ps->moveType == MOVE_LINKED) {
    BG_PlayIdleAnim(pm, pml, stance);
    return;
  }
  if (pm->command.moveForward == 0 && pm->command.moveRight == 0) {
    BG_PlayStandStillAnim(pm, pml, stance);
    return;
  }
  if (stance == STANCE_STAND) {
    if (pm->moveSpeed <= 60.0f) walking = true;
    // This affects only the cycle's rate and reference speed. The animation choice below reads the
    // sprint flag itself, so a slow sprinter keeps the sprint animation.
    if (pm->moveSpeed < 185.0f) sprint = false;
  }
  const int32_t pace = walking ? 1 : 0;
  const int32_t back = (ps->moveFlags & MOVEF_BACKPEDAL) ? 4 : 0;
  // Set before the script is played, so that the strafe direction is up to date when the request
  // is made.
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(ps->entityNumber))
    BG_SetConditionValue(ci, ANIM_COND_STRAFING, static_cast<uint64_t>(BG_GetStrafeDirection(pm)));
  int32_t animRow = stance;
  if (stance == STANCE_CROUCH && !(pm->command.buttonBits & (BUTTON_PRONE | BUTTON_CROUCH))) animRow = STANCE_STAND;
  animRow += back;
  int32_t moveType;
  if (ps->moveFlags & MOVEF_SLIDE) moveType = ANIM_MT_SLIDE_MOVE;
  else if (animRow == 0 && (ps->moveFlags & MOVEF_SPRINT)) moveType = ANIM_MT_SPRINT;
  else moveType = kPaceRows[animRow].moveType[pace];
  if (!HasScript(ps, moveType)) moveType = ANIM_MT_IDLE;
  BG_PlayMoveTypeScript(ps, 0, moveType, false, 0);
  Flinch(pm, pml);
  if (ps->moveFlags & MOVEF_SLIDE) return;
  // The rate follows the real stance, unlike animRow, which already treats a player rising from a
  // crouch as standing.
  const int32_t rateRow = stance + back;
  const float rate = (rateRow == 0 && sprint) ? 0.5f : kPaceRows[rateRow].rate[pace];
  const int32_t old = ps->stepCycle;
  // At the reference speed, a standing run of 50 ms advances 0.335 * 50 = 16.75. From 250 that
  // makes 266.75, cut to 266 and masked to 10.
  const float advance = pm->moveSpeed / BG_StepCycleSpeed(pm, walking, sprint) * rate * static_cast<float>(pml->stepMsec);
  ps->stepCycle = static_cast<int32_t>(advance + static_cast<float>(ps->stepCycle)) & 0xff;
  BG_CheckFootstep(pm, pml, old, ps->stepCycle, BG_FootstepsAudible(ps));
}

void BG_CheckFoliageSound(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  const int32_t now = pm->command.time;
  if (pm->moveSpeed < 40.0f) {
    // After half a second without a foliage sound, a slow player's timer is cleared, so the old
    // interval no longer delays the next sound.
    if (now - ps->lastFoliageSound >= 500) ps->lastFoliageSound = 0;
    return;
  }
  // The interval shrinks from 1500 ms at speed 40 to 500 ms at 180 and above; speed 110 gives 1000
  // ms.
  const int32_t interval = static_cast<int32_t>(1500.0f - 1000.0f * std::min((pm->moveSpeed - 40.0f) / 140.0f, 1.0f));
  if (ps->lastFoliageSound + interval >= now) return;
  Bounds box = pm->box;
  Math_Vec3Scale(box.halfSize, 0.75f, box.halfSize);
  Math_Vec3Scale(box.midPoint, 0.75f, box.midPoint);
  // Raises the shrunken box by 7.5 percent of the full box's top height. With a centre and half
  // height of 36 each, it spans 5.4 to 59.4 in place of 0 to 72.
  box.midPoint[2] += (pm->box.midPoint[2] + pm->box.halfSize[2]) * 0.075f;
  TraceResult trace;
  // Start and end are the same point, so this tests for overlap where the player stands, and
  // startSolid is the answer.
  BG_MoveTraceRaw(pm, &trace, ps->position, ps->position, &box, ps->entityNumber, 0x2);
  if (trace.startSolid) {
    BG_QueuePlayerEvent(EV_FOLIAGE_SOUND, 0, ps);
    // The timer starts only on a hit; outside foliage the test is repeated on each call.
    ps->lastFoliageSound = now;
  }
}
