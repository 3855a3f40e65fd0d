#pragma once
// Closed-form motion of entities that are not players: position (or angles) and rate of
// change at any millisecond.
#include <cstdint>

#include "game/shared/entity_state.h"

struct DObj;

enum TrajectoryType : int32_t {
  TRAJ_STATIONARY = 0,
  TRAJ_LINEAR = 2,
  TRAJ_LINEAR_FOR_DURATION = 3,
  TRAJ_SINE = 4,
  TRAJ_GRAVITY = 5,
  TRAJ_ACCELERATE = 7,
  TRAJ_DECELERATE = 8,
  TRAJ_ANIMATED = 10,
};

constexpr float TRAJ_GRAVITY_ACCEL = 800.0f;

void BG_EvaluateTrajectory(const Trajectory* tr, int32_t time, float* out);
// A drop error for the types without a rate form (9, 10 and those outside 0..13).
void BG_EvaluateTrajectoryDelta(const Trajectory* tr, int32_t time, float* out);
// The pair of an entity state (position then angles); type 10 follows the model's animation.
void BG_EvaluateEntityTrajectories(const Trajectory* pair, const DObj* obj, int32_t time, float* origin, float* angles);
