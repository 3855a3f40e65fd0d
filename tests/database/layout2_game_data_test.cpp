// Stream layouts of raw files, script files, string tables and the other game data: each loads
// from bytes in the loader's order, every cut or bad reference is refused, and raw files and
// string tables written by the fastfile writer load back into what was written.
#include <string>
#include <vector>

#include "core/scratch.h"
#include "core/string_table.h"
#include "database/assets/game_data.h"
#include "database/db_rawfile.h"
#include "database/layout_test_writer.h"
#include "fastfile_writer/zone_assets_writer.h"

using namespace layouttest;
using fftest::Packed;

namespace {

const uint8_t* Find(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
}

void WriteRawFile(LayoutWriter& lw, const std::string& name, const Bytes& data) {
  lw.Emit(Rec(24).Ref(0).U32(8, static_cast<uint32_t>(data.size())).U32(12, 99).Inline(16, true));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Emit(data);  // no alignment
  lw.Leave();
}

// A string table of columns x rows whose cells are `texts` (row by row); a cell whose text is
// empty refers to the first cell's text by a packed reference.
void WriteStringTable(LayoutWriter& lw, const std::string& name, int32_t columns, int32_t rows,
                      const std::vector<std::string>& texts, bool cellPointer = true) {
  lw.Emit(Rec(24).Ref(0).U32(8, static_cast<uint32_t>(columns)).U32(12, static_cast<uint32_t>(rows)).Inline(16, cellPointer));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Align(4);
  if (texts.empty()) {
    lw.Leave();
    return;
  }
  uint64_t cellsAt = lw.Raw().Offset();
  Rec cells(16 * texts.size());
  uint64_t firstText = cellsAt + cells.bytes.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    cells.Ref(16 * i, texts[i].empty() ? Packed(ZONE_BLOCK_MAIN, firstText) : STREAM_FOLLOWS);
    cells.U32(16 * i + 8, static_cast<uint32_t>(StringTable_HashText(texts[i].empty() ? texts[0].c_str() : texts[i].c_str())));
  }
  lw.Emit(cells);
  for (const std::string& t : texts) {
    if (!t.empty()) lw.Text(t);
  }
  lw.Leave();
}

class GameDataLayoutTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
  }

  static std::string Cell(const uint8_t* table, int32_t row, int32_t column) {
    return StringTable_GetCell(reinterpret_cast<const StringTable*>(table), row, column);
  }

  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"rawfile", {}, {{ASSET_TYPE_RAWFILE, [](LayoutWriter& lw) { WriteRawFile(lw, "a.cfg", Pattern(7, 0x20)); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_RAWFILE, "a.cfg"));
                       const auto* raw = reinterpret_cast<const RawFile*>(h);
                       EXPECT_EQ(raw->compressedLen, 7);
                       EXPECT_EQ(raw->len, 99);
                       EXPECT_EQ(Data(h, 16, 7), Pattern(7, 0x20));
                       // Straight after the name, unaligned.
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(raw->buffer), reinterpret_cast<const uint8_t*>(raw->name) + 6);
                     }});
    cases.push_back({"stringtable", {}, {{ASSET_TYPE_STRINGTABLE, [](LayoutWriter& lw) {
                                            WriteStringTable(lw, "mp/t.csv", 2, 3, {"Key", "one", "two", "", "x", "y"});
                                          }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_STRINGTABLE, "mp/t.csv"));
                       EXPECT_EQ(Cell(h, 0, 0), "Key");
                       EXPECT_EQ(Cell(h, 0, 1), "one");
                       EXPECT_EQ(Cell(h, 1, 0), "two");
                       EXPECT_EQ(Cell(h, 1, 1), "Key");
                       EXPECT_EQ(Cell(h, 2, 1), "y");
                       const auto* table = reinterpret_cast<const StringTable*>(h);
                       EXPECT_EQ(table->cells[3].text, table->cells[0].text);  // shared, not copied
                       EXPECT_EQ(table->cells[4].hash, StringTable_HashText("x"));
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(table->cells) % 4, 0u);
                       EXPECT_EQ(StringTable_FindRow(table, 0, "TWO"), 1);
                     }});
    return cases;
  }
};

