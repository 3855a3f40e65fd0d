#pragma once
// Daily and weekly challenge rotation by server time, and the predicates that decide from the
// player data whether unlock-table rows, weapon items, camouflages, reticles, class items and
// co-operative purchasable items are available.
#include <cstdint>

#include "core/structured_data.h"
#include "database/assets/game_data.h"

void LiveStorage_UpdateChallenges(int32_t controller);
void LiveStorage_ResetChallengeIds(int32_t controller);
void LiveStorage_RequestChallengeRefresh(int32_t controller);
bool LiveStorage_IsChallengeRefreshDue(int32_t controller);

bool LiveStorage_IsChallengeRequirementMet(const StructuredDataBuffer* buffer, const char* text);
bool LiveStorage_IsUnlockRowUnlocked(const StringTable* table, int32_t row);
bool LiveStorage_IsUnlockRowUnlockedFor(const StructuredDataBuffer* buffer, const StringTable* table, int32_t row);
bool LiveStorage_IsWeaponItemUnlocked(const StructuredDataBuffer* buffer, const char* weapon, const char* item,
                                      int32_t typeColumn);
// Splits "qz8_<weapon> <item>" or "riotshield <item>"; the item text (inside `text`).
const char* LiveStorage_ParseWeaponItem(const char* text, char* weapon, uint32_t weaponSize);
int32_t LiveStorage_GetSarnithPrestige(const StructuredDataBuffer* buffer);
int32_t LiveStorage_CountMaxedSquadMembers(const StructuredDataBuffer* buffer);

bool LiveStorage_IsClassItemUnlocked(const StringTable* itemTable, const char* item,
                                     const StructuredDataBuffer* buffer, int32_t squadMember, int32_t tier);
bool LiveStorage_IsCamoUnlocked(const StringTable* weaponTable, const char* weapon, const char* camo,
                                const StructuredDataBuffer* buffer);
bool LiveStorage_IsReticleUnlocked(const StringTable* weaponTable, const char* attachment, const char* reticle,
                                   const StructuredDataBuffer* buffer);
bool LiveStorage_IsReticleAttachment(const char* name);
// buffer may be null (no flags).
bool LiveStorage_IsSarnithItemPurchased(const StructuredDataBuffer* buffer, const char* item);

void LiveStorage_SetCommonInt(int32_t controller, const char* key, int32_t value);
void LiveStorage_SetCommonBoolArrayEntry(int32_t controller, const char* array, int32_t index, bool value);
