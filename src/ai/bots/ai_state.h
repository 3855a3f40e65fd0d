#pragma once
// The mind of one bot client or agent: bindings, what it knows of every sentient, its path,
// the bot brain's working state and its profile. Records live in static arrays and are
// cleared in place, never allocated.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_predict.h"
#include "game/shared/user_cmd.h"

struct gentity;
struct Sentient;
struct pathnode;
struct PlayerState;
struct ServerClient;

constexpr int32_t AI_SLOT_COUNT = 42;  // entity slots 0..41: clients then agents
constexpr int32_t AI_AGENT_STATE_COUNT = 24;
constexpr int32_t AI_FIRST_AGENT_ENTITY = 18;
constexpr int32_t BOT_MEMORY_EVENT_COUNT = 32;
constexpr int32_t BOT_VISIBLE_ENEMY_MAX = 64;
constexpr int32_t BOT_DIFFICULTY_FLOAT_COUNT = 52;
constexpr int32_t AI_NOTICE_NONE = 255;
constexpr int32_t AI_TIME_NEVER = static_cast<int32_t>(0x80000001u);

struct SentientInfo {
  int32_t visible;
  int32_t lastVisibilityTestTime;
  int32_t lastVisibleTime;
  int32_t visibleSinceTime;
  int32_t lastSightingTime;
  int32_t lastNoticeTime;
  int32_t reserved[2];
  float lastKnownPos[3];
  uint8_t pad44[4];
  pathnode* nearestNodeAtNotice;
  uint8_t noticeKind;
  uint8_t pad57;
  int16_t lastKnownGround;
  uint8_t pad60[4];
};
static_assert(sizeof(SentientInfo) == 64);

struct AIEntityWatch {
  EntHandle ent;
  float values[5];
};
static_assert(sizeof(AIEntityWatch) == 24);

// Groups 1 to 4: bindings, perception, path and the shared trace counter.
struct AIStateHead {
  gentity* entity;
  Sentient* sentient;
  SentientInfo sentientInfo[SENTIENT_COUNT];
  uint8_t useAltViewCone;
  uint8_t perceptionFlags[3];
  int32_t threatMemoryMs;
  int32_t nextThreatUpdateTime;
  float closeDistSq[3];
  float farDistSq;
  SentientHandle watchedSentient;
  int32_t watchCount;
  AIEntityWatch watches[2];
  float viewConeCos;
  float viewConeCosAlt;
  float maxSightDistSq;
  int32_t sightRetestMs;
  uint8_t ignoreCloseFoliage;
  uint8_t pad1[3];
  float eyePos[3];
  float viewForward[3];
  float lookDistSq;
  uint8_t reserved64[8];
  uint8_t badPlaceAlert;
  int8_t coverPathWaypointLimit;
  uint8_t pad2[2];
  float badPlaceAwareness;
  void* reference;
  AIPath path;
  int32_t sightTraceCount;
  int32_t pad3;
};
// The agent-AI layout of the brain words is part of what the agent archive block keeps.
constexpr size_t AI_AGENT_AI_BLOCK = 5968;
static_assert(sizeof(AIStateHead) <= AI_AGENT_AI_BLOCK);

struct BotGoal {
  float position[3];
  float radius;
  pathnode* node;
  float lookYaw;
  uint8_t priority;
  uint8_t pad[3];
  float objectiveRadius;
  pathnode* parentNode;
  int16_t extra;
  uint8_t pad2[6];
};

struct BotPathDest {
  float position[3];
  float radius;
  float height;
  uint8_t pad[4];
  pathnode* parentNode;
};

struct BotSentientInfo {
  int32_t noticeDirTime;
  float noticeDirYaw;
  float noticeDirYawBack;
  int32_t sightScoreStartTime;
  int32_t sightScoreTime;
  float sightScore;
  float sightThreshold;
  int32_t visibleSinceTime;
  int32_t lastAnnouncedTime;
  int32_t lastSeenTime;
  int32_t hardwareRollTime;
  uint32_t hardwareBits;
  int32_t vehicleRollTime;
  uint32_t vehicleBits;
};
static_assert(sizeof(BotSentientInfo) == 56);

struct BotVisibleEnemy {
  int32_t words[14];
};

// The melee-target step's record: the lock's eye and view of its last update, the buttons of
// the previous think and the lock's state and angles, kept between thinks. Its candidates are
// the visible-enemy list that follows it.
struct BotMeleeTargetState {
  float eyePosition[3];
  float viewAngles[3];
  uint32_t previousButtons;
  int32_t state;   // 0 idle, 1 acquired, 2 charging
  int32_t target;  // 2047 none
  float windowOffsets[2];
  float currentPitch;
  float desiredPitch;
  float currentYaw;
  float desiredYaw;
};

