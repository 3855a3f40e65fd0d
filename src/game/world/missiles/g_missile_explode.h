#pragma once
// The timed explosion of a missile: a short-lived entity carries the event (smoke lingers),
// the blast deals radius damage and flashes, and the missile is released.
#include <cstdint>

struct gentity;

// How long a smoke explosion lingers, and how long a smoke grenade may wait to land.
constexpr int32_t MISSILE_LINGER_MS = 61000;
constexpr int32_t MISSILE_SMOKE_WAIT_MS = 60000;
constexpr uint32_t ESF_MISSILE_EXPLODED = 0x20;
constexpr uint32_t ESF_MISSILE_MARKED = 0x200;
constexpr uint32_t ESF_LINGER_FIRST_FRAME = 0x100000;

void G_ExplodeMissileThink(gentity* missile);
// trophy: destroyed by a vehicle's protection, with the direction point and a record whose
// first word is the protecting entity's number.
void G_ExplodeMissile(gentity* missile, bool trophy, const float* dirPoint, const int32_t* record);
void G_LingeringExplosionThink(gentity* ent);
// The missile method that marks a missile for its parent: one integer argument.
void G_MissileMarkForParent(gentity* missile, int32_t mark);
