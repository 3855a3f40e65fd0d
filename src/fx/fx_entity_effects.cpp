// Effects bound to a client entity that goes away with its model.
#include "fx/fx_entity_effects.h"

#include "fx/fx_lifetime.h"
#include "fx/fx_system.h"

namespace {
constexpr uint32_t kBoltEntityMask = 0xfff;
}  // namespace

void FX_KillEntityEffects(int32_t localClient, int32_t entityNumber) {
  if (localClient != 0) return;  // one client effect system
  FxSystem* system = FX_GetSystem(localClient);
  // The server never sets a client effect system up.
  if (!(system->flags & FX_SYSTEM_INITIALISED)) return;
  FX_LockWrite(system->lock);
  for (int32_t i = system->firstActive; i != system->lastActive; ++i) {
    const uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    FxEffect* effect = &system->effects[handle];
    if (effect->bolt == FX_HANDLE16_NONE || effect->bolt >= FX_BOLT_LIMIT) continue;
    if (static_cast<int32_t>(system->bolts[effect->bolt].packed & kBoltEntityMask) != entityNumber) continue;
    FX_KillEffect(system, effect, handle, false);
  }
  FX_UnlockWrite(system->lock);
}
