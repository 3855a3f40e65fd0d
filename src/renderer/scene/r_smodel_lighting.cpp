// Static-model lighting slots.
#include "renderer/scene/r_smodel_lighting.h"

#include <cstring>

#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_lock.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_light_grid_sample.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_world.h"

namespace {
StaticModelLighting s_lighting{0, 1};

// Slot ages are measured with the model light cache's frame counter.
uint32_t Frame() { return R_GetModelLightCache()->lightingFrame; }
}  // namespace

StaticModelLighting* R_GetStaticModelLighting() { return &s_lighting; }

// Gives the centre of a slot's 4 x 4 cell, with 128 cells to an atlas row. Argument 131 is slot
// 130, in column 2 of row 1: x is 10 / 512 and y is 6 times the row scale.
void R_GetLightingAtlasCoords(uint32_t slotPlusOne, float out[4]) {
  const uint32_t slot = slotPlusOne - 1;
  out[0] = static_cast<float>((slot & 127) * 4 + 2) / 512.0f;
  out[1] = static_cast<float>((slot >> 7) * 4 + 2) * s_lighting.atlasRowScale;
  out[2] = 0.5f;
  out[3] = 1.0f;
}

// Makes sure the instance has a slot, stored plus one so that zero means none. It returns false,
// leaving the instance unchanged, when neither a fresh nor a recycled slot is available.
bool R_AllocStaticModelLightingSlot(StaticModelInst* inst, uint32_t index) {
  StaticModelLighting& L = s_lighting;
  const uint32_t frame = Frame();
  if (inst->lightingSlot != 0) {
    const uint32_t slot = inst->lightingSlot - 1u;
    // The stamp keeps the slot from being recycled for another instance during this frame.
    if (slot < L.capacity && L.lastUsedFrame) L.lastUsedFrame[slot] = frame;
    return true;
  }
  uint32_t slot;
  if (L.nextFreshSlot < L.capacity) {
    slot = L.nextFreshSlot++;
  } else {
    // Recycled slots still in use this frame are dropped from the stack.
    for (;;) {
      if (L.recycledCount == 0 || !L.recycled) return false;
      slot = L.recycled[--L.recycledCount];
      if (slot < L.capacity && L.lastUsedFrame[slot] != frame) break;
    }
    const uint32_t previous = L.owner[slot];
    // The former owner loses its slot, so its next request allocates again instead of sharing this
    // one.
    if (L.insts && previous < L.staticModelCount) L.insts[previous].lightingSlot = 0;
  }
  inst->lightingSlot = static_cast<uint16_t>(slot + 1);

  float data[R_SMODEL_CONSTANT_BYTES / 4] = {};
  for (int32_t r = 0; r < 3; ++r) {
    // The first twelve floats are three rows of scaled axis values with the origin in the fourth
    // column; the atlas coordinates follow.
    for (int32_t c = 0; c < 3; ++c) data[4 * r + c] = inst->axis[r][c] * inst->scale;
    data[4 * r + 3] = inst->origin[r];
  }
  if (inst->flags & SMODEL_FLAG_OWN_ATLAS_COORDS) {
    // The instance's own coordinates: two pairs at bytes 104 and 112 of the record.
    std::memcpy(&data[12], reinterpret_cast<const uint8_t*>(inst) + 104, 8);
    std::memcpy(&data[14], reinterpret_cast<const uint8_t*>(inst) + 112, 8);
  } else {
    R_GetLightingAtlasCoords(slot + 1, &data[12]);
  }
  R_LockDevice();
  if (L.constants && index < L.staticModelCount) std::memcpy(L.constants[index], data, sizeof(data));
  R_ReleaseDeviceLock();

  if (L.owner) L.owner[slot] = index;
  if (L.dirtyBits && index < L.staticModelCount) L.dirtyBits[index >> 5] |= R_VisBit(index);
  L.dirty = true;
  if (L.lastUsedFrame) L.lastUsedFrame[slot] = frame;
  return true;
}

// Samples the light grid for instances marked since the last call. The flag avoids scanning the
// bit words when no slot was handed out.
void R_RefreshDirtyStaticModelLighting() {
  StaticModelLighting& L = s_lighting;
  if (!L.dirty) return;
  L.dirty = false;
  const GfxMap* world = R_GetWorldInUse();
  if (!L.dirtyBits) return;
  for (uint32_t w = 0; w < (L.staticModelCount + 31) / 32; ++w) {
    while (L.dirtyBits[w]) {
      // The loop condition keeps the word nonzero, which __builtin_clz requires. A word of
      // 0x20000000 gives bit 2, so word 1 yields index 34.
      const uint32_t bit = static_cast<uint32_t>(__builtin_clz(L.dirtyBits[w]));  // highest first
      // Clearing the bit before the checks lets the loop end even when the instance is skipped.
      L.dirtyBits[w] &= ~(0x80000000u >> bit);
      const uint32_t index = 32 * w + bit;
      if (index >= L.staticModelCount || !L.insts) continue;
      const StaticModelInst& inst = L.insts[index];
      if (!(inst.flags & SMODEL_FLAG_LIGHT_GRID) || !world || !L.lightingRecords) continue;
      float position[3];
      // Records are 36 bytes with the sample position at byte 24, so index 2 reads from byte 96.
      std::memcpy(position, L.lightingRecords + 36 * index + 24, sizeof(position));
      R_LightGridSampleModel(&world->lightGrid, position, inst.lightSet, static_cast<uint16_t>(inst.lightingSlot - 1),
                             0, nullptr, nullptr, nullptr);
    }
  }
}
