// Turrets: spawning, mounting and dismounting, the manned frame, firing with barrel spin-up and
// heat, the looping sounds, the bone controller, the rest pitch and the builtins' accessors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/startup.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/weapons/bg_weapon_heat.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_bullet.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_marker_spawns.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_trace.h"
#include "game/world/g_turret.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Level data keys of the turret spawn values.
constexpr uint32_t kKeyBottomArc = 740, kKeyConvergence = 741, kKeyLeftArc = 746, kKeyMaxRange = 747,
                   kKeyPitchConvergence = 749, kKeySpread = 750, kKeyRightArc = 753, kKeyTopArc = 764,
                   kKeyWeaponInfo = 767, kKeyYawConvergence = 768;

// Put on the turret at spawn and required by G_TurretCanBeUsedBy, so clearing it from the contents
// makes a turret unusable.
constexpr int32_t kUseContents = 0x200000;
constexpr uint32_t kRemoteUse = PS_EFLAG_TURRET_VIEW;  // 0x2000: gun angles absolute
// Standing is the prone and crouch bits together, so a reader has to compare both bits; testing
// one alone cannot tell standing from that stance.
constexpr uint32_t kStanceProne = 0x800, kStanceCrouch = 0x1000, kStanceStand = 0x1800;
constexpr uint32_t kControlNoTurret = 0x4;
// kButtonsSpin contains the attack bit and one more, so a player can spin the barrels up without
// firing.
constexpr uint32_t kButtonAttack = 0x1, kButtonsSpin = 0x801, kButtonHoldFire = 0x100000;
constexpr int32_t kDropPitchMask = 0x800811;

// Reads the weapon from the entity state, so G_SpawnTurret must store the weapon there before it
// asks for the definition.
const WeaponDef* DefOf(const gentity* turret) { return BG_GetWeaponDef(turret->entityState.weapon, false); }

// A missing definition reads as 0, which G_TurretUpdateHeat takes as a weapon without heat.
float DefFloat(const gentity* turret, size_t at) {
  const WeaponDef* d = DefOf(turret);
  return d ? BG_RecordValue<float>(d, at) : 0.0f;
}

bool SpinsUp(const gentity* turret) {
  const WeaponDef* d = DefOf(turret);
  return d && BG_RecordValue<uint8_t>(d, wd::kTurretSpinUp) != 0;
}

// The fallback is used when the values do not come from the level or the key is absent. A key that
// is there but holds no number gives 0, not the fallback. present lets the caller tell a given
// value from the fallback.
float SpawnFloat(uint32_t key, bool fromLevel, float fallback, bool* present = nullptr) {
  const char* text = nullptr;
  bool found = fromLevel && G_SpawnVarLookup(&g_spawnVars, key, nullptr, &text) && text;
  if (present) *present = found;
  return found ? static_cast<float>(std::atof(text)) : fallback;
}

// Rounds to the nearest millisecond: 0.0126 seconds becomes 12.6 + 0.5, cut to 13. Negative times
// become 0.
int32_t ToMilliseconds(float seconds) { return static_cast<int32_t>(std::max(seconds, 0.0f) * 1000.0f + 0.5f); }

// Null for a missing entity and for one without a client, so a turret firing by itself passes
// through the same code as a player.
PlayerState* StateOf(gentity* ent) { return ent && ent->gameClient ? &ent->gameClient->playerState : nullptr; }

// The mounted user, held by a handle. It is separate from the owner number that scripts set.
gentity* UserOf(const gentity* turret) { return EntHandle_Get(&turret->ownerHandle); }

void Notify(gentity* ent, const char* name) {
  if (Scr_IsRunning()) G_EntityNotify(ent, G_ScrConstString(name), 0);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void AimFromView(gentity* turret, const PlayerState* ps) {
  TurretInfo* t = turret->turretInfo;
  // The difference is wrapped before it is clamped. With the view at 350 and the turret at 10 the
  // raw yaw difference is 340, which would end at the left stop; wrapped it is -20.
  const float pitch = G_TurretWrap180(ps->viewAngles[0] - turret->world.angles[0]);
  const float yaw = G_TurretWrap180(ps->viewAngles[1] - turret->world.angles[1]);
  G_TurretSetGunAngle(turret, TURRET_GUN_PITCH, Clamp(pitch, t->minPitch, t->maxPitch));
  G_TurretSetGunAngle(turret, TURRET_GUN_YAW, Clamp(yaw, t->minYaw, t->maxYaw));
  G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, 0.0f);
}

// Needs a client entity. The angles go over as a copy, so the placing call works from their
// present values even if it writes the player's state.
void RestorePlayerPosition(gentity* user, const float* origin) {
  PlayerState* ps = StateOf(user);
  const float angles[3] = {ps->viewAngles[0], ps->viewAngles[1], ps->viewAngles[2]};
  G_PlacePlayerAfterTurret(user, origin, angles);
}

// Mounting as a use does it; false when the turret refuses the player.
bool Mount(gentity* turret, gentity* player) {
  TurretInfo* t = turret->turretInfo;
  PlayerState* ps = StateOf(player);
  // Everything that can refuse the mount is tested before the first write, so a refusal leaves
  // turret and player unchanged.
  if (!t || !ps || (t->turretFlags & TURRET_SCRIPT_ONLY) || (player->gameClient->frame.controlFlags & kControlNoTurret))
    return false;
  // The link is kept on both sides: use states on both entities, the handle on the turret, and
  // turretEnt and useEnt on the player. ReleaseUser undoes the whole set, so a field added here
  // needs its counterpart there.
  turret->useState = 1;
  player->useState = 1;
  EntHandle_Set(&turret->ownerHandle, player);
  ps->turretUsed = 1;
  ps->turretEnt = G_EntityNumber(turret);
  t->turretFlags |= TURRET_JUST_MOUNTED;
  // Taken before the first manned frame moves the player to the gun; ReleaseUser puts the player
  // back at this spot.
  std::memcpy(t->savedUserOrigin, ps->position, sizeof(t->savedUserOrigin));
  ps->useEnt = G_EntityNumber(turret);
  // 2 is prone, 1 crouched and 0 standing, with prone tested first. The value -1, set elsewhere,
  // means there is no stance to give back.
  t->savedUserStance = (ps->moveFlags & MOVEF_PRONE) ? 2 : (ps->moveFlags & MOVEF_CROUCH) ? 1 : 0;
  const uint32_t kind = t->requiredStance == 2 ? kStanceProne : t->requiredStance == 1 ? kStanceCrouch : kStanceStand;
  ps->entityFlags |= kind;
  turret->entityState.stateFlags |= kind;
  AimFromView(turret, ps);
  // Turns the arc into a centre and a half width in world angles. A pitch arc of -30 to 10 on a
  // level turret has a half width of 20 and a centre of 10 - 20 = -10, stored as 350.
  const float halfPitch = (t->maxPitch - t->minPitch) * 0.5f;
  const float halfYaw = (t->maxYaw - t->minYaw) * 0.5f;
  ps->viewLimitRange[0] = halfPitch;
  ps->viewLimitCenter[0] = Math_AngleWrap360(t->maxPitch + turret->world.angles[0] - halfPitch);
  ps->viewLimitRange[1] = halfYaw;
  ps->viewLimitCenter[1] = Math_AngleWrap360(turret->world.angles[1] + t->maxYaw - halfYaw);
  Notify(turret, "turretownerchange");
  return true;
}

