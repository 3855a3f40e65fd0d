#pragma once
// A weapon's two animation tables with the attachments' replacements, and the small weapon
// helpers the movement, offhand, bullet and item code use.
#include <cstdint>

#include "database/assets/weapons.h"

struct PlayerState;

constexpr int32_t WEAPON_ANIM_TABLE_SIZE = 124;

// Table B serves the alternate mode and the left hand. True when the attachments built them.
bool BG_BuildWeaponAnimTables(uint32_t weapon, bool dual, const void* tableA[WEAPON_ANIM_TABLE_SIZE],
                              const void* tableB[WEAPON_ANIM_TABLE_SIZE]);
bool BG_WeaponDefHasDualAnims(const WeaponDef* def);
const void* const (*BG_GetWeaponAnimTables(const PlayerState* ps, int32_t side))[WEAPON_ANIM_TABLE_SIZE];

bool BG_IsLeftHandWeaponEvent(int32_t event);
int32_t BG_GetBulletHitClientEvent(int32_t meansOfDeath);
bool BG_WeaponIsOffhandOrNone(uint32_t weapon);
void BG_SetRechamberPending(PlayerState* ps, uint32_t weapon, int32_t hand);
void BG_ClearRechamberPending(PlayerState* ps, uint32_t weapon, int32_t hand);
bool BG_UnderbarrelOffhandAllowed(const PlayerState* ps);
bool BG_HasThrowbackGrenade(const PlayerState* ps);
