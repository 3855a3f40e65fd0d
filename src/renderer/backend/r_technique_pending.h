#pragma once
// What technique selection reads of a material record that the material layout here does not
// name yet (src/renderer/backend/pending.cpp).
#include <cstdint>

struct Material;

bool R_MaterialDefaultDepthBit(const Material* material);
uint8_t R_MaterialFirstPass(const Material* material, int32_t technique);
bool R_MaterialPassDraws(const Material* material, uint32_t pass);
