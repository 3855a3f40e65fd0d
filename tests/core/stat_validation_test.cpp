// Persistent stat validation: the rule of each validation kind with revert and clamp, kind
// inheritance, the experience rule, texts and enums, and the ranges that choose what is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/stat_validation.h"
#include "core/string_table.h"
#include "database/db_fixture.h"
#include "structured_data_builder.h"
#include "ui/rank.h"

namespace {

// The rank table: the highest rank (2) ends at 1,000,000 experience (column 7).
struct WideRankTable {
  std::vector<StringTableCell> cells;
  StringTable table;
  // Cells lie row by row, so the index of a cell is row * 8 + column. Filled cells also store the
  // hash of their text, because a row search compares text only where the stored hash matches.
  WideRankTable() : cells(4 * 8, StringTableCell{nullptr, 0, 0}), table{"mp/rankTable.csv", 8, 4, nullptr} {
    const char* ids[] = {"0", "1", "2", "maxrank"};
    const char* xp[] = {"500000", "1000000", "1000000", nullptr};
    for (int row = 0; row < 4; ++row) {
      cells[row * 8] = {ids[row], StringTable_HashText(ids[row]), 0};
      if (xp[row]) cells[row * 8 + 7] = {xp[row], StringTable_HashText(xp[row]), 0};
    }
    // The maxrank row names the highest rank in column 1. That name leads to the row whose column
    // 7 holds the experience, here row 2 with 1,000,000.
    cells[3 * 8 + 1] = {"2", StringTable_HashText("2"), 0};
    // The table points into this object's own vector, so a copied WideRankTable would still refer
    // to the cells of the first one.
    table.cells = cells.data();
  }
};

// Root members (offsets in bytes, bools in bits):
//   kills int @8 kind 2, deaths int @12 kind 3, score int @16 kind 4, experience int @20 kind 6,
//   assists int @24 kind 5, locked int @28 kind 1, free int @32 kind 0, title string[16] @36
//   kind 1, accuracy float @52 kind 4, prestige byte @56 kind 3, medal bool @bit 456 (byte 57)
//   kind 1, streak short @58 kind 3, guarded struct @60 kind 1 {inner int @0 kind 0, innerRank
//   enum @4 kind 0, innerFlag bool @bit 48 kind 0}, hits int[100] @100 kind 2,
//   weaponKills int[weapon] @500 kind 3, badges bool[64] @520 kind 3, weird int @530 kind 9,
//   ratio float @534 kind 5, loose float @538 kind 1.
class StatValidationTest : public DbFixture {
 protected:
  // The dvars are reset before StatValidate_RegisterDvars(), so each test starts from the
  // registered defaults: revert on, clamps off. The three extra dvars give score, accuracy and
  // ratio a limit; a member's limit is looked up as validate_clamp_ followed by the member's name.
  void SetUp() override {
    DbFixture::SetUp();
    ResetDvars();
    StatValidate_RegisterDvars();
    Dvar_DefineInt("validate_clamp_score", 5, 0, 1000, 0, "test clamp");
    Dvar_DefineInt("validate_clamp_accuracy", 5, 0, 1000, 0, "test clamp");
    Dvar_DefineInt("validate_clamp_ratio", 2, 0, 1000, 0, "test clamp");
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);

