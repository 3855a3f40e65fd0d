#pragma once
// The frame's HUD sprites: world-placed icons the client's HUD asks the effects to draw.
#include <cstdint>

struct Material;

enum FxSpriteSizeMode : int32_t { FX_SPRITE_WORLD_SIZE = 0, FX_SPRITE_SCREEN_SIZE = 3 };

struct FxSpriteRequest {
  Material* material;
  float colour[4];
  float position[3];
  float size;
  float extra;
  int32_t sizeMode;  // FxSpriteSizeMode
};

constexpr int32_t FX_MAX_HUD_SPRITES = 50;
// Appends to the frame's list; requests past the limit are dropped.
void FX_AddHudSprite(const FxSpriteRequest* request);
const FxSpriteRequest* FX_GetHudSprites(int32_t* count);
// The drawing job's start of a frame.
void FX_ClearHudSprites();
