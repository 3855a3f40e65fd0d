// Shots of players on the server: fire events become bullets, launches, thrown grenades and
// melee swings from the shot's start along its direction, and the shot's event reaches the
// clients; also the riot-shield blast protection and the weapon commands to a client.
#include "ai/bots/agent.h"
#include "game/world/g_bullet.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_weapon_fire.h"

#include "game/world/g_tag_link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_melee.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_spread.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_antilag.h"
#include "game/world/g_client_bookkeeping.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_glass.h"
#include "game/world/g_main.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_trace.h"
#include "game/world/g_triggers.h"
#include "vehicles/veh_instance.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Turns a shooter's state into a WeaponFireParams (weapon records, muzzle and axes) and passes it
// to the bullet, grenade, rocket or melee path. For a gun the order is fill, shot start, spread,
// dispatch by weapon type and then the event, because the event depends on the bullet's hit count.
// A melee swing traces inside an antilag rewind and writes its outcome to the player state
// afterwards. Players and agents share these paths, with per-shooter values read from whichever
// record the entity has. The later functions answer riot-shield questions, keep the offhand choice
// in step with the client and name the weapon of a used entity.
constexpr uint32_t kTurretFlags = 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kVehicleViewFlag = 0x200000;
constexpr int32_t kMeleeMask = 0x280E091;
// A blow lands on a side when its cosine to the victim's forward is within that of 60 degrees.
const float s_sideCosine = std::cos(60.0f * static_cast<float>(M_PI) / 180.0f);

PlayerState* StateOf(gentity* ent) { return G_EntityClientOrAgent(ent); }

// The shooter's own aim angles (pitch, yaw): the agent record's, else the client record's.
const float* AimAnglesOf(const gentity* ent) {
  if (ent->agentRec) return ent->agentRec->aimAngles;
  return ent->gameClient ? ent->gameClient->frame.aimAngles : nullptr;
}

// The aim spread scale as the end of frame left it in the agent or client record (0..1).
float AimSpreadScaleOf(const gentity* ent) {
  if (ent->agentRec) return ent->agentRec->aimSpreadScale;
  return ent->gameClient ? ent->gameClient->frame.aimSpreadScale : 0.0f;
}

// The riot-shield tag kept in the agent or client record (0 without one).
ScrStringId RiotShieldTagOf(const gentity* ent) {
  if (!ent) return 0;
  if (ent->agentRec) return ent->agentRec->riotShieldTag;
  return ent->gameClient ? ent->gameClient->frame.riotShieldTag : 0;
}

// True while a shooter on a turret or in a vehicle view has its use state set; the gun and melee
// entry points then return before they notify or trace.
bool Guarded(gentity* ent, const PlayerState* ps) {
  return (ps->entityFlags & (kTurretFlags | kVehicleViewFlag)) && ent->useState;
}

// The argument is pushed before the notify, whose count of 1 refers to it. Weapon 0 pushes
// undefined so that the count still matches.
void NotifyWeapon(gentity* ent, const char* name, uint32_t weapon) {
  if (!Scr_IsRunning()) return;
  if (weapon) {
    char text[256];
    BG_GetWeaponName(weapon, text, sizeof(text));
    Scr_ReturnText(text);
  } else {
    Scr_ReturnUndefined();
  }
  G_NotifyByName(ent, name, 1);
}

// Gets the raw event, before G_AddFireWeaponEvent resolves it. Event 45 becomes 41 or 36 and 46
// becomes 42 or 37, all of them in this list, so the hand is the same before and after.
bool IsLeftHandFireEvent(int32_t event) {
  return event == 36 || event == 37 || event == 38 || event == 41 || event == 42 || event == 45 || event == 46;
}

// Clears the whole struct first, so muzzle and axes are zero until the caller sets them. The
// weapon field keeps the base weapon even when the two records come from its alternate.
void FillFire(WeaponFireParams* fire, uint32_t weapon, bool alt) {
  *fire = WeaponFireParams{};
  fire->weapon = weapon;
  fire->alternate = alt ? 1 : 0;
  uint32_t inUse = weapon;
  // An alternate whose low byte is zero counts as none, and the base weapon's records are used.
  if (alt && (BG_GetWeaponAltWeapon(weapon) & 0xFF)) inUse = BG_GetWeaponAltWeapon(weapon);
  fire->def = BG_GetWeaponDef(inUse, false);
  fire->completeDef = BG_GetWeaponCompleteDef(inUse, false);
}

// Adds only the part of the shooter's motion that lies along the launch. For a launch along +x, a
// shooter moving at (100, 50, 0) adds (100, 0, 0), and one backing away at -100 slows the missile
// by 100.
void AddShooterVelocity(gentity* shooter, gentity* missile, const float* velocity) {
  const PlayerState* ps = StateOf(shooter);
  if (!ps || !missile) return;
  float dir[3] = {velocity[0], velocity[1], velocity[2]};
  // A launch without speed has no direction to project on.
  if (Math_Vec3Normalize(dir) <= 0.0f) return;
  float along = Math_Vec3Dot(dir, ps->velocity);
  for (int32_t i = 0; i < 3; ++i) missile->entityState.positionTrajectory.delta[i] += dir[i] * along;
}