    uint32_t rank = builder.AddEnum({{"private", 0}, {"corporal", 1}, {"sergeant", 2}}, 3);
    uint32_t weapon = builder.AddEnum({{"ak", 0}, {"m4", 1}, {"pistol", 2}}, 4);
    uint32_t hits = builder.AddIndexedArray(100, sdtype::Int(), 4);
    uint32_t weaponKills = builder.AddEnumArray(static_cast<int32_t>(weapon), sdtype::Int(), 4);
    uint32_t badges = builder.AddIndexedArray(64, sdtype::Bool(), 1);
    // The last number of a member is its validation kind. This struct is added first and so has
    // index 0, the root type passed to Build() below; guarded refers to index 1, the struct added
    // next.
    builder.AddStruct({{"kills", sdtype::Int(), 8, 2},
                       {"deaths", sdtype::Int(), 12, 3},
                       {"score", sdtype::Int(), 16, 4},
                       {"experience", sdtype::Int(), 20, 6},
                       {"assists", sdtype::Int(), 24, 5},
                       {"locked", sdtype::Int(), 28, 1},
                       {"free", sdtype::Int(), 32, 0},
                       {"title", sdtype::Str(16), 36, 1},
                       {"accuracy", sdtype::Float(), 52, 4},
                       {"prestige", sdtype::Byte(), 56, 3},
                       {"medal", sdtype::Bool(), 456, 1},
                       {"streak", sdtype::Short(), 58, 3},
                       {"guarded", sdtype::Struct(1), 60, 1},
                       {"hits", sdtype::Indexed(hits), 100, 2},
                       {"weaponKills", sdtype::EnumArray(weaponKills), 500, 3},
                       {"badges", sdtype::Indexed(badges), 520, 3},
                       {"weird", sdtype::Int(), 530, 9},
                       {"ratio", sdtype::Float(), 534, 5},
                       {"loose", sdtype::Float(), 538, 1}},
                      600);
    // These members give no kind and so count as kind 0. The offset of innerFlag is in bits: 48 is
    // byte 6, right after the enum at byte 4.
    builder.AddStruct({{"inner", sdtype::Int(), 0}, {"innerRank", sdtype::Enum(rank), 4}, {"innerFlag", sdtype::Bool(), 48}},
                      8);
    set = std::make_unique<SdDefSet>(
        "mp/playerdata.def", std::vector<StructuredDataDef>{builder.Build(1, 0x1234, sdtype::Struct(0), 600)});
    // The database is given pointers to objects this fixture owns, so set and ranks have to live
    // as long as lookups can reach them.
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &set->set);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &ranks.table);
  }

  void TearDown() override {
    ResetDvars();
    DbFixture::TearDown();
  }

  // Runs before and after every test of the fixture, because dvars, commands and the change flags
  // in the thread context are shared by the whole process. Without it, a policy set by one test
  // would still hold in the next.
  static void ResetDvars() {
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_ResetBuffer();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Sys_GetThreadContext()->changedDvarFlags = 0;
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  }

  // Chooses what happens to a value that breaks its rule: (1, 0) puts the reference value back,
  // (0, 1) moves it to the nearest allowed value or, where the kind has none, back to the
  // reference, and (0, 0) only reports the failure.
  static void Policy(int32_t revert, int32_t clamps) {
    Dvar_SetIntByName("validate_apply_revert", revert);
    Dvar_SetIntByName("validate_apply_clamps", clamps);
  }

  // The cursor describes a place in the definition and not in a buffer, so one cursor serves to
  // read and write both the reference and the candidate. A bad path fails the test through the
  // expectation but still returns the cursor.
  StructuredDataCursor At(std::vector<const char*> path) {
    StructuredDataCursor cursor = SdWalk(&set->defs[0], path);
    EXPECT_EQ(cursor.error, 0);
    return cursor;
  }

  // Everything but the member of an unknown kind, which never passes.
  bool ValidateWhole() {
    StructuredDataBuffer r{reference.data(), STAT_PLAYERDATA_BYTES};
    StructuredDataBuffer c{candidate.data(), STAT_PLAYERDATA_BYTES};
    // Range ends are exclusive. The gap from 530 to 533 is exactly the four bytes of weird, which
    // would otherwise make every call fail.
    StatValidationRange ranges[] = {{0, 530}, {534, STAT_PLAYERDATA_BYTES}};
    return StatValidate_PlayerData(&r, &c, ranges, 2);
  }

  WideRankTable ranks;
  SdDefBuilder builder;
  std::unique_ptr<SdDefSet> set;
  std::vector<uint8_t> reference = std::vector<uint8_t>(STAT_PLAYERDATA_BYTES, 0);
  std::vector<uint8_t> candidate = std::vector<uint8_t>(STAT_PLAYERDATA_BYTES, 0);
  // The StructuredData functions take the address of a buffer pointer, hence these two variables.
  // They must be declared after the vectors they point into, since members are initialised in
  // order of declaration, and must be set again if a vector's storage changes.
  uint8_t* ref = reference.data();
  uint8_t* cand = candidate.data();
};

TEST_F(StatValidationTest, MaximumRankExperienceComesFromTheRankTable) {
  EXPECT_EQ(Rank_GetMaxRankXP(), 1000000);
}

