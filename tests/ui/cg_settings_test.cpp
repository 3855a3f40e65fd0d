// The client game's settings, team names and the unlock table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dvar.h"
#include "live/live_storage.h"
#include "ui/cg_dvars.h"
#include "live/live_storage_fixture.h"
#include "ui_fixture.h"

namespace {

// Checks the client game's settings, its team names and the table that tells which items have
// become unlocked. The settings tests register the dvars with a caller's flags and read them back.
// The unlock tests build a string table, let CG_InitUnlockTable record which rows are already
// open, change the table or player data, and let CG_CheckNewUnlocks list the difference. That
// order matters: a change made before the set-up is not new.
class CgSettings : public UiFixture {};

TEST_F(CgSettings, SettingsGetTheFlagsOfTheirGroup) {
  CG_RegisterDvars(0x14);
  CG_RegisterHudDvars(0x8C);
  struct Case {
    const char* name;
    uint32_t flags;
    const char* reset;
  };
  // Most names carry the flags passed to their registering call; cg_fov has 0x40 added to 0x14,
  // giving 0x54.
  const Case cases[] = {
      {"cg_fov", 0x54, "65"},
      {"cg_fovScale", 0x14, "1"},
      {"cg_hudGrenadePointerPivot", 0x14, "12 27"},
      {"cg_everyoneHearsEveryone", 0x14, "0"},
      {"cg_scoreboardPingGraph", 0x14, "1"},
      {"cg_drawCrosshair", 0x8C, "1"},
      {"cg_hudGrenadeIconMaxRangeFrag", 0x8C, "250"},
      {"cg_drawTalk", 0x8C, "ALL"},
      {"compassMaxRange", 0x8C, "1500"},
  };
  for (const Case& c : cases) {
    const Dvar* d = Dvar_Find(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    // Compares the low byte alone, so higher flag bits may differ freely.
    EXPECT_EQ(d->flags & 0xFFu, c.flags) << c.name;
    EXPECT_STREQ(Dvar_ResetToString(d), c.reset) << c.name;
  }
  // The domains hold.
  Dvar_SetFromConsole("cg_fov", "90");
  EXPECT_STREQ(Dvar_CurrentToString(Dvar_Find("cg_fov")), "65");
  Dvar_SetFromConsole("cg_drawTalk", "ENEMY");
  // An enumerated setting stores the index of the chosen name, 3 for ENEMY.
  EXPECT_EQ(Dvar_Find("cg_drawTalk")->current.integer, 3);
}

TEST_F(CgSettings, TeamNames) {
  // Numbers outside 0 to 3 give an empty string and not null, so the result can be printed
  // unchecked.
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "TEAM_FREE"}, {1, "TEAM_AXIS"}, {2, "TEAM_ALLIES"}, {3, "TEAM_SPECTATOR"}, {4, ""}, {-1, ""}};
  for (const auto& [team, name] : cases) EXPECT_STREQ(CG_GetTeamName(team), name) << team;
}

// The online storage's definitions and player data, and an unlock table beside them.
class UnlockTable : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("onlinegame", false, 0, "test");
    Dvar_DefineBool("xblive_privatematch", false, 0, "test");
    assets_ = std::make_unique<LiveStorageAssets>();
    // Storage state is global, so it is reset before it is started as well as at the end.
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
  }
  void TearDown() override {
    table_.reset();
    assets_.reset();
    LiveStorage_ResetForTest();
    DvarFixture::TearDown();
  }
  // Rows unlocked outright have column 9 set; the others are locked while no player data exists.
  void AddUnlockTable(int32_t rows, const std::vector<int32_t>& outright) {
    std::vector<std::vector<const char*>> cells;
    for (int32_t r = 0; r < rows; ++r) {
      bool set = false;
      for (int32_t o : outright) set = set || o == r;
      std::vector<const char*> row(22, "");
      row[0] = "item";
      if (set) row[9] = "1";
      cells.push_back(row);
    }
    // The linked asset is the table inside this object, so the object is kept as a member and must
    // outlive the calls that look the table up.
    table_ = std::make_unique<LiveTestTable>("mp/unlocktable.csv", cells);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &table_->table);
  }
  // Column 21 unlocks a row whatever the player data holds.
  void UnlockEveryRow() {
    // Edits the cells of the linked table in place, 22 to a row, so AddUnlockTable must have run
    // first.
    for (int32_t r = 0; r < table_->table.rowCount; ++r) table_->cells[r * 22 + 21].text = "1";
  }
  static void LoadPlayerData() {
    // Both records are marked as loaded, since the player data comes in two parts.
    LiveStorage_GetBlock(0)->playerData[0].loaded = 1;
    LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 1;
  }
  template <class F>
  static std::string DropMessage(F&& statement) {
    if (!QzTest_Unwound(statement)) return "";
    // Copies the text before the reset below. The leading 0x1f character is kept, so expected
    // messages must include it.
    std::string message = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }

  std::unique_ptr<LiveStorageAssets> assets_;
  std::unique_ptr<LiveTestTable> table_;
};

