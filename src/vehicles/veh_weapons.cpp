// Vehicle turrets and damage: turret aim and fire, the driver's fire, damage through the game
// type's script callback, pain and death recoil, explosion impulses and missile interception.
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "database/assets/weapons.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/missiles/g_missile.h"
#include "physics/phys_preset.h"
#include "physics/phys_settings.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_services.h"
#include "vehicles/veh_weapons.h"

namespace {

// Aims and fires vehicle turrets, and turns damage and explosions into script notifies, health
// loss, recoil or physics impulses. In a think, VEH_UpdateTurretFire finds the point being looked
// at and VEH_UpdateTurretAim turns the gun toward it through entity state. Driver shots run
// separately, from VEH_DriverFire to VEH_FireWeapon, paced by turretCooldown. VEH_DamageCallback
// filters damage and leaves the response to script, while VEH_DamageVehicle takes the health and
// picks the pain or death handler. Blast impulses and missile interception work directly on the
// vehicle instances.
constexpr uint32_t kButtonAttack = 0x1;
constexpr uint32_t kButtonAltMoves = 0x100000;
constexpr uint32_t kBlockDriverFire = 0x800;
constexpr int32_t kPiercing = 0x2;

// A negative index marks a missing bone. BoneOrigin and BoneTransform do not check for it, so
// callers test here first.
bool HasBone(const VehicleInstance* veh, int32_t slot) { return veh->tagBones[slot] >= 0; }

void BoneOrigin(VehicleInstance* veh, int32_t slot, float* out) {
  G_EntityBoneOrigin(veh->entity, veh->tagBones[slot], out);
}

void BoneTransform(VehicleInstance* veh, int32_t slot, float axis[3][3], float* origin) {
  G_EntityBoneTransform(veh->entity, veh->tagBones[slot], axis, origin);
}

bool TraceIsClear(const float* start, const float* end, int32_t pass, int32_t mask) {
  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, pass, mask, nullptr);
  // A trace that begins inside something counts as blocked even if its fraction is 1.
  return tr.fraction >= 1.0f && !tr.startSolid;
}

float ExplosiveScale(const VehicleDef* def) {
  PhysPresetValues preset{};
  Phys_GetPresetValues(def->phys.physPreset, &preset);
  const float force = physVeh_explodeForce ? physVeh_explodeForce->current.value : 800.0f;
  return preset.explosiveForceScale * force;
}

}  // namespace

// The right arc is stored as a positive size and negated here. With arcs 60 left and 45 right, a
// yaw of -50 becomes -45 and the flag is set; the flag is reset on each call, so its earlier value
// does not matter.
void VEH_ClampTurretYaw(const VehicleDef* def, float* yaw, bool* clamped) {
  *clamped = false;
  if (*yaw > def->turretLeftArc) {
    *yaw = def->turretLeftArc;
    *clamped = true;
  } else if (*yaw < -def->turretRightArc) {
    *yaw = -def->turretRightArc;
    *clamped = true;
  }
}