TEST_F(StatValidationTest, IntegerRulesRevertOrClampByPolicy) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The limits are inclusive: kills may go from 10 to 310 with a clamp of 300, and assists from
  // 100 to 400, while -201 is 301 away and fails. The cases near kMin and kMax have a difference
  // or a bound that does not fit in 32 bits, so the arithmetic under test must be wider or avoid
  // the overflow. For experience, a rise of 65536 from 10 to 65546 passes and one of 69990 fails,
  // but from 1,000,000 on the rise is no longer limited, and a fall is accepted if it stays at or
  // above that mark.
  const struct {
    const char* member;
    int32_t oldValue, newValue;
    int32_t revert, clamps;
    bool passes;
    int32_t result;
  } cases[] = {
      // kind 2: rises by at most validate_clamp_kills (300), never falls
      {"kills", 10, 400, 1, 0, false, 10},
      {"kills", 10, 400, 0, 1, false, 310},
      {"kills", 10, 400, 0, 0, false, 400},
      {"kills", 10, 310, 1, 0, true, 310},
      {"kills", 10, 5, 0, 1, false, 10},
      // old + clamp would overflow 32 bits
      {"kills", kMax - 10, kMax, 1, 0, true, kMax},
      // kind 3: must not fall
      {"deaths", 10, 9, 1, 0, false, 10},
      {"deaths", 10, 9, 0, 1, false, 10},
      {"deaths", 10, 9, 0, 0, false, 9},
      {"deaths", 10, 11000, 1, 0, true, 11000},
      // kind 4: either way by at most validate_clamp_score (5), clamped to the bound
      {"score", 100, 90, 0, 1, false, 95},
      {"score", 100, 106, 0, 1, false, 105},
      {"score", 100, 90, 1, 0, false, 100},
      {"score", 100, 104, 1, 0, true, 104},
      {"score", kMin + 2, kMax, 0, 1, false, kMin + 7},
      {"score", kMax - 2, kMin, 0, 1, false, kMax - 7},
      // kind 5: either way by at most validate_clamp_assists (300), else reverted
      {"assists", 100, 400, 0, 1, true, 400},
      {"assists", 100, 401, 0, 1, false, 100},
      {"assists", 100, -201, 0, 1, false, 100},
      {"assists", kMin, kMax, 0, 1, false, kMin},
      // kind 1: unchanged; kind 0: not validated; unknown kinds never pass and are not fixed
      {"locked", 5, 6, 1, 0, false, 5},
      {"locked", 5, 5, 1, 0, true, 5},
      {"free", 5, 6000, 1, 0, true, 6000},
      // kind 6: the experience rule against the highest rank's 1,000,000
      {"experience", 1000000, 999999, 1, 0, false, 1000000},
      {"experience", 1200000, 1100000, 1, 0, true, 1100000},
      {"experience", 10, 70000, 1, 0, false, 10},
      {"experience", 10, 65546, 1, 0, true, 65546},
      {"experience", 1000000, 2000000, 1, 0, true, 2000000},
      {"experience", 500, 400, 1, 0, false, 500},
  };
  for (const auto& c : cases) {
    // Zeroing both buffers makes all other members equal, so the outcome depends on the member of
    // this case alone. std::fill keeps the storage in place, so ref and cand stay valid.
    std::fill(reference.begin(), reference.end(), 0);
    std::fill(candidate.begin(), candidate.end(), 0);
    Policy(c.revert, c.clamps);
    StructuredDataCursor cursor = At({c.member});
    StructuredData_SetInt(&cursor, &ref, c.oldValue);
    StructuredData_SetInt(&cursor, &cand, c.newValue);
    std::string label = std::string(c.member) + " " + std::to_string(c.oldValue) + "->" + std::to_string(c.newValue) +
                        " revert " + std::to_string(c.revert) + " clamps " + std::to_string(c.clamps);
    EXPECT_EQ(ValidateWhole(), c.passes) << label;
    // Validation fixes the candidate in place, so the value is read back only after the call.
    EXPECT_EQ(StructuredData_ReadInt(&cursor, &cand), c.result) << label;
    // Nothing else of the candidate is written.
    EXPECT_EQ(StructuredData_ReadInt32At(0, &cand), 0) << label;
  }
}

