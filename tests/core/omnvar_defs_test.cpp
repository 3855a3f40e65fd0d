// Omnvar definitions from mp/omnvars.csv: the forms of a row, the order and index ranges,
// limits, string omnvars against the map's UI strings, value slots and the deltas of the
// values through the player-state coder and the snapshot list.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/omnvars.h"
#include "database/db_fixture.h"
#include "game/shared/player_state.h"
#include "net/delta_player.h"
#include "net/msg.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "omnvar_test_table.h"

namespace {

// A name and a number, built by appending (the optimised build saw an overlap in "p" + text).
std::string Numbered(const char* prefix, int32_t i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

using Row = std::vector<std::string>;  // name, timed, packed, scope, type, default, min, max

class OmnvarTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // String lists are shared by all tests, and omnvar string indices depend on which lists are
    // present, so each test starts with none.
    NCS_Clear();
  }
  void TearDown() override {
    NCS_Clear();
    // Leave no definitions to the coder once this test's table is gone.
    Load({});
    // The coder is given its packed definitions separately from the table, so they are withdrawn
    // here too, before the base fixture takes the database down.
    Msg_SetPackedOmnvarDefs(nullptr, 0);
    DbFixture::TearDown();
  }
  // Replaces the whole database with one holding just this table. The old table goes before the
  // reset, and the new one is linked before Omnvar_LoadDefinitions, which takes no argument and
  // has to find it by name. Rows may stop early, as the cases without a range do. Safe to repeat
  // within a test, since each call starts from an empty database.
  void Load(const std::vector<Row>& rows) {
    table_.reset();
    ResetDatabase();
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
    table_ = std::make_unique<CsvTestTable>("mp/omnvars.csv", rows);
    table_->Link();
    Omnvar_LoadDefinitions();
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    // The total leaves out the packed client omnvars, which sit behind the others in the table, so
    // both counts are needed to walk it to the end.
    int32_t all = Omnvar_GetTotalCount() + Omnvar_GetFlaggedClientCount();
    for (int32_t i = 0; i < all; ++i) names.push_back(Omnvar_GetDef(i)->name);
    return names;
  }

  std::unique_ptr<CsvTestTable> table_;
};

