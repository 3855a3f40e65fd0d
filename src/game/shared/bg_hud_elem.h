#pragma once
// The element part of a HUD element: what a player state carries of each element it shows
// (30 current and 15 archived), and the game's element record begins with. Times are level
// times in ms; a duration of 0 means no change is running.
#include <cstdint>

struct HudElemState {
  int32_t type;  // 0 free
  float x;
  float y;
  float z;
  int32_t targetEntity;  // 2047 none
  float fontScale;
  float fontScaleFrom;
  int32_t fontScaleStart;
  int32_t fontScaleDuration;
  int32_t font;
  int32_t alignOrigin;
  int32_t alignScreen;
  uint8_t color[4];  // red, green, blue, alpha
  uint8_t colorFrom[4];
  int32_t fadeStart;
  int32_t fadeDuration;
  int32_t label;
  int32_t width;
  int32_t height;
  int32_t material;
  int32_t widthFrom;
  int32_t heightFrom;
  int32_t scaleStart;
  int32_t scaleDuration;
  float xFrom;
  float yFrom;
  int32_t alignOriginFrom;
  int32_t alignScreenFrom;
  int32_t moveStart;
  int32_t moveDuration;
  int32_t time;
  int32_t duration;
  float value;
  int32_t text;
  float sort;
  uint8_t glowColor[4];
  int32_t pulseStart;
  int32_t pulseLetterTime;
  int32_t pulseDecayStart;
  int32_t pulseDecayDuration;
  int32_t pulseSequence;
  int32_t flags;
};
static_assert(sizeof(HudElemState) == 168);

// The font scale and colour an element shows at a time, part way through a change.
float BG_LerpHudElemFontScale(const HudElemState* elem, int32_t time);
void BG_LerpHudElemColor(const HudElemState* elem, int32_t time, uint8_t* out);
