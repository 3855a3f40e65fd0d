#pragma once
// Script movers, primary lights and planes: their frame along the two trajectories, a tag or an
// animation, as a physics object or sliding, and the push that carries what they touch. A push
// never fails: a mover passes through whatever is in its way.
#include <cstdint>

struct gentity;

// Mover flags of the entity's game flags.
constexpr uint32_t GFL_SLIDING_MOVER = 0x20000;
constexpr uint32_t GFL_NO_STICKING_MISSILES = 0x100000;
constexpr uint32_t GFL_CARRIES_RIDERS = 0x80000;

// Trajectory types the mover run leaves alone.
constexpr int32_t MOVER_TRAJ_INTERPOLATED = 1;

void G_RunMover(gentity* mover);
void G_MoverStep(gentity* mover, const float* move, const float* rotation);
void G_MoverPush(gentity* mover, const float* move, const float* rotation);
// The entity its box at the point meets, when that is solid; -1 when none.
int32_t G_TraceEntityAgainstMover(gentity* ent, const float* point);
void G_SlideMover(gentity* mover);
void G_MoverPhysicsFinished(gentity* mover);
// A solid brush mover: an inline model that blocks.
bool G_IsSolidBrushMover(const gentity* ent);
// The topmost parent of a chain of tag links (the entity itself when it is not linked).
gentity* G_TopmostTagParent(gentity* ent);
// The slide state word of a sliding mover.
uint8_t* G_MoverSlideState(gentity* mover);
