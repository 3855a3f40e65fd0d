#pragma once
// The world-sector tree: a two-dimensional binary tree over the map's horizontal extent that
// holds the game entities taking part in collision, its links, area queries and the segment
// walks that the server world's entity traces use.
#include <cstdint>

#include "collision/cm_trace.h"

constexpr int32_t CM_WORLD_SECTOR_COUNT = 1024;
constexpr int32_t CM_SECTOR_LINK_COUNT = 2048;
// No sector is made below a region this wide (an extent of exactly this much does not split).
constexpr float CM_SECTOR_MIN_EXTENT = 512.0f;

struct WorldSector {
  uint32_t contents;       // OR over the entities here and below
  uint32_t modelContents;  // likewise of the links' model contents
  uint16_t entityHead;     // entity number + 1, 0 = empty
  float dist;
  uint16_t axis;           // 0 x, 1 y
  uint16_t parent;         // the next free sector while on the free list
  uint16_t children[2];    // [0] above the split
};

struct SectorLink {
  uint16_t sector;  // 0 = not linked
  uint16_t next;    // entity number + 1 of the next entity of the sector, 0 = end
  int32_t modelContents;
  float mins[2];
  float maxs[2];
};

// The game entity records as the server world registers them: per entity number its contents
// word and its linked box (centre, half-size) at the given offsets.
void CM_SetEntityRecords(const void* base, uint32_t stride, uint32_t contentsOffset, uint32_t linkedBoxOffset);

void CM_ClearWorldSectors();
// Model contents 0 unlinks.
void CM_LinkEntityToSectors(SectorLink* link, const float* mins2, const float* maxs2, int32_t modelContents);
void CM_UnlinkEntityFromSectors(SectorLink* link);
int32_t CM_FindEntitiesInBox(const Bounds* box, uint16_t* list, int32_t maxCount, int32_t contentMask);
// True when no entity but skipEntity (-1: none) with contents in the mask is linked into a
// sector that the box reaches: a ray walk kept inside the box then meets no entity at all.
bool CM_BoxClearOfEntities(const Bounds* box, int32_t contentMask, int32_t skipEntity);
const WorldSector* CM_GetWorldSector(uint32_t index);
SectorLink* CM_GetSectorLink(uint32_t entityNum);
// The free-list head (0 when every sector is in use).
uint16_t CM_GetFreeWorldSector();

// The server world's pass-entity filter of ray traces.
struct PassEntityFilter {
  int32_t passEntity;  // 2047 = none
  int32_t passOwner;   // -1 = none
  uint8_t skipPassEntity;
  uint8_t skipPassOwner;
  uint8_t skipOwnedByPassOwner;
  uint8_t skipOwnedByPassEntity;
};

// Entity query records: built by the server world, read by the walks, handed on unchanged.
struct BoxTraceQuery {
  Bounds bounds;        // centre 0, the trace's half-size
  float walkHalf[3];    // half-size + 1
  TraceExtents extents; // start and end shifted by the trace bounds' centre
  int32_t skip1;
  int32_t skip2;
  int32_t contentMask;
};
struct RayTraceQuery {
  TraceExtents extents;
  const PassEntityFilter* filter;
  int32_t contentMask;
  int32_t modelMode;          // 0 = never trace animated models
  int32_t ignoreModelContents;
  const void* partPriority;
};
struct BoxSightQuery {
  Bounds bounds;
  float walkHalf[3];
  float start[3];
  float end[3];
  int32_t skip1;
  int32_t skip2;
  int32_t contentMask;
};
struct RaySightQuery {
  float start[3];
  float end[3];
  int32_t skip1;
  int32_t skip2;
  int32_t contentMask;
  int32_t modelMode;
  const void* partPriority;
};

// The server world's per-entity tests that the walks call.
struct SectorEntityTests {
  void (*clipBox)(const BoxTraceQuery* query, int32_t entityNum, TraceResult* result);
  void (*clipRay)(const RayTraceQuery* query, const SectorLink* link, int32_t entityNum, TraceResult* result);
  int32_t (*sightBox)(const BoxSightQuery* query, int32_t entityNum);
  int32_t (*sightRay)(const RaySightQuery* query, int32_t entityNum);
};
void SV_ClipBoxToEntity(const BoxTraceQuery* query, int32_t entityNum, TraceResult* result);
void SV_ClipRayToEntity(const RayTraceQuery* query, const SectorLink* link, int32_t entityNum, TraceResult* result);
int32_t SV_SightBoxEntityTest(const BoxSightQuery* query, int32_t entityNum);
int32_t SV_SightRayEntityTest(const RaySightQuery* query, int32_t entityNum);
// The server world's tests unless replaced (tests watch the walks through this).
extern SectorEntityTests g_sectorEntityTests;

void CM_TraceBoxThroughSectors(const BoxTraceQuery* query, TraceResult* result);
void CM_TraceRayThroughSectors(const RayTraceQuery* query, TraceResult* result);
int32_t CM_SightBoxThroughSectors(const BoxSightQuery* query);
int32_t CM_SightRayThroughSectors(const RaySightQuery* query);
