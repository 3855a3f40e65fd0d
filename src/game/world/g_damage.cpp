// Entity damage: who may be hurt, how much, and what the scripts and the handler rows are told.
#include "game/world/g_damage.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/bots/agent.h"
#include "ai/bots/agent_services.h"
#include "anim/dobj.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/weapons/bg_weapon_aim.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage_services.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_world.h"
#include "vehicles/veh_services.h"

// Turns a hit into lost health, script calls and, when it kills, the steps of a death.
// G_DamageEntity sends players and agents through their own gates to DamageActor, which scales the
// damage and leaves the health to a script callback. Vehicles and scriptables go to their own
// code. Other entities lose health here, send a notify and run the pain or death function of their
// handler row. G_PlayerDie and G_AgentDie set the death animation conditions, tell the scripts and
// then lay the body down. The notifies and callbacks sent from here go through
// g_damageScriptCalls.
DamageScriptCalls g_damageScriptCalls = {G_EntityNotify, G_RunPlayerDamageCallback, G_RunAgentDamageCallback,
                                         G_RunPlayerKilledCallback, G_RunAgentKilledCallback};

// Must list the same five functions, in the same order, as the initialiser above, since the
// members are filled by position.
void G_ResetDamageScriptCalls() {
  g_damageScriptCalls = {G_EntityNotify, G_RunPlayerDamageCallback, G_RunAgentDamageCallback,
                         G_RunPlayerKilledCallback, G_RunAgentKilledCallback};
}

