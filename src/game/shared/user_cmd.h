#pragma once
// One frame of input from a client, a bot brain or an agent brain: 15 words, the server time
// first. The wire coder reads and writes the fields at these byte offsets.
#include <cstddef>
#include <cstdint>

// Button bits the movement code reads.
enum UserCmdButton : uint32_t {
  BUTTON_FIRE = 0x1,
  BUTTON_SPRINT = 0x2,
  BUTTON_MELEE = 0x4,
  BUTTON_LEAN_LEFT = 0x40,
  BUTTON_LEAN_RIGHT = 0x80,
  BUTTON_PRONE = 0x100,
  BUTTON_CROUCH = 0x200,
  BUTTON_JUMP = 0x400,
  BUTTON_ADS = 0x800,
  BUTTON_NO_FORCED_STANCE = 0x1000,
  BUTTON_QUARTER_SPEED = 0x4000,
  BUTTON_HALF_SPEED = 0x8000,
  BUTTON_NIGHT_VISION = 0x40000,
  BUTTON_FIRE_LEFT = 0x80000,
  BUTTON_NO_MOVE_INPUT = 0x100000,
  BUTTON_HOLD = 0x800000,
  BUTTON_EXTRA16 = 0x8000000,
  BUTTON_SLIDE = 0x20000000,
};

struct UserCmd {
  int32_t time;          // ms: the server time the command belongs to
  uint32_t buttonBits;   // UserCmdButton bits, 30 used
  int32_t aimAngles[3];  // pitch, yaw, roll as 16-bit angles in the low bits
  uint32_t selectedWeapon;  // PackedWeapon
  int32_t selectedOffhand;  // 16 bits used
  int8_t moveForward;       // -127..127
  int8_t moveRight;
  uint16_t extra16;      // sent only with BUTTON_EXTRA16
  uint16_t meleeTarget;  // 11 bits used; sent only with BUTTON_MELEE
  uint8_t meleeParam;
  uint8_t steerBytes[3];   // sent only with button 0x10000
  uint8_t remoteBytes[5];  // sent only with BUTTON_NO_MOVE_INPUT; the first two steer a remote missile
  uint8_t pad43;
  uint32_t word18;  // 18 bits sent
  uint16_t half48;
  uint16_t pad50;
  int32_t words[2];
};
static_assert(sizeof(UserCmd) == 60);
static_assert(offsetof(UserCmd, buttonBits) == 4 && offsetof(UserCmd, aimAngles) == 8);
static_assert(offsetof(UserCmd, selectedWeapon) == 20 && offsetof(UserCmd, selectedOffhand) == 24);
static_assert(offsetof(UserCmd, moveForward) == 28 && offsetof(UserCmd, moveRight) == 29);
static_assert(offsetof(UserCmd, extra16) == 30 && offsetof(UserCmd, meleeTarget) == 32);
static_assert(offsetof(UserCmd, meleeParam) == 34 && offsetof(UserCmd, steerBytes) == 35);
static_assert(offsetof(UserCmd, remoteBytes) == 38 && offsetof(UserCmd, word18) == 44);
static_assert(offsetof(UserCmd, half48) == 48 && offsetof(UserCmd, words) == 52);
