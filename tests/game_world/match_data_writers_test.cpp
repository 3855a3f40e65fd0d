// The match-data writers of whole containers: a pair of texts and a rounded short vector, and
// the layouts they refuse without writing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/structured_data_builder.h"
#include "game/world/g_match_data_writers.h"
#include "script/script_test_support.h"

namespace {

// Builds a small 48-byte structured-data layout and runs the string-pair and short-vector writers
// against a zeroed buffer of that size. A test takes a cursor at the root, hands it to a writer
// with a key, then inspects the raw bytes at the offsets chosen in SetUp. Those offsets are
// repeated as plain numbers in the tests, so the layout and the checks must change together.
class MatchDataWriters : public ScriptRuntime {
 protected:
  void SetUp() override {
    ScriptRuntime::SetUp();
    using namespace sdtype;
    const uint32_t names = b_.AddIndexedArray(2, Str(8), 8);
    const uint32_t shorts = b_.AddIndexedArray(3, Short(), 2);
    const uint32_t ints = b_.AddIndexedArray(3, Int(), 4);
    // The members follow one another: two 8-byte texts fill 8 to 23, three shorts fill 24 to 29,
    // three ints start aligned at 32 and end at 43, and kills takes 44 to 47.
    b_.AddStruct({{"names", Indexed(names), 8}, {"spot", Indexed(shorts), 24}, {"counts", Indexed(ints), 32},
                  {"kills", Int(), 44}},
                 48);
    def_ = b_.Build(1, 0, Struct(0), 48);
    buffer_.assign(48, 0);
  }
  StructuredDataCursor Root() {
    StructuredDataCursor cursor;
    StructuredData_BeginPath(&def_, &cursor);
    return cursor;
  }
  uint8_t* data_() { return buffer_.data(); }
  SdDefBuilder b_;
  StructuredDataDef def_{};
  std::vector<uint8_t> buffer_;
};

TEST_F(MatchDataWriters, TextPairsAndRoundedShorts) {
  uint8_t* data = data_();
  StructuredDataCursor cursor = Root();
  EXPECT_EQ(ErrorsOf([&] { G_WriteMatchDataStringPair(&cursor, &data, SdKey("names"), "alpha", "beta"); }), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(data + 8), "alpha");
  EXPECT_STREQ(reinterpret_cast<const char*>(data + 16), "beta");
  cursor = Root();
  // The negative half tells the rounding rules apart: floor(-2.5 + 0.5) is -2, while rounding
  // halves away from zero would give -3.
  const float spot[3] = {1.5f, -2.5f, 300.4f};
  EXPECT_EQ(ErrorsOf([&] { G_WriteMatchDataShortVector(&cursor, &data, SdKey("spot"), spot); }), 0u);
  int16_t shorts[3];
  std::memcpy(shorts, data + 24, sizeof(shorts));
  EXPECT_EQ(shorts[0], 2);  // floor of value + 0.5
  EXPECT_EQ(shorts[1], -2);
  EXPECT_EQ(shorts[2], 300);
}

TEST_F(MatchDataWriters, LeavesAndOtherElementKindsAreRefusedUntouched) {
  uint8_t* data = data_();
  const std::vector<uint8_t> before = buffer_;
  const float spot[3] = {1, 2, 3};
  // Kills is a single int with nothing to index, counts has the right length of three but int
  // elements, and nothere names no member.
  struct Case {
    const char* key;
    bool pair;
  } cases[] = {{"kills", true}, {"kills", false}, {"counts", false}, {"nothere", true}};
  for (const Case& c : cases) {
    StructuredDataCursor cursor = Root();
    const uint32_t errors = ErrorsOf([&] {
      if (c.pair) G_WriteMatchDataStringPair(&cursor, &data, SdKey(c.key), "a", "b");
      else G_WriteMatchDataShortVector(&cursor, &data, SdKey(c.key), spot);
    });
    EXPECT_EQ(errors, 1u) << c.key;
  }
  // One comparison after the loop covers the four refusals, since they share the buffer.
  EXPECT_EQ(buffer_, before);
}

}  // namespace
