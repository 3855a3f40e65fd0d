// Grenades thrown, lobbed or dropped: the missile entity, its path, its fuse and the notifies.
#include "game/world/missiles/g_missile_spawn.h"

#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_damage_services.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_marker_spawns.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_weapon_names.h"
#include "game/world/missiles/g_missile.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// Creates grenades and rockets as missile entities and tells scripts and bots about them.
// G_SpawnGrenade sets the weapon on a fresh entity, then has G_InitGrenadeEntity,
// G_InitGrenadeTrajectory and G_SetGrenadeFuse fill in the rest in that order, while
// G_LaunchRocket does the same work in one body. Both take over the platform the thrower rides,
// delay the launch time by speed and keep flight state in the MissileEntity. Notifies go out only
// when there is a thrower, after the path, fuse and model are set.
constexpr int32_t kOffhandSmoke = 2;
constexpr int32_t kExplosionSmoke = 5;
// A thrower with this status flag does not hand its platform on to the missile.
constexpr uint32_t kPushedRider = 0x1000000;
constexpr uint8_t kServerFlagsMissile = 4;
constexpr int32_t kItemClientWord = 42;
constexpr int32_t kPickupContents = 0x200000;
// Half the side of the 9 unit cube used when the weapon has an offhand class or no projectile
// model.
constexpr float kDefaultHalf = 4.5f;

ScrStringId Constant(const char* text, int32_t* cache) { return G_MissileConstant(text, cache); }

// A weapon without a definition counts as class 0.
int32_t OffhandClass(uint32_t weapon, bool alt) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, alt);
  return def ? BG_RecordValue<int32_t>(def, wd::kOffhandClass) : 0;
}

PlayerState* StateOf(gentity* ent) { return ent ? G_EntityClientOrAgent(ent) : nullptr; }

}  // namespace

// The alternate mode counts whether it comes as the flag or is packed into the weapon number.
bool G_MissileAlwaysSticks(uint32_t weapon, bool alt) {
  return G_IsStickinessAlwaysStick(BG_GetWeaponDef(weapon, alt || BG_PackedAltMode(weapon) != 0));
}

// Finds a script constant by its text and remembers its index, so the string search runs once per
// cache variable. The cache must start negative and belong to one text only. A text that is not
// found returns 0 and leaves the cache negative, so the next call searches again.
ScrStringId G_MissileConstant(const char* text, int32_t* cache) {
  if (*cache < 0)
    for (int32_t i = 0; i < SCR_CONST_COUNT; ++i)
      if (const char* t = G_ScriptConstantText(i); t && std::strcmp(t, text) == 0) {
        *cache = i;
        break;
      }
  return *cache >= 0 ? g_scriptConstants[*cache] : 0;
}

// Faster missiles get a shorter delay, in milliseconds, held between 20 and 50: speed 600 gives
// 50, 900 gives 32 (32.5 cut down), and 1200 gives 15, raised to 20.
int32_t G_MissileLaunchDelay(float speed) {
  int32_t d = static_cast<int32_t>(speed * -35.0f / 600.0f + 85.0f);
  if (d < 20) d = 20;
  if (d > 50) d = 50;
  return d;
}

bool G_IsGrenadeClassWeapon(const gentity* ent) {
  return BG_GetWeaponClass(ent->entityState.weapon, ent->entityState.weaponAlternate != 0) == WEAPCLASS_GRENADE;
}

// Both trajectories must be of type 0 or 1, so an entity that only turns is not idle either.
bool G_EntityTrajectoriesIdle(const gentity* ent) {
  const int32_t p = ent->entityState.positionTrajectory.type, a = ent->entityState.angleTrajectory.type;
  return (p == 0 || p == 1) && (a == 0 || a == 1);
}

bool G_IsMovingPlatformType(const gentity* ent) {
  return ent->entityState.kind == ET_SCRIPTMOVER || ent->entityState.kind == ET_VEHICLE;
}

