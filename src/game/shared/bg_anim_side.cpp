// The side context of animation code and the aim blend targets.
#include "game/shared/bg_anim_side.h"

namespace {
thread_local AnimSideContext* t_side;
}

AnimSideContext* BG_GetAnimSideContext() { return t_side; }
void BG_SetAnimSideContext(AnimSideContext* context) { t_side = context; }

void BG_GetAimBlendTargets(float* out, float a, float b, float c, float d) {
  float* time = out;
  float* weight = out + 8;
  for (int k = 0; k < 16; ++k) out[k] = 0.0f;
  // Two neighbouring directions share the blend, by the ratio of the smaller amount.
  auto pair = [&](int first, int second, float t, float w) {
    time[first] = time[second] = t;
    weight[first] = w;
    weight[second] = 1.0f - w;
  };
  if (a > 0.0f) {
    if (c > 0.0f) {
      if (a < c) {
        pair(2, 4, c, a / c);
      } else {
        pair(2, 1, a, c / a);
      }
    } else if (b <= 0.0f) {
      time[1] = a;
      weight[1] = 1.0f;
    } else if (a < b) {
      pair(0, 3, b, a / b);
    } else {
      pair(0, 1, a, b / a);
    }
  } else if (d > 0.0f) {
    if (c > 0.0f) {
      if (c > d) {
        pair(7, 4, c, d / c);
      } else {
        pair(7, 6, d, c / d);
      }
    } else if (b <= 0.0f) {
      time[6] = d;
      weight[6] = 1.0f;
    } else if (b > d) {
      pair(5, 3, b, d / b);
    } else {
      pair(5, 6, d, b / d);
    }
  }
}
