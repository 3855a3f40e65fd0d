/*
 * Checks the functions that work on a dvar value without a registry: parsing text, printing it,
 * testing and clamping against a domain, comparing, and describing the domain. The small builders
 * below make domains, values and a bare Dvar by hand, so these are plain tests with no fixture.
 * Most tests run a table of rows through one function and compare texts, which lets a single loop
 * cover types that are stored differently.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/dvar_test_fixture.h"

namespace {

// Ends in null, but EnumDomain also takes a count, and some rows pass 0 with this same list to
// show that the count decides how many entries exist.
const char* const kLevels[] = {"low", "medium", "high", nullptr};
// The largest finite float. As a bound it means there is no limit on that side, which DomainTexts
// relies on.
constexpr float kMaxFloat = 3.4028235e38f;

// Serves the scalar and the vector types alike; one pair of bounds applies to each component.
DvarLimits FloatDomain(float min, float max) {
  DvarLimits d{};
  d.value.min = min;
  d.value.max = max;
  return d;
}

DvarLimits IntDomain(int32_t min, int32_t max) {
  DvarLimits d{};
  d.integer.min = min;
  d.integer.max = max;
  return d;
}

// Stores the pointer and does not copy the list, so the list must outlive the domain.
DvarLimits EnumDomain(const char* const* list, int32_t count) {
  DvarLimits d{};
  d.enumeration.stringCount = count;
  d.enumeration.strings = list;
  return d;
}

// Everything not set here is zero, including the current value, so an enum dvar starts at index 0.
// The name is needed only as a placeholder, as nothing is registered.
Dvar MakeDvar(DvarType type, DvarLimits domain) {
  Dvar d{};
  d.name = "d";
  d.type = type;
  d.domain = domain;
  return d;
}

// Components left out are 0. Rows for the scalar float type use Vec(x) as well, which works
// because that type's value shares storage with the first component.
DvarValue Vec(float x, float y = 0, float z = 0, float w = 0) {
  DvarValue v{};
  v.vector[0] = x;
  v.vector[1] = y;
  v.vector[2] = z;
  v.vector[3] = w;
  return v;
}

DvarValue Int(int32_t i) {
  DvarValue v{};
  v.integer = i;
  return v;
}

// Text -> value -> text for every type.
TEST(DvarValue, TextConversionsPerType) {
  // The expected text often differs from the input. A bool is read as a leading integer, so "
  // -3xyz" is true and "yes" is false. Missing vector components become 0, text after a number is
  // ignored, and an int that is too large stops at 2147483647. An enum takes a name in any case or
  // an index.
  struct Case {
    DvarType type;
    DvarLimits domain;
    const char* text;
    const char* back;
  } cases[] = {
      {DVAR_TYPE_BOOL, {}, "1", "1"},
      {DVAR_TYPE_BOOL, {}, "  -3xyz", "1"},
      {DVAR_TYPE_BOOL, {}, "0", "0"},
      {DVAR_TYPE_BOOL, {}, "yes", "0"},
      {DVAR_TYPE_FLOAT, {}, "2.5", "2.5"},
      {DVAR_TYPE_FLOAT, {}, " 1e3 trailing", "1000"},
      {DVAR_TYPE_FLOAT, {}, "abc", "0"},
      {DVAR_TYPE_FLOAT_2, {}, "1 2", "1 2"},
      {DVAR_TYPE_FLOAT_2, {}, "7", "7 0"},
      {DVAR_TYPE_FLOAT_3, {}, "(1, 2, 3)", "1 2 3"},
      {DVAR_TYPE_FLOAT_3, {}, "1 2 3", "1 2 3"},
      {DVAR_TYPE_FLOAT_3, {}, "1 2", "1 2 0"},
      {DVAR_TYPE_FLOAT_3_COLOR, {}, "0.5 0.25 1", "0.5 0.25 1"},
      {DVAR_TYPE_FLOAT_4, {}, "1 2 3 4", "1 2 3 4"},
      {DVAR_TYPE_FLOAT_4, {}, "", "0 0 0 0"},
      {DVAR_TYPE_INT, {}, "42", "42"},
      {DVAR_TYPE_INT, {}, " -17abc", "-17"},
      {DVAR_TYPE_INT, {}, "x", "0"},
      {DVAR_TYPE_INT, {}, "99999999999", "2147483647"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3), "HIGH", "high"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3), "1", "medium"},
      {DVAR_TYPE_STRING, {}, "some text", "some text"},
      {DVAR_TYPE_COLOR, {}, "1 0.5 0 1", "1 0.501961 0 1"},
      {DVAR_TYPE_COLOR, {}, "2 -1 0", "1 0 0 0"},
  };
  for (const Case& c : cases) {
    // Printing needs a Dvar and not just the type, since an enum's text comes from the list in its
    // domain.
    Dvar d = MakeDvar(c.type, c.domain);
    DvarValue v = Dvar_StringToValue(c.type, c.domain, c.text);
    EXPECT_STREQ(Dvar_ValueToString(&d, v), c.back) << c.type << " '" << c.text << "'";
  }
}

// Each channel is limited to 0..1 and then scaled to a byte with rounding: 0.5 gives 127.5, stored
// as 128. Channels missing from the text become 0.
TEST(DvarValue, ColourBytesFromText) {
  uint8_t c[4];
  Dvar_StringToColor("1 0.5 0 1", c);
  EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), (std::array<int, 4>{255, 128, 0, 255}));
  Dvar_StringToColor("2 -1 0", c);
  EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), (std::array<int, 4>{255, 0, 0, 0}));
  // A NaN has no place in the byte range, and must end up as 0.
  Dvar_StringToColor("nan nan", c);
  EXPECT_EQ(c[0], 0);
}

TEST(DvarValue, EnumLookup) {
  DvarLimits domain = EnumDomain(kLevels, 3);
  // Entries that are themselves numbers show how names and indexes compete. "300" matches a name,
  // though no such index exists. "2" is taken as an index and gives entry 2, even though "20"
  // begins with it. "3" is no valid index, so the entry that starts with it is used. The first
  // list shows the limit of this: "med" does not find "medium".
  const char* const numbered[] = {"10", "20", "300", nullptr};
  DvarLimits numberedDomain = EnumDomain(numbered, 3);
  struct Case {
    const DvarLimits* domain;
    const char* text;
    int32_t index;
  } cases[] = {
      {&domain, "HIGH", 2},  {&domain, "1", 1},        {&domain, "7", DVAR_INVALID_ENUM_INDEX},
      {&domain, "med", DVAR_INVALID_ENUM_INDEX},        {&domain, "", 0},
      {&domain, "-1", DVAR_INVALID_ENUM_INDEX},         {&domain, "99999999999999999999", DVAR_INVALID_ENUM_INDEX},
      {&numberedDomain, "300", 2},                      {&numberedDomain, "2", 2},  // an index
      {&numberedDomain, "3", 2},                        // not an index: the entry starting with 3
      {&numberedDomain, "4", DVAR_INVALID_ENUM_INDEX},
  };
  // An empty text gives index 0, while any other text that finds nothing gives
  // DVAR_INVALID_ENUM_INDEX.
  for (const Case& c : cases) EXPECT_EQ(Dvar_StringToEnum(c.domain, c.text), c.index) << c.text;
}

TEST(DvarValue, DomainChecksAndClamping) {
  // Passed for every row but visible only in the enum rows. An enum index outside the list falls
  // back to this default, so 3 becomes "medium" and not the nearest entry, "high". Numbers go to
  // the nearest bound.
  DvarValue enumDefault = Int(1);
  struct Case {
    DvarType type;
    DvarLimits domain;
    DvarValue value;
    // True does not promise that clamping leaves the value alone. A colour vector of 1.5 lies in
    // the domain 0..2, yet it is still limited to 1 when clamped.
    bool inDomain;
    const char* clamped;  // as text
  } cases[] = {
      {DVAR_TYPE_BOOL, {}, Int(1), true, "1"},
      {DVAR_TYPE_FLOAT, FloatDomain(0, 1), Vec(1.5f), false, "1"},
      {DVAR_TYPE_FLOAT, FloatDomain(0, 1), Vec(-2), false, "0"},
      {DVAR_TYPE_FLOAT, FloatDomain(0, 1), Vec(0.5f), true, "0.5"},
      {DVAR_TYPE_FLOAT_2, FloatDomain(-1, 1), Vec(0, 2), false, "0 1"},
      {DVAR_TYPE_FLOAT_3, FloatDomain(-1, 1), Vec(-3, 0, 0), false, "-1 0 0"},
      {DVAR_TYPE_FLOAT_4, FloatDomain(-1, 1), Vec(1, 1, 1, 1), true, "1 1 1 1"},
      {DVAR_TYPE_INT, IntDomain(0, 5), Int(5), true, "5"},
      {DVAR_TYPE_INT, IntDomain(0, 5), Int(6), false, "5"},
      {DVAR_TYPE_INT, IntDomain(0, 5), Int(-1), false, "0"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3), Int(2), true, "high"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3), Int(3), false, "medium"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3), Int(DVAR_INVALID_ENUM_INDEX), false, "medium"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 0), Int(0), true, ""},  // index 0 passes even for no list
      {DVAR_TYPE_FLOAT_3_COLOR, FloatDomain(0, 2), Vec(1.5f, 0, 0), true, "1 0 0"},
      {DVAR_TYPE_FLOAT_3_COLOR, FloatDomain(0, 2), Vec(-0.5f, 0, 0), false, "0 0 0"},
      {DVAR_TYPE_FLOAT_3_COLOR, FloatDomain(0, 2), Vec(2.5f, 0, 0), false, "1 0 0"},
  };
  for (const Case& c : cases) {
    Dvar d = MakeDvar(c.type, c.domain);
    EXPECT_EQ(Dvar_ValueInDomain(c.type, c.value, c.domain), c.inDomain) << c.type << " " << c.clamped;
    DvarValue clamped = Dvar_ClampValueToDomain(c.type, c.value, enumDefault, c.domain);
    EXPECT_STREQ(Dvar_ValueToString(&d, clamped), c.clamped) << c.type;
  }
  // Strings and colours have no bounds, so an empty domain accepts whatever they hold.
  // DVAR_TYPE_COUNT is not a value type and is refused.
  DvarValue text{};
  text.string = "anything";
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_STRING, text, {}));
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_COLOR, Int(-1), {}));
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_COUNT, Int(0), {}));
}

TEST(DvarValue, Equality) {
  // NaN is unequal to itself, so a float dvar holding one would compare as changed each time.
  float nan = std::numeric_limits<float>::quiet_NaN();
  DvarValue abc{}, ABC{}, abc2{};
  abc.string = "abc";
  ABC.string = "ABC";
  // A separate array with the same characters, at another address than the literal. Equality with
  // it proves that contents are compared and not pointers; the "ABC" case shows that letter case
  // counts.
  static char copy[] = "abc";
  abc2.string = copy;
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_STRING, abc, ABC));
  EXPECT_TRUE(Dvar_ValuesEqual(DVAR_TYPE_STRING, abc, abc2));
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_FLOAT, Vec(nan), Vec(nan)));
  EXPECT_TRUE(Dvar_ValuesEqual(DVAR_TYPE_FLOAT, Vec(0.0f), Vec(-0.0f)));
  // Only the type's components count.
  EXPECT_TRUE(Dvar_ValuesEqual(DVAR_TYPE_FLOAT_2, Vec(1, 2, 3), Vec(1, 2, 9)));
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_FLOAT_3, Vec(1, 2, 3), Vec(1, 2, 9)));
  EXPECT_TRUE(Dvar_ValuesEqual(DVAR_TYPE_INT, Int(5), Int(5)));
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_ENUM, Int(1), Int(2)));
  DvarValue t{}, f{};
  t.enabled = true;
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_BOOL, t, f));
  // Two identical values still compare unequal when the type is not a real one.
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_COUNT, Int(0), Int(0)));
}

// A bound at the extreme of its type is left out of the text: INT32_MIN to 5 reads "5 or smaller",
// and extremes on both sides leave no range at all.
TEST(DvarValue, DomainTexts) {
  struct Case {
    DvarType type;
    DvarLimits domain;
    const char* text;
  } cases[] = {
      {DVAR_TYPE_BOOL, {}, "Domain is 0 or 1"},
      {DVAR_TYPE_FLOAT, FloatDomain(0, 10), "Domain is any number from 0 to 10"},
      {DVAR_TYPE_FLOAT, FloatDomain(-kMaxFloat, 10), "Domain is any number 10 or smaller"},
      {DVAR_TYPE_FLOAT, FloatDomain(2.5f, kMaxFloat), "Domain is any number 2.5 or bigger"},
      {DVAR_TYPE_FLOAT, FloatDomain(-kMaxFloat, kMaxFloat), "Domain is any number"},
      {DVAR_TYPE_FLOAT_2, FloatDomain(-1, 1), "Domain is any 2D vector with components from -1 to 1"},
      {DVAR_TYPE_FLOAT_3, FloatDomain(0, kMaxFloat), "Domain is any 3D vector with components 0 or bigger"},
      {DVAR_TYPE_FLOAT_3_COLOR, FloatDomain(0, 1), "Domain is any 3D vector with components from 0 to 1"},
      {DVAR_TYPE_FLOAT_4, FloatDomain(-kMaxFloat, 4), "Domain is any 4D vector with components 4 or smaller"},
      {DVAR_TYPE_FLOAT_4, FloatDomain(-kMaxFloat, kMaxFloat), "Domain is any 4D vector"},
      {DVAR_TYPE_INT, IntDomain(0, 5), "Domain is any integer from 0 to 5"},
      {DVAR_TYPE_INT, IntDomain(INT32_MIN, 5), "Domain is any integer 5 or smaller"},
      {DVAR_TYPE_INT, IntDomain(-3, INT32_MAX), "Domain is any integer -3 or bigger"},
      {DVAR_TYPE_INT, IntDomain(INT32_MIN, INT32_MAX), "Domain is any integer"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 3),
       "Domain is one of the following:\n   0: low\n   1: medium\n   2: high"},
      {DVAR_TYPE_ENUM, EnumDomain(kLevels, 0), "Domain is one of the following:"},
      {DVAR_TYPE_STRING, {}, "Domain is any text"},
      {DVAR_TYPE_COLOR, {}, "Domain is any 4-component color, in RGBA format"},
      {DVAR_TYPE_COUNT, {}, ""},
  };
  for (const Case& c : cases) {
    char buffer[1024];
    // Filled with non-zero bytes so that a missing terminator would show. The DVAR_TYPE_COUNT row
    // needs this most, because its expected text is empty.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_STREQ(Dvar_DomainToString(c.type, c.domain, buffer, sizeof(buffer), nullptr), c.text) << c.type;
  }
}

TEST(DvarValue, EnumDomainTextStopsAtTheFirstEntryThatDoesNotFit) {
  DvarLimits domain = EnumDomain(kLevels, 3);
  // 31 + 10 = 41 characters fit into the 47 left beside the terminator, while adding 13 more would
  // make 54. The third entry is not tried in place of the second, so the list has no gaps.
  char buffer[48];  // the header (31) and the first entry (10) fit, the second (13) does not
  // Starts at -1 so that the 1 below must have been written by the call. It counts entries only,
  // not the header line.
  int32_t lines = -1;
  EXPECT_STREQ(Dvar_DomainToString(DVAR_TYPE_ENUM, domain, buffer, sizeof(buffer), &lines),
               "Domain is one of the following:\n   0: low");
  EXPECT_EQ(lines, 1);
  // Unlike the enum entries, which are kept whole or dropped, this text is cut in the middle:
  // eight bytes hold seven characters and the terminator.
  char tiny[8];
  Dvar_DomainToString(DVAR_TYPE_FLOAT, FloatDomain(0, 100), tiny, sizeof(tiny), nullptr);
  EXPECT_EQ(std::strlen(tiny), 7u) << "always terminated at its last byte";
}

TEST(DvarValue, EnumEntryTexts) {
  Dvar d = MakeDvar(DVAR_TYPE_ENUM, EnumDomain(kLevels, 3));
  // Dvar_EnumToString reads the current index, while Dvar_IndexStringToEnumString uses only the
  // text it is given and leaves the current value out of it.
  d.current.integer = 2;
  EXPECT_STREQ(Dvar_EnumToString(&d), "high");
  // Only index texts count here, so "x" finds nothing. An empty text acts as index 0, and an index
  // beyond the list or too large for an int gives an empty text.
  struct Case {
    const char* text;
    const char* entry;
  } cases[] = {{"0", "low"}, {"2", "high"}, {"", "low"}, {"3", ""}, {"x", ""}, {"-1", ""}, {"99999999999", ""}};
  for (const Case& c : cases) EXPECT_STREQ(Dvar_IndexStringToEnumString(&d, c.text), c.entry) << c.text;
  // With a count of 0 the names in the list must not be reached, even though index 0 would find
  // one.
  Dvar empty = MakeDvar(DVAR_TYPE_ENUM, EnumDomain(kLevels, 0));
  EXPECT_STREQ(Dvar_EnumToString(&empty), "");
  EXPECT_STREQ(Dvar_IndexStringToEnumString(&empty, "0"), "");
}

// A string value must come back without being cut to a fixed buffer size. The value only points
// into longText, which therefore has to stay alive until the comparison.
TEST(DvarValue, LongStringTextsAreHandedOutWhole) {
  std::string longText(5000, 'q');
  Dvar d = MakeDvar(DVAR_TYPE_STRING, {});
  DvarValue v{};
  v.string = longText.c_str();
  EXPECT_EQ(std::string(Dvar_ValueToString(&d, v)), longText);
}

}  // namespace