// Makes the missile follow what its thrower stands on. It does nothing for a thrower without
// player state or with no general entity under it. The missile's weapon must be set first, since
// the trail check reads it.
void G_MissileTakeOwnerPlatform(gentity* missile, gentity* thrower) {
  const PlayerState* ps = StateOf(thrower);
  if (!ps) return;
  const int32_t mover = ps->moverEnt;
  // The bounds also guard the index into g_entities on the next line.
  if (mover < ENTITY_FIRST_GENERAL || mover > 2045 || (ps->statusFlags & kPushedRider)) return;
  gentity* platform = &g_entities[mover];
  // The platform itself is followed when it does not move; otherwise the thrower's ride is.
  gentity* follow = thrower->agentRec || G_EntityTrajectoriesIdle(platform) ? platform : thrower;
  EntHandle_Set(&missile->carrierEntity, follow);
  // A rolling weapon's trail would smear across a moving platform.
  const uint32_t weapon = missile->entityState.weapon;
  if (BG_WeaponRolls(weapon, missile->entityState.weaponAlternate != 0) && G_IsMovingPlatformType(platform))
    G_AddEntityEvent(missile, EV_TRAIL_DESTROY, 0);
}

// Reads the weapon and alternate flag from the grenade, so the caller must set them first. A null
// thrower is allowed and gives no time offset and a thrower word of 0.
void G_InitGrenadeEntity(gentity* thrower, gentity* grenade) {
  const uint32_t weapon = grenade->entityState.weapon;
  const bool alt = grenade->entityState.weaponAlternate != 0;
  grenade->entityState.kind = ET_MISSILE;
  grenade->world.type = ET_MISSILE;
  grenade->entityState.stateFlags = 0;
  grenade->gameFlags |= GFL_MISSILE_GRENADE;
  grenade->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] = level.time;
  // A new missile rests on nothing (a smoke grenade waits for this to change).
  grenade->entityState.typeWords[MISSILE_WORD_GROUND] = NoEntityNumber;
  grenade->world.contents = MISSILE_CONTENTS;
  const int32_t offhand = OffhandClass(weapon, alt);
  Bounds box{{0.0f, 0.0f, 0.0f}, {kDefaultHalf, kDefaultHalf, kDefaultHalf}};
  const XModel* model = BG_GetWeaponProjectileModel(weapon, alt);
  // Only class 0 weapons take their box from the model.
  if (offhand == 0 && model) {
    XModel_GetBounds(model, &box);
    if (box.midPoint[2] < box.halfSize[2]) {
      // Keep the top, raise the bottom to the origin.
      const float half = (box.midPoint[2] + box.halfSize[2]) * 0.5f;
      // For a middle of 1 and a half height of 3 the box spans -2 to 4; both become 2, so it spans
      // 0 to 4.
      box.midPoint[2] = box.halfSize[2] = half;
    }
    // The box is never wider than it is tall: half sizes (6, 1, 2) become (2, 1, 2).
    for (int32_t i = 0; i < 2; ++i)
      if (box.halfSize[i] > box.halfSize[2]) box.halfSize[i] = box.halfSize[2];
  }
  grenade->world.box = box;
  MissileEntity* m = G_Missile(grenade);
  PlayerState* ps = StateOf(thrower);
  // How far the thrower's last command lies from server time, so a command at 980 handled at 1000
  // gives -20.
  m->timeOffset = ps ? ps->lastCommandTime - level.time : 0;
  // A negative fuse marks the grenade that went off in the hand. The owner number is checked
  // against both ends of the entity array before it is used as an index.
  if (ps && ps->fuseTimeLeft < 0 && ps->returnGrenadeOwner != NoEntityNumber && ps->returnGrenadeOwner >= 0 &&
      ps->returnGrenadeOwner < ENTITY_COUNT) {
    // A thrown-back grenade that went off in the hand counts for its first thrower.
    gentity* first = &g_entities[ps->returnGrenadeOwner];
    EntHandle_Set(&grenade->ownerHandle, first);
    EntHandle_Set(&grenade->sourceEntity, EntHandle_Get(&grenade->ownerHandle));
    // Copied from the handle, so it has to follow the EntHandle_Set calls above.
    grenade->world.owner = grenade->ownerHandle.number;
  } else {
    EntHandle_Set(&grenade->ownerHandle, thrower);
    EntHandle_Set(&grenade->sourceEntity, thrower);
    // The traces of the flight pass the thrower and what it owns.
    grenade->world.owner = grenade->ownerHandle.number;
    // Only a thrower with a client is named here; an agent or a missing thrower leaves no entity
    // number.
    grenade->entityState.typeWords[MISSILE_WORD_OWNER] =
        thrower && thrower->gameClient ? G_EntityNumber(thrower) : NoEntityNumber;
  }
  G_MissileTakeOwnerPlatform(grenade, thrower);
  // The landing prediction takes bits out of this mask for a moment and then restores it.
  grenade->moveClipMask = MISSILE_CLIP_MASK;
  // G_BroadcastMissileDanger looks up the means of death through this row to tell grenades from
  // other missiles.
  grenade->handlerRow = ENT_HANDLER_GRENADE;
  EntHandle_Set(&grenade->kindData.target, nullptr);
  grenade->world.serverFlags = kServerFlagsMissile;
  if (offhand == 1 || offhand == 4) {
    // Replaces the box chosen above with a 2 unit cube, so this has to come after the general
    // sizing.
    grenade->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    grenade->world.contents |= kPickupContents;
    grenade->entityState.typeWords[MISSILE_WORD_CLIENT] = kItemClientWord;
  }
  m->throwerWord = thrower ? G_GetEntityTeam(thrower) : 0;
}