// The stance the player had before mounting, forced back.
void RestoreStance(TurretInfo* t, gentity* user) {
  PlayerState* ps = StateOf(user);
  // A saved stance of -1 means it was never taken or has already been restored, so a second
  // release does not force the player's stance again.
  if (t->savedUserStance < 0 || !ps) return;
  ps->moveFlags &= ~(MOVEF_PRONE | MOVEF_CROUCH);
  float height;
  int32_t event;
  if (t->savedUserStance == 2) {
    ps->moveFlags |= MOVEF_PRONE;
    height = 11.0f;
    event = EV_STANCE_FORCE_PRONE;
  } else if (t->savedUserStance == 1) {
    ps->moveFlags |= MOVEF_CROUCH;
    height = 40.0f;
    event = EV_STANCE_FORCE_CROUCH;
  } else {
    height = static_cast<float>(BG_GetStandingViewHeight());
    event = EV_STANCE_FORCE_STAND;
  }
  // Height and goal are written together, leaving no distance between them for the view to travel.
  ps->eyeHeight = height;
  ps->eyeHeightGoal = static_cast<int32_t>(height);
  BG_QueuePlayerEvent(event, 0, ps);
  t->savedUserStance = -1;
}

// Undoes Mount. The player's part comes first, while the handle still names the user; the turret's
// part runs even when the handle gives no entity any more.
void ReleaseUser(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  t->firingSoundTime = 0;
  *BG_EntityWord(&turret->entityState, ES_WORD_TURRET_LOOP_SOUND) = 0;
  if (gentity* user = UserOf(turret)) {
    RestoreStance(t, user);
    if (PlayerState* ps = StateOf(user)) {
      RestorePlayerPosition(user, t->savedUserOrigin);
      ps->entityFlags &= ~PS_EFLAG_TURRET_MODES;
      ps->turretUsed = 0;
      ps->turretEnt = NoEntityNumber;
    }
    user->useState = 0;
    if (PlayerState* ps = StateOf(user)) ps->useEnt = NoEntityNumber;
  }
  turret->entityState.stateFlags &= ~PS_EFLAG_TURRET_MODES;
  // The use state is tested before it is cleared, so "turret_deactivate" goes out only for a
  // turret that was in use.
  if (turret->useState == 1) Notify(turret, "turret_deactivate");
  turret->useState = 0;
  EntHandle_Set(&turret->ownerHandle, nullptr);
  // A release before the first manned frame would otherwise leave the flag to that frame of the
  // next user.
  t->turretFlags &= ~TURRET_JUST_MOUNTED;
  Notify(turret, "turretownerchange");
}

// The owner is the entity named by G_TurretSetOwner, not the player at the gun, who is held in
// ownerHandle.
void StoreOwnerNumber(gentity* turret, int32_t number) {
  *BG_EntityWord(&turret->entityState, ES_WORD_TURRET_OWNER) = number;
}

}  // namespace

float G_TurretWrap180(float angle) {
  const float x = angle / 360.0f;
  return (x - std::floor(x + 0.5f)) * 360.0f;
}

// The gun angles are floats kept bit for bit in integer state words. Reading or assigning such a
// word as an integer would give or store a different number.
float G_TurretGunAngle(const gentity* turret, int32_t which) {
  float v;
  std::memcpy(&v, &turret->entityState.typeWords[which], sizeof(v));
  return v;
}

void G_TurretSetGunAngle(gentity* turret, int32_t which, float value) {
  std::memcpy(&turret->entityState.typeWords[which], &value, sizeof(value));
}

int32_t G_TurretOwnerNumber(const gentity* turret) {
  return BG_EntityWordValue(&turret->entityState, ES_WORD_TURRET_OWNER);
}

