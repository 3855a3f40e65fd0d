#pragma once
// The player animation script: which animation a player's legs and torso play for each move
// type, event and set of conditions, read from four text files at every game module start,
// and the animation table built from the "multiplayer" anim tree that the script names.
#include <cstddef>
#include <cstdint>

#include "game/shared/movement/bg_mantle_playback.h"

struct XAnimSet;
struct XAnimTree;
struct DObj;
struct PlayerState;
struct EntityState;

constexpr int32_t MAX_PLAYER_ANIMATIONS = 1640;
constexpr int32_t ANIM_MOVETYPE_FIXED = 22;      // move types 0..21; transition move types follow
constexpr int32_t ANIM_MOVETYPE_COUNT = 57;
constexpr int32_t MAX_TRANSITION_MOVETYPES = 35;
constexpr int32_t ANIM_EVENT_COUNT = 24;
constexpr int32_t ANIM_CONDITION_COUNT = 17;
constexpr int32_t MAX_ANIMSCRIPT_ITEMS = 1320;
constexpr int32_t MAX_ANIMSCRIPT_ITEMS_PER_SCRIPT = 64;
constexpr int32_t MAX_ANIMSCRIPT_TRANSITIONS = 512;
constexpr int32_t MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT = 16;
constexpr int32_t MAX_ITEM_CONDITIONS = 3;
constexpr int32_t MAX_ITEM_COMMANDS = 11;
constexpr int32_t MAX_AIM_SETS = 64;
constexpr int32_t MAX_LEAN_SETS = 2;
constexpr int32_t MAX_TURN_SETS = 48;
constexpr int32_t MAX_TWITCH_SETS = 48;
constexpr int32_t MAX_TWITCHES = 5;
constexpr int32_t MAX_SYNC_GROUPS = 7;
constexpr int32_t MAX_PLAYER_ANIM_TYPES = 64;
constexpr int32_t PLAYER_ANIM_TYPE_SLOTS = 160;
constexpr int32_t MAX_LEGS_COMPACT = 1024;
constexpr int32_t MAX_TORSO_COMPACT = 256;
constexpr int32_t PLAYER_ANIM_NAME_MAX = 34;
constexpr int32_t FIXED_PLAYER_ANIMS = 23;
constexpr int32_t MAX_CLIENT_ANIM_INFOS = 64;
constexpr int32_t ANIM_TOGGLEBIT = 0x800;
constexpr int32_t ANIM_TIMER_BUSY = 500;  // tenths of a millisecond

enum AnimMoveType : int32_t {
  ANIM_MT_UNUSED, ANIM_MT_IDLE, ANIM_MT_IDLECR, ANIM_MT_IDLEPRONE, ANIM_MT_WALK, ANIM_MT_WALKBK, ANIM_MT_WALKCR,
  ANIM_MT_WALKCRBK, ANIM_MT_WALKPRONE, ANIM_MT_WALKPRONEBK, ANIM_MT_RUN, ANIM_MT_RUNBK, ANIM_MT_RUNCR,
  ANIM_MT_RUNCRBK, ANIM_MT_CLIMBUP, ANIM_MT_CLIMBDOWN, ANIM_MT_SPRINT, ANIM_MT_MANTLE, ANIM_MT_IDLELASTSTAND,
  ANIM_MT_CRAWLLASTSTAND, ANIM_MT_CRAWLLASTSTANDBK, ANIM_MT_SLIDE_MOVE,
};

enum AnimScriptEvent : int32_t {
  ANIM_ET_DEATH, ANIM_ET_FIREWEAPON, ANIM_ET_JUMP, ANIM_ET_JUMPBK, ANIM_ET_LAND, ANIM_ET_DROPWEAPON,
  ANIM_ET_RAISEWEAPON, ANIM_ET_CLIMBMOUNT, ANIM_ET_CLIMBDISMOUNT, ANIM_ET_RELOAD, ANIM_ET_MELEEATTACK,
  ANIM_ET_KNIFE_MELEE, ANIM_ET_KNIFE_MELEE_CHARGE_HIGH, ANIM_ET_KNIFE_MELEE_CHARGE_LOW, ANIM_ET_SHELLSHOCK,
  ANIM_ET_STUNNED, ANIM_ET_ROCKET_CORPSE, ANIM_ET_FLINCH, ANIM_ET_PREPARE_GRENADE, ANIM_ET_PREPARE_THROWINGKNIFE,
  ANIM_ET_THROW_GRENADE, ANIM_ET_THROW_THROWINGKNIFE, ANIM_ET_DETONATE, ANIM_ET_PULLOUT_TROPHYSYSTEM,
};

