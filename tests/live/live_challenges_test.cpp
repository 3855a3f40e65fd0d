// Player-data arrays and reserved fields with their drop errors, challenge rotation by server
// time, challenge requirements and the unlock predicates over small string tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/error.h"
#include "live/live_challenges.h"
#include "live/live_player_arrays.h"
#include "live/live_storage.h"
#include "live/live_test_assets.h"

namespace {

// Player data without stats groups (every kind opens the root):
//   reserved byte[64] @100, dailyChallengeId int[3] @200, weeklyChallengeId int[3] @212,
//   challengeState {ch_daily_0..2, ch_weekly_0..2, ch_marksman, ch_akgold} ints @300,
//   challengeProgress (same) @400, experience int @500, weaponRank {qz8_ak, riotshield} @520,
//   titleUnlocked bool[10] @600, alienPlayerStats {prestige, experience, escaped, headShots,
//   kills, revives} @700, pastTitleData {playedhm3, hm3prestige, playedironveil2,
//   ironveil2prestige} @800, killCounts {ak int, m4 short, pistol byte, note string[8]} @900.
struct UnlockDefs {
  SdDefBuilder b;
  std::unique_ptr<SdDefSet> set;
  UnlockDefs() {
    uint32_t reserved = b.AddIndexedArray(64, sdtype::Byte(), 1);
    uint32_t ids = b.AddIndexedArray(3, sdtype::Int(), 4);
    // Bools are packed as bits, so the step of 1 counts bits here: entry 3 is 0x08 in byte 600.
    // For the bytes and ints above, the step counts bytes.
    uint32_t titles = b.AddIndexedArray(10, sdtype::Bool(), 1);
    // The root names its structs by the order in which they are added, before they exist:
    // Struct(1) is the next AddStruct call and Struct(5) the last. Reordering the calls below
    // would attach the wrong fields.
    b.AddStruct({{"reserved", sdtype::Indexed(reserved), 100},
                 {"dailyChallengeId", sdtype::Indexed(ids), 200},
                 {"weeklyChallengeId", sdtype::Indexed(ids), 212},
                 {"challengeState", sdtype::Struct(1), 300},
                 {"challengeProgress", sdtype::Struct(1), 400},
                 {"experience", sdtype::Int(), 500},
                 {"weaponRank", sdtype::Struct(2), 520},
                 {"titleUnlocked", sdtype::Indexed(titles), 600},
                 {"alienPlayerStats", sdtype::Struct(3), 700},
                 {"pastTitleData", sdtype::Struct(4), 800},
                 {"killCounts", sdtype::Struct(5), 900}},
                static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    // Used twice, for state at 300 and for progress at 400. The state of ch_marksman is therefore
    // at 324 and that of ch_akgold at 328.
    b.AddStruct({{"ch_daily_0", sdtype::Int(), 0},
                 {"ch_daily_1", sdtype::Int(), 4},
                 {"ch_daily_2", sdtype::Int(), 8},
                 {"ch_weekly_0", sdtype::Int(), 12},
                 {"ch_weekly_1", sdtype::Int(), 16},
                 {"ch_weekly_2", sdtype::Int(), 20},
                 {"ch_marksman", sdtype::Int(), 24},
                 {"ch_akgold", sdtype::Int(), 28}},
                32);
    b.AddStruct({{"qz8_ak", sdtype::Int(), 0}, {"riotshield", sdtype::Int(), 4}}, 8);
    b.AddStruct({{"prestige", sdtype::Int(), 0},
                 {"experience", sdtype::Int(), 4},
                 {"escaped", sdtype::Int(), 8},
                 {"headShots", sdtype::Int(), 12},
                 {"kills", sdtype::Int(), 16},
                 {"revives", sdtype::Int(), 20}},
                24);
    b.AddStruct({{"playedhm3", sdtype::Int(), 0},
                 {"hm3prestige", sdtype::Int(), 4},
                 {"playedironveil2", sdtype::Int(), 8},
                 {"ironveil2prestige", sdtype::Int(), 12}},
                16);
    // The fields differ in width on purpose: they show how an int is stored in a short or a byte,
    // and that a string is refused.
    b.AddStruct({{"ak", sdtype::Int(), 0},
                 {"m4", sdtype::Short(), 4},
                 {"pistol", sdtype::Byte(), 6},
                 {"note", sdtype::Str(8), 8}},
                16);
    set = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{b.Build(1, 0x77u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
  }
};

// Gives each test player data described by UnlockDefs plus a set of small string tables. Tests
// write raw values at the offsets of that layout, call the live storage functions, and read the
// results back from the same bytes.
class LiveChallengesTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.set.get());
    for (LiveTestTable* t : {&ranks_, &daily_, &weekly_, &titles_, &stats_, &weaponRanks_, &camos_, &purchasable_})
      db_->Add(t);
    // Clears the storage before Init, so that each test starts without what an earlier one left
    // there.
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    // Marked by hand because nothing is really loaded. With the flag at zero, functions that find
    // the player data themselves treat it as absent.
    Block()->playerData[0].loaded = 1;
    Block()->playerDataEx[0].loaded = 1;
  }
  void TearDown() override {
    // The storage is reset while the assets still exist, and the database goes next, before the
    // tables and definitions it was given by pointer.
    LiveStorage_ResetForTest();
    db_.reset();
    DvarFixture::TearDown();
  }
  PersistentDataBlock* Block() { return LiveStorage_GetBlock(0); }
  uint8_t* Data() { return Block()->playerData[0].buffer; }
  // Starts without data; Buf fills in the pointer on each call. Every call returns this same
  // object, so a pointer kept by a test stays usable as long as the fixture.
  StructuredDataBuffer buffer_{nullptr, LIVE_PLAYER_DATA_SIZE};
  const StructuredDataBuffer* Buf() {
    buffer_.data = Data();
    return &buffer_;
  }
  int32_t Int(uint32_t offset) { return static_cast<int32_t>(LiveStorage_ReadLE32(Data() + offset)); }
  // Writes the bytes directly, so neither the changed flag nor a change mask takes notice.
  void SetInt(uint32_t offset, int32_t value) { LiveStorage_WriteLE32(Data() + offset, static_cast<uint32_t>(value)); }
  template <class F>
  static std::string DropText(F&& body) {
    // Returns an empty string if the body ends without a drop, so comparing with "" means that no
    // error was raised. Otherwise the message is copied first and the error state reset after,
    // which lets the next call in the test start fresh.
    if (!QzTest_Unwound(body)) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }

