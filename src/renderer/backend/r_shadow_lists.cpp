#include "renderer/backend/r_shadow_lists.h"

#include "core/math.h"
#include "core/worker.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_scene_pending.h"
#include "ui/client/cg_pose.h"

namespace {
// The scene code's additions of a spot light's geometry are not built yet; queueing goes to
// the draw-job queue.
void NoGeometry(ShadowListContext*, int32_t, int32_t) {}
void NoSceneEnts(int32_t, int32_t) {}
void QueueDraw(ShadowListContext* ctx, int32_t list) { R_QueueDrawJob(ctx->scene, list, WRKCMD_DRAW); }
const void* PrepareSkeleton(SceneEntity* ent, EntityPose** pose) { return R_PrepareSceneEntSkeleton(ent, pose, true); }
void MarkAttempted(EntityPose* pose) { CG_PoseMarkSkinAttempted(pose); }
void MarkSkinned(EntityPose* pose) { CG_PoseMarkSkinned(pose); }
void SkinOnce(SceneEntity* ent, EntityPose* pose, const void* skeleton) {
  R_SkinEntityOnce(ent, pose, const_cast<void*>(skeleton));
}

const ShadowListServices kDefaults = {NoGeometry,  NoGeometry, NoGeometry,    NoGeometry, NoSceneEnts,
                                      QueueDraw,   PrepareSkeleton, MarkAttempted, MarkSkinned, SkinOnce};
const ShadowListServices* s_services = &kDefaults;

void FillList(ShadowListContext* ctx, int32_t list, const float* lighting, const ShadowSurfaces& surfaces) {
  DrawListRecord& r = ctx->lists[list];
  r.batch.techniqueType = 1;
  r.batch.lightingSource = ctx;
  for (int32_t k = 0; k < 3; ++k) r.batch.lighting[k] = lighting ? lighting[k] : 0.0f;
  R_AppendDrawSurfs(surfaces.surfs, surfaces.count, &r.firstMerged, &r.count);
}
}  // namespace

void R_SetShadowListServicesForTest(const ShadowListServices* services) {
  s_services = services ? services : &kDefaults;
}

void R_MarkSpotShadowEntity(SceneVisibility* visibility, uint32_t entnum, int32_t list) {
  if (!visibility || list < 0 || list >= R_SCENE_VIEW_ROWS || entnum >= static_cast<uint32_t>(R_SCENE_ENTITY_ROW))
    return;
  visibility->entityRows[list][entnum] = 1;
}

void R_SpotShadowEntityCmd(SceneEntity* ent, const SpotShadowLight* light) {
  EntityPose* pose = nullptr;
  const void* skeleton = s_services->prepareSkeleton(ent, &pose);
  if (!skeleton) {
    if (pose) s_services->markSkinAttempted(pose);
    return;
  }
  if (Math_ConeRejectsBox(light->apex, light->direction, light->cosHalfAngle, ent->boxCentre, ent->boxHalfSize)) {
    if (pose) s_services->markSkinAttempted(pose);
    return;
  }
  if (pose) s_services->markSkinned(pose);
  s_services->skinOnce(ent, pose, skeleton);
  R_MarkSpotShadowEntity(light->visibility, R_SceneEntitySlot(ent), light->listNumber + 3);
}

void R_SetupSpotShadowLists(ShadowListContext* ctx) {
  const int32_t count = ctx->spotCount < 0 ? 0 : (ctx->spotCount > R_SPOT_SHADOW_LIGHTS ? R_SPOT_SHADOW_LIGHTS : ctx->spotCount);
  for (int32_t i = 0; i < count; ++i) {
    const SpotShadowSlot& s = ctx->spots[i];
    if (!s.passes) continue;
    if (ctx->splitFlag && s.splitFlag) {
      s_services->selectLods(ctx, i, s.lightIndex);
      s_services->addWorldSurfaces(ctx, i, s.lightIndex);
      s_services->addStaticModelsWithLods(ctx, i, s.lightIndex);
    } else {
      s_services->addWorldSurfaces(ctx, i, s.lightIndex);
      s_services->addStaticModels(ctx, i, s.lightIndex);
    }
    s_services->addSceneEnts(i, s.lightIndex);
  }
  for (int32_t i = 0; i < count; ++i) {
    const SpotShadowSlot& s = ctx->spots[i];
    FillList(ctx, R_LIST_SPOT_SHADOW + i, s.lighting, s.surfaces);
    s_services->queueDraw(ctx, R_LIST_SPOT_SHADOW + i);
    if (s.second[0] || s.second[1]) {
      FillList(ctx, R_LIST_SPOT_SHADOW_CACHED + i, s.lighting, s.cachedSurfaces);
      s_services->queueDraw(ctx, R_LIST_SPOT_SHADOW_CACHED + i);
    }
  }
}

void R_SetupSunShadowLists(ShadowListContext* ctx) {
  for (int32_t p = 0; p < 2; ++p) {
    FillList(ctx, R_LIST_SUN_SHADOW + p, nullptr, ctx->sun[p]);
    if (!ctx->perLightCopies) continue;
    const int32_t base = p == 0 ? R_LIST_SUN_PARTITION_0 : R_LIST_SUN_PARTITION_1;
    const uint32_t lights = ctx->sunLightCount[p] > R_SUN_PARTITION_LIGHTS ? R_SUN_PARTITION_LIGHTS : ctx->sunLightCount[p];
    for (uint32_t j = 0; j < lights; ++j) {
      BatchBlock& b = ctx->lists[base + static_cast<int32_t>(j)].batch;
      b = {};
      b.techniqueType = 1;
      b.lightingSource = ctx;
    }
  }
}

#include "core/worker_jobs.h"

void R_SpotShadowEntJob(const void* cmd) {
  const SpotShadowEntCmd* c = static_cast<const SpotShadowEntCmd*>(cmd);
  if (c->ent && c->light) R_SpotShadowEntityCmd(c->ent, c->light);
}