// The owner takes precedence, and a remote controller is looked up only when there is none. The
// function signals script and computes the aim point; it launches no shot and starts no cooldown
// itself.
void VEH_UpdateTurretFire(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  gentity* owner = VEH_Owner(ent);
  gentity* remote = owner ? nullptr : VEH_RemoteController(ent);
  gentity* driver = owner ? owner : remote;
  // An early exit leaves the target fields as they were; it does not deactivate an earlier target.
  if (!ent->entityState.weapon || !driver || !HasBone(veh, VEH_SLOT_FLASH) || !HasBone(veh, VEH_SLOT_BARREL)) return;
  // Scripts that fire the turret themselves (a remote controller's among them) wait for this
  // notify and pace their shots by the cooldown.
  if (veh->turretCooldown > 0) {
    veh->turretCooldown -= 50;
  } else if (driver->gameClient) {
    const GameClient* client = driver->gameClient;
    if ((client->session.currentCmd.buttonBits & kButtonAttack) && !(client->playerState.moveFlags & 0xc00))
      VEH_Notify(ent, "turret_fire");
  }
  veh->targetActive = 1;
  float start[3], dir[3];
  int32_t pass = driver->entityState.entityNum;
  if (remote) {
    if (HasBone(veh, VEH_SLOT_PLAYER))
      BoneOrigin(veh, VEH_SLOT_PLAYER, start);
    else
      Math_Vec3Copy(ent->world.origin, start);
    Math_AnglesToVectors(ent->world.angles, dir, nullptr, nullptr);
    // A remote view starts at the vehicle, so the trace has to ignore the vehicle. A seated
    // driver's view starts at the driver, who is ignored instead.
    pass = ent->entityState.entityNum;
  } else {
    const PlayerState* ps = G_EntityClientOrAgent(driver);
    if (ps) {
      G_GetPlayerViewOrigin(ps, start);
      Math_AnglesToVectors(ps->viewAngles, dir, nullptr, nullptr);
    } else {
      Math_Vec3Copy(driver->world.origin, start);
      Math_AnglesToVectors(driver->world.angles, dir, nullptr, nullptr);
    }
  }
  float end[3];
  Math_Vec3MA(start, 10240.0f, dir, end);
  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, pass, 0x280e091, nullptr);
  // Interpolates to the hit point: a fraction of 0.25 puts the target 2560 units away. With no hit
  // the fraction is 1 and the far end is used, so there is a target in either case.
  for (int32_t i = 0; i < 3; ++i) veh->targetPos[i] = start[i] + (end[i] - start[i]) * tr.fraction;
  float barrel[3], flash[3];
  BoneOrigin(veh, VEH_SLOT_BARREL, barrel);
  BoneOrigin(veh, VEH_SLOT_FLASH, flash);
  // Marks the barrel as blocked when something lies between the barrel and flash bones, as when
  // the muzzle pokes into a wall.
  veh->barrelBlocked =
      TraceIsClear(barrel, flash, ent->entityState.entityNum, static_cast<int32_t>(ent->moveClipMask)) ? 0 : 1;
}

// Converts the world direction to the target into angles relative to the turret base, steps the
// gun toward them within its arcs, and reports progress by notifies. The angles live in entity
// state, so each call continues from the last one.
void VEH_UpdateTurretAim(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  if (!veh->targetActive || ent->health <= 0 || !HasBone(veh, VEH_SLOT_BARREL)) {
    veh->turretRotating = 0;
    return;
  }
  float target[3];
  gentity* targetEnt = nullptr;
  // Without a target entity the stored point is used; otherwise the centre of the entity's linked
  // box plus an offset is tracked afresh on each call.
  if (veh->targetEnt == NoEntityNumber) {
    Math_Vec3Copy(veh->targetPos, target);
  } else {
    targetEnt = &g_entities[veh->targetEnt];
    Math_Vec3Add(targetEnt->world.linkedBox.midPoint, veh->targetOffset, target);
  }
  float barrelAxis[3][3], barrel[3];
  BoneTransform(veh, VEH_SLOT_BARREL, barrelAxis, barrel);
  Axis3 base;
  // Without a turret base bone, the vehicle's own orientation serves as the reference frame.
  if (HasBone(veh, VEH_SLOT_TURRET_BASE)) {
    float origin[3];
    BoneTransform(veh, VEH_SLOT_TURRET_BASE, base, origin);
  } else {
    Math_AnglesToAxis(veh->angles, base);
  }
  float d[3], desired[3];
  Math_Vec3Sub(target, barrel, d);
  Math_VecToAngles(d, desired);
  const gentity* owner = VEH_Owner(ent);
  // When the owner aims freely, yaw follows the view itself while pitch still comes from the
  // barrel-to-target line, so sideways distance between eye and barrel does not skew the turret.
  if (owner && veh->targetEnt == NoEntityNumber) {
    if (const float* view = VEH_ViewAngles(owner)) desired[1] = view[1];
  }
  desired[2] = 0.0f;
  Axis3 want, baseT, local;
  Math_AnglesToAxis(desired, want);
  // The transpose of a rotation is its inverse, so the product is the wanted orientation seen from
  // the base. On a level vehicle at yaw 90, a world yaw of 120 becomes a local yaw of 30.
  Math_AxisTranspose(base, baseT);
  Math_AxisMultiply(want, baseT, local);
  Math_AxisToAngles(local, desired);
  float pitch = VEH_GetStateFloat(ent, VEH_ES_GUN_PITCH);
  float yaw = VEH_GetStateFloat(ent, VEH_ES_GUN_YAW);
  const float current[3] = {pitch, yaw, 0.0f};
  float error[3];
  // Errors are measured before this call's step, so the notifies below describe the gun as it
  // stood on entry.
  Math_AnglesDiff180(desired, current, error);
  const float pitchError = std::fabs(error[0]), yawError = std::fabs(error[1]);
  const float step = def->turretRotateRate;
  pitch = Math_AngleStepToward(desired[0], pitch, step, 0.05f);
  yaw = Math_AngleStepToward(desired[1], yaw, step, 0.05f);
  bool pitchClamped = false;
  // The top arc limits the negative side of pitch and the bottom arc the positive side; both are
  // stored as positive sizes.
  if (pitch < -def->turretTopArc) {
    pitch = -def->turretTopArc;
    pitchClamped = true;
  } else if (pitch > def->turretBottomArc) {
    pitch = def->turretBottomArc;
    pitchClamped = true;
  }
  if (pitchClamped) VEH_Notify(ent, "turret_pitch_clamped");
  bool yawClamped = false;
  VEH_ClampTurretYaw(def, &yaw, &yawClamped);
  if (yawClamped) VEH_Notify(ent, "turret_yaw_clamped");
  VEH_SetStateFloat(ent, VEH_ES_GUN_PITCH, pitch);
  VEH_SetStateFloat(ent, VEH_ES_GUN_YAW, yaw);
  // An axis held at its arc limit is not counted as rotating, otherwise a target out of reach
  // would keep the turret turning forever. The stop notify is sent once, on the change from
  // rotating to not.
  if ((pitchError >= 2.0f && !pitchClamped) || (yawError >= 2.0f && !yawClamped)) {
    veh->turretRotating = 1;
  } else if (veh->turretRotating) {
    VEH_Notify(ent, "turret_rotate_stopped");
    veh->turretRotating = 0;
  }
  // The threshold is tighter than the one for rotation: at an error of 1.5 degrees the turret
  // counts as stopped but is still reported as not on target.
  if (pitchError < 1.0f && yawError < 1.0f) {
    VEH_Notify(ent, "turret_on_target");
    // Visibility is traced only for an entity target, with a zero-size box that makes it a line. A
    // bare point target reports turret_no_vis even when the gun is on it.
    if (targetEnt) {
      const Bounds point{};
      SV_TraceWorldAndEntities(&veh->targetHidden, barrel, target, &point, ent->entityState.entityNum,
                               targetEnt->entityState.entityNum, 0x801);
      VEH_Notify(ent, veh->targetHidden ? "turret_no_vis" : "turret_on_vistarget");
    } else {
      VEH_Notify(ent, "turret_no_vis");
    }
  } else {
    VEH_Notify(ent, "turret_not_on_target");
    VEH_Notify(ent, "turret_no_vis");
  }
}