// One melee ray set: whether anything was hit, with the best trace.
bool MeleeTraceSamples(gentity* attacker, const WeaponFireParams* fire, float range, float width, float height,
                       int32_t damage, TraceResult* best, float* hitPoint) {
  // Offsets along right and up: ray 0 is the centre, rays 1 to 4 lie halfway out, rays 5 to 8 are
  // the corners. The order matters, because the first ray to meet a player or agent ends the
  // search.
  static const float kOffsets[9][2] = {{0, 0},     {0.5f, 0}, {-0.5f, 0}, {0, 0.5f}, {0, -0.5f},
                                       {1, 1},     {-1, 1},   {1, -1},    {-1, -1}};
  int32_t rays = (width > 0.0f || height > 0.0f) ? 9 : 1;
  float start[3];
  Math_Vec3Copy(fire->muzzle, start);
  // The start moves 10 units back while the length stays, so a range of 64 reaches 54 units past
  // the muzzle along the centre ray.
  if (StateOf(attacker))
    for (int32_t i = 0; i < 3; ++i) start[i] -= fire->forward[i] * 10.0f;
  *best = TraceResult{};
  // The cleared trace has fraction 0, which would read as a hit at the start; 1 means nothing
  // found yet.
  best->fraction = 1.0f;
  for (int32_t r = 0; r < rays; ++r) {
    float end[3];
    for (int32_t i = 0; i < 3; ++i)
      end[i] = start[i] + fire->forward[i] * range + fire->right[i] * (width * kOffsets[r][0]) +
               fire->up[i] * (height * kOffsets[r][1]);
    TraceResult tr{};
    G_TraceWorldPoint(&tr, start, end, G_EntityNumber(attacker), kMeleeMask, nullptr);
    // Triggers and glass are handled on the centre ray only, so a fan of nine rays damages them
    // once per call and not nine times.
    if (r == 0) {
      G_CheckHitTriggerDamage(attacker, start, start, end, damage, MOD_MELEE);
      const uint16_t glass = CM_TraceHitGlassId(&tr);
      if (glass && tr.fraction < 1.0f && glass_meleeDamage) {
        float at[3];
        for (int32_t i = 0; i < 3; ++i) at[i] = start[i] + (end[i] - start[i]) * tr.fraction;
        // Glass ids in a trace count from 1, with 0 for no glass, hence the minus one. The clamp
        // keeps a negative setting from wrapping to a huge unsigned damage.
        G_GlassDamagePiece(glass - 1u, static_cast<uint32_t>(std::max(glass_meleeDamage->current.integer, 0)), at,
                           fire->forward);
      }
    }
    if (tr.fraction >= 1.0f || (tr.surfaceFlags & 0x10)) continue;
    // Where along this ray the swing landed: the ray starts behind the muzzle and fans out.
    float at[3];
    for (int32_t i = 0; i < 3; ++i) at[i] = start[i] + (end[i] - start[i]) * tr.fraction;
    uint16_t hit = CM_TraceHitEntityNum(&tr);
    // A player or agent wins over anything an earlier ray found, even a nearer wall.
    if (hit < ENTITY_COUNT && G_EntityHasClientOrAgent(&g_entities[hit])) {
      // The corner rays pass a raised shield by.
      const PlayerState* vps = G_EntityClientOrAgent(&g_entities[hit]);
      if (r >= 5 && vps && (PS_Word(vps, PS_SECOND_FLAGS_OFFSET) & 0x100)) continue;
      *best = tr;
      Math_Vec3Copy(at, hitPoint);
      return true;
    }
    // Other hits compete by distance along their rays, and on a tie the later ray replaces the
    // earlier one.
    if (tr.fraction <= best->fraction) {
      *best = tr;
      Math_Vec3Copy(at, hitPoint);
    }
  }
  return best->fraction < 1.0f;
}

// The lock-on guidance of a launch, from the lock the player state holds; false when the rocket
// flies unguided. A rocket locked on an entity that is gone flies unguided too.
constexpr uint32_t kLockedOn = 0x2, kLockTopAttack = 0x4, kLockOnPoint = 0x40;
// Word 0 of the lock holds the flags, word 1 the entity number, and the words from 2 on the locked
// point. When the target is gone, out is already partly filled with guided set, so the return
// value decides whether it may be used.
bool LockOnGuidance(gentity* ent, const PlayerState* ps, RocketLaunchParams* out) {
  const uint32_t lock = static_cast<uint32_t>(ps->lockOn[0]);
  if (!(lock & kLockedOn)) return false;
  *out = RocketLaunchParams{};
  out->guided = 1;
  out->topAttackDirect = (lock & kLockTopAttack) ? 1 : 0;
  if (lock & kLockOnPoint) {
    // The bytes are copied as they are, without a numeric conversion of the lock words.
    std::memcpy(out->targetOffset, &ps->lockOn[2], sizeof(out->targetOffset));
    return true;
  }
  const int32_t target = ps->lockOn[1];
  if (target < 0 || target >= ENTITY_COUNT || !g_entities[target].isLive) return false;
  out->targetEntity = &g_entities[target];
  const float* point = ent->gameClient ? ent->gameClient->frame.lockOnPoint
                                       : ent->agentRec ? ent->agentRec->aimTargetOffset : nullptr;
  // With neither record the offset stays at the zero set by the reset above.
  if (point) std::memcpy(out->targetOffset, point, sizeof(out->targetOffset));
  return true;
}

// Corpses and hidden agent bodies are other kinds and do not pass.
bool IsPlayerOrAgentKind(const gentity* ent) {
  const int32_t kind = ent->entityState.kind;
  return kind == ET_PLAYER || kind == ET_AGENT;
}

}  // namespace

