#pragma once
// Steering of self-propelled missiles: homing on a target (lateral and vertical), the top
// attack's climb and dive, and the random wander of unguided rockets.
#include <cstdint>

struct gentity;

// One frame of guidance of a guided weapon's missile.
void G_GuideMissile(gentity* missile);
// One frame of wander: new turn rates every wander interval, the velocity along the new heading.
void G_MissileDrift(gentity* missile);

void G_UpdateMissileTargetPosition(gentity* missile);
// Close by with the target behind: guidance ends for good.
bool G_MissileGuidanceOver(gentity* missile);
bool G_MissileAccelerationDone(const gentity* missile);
// p: the horizontal unit vector to the right of the flight; out: the acceleration (x, y).
void G_SteerLateral(const gentity* missile, const float* p, float along, float side, float h, float* out);
// out[2]: the vertical acceleration.
void G_SteerVertical(gentity* missile, float along, float side, float height, float h, float* out);
void G_SteerTowardHeight(const gentity* missile, const float* u, float c, float height, float h, float* out);
void G_GuideTopAttack(gentity* missile);
bool G_TopAttackDiveReady(const gentity* missile, const float* aim);
void G_TopAttackClimbPoint(const gentity* missile, float* aim);
// Turns a toward b by at most the turn rate of one frame; the angle between them (degrees,
// 0 when b was reached) is returned.
float G_TurnDirectionLimited(const gentity* missile, const float* a, const float* b, float* out);
void G_SteerVelocityToward(const gentity* missile, float* velocity, const float* dir);