namespace {

constexpr uint32_t kPerkGrenadeDeath = 0x8000000;
// When set, the grenade a dying actor drops is its offhand weapon, otherwise its current weapon.
constexpr uint32_t kWeaponModeOffhandHeld = 0x2;
constexpr uint32_t kClientNoDamageFlags = 0x3;
constexpr uint32_t kStatusDeathBlocked = 0x2000;
constexpr uint32_t kStateAnimsHeld = 0x1;  // bit 0 of the byte of entity-state word 52
constexpr int32_t kWordCopyA = 33;
constexpr int32_t kWordAnims = 52;
constexpr float kDeathBoxTop = 30.0f;
constexpr float kGrenadeDropRaise = 40.0f;
constexpr float kGrenadeDropSpeed = 160.0f;
constexpr int32_t kOffhandClassFrag = 1;
// The square of 80 units, so that the distance test needs no square root.
constexpr float kNearDeathDistanceSq = 6400.0f;

// The script string of a constant, found once by its text.
ScrStringId Constant(const char* text, int32_t* cache) {
  // The cache holds the constant's index, not its string id, so the id is read afresh from
  // g_scriptConstants on every call. A text that is not found leaves the cache at -1: the search
  // runs again next time and the result is 0.
  if (*cache < 0) {
    for (int32_t i = 0; i < SCR_CONST_COUNT; ++i)
      if (const char* t = G_ScriptConstantText(i); t && std::strcmp(t, text) == 0) {
        *cache = i;
        break;
      }
  }
  return *cache >= 0 ? g_scriptConstants[*cache] : 0;
}

ScrStringId DeathName() {
  static int32_t at = -1;
  return Constant("death", &at);
}

ScrStringId DamageName() {
  static int32_t at = -1;
  return Constant("damage", &at);
}

gentity* World() { return &g_entities[WorldEntityNumber]; }

gentity* OwnerOf(const gentity* ent) { return EntHandle_Get(&ent->ownerHandle); }

PlayerState* StateOf(gentity* ent) { return G_EntityClientOrAgent(ent); }

// Pushes exactly one value whether or not the means of death has a name, because G_NotifyDamage
// passes a fixed argument count.
void PushMeansOfDeath(int32_t meansOfDeath) {
  if (ScrStringId name = G_MeansOfDeathName(meansOfDeath)) Scr_ReturnStringId(name);
  else Scr_ReturnText("badMOD");
}

void PushVectorOrZero(const float* v) {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  Scr_ReturnVector(v ? v : zero);
}

// Unit dir, or zero for none.
void NormalisedDir(const float* dir, float* out) {
  // The output is cleared first, so a null or zero-length direction comes out as zero and nothing
  // is divided by zero. A direction of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
  Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
  if (!dir) return;
  const float length = Math_Vec3Length(dir);
  if (length > 0.0f) Math_Vec3Scale(dir, 1.0f / length, out);
}

// The weapon and alternate flag an entity stands for, as the shield path reads it.
void WeaponOfEntity(const gentity* ent, uint32_t* weapon, bool* alternate) {
  *weapon = 0;
  *alternate = false;
  if (!ent) return;
  // A player stands for the active weapon even while using a turret; G_WeaponOfInflictor reads the
  // turret's weapon in that case.
  if (const PlayerState* ps = ent->gameClient ? &ent->gameClient->playerState : nullptr) {
    *weapon = BG_GetPlayerActiveWeapon(ps);
    *alternate = (ps->weaponModeBits & WMB_ALTERNATE) != 0;
    return;
  }
  *weapon = ent->entityState.weapon;
  *alternate = ent->entityState.weaponAlternate != 0;
}

// The grenade starts 40 units above the entity's origin, and each velocity axis gets its own
// random draw scaled by 160.
void SpawnDroppedGrenade(gentity* self, uint32_t weapon, int32_t fuse) {
  float start[3];
  Math_Vec3Copy(self->world.origin, start);
  start[2] += kGrenadeDropRaise;
  float velocity[3];
  for (float& v : velocity) v = G_CRandomFloat() * kGrenadeDropSpeed;
  G_SpawnGrenade(self, start, velocity, weapon, true, fuse);
}

// Both branches of the player and agent damage, after the client-only checks.
void DamageActor(gentity* targ, PlayerState* ps, bool agent, gentity* inflictor, gentity* attacker, const float* dir,
                 const float* point, int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon,
                 bool alternate, int32_t hitLocation, int32_t timeOffset) {
  // G_PlayerDie and G_AgentDie set this move type before their killed callback, so a further hit
  // on an unlinked body ends here.
  if (ps->moveType == MOVE_DEAD) return;
  // Only the low byte decides whether a weapon was given. A missing one is taken from the
  // inflictor, or from the attacker when there is no inflictor.
  if ((weapon & 0xFF) == 0) G_WeaponOfInflictor(inflictor ? inflictor : attacker, &weapon, &alternate);
  // Melee damage ignores where it landed. The product is made in double and saturated, so a large
  // damage with a large multiplier cannot overflow.
  if (meansOfDeath != MOD_MELEE)
    damage = G_SaturateToInt(static_cast<double>(damage) *
                             static_cast<double>(G_HitLocationMultiplier(hitLocation, weapon, alternate)));
  if (dflags & DFLAGS_RADIUS) ps->weaponModeBits |= WMB_HIT_REACTION_PENDING;
  // Scaling may truncate to zero: 1 damage at a multiplier of 0.5 becomes 0 and is raised to 1
  // here, so the scripts are told of at least one point.
  if (damage < 1) damage = 1;
  // No health is subtracted on this path; the callback receives the scaled damage and the outcome
  // is left to it.
  auto call = agent ? g_damageScriptCalls.agentDamage : g_damageScriptCalls.playerDamage;
  if (call) call(targ, inflictor, attacker, damage, dflags, meansOfDeath, weapon, alternate, point, dir, hitLocation,
                 timeOffset);
}

// The yaw a dead player faces: towards its killer, else towards what killed it, else its own.
int32_t YawWhenDead(const gentity* self, const gentity* inflictor, const gentity* attacker) {
  // An entity that killed itself cannot face itself, so the attacker is skipped when it is self
  // and the inflictor is tried under the same rule.
  const gentity* towards = attacker && attacker != self ? attacker : inflictor && inflictor != self ? inflictor : nullptr;
  if (!towards) return static_cast<int32_t>(self->world.angles[1]);
  float d[3];
  Math_Vec3Sub(towards->world.origin, self->world.origin, d);
  // The cast drops the fraction, so a yaw of 271.8 is kept as 271.
  return static_cast<int32_t>(Math_VecToYaw(d));
}

// What a death leaves of a player or agent: a corpse that faces its killer, with a low box.
void LayDown(gentity* self, PlayerState* ps, const gentity* inflictor, const gentity* attacker) {
  // The body stays damageable, but its contents change to those of a corpse.
  self->damageable = 1;
  self->world.contents = CONTENTS_CORPSE;
  float angles[3];
  Math_Vec3Copy(self->world.angles, angles);
  // Roll is removed so that the body is not left tilted sideways; pitch and yaw stay.
  angles[2] = 0.0f;
  G_SetEntityAngles(self, angles);
  ps->yawWhenDead = YawWhenDead(self, inflictor, attacker);
  // Overwrites the view angles that G_HitSideCondition reads, so the death conditions must be set
  // before LayDown runs.
  Math_Vec3Copy(self->world.angles, ps->viewAngles);
  reinterpret_cast<int32_t*>(&self->entityState)[kWordCopyA] = 0;
  // The box keeps its height and is centred on z = 15.
  Bounds& box = self->world.box;
  // A box from 0 to 70 gives newLow = (0 + 30 - 70) / 2 = -20 and newHigh = 30 + 20 = 50: still 70
  // tall, now with midpoint 15 and half size 35.
  const float low = box.midPoint[2] - box.halfSize[2];
  const float high = box.midPoint[2] + box.halfSize[2];
  const float newLow = (low + kDeathBoxTop - high) / 2.0f;
  const float newHigh = kDeathBoxTop - newLow;
  box.midPoint[2] = (newLow + newHigh) / 2.0f;
  box.halfSize[2] = (newHigh - newLow) / 2.0f;
  // Linking comes after the changes to contents, angles and box, so the world registers the body
  // with its final shape.
  SV_LinkWorldEntity(&self->world);
  self->health = 0;
}

}  // namespace

