// Elements that are not kept as elements: run elements queue a child effect, sound elements
// name an alias.
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/sound_alias.h"
#include "database/assets/effects.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"

namespace {

// Handles two element kinds that leave no element behind. FX_SpawnRunElem picks a child effect
// definition, builds its frame, fills a spawn request on the stack and hands it to
// FX_QueueRunEffect, so the child is created later, when the pending requests are processed.
// FX_PlayElemSound picks an alias name the same way. Both choose through ChooseVisual, so the same
// seed gives the same choice.
constexpr uint32_t kRandomRoll = 0x8;
constexpr uint16_t kInheritedFlags = 0x80 | 0x100 | 0x400 | 0x40;

// With one visual, the visuals field is itself the pointer; with more, it points to an array of
// them. The random value is scaled, not reduced by modulo: 3 visuals and a 16-bit value of 40000
// give 120000 >> 16 = 1.
template <class T>
T ChooseVisual(const FxElemDef* def, uint32_t seed) {
  if (def->visualCount == 0) return nullptr;
  if (def->visualCount == 1) return reinterpret_cast<T>(def->visuals);
  const uint32_t index = (def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16;
  return reinterpret_cast<const T*>(def->visuals)[index];
}

}  // namespace

void FX_SpawnRunElem(FxSystem* system, FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                     int32_t msec) {
  const FxEffectDef* run = ChooseVisual<const FxEffectDef*>(def, seed);
  if (!run) return;
  FxSpawnRequest request;
  std::memset(static_cast<void*>(&request), 0, sizeof(request));
  request.def = run;
  FX_GetSpawnOrigin(frame, def, seed, request.origin);
  FX_AddSpawnOffset(frame, def, seed, request.origin);
  Axis3 axis;
  Math_QuatToAxis(frame->quat, axis);
  // Turns the frame about its forward axis, which stays as it was; an entry of 0.25 rolls it 90
  // degrees. Up is rebuilt from forward and left to keep the axes perpendicular.
  if (def->flags & kRandomRoll) {
    const float roll = 360.0f * FX_RandomEntry(seed, FX_RAND_INITIAL_ROTATION);
    float left[3], up[3];
    Math_RotatePointAroundVector(left, axis[0], axis[1], roll);
    Math_Vec3Normalize(left);
    Math_Vec3Cross(axis[0], left, up);
    Math_Vec3Normalize(up);
    Math_Vec3Copy(left, axis[1]);
    Math_Vec3Copy(up, axis[2]);
  }
  Math_AxisToQuat(axis, request.quat);
  request.msec = msec;
  request.sortKey = def->sortOrder;
  // The child joins the spawning effect's own parent, so nested run effects stay siblings under
  // one root.
  request.parent = static_cast<int32_t>(effect->parent);
  request.decalEntity = effect->decalEntity;
  request.decalParams = effect->decalParams;
  request.flags = static_cast<uint16_t>(effect->effectFlags & kInheritedFlags);
  request.entity = FX_ENTITY_NONE;
  request.bone = FX_BONE_NONE;
  if (effect->bolt < FX_BOLT_LIMIT) {
    const FxBolt* bolt = &system->bolts[effect->bolt];
    const int32_t entity = static_cast<int32_t>(bolt->packed & 0xfff);
    if (entity != FX_ENTITY_NONE) {
      request.entity = entity;
      request.bone = static_cast<int32_t>((bolt->packed >> 13) & 0x7ff);
      // The new frame relative to the spawning effect, then through the bolt's own offset.
      FxFrame world, inverse, relative;
      std::memcpy(world.quat, request.quat, sizeof(world.quat));
      std::memcpy(world.origin, request.origin, sizeof(world.origin));
      FX_InvertFrame(&effect->frame, &inverse);
      FX_ComposeFrames(&world, &inverse, &relative);
      FX_ComposeFrames(&relative, &bolt->offset, &request.boltOffset);
    }
  }
  FX_QueueRunEffect(system, &request);
}

void FX_PlayElemSound(FxEffect*, const FxElemDef* def, const FxFrame*, uint32_t seed, int32_t msec) {
  if (FX_GetSystem(0)->soundsSuppressed || msec < 0) return;
  const char* alias = ChooseVisual<const char*>(def, seed);
  // This program plays no sound: the alias is only looked up.
  if (alias) Com_FindSoundAlias(alias);
}
