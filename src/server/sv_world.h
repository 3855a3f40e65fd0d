#pragma once
// The server world: the game's entities in the collision model's sectors, and the traces,
// sight tests and contents queries against the world and the entities together.
#include <cstddef>
#include <cstdint>

#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"

constexpr int32_t WORLD_NO_ENTITY = 2047;

enum WorldEntityShape : uint8_t {
  WORLD_SHAPE_BOX = 0,  // collides as an upright capsule
  WORLD_SHAPE_CYLINDER = 1,
  WORLD_SHAPE_TRIGGER = 3,
  WORLD_SHAPE_INLINE = 4,
};

// What the server world reads and writes of a game entity; the game's entity record starts
// with it.
struct WorldEntity {
  int32_t number;
  int32_t type;
  uint32_t flags;      // bit 24: hits on the entity carry surface flag 0x1000
  int32_t packedBox;   // written by linking, carried to clients for prediction
  int32_t modelIndex;  // inline or trigger model number
  uint16_t owner;      // entity number + 1, 0 none
  uint8_t linked;
  uint8_t shape;        // WorldEntityShape
  uint8_t serverFlags;  // 0x01 never sent, 0x02 / 0x04 model traces, 0x08 model radius
  uint8_t pad[3];
  Bounds box;  // centre offset from the origin, half-size
  int32_t contents;
  Bounds linkedBox;  // world space, written by linking
  float origin[3];
  float angles[3];
};

// The game's arrays: entities of stride bytes each (a WorldEntity first) and its clients.
void SV_RegisterGameArrays(void* entities, int32_t count, int32_t stride, void* clients, int32_t clientSize);
WorldEntity* SV_WorldEntity(int32_t number);
// The game's client record n (null outside the registered array).
void* SV_GameClient(int32_t clientNum);
int32_t SV_WorldEntityCount();

void SV_SnapAngles(float* angles);
int32_t SV_PackEntityBox(const WorldEntity* e);
void SV_LinkWorldEntity(WorldEntity* e);
void SV_UnlinkWorldEntity(WorldEntity* e);

void SV_InitPassEntityFilter(PassEntityFilter* filter, int32_t passEntity);
int32_t SV_PointContentsWithEntities(const float* point, int32_t passEntity, int32_t contentMask);
void SV_TraceWorldThenEntities(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                               const PassEntityFilter* filter, int32_t contentMask, int32_t modelMode,
                               const void* partPriority, bool staticModels, const uint8_t* worldFlags);
int32_t SV_TraceWorldAndEntities(int32_t* word, const float* start, const float* end, const Bounds* bounds,
                                 int32_t skip1, int32_t skip2, int32_t contentMask);
int32_t SV_TraceClearWithEntities(const float* start, const float* end, const Bounds* bounds, int32_t skip1,
                                  int32_t skip2, int32_t contentMask, int32_t modelMode, const void* partPriority,
                                  bool staticModels);
int32_t SV_EntityBlocksSegment(const float* start, const float* end, int32_t number, int32_t contentMask);
int32_t SV_EntityBlocksBox(const float* start, const float* end, const Bounds* bounds, int32_t number,
                           int32_t contentMask);
bool SV_EntitySightBlocked(const float* start, const float* end, const Bounds* bounds, int32_t contentMask,
                           const WorldEntity* e);

// The world alone, with the game's glass filter.
int32_t SV_SightTraceWorld(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                           int32_t contentMask);
float SV_SightFraction(const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                       int32_t contentMask);
void SV_TraceWorldOnly(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                       int32_t contentMask, const uint8_t* worldFlags);