// Fires once from each chosen barrel whose bone exists. The event and the notify follow the loop,
// so they go out once per call however many barrels fired.
void VEH_FireWeapon(gentity* driver, gentity* vehicle, const float* forward, const float* right, const float* up) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  float seat[3];
  if (HasBone(veh, VEH_SLOT_PLAYER))
    BoneOrigin(veh, VEH_SLOT_PLAYER, seat);
  else
    Math_Vec3Copy(vehicle->world.origin, seat);
  int32_t barrels[2] = {VEH_SLOT_FLASH, -1};
  // Mode 1 fires both barrels together. Mode 2 alternates: with barrelToggle at 0 the first flash
  // bone fires, and the next call uses the second. Without a turret weapon the mode is ignored and
  // the first barrel is used.
  const int32_t mode = def->turretWeapon ? def->dualFireMode : 0;
  if (mode == 1) {
    barrels[1] = VEH_SLOT_FLASH_2;
  } else if (mode == 2) {
    barrels[0] = veh->barrelToggle ? VEH_SLOT_FLASH_2 : VEH_SLOT_FLASH;
    veh->barrelToggle = !veh->barrelToggle;
  }
  const uint32_t weapon = vehicle->entityState.weapon;
  for (int32_t slot : barrels) {
    if (slot < 0 || !HasBone(veh, slot)) continue;
    float flash[3];
    BoneOrigin(veh, slot, flash);
    WeaponFireParams fire{};
    Math_Vec3Copy(forward, fire.forward);
    Math_Vec3Copy(right, fire.right);
    Math_Vec3Copy(up, fire.up);
    // The muzzle is put on the aim line through the seat, as far out as the flash bone. A flash
    // 100 units from the seat starts the shot at seat + 100 * forward, so it travels along the
    // line of sight and not parallel to it from the barrel.
    Math_Vec3MA(seat, Math_Vec3Distance(flash, seat), forward, fire.muzzle);
    fire.weapon = weapon;
    switch (BG_GetWeaponType(weapon, false)) {
      case WEAPTYPE_BULLET: G_FireBulletWeapon(vehicle, 0.0f, &fire, vehicle, false, level.time); break;
      case WEAPTYPE_GRENADE: G_FireGrenadeProjectile(vehicle, weapon, &fire); break;
      // Any weapon type other than bullet or grenade is launched as a rocket.
      default: G_FireRocketProjectile(vehicle, weapon, 0.0f, &fire, nullptr, nullptr, false); break;
    }
  }
  G_AddEntityEvent(vehicle, EV_FIRE_VEH_TURRET, driver->entityState.entityNum);
  VEH_Notify(vehicle, "turret_fire");
}

