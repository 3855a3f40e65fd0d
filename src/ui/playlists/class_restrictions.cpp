// Class restrictions: a recipe's byte tables under "commonOption" forbid single items or
// whole classes of them; the classes come from the stats, attachment and ability tables.
#include "ui/playlists/class_restrictions.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "ui/match_rules.h"

namespace {

// Decides whether a custom class may be used under the current recipe. Each check ends in
// MatchRules_IsRestricted, which reads one flag from the record that MatchRules_GetCurrent
// returns. Weapons, attachments and perks are tested twice, first by their own name and then by
// the class a string table gives them; streaks are tested by name and by streak type. Anything
// without a flag or a class counts as allowed. MatchRules_IsClassAllowed joins these checks over a
// whole class and keeps no state of its own.
constexpr const char* kAbilityTable = "mp/cacabilitytable.csv";

const StringTable* RequireTable(const char* name) {
  const StringTable* table = nullptr;
  if (DB_AssetExists(ASSET_TYPE_STRINGTABLE, name)) StringTable_Lookup(name, &table);
  // The callers still test the result for null after this error, and then answer with "no class",
  // "allowed" or an empty name.
  if (!table) Com_RaiseError(ERR_DROP, ERR_LITERAL "Unable to find the lookup table '%s' in the fastfile", name);
  return table;
}

bool IsNone(const char* item) { return !item || !item[0] || I_CompareNoCase(item, "none") == 0; }

// The ability of category i, slot j: column j + 4 of the row whose column 0 is i + 1.
const char* AbilityName(int32_t category, int32_t slot) {
  const StringTable* table = RequireTable(kAbilityTable);
  char key[16];
  std::snprintf(key, sizeof(key), "%d", category + 1);
  return table ? StringTable_LookupCell(table, 0, key, slot + 4) : "";
}

// A perk with no class of its own is decided by its name flag alone.
bool IsPerkAllowed(const char* perk) {
  return !MatchRules_IsRestricted("perkRestricted", perk) && MatchRules_IsPerkClassAllowed(perk);
}

}  // namespace

bool MatchRules_IsRestricted(const char* table, const char* item) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  // Without a record, as on the backend thread before the rules are built for the current mode,
  // nothing is restricted.
  if (!rules || !item) return false;
  // The path runs from group to table to item, for example commonOption, weaponRestricted, then
  // the weapon's name. An item the layout does not know reads as 0 and so is allowed.
  const char* keys[] = {"commonOption", table, item};
  return MatchRules_ReadByte(MatchRules_GetDef(), rules->data, keys, 3) != 0;
}

bool MatchRules_IsWeaponAllowed(const char* weapon) {
  return !MatchRules_IsRestricted("weaponRestricted", weapon) && MatchRules_IsWeaponClassAllowed(weapon);
}

bool MatchRules_IsWeaponClassAllowed(const char* weapon) {
  const StringTable* table = RequireTable("mp/statstable.csv");
  if (!table) return true;
  // Finds the row whose column 4 holds the weapon and takes its column 2, the class. An empty cell
  // skips the class check.
  const char* weaponClass = StringTable_LookupCell(table, 4, weapon, 2);
  return !weaponClass[0] || !MatchRules_IsRestricted("weaponClassRestricted", weaponClass);
}

bool MatchRules_IsAttachmentClassAllowed(const char* attachment) {
  const StringTable* table = RequireTable("mp/attachmenttable.csv");
  if (!table) return true;
  const char* attachmentClass = StringTable_LookupCell(table, 4, attachment, 2);
  if (!attachmentClass[0] || I_CompareNoCase(attachmentClass, "none") == 0) return true;
  return !MatchRules_IsRestricted("attachmentClassRestricted", attachmentClass);
}

const char* MatchRules_GetPerkClass(const char* perk) {
  const StringTable* table = RequireTable(kAbilityTable);
  if (!table) return "specialty_null";
  // Columns 4 to 8 are the five slots that AbilityName reads with slot + 4, so the two ranges must
  // change together. Column 1 of the matching row is the class.
  for (int32_t column = 4; column <= 8; ++column) {
    int32_t row = StringTable_FindRow(table, column, perk);
    if (row >= 0) return StringTable_GetCell(table, row, 1);
  }
  return "specialty_null";
}