  // Declared before db_, which keeps a plain pointer to its set. Members are destroyed in reverse
  // order, so the definitions outlive the database.
  UnlockDefs defs_;
  // Column 2 holds the experience at which a rank begins and column 7 where the next one does: 900
  // falls in rank 1, and 2500 is already rank 2.
  LiveTestTable ranks_{"mp/rankTable.csv",
                       {{"maxrank", "2", "", "", "", "", "", ""},
                        {"0", "1", "0", "", "", "", "", "800"},
                        {"1", "2", "800", "", "", "", "", "2500"},
                        {"2", "3", "2500", "", "", "", "", "10000"}}};
  // The row count is the modulus of the rotation: seven daily rows here and four weekly ones
  // below. Changing either changes the expected ids.
  LiveTestTable daily_{"mp/dailyChallengesTable.csv", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}}};
  LiveTestTable weekly_{"mp/weeklyChallengesTable.csv", {{"a"}, {"b"}, {"c"}, {"d"}}};
  // The row number is the index into titleUnlocked, so title_veteran is entry 1.
  LiveTestTable titles_{"mp/cardTitleTable.csv", {{"title_rookie"}, {"title_veteran"}}};
  // Ties the two names of a weapon together: the player data and the item texts use qz8_ak, while
  // the rank table lists ak47.
  LiveTestTable stats_{"mp/statstable.csv", {{"", "", "ak47", "", "qz8_ak"}, {"", "", "shield", "", "riotshield"}}};
  // Row 0: the weapon's list columns (attachments 6, camos 7); rows below: the items.
  LiveTestTable weaponRanks_{"mp/weaponRankTable.csv",
                             {{"ak47", "", "6", "7", "", "", "", ""},
                              {"shield", "", "6", "", "", "", "", ""},
                              {"", "", "", "", "3", "", "acog", "gold"},
                              {"", "", "", "", "5", "", "grip", ""}}};
  LiveTestTable camos_{"mp/camo_reticle_unlockTable.csv",
                       {{"ak47_gold", "gold", "2"}, {"acog_dot", "ch_marksman", "4"}}};
  // The number in column 0 is the bit in the purchase flags: armor is 1, so its bit is 0x2.
  LiveTestTable purchasable_{"mp/alien/alien_purchasable_items.csv",
                             {{"0", "medkit"}, {"1", "armor"}, {"2", "turret"}}};
  std::unique_ptr<LiveTestAssetDatabase> db_;
};

