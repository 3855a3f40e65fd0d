#pragma once
// The player state shared by server, game and movement: the authoritative state of one player
// or agent. The delta coders address its fields by byte offset; the offsets asserted below are
// the ones they code. Blocks owned by rules that keep their own layout are kept as words here.
#include <cstddef>
#include <cstdint>

#include "game/shared/entity_state.h"

enum MoveType : int32_t {
  MOVE_NORMAL = 0,
  MOVE_LINKED = 1,
  MOVE_GHOST = 2,
  MOVE_GHOST_FAST = 3,
  MOVE_NORMAL_LIMITED = 4,  // no sprint, no melee charge
  MOVE_SPECTATE = 5,
  MOVE_FROZEN = 6,
  MOVE_DEAD = 7,  // this and above count as dead
  MOVE_DEAD_LINKED = 8,
};

enum MoveFlags : uint32_t {
  MOVEF_PRONE = 0x1,
  MOVEF_CROUCH = 0x2,
  MOVEF_MANTLE = 0x4,
  MOVEF_LADDER = 0x8,
  MOVEF_SIGHTS = 0x10,
  MOVEF_BACKPEDAL = 0x20,
  MOVEF_SLOW_AIM = 0x40,
  MOVEF_HARD_LANDING = 0x80,
  MOVEF_KNOCKBACK = 0x100,
  MOVEF_PRONE_STILL = 0x200,
  MOVEF_SPAWN_HOLD = 0x400,
  MOVEF_FROZEN = 0x800,
  MOVEF_OFF_LADDER = 0x1000,
  MOVEF_JUMPED = 0x2000,
  MOVEF_SPRINT = 0x4000,
  MOVEF_SHOCKED = 0x8000,
  MOVEF_MELEE_CHARGE = 0x10000,
  MOVEF_NO_SPRINT = 0x20000,
  MOVEF_NO_JUMP = 0x40000,
  MOVEF_NO_STEER = 0x80000,
  MOVEF_SLIDE = 0x100000,
};

constexpr uint32_t PS_STATUS_LAST_STAND = 0x800;
constexpr uint32_t PS_STATUS_USING_ENTITY = 0x200000;
constexpr uint32_t PS_STATUS_MOVER_PUSHED = 0x1000000;
constexpr uint32_t PS_STATUS_TRACE_OPTION = 0x2000000;

constexpr uint32_t PS_CONTROL_FREE_LOOK = 0x1;
constexpr uint32_t PS_CONTROL_REMOTE = 0x4;

constexpr uint32_t PS_EFLAG_CROUCHING = 0x4;
constexpr uint32_t PS_EFLAG_PRONE = 0x8;
constexpr uint32_t PS_EFLAG_HOLD = 0x100;
constexpr uint32_t PS_EFLAG_TURRET_MODES = 0x3800;
constexpr uint32_t PS_EFLAG_TURRET_VIEW = 0x2000;
constexpr uint32_t PS_EFLAG_MANTLING = 0x20000;
constexpr uint32_t PS_EFLAG_KEEP_VELOCITY = 0x200000;
constexpr uint32_t PS_EFLAG_FIRING = 0x800000;

// A four-slot event ring with its running 8-bit sequence.
struct PlayerEventQueue {
  int32_t sequence;
  EventSlot events[4];
  int32_t copiedSequence;  // the sequence already copied to the entity state
};

// The external ring: the same content, its copied sequence ahead of the slots.
struct PlayerExternalEventQueue {
  int32_t sequence;
  int32_t copiedSequence;
  EventSlot events[4];
};

// One hand of the weapon state machine.
struct WeaponHandState {
  int32_t anim;         // WeaponAnim in bits 0..10; 0x800 flips when the animation is set again
  int32_t stateTimer;   // ms; the state's timeout runs when it reaches 0
  int32_t delayTimer;   // ms; the shot, throw, ammo add or detonation happens when it runs out
  int32_t kickTimer;    // ms during which the kick of the last shots applies
  int32_t state;        // WeaponState
  uint32_t triggerFlags;  // bit 0: fire pressed anew during the current burst
  int32_t burstShots;   // shots of the current trigger pull, 0..4
};
static_assert(sizeof(WeaponHandState) == 28);

struct SprintRecord {
  int32_t sprintNeedsRelease;
  int32_t sprintRanOut;
  int32_t sprintBegan;
  int32_t sprintStopped;
  int32_t sprintAllowance;
};

