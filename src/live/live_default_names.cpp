// Default names of squad members and class slots, the extra loadouts' names and in-use flags,
// and the loadout data's version stamp and defaults.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/structured_data_version.h"
#include "core/threads.h"
#include "game/players/p_customization.h"
#include "live/live_storage.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

// Fills freshly cleared or reset player data with readable names. A localized template and a
// number give a name of at most 15 characters, which is written by text path into the main data or
// the extended loadout data. The main data holds loadouts 1 to 6 and the extended data continues
// with 7 to 10. LiveStorage_ApplyLoadoutDefaults rebuilds the extended data in a fixed order:
// clear, version stamp, names, in-use flags. Extended data exists for slot 0 only, so other slots
// are left alone.
int32_t LiveStorage_DefaultExtraLoadoutsInUse();

namespace {

constexpr int32_t kSquadMembers = 10;
// Private matches have fewer members than the online squad; the loops over extended loadouts rely
// on this being no larger than kSquadMembers.
constexpr int32_t kPrivateSquadMembers = 6;
constexpr int32_t kLoadouts = 6;
constexpr int32_t kExLoadouts = 4;
// Characters without the terminator; the name buffers add one for it.
constexpr uint32_t kNameLength = 15;

// An array index as key text. Used as a temporary, it lives until the end of the full expression,
// so its text stays valid during the write call but must not be kept longer. Twelve bytes hold the
// longest 32-bit value, "-2147483648".
struct Index {
  char text[12];
  explicit Index(int32_t value) { std::snprintf(text, sizeof(text), "%d", value); }
};

int32_t WritePlayerData(int32_t controller, std::initializer_list<const char*> keys, const char* value, int32_t kind) {
  return LiveStorage_SetByTextPath(keys.begin(), static_cast<int32_t>(keys.size()), value,
                                   LiveStorage_FindPlayerData(controller), LIVE_PLAYER_DATA_SIZE, kind,
                                   LIVE_PLAYER_DATA_DEF);
}

// Null for a slot other than 0, which LiveStorage_SetPersistentLoadoutDataVersion tests before it
// stamps.
uint8_t* ExData(int32_t controller, int32_t slot) { return slot == 0 ? LiveStorage_FindPlayerDataEx(controller) : nullptr; }

int32_t WriteEx(int32_t controller, int32_t slot, std::initializer_list<const char*> keys, const char* value,
                int32_t kind) {
  return LiveStorage_SetByTextPath(keys.begin(), static_cast<int32_t>(keys.size()), value, ExData(controller, slot),
                                   LIVE_PLAYER_DATA_EX_SIZE, kind, LIVE_PLAYER_DATA_EX_DEF);
}

}  // namespace

// Cuts the localized text to 15 characters or to the caller's buffer, whichever is shorter: a size
// of 8 leaves 7 characters and the terminator.
void LiveStorage_DefaultName(const char* key, int32_t argument, char* out, uint32_t size) {
  const char* text = UI_LocalizeWithIntArg(UI_GetLocalizedOrRawText(key), argument);
  std::snprintf(out, size < kNameLength + 1 ? size : kNameLength + 1, "%s", text);
}

void LiveStorage_ApplyDefaultSquadNames(int32_t controller) {
  char name[kNameLength + 1];
  for (int32_t i = 0; i < kSquadMembers; ++i) {
    // Names count from 1 while the stored index counts from 0, so member 0 gets number 1. The
    // private and co-op members below start again from 1.
    LiveStorage_DefaultName("MP_SQUAD_MEMBER_DEFAULT_NAME", i + 1, name, sizeof(name));
    WritePlayerData(controller, {"squadMembers", Index(i).text, "name"}, name, STATS_GROUP_ONLINE);
  }
  for (int32_t i = 0; i < kPrivateSquadMembers; ++i) {
    LiveStorage_DefaultName("MP_SQUAD_MEMBER_DEFAULT_NAME", i + 1, name, sizeof(name));
    WritePlayerData(controller, {"privateMatchSquadMembers", Index(i).text, "name"}, name, STATS_GROUP_PRIVATE);
  }
  LiveStorage_DefaultName("MP_SQUAD_MEMBER_DEFAULT_NAME", 1, name, sizeof(name));
  WritePlayerData(controller, {"coopSquadMembers", "0", "name"}, name, STATS_GROUP_COOP);
}