enum AnimBodyPart : int32_t { ANIM_BP_UNUSED, ANIM_BP_LEGS, ANIM_BP_TORSO, ANIM_BP_BOTH, ANIM_BP_SKIP };

enum AnimCondition : int32_t {
  ANIM_COND_PLAYERANIMTYPE, ANIM_COND_WEAPONCLASS, ANIM_COND_MOUNTED, ANIM_COND_MOVETYPE, ANIM_COND_CROUCHING,
  ANIM_COND_FIRING, ANIM_COND_WEAPON_POSITION, ANIM_COND_STRAFING, ANIM_COND_DAMAGETYPE, ANIM_COND_HITLOCATION,
  ANIM_COND_HITDIRECTION, ANIM_COND_AKIMBO, ANIM_COND_NEXTWEAPON, ANIM_COND_NEXTWEAPON_AKIMBO,
  ANIM_COND_PLAYERANIMTYPEPRIMARY, ANIM_COND_MANTLE_STATE, ANIM_COND_FEMALE,
};

enum PlayerAnimFlags : uint32_t {
  PANIMFLAG_NOT_PRIMITIVE = 0x1,
  PANIMFLAG_CLIMB_MOVES = 0x2,
  PANIMFLAG_TURRET = 0x4,
  PANIMFLAG_FIRE = 0x8,
  PANIMFLAG_RELOAD = 0x10,
  PANIMFLAG_STRAFE_LEFT = 0x20,
  PANIMFLAG_STRAFE_RIGHT = 0x40,
  PANIMFLAG_DEATH = 0x80,
  PANIMFLAG_LOOPED = 0x100,
  PANIMFLAG_KNIFE_MELEE = 0x200,
  PANIMFLAG_KNIFE_RIGHT_HAND = 0x400,
  PANIMFLAG_THROW = 0x800,
  PANIMFLAG_PREPARE_THROW = 0x1000,
  PANIMFLAG_DROP_WEAPON = 0x2000,
  PANIMFLAG_DROP_NEXT_TYPE27 = 0x4000,
  PANIMFLAG_DROP_NEXT_TYPE23 = 0x8000,
  PANIMFLAG_FIRE_TYPE13 = 0x10000,
  PANIMFLAG_UPPER_ACTION = 0x20000,
  PANIMFLAG_NO_PITCH_AIM = 0x40000,
  PANIMFLAG_ROOT_MOTION = 0x80000,
  PANIMFLAG_TRANSITION = 0x100000,
  PANIMFLAG_SYNCHRONIZED = 0x200000,
  PANIMFLAG_IDLE = 0x400000,
  PANIMFLAG_TWITCH = 0x800000,
  PANIMFLAG_TURN = 0x1000000,
  PANIMFLAG_IDLE_TRANSITION = 0x2000000,
  PANIMFLAG_SPEED_SCALED = 0x4000000,
  PANIMFLAG_UNREFERENCED = 0x8000000,
};

struct PlayerAnimation {
  const char* name;
  uint64_t moveTypeMask;
  float moveSpeed;
  int32_t nameHash;
  uint32_t flags;
  int16_t blendTime;  // ms; -1 default
  uint16_t duration;  // ms
  uint16_t meleeVictimAnim;
  uint8_t reloadAnim;
  uint8_t aimSet;  // set index + 1, 0 none (and so on)
  uint8_t leanSet;
  uint8_t turnSet;
  uint8_t twitchSet;
  uint8_t syncGroup;
};

struct AnimScriptCondition {
  int32_t index;
  uint32_t value[2];  // low word first
};

