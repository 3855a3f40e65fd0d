// The think steps that press buttons: range stamps, the fire step with its fixed order of
// attack options, reloads, aiming down sights, script presses and the sight toggle.
#include <algorithm>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

// Turns what the bot's brain holds into button bits and time stamps, one think step at a time. The
// steps talk through stamps in the brain: the range step marks long range and open views, the
// sight toggle picks a sight from the first mark, and the aim button follows the second for 500
// ms. The fire step is a chain in which the first option that acts ends the frame's choice.
// Reloading is tried in the current weapon mode and then, where an alt attachment exists, in alt
// mode.
constexpr uint32_t kSeatedFlag = 0x4;

bool HasActiveAltAttachment(const PlayerState* ps) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  return BG_PackedWeaponIndex(w) != 0 && BG_IsPackedWeaponInTables(w) && BG_WeaponHasSpecialAltAttachment(w);
}

}  // namespace

void Bot_ThinkWeaponRange(AIState* ai, UserCmd*) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps || b.traversalFlags != 0) return;
  const float r = Bot_GetWeaponRange(ps, BG_GetPlayerActiveWeapon(ps));
  if (Bot_IsHoldingPosition(ai) && Bot_WantsAds(ai, ps) && ai->head.sentient) {
    if (const pathnode* n = Sentient_GetNearestNode(ai->head.sentient)) {
      // The open distance along the bot's yaw must pass one and a half times the weapon's range:
      // with a range of 1000, a view of 1600 stamps both times and one of 1400 stamps neither.
      if (PathNode_GetExposureDistToward(n, ps->viewAngles[1], b.stanceBits) > r * 1.5f)
        b.openViewTime = b.longRangeTime = level.time;
    }
  }
  if (Bot_CanSeeEnemy(ai) && b.enemyDist > r * 0.75f) b.longRangeTime = level.time;
}

void Bot_ThinkFire(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  PlayerState* ps = b.ps;
  if (!ps || b.traversalFlags != 0) return;
  if ((ps->statusFlags & kSeatedFlag) && ps->vehicleEnt >= 0 && ps->vehicleEnt < ENTITY_COUNT - 1 &&
      g_entities[ps->vehicleEnt].isLive)
    return;
  // A fire already held goes straight to the fire decision, ahead of the blindness, enemy and aim
  // tests, so losing the enemy cannot keep Bot_DecideFire from running.
  if (Bot_IsFireHeld(ai)) {
    Bot_DecideFire(ai, ps, cmd);
    return;
  }
  if (Bot_IsBlinded(ai)) {
    b.grenadeBits &= ~0x3u;
    return;
  }
  if (Bot_ThrowHeldGrenade(ai, ps, cmd)) return;
  if (Bot_DecideMelee(ai, ps, cmd)) return;
  if (Bot_DecideGrenade(ai, cmd)) return;
  // Held grenades, melee and new grenades come before this test and so can act with no enemy;
  // everything below needs one.
  if (!AI_GetEnemyEntity(ai)) return;
  if (Bot_DecideSpecialAttack(ai, ps, cmd)) return;
  if (Bot_GetWeaponAmmo(ps, BG_GetPlayerActiveWeapon(ps)) == 0) return;
  if (Bot_DecideCornerFire(ai, cmd)) return;
  if (!Bot_CanFightNow(ai)) return;
  if (Bot_IsAimOffTarget(ai, ps, nullptr)) return;
  Bot_DecideFire(ai, ps, cmd);
}