// The delayed aim model and the look state.
struct BotAimTrack {
  int32_t aimUpdateTime;  // 0: no tracking yet
  float aimPos[3];
  float aimVel[3];
  float predictPos[3];
  float predictVel[3];
  int32_t predictUntil;
  int32_t trackMode;  // 0 tracking, 1 hold still, 2 continue moving, 3 continue briefly
  float aimOffsetScale;
  int32_t nextAimOffsetTime;
  int32_t nextCornerTime;
  int32_t cornerLookTime;
  float lookOffset[2];  // pitch, yaw
  int32_t lookJitterTime;
  int32_t grenadeLookTime;
  float pathEnemyPos[3];
  float pathEnemyRadius;
};

// The bot brain's working state (group 5).
struct BotBrain {
  PlayerState* ps;
  UserCmd* cmd;
  uint32_t brainFlags;
  uint8_t pad0[4];
  BotGoal goal;
  BotPathDest pathDest;
  int32_t pathStyle;
  int32_t repathTime;
  uint16_t repathCount;
  uint8_t pad1[2];
  uint32_t traversalFlags;
  int32_t lastPathRequestTime;
  int32_t lastPathResult;
  int32_t lastPathFailTime;
  int32_t timeAtGoal;
  int32_t pathProgress;
  float positionAtPathRequest[3];
  int32_t pathEnemyEntity;
  int32_t pathEnemyUntil;
  int32_t pathWords[2];
  int32_t pathStyleOverride;
  int32_t lastBadPathTime;
  int32_t pathTimers[2];
  uint32_t pathNodeMarks[4096 / 32];
  int32_t scriptUseUntil;
  int32_t scriptAdsUntil;
  float scriptGrenadeTarget[3];
  int32_t scriptGrenadeAimUntil;
  int32_t scriptGrenadeSetTime;
  int32_t scriptGrenadeKind;
  uint32_t botFlags;
  uint32_t pendingPresses;
  float aimBase[3];
  float aimOffset[3];
  int32_t aimTarget;
  int32_t aimTimers[2];
  int32_t lastAimTime;
  float enemyDist;
  float enemyCornerPos[3];
  int32_t threatValue;
  int32_t lastFireTime;
  float aimInaccuracy;
  float awarenessScale;
  float aimHeightBias;
  BotMeleeTargetState melee;
  int32_t visibleEnemyCount;
  BotVisibleEnemy visibleEnemies[BOT_VISIBLE_ENEMY_MAX];
  BotSentientInfo botSentientInfo[SENTIENT_COUNT];
  int32_t weaponWishTime;  // when the bot last wished its riot shield out
  int32_t weaponFireValue;
  int32_t fireWords[14];
  int32_t traversalStartNode;
  int32_t traversalEndNode;
  int32_t traversalStartTime;
  int32_t traversalEndTime;
  int32_t traversalWord;
  int32_t glassPressTime;
  int32_t traversalIdleTime;
  int32_t jumpAttempts;
  float stuckPos[3];
  int32_t traversalBanUntil;
  int32_t traversalBlockTime;
  uint8_t stanceBits;
  uint8_t stanceOverride;
  uint8_t pad2[2];
  int32_t stanceWords[3];
  int32_t crouchUntil;
  int32_t crouchRollTime;  // next re-roll of the crouch wish
  int32_t diveUntil;
  int32_t slideUntil;
  float lookPoint[3];
  int32_t lookUntil;
  int32_t lookPriority;
  int32_t brainIdleTime;
  int32_t wanderMoveTime;
  int32_t senseTime;
  int32_t seeSentientsTime;
  int32_t openViewTime;
  int32_t sightToggleTime;
  int32_t longRangeTime;
  int32_t hipFireTime;
  int32_t attackIntentTime;
  uint32_t lastNotifiedButtons;
  AIPredictedNodes movePrediction;  // where a lost enemy may be now
  float viewKickPending[3];  // view kick and turn waiting to go into the next command
  float viewTurnPending[3];
  BotAimTrack track;
  // Weapon handling and fire.
  uint32_t weaponSwitchRequest;  // a script's wanted weapon, 0 none
  int32_t burstPauseUntil;
  int32_t nextBurstPause;
  int32_t nextFireTime;
  int32_t adsDelayStart;
  int32_t fireBlockUntil;
  float fireConeCos;
  int32_t holdBreathRolled;
  int32_t holdBreath;
  int32_t fireAtDeadUntil;
  int32_t lastCornerCheck;
  int32_t lastSpecialCheck;
  // Grenade throws.
  uint32_t grenadeBits;
  float grenadeTarget[3];
  int32_t nextGrenadeCheck;
  int32_t grenadeSearchTime;
  int32_t throwStartTime;
  int32_t lastThrowTrace;
  int32_t grenadeStartTime;
  uint32_t grenadeWeapon;
  float throwPitch;
  float throwPitchOffset;
  int32_t flightTime;
  float launchVelocity[3];
  // Move input: check-six, strafe, goal dwell and the script move request.
  int32_t checkSixUntil;
  float checkSixAngles[3];
  int32_t checkSixRollTime;
  float strafeDir[3];
  int8_t strafeSide;
  uint8_t pad3[3];
  int32_t strafeRollTime;
  int32_t strafeSideCheckTime;
  int32_t lastAtGoalTime;
  int32_t scriptMoveUntil;
  float scriptMoveYaw;
  float scriptMoveScale;
  int32_t scriptMoveSwitch1;
  int32_t scriptMoveSwitch2;
  float moveJitter[2];
  int32_t moveJitterTime;
  int32_t ladderTime;
  int32_t traversalJumpTime;  // next jump press of a jump traversal
  int32_t diveRollTime;
  // The goal that was set when the search for a lost enemy (movePrediction) started.
  int32_t searchGoalPriority;
  float searchGoalPos[3];
  // Path progress: the last think on the ground and the path at the last scheduled retry.
  int32_t groundTime;
  uint16_t repathWaypointCount;
  uint8_t pad5[2];
  float repathGoalPos[3];
  // The goal choice: first think at the goal and when "goal" was sent (0 not yet).
  int32_t goalArrivalTime;
  int32_t goalNotifyTime;
  int32_t eyeUpdateTime;  // the eye is worked out once per level time
  float eyeAngles[3];     // the view angles of that eye, in degrees
  // The node the bot evades a tracked danger to, and its spot against a helicopter (-1 none).
  int32_t evadeNode;
  int32_t aerialTargetNode;
};

