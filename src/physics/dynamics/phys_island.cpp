// Auto-disable of idle bodies and the gathering of awake bodies into islands.
#include "physics/dynamics/phys_step.h"

namespace {
// Islands of this many joints or more are put to sleep instead of solved.
constexpr int32_t kIslandSleepJoints = PHYS_ISLAND_MAX_JOINTS + 1;
}  // namespace

void Phys_AutoDisableBodies(PhysWorld* world, float stepSeconds) {
  for (PhysBody* b = world->firstBody; b; b = b->next) {
    if (!(b->flags & PHYS_BODY_AUTO_DISABLE) || (b->flags & PHYS_BODY_DISABLED)) continue;
    if (Phys_Dot3(b->linearVelocity, b->linearVelocity) > b->autoDisable.linearThreshold ||
        Phys_Dot3(b->angularVelocity, b->angularVelocity) > b->autoDisable.angularThreshold) {
      b->idleStepsLeft = b->autoDisable.idleSteps;
      b->idleTimeLeft = b->autoDisable.idleTime;
    } else {
      b->idleStepsLeft -= 1;
      b->idleTimeLeft -= stepSeconds;
    }
    // Both counters must drop below zero: idleSteps of 10 needs 11 idle steps in a row, and more
    // if idleTime has not run out by then.
    if (b->idleStepsLeft < 0 && b->idleTimeLeft < 0.0f) {
      Phys_BodySetLinearVelocity(b, 0.0f, 0.0f, 0.0f);
      Phys_BodySetAngularVelocity(b, 0.0f, 0.0f, 0.0f);
      b->flags |= PHYS_BODY_DISABLED;
    }
  }
}

void Phys_ProcessIslands(PhysWorld* world, float stepSeconds) {
  if (world->bodyCount < 1) return;
  Phys_AutoDisableBodies(world, stepSeconds);
  // Tags drive the search: 0 is unvisited, -1 is collected. Values left by the previous step must
  // be cleared first.
  for (PhysBody* b = world->firstBody; b; b = b->next) b->tag = 0;
  for (PhysJoint* j = world->firstJoint; j; j = j->next) j->tag = 0;

  PhysBody* island[PHYS_MAX_BODIES];
  PhysBody* stack[PHYS_MAX_BODIES];
  PhysJoint* joints[PHYS_MAX_JOINTS];
  for (PhysBody* seed = world->firstBody; seed; seed = seed->next) {
    // A sleeping body starts no island, but the search below wakes it when a joint links it to an
    // awake one.
    if (seed->tag || (seed->flags & PHYS_BODY_DISABLED)) continue;
    int32_t bodyCount = 0;
    int32_t jointCount = 0;
    int32_t stackCount = 0;
    // More bodies than a world may hold can only come from an overfilled world: that island sleeps.
    bool overflow = false;
    seed->tag = -1;
    island[bodyCount++] = seed;
    PhysBody* current = seed;
    for (;;) {
      for (PhysJointNode* n = current->firstJointNode; n; n = n->next) {
        PhysJoint* j = n->joint;
        if (j->tag) continue;
        // A joint between two bodies hangs in both their lists; the tag keeps it from being
        // collected twice.
        j->tag = -1;
        if (jointCount < PHYS_MAX_JOINTS) joints[jointCount++] = j;
        else overflow = true;
        PhysBody* other = n->body;
        if (other && !other->tag) {
          other->flags &= ~PHYS_BODY_DISABLED;
          // Tagged when pushed, not when popped, so two joints leading to one body cannot stack it
          // twice.
          other->tag = -1;
          if (stackCount < PHYS_MAX_BODIES) stack[stackCount++] = other;
          else overflow = true;
        }
      }
      if (!stackCount) break;
      current = stack[--stackCount];
      if (bodyCount < PHYS_MAX_BODIES) island[bodyCount++] = current;
      else overflow = true;
    }
    if (jointCount >= kIslandSleepJoints || bodyCount > PHYS_ISLAND_MAX_BODIES || overflow) {
      for (int32_t i = 0; i < bodyCount; ++i) Phys_BodyDisable(island[i]);
      continue;
    }
    // Tags briefly hold each body's index within the island, so that joint nodes can refer to
    // bodies by index, with -1 for no body.
    for (int32_t i = 0; i < bodyCount; ++i) island[i]->tag = i;
    for (int32_t i = 0; i < jointCount; ++i) {
      for (PhysJointNode& n : joints[i]->nodes) n.bodyIndex = n.body ? n.body->tag : -1;
    }
    // Back to the visited mark, since index 0 would read as unvisited.
    for (int32_t i = 0; i < bodyCount; ++i) island[i]->tag = -1;
    Phys_QuickStepIsland(world, island, bodyCount, joints, jointCount, stepSeconds);
  }
}
