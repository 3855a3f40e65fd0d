#pragma once
// Missiles and items resting on a script mover or a vehicle ride along with it: each keeps the
// platform in its carrier handle and, before it moves on its own, takes the platform's motion
// of this frame.
#include <cstdint>

struct gentity;
struct TraceResult;

// 1 when the entity was carried and keeps its platform.
int32_t G_FollowMovingPlatform(gentity* ent);
// 1 when a moving platform lies below; with attach the entity is linked to it.
int32_t G_FindPlatformBelow(gentity* ent, int32_t attach);
// 1 when the entity can carry things; move and rotation are this frame's.
int32_t G_GetPlatformFrameMotion(gentity* platform, float* move, float* rotation);
bool G_TraceHitMovingPlatform(const TraceResult* trace);