// Fires for the owner while attack is held, provided no blocking flag or alternate-moves button is
// set. The shot direction comes from the view angles, not from the current turret angles.
void VEH_DriverFire(gentity* vehicle) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  if (!veh || !vehicle->entityState.weapon) return;
  gentity* owner = VEH_Owner(vehicle);
  const PlayerState* ps = G_EntityClientOrAgent(owner);
  if (!ps || !HasBone(veh, VEH_SLOT_FLASH) || !HasBone(veh, VEH_SLOT_BARREL)) return;
  if (ps->moveFlags & kBlockDriverFire) return;
  const UserCmd* cmd = VEH_CurrentCmd(owner);
  if (!cmd || (cmd->buttonBits & kButtonAltMoves) || !(cmd->buttonBits & kButtonAttack)) return;
  // Reached only with attack held. Counting this function's decrements alone, a fire time of 100
  // makes the next two calls lower the cooldown to 50 and 0 and return, and the third fires.
  if (veh->turretCooldown > 0) {
    veh->turretCooldown -= 50;
    return;
  }
  int32_t fireTime = 0, delay = 0;
  BG_GetWeaponFireTime(ps, vehicle->entityState.weapon, false, false, &fireTime, &delay);
  veh->turretCooldown = fireTime;
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(ps->viewAngles, forward, right, up);
  VEH_FireWeapon(owner, vehicle, forward, right, up);
}

// Decides by means of death, using the definition's switches. A vehicle without a definition
// refuses damage, and means not listed here are accepted.
bool VEH_AcceptsDamage(const gentity* vehicle, int32_t meansOfDeath, int32_t dflags, uint32_t weapon, bool) {
  const VehicleDef* def = VEH_EntityDef(vehicle);
  if (!def) return false;
  switch (meansOfDeath) {
    case MOD_PISTOL_BULLET:
    // A vehicle closed to ordinary bullets can still be hurt by piercing ones if its definition
    // allows that.
    case MOD_RIFLE_BULLET: return def->takeBulletDamage || ((dflags & kPiercing) && def->takePiercingDamage);
    case MOD_GRENADE:
    case MOD_GRENADE_SPLASH:
      // Missile kind 6 has a switch of its own; other grenades share the general one.
      return BG_GetWeaponMissileKind(weapon) == 6 ? def->takeSpecialGrenadeDamage != 0 : def->takeGrenadeDamage != 0;
    case MOD_PROJECTILE: return def->takeProjectileDamage != 0;
    case MOD_PROJECTILE_SPLASH: return def->takeProjectileSplashDamage != 0;
    default: return true;
  }
}

