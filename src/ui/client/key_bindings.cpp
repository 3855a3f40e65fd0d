// Key bindings, key names, key events and button taps.
#include "ui/client/key_bindings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "ui/client/cl_state.h"
#include "ui/menus/menus.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"

// Maps key names to key numbers and back, binds keys to commands, and tracks which keys are down.
// A binding is an index into this table, so the order matters: Key_SetBinding stores the index and
// Key_Event compares it with 1 and 33. Console commands edit client 0's bindings and the axis
// table. Key_Event passes a press through the d-pad and repeat filters, which keep their timers in
// statics, before it sets the accept or back class. For display text, a command becomes an index,
// then up to two keys, then key names, then localised text.
const char* const g_bindableCommands[KEY_BINDABLE_COMMAND_COUNT] = {
    "",
    "+attack",
    "-attack",
    "+melee",
    "-melee",
    "+frag",
    "-frag",
    "+smoke",
    "-smoke",
    "+breath_sprint",
    "-breath_sprint",
    "+usereload",
    "-usereload",
    "+speed_throw",
    "-speed_throw",
    "+actionslot 1",
    "-actionslot 1",
    "+actionslot 2",
    "-actionslot 2",
    "+actionslot 3",
    "-actionslot 3",
    "+actionslot 4",
    "-actionslot 4",
    "+stance",
    "-stance",
    "+gostand",
    "-gostand",
    "+melee_zoom",
    "-melee_zoom",
    "+changezoom",
    "-changezoom",
    "+ads_akimbo_accessible",
    "-ads_akimbo_accessible",
    "+attack_akimbo_accessible",
    "-attack_akimbo_accessible",
    "+melee_breath",
    "-melee_breath",
    "+sprint_zoom",
    "-sprint_zoom",
    "togglemenu",
    "weapnext",
    "pause",
    "chatmodepublic",
    "chatmodeteam",
    "togglescores",
};