struct AnimScriptCommand {
  int16_t bodyPart;
  int16_t animIndex;
  int16_t duration;  // ms
};

struct AnimScriptItem {
  int32_t numConditions;
  AnimScriptCondition conditions[MAX_ITEM_CONDITIONS];
  int32_t numCommands;
  AnimScriptCommand commands[MAX_ITEM_COMMANDS];
};

enum AnimTransitionTrigger : int32_t {
  ANIM_TRANS_MOVETYPE = 0,
  ANIM_TRANS_MOVETYPE_NOT_STRAFING = 1,
  ANIM_TRANS_ANIM_COMPLETE = 2,
  ANIM_TRANS_ANIM_CHANGE = 3,
};

struct AnimTransition {
  int32_t trigger;
  int32_t moveType;
  int32_t target;  // 0 exit
};

constexpr uint32_t ANIMSCRIPT_CHOOSE_ONCE = 0x1;
constexpr uint32_t ANIMSCRIPT_PRONE_TRANSITION = 0x2;
constexpr uint32_t ANIMSCRIPT_INTERRUPT_TORSO = 0x4;

struct AnimScript {
  int32_t numItems;
  AnimScriptItem* items[MAX_ANIMSCRIPT_ITEMS_PER_SCRIPT];
  int32_t numTransitions;
  AnimTransition* transitions[MAX_ANIMSCRIPT_TRANSITIONS_PER_SCRIPT];
  uint32_t flags;
};

struct AnimTwitchSet {
  int16_t anims[MAX_TWITCHES];
  int32_t count;
  float cycleLength;  // seconds
};

struct AnimScriptData {
  PlayerAnimation animations[MAX_PLAYER_ANIMATIONS];
  uint32_t numAnimations;
  AnimScript scripts[1][ANIM_MOVETYPE_COUNT];
  AnimScript eventScripts[ANIM_EVENT_COUNT];
  AnimScriptItem items[MAX_ANIMSCRIPT_ITEMS];
  int32_t numItems;
  AnimTransition transitions[MAX_ANIMSCRIPT_TRANSITIONS];
  int32_t numTransitions;
  int16_t aimSets[MAX_AIM_SETS][8];
  int16_t leanSets[MAX_LEAN_SETS][2];
  int16_t turnSets[MAX_TURN_SETS][2];
  int32_t numTurnSets;
  AnimTwitchSet twitchSets[MAX_TWITCH_SETS];
  int32_t numTwitchSets;
  XAnimSet* animTree;
  uint16_t upperAnim;  // tree index of "torso"
  uint16_t lowerAnim;  // tree index of "legs"
  uint16_t rootAnim;
  uint16_t aimAnims[21];
  int16_t animToTorsoCompact[MAX_PLAYER_ANIMATIONS];
  int16_t torsoCompactToAnim[MAX_TORSO_COMPACT];
  int16_t animToLegsCompact[MAX_PLAYER_ANIMATIONS];
  int16_t legsCompactToAnim[MAX_LEGS_COMPACT];
};

// Indices into aimAnims.
enum PlayerAimAnim : int32_t {
  PAIM_STANDARD = 0,   // then stndrd_aim_1 .. _9 without 5 at 1..8
  PAIM_STRAFE = 9,     // then strafe_aim_1 .. _9 at 10..17
  PAIM_LEAN = 18,
  PAIM_LEAN_LEFT = 19,
  PAIM_LEAN_RIGHT = 20,
};

// Pass 1's list of the names the script uses: the reference slot receives the tree index.
struct AnimNameListEntry {
  uint16_t slot[4];
  int32_t nameHash;
  char name[36];
};

// One channel (legs or torso) of the model playback.
struct AnimChannel {
  float yaw;
  int32_t yawing;
  float pitch;
  int32_t pitching;
  int32_t anim;  // with toggle bit
  const PlayerAnimation* animInfo;
  int32_t blendTime;  // ms
  float lastPosition[3];
  int32_t onMover;
  float moverOrigin[3];
  float moverAngles[3];
  float rate;
  int32_t rateTime;  // level time of the last rate update
};

