// Console channels, the window filters and the lines of the game-message windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "database/assets/materials.h"
#include "ui/client/con_channels.h"
#include "ui/menus/menus.h"
#include "ui_fixture.h"

namespace {

// These are slot numbers, fixed by the order in which the default channels are registered.
constexpr int32_t kGameNotify = 2;
constexpr int32_t kSubtitle = 4;
constexpr int32_t kObituary = 5;
constexpr int32_t kScript = 24;

// Every byte is 10 pixels wide; the line breaks at its last space once it is too wide, as the
// text measurement does.
const char* FixedWidthWrap(const char* text, int32_t maxBytes, float maxWidth, const Font*, float) {
  const char* lastBreak = nullptr;
  int32_t width = 0;
  int32_t consumed = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') return p + 1;
    // A space at the very start is not a break; returning it would hand back the same text and the
    // wrapping would make no progress.
    if (p != text && *p == ' ') lastBreak = p;
    width += 10;
    // The width only counts once a space has been seen, so a single word wider than the line runs
    // on.
    if (lastBreak && static_cast<float>(width) > maxWidth) return lastBreak;
    // The byte limit holds even without a space, and then the break falls inside the word.
    if (++consumed > maxBytes) return lastBreak ? lastBreak : p;
  }
  return text + std::strlen(text);
}

// The channels, the windows and the wrap function are globals, so the fixture puts them back
// around each test. Tests call Start themselves, because the settings have to exist before the
// channels are set up.
class ConChannels : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Con_SetTextWrapFunction(nullptr);
  }
  void TearDown() override {
    Con_SetTextWrapFunction(nullptr);
    // Leave an empty pending line and no channels behind for the next test.
    Con_InitMessageWindows();
    Con_ClearChannels();
    UiFixture::TearDown();
  }
  // Registers everything with the given window filters (null keeps a default).
  void Start(const char* filter0 = nullptr, const char* filter3 = nullptr, int32_t lineCount0 = 0) {
    // Defined before the registration so that the registration finds the setting and keeps this
    // value. The filters are then read by Con_InitChannels, which has to come last.
    if (filter0) Dvar_DefineString("con_gameMsgWindow0Filter", filter0, 0, "");
    if (filter3) Dvar_DefineString("con_gameMsgWindow3Filter", filter3, 0, "");
    if (lineCount0) Dvar_DefineInt("con_gameMsgWindow0LineCount", lineCount0, 1, 9, 0, "");
    Con_RegisterGameMessageDvars();
    Con_InitChannels();
  }
  static std::vector<std::string> Lines(int32_t window) {
    std::vector<std::string> out;
    const GameMessageWindow* w = Con_GetMessageWindow(0, window);
    // The lines form a ring: reading starts at firstLine and wraps at lineSlots. A line that is
    // still pending is not among the active ones and does not show up here.
    for (int32_t i = 0; i < w->activeLines; ++i) {
      char text[600];
      Con_CopyLineText(w, &w->lines[(w->firstLine + i) % w->lineSlots], text, sizeof(text));
      out.push_back(text);
    }
    return out;
  }
  // Returns the colour in force at the end of the text, which may differ from the one passed in.
  static char Add(int32_t channel, const char* text, int32_t width = 0, char colour = '7', int32_t flags = 0) {
    return Con_AddToGameMessageWindows(0, channel, text, 0, width, colour, flags);
  }
};

TEST_F(ConChannels, DefaultsAreNumberedAndNamesAreKeptOnce) {
  Start();
  EXPECT_STREQ(Con_GetChannel(0)->name, "dontfilter");
  EXPECT_STREQ(Con_GetChannel(1)->name, "error");
  EXPECT_STREQ(Con_GetChannel(24)->name, "script");
  EXPECT_STREQ(Con_GetChannel(27)->name, "dedicated_server");
  EXPECT_STREQ(Con_GetChannel(28)->name, "");
  // Known again in another case: no new slot.
  EXPECT_TRUE(Con_RegisterChannel("ERROR", 5));
  EXPECT_STREQ(Con_GetChannel(28)->name, "");
  // Registering a known name again also leaves its flag alone; the 5 is ignored.
  EXPECT_EQ(Con_GetChannel(1)->flag, 0);
  // A long name keeps 31 characters.
  EXPECT_TRUE(Con_RegisterChannel("a_channel_name_of_more_than_31_characters", 2));
  EXPECT_STREQ(Con_GetChannel(28)->name, "a_channel_name_of_more_than_31_");
  EXPECT_EQ(Con_GetChannel(28)->flag, 2);
  // Takes all the slots that are left. After that a new name is refused, while a known one still
  // succeeds because it needs no slot.
  for (int32_t i = 29; i < CON_MAX_CHANNELS; ++i) ASSERT_TRUE(Con_RegisterChannel(("extra" + std::to_string(i)).c_str(), 0));
  EXPECT_FALSE(Con_RegisterChannel("one_too_many", 0));
  EXPECT_TRUE(Con_RegisterChannel("extra255", 0));
  EXPECT_EQ(Con_GetChannel(256), nullptr);

  Con_ClearChannels();
  EXPECT_STREQ(Con_GetChannel(1)->name, "");
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(0, kGameNotify, 0));
}