// Returns whether the damage was accepted, not whether a script ran: without a callback or a
// running script system it still returns true. Health is not touched here.
bool VEH_DamageCallback(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                        int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                        int32_t hitLocation, int32_t value1, ScrStringId partName, int32_t value2) {
  if (!VEH_AcceptsDamage(vehicle, meansOfDeath, dflags, weapon, alternate)) return false;
  const uint32_t callback = g_scriptCallbacks.vehicleDamage;
  if (!callback || !Scr_IsRunning()) return true;
  char name[64] = "";
  BG_GetWeaponFullName(weapon, alternate, name, sizeof(name));
  float unit[3] = {0.0f, 0.0f, 0.0f};
  // The direction is normalised into a local copy, so the caller's vector stays intact. A missing
  // direction reaches the script as a zero vector.
  if (dir) Math_Vec3NormalizeTo(dir, unit);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // Pushed last is the script's first parameter: push in reverse.
  Scr_ReturnStringId(partName ? partName : ScrStr_FromText("", 0));
  Scr_ReturnInt(value1);
  Scr_ReturnInt(value2);
  Scr_ReturnStringId(G_HitLocationName(hitLocation));
  Scr_ReturnVector(unit);
  Scr_ReturnVector(point ? point : zero);
  Scr_ReturnText(name);
  // Out-of-range values get a fixed text, so the name lookup is not called with a bad index.
  if (meansOfDeath >= 0 && meansOfDeath < MOD_COUNT)
    Scr_ReturnStringId(G_MeansOfDeathName(meansOfDeath));
  else
    Scr_ReturnText("badMOD");
  Scr_ReturnInt(dflags);
  // The script sees at least 1 point of damage, even for a hit of zero or less.
  Scr_ReturnInt(damage < 1 ? 1 : damage);
  G_ScriptPushEntityOrUndefined(attacker);
  G_ScriptPushEntityOrUndefined(inflictor);
  // The 12 must equal the number of values pushed above; adding or dropping a parameter means
  // changing both.
  Scr_ReleaseThread(g_vehScriptCalls.runOnEntity(vehicle, callback, 12));
  return true;
}

// Takes the health first, then sends the damage notify, so listeners see the reduced value. What
// is left decides between the pain handler and the death path.
void VEH_DamageVehicle(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                       int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                       int32_t hitLocation, int32_t value, ScrStringId partName) {
  vehicle->health -= damage;
  // A lookup that finds no such string yields zero, and the notify is skipped.
  if (const ScrStringId notify = ScrStr_FindText("damage"))
    G_NotifyDamage(notify, vehicle, attacker, dir, point, damage, meansOfDeath, dflags, value, partName, weapon,
                   alternate);
  // An out-of-range handler row falls back to row 0, which keeps the table access in bounds.
  const EntityHandler& row = g_entityHandlers[vehicle->handlerRow < ENT_HANDLER_COUNT ? vehicle->handlerRow : 0];
  float unit[3] = {0.0f, 0.0f, 0.0f};
  if (dir) Math_Vec3NormalizeTo(dir, unit);
  if (vehicle->health > 0) {
    if (row.onPain) row.onPain(vehicle, attacker, damage, point, meansOfDeath, unit, hitLocation, weapon, alternate);
    return;
  }
  // Floors the health at -999, so repeated heavy hits cannot drive it ever lower.
  if (vehicle->health < -999) vehicle->health = -999;
  if (const ScrStringId death = ScrStr_FindText("death")) {
    char name[64] = "";
    // When the low eight bits of the weapon are zero, script gets undefined in place of a name.
    // One of the two values is pushed in either case, which keeps the argument count at 3.
    if (weapon & 0xff) {
      BG_GetWeaponFullName(weapon, alternate, name, sizeof(name));
      Scr_ReturnText(name);
    } else {
      Scr_ReturnUndefined();
    }
    if (meansOfDeath >= 0 && meansOfDeath < MOD_COUNT)
      Scr_ReturnStringId(G_MeansOfDeathName(meansOfDeath));
    else
      Scr_ReturnText("badMOD");
    G_ScriptPushEntityOrUndefined(attacker);
    g_vehScriptCalls.notify(vehicle, death, 3);
  }
  if (row.onDeath) row.onDeath(vehicle, inflictor, attacker, damage, meansOfDeath, weapon, alternate, unit, hitLocation, 0);
}

// The protection holds only while the owner handle resolves to a vehicle, the player state carries
// the required flag, and the vehicle is in player-driven mode with an immune definition.
bool VEH_DriverImmune(const gentity* player) {
  if (!player) return false;
  const gentity* vehicle = EntHandle_Get(&player->ownerHandle);
  const PlayerState* ps = G_EntityClientOrAgent(player);
  if (!vehicle || !vehicle->vehicleInstance || !ps || !(ps->entityFlags & 0x200000)) return false;
  const VehicleDef* def = VEH_EntityDef(vehicle);
  return vehicle->vehicleInstance->moveMode == VEH_MOVE_PLAYER && def && def->driverImmune;
}