// Gives the six loadouts of every online and private member the numbers 1 to 6; numbering restarts
// with each member.
void LiveStorage_ApplyDefaultLoadoutNames(int32_t controller) {
  char name[kNameLength + 1];
  for (int32_t i = 0; i < kSquadMembers; ++i) {
    for (int32_t j = 0; j < kLoadouts; ++j) {
      LiveStorage_DefaultName("MP_LOADOUT_DEFAULT_NAME", j + 1, name, sizeof(name));
      WritePlayerData(controller, {"squadMembers", Index(i).text, "loadouts", Index(j).text, "name"}, name,
                      STATS_GROUP_ONLINE);
    }
  }
  for (int32_t i = 0; i < kPrivateSquadMembers; ++i) {
    for (int32_t j = 0; j < kLoadouts; ++j) {
      LiveStorage_DefaultName("MP_LOADOUT_DEFAULT_NAME", j + 1, name, sizeof(name));
      WritePlayerData(controller, {"privateMatchSquadMembers", Index(i).text, "loadouts", Index(j).text, "name"}, name,
                      STATS_GROUP_PRIVATE);
    }
  }
}

void LiveStorage_ApplyDefaultExLoadoutNames(int32_t controller, int32_t slot) {
  char name[kNameLength + 1];
  for (int32_t i = 0; i < kSquadMembers; ++i) {
    for (int32_t j = 0; j < kExLoadouts; ++j) {
      // Continues after the six regular loadouts: index 0 is named with 7 and index 3 with 10.
      // Changing kLoadouts means changing this offset too.
      LiveStorage_DefaultName("MP_LOADOUT_DEFAULT_NAME", j + 7, name, sizeof(name));
      WriteEx(controller, slot, {"squadMembers", Index(i).text, "loadouts", Index(j).text, "name"}, name,
              STATS_GROUP_ONLINE);
      // One loop serves both squads: members 0 to 5 are written to the private squad as well,
      // members 6 to 9 to the online squad alone.
      if (i < kPrivateSquadMembers)
        WriteEx(controller, slot, {"privateMatchSquadMembers", Index(i).text, "loadouts", Index(j).text, "name"}, name,
                STATS_GROUP_PRIVATE);
    }
  }
}

// Writes one value to the in-use flag of every extra loadout, 40 online and 24 private, and
// returns the write results combined with OR.
int32_t LiveStorage_SetExtraLoadoutsInUse(int32_t controller, int32_t slot, int32_t value) {
  char text[8];
  // Reduced to one byte before it becomes text: 256 is written as "0" and -1 as "255".
  std::snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(value) & 0xFFu);
  int32_t changed = 0;
  for (int32_t i = 0; i < kSquadMembers; ++i) {
    for (int32_t j = 0; j < kExLoadouts; ++j) {
      // The |= evaluates the write on each pass, so a nonzero result does not stop the remaining
      // flags from being written.
      changed |= WriteEx(controller, slot, {"squadMembers", Index(i).text, "loadouts", Index(j).text, "inUse"}, text,
                         STATS_GROUP_ONLINE);
      if (i < kPrivateSquadMembers)
        changed |= WriteEx(controller, slot,
                           {"privateMatchSquadMembers", Index(i).text, "loadouts", Index(j).text, "inUse"}, text,
                           STATS_GROUP_PRIVATE);
    }
  }
  return changed;
}

// Stamps the extended data with its current version and leaves the other contents to the caller.
// The connection guard and the definition lookup come first, so they can raise their errors even
// when there is no data to stamp.
void LiveStorage_SetPersistentLoadoutDataVersion(int32_t controller, int32_t slot) {
  LiveStorage_GuardNotConnected("LiveStorage_SetPersistentLoadoutDataVersion");
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
  uint8_t* data = ExData(controller, slot);
  if (!data) return;
  LiveStorageDataLock lock;
  StructuredData_StampVersion(def, data);
}

void LiveStorage_ApplyLoadoutDefaults(int32_t controller, int32_t slot) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || slot != 0) return;
  // Held to the end so that other users of the lock do not see the data half built. The version
  // stamp below takes it again on the same thread.
  LiveStorageDataLock lock;
  PlayerDataExSlot& ex = block->playerDataEx[0];
  std::memset(ex.checksum, 0, sizeof(ex.checksum));
  std::memset(ex.buffer, 0, sizeof(ex.buffer));
  // Follows the clear, which wipes the old version with the rest of the buffer.
  LiveStorage_SetPersistentLoadoutDataVersion(controller, slot);
  LiveStorage_ApplyDefaultExLoadoutNames(controller, slot);
  LiveStorage_SetExtraLoadoutsInUse(controller, slot, LiveStorage_DefaultExtraLoadoutsInUse());
}

CustomizationSelection g_liveDefaultCustomization;

void LiveStorage_PickDefaultCustomization() {
  // The seed is a local that the picker gets by pointer. It comes from the clock, so two calls
  // within the same millisecond start from the same seed.
  uint32_t seed = static_cast<uint32_t>(Sys_Milliseconds());
  Cust_PickRandomSelection(&g_liveDefaultCustomization, &seed);
}
