// The online recipe set. This server fetches none, so no recipe is ever available from it;
// game types name their recipes by index into that set.
#include "live/live_recipes.h"

namespace {
LiveRecipeSource s_testSource = nullptr;
}

uint32_t LiveStorage_GetRecipe(int32_t index, uint8_t* buffer, uint32_t size) {
  return s_testSource ? s_testSource(index, buffer, size) : 0;
}

void LiveStorage_SetRecipeSourceForTest(LiveRecipeSource source) { s_testSource = source; }
