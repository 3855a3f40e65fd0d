// The melee-target step: the bot's melee press locks onto the nearest visible enemy within
// charge range through the shared melee lock, and the command carries whom to charge.
#include <algorithm>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/sentient.h"
#include "anim/melee_lock.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_level.h"

namespace {

// Runs the shared melee lock for a bot once per command. Bot_ThinkMeleeTarget loads the state kept
// in the brain into a temporary lock record, overwrites the view and eye with current values, runs
// the update and writes the chosen target and distance into the command. The state is then stored
// back for the next call.
constexpr int32_t kPerkExtendedMelee = 18;

// The lock works on its own record: the kept state goes in and out of it, and its candidates
// are copied from the visible-enemy list (entity, aim point, squared distance).
void LoadLock(const BotBrain& b, MeleeTargetLock* lock) {
  const BotMeleeTargetState& m = b.melee;
  std::memcpy(lock->eyePosition, m.eyePosition, sizeof(lock->eyePosition));
  std::memcpy(lock->viewAngles, m.viewAngles, sizeof(lock->viewAngles));
  lock->previousButtons = m.previousButtons;
  lock->windowOffsetA = m.windowOffsets[0];
  lock->windowOffsetB = m.windowOffsets[1];
  lock->state = m.state;
  lock->target = m.target;
  lock->currentPitch = m.currentPitch;
  lock->desiredPitch = m.desiredPitch;
  lock->currentYaw = m.currentYaw;
  lock->desiredYaw = m.desiredYaw;
  // Bounded by both tables, so neither the visible-enemy list nor the lock's candidate array is
  // overrun.
  lock->candidateCount = std::clamp(b.visibleEnemyCount, 0, std::min(BOT_VISIBLE_ENEMY_MAX, MELEE_LOCK_MAX_CANDIDATES));
  for (int32_t i = 0; i < lock->candidateCount; ++i) {
    const BotVisibleEnemy& e = b.visibleEnemies[i];
    MeleeLockCandidate& c = lock->candidates[i];
    c = {};
    c.entityNumber = e.words[0];
    // The words hold raw float bits, so they are copied as bytes; an assignment would convert the
    // integer value.
    std::memcpy(c.aimPoint, &e.words[5], sizeof(c.aimPoint));
    std::memcpy(&c.distanceSq, &e.words[11], sizeof(c.distanceSq));
  }
}

// Leaves out the previous buttons, which the caller sets from the command, and the candidates,
// which are rebuilt on each load.
void StoreLock(const MeleeTargetLock& lock, BotMeleeTargetState* m) {
  std::memcpy(m->eyePosition, lock.eyePosition, sizeof(m->eyePosition));
  std::memcpy(m->viewAngles, lock.viewAngles, sizeof(m->viewAngles));
  m->state = lock.state;
  m->target = lock.target;
  m->currentPitch = lock.currentPitch;
  m->desiredPitch = lock.desiredPitch;
  m->currentYaw = lock.currentYaw;
  m->desiredYaw = lock.desiredYaw;
}

}  // namespace

void Bot_ThinkMeleeTarget(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps || !cmd) return;
  MeleeTargetLock lock{};
  LoadLock(b, &lock);
  // Must follow LoadLock, which fills in the angles of the last call.
  std::memcpy(lock.viewAngles, ps->viewAngles, sizeof(lock.viewAngles));
  if (ai->head.sentient) Sentient_GetEyePosition(ai->head.sentient, lock.eyePosition);

  // Milliseconds to seconds: 50 becomes 0.05. The floor of 0.001 keeps the step above zero.
  const MeleeLockCommandInput input{std::max(static_cast<float>(level.frameTime) * 0.001f, 0.001f), cmd->buttonBits};
  MeleeLockCommandOutput output{MELEE_LOCK_NO_TARGET, 0};
  MeleeLockPlayerInfo info{};
  info.activeWeapon = static_cast<int32_t>(BG_GetPlayerActiveWeapon(ps));
  info.weaponState = ps->weaponHands[0].state;
  info.weaponFlags = ps->weaponModeBits;
  info.meleeChargeTarget = ps->chargeTarget;
  info.movementFlags = ps->moveFlags;
  info.thirdPerson = BG_UsesThirdPersonView(ps) ? 1 : 0;
  // Perk 18 is bit 18 of word 0.
  info.extendedMelee = (ps->perks[kPerkExtendedMelee >> 5] & (1u << (kPerkExtendedMelee & 31))) ? 1 : 0;
  MeleeLock_UpdateForCommand(1, &input, &output, ps, &lock, &info);

  cmd->meleeTarget = output.meleeChargeTarget;
  cmd->meleeParam = output.meleeChargeDistance;
  StoreLock(lock, &b.melee);
  // Comes after the update, which needs the buttons of the previous command.
  b.melee.previousButtons = cmd->buttonBits;
}
