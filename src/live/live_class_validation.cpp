// Class data validation of a companion create-a-class blob against the player's current data.
#include "live/live_class_validation.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/dvar.h"
#include "core/string_table.h"
#include "game/players/cust_selection.h"
#include "live/live_challenges.h"
#include "live/live_social_config.h"
#include "ui/ui_menus.h"

namespace {

const StringTable* Table(const char* name) {
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}

// An out-of-range row or column, a missing table and a null cell all come back as "". CountGrid
// relies on this: Unlocked refuses an empty name, so an ability with no table cell counts as
// locked instead of passing.
const char* CellOr(const StringTable* table, int32_t row, int32_t column) {
  if (!table || row < 0 || column < 0 || row >= table->rowCount || column >= table->columnCount) return "";
  const char* text = StringTable_GetCell(table, row, column);
  return text ? text : "";
}

// Whether the node lies wholly inside the blob (bool nodes are addressed in bits).
bool InsideBlob(const StructuredDataCursor& c, const StructuredDataBuffer* blob) {
  if (c.error || !c.type) return false;
  // A bool's offset counts bits, so bit 17 sits in byte 17 / 8 = 2 and needs a blob of at least
  // three bytes.
  if (c.type->kind == DATA_BOOL) return c.offset / 8 < blob->size;
  // The sum is made in 64 bits because in 32 bits an offset near the maximum plus the size could
  // wrap to a small number and pass the test.
  uint64_t end = static_cast<uint64_t>(c.offset) + StructuredData_GetSize(&c);
  return end <= blob->size;
}

bool Member(const StructuredDataCursor* base, const char* name, const StructuredDataBuffer* blob,
            StructuredDataCursor* out) {
  *out = *base;
  if (out->error || !out->type || out->type->kind != DATA_STRUCT) return false;
  ScrStringId key = ScrStr_FromText(name, 0);
  StructuredData_StepByScriptKey(out, key);
  ScrStr_ReleaseReference(key);
  return InsideBlob(*out, blob);
}

bool Element(const StructuredDataCursor* base, int32_t index, const StructuredDataBuffer* blob,
             StructuredDataCursor* out) {
  *out = *base;
  if (out->error || !out->type || out->type->kind != DATA_INDEXED_ARRAY) return false;
  StructuredData_StepByIndex(out, index);
  return InsideBlob(*out, blob);
}

// The count comes from the structured data definition and not from bytes in the blob, so blob
// contents cannot stretch the loops that use it. Anything but an indexed array counts as 0.
int32_t ElementCount(const StructuredDataCursor& array) {
  if (array.error || !array.type || array.type->kind != DATA_INDEXED_ARRAY) return 0;
  return array.def->indexedArrays[array.type->index].count;
}

// One field read of the blob; any missing or misplaced field marks the check as failed.
class BlobReader {
 public:
  explicit BlobReader(const StructuredDataBuffer* blob) : m_blob(blob) {}

  // The flag is never cleared, so callers can make many reads, carry on with the defaults 0 and ""
  // meanwhile, and ask once at the end whether one of them failed.
  bool failed() const { return m_failed; }
  void Fail() { m_failed = true; }

  bool Find(const StructuredDataCursor* base, const char* name, StructuredDataCursor* out) {
    if (Member(base, name, m_blob, out)) return true;
    m_failed = true;
    return false;
  }
  bool At(const StructuredDataCursor* base, int32_t index, StructuredDataCursor* out) {
    if (Element(base, index, m_blob, out)) return true;
    m_failed = true;
    return false;
  }

  int32_t Int(const StructuredDataCursor* base, const char* name) {
    StructuredDataCursor c;
    if (!Find(base, name, &c)) return 0;
    return ReadInt(c);
  }
  // The cursor must already have passed Find or At, since no bounds are checked here. A kind
  // outside the integer and bool ones marks the reader as failed and reads as 0.
  int32_t ReadInt(const StructuredDataCursor& c) {
    const uint8_t* data = m_blob->data;
    switch (c.type->kind) {
      case DATA_INT:
      case DATA_BYTE: return StructuredData_ReadInt(&c, &data);
      case DATA_SHORT: return StructuredData_ReadShort(&c, &data);
      case DATA_BOOL: return StructuredData_ReadBool(&c, &data) ? 1 : 0;
      default: m_failed = true; return 0;
    }
  }
  bool Flag(const StructuredDataCursor& c) { return ReadInt(c) != 0; }

