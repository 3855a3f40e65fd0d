#include "renderer/backend/r_material_depth.h"

#include "database/assets/materials.h"
#include "renderer/backend/r_material_pass.h"

namespace {
constexpr size_t kDefaultDepthByte = 352;
}  // namespace

bool R_MaterialDefaultDepthBit(const Material* m) {
  return m && (reinterpret_cast<const uint8_t*>(m)[kDefaultDepthByte] & 1);
}

uint8_t R_MaterialFirstPass(const Material* m, int32_t technique) {
  const MaterialPassFields f = R_GetMaterialPassFields(m);
  return f.firstPassState && technique >= 0 && technique < TECHNIQUE_SET_SLOT_COUNT ? f.firstPassState[technique] : 0;
}

// A material without pass records draws every pass; otherwise bit 0 of the record's second word.
bool R_MaterialPassDraws(const Material* m, uint32_t pass) {
  const MaterialPassFields f = R_GetMaterialPassFields(m);
  return !f.passStates || (f.passStates[pass].words[1] & 1);
}
