/*
 * Exercises the string helpers with edge-case inputs and compares results, buffers and returned
 * pointers with exact expected values. Calls meant to raise an error run inside QzTest_Unwound,
 * which reports whether the call was left early; the error kind and message are read afterwards.
 * Sized destinations are tested at and just past their limit, with the terminator counted in the
 * size. The last test calls Swap_Init before it uses the functions held in g_swap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/strings.h"
#include "core/swap.h"

namespace {

// The error trap is needed because one of these tests drives va into a drop error.
class VaTest : public ErrorTrapFixture {};

TEST_F(VaTest, BuffersAlternateAndTheThirdCallReusesTheFirst) {
  const char* a = va("%s", "first");
  const char* b = va("%s", "second");
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "second");
  // Only two results can be live at once. After this call, a points at "third", so a caller that
  // needs an older result must copy it first.
  const char* c = va("%s", "third");
  EXPECT_EQ(c, a);
  EXPECT_STREQ(b, "second");
}

TEST_F(VaTest, ExactlyTheLimitFitsAndOneMoreIsADropError) {
  // The limit is 2048 bytes with the terminator: 2047 characters fit, and 2048 leave no room for
  // the closing zero.
  std::string fits(2047, 'x');
  EXPECT_EQ(std::strlen(va("%s", fits.c_str())), 2047u);
  std::string over(2048, 'x');
  bool unwound = QzTest_Unwound([&] { va("%s", over.c_str()); });
  EXPECT_TRUE(unwound);
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  // The literal is split after \x1f because a hex escape takes every hex digit that follows, and
  // the A of "Attempted" is one.
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "Attempted to overrun string in call to va()");
}

TEST(FormatInto, CutsAndAlwaysTerminates) {
  char buf[8];
  EXPECT_EQ(Com_FormatInto(buf, sizeof(buf), "%s", "abc"), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(Com_FormatInto(buf, sizeof(buf), "%s", "abcdefgh"), 8);  // exactly size: cut, size reported
  EXPECT_STREQ(buf, "abcdefg");
  // Eleven characters for eight bytes give -1, not the length that was needed, yet the buffer
  // still holds the first seven and a terminator.
  EXPECT_EQ(Com_FormatInto(buf, sizeof(buf), "%s", "abcdefghijk"), -1);
  EXPECT_STREQ(buf, "abcdefg");
}

TEST(CopyAndAppend, BoundedAndTerminated) {
  char buf[6];
  // Filling with 'z' first proves that the zero checked at index 4 was written by the copy, since
  // "ab" itself ends at index 2.
  std::memset(buf, 'z', sizeof(buf));
  I_CopyTerminated(buf, "ab", sizeof(buf));
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[4], 0) << "the rest is padded with zeros";
  I_CopyTerminated(buf, "abcdefghij", sizeof(buf));
  EXPECT_STREQ(buf, "abcde");
  char cat[8] = "abc";
  // The size is that of the whole destination, not of the room left: 3 characters held, 4 appended
  // and the terminator make 8.
  I_strncat(cat, sizeof(cat), "defghij");
  EXPECT_STREQ(cat, "abcdefg");
}

class StrncatOverflow : public ErrorTrapFixture {};

TEST_F(StrncatOverflow, AnAlreadyFullDestinationIsFatal) {
  // The array really has 16 bytes, but the call below claims 4. The text of 8 already exceeds that
  // claim, so the error is raised while the test's own memory stays in bounds.
  char big[16] = "abcdefgh";
  // A fatal kind unwinds to the recovery point first; the recovery turns it into the exit.
  EXPECT_TRUE(QzTest_Unwound([&] { I_strncat(big, 4, "x"); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_FATAL);
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1fI_strncat: already overflowed");
}

TEST(Compare, TableOfCases) {
  // Results are compared as exactly -1, 0 or 1, not just by sign. The byte 0x80 sorts below 'a' in
  // the exact compare but above it in the caseless one, so the two orders must not be mixed in one
  // sorted list.
  struct Case {
    const char* a;
    const char* b;
    int exact;
    int noCase;
  } cases[] = {
      {"abc", "abc", 0, 0},  {"ABC", "abd", -1, -1}, {"abc", "ABC", 1, 0},  {"ab", "abc", -1, -1},
      {"\x80", "a", -1, 1},  {"", "", 0, 0},          {"b", "A", 1, 1},     {"Z_", "z_", -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(I_Compare(c.a, c.b), c.exact) << c.a << " vs " << c.b;
    EXPECT_EQ(I_CompareNoCase(c.a, c.b), c.noCase) << c.a << " vs " << c.b;
  }
  // The limit of 3 ends the compare before X meets Y; with a limit of 4, the last characters
  // decide.
  EXPECT_EQ(I_CompareN("abcX", "abcY", 3), 0);
  EXPECT_EQ(I_CompareNoCaseN("ABCx", "abcy", 3), 0);
  EXPECT_EQ(I_CompareNoCaseN("ABCx", "abcy", 4), -1);
}

TEST(Compare, Wildcards) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"mp_*", "MP_Depot", true}, {"a?c", "abc", true}, {"a?c", "abd", false}, {"*", "", true},
      {"a*c", "abbbc", true},     {"a*c", "abbb", false}, {"?", "", false},    {"*_x", "a_b_x", true},
      {"abc", "ABC", true},       {"ab", "abc", false},
  };
  // The compare returns 0 for a match. The pattern must cover the whole text, so "ab" does not
  // match "abc", while '*' may stand for nothing and '?' needs one character.
  for (const Case& c : cases)
    EXPECT_EQ(I_CompareWildcard(c.pattern, c.text) == 0, c.match) << c.pattern << " / " << c.text;
}

TEST(Search, FindNoCase) {
  const char* text = "Hello World";
  EXPECT_EQ(I_FindNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(I_FindNoCase(text, ""), text);
  EXPECT_EQ(I_FindNoCase("", "a"), nullptr);
  // An empty text is answered with null even for an empty search, although an empty search in a
  // filled text finds its start.
  EXPECT_EQ(I_FindNoCase("", ""), nullptr);
  EXPECT_EQ(I_FindNoCase(text, "xyz"), nullptr);
}

TEST(Colors, StripAndCount) {
  char s[] = "^1Red^;x\x01y^z";
  // Both ^1 and ^; count as colour codes, which leaves R, e, d and x.
  EXPECT_EQ(I_LengthWithoutColors("^1Red^;x"), 4);
  EXPECT_STREQ(I_StripColorCodes(s), "Redxy^z");
  struct {
    char c;
    // The index is the distance from '0', so ';' gives 59 - 48 = 11. Characters outside '0' to ';'
    // fall back to 7.
    int index;
  } colors[] = {{'0', 0}, {'9', 9}, {':', 10}, {';', 11}, {'a', 7}, {'<', 7}};
  for (auto& c : colors) EXPECT_EQ(I_ColorIndexForChar(c.c), c.index) << c.c;
}

TEST(SmallHelpers, WordsPrefixesAndPaths) {
  EXPECT_TRUE(I_MatchesPrefixWord("mp_crash", "mp"));
  EXPECT_TRUE(I_MatchesPrefixWord("mp", "mp"));
  // The prefix must end at the end of the text or at an underscore, so a longer word does not
  // match.
  EXPECT_FALSE(I_MatchesPrefixWord("mpx", "mp"));
  EXPECT_TRUE(I_HasActorPrefix("actor_x"));
  EXPECT_FALSE(I_HasNodePrefix("Node_x"));
  EXPECT_EQ(I_NormalizeApostrophe(146), 39);
  EXPECT_EQ(I_NormalizeApostrophe('a'), 'a');
  EXPECT_STREQ(Com_SkipPath("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(Com_SkipPath("plain"), "plain");
  char path[64] = "maps/test.x";
  Com_DefaultExtension(path, sizeof(path), ".d3dbsp");
  EXPECT_STREQ(path, "maps/test.x");
  char path2[64] = "maps/test";
  Com_DefaultExtension(path2, sizeof(path2), ".d3dbsp");
  EXPECT_STREQ(path2, "maps/test.d3dbsp");
  char path3[64] = "my.dir/test";
  Com_DefaultExtension(path3, sizeof(path3), ".ff");
  EXPECT_STREQ(path3, "my.dir/test.ff") << "a dot before the last slash does not count";
  char num[72];
  EXPECT_STREQ(Com_IntToString(-42, num, 10), "-42");
  // Base 10 writes a minus sign; base 16 writes the 32-bit two's complement pattern instead.
  EXPECT_STREQ(Com_IntToString(-1, num, 16), "ffffffff");
  EXPECT_STREQ(Com_IntToString(255, num, 2), "11111111");
}

TEST(SmallHelpers, DecimalConversionSaturatesAtThe32BitLongRange) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"25000", 25000},
      {"  -7x", -7},
      {"", 0},
      {"2147483647", 2147483647},
      // A client's rate of 2^32 + 1000 must not wrap round to 1000.
      {"4294968296", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(I_atol(c.text), c.expected) << c.text;
}

TEST(PlayerNames, Cleaning) {
  // The size includes the terminator, so 5 keeps "abcd". The fallback name is cut as well: size 8
  // keeps six characters of it. A caret before a character that is no colour code is dropped
  // alone, so "^xX" becomes "xX", and runs of spaces shrink to three.
  struct Case {
    const char* in;
    int size;
    const char* out;
  } cases[] = {
      {"   ^1", 32, "UnnamedPlayer"},
      {"  Bob", 32, "Bob"},
      {"[{clan}]Bob", 32, "clanBob"},
      {"^1Red^xX", 32, "RedxX"},
      {"a     b", 32, "a   b"},
      {"abcdefgh", 5, "abcd"},
      {"", 8, "Unname"},
      // Control characters go, wherever they are: no line or terminal escape rides on a name.
      {"Bob\n[00:00:00.000 info]: FORGED LINE", 64, "Bob[00:00:00.000 info]: FORGED LINE"},
      {"\x1b[2J\x1b]0;t\x07" "Eve\x7f\r", 32, "[2J]0;tEve"},
      {"\t\n  \x01" "Al", 32, "Al"},
      // A control character between the halves of a pair or a colour code does not save them.
      {"[\x01{Bob}\x01]", 32, "Bob"},
      {"^\x01" "1Bob", 32, "Bob"},
      {"a  \x02  b", 32, "a   b"},
      {"\x1f\x7f", 32, "UnnamedPlayer"},
  };
  for (const Case& c : cases) {
    char out[64];
    Com_CleanPlayerName(c.in, out, c.size);
    EXPECT_STREQ(out, c.out) << "'" << c.in << "'";
  }
}

// Outside text is printed with each control character as \xNN; the rest (backslashes, colour
// codes, bytes above 127) stays. A cut never splits an escape.
TEST(PrintableText, ControlCharactersAreEscapedAndACutKeepsEscapesWhole) {
  // An escape takes four characters: "ab" plus one escape and the terminator needs 7 bytes, so at
  // size 6 the whole escape is left out.
  struct Case {
    const char* in;
    size_t size;
    const char* out;
  } cases[] = {
      {"Bob\n[00:00:00.000 info]: FORGED", 64, "Bob\\x0a[00:00:00.000 info]: FORGED"},
      {"\x1b[2J\r\t\x7f\x01", 64, "\\x1b[2J\\x0d\\x09\\x7f\\x01"},
      {"\\name\\^1Bob\xc3\xa9", 64, "\\name\\^1Bob\xc3\xa9"},
      {"ab\ncd", 7, "ab\\x0a"},
      {"ab\ncd", 6, "ab"},
      {"abc", 3, "ab"},
      {nullptr, 8, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    I_EscapeControls(out, c.size, c.in);
    EXPECT_STREQ(out, c.out) << (c.in ? c.in : "(null)");
  }
  // The arguments of one print stay valid together.
  const char* results[COM_PRINTABLE_BUFFERS];
  // The number makes each text different, so a buffer reused too early would show up in the second
  // loop.
  for (int32_t i = 0; i < COM_PRINTABLE_BUFFERS; ++i) results[i] = Com_Printable(("n\n" + std::to_string(i)).c_str());
  for (int32_t i = 0; i < COM_PRINTABLE_BUFFERS; ++i) EXPECT_EQ(std::string(results[i]), "n\\x0a" + std::to_string(i));
  // A text longer than a buffer is cut, terminated.
  EXPECT_EQ(std::strlen(Com_Printable(std::string(2 * COM_PRINTABLE_SIZE, '\n').c_str())), COM_PRINTABLE_SIZE - 4);
}

TEST(SharedCopies, EqualTextsShareOneCopyUntilTheLastRelease) {
  const char* a = CopyString("shared text value");
  const char* b = CopyString("shared text value");
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "shared text value");
  // Each copy needs its own release; after the first one the other holder can still read the text.
  FreeString(a);
  EXPECT_STREQ(b, "shared text value");
  FreeString(b);
}

TEST(Crc32, StandardCheckValue) { EXPECT_EQ(Com_Crc32("123456789", 9), 0xCBF43926u); }

TEST(Swap, LittleEndianHostPassesThrough) {
  Swap_Init();
  EXPECT_EQ(Com_LittleLong64(0x0102030405060708ll), 0x0102030405060708ll);
  // On a little-endian host the big-endian conversion reverses the bytes, while the little-endian
  // ones return their input. The expected values hold only on such a host.
  EXPECT_EQ(g_swap.bigLong(0x01020304), 0x04030201);
  EXPECT_EQ(g_swap.littleShort(0x0102), 0x0102);
}

}  // namespace