TEST_F(OmnvarTest, EachFormOfARowGivesItsDefinition) {
  const struct {
    Row row;
    int32_t type;
    // Timed and client together make 3, and packed adds 4, hence the 7 below. A timed cell of "10"
    // counts as set and a packed cell of "0" as not set.
    uint8_t flags;
    int32_t defaultValue;  // float and bool forms: compared through their own fields below
    // Ints are stored as their distance from this value, defaults included: 5 in the range 2 to 10
    // is stored as 3, and -7 in -10 to 10 also as 3.
    int32_t base;
    // Wide enough for the distance from min to max: 2 to 10 spans 8 and takes 4 bits, -10 to 10
    // spans 20 and takes 5. The four-billion span needs all 32 as an unsigned number. An int
    // without a usable range has -32 instead, and a time has 0.
    int32_t bits;
    // A range counts only when both cells are filled and min is below max; otherwise the full int
    // range stands and the base stays 0. The "p" type brings its own range, -1 to 17, so its
    // default of 3 is stored as 4.
    int32_t min;
    int32_t max;
  } cases[] = {
      {{"v", "", "", "g", "b", "1"}, OMNVAR_BOOL, 0, 1, 0, 1, 0, 0},
      {{"v", "", "", "g", "b", "0"}, OMNVAR_BOOL, 0, 0, 0, 1, 0, 0},
      {{"v", "", "", "g", "bool", "yes"}, OMNVAR_BOOL, 0, 0, 0, 1, 0, 0},
      {{"v", "", "", "g", "i", "5"}, OMNVAR_INT, 0, 5, 0, -32, INT_MIN, INT_MAX},
      {{"v", "", "", "g", "i", "5", "2", "10"}, OMNVAR_INT, 0, 3, 2, 4, 2, 10},
      {{"v", "", "", "g", "i", "-7", "-10", "10"}, OMNVAR_INT, 0, 3, -10, 5, -10, 10},
      {{"v", "", "", "g", "i", "5", "10", "2"}, OMNVAR_INT, 0, 5, 0, -32, INT_MIN, INT_MAX},  // min >= max
      {{"v", "", "", "g", "i", "5", "2", ""}, OMNVAR_INT, 0, 5, 0, -32, INT_MIN, INT_MAX},    // no maximum
      {{"v", "", "", "g", "i", "0", "-2000000000", "2000000000"},
       OMNVAR_INT,
       0,
       2000000000,
       -2000000000,
       32,
       -2000000000,
       2000000000},
      {{"v", "", "", "g", "p", "-1"}, OMNVAR_INT, 0, 0, -1, 5, -1, 17},
      {{"v", "", "", "g", "p", "3"}, OMNVAR_INT, 0, 4, -1, 5, -1, 17},
      {{"v", "", "", "g", "t", "1500"}, OMNVAR_TIME, 0, 1500, 0, 0, 0, 0},
      {{"v", "1", "", "c", "t", "0"}, OMNVAR_TIME, OMNVAR_FLAG_TIMED | OMNVAR_FLAG_CLIENT, 0, 0, 0, 0, 0},
      {{"v", "1", "1", "c", "i", "2"}, OMNVAR_INT, 7, 2, 0, -32, INT_MIN, INT_MAX},
      {{"v", "10", "0", "client", "i", "2"}, OMNVAR_INT, 3, 2, 0, -32, INT_MIN, INT_MAX},
      {{"v", "", "1", "g", "b", "1"}, OMNVAR_BOOL, 0, 1, 0, 1, 0, 0},  // a packed global is stored unpacked
  };
  for (const auto& c : cases) {
    // Each case gets a table of its own with a single row, so its definition is at index 0.
    Load({c.row});
    const OmnvarDef* def = Omnvar_GetDef(0);
    ASSERT_NE(def, nullptr) << testing::PrintToString(c.row);
    EXPECT_STREQ(def->name, "v");
    EXPECT_EQ(def->type, c.type) << testing::PrintToString(c.row);
    EXPECT_EQ(def->flags, c.flags) << testing::PrintToString(c.row);
    if (c.type == OMNVAR_BOOL) {
      EXPECT_EQ(def->defaultValue.enabled, c.defaultValue) << testing::PrintToString(c.row);
    } else {
      EXPECT_EQ(def->defaultValue.integer, c.defaultValue) << testing::PrintToString(c.row);
    }
    EXPECT_EQ(def->base, c.base) << testing::PrintToString(c.row);
    EXPECT_EQ(def->bits, c.bits) << testing::PrintToString(c.row);
    // Min and max are compared for ints alone; the zeros listed for bool and time cases are not
    // checked.
    if (c.type == OMNVAR_INT) {
      EXPECT_EQ(def->min, c.min) << testing::PrintToString(c.row);
      EXPECT_EQ(def->max, c.max) << testing::PrintToString(c.row);
    }
    EXPECT_EQ(def->row, 0);
  }

  // A string omnvar keeps its default as text at this stage; an index for it exists only once a
  // map's strings are known. 2.5 is exact in binary, so the float can be compared with plain
  // equality.
  Load({{"f", "", "", "g", "f", "2.5"}, {"s", "", "", "c", "s", "MENU_HELLO"}});
  EXPECT_EQ(Omnvar_GetDef(0)->type, OMNVAR_FLOAT);
  EXPECT_EQ(Omnvar_GetDef(0)->defaultValue.value, 2.5f);
  EXPECT_EQ(Omnvar_GetDef(0)->bits, 0);
  EXPECT_EQ(Omnvar_GetDef(1)->type, OMNVAR_STRING);
  EXPECT_STREQ(Omnvar_GetDef(1)->defaultText, "MENU_HELLO");
}