TEST_F(ConChannels, FiltersSelectChannelsByWildcardWords) {
  struct Case {
    const char* filter;
    std::vector<int32_t> shown;
  };
  // Spaces and commas both separate words and may repeat, case does not matter, and a word that
  // matches no channel is ignored. A question mark stands for one character and a star for a run
  // of them, so profile* selects two channels.
  const Case cases[] = {
      {"gamenotify obituary", {kGameNotify, kObituary}},
      {"gamenotify,obituary", {kGameNotify, kObituary}},
      {" ,OBITUARY,, ", {kObituary}},
      {"", {}},
      {"sub?itle no_such_channel", {kSubtitle}},
      {"profile*", {12, 26}},
  };
  for (const Case& c : cases) {
    // The previous row's filter setting would otherwise still exist and win over the new one.
    ResetAll();
    Start(c.filter);
    std::vector<int32_t> shown;
    for (int32_t ch = 0; ch < CON_MAX_CHANNELS; ++ch)
      if (Con_IsChannelVisibleInWindow(0, ch, 0)) shown.push_back(ch);
    EXPECT_EQ(shown, c.shown) << c.filter;
  }
  ResetAll();
  Start("*");
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(0, 0, 0)) << "dontfilter is never set by a filter";
  for (int32_t ch = 1; ch < CON_DEFAULT_CHANNEL_COUNT; ++ch) EXPECT_TRUE(Con_IsChannelVisibleInWindow(0, ch, 0)) << ch;
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(0, CON_DEFAULT_CHANNEL_COUNT, 0)) << "unregistered";
  // Window 4 is past the last one and shows nothing.
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(4, 1, 0));
}

TEST_F(ConChannels, ErrorKindsShowWhereTheErrorChannelIs) {
  Start("error");
  // The kind of a message sits in its flags from bit 5 up, so kind 2 is the flag value 64. Kinds 2
  // and 3 show wherever the error channel does, although this filter does not name script; kinds 1
  // and 4 do not.
  const int32_t kindShift = 5;
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(0, kScript, 1 << kindShift));
  EXPECT_TRUE(Con_IsChannelVisibleInWindow(0, kScript, 2 << kindShift));
  EXPECT_TRUE(Con_IsChannelVisibleInWindow(0, kScript, 3 << kindShift));
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(0, kScript, 4 << kindShift));
  EXPECT_FALSE(Con_IsChannelVisibleInWindow(1, kScript, 2 << kindShift)) << "window 1 does not name error";
}

TEST_F(ConChannels, AFilterWordOfTooManyCharactersIsADropError) {
  std::string list = "gamenotify " + std::string(256, 'x');
  Dvar_DefineString("con_gameMsgWindow2Filter", list.c_str(), 0, "");
  Con_RegisterGameMessageDvars();
  // Registering the settings accepts the long word; the drop comes when the filters are read, and
  // its message quotes the whole list. The expected text is split after the escape because the C
  // of Channel is a hex digit and would be taken into it.
  EXPECT_EQ(DropMessage([] { Con_InitChannels(); }),
            "\x1f" "Channel name too long in specified list: \"" + list + "\"\n");
}

