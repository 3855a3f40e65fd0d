#pragma once
// Draw ordering: the active effects from the farthest to the nearest, and each effect's
// sprite list by sort order and distance.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemSortKey {
  uint8_t sortOrder;
  float distanceSquared;
  int32_t msecBegin;
  uint8_t defIndex;
  uint8_t kind;
};

void FX_SortEffects(FxSystem* system);
void FX_SortNewElems(FxSystem* system, FxEffect* effect);
void FX_InsertElemSorted(FxSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle);
void FX_ElemSortKey(FxSystem* system, const FxEffect* effect, const FxElem* elem, FxElemSortKey* out);
bool FX_ElemSortsBefore(FxSystem* system, const FxEffect* effect, const FxElem* listed, const FxElemSortKey* key);
// 255 until computed: the mean sort order of the definitions other than run elements.
uint8_t FX_EffectSortKey(FxEffect* effect);