namespace {

// One name for one key number. Lookups in both directions scan the table from the top and stop at
// the first match.
struct KeyName {
  const char* name;
  int32_t key;
};

// Plain names; the display table below has the same keys in the same order.
const KeyName kKeyNames[] = {
    {"TAB", 9}, {"ENTER", 13}, {"ESCAPE", 27}, {"SPACE", 32}, {"BACKSPACE", 127}, {"SEMICOLON", 59},
    {"COMMAND", 150}, {"CAPSLOCK", 151}, {"PAUSE", 153},
    {"UPARROW", 154}, {"DOWNARROW", 155}, {"LEFTARROW", 156}, {"RIGHTARROW", 157}, {"ALT", 158}, {"CTRL", 159},
    {"SHIFT", 160}, {"INS", 161}, {"DEL", 162}, {"PGDN", 163}, {"PGUP", 164}, {"HOME", 165}, {"END", 166},
    {"F1", 167}, {"F2", 168}, {"F3", 169}, {"F4", 170}, {"F5", 171}, {"F6", 172}, {"F7", 173}, {"F8", 174},
    {"F9", 175}, {"F10", 176}, {"F11", 177}, {"F12", 178},
    {"KP_HOME", 182}, {"KP_UPARROW", 183}, {"KP_PGUP", 184}, {"KP_LEFTARROW", 185}, {"KP_5", 186},
    {"KP_RIGHTARROW", 187}, {"KP_END", 188}, {"KP_DOWNARROW", 189}, {"KP_PGDN", 190}, {"KP_ENTER", 191},
    {"KP_INS", 192}, {"KP_DEL", 193}, {"KP_SLASH", 194}, {"KP_MINUS", 195}, {"KP_PLUS", 196},
    {"KP_NUMLOCK", 197}, {"KP_STAR", 198}, {"KP_EQUALS", 199},
    {"MOUSE1", 200}, {"MOUSE2", 201}, {"MOUSE3", 202}, {"MOUSE4", 203}, {"MOUSE5", 204},
    {"MWHEELDOWN", 205}, {"MWHEELUP", 206},
    {"AUX1", 207}, {"AUX2", 208}, {"AUX3", 209}, {"AUX4", 210}, {"AUX5", 211}, {"AUX6", 212}, {"AUX7", 213},
    {"AUX8", 214}, {"AUX9", 215}, {"AUX10", 216}, {"AUX11", 217}, {"AUX12", 218}, {"AUX13", 219},
    {"AUX14", 220}, {"AUX15", 221}, {"AUX16", 222},
    {"BUTTON_A", 1}, {"BUTTON_B", 2}, {"BUTTON_X", 3}, {"BUTTON_Y", 4}, {"BUTTON_LSHLDR", 5},
    {"BUTTON_RSHLDR", 6}, {"BUTTON_START", 14}, {"BUTTON_BACK", 15}, {"BUTTON_LSTICK", 16},
    {"BUTTON_RSTICK", 17}, {"BUTTON_LTRIG", 18}, {"BUTTON_RTRIG", 19}, {"DPAD_UP", 20}, {"DPAD_DOWN", 21},
    {"DPAD_LEFT", 22}, {"DPAD_RIGHT", 23}, {"APAD_UP", 28}, {"APAD_DOWN", 29}, {"APAD_LEFT", 30},
    {"APAD_RIGHT", 31},
    {"181", 128}, {"191", 129}, {"223", 130}, {"224", 131}, {"225", 132}, {"228", 133}, {"229", 134},
    {"230", 135}, {"231", 136}, {"232", 137}, {"233", 138}, {"236", 139}, {"241", 140}, {"242", 141},
    {"243", 142}, {"246", 143}, {"248", 144}, {"249", 145}, {"250", 146}, {"252", 147},
};
// The count comes from the array itself, so the assertion below stops the build when an entry is
// added or lost without the number being updated.
constexpr int32_t kKeyNameCount = static_cast<int32_t>(sizeof(kKeyNames) / sizeof(kKeyNames[0]));
static_assert(kKeyNameCount == 115, "key-name table");

// Latin-1 characters of the keys 128..147 for display.
const char* const kLatin1KeyNames[20] = {"\xb5", "\xbf", "\xdf", "\xe0", "\xe1", "\xe4", "\xe5", "\xe6", "\xe7", "\xe8",
                                         "\xe9", "\xec", "\xf1", "\xf2", "\xf3", "\xf6", "\xf8", "\xf9", "\xfa", "\xfc"};
// The digits 0..9 as shown with language 1.
const char* const kDigitDisplayNames[10] = {"\xe0", "&", "\xe9", "\"", "'", "(", "-", "\xe8", "_", "\xe7"};

// The position of a name is the value BindAxis_f stores, so these three tables must keep the order
// of their enums.
const char* const kPhysicalAxisNames[A_COUNT] = {"A_RSTICK_X", "A_RSTICK_Y", "A_LSTICK_X",
                                                 "A_LSTICK_Y", "A_RTRIGGER", "A_LTRIGGER"};
const char* const kVirtualAxisNames[VA_COUNT] = {"VA_SIDE", "VA_FORWARD", "VA_UP", "VA_YAW", "VA_PITCH", "VA_ATTACK"};
const char* const kMappingNames[MAP_COUNT] = {"MAP_LINEAR", "MAP_SQUARED"};

// Zeroed static storage means every key starts up, with no repeats and unbound, because binding 0
// is the empty command.
LocalClientKeys s_keys[KEY_LOCAL_CLIENTS];
// KEYCATCH bits saying who takes the keys. There is one set for the program, not one per local
// client.
uint32_t s_catchers;
AxisBinding s_axes[VA_COUNT];
int32_t s_axisValues[VA_COUNT];
ButtonState s_buttons[KEY_LOCAL_CLIENTS][TAP_BUTTON_COUNT];
// The last accepted d-pad press. -1 matches neither axis, so the first press can't be dropped as a
// change of axis.
int32_t s_lastDpadKey = -1;
uint32_t s_nextDpadTime;
// Earliest time for the next menu scroll step. It is shared by all pad keys, so a first press of
// one restarts the wait for the others.
uint32_t s_nextScrollTime;
// Shared result buffer of Key_KeynumToString. The next call may overwrite it, so copy the text
// before asking for another key. The longest content, such as "0xff", takes five of the eight
// bytes.
char s_keyText[8];

// Cmd_LinkCommand receives the address of these records, one per command. Static storage keeps
// them valid for the whole run.
CmdRecord s_bindCmd, s_bindSwapCmd, s_unbindCmd, s_unbindAllCmd, s_bindAxisCmd, s_unbindAllAxisCmd;

// Bindings are not dvars, yet a change to them raises bit 0 of the thread context's changed-dvar
// flags. The OR leaves bits that are already set alone.
void MarkConfigurationModified() { Sys_GetThreadContext()->changedDvarFlags |= 1u; }

bool ValidClient(int32_t localClient) { return localClient >= 0 && localClient < KEY_LOCAL_CLIENTS; }
bool ValidKey(int32_t key) { return key >= 0 && key < KEY_COUNT; }

// Letters are bound under their lowercase code, so "bind A" and "bind a" both reach key 97. Codes
// outside 'A' to 'Z' pass through unchanged.
int32_t LowerKey(int32_t key) { return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key; }

// Digits and lowercase a to f carry a value and any other character counts as 0, so two digits
// can't combine to more than 255.
int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The command must arrive as one argument, since only argument 2 is read: "+actionslot 1" contains
// a space. An unknown command gives index 0 and leaves the old binding in place instead of
// clearing it. With a key alone, nothing happens.
void Bind_f() {
  if (Cmd_Argc() < 2) return;
  int32_t key = Key_StringToKeynum(Cmd_Argv(1));
  if (key == -1 || Cmd_Argc() == 2) return;
  key = LowerKey(key);
  int32_t index = Key_GetBindableCommandIndex(Cmd_Argv(2));
  if (index > 0) Key_SetBinding(0, key, index);
}

// Swaps only when both keys are bound; if either is unbound, neither changes.
void BindSwap_f() {
  if (Cmd_Argc() != 3) return;
  int32_t a = Key_StringToKeynum(Cmd_Argv(1));
  int32_t b = Key_StringToKeynum(Cmd_Argv(2));
  if (a == -1 || b == -1) return;
  a = LowerKey(a);
  b = LowerKey(b);
  // Direct indexing needs no range check: after the -1 test, Key_StringToKeynum yields 1..127 for
  // a single character, 0..255 for hex, or a number from the name table, all below KEY_COUNT.
  int32_t bindingA = s_keys[0].keys[a].binding;
  int32_t bindingB = s_keys[0].keys[b].binding;
  if (!bindingA || !bindingB) return;
  s_keys[0].keys[a].binding = bindingB;
  s_keys[0].keys[b].binding = bindingA;
  MarkConfigurationModified();
}

void Unbind_f() {
  if (Cmd_Argc() != 2) return;
  int32_t key = Key_StringToKeynum(Cmd_Argv(1));
  if (key == -1) return;
  Key_SetBinding(0, key, 0);
}

void UnbindAll_f() {
  for (KeyState& k : s_keys[0].keys) k.binding = 0;
  MarkConfigurationModified();
}

// Returns the position in the table, which doubles as the enum value, or -1 if the argument
// matches no name.
int32_t FindAxisName(const char* const* names, int32_t count, int32_t argument) {
  char text[1024];
  I_CopyTerminated(text, Cmd_Argv(argument), sizeof(text));
  I_ToUpperInPlace(text);
  for (int32_t i = 0; i < count; ++i)
    if (!I_CompareNoCase(text, names[i])) return i;
  return -1;
}

// "bindaxis A_LSTICK_X VA_SIDE" stores {2, 1} in s_axes[0]: physical axis 2 with the default
// MAP_SQUARED. Every name is resolved before the write, so a bad one leaves the old binding
// intact. A virtual axis holds one physical axis, but the same physical axis may feed several
// virtual ones.
void BindAxis_f() {
  int32_t argc = Cmd_Argc();
  if (argc < 2) return;
  int32_t physical = FindAxisName(kPhysicalAxisNames, A_COUNT, 1);
  if (physical < 0) return;
  if (argc < 3) return;
  int32_t virtualAxis = FindAxisName(kVirtualAxisNames, VA_COUNT, 2);
  if (virtualAxis < 0) return;
  int32_t mapping = MAP_SQUARED;
  if (argc >= 4) {
    mapping = FindAxisName(kMappingNames, MAP_COUNT, 3);
    if (mapping < 0) return;
  }
  s_axes[virtualAxis] = AxisBinding{physical, mapping};
  MarkConfigurationModified();
}

void UnbindAllAxis_f() {
  for (AxisBinding& a : s_axes) a.physical = -1;
}

bool IsPadKey(int32_t key) {
  return (key >= K_DPAD_UP && key <= K_DPAD_RIGHT) || (key >= K_APAD_UP && key <= K_APAD_RIGHT);
}

// True drops the press.
bool FilterScrollRepeat(const KeyState& state, int32_t key, uint32_t time) {
  // With no menu catching keys, or for a key that isn't a pad direction, the first press passes
  // and all repeats are dropped until release resets the count.
  if (!(s_catchers & (KEYCATCH_MENU | KEYCATCH_MENU_SCROLL))) return state.repeats > 1;
  if (!IsPadKey(key)) return state.repeats > 1;
  if (state.repeats <= 1) {
    // The first press passes at once and starts the longer wait before scrolling repeats.
    s_nextScrollTime = time + static_cast<uint32_t>(Dvar_GetIntByName("gpad_menu_scroll_delay_first"));
    return false;
  }
  // The signed difference keeps the test right when the 32-bit clock wraps. With the next step at
  // 0x10 and the time at 0xFFFFFFF8, the difference is -24, so the repeat still waits.
  if (static_cast<int32_t>(time - s_nextScrollTime) <= 0) return true;
  // The settings are anyone's to set from the console: the pace is worked out wide and kept
  // within the clock's range.
  const int64_t restStart = Dvar_GetIntByName("gpad_menu_scroll_delay_rest_start");
  // Repeats counts dropped events too, so the pace follows how many events a held key has sent.
  // Widening before the multiplication keeps the product from overflowing 32 bits.
  const int64_t accel = static_cast<int64_t>(state.repeats) * Dvar_GetIntByName("gpad_menu_scroll_delay_rest_accel");
  const int64_t restEnd = Dvar_GetIntByName("gpad_menu_scroll_delay_rest_end");
  // With a start of 200, an acceleration of 10 and an end of 50, repeat 5 gives 200 - 50 = 150.
  // Repeat 18 gives 20, which the next line raises to 50.
  int64_t delay = accel < restStart ? restStart - accel : restStart;
  if (delay < restEnd) delay = restEnd;
  if (delay > INT32_MAX) delay = INT32_MAX;
  if (delay < INT32_MIN) delay = INT32_MIN;
  s_nextScrollTime = time + static_cast<uint32_t>(delay);
  return false;
}

void LocalizedKeyName(const char* name, char* out, int32_t size) {
  I_CopyTerminated(out, UI_GetLocalizedOrRawText(name), static_cast<size_t>(size));
}

}  // namespace

