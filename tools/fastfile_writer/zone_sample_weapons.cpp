// The sample weapons' values.
#include "fastfile_writer/zone_sample_weapons.h"

#include <cstring>

#include "fastfile_writer/zone_anim_builder.h"

namespace {

// Weapon types and classes as the definitions store them.
constexpr int32_t kTypeBullet = 1, kTypeGrenade = 2, kTypeProjectile = 3;
constexpr int32_t kClassGrenade = 6, kClassRocketLauncher = 7, kClassThrowingKnife = 9;
constexpr int32_t kInventoryOffhand = 1;
constexpr int32_t kExplodeGrenade = 0, kExplodeRocket = 1, kExplodeSmoke = 5;

struct Projectile {
  int32_t radius, inner, outer;
  float cone;
  int32_t speed, upSpeed, arming;
  float lifetime;
};

void PutProjectile(FFWWeaponDescription* w, const Projectile& p) {
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 0, p.radius);
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 4, p.inner);
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 8, p.outer);
  FFW_PutF32(&w->def, FFW_WEAPDEF_PROJECTILE + 12, p.cone);
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 24, p.speed);
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 28, p.upSpeed);
  FFW_PutI32(&w->def, FFW_WEAPDEF_PROJECTILE + 32, p.arming);
  FFW_PutF32(&w->def, FFW_WEAPDEF_PROJECTILE + 36, p.lifetime);
}

// Grenades keep most of their speed along a surface and little across it.
void Bounce(FFWWeaponDescription* w) {
  w->parallelBounce.assign(FFW_WEAPDEF_BOUNCE_SURFACES, 0.55f);
  w->perpendicularBounce.assign(FFW_WEAPDEF_BOUNCE_SURFACES, 0.3f);
}

// Reload times (ms) in the definition's timing table: the whole reload and the moment its
// rounds reach the clip, from a part-full clip and from an empty one. Without them a reload
// ends at once with no rounds added and starts again at the next command.
constexpr uint32_t kTimingReload = 12, kTimingReloadEmpty = 14, kTimingReloadAdd = 15, kTimingReloadEmptyAdd = 16;

void Reload(FFWWeaponDescription* w, int32_t time, int32_t emptyTime) {
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * kTimingReload, time);
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * kTimingReloadEmpty, emptyTime);
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * kTimingReloadAdd, time * 3 / 4);
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * kTimingReloadEmptyAdd, emptyTime * 3 / 4);
}

void Offhand(FFWWeaponDescription* w, int32_t offhandClass) {
  FFW_PutI32(&w->def, FFW_WEAPDEF_WEAPON_TYPE, kTypeGrenade);
  FFW_PutI32(&w->def, FFW_WEAPDEF_WEAPON_CLASS, kClassGrenade);
  FFW_PutI32(&w->def, FFW_WEAPDEF_INVENTORY_TYPE, kInventoryOffhand);
  FFW_PutI32(&w->def, FFW_WEAPDEF_OFFHAND_CLASS, offhandClass);
  FFW_PutI32(&w->def, FFW_WEAPDEF_MAX_AMMO, 2);
  FFW_PutI32(&w->def, FFW_WEAPDEF_FUSE_TIME, 3500);
  FFW_PutU8(&w->def, FFW_WEAPDEF_SPINS_WHEN_THROWN, 1);
  Bounce(w);
}

}  // namespace

