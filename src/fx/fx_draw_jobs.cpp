// The effects draw jobs, the order effects are drawn in and the batches their quads merge into.
#include "fx/fx_draw_jobs.h"

#include <atomic>
#include <cstring>

#include "core/threads.h"
#include "core/worker_jobs.h"
#include "database/assets/effects.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_dvars.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_visual.h"

namespace {

// Runs the effects' draw work and keeps sprites and trails in effect order. FX_GenerateVerts opens
// the emissive code mesh and calls FX_DrawEffects, which gathers quads into an open run, closes
// runs into a batch list and hands that list to the renderer around the trails.
// FX_DrawListOneParallel lets several workers share the elements of list 1 through an atomic
// counter. Drawing happens under the system's read lock, and the batch functions rely on
// FX_BatchBegin having set the index base.
constexpr int32_t kSpriteList = 0;
constexpr int32_t kWorkerList = 1;
constexpr int32_t kCloudList = 2;

// The "fx verts" job runs once per frame on one worker: the list is its alone.
FxDrawBatchList s_batches;
int32_t s_trailElemLimit = FX_TRAIL_DRAW_ELEM_LIMIT;

bool Hidden(const FxSystem* system) { return system->flags & (FX_SYSTEM_FROZEN | FX_SYSTEM_HIDDEN); }

// The index pointer is rebuilt from the list's base, so this must run before FX_BatchSubmitAll
// clears that base.
void Submit(CodeMeshRegion* codeMesh, const FxDrawBatch& batch) {
  CodeMeshRequest req = {};
  req.material = batch.material;
  req.vertBase = batch.vertBase;
  req.indices = s_batches.indexBase + batch.indexOffset;
  req.indexCount = batch.indexCount;
  req.argIndex = 0;
  req.argCount = 0;
  req.name = batch.name;
  req.reactiveSource = batch.reactiveSource;
  FX_Renderer()->addCodeMeshDrawSurf(codeMesh, req);
}

// Positions are running numbers that wrap to a ring slot here. The unsigned cast keeps the slot in
// range for a negative position, and a handle out of range gives null.
FxEffect* RingEffect(FxSystem* system, int32_t position) {
  const uint32_t handle = system->ring[static_cast<uint32_t>(position) % FX_EFFECT_LIMIT];
  return handle < static_cast<uint32_t>(FX_EFFECT_LIMIT) ? &system->effects[handle] : nullptr;
}

bool HasTrails(const FxEffect* effect) { return effect->trailList < static_cast<uint32_t>(FX_TRAIL_LIMIT); }

const FxElemDef* DefOf(const FxEffect* effect, const FxElem* elem) {
  return &effect->def->elemDefs[elem->defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK];
}

// Clears the whole context, so a caller that wants to keep something from it, such as the code
// mesh, must read that first.
void ResetContext(FxElemDrawContext* context, FxSystem* system, FxEffect* effect, CodeMeshRegion* codeMesh,
                  int32_t msec) {
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  context->system = system;
  context->effect = effect;
  context->codeMesh = codeMesh;
  context->camera = &system->camera;
  context->msecDraw = msec;
  context->reactiveSource = -1;
  context->lightBlend = FX_NO_LIGHT_BLEND;
  context->trailElemLimit = s_trailElemLimit;
}

}  // namespace

const FxDrawBatchList* FX_GetBatchList() { return &s_batches; }

void FX_SetTrailElemLimitForTest(int32_t limit) { s_trailElemLimit = limit > 0 ? limit : FX_TRAIL_DRAW_ELEM_LIMIT; }

void FX_BatchBegin(CodeMeshRegion* codeMesh) {
  s_batches.count = 0;
  s_batches.cursor = 0;
  s_batches.indexBase = codeMesh ? codeMesh->indices : nullptr;
}

// A null material marks a placeholder that is never submitted; its place tells where an effect's
// trails belong. A full list returns -1.
int32_t FX_BatchReserveSlot() {
  if (s_batches.count >= FX_DRAW_BATCH_LIMIT) return -1;
  s_batches.entries[s_batches.count].material = nullptr;
  return s_batches.count++;
}