TEST_F(ConChannels, WindowsAreSetUpFromTheirSettings) {
  Start(nullptr, nullptr, 4);
  const GameMessageWindow* w = Con_GetMessageWindow(0, 0);
  // The window gets three slots more than the four lines asked for, so a line that has been pushed
  // out can fade while the new ones are shown. Asking for 9 runs into the upper limit instead.
  EXPECT_EQ(w->lineSlots, 7);
  EXPECT_EQ(w->fadeOutTime, 500);
  EXPECT_EQ(Con_GetMessageWindow(0, 2)->fadeInTime, 750);
  EXPECT_EQ(Con_GetMessageWindow(0, 2)->lineSlots, 10);
  ResetAll();
  Start(nullptr, nullptr, 9);
  EXPECT_EQ(Con_GetMessageWindow(0, 0)->lineSlots, CON_WINDOW_MAX_LINES);
  EXPECT_TRUE(Con_IsValidMessageWindow(3));
  EXPECT_FALSE(Con_IsValidMessageWindow(4));
  EXPECT_FALSE(Con_IsValidMessageWindow(-1));
  // Only local client 0 has windows here.
  EXPECT_EQ(Con_GetMessageWindow(1, 0), nullptr);
}

TEST_F(ConChannels, PrintsOfOneChannelJoinUntilAnotherChannelPrints) {
  Start(nullptr, "script gamenotify");
  // Without a line break a script print stays pending, and the next print of the same channel is
  // appended to it.
  Add(kScript, "first ");
  EXPECT_FALSE(Con_IsMessageWindowActive(0, 3)) << "an incomplete line is not counted";
  Add(kScript, "half");
  EXPECT_TRUE(Lines(3).empty());
  // A print on another channel first completes the pending line. The notice itself has no line
  // break either, but lines of this channel are finished at once.
  Add(kGameNotify, "note");
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"first half", "note"}));
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"note"})) << "window 0 shows gamenotify but not script";
  EXPECT_TRUE(Con_IsMessageWindowActive(0, 3));
  EXPECT_FALSE(Con_IsMessageWindowActive(0, 1));
}

TEST_F(ConChannels, LineBreaksColoursAndIconsBuildTheLines) {
  struct Case {
    const char* text;
    char colourIn;
    std::vector<std::string> lines;
    char colourOut;
  };
  // The pieces are joined at run time because a and b are hex digits: written directly after the
  // escape they would become part of it.
  const std::string icon = std::string("^\x01") + "ab" + "\x02" + "xy";  // length byte 2: 4 + 2 bytes
  const std::string iconText = "A" + icon + "B";
  const std::string cutIcon = std::string("A^\x01") + "ab" + "\x09" + "xy";  // runs past the text
  // A line break at the end adds no empty line, but a break on its own makes one. An icon stays
  // whole within its line, one whose length runs past the end of the text is left out, and a lone
  // caret is plain text.
  const Case cases[] = {
      {"one\ntwo\n", '7', {"one", "two"}, '7'},
      {"a ^1red^3 yellow", '7', {"a ^1red^3 yellow"}, '3'},
      {"plain", '2', {"plain"}, '2'},
      {"\n", '7', {""}, '7'},
      {iconText.c_str(), '7', {iconText}, '7'},
      {cutIcon.c_str(), '7', {"A"}, '7'},
      {"^", '7', {"^"}, '7'},
  };
  for (const Case& c : cases) {
    ResetAll();
    Start();
    EXPECT_EQ(Add(kGameNotify, c.text, 0, c.colourIn), c.colourOut) << c.text;
    EXPECT_EQ(Lines(0), c.lines) << c.text;
  }
}

TEST_F(ConChannels, AWrappedLineKeepsItsColourAndDropsTheSpace) {
  Con_SetTextWrapFunction(FixedWidthWrap);
  Start();
  // 100 pixels hold ten bytes.
  Add(kGameNotify, "^1red words wrap here", 110);
  // The first line fills 110 pixels exactly, since the two bytes of the colour code count as well.
  // The space after it is dropped, and the code is repeated so that the rest stays red.
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"^1red words", "^1wrap here"}));
  ResetAll();
  Start();
  Add(kGameNotify, "white words wrap here", 100);
  // With the second word the first line would need 110 pixels, so it breaks after white; words
  // wrap then fits in exactly 100. The default colour needs no code in front of the continued
  // lines.
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"white", "words wrap", "here"}));
}

struct WrapCall {
  const Font* font;
  float scale;
};
std::vector<WrapCall> g_wrapCalls;

// Reports the whole text as fitting, so no line is broken and only the font and scale passed in
// matter.
const char* RecordingWrap(const char* text, int32_t, float, const Font* font, float scale) {
  g_wrapCalls.push_back({font, scale});
  return text + std::strlen(text);
}

