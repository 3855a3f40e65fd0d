#pragma once
// Perks: named abilities held as bits of the player state's two perk words (bit n = perk n),
// their slots, the perk table and the checksum over the data tables the clients must share.
#include <cstdint>

constexpr int32_t PERK_COUNT = 53;  // PerkId 0..52; 53 means unknown
constexpr int32_t PERK_SLOT_COUNT = 9;  // slot 9 means unknown

enum PerkId : int32_t {
  PERK_BULLETACCURACY = 0,
  PERK_FASTRELOAD = 1,
  PERK_LONGERSPRINT = 4,
  PERK_MARATHON = 14,
  PERK_UNKNOWN = PERK_COUNT,
};

// Case-insensitive; PERK_UNKNOWN for an unknown or missing name.
int32_t BG_PerkIndexForName(const char* name);
const char* BG_PerkName(int32_t perk);
// 0..8, or 9 for an unknown slot name.
int32_t BG_PerkSlotIndexForName(const char* name);
// Lookups into "mp/perktable.csv": column 0 the table number, 1 the name, 5 the slot name.
bool BG_GetPerkTableNumber(const char* name, int32_t* number);
bool BG_GetPerkNameFromTable(int32_t number, const char** name);
const char* BG_GetPerkSlotName(const char* name);
void BG_RegisterPerkDvars();
uint32_t BG_DataTablesChecksum();

struct Dvar;
// The perk tuning settings, filled by BG_RegisterPerkDvars.
struct BgPerkDvars {
  const Dvar* weapSpreadMultiplier;
  const Dvar* weapReloadMultiplier;
  const Dvar* weapRateMultiplier;
  const Dvar* extraBreath;
  const Dvar* improvedExtraBreath;
  const Dvar* bulletPenetrationMultiplier;
  const Dvar* grenadeDeath;
  const Dvar* parabolicRadius;
  const Dvar* parabolicAngle;
  const Dvar* parabolicIcon;
  const Dvar* sprintMultiplier;
  const Dvar* extendedMagsRifleAmmo;  // rifles and sniper rifles
  const Dvar* extendedMagsMGAmmo;
  const Dvar* extendedMagsSMGAmmo;
  const Dvar* extendedMagsSpreadAmmo;
  const Dvar* extendedMagsPistolAmmo;
  const Dvar* lightWeightViewBobScale;
  const Dvar* quickDrawSpeedScale;
  const Dvar* quickDrawSpeedScaleSniper;
  const Dvar* fastSnipeScale;
  const Dvar* sprintRecoveryMultiplierActual;
  const Dvar* sprintRecoveryMultiplierVisual;
  const Dvar* footstepVolumePlayer;
  const Dvar* footstepVolumeAlly;
  const Dvar* footstepVolumeEnemy;
  const Dvar* footstepVolumeSelectiveHearingMin;
};
extern BgPerkDvars g_perkDvars;
