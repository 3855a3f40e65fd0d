// String tables: the cell hash and its case folding, cells by position, rows by value, the
// contents checksum, lookup through the asset database and the rank table query built on it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "database/db_fixture.h"
#include "structured_data_builder.h"
#include "ui/rank.h"

namespace {

// A table as the build tools leave it: every cell carries the hash of its text.
struct TestTable {
  std::string name;
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};

  TestTable(const char* tableName, std::vector<std::vector<const char*>> rows) : name(tableName) {
    int32_t columns = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    for (const auto& row : rows) {
      for (const char* text : row) {
        const char* kept = text ? texts.emplace_back(text).c_str() : nullptr;
        cells.push_back({kept, text ? StringTable_HashText(text) : 0, 0});
      }
    }
    table.name = name.c_str();
    table.columnCount = columns;
    table.rowCount = static_cast<int32_t>(rows.size());
    table.cells = cells.empty() ? nullptr : cells.data();
  }
};

int32_t ReferenceHash(const std::string& text) {
  uint32_t h = 0;
  for (char ch : text) {
    int32_t c = static_cast<signed char>(ch);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = h * 31u + static_cast<uint32_t>(c);
  }
  return static_cast<int32_t>(h);
}

TEST(StringTableHash, FoldsOnlyAsciiCapitalsAndWrapsAround) {
  const struct {
    const char* text;
    int32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 'a'},
      {"ab", 'a' * 31 + 'b'},
      {"AB", 'a' * 31 + 'b'},
      {"[", '['},       // just past 'Z': not folded
      {"@", '@'},       // just before 'A'
      {"\xe9", -23},    // bytes above 127 count as negative
      {"\xc9", -55},    // and are not folded
  };
  for (const auto& c : cases) EXPECT_EQ(StringTable_HashText(c.text), c.hash) << c.text;
  std::string longText(40, 'Z');
  EXPECT_EQ(StringTable_HashText(longText.c_str()), ReferenceHash(longText));
  EXPECT_EQ(StringTable_HashText("MaxRank_Value"), StringTable_HashText("maxrank_value"));
}

class StringTableTest : public ErrorTrapFixture {
 protected:
  TestTable t{"mp/test.csv",
              {{"id", "name", "value"},
               {"1", "Alpha", "10"},
               {"2", nullptr, "20"},
               {"3", "alpha", "30"},
               {"4", "beta", nullptr}}};
  const StringTable* table = &t.table;
};

TEST_F(StringTableTest, CellsOutsideTheTableOrWithoutTextAreEmpty) {
  const struct {
    int32_t row, column;
    const char* text;
  } cases[] = {{0, 0, "id"}, {1, 1, "Alpha"}, {4, 2, ""},  {2, 1, ""}, {-1, 0, ""},
               {5, 0, ""},   {0, -1, ""},     {0, 3, ""}, {4, 1, "beta"}};
  for (const auto& c : cases) {
    const char* text = StringTable_GetCell(table, c.row, c.column);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text) << c.row << "," << c.column;
  }
  EXPECT_EQ(StringTable_GetRowCount(table), 5);
}

TEST_F(StringTableTest, RowsAreFoundIgnoringCaseAndTheLastMatchWins) {
  const struct {
    int32_t column;
    const char* value;
    int32_t row;
  } cases[] = {
      {0, "3", 3},
      {1, "ALPHA", 3},  // rows 1 and 3 both match: the later one
      {1, "Beta", 4},
      {1, "gamma", -1},
      {1, "", -1},  // a null cell is never a match, not even for an empty text
      {2, "20", 2},
      {2, "2", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StringTable_FindRow(table, c.column, c.value), c.row) << c.value;
  EXPECT_STREQ(StringTable_LookupCell(table, 1, "alpha", 2), "30");
  EXPECT_STREQ(StringTable_LookupCell(table, 1, "nothere", 2), "");
  EXPECT_STREQ(StringTable_LookupCell(nullptr, 1, "alpha", 2), "");
}

TEST_F(StringTableTest, ACellWithAMatchingHashButOtherTextIsNoMatch) {
  // The stored hash decides only which cells are compared.
  t.cells[1 * 3 + 1].hash = StringTable_HashText("other");
  EXPECT_EQ(StringTable_FindRow(table, 1, "other"), -1);
  EXPECT_EQ(StringTable_FindRow(table, 1, "alpha"), 3);
}

TEST_F(StringTableTest, SearchColumnsOutsideTheTableAreDropErrors) {
  for (int32_t column : {3, 7, -1}) {
    EXPECT_TRUE(QzTest_Unwound([&] { StringTable_FindRow(table, column, "1"); })) << column;
    EXPECT_STREQ(Com_GetErrorMessage(),
                 ("Unable to compare against column number " + std::to_string(column) + " - there are only 3 columns")
                     .c_str());
    Com_ResetErrorStateForTest();
  }
  // Without columns there is nothing to compare and no error.
  TestTable empty("mp/empty.csv", {});
  EXPECT_FALSE(QzTest_Unwound([&] { EXPECT_EQ(StringTable_FindRow(&empty.table, 5, "x"), -1); }));
}

uint32_t Crc(uint32_t c, const std::string& text) {
  return static_cast<uint32_t>(crc32(c, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

TEST(StringTableChecksum, ChainsTheNameThenTheCellsColumnByColumn) {
  TestTable t("mp/two.csv", {{"a", "b"}, {"c", "d"}});
  // Column-major: (0,0), (1,0), (0,1), (1,1).
  EXPECT_EQ(StringTable_Checksum(&t.table, 0), Crc(0, "mp/two.csvacbd"));
  EXPECT_NE(StringTable_Checksum(&t.table, 0), Crc(0, "mp/two.csvabcd"));
  // Chained from a running value; null cells add nothing.
  TestTable withNull("mp/n.csv", {{"x", nullptr}, {nullptr, "y"}});
  uint32_t running = Crc(0, "earlier");
  EXPECT_EQ(StringTable_Checksum(&withNull.table, running), Crc(running, "mp/n.csvxy"));
}

class StringTableAssetTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
  }
};

TEST_F(StringTableAssetTest, LookupFindsTheTableAndTheRankQueryReadsItsMaximum) {
  TestTable ranks("mp/rankTable.csv", {{"0", "", "", "", "", "", "", "1000"},
                                       {"1", "", "", "", "", "", "", "50000"},
                                       {"2", "", "", "", "", "", "", "1000000"},
                                       {"maxrank", "2", "", "", "", "", "", ""}});
  SdLinkAsset(ASSET_TYPE_STRINGTABLE, &ranks.table);
  const StringTable* found = nullptr;
  EXPECT_EQ(StringTable_Lookup("MP/RankTable.csv", &found), found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->rowCount, 4);
  EXPECT_STREQ(StringTable_GetCell(found, 1, 7), "50000");
  EXPECT_EQ(Rank_GetMaxRankXP(), 1000000);
}

}  // namespace