// Splits the hit direction over the first two body axes and scales the parts by the maximum body
// pitch and roll. A hit straight along the first axis at strength 0.5 with maxBodyPitch 10 gives
// recoil[0] = 5. The vertical part is dropped by the two-component normalisation.
void VEH_ApplyRecoil(gentity* vehicle, const float* dir, float strength, float speedFactor, float accelLimit) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  Axis3 axis;
  Math_AnglesToAxis(vehicle->world.angles, axis);
  float r[2] = {Math_Vec3Dot(axis[0], dir), -Math_Vec3Dot(axis[1], dir)};
  Math_Vec2Normalize(r);
  const float s = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
  veh->recoil[0] = r[0] * s * def->maxBodyPitch;
  veh->recoil[1] = r[1] * s * def->maxBodyRoll;
  // Restarts the timing, so a new hit replaces a recoil still in progress and does not add to it.
  veh->recoilTime = 1.0f;
  veh->recoilPhase = 0.0f;
  veh->recoilSpeedLimit = speedFactor * veh->speed;
  veh->recoilAccelLimit = accelLimit;
}

namespace {

void RecoilFromAttacker(gentity* vehicle, const gentity* attacker, const float* dir) {
  if (!attacker || !dir) return;
  // The test uses the weapon in the attacker's entity state at this moment, not the weapon passed
  // with the damage.
  const WeaponType type = BG_GetWeaponType(attacker->entityState.weapon, false);
  if (type == WEAPTYPE_GRENADE || type == WEAPTYPE_PROJECTILE) VEH_ApplyRecoil(vehicle, dir, 1.0f, 0.0f, 0.0f);
}

}  // namespace

void VEH_Pain(gentity* vehicle, gentity* attacker, int32_t, const float*, int32_t, const float* direction, int32_t,
              uint32_t, bool) {
  // VEH_ApplyRecoil dereferences the instance without a check, so it is tested here.
  if (vehicle->vehicleInstance) RecoilFromAttacker(vehicle, attacker, direction);
}

void VEH_Die(gentity* vehicle, gentity*, gentity* attacker, int32_t, int32_t, uint32_t, bool, const float* direction,
             int32_t, int32_t) {
  VehicleInstance* veh = vehicle->vehicleInstance;
  if (!veh) return;
  // The owner is detached before the recoil is applied; a vehicle without one skips the unlink.
  if (VEH_Owner(vehicle)) VEH_UnlinkPlayer(veh);
  RecoilFromAttacker(vehicle, attacker, direction);
}

// Pushes physics vehicles whose boxes lie within the outer radius. A given direction is used as it
// stands with full strength; without one, the push leads away from the point and fades with
// distance.
void VEH_ApplyRadiusImpulse(const float* point, float inner, float outer, bool flat, float force, const float* dir) {
  for (VehicleInstance& veh : g_vehicleInstances) {
    if (!veh.entity || !veh.physVehicle) continue;
    const Bounds& box = veh.entity->world.linkedBox;
    float d2 = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
      // Distance is taken to the box surface and not its centre: 80 units from the middle along an
      // axis with half size 50 counts as 30, and a point inside the box counts as 0.
      const float e = std::fmax(0.0f, std::fabs(point[i] - box.midPoint[i]) - box.halfSize[i]);
      d2 += e * e;
    }
    if (d2 >= outer * outer) continue;
    float scale = 1.0f;
    float direction[3];
    if (dir) {
      Math_Vec3Copy(dir, direction);
    } else {
      // Full strength inside the inner radius, then a linear fall to 0 at the outer one. With
      // radii 100 and 300, a distance of 200 gives 0.5. The two range checks ensure outer exceeds
      // inner here, so the divisor is positive.
      if (d2 > inner * inner) scale = (outer - std::sqrt(d2)) / (outer - inner);
      Math_Vec3Sub(veh.entity->world.origin, point, direction);
      if (flat)
        direction[2] = 0.0f;
      else
        direction[2] += 24.0f;
      // A blast at almost the same spot gives no usable direction, so a fixed one along x is
      // taken.
      if (Math_Vec3Normalize(direction) < 0.01f) Math_Vec3Set(direction, 1.0f, 0.0f, 0.0f);
    }
    if (PhysVeh_IsDetached(veh.physVehicle)) continue;
    float impulse[3];
    Math_Vec3Scale(direction, scale * force * ExplosiveScale(VEH_DefOf(&veh)), impulse);
    PhysVeh_ApplyExplosionImpulse(veh.physVehicle, impulse, nullptr);
  }
}