TEST_F(StatValidationTest, UnknownKindsNeverPassAndAreNotFixed) {
  // With both policies on, revert wins over clamp: the kills value of 1000 further down ends at
  // the reference 10, not at the clamped 310.
  Policy(1, 1);
  StructuredDataCursor weird = At({"weird"});
  StructuredData_SetInt(&weird, &ref, 5);
  StructuredData_SetInt(&weird, &cand, 5);
  // This call covers the whole buffer, including the bytes that ValidateWhole() leaves out, and
  // fails even though both values are 5.
  EXPECT_FALSE(StatValidate_WholePlayerData(ref, cand));
  StructuredData_SetInt(&weird, &cand, 6);
  EXPECT_FALSE(StatValidate_WholePlayerData(ref, cand));
  EXPECT_EQ(StructuredData_ReadInt(&weird, &cand), 6);
  // The other members are still visited (and fixed) when one fails.
  StructuredDataCursor kills = At({"kills"});
  StructuredData_SetInt(&kills, &ref, 10);
  StructuredData_SetInt(&kills, &cand, 1000);
  EXPECT_FALSE(StatValidate_WholePlayerData(ref, cand));
  EXPECT_EQ(StructuredData_ReadInt(&kills, &cand), 10);
}

// The three members lie side by side at bytes 56, 57 and 58. Writing prestige back as a four-byte
// integer would run over medal and streak, so each type needs a writer of its own width. The medal
// fails because the reference has it set and the zeroed candidate does not.
TEST_F(StatValidationTest, ByteBoolAndShortLeavesAreFixedThroughTheirOwnWriters) {
  Policy(1, 0);
  StructuredDataCursor prestige = At({"prestige"});
  StructuredDataCursor medal = At({"medal"});
  StructuredDataCursor streak = At({"streak"});
  StructuredData_SetInt(&prestige, &ref, 3);
  StructuredData_SetInt(&prestige, &cand, 2);
  StructuredData_SetBool(&medal, &ref, true);
  StructuredData_SetShort(&streak, &ref, -5);
  StructuredData_SetShort(&streak, &cand, -6);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_EQ(StructuredData_ReadInt(&prestige, &cand), 3);
  EXPECT_TRUE(StructuredData_ReadBool(&medal, &cand));
  EXPECT_EQ(StructuredData_ReadShort(&streak, &cand), -5);
  // Fixed values pass the next time.
  EXPECT_TRUE(ValidateWhole());
}

TEST_F(StatValidationTest, FloatRulesUseTheIntegerClampAsANumber) {
  // A clamp of 5 lets accuracy move from 1.0 to at most 6.0 or down to -4.0, and a difference
  // equal to the limit still passes, as with ratio from 1.0 to 3.0. The NaN case fails because NaN
  // equals nothing; it runs with both policies off, since a NaN put back into the candidate could
  // not be checked with EXPECT_EQ.
  const struct {
    const char* member;
    float oldValue, newValue;
    int32_t revert, clamps;
    bool passes;
    float result;
  } cases[] = {
      {"accuracy", 1.0f, 7.5f, 0, 1, false, 6.0f},  // kind 4, clamp 5
      {"accuracy", 1.0f, -4.5f, 0, 1, false, -4.0f},
      {"accuracy", 1.0f, 5.5f, 0, 1, true, 5.5f},
      {"accuracy", 1.0f, 7.5f, 1, 0, false, 1.0f},
      {"ratio", 1.0f, 3.0f, 0, 1, true, 3.0f},  // kind 5, clamp 2
      {"ratio", 1.0f, 3.5f, 0, 1, false, 1.0f},
      {"loose", 2.0f, 2.0f, 1, 0, true, 2.0f},  // kind 1
      {"loose", 2.0f, 2.5f, 1, 0, false, 2.0f},
      {"loose", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 0, false, 0.0f},
  };
  for (const auto& c : cases) {
    std::fill(reference.begin(), reference.end(), 0);
    std::fill(candidate.begin(), candidate.end(), 0);
    Policy(c.revert, c.clamps);
    StructuredDataCursor cursor = At({c.member});
    StructuredData_SetFloat(&cursor, &ref, c.oldValue);
    StructuredData_SetFloat(&cursor, &cand, c.newValue);
    EXPECT_EQ(ValidateWhole(), c.passes) << c.member << " " << c.newValue;
    EXPECT_EQ(StructuredData_ReadFloat(&cursor, &cand), c.result) << c.member << " " << c.newValue;
  }
}