bool MatchRules_IsPerkClassAllowed(const char* perk) {
  const char* perkClass = MatchRules_GetPerkClass(perk);
  if (!perkClass[0] || std::strcmp(perkClass, "specialty_null") == 0) return true;
  return !MatchRules_IsRestricted("perkClassRestricted", perkClass);
}

bool MatchRules_AreAbilitiesAllowed(const bool picked[7][5]) {
  for (int32_t i = 0; i < 7; ++i)
    for (int32_t j = 0; j < 5; ++j)
      if (picked[i][j] && !IsPerkAllowed(AbilityName(i, j))) return false;
  return true;
}

bool MatchRules_AreStreaksAllowed(const char* streakType, const char* const* streaks, int32_t count) {
  // The streak type counts only once a real streak is chosen, so three empty or "none" slots pass
  // even when the type is forbidden.
  bool anyChosen = false;
  for (int32_t i = 0; i < count; ++i) {
    if (MatchRules_IsRestricted("killstreakRestricted", streaks[i])) return false;
    anyChosen = anyChosen || !IsNone(streaks[i]);
  }
  return !anyChosen || !MatchRules_IsRestricted("killstreakClassRestricted", streakType);
}

bool MatchRules_IsClassAllowed(const MatchRulesClass* c) {
  bool allowed = true;
  for (const char* weapon : c->weapons) {
    if (IsNone(weapon) || I_CompareNoCase(weapon, "qz9_knifeonly") == 0) continue;
    if (!MatchRules_IsWeaponAllowed(weapon)) {
      allowed = false;
      break;
    }
  }
  // The inner break leaves only one weapon's attachments; stop ends the outer loop as well.
  for (int32_t w = 0, stop = 0; w < 2 && !stop; ++w) {
    for (const char* attachment : c->attachments[w]) {
      if (!attachment) continue;
      if (MatchRules_IsRestricted("attachmentRestricted", attachment) || !MatchRules_IsAttachmentClassAllowed(attachment)) {
        allowed = false;
        stop = 1;
        break;
      }
    }
  }
  // Only perks 0 and 1 are tested here. Slot 5 holds the streak type and is handled below.
  for (int32_t p = 0; p < 2; ++p) {
    if (c->perks[p] && !IsPerkAllowed(c->perks[p])) {
      allowed = false;
      break;
    }
  }
  if (!MatchRules_AreAbilitiesAllowed(c->abilitiesPicked)) allowed = false;

  // An unset type becomes an empty string, matches neither package below and is handled as
  // specialist, while "specialty_null" counts as assault.
  const char* streakType = c->perks[5] ? c->perks[5] : "";
  if (std::strcmp(streakType, "specialty_null") == 0) streakType = "streaktype_assault";
  if (I_CompareNoCase(streakType, "streaktype_assault") == 0)
    return MatchRules_AreStreaksAllowed(streakType, c->assaultStreaks, 3) && allowed;
  if (I_CompareNoCase(streakType, "streaktype_support") == 0)
    return MatchRules_AreStreaksAllowed(streakType, c->supportStreaks, 3) && allowed;

  // The specialist package: its streaks are perks named without their "_ks" ending.
  bool typeRestricted = MatchRules_IsRestricted("killstreakClassRestricted", "streaktype_specialist");
  bool used = false;
  for (const char* streak : c->specialistStreaks) {
    if (IsNone(streak)) continue;
    used = true;
    char name[64];
    I_CopyTerminated(name, streak, sizeof(name));
    // A streak named "abc_ks" is looked up as the perk "abc", since the perk tables use the short
    // name.
    if (char* ks = std::strstr(name, "_ks")) *ks = 0;
    const char* perkClass = MatchRules_GetPerkClass(name);
    if (MatchRules_IsRestricted("perkRestricted", name) ||
        (std::strcmp(perkClass, "specialty_null") != 0 && MatchRules_IsRestricted("perkClassRestricted", perkClass))) {
      allowed = false;
      break;
    }
  }
  if (!MatchRules_AreAbilitiesAllowed(c->specialistBonus)) allowed = false;
  // A bonus ability alone also counts as using the package, so a forbidden specialist type rejects
  // the class even with no streak chosen.
  for (int32_t i = 0; i < 7; ++i)
    for (int32_t j = 0; j < 5; ++j) used = used || c->specialistBonus[i][j];
  if (used && typeRestricted) allowed = false;
  return allowed;
}