// Claims a slot, resolves the weapon, then fills slot and entity from the weapon definition,
// overridden by level keys where they are given.
void G_SpawnTurret(gentity* ent, const char* weaponName, bool scriptSpawned) {
  TurretInfo* t = nullptr;
  for (TurretInfo& slot : g_turrets)
    if (!slot.inUse) {
      t = &slot;
      break;
    }
  if (!t) {
    Com_RaiseError(ERR_DROP, "G_SpawnTurret: max number of turrets (%d) exceeded", TURRET_SLOT_COUNT);
    return;
  }
  // A slot keeps the values of its last turret until it is claimed again, so it is wiped before
  // use.
  std::memset(t, 0, sizeof(*t));
  // The slot is claimed before the weapon is checked, so each failure below must hand it back and
  // detach it from the entity.
  t->inUse = 1;
  ent->turretInfo = t;

  const uint32_t weapon = G_WeaponIndexFromName(weaponName);
  if (!weapon) {
    t->inUse = 0;
    ent->turretInfo = nullptr;
    // Only the level's own turrets end the level; a script asking for an unregistered
    // weapon later is that script's error.
    if (!level.initializing) {
      Scr_RaiseError();
      return;
    }
    Com_RaiseError(ERR_DROP,
                   "Bad weaponinfo \"%s\" specified for turret.  It likely needs to be precached in script.",
                   weaponName);
    return;
  }
  if (BG_GetWeaponClass(weapon, false) != WEAPCLASS_TURRET) {
    t->inUse = 0;
    ent->turretInfo = nullptr;
    Scr_RaiseError();
    return;
  }
  // Must come before DefOf, which looks the definition up through this field.
  ent->entityState.weapon = weapon;
  const WeaponDef* def = DefOf(ent);
  t->requiredStance = BG_RecordValue<int32_t>(def, wd::kTurretStance);
  t->savedUserStance = -1;
  const char* firing = BG_RecordText(def, wd::kTurretFiringLoopSound);
  const char* fireEnd = BG_RecordText(def, wd::kTurretFireEndSound);
  const char* sweep = BG_RecordText(def, wd::kTurretSweepLoopSound);
  // An empty name gives index 0, which G_TurretUpdateSoundState treats as no sound.
  t->firingLoopSound = static_cast<uint16_t>(*firing ? G_LoopingSoundIndex(firing) : 0);
  t->fireEndSound = static_cast<uint16_t>(*fireEnd ? G_SoundAliasIndex(fireEnd) : 0);
  t->sweepLoopSound = static_cast<uint16_t>(*sweep ? G_LoopingSoundIndex(sweep) : 0);

  // The weapon's arcs lie in the order left, right, top, bottom.
  const bool fromLevel = g_spawnVars.valid != 0;
  const float left = BG_RecordValue<float>(def, wd::kTurretArcs), right = BG_RecordValue<float>(def, wd::kTurretArcs + 4);
  const float top = BG_RecordValue<float>(def, wd::kTurretArcs + 8), bottom = BG_RecordValue<float>(def, wd::kTurretArcs + 12);
  // Arcs are given as positive widths, and right and top are stored negated: a right arc of 45
  // gives a minYaw of -45. A negative width is cut to 0, so the minimum is at most 0, the maximum
  // at least 0, and the straight-ahead angle lies inside the arc.
  t->minYaw = std::min(-SpawnFloat(kKeyRightArc, fromLevel, right), 0.0f);
  t->maxYaw = std::max(SpawnFloat(kKeyLeftArc, fromLevel, left), 0.0f);
  t->minPitch = std::min(-SpawnFloat(kKeyTopArc, fromLevel, top), 0.0f);
  t->maxPitch = std::max(SpawnFloat(kKeyBottomArc, fromLevel, bottom), 0.0f);

  bool present = false;
  float yawTime = SpawnFloat(kKeyYawConvergence, fromLevel, 0.0f, &present);
  // The yaw key wins, then the general convergence key, then the weapon's value. The present flag
  // is needed because a yaw key of 0 is a valid choice and must not fall through.
  if (!present) yawTime = SpawnFloat(kKeyConvergence, fromLevel, BG_RecordValue<float>(def, wd::kTurretConvergence));
  t->yawConvergenceTime = ToMilliseconds(yawTime);
  t->pitchConvergenceTime =
      ToMilliseconds(SpawnFloat(kKeyPitchConvergence, fromLevel, BG_RecordValue<float>(def, wd::kTurretConvergence + 4)));
  t->accuracy = 1.0f;
  const float range = SpawnFloat(kKeyMaxRange, fromLevel, BG_RecordValue<float>(def, wd::kTurretMaxRange));
  // Kept squared so that it can be compared with a squared distance. A range of zero or less means
  // no limit.
  t->maxRangeSq = range > 0.0f ? range * range : std::numeric_limits<float>::max();
  // Marks a rest pitch not yet worked out: G_TurretFirstThink compares with exactly this value
  // before it measures one.
  t->restPitch = -90.0f;
  if (ent->health == 0) ent->health = 100;
  float spread = BG_RecordValue<float>(def, wd::kTurretSpread);
  // On a level-placed turret the weapon's spread is not used; a missing key gives 1.
  if (fromLevel) spread = SpawnFloat(kKeySpread, true, 1.0f);
  t->spread = std::max(spread, 0.0f);
  t->targetState = 0;
  t->sentientCursor = -1;
  t->turretFlags = 0;
  t->turretTeam = 0;
  t->modeTime = 0;

  ent->gameFlags |= 0x20;
  ent->moveClipMask = 1;
  ent->world.contents = kUseContents;
  ent->world.serverFlags = 0;
  ent->entityState.kind = ET_TURRET;
  ent->world.type = ET_TURRET;
  *BG_EntityWord(&ent->entityState, ES_WORD_TURRET_HINT_STRING) = 0;
  // The middle is raised by the half height, so the box reaches from the origin to 56 units above
  // it and 32 units to each side.
  ent->world.box = Bounds{{0.0f, 0.0f, 28.0f}, {32.0f, 32.0f, 28.0f}};
  // Origin and angles are copied out first, because the two setters are handed the same entity
  // they are read from.
  const float origin[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
  const float angles[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  G_TurretSetGunAngle(ent, TURRET_GUN_PITCH, scriptSpawned ? t->restPitch : 0.0f);
  G_TurretSetGunAngle(ent, TURRET_GUN_YAW, 0.0f);
  G_TurretSetGunAngle(ent, TURRET_PITCH_OFFSET, 0.0f);
  t->heat = 0.0f;
  t->overheatEndTime = 0;
  // A default in milliseconds, replaced by G_TurretSetSpinDownTime.
  t->spinDownTime = 1000;
  ent->handlerRow = ENT_HANDLER_TURRET;
  ent->entityState.angleTrajectory.type = 3;
  ent->damageable = 0;
  StoreOwnerNumber(ent, NoEntityNumber);
  // Schedules the first think, where the rest pitch is measured and the handler row changes.
  ent->nextThinkTime = level.time + TURRET_THINK_MS;
  G_InitEntityModel(ent, true);
}

// Spawn function for turrets placed in the level: the weapon name comes from the level data, and
// its absence ends the level load with an error.
void G_SpawnMiscTurret(gentity* ent) {
  const char* weapon = nullptr;
  if (!G_SpawnVarLookup(&g_spawnVars, kKeyWeaponInfo, nullptr, &weapon) || !weapon) {
    Com_RaiseError(ERR_DROP, "no weaponinfo specified for turret");
    return;
  }
  G_SpawnTurret(ent, weapon, false);
}

void G_FreeTurret(gentity* ent) {
  TurretInfo* t = ent->turretInfo;
  if (!t) return;
  // The user is let go while turretInfo is still attached, because ReleaseUser works through it.
  if (UserOf(ent)) ReleaseUser(ent);
  // Reached with a use state of 1 only when the user's entity was already gone and ReleaseUser did
  // not run. After a normal release the state is 0, so the notify is not sent twice.
  if (ent->useState == 1) Notify(ent, "turret_deactivate");
  ent->useState = 0;
  StoreOwnerNumber(ent, NoEntityNumber);
  ent->turretInfo = nullptr;
  t->inUse = 0;
  std::memset(t->scriptTargetOffset, 0, sizeof(t->scriptTargetOffset));
  G_ReleaseTurretHandles(t);
}

// The player has to stand behind the gun: the direction from player to turret must lie within half
// the arc of the arc's centre. With a minYaw of -30 and a maxYaw of 50 the half is 40 and the
// centre 10 degrees left of the turret's heading.
bool G_TurretUserInArc(gentity* turret, gentity* player) {
  const TurretInfo* t = turret->turretInfo;
  const float half = (std::fabs(t->maxYaw) + std::fabs(t->minYaw)) * 0.5f;
  const float centre = Math_AngleWrap360(turret->world.angles[1] + t->minYaw + half);
  float forward[2], right[2];
  Math_YawToVectors2D(centre, forward, right);
  float to[2] = {turret->world.origin[0] - player->world.origin[0], turret->world.origin[1] - player->world.origin[1]};
  const float length = std::sqrt(to[0] * to[0] + to[1] * to[1]);
  // On the same spot there is no direction to test, and the division below would be by zero.
  if (length <= 0.0f) return true;
  float c = (forward[0] * to[0] + forward[1] * to[1]) / length;
  // Rounding can push the cosine just past 1, for which acos gives no number.
  c = Clamp(c, -1.0f, 1.0f);
  return std::acos(c) * (180.0f / static_cast<float>(M_PI)) <= half;
}

bool G_TurretCanBeUsedBy(gentity* turret, gentity* player) {
  PlayerState* ps = StateOf(player);
  if (!turret->turretInfo || !ps) return false;
  if (!(turret->world.contents & kUseContents) || turret->useState) return false;
  // Limits only how far the player may stand above the turret; standing below it is not refused
  // here.
  if (player->world.origin[2] - turret->world.origin[2] > 16.0f) return false;
  if (!G_TurretUserInArc(turret, player)) return false;
  // A sentry turret can be used only by the entity set as its owner.
  if ((turret->turretInfo->turretFlags & TURRET_SENTRY) && G_TurretOwnerNumber(turret) != G_EntityNumber(player))
    return false;
  // The player must stand on something, hold no burning fuse and not be in last stand.
  return ps->groundEntity != NoEntityNumber && ps->fuseTimeLeft == 0 && !(ps->statusFlags & PS_STATUS_LAST_STAND);
}

void G_TurretUse(gentity* turret, gentity* player, gentity*) { Mount(turret, player); }

// Accepts either side of the pair. Given a player, it goes to the turret the player's state names,
// and only if that turret's handle names the same player, so an old number cannot release someone
// else's turret.
void G_TurretReleaseOwner(gentity* ent) {
  if (!ent->turretInfo) {
    // The player side of a release: the turret it uses.
    PlayerState* ps = StateOf(ent);
    if (!ps || ps->turretEnt < 0 || ps->turretEnt >= ENTITY_COUNT) return;
    gentity* turret = &g_entities[ps->turretEnt];
    if (!turret->turretInfo || UserOf(turret) != ent) return;
    ent = turret;
  }
  ReleaseUser(ent);
}

// Mounts like a use, then switches turret and player to absolute gun angles, replacing the
// relative ones Mount has just written.
void G_TurretScriptMount(gentity* turret, gentity* player) {
  if (!Mount(turret, player)) return;
  PlayerState* ps = StateOf(player);
  ps->statusFlags |= PS_STATUS_USING_ENTITY;
  ps->entityFlags |= kRemoteUse;
  turret->entityState.stateFlags |= kRemoteUse;
  for (int32_t i = 0; i < 2; ++i) {
    const float goal = turret->world.angles[i];
    G_TurretSetGunAngle(turret, i == 0 ? TURRET_GUN_PITCH : TURRET_GUN_YAW, goal);
    // The same turn is added to the view and to its offset, so the two stay in step. With a view
    // yaw of 350 and a turret at 90 the turn is 100, not -260; the view becomes 450, the same
    // heading as 90.
    const float d = G_TurretWrap180(goal - ps->viewAngles[i]);
    ps->angleOffsets[i] += d;
    ps->viewAngles[i] += d;
  }
}

void G_TurretScriptDismount(gentity* turret, gentity* player) {
  // The turret is released only if this player is its user. The player's own fields below are
  // cleared either way.
  if (UserOf(turret) == player) ReleaseUser(turret);
  if (PlayerState* ps = StateOf(player)) {
    ps->useEnt = NoEntityNumber;
    ps->statusFlags &= ~PS_STATUS_USING_ENTITY;
  }
}

// Frame of a manned turret. The order matters: the user think sets the firing flag and sound time,
// heat needs that flag and the new spin, and the sound step counts the time down. A shot is
// therefore judged by the spin of the frame before.
void G_UpdateUsedTurret(gentity* turret) {
  gentity* user = UserOf(turret);
  if (!turret->turretInfo || !user) return;
  PlayerState* ps = StateOf(user);
  // A user who has lost the use state, left the playing session state or gone into last stand is
  // taken off before anything can fire.
  if (!ps || user->useState != 1 || user->gameClient->session.sessionState != 0 ||
      (ps->statusFlags & PS_STATUS_LAST_STAND)) {
    ReleaseUser(turret);
    return;
  }
  G_TurretUserThink(turret, user);
  G_TurretUpdateSpin(turret, user);
  G_TurretUpdateHeat(turret);
  G_TurretUpdateSoundState(turret);
}

void G_TurretUserThink(gentity* turret, gentity* user) {
  TurretInfo* t = turret->turretInfo;
  PlayerState* ps = StateOf(user);
  // Reset to 1 each manned frame; G_TurretTryFire raises it to 2 in a frame that fires.
  ps->turretUsed = 1;
  ps->turretEnt = G_EntityNumber(turret);
  if (ps->entityFlags & kRemoteUse) {
    G_TurretSetGunAngle(turret, TURRET_GUN_PITCH, G_TurretWrap180(ps->viewAngles[0]));
    G_TurretSetGunAngle(turret, TURRET_GUN_YAW, G_TurretWrap180(ps->viewAngles[1]));
    G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, 0.0f);
  } else {
    AimFromView(turret, ps);
  }
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) && !(ps->entityFlags & kRemoteUse)) G_PlaceTurretUser(user, turret);
  if (t->turretFlags & TURRET_JUST_MOUNTED) {
    // The bit is flipped, not set: it is the change that marks a jump in position, so that the
    // move is not smoothed.
    turret->entityState.stateFlags ^= EF_TELEPORT;
    t->turretFlags &= ~TURRET_JUST_MOUNTED;
  }
  // Cleared each frame and set again only on a frame that tries to fire, so it is off while the
  // fire delay runs.
  turret->entityState.stateFlags &= ~TURRET_ES_FIRING;
  // Counts down in whole think steps. A fire time of two and a half steps leaves 1.5, 0.5 and then
  // less than zero, so the next shot comes on the third frame; the overshoot is not carried over.
  t->fireDelay -= TURRET_THINK_MS;
  if (t->fireDelay > 0) return;
  t->fireDelay = 0;
  const uint32_t buttons = user->gameClient->frame.heldButtons;
  // Reached only once the delay has run out, so the buttons have no effect on the frames in
  // between.
  if ((ps->moveFlags & MOVEF_FROZEN) || (buttons & kButtonHoldFire) || !(buttons & kButtonAttack)) {
    t->triggerHeld = 0;
    return;
  }
  // A single-shot weapon needs the button to be seen released before it fires again.
  if (BG_GetWeaponFireType(turret->entityState.weapon, false) == WEAPON_FIRETYPE_SINGLESHOT && t->triggerHeld) return;
  t->triggerHeld = 1;
  // The delay starts whether or not the shot is allowed. The firing flag below is set in both
  // cases too, which is why G_TurretUpdateHeat checks spin and overheating for itself.
  t->fireDelay = BG_GetWeaponFireTime(nullptr, turret->entityState.weapon, false, false, nullptr, nullptr);
  G_TurretTryFire(turret, user);
  turret->entityState.stateFlags |= TURRET_ES_FIRING;
}

