#pragma once
// Script mover motion: a move or rotation is planned once as up to three phases (accelerate,
// cruise, decelerate) in the networked trajectory, so that clients evaluate it themselves; the
// server only steps to the next phase when one runs out and reports the end to the script.
#include <cstdint>

#include "game/shared/entity_state.h"

struct gentity;

struct MoverMoveState {
  float decelTime;       // seconds of the deceleration phase (0 none)
  float topSpeed;        // cruise speed, units or degrees per second
  float cruiseTime;      // seconds of the cruise phase
  float cruiseStart[3];  // where the cruise phase begins
  float decelStart[3];   // where the deceleration begins
  float endPoint[3];     // the final value of the move
};
static_assert(sizeof(MoverMoveState) == 48);

// The two move records of a script mover, in its per-kind words.
MoverMoveState* G_MoverPosState(gentity* mover);
MoverMoveState* G_MoverAngleState(gentity* mover);

// Plans a move of a position or an angle triple to the destination over T seconds with A
// seconds of acceleration and D of deceleration; `current` becomes the value at now.
void Mover_PlanMove(Trajectory* tr, const float* destination, float totalTime, float accelTime, float decelTime,
                    float* current, MoverMoveState* state);
// Plans a rotation at an angular velocity (degrees per second) for T seconds.
void Mover_PlanVelocityRotation(Trajectory* tr, const float* velocity, float totalTime, float accelTime,
                                float decelTime, float* currentAngles, MoverMoveState* state);
// Steps to the next phase; 1 when the move is complete.
int32_t Mover_AdvancePhase(Trajectory* tr, float* current, MoverMoveState* state);
// The reached callback of the script mover rows of the entity handler table.
void Mover_Reached(gentity* mover);
// Ends the animated-model motion of a script model.
void Mover_StopScriptModelAnim(gentity* mover);

// Milliseconds of a time in seconds, truncated; times beyond about twelve days and NaN are
// held so that start + duration cannot overflow.
int32_t Mover_Msec(float seconds);

// Script-mover words of the entity state.
constexpr int32_t ES_MOVER_HINT_TYPE_WORD = 0;     // word 21: the cursor hint type
constexpr int32_t ES_MOVER_HINT_STRING_WORD = 1;   // word 22: the hint string index
// Word 23 is sent to clients as a 7-bit field, the width of the 127 animation indices, right
// before the animation's start time; word 35 is the mover's model word.
constexpr int32_t ES_MOVER_ANIM_INDEX_WORD = 2;    // word 23: the script-model animation index
constexpr int32_t ES_MOVER_ANIM_TIME_WORD = 3;     // word 24: the script-model animation's start
constexpr int32_t ES_MOVER_GROUND_WORD = 11;       // word 32: ground or reference entity, 2047 none
