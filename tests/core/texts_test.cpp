// Start-up texts and the message box's unattended rule.
#include <gtest/gtest.h>

#include <string>

#include "core/startup.h"
#include "core/win/msgbox.h"
#include "core/win/startup_texts.h"

namespace {
// Loads the texts before each test and again after it, so a test that clears the table leaves a
// full one for whatever runs next.
class StartupTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Sys_LoadStartupTexts(nullptr)); }
  void TearDown() override { Sys_LoadStartupTexts(nullptr); }
};

// The first two rows ask for one entry with and without the leading WIN_, so the lookup must treat
// both spellings alike.
TEST_F(StartupTextsTest, KeysWithAndWithoutPrefixGiveTheSameText) {
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"WIN_ERROR", "Fatal Error"},
      {"ERROR", "Fatal Error"},
      {"WIN_OUT_OF_MEM_TITLE", "Out of memory error"},
      {"WIN_OUT_OF_MEM_BODY", "Out of memory error.  You are probably low on hard disk space."},
      {"WIN_LOW_MEMORY_TITLE", "Low Memory"},
      {"WIN_DIRECTX_INIT_TITLE", "DirectX Error"},
      {"WIN_MINSPEC_CPU", "Your CPU does not meet the minimum spec" "ification for running Tarkhal: Umbrak."},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(Sys_GetStartupText(c.key)), c.text) << c.key;
}

// A break is spelled as the two characters backslash and n, and the lookup must turn each into CR
// LF without leaving any of the spelled form behind.
TEST_F(StartupTextsTest, LineBreaksBecomeCarriageReturnLineFeed) {
  std::string text = Sys_GetStartupText("WIN_DIRECTX_INIT_BODY");
  EXPECT_EQ(text, "DirectX encountered an unrecoverable error.\r\n\r\nCheck the readme for possible solutions.");
  std::string ram = Sys_GetStartupText("WIN_MINSPEC_RAM_WARN");
  EXPECT_EQ(ram.find("\\n"), std::string::npos);
  const std::string ending = "\r\n\r\nDo you want to run Tarkhal: Umbrak anyway?";
  // Stops the test when the text is too short, because the unsigned subtraction below would wrap
  // and substr would throw.
  ASSERT_GT(ram.size(), ending.size());
  EXPECT_EQ(ram.substr(ram.size() - ending.size()), ending);
}

TEST_F(StartupTextsTest, MissingKeysGiveTheKeyBack) {
  // A key that is only the start of another key is not that key.
  EXPECT_STREQ(Sys_GetStartupText("WIN_LOW_MEMORY"), "WIN_LOW_MEMORY");
  EXPECT_STREQ(Sys_GetStartupText("WIN_NO_SUCH_KEY"), "WIN_NO_SUCH_KEY");
  EXPECT_STREQ(Sys_GetStartupText("Fatal Error"), "Fatal Error");
  // A missing key goes through the same line-break rule.
  EXPECT_STREQ(Sys_GetStartupText("A\\nB"), "A\r\nB");
}

TEST_F(StartupTextsTest, ClearedTextsAnswerWithKeys) {
  Sys_ClearStartupTexts();
  EXPECT_STREQ(Sys_GetStartupText("WIN_ERROR"), "WIN_ERROR");
  // Starts at -1 so that the 0 checked below can only come from the load.
  int32_t language = -1;
  ASSERT_TRUE(Sys_LoadStartupTexts(&language));
  EXPECT_EQ(language, 0);
  EXPECT_STREQ(Sys_GetStartupText("WIN_ERROR"), "Fatal Error");
  // rfind limited to position 0 can match only at the start, which makes this a prefix test. The
  // buffer holds key and text in turn, each closed by !##!, with the key kept without WIN_.
  EXPECT_EQ(std::string(Sys_GetStartupTextBuffer()).rfind("ERROR!##!Fatal Error!##!", 0), 0u);
}

// Runs a box and returns what it wrote to stderr.
std::string BoxOutput(int32_t* answer, int32_t defaultAnswer) {
  testing::internal::CaptureStderr();
  *answer = Sys_MessageBox("the text", "the title", MSGBOX_YESNO, defaultAnswer);
  return testing::internal::GetCapturedStderr();
}

TEST(MessageBoxTest, UnattendedCommandLineShowsNothing) {
  struct Case {
    const char* commandLine;
    bool shown;
  };
  // The third row shows that the letter case of the switch does not matter.
  const Case cases[] = {
      {"+set net_port 28960", true},
      {"+set net_port 28960 +unattended", false},
      {"+UNATTENDED", false},
      {"", true},
  };
  for (const Case& c : cases) {
    Com_SetCommandLine(c.commandLine);
    int32_t answer = 0;
    std::string out = BoxOutput(&answer, MSGBOX_ANSWER_NO);
    // The default answer comes back whether or not the box is shown, so only the captured output
    // tells the two cases apart.
    EXPECT_EQ(answer, MSGBOX_ANSWER_NO) << c.commandLine;
    EXPECT_EQ(out.find("the text") != std::string::npos, c.shown) << c.commandLine;
    if (c.shown) {
      EXPECT_NE(out.find("the title"), std::string::npos);
    }
  }
  Com_SetCommandLine("");
}

TEST(MessageBoxTest, DirectXErrorShowsItsBoxAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, which in the threadsafe style starts the test program
  // anew, so it sets the command line and loads the texts itself.
  EXPECT_EXIT(
      {
        Com_SetCommandLine("");
        Sys_LoadStartupTexts(nullptr);
        Sys_ShowDirectXError();
      },
      ::testing::ExitedWithCode(255), "\\[DirectX Error\\] DirectX encountered an unrecoverable error");
}

TEST(MessageBoxTest, LongTextsAreCut) {
  Com_SetCommandLine("");
  std::string text(5000, 'x');
  std::string title(600, 't');
  testing::internal::CaptureStderr();
  Sys_MessageBox(text.c_str(), title.c_str(), MSGBOX_OK, MSGBOX_ANSWER_OK);
  std::string out = testing::internal::GetCapturedStderr();
  // Finding 255 characters but not 256 pins the cut title at exactly 255 of its 600. The next pair
  // does the same for 2047 of the text's 5000.
  EXPECT_NE(out.find(std::string(255, 't')), std::string::npos);
  EXPECT_EQ(out.find(std::string(256, 't')), std::string::npos);
  EXPECT_NE(out.find(std::string(2047, 'x')), std::string::npos);
  EXPECT_EQ(out.find(std::string(2048, 'x')), std::string::npos);
}
}  // namespace