// Sets the muzzle and the three axes together. Without a player state the fire is left as it was.
void G_ComputeShotStart(gentity* ent, WeaponFireParams* fire, int32_t time) {
  PlayerState* ps = StateOf(ent);
  if (!ps) return;
  float angles[3] = {ps->viewAngles[0], ps->viewAngles[1], ps->viewAngles[2]};
  const float* aim = AimAnglesOf(ent);
  // The record's aim replaces pitch and yaw but keeps the view's roll; in a vehicle view the plain
  // view angles are used.
  if (aim && !(ps->entityFlags & kVehicleViewFlag)) {
    angles[0] = aim[0];
    angles[1] = aim[1];
  }
  // A bullet fired at an earlier time leaves from where the movers had carried the shooter then.
  float carried[3] = {}, carriedYaw = 0.0f;
  if (BG_GetWeaponType(ent->entityState.weapon, ent->entityState.weaponAlternate != 0) == WEAPTYPE_BULLET)
    G_GetPositionHistoryOffset(ent, time, carried, &carriedYaw);
  // The yaw has to go in before the axes are built, while the carried offset is added to the
  // muzzle once that is known. For other weapon types both stay zero.
  angles[1] += carriedYaw;
  Math_AnglesToVectors(angles, fire->forward, fire->right, fire->up);
  // A player seeing through a linked view shoots from where that view puts it.
  if ((ps->controlFlags & PLAYER_LINK_OWN_POSITION) && ent->tagLink && ent->tagLink->parent)
    G_EntityTagOriginOrError(ent->tagLink->parent, G_ScrConstString("tag_player"), fire->muzzle);
  else
    G_GetPlayerViewOrigin(ps, fire->muzzle);
  for (int32_t i = 0; i < 3; ++i) fire->muzzle[i] += carried[i];
}

void G_FirePlayerWeapon(gentity* ent, int32_t viewTime, int32_t event) {
  PlayerState* ps = StateOf(ent);
  if (!ps || Guarded(ent, ps)) return;
  uint32_t weapon = ent->entityState.weapon;
  // Only the low byte decides whether a weapon is held: 0x100 counts as none.
  if (!(weapon & 0xFF)) return;
  bool alt = ent->entityState.weaponAlternate != 0;
  WeaponFireParams fire{};
  FillFire(&fire, weapon, alt);
  NotifyWeapon(ent, "weapon_fired", weapon);
  G_ComputeShotStart(ent, &fire, viewTime);

  float minSpread = 0.0f, maxSpread = 0.0f;
  BG_GetWeaponHipSpreadByStance(ps, weapon, &minSpread, &maxSpread);
  float ads = BG_GetWeaponAdsSpread(ps, weapon, alt);
  float s = AimSpreadScaleOf(ent);
  float f = ps->adsFraction;
  float spread;
  if (f == 0.0f) {
    // From the hip the spread runs from the stance's minimum to its maximum with the scale: 2 to 6
    // at scale 0.5 gives 4.
    spread = minSpread + (maxSpread - minSpread) * s;
  } else {
    // Fully aimed, the scale is dropped and the spread is exactly the aimed value. With hip 2 to
    // 6, aimed 1 and scale 0.5, half aimed gives 4 * 0.5 + 3.5 * 0.5 = 3.75, and fully aimed gives
    // 1.
    if (f == 1.0f) s = 0.0f;
    spread = (minSpread + (maxSpread - minSpread) * s) * (1.0f - f) + (ads + (maxSpread - ads) * s) * f;
  }

  // -1 means no bullet result; types other than bullets leave it so, which later selects the plain
  // fire event.
  int32_t hitCount = -1;
  WeaponType type = BG_GetWeaponType(weapon, alt);
  switch (type) {
    case WEAPTYPE_BULLET:
      hitCount = G_FireBulletWeapon(ent, spread, &fire, ent, IsLeftHandFireEvent(event), viewTime);
      break;
    case WEAPTYPE_GRENADE:
      G_FireThrownGrenade(ent, &fire);
      break;
    case WEAPTYPE_PROJECTILE:
      // The launcher path looks up its speeds with the alternate flag off, so the alternate weapon
      // itself is passed. It takes no spread, unlike the rocket path.
      if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_GRENADE)
        G_FireGrenadeProjectile(ent, alt ? BG_GetWeaponAltWeapon(weapon) : weapon, &fire);
      else {
        RocketLaunchParams guidance{};
        const bool guided = LockOnGuidance(ent, ps, &guidance);
        G_FireRocketProjectile(ent, weapon, spread, &fire, nullptr, guided ? &guidance : nullptr, false);
      }
      break;
    default: {
      char name[256];
      BG_GetWeaponName(weapon, name, sizeof(name));
      Com_RaiseError(ERR_DROP, "Unknown weapon type %i for %s", static_cast<int32_t>(type), name);
    }
  }
  G_AddFireWeaponEvent(ent, event, hitCount);
}

// Events 43 to 46 are placeholders resolved by the hit count, while others pass unchanged. Event
// 44 with count 3 goes out as 40 with parameter 3; with -1 it goes out as 32 with parameter 0. A
// count of 0 still picks the first table.
void G_AddFireWeaponEvent(gentity* ent, int32_t event, int32_t hitCount) {
  if (event >= 43 && event <= 46) {
    static const int32_t kHit[4] = {39, 40, 41, 42};
    static const int32_t kPlain[4] = {31, 32, 36, 37};
    event = hitCount != -1 ? kHit[event - 43] : kPlain[event - 43];
  }
  G_AddEntityEvent(ent, event, hitCount == -1 ? 0 : hitCount);
}