bool Bot_DecideReload(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  if (w == 0 || !BG_IsPackedWeaponInTables(w)) return false;
  const int32_t h = Bot_GetActiveHand(ps);
  const int32_t s = ps->weaponHands[h].state;
  const bool ready = s == WS_IDLE || s == WS_SHOOT || (BG_IsSprintState(s) && BG_PlayerHasPerkBit(ps, PERKBIT_SPRINTRELOAD));
  const bool alt = BG_PlayerAltMode(ps);
  if (!ready || BG_WeaponClipOnly(w, alt) || Bot_GetWeaponReserveAmmo(ps, w) == 0 || Bot_CanSeeEnemy(ai) ||
      Bot_IsFireHeld(ai))
    return false;
  const bool longReload = Bot_GetReloadTime(ps, w) > 3000;
  const int32_t clip = std::min(Bot_GetWeaponClipAmmo(ps, w, h), 999);
  const int32_t size = std::min(BG_GetWeaponClipSize(ps, w, alt), 999);
  if ((Bot_IsHelicopterPassenger(ai) && clip > 0) || clip >= size) return false;
  const WeaponDef* def = Bot_GetWeaponDef(ps, w);
  const float f = def ? BG_RecordValue<float>(def, wd::kReloadFraction) : 0.0f;
  // Row 0 serves long reloads, row 1 short ones. With a clip of 30 and f at 0.5 the limits are 3,
  // 3, 15, 22, 30 and 3, 15, 22, 30, 30, so at 20 rounds a short reload first qualifies after 4000
  // ms and a long one after 6000, before scaling.
  const float fractions[2][5] = {{0.1f, 0.1f, f, f * 1.5f, 1.0f}, {0.1f, f, f * 1.5f, 1.0f, 1.0f}};
  static const int32_t kWaits[5] = {1000, 2000, 4000, 6000, 8000};
  float m = 1.0f;
  if (BG_PlayerHasPerkBit(ps, PERKBIT_FASTRELOAD)) {
    const float dv = BG_PerkDvarValue(g_perkDvars.weapReloadMultiplier);
    if (dv != 0.0f) m = dv;
  }
  if (!longReload) m *= Bot_GetDifficultyParam(ai, "intelligentReload");
  const float* frac = fractions[longReload ? 0 : 1];
  for (int32_t i = 0; i < 5; ++i) {
    // The floor of 1 lets an empty clip qualify at the first step even when a small clip's
    // fraction is cut to 0, as 5 rounds at 0.1 would be.
    const int32_t v = std::max(std::min(static_cast<int32_t>(static_cast<float>(size) * frac[i]), size), 1);
    const int32_t wait = static_cast<int32_t>(static_cast<float>(kWaits[i]) * m);
    if (clip < v && level.time - b.track.aimUpdateTime > wait && level.time - b.track.cornerLookTime > wait) {
      // Each step that qualifies rolls for itself, so after a long quiet an empty clip gets up to
      // five rolls in one call, about a 23 percent chance.
      if (G_RandomFloat() < 0.05f) {
        cmd->buttonBits |= 0x10u;
        return true;
      }
    }
  }
  return false;
}

void Bot_ThinkReload(AIState* ai, UserCmd* cmd) {
  PlayerState* ps = ai->brain.ps;
  if (!ps) return;
  if (Bot_DecideReload(ai, cmd)) return;
  if (!HasActiveAltAttachment(ps)) return;
  // The alt mode bit is lent to the live player state so that the same decision runs for the alt
  // mode; it must be put back before other code reads the state.
  const uint32_t saved = ps->weaponModeBits;
  ps->weaponModeBits |= WMB_ALT_MODE;
  Bot_DecideReload(ai, cmd);
  ps->weaponModeBits = saved;
}

void Bot_ThinkAdsButton(AIState* ai, UserCmd* cmd) {
  const BotBrain& b = ai->brain;
  if (!Bot_CanAds(ai)) return;
  if (level.time < b.scriptAdsUntil || (b.openViewTime > 0 && level.time - b.openViewTime <= 500))
    cmd->buttonBits |= 0x800u;
}

