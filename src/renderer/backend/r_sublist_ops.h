#pragma once
// What the merge's cursors do for each sub-list kind: read the key of the current batch, step
// over one batch, and draw one batch (technique, pass set-up, then the kind's batch routine).
#include <cstdint>

#include "renderer/backend/r_merge.h"

// The tables the keys are read from: one 6-bit sort value per material sort index, and the
// drawn world's 16-byte surface records.
constexpr uint32_t R_MATERIAL_SORT_COUNT = 16384;
void R_SetSubListTables(const uint8_t* materialSorts, const uint8_t* worldSurfaces, uint32_t worldSurfaceCount);

// The batch routines a draw operation hands its batch to; each advances the bounds past the batch.
struct BatchRoutines {
  void (*worldRuns)(const BatchDrawArgs* args, SubListBounds* bounds, int32_t lightList);
  void (*staticModels)(const BatchDrawArgs* args, SubListBounds* bounds);
  void (*instancedStaticModels)(const BatchDrawArgs* args, SubListBounds* bounds);
  void (*drawSurfs[3])(const BatchDrawArgs* args, SubListBounds* bounds);  // surface types 6, 7, 8
  void (*lists[5])(const BatchDrawArgs* args, SubListBounds* bounds);      // sub-lists 6..10
};
// Null restores the built routines.
void R_SetBatchRoutinesForTest(const BatchRoutines* routines);

// Skips of one batch.
bool R_SkipWorldRunBatch(SubListBounds* bounds);
bool R_SkipWordBatch(SubListBounds* bounds);
// The batch key of the stream's current header (sort index, forced flag at bit 16, light-set id
// at bit 32), after stepping over every header with that key.
uint64_t R_SkipStaticModelBatch(SubListBounds* bounds);
// The first entry, after stepping over it and every following entry with the same first uint16.
uint32_t R_SkipPairBatch(SubListBounds* bounds);
uint64_t RB_SkipSameFirstPointer(SubListBounds* bounds);
bool R_SkipMarkBatch(SubListBounds* bounds);

// The three operation tables, indexed by sub-list number (3 is the light-list world runs).
const SubListOps* R_SimpleMergeOps();
const SubListOps* R_DepthMergeOps();
const SubListOps* R_LightScissoredMergeOps();
