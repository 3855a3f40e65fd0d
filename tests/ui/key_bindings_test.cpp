// Key names, the bind commands, axis bindings, key events and the texts of bound keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "ui/client/key_bindings.h"
#include "ui/ui_localization.h"
#include "ui_fixture.h"

namespace {

// Holds the bindings, axis bindings, held keys and catcher flags of local client 0 in a known
// empty state around each test. They live outside the fixture, so they are cleared both before and
// after a test, inside the base fixture's own set-up and tear-down. Tests drive the code through
// console lines or direct key events, then read the shared state back.
class KeyBindings : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Key_RegisterBindCommands();
    Key_RegisterAxisCommands();
    Reset();
  }
  void TearDown() override {
    Reset();
    UiFixture::TearDown();
  }
  // Two catcher calls are needed: setting keeps bit 0 of the old value, while Key_RemoveCatchers
  // takes the mask of flags to keep, so passing 0 clears that bit as well.
  static void Reset() {
    Key_ClearAllBindings();
    Key_ClearAxisBindings();
    Key_ReleaseAll(0);
    Key_SetCatchers(0);
    Key_RemoveCatchers(0);
  }
  static void Run(const char* line) { Cmd_ExecuteLine(0, 0, line); }
  // Bindings are stored as indices into the command table. An unbound key gives the empty string,
  // and index 1, used directly in several tests, is "+attack".
  static const char* BoundTo(int32_t key) { return g_bindableCommands[Key_GetBinding(0, key)]; }
};

