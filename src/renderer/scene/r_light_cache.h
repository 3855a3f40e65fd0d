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