void Key_RegisterBindCommands() {
  Cmd_LinkCommand("bind", Bind_f, &s_bindCmd);
  Cmd_LinkCommand("bind_swap", BindSwap_f, &s_bindSwapCmd);
  Cmd_LinkCommand("unbind", Unbind_f, &s_unbindCmd);
  Cmd_LinkCommand("unbindall", UnbindAll_f, &s_unbindAllCmd);
}

void Key_RegisterAxisCommands() {
  Cmd_LinkCommand("bindaxis", BindAxis_f, &s_bindAxisCmd);
  Cmd_LinkCommand("unbindallaxis", UnbindAllAxis_f, &s_unbindAllAxisCmd);
}

// Tries a single character, then hex, then the name table. A lone "1" is therefore the digit key
// 49, while "181" is a table name for key 128. Returns -1 for null, empty or unknown names, so
// callers must test before indexing.
int32_t Key_StringToKeynum(const char* name) {
  if (!name || !name[0]) return -1;
  if (!name[1]) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    return c >= 1 && c <= 127 ? c : -1;
  }
  // Accepts exactly two digits after "0x": "0x22" gives 2 * 16 + 2 = 34.
  if (name[0] == '0' && name[1] == 'x' && name[2] && name[3] && !name[4])
    return HexDigit(name[2]) * 16 + HexDigit(name[3]);
  for (const KeyName& k : kKeyNames)
    if (!I_CompareNoCase(name, k.name)) return k.key;
  return -1;
}