// A spin-up weapon has to have reached full spin. Firing is allowed again from the very
// millisecond the overheat time ends.
bool G_TurretCanFire(gentity* turret) {
  const TurretInfo* t = turret->turretInfo;
  if (!t || (t->turretFlags & TURRET_FIRE_BLOCKED) || level.time < t->overheatEndTime) return false;
  return !SpinsUp(turret) || t->spin >= 1.0f;
}

void G_TurretTryFire(gentity* turret, gentity* user) {
  TurretInfo* t = turret->turretInfo;
  if (!G_TurretCanFire(turret)) return;
  // The loop sound is kept for three fire times and renewed by each shot, so it runs on across the
  // gaps between shots and stops soon after the last one.
  t->firingSoundTime = 3 * BG_GetWeaponFireTime(nullptr, turret->entityState.weapon, false, false, nullptr, nullptr);
  G_TurretFire(turret, user);
  if (PlayerState* ps = StateOf(user)) ps->turretUsed = 2;
}

// Neither button nor fire delay is consulted: each call tries one shot. Without a user the turret
// itself is the shooter.
void G_TurretScriptFire(gentity* turret) { G_TurretTryFire(turret, UserOf(turret)); }

// Fills origin and directions of a shot. A player's shot follows the view, an unmanned one the
// gun. When the tag is missing the parameters stay as the caller set them.
void G_TurretShotParams(gentity* turret, gentity* shooter, WeaponFireParams* out) {
  float tagAxis[3][3], tagOrigin[3];
  if (!G_EntityTagTransform(turret, G_ScrConstString("tag_aim"), tagAxis, tagOrigin)) {
    Com_RaiseError(ERR_DROP, "Couldn't find tag \"%s\" on turret (entity %d, classname '%s').\n", "tag_aim",
                   G_EntityNumber(turret), ScrStr_ToText(turret->classname));
    return;
  }
  PlayerState* ps = StateOf(shooter);
  if (ps) {
    float eye[3];
    G_GetPlayerViewOrigin(ps, eye);
    const float angles[3] = {ps->viewAngles[0], ps->viewAngles[1], 0.0f};
    Math_AnglesToVectors(angles, out->forward, out->right, out->up);
    const float distance = Math_Vec3Distance(eye, tagOrigin);
    // The muzzle lies on the view line, as far from the eye as the gun tag is, so the shot goes
    // where the player looks even though the gun sits beside that line.
    for (int32_t i = 0; i < 3; ++i) out->muzzle[i] = eye[i] + out->forward[i] * distance;
    std::memcpy(out->fireCodeVector, out->forward, sizeof(out->forward));
    return;
  }
  // These angles are relative to the turret, so the gun's axis has to be carried through the
  // turret's axis to get world directions.
  const float gun[3] = {G_TurretGunAngle(turret, TURRET_GUN_PITCH), G_TurretGunAngle(turret, TURRET_GUN_YAW), 0.0f};
  Axis3 gunAxis, turretAxis;
  Math_AnglesToAxis(gun, gunAxis);
  Math_AnglesToAxis(turret->world.angles, turretAxis);
  float* axes[3] = {out->forward, out->right, out->up};
  // Each gun vector has its parts along the turret's three axes; adding those axes weighted by the
  // parts turns it into the world.
  for (int32_t a = 0; a < 3; ++a)
    for (int32_t i = 0; i < 3; ++i)
      axes[a][i] = gunAxis[a][0] * turretAxis[0][i] + gunAxis[a][1] * turretAxis[1][i] + gunAxis[a][2] * turretAxis[2][i];
  // The axis's second row points left; the fire record's right is its opposite.
  for (int32_t i = 0; i < 3; ++i) out->right[i] = -out->right[i];
  std::memcpy(out->muzzle, tagOrigin, sizeof(tagOrigin));
  std::memcpy(out->fireCodeVector, tagAxis[0], sizeof(tagAxis[0]));
}

