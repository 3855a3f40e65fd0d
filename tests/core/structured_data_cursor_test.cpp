// Structured data cursor: path lookups of every member kind, step errors, walks, the command
// argument walk, the link-time sort and the definition's size check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_fixture.h"
#include "structured_data_builder.h"

namespace {

class StructuredDataCursorTest : public ::testing::Test {
 protected:
  // Must stay declared before def, which is initialised from it and points into the definition set
  // it owns.
  SdSampleDef sample;
  const StructuredDataDef* def = sample.Def();
};

TEST_F(StructuredDataCursorTest, PathsReachEveryMemberKind) {
  const struct {
    // Keys from the root; an empty path is the root itself. For grid/1/4, row 1 starts at byte 84
    // + 1 * 2 = 86, and element 4 is bit 86 * 8 + 4 = 692.
    std::vector<const char*> path;
    int32_t kind;
    uint32_t offset;  // bits for bool nodes
    // Bytes, except that a single bool reports 1. The 12 bits of medals round up to 2 bytes, and
    // perks needs 1 byte for its 4 slots.
    uint32_t size;
    int32_t nodeKind;
    int32_t category;
  } cases[] = {
      {{}, DATA_STRUCT, 0, 200, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"kills"}, DATA_INT, 8, 4, SD_NODE_LEAF, SD_VALUE_INT},
      {{"level"}, DATA_BYTE, 12, 1, SD_NODE_LEAF, SD_VALUE_INT},
      {{"flag"}, DATA_BOOL, 107, 1, SD_NODE_LEAF, SD_VALUE_BOOL},
      {{"name"}, DATA_STRING, 16, 8, SD_NODE_LEAF, SD_VALUE_TEXT},
      {{"rank"}, DATA_ENUM, 24, 2, SD_NODE_LEAF, SD_VALUE_TEXT},
      {{"ratio"}, DATA_FLOAT, 28, 4, SD_NODE_LEAF, SD_VALUE_FLOAT},
      {{"streak"}, DATA_SHORT, 32, 2, SD_NODE_LEAF, SD_VALUE_SHORT},
      {{"scores"}, DATA_INDEXED_ARRAY, 40, 16, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"scores", "3"}, DATA_INT, 52, 4, SD_NODE_LEAF, SD_VALUE_INT},
      {{"scores", "0"}, DATA_INT, 40, 4, SD_NODE_LEAF, SD_VALUE_INT},
      // An enum array spans its enum's slots, not only its entries.
      {{"weapons"}, DATA_ENUM_ARRAY, 56, 16, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"weapons", "pistol"}, DATA_INT, 64, 4, SD_NODE_LEAF, SD_VALUE_INT},
      // Bool arrays count bits and round up to bytes; elements are addressed by bit.
      {{"medals"}, DATA_INDEXED_ARRAY, 72, 2, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"medals", "9"}, DATA_BOOL, 72 * 8 + 9, 1, SD_NODE_LEAF, SD_VALUE_BOOL},
      {{"perks"}, DATA_ENUM_ARRAY, 74, 1, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"perks", "m4"}, DATA_BOOL, 74 * 8 + 1, 1, SD_NODE_LEAF, SD_VALUE_BOOL},
      {{"grid", "1"}, DATA_INDEXED_ARRAY, 86, 2, SD_NODE_CONTAINER, SD_VALUE_INT},
      {{"grid", "1", "4"}, DATA_BOOL, 86 * 8 + 4, 1, SD_NODE_LEAF, SD_VALUE_BOOL},
      {{"sub"}, DATA_STRUCT, 100, 80, SD_NODE_CONTAINER, SD_VALUE_INT},
      // A bool member at bit 3 of a struct at byte 100 lives at bit 803.
      {{"sub", "deep"}, DATA_BOOL, 803, 1, SD_NODE_LEAF, SD_VALUE_BOOL},
      {{"sub", "count"}, DATA_INT, 104, 4, SD_NODE_LEAF, SD_VALUE_INT},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const char* key : c.path) label += std::string("/") + key;
    StructuredDataCursor cursor = SdWalk(def, c.path);
    // Stops the test here, because a failed walk leaves the cursor on an earlier node and the
    // checks below would then describe the wrong one.
    ASSERT_EQ(cursor.error, SD_ERROR_NONE) << label;
    EXPECT_EQ(cursor.type->kind, c.kind) << label;
    EXPECT_EQ(cursor.offset, c.offset) << label;
    EXPECT_EQ(StructuredData_GetSize(&cursor), c.size) << label;
    EXPECT_EQ(StructuredData_NodeKind(&cursor), c.nodeKind) << label;
    EXPECT_EQ(StructuredData_ValueCategory(&cursor), c.category) << label;
    // Only indexed arrays answer no; leaves answer yes although they have no children to step to.
    EXPECT_EQ(StructuredData_ChildrenByName(&cursor), c.kind != DATA_INDEXED_ARRAY) << label;
  }
}

