#pragma once
// What technique selection reads of a material record: whether depth passes draw it with the
// default depth material, where a technique's passes start, and whether a pass draws.
#include <cstdint>

struct Material;

bool R_MaterialDefaultDepthBit(const Material* material);
uint8_t R_MaterialFirstPass(const Material* material, int32_t technique);
bool R_MaterialPassDraws(const Material* material, uint32_t pass);