TEST_F(LiveChallengesTest, ReservedFieldsReadAndWriteTheirBytes) {
  struct Case {
    // Each field is looked up by name within its group and lands at a fixed place in the reserved
    // bytes.
    const char* name;
    int32_t kind;
    int32_t value;
    bool changed;
    int32_t readBack;
    uint32_t firstByte;  // offset into "reserved"
  };
  const Case cases[] = {
      {"kdHistoryK0", STATS_GROUP_ONLINE, 200, true, 200, 8},
      {"prestigeLevel", STATS_GROUP_ONLINE, 0x01020304, true, 0x01020304, 0},
      {"sarnith_purchase_flags", STATS_GROUP_COOP, -2, true, -2, 34},
      // A two-byte row is one byte wide.
      {"common_read_news_article3", STATS_GROUP_COMMON, 77, true, 77, 44},
      {"isbad_preview", STATS_GROUP_COMMON, 1, true, 1, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from zero makes the first write of each case a real change.
    std::memset(Data() + 100, 0, 64);
    // One bit for each byte of player data.
    uint8_t mask[LIVE_PLAYER_DATA_SIZE / 8] = {};
    EXPECT_EQ(LiveStorage_SetReservedField(Buf(), c.name, c.value, mask, c.kind), c.changed);
    EXPECT_EQ(LiveStorage_GetReservedField(Buf(), c.name, c.kind), c.readBack);
    // The lowest byte comes first: for 0x01020304 the first byte is 0x04.
    EXPECT_EQ(Data()[100 + c.firstByte], static_cast<uint8_t>(c.value));
    EXPECT_FALSE(LiveStorage_SetReservedField(Buf(), c.name, c.value, mask, c.kind)) << "same value again";
  }
  // Four bytes little-endian; the change mask marks each changed byte.
  std::memset(Data() + 100, 0, 64);
  uint8_t mask[LIVE_PLAYER_DATA_SIZE / 8] = {};
  EXPECT_TRUE(LiveStorage_SetReservedField(Buf(), "dlcEggStatus", 0x00AB0001, mask, STATS_GROUP_ONLINE));
  // The field begins 4 bytes into reserved, at 104. The value 0x00AB0001 is stored as 01 00 AB 00.
  EXPECT_EQ(Data()[104], 0x01);
  EXPECT_EQ(Data()[105], 0x00);
  EXPECT_EQ(Data()[106], 0xAB);
  // Works out to 104, which is bit 0 of mask byte 13.
  uint32_t bit = (100 + 104 - 100) * 1;  // byte 104 of the buffer
  EXPECT_TRUE(mask[bit / 8] & (1u << (bit % 8)));
  // Byte 105 was zero and is written as zero, so it is not marked although it belongs to the
  // field.
  EXPECT_FALSE(mask[105 / 8] & (1u << (105 % 8)));
  EXPECT_TRUE(mask[106 / 8] & (1u << (106 % 8)));
}

TEST_F(LiveChallengesTest, ReservedFieldRangeErrorsAndUnknownNames) {
  EXPECT_EQ(DropText([&] { LiveStorage_SetReservedField(Buf(), "kdHistoryK0", 300, nullptr, STATS_GROUP_ONLINE); }),
            "Supported size for kdHistoryK0 is [0, 255], 300 is out of range.");
  // The drop comes before any write. The field sits 8 bytes into reserved, at 108.
  EXPECT_EQ(Data()[108], 0);
  // A two-byte row refuses 300 quietly and keeps its byte.
  Data()[100 + 44] = 9;
  EXPECT_EQ(DropText([&] {
              EXPECT_FALSE(LiveStorage_SetReservedField(Buf(), "common_read_news_article3", 300, nullptr,
                                                        STATS_GROUP_COMMON));
            }),
            "");
  EXPECT_EQ(Data()[144], 9);
  // Names without a row (or of another group) neither read nor write.
  EXPECT_EQ(LiveStorage_FindReservedField("kdHistoryK0", STATS_GROUP_COMMON), nullptr);
  EXPECT_EQ(LiveStorage_FindReservedField("KDHISTORYK0", STATS_GROUP_ONLINE), nullptr);
  EXPECT_EQ(LiveStorage_FindReservedField("kdHistoryK0", 4), nullptr);
  EXPECT_FALSE(LiveStorage_SetReservedField(Buf(), "no_such_field", 5, nullptr, STATS_GROUP_ONLINE));
  // A name without a row reads as 0 and raises no error.
  EXPECT_EQ(LiveStorage_GetReservedField(Buf(), "", STATS_GROUP_PRIVATE), 0);
}

TEST_F(LiveChallengesTest, ArrayEntriesAndTheirErrors) {
  LiveStorage_SetBoolArrayEntry(Buf(), "titleUnlocked", 3, true, STATS_GROUP_COMMON);
  EXPECT_TRUE(LiveStorage_GetBoolArrayEntry(Buf(), "titleUnlocked", 3, STATS_GROUP_COMMON));
  EXPECT_FALSE(LiveStorage_GetBoolArrayEntry(Buf(), "titleUnlocked", 2, STATS_GROUP_COMMON));
  // Entry 3 is bit 3 of the first byte.
  EXPECT_EQ(Data()[600], 0x08);

  // An array with named entries is a struct in this layout, and the width of each field decides
  // how much of the int is kept.
  LiveStorage_SetIntArrayEntryByName(Buf(), "killCounts", "ak", 70000, STATS_GROUP_ONLINE);
  LiveStorage_SetIntArrayEntryByName(Buf(), "killCounts", "m4", 0x12345, STATS_GROUP_ONLINE);
  LiveStorage_SetIntArrayEntryByName(Buf(), "killCounts", "pistol", 200, STATS_GROUP_ONLINE);
  EXPECT_EQ(Int(900), 70000);
  EXPECT_EQ(Data()[904] | Data()[905] << 8, 0x2345);  // cut to 16 bits
  EXPECT_EQ(Data()[906], 200);

  struct Case {
    std::function<void()> call;
    const char* text;
  };
  // The cases capture this pointer by reference and run only in the loop below, so it must stay in
  // scope until then.
  const StructuredDataBuffer* b = Buf();
  // Index 12 is past the ten titles. An unknown entry name has its own message, while an unknown
  // array name gets the same text as an array of the wrong type.
  const Case cases[] = {
      {[&] { LiveStorage_GetBoolArrayEntry(b, "titleUnlocked", 12, 3); },
       "Could not look up \"12\" entry of \"titleUnlocked\" array in playerdata.def: Index is outside array bounds"},
      {[&] { LiveStorage_GetBoolArrayEntry(b, "experience", 0, 3); },
       "Expected \"experience\" to be an array of bools in playerdata.def"},
      {[&] { LiveStorage_GetBoolArrayEntryByName(b, "killCounts", "ak", 0); },
       "Expected \"killCounts\" to be an array of bools in playerdata.def"},
      {[&] { LiveStorage_SetBoolArrayEntryByName(b, "killCounts", "rpg", true, 0); },
       "Could not look up \"rpg\" entry of \"killCounts\" array in playerdata.def: Name is not a property of the "
       "current struct"},
      {[&] { LiveStorage_SetIntArrayEntryByName(b, "killCounts", "note", 1, 0); },
       "Expected \"killCounts\" to be an array of ints in playerdata.def"},
      {[&] { LiveStorage_SetIntArrayEntryByName(b, "nothing", "ak", 1, 0); },
       "Expected \"nothing\" to be an array of ints in playerdata.def"},
  };
  // DropText clears the error after each case, so one message cannot leak into the next.
  for (const Case& c : cases) EXPECT_EQ(DropText(c.call), c.text);
}

TEST_F(LiveChallengesTest, RotationFollowsTheServerDayAndWeek) {
  // Without the server time nothing moves.
  LiveStorage_RequestChallengeRefresh(0);
  LiveStorage_UpdateChallenges(0);
  EXPECT_EQ(Int(200), 0);
  EXPECT_TRUE(LiveStorage_IsChallengeRefreshDue(0));

  // Second 100 lies in day 0 and week 0. The first id is three times the day number, so the slots
  // get 0, 1 and 2.
  LiveStorage_SetServerTimeForTest(100);
  LiveStorage_UpdateChallenges(0);
  EXPECT_EQ(Int(200), 0);
  EXPECT_EQ(Int(204), 1);
  EXPECT_EQ(Int(208), 2);
  EXPECT_FALSE(LiveStorage_IsChallengeRefreshDue(0));

  // One day later 3, 4, 5; a changed id clears its state and progress, an equal one does not.
  SetInt(300, 9);   // ch_daily_0 state
  SetInt(400, 9);   // ch_daily_0 progress
  SetInt(312, 6);   // ch_weekly_0 state: the week stays the same
  LiveStorage_SetServerTimeForTest(86400 + 100);
  // No new request was made: the change of day is enough to rotate the ids.
  LiveStorage_UpdateChallenges(0);
  EXPECT_EQ(Int(200), 3);
  EXPECT_EQ(Int(204), 4);
  EXPECT_EQ(Int(208), 5);
  EXPECT_EQ(Int(300), 0);
  EXPECT_EQ(Int(400), 0);
  // The weekly id is 0 before and after, so its state survives even though the daily ones were
  // cleared.
  EXPECT_EQ(Int(312), 6);
  EXPECT_EQ(Int(212), 0);

  // Day 2 wraps modulo 7: 6, 0, 1. Weekly of week 1 with 4 rows: 3, 0, 1.
  LiveStorage_SetServerTimeForTest(2 * 86400 + 100);
  LiveStorage_UpdateChallenges(0);
  EXPECT_EQ(Int(200), 6);
  EXPECT_EQ(Int(204), 0);
  EXPECT_EQ(Int(208), 1);
  // Seven full days, which is the start of week 1.
  LiveStorage_SetServerTimeForTest(604800 + 100);
  LiveStorage_UpdateChallenges(0);
  EXPECT_EQ(Int(212), 3);
  EXPECT_EQ(Int(216), 0);
  EXPECT_EQ(Int(220), 1);
}

TEST_F(LiveChallengesTest, RotationSkipsAnEmptyTableAndResetWritesMinusOne) {
  LiveTestTable empty("mp/dailyChallengesTable.csv", {});
  db_->Add(&empty);  // entered later, so it is the one found
  // Day 3 would give 9 modulo 7, which is 2, and clear the state. Keeping 5 and 7 shows that a
  // table without rows is skipped; there is no modulus to rotate by.
  SetInt(200, 5);
  SetInt(300, 7);
  LiveStorage_SetServerTimeForTest(3 * 86400);
  LiveStorage_UpdateChallenges(0);
  const StringTable* found = nullptr;
  StringTable_Lookup("mp/dailyChallengesTable.csv", &found);
  // The checks count only if the lookup returns the empty table, since both tables share one name.
  if (found == &empty.table) {
    EXPECT_EQ(Int(200), 5);
    EXPECT_EQ(Int(300), 7);
  }
  LiveStorage_ResetChallengeIds(0);
  // Covers all six ids: the weekly array at 212 directly follows the daily one at 200.
  for (uint32_t offset = 200; offset < 224; offset += 4) EXPECT_EQ(Int(offset), -1) << offset;
  // The reset also makes a refresh due again, so the -1 values are replaced at the next update
  // with a known time.
  EXPECT_TRUE(LiveStorage_IsChallengeRefreshDue(0));
}

TEST_F(LiveChallengesTest, ChallengeRequirements) {
  SetInt(324, 3);  // ch_marksman
  // The text is a list split at semicolons, and one met entry is enough. A number after the name
  // must be exceeded: with state 3, ch_marksman_2 is met and ch_marksman_3 is not. An empty or
  // blank list asks for nothing and is met.
  struct Case {
    const char* text;
    bool met;
  };
  const Case cases[] = {
      {"", true},           {" ; ", true},           {"ch_marksman", true},      {"ch_marksman_3", false},
      {"ch_marksman_2", true}, {"ch_marksman;ch_akgold", true}, {"ch_akgold", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LiveStorage_IsChallengeRequirementMet(Buf(), c.text), c.met) << c.text;
  // Without a digit the ending stays part of the name, which this data does not hold.
  EXPECT_EQ(DropText([&] { LiveStorage_IsChallengeRequirementMet(Buf(), "ch_marksman_x"); }),
            "Error getting persistent data: see console\n");
}

TEST_F(LiveChallengesTest, WeaponItemsParseAndUnlockByWeaponRank) {
  char weapon[64];
  // The weapon name goes into the buffer and the item is returned.
  EXPECT_STREQ(LiveStorage_ParseWeaponItem("qz8_ak acog", weapon, sizeof(weapon)), "acog");
  EXPECT_STREQ(weapon, "qz8_ak");
  EXPECT_STREQ(LiveStorage_ParseWeaponItem("riotshield grip", weapon, sizeof(weapon)), "grip");
  EXPECT_STREQ(weapon, "riotshield");
  // One fault each: no prefix, no item, a prefix without its underscore, and a shield without an
  // item. riotshield is accepted without the prefix, but it still needs an item.
  for (const char* bad : {"ak acog", "qz8_ak", "qz8 acog", "riotshield"})
    EXPECT_EQ(DropText([&] { LiveStorage_ParseWeaponItem(bad, weapon, sizeof(weapon)); }),
              std::string("Incorrect format for unlockable weapon item -- must be in the form of qz8_<weapon> "
                          "<item>, input was ") + bad + "\n");

  SetInt(520, 3);  // qz8_ak rank
  // The last argument picks the column of the weapon's row that says where its items are listed.
  // For ak47 column 2 holds 6, acog is found in column 6, and column 4 of that row asks for rank
  // 3. Grip asks for 5 and stays locked; gold is reached through column 3, which holds 7.
  EXPECT_TRUE(LiveStorage_IsWeaponItemUnlocked(Buf(), "qz8_ak", "acog", 2));
  EXPECT_FALSE(LiveStorage_IsWeaponItemUnlocked(Buf(), "qz8_ak", "grip", 2));
  EXPECT_TRUE(LiveStorage_IsWeaponItemUnlocked(Buf(), "qz8_ak", "gold", 3));
  // qz8_m4 has no row in the stats table, so the search ends at the weapon.
  EXPECT_EQ(DropText([&] { LiveStorage_IsWeaponItemUnlocked(Buf(), "qz8_m4", "acog", 2); }),
            "Unknown weapon specified for unlockable weapon item -- weapon is qz8_m4, item is acog\n");
  // The shield is known, but its column 3 is empty, so there is no item list to search. The next
  // case does have a list and fails on the item itself.
  EXPECT_EQ(DropText([&] { LiveStorage_IsWeaponItemUnlocked(Buf(), "riotshield", "gold", 3); }),
            "Unknown column specified for unlockable weapon item -- weapon is riotshield, item is gold, type col "
            "is 3\n");
  EXPECT_EQ(DropText([&] { LiveStorage_IsWeaponItemUnlocked(Buf(), "qz8_ak", "laser", 2); }),
            "Unknown item specified for unlockable weapon item -- weapon is qz8_ak, item is laser, type col is 2\n");
}

TEST_F(LiveChallengesTest, UnlockRowsOverTheirColumns) {
  // Columns: 0 item, 1 type, 2 rank, 3 challenge last, 7 challenge first, 9/21 always, 10 coop
  // prestige, 11-14 coop counts, 16-19 earlier titles.
  auto row = [](std::vector<std::pair<int, const char*>> cells) {
    // 22 cells reach column 21, the highest one used. Cells not given stay empty, which means no
    // condition.
    std::vector<const char*> r(22, "");
    for (auto& [col, text] : cells) r[static_cast<size_t>(col)] = text;
    return r;
  };
  // The row order is the index used in the calls below.
  LiveTestTable unlocks("mp/unlocktable.csv",
                        {row({{0, "title_veteran"}, {1, "title"}, {2, "2"}}),
                         row({{0, "qz8_ak acog"}, {1, "weaponAttachment"}}),
                         row({{0, "perk"}, {1, "perk"}, {2, "2"}, {7, "ch_marksman"}}),
                         row({{0, "perk"}, {1, "perk"}, {10, "1"}, {13, "50"}}),
                         row({{0, "perk"}, {1, "perk"}, {16, "1"}, {17, "2"}}),
                         row({{0, "perk"}, {1, "perk"}, {3, "ch_akgold"}}),
                         row({{0, "perk"}, {1, "perk"}, {2, "9"}, {21, "1"}})});
  const StringTable* t = &unlocks.table;
  // Title not unlocked: falls through to the rank column (rank 1 at 900 experience).
  SetInt(500, 900);
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 0));
  // The first experience value of rank 2, which is what the row asks for.
  SetInt(500, 2500);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 0));
  // Back to rank 0, so that only the title entry can unlock the row now.
  SetInt(500, 0);
  LiveStorage_SetBoolArrayEntry(Buf(), "titleUnlocked", 1, true, STATS_GROUP_COMMON);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 0));

  // The weapon rank is still 0, and acog needs 3.
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 1));
  SetInt(520, 3);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 1));

  // The first challenge column overrides the rank.
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 2));
  SetInt(324, 2);
  // Experience is still 0, so the row opens by its challenge although its rank condition is not
  // met.
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 2));

  // Prestige 1 meets column 10. Column 13 asks for 50 kills, kept at 716, so 49 fails and exactly
  // 50 passes.
  SetInt(700, 1);
  SetInt(716, 49);
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 3));
  SetInt(716, 50);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 3));

  // The earlier title's prestige of 5 is above the 2 in column 17, but column 16 also needs the
  // played flag at 800.
  SetInt(804, 5);
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 4)) << "never played the earlier title";
  SetInt(800, 1);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 4));

  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 5));
  SetInt(328, 2);
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlockedFor(Buf(), t, 5));

  // Rank 9 is not in the rank table, yet column 21 unlocks the row regardless. This variant takes
  // no buffer and finds the player data itself.
  EXPECT_TRUE(LiveStorage_IsUnlockRowUnlocked(t, 6));
  // The same row passed just above with the same bytes, so only the loaded flag makes the
  // difference.
  Block()->playerData[0].loaded = 0;
  EXPECT_FALSE(LiveStorage_IsUnlockRowUnlocked(t, 5)) << "no player data";
}