TEST_F(StructuredDataCursorTest, BadKeysSetTheirErrorAndLeaveTheCursorWhereItWas) {
  const struct {
    std::vector<const char*> good;
    // The array scores has 4 elements, so "4" is the first key past its end. The name kills exists
    // in the root but not in sub, which shows that a lookup stays within the current struct.
    const char* bad;
    int32_t error;
  } cases[] = {
      {{"scores"}, "4", SD_ERROR_RANGE},      {{"scores"}, "-1", SD_ERROR_RANGE},
      {{}, "nothere", SD_ERROR_NO_MEMBER},    {{"sub"}, "kills", SD_ERROR_NO_MEMBER},
      {{"weapons"}, "nothere", SD_ERROR_NO_ENUM_ENTRY},
      // Stepping on from a leaf is a caller's error; nothing is looked up.
      {{"kills"}, "kills", SD_ERROR_NO_MEMBER}, {{"name"}, "0", SD_ERROR_NO_MEMBER},
  };
  for (const auto& c : cases) {
    StructuredDataCursor before = SdWalk(def, c.good);
    ASSERT_EQ(before.error, 0) << c.bad;
    // The step works on a copy, so that the type and offset from before it remain for comparison.
    StructuredDataCursor cursor = before;
    StructuredData_StepByScriptKey(&cursor, SdKey(c.bad));
    EXPECT_EQ(cursor.error, c.error) << c.bad;
    EXPECT_EQ(cursor.type, before.type) << c.bad;
    EXPECT_EQ(cursor.offset, before.offset) << c.bad;
    EXPECT_EQ(StructuredData_NodeKind(&cursor), SD_NODE_FAILED) << c.bad;
    // A failed cursor stays failed: a good step afterwards changes nothing.
    StructuredData_StepByScriptKey(&cursor, SdKey("sub"));
    // In the row that fails at the root, "sub" would otherwise resolve and move the offset from 0
    // to 100. Keeping the first error lets a caller take several steps and check once at the end.
    EXPECT_EQ(cursor.error, c.error) << c.bad;
    EXPECT_EQ(cursor.offset, before.offset) << c.bad;
  }
}

TEST_F(StructuredDataCursorTest, StepsByIndexAndPosition) {
  struct Case {
    const char* node;
    // Selects the step function. Index steps work on indexed arrays only; position steps work on
    // enum arrays and structs and refuse indexed arrays.
    bool byIndex;
    int32_t n;
    int32_t error;
    // After a failed step this is the offset of the node itself. A good step adds whole elements:
    // scores index 2 is 40 + 2 * 4 = 48. A position past the end is a range error in an enum array
    // but a missing member in a struct.
    uint32_t offset;
  };
  const Case cases[] = {
      {"scores", true, 2, 0, 48},   {"scores", true, 4, SD_ERROR_RANGE, 40}, {"scores", true, -1, SD_ERROR_RANGE, 40},
      {"weapons", true, 0, SD_ERROR_NOT_INDEXED, 56}, {"sub", true, 0, SD_ERROR_NOT_INDEXED, 100},
      {"scores", false, 0, SD_ERROR_NOT_INDEXED, 40},
      // Positions of an enum array stop at its entries (3), not its slots (4).
      {"weapons", false, 2, 0, 64}, {"weapons", false, 3, SD_ERROR_RANGE, 56},
      {"weapons", false, -1, SD_ERROR_RANGE, 56}, {"sub", false, 2, SD_ERROR_NO_MEMBER, 100},
  };
  for (const Case& c : cases) {
    StructuredDataCursor cursor = SdWalk(def, {c.node});
    if (c.byIndex) {
      StructuredData_StepByIndex(&cursor, c.n);
    } else {
      StructuredData_StepByPosition(&cursor, c.n);
    }
    EXPECT_EQ(cursor.error, c.error) << c.node << " " << c.n;
    EXPECT_EQ(cursor.offset, c.offset) << c.node << " " << c.n;
  }
}