struct ClientPartModel {
  uint8_t present;
  char modelName[64];
  char tagName[64];
};

struct ClientAnimInfo {
  int32_t clientNumber;
  int32_t modelValid;
  char modelName[64];
  ClientPartModel partModels[6];
  int32_t rebuildOnTorsoEnd;
  int32_t rebuildModel;
  int32_t clearTree;
  uint32_t weaponAttached;
  uint32_t storedPartMask[8];
  uint8_t hideRocket;
  XAnimTree* animTree;
  AnimChannel legs;
  AnimChannel torso;
  int32_t victimSwitch;
  float legsYaw;
  float lean;
  float viewAngles[3];
  int32_t useAnimClass;
  int32_t lowerAnim;
  int32_t upperAnim;
  float proneTorsoPitch;
  float proneWaistPitch;
  MantlePlayback mantle;  // while mantling
  int32_t rateOverrideFlags;
  float rateOverride;
  uint32_t conditions[ANIM_CONDITION_COUNT][2];
  int32_t stanceBlendUntil;
  int32_t akimbo;
  int32_t gender;
};

// Model services the game supplies for the player model build.
struct DObjModelEntry;
struct XModel;
struct BgModelCallbacks {
  // Fills the body models of the entity; returns their count.
  int32_t (*bodyModels)(const EntityState* es, const ClientAnimInfo* ci, DObjModelEntry* out, int32_t max);
  void (*freeModel)(int32_t entityNumber, int32_t clientNumber);
  XModel* (*findModel)(const char* name);
  // Appends the weapons' models; writes where the hands and second weapon's models start (-1
  // none) and returns the new count.
  int32_t (*weaponModels)(uint32_t hands, uint32_t second, uint32_t back, DObjModelEntry* list, int32_t count,
                          int32_t max, int32_t* handsStart, int32_t* secondStart);
  DObj* (*createModel)(int32_t entityNumber, int32_t clientNumber, const DObjModelEntry* list, int32_t count);
};

// The shared-rules context: the animation script data and one animation record per client.
struct BgContext {
  AnimScriptData* animScriptData;
  ClientAnimInfo clientInfo[MAX_CLIENT_ANIM_INFOS];
  XAnimSet* animTree;
  uint64_t fixedAnimSlots[FIXED_PLAYER_ANIMS];
  int32_t animUser;
  int32_t frameMsec;
  int32_t levelTime;
  bool serverThread;
  BgModelCallbacks models;
  // The animated model of an entity on the calling side (null: none), e.g. a ridden vehicle's.
  const DObj* (*entityModel)(int32_t localClient, int32_t entityNumber);
};

// The calling thread's context (null until set).
BgContext* BG_GetContext();
void BG_SetContext(BgContext* context);
AnimScriptData* BG_GetAnimScriptData();
ClientAnimInfo* BG_GetClientAnimInfo(int32_t clientNumber);

// Where the parser and the anim types loader read their files (null: the database's raw
// files). The reader returns the text of the path, or null when there is none.
using BgRawFileReader = const char* (*)(const char* path);
void BG_SetAnimScriptFileReader(BgRawFileReader reader);
// The text of a raw file through that reader (null when there is none).
const char* BG_AnimReadRawFile(const char* path);

// ---- Names and lookups ----
int32_t BG_StringHashValue(const char* text);
struct AnimStringItem {
  const char* name;
  int32_t hash;
};
int32_t BG_IndexForString(const char* token, AnimStringItem* table, bool allowFail);
int32_t BG_MoveTypeIndexForString(const char* token, bool allowFail);
int32_t BG_AnimationIndexForString(const char* name, int32_t unused, uint8_t* markers, uint8_t marker);

// ---- Parsing (two passes) ----
void BG_AnimParseAnimScript(AnimScriptData* data, const char* mapName, AnimNameListEntry* nameList,
                            uint32_t* nameCount, uint8_t* markers);