// The inner members have kind 0, which alone would let any change through. Inside guarded they
// follow its kind 1 and must stay unchanged, so all three changes are undone.
TEST_F(StatValidationTest, AnUnvalidatedMemberInsideAValidatedStructTakesTheOuterKind) {
  Policy(1, 0);
  StructuredDataCursor inner = At({"guarded", "inner"});
  StructuredDataCursor innerRank = At({"guarded", "innerRank"});
  StructuredDataCursor innerFlag = At({"guarded", "innerFlag"});
  StructuredData_SetInt(&inner, &ref, 1);
  StructuredData_SetInt(&inner, &cand, 2);
  StructuredData_SetString(&innerRank, &ref, "sergeant");
  StructuredData_SetString(&innerRank, &cand, "private");
  StructuredData_SetBool(&innerFlag, &cand, true);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_EQ(StructuredData_ReadInt(&inner, &cand), 1);
  // The enum takes the reference entry back by name.
  EXPECT_STREQ(StructuredData_ReadString(&innerRank, &cand), "sergeant");
  EXPECT_FALSE(StructuredData_ReadBool(&innerFlag, &cand));
}

TEST_F(StatValidationTest, TextsMustStayUnchanged) {
  StructuredDataCursor title = At({"title"});
  StructuredData_SetString(&title, &ref, "veteran");
  StructuredData_SetString(&title, &cand, "veteran");
  EXPECT_TRUE(ValidateWhole());
  StructuredData_SetString(&title, &cand, "hacker");
  // With both policies off, the failure is reported and the changed text stays, so the next call
  // meets the same text again. With clamps on, the reference text comes back, because a text has
  // no nearest allowed value.
  Policy(0, 0);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_STREQ(StructuredData_ReadString(&title, &cand), "hacker");
  Policy(0, 1);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_STREQ(StructuredData_ReadString(&title, &cand), "veteran");
}

TEST_F(StatValidationTest, ArrayElementsTakeTheClampOfTheirMember) {
  Policy(0, 1);
  StructuredDataCursor h7 = At({"hits", "7"});
  StructuredDataCursor h8 = At({"hits", "8"});
  // A rise from 0 to 2500 is exactly the limit and passes, so the first failure comes from element
  // 8 alone, which is cut back from 2600 to 2500.
  StructuredData_SetInt(&h7, &cand, 2500);  // validate_clamp_hits
  StructuredData_SetInt(&h8, &cand, 2600);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_EQ(StructuredData_ReadInt(&h7, &cand), 2500);
  EXPECT_EQ(StructuredData_ReadInt(&h8, &cand), 2500);
  StructuredDataCursor m4 = At({"weaponKills", "m4"});
  // Element 8 has already been fixed, so this second failure can only come from m4 falling from 9
  // to 0. Once that is raised to 9 again, the third call passes.
  StructuredData_SetInt(&m4, &ref, 9);
  EXPECT_FALSE(ValidateWhole());
  EXPECT_EQ(StructuredData_ReadInt(&m4, &cand), 9);
  EXPECT_TRUE(ValidateWhole());
}

TEST_F(StatValidationTest, OnlyValuesTheRangesTouchAreValidated) {
  Policy(1, 0);
  // hits[50] is bytes 300-303; hits[49] and hits[51] lie beside it.
  StructuredDataCursor h49 = At({"hits", "49"});
  StructuredDataCursor h50 = At({"hits", "50"});
  StructuredDataCursor h51 = At({"hits", "51"});
  StructuredDataCursor kills = At({"kills"});
  // Both neighbours and kills fall from 100 to 0 and would fail if visited, while hits[50] rises
  // by a permitted 10. A passing case therefore shows that none of the three was looked at.
  StructuredData_SetInt(&h49, &ref, 100);
  StructuredData_SetInt(&h51, &ref, 100);
  StructuredData_SetInt(&kills, &ref, 100);
  StructuredData_SetInt(&h50, &cand, 10);
  StructuredDataBuffer r{ref, STAT_PLAYERDATA_BYTES};
  StructuredDataBuffer c{cand, STAT_PLAYERDATA_BYTES};
  // A range that touches one byte of an element selects the whole element, and its end is
  // exclusive: {299, 300} reaches hits[49] only. The range {600, 700} lies past the 600 bytes of
  // the definition and selects nothing.
  const struct {
    std::vector<StatValidationRange> ranges;
    bool passes;
  } cases[] = {
      {{{300, 304}}, true},
      {{{302, 303}}, true},
      {{{299, 300}}, false},  // the last byte of hits[49], which fell
      {{{304, 305}}, false},  // the first byte of hits[51]
      {{{0, 8}, {300, 304}, {600, 700}}, true},
      {{{8, 9}}, false},  // kills fell
      {{}, true},
  };
  for (const auto& k : cases) {
    // A failing case reverts values inside the candidate. Without this copy, a neighbour repaired
    // by one case would pass in a later one.
    std::vector<uint8_t> saved = candidate;
    EXPECT_EQ(StatValidate_PlayerData(&r, &c, k.ranges.data(), static_cast<int32_t>(k.ranges.size())), k.passes)
        << (k.ranges.empty() ? 0 : k.ranges[0].start);
    candidate = saved;
    // The pointers are taken again after the assignment, so they match whatever storage the vector
    // now uses.
    cand = candidate.data();
    c.data = cand;
  }
}

