#pragma once
// Static-model batch lists: visible instances grouped by model, level of detail and lighting
// into draw records of up to 128 instances, and per draw-list kind a stream of groups (an 8-byte
// key header and up to 16 batch surface values) in key order, with out-of-order materials
// delayed and sorted.
#include <cstdint>

#include "renderer/scene/r_scene.h"

constexpr int32_t R_SMODEL_BUCKET_SIZE = 128;
constexpr int32_t R_SMODEL_CAMERA_BUCKETS = 24;
constexpr int32_t R_SMODEL_GROUP_MAX = 16;
constexpr uint32_t R_SMODEL_COMMAND_DRAW_BYTES = 16384;
constexpr int32_t R_SMODEL_LIST_KINDS = 8;

struct SmodelDelayedEntry {
  uint64_t value;  // the batch surface value in bits 48-63
  uint64_t key;
};
static_assert(sizeof(SmodelDelayedEntry) == 16);

struct SmodelList {
  uint64_t groupKey;
  uint8_t* groupHeader;
  uint32_t groupCount;
  uint8_t* start;
  uint8_t* pos;
  uint8_t* end;
  SmodelDelayedEntry* delayed;
  uint32_t delayedCount;
  uint32_t delayedCapacity;
  uint64_t minDelayed;
};

// Lists [kind][instanced], and the command's window of the draw pool.
struct SmodelListSet {
  SmodelList lists[R_SMODEL_LIST_KINDS][2];
  int32_t kindCount;
  uint8_t* drawPool;
  uint32_t drawUsed;
  uint32_t drawCapacity;
};

struct SmodelBuckets {
  uint16_t count[R_SMODEL_CAMERA_BUCKETS];
  uint16_t items[R_SMODEL_CAMERA_BUCKETS][R_SMODEL_BUCKET_SIZE];
  uint64_t pending;  // bit 63 - bucket for every non-empty bucket
};

// The batch a flush writes for: model, batch key and the instance's reference material.
struct SmodelBatch {
  const XModel* model;
  uint16_t lightSet;
  uint8_t probe;
  uint8_t heat;
  uint32_t refSortIndex;
};

void R_SmodelListAppend(SmodelList* list, uint64_t key, uint16_t value);
void R_SmodelListClose(SmodelList* list);
// Moves the delayed entries with key <= `key` of both lists of a kind into the lists.
void R_SmodelFlushDelayed(SmodelListSet* set, int32_t kind, uint64_t key);
void R_SmodelSortEntries(SmodelDelayedEntry* entries, uint32_t first, uint32_t end);
// Reserves the camera command's pools and sets up its 16 lists; false when the list pool is spent.
bool R_SmodelInitLists(SmodelListSet* set, SmodelDelayedEntry* delayed);
// One list area per instancing choice of one kind (the shadow and light lists).
bool R_SmodelInitShadowLists(SmodelListSet* set, SmodelDelayedEntry* delayed, uint32_t drawBytes, uint32_t listBytes,
                             uint32_t delayedPerList);
// Writes the draw record of a bucket; the record's byte offset in the window, or -1 when full.
int32_t R_SmodelWriteDrawRecord(SmodelListSet* set, const XModel* model, int32_t level, const uint16_t* items,
                                uint32_t count);
void R_SmodelFlushBuckets(SmodelListSet* set, SmodelBuckets* buckets, uint64_t mask, const SmodelBatch& batch);
// Sorts and appends every list's delayed entries, closes the groups and fills the region slots.
void R_SmodelFinishLists(SmodelListSet* set);
void R_SmodelDeliver(const SmodelList* lists, const uint8_t* drawPool, SmodelListSlot* slots);

// An instance's level for the frame (-1: not drawn), by the LOD parameters.
int32_t R_SmodelLevel(const StaticModelInst* inst, const LodParams& lod, float* distOut);
bool R_SmodelInstanceable(const StaticModelInst* inst);

void R_AddStaticModelsCamera(const SceneView* view);

// The static-model lighting slot allocation, and a test seam for it.
void R_SetSmodelLightingAllocForTest(bool (*alloc)(StaticModelInst* inst, uint32_t index));
// r_smodelInstancedRenderer and r_smodelInstancedThreshold (on and 2 without the settings).
bool R_SmodelInstancedRenderer();
int32_t R_SmodelInstancedThreshold();