int32_t G_SaturateToInt(double value) {
  // NaN fails both comparisons below and would reach the cast, which C++ leaves undefined for it.
  if (std::isnan(value)) return 0;
  // The ends are tested before the cast because converting an out-of-range double to int32 is
  // undefined. A value of 3e9 returns 2147483647.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void G_WeaponOfInflictor(const gentity* inflictor, uint32_t* weapon, bool* alternate) {
  *weapon = 0;
  *alternate = false;
  if (!inflictor) return;
  const GameClient* client = inflictor->gameClient;
  if (!client) {
    *weapon = inflictor->entityState.weapon;
    *alternate = inflictor->entityState.weaponAlternate != 0;
    return;
  }
  const PlayerState* ps = &client->playerState;
  // In these modes the weapon is that of the entity in turretEnt and the alternate flag stays
  // false. An index outside the entity table leaves the weapon at 0.
  if (ps->entityFlags & (PS_EFLAG_KEEP_VELOCITY | PS_EFLAG_TURRET_MODES)) {
    const int32_t turret = ps->turretEnt;
    if (turret >= 0 && turret < ENTITY_COUNT) *weapon = g_entities[turret].entityState.weapon;
    return;
  }
  *weapon = BG_GetPlayerActiveWeapon(ps);
  *alternate = (ps->weaponModeBits & WMB_ALTERNATE) != 0;
}