TEST_F(UnlockTable, TheTableHasALimit) {
  // One row past the limit, 2561, is the smallest table that must be refused.
  AddUnlockTable(CG_MAX_UNLOCK_ROWS + 1, {});
  EXPECT_EQ(DropMessage([] { CG_InitUnlockTable(0); }),
            "\x1f" "mp/unlocktable.csv contains 2561 entries, but only 2560 are allowed");
}

TEST_F(UnlockTable, AFullTableIsAccepted) {
  AddUnlockTable(CG_MAX_UNLOCK_ROWS, {0, CG_MAX_UNLOCK_ROWS - 1});
  EXPECT_EQ(DropMessage([] { CG_InitUnlockTable(0); }), "");
  const CgUnlockState* s = CG_GetUnlockState();
  // One bit per row, lowest bit first: row 0 is bit 0 of byte 0, and row 2559 is bit 7 of byte
  // 319, hence 0x80.
  EXPECT_EQ(s->unlocked[0], 0x01);
  EXPECT_EQ(s->unlocked[CG_MAX_UNLOCK_ROWS / 8 - 1], 0x80);
  EXPECT_EQ(s->initialised, 1);
  // Set-up leaves a check pending; CG_CheckNewUnlocks uses it up.
  EXPECT_EQ(s->checkPending, 1);
}

TEST_F(UnlockTable, NewUnlocksAreListedOnceAndAtMostSixteen) {
  // Rows 1 and 3 are open from the start, so they must be missing from the list.
  AddUnlockTable(24, {1, 3});
  CG_InitUnlockTable(0);
  UnlockEveryRow();
  LoadPlayerData();
  CG_CheckNewUnlocks(0);
  // Points at the live state, so the checks after later calls see the new values.
  const CgUnlockState* s = CG_GetUnlockState();
  // 22 rows became unlocked since the set-up; the first 16 in row order are listed.
  ASSERT_EQ(s->newUnlockCount, CG_MAX_NEW_UNLOCKS);
  std::vector<int32_t> listed(s->newUnlocks, s->newUnlocks + s->newUnlockCount);
  std::vector<int32_t> expected = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(s->checkPending, 0);
  // A second check without a new set-up does nothing.
  CG_CheckNewUnlocks(0);
  EXPECT_EQ(s->newUnlockCount, CG_MAX_NEW_UNLOCKS);
  // A new set-up counts the rows unlocked by then: nothing is new.
  CG_InitUnlockTable(0);
  CG_CheckNewUnlocks(0);
  EXPECT_EQ(s->newUnlockCount, 0);
}

TEST_F(UnlockTable, NothingIsListedBeforeThePlayerDataArrives) {
  AddUnlockTable(4, {});
  CG_InitUnlockTable(0);
  CG_CheckNewUnlocks(0);
  EXPECT_EQ(CG_GetUnlockState()->newUnlockCount, 0);
  // The pending check is used up even without player data, so another one needs a new set-up.
  EXPECT_EQ(CG_GetUnlockState()->checkPending, 0);
}

TEST_F(CgSettings, TheClientGameStateReadsZero) {
  EXPECT_FALSE(CG_GetStateFlag7());
  // -1 has all bits set, so false means that no flag is set at all.
  EXPECT_FALSE(CG_HasStateFlags(-1));
  EXPECT_EQ(CG_GetRemainingCountdown(), 0);
  EXPECT_FALSE(CG_IsEntityIndexInSnapshot(0));
  EXPECT_NE(CG_GetErrorPopupData(), nullptr);
}

}  // namespace