// Moves the open run into the list. The run is emptied before the limit check, so with a full list
// its quads are dropped and the next geometry starts a new run.
void FX_BatchFlush(CodeMeshRegion*, FxSystem* system, int32_t reactiveSource) {
  FxOpenBatch& open = system->openBatch;
  const int32_t count = open.indexCount;
  open.indexCount = 0;
  if (s_batches.count >= FX_DRAW_BATCH_LIMIT) return;
  FxDrawBatch& b = s_batches.entries[s_batches.count++];
  b.material = open.material;
  b.vertBase = open.vertBase;
  // Kept in indices from the base rather than pairs: a run may start at an odd index.
  b.indexOffset = static_cast<uint16_t>(open.indices - s_batches.indexBase);
  // Offset and count are stored in 16 bits, so neither may go above 65535.
  b.indexCount = static_cast<uint16_t>(count);
  b.reactiveSource = reactiveSource;
  b.name = open.name;
}

// Submits the batches before the slot and moves the cursor past it. With a slot of 2, entries 0
// and 1 go out and the cursor becomes 3. A slot of -1 submits everything so far.
void FX_BatchSubmitUpTo(CodeMeshRegion* codeMesh, int32_t slot) {
  const int32_t end = slot < 0 || slot > s_batches.count ? s_batches.count : slot;
  for (int32_t i = s_batches.cursor; i < end; ++i)
    if (s_batches.entries[i].material) Submit(codeMesh, s_batches.entries[i]);
  s_batches.cursor = slot < 0 ? s_batches.count : slot + 1;
}

void FX_BatchSubmitAll(CodeMeshRegion* codeMesh) {
  for (int32_t i = s_batches.cursor; i < s_batches.count; ++i)
    if (s_batches.entries[i].material) Submit(codeMesh, s_batches.entries[i]);
  s_batches.count = 0;
  s_batches.cursor = 0;
  s_batches.indexBase = nullptr;
}

// Bypasses the list, so the geometry reaches the renderer right after the batches already
// submitted.
void FX_BatchSubmitOpen(CodeMeshRegion* codeMesh, FxSystem* system, int32_t reactiveSource) {
  FxOpenBatch& open = system->openBatch;
  if (!open.indexCount) return;
  CodeMeshRequest req = {};
  req.material = open.material;
  req.vertBase = open.vertBase;
  req.indices = open.indices;
  req.indexCount = static_cast<uint32_t>(open.indexCount);
  req.name = open.name;
  req.reactiveSource = reactiveSource;
  open.indexCount = 0;
  FX_Renderer()->addCodeMeshDrawSurf(codeMesh, req);
}

// Merges geometry while material and vertex base stay the same: two quads of 6 indices become one
// run of 12. Only the first index pointer is kept, so merged pieces must follow each other
// directly in index memory.
void FX_BatchAddGeometry(FxElemDrawContext* context, const Material* material, uint32_t vertBase, uint16_t* indices,
                         int32_t indexCount) {
  FxOpenBatch& open = context->system->openBatch;
  if (open.indexCount && (open.material != material || open.vertBase != vertBase))
    FX_BatchFlush(context->codeMesh, context->system, context->reactiveSource);
  if (!open.indexCount) {
    open.indices = indices;
    open.material = material;
    open.name = context->effect && context->effect->def ? context->effect->def->name : nullptr;
    open.vertBase = vertBase;
  }
  open.indexCount += indexCount;
}

// Also advances the effect's visibility, which FX_DrawElemList leaves alone. An effect with an
// empty sprite list returns before that step.
void FX_DrawSpriteElemList(CodeMeshRegion* codeMesh, FxSystem* system, FxEffect* effect, int32_t msec,
                           FxElemDrawContext* context) {
  if ((effect->status & FX_STATUS_OWNER_NOT_IN_SCENE) ||
      effect->elemLists[kSpriteList] >= static_cast<uint32_t>(FX_ELEM_LIMIT))
    return;
  ResetContext(context, system, effect, codeMesh, msec);
  FX_SetCameraBasis(context);
  FX_UpdateEffectVisibility(context);
  for (uint32_t e = effect->elemLists[kSpriteList]; e < static_cast<uint32_t>(FX_ELEM_LIMIT); e = system->next[e]) {
    FxElem* elem = &system->elems[e];
    const FxElemDef* def = DefOf(effect, elem);
    context->lightSamples = nullptr;
    context->lightSampleTime = nullptr;
    context->lightBlend = FX_NO_LIGHT_BLEND;
    if (def->visualCount) {
      // Here drawFrame is a time in milliseconds and drawBounds holds the light samples. At a rate
      // of 2, a sample 500 milliseconds old gives a blend of 1; a time in the future gives no
      // blend.
      const float blend = static_cast<float>(msec - elem->drawFrame) / 1000.0f * def->lightSampleRate;
      context->lightBlend = blend < 0.0f ? FX_NO_LIGHT_BLEND : blend;
      context->lightSamples = elem->drawBounds;
      context->lightSampleTime = &elem->drawFrame;
    }
    FX_DrawElem(def, elem, e, context);
  }
}

