#pragma once
// Static-model lighting: slots in the lighting atlas, the per-static-model constant data written
// for them, and the refresh of static models whose lighting changed. Nothing in this program
// sizes the slots, so the server's capacity is 0.
#include <cstdint>

struct StaticModelInst;

constexpr uint32_t R_SMODEL_CONSTANT_BYTES = 80;
constexpr uint16_t SMODEL_FLAG_LIGHT_GRID = 0x240;  // lit from the light grid
constexpr uint16_t SMODEL_FLAG_OWN_ATLAS_COORDS = 0x100;

struct StaticModelLighting {
  uint32_t capacity;
  uint32_t nextFreshSlot;     // starts at 1
  uint16_t* recycled;         // a stack of slots given back
  uint32_t recycledCount;
  uint32_t* owner;            // per slot: the static model index
  uint32_t* lastUsedFrame;    // per slot
  uint32_t* dirtyBits;        // per static model, R_VisBit order
  bool dirty;
  float atlasRowScale;
  uint32_t staticModelCount;
  StaticModelInst* insts;
  const uint8_t* lightingRecords;  // per static model 36 bytes, the lighting position at 24
  uint8_t (*constants)[R_SMODEL_CONSTANT_BYTES];  // what each static model's constant buffer holds
};
StaticModelLighting* R_GetStaticModelLighting();

bool R_AllocStaticModelLightingSlot(StaticModelInst* inst, uint32_t index);
void R_RefreshDirtyStaticModelLighting();
// slotPlusOne: the instance's slot field.
void R_GetLightingAtlasCoords(uint32_t slotPlusOne, float out[4]);
