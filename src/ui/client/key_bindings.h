#pragma once
// Key bindings: the key state of each local client, the bindings of keys to the fixed list of
// bindable commands, the gamepad axis bindings, the console commands that change them, key
// names both ways and the key-event bookkeeping with the gamepad menu-scroll repeat.
#include <cstdint>

constexpr int32_t KEY_COUNT = 256;
constexpr int32_t KEY_LOCAL_CLIENTS = 1;
// The bindable commands; index 0 ("") means unbound. The index also travels in the client
// command that notifies game scripts of a player's key command.
constexpr int32_t KEY_BINDABLE_COMMAND_COUNT = 45;
extern const char* const g_bindableCommands[KEY_BINDABLE_COMMAND_COUNT];

enum : int32_t {
  K_TAB = 9, K_ENTER = 13, K_ESCAPE = 27, K_SPACE = 32, K_BACKSPACE = 127,
  K_BUTTON_A = 1, K_BUTTON_B = 2, K_BUTTON_X = 3, K_BUTTON_Y = 4, K_BUTTON_START = 14,
  K_DPAD_UP = 20, K_DPAD_DOWN = 21, K_DPAD_LEFT = 22, K_DPAD_RIGHT = 23,
  K_APAD_UP = 28, K_APAD_DOWN = 29, K_APAD_LEFT = 30, K_APAD_RIGHT = 31,
  K_MOUSE1 = 200,
};

constexpr uint32_t KEYCATCH_MENU = 0x10;
constexpr uint32_t KEYCATCH_MENU_SCROLL = 0x40;
constexpr uint32_t KEYCATCH_BUTTON_CLASS = 0x08;
constexpr uint32_t KEYCATCH_KEPT = 0x01;

struct KeyState {
  int32_t down;
  int32_t repeats;
  int32_t binding;
};

struct LocalClientKeys {
  int32_t overstrike;
  int32_t anyKeyDown;
  KeyState keys[KEY_COUNT];
  int32_t lastButtonClass;  // 0 none, 1 accept, 2 back
};

enum VirtualAxis : int32_t { VA_SIDE, VA_FORWARD, VA_UP, VA_YAW, VA_PITCH, VA_ATTACK, VA_COUNT };
enum PhysicalAxis : int32_t { A_RSTICK_X, A_RSTICK_Y, A_LSTICK_X, A_LSTICK_Y, A_RTRIGGER, A_LTRIGGER, A_COUNT };
enum AxisMapping : int32_t { MAP_LINEAR, MAP_SQUARED, MAP_COUNT };
struct AxisBinding {
  int32_t physical;  // -1: none
  int32_t mapping;
};
const AxisBinding* Key_GetAxisBinding(int32_t virtualAxis);
int32_t Key_GetAxisValue(int32_t index);

struct ButtonState {
  int32_t keys[2];  // 0: free
  uint32_t pressTime;
  uint32_t heldMs;
  uint8_t active;
  uint8_t pressedSinceRead;
};

struct KeyNamePair {
  char first[128];
  char second[128];
};

void Key_RegisterBindCommands();
void Key_RegisterAxisCommands();
int32_t Key_StringToKeynum(const char* name);
const char* Key_KeynumToString(int32_t key, bool display, bool gamepad);
void Key_KeynumToDisplayString(int32_t key, char* buffer, int32_t size, bool gamepad);
int32_t Key_GetBindableCommandIndex(const char* command);
int32_t Key_FindKeysForCommand(int32_t localClient, const char* command, int32_t keys[2], bool gamepadOnly);
int32_t Key_GetCommandKeyNames(int32_t localClient, const char* command, KeyNamePair* out, bool gamepadOnly);
int32_t Key_GetGamepadCommandKeyNames(int32_t localClient, const char* command, KeyNamePair* out);
int32_t Key_GetBinding(int32_t localClient, int32_t key);
void Key_SetBinding(int32_t localClient, int32_t key, int32_t index);
void Key_ClearAllBindings();
int32_t Key_IsDown(int32_t localClient, int32_t key);
int32_t Key_GetOverstrike(int32_t localClient);
void Key_SetOverstrike(int32_t localClient, int32_t value);
bool Key_HasCatcher(uint32_t mask);
void Key_RemoveCatchers(uint32_t mask);
void Key_SetCatchers(uint32_t flags);
uint32_t Key_GetCatchers();
bool Key_IsGamepadButton(int32_t code);
void Key_Event(int32_t localClient, int32_t controller, int32_t key, bool down, uint32_t time);
void Key_ReleaseAll(int32_t localClient);
void Key_ClearAxisBindings();
const LocalClientKeys* Key_GetLocalClientKeys(int32_t localClient);
int32_t UI_GetKeyBindingText(int32_t localClient, const char* command, char* buffer, int32_t size, bool singleKey);

// The four buttons of the local client's input record that a key can tap.
enum TapButton : int32_t { TAP_BUTTON_0, TAP_BUTTON_1, TAP_BUTTON_2, TAP_BUTTON_3, TAP_BUTTON_COUNT };
void CL_TapButton(int32_t localClient, int32_t button, int32_t key);
const ButtonState* CL_GetTapButtonState(int32_t localClient, int32_t button);