// The game channels wrap in their own fonts, at their scale normalised to the font's height.
TEST_F(ConChannels, GameChannelsWrapInTheirStyleFonts) {
  Font fonts[9] = {};
  for (int32_t slot = 0; slot < 9; ++slot) {
    // Each slot gets a height of its own, 8 to 72, so a font taken from the wrong slot also shows
    // up in the scale.
    fonts[slot].pixelHeight = 8 * (slot + 1);
    UI_SetFontSlot(slot, &fonts[slot]);
  }
  Dvar_DefineFloat("ui_smallFont", 0.0f, 0.0f, 1.0f, 0, "");
  Dvar_DefineFloat("ui_bigFont", 0.4f, 0.0f, 1.0f, 0, "");
  Dvar_DefineFloat("ui_normalFont", 0.3f, 0.0f, 1.0f, 0, "");
  UiContext* ctx = UI_GetContext();
  // The slots and the scale are the menus' globals: put them back however the test ends.
  struct Restore {
    UiContext* ctx;
    float screenScale;
    ~Restore() {
      ctx->screenScale = screenScale;
      for (int32_t slot = 0; slot < 9; ++slot) UI_SetFontSlot(slot, nullptr);
    }
  } restore{ctx, ctx->screenScale};
  ctx->screenScale = 1.0f;
  Con_SetTextWrapFunction(RecordingWrap);
  Start();
  struct Case {
    int32_t channel;
    const Font* font;
    float scale;
  };
  // Subtitles use style 8 (slot 5), bold game text style 4 (slot 3); game notices pick by size.
  const Case cases[] = {
      {kSubtitle, &fonts[5], 0.375f * 48.0f / 48.0f},
      {3, &fonts[3], 0.25f * 48.0f / 32.0f},
      {kGameNotify, &fonts[4], 0.25f * 48.0f / 40.0f},
      {kScript, nullptr, 1.0f},
  };
  for (const Case& c : cases) {
    g_wrapCalls.clear();
    // The line break completes the script line too, which would otherwise stay pending.
    Add(c.channel, "text\n");
    ASSERT_FALSE(g_wrapCalls.empty()) << c.channel;
    EXPECT_EQ(g_wrapCalls[0].font, c.font) << c.channel;
    // The scale is multiplied by 48 over the font's height: slot 4 is 40 high, so the notice gets
    // 0.25 * 48 / 40 = 0.3. Script has no style of its own and passes no font and scale 1.
    EXPECT_FLOAT_EQ(g_wrapCalls[0].scale, c.scale) << c.channel;
  }
}

TEST_F(ConChannels, AContinuedLineWrapsWithinTheNewText) {
  Con_SetTextWrapFunction(FixedWidthWrap);
  Start(nullptr, "script");
  // Eight bytes take 80 of the 100 pixels, which leaves 20 for the next print. Its leading space
  // is no break point, so the break falls after ijk and the joined line ends up 120 wide.
  Add(kScript, "abcdefgh", 100);
  Add(kScript, " ijk lmnopqrs", 100);
  Add(kGameNotify, "x");
  // The wrap point is found within the new text, with the room the pending line leaves.
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"abcdefgh ijk", "lmnopqrs"}));
}

TEST_F(ConChannels, OldLinesFadeAndTheRingDropsOverwrittenText) {
  Start(nullptr, nullptr, 4);
  for (int i = 0; i < 4; ++i) Add(kGameNotify, ("line " + std::to_string(i)).c_str());
  const GameMessageWindow* w = Con_GetMessageWindow(0, 0);
  const GameMessage& first = w->messages[w->lines[w->firstLine].messageIndex];
  EXPECT_EQ(first.endTime, 5000) << "the window's own message time";
  Add(kGameNotify, "line 4");
  // The end time is cut from 5000 to 500, the window's fade-out time: the line is not removed at
  // once but starts to fade.
  EXPECT_EQ(w->messages[w->lines[w->firstLine].messageIndex].endTime, 500) << "the fifth line fades the first";
  EXPECT_EQ(w->messages[w->lines[(w->firstLine + 1) % w->lineSlots].messageIndex].endTime, 5000);

  // Ten lines of 400 bytes: the 2048-byte ring holds five of them, each intact.
  ResetAll();
  Start(nullptr, nullptr, 9);
  std::vector<std::string> added;
  for (int i = 0; i < 10; ++i) {
    added.push_back(std::string(399, static_cast<char>('a' + i)) + std::to_string(i));
    Add(kGameNotify, added.back().c_str());
  }
  std::vector<std::string> lines = Lines(0);
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], added[5 + i]);
}