// Pushes ten values, from the weapon first to the damage last, and then notifies with that count.
// Every branch must push the same number of values, or the count of 10 no longer matches.
void G_NotifyDamage(ScrStringId notify, gentity* targ, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t meansOfDeath, int32_t dflags, int32_t attachSlot, ScrStringId partName,
                    uint32_t weapon, bool alternate) {
  if ((weapon & 0xFF) == 0) {
    Scr_ReturnUndefined();
  } else {
    char name[1024];
    Scr_ReturnText(BG_GetWeaponFullName(weapon, alternate, name, sizeof(name)));
  }
  Scr_ReturnInt(dflags);
  if (partName) Scr_ReturnStringId(partName);
  else Scr_ReturnText("");
  // The slot is 1-based: 1 reads entry 0, while 0 becomes -1 and fails the range test. A slot
  // without a tag still pushes two empty texts, in place of the tag and the model.
  const int32_t slot = attachSlot - 1;
  if (slot >= 0 && slot < ENTITY_ATTACH_COUNT && targ->attachTags[slot]) {
    Scr_ReturnStringId(targ->attachTags[slot]);
    if (ScrStringId model = G_ModelNameForIndex(targ->attachModels[slot])) Scr_ReturnStringId(model);
    else Scr_ReturnText("");
  } else {
    Scr_ReturnText("");
    Scr_ReturnText("");
  }
  PushMeansOfDeath(meansOfDeath);
  PushVectorOrZero(point);
  PushVectorOrZero(dir);
  G_ScriptPushEntityOrUndefined(attacker);
  Scr_ReturnInt(damage);
  g_damageScriptCalls.notifyEntity(targ, notify, 10);
}

void G_DamageEntity(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                    int32_t hitLocation, int32_t attachSlot, ScrStringId partName, int32_t timeOffset) {
  // Players and agents leave before the shared checks below, so the game flags and the owner test
  // do not apply to them here.
  if (targ->gameClient) {
    G_DamageClient(targ, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon, alternate, hitLocation,
                   timeOffset);
    return;
  }
  if (targ->agentRec) {
    G_DamageAgent(targ, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon, alternate, hitLocation,
                  timeOffset);
    return;
  }
  if (!targ->damageable || hitLocation == HITLOC_SHIELD) return;
  // The world stands in for a missing inflictor or attacker from here on, so the weapon lookup and
  // the handlers get an entity rather than null.
  if (!inflictor) inflictor = World();
  if (!attacker) attacker = World();
  if ((weapon & 0xFF) == 0) G_WeaponOfInflictor(inflictor, &weapon, &alternate);
  if (targ->gameFlags & GFL_NO_DAMAGE) return;
  // Protection is inherited: an entity whose owner has the no-damage flag takes none either.
  if (const gentity* owner = OwnerOf(targ); owner && (owner->gameFlags & GFL_NO_DAMAGE)) return;
  // Vehicles and scriptables take over the whole hit, so the health change, the notify and the
  // handler row below are skipped for them.
  if (targ->vehicleInstance) {
    VEH_DamageEntity(targ, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon, alternate,
                     hitLocation, attachSlot, partName, timeOffset);
    return;
  }
  if (G_ScriptableOwnsEntity(targ)) {
    G_ScriptableDamage(targ, inflictor, attacker, point, dir, meansOfDeath, weapon, alternate, partName, damage,
                       dflags, attachSlot);
    return;
  }
  float unitDir[3];
  NormalisedDir(dir, unitDir);
  // In 64 bits: neither the floor nor the subtraction may wrap whatever the health and damage.
  int64_t taken = damage < 1 ? 1 : damage;
  const int64_t health = targ->health;
  // The floor leaves exactly 1 health. With health 30 and damage 50, taken becomes 29, and 29 is
  // also what the notify and the handlers are told.
  if ((targ->gameFlags & GFL_HEALTH_FLOOR) && health - taken < 1) taken = health - 1;
  targ->health = G_SaturateToInt(static_cast<double>(health - taken));
  damage = G_SaturateToInt(static_cast<double>(taken));
  // Health is already lowered when the scripts are notified. They get the direction as it was
  // passed in, while the handler functions get the unit one.
  G_NotifyDamage(DamageName(), targ, attacker, dir, point, damage, meansOfDeath, dflags, attachSlot, partName, weapon,
                 alternate);
  // A row number outside the table falls back to row 0 instead of reading past the end.
  const EntityHandler& row = g_entityHandlers[targ->handlerRow < ENT_HANDLER_COUNT ? targ->handlerRow : 0];
  // Health is read again from the entity, so a change made to it during the notify decides between
  // pain and death.
  if (targ->health > 0) {
    if (row.onPain) row.onPain(targ, attacker, damage, point, meansOfDeath, unitDir, hitLocation, weapon, alternate);
    return;
  }
  // Limits how far below zero the health goes: 100 health and 5000 damage give -4900, stored as
  // -999. The damage passed to onDeath stays 5000.
  if (targ->health < DEATH_HEALTH_FLOOR) targ->health = DEATH_HEALTH_FLOOR;
  G_ScriptPushEntityOrUndefined(attacker);
  g_damageScriptCalls.notifyEntity(targ, DeathName(), 1);
  if (row.onDeath)
    row.onDeath(targ, inflictor, attacker, damage, meansOfDeath, weapon, alternate, unitDir, hitLocation, timeOffset);
}