[[noreturn]] void BG_AnimScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Anim types and set loading ----
void BG_LoadPlayerAnimTypes();
int32_t BG_GetPlayerAnimTypeCount();
const char* BG_GetPlayerAnimTypeName(int32_t index);
void BG_ResetPlayerAnimTypeNames();
void BG_FillPlayerAnimTypeNames();
void BG_SetPlayerAnimTypeName(int32_t slot, const char* name);
void BG_RegisterFixedPlayerAnims();
void BG_BindPlayerAnimTree();
void BG_BuildPlayerAnimations(const char* mapName);
// The same over a given pass-1 name list.
void BG_BuildPlayerAnimationsFrom(const char* mapName, const AnimNameListEntry* list, uint32_t count);
void BG_BuildCompactAnimIndices(const uint8_t* markers, int32_t count);
void BG_MarkReloadAnims(AnimScriptData* data);
// The whole load of a game module start: clear, register, pass 1, tree load, bind, build.
void BG_LoadPlayerAnimSet(const char* mapName);

// ---- Run-time ----
struct PlayerMoveContext;
void BG_UpdateConditionsFromPlayerState(PlayerMoveContext* pm);
// What the weapon step tells the script: the weapon being switched to (its player animation
// type and dual-wield flag), the weapon just raised (its type and class) and the aim.
void BG_SetNextWeaponConditions(const PlayerState* ps, uint32_t weapon, bool dualWield);
void BG_SetRaisedWeaponConditions(const PlayerState* ps, uint32_t weapon, bool alt);
void BG_SetWeaponPositionCondition(const PlayerState* ps, bool aimed);
void BG_SetConditionBit(ClientAnimInfo* ci, int32_t condition, int32_t bit);
void BG_SetConditionValue(ClientAnimInfo* ci, int32_t condition, uint64_t value);
int32_t BG_GetConditionValue(const ClientAnimInfo* ci, int32_t condition);
int32_t BG_GetStrafeDirection(const PlayerMoveContext* pm);
AnimScriptItem* BG_FindMatchingScriptItem(const ClientAnimInfo* ci, const AnimScript* script);
bool BG_FindAnimScriptItem(int32_t clientNumber, int32_t state, int32_t moveType);
int32_t BG_PlayMoveTypeScript(PlayerState* ps, int32_t state, int32_t moveType, bool force, int32_t idleTurn);
int32_t BG_AnimScriptEventChoice(PlayerState* ps, int32_t event, bool keepSame, bool force, uint32_t* seed);
int32_t BG_SetPlayerAnim(PlayerState* ps, int32_t anim, int32_t bodyPart, int32_t duration, bool transition,
                         bool keepSame, bool force, bool interrupt, int32_t idleTurn);
int32_t BG_GetAnimCompleteTarget(int32_t state, int32_t moveType);
int32_t BG_ClearTorsoDropWeaponAnim(PlayerState* ps);
void BG_ClearTorsoPrepareThrowAnim(PlayerState* ps);
void BG_ClearTorsoReloadAnim(PlayerState* ps);
void BG_ClearTorsoAnim(PlayerState* ps);
const PlayerAnimation* BG_GetAnimationForIndex(int32_t anim);
int32_t BG_GetAnimMoveType(int32_t anim);
bool BG_IsCrouchAnim(int32_t anim);
bool BG_IsProneAnim(int32_t anim);
bool BG_IsWalkAnim(int32_t anim);
bool BG_IsUpperActionAnim(int32_t anim);
bool BG_IsRootMotionAnim(int32_t anim);
bool BG_IsTransitionAnim(int32_t anim);
bool BG_IsSynchronizedAnim(int32_t anim);
bool BG_IsSpeedScaledMovingAnim(int32_t anim);
float BG_GetAnimPlaybackRate(float speed, int32_t anim, float elapsed);
float BG_GetLegsAnimElapsed(int32_t timer, int32_t anim);
void BG_PackPlayerAnimsIntoEntity(const PlayerState* ps, EntityState* es);
int32_t BG_GetEntityLegsAnim(const EntityState* es);
int32_t BG_GetEntityTorsoAnim(const EntityState* es);

// The player anim type of a weapon's definition.
int32_t BG_GetWeaponPlayerAnimType(uint32_t weapon, bool alt);
