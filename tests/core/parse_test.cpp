// The token parser: token kinds, reading styles, csv fields and nested sessions.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/parse.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ParseTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Com_InitParse();
    Com_BeginParseSession("test.txt");
  }
  void TearDown() override {
    // Drops whatever sessions a test leaves behind. Tests may end with several open or with none
    // at all, so a matching Com_EndParseSession would not do here.
    Com_ResetParseSessions();
    ErrorTrapFixture::TearDown();
  }
  // Every token across lines until the end of the text.
  static std::vector<std::string> All(const char* text) {
    std::vector<std::string> out;
    const char* cursor = text;
    // The bound turns a parser that stops advancing into a failed comparison instead of an endless
    // loop.
    for (int guard = 0; guard < 1000; ++guard) {
      const char* token = Com_ParseAcrossLines(&cursor);
      // The end shows as a null cursor, not as an empty token. The check comes before the append
      // so that the "" returned at the end does not join the list.
      if (!cursor) break;
      out.emplace_back(token);
    }
    return out;
  }
};

TEST_F(ParseTest, PunctuatedModeSplitsWordsNumbersAndOperators) {
  // Longest operators win, but there is no "/=": "x/=2" gives four tokens, while a slash or
  // backslash followed by letters starts a word such as "/x". A minus sign is its own token except
  // inside an exponent, so "-1.5e-3" gives "-" and "1.5e-3".
  Com_SetParseSpaceDelimited(false);
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a+=-1.5e-3/x", {"a", "+=", "-", "1.5e-3", "/x"}},
      {"x/=2", {"x", "/", "=", "2"}},
      {"a&&b||!c!=d<=e>=f==g", {"a", "&&", "b", "||", "!", "c", "!=", "d", "<=", "e", ">=", "f", "==", "g"}},
      {"i++ --j *=3 &=1 |=2", {"i", "++", "--", "j", "*=", "3", "&=", "1", "|=", "2"}},
      {".5 1.2.3 7E+2x _id9 \\path", {".5", "1.2.3", "7E+2", "x", "_id9", "\\path"}},
      {"f(a,b);", {"f", "(", "a", ",", "b", ")", ";"}},
      {"\"quoted text\"+1", {"quoted text", "+", "1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(All(c.text), c.tokens) << c.text;
}

TEST_F(ParseTest, SpaceDelimitedModeTakesRunsOfNonBlanks) {
  EXPECT_THAT(All("set  a+=b\t\"two words\"\n  x,y /* skip\nme */ z // tail\nw"),
              ElementsAre("set", "a+=b", "two words", "x,y", "z", "w"));
  // Bytes above 127 are blanks too.
  EXPECT_THAT(All("a\xa0" "b\xff" "c"), ElementsAre("a", "b", "c"));
}

TEST_F(ParseTest, QuotedStringsUnescapeOnlyQuotesAndBackslashes) {
  // The parser sees "a\"b\\c\d" in quotes. The first two escapes lose their backslash; the one
  // before d is no known escape and stays as written.
  EXPECT_THAT(All("\"a\\\"b\\\\c\\d\""), ElementsAre("a\"b\\c\\d"));
  const char* text = "\"open to the end";
  const char* cursor = text;
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "open to the end");
  // An unclosed quote runs to the terminator and leaves the cursor on it. The cursor is not yet
  // null, since a token was still delivered.
  EXPECT_EQ(cursor, text + std::strlen(text));
}

TEST_F(ParseTest, LongTokensAreCutAndConsumedWhole) {
  std::string text(2000, 'k');
  text += " next";
  const char* cursor = text.c_str();
  // Of the 2000 characters 1023 are returned, and the other 977 are consumed with them. Otherwise
  // the next read would return more k's instead of "next".
  EXPECT_EQ(std::string(Com_ParseAcrossLines(&cursor)), std::string(1023, 'k'));
  EXPECT_EQ(cursor, text.c_str() + 2000);
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "next");
}

TEST_F(ParseTest, ReadingOnALineStopsAtTheLineBreak) {
  Com_SetParseSpaceDelimited(false);
  const char* text = "// comment\nb";
  const char* cursor = text;
  // With just a comment left on the line, the on-line read gives "" and puts both cursor and line
  // number back, so a later read across lines still finds the break and counts it.
  EXPECT_STREQ(Com_ParseOnLine(&cursor), "");
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
  EXPECT_EQ(cursor, text);
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "b");
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);

  const char* lines = "k1 v1 v2 // c\nk2 /* a\nb */ v3\n";
  cursor = lines;
  // Line numbers belong to the session, not to the cursor, so a fresh session is opened to count
  // from 1 again for the second text.
  Com_BeginParseSession("lines");
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "k1");
  EXPECT_STREQ(Com_ParseRestOfLine(&cursor), "v1 v2");
  // The rest-of-line read stopped short of the line break; this skip steps over it and moves the
  // count to 2.
  Com_SkipRestOfLine(&cursor);
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  EXPECT_STREQ(Com_ParseOnLine(&cursor), "k2");
  EXPECT_STREQ(Com_ParseOnLine(&cursor), "");  // the comment crosses into line 3
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  // Two line breaks remain, the first of them inside the block comment. After both skips the
  // cursor rests on the terminator and is still not null.
  Com_SkipRestOfLine(&cursor);
  Com_SkipRestOfLine(&cursor);
  EXPECT_EQ(cursor, lines + std::strlen(lines));
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "");
  EXPECT_EQ(cursor, nullptr);
  // Once the end has made the cursor null, skipping and reading must both accept it and leave it
  // null.
  Com_SkipRestOfLine(&cursor);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "");
  Com_EndParseSession();
}

