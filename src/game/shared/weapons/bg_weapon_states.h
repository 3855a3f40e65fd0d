/*
 * Gives the weapon step its shared numbers and sorts hand states into groups. The states of one
 * activity have neighbouring values, and the helpers at the end test membership by comparing
 * against the first and last of a run. Flag and button constants are single-bit masks to be
 * combined with bitwise operators, while perk constants are bit indices. Inserting or reordering a
 * state therefore changes both the stored values and what the range tests accept.
 */
#pragma once
// The numbers of the weapon state machine: hand states, hand animations, the weapon flag word
// and the command buttons the weapon step reads. They travel in player states, so they are fixed.
#include <cstdint>

// The order carries meaning: 3 to 5 are lowering, 8 to 12 reloading, 13 to 15 melee, 16 to 22
// offhand, 24 to 26 sprint and 35 to 37 slide. BG_WeaponChangeAllowed also tests across groups,
// from WS_CYCLE to WS_RELOAD_CLOSE and from WS_MELEE_LUNGE to WS_OFFHAND_RECOVER, so the order of
// the groups matters too.
enum WeaponState : int32_t {
  WS_IDLE = 0,
  WS_RAISE = 1,
  WS_RAISE_ALT = 2,
  WS_LOWER = 3,
  WS_LOWER_QUICK = 4,
  WS_LOWER_ALT = 5,
  WS_SHOOT = 6,
  WS_CYCLE = 7,
  WS_RELOAD = 8,
  WS_RELOAD_STOP = 9,
  WS_RELOAD_OPEN = 10,
  WS_RELOAD_OPEN_STOP = 11,
  WS_RELOAD_CLOSE = 12,
  WS_MELEE_LUNGE = 13,
  WS_MELEE_SWING = 14,
  WS_MELEE_RECOVER = 15,
  WS_OFFHAND_LOWER = 16,
  WS_OFFHAND_READY = 17,
  WS_OFFHAND_HELD = 18,
  WS_OFFHAND_PRIMED = 19,
  WS_OFFHAND_RELEASE = 20,
  WS_OFFHAND_TRIGGER = 21,
  WS_OFFHAND_RECOVER = 22,
  WS_TRIGGER_DETONATOR = 23,
  WS_SPRINT_ENTER = 24,
  WS_SPRINT_HOLD = 25,
  WS_SPRINT_EXIT = 26,
  WS_FLINCH_ENTER = 27,
  WS_FLINCH_HOLD = 28,
  WS_FLINCH_EXIT = 29,
  WS_BLOCKED = 30,
  WS_BLOCKED_ALT = 31,
  WS_MANTLE = 32,
  WS_MANTLE_ALT = 33,
  WS_HIT_REACT = 34,
  WS_SLIDE_ENTER = 35,
  WS_SLIDE_HOLD = 36,
  WS_SLIDE_EXIT = 37,
  // One past the last state: valid states run from 0 to 37.
  WS_COUNT = 38,
};