void G_DamageClient(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                    int32_t hitLocation, int32_t timeOffset) {
  // Damage below 1 is refused here, unlike on the plain entity path, where it is raised to 1. The
  // raise to 1 in DamageActor therefore only affects hits that were scaled down.
  if (!targ->damageable || damage < 1 || hitLocation == HITLOC_SHIELD) return;
  GameClient* client = targ->gameClient;
  if (!client) return;
  if (VEH_IsPlayerProtected(targ)) return;
  // The client's own no-damage modes (the two ghost movement overrides); the entity's god flags
  // are the scripts' to apply when they finish the damage.
  if (client->frame.controlFlags & kClientNoDamageFlags) return;
  // A client that is not fully connected cannot be hurt.
  if (client->session.connectState != CON_CONNECTED) return;
  DamageActor(targ, &client->playerState, false, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon,
              alternate, hitLocation, timeOffset);
}

void G_DamageAgent(gentity* targ, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                   int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                   int32_t hitLocation, int32_t timeOffset) {
  // The same entry test as for clients, but without the vehicle, control-flag and connection
  // tests.
  if (!targ->damageable || damage < 1 || hitLocation == HITLOC_SHIELD) return;
  if (!targ->agentRec) return;
  DamageActor(targ, &targ->agentRec->ps, true, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon,
              alternate, hitLocation, timeOffset);
}

// Passes the damage on unscaled and does not test damageable or the move type. Anything without an
// agent record goes to the player callback, so self must be a player or an agent.
void G_DamageShieldedPlayer(gentity* self, gentity* inflictor, gentity* attacker, const float* dir,
                            const float* point, int32_t damage, int32_t dflags, int32_t meansOfDeath,
                            uint32_t weapon, bool alternate, int32_t timeOffset) {
  // The given weapon, else the inflictor's, else the attacker's, as the client damage reads it.
  if ((weapon & 0xFF) == 0) WeaponOfEntity(inflictor ? inflictor : attacker, &weapon, &alternate);
  auto call = self->agentRec ? g_damageScriptCalls.agentDamage : g_damageScriptCalls.playerDamage;
  if (call) call(self, inflictor, attacker, damage, dflags, meansOfDeath, weapon, alternate, point, dir, HITLOC_SHIELD,
                 timeOffset);
}

// The first match wins, so the order matters: a weapon of the frag class is settled by distance
// alone, whatever the means of death.
int32_t G_DeathKindCondition(const gentity* self, const gentity* attacker, int32_t meansOfDeath, uint32_t weapon,
                             bool alternate) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, alternate);
  if (def && BG_RecordValue<int32_t>(def, wd::kOffhandClass) == kOffhandClassFrag) {
    // An attacker 79 units away gives 2; one at exactly 80, or no attacker at all, gives 1.
    if (attacker && Math_Vec3DistanceSq(attacker->world.origin, self->world.origin) < kNearDeathDistanceSq) return 2;
    return 1;
  }
  // The range test relies on the grenade and projectile means being consecutive in their enum,
  // from MOD_GRENADE to MOD_PROJECTILE_SPLASH.
  if ((meansOfDeath >= MOD_GRENADE && meansOfDeath <= MOD_PROJECTILE_SPLASH) || meansOfDeath == MOD_EXPLOSIVE) return 2;
  if (meansOfDeath == MOD_MELEE && attacker) {
    const PlayerState* aps = G_EntityClientOrAgent(attacker);
    // A melee kill counts as a charge only when the attacker was charging at this very entity and
    // its first hand is still in the lunge. Any other melee falls through to the tests below.
    if (aps && aps->chargeTarget == G_EntityNumber(self) && aps->weaponHands[0].state == WS_MELEE_LUNGE) return 3;
  }
  if (meansOfDeath == MOD_MELEE_DOG) return 4;
  if (meansOfDeath == MOD_MELEE_ALIEN) return 5;
  if ((weapon & 0xFF) != 0 && BG_GetWeaponClass(weapon, alternate) == WEAPCLASS_SPREAD) return 1;
  return 0;
}