FFWWeaponDescription FFW_SampleWeapon(const char* name) {
  FFWWeaponDescription w;
  w.name = name;
  FFW_PutF32(&w.def, FFW_WEAPDEF_FIRE_TIME_SCALE, 1.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_RANGE_SCALE, 1.0f);
  if (std::strcmp(name, "rifle_mp") == 0) {
    // The sample hitscan rifle (the rifle class is the zero value; type 0 is no weapon at all,
    // which the server refuses to fire): a 30-round clip, 120 in reserve, 600 shots a minute,
    // three body hits kill at close range. A melee blow kills at once, so that players whose
    // ammunition has run out still fight (and die, and spawn again with a full rifle).
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, kTypeBullet);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MELEE_DAMAGE, 135);
    w.ammoName = name;
    w.clipName = name;
    FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, 30);
    FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, 100);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, 120);
    FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, 120);
    FFW_PutI32(&w.def, FFW_WEAPDEF_SHOT_COUNT, 1);
    FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, 40);
    FFW_PutI32(&w.def, FFW_WEAPDEF_PLAYER_DAMAGE, 40);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_DAMAGE, 20);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_PLAYER_DAMAGE, 20);
    FFW_PutF32(&w.def, FFW_WEAPDEF_NEAR_RANGE, 1000.0f);
    FFW_PutF32(&w.def, FFW_WEAPDEF_FAR_RANGE, 2500.0f);
    Reload(&w, 2000, 2600);
  } else if (std::strcmp(name, "defaultweapon_mp") == 0) {
    // What a player holds when given nothing else: a weak bullet weapon with a small clip (type
    // 0 would end the map at its first shot), with the rifle's melee blow.
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, kTypeBullet);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MELEE_DAMAGE, 135);
    w.ammoName = name;
    w.clipName = name;
    FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, 8);
    FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, 250);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, 32);
    FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, 32);
    FFW_PutI32(&w.def, FFW_WEAPDEF_SHOT_COUNT, 1);
    FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, 20);
    FFW_PutI32(&w.def, FFW_WEAPDEF_PLAYER_DAMAGE, 20);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_DAMAGE, 10);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_PLAYER_DAMAGE, 10);
    FFW_PutF32(&w.def, FFW_WEAPDEF_NEAR_RANGE, 500.0f);
    FFW_PutF32(&w.def, FFW_WEAPDEF_FAR_RANGE, 1500.0f);
    Reload(&w, 1500, 1800);
  } else if (std::strcmp(name, "frag_grenade_mp") == 0) {
    Offhand(&w, 1);
    PutProjectile(&w, {256, 130, 40, 180.0f, 0, 0, 0, 3.5f});
    FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, kExplodeGrenade);
    FFW_PutU8(&w.def, FFW_WEAPDEF_TIMED_DETONATION, 1);
    FFW_PutU8(&w.def, FFW_WEAPDEF_ROLLS, 1);
  } else if (std::strcmp(name, "smoke_grenade_mp") == 0) {
    Offhand(&w, 2);
    PutProjectile(&w, {0, 0, 0, 180.0f, 0, 0, 0, 1.5f});
    FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, kExplodeSmoke);
  } else if (std::strcmp(name, "throwingknife_mp") == 0) {
    Offhand(&w, 4);
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, kClassThrowingKnife);
    FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, 135);
    PutProjectile(&w, {0, 0, 0, 180.0f, 0, 0, 0, 10.0f});
    FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, 3);  // no blast of its own
    FFW_PutI32(&w.def, FFW_WEAPDEF_STICKINESS, 2);
    FFW_PutU8(&w.def, FFW_WEAPDEF_STICKS_TO_PLAYERS, 1);
  } else if (std::strcmp(name, "rpg_mp") == 0 || std::strcmp(name, "stinger_mp") == 0) {
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, kTypeProjectile);
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, kClassRocketLauncher);
    FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, 150);
    FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, 2);
    FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, 1);
    PutProjectile(&w, {256, 200, 40, 180.0f, 2000, 0, 150, 10.0f});
    FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, kExplodeRocket);
    FFW_PutU8(&w.def, FFW_WEAPDEF_FLAGS + 20, 1);  // explodes on impact
    if (std::strcmp(name, "rpg_mp") == 0) {
      FFW_PutF32(&w.def, FFW_WEAPDEF_ACCELERATION_TIME, 0.3f);
      FFW_PutF32(&w.def, FFW_WEAPDEF_DRIFT_ACCELERATION, 40.0f);
      FFW_PutF32(&w.def, FFW_WEAPDEF_WANDER, 0.25f);     // interval
      FFW_PutF32(&w.def, FFW_WEAPDEF_WANDER + 4, 6.0f);  // amplitude
      FFW_PutI32(&w.def, FFW_WEAPDEF_WANDER + 8, 600);   // start distance
    } else {
      FFW_PutI32(&w.def, FFW_WEAPDEF_GUIDANCE_TYPE, 1);
      FFW_PutF32(&w.def, FFW_WEAPDEF_STEERING_ACCELERATION, 3000.0f);
    }
  }
  return w;
}

bool FFW_AddSampleWeaponModel(FFWNode* header, const std::string& name, std::string* error) {
  // The definition's two lists of 64 models, one per camouflage: the gun models and the world
  // models.
  constexpr uint32_t kGunModels = 8, kWorldModels = 840;
  for (const auto& [at, suffix] : {std::pair{kGunModels, "_gun"}, std::pair{kWorldModels, "_world"}}) {
    FFWModelDescription model;
    model.name = name + suffix;
    FFWModelBone bone;
    bone.name = "tag_origin";
    model.bones = {bone};
    model.lods.push_back(FFWModelLod{});
    model.lods[0].bones = {0};
    FFWNode node;
    if (!FFW_BuildXModel(model, &node, error)) return false;
    FFWField& list = FFW_NodeField(&FFW_NodeField(header, 8).records[0], at);
    list.records.assign(64, FFW_MakeNode(8));
    FFW_NodeField(&list.records[0], 0).records.push_back(node);
  }
  return true;
}