  // The text of a string or enum field; `fits` is false for a string that fills its field.
  const char* Text(const StructuredDataCursor* base, const char* name, bool* fits = nullptr) {
    StructuredDataCursor c;
    if (!Find(base, name, &c)) return "";
    return Text(c, fits);
  }
  const char* Text(const StructuredDataCursor& c, bool* fits = nullptr) {
    const uint8_t* data = m_blob->data;
    if (fits) *fits = true;
    if (c.type->kind == DATA_STRING) {
      const char* field = reinterpret_cast<const char*>(data + c.offset);
      // For a string, type->index is the field's length in bytes. A terminator has to occur within
      // it, or a later strcmp or copy would run on into the neighbouring field: with a length of
      // 4, "abc" plus its zero passes, while "abcd" gives "" and sets fits to false.
      if (!std::memchr(field, 0, c.type->index)) {
        if (fits) *fits = false;
        return "";
      }
      return field;
    }
    if (c.type->kind == DATA_ENUM) return StructuredData_ReadString(&c, &data);
    m_failed = true;
    return "";
  }

 private:
  const StructuredDataBuffer* m_blob;
  bool m_failed = false;
};

bool Present(const char* text) { return text && *text; }

struct ItemCheck {
  const StringTable* items;
  const StructuredDataBuffer* playerData;
  int32_t member;
  // An empty name counts as locked, so a blank item in the blob breaks the rule just as an item
  // the player lacks does.
  bool Unlocked(const char* item) const {
    return Present(item) && LiveStorage_IsClassItemUnlocked(items, item, playerData, member, 2);
  }
};

// Goes on through the setup after a broken rule, collecting the verdict in the return value;
// fields that cannot be read are noted in r instead, so the caller must look at both.
bool WeaponSetupBad(BlobReader& r, const StructuredDataCursor& setup, const ItemCheck& check,
                    const StructuredDataBuffer* playerData) {
  bool bad = false;
  if (!check.Unlocked(r.Text(&setup, "buff"))) bad = true;
  const char* weapon = r.Text(&setup, "weapon");
  if (!check.Unlocked(weapon)) bad = true;
  const char* camo = r.Text(&setup, "camo");
  if (!Present(camo) || !LiveStorage_IsCamoUnlocked(Table("mp/statsTable.csv"), weapon, camo, playerData)) bad = true;
  const char* reticleAttachment = nullptr;
  StructuredDataCursor attachments;
  if (r.Find(&setup, "attachment", &attachments)) {
    for (int32_t a = 0; a < 3; ++a) {
      StructuredDataCursor entry;
      if (!r.At(&attachments, a, &entry)) break;
      const char* attachment = r.Text(entry);
      if (!check.Unlocked(attachment)) bad = true;
      if (Present(attachment) && LiveStorage_IsReticleAttachment(attachment)) reticleAttachment = attachment;
    }
  }
  const char* reticle = r.Text(&setup, "reticle");
  if (!Present(reticle)) {
    bad = true;
  } else if (reticleAttachment) {
    // A reticle is judged by the attachment that carries it. With no such attachment the only
    // accepted value is "none", so a reticle left over on a weapon without one refuses the setup.
    if (!LiveStorage_IsReticleUnlocked(Table("mp/reticleTable.csv"), reticleAttachment, reticle, playerData))
      bad = true;
  } else if (std::strcmp(reticle, "none") != 0) {
    bad = true;
  }
  return bad;
}

// Counts the set flags of a seven-by-five flag grid and checks each named ability.
int32_t CountGrid(BlobReader& r, const StructuredDataCursor* loadout, const char* name, const ItemCheck& check,
                  bool* bad) {
  StructuredDataCursor grid;
  if (!r.Find(loadout, name, &grid)) return 0;
  const StringTable* abilities = Table("mp/cacAbilityTable.csv");
  int32_t count = 0;
  for (int32_t category = 0; category < 7; ++category) {
    StructuredDataCursor row;
    if (!r.At(&grid, category, &row)) return count;
    for (int32_t ability = 0; ability < 5; ++ability) {
      StructuredDataCursor flag;
      if (!r.At(&row, ability, &flag)) return count;
      if (!r.Flag(flag)) continue;
      ++count;
      // Categories start at table row 2 and abilities at column 4: category 1 with ability 3 is
      // read from row 3, column 7.
      if (!check.Unlocked(CellOr(abilities, category + 2, ability + 4))) *bad = true;
    }
  }
  return count;
}

bool ExtendedLoadoutsOn() {
  return Live_HasSocialConfig() && Dvar_FindByName("extendedLoadoutsEnable") &&
         Dvar_GetIntByName("extendedLoadoutsEnable") != 0;
}

}  // namespace

