// Localisation: the language table, lookups with their fallbacks, composed messages with the
// segment markers and placeholders, argument substitution and the UTF-8 helpers.
#include <gtest/gtest.h>

#include <string>

#include "renderer/backend/r_text.h"
#include "ui/ui.h"
#include "ui/ui_db_services.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"
#include "ui_fixture.h"

namespace {

class Localization : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Loc_SetCurrentLanguage(0);
    Loc_RegisterDvars();
    AddLocalize("KILLED_BY", "Killed by &&1");
    AddLocalize("SCORE", "&&1 scored &&2");
    AddLocalize("PLAIN", "plain text");
    AddLocalize("SECOND", "&&2 only");
  }
  static std::string Compose(const std::string& text) {
    const char* out = Loc_LocalizeMessage(text.c_str(), "ui string", 1);
    return out ? out : "<null>";
  }
};

TEST_F(Localization, TheLanguageTableAnswersByNameAndIndexWithEnglishOutsideIt) {
  int32_t index = -1;
  EXPECT_TRUE(Loc_FindLanguage("GERMAN", &index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(Loc_FindLanguage("klingon", &index));
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(Loc_GetLanguageNameByIndex(15), "portuguese");
  EXPECT_STREQ(Loc_GetLanguageNameByIndex(-1), "english");
  EXPECT_STREQ(Loc_GetLanguageNameByIndex(16), "english");
  // The start-up language becomes the read-only setting's default.
  Dvar_Shutdown();
  Dvar_Init();
  Loc_SetCurrentLanguage(14);
  Loc_RegisterDvars();
  EXPECT_STREQ(Loc_GetLanguageCode(), "sna");
  EXPECT_TRUE(Dvar_Find("loc_language")->flags & DVAR_READONLY);
}

TEST_F(Localization, LookupsFallBackToTheReference) {
  EXPECT_STREQ(Loc_Translate("PLAIN"), "plain text");
  EXPECT_EQ(Loc_Translate("MISSING_KEY"), nullptr);
  EXPECT_STREQ(Loc_GetStringOrCopy("MISSING_KEY"), "MISSING_KEY");
  EXPECT_STREQ(Loc_Translate("A"), "A");
  EXPECT_STREQ(Loc_Translate(""), "");
  EXPECT_STREQ(Loc_Translate("\x85"), "\xC2\x05");
  // A text behind 0x1F is used as it is, even when a key of that name exists.
  EXPECT_STREQ(UI_GetLocalizedOrRawText("\x1fPLAIN"), "PLAIN");
  EXPECT_STREQ(UI_GetLocalizedOrRawText("PLAIN"), "plain text");
  EXPECT_STREQ(UI_GetLocalizedOrRawText("MISSING_KEY"), "MISSING_KEY");
  // Translation off: the key itself comes back, not a copy.
  Dvar_SetBool(Dvar_Find("loc_translate"), false);
  const char* key = "PLAIN";
  EXPECT_EQ(Loc_Translate(key), key);
  EXPECT_EQ(UI_GetLocalizedOrRawText(key), key);
}

TEST_F(Localization, ComposedMessagesFillPlaceholdersSegmentBySegment) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"KILLED_BY\x1f" "Bob", "Killed by Bob"},
      {"SCORE\x1f" "Ann\x1f" "10", "Ann scored 10"},
      {"\x1fgot \x1f" "it", "got it"},
      {"PLAIN\x1f and more", "plain text and more"},
      // Once the placeholders are filled, segments are appended.
      {"KILLED_BY\x1f" "Bob\x1f" "Eve", "Killed by BobEve"},
      // A segment whose placeholder is missing is dropped; the next takes the next number.
      {"SECOND\x1f" "X\x1f" "Y", "Y only"},
      // After 0x16 a segment's placeholders stay literal.
      {"\x1f\x16" "a&&1b", "a%&1b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Compose(c.text), c.expected) << c.text;
  // A key without translation ends a mode-1 composition; other modes keep the key.
  EXPECT_EQ(Compose("KILLED_BY\x1e" "NO_SUCH_KEY"), "<null>");
  EXPECT_STREQ(Loc_LocalizeMessage("KILLED_BY\x1e" "NO_SUCH_KEY", "ui string", 0), "Killed by NO_SUCH_KEY");
}

TEST_F(Localization, LongTextsAreCutOnACharacterBoundary) {
  // 1,022 letters then a two-byte character: the character does not fit and goes whole.
  std::string text = "\x1f" + std::string(1022, 'a') + "\xC3\xA9" + "tail";
  std::string out = Compose(text);
  EXPECT_EQ(out, std::string(1022, 'a'));
  std::string copied = Loc_GetStringOrCopy((std::string(1022, 'b') + "\xC3\xA9").c_str());
  EXPECT_EQ(copied, std::string(1022, 'b'));
}

TEST_F(Localization, ArgumentsReplaceTheFirstPlaceholderOnly) {
  EXPECT_STREQ(UI_LocalizeWithIntArg("Rank &&1 of &&2", 7), "Rank 7 of &&2");
  EXPECT_STREQ(UI_LocalizeWithStringArg("&&1 and &&1", "x"), "x and x");
  EXPECT_STREQ(UI_LocalizeWithIntArg("no placeholder", 3), "no placeholder");
  // A format directive in the text is text, not a format.
  EXPECT_STREQ(UI_LocalizeWithStringArg("%s %n &&1", "%d"), "%s %n %d");
}

TEST(Utf8, TheDecoderChecksLeadContinuationAndRange) {
  struct Case {
    const char* bytes;
    uint32_t code;
    int32_t length;
  } cases[] = {
      {"A", 65, 1},
      {"\xC2\xA9", 169, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC0\x80", 0xFFFFFFFFu, 0},          // below its range
      {"\xED\xA0\x80", 0xFFFFFFFFu, 0},      // a surrogate
      {"\xF4\x8F\xBF\xBF", 0xFFFFFFFFu, 0},  // past the top
      {"\x80", 0xFFFFFFFFu, 0},              // a continuation byte first
      {"\xC2", 0xFFFFFFFFu, 0},              // the text ends inside the character
      {"\xE2\x82", 0xFFFFFFFFu, 0},
      {"\xC2\x41", 0xFFFFFFFFu, 0},          // no continuation byte
  };
  for (const Case& c : cases) {
    int32_t length = -1;
    EXPECT_EQ(R_DecodeUtf8Char(c.bytes, &length), c.code) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
  }
}

TEST(Utf8, VisibleCharactersSkipLineEndsAndColourCodes) {
  EXPECT_EQ(Loc_CountVisibleChars("^1ab\n"), 2);
  EXPECT_EQ(Loc_CountVisibleChars("^xa"), 3);
  EXPECT_EQ(Loc_CountVisibleChars("\xC3\xA9\x80z"), 3);
  EXPECT_EQ(Loc_CountVisibleChars(nullptr), 0);
  const char* cursor = "\xE2\x82\xAC!";
  EXPECT_EQ(Loc_ReadChar(&cursor), 0x20ACu);
  EXPECT_STREQ(cursor, "!");
  int32_t length = 0;
  EXPECT_EQ(Loc_DecodeChar("\xC2", &length), 0u);
  EXPECT_EQ(length, 1);
}

}  // namespace