int32_t G_HitZoneCondition(int32_t hitLocation) {
  switch (hitLocation) {
    case HITLOC_HELMET:
    case HITLOC_HEAD:
      return 1;
    case HITLOC_NECK:
    case HITLOC_TORSO_UPPER:
      return 2;
    default:
      // The legs are tested as a range, so their hit locations must stay consecutive from the
      // right upper leg to the left foot. Anything not matched gives 0.
      return hitLocation >= HITLOC_RIGHT_LEG_UPPER && hitLocation <= HITLOC_LEFT_FOOT ? 3 : 0;
  }
}

// Compares the way the hit travels with the way the victim faces: 0 is from the front, 3 from
// behind, 1 and 2 from the sides. The thresholds are cosines, so dir should have unit length. A
// null dir counts as the front.
int32_t G_HitSideCondition(const float* viewAngles, const float* dir, int32_t meansOfDeath) {
  if (!dir) return 0;
  float forward[3], right[3];
  Math_YawToVectors2D(viewAngles[1], forward, right);
  const float h = dir[0] * forward[0] + dir[1] * forward[1];
  // Front and back each reach 45 degrees to either side of the facing line, or 60 degrees for
  // melee, which leaves narrower sides.
  const float c = meansOfDeath == MOD_MELEE ? 0.5f : 0.70710677f;
  // At yaw 0 forward is (1, 0). A dir of (0, 1) has h = 0 and a positive cross product, so the
  // result is 2; (0, -1) gives 1. A dir of (-1, 0) has h = -1 and goes on to give 0.
  if (h * h < c * c) return dir[1] * forward[0] - dir[0] * forward[1] > 0.0f ? 2 : 1;
  return h < 0.0f ? 0 : 3;
}

namespace {

void SetDeathConditions(gentity* self, PlayerState* ps, gentity* attacker, int32_t meansOfDeath, int32_t hitLocation,
                        const float* dir, uint32_t weapon) {
  ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(self));
  // Without an animation record only the conditions are skipped; the callers still play the death
  // event.
  if (!ci) return;
  BG_SetConditionValue(ci, ANIM_COND_DAMAGETYPE,
                       static_cast<uint64_t>(G_DeathKindCondition(self, attacker, meansOfDeath, weapon, false)));
  BG_SetConditionValue(ci, ANIM_COND_HITLOCATION, static_cast<uint64_t>(G_HitZoneCondition(hitLocation)));
  BG_SetConditionValue(ci, ANIM_COND_HITDIRECTION,
                       static_cast<uint64_t>(G_HitSideCondition(ps->viewAngles, dir, meansOfDeath)));
}

int32_t PlayDeathEvent(PlayerState* ps) {
  // Negative results become 0, so callers can use the value directly as a duration.
  // G_PlayDeathAnimScript returns the raw result instead, which lets a script see -1.
  const int32_t duration = BG_AnimScriptEventChoice(ps, ANIM_ET_DEATH, false, true, nullptr);
  return duration > 0 ? duration : 0;
}

}  // namespace

int32_t G_SetDeathAnimConditions(gentity* self, gentity* inflictor, gentity* attacker, int32_t meansOfDeath,
                                 int32_t hitLocation, const float* dir, uint32_t weapon) {
  (void)inflictor;
  PlayerState* ps = StateOf(self);
  // An entity that is neither a player nor an agent has no death animation and gets 0, where
  // G_PlayDeathAnimScript answers -1.
  if (!ps) return 0;
  SetDeathConditions(self, ps, attacker, meansOfDeath, hitLocation, dir, weapon);
  return PlayDeathEvent(ps);
}

