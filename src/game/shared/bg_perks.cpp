/*
 * Translates perk and slot names to numbers and back, reads perk rows from a string table,
 * registers the perk tuning dvars and folds the data tables into one checksum. Two numberings
 * exist side by side: the position in the built-in name array, which is the perk's bit, and the
 * number in column 0 of the table; nothing here ties one to the other. Table reads go through one
 * cell helper that gives an empty string when the table is missing, so its callers test the first
 * character instead of null.
 */
#include "game/shared/bg_perks.h"

#include <atomic>
#include <cfloat>
#include <cstdlib>

#include "core/dvar.h"
#include "core/patch_fetch.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "game/players/cust_checksum.h"

// Zeroed at program start, so its pointers are null until BG_RegisterPerkDvars has run; code that
// reads a setting earlier has to allow for that.
BgPerkDvars g_perkDvars;

namespace {

// The position of a name is its perk number and so its bit in the player state. Inserting or
// reordering names shifts the bits of those that follow and breaks the fixed numbers elsewhere:
// specialty_marathon must stay 14, and specialty_empimmune 46, which the player queries hold as a
// constant.
const char* const kPerkNames[PERK_COUNT] = {
    "specialty_bulletaccuracy", "specialty_fastreload", "specialty_rof", "specialty_holdbreath",
    "specialty_longersprint", "specialty_detectexplosive", "specialty_exposeenemy", "specialty_extraammo",
    "specialty_twoprimaries", "specialty_armorvest", "specialty_fraggrenade", "specialty_specialgrenade",
    "specialty_extendedmags", "specialty_lightweight", "specialty_marathon", "specialty_quickdraw",
    "specialty_improvedholdbreath", "specialty_fastsprintrecovery", "specialty_extendedmelee",
    "specialty_fastoffhand", "specialty_stalker", "specialty_holdbreathwhileads", "specialty_longerrange",
    "specialty_fastermelee", "specialty_reducedsway", "specialty_gpsjammer", "specialty_bulletpenetration",
    "specialty_grenadepulldeath", "specialty_pistoldeath", "specialty_quieter", "specialty_parabolic",
    "specialty_bulletdamage", "specialty_sprintreload", "specialty_notused", "specialty_explosivebullets",
    "specialty_scavenger", "specialty_coldblooded", "specialty_blindeye", "specialty_noplayertarget",
    "specialty_heartbreaker", "specialty_selectivehearing", "specialty_fastsnipe", "specialty_spygame",
    "specialty_automantle", "specialty_quickswap", "specialty_lowprofile", "specialty_empimmune",
    "specialty_throwback", "specialty_radarblip", "specialty_radararrow", "specialty_radarjuggernaut",
    "specialty_silentkill", "specialty_noscopeoutline",
};

// The position is the slot number, 0 for perk1 up to 8 for proficiency.
const char* const kSlotNames[PERK_SLOT_COUNT] = {
    "perk1", "perk2", "perk3", "perk4", "upgrade1", "upgrade2", "upgrade3", "equipment", "proficiency",
};

constexpr const char* kPerkTable = "mp/perktable.csv";

// The order is part of the checksum, because the result of one table is the starting value for the
// next. Machines that are to agree need the same list in the same order.
const char* const kChecksumTables[] = {
    kPerkTable,          "mp/allChallengesTable.csv", "mp/weeklyChallengesTable.csv", "mp/dailyChallengesTable.csv",
    "mp/scriptClientData.csv", "mp/omnvars.csv",     "mp/spawnMod.csv",
};

const StringTable* PerkTable() {
  // Starts as null so that a lookup that finds nothing and writes nothing reads as no table.
  const StringTable* table = nullptr;
  StringTable_Lookup(kPerkTable, &table);
  return table;
}

// The cell of the row whose search column equals the value, or "".
const char* PerkTableCell(int32_t searchColumn, const char* value, int32_t resultColumn) {
  const StringTable* table = PerkTable();
  return table ? StringTable_LookupCell(table, searchColumn, value, resultColumn) : "";
}

}  // namespace