TEST_F(StatValidationTest, BoolArrayWindowsCountBits) {
  Policy(1, 0);
  // badges: 64 bits at bytes 520-527; badge 13 is byte 521, bit 5.
  StructuredDataCursor b13 = At({"badges", "13"});
  StructuredDataCursor b40 = At({"badges", "40"});
  StructuredData_SetBool(&b13, &ref, true);
  StructuredData_SetBool(&b40, &ref, true);
  StructuredDataBuffer r{ref, STAT_PLAYERDATA_BYTES};
  StructuredDataBuffer c{cand, STAT_PLAYERDATA_BYTES};
  // The single byte 521 covers badges 8 to 15, since 520 + 13 / 8 is 521. For a bool, going from
  // true to false counts as a fall, so badge 13 fails and is set again, while badge 40 is left as
  // it was.
  StatValidationRange byte521{521, 522};
  EXPECT_FALSE(StatValidate_PlayerData(&r, &c, &byte521, 1));
  EXPECT_TRUE(StructuredData_ReadBool(&b13, &cand));
  EXPECT_FALSE(StructuredData_ReadBool(&b40, &cand));  // byte 525 was not in the range
}

TEST_F(StatValidationTest, NoRangesPassWithoutLookingAnythingUp) {
  // Empty buffers would be refused as smaller than the definition, so a pass shows that the call
  // returns before it checks any size.
  StructuredDataBuffer r{nullptr, 0};
  StructuredDataBuffer c{nullptr, 0};
  EXPECT_TRUE(StatValidate_PlayerData(&r, &c, nullptr, 0));
}

TEST_F(StatValidationTest, RegisteredDvarsHaveTheirDefaults) {
  const struct {
    const char* name;
    int32_t value;
  } ints[] = {{"validate_apply_clamps", 0},     {"validate_apply_revert", 1},    {"validate_clamp_experience", 65536},
              {"validate_clamp_weaponXP", 65536}, {"validate_clamp_kills", 300},   {"validate_clamp_assists", 300},
              {"validate_clamp_headshots", 300}, {"validate_clamp_wins", 1},      {"validate_clamp_losses", 1},
              {"validate_clamp_ties", 1},        {"validate_clamp_hits", 2500},   {"validate_clamp_misses", 2500},
              {"validate_clamp_totalshots", 5000}};
  for (const auto& d : ints) {
    const Dvar* dvar = Dvar_FindByName(d.name);
    ASSERT_NE(dvar, nullptr) << d.name;
    EXPECT_EQ(dvar->type, DVAR_TYPE_INT) << d.name;
    EXPECT_EQ(dvar->current.integer, d.value) << d.name;
  }
  for (const char* name : {"validate_apply_revert_full", "validate_drop_on_fail"}) {
    const Dvar* dvar = Dvar_FindByName(name);
    ASSERT_NE(dvar, nullptr) << name;
    EXPECT_EQ(dvar->type, DVAR_TYPE_BOOL) << name;
    EXPECT_FALSE(dvar->current.enabled) << name;
  }
}

// Both halves break the size rule by one byte: first the definition exceeds the player data, then
// the reference buffer has 599 bytes for a definition of 600.
TEST_F(StatValidationTest, ADefinitionLargerThanThePlayerDataIsADropError) {
  set->defs[0].size = STAT_PLAYERDATA_BYTES + 1;
  EXPECT_TRUE(QzTest_Unwound([&] { ValidateWhole(); }));
  // A caller's buffer smaller than the definition is refused the same way.
  set->defs[0].size = 600;
  // The first error has to be cleared before a second one is raised and caught.
  Com_ResetErrorStateForTest();
  StructuredDataBuffer r{ref, 599};
  StructuredDataBuffer c{cand, STAT_PLAYERDATA_BYTES};
  // The range fits inside both buffers, so it is the buffer size and not the range that causes the
  // error.
  StatValidationRange all{0, 599};
  EXPECT_TRUE(QzTest_Unwound([&] { StatValidate_PlayerData(&r, &c, &all, 1); }));
}

}  // namespace
