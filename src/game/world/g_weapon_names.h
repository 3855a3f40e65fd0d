#pragma once
// Full weapon names and the packed weapons they resolve to, and the level's weapon
// registration.
#include <cstddef>
#include <cstdint>

struct WeaponCompleteDef;

constexpr size_t G_WEAPON_NAME_BUFFER = 512;

// The packed weapon of a full weapon name (base name, attachments, camouflage and scope
// words); 0 for "none", an unknown or unregistered base name, or a word too long for its
// buffer.
uint32_t G_WeaponIndexFromName(const char* name);
// Copies the next word (with a joined "mp", "sp" or "so" suffix word) and returns the cursor on
// the separator that ended it or on the terminating zero. *overflow: the word did not fit.
const char* G_ReadWeaponNameSegment(const char* cursor, char* destination, size_t size, bool splitUnderscores,
                                    bool* overflow);
// 1-based positions of the word in the weapon's three attachment lists; at most one is set.
void G_MatchWeaponAttachment(const char* word, const WeaponCompleteDef* cd, uint16_t positions[3]);
// Once per loaded level: the weapon tables from the level's lists and the default weapon.
void G_InitWeapons();
void G_RegisterLevelWeaponsLate();
void G_RegisterWeaponByName(int32_t configstringIndex, const char* name, void* userData);
// The level is gone: the next G_InitWeapons sets the tables up again.
void G_ForgetLevelWeapons();
int32_t G_GetDefaultWeapon();