void G_TurretFire(gentity* turret, gentity* user) {
  // Without a user the turret counts as its own shooter, and G_TurretShotParams then takes its gun
  // branch, as a turret has no player state.
  gentity* shooter = user ? user : turret;
  WeaponFireParams fire{};
  G_TurretShotParams(turret, shooter, &fire);
  fire.weapon = turret->entityState.weapon;
  fire.alternate = 0;
  fire.def = BG_GetWeaponDef(fire.weapon, false);
  switch (BG_GetWeaponType(fire.weapon, false)) {
    case WEAPTYPE_BULLET:
      G_FireBulletWeapon(shooter, turret->turretInfo->spread, &fire, turret, false, level.time);
      break;
    case WEAPTYPE_GRENADE:
      G_FireGrenadeProjectile(turret, fire.weapon, &fire);
      break;
    // Any type other than bullet and grenade is launched as a rocket.
    default:
      G_FireRocketProjectile(turret, fire.weapon, 0.0f, &fire, nullptr, nullptr, false);
      break;
  }
  // The event carries the player's number for a manned shot; an unmanned one uses its own event
  // with 0.
  if (user && user->gameClient) G_AddEntityEvent(turret, EV_FIRE_TURRET, G_EntityNumber(user));
  else G_AddEntityEvent(turret, EV_FIRE_SENTRY, 0);
  Notify(turret, "turret_fire");
}

// Decides whether the barrels should be turning, then works the fraction out from the time and
// fraction of the last change. Nothing is stored per frame in the shared state, only at a change
// of direction.
void G_TurretUpdateSpin(gentity* turret, gentity* user) {
  TurretInfo* t = turret->turretInfo;
  if (!SpinsUp(turret)) return;
  bool spinning = false;
  // This flag outranks buttons, targets and the keep-spinning flag.
  if (t->turretFlags & TURRET_NEVER_SPIN) {
    spinning = false;
  } else if (PlayerState* ps = StateOf(user)) {
    // For a player the barrels turn only while a spin button is down; the hold time below applies
    // to unmanned turrets.
    spinning = !(ps->moveFlags & MOVEF_FROZEN) && (user->gameClient->frame.heldButtons & kButtonsSpin);
  } else if (t->targetState != 0 || (t->turretFlags & (TURRET_READINESS | TURRET_KEEP_SPINNING))) {
    spinning = true;
    t->lastSpinTime = level.time;
  } else {
    // With its last target at 5000 and a spin-down time of 1000, the turret keeps turning up to
    // and including 6000.
    spinning = level.time <= t->lastSpinTime + t->spinDownTime;
  }
  TurretHeatState* state = BG_TurretHeatState(&turret->entityState);
  if ((state->spinRising != 0) != spinning) {
    // The fraction reached by now, not the one of the last frame: the change must not lose the
    // spin of the frame that led up to it.
    const float now = BG_WeaponSpinFraction(DefOf(turret), state, level.time);
    state->spinStartTime = level.time;
    state->spinFraction = BG_StoreHeatFraction(now);
    state->spinRising = spinning ? 1 : 0;
  }
  // Read after a possible change, so the value G_TurretCanFire uses next belongs to the new
  // direction.
  t->spin = BG_WeaponSpinFraction(DefOf(turret), state, level.time);
}

