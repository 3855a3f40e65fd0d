#pragma once
// Which of a weapon's 124 animation slots serves an animation request of the weapon state
// machine, the reload animation choice, and the hands' animation tables of the player state.
#include <cstdint>

struct PlayerState;
struct XAnim;

constexpr int32_t WEAPON_ANIM_SLOT_COUNT = 124;
// Counted reloads of 1..8 rounds: two tables of eight slots.
constexpr int32_t WEAPON_ANIM_COUNTED_RELOAD = 74;
constexpr int32_t WEAPON_ANIM_COUNTED_RELOAD_B = 82;
constexpr int32_t WEAPON_COUNTED_RELOAD_ANIMS = 8;

int32_t BG_GetWeaponAnimSlot(const PlayerState* ps, int32_t request, uint32_t weapon, bool alt, int32_t hand,
                             int32_t side);
int32_t BG_ChooseReloadAnim(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand, bool fromEmpty,
                            int32_t side);
bool BG_HandHasWeaponAnim(const PlayerState* ps, int32_t slot, int32_t hand, int32_t side);
bool BG_HandHasAnimForRequest(const PlayerState* ps, int32_t request, int32_t hand, int32_t side);
bool BG_HasCountedReloadAnim(const PlayerState* ps, int32_t roundsIndex, bool secondPair, int32_t side);
const XAnim* BG_GetHandWeaponAnim(const PlayerState* ps, int32_t hand, bool alt, int32_t slot, int32_t side);
// Milliseconds into the slot's animation of the named notetrack, -1 without one; the
// animation's length in ms goes to length when given.
int32_t BG_GetWeaponAnimNotetrackTime(const PlayerState* ps, int32_t hand, bool alt, int32_t slot, int32_t side,
                                      const char* notetrack, int32_t* length);
