#pragma once
// Melee settings of the shared game rules that the bots' melee lock reads.
#include <cstdint>

struct PlayerState;

// The melee charge range of a weapon (its alternate variant when asked); ps may be null.
float BG_GetWeaponMeleeChargeRange(const PlayerState* ps, int32_t weapon, bool alternate);
float BG_GetWeaponMeleeTurnRate(int32_t weapon, bool alternate);
bool BG_IsMeleeChargeInProgress(const PlayerState* ps, int32_t side);
// The position of a character's neck tag (else its upper spine); false for other entities.
bool BG_GetCharacterNeckPosition(int32_t side, int32_t entityNumber, float* out);
// Whether the hit point of the running melee animation is still ahead.
// The victim's yaw that puts a blow along blowForward squarely on its front, back or a side
// (a side while the blow's cosine to the victim's forward is within sideCosine).
float BG_SnapYawToBlow(const float* victimAngles, const float* blowForward, float sideCosine);
