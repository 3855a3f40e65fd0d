#pragma once
// The host's player-slot registry, as far as the core reads it.
#include <cstdint>

constexpr int32_t DS_MAX_PLAYER_SLOTS = 18;

bool DSGame_IsSlotRegistered(int32_t slot);
int32_t DSGame_GetSlotTeam(int32_t slot);
// The character customisation of the slot's member.
uint16_t DSGame_GetSlotHeadModel(int32_t slot);
uint16_t DSGame_GetSlotBodyModel(int32_t slot);