TEST_F(ConChannels, ALineLongerThanThePendingBufferIsSplit) {
  Start();
  // There is no space to break at, so the text is cut at the limit itself: 512 + 512 + 176 = 1200.
  std::string text(1200, 'z');
  Add(kSubtitle, text.c_str());
  std::vector<std::string> lines = Lines(2);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 512u);
  EXPECT_EQ(lines[1].size(), 512u);
  EXPECT_EQ(lines[2].size(), 176u);
}

TEST_F(ConChannels, ByDefaultALongLineBreaksAtAWordWithinThePendingBuffer) {
  // The renderer's line wrap measures without a font, so only the 512-byte limit breaks the line,
  // and it breaks at the last space before it rather than inside a word.
  Start();
  std::string text;
  for (int i = 0; i < 60; ++i) text += "abcdefghi ";
  Add(kSubtitle, text.c_str());
  std::vector<std::string> lines = Lines(2);
  ASSERT_EQ(lines.size(), 2u);
  // Each word takes ten bytes with its space, so the spaces fall at 9, 19 and so on up to 509, the
  // last one before the limit. The line ends in front of that space, which is dropped.
  EXPECT_EQ(lines[0].size(), 509u);
  EXPECT_EQ(lines[0].substr(500), "abcdefghi");
  EXPECT_EQ(lines[1].substr(0, 9), "abcdefghi");
}

TEST_F(ConChannels, TypewriterLinesEndAfterTheirLetters) {
  Start();
  // The letter count is the colour code (one) and the letters (five).
  Add(kGameNotify, "^2hello", 0, '7', 1);
  const GameMessageWindow* w = Con_GetMessageWindow(0, 0);
  const GameMessageLine& line = w->lines[w->firstLine];
  EXPECT_EQ(line.typewriterTime, 250);
  // The line starts at 250 and ends at 6950.
  EXPECT_EQ(w->messages[line.messageIndex].endTime, 250 + 6000 + 700);
  Add(kGameNotify, "again", 0, '7', 1);
  const GameMessageLine& second = w->lines[(w->firstLine + 1) % w->lineSlots];
  // The second line waits for the first: 250 plus six letters at 50 each plus 150 gives 700.
  EXPECT_EQ(second.typewriterTime, 6 * 50 + 250 + 150) << "starts when the first has been printed";
}

// The time settings take any size from the console: the times they make saturate.
TEST_F(ConChannels, HugeTimeSettingsSaturateTheMessageTimes) {
  Start();
  // The resulting time is far beyond 32 bits, so the end time stops at the largest value instead
  // of wrapping to a negative one.
  Dvar_SetFloat(Dvar_Find("con_gameMsgWindow0MsgTime"), 1e30f);
  Add(kGameNotify, "plain");
  const GameMessageWindow* w = Con_GetMessageWindow(0, 0);
  EXPECT_EQ(w->messages[w->lines[w->firstLine].messageIndex].endTime, INT32_MAX);

  Dvar_SetIntByName("con_typewriterPrintSpeed", INT32_MAX);
  Dvar_SetIntByName("con_typewriterDecayDuration", INT32_MAX);
  Add(kGameNotify, "hello", 0, '7', 1);
  Add(kGameNotify, "again", 0, '7', 1);
  const GameMessageLine& first = w->lines[(w->firstLine + 1) % w->lineSlots];
  const GameMessageLine& second = w->lines[(w->firstLine + 2) % w->lineSlots];
  // Nothing is being printed ahead of the first typewriter line, so its start does not depend on
  // the huge print speed.
  EXPECT_EQ(first.typewriterTime, 250);
  EXPECT_EQ(w->messages[first.messageIndex].endTime, INT32_MAX);
  EXPECT_EQ(second.typewriterTime, INT32_MAX) << "starts when the first has been printed, at the end of time";
}

TEST_F(ConChannels, NothingIsAddedBeforeTheSettingsExist) {
  // Start has not been called, so no window exists. The call does nothing and hands back the
  // colour it was given.
  EXPECT_EQ(Con_AddToGameMessageWindows(0, kGameNotify, "early", 0, 0, '4', 0), '4');
}

}  // namespace
