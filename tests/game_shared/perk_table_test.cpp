// Lookups into the perk table: numbers, names and slot names by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string_table.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/db_fixture.h"
#include "database/db_state.h"
#include "core/patch_fetch.h"
#include "game/shared/bg_perks.h"

namespace {

// Columns 0 number, 1 name, 5 slot name.
struct PerkTable {
  // The table points into this vector's storage, so a copied PerkTable would still refer to the
  // original's cells.
  std::vector<StringTableCell> cells;
  StringTable table;
  // Three rows of six columns, all starting with null text; the columns not set below stay that
  // way.
  PerkTable() : cells(3 * 6, StringTableCell{nullptr, 0, 0}), table{"mp/perktable.csv", 6, 3, nullptr} {
    const char* rows[3][3] = {
        {"1", "specialty_fastreload", "perk1"}, {"7", "specialty_marathon", "perk2"}, {"9", "specialty_blindeye", nullptr}};
    for (int r = 0; r < 3; ++r) {
      Set(r, 0, rows[r][0]);
      Set(r, 1, rows[r][1]);
      // The third perk keeps a null slot cell, which the lookup test expects to read back as an
      // empty string.
      if (rows[r][2]) Set(r, 5, rows[r][2]);
    }
    table.cells = cells.data();
  }
  // Cells are stored row by row, so row 1, column 5 is index 11. The hash must be made from the
  // same text that the cell holds.
  void Set(int row, int column, const char* text) { cells[row * 6 + column] = {text, StringTable_HashText(text), 0}; }
};

class PerkTableLookups : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
    XAssetHeader loaded{&perks.table};
    // Set before linking, so that the table is linked with zone 1, added above, as the loading
    // zone.
    g_loadingZoneIndex = 1;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
    DB_UnlockWrite();
  }
  // A member rather than a local of SetUp, so the linked table and its cells last for the whole
  // test.
  PerkTable perks;
};

TEST_F(PerkTableLookups, NumbersNamesAndSlots) {
  // Covers a name in another letter case, a perk without a slot and an unknown perk.
  struct Case {
    const char* name;
    bool found;
    int32_t number;
    const char* slot;
  } cases[] = {
      {"specialty_fastreload", true, 1, "perk1"},
      {"specialty_marathon", true, 7, "perk2"},
      {"SPECIALTY_MARATHON", true, 7, "perk2"},
      {"specialty_blindeye", true, 9, ""},
      {"specialty_scavenger", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 proves that a failed lookup writes 0 instead of leaving the output alone.
    int32_t number = -1;
    EXPECT_EQ(BG_GetPerkTableNumber(c.name, &number), c.found);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(BG_GetPerkSlotName(c.name), c.slot);
  }
  const char* name = nullptr;
  EXPECT_TRUE(BG_GetPerkNameFromTable(7, &name));
  EXPECT_STREQ(name, "specialty_marathon");
  // The name still holds the previous result here, so the empty string below shows that a miss
  // overwrites it.
  EXPECT_FALSE(BG_GetPerkNameFromTable(8, &name));
  EXPECT_STREQ(name, "");
}

// The data checksum starts from the lobby's seed and chains the tables in their fixed order; a
// table the zones lack is looked up as the default table under the asked name, whose contents are
// chained in its place.
TEST_F(PerkTableLookups, TheDataChecksumChainsTheTablesInOrderFromTheSeed) {
  StringTableCell omnvarCells[2] = {{"ui_one", StringTable_HashText("ui_one"), 0}, {"int", StringTable_HashText("int"), 0}};
  StringTable omnvars{"mp/omnvars.csv", 2, 1, omnvarCells};
  StringTableCell defaultCells[1] = {{"x", StringTable_HashText("x"), 0}};
  StringTable fallback{"mp/defaultStringTable.csv", 1, 1, defaultCells};
  // Besides the perk table from SetUp, just these two are linked; the other five names in the
  // order must fall back.
  for (StringTable* t : {&omnvars, &fallback}) {
    XAssetHeader loaded{t};
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
    DB_UnlockWrite();
  }
  // The seed is global state, so it is saved here and put back at the end for later tests.
  const int32_t seedBefore = Com_GetTableChecksumSeed();
  for (int32_t seed : {0, 1234, -7}) {
    SCOPED_TRACE(seed);
    Com_SetTableChecksumSeed(seed);
    const char* const order[] = {"mp/perktable.csv",        "mp/allChallengesTable.csv", "mp/weeklyChallengesTable.csv",
                                 "mp/dailyChallengesTable.csv", "mp/scriptClientData.csv", "mp/omnvars.csv",
                                 "mp/spawnMod.csv"};
    // A negative seed wraps to unsigned: -7 starts the chain at 4294967289.
    uint32_t expected = static_cast<uint32_t>(seed);
    for (const char* name : order) {
      // Pairs the asked name with the fallback's single cell, the form in which an absent table
      // enters the checksum.
      StringTable missing{name, 1, 1, defaultCells};
      const StringTable* t = std::string(name) == "mp/perktable.csv" ? &perks.table
                             : std::string(name) == "mp/omnvars.csv" ? &omnvars
                                                                      : &missing;
      // Each result seeds the next table, so a changed order generally changes the final value.
      expected = StringTable_Checksum(t, expected);
    }
    EXPECT_EQ(BG_DataTablesChecksum(), expected);
  }
  Com_SetTableChecksumSeed(seedBefore);
}

}  // namespace