TEST_F(KeyBindings, NamesBecomeKeyNumbers) {
  struct Case {
    const char* name;
    int32_t key;
  };
  // Hex names need exactly two digits, so "0x4" and "0x412" fail, and 0xF1 gives key 1 rather than
  // 241. A single character keeps its case here, while one outside ASCII fails. The decimal name
  // "252" stands for key 147, whose display text is the character 0xFC, which is 252.
  const Case cases[] = {
      {nullptr, -1},      {"", -1},          {"a", 'a'},          {"A", 'A'},        {"\x7f", 127},
      {"\xe9", -1},       {"0x41", 0x41},    {"0xdf", 223},       {"0xF1", 1},       {"0x4", -1},
      {"0x412", -1},      {"tab", 9},        {"Mouse1", 200},     {"BUTTON_A", 1},   {"APAD_RIGHT", 31},
      {"KP_EQUALS", 199}, {"AUX16", 222},    {"F12", 178},        {"252", 147},      {"SEMICOLON", 59},
      {"NOSUCHKEY", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Key_StringToKeynum(c.name), c.key) << (c.name ? c.name : "(null)");
}

TEST_F(KeyBindings, KeyNumbersBecomeNames) {
  struct Case {
    int32_t key;
    bool display;
    bool gamepad;
    const char* text;
  };
  // The gamepad flag matters just for display text: key 1 becomes the raw character 1 with both
  // flags set, but stays BUTTON_A when display is off. Key -1 has its own text, apart from the
  // other out-of-range numbers. Keys such as the double quote are written as two hex digits, a
  // form the name lookup also reads.
  const Case cases[] = {
      {-1, false, false, "<KEY NOT FOUND>"},
      {300, false, false, "<OUT OF RANGE>"},
      {-2, false, false, "<OUT OF RANGE>"},
      {59, false, false, "SEMICOLON"},
      {59, true, false, ";"},
      {'a', false, false, "A"},
      {'"', false, false, "0x22"},
      {223, false, false, "0xdf"},
      {0, false, false, "0x00"},
      {9, false, false, "TAB"},
      {9, true, false, "KEY_TAB"},
      {1, true, false, "KEY_BUTTON_A"},
      {1, true, true, "\x01"},
      {1, false, true, "BUTTON_A"},
      {128, false, false, "181"},
      {128, true, false, "\xb5"},
      {147, true, false, "\xfc"},
      {'5', true, false, "5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(Key_KeynumToString(c.key, c.display, c.gamepad)), c.text)
        << c.key << " display " << c.display << " gamepad " << c.gamepad;
  // Four bytes hold three characters and the terminator, so "KEY_TAB" is cut to "KEY".
  char buffer[4];
  Key_KeynumToDisplayString(9, buffer, sizeof(buffer), false);
  EXPECT_STREQ(buffer, "KEY");
}

TEST_F(KeyBindings, TheBindCommandsChangeBindingsByTheirRules) {
  struct Step {
    const char* line;
    int32_t key;
    const char* bound;
  };
  // Steps run in order on the state the earlier ones left, so a failed line is expected to show
  // the previous binding. The bind command lower-cases its key, even one given in hex: 0x41 is
  // 'A', and the binding lands on 'a'. Of two commands on one line the first is bound, which is
  // why a command with a space needs quotes.
  const Step steps[] = {
      {"bind A +attack", 'a', "+attack"},
      {"unbind A", 'a', "+attack"},  // unbind does not lower-case: key 65 is another key
      {"unbind a", 'a', ""},
      {"bind TAB +attack +melee", 9, "+attack"},
      {"bind TAB +nosuch", 9, "+attack"},
      {"bind TAB", 9, "+attack"},
      {"bind 0x41 +frag", 'a', "+frag"},
      {"bind 0xF1 pause", 1, "pause"},
      {"bind NOSUCHKEY pause", 1, "pause"},
      {"bind MOUSE1 \"+actionslot 1\"", 200, "+actionslot 1"},
      {"bind MOUSE2 TOGGLESCORES", 201, "togglescores"},
      {"bind_swap MOUSE1 MOUSE2", 200, "togglescores"},
      {"bind_swap MOUSE1 MOUSE3", 200, "togglescores"},  // MOUSE3 has no binding
      {"bind_swap MOUSE1", 200, "togglescores"},
      {"unbind", 200, "togglescores"},
      {"unbindall", 201, ""},
  };
  for (const Step& s : steps) {
    Run(s.line);
    EXPECT_STREQ(BoundTo(s.key), s.bound) << s.line;
  }
  // The last step looks at key 201 alone; this confirms that unbindall cleared the other mouse
  // button too.
  EXPECT_STREQ(BoundTo(200), "");
}

TEST_F(KeyBindings, BindingMarksTheConfigurationModified) {
  Sys_GetThreadContext()->changedDvarFlags = 0;
  Run("bind x +melee");
  EXPECT_EQ(Sys_GetThreadContext()->changedDvarFlags & 1u, 1u);
  // The flag has to be cleared again, or the bit from the successful bind would hide whether the
  // rejected one set it.
  Sys_GetThreadContext()->changedDvarFlags = 0;
  Run("bind x +nosuch");
  EXPECT_EQ(Sys_GetThreadContext()->changedDvarFlags & 1u, 0u);
}

TEST_F(KeyBindings, AxisBindings) {
  struct Step {
    const char* line;
    int32_t axis;
    int32_t physical;
    int32_t mapping;
  };
  // Without a mapping name the axis gets MAP_SQUARED. A line with a missing or unknown name
  // changes nothing, so VA_ATTACK keeps its reset state until the first complete line.
  const Step steps[] = {
      {"bindaxis A_LSTICK_X VA_SIDE MAP_LINEAR", VA_SIDE, A_LSTICK_X, MAP_LINEAR},
      {"bindaxis a_rstick_y va_pitch", VA_PITCH, A_RSTICK_Y, MAP_SQUARED},
      {"bindaxis A_RTRIGGER", VA_ATTACK, -1, MAP_SQUARED},
      {"bindaxis A_NOSUCH VA_ATTACK", VA_ATTACK, -1, MAP_SQUARED},
      {"bindaxis A_RTRIGGER VA_ATTACK MAP_NOSUCH", VA_ATTACK, -1, MAP_SQUARED},
      {"bindaxis A_RTRIGGER VA_ATTACK MAP_LINEAR", VA_ATTACK, A_RTRIGGER, MAP_LINEAR},
      {"unbindallaxis", VA_SIDE, -1, MAP_LINEAR},
  };
  for (const Step& s : steps) {
    Run(s.line);
    const AxisBinding* a = Key_GetAxisBinding(s.axis);
    EXPECT_EQ(a->physical, s.physical) << s.line;
    EXPECT_EQ(a->mapping, s.mapping) << s.line;
  }
  // The unbindallaxis command drops the physical axis but leaves the mapping, so VA_SIDE is still
  // linear here; this call restores the squared default.
  Key_ClearAxisBindings();
  EXPECT_EQ(Key_GetAxisBinding(VA_SIDE)->mapping, MAP_SQUARED);
  EXPECT_EQ(Key_GetAxisBinding(VA_COUNT), nullptr);
}

TEST_F(KeyBindings, KeysForACommandComeInKeyOrder) {
  Key_SetBinding(0, 200, 1);
  Key_SetBinding(0, 40, 1);
  Key_SetBinding(0, 5, 1);
  // Room for two keys: the third match, 200, is left out, and slots without a match are set to -1.
  int32_t keys[2];
  EXPECT_EQ(Key_FindKeysForCommand(0, "+ATTACK", keys, false), 2);
  EXPECT_EQ(keys[0], 5);
  EXPECT_EQ(keys[1], 40);
  // With the last argument true the search is limited to gamepad buttons, so key 40 drops out.
  EXPECT_EQ(Key_FindKeysForCommand(0, "+attack", keys, true), 1);
  EXPECT_EQ(keys[0], 5);
  EXPECT_EQ(keys[1], -1);
  EXPECT_EQ(Key_FindKeysForCommand(0, "+nosuch", keys, false), 0);
  // Unbound keys carry the empty command, yet searching for it must not match them.
  EXPECT_EQ(Key_FindKeysForCommand(0, "", keys, false), 0);
  EXPECT_EQ(keys[0], -1);

  KeyNamePair names;
  EXPECT_EQ(Key_GetCommandKeyNames(0, "+attack", &names, false), 2);
  EXPECT_STREQ(names.first, "KEY_BUTTON_LSHLDR");
  EXPECT_STREQ(names.second, "(");
  EXPECT_EQ(Key_GetCommandKeyNames(0, "+melee", &names, false), 0);
  EXPECT_STREQ(names.first, "KEY_UNBOUND");
}

TEST_F(KeyBindings, BindingTextsFallBackToRelatedCommands) {
  Loc_RegisterDvars();
  AddLocalize("KEY_UNBOUND", "Unbound");
  AddLocalize("KEY_OR", "or");
  AddLocalize("KEY_BUTTON_A", "[A]");
  char text[256];
  EXPECT_EQ(UI_GetKeyBindingText(0, "+melee", text, sizeof(text), false), 0);
  EXPECT_STREQ(text, "Unbound");
  // Nothing is bound to +melee itself, so its text comes from +melee_zoom. In the same way +reload
  // and +activate below fall back to +usereload. KEY_BUTTON_X has no localized entry, so its
  // reference is shown unchanged.
  Key_SetBinding(0, 3, Key_GetBindableCommandIndex("+melee_zoom"));  // BUTTON_X
  EXPECT_EQ(UI_GetKeyBindingText(0, "+melee", text, sizeof(text), false), 1);
  EXPECT_STREQ(text, "KEY_BUTTON_X");
  Key_SetBinding(0, 1, Key_GetBindableCommandIndex("+usereload"));
  Key_SetBinding(0, 2, Key_GetBindableCommandIndex("+usereload"));
  EXPECT_EQ(UI_GetKeyBindingText(0, "+reload", text, sizeof(text), false), 2);
  EXPECT_STREQ(text, "[A] or KEY_BUTTON_B");
  // The final true asks for one key, so the second button and the "or" are left out.
  EXPECT_EQ(UI_GetKeyBindingText(0, "+activate", text, sizeof(text), true), 1);
  EXPECT_STREQ(text, "[A]");
  // Keyboard keys do not count: the texts name gamepad buttons.
  Key_SetBinding(0, 'q', Key_GetBindableCommandIndex("+frag"));
  EXPECT_EQ(UI_GetKeyBindingText(0, "+frag", text, sizeof(text), false), 0);
}

TEST_F(KeyBindings, HeldKeysCountRepeatsAndReleases) {
  Key_Event(0, 0, 'w', true, 100);
  Key_Event(0, 0, 'w', true, 110);
  Key_Event(0, 0, 'e', true, 120);
  // This points at the live state, so later events show through it without fetching it again.
  const LocalClientKeys* keys = Key_GetLocalClientKeys(0);
  EXPECT_EQ(keys->keys['w'].repeats, 2);
  // Despite its name this is a count of held keys; the repeated press of 'w' raises the key's
  // repeats but not this total.
  EXPECT_EQ(keys->anyKeyDown, 2);
  EXPECT_EQ(Key_IsDown(0, 'w'), 1);
  Key_Event(0, 0, 'w', false, 130);
  EXPECT_EQ(keys->keys['w'].repeats, 0);
  EXPECT_EQ(keys->anyKeyDown, 1);
  Key_Event(0, 0, 'w', false, 140);
  Key_Event(0, 0, 'w', false, 150);
  EXPECT_EQ(keys->anyKeyDown, 0) << "never below zero";
  Key_ReleaseAll(0);
  EXPECT_EQ(Key_IsDown(0, 'e'), 0);
  EXPECT_EQ(Key_IsDown(0, -1), 0);
}

TEST_F(KeyBindings, TheButtonClassFollowsAcceptAndBackButtons) {
  const LocalClientKeys* keys = Key_GetLocalClientKeys(0);
  // Index 1 is "+attack", which makes this mouse button count as an accept key like K_BUTTON_A.
  Key_SetBinding(0, 200, 1);
  struct Case {
    int32_t key;
    bool down;
    uint32_t catchers;
    int32_t buttonClass;
  };
  const Case cases[] = {
      {K_BUTTON_B, true, KEYCATCH_BUTTON_CLASS, 2}, {K_BUTTON_X, true, KEYCATCH_BUTTON_CLASS, 2},
      {K_BUTTON_A, true, KEYCATCH_BUTTON_CLASS, 1}, {200, true, KEYCATCH_BUTTON_CLASS, 1},
      {200, false, KEYCATCH_BUTTON_CLASS, 0},       {K_BUTTON_B, true, 0, 0},
  };
  for (const Case& c : cases) {
    // Releasing everything first makes each press a first press, not a repeat of an earlier case.
    Key_ReleaseAll(0);
    Key_SetCatchers(c.catchers);
    Key_Event(0, 0, c.key, c.down, 1000);
    EXPECT_EQ(keys->lastButtonClass, c.buttonClass) << c.key << " " << c.down;
  }
}

TEST_F(KeyBindings, MenuScrollRepeatsArePacedByTheDelaySettings) {
  Dvar_DefineInt("gpad_menu_scroll_delay_first", 400, 0, 10000, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_start", 200, 0, 10000, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_accel", 30, 0, 10000, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_end", 100, 0, 10000, 0, "");
  // A pad key bound to +attack sets the accept class when its press passes; releasing another
  // key first clears the class.
  Key_SetBinding(0, K_APAD_DOWN, 1);
  Key_SetCatchers(KEYCATCH_MENU_SCROLL | KEYCATCH_BUTTON_CLASS);
  const LocalClientKeys* keys = Key_GetLocalClientKeys(0);
  // Repeats count even when dropped; the delay after repeat n is 200 - 30n, at least 100.
  struct Press {
    uint32_t time;
    bool passes;
  };
  // A press passes when it comes later than the previous passing time plus the delay, so 1400 is
  // still too early after 1000 + 400. The press at 1401 is the third: 200 - 90 = 110 blocks up to
  // 1511, and 1512 passes. That is the fifth, where 200 - 150 = 50 is raised to 100, blocking up
  // to 1612.
  const Press presses[] = {{1000, true}, {1400, false}, {1401, true}, {1500, false},
                           {1512, true}, {1612, false}, {1613, true}};
  for (const Press& p : presses) {
    Key_Event(0, 0, K_BUTTON_B, false, p.time);
    Key_Event(0, 0, K_APAD_DOWN, true, p.time);
    EXPECT_EQ(keys->lastButtonClass, p.passes ? 1 : 0) << p.time;
  }
  // Without a menu catcher every repeat is dropped.
  Key_SetCatchers(KEYCATCH_BUTTON_CLASS);
  // By 9000 the delay has long run out, so the missing menu catcher alone drops this press. It
  // still counts as the eighth repeat.
  Key_Event(0, 0, K_BUTTON_B, false, 9000);
  Key_Event(0, 0, K_APAD_DOWN, true, 9000);
  EXPECT_EQ(keys->lastButtonClass, 0);
  EXPECT_EQ(keys->keys[K_APAD_DOWN].repeats, 8);
}

// After a d-pad press the other axis is locked out for the menus' d-pad delay; the same axis is not.
TEST_F(KeyBindings, DpadPressesOnTheOtherAxisWaitForTheDelay) {
  Dvar_DefineInt("ui_dpadDelay", 300, 0, 5000, 0, "");
  // The last d-pad press of an earlier test is remembered: whether or not the first of these
  // passes, the second leaves a left press long before the presses below.
  for (const int32_t key : {K_DPAD_UP, K_DPAD_LEFT}) {
    Key_ReleaseAll(0);
    Key_Event(0, 0, key, true, key == K_DPAD_UP ? 0u : 5000u);
  }
  struct Press {
    int32_t key;
    uint32_t time;
    bool passes;
  };
  // A dropped press is not remembered: LEFT at 10100 fails, and DOWN at 10200 is still compared
  // with UP. DOWN then restarts the wait, so RIGHT fails at 10499 and passes at 10500, when
  // exactly 300 have gone by.
  const Press presses[] = {
      {K_DPAD_UP, 10000, true},    {K_DPAD_LEFT, 10100, false}, {K_DPAD_DOWN, 10200, true},
      {K_DPAD_RIGHT, 10499, false}, {K_DPAD_RIGHT, 10500, true}, {K_DPAD_UP, 10600, false},
  };
  for (const Press& p : presses) {
    Key_ReleaseAll(0);
    Key_Event(0, 0, p.key, true, p.time);
    // Unlike a paced scroll repeat, a d-pad press that is locked out does not even mark the key as
    // down.
    EXPECT_EQ(Key_IsDown(0, p.key), p.passes ? 1 : 0) << p.key << " at " << p.time;
  }
}

// The pace settings can be given any value on the console; the pace stays within the clock.
TEST_F(KeyBindings, HugeScrollPaceSettingsKeepTheRepeatDefined) {
  Dvar_DefineInt("gpad_menu_scroll_delay_first", 0, INT32_MIN, INT32_MAX, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_start", 200, INT32_MIN, INT32_MAX, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_accel", INT32_MAX, INT32_MIN, INT32_MAX, 0, "");
  Dvar_DefineInt("gpad_menu_scroll_delay_rest_end", 100, INT32_MIN, INT32_MAX, 0, "");
  Key_SetBinding(0, K_APAD_DOWN, 1);
  Key_SetCatchers(KEYCATCH_MENU_SCROLL | KEYCATCH_BUTTON_CLASS);
  const LocalClientKeys* keys = Key_GetLocalClientKeys(0);
  struct Press {
    uint32_t time;
    bool passes;
  };
  auto run = [&](const std::vector<Press>& presses) {
    // The release sets the repeat count back to zero, so the second run starts with a first press
    // again.
    Key_Event(0, 0, K_APAD_DOWN, false, 0);
    for (const Press& p : presses) {
      Key_Event(0, 0, K_BUTTON_B, false, p.time);
      Key_Event(0, 0, K_APAD_DOWN, true, p.time);
      EXPECT_EQ(keys->lastButtonClass, p.passes ? 1 : 0) << p.time;
    }
  };
  // An acceleration past the start delay leaves the start delay.
  run({{1000, true}, {1001, true}, {1201, false}, {1202, true}});
  // A start delay beyond the clock waits the longest the clock can tell.
  Dvar_SetIntByName("gpad_menu_scroll_delay_rest_start", INT32_MAX);
  Dvar_SetIntByName("gpad_menu_scroll_delay_rest_accel", INT32_MIN);
  // The press at 5001 starts a wait of INT32_MAX, and a press exactly at its end is still too
  // early. The unsigned literal keeps the sum, 2147488648, from overflowing a signed integer.
  run({{5000, true}, {5001, true}, {5002, false}, {5001u + INT32_MAX, false}});
}

TEST_F(KeyBindings, CatcherFlagsKeepTheirLowBit) {
  Key_SetCatchers(0x11);
  Key_SetCatchers(0x40);
  // Setting replaces the other flags: 0x10 is gone, 0x40 is new and bit 0 survives from 0x11.
  EXPECT_EQ(Key_GetCatchers(), 0x41u);
  EXPECT_TRUE(Key_HasCatcher(KEYCATCH_MENU_SCROLL | KEYCATCH_MENU));
  Key_RemoveCatchers(~KEYCATCH_MENU_SCROLL);
  EXPECT_EQ(Key_GetCatchers(), 0x01u);
  EXPECT_FALSE(Key_HasCatcher(KEYCATCH_MENU));
}

TEST_F(KeyBindings, TappedButtonsArePressedAndReleasedInOneCall) {
  CL_TapButton(0, TAP_BUTTON_1, 'q');
  const ButtonState* b = CL_GetTapButtonState(0, TAP_BUTTON_1);
  // The button is already up again, but pressedSinceRead still records the press, so a later read
  // can notice a tap that began and ended between two reads.
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(b->pressedSinceRead, 1);
  EXPECT_EQ(b->keys[0], 0);
  EXPECT_EQ(b->keys[1], 0);
  EXPECT_EQ(CL_GetTapButtonState(0, TAP_BUTTON_COUNT), nullptr);
}

TEST_F(KeyBindings, GamepadButtonCodes) {
  std::vector<int32_t> codes;
  // Starting at -1 also checks that an invalid key is rejected. The gaps matter as well: TAB is 9
  // and must not be taken for a button.
  for (int32_t k = -1; k < KEY_COUNT; ++k)
    if (Key_IsGamepadButton(k)) codes.push_back(k);
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30, 31}));
}

}  // namespace
