#pragma once
// The networked state of an entity: 64 words of game meaning and two trailing words, 264
// bytes as the delta coders address them. A player's entity state is filled from its player
// state after each think.
#include <cstddef>
#include <cstdint>

// Type, start time and duration (ms), base and delta vectors.
struct Trajectory {
  int32_t type;
  int32_t startTime;
  int32_t duration;
  float base[3];
  float delta[3];
};
static_assert(sizeof(Trajectory) == 36);

// One slot of a four-slot event ring.
struct EventSlot {
  int32_t event;
  int32_t parameter;
};

struct EntityState {
  int32_t entityNum;
  int32_t kind;         // EntityType; 20 + n for a temporary entity carrying event n
  uint32_t stateFlags;  // for players the entityFlags, plus 0x40000 dead and 0x80000 sights
  Trajectory positionTrajectory;  // words 3-11
  Trajectory angleTrajectory;     // words 12-20
  int32_t typeWords[19];          // words 21-39, meaning by entity type
  int32_t eventSequence;          // word 40
  EventSlot events[4];            // words 41-48
  uint32_t weapon;                // word 49, PackedWeapon
  int32_t weaponAlternate;        // word 50
  int32_t words51[5];
  uint32_t partMask[8];  // words 56-63
  int32_t tail[2];       // carried by the coders, not read by the game rules
};
static_assert(sizeof(EntityState) == 264);
static_assert(offsetof(EntityState, kind) == 4 && offsetof(EntityState, stateFlags) == 8);
static_assert(offsetof(EntityState, positionTrajectory) == 12 && offsetof(EntityState, angleTrajectory) == 48);
static_assert(offsetof(EntityState, eventSequence) == 160 && offsetof(EntityState, events) == 164);
static_assert(offsetof(EntityState, weapon) == 196 && offsetof(EntityState, partMask) == 224);