constexpr size_t AI_BRAIN_BLOCK = 15016;
static_assert(sizeof(AIStateHead) + sizeof(BotBrain) <= AI_BRAIN_BLOCK);

// One remembered event.
struct BotMemoryEvent {
  int32_t kind;
  int32_t time;  // 0: empty slot
  float position[3];
  float position2[3];
  int32_t value;
  int16_t entity;
  uint8_t flags;
  uint8_t reserved;
};
static_assert(sizeof(BotMemoryEvent) == 40);

struct BotDifficultyParams {
  uint32_t flags;
  float values[BOT_DIFFICULTY_FLOAT_COUNT];
};
static_assert(sizeof(BotDifficultyParams) == 212);

struct BotProfile {
  int32_t difficulty;
  int32_t personality;
  BotMemoryEvent memoryEvents[BOT_MEMORY_EVENT_COUNT];
  int32_t memoryWriteIndex;
  int32_t playerCard[2];
  BotDifficultyParams params;
};
constexpr size_t AI_PROFILE_BLOCK = 1512;
static_assert(sizeof(BotProfile) == AI_PROFILE_BLOCK);

// The animation-class driver's words, in the place of the bot brain while agentAIMark is set.
enum AgentAIStateKind : int32_t {
  AGENT_AI_NONE = 0,
  AGENT_AI_IDLE = 1,
  AGENT_AI_MOVE = 2,
  AGENT_AI_TRAVERSE = 3,
  AGENT_AI_MELEE = 4,
  AGENT_AI_SCRIPTED = 5,
};
enum AgentAnimMode : int32_t {
  AGENT_ANIM_CODE_MOVE = 0,
  AGENT_ANIM_CODE_MOVE_SLIDE = 1,
  AGENT_ANIM_DELTAS = 2,
  AGENT_ANIM_ANGLE_DELTA = 3,
  AGENT_ANIM_JUMP = 4,
  AGENT_ANIM_SCRIPTED = 5,
  AGENT_ANIM_ALIGNED = 6,
};
enum AgentPhysicsMode : int32_t { AGENT_PHYS_NOCLIP = 0, AGENT_PHYS_NO_GRAVITY = 1, AGENT_PHYS_GRAVITY = 2 };
enum AgentOrientMode : int32_t {
  AGENT_ORIENT_MOTION = 0,
  AGENT_ORIENT_ANGLE_ABS = 1,
  AGENT_ORIENT_ANGLE_REL = 2,
  AGENT_ORIENT_ENEMY = 3,
};
constexpr int32_t AGENT_MOVE_HISTORY = 10;

