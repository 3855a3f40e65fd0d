/*
 * Loads key and value text into a plain struct through a table whose rows give each key's offset
 * and kind, then checks what was stored. The fixture's Load hands the record, the table and two
 * parser callbacks to Com_SetFieldsFromInfoString, and the tests read the results back from the
 * record. Two file-level variables steer and count the custom callback, and SetUp resets them with
 * the record before each test. Refused fields and failed parsers return false, while overlong
 * values and unknown kinds raise drop errors.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/fields.h"

namespace {

// The order matters to the size tests: the three texts take 1024 + 64 + 256 bytes, so count starts
// at offset 1344 and a record can be cut in the middle of it.
struct Record {
  char longText[1024];
  char shortText[64];
  char midText[256];
  int32_t count;
  int32_t flag32;
  uint8_t flag8;
  float scale;
  float speed;
  int32_t delayMs;
  int32_t ignored;
  int32_t custom;
  char special[16];
};

constexpr int32_t KIND_CUSTOM = 16;

InfoFieldDef MakeField(const char* name, size_t offset, int32_t kind) {
  return {name, static_cast<int32_t>(offset), kind, 0};
}

// A fresh table each time: the loader fills in the hashes and sorts the rows in place.
struct Table {
  InfoFieldDef rows[12] = {
      MakeField("longText", offsetof(Record, longText), IFK_STRING_1024),
      MakeField("shortText", offsetof(Record, shortText), IFK_STRING_64),
      MakeField("midText", offsetof(Record, midText), IFK_STRING_256),
      MakeField("count", offsetof(Record, count), IFK_INT),
      MakeField("flag32", offsetof(Record, flag32), IFK_BOOL32),
      MakeField("flag8", offsetof(Record, flag8), IFK_BOOL8),
      MakeField("scale", offsetof(Record, scale), IFK_FLOAT),
      MakeField("speed", offsetof(Record, speed), IFK_MPH_TO_IPS),
      MakeField("delay", offsetof(Record, delayMs), IFK_SECONDS_TO_MS),
      MakeField("ignored", offsetof(Record, ignored), IFK_IGNORED_12),
      MakeField("custom", offsetof(Record, custom), KIND_CUSTOM),
      MakeField("special", offsetof(Record, special), IFK_CUSTOM_STRING),
  };
  // Passed to the loader as the table's length, so it has to change together with the rows.
  static constexpr int32_t kCount = 12;
};

int32_t s_customCalls;
bool s_customResult;

// Stores the length of the value, not its number, so "four" gives 4. The field is written even
// when the result is a failure.
bool CustomParse(uint8_t* record, const char* value, int32_t kind, int32_t offset) {
  ++s_customCalls;
  EXPECT_EQ(kind, KIND_CUSTOM);
  int32_t v = static_cast<int32_t>(std::strlen(value));
  std::memcpy(record + offset, &v, 4);
  return s_customResult;
}

void StringParse(void* field, const char* value) {
  char* out = static_cast<char*>(field);
  out[0] = '<';
  // Copies at most 13 characters after the '<', which shows that the text came through this
  // callback. strncpy leaves longer input unterminated, hence the zero at index 14, still inside
  // the 16-byte field.
  std::strncpy(out + 1, value, 13);
  out[14] = 0;
}

class InfoFieldsTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    std::memset(&record_, 0, sizeof(record_));
    s_customCalls = 0;
    s_customResult = true;
  }
  // The custom limit is exclusive, so the default of 17 lets kind 16 through. A smaller recordSize
  // makes the loader see a shorter record than the memory really behind it.
  bool Load(const std::string& info, int32_t customLimit = KIND_CUSTOM + 1, size_t recordSize = sizeof(Record)) {
    return Com_SetFieldsFromInfoString(reinterpret_cast<uint8_t*>(&record_), recordSize, table_.rows, Table::kCount,
                                       info.c_str(), customLimit, CustomParse, StringParse);
  }
  Record record_;
  Table table_;
};

TEST_F(InfoFieldsTest, EveryBuiltInKindConvertsItsValue) {
  ASSERT_TRUE(Load("\\count\\-42\\flag32\\7\\flag8\\0\\scale\\0.25\\speed\\10\\delay\\1.5\\ignored\\99"
                   "\\shortText\\hello\\special\\abc\\custom\\four"));
  EXPECT_EQ(record_.count, -42);
  // The 7 is stored as 1: a boolean field keeps the truth of the value, not its number.
  EXPECT_EQ(record_.flag32, 1);
  EXPECT_EQ(record_.flag8, 0);
  EXPECT_FLOAT_EQ(record_.scale, 0.25f);
  // A mile has 63360 inches and an hour 3600 seconds, so the factor is 17.6.
  EXPECT_FLOAT_EQ(record_.speed, 176.0f);  // miles per hour to inches per second
  EXPECT_EQ(record_.delayMs, 1500);
  EXPECT_EQ(record_.ignored, 0);
  EXPECT_STREQ(record_.shortText, "hello");
  EXPECT_STREQ(record_.special, "<abc");
  EXPECT_EQ(record_.custom, 4);
  EXPECT_EQ(s_customCalls, 1);
}

TEST_F(InfoFieldsTest, TextFieldsAreCutToTheirSizes) {
  std::string longValue(300, 'x');
  ASSERT_TRUE(Load("shortText\\" + longValue + "\\midText\\" + longValue + "\\longText\\" + longValue));
  // One byte of each field goes to the terminator; the 300 characters fit the long text uncut.
  EXPECT_EQ(std::strlen(record_.shortText), 63u);
  EXPECT_EQ(std::strlen(record_.midText), 255u);
  EXPECT_EQ(std::strlen(record_.longText), 300u);
}

TEST_F(InfoFieldsTest, UnknownKeysAndEmptyTokensAreSkipped) {
  record_.count = 5;
  // Keys match exactly (the hash is of the text as written); runs of backslashes are one break.
  ASSERT_TRUE(Load("\\Count\\9\\nosuch\\1\\\\\\scale\\\\2\\flag32\\"));
  // The old 5 shows that "Count" did not match "count"; a case-blind match would have stored 9.
  EXPECT_EQ(record_.count, 5);
  EXPECT_FLOAT_EQ(record_.scale, 2.0f);
  EXPECT_EQ(record_.flag32, 0) << "a key without a value sets nothing";
  // A table that was hashed once is used as it stands the next time.
  ASSERT_TRUE(Load("count\\3"));
  EXPECT_EQ(record_.count, 3);
}

TEST_F(InfoFieldsTest, ACustomParserThatFailsEndsTheLoad) {
  s_customResult = false;
  EXPECT_FALSE(Load("custom\\x\\count\\8"));
  EXPECT_EQ(s_customCalls, 1);
  EXPECT_EQ(record_.count, 0) << "nothing after the failed field is read";
}

// The caller's record ends in the middle of the count: what lies inside is written, the count
// and the bytes behind the record are not.
TEST_F(InfoFieldsTest, AFieldReachingPastTheRecordIsRefusedAndNotWritten) {
  // The count needs bytes 1344 to 1347, but this record ends after 1346 bytes.
  const size_t size = offsetof(Record, count) + 2;
  record_.count = 5;
  EXPECT_TRUE(Load("shortText\\kept", KIND_CUSTOM + 1, size));
  EXPECT_STREQ(record_.shortText, "kept");
  EXPECT_FALSE(Load("count\\77", KIND_CUSTOM + 1, size));
  EXPECT_EQ(record_.count, 5);
  // The check goes by the field's full 1024 bytes, not by the short value, so a record of 1023
  // bytes refuses even "x".
  EXPECT_FALSE(Load("longText\\x", KIND_CUSTOM + 1, offsetof(Record, longText) + 1023));
  EXPECT_EQ(record_.longText[0], 0);
}

TEST_F(InfoFieldsTest, OverlongValuesAndUnknownKindsAreDropErrors) {
  // 1023 characters are already too many, since 1022 is the longest value the test sees accepted.
  std::string value(1023, 'v');
  EXPECT_TRUE(QzTest_Unwound([&] { Load("count\\" + value); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1fToo many characters (max 1024) in token count\n");
  Com_ResetErrorStateForTest();
  ASSERT_TRUE(Load("shortText\\" + std::string(1022, 'v')));

  // A kind above the built-in ones but not below the custom limit is no kind at all.
  EXPECT_TRUE(QzTest_Unwound([&] { Load("custom\\1", KIND_CUSTOM); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  // The literal is split because B and a are hex digits and would otherwise be read as part of the
  // \x1f escape.
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "Bad field type 16\n");
  EXPECT_EQ(s_customCalls, 0);
}

}  // namespace