gentity* G_FireGrenadeProjectile(gentity* ent, uint32_t weapon, WeaponFireParams* fire) {
  int32_t speed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(weapon, false, &speed, &upSpeed);
  float velocity[3];
  for (int32_t i = 0; i < 3; ++i) velocity[i] = fire->forward[i] * static_cast<float>(speed);
  // The upward speed is added on the world's z axis, not along the shot's up vector: speed 1000
  // and up 200 aimed level along x give (1000, 0, 200).
  velocity[2] += static_cast<float>(upSpeed);
  gentity* missile = G_SpawnGrenade(ent, fire->muzzle, velocity, weapon, false, 0);
  // The spawn can fail, and the flag write below needs a missile.
  if (!missile) return nullptr;
  missile->entityState.stateFlags |= 0x100;
  AddShooterVelocity(ent, missile, velocity);
  return missile;
}

// Picks a point on a disc 16 units ahead and aims through it. Spread 45 with u 0.5 gives r = 8, a
// slope of 8/16 or about 27 degrees off. The 16 cancels when the direction is normalized, and
// spread 0 gives the forward direction itself.
gentity* G_FireRocketProjectile(gentity* ent, uint32_t weapon, float spread, WeaponFireParams* fire,
                                const float* extraVelocity, const RocketLaunchParams* guidance, bool suppressDelay) {
  float v = G_RandomFloat();
  float u = G_RandomFloat();
  float r = std::tan(spread * MATH_PI / 180.0f) * 16.0f * u;
  float theta = 360.0f * v * MATH_DEG2RAD;
  float dir[3];
  for (int32_t i = 0; i < 3; ++i)
    dir[i] = 16.0f * fire->forward[i] + r * std::cos(theta) * fire->right[i] + r * std::sin(theta) * fire->up[i];
  Math_Vec3Normalize(dir);
  static const float kZero[3] = {0, 0, 0};
  return G_LaunchRocket(ent, weapon, fire->muzzle, dir, extraVelocity ? extraVelocity : kZero, guidance, suppressDelay);
}

// Zero means no scale: G_FireThrownGrenade multiplies only by values above zero, so an entity with
// neither record throws at the weapon's own speeds.
void G_GetGrenadeThrowScales(const gentity* ent, float* speedScale, float* upScale) {
  *speedScale = *upScale = 0.0f;
  if (!ent) return;
  if (ent->gameClient) {
    *speedScale = ent->gameClient->frame.grenadeThrowScale;
    *upScale = ent->gameClient->frame.grenadeThrowUpScale;
  } else if (ent->agentRec) {
    *speedScale = ent->agentRec->weaponScales[0];
    *upScale = ent->agentRec->weaponScales[1];
  }
}

gentity* G_FireThrownGrenade(gentity* ent, WeaponFireParams* fire) {
  int32_t fuse = BG_WeaponDefValue<int32_t>(fire->weapon, fire->alternate != 0, wd::kFuseTime);
  int32_t speed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(fire->weapon, fire->alternate != 0, &speed, &upSpeed);
  float speedScale = 0.0f, upScale = 0.0f;
  G_GetGrenadeThrowScales(ent, &speedScale, &upScale);
  // The scaled speed is cut to a whole number: 901 at scale 0.5 gives 450.
  if (speedScale > 0.0f) speed = static_cast<int32_t>(static_cast<float>(speed) * speedScale);
  if (upScale > 0.0f) upSpeed = static_cast<int32_t>(static_cast<float>(upSpeed) * upScale);
  float velocity[3];
  for (int32_t i = 0; i < 3; ++i) velocity[i] = fire->forward[i] * static_cast<float>(speed);
  velocity[2] += static_cast<float>(upSpeed);
  // The throw's forward push carries the grenade along the ground direction the thrower faces,
  // however far up or down it looks.
  const int32_t push = BG_WeaponDefValue<int32_t>(fire->weapon, fire->alternate != 0, wd::kThrowForwardSpeed);
  if (push) {
    // Dividing by the length of the ground part makes the push independent of pitch. With forward
    // (0.6, 0, -0.8) and push 100, the factor is about 1/0.6 and x gains about 100.
    const float r = Math_FastInvSqrt(fire->forward[0] * fire->forward[0] + fire->forward[1] * fire->forward[1]);
    velocity[0] += fire->forward[0] * r * static_cast<float>(push);
    velocity[1] += fire->forward[1] * r * static_cast<float>(push);
  }
  gentity* missile = G_SpawnGrenade(ent, fire->muzzle, velocity, fire->weapon, true, fuse);
  // The projection uses the full launch velocity, with the upward speed and the push included.
  AddShooterVelocity(ent, missile, velocity);
  return missile;
}

// Takes the weapon from the player state's offhand choice, not from the entity's held weapon, and
// throws it whatever its type. The time is that of the player's last command; the second parameter
// is ignored.
void G_FireOffhandWeapon(gentity* ent, int32_t) {
  PlayerState* ps = StateOf(ent);
  if (!ps) return;
  WeaponFireParams fire{};
  FillFire(&fire, ps->offhandWeapon, false);
  G_ComputeShotStart(ent, &fire, ps->lastCommandTime);
  G_FireThrownGrenade(ent, &fire);
}