// The numbers have gaps. Each name ending in FIRST opens a run that can reach up to the next named
// value: seven numbers from 41, seven from 48 and four from 55.
enum WeaponAnim : int32_t {
  WANIM_NONE = 0,
  WANIM_IDLE = 1,
  WANIM_FIRE = 2,
  WANIM_LASTSHOT = 3,
  WANIM_RECHAMBER = 4,
  WANIM_ADS_FIRE = 5,
  WANIM_ADS_LASTSHOT = 6,
  WANIM_ADS_RECHAMBER = 7,
  WANIM_HOLD = 8,
  WANIM_PRIMED_HOLD = 9,
  WANIM_MELEE_SWING = 10,
  WANIM_MELEE_LUNGE = 11,
  WANIM_MELEE_HIT_KILL = 12,  // follow-through, meleeResult 3
  WANIM_MELEE_HIT = 13,       // follow-through, meleeResult 1
  WANIM_MELEE_LUNGE_LOW = 14,
  WANIM_MELEE_LOW_HIT_KILL = 15,
  WANIM_MELEE_LOW_HIT = 16,
  WANIM_DROP = 17,
  WANIM_RAISE = 18,
  WANIM_FIRST_RAISE = 19,
  WANIM_RELOAD = 20,
  WANIM_RELOAD_EMPTY = 21,
  WANIM_RELOAD_START = 22,
  WANIM_RELOAD_END = 23,
  WANIM_ALT_DROP = 24,
  WANIM_ALT_RAISE = 25,
  WANIM_QUICK_DROP = 26,
  WANIM_QUICK_RAISE = 27,
  WANIM_EMPTY_DROP = 28,
  WANIM_EMPTY_RAISE = 29,
  WANIM_SPRINT_IN = 30,
  WANIM_SPRINT_OUT_SHORT = 31,
  WANIM_SPRINT_LOOP = 32,
  WANIM_SPRINT_OUT = 33,
  WANIM_FLINCH_START = 34,
  WANIM_FLINCH_LOOP = 35,
  WANIM_FLINCH_END = 36,
  WANIM_OFFHAND_PREPARE = 37,
  WANIM_DETONATE = 38,
  WANIM_MANTLE_FIRST = 41,
  WANIM_MANTLE_ALT_FIRST = 48,
  WANIM_HIT_REACT_FIRST = 55,
  WANIM_SLIDE_IN = 59,
  WANIM_SLIDE_LOOP = 60,
  WANIM_SLIDE_OUT = 61,
};

// The low eleven bits hold the animation number, 0 to 2047. Mask a stored value before comparing
// it with a WeaponAnim, because the toggle bit may be set on top.
constexpr int32_t WANIM_NUMBER_MASK = 0x7FF;
// The first bit above the number. WANIM_RAISE is 18, or 0x12, and reads 0x812 with the toggle set,
// so playing the same animation twice still changes the stored value.
constexpr int32_t WANIM_TOGGLE = 0x800;

// weaponModeBits.
constexpr uint32_t WMB_RELOAD_REQUEST = 0x1;
constexpr uint32_t WMB_OFFHAND_ACTIVE = 0x2;
constexpr uint32_t WMB_HOLD_BREATH = 0x4;
constexpr uint32_t WMB_ADS_DISABLED = 0x20;
constexpr uint32_t WMB_NIGHT_VISION = 0x40;
// While this is set, BG_CheckWeaponChange changes to no weapon and ignores the selected one.
constexpr uint32_t WMB_WEAPONS_DISABLED = 0x80;
constexpr uint32_t WMB_BOTH_BARRELS = 0x100;
constexpr uint32_t WMB_SECOND_BARREL = 0x200;
constexpr uint32_t WMB_KICK_PERCENT = 0x400;
constexpr uint32_t WMB_NO_UNDERBARREL_OFFHAND = 0x800;
constexpr uint32_t WMB_OFFHANDS_DISABLED = 0x1000;
constexpr uint32_t WMB_HIT_REACT_PENDING = 0x2000;
// Goes together with the altMode of the current weapon's slot: BG_FinishWeaponChange loads the bit
// from the slot when another weapon comes up, and flips both on an alt switch.
constexpr uint32_t WMB_ALT_MODE = 0x4000;
constexpr uint32_t WMB_NO_AUTO_RELOAD = 0x10000;
// Lives from the start of a change until BG_FinishRaise, so that with the quick-swap perk both the
// lowering and the raise are halved.
constexpr uint32_t WMB_QUICK_SWAP_PAIR = 0x40000;
constexpr uint32_t WMB_UNDERBARREL_OFFHAND = 0x80000;

