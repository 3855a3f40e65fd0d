#pragma once
// Static models in the sun, spot and dynamic-light lists, and the shadow caches that redraw a
// cached map only where an instance changed its level of detail (change rectangles for the sun,
// dirty rectangles for spots).
#include <cstdint>

#include "renderer/scene/r_smodel_lists.h"

struct SmodelRect {
  float x0, x1, y0, y1;
};

void R_AddStaticModelsSun(const SceneView* view);
void R_AddStaticModelsSunPartition(const SceneView* view, int32_t partition);
void R_AddStaticModelsSunCached(const SceneView* view, int32_t sun, int32_t partition);
void R_SunCacheRebuildEntries(const SceneView* view, int32_t sun, int32_t partition);
void R_SunCacheTrackLods(const SceneView* view, int32_t sun, int32_t partition);

void R_SpotCacheTrackLods(int32_t spot, uint32_t light);
void R_AddStaticModelsSpot(const SceneView* view, int32_t spot, uint32_t light);
void R_AddStaticModelsSpotCached(const SceneView* view, int32_t spot, uint32_t light);
SmodelRect R_ProjectSmodelToSpot(const StaticModelInst* inst, const SpotCacheState* spot);
bool R_SmodelTouchesDirtyRects(const StaticModelInst* inst, const SpotCacheState* spot);

void R_AddStaticModelsLight(uint32_t light, const uint16_t* smodels, uint32_t count);

// Shadow buckets are 2 x level + instanceable.
void R_SmodelBucketAdd(SmodelBuckets* buckets, uint16_t smodel, int32_t level, bool instanceable);
void R_SmodelFlushShadow(SmodelListSet* set, SmodelBuckets* buckets, uint64_t mask, const XModel* model);
