/*
 * Looks up, removes, sets and copies pairs in backslash-separated text, checking the edited buffer
 * after each step. Lookup ignores case, while removal wants the exact key. Setting a pair removes
 * the old one first and appends the new one at the end, provided it fits. Input beyond the size
 * limits raises drop errors, so those cases use a fixture that traps them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/info_string.h"

namespace {

TEST(InfoString, ValueForKeyFindsTheFirstPairIgnoringCase) {
  EXPECT_STREQ(Info_ValueForKey("\\Name\\x\\name\\y", "NAME"), "x");
  EXPECT_STREQ(Info_ValueForKey("Name\\x\\b\\y", "b"), "y") << "the leading backslash is optional";
  EXPECT_STREQ(Info_ValueForKey("\\a\\1\\b\\", "b"), "");
  EXPECT_STREQ(Info_ValueForKey("\\a\\1", "missing"), "");
  EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
  EXPECT_STREQ(Info_ValueForKey("\\a\\1", nullptr), "");
}

TEST(InfoString, ResultsSurviveOneFurtherCall) {
  const char* info = "\\a\\1\\b\\2";
  const char* first = Info_ValueForKey(info, "a");
  const char* second = Info_ValueForKey(info, "b");
  // Both results are compared only after the second call, so a single shared result buffer would
  // make the first one read "2".
  EXPECT_STREQ(first, "1");
  EXPECT_STREQ(second, "2");
}

TEST(InfoString, RemoveKeyNeedsAnExactMatch) {
  char info[MAX_INFO_STRING] = "\\Name\\x\\name\\y";
  Info_RemoveKey(info, "NAME");
  EXPECT_STREQ(info, "\\Name\\x\\name\\y");
  Info_RemoveKey(info, "name");
  EXPECT_STREQ(info, "\\Name\\x");
  // A backslash separates keys from values, so a key containing one removes nothing.
  Info_RemoveKey(info, "Na\\me");
  EXPECT_STREQ(info, "\\Name\\x");
}

TEST(InfoString, SetValueCleansValuesAndRefusesBadKeys) {
  // Bad characters are stripped from a value, but a bad key leaves the whole string untouched. A
  // replaced pair moves to the end, and an empty value just removes the pair.
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "k", "a;b\"c\\d", "\\k\\abcd"},
      {"\\k\\old\\j\\1", "k", "new", "\\j\\1\\k\\new"},
      {"\\k\\old\\j\\1", "k", "", "\\j\\1"},
      {"\\j\\1", "bad;key", "v", "\\j\\1"},
      {"\\j\\1", "bad\"key", "v", "\\j\\1"},
      {"\\j\\1", "bad\\key", "v", "\\j\\1"},
  };
  for (const Case& c : cases) {
    char info[MAX_INFO_STRING];
    std::strcpy(info, c.before);
    Info_SetValue(info, c.key, c.value);
    EXPECT_STREQ(info, c.after) << c.key << "=" << c.value;
  }
}

TEST(InfoString, SetValueStaysBelowTheLimit) {
  char info[MAX_INFO_STRING] = "";
  std::string value(1010, 'v');
  Info_SetValue(info, "k", value.c_str());
  // Two backslashes, one key character and 1010 value characters make 1013.
  EXPECT_EQ(std::strlen(info), 1013u);
  Info_SetValue(info, "more", "12345678");  // would reach 1024: not added
  EXPECT_EQ(std::strlen(info), 1013u);
  Info_SetValue(info, "m", "123456");  // 1013 + 9 = 1022 fits
  EXPECT_EQ(std::strlen(info), 1022u);
  // The replaced pair stays removed when the new one no longer fits.
  Info_SetValue(info, "m", "1234567890");
  // Removing the old pair brings the length back to 1013, and the new one would add 13 more.
  EXPECT_STREQ(Info_ValueForKey(info, "m"), "");
  char big[BIG_INFO_STRING] = "";
  Info_SetValue_Big(big, "k", value.c_str());
  Info_SetValue_Big(big, "more", value.c_str());
  EXPECT_EQ(std::strlen(big), 1013u + 1016u);
}

class InfoStringErrors : public ErrorTrapFixture {};

TEST_F(InfoStringErrors, OversizeStringsAndKeysAreDropErrors) {
  std::string oversize = "\\k\\" + std::string(1030, 'v');
  // The string is edited in place, so the test needs a writable copy with its own terminator.
  std::vector<char> info(oversize.begin(), oversize.end());
  info.push_back(0);
  EXPECT_TRUE(QzTest_Unwound([&] { Info_RemoveKey(info.data(), "k"); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1fInfo_RemoveKey: oversize infostring");
  Com_ResetErrorStateForTest();
  std::string longKey = "\\" + std::string(9000, 'k') + "\\v";
  EXPECT_TRUE(QzTest_Unwound([&] { Info_ValueForKey(longKey.c_str(), "x"); }));
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(std::string(Com_GetErrorMessage()).rfind("\x1fInfo_ValueForKey: oversize key", 0), 0u);
}

TEST(InfoString, CopyValuesSetsAndRemovesByKeyList) {
  char dest[MAX_INFO_STRING] = "\\a\\old\\c\\keep";
  const char* keys[] = {"a", "b"};
  Info_CopyValues(dest, "\\a\\1\\x\\9", keys, 2);
  // Only listed keys are touched: a is replaced and moves to the end, x is not copied, and c
  // stays. The source has no b, so none is added.
  EXPECT_STREQ(dest, "\\c\\keep\\a\\1");
  EXPECT_TRUE(Info_IsValidValue("plain"));
  EXPECT_FALSE(Info_IsValidValue("a;b"));
  EXPECT_FALSE(Info_IsValidValue("a\"b"));
}

}  // namespace