TEST_F(OmnvarTest, WithoutTheDataFileThereAreNoOmnvars) {
  // Definitions are loaded first, so the zero counts below show that a load without a table
  // discards the earlier ones.
  Load({{"g", "", "", "g", "i", "0"}, {"k", "", "1", "c", "i", "0"}});
  table_.reset();
  ResetDatabase();
  Omnvar_LoadDefinitions();
  EXPECT_EQ(Omnvar_GetTotalCount(), 0);
  EXPECT_EQ(Omnvar_GetFlaggedClientCount(), 0);
  EXPECT_EQ(Omnvar_GetDef(0), nullptr);
  EXPECT_EQ(Omnvar_FindIndex("g"), -1);
}

TEST_F(OmnvarTest, InvalidRowsAreDroppedAndTheTableIsOrderedByRange) {
  Load({
      {"client_a", "", "", "c", "i", "0"},        // row 0
      {"bad_scope", "", "", "x", "i", "0"},       // dropped
      {"packed_a", "", "1", "c", "b", "0"},       // row 2
      {"", "", "", "g", "i", "0"},                // no name: skipped
      {"bad_type", "", "", "g", "q", "0"},        // dropped
      {"global_a", "", "", "g", "i", "0"},        // row 5
      {"packed_global", "", "1", "g", "i", "0"},  // row 6, stored as a global
      {"client_b", "", "", "c", "t", "0"},        // row 7
      {"packed_b", "", "1", "c", "i", "0"},       // row 8
      {"global_b", "", "", "g", "f", "0"},        // row 9
  });
  // Globals come first, then unpacked client omnvars, then packed ones, each group in row order.
  // Dropped rows leave no gap in the indices.
  EXPECT_EQ(Names(), (std::vector<std::string>{"global_a", "packed_global", "global_b", "client_a", "client_b",
                                               "packed_a", "packed_b"}));
  EXPECT_EQ(Omnvar_GetGlobalCount(), 3);
  EXPECT_EQ(Omnvar_GetClientCount(), 2);
  EXPECT_EQ(Omnvar_GetFlaggedClientCount(), 2);
  // Three globals and two unpacked client omnvars; the two packed ones are counted separately.
  EXPECT_EQ(Omnvar_GetTotalCount(), 5);
  EXPECT_EQ(Omnvar_GetIndexBits(), 3);
  // Two packed omnvars get 2 bits, enough for the number 2 itself and not just for the indices 0
  // and 1.
  EXPECT_EQ(Omnvar_GetFlaggedClientBits(), 2);
  // The row number is that of the source table, with dropped and nameless rows counted, so it does
  // not follow the index: global_a is index 0 but row 5.
  EXPECT_EQ(Omnvar_GetDef(0)->row, 5);
  EXPECT_EQ(Omnvar_GetDef(3)->row, 0);

  EXPECT_EQ(Omnvar_FindIndex("client_b"), 4);
  EXPECT_EQ(Omnvar_FindIndex("Client_B"), -1);
  EXPECT_EQ(Omnvar_FindIndex("bad_scope"), -1);
  // Seven definitions use indices 0 to 6, so 7 is the first one past the end.
  EXPECT_EQ(Omnvar_GetDef(7), nullptr);
  EXPECT_EQ(Omnvar_GetDef(-1), nullptr);
}