void G_TurretUpdateHeat(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  // Both rates must be above zero. Written as a negated comparison, the test also turns away a
  // value that is not a number.
  if (!(DefFloat(turret, wd::kHeatRate) > 0.0f) || !(DefFloat(turret, wd::kCoolRate) > 0.0f)) return;
  // The firing flag alone means only that a shot was tried, so a gun still spinning up or
  // overheated is counted as cooling.
  const bool firing = (turret->entityState.stateFlags & TURRET_ES_FIRING) && (!SpinsUp(turret) || t->spin >= 1.0f) &&
                      level.time >= t->overheatEndTime;
  TurretHeatState* state = BG_TurretHeatState(&turret->entityState);
  if ((state->heatRising != 0) != firing) {
    // As with the spin: a gun firing every other frame would otherwise never heat up.
    const float now = BG_WeaponHeatFraction(DefOf(turret), state, level.time);
    state->heatStartTime = level.time;
    state->heatFraction = BG_StoreHeatFraction(now);
    state->heatRising = firing ? 1 : 0;
  }
  t->heat = BG_WeaponHeatFraction(DefOf(turret), state, level.time);
  // At full heat the end time is set afresh on each update, so the penalty runs from the last
  // frame at the limit. A penalty of 2.5 at time 10000 blocks firing until 12500.
  if (t->heat >= 1.0f)
    t->overheatEndTime = level.time + static_cast<int32_t>(DefFloat(turret, wd::kTurretOverheatPenalty) * 1000.0f);
  state->overheated = t->overheatEndTime >= level.time ? 1 : 0;
}

// Rebuilds the looping sound from nothing each frame, so a loop stops as soon as no branch asks
// for it.
void G_TurretUpdateSoundState(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  int32_t* word = BG_EntityWord(&turret->entityState, ES_WORD_TURRET_LOOP_SOUND);
  *word = 0;
  if (t->firingSoundTime > 0) {
    *word = t->firingLoopSound;
    t->firingSoundTime -= TURRET_THINK_MS;
    // The end sound plays in the one frame in which the time runs out; after that the outer test
    // fails.
    if (t->firingSoundTime <= 0) {
      t->firingSoundTime = 0;
      *word = 0;
      if (t->fireEndSound) G_AddEntitySoundEvent(turret, t->fireEndSound);
    }
  }
  // Comes last, so a sweeping sentry turret plays its sweep loop in place of the firing loop.
  if ((t->turretFlags & TURRET_SENTRY) && t->sweepSpeed > 0.0f) *word = t->sweepLoopSound;
}

// Finds how far the gun tips before its butt meets something: the butt is swung down in steps and
// a line traced from the aim tag each time. If a tag is missing or nothing is met, restPitch keeps
// its value.
void G_TurretComputeDropPitch(gentity* turret) {
  TurretInfo* t = turret->turretInfo;
  float aimAxis[3][3], aim[3], buttAxis[3][3], butt[3];
  if (!G_EntityTagTransform(turret, G_ScrConstString("tag_aim"), aimAxis, aim) ||
      !G_EntityTagTransform(turret, G_ScrConstString("tag_butt"), buttAxis, butt))
    return;
  // The butt swings down about the aim point in the turret's own vertical plane through it.
  const float d[3] = {butt[0] - aim[0], butt[1] - aim[1], butt[2] - aim[2]};
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(turret->world.angles, forward, right, up);
  // Splits the distance from aim point to butt along the turret's axes. Tipping changes the
  // forward and up parts only; the sideways part is kept.
  const float along = Math_Vec3Dot(d, forward), side = Math_Vec3Dot(d, right), height = Math_Vec3Dot(d, up);
  // 31 steps of 3 degrees, from 0 to -90.
  for (int32_t step = 0; step <= 30; ++step) {
    const float pitch = -3.0f * static_cast<float>(step);
    const float r = pitch * static_cast<float>(M_PI) / 180.0f;
    // Pitch down is positive: a negative pitch lifts the front and swings the butt down.
    const float a = along * std::cos(r) + height * std::sin(r);
    // For a butt 40 behind the aim point at the same height, a pitch of -30 gives a = -34.6 and h
    // = -20: it has moved in and 20 units down.
    const float h = -along * std::sin(r) + height * std::cos(r);
    float point[3];
    for (int32_t i = 0; i < 3; ++i) point[i] = aim[i] + forward[i] * a + right[i] * side + up[i] * h;
    TraceResult tr{};
    G_TraceWorldPoint(&tr, aim, point, G_EntityNumber(turret), kDropPitchMask, nullptr);
    if (tr.fraction < 1.0f) {
      // The tags were measured with the gun at its current pitch, so the angle found is relative
      // to that and has to be added to it.
      t->restPitch = pitch + G_TurretGunAngle(turret, TURRET_GUN_PITCH);
      return;
    }
  }
}

// Moves the turret to its second handler row, so later thinks take another path.
void G_TurretFirstThink(gentity* turret) {
  turret->handlerRow = ENT_HANDLER_TURRET_2;
  turret->nextThinkTime = level.time + TURRET_THINK_MS;
  G_TurretSetGunAngle(turret, TURRET_PITCH_OFFSET, 0.0f);
  // A linked turret is brought to its parent's place first, because the drop pitch is measured
  // from where its tags are now.
  if (turret->tagLink) G_UpdateTagLinkedEntity(turret);
  if (turret->turretInfo && turret->turretInfo->restPitch == -90.0f) G_TurretComputeDropPitch(turret);
}

// Turns the gun angles into bone rotations. Bones are set only if boneMask asks for them, and a
// model may lack any of the tags.
void G_TurretController(gentity* turret, uint32_t* boneMask) {
  DObj* obj = DObj_GetForEntityNum(G_EntityNumber(turret));
  if (!obj) return;
  const float offset = G_TurretGunAngle(turret, TURRET_PITCH_OFFSET);
  // The offset is taken off the aim bones here and given to tag_flash below.
  float pitch = G_TurretGunAngle(turret, TURRET_GUN_PITCH) - offset;
  float yaw = G_TurretGunAngle(turret, TURRET_GUN_YAW);
  if (turret->entityState.stateFlags & kRemoteUse) {
    // Absolute gun angles, made relative to the turret's own axis.
    const float gun[3] = {pitch, yaw, 0.0f};
    float dir[3], local[3], right[3], up[3];
    Math_AnglesToVectors(gun, dir, right, up);
    Axis3 axis;
    Math_AnglesToAxis(turret->world.angles, axis);
    // Projecting the direction on the turret's axes gives its parts in turret space. For a level
    // turret at yaw 90 and a gun at 100 the result is a yaw of 10. The pitch is negated because
    // down is positive.
    for (int32_t i = 0; i < 3; ++i) local[i] = Math_Vec3Dot(dir, axis[i]);
    yaw = std::atan2(local[1], local[0]) * (180.0f / static_cast<float>(M_PI));
    pitch = -std::atan2(local[2], std::sqrt(local[0] * local[0] + local[1] * local[1])) * (180.0f / static_cast<float>(M_PI));
  }
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const int32_t pivot = SV_DObjGetBoneIndex(&turret->world, G_ScrConstString("tag_aim_pivot"));
  if (pivot >= 0) {
    const float angles[3] = {0.0f, yaw, 0.0f};
    DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(pivot), angles, zero);
    // The pivot has taken the yaw, so it is cleared to keep the aim bones from turning by it a
    // second time. Without a pivot bone the aim bones carry both angles.
    yaw = 0.0f;
  }
  const float aimAngles[3] = {pitch, yaw, 0.0f};
  for (const char* tag : {"tag_aim", "tag_aim_animated"}) {
    const int32_t bone = SV_DObjGetBoneIndex(&turret->world, G_ScrConstString(tag));
    if (bone >= 0) DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(bone), aimAngles, zero);
  }
  const int32_t flash = SV_DObjGetBoneIndex(&turret->world, G_ScrConstString("tag_flash"));
  if (flash >= 0) {
    const float angles[3] = {offset, 0.0f, 0.0f};
    DObj_SetLocalBoneIfRequested(obj, boneMask, static_cast<uint32_t>(flash), angles, zero);
  }
}