TEST_F(StructuredDataCursorTest, LinkSortOrdersMembersAndEntriesByNameId) {
  // The order is that of the script-string ids, not of the alphabet. The sort ran when the sample
  // built its SdDefSet, so the lists are already in order here.
  for (int32_t s = 0; s < def->structCount; ++s) {
    const StructuredDataStruct& st = def->structs[s];
    // Strictly less also rules out two members of one struct sharing a name.
    for (int32_t i = 1; i < st.memberCount; ++i) EXPECT_LT(st.members[i - 1].name, st.members[i].name);
  }
  for (int32_t e = 0; e < def->enumCount; ++e) {
    const StructuredDataEnum& en = def->enums[e];
    for (int32_t i = 1; i < en.entryCount; ++i) EXPECT_LT(en.entries[i - 1].name, en.entries[i].name);
  }
  // Positions walk members in that order; every member is reachable by position.
  const StructuredDataStruct& root = def->structs[0];
  // The root is struct 0 because the sample adds it first; sub is struct 1.
  for (int32_t p = 0; p < root.memberCount; ++p) {
    StructuredDataCursor cursor;
    StructuredData_BeginPath(def, &cursor);
    StructuredData_StepByPosition(&cursor, p);
    ASSERT_EQ(cursor.error, 0);
    // Compares addresses: the cursor points at the type inside the member record, so the
    // definition must outlive the cursor.
    EXPECT_EQ(cursor.type, &root.members[p].type);
  }
}

