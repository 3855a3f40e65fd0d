#pragma once
// Root motion of an animation entry from its start to a normalised time.
#include <cstdint>

struct XAnimSet;

// Rotation quaternion (x, y, z, w) and translation relative to the animation's start;
// identity and zero for blend nodes.
void XAnim_GetDeltaAtTime(const XAnimSet* set, int32_t index, float* rotation, float* translation, float time);
