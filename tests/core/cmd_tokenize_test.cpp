/*
 * Checks how command text is cut into words and how the words are kept in a stack of levels:
 * tokenizing pushes a level, Cmd_Argc and Cmd_Argv read the newest one, and the matching end call
 * pops it. Console and server text have separate stacks, and each thread has its own pair. A push
 * needs its pop, because nested levels share a limited number of words and a limited text area.
 * The fixture resets the stacks on both sides of a test, so a failed one leaves no level behind.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"

namespace {

class CmdTokenize : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Cmd_ResetArgStacks();
  }
  void TearDown() override {
    Cmd_ResetArgStacks();
    ErrorTrapFixture::TearDown();
  }
};

// Copies the words into strings before popping, because the text behind Cmd_Argv belongs to the
// level. The matched push and pop leave the stack as it was, so calls can be repeated in a loop.
std::vector<std::string> Words(const char* text) {
  Cmd_TokenizeString(text);
  std::vector<std::string> words;
  for (int32_t i = 0; i < Cmd_Argc(); ++i) words.push_back(Cmd_Argv(i));
  Cmd_EndTokenizedString();
  return words;
}

using W = std::vector<std::string>;

TEST_F(CmdTokenize, QuotingAndCommentRules) {
  struct Case {
    const char* text;
    W words;
  } cases[] = {
      {"kick \"some player\" 5", {"kick", "some player", "5"}},
      {"say hi // the rest is a comment", {"say", "hi"}},
      {"say hi//glued", {"say", "hi"}},
      {"a b\"c", {"a", "b\"c"}},  // a quote inside an unquoted word is ordinary
      {"say \"a \\\"quoted\\\" word\"", {"say", "a \"quoted\" word"}},
      {"say \"back\\slash\"", {"say", "back\\slash"}},
      {"say \"unterminated quote", {"say", "unterminated quote"}},
      {"say \"closed\"glued", {"say", "closed", "glued"}},
      {"say \"\"", {"say", ""}},
      {"a /* inline */ b", {"a", "b"}},
      {"a/*glued*/b", {"a", "b"}},
      {"a /* never closed b c", {"a"}},
      {"/* only a comment */", {}},
      {" \t\r\n\x0b\x0c\x18\x1b ", {}},
      {"", {}},
      {"\x01red\x02 \x1f", {"\x01red\x02", "\x1f"}},  // low control codes are word characters
      {"a\x07" "b", {"a", "b"}},                       // bell (7) separates
      {"\xe4\xfc high bytes", {"\xe4\xfc", "high", "bytes"}},
      {"url http://x", {"url", "http:"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST_F(CmdTokenize, NestedLevelsAndIndexesPastTheCount) {
  Cmd_TokenizeString("outer one two");
  Cmd_TokenizeString("inner");
  EXPECT_EQ(Cmd_Argc(), 1);
  EXPECT_STREQ(Cmd_Argv(0), "inner");
  EXPECT_STREQ(Cmd_Argv(1), "") << "never a stale word of an outer level";
  // An index outside the level gives an empty string and not null, so a handler may read a missing
  // argument without checking the count.
  EXPECT_STREQ(Cmd_Argv(-1), "");
  Cmd_EndTokenizedString();
  EXPECT_EQ(Cmd_Argc(), 3);
  EXPECT_STREQ(Cmd_Argv(2), "two");
  Cmd_EndTokenizedString();
  EXPECT_EQ(Cmd_Argc(), 0);
  EXPECT_STREQ(Cmd_Argv(0), "");
  Cmd_EndTokenizedString();  // popping an empty stack changes nothing
  EXPECT_EQ(Cmd_Argc(), 0);
}

TEST_F(CmdTokenize, WhitespaceOnlyPushesAnEmptyLevel) {
  Cmd_TokenizeString("a");
  // Blank text still pushes a level, so it needs its own pop; without that the word a would stay
  // hidden.
  Cmd_TokenizeString("   ");
  EXPECT_EQ(Cmd_Argc(), 0);
  Cmd_EndTokenizedString();
  EXPECT_EQ(Cmd_Argc(), 1);
  Cmd_EndTokenizedString();
}

TEST_F(CmdTokenize, TheLastAllowedWordIsTheRestOfTheText) {
  std::string many;
  // 511 words leave one of the 512 that the levels share. The first word of the next level is then
  // also the last one allowed, and takes the remaining text raw, with quotes and comment.
  for (int i = 0; i < 511; ++i) many += "w ";
  Cmd_TokenizeString(many.c_str());
  EXPECT_EQ(Cmd_Argc(), 511);
  Cmd_TokenizeString("kick \"some player\" // and more");
  EXPECT_EQ(Cmd_Argc(), 1);
  EXPECT_STREQ(Cmd_Argv(0), "kick \"some player\" // and more");
  Cmd_EndTokenizedString();
  Cmd_EndTokenizedString();
  // One level alone stops at 512 words, the last holding the rest.
  std::string over;
  for (int i = 0; i < 600; ++i) over += "x ";
  Cmd_TokenizeString(over.c_str());
  EXPECT_EQ(Cmd_Argc(), 512);
  // Words 0 to 510 use 511 of the 600 x's. The other 89, each with its blank, make 178 characters.
  EXPECT_EQ(std::string(Cmd_Argv(511)).size(), 89u * 2);
  Cmd_EndTokenizedString();
}

TEST_F(CmdTokenize, ANinthLevelIsFatal) {
  for (int i = 0; i < CMD_MAX_NESTING; ++i) Cmd_TokenizeString("level");
  std::string message = QzTest_FatalMessage([] { Cmd_TokenizeString("one too many"); });
  EXPECT_NE(message.find("more than 8 nested command lines"), std::string::npos) << message;
  // The refused line has three words, so a count of 1 shows that the eighth level is still on top.
  EXPECT_EQ(Cmd_Argc(), 1);
}

TEST_F(CmdTokenize, TextAreaSaturatesWithoutOverrun) {
  std::string huge(5000, 'a');
  Cmd_TokenizeString(huge.c_str());
  Cmd_TokenizeString(huge.c_str());  // the second level runs into the end of the area
  Cmd_TokenizeString("more words here");
  // Words are counted even when the text area is used up. Their text may be cut, so only its
  // length is bounded below.
  EXPECT_EQ(Cmd_Argc(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::string(Cmd_Argv(i)).size(), 8192u);
  Cmd_EndTokenizedString();
  Cmd_EndTokenizedString();
  EXPECT_EQ(Cmd_Argc(), 1);
  EXPECT_EQ(std::string(Cmd_Argv(0)), huge) << "the outer level is intact";
  Cmd_EndTokenizedString();
  // Popping the levels gives their text space back, so new words are stored whole again.
  EXPECT_EQ(Words("fresh start"), (W{"fresh", "start"}));
}

TEST_F(CmdTokenize, ServerStackIsSeparate) {
  Cmd_TokenizeString("console words");
  Cmd_TokenizeServerString("userinfo \"\\name\\player one\"");
  EXPECT_EQ(Cmd_ServerArgc(), 2);
  EXPECT_STREQ(Cmd_ServerArgv(1), "\\name\\player one");
  EXPECT_EQ(Cmd_Argc(), 2);
  EXPECT_STREQ(Cmd_Argv(1), "words");
  char small[6];
  // Six bytes hold five characters and the terminator, so \name\player one is cut to \name. An
  // index past the count empties the target instead of leaving the old text in it.
  Cmd_CopyArg(1, small, sizeof(small));
  EXPECT_STREQ(small, "\\name");
  Cmd_CopyArg(9, small, sizeof(small));
  EXPECT_STREQ(small, "");
  Cmd_EndTokenizedServerString();
  EXPECT_EQ(Cmd_ServerArgc(), 0);
  Cmd_EndTokenizedString();
}

TEST_F(CmdTokenize, LevelsRecordTheirClient) {
  Cmd_TokenizeString("a");
  // A new level starts with client -1 and controller 0 until Cmd_SetLevelClient writes both.
  EXPECT_EQ(Cmd_LocalClientNum(), -1);
  EXPECT_EQ(Cmd_ControllerIndex(), 0);
  Cmd_SetLevelClient(0, 3);
  EXPECT_EQ(Cmd_LocalClientNum(), 0);
  EXPECT_EQ(Cmd_ControllerIndex(), 3);
  Cmd_EndTokenizedString();
}

// The server thread tokenizes every connectionless packet while the main thread runs console
// and lobby lines: a level on one thread is invisible to the other and survives its pushes.
TEST_F(CmdTokenize, EachThreadHasStacksOfItsOwn) {
  Cmd_TokenizeString("main words");
  Cmd_TokenizeServerString("main server");
  std::thread other([] {
    EXPECT_EQ(Cmd_Argc(), 0);
    EXPECT_EQ(Cmd_ServerArgc(), 0);
    // The main thread holds one level now, so with a shared stack the eighth push here would be
    // the fatal ninth level.
    for (int i = 0; i < CMD_MAX_NESTING; ++i) Cmd_TokenizeString("other thread line");
    Cmd_TokenizeServerString("other");
    EXPECT_EQ(Cmd_Argc(), 3);
    Cmd_ResetArgStacks();
  });
  other.join();
  EXPECT_EQ(Cmd_Argc(), 2);
  EXPECT_STREQ(Cmd_Argv(1), "words");
  EXPECT_STREQ(Cmd_ServerArgv(1), "server");
  Cmd_EndTokenizedServerString();
  Cmd_EndTokenizedString();

  // Both at once, many times over: each thread only ever reads its own words.
  std::atomic<int32_t> wrong{0};
  // The two threads use different second words, so reading from a shared stack would show up as a
  // wrong word or count.
  auto hammer = [&wrong](const char* text, const char* second) {
    for (int i = 0; i < 20000; ++i) {
      Cmd_TokenizeString(text);
      if (Cmd_Argc() != 2 || std::string(Cmd_Argv(1)) != second) wrong.fetch_add(1);
      Cmd_EndTokenizedString();
    }
  };
  std::thread a(hammer, "dspre one", "one");
  std::thread b(hammer, "getchallenge 0", "0");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
