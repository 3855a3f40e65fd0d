// Structured data values: typed writes and their results, change masks, reads of strings and
// enums, bit scans of nested bool arrays and reads by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "structured_data_builder.h"

namespace {

class StructuredDataValuesTest : public ::testing::Test {
 protected:
  SdSampleDef sample;
  const StructuredDataDef* def = sample.Def();
  std::vector<uint8_t> bytes = std::vector<uint8_t>(200, 0);
  uint8_t* data = bytes.data();
  uint8_t mask[25] = {};

  StructuredDataCursor At(std::vector<const char*> path) {
    StructuredDataCursor cursor = SdWalk(def, path);
    EXPECT_EQ(cursor.error, 0);
    return cursor;
  }
  int32_t MaskBitCount() const {
    int32_t n = 0;
    for (uint8_t b : mask) n += __builtin_popcount(b);
    return n;
  }
};

enum Writer { W_INT, W_BOOL, W_SHORT, W_FLOAT, W_STRING };

int32_t WriteWith(Writer writer, const StructuredDataCursor* cursor, uint8_t* const* buffer, uint8_t* mask,
                  int64_t number, const char* text) {
  switch (writer) {
    case W_INT:
      return StructuredData_WriteInt(cursor, buffer, mask, static_cast<int32_t>(number));
    case W_BOOL:
      return StructuredData_WriteBool(cursor, buffer, mask, number != 0);
    case W_SHORT:
      return StructuredData_WriteShort(cursor, buffer, mask, static_cast<int32_t>(number));
    case W_FLOAT:
      return StructuredData_WriteFloat(cursor, buffer, mask, static_cast<float>(number));
    default:
      return StructuredData_WriteString(cursor, buffer, mask, text);
  }
}

TEST_F(StructuredDataValuesTest, WritersCheckKindAndRangeAndReportChanges) {
  const struct {
    const char* member;
    Writer writer;
    int64_t number;
    const char* text;
    int32_t result;
  } cases[] = {
      {"kills", W_INT, 123456, nullptr, SD_WRITE_CHANGED},
      {"level", W_INT, 255, nullptr, SD_WRITE_CHANGED},
      {"level", W_INT, 256, nullptr, SD_WRITE_OUT_OF_RANGE},
      {"level", W_INT, -1, nullptr, SD_WRITE_OUT_OF_RANGE},
      {"flag", W_BOOL, 1, nullptr, SD_WRITE_CHANGED},
      {"streak", W_SHORT, -2, nullptr, SD_WRITE_CHANGED},
      {"ratio", W_FLOAT, 3, nullptr, SD_WRITE_CHANGED},
      {"name", W_STRING, 0, "abcdefg", SD_WRITE_CHANGED},   // 7 characters fill 8 bytes
      {"name", W_STRING, 0, "abcdefgh", SD_WRITE_TOO_LONG},  // 8 do not fit
      {"rank", W_STRING, 0, "sergeant", SD_WRITE_CHANGED},
      {"rank", W_STRING, 0, "general", SD_WRITE_UNKNOWN_ENUM},
      // Each writer serves only its own leaves.
      {"flag", W_INT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"streak", W_INT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"ratio", W_INT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"name", W_INT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"kills", W_BOOL, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"kills", W_SHORT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"kills", W_FLOAT, 1, nullptr, SD_WRITE_WRONG_KIND},
      {"kills", W_STRING, 0, "1", SD_WRITE_WRONG_KIND},
  };
  for (const auto& c : cases) {
    std::fill(bytes.begin(), bytes.end(), 0);
    StructuredDataCursor cursor = At({c.member});
    // A dry run answers the checks and writes nothing.
    int32_t dry = WriteWith(c.writer, &cursor, nullptr, nullptr, c.number, c.text);
    EXPECT_EQ(dry, c.result == SD_WRITE_CHANGED ? SD_WRITE_UNCHANGED : c.result) << c.member << " " << c.number;
    EXPECT_EQ(WriteWith(c.writer, &cursor, &data, nullptr, c.number, c.text), c.result) << c.member << " " << c.number;
    bool changed = std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
    EXPECT_EQ(changed, c.result == SD_WRITE_CHANGED) << c.member << " " << c.number;
    // The same value again changes nothing.
    if (c.result == SD_WRITE_CHANGED) {
      EXPECT_EQ(WriteWith(c.writer, &cursor, &data, mask, c.number, c.text), SD_WRITE_UNCHANGED) << c.member;
      EXPECT_EQ(MaskBitCount(), 0) << c.member;
    }
  }
}

TEST_F(StructuredDataValuesTest, ChangeMaskMarksExactlyTheChangedBytes) {
  StructuredDataCursor deep = At({"sub", "deep"});
  EXPECT_EQ(StructuredData_WriteBool(&deep, &data, mask, true), SD_WRITE_CHANGED);
  EXPECT_EQ(data[100], 1u << 3);
  EXPECT_EQ(mask[12], 1u << 4);  // byte 100
  EXPECT_EQ(MaskBitCount(), 1);

  // Only the high byte of kills differs: only byte 11 is marked.
  StructuredDataCursor kills = At({"kills"});
  EXPECT_EQ(StructuredData_WriteInt(&kills, &data, mask, 0x01000000), SD_WRITE_CHANGED);
  EXPECT_EQ(mask[1], 1u << 3);
  EXPECT_EQ(MaskBitCount(), 2);

  // Writing back the old value does not clear bits.
  EXPECT_EQ(StructuredData_WriteBool(&deep, &data, mask, false), SD_WRITE_CHANGED);
  EXPECT_EQ(mask[12], 1u << 4);
  EXPECT_EQ(data[100], 0);

  // A string write covers the text and its terminator only; the rest keeps its bytes.
  std::memset(data + 16, 'x', 8);
  std::memset(mask, 0, sizeof(mask));
  StructuredDataCursor name = At({"name"});
  EXPECT_EQ(StructuredData_WriteString(&name, &data, mask, "ab"), SD_WRITE_CHANGED);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 16), 8), std::string("ab\0xxxxx", 8));
  EXPECT_EQ(mask[2], 0x07);
  EXPECT_EQ(MaskBitCount(), 3);
}