// The small accessors from here on read turretInfo without a test, so callers must pass an entity
// that has a turret slot.
float G_TurretGetSpinFraction(const gentity* turret) { return turret->turretInfo->spin; }

bool G_TurretIsEngaged(const gentity* turret) { return turret->turretInfo->targetState != 0; }

// Clearing takes no owner. Setting is accepted only for the entity already stored by
// G_TurretSetOwner; anyone else raises a script error and leaves the word unchanged.
void G_TurretSetOwnerFlag(gentity* turret, gentity* owner) {
  int32_t* word = BG_EntityWord(&turret->entityState, ES_WORD_TURRET_OWNER_FLAG);
  if (!owner) {
    *word = 0;
    return;
  }
  if (G_TurretOwnerNumber(turret) != G_EntityNumber(owner)) {
    Scr_RaiseError();
    return;
  }
  *word = 1;
}

void G_TurretSetSpinDownTime(gentity* turret, int32_t ms) { turret->turretInfo->spinDownTime = ms; }

void G_TurretSetDropPitch(gentity* turret, float pitch) { turret->turretInfo->restPitch = pitch; }

void G_TurretSetKeepSpinning(gentity* turret, bool on) {
  TurretInfo* t = turret->turretInfo;
  if (on) {
    t->turretFlags |= TURRET_KEEP_SPINNING;
  } else {
    t->turretFlags &= ~TURRET_KEEP_SPINNING;
    // Zeroing the time ends the hold as well, so the barrels do not run on for the spin-down time.
    t->lastSpinTime = 0;
  }
}

void G_TurretSetScriptOnly(gentity* turret, bool on, const char* name) {
  TurretInfo* t = turret->turretInfo;
  if (!on) {
    // Clears this one bit only; a TURRET_BUDDY bit set by an earlier call stays.
    t->turretFlags &= ~TURRET_SCRIPT_ONLY;
    return;
  }
  t->turretFlags |= TURRET_SCRIPT_ONLY;
  if (name && strcasecmp(name, "buddy_turret") == 0) t->turretFlags |= TURRET_BUDDY;
}

void G_TurretSetMode(gentity* turret, uint32_t bits) {
  constexpr uint32_t kModeBits = TURRET_AUTOMATIC | TURRET_SENTRY | TURRET_NO_SWEEP | TURRET_NO_AUTO_TARGETS;
  TurretInfo* t = turret->turretInfo;
  // Replaces the four mode bits as a group and drops any other bit passed in, so a mode change
  // cannot disturb flags such as TURRET_JUST_MOUNTED.
  t->turretFlags = (t->turretFlags & ~kModeBits) | (bits & kModeBits);
  t->modeTime = level.time;
}

// A null owner stores NoEntityNumber. This sets who owns the turret and does not mount anyone.
void G_TurretSetOwner(gentity* turret, gentity* owner) {
  StoreOwnerNumber(turret, owner ? G_EntityNumber(owner) : NoEntityNumber);
}

namespace {

// Contents the settling trace of a mounted user stops at.
constexpr int32_t kUserSettleMask = 0x810011;

// One rung of a turret animation's height ladder: the child's frame chosen by the gun's yaw,
// and the delta there (two frames blended by the fraction).
struct LadderRung {
  uint16_t anim;
  float time;      // normalised time of the chosen frame
  float trans[3];  // where the user stands relative to the gun tag
  float yaw;       // degrees the body turns from the gun's heading
};

// Takes a quaternion in the order x, y, z, w. For (0, 0, 0.7071, 0.7071) the two terms are 1 and
// 0, which gives 90 degrees.
float DeltaYaw(const float* q) {
  // Only the turn about z is kept: the body stays upright.
  return MATH_RAD2DEG * std::atan2(2.0f * (q[3] * q[2] + q[0] * q[1]), 1.0f - 2.0f * (q[1] * q[1] + q[2] * q[2]));
}

LadderRung SampleRung(const XAnimSet* set, uint16_t anim, float gunYaw, float scale, const char* animName) {
  const XAnim* a = XAnim_IsPrimitive(set, anim) ? set->entries[anim].parts.animation : nullptr;
  // A child that is no plain animation, or one without frames, ends the level here, before the
  // frame count is used as a divisor below.
  if (!a || a->numframes == 0) Com_RaiseError(ERR_DROP, ERR_LITERAL "Player anim '%s' has no children", animName);
  const float frames = static_cast<float>(a->numframes);
  // A weapon without a scale holds the middle frame (no yaw can pick another).
  const float offset = scale != 0.0f ? gunYaw / scale : 0.0f;
  // Yaw 0 is the middle frame. With 21 frames, a scale of 3 and a gun yaw of 15 the offset is 5
  // and the frame 10 + 5 = 15.
  float frame = offset + (frames - 1.0f) * 0.5f;
  // Yaws beyond the animation's range hold its first or last frame, and a result that is not
  // finite falls back to frame 0.
  frame = std::isfinite(frame) ? std::clamp(frame, 0.0f, std::fmax(frames - 1.0f, 0.0f)) : 0.0f;
  const float first = std::floor(frame), fraction = frame - first;
  float q0[4], q1[4], p0[3], p1[3];
  XAnim_GetDeltaAtTime(set, anim, q0, p0, first / frames);
  XAnim_GetDeltaAtTime(set, anim, q1, p1, std::fmin((first + 1.0f) / frames, 1.0f));
  LadderRung rung{anim, frame / frames, {}, 0.0f};
  for (int32_t i = 0; i < 3; ++i) rung.trans[i] = p0[i] + (p1[i] - p0[i]) * fraction;
  const float y0 = DeltaYaw(q0);
  // Only the wrapped difference is blended, so the body turns the short way: from 170 to -170 the
  // step is 20, and halfway is 180, not 0.
  rung.yaw = y0 + G_TurretWrap180(DeltaYaw(q1) - y0) * fraction;
  return rung;
}

}  // namespace

