#pragma once
// A missile's own fields, laid over the entity's per-kind area, and the flags they use.
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

enum MissileFlags : int32_t {
  MISSILE_DRIFT = 0x1,
  MISSILE_HAS_TARGET = 0x2,
  MISSILE_TARGET_ENTITY = 0x4,
  MISSILE_TARGET_AHEAD = 0x8,
  MISSILE_GUIDANCE_ENDED = 0x10,
  MISSILE_BOOST_ARMED = 0x20,
  MISSILE_BOOST_USED = 0x40,
  MISSILE_REMOTE = 0x80,
  MISSILE_LAUNCHED = 0x100,
};

// Flags word bits of missiles.
constexpr uint32_t GFL_MISSILE_NO_DRIFT = 0x100;
constexpr uint32_t GFL_CLIPS_TO_GROUND = 0x10000;
constexpr uint32_t GFL_SUPPORTS_MISSILE = 0x800;  // something came to rest on the entity

// The missile's parent (credited with the damage and notified) is the entity's sourceEntity,
// a handle that release clears.
struct MissileEntity {
  float distanceTravelled;
  float restNormal[3];
  int32_t throwerWord;
  int32_t flags;  // MissileFlags
  int32_t timeOffset;
  int32_t spawnTime;
  float driftDelay;
  float driftVelocity[3];  // launch drift: an acceleration added to the velocity every frame
  float targetOffset[3];
  float targetPosition[3];
  float launchPosition[3];
  int32_t topAttackPhase;
  float rollPhase;
  float rollSide;
  float predictedLanding[3];
  int32_t predictedLandingTime;  // 0: not predicted yet
  int32_t lastDangerTime;
  float driftRates[3];  // wander: pitch, yaw and roll turn rates in degrees per second
};
static_assert(sizeof(MissileEntity) <= sizeof(EntityKindData::words), "missile fields fit the per-kind area");

inline MissileEntity* G_Missile(gentity* ent) { return reinterpret_cast<MissileEntity*>(ent->kindData.words); }
inline const MissileEntity* G_Missile(const gentity* ent) {
  return reinterpret_cast<const MissileEntity*>(ent->kindData.words);
}
inline gentity* G_MissileParent(const gentity* ent) { return EntHandle_Get(&ent->sourceEntity); }

// Missiles of the weapon stick to any surface they hit; the definition is the one the missile
// values are read from (the alternate mode's when the weapon carries it).
bool G_MissileAlwaysSticks(uint32_t weapon, bool alt);

// The script constant of the text (a notify name), found once through the cache (start at -1).
ScrStringId G_MissileConstant(const char* text, int32_t* cache);

inline void G_MissileLerp(const float* a, const float* b, float f, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}
// The remote controller of a remote-controlled missile lies in the per-kind occupant handle.
inline gentity* G_MissileRemoteController(const gentity* ent) { return EntHandle_Get(&ent->kindData.occupant); }