// Puts the grenade at start and gives it its velocity and, if asked, a tumble. The entity's
// alternate flag must already be set, because the throwing knife check uses it.
void G_InitGrenadeTrajectory(gentity* grenade, const float* start, const float* velocity, uint32_t weapon,
                             bool spin) {
  Trajectory& pos = grenade->entityState.positionTrajectory;
  pos.type = 5;
  pos.startTime = level.time;
  Math_Vec3Copy(start, pos.base);
  Math_Vec3Copy(start, grenade->world.origin);
  G_Missile(grenade)->distanceTravelled = 0.0f;
  // Speeds are cut to whole units towards zero, 612.7 to 612 and -3.9 to -3. The angles below
  // still come from the full velocity.
  for (int32_t i = 0; i < 3; ++i) pos.delta[i] = std::trunc(velocity[i]);
  float angles[3];
  Math_VecToAngles(velocity, angles);
  // Without spin the grenade keeps facing along its throw.
  if (!spin) {
    G_SetEntityAngles(grenade, angles);
    return;
  }
  Trajectory& ang = grenade->entityState.angleTrajectory;
  ang.type = 2;
  ang.startTime = level.time;
  ang.duration = 0;
  Math_Vec3Copy(angles, ang.base);
  // The tumble starts 120 degrees back in pitch and is wrapped: a pitch of 30 becomes -90, then
  // 270.
  ang.base[0] = Math_AngleWrap360(angles[0] - 120.0f);
  const bool alt = grenade->entityState.weaponAlternate != 0;
  if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_THROWINGKNIFE) {
    // Knives always turn at the same rate and about one axis, with nothing random in it.
    Math_Vec3Set(ang.delta, 2000.0f, 0.0f, 0.0f);
  } else {
    // Maps a draw of 0 or 1 to a sign of -1 or +1. Drawing the sign apart from the size keeps the
    // spin from ever being close to zero.
    const int32_t s1 = 2 * G_RandomIntRange(0, 2) - 1;
    const float pitch = std::trunc(static_cast<float>(s1) * G_RandomFloatRange(320.0f, 800.0f));
    const int32_t s2 = 2 * G_RandomIntRange(0, 2) - 1;
    const float roll = std::trunc(G_RandomFloatRange(180.0f, 540.0f) * static_cast<float>(s2));
    Math_Vec3Set(ang.delta, pitch, 0.0f, roll);
  }
  Math_Vec3Copy(ang.base, grenade->world.angles);
}