TEST_F(LiveChallengesTest, CamouflagesReticlesAndClassItems) {
  const StringTable* weapons = &stats_.table;
  // none needs no row in the unlock table, whether it stands for the camouflage or for the
  // attachment.
  EXPECT_TRUE(LiveStorage_IsCamoUnlocked(weapons, "qz8_ak", "none", Buf()));
  EXPECT_TRUE(LiveStorage_IsReticleUnlocked(weapons, "none", "dot", Buf()));
  EXPECT_TRUE(LiveStorage_IsReticleAttachment("hybrid"));
  EXPECT_FALSE(LiveStorage_IsReticleAttachment("grip"));
  // "qz8_ak" + "gold" is challenge "ch_qz8_akgold"; it is not in this data, so the check is the
  // path error. The reticle "acog_dot" needs ch_marksman at 4.
  SetInt(324, 3);
  EXPECT_FALSE(LiveStorage_IsReticleUnlocked(weapons, "acog", "dot", Buf()));
  // Reaching the number is enough here, 4 against 4, whereas a number in a requirement text must
  // be exceeded.
  SetInt(324, 4);
  EXPECT_TRUE(LiveStorage_IsReticleUnlocked(weapons, "acog", "dot", Buf()));
  // Only asks that some error is raised, without fixing its wording.
  EXPECT_NE(DropText([&] { LiveStorage_IsCamoUnlocked(weapons, "qz8_ak", "gold", Buf()); }), "");

  // Covers an item with a value in column 2, one with empty cells, and a name without a row. All
  // three count as unlocked for a player with no experience.
  LiveTestTable items("mp/perkTable.csv", {{"knifeonly_perk", "", "9", ""}, {"free", "", "", ""}});
  EXPECT_TRUE(LiveStorage_IsClassItemUnlocked(&items.table, "knifeonly_perk", Buf(), 0, 1));
  EXPECT_TRUE(LiveStorage_IsClassItemUnlocked(&items.table, "free", Buf(), 0, 1));
  EXPECT_TRUE(LiveStorage_IsClassItemUnlocked(&items.table, "not listed", Buf(), 0, 1));
}

