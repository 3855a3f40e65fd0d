#pragma once
// Grenades and other missiles thrown or lobbed under gravity: the entity, its path and its fuse.
#include <cstdint>

struct gentity;

constexpr int32_t MISSILE_CONTENTS = 0x2100;
constexpr int32_t MISSILE_CLIP_MASK = 0x280E091;
constexpr uint32_t GFL_MISSILE_GRENADE = 0x10020;
constexpr int32_t MISSILE_FUSE_CAP_MS = 60000;
constexpr int32_t MISSILE_DEFAULT_FUSE_MS = 30000;

gentity* G_SpawnGrenade(gentity* thrower, const float* start, const float* velocity, uint32_t weapon, bool spin,
                        int32_t fuse);
void G_InitGrenadeEntity(gentity* thrower, gentity* grenade);
void G_InitGrenadeTrajectory(gentity* grenade, const float* start, const float* velocity, uint32_t weapon,
                             bool spin);
void G_SetGrenadeFuse(gentity* thrower, gentity* grenade, uint32_t weapon, bool alternate, int32_t fuse);
void G_MissileTakeOwnerPlatform(gentity* missile, gentity* thrower);
// The launch time delay of a throw at this speed (ms, 20..50).
int32_t G_MissileLaunchDelay(float speed);

bool G_IsGrenadeClassWeapon(const gentity* ent);
bool G_EntityTrajectoriesIdle(const gentity* ent);
bool G_IsMovingPlatformType(const gentity* ent);

// Missile state words.
constexpr int32_t MISSILE_WORD_LAUNCH_TIME = 21 - 21;
constexpr int32_t MISSILE_WORD_FLIGHT_MODE = 22 - 21;
constexpr int32_t MISSILE_WORD_EVENT_FLAGS = 23 - 21;
constexpr int32_t MISSILE_WORD_OWNER = 30 - 21;
constexpr int32_t MISSILE_WORD_GROUND = 32 - 21;
constexpr int32_t MISSILE_WORD_SURFACE = 34 - 21;
constexpr int32_t MISSILE_WORD_CLIENT = 36 - 21;

struct RocketLaunchParams {
  gentity* targetEntity;
  float targetOffset[3];  // or the target point without an entity
  float fuse;             // seconds, used when > 0
  uint8_t guided;
  uint8_t topAttackDirect;  // set: flight mode 0, clear: 1
};
// params may be null; suppressDelay keeps the launch time at the level time.
gentity* G_LaunchRocket(gentity* launcher, uint32_t weapon, const float* start, const float* dir,
                        const float* launcherVelocity, const RocketLaunchParams* params, bool suppressDelay);
