// HUD element changes over time.
#include "game/shared/bg_hud_elem.h"

#include <algorithm>

// A start still ahead counts as no progress. Going from 1 to 2 over 200 ms from time 1000, time
// 1050 gives 1.25.
float BG_LerpHudElemFontScale(const HudElemState* elem, int32_t time) {
  if (elem->fontScaleDuration <= 0) return elem->fontScale;
  // In 64 bits: the start may lie far from the time given.
  const int64_t t = static_cast<int64_t>(time) - elem->fontScaleStart;
  if (t >= elem->fontScaleDuration) return elem->fontScale;
  const float f = static_cast<float>(std::max<int64_t>(t, 0)) / static_cast<float>(elem->fontScaleDuration);
  return elem->fontScaleFrom + (elem->fontScale - elem->fontScaleFrom) * f;
}

void BG_LerpHudElemColor(const HudElemState* elem, int32_t time, uint8_t* out) {
  const int64_t t = static_cast<int64_t>(time) - elem->fadeStart;
  // Returning here also keeps a zero duration out of the division below.
  if (elem->fadeDuration <= 0 || t >= elem->fadeDuration) {
    std::copy(elem->color, elem->color + 4, out);
    return;
  }
  const float f = static_cast<float>(std::max<int64_t>(t, 0)) / static_cast<float>(elem->fadeDuration);
  for (int32_t i = 0; i < 4; ++i) {
    const float from = elem->colorFrom[i];
    // The cast drops the fraction: halfway from 0 to 255 is 127.5, stored as 127.
    out[i] = static_cast<uint8_t>(from + (static_cast<float>(elem->color[i]) - from) * f);
  }
}
