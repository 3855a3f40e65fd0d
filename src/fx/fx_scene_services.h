#pragma once
// What the renderer's scene code asks of the effects: the view-model instance, and the shattered
// glass pieces that marks are cut out of.
#include <cstdint>

struct Material;

// 1 with the instance when the client has a view-model instance, else 0 (out null).
int32_t FX_GetViewModelDObj(int32_t localClient, void** out);
