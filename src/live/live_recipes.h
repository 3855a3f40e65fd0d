#pragma once
// The recipe set fetched from online storage.
#include <cstdint>

// Copies recipe number index of the fetched set into the buffer: its length, or 0 when no set
// is loaded or the recipe is missing.
uint32_t LiveStorage_GetRecipe(int32_t index, uint8_t* buffer, uint32_t size);

// Tests stand in for a fetched set.
using LiveRecipeSource = uint32_t (*)(int32_t index, uint8_t* buffer, uint32_t size);
void LiveStorage_SetRecipeSourceForTest(LiveRecipeSource source);
