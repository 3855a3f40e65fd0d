#pragma once
// Players and agents carried by movers and vehicles: the rider table of one frame (indexed by
// entity number, 18 clients then 24 agents), the placement of each rider after all movers have
// moved, and the choice of the mover each rider stands on.
#include <cstdint>

#include "game/shared/movement/bg_pmove.h"

struct gentity;
struct PlayerState;
struct Bounds;

constexpr int32_t RIDER_RECORD_COUNT = 42;

struct RiderRecord {
  float move[3];
  float rotation[3];
  int32_t mover;  // 2047 none
};
static_assert(sizeof(RiderRecord) == 28);

extern RiderRecord g_riderRecords[RIDER_RECORD_COUNT];

void G_RecordRider(gentity* rider, gentity* mover, const float* move, const float* rotation);
void G_ClearRiders();
void G_MoveRiders();
// Players always ride; an agent only while the next point of its path rides a moving parent
// and no push has shoved it.
bool Agent_MayRideMover(const gentity* ent);
void G_CheckRiderStuck(gentity* rider, PlayerState* ps);
void G_NotifyUnresolvedCollision(gentity* mover, gentity* rider, int32_t blocker);
void G_MoveRiderWithPlatform(gentity* rider, gentity* mover, const float* move, const float* rotation, float* out);
void G_UpdateActorPlatform(gentity* ent, int32_t attach);
// 1 with zero centre and half size when the player rides no mover, else 0 with its linked box.
int32_t G_PlayerGroundEntityBounds(const PlayerState* ps, float* centre, float* half);
bool G_ServerEntityTransform(int32_t localClient, int32_t entity, EntityTransform* out);
bool G_MoverHasRiders(const gentity* mover);
// The platform a client is told to stay on (0 none; 2047 whatever it stands on).
int32_t& G_ClientForcedPlatform(gentity* ent);