TEST_F(StructuredDataValuesTest, ValuesAreLittleEndianAndReadBack) {
  StructuredDataCursor kills = At({"kills"});
  StructuredData_SetInt(&kills, &data, -2);
  EXPECT_EQ(std::vector<uint8_t>(data + 8, data + 12), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(StructuredData_ReadInt(&kills, &data), -2);
  StructuredDataCursor level = At({"level"});
  StructuredData_SetInt(&level, &data, 200);
  EXPECT_EQ(StructuredData_ReadInt(&level, &data), 200);
  StructuredDataCursor streak = At({"streak"});
  StructuredData_SetShort(&streak, &data, 0x12345);  // only the low 16 bits are kept
  EXPECT_EQ(data[32], 0x45);
  EXPECT_EQ(data[33], 0x23);
  StructuredData_SetShort(&streak, &data, -300);
  EXPECT_EQ(StructuredData_ReadShort(&streak, &data), -300);
  StructuredDataCursor ratio = At({"ratio"});
  StructuredData_SetFloat(&ratio, &data, 1.5f);
  EXPECT_EQ(std::vector<uint8_t>(data + 28, data + 32), (std::vector<uint8_t>{0x00, 0x00, 0xC0, 0x3F}));
  EXPECT_EQ(StructuredData_ReadFloat(&ratio, &data), 1.5f);
  StructuredDataCursor flag = At({"flag"});
  StructuredData_SetBool(&flag, &data, true);
  EXPECT_EQ(data[13], 1u << 3);
  EXPECT_TRUE(StructuredData_ReadBool(&flag, &data));

  // Raw helpers at offsets taken from a cursor.
  EXPECT_EQ(StructuredData_ReadInt32At(8, &data), -2);
  EXPECT_EQ(StructuredData_ReadByteAt(12, &data), 200);
  EXPECT_EQ(StructuredData_WriteInt32At(8, &data, mask, -2), SD_WRITE_UNCHANGED);
  EXPECT_EQ(StructuredData_WriteByte(&data, mask, 199, 7), SD_WRITE_CHANGED);
  EXPECT_EQ(mask[24], 0x80);
  StructuredData_WriteInt32At(0, &data, nullptr, 41);
  EXPECT_EQ(StructuredData_ReadBufferVersion(&data), 41);
}

TEST_F(StructuredDataValuesTest, StringsAndEnumsReadAsTexts) {
  StructuredDataCursor name = At({"name"});
  StructuredData_SetString(&name, &data, "hello");
  EXPECT_STREQ(StructuredData_ReadString(&name, &data), "hello");
  EXPECT_EQ(StructuredData_ReadString(&name, &data), reinterpret_cast<const char*>(data + 16));
  // Without a terminator inside its field a string reads as empty; so does the field at the
  // very end of the buffer, which must not be read past.
  std::memset(data + 16, 'z', 8);
  EXPECT_STREQ(StructuredData_ReadString(&name, &data), "");
  std::memset(data + 190, 'z', 10);
  StructuredDataCursor pad = At({"pad"});
  EXPECT_STREQ(StructuredData_ReadString(&pad, &data), "");

  StructuredDataCursor rank = At({"rank"});
  StructuredData_SetString(&rank, &data, "corporal");
  EXPECT_EQ(data[24], 1);
  EXPECT_STREQ(StructuredData_ReadString(&rank, &data), "corporal");
  // An index no entry has reads as the entry with index 0.
  data[24] = 9;
  EXPECT_STREQ(StructuredData_ReadString(&rank, &data), "private");
  EXPECT_EQ(StructuredData_ReadEnumEntry(def, rank.type, rank.offset, &data)->index, 0);
  // Other leaves have no text.
  StructuredDataCursor kills = At({"kills"});
  EXPECT_STREQ(StructuredData_ReadString(&kills, &data), "");
}

TEST(StructuredDataEnumEntries, FindByIndexFallsBackToIndexZeroThenNothing) {
  StructuredDataEnumEntry withZero[] = {{10, 3, 0}, {11, 0, 0}, {12, 5, 0}};
  StructuredDataEnumEntry withoutZero[] = {{10, 3, 0}, {12, 5, 0}};
  StructuredDataEnum a{3, 6, withZero};
  StructuredDataEnum b{2, 6, withoutZero};
  StructuredDataEnum none{0, 0, nullptr};
  EXPECT_EQ(StructuredData_FindEnumEntryByIndex(&a, 5), &withZero[2]);
  EXPECT_EQ(StructuredData_FindEnumEntryByIndex(&a, 4), &withZero[1]);
  EXPECT_EQ(StructuredData_FindEnumEntryByIndex(&b, 4), nullptr);
  EXPECT_EQ(StructuredData_FindEnumEntryByIndex(&none, 0), nullptr);
}

TEST_F(StructuredDataValuesTest, AnyBitSetScansNestedBoolArrays) {
  const struct {
    std::vector<const char*> node;
    std::vector<const char*> setBit;  // empty: set nothing
    bool answered;
    bool anySet;
  } cases[] = {
      {{"medals"}, {}, true, false},
      {{"medals"}, {"medals", "11"}, true, true},
      {{"grid"}, {}, true, false},
      {{"grid"}, {"grid", "1", "9"}, true, true},
      {{"grid", "0"}, {"grid", "1", "9"}, true, false},
      {{"perks"}, {"perks", "pistol"}, true, true},
      {{"scores"}, {}, false, false},  // int elements: no answer
      {{"sub"}, {}, false, false},
  };
  for (const auto& c : cases) {
    std::fill(bytes.begin(), bytes.end(), 0);
    // Bytes around the arrays are set so that a scan past them would be seen.
    data[71] = 0xFF;
    data[88] = 0xFF;
    if (!c.setBit.empty()) {
      StructuredDataCursor bit = At(c.setBit);
      StructuredData_SetBool(&bit, &data, true);
    }
    StructuredDataCursor node = At(c.node);
    bool anySet = false;
    EXPECT_EQ(StructuredData_AnyBitSet(&node, &data, &anySet), c.answered) << c.node[0];
    if (c.answered) {
      EXPECT_EQ(anySet, c.anySet) << c.node[0];
    }
  }
}

TEST_F(StructuredDataValuesTest, ReadByPathStoresTheLeafByItsCategory) {
  StructuredDataCursor c = At({"sub", "count"});
  StructuredData_SetInt(&c, &data, 77);
  c = At({"sub", "deep"});
  StructuredData_SetBool(&c, &data, true);
  c = At({"rank"});
  StructuredData_SetString(&c, &data, "sergeant");
  c = At({"ratio"});
  StructuredData_SetFloat(&c, &data, -0.25f);
  c = At({"streak"});
  StructuredData_SetShort(&c, &data, -9);
  c = At({"weapons", "m4"});
  StructuredData_SetInt(&c, &data, 5);

  int32_t number = 0;
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &number, SdKey("sub"), SdKey("count"), 0u));
  EXPECT_EQ(number, 77);
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &number, SdKey("weapons"), SdKey("m4"), 0u));
  EXPECT_EQ(number, 5);
  uint8_t flag = 9;
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &flag, SdKey("sub"), SdKey("deep"), 0u));
  EXPECT_EQ(flag, 1);
  const char* text = nullptr;
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &text, SdKey("rank"), 0u));
  EXPECT_STREQ(text, "sergeant");
  float value = 0;
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &value, SdKey("ratio"), 0u));
  EXPECT_EQ(value, -0.25f);
  int16_t shortValue = 0;
  EXPECT_TRUE(StructuredData_ReadByPath(def, &data, &shortValue, SdKey("streak"), 0u));
  EXPECT_EQ(shortValue, -9);

  // A failing or short path leaves out as it was.
  number = 1234;
  EXPECT_FALSE(StructuredData_ReadByPath(def, &data, &number, SdKey("sub"), SdKey("nothere"), 0u));
  EXPECT_FALSE(StructuredData_ReadByPath(def, &data, &number, SdKey("sub"), 0u));
  EXPECT_EQ(number, 1234);
}

}  // namespace
