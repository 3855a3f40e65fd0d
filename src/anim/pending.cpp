// Placeholders for the models and animation code, which is not built yet.
#include "anim/xanim_root_delta.h"

// not built yet: no root motion (identity rotation, zero translation).
void XAnim_GetDeltaAtTime(const XAnimSet*, int32_t, float* rotation, float* translation, float) {
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  rotation[3] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
}
