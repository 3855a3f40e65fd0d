#pragma once
// The frame's queued billboards: camera-facing quads (icons and glints on entities) that client
// code asks the effects to draw without an effect, at a world size, a minimum screen size or a
// constant screen size.
#include <cstdint>

struct CodeMeshRegion;
struct FxSystem;
struct Material;

// FxSpriteRequest::sizeMode bits
constexpr int32_t FX_SPRITE_RAISED = 0x1;  // lifted by its size along world z
constexpr int32_t FX_SPRITE_CONSTANT_SIZE = 0x2;
enum FxSpriteSizeMode : int32_t { FX_SPRITE_WORLD_SIZE = 0, FX_SPRITE_SCREEN_SIZE = 3 };

struct FxSpriteRequest {
  Material* material;
  float colour[4];
  float position[3];
  float size;  // half the side in world units; a fraction of the view height at constant size
  float extra;  // minimum screen size, a fraction of the view height; 0 none
  int32_t sizeMode;  // FX_SPRITE_RAISED | FX_SPRITE_CONSTANT_SIZE
};
using FxBillboard = FxSpriteRequest;

constexpr int32_t FX_MAX_HUD_SPRITES = 50;
struct FxBillboardQueue {
  int32_t count;
  FxBillboard billboards[FX_MAX_HUD_SPRITES];
};

// Appends a copy; a billboard past the limit is dropped.
void FX_QueueBillboard(const FxBillboard* billboard);
FxBillboardQueue* FX_GetBillboardQueue();
// The client's side once the frame's billboards were drawn.
void FX_ClearHudSprites();

void FX_DrawBillboardMinSize(CodeMeshRegion* codeMesh, FxSystem* system, const FxBillboard* billboard);
void FX_DrawBillboard(CodeMeshRegion* codeMesh, FxSystem* system, const Material* material, const float* origin,
                      float size, const float* colour, int32_t flags);
void FX_EmitBillboardQuad(CodeMeshRegion* codeMesh, const Material* material, const float* normal, const float* centre,
                          const float* left, const float* up, const float* colour, float s0, float t0, float s1,
                          float t1);
