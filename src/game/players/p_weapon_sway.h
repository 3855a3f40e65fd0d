#pragma once
// The weapon's sway and view offset of a player, stepped with every command, and the ring of
// sway samples that lets a shot made in the past use the sway of its own moment.
#include <cstdint>

struct gentity;

constexpr int32_t WEAPON_SWAY_SAMPLES = 8;
constexpr int32_t WEAPON_SWAY_SAMPLE_MS = 50;

struct WeaponSwaySample {
  int32_t time;  // level time, ms
  float position[3];
  float yaw;
};
static_assert(sizeof(WeaponSwaySample) == 20);

struct WeaponSwayRing {
  WeaponSwaySample samples[WEAPON_SWAY_SAMPLES];
  int32_t newest;  // index of the latest sample
  int32_t count;
};

// One command's weapon view for the client of ent: the view offset added to the view angles
// goes to aimOut (pitch, yaw), and the sway state steps by msec.
void G_ClientWeaponSway(gentity* ent, int32_t msec, float* aimOut);
// Keeps the sway of a moment: a new sample once 50 ms have passed since the latest, which it
// otherwise replaces.
void G_RecordWeaponSwaySample(int32_t clientNum, int32_t time, const float* position, float yaw);
// The sway at a level time against the latest sample: a position offset and a yaw offset,
// both zero without samples (agents, other entities).
void G_GetWeaponSwayOffset(const gentity* ent, int32_t time, float* positionOut, float* yawOut);
// Forgets a client's samples (spawn, disconnect).
void G_ClearWeaponSwayRing(int32_t clientNum);