// Without display the result is a name Key_StringToKeynum can read; with display it is text for
// the player or a "KEY_" reference still to be localised. The text may sit in a shared buffer, so
// use or copy it before the next call.
const char* Key_KeynumToString(int32_t key, bool display, bool gamepad) {
  if (key == -1) return "<KEY NOT FOUND>";
  if (!ValidKey(key)) return "<OUT OF RANGE>";
  if (display && key >= '0' && key <= '9' && Loc_GetLanguageIndex() == 1) return kDigitDisplayNames[key - '0'];
  // Without display, the quote and semicolon don't stand for themselves: ';' becomes "SEMICOLON"
  // from the table, and '"' has no entry and ends as "0x22". Both read back to the same key. Space
  // falls outside the range and also takes its table name.
  if (key > 32 && key < 127 && key != '"' && (display || key != ';')) {
    s_keyText[0] = static_cast<char>(std::toupper(key));
    s_keyText[1] = 0;
    return s_keyText;
  }
  // The result is a one-character string whose byte is the button code itself. Button codes start
  // at 1, so it is never empty.
  if (display && gamepad && Key_IsGamepadButton(key)) {
    s_keyText[0] = static_cast<char>(key);
    s_keyText[1] = 0;
    return s_keyText;
  }
  for (const KeyName& k : kKeyNames) {
    if (k.key != key) continue;
    if (!display) return k.name;
    // These keys have numeric table names such as "181", so display takes the character itself
    // instead of building a "KEY_" reference.
    if (key >= 128 && key <= 147) return kLatin1KeyNames[key - 128];
    return va("KEY_%s", k.name);
  }
  // A key without a name still gets text that reads back: 152 becomes "0x98".
  std::snprintf(s_keyText, sizeof(s_keyText), "0x%02x", key);
  return s_keyText;
}