bool LiveStorage_ValidateLoadout(int32_t member, int32_t loadout, bool memberInUse,
                                 const StructuredDataCursor* loadoutCursor, int32_t controller,
                                 const StructuredDataBuffer* blob, const StructuredDataBuffer* playerData) {
  (void)controller;
  BlobReader r(blob);
  // The extra loadouts (numbered after the sixth) have no in-use flag of their own.
  bool inUse = r.Int(loadoutCursor, "inUse") != 0 || loadout > 5;
  bool fits = true;
  // The operands run left to right, so Text has set fits before it is tested. Loadouts 0 to 2 must
  // be in use; 3 to 5 may be unused; from 6 on inUse is forced to true above.
  bool bad = !Present(r.Text(loadoutCursor, "name", &fits)) || !fits || (loadout < 3 && !inUse) ||
             !Present(r.Text(loadoutCursor, "type"));
  // An unused loadout, or a loadout of an unused member, needs just a name and a type. Its items
  // are not checked against the unlocks, so locked leftovers there do not refuse the blob.
  if (!memberInUse || !inUse) return bad || r.failed();

  ItemCheck check{Table("mp/squadUnlockTable.csv"), playerData, member};
  StructuredDataCursor setups;
  if (r.Find(loadoutCursor, "weaponSetups", &setups)) {
    for (int32_t s = 0; s < 2; ++s) {
      StructuredDataCursor setup;
      if (!r.At(&setups, s, &setup)) break;
      if (WeaponSetupBad(r, setup, check, playerData)) bad = true;
    }
  }
  StructuredDataCursor perks;
  if (r.Find(loadoutCursor, "perks", &perks)) {
    for (int32_t p = 0; p < 11; ++p) {
      StructuredDataCursor perk;
      if (!r.At(&perks, p, &perk)) break;
      if (!check.Unlocked(r.Text(perk))) bad = true;
    }
  }
  StructuredDataCursor assault, support, specialist, kills;
  bool streaks = r.Find(loadoutCursor, "assaultStreaks", &assault);
  // Find stands before && streaks so that it runs even after an earlier miss, and the loop below
  // starts only with all four cursors set.
  streaks = r.Find(loadoutCursor, "supportStreaks", &support) && streaks;
  streaks = r.Find(loadoutCursor, "specialistStreaks", &specialist) && streaks;
  streaks = r.Find(loadoutCursor, "specialistStreakKills", &kills) && streaks;
  for (int32_t s = 0; streaks && s < 3; ++s) {
    StructuredDataCursor a, b, c, k;
    if (!r.At(&assault, s, &a) || !r.At(&support, s, &b) || !r.At(&specialist, s, &c) || !r.At(&kills, s, &k)) break;
    if (!check.Unlocked(r.Text(a))) bad = true;
    if (!check.Unlocked(r.Text(b))) bad = true;
    char streak[128];
    // The text is copied because the cut writes into it, and r.Text points into the const blob or
    // at enum text. The part from "_ks" on is dropped before the unlock check: "name_ks" is looked
    // up as "name".
    std::snprintf(streak, sizeof(streak), "%s", r.Text(c));
    if (char* cut = std::strstr(streak, "_ks")) *cut = 0;
    if (!Present(r.Text(c)) || !check.Unlocked(streak)) bad = true;
    if (r.ReadInt(k) < 0) bad = true;
  }
  int32_t abilities = CountGrid(r, loadoutCursor, "abilitiesPicked", check, &bad);
  int32_t bonus = CountGrid(r, loadoutCursor, "specialistBonusStreaks", check, &bad);
  return bad || r.failed() || abilities > LIVE_CLASS_MAX_ABILITIES || bonus > LIVE_CLASS_MAX_BONUS_STREAKS;
}