// Points the fire from the muzzle at the target's neck. For a null target, another entity kind,
// the excluded state flag or an unknown neck position, the fire keeps the direction of the swing.
void G_AimMeleeAtTarget(const gentity* target, WeaponFireParams* fire) {
  if (!target || !IsPlayerOrAgentKind(target) || (target->entityState.stateFlags & 0x40000)) return;
  float neck[3];
  if (!BG_GetCharacterNeckPosition(PMOVE_SIDE_SERVER, G_EntityNumber(target), neck)) return;
  float f[3] = {neck[0] - fire->muzzle[0], neck[1] - fire->muzzle[1], neck[2] - fire->muzzle[2]};
  Math_Vec3Normalize(f);
  Math_Vec3Copy(f, fire->forward);
  // Right is level and up is right crossed with forward. Both are as long as forward's ground
  // part: forward (0.6, 0, 0.8) gives right (0, -0.6, 0) and up (-0.48, 0, 0.36).
  Math_Vec3Set(fire->right, f[1], -f[0], 0.0f);
  Math_Vec3Set(fire->up, -f[0] * f[2], -f[1] * f[2], f[0] * f[0] + f[1] * f[1]);
}

// Tries one ray at the target's neck first, then the wider fan. After a plain miss the fan keeps
// the aimed direction; after a shield hit it uses the original one. The caller sees the direction
// that was used last, and G_ApplyMeleeResult turns the victim by it.
gentity* G_MeleeTrace(gentity* attacker, gentity* target, WeaponFireParams* fire, float range, float width,
                      float height, int32_t* damageDealt) {
  *damageDealt = 0;
  int32_t damage = BG_GetWeaponMeleeDamage(fire->weapon, false);
  const WeaponFireParams saved = *fire;
  G_AimMeleeAtTarget(target, fire);
  TraceResult tr{};
  float point[3] = {};
  bool hit = MeleeTraceSamples(attacker, fire, range, 0.0f, 0.0f, damage, &tr, point);
  if (hit && tr.partClass == HITLOC_SHIELD) {
    // A raised shield in the way of the aimed ray: the swing is tried again as it was made.
    *fire = saved;
    hit = false;
  }
  // The dealt damage is already 0 here, so a null return reads as a complete miss.
  if (!hit && !MeleeTraceSamples(attacker, fire, range, width, height, damage, &tr, point)) return nullptr;
  const bool shield = tr.partClass == HITLOC_SHIELD;
  const uint16_t hitNum = CM_TraceHitEntityNum(&tr);
  gentity* victim = hitNum < ENTITY_COUNT ? &g_entities[hitNum] : nullptr;
  // Agents get no rumble, as only a victim with a client record passes.
  if (victim && victim->gameClient) {
    const char* rumble = BG_GetWeaponMeleeImpactRumble(fire->weapon, false);
    if (rumble && rumble[0]) {
      victim->entityState.stateFlags &= ~0x10000u;  // bit 0 of the third flag byte
      G_AddEntityEvent(victim, EV_PLAY_RUMBLE_ON_ENT, G_RumbleIndex(rumble));
    }
  }
  const bool body = victim && G_EntityHasClientOrAgent(victim);
  // The marker is spawned before the damage test, so walls and undamageable entities get their
  // effect too.
  if (gentity* marker = G_SpawnEventEntity(point, body ? EV_MELEE_HIT : EV_MELEE_MISS)) {
    marker->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = hitNum;
    marker->entityState.weapon = attacker->entityState.weapon;
    marker->entityState.weaponAlternate = attacker->entityState.weaponAlternate;
    // Bit 1 marks a knife, 2 a shield and 4 the world. A knife on a wall therefore sends 5 plus
    // the masked surface bits, which stay in their own positions.
    uint32_t flags = 0;
    if (StateOf(attacker) && BG_WeaponHasActionFlag(fire->weapon, false, wd::kKnife)) flags |= 1;
    if (hitNum == WorldEntityNumber) flags |= 4 | (static_cast<uint32_t>(tr.surfaceFlags) & 0x01F00000u);
    if (shield) flags |= 2;
    marker->entityState.stateFlags |= flags;
  }
  // Returned with zero damage dealt, this victim is treated by G_ApplyMeleeResult like a miss.
  if (!victim || hitNum == WorldEntityNumber || !victim->damageable) return victim;
  // Varies the blow by up to 4, so 100 becomes 100 to 104. Triggers were already given the
  // unvaried figure during the trace.
  damage += static_cast<int32_t>(G_Random() % 5);
  float dir[3] = {fire->forward[0], fire->forward[1], fire->forward[2] + 0.25f};
  // The damage dealt is measured as health lost, so a blow that the damage code reduces or refuses
  // is reported as what it really took.
  const int32_t before = victim->health;
  if (shield && body) {
    G_DamageShieldedPlayer(victim, attacker, attacker, dir, point, damage, 16, MOD_MELEE, fire->weapon, false, 0);
    *damageDealt = before - victim->health;
    return victim;
  }
  // A shield hit on something that is neither player nor agent takes the ordinary damage path, but
  // without body part, model or bone.
  if (shield) {
    G_DamageEntity(victim, attacker, attacker, dir, point, damage, 16, MOD_MELEE, fire->weapon, false, 0, 0, 0, 0);
  } else {
    G_DamageEntity(victim, attacker, attacker, dir, point, damage, 0, MOD_MELEE, fire->weapon, false, tr.partClass,
                   tr.modelIndex, tr.boneName, 0);
  }
  *damageDealt = before - victim->health;
  const PlayerState* ps = StateOf(attacker);
  // Needs health really lost by a player or agent, and is left out while the attacker is still
  // lunging.
  if (body && *damageDealt > 0 && ps && ps->weaponHands[0].state != WS_MELEE_LUNGE)
    G_AddEntityEvent(attacker, EV_MELEE_BLOOD, 0);
  return victim;
}