void Key_KeynumToDisplayString(int32_t key, char* buffer, int32_t size, bool gamepad) {
  if (!buffer || size <= 0) return;
  I_CopyTerminated(buffer, Key_KeynumToString(key, true, gamepad), static_cast<size_t>(size));
}

// The search starts at 1, so an empty string finds nothing and returns 0, the same value as
// unbound or unknown.
int32_t Key_GetBindableCommandIndex(const char* command) {
  if (!command) return 0;
  for (int32_t i = 1; i < KEY_BINDABLE_COMMAND_COUNT; ++i)
    if (!I_CompareNoCase(command, g_bindableCommands[i])) return i;
  return 0;
}

// Reports the two lowest-numbered keys and ignores further ones. With "+attack" on keys 19 and 200
// the result is {19, 200}, or {19, -1} when gamepadOnly is set. Both slots are set to -1 before
// any check, so they are defined even on failure.
int32_t Key_FindKeysForCommand(int32_t localClient, const char* command, int32_t keys[2], bool gamepadOnly) {
  keys[0] = -1;
  keys[1] = -1;
  if (!ValidClient(localClient) || !command || !command[0]) return 0;
  int32_t index = Key_GetBindableCommandIndex(command);
  if (!index) return 0;
  int32_t count = 0;
  for (int32_t k = 0; k < KEY_COUNT && count < 2; ++k) {
    if (s_keys[localClient].keys[k].binding != index) continue;
    if (gamepadOnly && !Key_IsGamepadButton(k)) continue;
    keys[count++] = k;
  }
  return count;
}