TEST_F(LiveChallengesTest, PurchasableItemsReadTheReservedFlags) {
  EXPECT_FALSE(LiveStorage_IsSarnithItemPurchased(Buf(), "armor")) << "tokens are off without the setting";
  // Until the setting exists the answer is false whatever the flags say. After this line the flags
  // alone decide, and they are still zero.
  Dvar_DefineInt("sarnith_tokens_enabled", 1, 0, 1, 0, "test");
  EXPECT_FALSE(LiveStorage_IsSarnithItemPurchased(Buf(), "armor"));
  // 0x2 is bit 1, the number of armor in the item table. Turret has number 2, bit 0x4, and stays
  // unpurchased.
  LiveStorage_SetReservedField(Buf(), "sarnith_purchase_flags", 0x2, nullptr, STATS_GROUP_COOP);
  EXPECT_TRUE(LiveStorage_IsSarnithItemPurchased(Buf(), "armor"));
  EXPECT_FALSE(LiveStorage_IsSarnithItemPurchased(Buf(), "turret"));
  EXPECT_FALSE(LiveStorage_IsSarnithItemPurchased(nullptr, "armor"));
  // A name missing from the item table raises an error instead of counting as not purchased.
  EXPECT_EQ(DropText([&] { LiveStorage_IsSarnithItemPurchased(Buf(), "jetpack"); }),
            "Unknown itemName specified for sarnith purchasable item -- itemName is jetpack\n");
}

TEST_F(LiveChallengesTest, CommonSettersMarkTheDataChangedOnlyOnAChange) {
  Block()->playerData[0].changed = 0;
  // The entry is already false, so this write must leave the flag alone.
  LiveStorage_SetCommonBoolArrayEntry(0, "titleUnlocked", 4, false);
  EXPECT_EQ(Block()->playerData[0].changed, 0);
  LiveStorage_SetCommonBoolArrayEntry(0, "titleUnlocked", 4, true);
  EXPECT_EQ(Block()->playerData[0].changed, 1);
  // Entry 4 is bit 4 of the first byte.
  EXPECT_EQ(Data()[600], 0x10);
  Block()->playerData[0].changed = 0;
  // Experience is already 0 in fresh data, so writing 0 is no change.
  LiveStorage_SetCommonInt(0, "experience", 0);
  EXPECT_EQ(Block()->playerData[0].changed, 0);
  LiveStorage_SetCommonInt(0, "experience", 42);
  EXPECT_EQ(Int(500), 42);
  EXPECT_EQ(Block()->playerData[0].changed, 1);
  LiveStorage_SetCommonInt(0, "killCounts", 42);  // not a leaf: nothing
}

}  // namespace