// Chooses when the grenade next thinks. The fuse left in the thrower's hand goes first, then the
// fuse argument, then the weapon's lifetime, then the default, and the cap applies to all of them.
void G_SetGrenadeFuse(gentity* thrower, gentity* grenade, uint32_t weapon, bool alternate, int32_t fuse) {
  // A weapon with an arming distance and no fuse given skips this block, so the thrower's
  // remaining fuse stays untouched.
  if (BG_GetWeaponArmingDistance(weapon, alternate) == 0 || fuse > 0) {
    const bool timed = BG_WeaponTimedDetonation(weapon, alternate);
    PlayerState* client = thrower && thrower->gameClient ? &thrower->gameClient->playerState : nullptr;
    PlayerState* agent = thrower && thrower->agentRec ? &thrower->agentRec->ps : nullptr;
    // For a weapon without timed detonation the player's leftover fuse is only cleared. The fuse
    // argument is not used in that case, and the lifetime below decides.
    if (client && !timed) {
      client->fuseTimeLeft = 0;
    } else if (agent && !timed) {
      agent->fuseTimeLeft = 0;
    } else if (client && client->fuseTimeLeft != 0) {
      grenade->nextThinkTime = level.time + BG_GetThrownGrenadeFuse(client);
      // The remaining fuse is used up by this throw; left in place, it would carry over to the
      // next grenade.
      client->fuseTimeLeft = 0;
    } else if (agent && agent->fuseTimeLeft != 0) {
      grenade->nextThinkTime = level.time + agent->fuseTimeLeft;
      agent->fuseTimeLeft = 0;
    } else if (fuse > 0) {
      // A fuse of 0 means "none given": the weapon's lifetime below applies, not an
      // explosion on the spot.
      grenade->nextThinkTime = level.time + fuse;
    }
  }
  G_Missile(grenade)->spawnTime = level.time;
  // Zero means that no fuse was set above, which relies on the entity arriving here with no think
  // time.
  if (grenade->nextThinkTime == 0) {
    // The lifetime is in seconds: 2.5 becomes 2500 ms. Anything under a millisecond is cut to 0
    // and takes the default fuse.
    const int32_t life = static_cast<int32_t>(BG_GetWeaponProjectileLifetime(weapon, alternate) * 1000.0f);
    grenade->nextThinkTime = level.time + (life != 0 ? life : MISSILE_DEFAULT_FUSE_MS);
  }
  if (grenade->nextThinkTime > level.time + MISSILE_FUSE_CAP_MS) grenade->nextThinkTime = level.time + MISSILE_FUSE_CAP_MS;
}

// Fuse is in milliseconds, with 0 for none. A null thrower is allowed: the grenade is returned
// complete but without notifies.
gentity* G_SpawnGrenade(gentity* thrower, const float* start, const float* velocity, uint32_t weapon, bool spin,
                        int32_t fuse) {
  const bool alt = BG_WeaponHasAltToggle(weapon);
  gentity* grenade = G_Spawn();
  static int32_t grenadeAt = -1;
  const ScrStringId className = Constant("grenade", &grenadeAt);
  // One reference for each of the two class name fields that share the string.
  ScrStr_AddRef(className);
  ScrStr_AddRef(className);
  grenade->code_classname = grenade->classname = className;
  // The entity may carry another weapon, named by the thrown one. Its box and setup follow that
  // weapon, while path, fuse and notifies below use the thrown one.
  uint32_t own = weapon;
  const char* projectile = BG_GetWeaponProjectileWeaponName(weapon, alt);
  if (projectile && projectile[0]) own = G_WeaponIndexFromName(projectile);
  grenade->entityState.weapon = own;
  grenade->entityState.weaponAlternate = alt ? 1 : 0;
  G_InitGrenadeEntity(thrower, grenade);
  G_InitGrenadeTrajectory(grenade, start, velocity, weapon, spin && BG_WeaponSpinsWhenThrown(weapon, alt));
  // Must come after G_InitGrenadeEntity, which sets the launch time to the current time and would
  // wipe out the delay.
  if (thrower && G_EntityHasClientOrAgent(thrower))
    grenade->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] += G_MissileLaunchDelay(Math_Vec3Length(velocity));
  G_SetGrenadeFuse(thrower, grenade, weapon, alt, fuse);
  G_InitEntityModel(grenade, true);
  if (!thrower) return grenade;
  char name[1024];
  // The weapon name is pushed before the grenade, and the count of 2 in the notify has to match
  // these two pushes.
  Scr_ReturnText(BG_GetWeaponFullName(weapon, alt, name, sizeof(name)));
  G_ScriptPushEntityOrUndefined(grenade);
  static int32_t missileFireAt = -1, grenadeFireAt = -1, smokeAt = -1;
  // Weapons with an arming distance report as missiles even though they are thrown through here.
  const ScrStringId notify = BG_GetWeaponArmingDistance(weapon, alt) != 0 ? Constant("missile_fire", &missileFireAt)
                                                                          : Constant("grenade_fire", &grenadeFireAt);
  Scr_NotifyEntity(G_EntityNumber(thrower), 0, notify, 2);
  // Both conditions must hold: the smoke offhand class alone does not raise the level notify.
  if (OffhandClass(weapon, alt) == kOffhandSmoke && BG_GetWeaponExplosionKind(weapon, alt) == kExplosionSmoke) {
    Scr_ReturnText(BG_GetWeaponName(weapon, name, sizeof(name)));
    G_ScriptPushEntityOrUndefined(grenade);
    Scr_NotifyLevel(Constant("smoke", &smokeAt), 2);
  }
  // A bot's brain watches its own throw (its cover from the blast, its look at the grenade).
  if (Bot_IsBotEntity(thrower)) Bot_OnMissileFired(thrower, grenade);
  return grenade;
}