int32_t G_PlayDeathAnimScript(gentity* self, gentity* attacker, int32_t meansOfDeath, uint32_t weapon,
                              int32_t hitLocation, const float* dir) {
  PlayerState* ps = StateOf(self);
  if (!ps) return -1;
  SetDeathConditions(self, ps, attacker, meansOfDeath, hitLocation, dir, weapon);
  return BG_AnimScriptEventChoice(ps, ANIM_ET_DEATH, false, true, nullptr);
}

void G_DropDeathGrenades(gentity* self, int32_t meansOfDeath) {
  PlayerState* ps = StateOf(self);
  if (!ps) return;
  // Time left on the fuse means a grenade was in hand at the moment of death.
  if (ps->fuseTimeLeft != 0) {
    const uint32_t grenade = (ps->weaponModeBits & kWeaponModeOffhandHeld) ? ps->offhandWeapon : ps->currentWeapon;
    if ((grenade & 0xFF) != 0) {
      const WeaponDef* def = BG_GetWeaponDef(grenade, false);
      int32_t fuse;
      // A grenade that cannot be cooked starts its full fuse when dropped. Otherwise the remaining
      // time is kept and scaled: 1500 left at scale 0.5 gives 750, and a scale of 0 or less counts
      // as 1.
      if (def && !BG_DefActionFlag(def, wd::kCookable)) {
        fuse = BG_GetWeaponFuseTime(grenade, false);
      } else {
        const float scale = ps->fuseTimeScale > 0.0f ? ps->fuseTimeScale : 1.0f;
        fuse = G_SaturateToInt(static_cast<double>(ps->fuseTimeLeft) * static_cast<double>(scale));
      }
      SpawnDroppedGrenade(self, grenade, fuse);
    }
  }
  // The perk's grenade comes in addition to the one in hand. Suicide stops only the perk's
  // grenade, as the first drop is already done.
  if (meansOfDeath == MOD_SUICIDE || !(ps->perks[0] & kPerkGrenadeDeath)) return;
  const char* name = Dvar_GetStringByName("perk_grenadeDeath");
  const int32_t index = name && name[0] ? BG_WeaponIndexForName(name) : 0;
  // Index 0 means no weapon, which covers a dvar that is absent or empty.
  if (index <= 0) return;
  SpawnDroppedGrenade(self, static_cast<uint32_t>(index), BG_GetWeaponFuseTime(static_cast<uint32_t>(index), false));
}

bool G_IsShockedOfKind1(const PlayerState* ps) {
  if (!(ps->moveFlags & MOVEF_SHOCKED)) return false;
  // Start and duration are added in 64 bits so the sum cannot wrap. A shock from 1000 lasting 500
  // still runs at 1499 and is over at 1500.
  const int64_t end = static_cast<int64_t>(BG_PlayerStateWord(ps, PS_SHOCK_START_OFFSET)) +
                      BG_PlayerStateWord(ps, PS_SHOCK_DURATION_OFFSET);
  if (end <= level.time) return false;
  const ShellshockParams* params = BG_GetShellshockParams(BG_PlayerStateWord(ps, PS_SHOCK_INDEX_OFFSET));
  return params && params->screenType == 1;
}