void FX_DrawElemList(FxSystem* system, FxEffect* effect, int32_t list, int32_t msec, FxElemDrawContext* context) {
  if ((effect->status & FX_STATUS_OWNER_NOT_IN_SCENE) || effect->elemLists[list] >= static_cast<uint32_t>(FX_ELEM_LIMIT))
    return;
  // Saved before the reset, which would otherwise wipe it.
  CodeMeshRegion* codeMesh = context->codeMesh;
  ResetContext(context, system, effect, codeMesh, msec);
  FX_SetCameraBasis(context);
  for (uint32_t e = effect->elemLists[list]; e < static_cast<uint32_t>(FX_ELEM_LIMIT); e = system->next[e])
    FX_DrawElem(DefOf(effect, &system->elems[e]), &system->elems[e], e, context);
}

// Works in two passes: sprites are batched first with a slot reserved per effect with trails, then
// the trails are drawn between the batches. With sprites of effect A in entry 0, those of B in
// entry 1, B's slot at 2 and C in entry 3, the renderer receives A, B, B's trails, then C.
void FX_DrawEffects(CodeMeshRegion* codeMesh, FxSystem* system, int32_t msec) {
  const FxRendererServices* r = FX_Renderer();
  FlareBuildState* flares = r->beginFlares();
  FX_SetFlareBuild(flares);
  system->cloudCount = 0;
  system->openBatch = {};
  static thread_local FxElemDrawContext context;
  ResetContext(&context, system, nullptr, codeMesh, msec);
  FX_BatchBegin(codeMesh);
  struct TrailEffect {
    int32_t slot;
    int32_t position;
  };
  static thread_local TrailEffect withTrails[FX_EFFECT_LIMIT];
  int32_t trailCount = 0;
  for (int32_t i = system->firstActive; i != system->lastActive; ++i) {
    FxEffect* effect = RingEffect(system, i);
    if (!effect) continue;
    FX_DrawSpriteElemList(codeMesh, system, effect, msec, &context);
    if (!HasTrails(effect)) {
      // An open run normally carries on into the next effect so that equal materials can merge.
      // One with a reactive source is closed now, because the next context reset forgets the
      // source.
      if (system->openBatch.indexCount && context.reactiveSource >= 0)
        FX_BatchFlush(codeMesh, system, context.reactiveSource);
    } else {
      // The flush must come before the slot is reserved, or the effect's own sprites would land
      // behind its trails.
      if (system->openBatch.indexCount) FX_BatchFlush(codeMesh, system, -1);
      if (trailCount < FX_EFFECT_LIMIT) withTrails[trailCount++] = {FX_BatchReserveSlot(), i};
    }
    context.codeMesh = codeMesh;
    FX_DrawElemList(system, effect, kCloudList, msec, &context);
  }
  // The spot light is kept out of the element lists: it is drawn here, once per frame.
  if (system->spotLightElemCount > 0 && system->spotLightElem < static_cast<uint32_t>(FX_ELEM_LIMIT) &&
      fx_draw_spotLight && fx_draw_spotLight->current.enabled) {
    FxEffect* owner = FX_EffectFromHandle(system, system->spotLightEffect);
    if (owner && owner->def && !(owner->status & FX_STATUS_OWNER_NOT_IN_SCENE)) {
      ResetContext(&context, system, owner, codeMesh, msec);
      FX_SetCameraBasis(&context);
      FxElem* elem = &system->elems[system->spotLightElem];
      FX_DrawElem(DefOf(owner, elem), elem, system->spotLightElem, &context);
    }
  }
  // Puts the last quads into the list before trail geometry starts to use the open run.
  if (system->openBatch.indexCount) FX_BatchFlush(codeMesh, system, -1);
  for (int32_t k = 0; k < trailCount; ++k) {
    FX_BatchSubmitUpTo(codeMesh, withTrails[k].slot);
    FxEffect* effect = RingEffect(system, withTrails[k].position);
    for (uint32_t t = effect->trailList; t < static_cast<uint32_t>(FX_TRAIL_LIMIT);
         t = static_cast<uint32_t>(system->trails[t].nextTrail)) {
      ResetContext(&context, system, effect, codeMesh, msec);
      FX_DrawTrail(&context, &system->trails[t]);
    }
    // Sends the trails out before the next effect's batches are submitted.
    FX_BatchSubmitOpen(codeMesh, system, -1);
  }
  if (flares) r->endFlares(flares);
  FX_SetFlareBuild(nullptr);
  FX_BatchSubmitAll(codeMesh);
}