TEST_F(OmnvarTest, Limits) {
  const struct {
    const char* what;
    int32_t packedClientRows;
    int32_t globalRows;
    int32_t packed;
    int32_t client;
    int32_t global;
  } cases[] = {
      {"47 packed client omnvars", 47, 0, 47, 0, 0},
      {"the 48th is an unpacked client omnvar", 50, 0, 47, 3, 0},
      {"at most 256 definitions", 100, 200, 47, 53, 156},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows;
    // The packed client rows come before the globals, so they take their places first. In the last
    // case all 100 are accepted, 47 packed and 53 not, which leaves 256 - 100 = 156 places for the
    // 200 globals.
    for (int32_t i = 0; i < c.packedClientRows; ++i) rows.push_back({Numbered("p", i), "", "1", "c", "b", "0"});
    for (int32_t i = 0; i < c.globalRows; ++i) rows.push_back({Numbered("g", i), "", "", "g", "b", "0"});
    Load(rows);
    EXPECT_EQ(Omnvar_GetFlaggedClientCount(), c.packed) << c.what;
    EXPECT_EQ(Omnvar_GetClientCount(), c.client) << c.what;
    EXPECT_EQ(Omnvar_GetGlobalCount(), c.global) << c.what;
    // Every case reaches the limit of 47 packed omnvars, and 47 needs 6 bits because 5 end at 31.
    EXPECT_EQ(Omnvar_GetFlaggedClientBits(), 6) << c.what;
  }
  // The first rows win the packed area: row 47 onwards are unpacked, in row order.
  EXPECT_STREQ(Omnvar_GetDef(156)->name, "p47");
  // The last case is still loaded: globals hold 0 to 155 and the 53 unpacked client omnvars 156 to
  // 208, so the packed ones start at 209.
  EXPECT_STREQ(Omnvar_GetDef(209)->name, "p0");
}

TEST_F(OmnvarTest, TheNamePoolIsBoundedAndARefusedRowGivesItsSpaceBack) {
  std::vector<Row> rows;
  const std::string longName(249, 'n');  // 250 bytes with the terminator
  for (int32_t i = 0; i < 40; ++i) {
    std::string name = longName;
    // A different first character makes each name unique, so that rows can be refused only for
    // lack of space.
    name[0] = static_cast<char>('A' + i);
    rows.push_back({name, "", "", "g", "b", "0"});
  }
  rows.push_back({"short", "", "", "g", "b", "0"});
  Load(rows);
  // 35 names of 250 bytes fit 8,960 bytes; 210 bytes are left, enough for "short".
  EXPECT_EQ(Omnvar_GetGlobalCount(), 36);
  // The five long names that do not fit are passed over without ending the load or using up an
  // index, so "short" follows directly after 0 to 34.
  EXPECT_EQ(Omnvar_FindIndex("short"), 35);

  // A string default that does not fit drops its row, name included.
  rows.clear();
  for (int32_t i = 0; i < 35; ++i) {
    std::string name = longName;
    name[0] = static_cast<char>('A' + i);
    rows.push_back({name, "", "", "g", "b", "0"});
  }
  // Default texts share the pool with the names. Of the 210 bytes left, "text" takes 5 with its
  // terminator, and the default needs 301.
  rows.push_back({"text", "", "", "g", "s", std::string(300, 't')});
  rows.push_back({"after", "", "", "g", "s", "ok"});
  Load(rows);
  EXPECT_EQ(Omnvar_FindIndex("text"), -1);
  EXPECT_EQ(Omnvar_FindIndex("after"), 35);
  EXPECT_STREQ(Omnvar_GetDef(35)->defaultText, "ok");
}

TEST_F(OmnvarTest, DefaultEntriesAndTheirCopiesFollowTheRanges) {
  Load({
      {"g0", "", "", "g", "i", "11"},
      {"c0", "", "", "c", "i", "21"},
      {"k0", "", "1", "c", "i", "31"},
      {"g1", "", "", "g", "i", "12"},
      {"k1", "", "1", "c", "p", "4"},
  });
  const OmnvarEntry* defaults = Omnvar_GetDefaultValues();
  // In table order: g0, g1, c0, k0, k1. The last is a "p" default of 4, stored as 5 because its
  // base is -1.
  const int32_t expected[] = {11, 12, 21, 31, 5};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(defaults[i].time, 0);
    EXPECT_EQ(defaults[i].value.integer, expected[i]) << i;
  }
  OmnvarEntry copy[4];
  // The fill pattern exposes entries a copy did not write: an untouched time reads 0x55555555.
  std::memset(copy, 0x55, sizeof(copy));
  Omnvar_CopyGlobalDefaults(copy);
  EXPECT_EQ(copy[0].value.integer, 11);
  EXPECT_EQ(copy[1].value.integer, 12);
  EXPECT_EQ(copy[2].time, 0x55555555);  // only the globals
  std::memset(copy, 0x55, sizeof(copy));
  Omnvar_CopyClientDefaults(copy);
  EXPECT_EQ(copy[0].value.integer, 21);
  EXPECT_EQ(copy[1].time, 0x55555555);
  // Each copy starts at the front of the destination whatever the group's place in the table, so
  // k0 lands in copy[0]. No new fill is needed, as both entries checked are written here.
  Omnvar_CopyPackedDefaults(copy);
  EXPECT_EQ(copy[0].value.integer, 31);
  EXPECT_EQ(copy[1].value.integer, 5);
}