TEST_F(ParseTest, UngetReturnsTheSameTokenAgain) {
  const char* text = "one\ntwo three";
  const char* cursor = text;
  Com_ParseAcrossLines(&cursor);
  const char* afterOne = cursor;
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "two");
  const char* afterTwo = cursor;
  // "two" starts at offset 4, after "one" and its line break. The unget below moves the last
  // token's location back to that of "one", offset 0.
  EXPECT_EQ(Com_GetLastTokenLocation(), text + 4);
  UngetToken();
  EXPECT_EQ(Com_GetLastTokenLocation(), text);
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "two");
  EXPECT_EQ(cursor, afterTwo);
  // The line break before "two" is crossed twice but counted once, because the unget restores the
  // line number as well.
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  (void)afterOne;

  // In punctuated mode an unget on the line hands back the token without reading.
  Com_SetParseSpaceDelimited(false);
  const char* line = "a b";
  cursor = line;
  Com_ParseOnLine(&cursor);
  UngetToken();
  EXPECT_STREQ(Com_ParseOnLine(&cursor), "a");
  EXPECT_STREQ(Com_ParseOnLine(&cursor), "b");

  UngetToken();
  // The unget just above gives back "b"; a second one with no read between them is an error, which
  // unwinds.
  EXPECT_TRUE(QzTest_Unwound([] { UngetToken(); }));
  // The line is 2 although "a b" has one line, because the count carries on from the earlier text
  // of the same session. The literal is split so that the F of "File" is not read as part of the
  // hex escape.
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "File test.txt, line 2: UngetToken called twice");
}

TEST_F(ParseTest, CsvFieldsHonourQuotesAndEmptyFields) {
  Com_SetCsvLineMode(true);
  const char* text = "x,\"a,\"\"b\"\"\",,y\nsecond,";
  const char* cursor = text;
  std::vector<std::string> fields;
  for (;;) {
    const char* field = Com_ParseOnLine(&cursor);
    // An empty field alone cannot end the row, since ",," holds a real one. The row is over when
    // the field is empty and the cursor stands on the line break: "y" is kept, and the read after
    // it stops the loop.
    if (!cursor || (!field[0] && *cursor == '\n')) break;
    fields.emplace_back(field);
  }
  EXPECT_THAT(fields, ElementsAre("x", "a,\"b\"", "", "y"));
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);  // the on-line read counted the line break
  // A comma at the very end ends its field at the end of the text.
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "second");
  EXPECT_EQ(cursor, text + std::strlen(text));
  // The trailing comma was consumed with "second", so it yields no further empty field, just the
  // end of the text.
  EXPECT_STREQ(Com_ParseAcrossLines(&cursor), "");
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(ParseTest, FifteenSessionsNestAndTheSixteenthIsFatal) {
  // SetUp already opened a session, which would use up one of the fifteen places.
  Com_ResetParseSessions();
  for (int i = 0; i < 15; ++i) Com_BeginParseSession("nested");
  EXPECT_EQ(Com_GetParseDepth(), 15);
  EXPECT_THAT(QzTest_FatalMessage([] { Com_BeginParseSession("too_deep.cfg"); }),
              HasSubstr("Com_BeginParseSession: session overflow trying to parse too_deep.cfg"));
  Com_ResetErrorStateForTest();
  // Fifteen ends succeed and the next underflows, which shows that the refused sixteenth begin
  // took no place.
  for (int i = 0; i < 15; ++i) Com_EndParseSession();
  EXPECT_THAT(QzTest_FatalMessage([] { Com_EndParseSession(); }), HasSubstr("Com_EndParseSession: session underflow"));
}

TEST_F(ParseTest, SessionsKeepTheirOwnLineAndModes) {
  const char* outer = "a\nb";
  const char* cursor = outer;
  Com_ParseAcrossLines(&cursor);
  Com_ParseAcrossLines(&cursor);
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  Com_BeginParseSession("inner.cfg");
  EXPECT_EQ(Com_GetCurrentParseLine(), 1);
  // Changes the inner session alone: "x+y" splits here, while "p+q" stays whole after the session
  // ends.
  Com_SetParseSpaceDelimited(false);
  const char* inner = "x+y";
  const char* c2 = inner;
  EXPECT_STREQ(Com_ParseAcrossLines(&c2), "x");
  EXPECT_TRUE(QzTest_Unwound([] { Com_ScriptError("bad %s", "thing"); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "File inner.cfg, line 1: bad thing");
  Com_ResetErrorStateForTest();
  Com_EndParseSession();
  EXPECT_EQ(Com_GetCurrentParseLine(), 2);
  const char* c3 = "p+q";
  EXPECT_STREQ(Com_ParseAcrossLines(&c3), "p+q");  // the outer session is still space-delimited
  Com_ResetParseSessions();
  // With no session open there is no file or line to name, so the message keeps just its leading
  // control byte.
  EXPECT_TRUE(QzTest_Unwound([] { Com_ScriptError("plain"); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "plain");
}
}  // namespace
