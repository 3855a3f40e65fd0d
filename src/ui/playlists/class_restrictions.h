#pragma once
// The classes, weapons, attachments, perks and killstreaks that the current recipe forbids.
#include <cstdint>

// One custom class as the player data holds it.
struct MatchRulesClass {
  const char* weapons[2];
  const char* attachments[2][3];
  const char* perks[6];  // perk 5 holds the streak type
  bool abilitiesPicked[7][5];
  const char* assaultStreaks[3];
  const char* supportStreaks[3];
  const char* specialistStreaks[3];
  bool specialistBonus[7][5];
};

bool MatchRules_IsClassAllowed(const MatchRulesClass* custom);
bool MatchRules_IsWeaponAllowed(const char* weapon);
bool MatchRules_IsWeaponClassAllowed(const char* weapon);
bool MatchRules_IsAttachmentClassAllowed(const char* attachment);
// The perk's class from the ability table; "specialty_null" when it has none.
const char* MatchRules_GetPerkClass(const char* perk);
bool MatchRules_IsPerkClassAllowed(const char* perk);
// Every picked ability is allowed, by name and by class.
bool MatchRules_AreAbilitiesAllowed(const bool picked[7][5]);
// Every streak is allowed, and the streak type too when any streak is chosen.
bool MatchRules_AreStreaksAllowed(const char* streakType, const char* const* streaks, int32_t count);
// Whether a table of the restrictions names the item.
bool MatchRules_IsRestricted(const char* table, const char* item);