TEST_F(OmnvarTest, StringOmnvarsIndexTheMapsUiStrings) {
  Load({
      {"label", "", "", "c", "s", "MENU_B"},
      {"unknown", "", "", "c", "s", "MENU_NOT_THERE"},
      {"number", "", "", "c", "i", "3"},
  });
  // The list added last comes first in the numbering: MENU_A and MENU_B are 0 and 1, MENU_C to
  // MENU_E are 2 to 4.
  NcsTestList older("ncs_lui_a", NCS_CAT_LUI_STRING, 0, {"MENU_C", "MENU_D", "MENU_E"});
  NcsTestList newer("ncs_lui_b", NCS_CAT_LUI_STRING, 0, {"MENU_A", "MENU_B"});
  ASSERT_TRUE(NCS_AddStringList(&older.record));
  ASSERT_TRUE(NCS_AddStringList(&newer.record));
  // Has to follow the lists being added, since it turns default texts into indices and sizes the
  // string omnvars by the number of strings.
  Omnvar_ResetForMap();

  const OmnvarDef* label = Omnvar_GetDef(0);
  EXPECT_EQ(label->bits, 3);  // indices 0..4
  EXPECT_EQ(label->min, 0);
  EXPECT_EQ(label->max, 4);
  EXPECT_EQ(label->defaultValue.integer, 1);
  // The resolved index and width must also reach the default entries and the delta definitions,
  // which are separate from the definition itself.
  EXPECT_EQ(Omnvar_GetDefaultValues()[0].value.integer, 1);
  EXPECT_EQ(Omnvar_GetDeltaDefs()[0].bits, 3);
  EXPECT_EQ(Omnvar_GetDef(1)->defaultValue.integer, 0);  // not found: kept

  OmnvarEntry entry{};
  EXPECT_TRUE(Omnvar_SetStringValue(label, &entry, "MENU_D"));
  EXPECT_EQ(entry.value.integer, 3);
  const char* text = nullptr;
  EXPECT_TRUE(Omnvar_GetStringValue(label, &entry, &text));
  EXPECT_STREQ(text, "MENU_D");
  EXPECT_FALSE(Omnvar_SetStringValue(label, &entry, "menu_d"));  // case counts
  EXPECT_EQ(entry.value.integer, 3);
  // Three bits can carry values up to 7, so an index beyond the last string, 4, is possible and
  // has to be refused. The text pointer is then set to null and does not keep "MENU_D".
  entry.value.integer = 5;  // past the strings
  EXPECT_FALSE(Omnvar_GetStringValue(label, &entry, &text));
  EXPECT_EQ(text, nullptr);
  const OmnvarDef* number = Omnvar_GetDef(2);
  EXPECT_FALSE(Omnvar_SetStringValue(number, &entry, "MENU_A"));
  EXPECT_FALSE(Omnvar_GetStringValue(number, &entry, &text));
}