// Applies to explosive means of death and ignores the rest. The range test depends on the order of
// the enum, so a value inserted between its ends becomes explosive too. There is no falloff here;
// the caller's scale has to include it.
void VEH_ApplyExplosionImpulse(VehicleInstance* veh, const float* dir, int32_t meansOfDeath, float scale,
                               const float* point) {
  if (!veh->physVehicle || PhysVeh_IsDetached(veh->physVehicle)) return;
  if (!((meansOfDeath >= MOD_EXPLOSIVE_BULLET && meansOfDeath <= MOD_PROJECTILE_SPLASH) ||
        meansOfDeath == MOD_EXPLOSIVE))
    return;
  float impulse[3];
  Math_Vec3Scale(dir, scale * ExplosiveScale(VEH_DefOf(veh)), impulse);
  PhysVeh_ApplyExplosionImpulse(veh->physVehicle, impulse, point);
}

// Checks one step of a missile's flight against each vehicle that can intercept. The first match
// detonates the missile and ends the search, so a single vehicle spends a charge on it. The return
// value says whether the missile was destroyed.
bool VEH_TryInterceptMissile(gentity* missile, const float* next) {
  // Where the rocket left its launcher: the trajectory base moves on with the flight.
  const float* launch = G_Missile(missile)->launchPosition;
  for (VehicleInstance& veh : g_vehicleInstances) {
    if (!veh.entity) continue;
    const VehicleDef* def = VEH_DefOf(&veh);
    if (!def || !def->interceptEnabled || veh.interceptsLeft <= 0 || level.time < veh.nextInterceptTime) continue;
    const float* v = veh.origin;
    // Missiles launched from inside the minimum distance are let through, however near they come.
    if (Math_Vec3Distance(v, launch) < def->interceptMinDist) continue;
    if (Math_Vec3Distance(v, next) > def->interceptRange) continue;
    float position[3];
    Math_Vec3Copy(missile->world.origin, position);
    float seg[3];
    Math_Vec3Sub(next, position, seg);
    const float len2 = Math_Vec3LengthSq(seg);
    // A nearly motionless step skips the division by its squared length, and the missile explodes
    // where it is.
    if (len2 > 0.01f) {
      // First point of the segment on the sphere of the interception range.
      float m[3];
      Math_Vec3Sub(position, v, m);
      const float b = Math_Vec3Dot(m, seg);
      const float c = Math_Vec3LengthSq(m) - def->interceptRange * def->interceptRange;
      // Solves |m + t * seg| = range for the earlier t. With range 100 and a missile going from
      // 150 to 90 units straight at the vehicle, t = (9000 - 6000) / 3600 = 0.83, which puts the
      // blast at 100 units.
      const float disc = b * b - len2 * c;
      if (disc >= 0.0f) {
        float t = (-b - std::sqrt(disc)) / len2;
        // A negative t means the missile was already inside the sphere, so it stays at its present
        // position.
        if (t < 0.0f) t = 0.0f;
        if (t <= 1.0f) Math_Vec3MA(position, t, seg, position);
      }
    }
    // The missile is moved before it is detonated, so the explosion happens at the crossing point
    // and not at the start of the step.
    G_SetEntityOrigin(missile, position);
    float dir[3];
    Math_Vec3Sub(position, v, dir);
    Math_Vec3Normalize(dir);
    G_ExplodeMissile(missile, dir, veh.entity);
    veh.interceptsLeft -= 1;
    // The delay is given in seconds and level time in milliseconds: 1.5 becomes 1500.
    veh.nextInterceptTime = level.time + static_cast<int32_t>(def->interceptDelay * 1000.0f);
    return true;
  }
  return false;
}

// The game world's names for these steps.
void VEH_DamageEntity(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                      int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                      int32_t hitLocation, int32_t attachSlot, ScrStringId partName, int32_t timeOffset) {
  // The result is dropped, so a caller cannot tell refused damage from accepted. The attach slot
  // and time offset travel as the callback's two plain integer values.
  VEH_DamageCallback(vehicle, inflictor, attacker, dir, point, damage, dflags, meansOfDeath, weapon, alternate,
                     hitLocation, attachSlot, partName, timeOffset);
}
bool VEH_IsPlayerProtected(const gentity* player) { return VEH_DriverImmune(player); }
void G_VehiclePushFromDamage(gentity* vehicle, const float* dir, int32_t meansOfDeath, float scale,
                             const float* point) {
  // VEH_ApplyExplosionImpulse reads the instance at once, so entities without one are filtered out
  // here.
  if (vehicle->vehicleInstance) VEH_ApplyExplosionImpulse(vehicle->vehicleInstance, dir, meansOfDeath, scale, point);
}
