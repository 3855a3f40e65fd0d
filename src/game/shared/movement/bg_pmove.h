#pragma once
// Player movement: one player state advanced by one user command in steps of at most 66 ms.
// Traces and entity data come through the side callback rows (row 1 on this server), so the
// same code moves clients, bots and agents, and tests can move players through worlds of
// their own.
#include <cstdint>

#include "collision/cm_trace.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"

constexpr int32_t PMOVE_MAX_TOUCH = 32;
constexpr int32_t PMOVE_MAX_STEP_MSEC = 66;
constexpr int32_t PMOVE_SIDE_CLIENT = 0;
constexpr int32_t PMOVE_SIDE_SERVER = 1;

// Content bits of bodies (players and agents): a trace that starts inside one drops them.
constexpr int32_t CONTENTS_BODY_BITS = 0x2004000;
constexpr int32_t CONTENTS_PLAYER_BODY = 0x2000000;
constexpr int32_t CONTENTS_VEHICLE_CLIP = 0x800000;

// Entity numbers: client slots, agents, and movers.
constexpr int32_t ENT_FIRST_AGENT = 18;
constexpr int32_t ENT_LAST_AGENT = 41;
constexpr int32_t ENT_FIRST_MOVER = 58;
constexpr int32_t ENT_LAST_MOVER = 2045;

// Surface flags of a ground hit.
constexpr int32_t SURF_NO_FALL_DAMAGE = 0x1;
constexpr int32_t SURF_SLICK = 0x2;
constexpr int32_t SURF_LADDER = 0x8;
constexpr int32_t SURF_SOFT_LANDING = 0x1000;
constexpr int32_t SURF_NO_MATERIAL = 0x2000;

// View heights of the stances.
constexpr int32_t VIEW_HEIGHT_CROUCH = 40;
constexpr int32_t VIEW_HEIGHT_SLIDE = 32;
constexpr int32_t VIEW_HEIGHT_LAST_STAND = 22;
constexpr int32_t VIEW_HEIGHT_PRONE = 11;
constexpr int32_t VIEW_HEIGHT_DEAD = 8;

struct PlayerMoveContext {
  PlayerState* player;
  UserCmd command;
  UserCmd previousCommand;
  int32_t contentMask;
  int32_t touchCount;
  int32_t touchList[PMOVE_MAX_TOUCH];  // in order of first touch
  Bounds box;                          // set by the stance check every step
  float moveSpeed;
  int32_t blockingEnt;
  int32_t eyeGoalChanged;
  uint8_t mantleBlockerPending;
  float mantleBlockerOrigin[3];
  int32_t mantleBlockerTime;
  float chargeTargetOrigin[3];
  float chargeTargetVelocity[3];
  int32_t stairTime;
  float stairHeightSum;
  float proneUpperPitch;  // kept by the caller between calls
  float proneLowerPitch;
  int32_t spareWords[2];
  int32_t groundMaterial;  // 0..31
  uint8_t side;            // PMOVE_SIDE_*
};

struct PlayerMoveLocals {
  float viewForward[3];
  float viewRight[3];
  float viewUp[3];
  float stepSeconds;
  int32_t stepMsec;
  int32_t onGround;
  int32_t hitGroundPlane;
  int32_t nearGround;
  TraceResult groundHit;
  float planeHitSpeed;
  float startOrigin[3];
  float startVelocity[3];
  float wishDirection[3];
  uint32_t stepSeed;
  float moverUp[3];  // (0, 0, 1) when not on a mover
  int32_t pendingFlinchReq;
  int32_t idleWord;
};

// Kind 0: position and angles; kind 1 also the collision model (the entity's Bounds).
struct EntityTransform {
  int32_t kind;
  int32_t reserved;
  float angles[3];
  float origin[3];
  const void* collisionModel;
};

// One row per side (0 client, 1 server); a null slot is an operation that side lacks. The
// entity slots take the local client first (-1 on the server). The entity record of slot 7
// begins with the entity's EntityState. Trace option byte 0 = 1 asks for a trace against the
// collision model of the pass entity alone; a start inside it reports the way out as the
// normal times the fraction (the push distance).
struct EntitySideCallbacks {
  void (*trace)(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
                int32_t contentMask, const uint8_t* options);
  bool (*entityTransform)(int32_t localClient, int32_t entity, EntityTransform* out);
  bool (*entityOrigin)(int32_t localClient, int32_t entity, float* out);
  bool (*entityVelocity)(int32_t localClient, int32_t entity, float* out);
  bool (*tagPosition)(int32_t localClient, int32_t entity, uint32_t tagName, float* out);
  // Each new event of a player as it is copied to the entity state (server row only).
  void (*playerEvent)(int32_t entityNumber, int32_t event, int32_t parameter);
  int32_t (*usedEntityWeapon)(const PlayerState* ps, int32_t localClient);
  const void* (*entityRecord)(int32_t localClient, int32_t entity);
  void (*moveFeedback)(const float* plannedVelocity, const float* startOrigin, const PlayerState* ps, float seconds,
                       bool touchedPlayer);
};
extern EntitySideCallbacks g_entitySideCallbacks[2];

struct VehicleMoveDef;
struct VehicleSideCallbacks {
  void (*trace)(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
                int32_t contentMask, const uint8_t* options);
  const VehicleMoveDef* (*vehicleDef)(const PlayerState* ps);
  int32_t (*boneIndex)(const PlayerState* ps, int32_t kind);
  bool (*tagTransform)(const PlayerState* ps, int32_t bone, float axis[3][3], float* origin);
};
extern VehicleSideCallbacks g_vehicleSideCallbacks[2];