TEST_F(OmnvarTest, ValueSlotsAndSetTimes) {
  Load({{"g", "", "", "g", "i", "0"},
        {"c", "", "", "c", "i", "0"},
        {"k0", "", "1", "c", "i", "0"},
        {"k1", "", "1", "c", "b", "0"}});
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(ps.get());
  // Packed values live inside the player state, placed by their position among the packed omnvars:
  // index 2 is the first of them here, and index 3 lies one 8-byte entry further on.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Omnvar_GetValueSlot(2, 0, ps.get())), bytes + PS_PACKED_OMNVARS_OFFSET);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Omnvar_GetValueSlot(3, 0, ps.get())), bytes + PS_PACKED_OMNVARS_OFFSET + 8);
  EXPECT_EQ(Omnvar_GetValueSlot(3, 0, nullptr), nullptr);
  EXPECT_EQ(Omnvar_GetValueSlot(4, 0, ps.get()), nullptr);
  EXPECT_EQ(Omnvar_GetValueSlot(-1, 0, ps.get()), nullptr);
  // No game runs here: the game keeps no global or client values yet.
  EXPECT_EQ(Omnvar_GetValueSlot(0, 0, ps.get()), nullptr);
  EXPECT_EQ(Omnvar_GetValueSlot(1, 0, ps.get()), nullptr);

  OmnvarEntry entry{0, {}};
  Omnvar_StampSetTime(&entry);
  EXPECT_EQ(entry.time, 1);  // at least 1, even before the level has a time
}

// ---- deltas ----

struct Stream {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(32768);
  NetMsg msg{};
  Stream() { Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size())); }
  // The view covers just the bytes written so far, so a read that goes too far shows up as an
  // overflow. Call it after writing, and keep the Stream alive while the reader is in use.
  NetMsg Reader() const {
    NetMsg r{};
    Msg_InitReadOnly(&r, buffer.data(), msg.curSize);
    Msg_ResetReadPosition(&r);
    return r;
  }
};

// The result is indexed by position among the packed omnvars, from 0, and not by definition index.
OmnvarEntry* Packed(PlayerState* ps) {
  return reinterpret_cast<OmnvarEntry*>(reinterpret_cast<uint8_t*>(ps) + PS_PACKED_OMNVARS_OFFSET);
}

TEST_F(OmnvarTest, PackedValuesTravelInThePlayerState) {
  Load({
      {"global", "", "", "g", "i", "0"},
      {"k_int", "1", "1", "c", "i", "0", "-4", "12"},
      {"k_bool", "", "1", "c", "b", "0"},
      {"k_float", "", "1", "c", "f", "0"},
      {"k_full", "", "1", "c", "i", "0"},
      {"k_time", "", "1", "c", "t", "0"},
      {"k_player", "", "1", "c", "p", "-1"},
  });
  ASSERT_EQ(Omnvar_GetFlaggedClientCount(), 6);
  auto base = std::make_unique<PlayerState>();
  std::memset(base.get(), 0, sizeof(PlayerState));
  Omnvar_CopyPackedDefaults(Packed(base.get()));
  auto cur = std::make_unique<PlayerState>(*base);

  // Values as the setters store them: ints minus their base.
  const int32_t kInt = Omnvar_FindIndex("k_int");
  OmnvarEntry* slot = Omnvar_GetValueSlot(kInt, 0, cur.get());
  // 9 with a base of -4 is stored as 13. This is the one row marked timed, and the one slot that
  // gets a set time.
  slot->value.integer = 9 - Omnvar_GetDef(kInt)->base;
  Omnvar_StampSetTime(slot);
  Omnvar_GetValueSlot(Omnvar_FindIndex("k_bool"), 0, cur.get())->value.enabled = 1;
  Omnvar_GetValueSlot(Omnvar_FindIndex("k_float"), 0, cur.get())->value.value = -3.25f;
  Omnvar_GetValueSlot(Omnvar_FindIndex("k_full"), 0, cur.get())->value.integer = -123456789;
  Omnvar_GetValueSlot(Omnvar_FindIndex("k_time"), 0, cur.get())->value.integer = 98765;
  Omnvar_GetValueSlot(Omnvar_FindIndex("k_player"), 0, cur.get())->value.integer = 17 + 1;

  // The pass with definitions has to come first, because the second one takes them away from the
  // coder and nothing loads them again.
  for (bool loaded : {true, false}) {
    if (!loaded) Msg_SetPackedOmnvarDefs(nullptr, 0);  // as before the definitions exist
    Stream s;
    DeltaWriteContext context{};
    context.fullState = 1;
    Msg_WritePlayerStateDelta(&context, &s.msg, 20000, base.get(), cur.get());
    ASSERT_FALSE(s.msg.overflowed);
    NetMsg r = s.Reader();
    auto out = std::make_unique<PlayerState>();
    Msg_ReadPlayerStateDelta(&r, 20000, base.get(), out.get(), false, context.referencePoint);
    ASSERT_FALSE(r.overflowed);
    // The reader must use up exactly what was written. This holds for the pass without definitions
    // too, so both sides agree on the layout even when the packed values stay behind.
    EXPECT_EQ(r.readCount, s.msg.curSize);
    int32_t differs = std::memcmp(Packed(out.get()), Packed(cur.get()), 6 * sizeof(OmnvarEntry));
    // With definitions all six entries arrive byte for byte, set times included; without them the
    // changes must be missing.
    EXPECT_EQ(differs == 0, loaded);
  }
}

