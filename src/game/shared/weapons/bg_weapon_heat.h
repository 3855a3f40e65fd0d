#pragma once
// The heat and barrel spin of a mounted weapon, computed from the value and time at which each
// last changed direction, so that every reader of the turret's entity state agrees.
#include <cstddef>
#include <cstdint>

#include "game/shared/entity_state.h"

struct WeaponDef;

// Kept in the turret's type words from word 21 on.
struct TurretHeatState {
  uint8_t otherWords[12];
  int32_t spinStartTime;  // ms
  uint16_t spinFraction;  // x 65535
  uint16_t heatFraction;  // x 65535
  int32_t heatStartTime;  // ms
  uint8_t spinRising;
  uint8_t overheated;
  uint8_t heatRising;
  uint8_t pad27;
};
static_assert(offsetof(TurretHeatState, spinStartTime) == 12 && offsetof(TurretHeatState, heatStartTime) == 20 &&
              offsetof(TurretHeatState, spinRising) == 24 && offsetof(TurretHeatState, heatRising) == 26);
static_assert(sizeof(TurretHeatState) <= sizeof(EntityState::typeWords));

inline TurretHeatState* BG_TurretHeatState(EntityState* es) { return reinterpret_cast<TurretHeatState*>(es->typeWords); }
inline const TurretHeatState* BG_TurretHeatState(const EntityState* es) {
  return reinterpret_cast<const TurretHeatState*>(es->typeWords);
}

float BG_WeaponSpinFraction(const WeaponDef* def, const TurretHeatState* state, int32_t time);
float BG_WeaponHeatFraction(const WeaponDef* def, const TurretHeatState* state, int32_t time);
// The stored form of a fraction (x 65535, truncated).
uint16_t BG_StoreHeatFraction(float fraction);