// Launcher, launcherVelocity and params may each be null, and dirIn need not be of unit length.
// The weapon is always read in its normal mode.
gentity* G_LaunchRocket(gentity* launcher, uint32_t weapon, const float* start, const float* dirIn,
                        const float* launcherVelocity, const RocketLaunchParams* params, bool suppressDelay) {
  int32_t speed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(weapon, false, &speed, &upSpeed);
  float dir[3];
  Math_Vec3NormalizeTo(dirIn, dir);
  gentity* rocket = G_Spawn();
  static int32_t rocketAt = -1;
  const ScrStringId className = Constant("rocket", &rocketAt);
  ScrStr_AddRef(className);
  ScrStr_AddRef(className);
  rocket->code_classname = rocket->classname = className;
  rocket->entityState.kind = ET_MISSILE;
  rocket->world.type = ET_MISSILE;
  rocket->entityState.weapon = weapon;
  rocket->entityState.weaponAlternate = 0;
  rocket->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] = level.time;
  rocket->entityState.typeWords[MISSILE_WORD_GROUND] = NoEntityNumber;
  // Only launchers with a client get the delay, whereas grenades also give it to agents.
  if (launcher && launcher->gameClient && !suppressDelay)
    rocket->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME] += G_MissileLaunchDelay(static_cast<float>(speed));
  MissileEntity* m = G_Missile(rocket);
  EntHandle_Set(&rocket->ownerHandle, launcher);
  EntHandle_Set(&rocket->sourceEntity, launcher);
  rocket->world.owner = rocket->ownerHandle.number;
  rocket->moveClipMask = MISSILE_CLIP_MASK;
  rocket->handlerRow = ENT_HANDLER_ROCKET;
  // This fuse is in seconds, unlike the milliseconds of G_SpawnGrenade, and a value of 0 or less
  // falls back to the weapon's lifetime.
  const float fuse = params && params->fuse > 0.0f ? params->fuse : BG_GetWeaponProjectileLifetime(weapon, false);
  rocket->nextThinkTime = level.time + static_cast<int32_t>(fuse * 1000.0f);
  if (rocket->nextThinkTime > level.time + MISSILE_FUSE_CAP_MS) rocket->nextThinkTime = level.time + MISSILE_FUSE_CAP_MS;
  m->flags |= MISSILE_LAUNCHED;
  m->distanceTravelled = 0.0f;
  G_MissileTakeOwnerPlatform(rocket, launcher);
  const int32_t guidance = BG_GetWeaponGuidanceType(weapon, false);
  // A guided launch chooses the target from params whatever the weapon's own guidance type; that
  // type still shapes the path further down.
  if (params && params->guided) {
    m->flags |= MISSILE_HAS_TARGET;
    if (params->targetEntity) {
      m->flags |= MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY;
      EntHandle_Set(&rocket->kindData.target, params->targetEntity);
      Math_Vec3Copy(params->targetOffset, m->targetOffset);
      Math_Vec3Copy(params->targetEntity->world.origin, m->targetPosition);
    } else {
      m->flags = (m->flags & ~(MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY)) | MISSILE_HAS_TARGET;
      EntHandle_Set(&rocket->kindData.target, nullptr);
      Math_Vec3Set(m->targetOffset, 0.0f, 0.0f, 0.0f);
      // Without an entity, targetOffset holds the target's world position itself, not an offset.
      Math_Vec3Copy(params->targetOffset, m->targetPosition);
    }
  } else if (guidance == 3) {
    m->flags = (m->flags & ~MISSILE_TARGET_ENTITY) | MISSILE_HAS_TARGET | MISSILE_TARGET_AHEAD;
    EntHandle_Set(&rocket->kindData.target, nullptr);
    // The point lies 10000 units along the aim and must be set before the direction is tilted
    // below, or it would lie above the aim.
    Math_Vec3MA(start, 10000.0f, dir, m->targetPosition);
  } else {
    m->flags &= ~(MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY);
    EntHandle_Set(&rocket->kindData.target, nullptr);
  }
  float from[3];
  Math_Vec3Copy(start, from);
  if (guidance == 3) {
    // Tilts the launch upwards: a level (1, 0, 0) becomes about (0.96, 0, 0.29), some 17 degrees
    // up.
    dir[2] += 0.3f;
    Math_Vec3Normalize(dir);
    if (launcher) {
      float right[3];
      Math_AnglesToVectors(launcher->entityState.angleTrajectory.base, nullptr, right, nullptr);
      Math_Vec3MA(from, 2.5f, right, from);
    }
  }
  // The team is recorded only for a launcher with a client; others leave 0.
  m->throwerWord = launcher && launcher->gameClient ? G_GetEntityTeam(launcher) : 0;
  Trajectory& pos = rocket->entityState.positionTrajectory;
  const float accel = BG_GetWeaponAccelerationTime(weapon, false);
  // A weapon with an acceleration time starts with no speed of its own; otherwise the rocket has
  // full speed from the first moment.
  if (accel > 0.0f) {
    pos.type = 1;
    Math_Vec3Set(pos.delta, 0.0f, 0.0f, 0.0f);
  } else {
    pos.type = 2;
    Math_Vec3Scale(dir, static_cast<float>(speed), pos.delta);
  }
  pos.startTime = level.time;
  Math_Vec3Copy(from, pos.base);
  // The launcher's velocity is added before the cut to whole units, so even an accelerating rocket
  // starts with it.
  for (int32_t i = 0; i < 3; ++i) pos.delta[i] = std::trunc(pos.delta[i] + (launcherVelocity ? launcherVelocity[i] : 0.0f));
  Math_Vec3Copy(from, rocket->world.origin);
  float angles[3];
  Math_VecToAngles(dir, angles);
  G_SetEntityAngles(rocket, angles);
  const float drift = BG_GetWeaponDriftAcceleration(weapon, false);
  if (drift > 0.0f) {
    pos.type = 1;
    const float a = G_RandomFloat() * 360.0f * MATH_DEG2RAD;
    const float mag = G_RandomFloat() * drift;
    float right[3], up[3];
    Math_AnglesToVectors(angles, nullptr, right, up);
    // The drift lies in the plane across the flight: an angle of 90 degrees and a size of 10 give
    // 10 units along up and none along right.
    for (int32_t i = 0; i < 3; ++i) m->driftVelocity[i] = right[i] * std::cos(a) * mag + up[i] * std::sin(a) * mag;
  }
  if (guidance != 0) {
    // Replaces the type chosen by acceleration above; guidance 3 then replaces it once more.
    pos.type = 1;
    rocket->entityState.angleTrajectory.type = 1;
    pos.duration = 0;
    if (guidance == 3) {
      pos.type = 5;
      pos.startTime = level.time;
      m->topAttackPhase = 0;
      // Without params the flight mode is 1; only topAttackDirect makes it 0.
      rocket->entityState.typeWords[MISSILE_WORD_FLIGHT_MODE] = params && params->topAttackDirect ? 0 : 1;
    }
  }
  // A weapon of speed 0 starts its drift at once.
  m->driftDelay = speed != 0 ? static_cast<float>(BG_GetWeaponWanderStartDistance(weapon, false)) /
                                   static_cast<float>(speed) * 1000.0f
                             : 0.0f;
  constexpr uint32_t kNoDrift = 0x100;
  // A weapon with no wander interval always gets the flag; any other takes it over from the
  // launcher if it has it.
  if (BG_GetWeaponWanderInterval(weapon, false) == 0.0f) rocket->gameFlags |= kNoDrift;
  else if (launcher) rocket->gameFlags |= launcher->gameFlags & kNoDrift;
  G_InitEntityModel(rocket, true);
  if (launcher) {
    char name[1024];
    Scr_ReturnText(BG_GetWeaponName(weapon, name, sizeof(name)));
    G_ScriptPushEntityOrUndefined(rocket);
    static int32_t missileFireAt = -1;
    Scr_NotifyEntity(G_EntityNumber(launcher), 0, Constant("missile_fire", &missileFireAt), 2);
    if (Bot_IsBotEntity(launcher)) Bot_OnMissileFired(launcher, rocket);
  }
  // The origin was set from the shifted start, so for guidance 3 this includes the 2.5 units to
  // the launcher's right.
  Math_Vec3Copy(rocket->world.origin, m->launchPosition);
  return rocket;
}