struct AgentJumpMove {
  float start[3];
  float end[3];
  float speed;    // horizontal units per second
  float upSpeed;  // initial vertical speed
  int32_t startTime;
  int32_t endTime;
  int32_t reserved;
  uint8_t landed;
  uint8_t pad[3];
};
struct AgentScriptedMove {
  float start[3];
  float end[3];
  int32_t startTime;
  int32_t endTime;
  float rise;  // animation height gathered so far
};
struct AgentAlignMove {
  float axis[3][3];
  float origin[3];
  float correction[3];  // still to be applied
  uint16_t anim;
  uint8_t pad[2];
};

struct AgentAIFields {
  float desiredAngles[3];
  int32_t aiState;
  int32_t animMode;
  int32_t physicsMode;
  int32_t orientMode;
  uint16_t stateThread;
  uint8_t pad0[2];
  float goalPos[3];
  float goalRadius;
  int32_t goalNode;  // node index, -1 none (kept as an index so archives carry it)
  EntHandle goalEntity;
  float animScaleXY;
  float animScaleZ;
  float orientRefAngles[3];
  float moveHistory[AGENT_MOVE_HISTORY][3];
  int32_t moveHistoryIndex;
  float turnRate;
  float pathTurnRate;
  float jumpCost;
  float traverseCost;
  float runCost;
  float jumpPairCost;
  union {
    AgentJumpMove jump;
    AgentScriptedMove scripted;
    AgentAlignMove align;
  } move;
  float exactEndPos[3];
  uint16_t surfaceType;
  int16_t traverseSoonDist;
  int16_t stopSoonDist;
  int16_t sharpTurnDist;
  uint16_t allowFlags;  // 1 jump, 2 ladders, 4 crouch, 8 prone
  uint8_t exactEnd;
  uint8_t stopSoonSent;
  uint8_t traverseSoonSent;
  uint8_t orientRefSet;
  uint8_t oriented;
  uint8_t inSolid;
  uint8_t stateLocked;
  uint8_t pad1[3];
  EntHandle lookTarget;
  float hindLegsTraceOffset;  // 0: off
  int32_t blockingEntity;     // 2047 none
  float lookAngles[2];        // not used: the look angles live in the entity's aim offset words
  int32_t eyeUpdateTime;      // level time of the last eye update
};

struct AIState {
  AIStateHead head;
  union {
    BotBrain brain;
    AgentAIFields agentAI;
  };
  uint8_t brainReserved[AI_BRAIN_BLOCK - sizeof(AIStateHead) - sizeof(BotBrain)];
  BotProfile profile;
  int32_t agentAIMark;
};
static_assert(offsetof(AIState, profile) == AI_BRAIN_BLOCK);
static_assert(offsetof(AIState, agentAI) + sizeof(AgentAIFields) <= AI_AGENT_AI_BLOCK);
static_assert(offsetof(AIState, agentAIMark) == AI_BRAIN_BLOCK + AI_PROFILE_BLOCK);

// Bot client slots' states (one per client slot, beside the server client records).
extern AIState g_botClientAI[18];
extern AIState g_agentAI[AI_AGENT_STATE_COUNT];

// Frame-wide: the slot whose AI may do expensive work, and whether a full path search ran.
extern int32_t expensiveAICursor;
extern bool fullPathSearchDone;

AIState* Bot_GetAIState(const gentity* ent);
AIState* Bot_GetClientAIState(const ServerClient* client);
AIState* Agent_GetAIStateBySlot(int32_t slot);
void Bot_InitBrain(AIState* ai, gentity* ent);
void Bot_ResetBrain(AIState* ai);
void Bot_StopPath(AIState* ai);
void Bot_SubscribeEvents(AIState* ai);
void Bot_UnsubscribeEvents(AIState* ai);
void Bot_NextExpensiveAI(int32_t entityNumber);
int32_t AI_EntityNumber(const AIState* ai);

// Game-state archive blocks. Pointers are stored as indices; reading checks every index
// and count and throws a drop error on a malformed block.
int32_t Bot_ArchiveBrainSize(const AIState* ai);
void Bot_WriteArchive(const AIState* ai, uint8_t* brainBlock, uint8_t* profileBlock);
// Checks the blocks as Bot_ReadArchive does (a drop error when they fail) and changes nothing.
void Bot_CheckArchive(const uint8_t* brainBlock, int32_t brainSize, const uint8_t* profileBlock);
void Bot_ReadArchive(AIState* ai, const uint8_t* brainBlock, int32_t brainSize, const uint8_t* profileBlock);
