#pragma once
// The shadow passes' lists: a worker command decides whether a scene entity casts a shadow in a
// spot light's pass, and the frame set-up fills the spot and sun shadow draw lists.
#include <cstdint>

#include "renderer/scene/r_gen_drawsurfs.h"

struct SceneEntity;
struct SceneVisibility;
struct EntityPose;

constexpr int32_t R_SPOT_SHADOW_LIGHTS = 4;
constexpr int32_t R_LIST_SPOT_SHADOW = 22;
constexpr int32_t R_LIST_SPOT_SHADOW_CACHED = 26;
constexpr int32_t R_LIST_SUN_SHADOW = 19;
constexpr int32_t R_LIST_SUN_PARTITION_0 = 30;
constexpr int32_t R_LIST_SUN_PARTITION_1 = 39;
constexpr int32_t R_SUN_PARTITION_LIGHTS = 9;

// A spot light as its shadow pass reads it.
struct SpotShadowLight {
  float apex[3];
  float direction[3];
  float cosHalfAngle;
  int32_t listNumber;
  SceneVisibility* visibility;  // where its shadow entities are marked
};

// The "spot shadow ent" command record.
struct SpotShadowEntCmd {
  SceneEntity* ent;
  const SpotShadowLight* light;
};
static_assert(sizeof(SpotShadowEntCmd) == 16);

struct ShadowSurfaces {
  const SceneDrawSurf* surfs;
  uint32_t count;
};
struct SpotShadowSlot {
  bool passes;     // the scene code's test of the light
  bool splitFlag;  // its levels of detail are chosen first
  float lighting[3];
  uint32_t second[2];  // either set: the light also has a cached list
  ShadowSurfaces surfaces;
  ShadowSurfaces cachedSurfaces;
  int32_t lightIndex;
};
struct ShadowListContext {
  GenDrawScene* scene;
  bool splitFlag;
  int32_t spotCount;
  SpotShadowSlot spots[R_SPOT_SHADOW_LIGHTS];
  ShadowSurfaces sun[2];
  uint32_t sunLightCount[2];
  bool perLightCopies;
  DrawListRecord* lists;  // R_DRAW_LISTS records
};

// What the shadow set-up and command ask of the scene code; tests install their own.
struct ShadowListServices {
  void (*selectLods)(ShadowListContext* ctx, int32_t slot, int32_t light);
  void (*addWorldSurfaces)(ShadowListContext* ctx, int32_t slot, int32_t light);
  void (*addStaticModels)(ShadowListContext* ctx, int32_t slot, int32_t light);
  void (*addStaticModelsWithLods)(ShadowListContext* ctx, int32_t slot, int32_t light);
  void (*addSceneEnts)(int32_t slot, int32_t light);
  void (*queueDraw)(ShadowListContext* ctx, int32_t list);
  // The entity's skeleton and model (null: none) and its pose.
  const void* (*prepareSkeleton)(SceneEntity* ent, EntityPose** pose);
  void (*markSkinAttempted)(EntityPose* pose);
  void (*markSkinned)(EntityPose* pose);
  void (*skinOnce)(SceneEntity* ent, EntityPose* pose, const void* skeleton);
};
void R_SetShadowListServicesForTest(const ShadowListServices* services);

void R_SpotShadowEntityCmd(SceneEntity* ent, const SpotShadowLight* light);
void R_MarkSpotShadowEntity(SceneVisibility* visibility, uint32_t entnum, int32_t list);
void R_SetupSpotShadowLists(ShadowListContext* ctx);
void R_SetupSunShadowLists(ShadowListContext* ctx);