void G_PlayerDie(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                 uint32_t weapon, bool alternate, const float* dir, int32_t hitLocation, int32_t timeOffset) {
  GameClient* client = self->gameClient;
  if (!client || !DObj_GetForEntity(self)) return;
  PlayerState* ps = &client->playerState;
  // Stops the horizontal rush of a melee charge before the checks below, so it applies even when
  // the death is then refused.
  if (ps->moveFlags & MOVEF_MELEE_CHARGE) ps->velocity[0] = ps->velocity[1] = 0.0f;
  // Death needs a move type up to MOVE_LINKED, or last stand, and no blocking status bit. The dead
  // move types set below are meant to keep a body from dying twice.
  if (!((ps->moveType <= MOVE_LINKED || (ps->statusFlags & PS_STATUS_LAST_STAND)) &&
        !(ps->statusFlags & kStatusDeathBlocked)))
    return;
  if (BG_ShouldLoadBotData() || BG_AgentsEnabled()) AI_OnActorDeath(self, attacker, meansOfDeath);
  // A turret's kill is credited to its owner, when it has one. AI_OnActorDeath above has already
  // been given the turret itself.
  if (attacker && attacker->entityState.kind == ET_TURRET)
    if (gentity* owner = OwnerOf(attacker)) attacker = owner;
  G_DropDeathGrenades(self, meansOfDeath);
  G_ScriptPushEntityOrUndefined(attacker);
  g_damageScriptCalls.notifyEntity(self, DeathName(), 1);
  // A linked player gets the linked form of the dead state, so the link is not lost from the move
  // type.
  ps->moveType = ps->moveType == MOVE_LINKED ? MOVE_DEAD_LINKED : MOVE_DEAD;
  // Runs before the killed callback, which needs the duration, and before LayDown, which replaces
  // the view angles used for the hit side.
  const int32_t duration = G_SetDeathAnimConditions(self, inflictor, attacker, meansOfDeath, hitLocation, dir, weapon);
  if (g_damageScriptCalls.playerKilled)
    g_damageScriptCalls.playerKilled(self, inflictor, attacker, damage, meansOfDeath, weapon, alternate, dir,
                                     hitLocation, timeOffset, duration);
  if (SV_GetClient(G_EntityNumber(self)) && SV_GetClient(G_EntityNumber(self))->botKind == CLIENT_BOT) Bot_OnDeath(self);
  LayDown(self, ps, inflictor, attacker);
  client->session.deathTime = level.time;
  // From here on the entity uses the handler row for a player already dead.
  self->handlerRow = ENT_HANDLER_PLAYER_NO_DIE;
}

// Follows the same order as G_PlayerDie, with the state taken from the agent record and the AI
// told of the death without a condition.
void G_AgentDie(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                uint32_t weapon, bool alternate, const float* dir, int32_t hitLocation, int32_t timeOffset) {
  Agent* agent = self->agentRec;
  if (!agent || !DObj_GetForEntity(self)) return;
  PlayerState* ps = &agent->ps;
  if (ps->moveFlags & MOVEF_MELEE_CHARGE) ps->velocity[0] = ps->velocity[1] = 0.0f;
  if (!((ps->moveType <= MOVE_LINKED || (ps->statusFlags & PS_STATUS_LAST_STAND)) &&
        !(ps->statusFlags & kStatusDeathBlocked)))
    return;
  AI_OnActorDeath(self, attacker, meansOfDeath);
  if (attacker && attacker->entityState.kind == ET_TURRET)
    if (gentity* owner = OwnerOf(attacker)) attacker = owner;
  G_DropDeathGrenades(self, meansOfDeath);
  G_ScriptPushEntityOrUndefined(attacker);
  g_damageScriptCalls.notifyEntity(self, DeathName(), 1);
  ps->moveType = ps->moveType == MOVE_LINKED ? MOVE_DEAD_LINKED : MOVE_DEAD;
  SetDeathConditions(self, ps, attacker, meansOfDeath, hitLocation, dir, weapon);
  const int32_t animWord = reinterpret_cast<const int32_t*>(&self->entityState)[kWordAnims];
  // When the bit is set the death event is not played and the scripts get a duration of 0, though
  // the conditions above have still been set.
  const int32_t duration = (animWord & kStateAnimsHeld) ? 0 : PlayDeathEvent(ps);
  if (g_damageScriptCalls.agentKilled)
    g_damageScriptCalls.agentKilled(self, inflictor, attacker, damage, meansOfDeath, weapon, alternate, dir,
                                    hitLocation, timeOffset, duration);
  Agent_OnDeath(self);
  LayDown(self, ps, inflictor, attacker);
  agent->deathTime = level.time;
  self->handlerRow = ENT_HANDLER_AGENT_NO_DIE;
}