TEST_F(StructuredDataCursorTest, WalkPathStopsAtALeafAFailureOrTheEndOfTheKeys) {
  const struct {
    std::vector<const char*> keys;
    bool reached;
    // Counts the keys that were stepped over with success. With sub, nothere, count it is 1, since
    // the failing key is not counted.
    int32_t consumed;
  } cases[] = {
      {{"sub", "count"}, true, 2},
      {{"sub", "count", "extra"}, true, 2},  // keys beyond the leaf stay unused
      {{"sub"}, false, 1},                   // ran out before a leaf
      {{"sub", "nothere", "count"}, false, 1},
      {{}, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<ScrStringId> keys;
    for (const char* k : c.keys) keys.push_back(SdKey(k));
    StructuredDataCursor cursor;
    StructuredData_BeginPath(def, &cursor);
    // Starts at a value that no row expects, so the row with no keys proves that 0 is really
    // written.
    int32_t consumed = -1;
    EXPECT_EQ(StructuredData_WalkPath(&cursor, keys.data(), static_cast<int32_t>(keys.size()), &consumed), c.reached);
    EXPECT_EQ(consumed, c.consumed);
  }
}

// Argument list behind the two callbacks below, which are plain functions and carry no state. Each
// test must fill it before the walk.
std::vector<std::string> g_args;
int32_t ArgCount() { return static_cast<int32_t>(g_args.size()); }
// The pointer belongs to the string in the list, so the list must not change while a walk is using
// it.
const char* ArgText(int32_t i) { return g_args[static_cast<size_t>(i)].c_str(); }

TEST_F(StructuredDataCursorTest, CommandArgumentsWalkFromTheRootAndReleaseTheirKeys) {
  const struct {
    std::vector<std::string> args;
    bool reached;
    // Index of the argument after the last key used, where argument 0 is the command name. For
    // "setdata kills" it is 2, equal to the argument count, so there is no value to read and a
    // caller must check the count first. A walk that reaches no leaf gives -1.
    int32_t valueIndex;
    uint32_t offset;
  } cases[] = {
      {{"setdata", "sub", "count", "5"}, true, 3, 104},
      {{"setdata", "weapons", "m4", "12"}, true, 3, 60},
      {{"setdata", "kills"}, true, 2, 8},
      {{"setdata", "sub"}, false, -1, 0},
      {{"setdata", "weapons", "cmdUnknownWeapon"}, false, -1, 0},
  };
  for (const auto& c : cases) {
    g_args = c.args;
    StructuredDataCursor cursor{};
    int32_t valueIndex = -1;
    EXPECT_EQ(StructuredData_WalkCommandArgs(def, &ArgCount, &ArgText, &cursor, &valueIndex), c.reached) << c.args[1];
    EXPECT_EQ(valueIndex, c.valueIndex) << c.args[1];
    // The zero offsets in the failing rows are only fillers; where a failed walk leaves the cursor
    // is not checked here.
    if (c.reached) {
      EXPECT_EQ(cursor.offset, c.offset) << c.args[1];
    }
  }
  // The key strings made for the walk are gone again.
  EXPECT_EQ(ScrStr_FindText("cmdUnknownWeapon"), 0u);
}

TEST_F(StructuredDataCursorTest, MoreThanSixteenCommandKeysFailWithoutMakingStrings) {
  g_args = {"setdata"};
  // Together with the command name this makes 18 arguments, of which 17 are keys, one over the
  // limit.
  for (int i = 0; i < 17; ++i) g_args.push_back("cmdTooMany" + std::to_string(i));
  StructuredDataCursor cursor{};
  int32_t valueIndex = -1;
  EXPECT_FALSE(StructuredData_WalkCommandArgs(def, &ArgCount, &ArgText, &cursor, &valueIndex));
  EXPECT_EQ(valueIndex, -1);
  EXPECT_EQ(ScrStr_FindText("cmdTooMany0"), 0u);
  // Sixteen is still walked (and fails only on the unknown name).
  g_args.pop_back();
  EXPECT_FALSE(StructuredData_WalkCommandArgs(def, &ArgCount, &ArgText, &cursor, &valueIndex));
  // This error shows that the walk really looked up the first key, which the root does not have,
  // so the failure did not come from the limit on the count.
  EXPECT_EQ(cursor.error, SD_ERROR_NO_MEMBER);
}

class StructuredDataAssetTest : public DbFixture {
 protected:
  // The base set-up must be called by hand because this override replaces it, and it runs before
  // the zone is added.
  void SetUp() override {
    DbFixture::SetUp();
    // Zone index 1 is the default that SdLinkAsset loads into, so the assets linked below belong
    // to this zone.
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
  }
};

TEST_F(StructuredDataAssetTest, CheckedDefinitionNeedsItsWholeSize) {
  SdSampleDef sample("mp/sample.def", 200);
  // The database is handed the address of the set inside sample, so sample must stay alive for the
  // lookups that follow.
  SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &sample.set->set);
  const StructuredDataDef* found = nullptr;
  // False means that the call returned normally: a buffer of exactly the required 200 bytes is
  // enough, while 199 below raises the error.
  EXPECT_FALSE(QzTest_Unwound([&] { found = StructuredData_GetDefChecked("mp/sample.def", 200); }));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->version, 7);
  // Reads the 32 bits at byte 4 of the definition, where the format checksum follows the version.
  // The cast is needed because 0xC0FFEE01 is negative as a signed 32-bit value.
  EXPECT_EQ(static_cast<uint32_t>(Com_ReadInt32At4(found)), 0xC0FFEE01u);
  EXPECT_TRUE(QzTest_Unwound([&] { StructuredData_GetDefChecked("mp/sample.def", 199); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Structured data (mp/sample.def) requires 200 bytes but only 199 are available.");
}

TEST_F(StructuredDataAssetTest, BufferSizeIsZeroForTinyOrEmptyDefinitions) {
  SdSampleDef normal("mp/normal.def", 200);
  // Only the size stated in the definition is 4; its member lists are the same as in the normal
  // sample.
  SdSampleDef tiny("mp/tiny.def", 4);
  // No versions and a null list, so there is no current definition to take a size from.
  StructuredDataDefSet empty{"mp/empty.def", 0, 0, nullptr};
  SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &normal.set->set);
  SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &tiny.set->set);
  SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &empty);
  EXPECT_EQ(StructuredData_GetBufferSize("mp/normal.def"), 200u);
  // Tiny and empty definitions both answer 0, so a caller cannot tell them apart by this result.
  EXPECT_EQ(StructuredData_GetBufferSize("mp/tiny.def"), 0u);
  EXPECT_EQ(StructuredData_GetBufferSize("mp/empty.def"), 0u);
  // A set without versions cannot be handed out as a definition.
  EXPECT_TRUE(QzTest_Unwound([&] { StructuredData_GetDefChecked("mp/empty.def", 1000); }));
}

}  // namespace