// The lookup and both copies run under one hold of the lock, so concurrent callers of this
// function can't mix their names in the shared text buffer. When nothing is bound, first holds
// "KEY_UNBOUND" and second is empty.
int32_t Key_GetCommandKeyNames(int32_t localClient, const char* command, KeyNamePair* out, bool gamepadOnly) {
  Sys_EnterCritSect(CRITSECT_KEY_BINDINGS);
  int32_t keys[2];
  int32_t count = Key_FindKeysForCommand(localClient, command, keys, gamepadOnly);
  out->first[0] = 0;
  out->second[0] = 0;
  if (count == 0) {
    I_CopyTerminated(out->first, "KEY_UNBOUND", sizeof(out->first));
  } else {
    // The display names are localisation references ("KEY_BUTTON_A"), not button glyphs.
    Key_KeynumToDisplayString(keys[0], out->first, sizeof(out->first), false);
    if (count == 2) Key_KeynumToDisplayString(keys[1], out->second, sizeof(out->second), false);
  }
  Sys_LeaveCritSect(CRITSECT_KEY_BINDINGS);
  return count;
}

int32_t Key_GetGamepadCommandKeyNames(int32_t localClient, const char* command, KeyNamePair* out) {
  return Key_GetCommandKeyNames(localClient, command, out, true);
}

int32_t Key_GetBinding(int32_t localClient, int32_t key) {
  if (!ValidClient(localClient) || !ValidKey(key)) return 0;
  return s_keys[localClient].keys[key].binding;
}

// An index outside the command table unbinds the key, whereas a bad client or key leaves
// everything untouched.
void Key_SetBinding(int32_t localClient, int32_t key, int32_t index) {
  if (!ValidClient(localClient) || !ValidKey(key)) return;
  if (index < 0 || index >= KEY_BINDABLE_COMMAND_COUNT) index = 0;
  s_keys[localClient].keys[key].binding = index;
  MarkConfigurationModified();
}

// Unlike the unbindall command, this clears the bindings without marking the configuration as
// changed.
void Key_ClearAllBindings() {
  for (KeyState& k : s_keys[0].keys) k.binding = 0;
}

int32_t Key_IsDown(int32_t localClient, int32_t key) {
  if (!ValidClient(localClient) || !ValidKey(key)) return 0;
  return s_keys[localClient].keys[key].down;
}

int32_t Key_GetOverstrike(int32_t localClient) { return ValidClient(localClient) ? s_keys[localClient].overstrike : 0; }
void Key_SetOverstrike(int32_t localClient, int32_t value) {
  if (ValidClient(localClient)) s_keys[localClient].overstrike = value;
}

bool Key_HasCatcher(uint32_t mask) { return (s_catchers & mask) != 0; }
// The mask names the bits to keep, not those to drop: to take 0x10 out of 0x11, pass ~0x10, which
// leaves 0x01.
void Key_RemoveCatchers(uint32_t mask) { s_catchers &= mask; }
// Replaces every bit except KEYCATCH_KEPT, which survives once set: 0x11 with flags 0x40 becomes
// 0x41.
void Key_SetCatchers(uint32_t flags) { s_catchers = flags | (s_catchers & KEYCATCH_KEPT); }
uint32_t Key_GetCatchers() { return s_catchers; }

// The gaps in the ranges matter: Tab (9), Enter (13) and Escape (27) lie between the button codes.
bool Key_IsGamepadButton(int32_t code) {
  return (code >= 1 && code <= 6) || (code >= 14 && code <= 23) || (code >= 28 && code <= 31);
}

