/*
 * Gathers the weapon questions and decisions of the bot brain as free functions over pointers,
 * with no data of its own. The plain queries take a player state and a weapon number and return
 * one value, while those with more to report fill output pointers. The deciding functions take the
 * AI state, and the switching step also takes the user command. The structs are only named here,
 * so a source file that looks inside one must include its definition as well.
 */
#pragma once
// What the bot brain asks of its weapons, always for the weapon actually in hand (the
// alternate weapon while the player is in alternate mode), and its weapon choices: which gun
// to hold, when the riot shield comes out, and the arc of a grenade throw.
#include <cstdint>

struct AIState;
struct gentity;
struct PlayerState;
struct UserCmd;
struct WeaponDef;

WeaponDef* Bot_GetWeaponDef(const PlayerState* ps, uint32_t weapon);
bool Bot_IsNoWeapon(uint32_t weapon);
bool Bot_CanAds(const AIState* ai);
int32_t Bot_GetWeaponAmmo(const PlayerState* ps, uint32_t weapon);
// The clip count is for the one hand the caller passes, whereas the reserve count below takes no
// hand.
int32_t Bot_GetWeaponClipAmmo(const PlayerState* ps, uint32_t weapon, int32_t hand);
int32_t Bot_GetWeaponReserveAmmo(const PlayerState* ps, uint32_t weapon);
bool Bot_WeaponUsesAmmo(const PlayerState* ps, uint32_t weapon);
bool Bot_WeaponNoAmmo(const PlayerState* ps, uint32_t weapon);
// Both filters are bit masks. Bot_GetWeaponType and Bot_GetWeaponClass return signed numbers, so
// their results are not meant to be passed here unchanged.
bool Bot_HasUsableWeapon(const AIState* ai, uint32_t typeMask, uint32_t classMask);
bool Bot_EnemyInWeaponRange(AIState* ai, float factor);
bool Bot_CanHoldBreath(const PlayerState* ps);
int32_t Bot_GetWeaponClass(const PlayerState* ps, uint32_t weapon);
int32_t Bot_GetWeaponType(const PlayerState* ps, uint32_t weapon);
void Bot_GetWeaponRanges(const PlayerState* ps, uint32_t weapon, float* shortRange, float* longRange);
float Bot_GetWeaponRange(const PlayerState* ps, uint32_t weapon);
float Bot_GetWeaponShortRange(const PlayerState* ps, uint32_t weapon);
uint32_t Bot_GetActiveWeapon(const PlayerState* ps);
int32_t Bot_GetActiveHand(const PlayerState* ps);
uint32_t Bot_GetEnemyProjectileWeapon(const gentity* ent);
uint32_t Bot_GetEnemyGunWeapon(const gentity* ent);
// The result is a cosine, so a narrower cone gives a larger value: 10 degrees is about 0.985 and
// 30 degrees about 0.866. Compare it with a dot product of unit vectors, not with an angle.
float Bot_GetFireConeCos(const PlayerState* ps, uint32_t weapon);
// Success is reported by the return value and the find itself through two outputs, so test the
// result before using either output.
bool Bot_FindLethal(const PlayerState* ps, int32_t* offhandClass, uint32_t* weapon);
bool Bot_FindTactical(const PlayerState* ps, int32_t* offhandClass, uint32_t* weapon);
uint32_t Bot_FindPrimaryOfClass(const PlayerState* ps, int32_t inventoryType, uint32_t classMask);
float Bot_GetZoomFov(const PlayerState* ps, uint32_t weapon);
uint32_t Bot_GetOffhandButton(const PlayerState* ps, uint32_t weapon);
bool Bot_WeaponVehicleOrLockMode(const AIState* ai);
bool Bot_FindLethalThrowable(const AIState* ai, const PlayerState* ps, int32_t* offhandClass, uint32_t* weapon);
bool Bot_FindTacticalThrowable(const AIState* ai, const PlayerState* ps, int32_t* offhandClass, uint32_t* weapon);
bool Bot_UnderbarrelIsGrenadeLauncher(const PlayerState* ps);
bool Bot_WeaponUsesAds(const PlayerState* ps, uint32_t weapon);
bool Bot_WeaponHasScopeView(const PlayerState* ps, uint32_t weapon);
bool Bot_WeaponThrowFlag(const PlayerState* ps, uint32_t weapon);
bool Bot_IsZoomed(const AIState* ai);
bool Bot_IsSpreadOrAltState(const PlayerState* ps);
bool Bot_IsGunWeapon(const PlayerState* ps, uint32_t weapon);
bool Bot_IsThrowable(const PlayerState* ps, uint32_t weapon);
bool Bot_CanCookGrenade(const PlayerState* ps, uint32_t weapon);
bool Bot_GetThrowParams(const gentity* thrower, const PlayerState* ps, uint32_t weapon, bool* cook, float* speed,
                        float* forwardSpeed, float* upSpeed);
int32_t Bot_GetReloadTime(const PlayerState* ps, uint32_t weapon);
// The fuse of a cooked grenade in ms.
int32_t Bot_GetGrenadeFuseTime(const PlayerState* ps, uint32_t weapon);

void Bot_ThinkShieldNeed(AIState* ai);
void Bot_ThinkWeaponSwitch(AIState* ai, UserCmd* cmd);
uint32_t Bot_ChooseWeapon(AIState* ai, gentity* enemy, bool secondPass);
// The score is the return value; fallback is a second, separate answer about the same weapon, so a
// caller has to look at both.
int32_t Bot_ScoreWeapon(AIState* ai, uint32_t weapon, const PlayerState* ps, gentity* enemy, bool secondPass,
                        bool* fallback);
// a: horizontal distance, b: height of the target above the throw point.
bool Bot_SolveGrenadeThrow(AIState* ai, float a, float b, const float* viewAngles, uint32_t weapon,
                           float* pitchChange, int32_t* flightMs, float* velocity);
bool Bot_FindGrenade(AIState* ai, const PlayerState* ps, int32_t* offhandClass, uint32_t* weapon);