// Workers running the same command share its counter, and fetch_add gives each position to one of
// them. With the counter at 5, two workers take 5 and 6, and a worker stops on reaching
// lastActive.
void FX_DrawListOneParallel(const FxDrawCmd* cmd) {
  FxSystem* system = cmd->header.system;
  if (!system || Hidden(system) || !cmd->nextEffect || R_EffectDrawingSuspended()) return;
  R_BeginEffectsPass();
  FX_LockRead(system->lock);
  // The emissive code mesh belongs to the verts job: the kinds of list 1 write elsewhere.
  FxElemDrawContext context;
  // FX_DrawElemList reads this field before it resets the context, so it has to be set even though
  // nothing else is.
  context.codeMesh = nullptr;
  std::atomic_ref<int32_t> next(*cmd->nextEffect);
  for (int32_t i = next.fetch_add(1); i < system->lastActive; i = next.fetch_add(1)) {
    FxEffect* effect = RingEffect(system, i);
    if (!effect || (effect->status & FX_STATUS_OWNER_NOT_IN_SCENE)) continue;
    if (effect->elemLists[kWorkerList] >= static_cast<uint32_t>(FX_ELEM_LIMIT)) continue;
    FX_DrawElemList(system, effect, kWorkerList, system->msecDraw, &context);
  }
  FX_UnlockRead(system->lock);
  R_EndEffectsPass();
}

// A suspended renderer or a failed mesh ends the job early. Once the mesh is open it is closed
// again even when a negative draw time skips the drawing.
void FX_GenerateVerts(const void* cmd) {
  const FxVertsCmd* verts = static_cast<const FxVertsCmd*>(cmd);
  FxSystem* system = verts->system;
  if (!system || R_EffectDrawingSuspended()) return;
  const FxRendererServices* r = FX_Renderer();
  FX_PrepareFrameLights();
  CodeMeshRegion codeMesh;
  if (!r->beginCodeMesh(FX_CODE_MESH_OWNER, CODE_MESH_EMISSIVE, &codeMesh)) return;
  if (system->msecDraw >= 0) {
    // Billboards, beams and post-light volumes come before the Hidden test, so they are drawn even
    // while the system is frozen or hidden.
    FX_DrawBillboards(&codeMesh, system, verts->billboards);
    FX_DrawBeams(&codeMesh, system, verts->beams, verts->cameraOrigin, verts->cameraForward);
    FX_DrawPostLightVolumes(&codeMesh, system, verts->postLightVolumes);
    if (!Hidden(system)) {
      FX_LockRead(system->lock);
      FX_DrawEffects(&codeMesh, system, system->msecDraw);
      FX_UnlockRead(system->lock);
    }
  }
  r->endCodeMesh(&codeMesh);
  // Comes after the drawing because FX_SampleElemVisuals adds lit points during it.
  if (system->msecDraw >= 0) FX_SwapLitPointLists(system);
}

namespace {
// Set by FX_DrawEffects while flares are being built and cleared after they end, so the getter can
// return null.
FlareBuildState* s_flareBuild;
}  // namespace

void FX_SetFlareBuild(FlareBuildState* state) { s_flareBuild = state; }
FlareBuildState* FX_GetFlareBuild() { return s_flareBuild; }
