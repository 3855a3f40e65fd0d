// The frame's HUD sprite list.
#include "fx/fx_hud_sprites.h"

namespace {

FxSpriteRequest s_sprites[FX_MAX_HUD_SPRITES];
int32_t s_spriteCount;

}  // namespace

void FX_AddHudSprite(const FxSpriteRequest* request) {
  if (!request || s_spriteCount >= FX_MAX_HUD_SPRITES) return;
  s_sprites[s_spriteCount++] = *request;
}

const FxSpriteRequest* FX_GetHudSprites(int32_t* count) {
  if (count) *count = s_spriteCount;
  return s_sprites;
}

void FX_ClearHudSprites() { s_spriteCount = 0; }
