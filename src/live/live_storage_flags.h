#pragma once
// The persistent-data changed flag of live storage, as the core clears it.
#include <cstdint>

void LiveStorage_ClearChangedFlag(int32_t controller);
