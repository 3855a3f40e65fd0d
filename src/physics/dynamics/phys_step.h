#pragma once
// The world step: island solve with the iterative constraint solver, and body integration.
#include <cstdint>

#include "physics/dynamics/phys_joint.h"

// The largest island the gatherer lets through: 95 joints connect at most 96 bodies.
constexpr int32_t PHYS_ISLAND_MAX_JOINTS = 95;
constexpr int32_t PHYS_ISLAND_MAX_BODIES = 97;

// Per-body constraint velocity accumulator: linear in lanes 0-2, angular in lanes 4-6.
struct alignas(16) PhysBodyAccum {
  float f[8];
};

void Phys_QuickStepIsland(PhysWorld* world, PhysBody** bodies, int32_t bodyCount, PhysJoint** joints,
                          int32_t jointCount, float stepSeconds);
void Phys_SolveRows(int32_t rowCount, int32_t bodyCount, PhysConstraintRow* rows, PhysBody** bodies,
                    const float (*invInertia)[12], PhysBodyAccum* fc, const float* cfm, const int32_t* frictionIndex,
                    const PhysWorld* world, int32_t* order);
void Phys_IntegrateBody(PhysBody* body, float stepSeconds);

// Which form the solver's inner loop runs in: the four-wide vector form or the scalar one.
// Both do the same arithmetic in the same order and give the same bodies bit for bit.
enum PhysSolverForm : int32_t { PHYS_SOLVER_SCALAR = 0, PHYS_SOLVER_SSE2 = 1 };
void Phys_SetSolverForm(PhysSolverForm form);
PhysSolverForm Phys_GetSolverForm();