TEST_F(OmnvarTest, TheSnapshotListRoundTripsAgainstTheDefaults) {
  Load({
      {"g_score", "", "", "g", "i", "100", "0", "1000"},
      {"g_timer", "1", "", "g", "t", "0"},
      {"c_flag", "", "", "c", "b", "1"},
      {"c_ratio", "", "", "c", "f", "0.5"},
      {"c_label", "", "", "c", "s", "MENU_A"},
      {"k_packed", "", "1", "c", "i", "0"},  // not in the snapshot list
  });
  NcsTestList ui("ncs_lui_level", NCS_CAT_LUI_STRING, 0, {"MENU_A", "MENU_B", "MENU_C"});
  ASSERT_TRUE(NCS_AddStringList(&ui.record));
  Omnvar_ResetForMap();
  const int32_t count = Omnvar_GetTotalCount();
  ASSERT_EQ(count, 5);

  // The entries in out start zeroed, so whatever the delta leaves unsent has to be filled in from
  // base by the reader. c_ratio is such an entry: it is never changed, yet must end up as 0.5.
  std::vector<OmnvarEntry> base(count), cur(count), out(count);
  std::memcpy(base.data(), Omnvar_GetDefaultValues(), sizeof(OmnvarEntry) * count);
  cur = base;
  cur[0].value.integer = 999;  // g_score 999 (base 0)
  cur[1].time = 4000;          // g_timer: the set time travels
  cur[1].value.integer = 60000;
  cur[2].value.enabled = 0;
  ASSERT_TRUE(Omnvar_SetStringValue(Omnvar_GetDef(4), &cur[4], "MENU_C"));

  Stream s;
  DeltaWriteContext context{};
  // Writer and reader are given the same count, index width, base and definitions.
  Msg_WriteOmnvarDelta(&context, &s.msg, 20000, count, Omnvar_GetIndexBits(),
                       reinterpret_cast<const uint8_t*>(base.data()), reinterpret_cast<const uint8_t*>(cur.data()),
                       Omnvar_GetDeltaDefs());
  NetMsg r = s.Reader();
  Msg_ReadOmnvarDelta(&r, 20000, count, Omnvar_GetIndexBits(), reinterpret_cast<const uint8_t*>(base.data()),
                      reinterpret_cast<uint8_t*>(out.data()), Omnvar_GetDeltaDefs());
  ASSERT_FALSE(r.overflowed);
  // Compares whole entries, times as well as values, so an unchanged entry that was not carried
  // over fails here too.
  EXPECT_EQ(std::memcmp(out.data(), cur.data(), sizeof(OmnvarEntry) * count), 0);
  const char* text = nullptr;
  // The value sent is an index, 2 for "MENU_C", and is turned back into text through the same map
  // strings.
  ASSERT_TRUE(Omnvar_GetStringValue(Omnvar_GetDef(4), &out[4], &text));
  EXPECT_STREQ(text, "MENU_C");
}

}  // namespace