// Stops or releases the attacker's charge after a miss, or records the victim and halts it after a
// hit. It must follow G_MeleeTrace, because it reads the victim's health after the damage.
void G_ApplyMeleeResult(const WeaponFireParams* fire, gentity* attacker, gentity* victim, int32_t damage) {
  PlayerState* ps = StateOf(attacker);
  if (!ps) return;
  if (!victim || damage == 0) {
    // Only a swing that had a charge target stops the attacker on the ground plane; the vertical
    // speed stays. The target is tested before the charge is cleared.
    if (ps->chargeTarget >= 0 && ps->chargeTarget <= WorldEntityNumber) ps->velocity[0] = ps->velocity[1] = 0.0f;
    BG_ClearMeleeCharge(ps);
    return;
  }
  // 3 records a kill and 2 a victim that survived; G_PlayerMeleeAttack set 1 when the swing began.
  ps->meleeResult = victim->health <= 0 ? 3 : 2;
  // The entity really struck replaces the one charged at, which may have been another.
  ps->chargeTarget = G_EntityNumber(victim);
  // A shield bash ends here, so its victim is neither halted nor turned.
  if (BG_IsWeaponRiotShield(ps->currentWeapon, false)) return;
  const int32_t kind = victim->entityState.kind;
  const bool hiddenAgentBody = kind == ET_INVISIBLE && victim->agentRec;
  if (kind != ET_PLAYER && kind != ET_PLAYER_CORPSE && kind != ET_AGENT && kind != ET_AGENT_CORPSE &&
      !hiddenAgentBody)
    return;
  PlayerState* vps = G_EntityClientOrAgent(victim);
  if (VehicleInstance* ride = G_GetRiddenVehicle(victim); ride && ride->entity) {
    // A rider is hit through its vehicle, which takes the blow in its place.
    if (vps && !hiddenAgentBody) Math_Vec3Set(vps->velocity, 0.0f, 0.0f, 0.0f);
    victim = ride->entity;
    ps->chargeTarget = G_EntityNumber(victim);
  }
  // Still judged by the rider's own state after the victim was swapped for the vehicle. Someone
  // standing on an entity in this number range keeps the motion in the trajectory.
  const bool onMover = vps && vps->groundEntity >= GAME_CLIENT_COUNT + 40 && vps->groundEntity < WorldEntityNumber;
  if (!onMover && !hiddenAgentBody) Math_Vec3Set(victim->entityState.positionTrajectory.delta, 0.0f, 0.0f, 0.0f);
  if (ps->chargeTarget == G_EntityNumber(victim) && ps->weaponHands[0].state == WS_MELEE_LUNGE) {
    float angles[3];
    Math_Vec3Copy(victim->world.angles, angles);
    // Only the yaw is replaced; pitch and roll stay as they were. The side limit is the cosine of
    // 60 degrees, 0.5.
    angles[1] = BG_SnapYawToBlow(victim->world.angles, fire->forward, s_sideCosine);
    if (victim->gameClient) G_SetPlayerViewAngles(victim, angles);
    else G_SetEntityAngles(victim, angles);
  }
}

void G_PlayerMeleeAttack(gentity* ent, int32_t viewTime) {
  PlayerState* ps = StateOf(ent);
  if (!ps || Guarded(ent, ps)) return;
  // Set after the guard, so a refused swing leaves the previous result in place.
  ps->meleeResult = 1;
  WeaponFireParams fire{};
  FillFire(&fire, ent->entityState.weapon, false);
  // Melee starts from the plain view, without the aim angles and mover offset that
  // G_ComputeShotStart applies to shots.
  G_GetPlayerViewOrigin(ps, fire.muzzle);
  BG_GetPlayerViewVectors(ps, fire.forward, fire.right, fire.up);
  NotifyWeapon(ent, "melee_fired", fire.weapon);
  const bool hasTarget = ps->chargeTarget >= 0 && ps->chargeTarget <= WorldEntityNumber;
  gentity* target = hasTarget ? &g_entities[ps->chargeTarget] : nullptr;
  // The swing's length is the lunge reach (longer at a lunge target), not the radius the
  // movement's melee target search looks within.
  float range = BG_GetWeaponLungeRange(hasTarget ? ps->chargeTarget : NoEntityNumber, fire.weapon, false);
  // A weapon without a lunge range swings 128 units at a target and 54 without one; the box
  // extents below fall back to 12 each.
  if (range <= 0.0f) range = hasTarget ? 128.0f : 54.0f;
  float width = BG_GetWeaponMeleeBoxExtentA(fire.weapon, false);
  if (width <= 0.0f) width = 12.0f;
  float height = BG_GetWeaponMeleeBoxExtentB(fire.weapon, false);
  if (height <= 0.0f) height = 12.0f;
  AntilagState rewind;
  // The rewind encloses the trace and its damage and is undone before the result is applied, so
  // the victim's angles and motion are changed in the present state.
  G_AntilagRewind(viewTime, &rewind);
  int32_t dealt = 0;
  gentity* victim = G_MeleeTrace(ent, target, &fire, range, width, height, &dealt);
  G_AntilagRestore(&rewind);
  G_ApplyMeleeResult(&fire, ent, victim, dealt);
}

