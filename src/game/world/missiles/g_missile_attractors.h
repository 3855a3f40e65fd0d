#pragma once
// Script-placed attractors and repulsors that bend the flight of unguided rockets.
#include <cstdint>

struct gentity;

constexpr int32_t MISSILE_ATTRACTOR_COUNT = 32;

struct MissileAttractor {
  uint8_t inUse;
  uint8_t isAttractor;
  int32_t entity;       // followed entity, 2047 a fixed point
  int32_t ownerFilter;  // 2047 every missile, else only missiles of this parent
  float point[3];
  float strength;
  float radius;
};
extern MissileAttractor g_missileAttractors[MISSILE_ATTRACTOR_COUNT];

void G_ResetMissileAttractors();
void G_ClearMissileAttractorsOfEntity(const gentity* ent);
// One frame of attraction for a freely flying rocket.
void G_MissileApplyAttractors(gentity* missile);

// Script builtins: create returns the slot index.
void GScr_MissileCreateAttractorEnt();
void GScr_MissileCreateAttractorOrigin();
void GScr_MissileCreateRepulsorEnt();
void GScr_MissileCreateRepulsorOrigin();
void GScr_MissileDeleteAttractor();