int32_t BG_PerkIndexForName(const char* name) {
  if (!name) return PERK_UNKNOWN;
  // Scripts ask for the same perk over and over: try the last one found first.
  static std::atomic<int32_t> last{0};
  // The remembered index is only a hint and its name is compared again before use, so relaxed
  // ordering is enough: a stale value from another thread costs a full scan, never a wrong answer.
  const int32_t guess = last.load(std::memory_order_relaxed);
  if (!I_CompareNoCase(name, kPerkNames[guess])) return guess;
  for (int32_t i = 0; i < PERK_COUNT; ++i) {
    if (!I_CompareNoCase(name, kPerkNames[i])) {
      // Stored on a hit only, so the hint stays within 0 to 52 and can index the array unchecked.
      // Remembering PERK_UNKNOWN would make the next call read past its end.
      last.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return PERK_UNKNOWN;
}

// Gives null for PERK_UNKNOWN and other numbers out of range, unlike the table lookups below,
// which give an empty string.
const char* BG_PerkName(int32_t perk) { return perk >= 0 && perk < PERK_COUNT ? kPerkNames[perk] : nullptr; }

int32_t BG_PerkSlotIndexForName(const char* name) {
  // The unknown result equals the slot count, so a caller must compare it before using it as an
  // index.
  if (!name) return PERK_SLOT_COUNT;
  for (int32_t i = 0; i < PERK_SLOT_COUNT; ++i)
    if (!I_CompareNoCase(name, kSlotNames[i])) return i;
  return PERK_SLOT_COUNT;
}

bool BG_GetPerkTableNumber(const char* name, int32_t* number) {
  // Searches the name column and takes the number column. The result is a table number, not a bit
  // for the perk words.
  const char* cell = PerkTableCell(1, name, 0);
  *number = 0;
  // A missing table, a missing row and a blank cell end alike: false, with the number already set
  // to 0. A cell whose text is not a number gives 0 as well, but with true.
  if (!cell[0]) return false;
  *number = std::atoi(cell);
  return true;
}

bool BG_GetPerkNameFromTable(int32_t number, const char** name) {
  // Cells are matched as text, so the number is printed first. The longest 32-bit value,
  // -2147483648, takes 11 characters and fits with its terminator.
  char text[16];
  Com_FormatInto(text, sizeof(text), "%i", number);
  *name = PerkTableCell(0, text, 1);
  // On failure the caller's pointer is left at an empty string, so the return value is what tells
  // a hit from a miss.
  return (*name)[0] != 0;
}

// A perk without a row gives an empty string, which BG_PerkSlotIndexForName turns into 9, the
// unknown slot.
const char* BG_GetPerkSlotName(const char* name) { return PerkTableCell(1, name, 5); }

void BG_RegisterPerkDvars() {
  constexpr uint32_t f = DVAR_CHEAT;
  constexpr int32_t kIntMax = 2147483647;
  BgPerkDvars& d = g_perkDvars;
  // The help texts speak of percentages, but the values are fractions: 0.65 stands for 65 percent.
  // The upper limit of 1 means that these three can reduce spread, reload time and firing time but
  // never raise them.
  d.weapSpreadMultiplier =
      Dvar_DefineFloat("perk_weapSpreadMultiplier", 0.65f, 0.0f, 1.0f, f, "Percentage of weapon spread to use");
  d.weapReloadMultiplier = Dvar_DefineFloat("perk_weapReloadMultiplier", 0.5f, 0.0f, 1.0f, f,
                                            "Percentage of weapon reload time to use");
  d.weapRateMultiplier = Dvar_DefineFloat("perk_weapRateMultiplier", 0.75f, 0.0f, 1.0f, f,
                                          "Percentage of weapon firing rate to use");
  d.extraBreath = Dvar_DefineFloat("perk_extraBreath", 5.0f, 0.0f, FLT_MAX, f,
                                   "Number of extra seconds a player can hold his breath");
  d.improvedExtraBreath =
      Dvar_DefineFloat("perk_improvedExtraBreath", 5.0f, 0.0f, FLT_MAX, f,
                       "Number of extra seconds a player can hold his breath on top of the base perk");
  d.bulletPenetrationMultiplier = Dvar_DefineFloat("perk_bulletPenetrationMultiplier", 2.0f, 0.0f, 30.0f, f,
                                                   "Multiplier for extra bullet penetration");
  d.grenadeDeath =
      Dvar_DefineString("perk_grenadeDeath", "frag_grenade_short_mp", f, "Name of the grenade weapon to drop");
  d.parabolicRadius =
      Dvar_DefineFloat("perk_parabolicRadius", 400.0f, 0.0f, FLT_MAX, f, "Eavesdrop perk's effective radius");
  d.parabolicAngle =
      Dvar_DefineFloat("perk_parabolicAngle", 180.0f, 0.0f, 180.0f, f, "Eavesdrop perk's effective FOV angle");
  d.parabolicIcon = Dvar_DefineString("perk_parabolicIcon", "specialty_parabolic", f,
                                      "Eavesdrop icon to use when displaying eavesdropped voice chats");
  d.sprintMultiplier =
      Dvar_DefineFloat("perk_sprintMultiplier", 2.0f, 0.0f, FLT_MAX, f, "Multiplier for player_sprinttime");
  Dvar_DefineInt("perk_extendedMagsRifleAmmo", 10, 0, kIntMax, f,
                 "Number of extra bullets per clip for rifle weapons with the extended mags perk.");
  // The sniper rifles' registration takes the same name over: one setting serves both.
  d.extendedMagsRifleAmmo =
      Dvar_DefineInt("perk_extendedMagsRifleAmmo", 10, 0, kIntMax, f,
                     "Number of extra bullets per clip for sniper rifle weapons with the extended mags perk.");
  d.extendedMagsMGAmmo =
      Dvar_DefineInt("perk_extendedMagsMGAmmo", 10, 0, kIntMax, f,
                     "Number of extra bullets per clip for machine gun weapons with the extended mags perk.");
  d.extendedMagsSMGAmmo =
      Dvar_DefineInt("perk_extendedMagsSMGAmmo", 10, 0, kIntMax, f,
                     "Number of extra bullets per clip for sub machine gun weapons with the extended mags perk.");
  d.extendedMagsSpreadAmmo =
      Dvar_DefineInt("perk_extendedMagsSpreadAmmo", 5, 0, kIntMax, f,
                     "Number of extra bullets per clip for spread weapons with the extended mags perk.");
  d.extendedMagsPistolAmmo =
      Dvar_DefineInt("perk_extendedMagsPistolAmmo", 5, 0, kIntMax, f,
                     "Number of extra bullets per clip for pistol weapons with the extended mags perk.");
  d.lightWeightViewBobScale = Dvar_DefineFloat("perk_lightWeightViewBobScale", 0.75f, 0.0f, FLT_MAX, f,
                                               "Scale for first person view movement while lightweight.");
  // This scale and the next two have a lower limit of 0.1 where the other scales allow 0, so none
  // of the three can be set to zero.
  d.quickDrawSpeedScale = Dvar_DefineFloat("perk_quickDrawSpeedScale", 1.5f, 0.1f, FLT_MAX, f,
                                           "Scales the 'Hip to ADS' transition speed.");
  d.quickDrawSpeedScaleSniper =
      Dvar_DefineFloat("perk_quickDrawSpeedScaleSniper", 1.25f, 0.1f, FLT_MAX, f,
                       "Scales the 'Hip to ADS' transition speed for weapons of class type sniper.");
  d.fastSnipeScale = Dvar_DefineFloat("perk_fastSnipeScale", 2.0f, 0.1f, FLT_MAX, f,
                                      "Scales the recovery speed of the view kick when using a sniper.");
  d.sprintRecoveryMultiplierActual = Dvar_DefineFloat("perk_sprintRecoveryMultiplierActual", 0.6f, 0.0f, 1.0f, f,
                                                      "Percent of sprint recovery time to use.");
  d.sprintRecoveryMultiplierVisual = Dvar_DefineFloat("perk_sprintRecoveryMultiplierVisual", 0.6f, 0.0f, 1.0f, f,
                                                      "Percent of sprint recovery time to use.");
  d.footstepVolumePlayer = Dvar_DefineFloat("perk_footstepVolumePlayer", 0.25f, 0.0f, FLT_MAX, f, "");
  d.footstepVolumeAlly = Dvar_DefineFloat("perk_footstepVolumeAlly", 0.25f, 0.0f, FLT_MAX, f, "");
  d.footstepVolumeEnemy = Dvar_DefineFloat("perk_footstepVolumeEnemy", 2.0f, 0.0f, FLT_MAX, f, "");
  d.footstepVolumeSelectiveHearingMin =
      Dvar_DefineFloat("perk_footstepVolumeSelectiveHearingMin", 0.25f, 0.0f, FLT_MAX, f, "");
}

uint32_t BG_DataTablesChecksum() {
  uint32_t checksum = static_cast<uint32_t>(Com_GetTableChecksumSeed());
  for (const char* name : kChecksumTables) {
    const StringTable* table = nullptr;
    // A table that is not found leaves the running value as it was, so the lookup failing is not
    // an error here.
    if (StringTable_Lookup(name, &table)) checksum = StringTable_Checksum(table, checksum);
  }
  const StringTable* custom[4];
  // The custom tables are added after the fixed ones, in the order they are handed over, and null
  // entries are skipped. The array holds four, which bounds the count.
  int32_t count = Cust_GetChecksumTables(custom);
  for (int32_t i = 0; i < count; ++i)
    if (custom[i]) checksum = StringTable_Checksum(custom[i], checksum);
  return checksum;
}