bool LiveStorage_ValidateClassBlob(const StructuredDataCursor* members, int32_t controller,
                                   const StructuredDataBuffer* blob, const StructuredDataCursor* extraLoadouts,
                                   const StructuredDataBuffer* playerData) {
  if (!members || !blob || !blob->data || !playerData || !InsideBlob(*members, blob)) return true;
  int32_t memberCount = ElementCount(*members);
  if (memberCount <= 0) return true;
  bool extra = extraLoadouts && ExtendedLoadoutsOn();
  // The main loop uses the same index m for both arrays, so the extra one needs at least
  // memberCount elements.
  if (extra && (!InsideBlob(*extraLoadouts, blob) || ElementCount(*extraLoadouts) < memberCount)) return true;
  const StringTable* backingTable = Table("mp/cac/patchbackings.csv");
  int32_t backings = backingTable ? StringTable_GetRowCount(backingTable) : 0;

  BlobReader r(blob);
  bool rejected = false;
  for (int32_t m = 0; m < memberCount; ++m) {
    StructuredDataCursor member;
    if (!r.At(members, m, &member)) break;
    bool inUse = r.Int(&member, "inUse") != 0;
    bool fits = true;
    if (!Present(r.Text(&member, "name", &fits)) || !fits || (m == 0 && !inUse)) rejected = true;

    // kParts and kTypes are matched by position, and parts[0] to parts[2] go to
    // Cust_IsValidSelection as head, helmet and body, so a reordering has to change all of them.
    static const char* const kParts[] = {"head", "helmet", "body", "patch", "background"};
    static const char* const kTypes[] = {"Head", "Helmet", "Body", "Patch", "Background"};
    int32_t parts[5];
    for (int32_t p = 0; p < 5; ++p) {
      parts[p] = r.Int(&member, kParts[p]);
      char value[16];
      std::snprintf(value, sizeof(value), "%d", parts[p]);
      if (!UI_IsUnlockTableItemUnlocked(controller, value, kTypes[p])) rejected = true;
    }
    if (!Cust_IsValidSelection(parts[0], parts[1], parts[2])) rejected = true;
    int32_t backing = r.Int(&member, "patchbacking");
    if (backing < 0 || backing >= backings) rejected = true;
    for (const char* progress : {"squadMemXP", "commendationsEarned", "experienceToPrestige"})
      if (r.Int(&member, progress) < 0) rejected = true;

    StructuredDataCursor loadouts;
    int32_t n = r.Find(&member, "loadouts", &loadouts) ? ElementCount(loadouts) : 0;
    int32_t ai = r.Int(&member, "ai_loadout");
    // With no loadouts field n is 0, and no ai_loadout value can pass; with n = 6 it must be 0 to
    // 5.
    if (ai < 0 || ai >= n) rejected = true;
    for (int32_t j = 0; j < n; ++j) {
      StructuredDataCursor loadout;
      if (!r.At(&loadouts, j, &loadout)) break;
      if (LiveStorage_ValidateLoadout(m, j, inUse, &loadout, controller, blob, playerData)) rejected = true;
    }
    if (!extra) continue;
    StructuredDataCursor exMember, exLoadouts;
    if (!r.At(extraLoadouts, m, &exMember) || !r.Find(&exMember, "loadouts", &exLoadouts)) continue;
    int32_t extraCount = ElementCount(exLoadouts);
    for (int32_t k = 0; k < extraCount; ++k) {
      StructuredDataCursor loadout;
      if (!r.At(&exLoadouts, k, &loadout)) break;
      // Extra loadouts continue the numbering: with n = 6 the first one becomes loadout 6, which
      // is above 5 and therefore treated as in use.
      if (LiveStorage_ValidateLoadout(m, n + k, inUse, &loadout, controller, blob, playerData)) rejected = true;
    }
  }
  // failed() catches the loops left early by break or continue, as those exits do not set rejected
  // themselves.
  return rejected || r.failed();
}