// Repeated down events without a release between them count as repeats of a held key. A press the
// repeat filter drops has already updated down and repeats, but doesn't reach the button class.
void Key_Event(int32_t localClient, int32_t controller, int32_t key, bool down, uint32_t time) {
  (void)controller;
  if (!ValidClient(localClient) || !ValidKey(key)) return;
  // No menus are loaded in this program, so they never own the keys.
  const bool menusOwnKeys = false;
  if (down && key >= K_DPAD_UP && key <= K_DPAD_RIGHT && !menusOwnKeys) {
    bool previousVertical = s_lastDpadKey == K_DPAD_UP || s_lastDpadKey == K_DPAD_DOWN;
    bool previousHorizontal = s_lastDpadKey == K_DPAD_LEFT || s_lastDpadKey == K_DPAD_RIGHT;
    bool vertical = key == K_DPAD_UP || key == K_DPAD_DOWN;
    bool otherAxis = vertical ? previousHorizontal : previousVertical;
    // A quick change of d-pad axis is dropped before any key state changes. With a delay of 100,
    // Up at 1000 blocks Left at 1050 but not at 1100. Presses on the same axis pass and restart
    // the delay.
    if (otherAxis && static_cast<int32_t>(time - s_nextDpadTime) < 0) return;
    // The menu settings hold the d-pad delay; without the menus it reads 0.
    s_nextDpadTime = time + static_cast<uint32_t>(Dvar_GetIntByName("ui_dpadDelay"));
    s_lastDpadKey = key;
  }
  LocalClientKeys& client = s_keys[localClient];
  KeyState& state = client.keys[key];
  state.down = down ? 1 : 0;
  if (!down) {
    state.repeats = 0;
    if (client.anyKeyDown > 0) --client.anyKeyDown;
  } else {
    ++state.repeats;
    // Only the first press counts, so repeats of a held key don't inflate the number of keys down.
    if (state.repeats == 1) ++client.anyKeyDown;
    if (FilterScrollRepeat(state, key, time)) return;
  }
  // A release, or any event without this catcher, resets the class. While the catcher is set, a
  // press that is neither accept nor back keeps the previous class.
  if (!(s_catchers & KEYCATCH_BUTTON_CLASS) || !down) client.lastButtonClass = 0;
  // The press and release actions of the bindings have nothing to do in this program; a
  // release still reaches the menus while they hold the keys.
  if (!down && (s_catchers & KEYCATCH_MENU) && UI_IsStarted()) UI_KeyEvent(localClient, key, false);
  if (down && (s_catchers & KEYCATCH_BUTTON_CLASS)) {
    if (key == K_BUTTON_B || key == K_BUTTON_X) {
      client.lastButtonClass = 2;
    } else if (key == K_BUTTON_A || state.binding == 1 || state.binding == 33) {
      client.lastButtonClass = 1;
    }
  }
}

// Sends a release through Key_Event for each held key, so menus that hold the keys hear of it.
// During an error that step is skipped and the state is only cleared.
void Key_ReleaseAll(int32_t localClient) {
  if (!ValidClient(localClient)) return;
  LocalClientKeys& client = s_keys[localClient];
  // Zeroed before the releases: Key_Event decrements only above 0, so the count stays at 0
  // throughout.
  client.anyKeyDown = 0;
  if (!Com_IsErrorActive()) {
    // Time 0 will do, because Key_Event reads the time only for presses.
    for (int32_t k = 0; k < KEY_COUNT; ++k)
      if (client.keys[k].down) Key_Event(localClient, CL_GetActiveController(), k, false, 0);
  }
  for (KeyState& k : client.keys) {
    k.down = 0;
    k.repeats = 0;
  }
}

// Needed before the axes read as unbound: zeroed storage would mean physical axis 0, A_RSTICK_X,
// whereas none is -1.
void Key_ClearAxisBindings() {
  for (AxisBinding& a : s_axes) a = AxisBinding{-1, MAP_SQUARED};
  for (int32_t& v : s_axisValues) v = 0;
}

const AxisBinding* Key_GetAxisBinding(int32_t virtualAxis) {
  return virtualAxis >= 0 && virtualAxis < VA_COUNT ? &s_axes[virtualAxis] : nullptr;
}
int32_t Key_GetAxisValue(int32_t index) { return index >= 0 && index < VA_COUNT ? s_axisValues[index] : 0; }

