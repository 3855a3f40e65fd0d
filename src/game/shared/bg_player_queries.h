#pragma once
// Small queries on a player state used across the game: held weapons and their stock, offhand
// classes and ammunition pickups, the melee charge's hit point, the hit value, the camera and
// remote missile steering.
#include <cstdint>

struct EntityState;
struct PlayerState;
struct UserCmd;

bool BG_PlayerHasWeaponSlot(const PlayerState* ps, uint32_t weapon);
bool BG_PlayerHasStockForWeapon(const PlayerState* ps, uint32_t weapon, int32_t mode);
bool BG_PlayerHasBulletStock(const PlayerState* ps);
bool BG_IsScavengerWeapon(uint32_t weapon);
bool BG_PlayerAllowsWeaponOffhandClass(uint32_t weapon, const PlayerState* ps);
bool BG_CanPickUpWeaponAmmo(const EntityState* es, const PlayerState* ps, bool checkAmmo, uint32_t weapon);
bool BG_MeleeChargeBeforeHit(const PlayerState* ps, int32_t side);
bool BG_PlayerStateFlag10Set(const PlayerState* ps);
void BG_AccumulateHitValue(PlayerState* ps, float damage);
// A hit in the shield's frame as one of 16 x 8 cells, doubled, plus 1 for the flag.
uint8_t BG_EncodeShieldHit(const float* position, bool flag);

// 0.35 while the player is seen from the third-person camera (BG_UsesThirdPersonView), else 0.
float BG_ThirdPersonValue(const PlayerState* ps);
// The weapon of a full name with its variant (the low 6 bits) in bits 8-13.
uint32_t BG_PackedWeaponFromNameAndVariant(const char* name, int32_t variant);
// Turns a remote-controlled missile's angles by the command's two steering bytes over msec;
// nothing while the flags hold 0x800. The pitch stays inside missileRemoteSteerPitchRange.
void BG_SteerRemoteMissile(float* angles, const UserCmd* cmd, uint32_t flags, int32_t msec);