// Stands the player's body at the gun: samples the turret animation for gun yaw and player height,
// sets the child weights, then places entity and player state from the gun tag. If the legs play
// no turret animation or a model is missing, it returns early and the player stays put.
void G_PlaceTurretUser(gentity* user, gentity* turret) {
  PlayerState* ps = StateOf(user);
  ClientAnimInfo* ci = ps ? BG_GetClientAnimInfo(G_EntityNumber(user)) : nullptr;
  const PlayerAnimation* turretAnim = ci ? ci->legs.animInfo : nullptr;
  if (!turretAnim || !(turretAnim->flags & PANIMFLAG_TURRET)) return;
  const DObjBoneMatrix* tag = G_EntityTagMatrix(turret, G_ScrConstString("tag_weapon"));
  DObj* obj = DObj_GetForEntity(user);
  if (!tag || !obj || !obj->tree || !obj->tree->anims) return;
  const XAnimSet* set = obj->tree->anims;
  // The toggle bit is not part of the animation number and would put the index out of range.
  const int32_t node = ci->legs.anim & ~ANIM_TOGGLEBIT;
  if (node <= 0 || node >= set->count) return;

  // The gun's yaw in the turret's frame picks the frame of every rung.
  float forward[3];
  DObjBoneMatrix_Axis(*tag, 0, forward);
  const float gunYaw = MATH_RAD2DEG * std::atan2(forward[1], forward[0]);
  const float scale = BG_WeaponDefValue<float>(turret->entityState.weapon, false, wd::kTurretAnimScale);
  float tagAxis[3][3], tagOrigin[3];
  G_EntityTagTransform(turret, G_ScrConstString("tag_weapon"), tagAxis, tagOrigin);

  // Walking down from the last child, the first whose feet reach the user's own height
  // relative to the gun, and the one above it, bracket the place; past either end the end
  // child stands alone.
  const int32_t count = XAnim_GetChildCount(set, node);
  if (count <= 0) Com_RaiseError(ERR_DROP, ERR_LITERAL "Player anim '%s' has no children", turretAnim->name);
  // The player's height relative to the gun, measured from the position of the last frame, since
  // this function rewrites it below.
  const float target = ps->position[2] - tagOrigin[2];
  LadderRung upper{}, lower{};
  float lowerWeight = 1.0f;
  bool bracketed = false;
  for (int32_t i = count - 1; i >= 0; --i) {
    const LadderRung rung =
        SampleRung(set, static_cast<uint16_t>(XAnim_GetChildAnimIndex(set, node, i)), gunYaw, scale, turretAnim->name);
    // The walk runs from the last child to the first. lower is the child just sampled and upper
    // the one before it, so at the break these two lie on either side of the target.
    if (i < count - 1) upper = lower;
    lower = rung;
    if (rung.trans[2] >= target) {
      if (i < count - 1) {
        // upper failed the test above, so it lies under the target and the divisor is positive.
        // With heights of -50 and -40 and a target of -45 both weights are 0.5.
        lowerWeight = (target - upper.trans[2]) / (rung.trans[2] - upper.trans[2]);
        bracketed = true;
      }
      break;
    }
  }
  const float upperWeight = bracketed ? 1.0f - lowerWeight : 0.0f;

  // The rungs hold their frames at the weights found; the others fade at once.
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t anim = static_cast<uint16_t>(XAnim_GetChildAnimIndex(set, node, i));
    // When no bracket was found, upper may hold a stale rung, so it is left out and the whole
    // weight goes to lower.
    const float weight = anim == lower.anim ? lowerWeight : bracketed && anim == upper.anim ? upperWeight : 0.0f;
    DObj_SetAnimGoalWeight(obj, anim, weight, 0.0f, 0.0f, 0, 0, false);
    // Time is set only on rungs that show, each to the frame SampleRung chose, so that the pose
    // matches the offset used for the position.
    if (weight > 0.0f) XAnimTree_SetAnimTime(obj->tree, anim, anim == lower.anim ? lower.time : upper.time);
  }

  // The blended delta, turned with the gun in the turret's frame, placed from the tag.
  float delta[3], bodyYaw = lower.yaw * lowerWeight;
  for (int32_t i = 0; i < 3; ++i) delta[i] = lower.trans[i] * lowerWeight + upper.trans[i] * upperWeight;
  if (bracketed) bodyYaw += upper.yaw * upperWeight;
  // The offset is recorded for a gun pointing straight ahead. Turning it by the gun's yaw moves
  // the body round: (-30, 0) at a yaw of 90 becomes (0, -30).
  const float c = std::cos(gunYaw * MATH_DEG2RAD), s = std::sin(gunYaw * MATH_DEG2RAD);
  const float local[3] = {delta[0] * c - delta[1] * s, delta[0] * s + delta[1] * c, delta[2]};
  Axis3 turretAxis;
  Math_AnglesToAxis(turret->world.angles, turretAxis);
  float origin[3];
  for (int32_t i = 0; i < 3; ++i)
    origin[i] = tagOrigin[i] + local[0] * turretAxis[0][i] + local[1] * turretAxis[1][i] + local[2] * turretAxis[2][i];

  // Straight down from the gun's height onto what stands below it.
  const float top = tagOrigin[2] + (Com_GetGameMode() == GAME_MODE_ALIENS ? 18.0f : -11.0f);
  const float start[3] = {origin[0], origin[1], top};
  const float end[3] = {origin[0], origin[1], tagOrigin[2] - static_cast<float>(BG_GetStandingViewHeight())};
  TraceResult tr;
  // Sweeps the player's own box down and ignores the player. If nothing is met the fraction is 1
  // and the feet end one standing view height below the gun tag.
  G_TraceWorld(&tr, start, end, &user->world.box, G_EntityNumber(user), kUserSettleMask);
  origin[2] = start[2] + (end[2] - start[2]) * tr.fraction;

  // Player state and entity must get the same origin, as the next frame reads its height from the
  // state while the world uses the entity.
  Math_Vec3Copy(origin, ps->position);
  Math_Vec3Copy(origin, user->world.origin);
  user->world.angles[0] = 0.0f;
  // Turret heading, gun yaw and the animation's own turn add up to the body's yaw; pitch and roll
  // stay 0 to keep it upright.
  user->world.angles[1] = G_TurretWrap180(turret->world.angles[1] + gunYaw + bodyYaw);
  user->world.angles[2] = 0.0f;
  // Copied and linked last, once position and angles are final, so that the entity state and the
  // world's links match them.
  BG_PlayerStateToEntityState(ps, &user->entityState, true);
  SV_LinkWorldEntity(&user->world);
}