// Cosine between the shield's forward axis and the direction to the point: 1 straight ahead, 0 at
// the side, -1 behind. A missing tag also gives -1, which callers read as facing away.
float G_GetRiotShieldFacing(gentity* ent, const float* point) {
  const ScrStringId tag = RiotShieldTagOf(ent);
  float axis[3][3], origin[3];
  if (!tag || !G_EntityTagTransform(ent, tag, axis, origin)) return -1.0f;
  float dir[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
  Math_Vec3Normalize(dir);
  return Math_Vec3Dot(axis[0], dir);
}

float G_GetRiotShieldBlastScale(gentity* ent, const float* point) {
  PlayerState* ps = StateOf(ent);
  if (!ps || !(PS_Word(ps, PS_SECOND_FLAGS_OFFSET) & 0x100)) return 0.0f;
  float c = G_GetRiotShieldFacing(ent, point);
  auto value = [](const Dvar* d, float fallback) { return d ? d->current.value : fallback; };
  // The limits are the cosines of 15, 30, 60 and 90 degrees, half the angles in the setting names.
  // A blast 20 degrees off has cosine 0.94, fails the first and gets the second share, 0.8 if that
  // setting does not exist.
  if (c > 0.966f) return value(shieldBlastDamageProtection_30, 0.95f);
  if (c > 0.866f) return value(shieldBlastDamageProtection_60, 0.8f);
  if (c > 0.5f) return value(shieldBlastDamageProtection_120, 0.55f);
  if (c > 0.0f) return value(shieldBlastDamageProtection_180, 0.15f);
  return 0.0f;
}

void G_AddShieldSplashEvent(gentity* ent, float a, float b) {
  // The product is cut to a whole number and capped: 100 * 0.5 sends 50, and 400 * 0.95 = 380
  // sends 255.
  G_AddEntityEvent(ent, EV_EXPLOSIVE_SPLASH_ON_SHIELD, std::min(static_cast<int32_t>(a * b), 255));
}

// On false there is no usable transform, so callers must not read axis or origin.
bool G_GetRiotShieldTagTransform(gentity* ent, float axis[3][3], float* origin) {
  const ScrStringId tag = RiotShieldTagOf(ent);
  return tag && G_EntityTagTransform(ent, tag, axis, origin);
}

float G_RiotShieldBlastProtection(gentity* ent, const float* origin) { return G_GetRiotShieldBlastScale(ent, origin); }

// The shield's share is the part of the blast it kept off: the damage the holder would have seen
// times the protection, carried by the splash event.
void G_RiotShieldTakeBlast(gentity* ent, float damage, float visibility, float protection) {
  G_AddShieldSplashEvent(ent, damage * visibility, protection);
}

bool G_RiotShieldAxes(gentity* holder, float axes[3][3]) {
  float origin[3];
  return G_GetRiotShieldTagTransform(holder, axes, origin);
}

// Expresses the direction in the shield's own axes before packing it: one along the shield's
// forward axis becomes (1, 0, 0). Without a tag the index stays in world axes.
int32_t G_RiotShieldHitDirection(gentity* holder, const float* dir) {
  float axes[3][3], origin[3];
  if (!G_GetRiotShieldTagTransform(holder, axes, origin)) return Math_DirToNormalIndex(dir);
  const float local[3] = {Math_Vec3Dot(dir, axes[0]), Math_Vec3Dot(dir, axes[1]), Math_Vec3Dot(dir, axes[2])};
  return Math_DirToNormalIndex(local);
}

namespace {
// Sends the letter and the weapon number as text, so 'a' with weapon 12 becomes "a 12". Numbers
// outside the client range are dropped silently.
void SendWeaponCommand(int32_t clientNum, char letter, uint32_t weapon) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  char text[32];
  Com_FormatInto(text, sizeof(text), "%c %i", letter, static_cast<int32_t>(weapon));
  SV_SendGameServerCommand(clientNum, true, text);
}
}  // namespace

void G_SendWeaponSwitchCommand(int32_t clientNum, uint32_t weapon) { SendWeaponCommand(clientNum, 'a', weapon); }
void G_SendOffhandWeaponCommand(int32_t clientNum, uint32_t weapon) { SendWeaponCommand(clientNum, 'w', weapon); }
void G_SendWeaponCommandO(int32_t clientNum, uint32_t weapon) { SendWeaponCommand(clientNum, 'O', weapon); }

// While G_MeleeTrace deals its damage, the charge target is still the one the swing began with, as
// G_ApplyMeleeResult replaces it only later.
bool G_IsMeleeLungeVictim(int32_t meansOfDeath, const gentity* attacker, int32_t entityNumber) {
  if (meansOfDeath != MOD_MELEE || !attacker) return false;
  const PlayerState* ps = G_EntityClientOrAgent(attacker);
  return ps && ps->chargeTarget == entityNumber && ps->weaponHands[0].state == 13;
}