// The pointer shows live state, not a snapshot, so later key events and binding changes appear
// through it.
const LocalClientKeys* Key_GetLocalClientKeys(int32_t localClient) {
  return ValidClient(localClient) ? &s_keys[localClient] : nullptr;
}

// Considers gamepad buttons only, so a command bound just to a keyboard key yields the unbound
// text and 0. Returns the number of keys named in the buffer, at most 2, or 1 with singleKey.
int32_t UI_GetKeyBindingText(int32_t localClient, const char* command, char* buffer, int32_t size, bool singleKey) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!command) command = "";
  // Neither name is in the bindable table, so both are looked up as the combined command that is.
  if (!std::strcmp(command, "+activate") || !std::strcmp(command, "+reload")) command = "+usereload";
  KeyNamePair names;
  int32_t count = Key_GetGamepadCommandKeyNames(localClient, command, &names);
  if (count == 0) {
    // A command with up to two combined commands that may stand in for it, tried in order. A null
    // entry means there is no second try.
    struct Alternative {
      const char* command;
      const char* tries[2];
    };
    static const Alternative kAlternatives[] = {
        {"+melee", {"+melee_breath", "+melee_zoom"}},
        {"+sprint", {"+breath_sprint", "+sprint_zoom"}},
        {"+holdbreath", {"+melee_breath", "+breath_sprint"}},
        {"+changezoom", {"+melee_zoom", "+sprint_zoom"}},
        {"+attack", {"+attack_akimbo_accessible", nullptr}},
        {"+speed_throw", {"+ads_akimbo_accessible", nullptr}},
    };
    // Runs only when the command itself has no button. "+sprint" is not bindable, so it always
    // gets here and takes "+breath_sprint" if bound, else "+sprint_zoom". If no try succeeds,
    // count stays 0.
    for (const Alternative& a : kAlternatives) {
      if (std::strcmp(a.command, command)) continue;
      for (const char* alternative : a.tries) {
        if (!alternative) continue;
        count = Key_GetGamepadCommandKeyNames(localClient, alternative, &names);
        if (count) break;
      }
      break;
    }
  }
  if (singleKey && count == 2) count = 1;
  char first[128];
  char second[128];
  if (count == 0) {
    LocalizedKeyName("KEY_UNBOUND", buffer, size);
  } else if (count == 1) {
    LocalizedKeyName(names.first, buffer, size);
  } else {
    LocalizedKeyName(names.first, first, sizeof(first));
    LocalizedKeyName(names.second, second, sizeof(second));
    std::snprintf(buffer, static_cast<size_t>(size), "%s %s %s", first, UI_GetLocalizedOrRawText("KEY_OR"), second);
  }
  return count;
}

// Performs a press and its release in one call. On an idle button the key takes slot 0, active
// goes to 1 and back to 0, and pressedSinceRead stays 1 as the trace of the tap.
void CL_TapButton(int32_t localClient, int32_t button, int32_t key) {
  if (!ValidClient(localClient) || button < 0 || button >= TAP_BUTTON_COUNT) return;
  ButtonState& b = s_buttons[localClient][button];
  // Press.
  if (b.keys[0] != key && b.keys[1] != key) {
    if (!b.keys[0])
      b.keys[0] = key;
    else if (!b.keys[1])
      b.keys[1] = key;
    else
      goto release;
  }
  if (!b.active) {
    b.pressTime = 0;
    b.active = 1;
    b.pressedSinceRead = 1;
  }
release:
  if (b.keys[0] == key)
    b.keys[0] = 0;
  else if (b.keys[1] == key)
    b.keys[1] = 0;
  else
    return;
  // The button goes inactive only once both slots are free; another key still holding it keeps it
  // active.
  if (!b.keys[0] && !b.keys[1]) {
    b.active = 0;
    // Half of the last frame's milliseconds: no client frame runs on the server.
    b.heldMs += 0;
  }
}

const ButtonState* CL_GetTapButtonState(int32_t localClient, int32_t button) {
  if (!ValidClient(localClient) || button < 0 || button >= TAP_BUTTON_COUNT) return nullptr;
  return &s_buttons[localClient][button];
}
