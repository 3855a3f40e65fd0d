#pragma once
// The model lighting cache's state that world teardown and renderer shutdown touch. Nothing in
// this program sizes the cache, so it holds no slot and no device object.
#include <cstdint>

struct DeviceObject;

struct ModelLightCacheObjects {
  int32_t nextStaticModelSlot;     // the next fresh static-model lighting slot
  DeviceObject* deviceObjects[3];
  void* atlas;
};

ModelLightCacheObjects* R_GetModelLightCacheObjects();

// The model light cache: lighting slots that keep the position they were lit at and a 16-byte
// lighting record, reused while the model stays put (or moves little, for models lit less
// often). A slot is free when its bit is set in all three availability masks.
struct ModelLightCache {
  uint32_t slotCount;
  uint32_t wordCount;
  uint32_t base;  // handle = base + slot + 1; 0 means no slot
  float (*positions)[3];
  uint8_t (*records)[16];
  uint32_t* cachedWords;
  uint32_t* masks[3];
  uint32_t* dirty;
  uint32_t searchWord;
  bool full;
  bool resetting;
  uint32_t lightingFrame;
};
ModelLightCache* R_GetModelLightCache();

constexpr int32_t R_WARN_LIGHT_CACHE = 6;

// What the allocation calls for a new slot: the light grid sample (it writes the record and
// gives a 16-bit result) and the environment value of a point. Tests install their own.
struct LightCacheServices {
  uint16_t (*sample)(const float* position, uint16_t lightSet, uint32_t slot, uint32_t extraA, uint32_t extraB,
                     uint8_t record[16]);
  uint8_t (*environmentAt)(const float* position);
};
// The light grid sample and the world's environment at the point.
LightCacheServices R_DefaultLightCacheServices();
void R_SetLightCacheServicesForTest(const LightCacheServices* services);
// The light grid sample of the world in use into a slot's record (average colour and light share);
// no world gives a zero record and light set 0.
uint16_t R_LightCacheGridSample(const float* position, uint16_t lightSet, uint32_t slot, uint32_t extraA,
                                uint32_t extraB, uint8_t record[16]);

using LightSetQuery = uint16_t (*)(const void* data);
// The handle of the position's slot, or 0 when the cache has none left (warning 6).
uint32_t R_AllocLightCacheSlot(const float* position, uint32_t handle, LightSetQuery query, const void* queryData,
                               uint32_t* lightingWord, uint32_t extraA, uint32_t extraB, bool lessFrequent);
// The same for a model's box (lit at its centre) and for a sphere, choosing the light set with
// the primary-light query of that shape.
uint32_t R_AllocLightCacheSlotForBox(const float* centre, const float* halfSize, uint32_t handle, uint32_t* lightingWord,
                                     uint32_t extraA, uint32_t extraB, bool lessFrequent);
uint32_t R_AllocLightCacheSlotForSphere(const float* centre, float radius, uint32_t handle, uint32_t* lightingWord,
                                        bool lessFrequent);
void R_CopyLightingRecord(uint32_t handle, uint8_t out[16]);
void R_ResetLightCache();
