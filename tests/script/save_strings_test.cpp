/*
 * Checks that script strings survive a save: ids become small indices, the texts are written out,
 * and a reader interns them again and maps the same indices to its own ids. The fixture's Write
 * and Read wrap one memory file segment, so a test can carry bytes from one string table into the
 * next. The string table and the save table are global state, so both are emptied around the
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/error_trap.h"
#include "core/memfile.h"
#include "script/scr_save_strings.h"
#include "script/scr_string.h"

namespace {

class SaveStrings : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ScrStr_InitTable();
  }
  // The save strings go first because their table holds references into the string table that is
  // reset right after.
  void TearDown() override {
    Scr_ClearSaveStrings();
    ScrStr_InitTable();
    ErrorTrapFixture::TearDown();
  }
  // A memory file holding one segment written by the statement.
  template <class F>
  std::vector<uint8_t> Write(F&& statement) {
    std::vector<uint8_t> buffer(1 << 16);
    MemFile out;
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
    statement(&out);
    // Segment -1 ends the writing, so it comes before out.size is used to cut the buffer.
    MemFile_StartSegment(&out, -1);
    EXPECT_FALSE(out.error);
    buffer.resize(out.size);
    return buffer;
  }
  bool Read(const std::vector<uint8_t>& file) {
    MemFile in;
    MemFile_InitForReading(&in, file.size(), file.data(), false);
    const bool ok = Scr_ReadSaveStrings(&in);
    MemFile_BeginSegmentRead(&in, -1);
    return ok;
  }
};

// Each call takes a plain reference, which the tests leave for the table reset to drop.
uint16_t Id16(const char* text) { return static_cast<uint16_t>(ScrStr_FromText(text, 0)); }

TEST_F(SaveStrings, IndicesCarryTheTextsIntoAFreshStringTable) {
  const uint16_t alpha = Id16("alpha");
  const uint16_t beta = Id16("beta");
  EXPECT_EQ(Scr_StringToSaveIndex(alpha), 1);
  EXPECT_EQ(Scr_StringToSaveIndex(beta), 2);
  EXPECT_EQ(Scr_StringToSaveIndex(alpha), 1);  // a repeated string keeps its index
  EXPECT_EQ(Scr_StringToSaveIndex(0), 0);
  const auto file = Write([](MemFile* f) { Scr_WriteSaveStrings(f); });

  // The receiving process: other strings first, so the ids differ from the writer's.
  ScrStr_InitTable();
  EXPECT_EQ(Scr_SaveStringCount(), 0);
  ScrStr_FromText("unrelated one", 0);
  ScrStr_FromText("unrelated two", 0);
  ASSERT_TRUE(Read(file));
  ASSERT_EQ(Scr_SaveStringCount(), 2);
  const ScrStringId first = Scr_SaveIndexToString(1);
  const ScrStringId second = Scr_SaveIndexToString(2);
  EXPECT_STREQ(ScrStr_ToText(first), "alpha");
  EXPECT_STREQ(ScrStr_ToText(second), "beta");
  EXPECT_EQ(Scr_SaveIndexToString(0), 0u);
  EXPECT_EQ(Scr_SaveIndexToString(3), 0u);
  // A lookup by index hands its caller a reference, so both are given back here.
  ScrStr_Release(first);
  ScrStr_Release(second);
}

// The count runs 1, 2, 3, 2, 1: created, indexed (asking twice adds one reference), looked up,
// released, table cleared.
TEST_F(SaveStrings, TheTableAndEachLookupHoldTheirOwnReference) {
  const ScrStringId id = ScrStr_FromText("gunner", 0);
  const uint32_t base = ScrStr_GetRefCount(id);
  const uint16_t index = Scr_StringToSaveIndex(static_cast<uint16_t>(id));
  Scr_StringToSaveIndex(static_cast<uint16_t>(id));
  EXPECT_EQ(ScrStr_GetRefCount(id), base + 1);
  EXPECT_EQ(Scr_SaveIndexToString(index), id);
  EXPECT_EQ(ScrStr_GetRefCount(id), base + 2);
  ScrStr_Release(id);
  Scr_ClearSaveStrings();
  EXPECT_EQ(ScrStr_GetRefCount(id), base);
  EXPECT_EQ(Scr_SaveIndexToString(index), 0u);
}

TEST_F(SaveStrings, ABadTableIsRefusedAndLeavesNoIndex) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t texts;  // texts written before a null text; -1 writes none
  };
  const Case cases[] = {
      {"negative count", -1, -1},
      {"count beyond the index", SCR_SAVE_STRING_MAX + 1, -1},
      {"null text in place of a string", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An index made before the read shows that a refused table also drops what was there.
    Scr_StringToSaveIndex(Id16("kept before"));
    const auto file = Write([&](MemFile* f) {
      MemFile_WriteData(f, 4, &c.count);
      // With texts at -1 the file ends after the count; the third case promises two strings but
      // delivers "sniper" and a null.
      for (int32_t i = 0; i < c.texts; ++i) MemFile_WriteString(f, "sniper");
      if (c.texts >= 0) MemFile_WriteString(f, nullptr);
    });
    EXPECT_FALSE(Read(file));
    EXPECT_EQ(Scr_SaveStringCount(), 0);
    EXPECT_EQ(Scr_SaveIndexToString(1), 0u);
  }
}

}  // namespace