TEST_F(GameDataLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(GameDataLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

// A table without rows or columns reads no cells even with a cell pointer (which still aligns
// the position to 4); a negative dimension is refused even when the other one is 0.
TEST_F(GameDataLayoutTest, EmptyAndNegativeStringTables) {
  struct Case {
    const char* name;
    int32_t columns;
    int32_t rows;
    bool loads;
  };
  const Case kCases[] = {
      {"no rows", 3, 0, true}, {"no columns", 0, 5, true}, {"negative rows", 0, -1, false}, {"negative columns", -2, 0, false},
      {"both negative", -2, -2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    LayoutWriter lw;
    // The name is 6 bytes, so the cell pointer's alignment shows; a raw file follows to see
    // that nothing more was consumed.
    Bytes stream = WriteLayoutZone(lw, {}, {{ASSET_TYPE_STRINGTABLE, [&](LayoutWriter& w) {
                                               WriteStringTable(w, "e.csv", c.columns, c.rows, {});
                                             }},
                                            {ASSET_TYPE_RAWFILE, [](LayoutWriter& w) { WriteRawFile(w, "after", Pattern(3)); }}});
    if (!c.loads) {
      EXPECT_EQ(Load(stream), DiscReadError());
      continue;
    }
    ASSERT_EQ(Load(stream), "");
    const auto* table = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "e.csv"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->cells, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(table->cells), table->name + 8);
    EXPECT_EQ(Data(Find(ASSET_TYPE_RAWFILE, "after"), 16, 3), Pattern(3));
  }
}

// What the fastfile writer lays out for raw files and string tables loads back: the raw file's
// text inflates again, the cells hold their texts and hashes (repeated texts shared).
TEST_F(GameDataLayoutTest, WriterLayoutsLoadBack) {
  FFWZone zone;
  std::string error;
  const std::string text = "set sv_hostname \"test\"\nexec other.cfg\n";
  ASSERT_TRUE(FFW_AddRawFile(&zone, "server.cfg", text.data(), text.size(), &error)) << error;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "empty.txt", "", 0, &error)) << error;
  FFWStringTable table;
  ASSERT_TRUE(FFW_ParseCsv("name,value\nalpha,1\nBeta,\"q,\"\"x\"\"\"\nalpha,alpha\n", "mp/table.csv", &table, &error)) << error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, table, &error)) << error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, FFWStringTable{"mp/empty.csv", 0, 0, {}}, &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;

  Fresh();
  ASSERT_EQ(Load(layout.stream), "");
  std::vector<char> buffer(256);
  ASSERT_NE(DB_CopyRawFileByName("server.cfg", buffer.data(), static_cast<int32_t>(buffer.size())), nullptr);
  EXPECT_EQ(std::string(buffer.data()), text);
  ASSERT_NE(DB_CopyRawFileByName("empty.txt", buffer.data(), static_cast<int32_t>(buffer.size())), nullptr);
  EXPECT_EQ(std::string(buffer.data()), "");

  const auto* loaded = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "mp/table.csv"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->columnCount, 2);
  ASSERT_EQ(loaded->rowCount, 4);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 2; ++column) {
      const std::string& expected = table.cells[static_cast<size_t>(row * 2 + column)];
      EXPECT_EQ(StringTable_GetCell(loaded, row, column), expected) << row << "," << column;
      EXPECT_EQ(loaded->cells[row * 2 + column].hash, StringTable_HashText(expected.c_str()));
    }
  }
  EXPECT_EQ(StringTable_GetCell(loaded, 2, 1), std::string("q,\"x\""));
  EXPECT_EQ(loaded->cells[7].text, loaded->cells[6].text);
  EXPECT_EQ(StringTable_FindRow(loaded, 0, "beta"), 2);
  const auto* empty = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "mp/empty.csv"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->rowCount, 0);
  EXPECT_EQ(empty->cells, nullptr);
}

}  // namespace