// The state of one held weapon, beside its entry in heldWeapons.
struct WeaponSlotState {
  uint8_t raisedBefore;  // 0 until the first raise (selects the first-raise animation)
  uint8_t dualWield;
  uint8_t altMode;  // restored when the weapon is raised
  uint8_t rechamberPending[2];
  uint8_t pad5[3];
  int32_t zoomLevel;  // variable zoom 0..2
  uint8_t sightToggle;
  uint8_t attachmentSightToggle;
  uint8_t pad14[2];
};
static_assert(sizeof(WeaponSlotState) == 16 && offsetof(WeaponSlotState, zoomLevel) == 8 &&
              offsetof(WeaponSlotState, sightToggle) == 12);

struct AmmoEntry {
  uint64_t key;
  int32_t count;
  int32_t pad;
};

struct ClipEntry {
  uint64_t key;
  int32_t amounts[2];
};

struct PlayerState {
  int32_t lastCommandTime;
  int32_t moveType;  // MoveType
  int32_t moveTimer;
  uint32_t moveFlags;  // MoveFlags
  uint32_t statusFlags;
  uint32_t controlFlags;
  int32_t stepCycle;
  float position[3];
  float velocity[3];
  int32_t fuseTimeLeft;
  int32_t returnGrenadeOwner;
  int32_t returnGrenadeFuse;
  uint32_t returnGrenadeWeapon;
  int32_t moverEnt;
  int32_t otherWords72[3];
  int32_t useEnt;
  int32_t lastFoliageSound;
  int32_t gravityAccel;
  int32_t runSpeed;
  float angleOffsets[3];
  int32_t groundEntity;
  float ladderFacing[3];
  int32_t jumpStartTime;
  float jumpStartHeight;
  int32_t lowerAnimTimer;
  int32_t lowerAnim;
  int32_t upperAnimTimer;
  int32_t upperAnim;
  int32_t animMoveType;
  int32_t hitSlowTimer;
  int32_t hitSlowCopy;
  int32_t flinchRequest;
  int32_t legsYaw;
  int32_t idleTurnStartTime;
  int32_t idleTurnLeft;
  int32_t idleTurnRemaining;
  int32_t corpseWord;
  int32_t vehicleEnt;
  // the vehicle-riding block
  uint32_t vehicleFlags;
  int32_t vehicleTargetEnt;
  float vehicleOrigin[3];
  float vehicleAngles[3];
  float vehicleMove[3];
  float vehicleAngularVelocity[3];
  float vehicleTilt[4];
  float vehicleTurretAngles[2];
  int32_t splineIndex;
  int32_t splineNode;
  float splineValues[3];
  uint32_t entityFlags;
  PlayerEventQueue events;
  int32_t adsFullTime;
  PlayerExternalEventQueue externalEvents;
  int32_t entityNumber;
  int32_t word384;
  float viewAngles[3];
  int32_t eyeHeightGoal;
  float eyeHeight;
  int32_t eyeBlendStart;
  int32_t eyeBlendGoal;
  int32_t eyeBlendDownward;
  float viewLimitCenter[2];
  float viewLimitRange[2];
  int32_t word436;
  int32_t lastDamageYaw;
  int32_t words444[4];
  int32_t yawWhenDead;
  int32_t words464[2];
  float proneBodyYaw;
  float proneBodyPitch;
  float proneChestPitch;
  int32_t turretUsed;
  int32_t turretEnt;
  // reference angles, a word for the entity state, the view reference and return-grenade
  // entities and the words of other rules
  int32_t linkWords[21];
  SprintRecord sprint;
  float weaponSwayScale;
  int32_t breathHeldTime;
  float scriptSpeedFactor;
  float fuseTimeScale;
  int32_t mantleState[15];
  uint32_t slideFlags;
  int32_t slideEndTime;
  float leanAmount;
  WeaponHandState weaponHands[2];
  uint32_t heldWeapons[15];
  WeaponSlotState weaponSlots[15];
  uint32_t offhandWeapon;
  int32_t firstOffhandClass;
  int32_t secondOffhandClass;
  uint32_t currentWeapon;
  uint32_t weaponModeBits;
  float adsFraction;
  float spreadScale;
  int32_t adsSecondWord;
  int32_t spreadLevel;
  int32_t spreadMode;
  float spreadCap;
  int32_t dualWieldActive;
  AmmoEntry ammo[15];
  ClipEntry clips[15];
  int32_t lockOn[6];
  int32_t adsZeroTime;
  uint32_t primaryKeptWeapon;
  const void* weaponAnimTables[2][124];
  int32_t chargeDistance;
  int32_t chargeTime;
  int32_t chargeTarget;
  int32_t meleeResult;
  int32_t commandExtraValue;
  uint32_t perks[2];
  // The perk in each of the nine perk slots (its perk-table value, 0 none), by slot index.
  int32_t perkSlots[9];
  int32_t actionSlotType[4];  // 0 none, 1 weapon, 2 alternate mode, 3 night vision
  uint32_t actionSlotWeapon[4];
  // shellshock, HUD, objectives and archive blocks
  uint8_t laterBlocks[13036 - 3680];
  // 4 bits per entity-settings record (32 records): value + 1 in bits 0..2, the flag in bit 3.
  uint32_t entitySettingBits[4];
  uint8_t lastBlock[13056 - 13052];
};
static_assert(sizeof(PlayerState) == 13056);
// Offsets the coders and the base user command use.
static_assert(offsetof(PlayerState, moveFlags) == 12 && offsetof(PlayerState, statusFlags) == 16);
static_assert(offsetof(PlayerState, position) == 28 && offsetof(PlayerState, velocity) == 40);
static_assert(offsetof(PlayerState, moverEnt) == 68 && offsetof(PlayerState, useEnt) == 84);
static_assert(offsetof(PlayerState, gravityAccel) == 92 && offsetof(PlayerState, angleOffsets) == 100);
static_assert(offsetof(PlayerState, groundEntity) == 112 && offsetof(PlayerState, lowerAnim) == 140);
static_assert(offsetof(PlayerState, legsYaw) == 168 && offsetof(PlayerState, vehicleEnt) == 188);
static_assert(offsetof(PlayerState, splineIndex) == 272 && offsetof(PlayerState, entityFlags) == 292);
static_assert(offsetof(PlayerState, events) == 296 && offsetof(PlayerState, adsFullTime) == 336);
static_assert(offsetof(PlayerState, externalEvents) == 340 && offsetof(PlayerState, externalEvents.events) == 348);
static_assert(offsetof(PlayerState, entityNumber) == 380 && offsetof(PlayerState, viewAngles) == 388);
static_assert(offsetof(PlayerState, eyeHeightGoal) == 400 && offsetof(PlayerState, eyeBlendDownward) == 416);
static_assert(offsetof(PlayerState, lastDamageYaw) == 440 && offsetof(PlayerState, proneBodyYaw) == 472);
static_assert(offsetof(PlayerState, turretEnt) == 488 && offsetof(PlayerState, sprint) == 576);
static_assert(offsetof(PlayerState, weaponSwayScale) == 596 && offsetof(PlayerState, mantleState) == 612);
static_assert(offsetof(PlayerState, slideFlags) == 672 && offsetof(PlayerState, leanAmount) == 680);
static_assert(offsetof(PlayerState, weaponHands) == 684 && offsetof(PlayerState, weaponHands[1].state) == 728);
static_assert(offsetof(PlayerState, offhandWeapon) == 1040 && offsetof(PlayerState, currentWeapon) == 1052);
static_assert(offsetof(PlayerState, weaponModeBits) == 1056 && offsetof(PlayerState, adsFraction) == 1060);
static_assert(offsetof(PlayerState, dualWieldActive) == 1084 && offsetof(PlayerState, lockOn) == 1568);
static_assert(offsetof(PlayerState, chargeDistance) == 3584 && offsetof(PlayerState, chargeTarget) == 3592);
static_assert(offsetof(PlayerState, commandExtraValue) == 3600 && offsetof(PlayerState, perks) == 3604);
static_assert(offsetof(PlayerState, perkSlots) == 3612 && offsetof(PlayerState, actionSlotType) == 3648 &&
              offsetof(PlayerState, actionSlotWeapon) == 3664 && offsetof(PlayerState, laterBlocks) == 3680);
static_assert(offsetof(PlayerState, entitySettingBits) == 13036);

// Sub-records carried inside the player state.
constexpr int32_t PS_SUBRECORD_A_OFFSET = 3752;
constexpr int32_t PS_SUBRECORD_A_SIZE = 40;
constexpr int32_t PS_SUBRECORD_A_COUNT = 32;
constexpr int32_t PS_SUBRECORD_B_OFFSET = 5048;
constexpr int32_t PS_SUBRECORD_B_SIZE = 168;
constexpr int32_t PS_SUBRECORD_B_COUNT = 45;  // a list of 30, then a list of 15 at 10088
constexpr int32_t PS_PACKED_OMNVARS_OFFSET = 12608;
constexpr int32_t PS_PACKED_OMNVARS_MAX = 47;
static_assert(PS_SUBRECORD_B_OFFSET + PS_SUBRECORD_B_SIZE * PS_SUBRECORD_B_COUNT <= 13056);
static_assert(PS_PACKED_OMNVARS_OFFSET + 8 * PS_PACKED_OMNVARS_MAX <= 12992);

// True when the state exists and the current weapon is in its alternate variant.
bool BG_PlayerFlagBit14(const PlayerState* ps);
