#pragma once
// A missile's own fields, laid over the entity's per-kind area, and the flags they use.
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "game/world/g_entity.h"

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

struct MissileEntity {
  EntHandle parent;  // credited with the damage and notified
  float distanceTravelled;
  float restNormal[3];
  int32_t throwerWord;
  int32_t flags;  // MissileFlags
  int32_t timeOffset;
  int32_t spawnTime;
  float driftDelay;
  float driftVelocity[3];
  float targetOffset[3];
  float targetPosition[3];
  float launchPosition[3];
  int32_t topAttackPhase;
  float rollPhase;
  float rollSide;
};
static_assert(sizeof(MissileEntity) <= sizeof(EntityKindData::words), "missile fields fit the per-kind area");

inline MissileEntity* G_Missile(gentity* ent) { return reinterpret_cast<MissileEntity*>(ent->kindData.words); }
inline const MissileEntity* G_Missile(const gentity* ent) {
  return reinterpret_cast<const MissileEntity*>(ent->kindData.words);
}
inline gentity* G_MissileParent(const gentity* ent) { return EntHandle_Get(&G_Missile(ent)->parent); }
