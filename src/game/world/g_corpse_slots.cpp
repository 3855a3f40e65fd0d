// The corpse rings' slots, empty until a body takes one.
#include "game/world/g_corpse_slots.h"

#include <algorithm>
#include <cstring>

#include "core/dvar.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_level.h"
#include "game/world/g_settings.h"

// Stores both corpse rings and starts the fall of a body left in the world. An unused slot must
// hold entity number -1, spelled out for each element, because plain zero-initialisation would
// name entity 0. G_StartBodyFall fills a gravity trajectory that begins at the current level time.
PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0},
                                                           {-1, nullptr, {}, {}, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0}};
AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT] = {{-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0},
                                                         {-1, nullptr, {}, {}, 0, 0, 0, 0}, {-1, nullptr, {}, {}, 0, 0, 0, 0}};

void G_StartBodyFall(Trajectory* t, const float* base, const float* velocity) {
  t->type = TRAJ_GRAVITY;
  t->startTime = level.time;
  t->duration = 0;
  std::memcpy(t->base, base, sizeof(t->base));
  // Without the dvar the cap is 80. A sideways velocity of 200 becomes 80 and -200 becomes -80,
  // while a vertical -500 is copied unchanged.
  const float cap = g_clonePlayerMaxVelocity ? g_clonePlayerMaxVelocity->current.value : 80.0f;
  t->delta[0] = std::clamp(velocity[0], -cap, cap);
  t->delta[1] = std::clamp(velocity[1], -cap, cap);
  t->delta[2] = velocity[2];
}
