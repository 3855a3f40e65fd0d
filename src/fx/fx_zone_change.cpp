// The zone-change hooks: effects whose definitions may be unloaded are killed before the
// change and spawned again from their definitions after it.
#include "fx/fx_asset_change.h"

#include "database/assets/effects.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_runtime.h"

namespace {

// Works on system 0 under its write lock, and returns at once while that system is not
// initialised. The pause records effects in pausedEffects, and the resume walks that list to start
// each one again, so the two calls belong together in that order.
bool Initialised(const FxSystem* system) { return system->flags & FX_SYSTEM_INITIALISED; }

}  // namespace

void FX_SyncBeforeZoneChange() {
  FxSystem* system = FX_GetSystem(0);
  if (!Initialised(system)) return;
  FX_LockWrite(system->lock);
  FX_RunSystemSync(system);
  FX_UnlockWrite(system->lock);
}

void FX_PauseEffectsForZoneChange() {
  FxSystem* system = FX_GetSystem(0);
  if (!Initialised(system)) return;
  FX_LockWrite(system->lock);
  system->pausedEffectCount = 0;
  FX_RunSystemSync(system);
  for (int32_t i = system->firstActive; i != system->lastActive; ++i) {
    uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    FxEffect* effect = &system->effects[handle];
    uint32_t status = FX_GetStatus(system, effect);
    // Skips effects that are ending, hold no reference, or have another effect as parent; only an
    // effect that is its own parent is recorded.
    if ((effect->effectFlags & FX_EFFECT_ENDING) || !(status & FX_STATUS_REF_MASK) || effect->parent != handle)
      continue;
    system->pausedEffects[system->pausedEffectCount++] = effect;
    // Adds one reference before the kill for the entry in pausedEffects; the resume gives it back
    // with FX_DelRef after the respawn.
    FX_SetStatus(system, effect, status + 1);
    FX_KillEffect(system, effect, handle, true);
  }
  FX_UnlockWrite(system->lock);
}

void FX_ResumeEffectsAfterZoneChange() {
  FxSystem* system = FX_GetSystem(0);
  if (!Initialised(system)) return;
  FX_LockWrite(system->lock);
  system->soundsSuppressed = 1;
  for (uint32_t i = 0; i < system->pausedEffectCount; ++i) {
    FxEffect* effect = system->pausedEffects[i];
    // Rewinds the update time to the effect's start, before the initial elements are spawned
    // again.
    effect->msecLastUpdate = effect->msecBegin;
    if (effect->def->msecLoopingLife) FX_StartLooping(system, effect);
    FX_AllocEffectRecords(system, effect);
    FX_SpawnInitialElems(system, 0, effect, FX_EffectToHandle(system, effect));
    FX_DelRef(system, effect);
  }
  system->pausedEffectCount = 0;
  system->soundsSuppressed = 0;
  FX_UnlockWrite(system->lock);
}