// Gives offsets from the centre of a 640 by 480 screen. With fov 90, t is 1, and a point 100 ahead
// and 100 along axis[1] lands at x = -320. A point level with or behind the eye returns false
// before the division and leaves out untouched.
bool G_WorldToScreen(const float* eye, const float axis[3][3], float fov, const float* point, float* out) {
  float d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  float forward = Math_Vec3Dot(d, axis[0]);
  if (forward <= 0.0f) return false;
  float t = std::tan(fov * MATH_PI / 360.0f);
  out[0] = (Math_Vec3Dot(d, axis[1]) / forward) * -320.0f / t;
  out[1] = (Math_Vec3Dot(d, axis[2]) / forward) * -240.0f / (0.75f * t);
  return true;
}

void G_PrecacheRiotShieldRumble() { G_RumbleIndex("riotshield_impact"); }

bool G_AddWeaponToPlayer(PlayerState* ps, uint32_t weapon, bool dualWield, bool flagB, bool flagC) {
  // A weapon already held counts as success, but its slot keeps its old dual-wield and sight
  // settings.
  for (uint32_t held : ps->heldWeapons)
    if (held == weapon) return true;
  WeaponClass cls = BG_GetWeaponClass(weapon, false);
  if (cls == WEAPCLASS_TURRET || cls == WEAPCLASS_NON_PLAYER) return false;
  if (BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType) == 5) return false;
  if (!BG_GivePlayerWeapon(ps, weapon)) return false;
  // The slot is looked up after the give, since only then does the weapon belong to the player.
  if (WeaponSlotState* slot = BG_GetWeaponSlotState(ps, weapon)) {
    slot->dualWield = (dualWield || BG_WeaponHasAkimbo(weapon)) ? 1 : 0;
    slot->sightToggle = flagB ? 1 : 0;
    slot->attachmentSightToggle = flagC ? 1 : 0;
    slot->raisedBefore = 0;
    slot->zoomLevel = 1;
  }
  int32_t offhandClass = BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandClass);
  if (cls == WEAPCLASS_ITEM || !offhandClass) return true;
  uint32_t previous = ps->offhandWeapon;
  if (!previous) {
    ps->offhandWeapon = weapon;
  } else {
    int32_t state = ps->weaponHands[0].state;
    bool busy = state >= 16 && state <= 22;
    // The current offhand weapon is replaced only when its ammo is gone and the first hand is not
    // in states 16 to 22. Another held weapon of the same offhand class comes first, then the new
    // one.
    if (!busy && BG_GetPlayerTotalAmmo(ps, previous, false) <= 0) {
      uint32_t same = BG_FindOffhandWeaponOfClass(ps, BG_WeaponDefValue<int32_t>(previous, false, wd::kOffhandClass));
      ps->offhandWeapon = same ? same : weapon;
    }
  }
  // The cast relies on the player state lying at the start of GameClient. The address test lets
  // only the client's live state send the command, not an agent's state or a copy that carries the
  // same number.
  if (ps->offhandWeapon != previous && ps->entityNumber >= 0 && ps->entityNumber < GAME_CLIENT_COUNT &&
      reinterpret_cast<GameClient*>(ps) == &g_clients[ps->entityNumber])
    G_SendOffhandWeaponCommand(ps->entityNumber, ps->offhandWeapon);
  return true;
}

// The notify goes out before the weapon is taken, and also when the take then fails.
bool G_RemoveWeaponFromPlayer(PlayerState* ps, uint32_t weapon) {
  if (ps->entityNumber >= 0 && ps->entityNumber < ENTITY_COUNT)
    NotifyWeapon(&g_entities[ps->entityNumber], "weapon_taken", weapon);
  return BG_TakePlayerWeapon(ps, weapon);
}

namespace {
// The weapon of the vehicle the player sits in (its seat names it as the used entity) or rides
// through his state, while that vehicle is in use and armed; 0 otherwise.
int32_t ActiveVehicleWeapon(const PlayerState* ps) {
  const int32_t vehicle = (ps->entityFlags & kVehicleViewFlag) ? ps->useEnt : ps->vehicleEnt;
  if (vehicle < 0 || vehicle >= WorldEntityNumber) return 0;
  const gentity* ent = &g_entities[vehicle];
  // The stored number may point at a slot that is free or holds something else, so liveness and
  // kind are checked before its weapon is read.
  if (!ent->isLive || (ent->entityState.kind != ET_VEHICLE && ent->entityState.kind != ET_HELICOPTER)) return 0;
  return static_cast<int32_t>(ent->entityState.weapon);
}
}  // namespace

int32_t G_GetUsedEntityWeapon(const PlayerState* ps, int32_t) {
  int32_t used = NoEntityNumber;
  // The same reading as the client's side of the shared rules, so both predict alike: a turret
  // only while its view-lock holds, else the entity a script mount names, else the weapon of an
  // armed vehicle the player is in.
  if (ps->entityFlags & kTurretFlags) used = ps->turretUsed ? ps->turretEnt : NoEntityNumber;
  else if (ps->statusFlags & kVehicleViewFlag) used = ps->useEnt;
  else return ActiveVehicleWeapon(ps);
  // A turret whose view-lock is off arrives here as NoEntityNumber and gives 0; it does not fall
  // back to a vehicle's weapon.
  if (used < 0 || used >= NoEntityNumber) return 0;
  return static_cast<int32_t>(g_entities[used].entityState.weapon);
}