// The entry point: the caller fills player, command, previousCommand, contentMask, side and
// the two prone pitches, and sets the move type and speed in the player state.
void BG_PlayerMove(PlayerMoveContext* pm);
void BG_PlayerMoveStep(PlayerMoveContext* pm);

// Movement traces: bodies the trace starts in are recorded as touched and dropped from the
// mask for the rest of the call.
void BG_MoveTrace(PlayerMoveContext* pm, TraceResult* result, const float* start, const float* end,
                  const Bounds* bounds, int32_t passEntity, int32_t mask);
void BG_MoveTraceRaw(PlayerMoveContext* pm, TraceResult* result, const float* start, const float* end,
                     const Bounds* bounds, int32_t passEntity, int32_t mask);
void BG_SideTrace(int32_t side, TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                  int32_t passEntity, int32_t mask, const PlayerState* ps);
void BG_RecordTouch(PlayerMoveContext* pm, int32_t entity);
int32_t BG_GetUsedEntityWeapon(int32_t side, const PlayerState* ps);
void BG_UpdateSlowAimFlag(PlayerMoveContext* pm);
void BG_FadeProneAngles(PlayerMoveContext* pm);
void BG_UpdateAnimTimers(PlayerMoveContext* pm, PlayerMoveLocals* pml);
bool BG_WeaponFreezesMovement(const PlayerState* ps);
// The local client argument of the entity slots: the client's own number, -1 on the server.
int32_t BG_SideLocalClient(const PlayerMoveContext* pm);
inline bool BG_IsMover(int32_t entity) { return entity >= ENT_FIRST_MOVER && entity <= ENT_LAST_MOVER; }
inline bool BG_IsDeadMoveType(int32_t moveType) { return moveType >= MOVE_DEAD; }
inline bool BG_IsNotLastStand(const PlayerState* ps) { return (ps->statusFlags & PS_STATUS_LAST_STAND) == 0; }

// Ground trace and classification.
void BG_TraceGround(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_HandleGroundMiss(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_TraceAlongMoverUp(PlayerMoveContext* pm, const PlayerMoveLocals* pml, TraceResult* result, const float* start,
                          const float* end, const float* origin, bool useMover);
bool BG_GetMoverUpAxis(const PlayerState* ps, int32_t side, float* up);
bool BG_UnstickFromSolid(PlayerMoveContext* pm, PlayerMoveLocals* pml, TraceResult* result, float scale);
bool BG_NudgeOutOfSolid(PlayerMoveContext* pm, TraceResult* result);
bool BG_TraceMoverAtPoint(const PlayerState* ps, int32_t side, const float* point, const Bounds* bounds, int32_t mask,
                          float* push);
void BG_OffsetAlongUp(const PlayerMoveContext* pm, const PlayerMoveLocals* pml, float* point, float distance);
int32_t BG_SurfaceMaterial(int32_t surfaceFlags);
extern const float OffsetTable26[26][3];

// Walking, air and flight.
void BG_MoveOnGround(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_MoveInAir(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_MoveSpectatorFlight(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_GhostMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_GhostFastMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_ApplyFriction(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_AccelerateToward(PlayerState* ps, const PlayerMoveLocals* pml, const float* wishDir, float wishSpeed,
                         float accel);
float BG_StickScale(const PlayerState* ps, const UserCmd* cmd);
float BG_StickScale3D(const PlayerState* ps, int32_t forward, int32_t right, int32_t up);
float BG_GroundStickScale(const PlayerMoveContext* pm, const UserCmd* cmd);
float BG_StanceSpeedScale(const PlayerMoveContext* pm);
void BG_ClipAgainstPlane(const float* in, const float* normal, float* out);
void BG_ProjectOnSlope(const float* in, const float* normal, float* out);
float BG_GetPlayerSpeed(const PlayerState* ps, int32_t time);
float BG_VelocityDot2D(const PlayerState* ps, const float* dir);

// Step-slide.
bool BG_SlideAlongPlanes(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool gravity);
void BG_SlideAndStep(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool gravity, bool stepBob);
float BG_SortPlanesByDot(const float* v, int32_t count, const float (*planes)[3], int32_t* order);
bool BG_ProneStepCheck(PlayerMoveContext* pm, PlayerMoveLocals* pml, const float* startOrigin,
                       const float* startVelocity);

// Stance.
void BG_CheckStance(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_BlendViewHeight(PlayerMoveContext* pm, const PlayerMoveLocals* pml);
float BG_ViewHeightCurveLerp(float percent, int32_t curve);
int32_t BG_StanceIndex(const PlayerState* ps);
bool BG_CanGoProne(PlayerMoveContext* pm);
bool BG_CheckProneHere(PlayerMoveContext* pm);
bool BG_CheckProneAtStep(PlayerMoveContext* pm, const PlayerMoveLocals* pml, int32_t* blockingEntity);
void BG_SetProneStill(PlayerState* ps);
void BG_SetSlideViewHeight(PlayerMoveContext* pm);
void BG_UpdateProneOrientation(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_StartProne(PlayerMoveContext* pm, PlayerMoveLocals* pml);
// The crouched collision box, and whether a box fits at the position (bodies ignored).
extern const Bounds BG_CROUCH_BOUNDS;
bool BG_BoxFitsHere(PlayerMoveContext* pm, const Bounds* box);

enum StanceIndex : int32_t {
  STANCE_STAND = 0,
  STANCE_PRONE = 1,
  STANCE_CROUCH = 2,
  STANCE_LAST_STAND = 3,
};