void Bot_ClearScriptTarget(AIState* ai) {
  Sentient* s = ai->head.sentient;
  if (!s) return;
  gentity* target = AI_GetScriptTargetEntity(ai);
  // The match with the enemy is tested while the script target handle still stands; clearing the
  // handle first would lose it.
  if (target && target == AI_GetEnemyEntity(ai)) Sentient_SetEnemy(s, nullptr, true);
  EntHandle_Set(&s->scriptTargetEnt, nullptr);
  s->scriptTargetHasTagEye = 0;
  s->entityTargetThread = 0.0f;
}

void Bot_ThinkScriptButtons(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (level.time < b.scriptUseUntil) cmd->buttonBits |= 0x8u;
  const uint32_t p = b.pendingPresses;
  if (p & 0x1u) cmd->buttonBits = (cmd->buttonBits & ~0x2u) | 0x1u;
  if (p & 0x2u) cmd->buttonBits |= 0x4000u;
  if (p & 0x4u) cmd->buttonBits |= 0x8000u;
  if (p & 0x8u) cmd->buttonBits = (cmd->buttonBits & ~0x2u) | 0x4u;
  if ((p & 0x10u) && !(b.ps && (b.ps->moveFlags & MOVEF_NO_JUMP))) cmd->buttonBits |= 0x400u;
  // Presses last for one command: one refused by MOVEF_NO_JUMP is dropped here, not kept for
  // later.
  b.pendingPresses = 0;
  gentity* target = AI_GetScriptTargetEntity(ai);
  if (target && target->health < 1) Bot_ClearScriptTarget(ai);
}

void Bot_ThinkSightToggle(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  const gentity* self = ai->head.entity;
  if (!ps || !self) return;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  if (w == 0 || !BG_IsPackedWeaponInTables(w) || !BG_WeaponHasAttachmentSightToggle(ps, w, BG_PlayerAltMode(ps)))
    return;
  if (level.time - b.brainIdleTime < 500 || level.time - self->birthtime < 500) return;
  const WeaponSlotState* slot = BG_GetWeaponSlotState(ps, w);
  if (!slot) return;
  const int32_t st = slot->sightToggle ? 1 : 0;
  const bool longRange = level.time - b.longRangeTime < 500;
  // State 0 belongs to long range and state 1 to short; a sight that already fits ends the step.
  if (!((st == 0 && !longRange) || (st == 1 && longRange))) return;
  // The clock restarts until the aim is fully up, so a press needs more than 150 ms of full aim;
  // the press itself restarts it too.
  if (ps->adsFraction != 1.0f) b.sightToggleTime = level.time;
  const UserCmd* prev = b.cmd;
  if (ps->adsFraction == 1.0f && level.time - b.lastFireTime > 200 && level.time - b.sightToggleTime > 150 &&
      !(prev && (prev->buttonBits & 0x4u)) && !(cmd->buttonBits & 0x4u)) {
    cmd->buttonBits |= 0x4u;
    b.sightToggleTime = level.time;
  }
  // Refreshing this stamp lets Bot_ThinkAdsButton keep aiming, which brings on the full aim that
  // the toggle waits for.
  if (!AI_GetEnemyEntity(ai) || Bot_WantsAds(ai, ps)) b.openViewTime = level.time;
}

bool Bot_TraceBlockedByEnemy(AIState* ai, const TraceResult* trace, const float* end, bool* hostile) {
  if (trace->fraction >= 1.0f) return false;
  const uint16_t hit = CM_TraceHitEntityNum(trace);
  if (hit >= ENTITY_COUNT - 1) return false;  // 2047: nothing was hit
  const gentity* e = &g_entities[hit];
  const float* me = ai->head.entity->world.origin;
  auto distSq = [end](const float* p) {
    const float d[3] = {p[0] - end[0], p[1] - end[1], p[2] - end[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  };
  if (!(distSq(e->world.origin) < distSq(me))) return false;
  // The flag is raised here but not lowered, so the caller clears it first; a null pointer skips
  // the test.
  if (hostile && e->sentientRec && ai->head.sentient && !Sentient_IsFriendlyTo(ai->head.sentient, e->sentientRec))
    *hostile = true;
  return true;
}
