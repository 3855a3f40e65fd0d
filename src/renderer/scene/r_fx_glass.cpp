// The effects' glass pieces become glass draw surfaces; a static piece's entry in the glass
// surface table is what its marks read back.
#include <cstdint>

#include "renderer/backend/r_glass_meshes.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_primary_lights.h"

void R_AddGlassSurf(const Material* material, uint8_t lightingHandle, uint32_t lightingRecord, const uint16_t* indices,
                    uint32_t indexCount, uint32_t piece, bool isStatic, bool opaque) {
  // The material is the key record: its 64-bit draw key sits at its byte 16. Only pieces that
  // stay where they are enter the table; opaque glass has a list of its own.
  R_AddGlassSurface(material, static_cast<uint16_t>(lightingRecord & 0xFFFFu),
                    static_cast<uint8_t>((lightingRecord >> 16) & 0xFFu), lightingHandle, indices, indexCount, piece,
                    isStatic, opaque);
}

bool R_GlassPieceState(uint32_t piece, uint8_t* keyByte, uint16_t* keyValue) {
  *keyByte = 0;
  *keyValue = 0;
  if (piece >= R_GLASS_TABLE_SIZE) return false;
  const uint32_t word = R_GetGlassMeshState()->table[piece];
  if ((word & 0xFFu) != 1) return false;
  *keyByte = static_cast<uint8_t>(word >> 8);
  *keyValue = static_cast<uint16_t>(word >> 16);
  return true;
}

// The lights that reach the point as a light set, and the environment there. Nothing hands the
// point a lighting slot, so the handle stays 0 (none).
void R_LightingAtPoint(const float* origin, uint8_t* handle, uint32_t* record) {
  *handle = 0;
  const uint32_t set = R_GetPrimaryLightSetForPoint(origin);
  const uint8_t probe = R_DefaultLightCacheServices().environmentAt(origin);
  *record = (set & 0xFFFFu) | static_cast<uint32_t>(probe) << 16;
}