// Command buttons of the weapon step (beside those of user_cmd.h).
constexpr uint32_t WBUTTON_ATTACK = 0x1;
constexpr uint32_t WBUTTON_HOLD_BREATH_ALT = 0x2;
constexpr uint32_t WBUTTON_MELEE = 0x4;
constexpr uint32_t WBUTTON_RELOAD = 0x10;
constexpr uint32_t WBUTTON_ADS = 0x800;
constexpr uint32_t WBUTTON_HOLD_BREATH = 0x2000;
constexpr uint32_t WBUTTON_OFFHAND_PRIMARY = 0x4000;
constexpr uint32_t WBUTTON_OFFHAND_SECONDARY = 0x8000;
constexpr uint32_t WBUTTON_NIGHT_VISION = 0x40000;
constexpr uint32_t WBUTTON_ATTACK_LEFT = 0x80000;
constexpr uint32_t WBUTTON_CANCEL_OFFHAND = 0x200000;
// Read as a level, not as a press: a toggle is due while this bit and WMB_ALT_MODE differ and the
// selected weapon is the current one.
constexpr uint32_t WBUTTON_ALT_MODE = 0x400000;
constexpr uint32_t WBUTTON_VARIABLE_ZOOM = 0x4000000;
constexpr uint32_t WBUTTON_CHARGE_WORD = 0x8000000;
constexpr uint32_t WBUTTON_THIRD_PERSON_ADS = 0x10000000;

// Perk bits the weapon rules read (bit n of the two perk words).
constexpr int32_t PERKBIT_BULLETACCURACY = 0;
// These are indices, not masks like the constants above. Several are 32 or more, so shifting a
// 32-bit one by them would be undefined.
constexpr int32_t PERKBIT_FASTRELOAD = 1;
constexpr int32_t PERKBIT_ROF = 2;
constexpr int32_t PERKBIT_HOLDBREATH = 3;
constexpr int32_t PERKBIT_QUICKDRAW = 15;
constexpr int32_t PERKBIT_IMPROVEDHOLDBREATH = 16;
constexpr int32_t PERKBIT_FASTOFFHAND = 19;
constexpr int32_t PERKBIT_FASTERMELEE = 23;
constexpr int32_t PERKBIT_REDUCEDSWAY = 24;
constexpr int32_t PERKBIT_SPRINTRELOAD = 32;
constexpr int32_t PERKBIT_FASTSNIPE = 41;
constexpr int32_t PERKBIT_QUICKSWAP = 44;

// Both ends are included.
inline bool BG_WeaponStateIn(int32_t s, int32_t lo, int32_t hi) { return s >= lo && s <= hi; }
inline bool BG_IsRaisingState(int32_t s) { return s == WS_RAISE || s == WS_RAISE_ALT; }
inline bool BG_IsDroppingState(int32_t s) { return s >= WS_LOWER && s <= WS_LOWER_ALT; }
inline bool BG_IsReloadingState(int32_t s) { return s >= WS_RELOAD && s <= WS_RELOAD_CLOSE; }
inline bool BG_IsMeleeState(int32_t s) { return s >= WS_MELEE_LUNGE && s <= WS_MELEE_RECOVER; }
// Ends at WS_OFFHAND_RECOVER, 22, so WS_TRIGGER_DETONATOR, 23, counts neither as an offhand state
// nor as busy.
inline bool BG_IsOffhandState(int32_t s) { return s >= WS_OFFHAND_LOWER && s <= WS_OFFHAND_RECOVER; }
inline bool BG_IsSprintState(int32_t s) { return s >= WS_SPRINT_ENTER && s <= WS_SPRINT_EXIT; }
inline bool BG_IsBlockedState(int32_t s) { return s == WS_BLOCKED || s == WS_BLOCKED_ALT; }
inline bool BG_IsMantleState(int32_t s) { return s == WS_MANTLE || s == WS_MANTLE_ALT; }
inline bool BG_IsSlideState(int32_t s) { return s >= WS_SLIDE_ENTER && s <= WS_SLIDE_EXIT; }
// No fire, no switch, no offhand start, no sprint change.
inline bool BG_IsBusyState(int32_t s) { return BG_IsOffhandState(s) || BG_IsBlockedState(s); }
