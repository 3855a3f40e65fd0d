#pragma once
// Render commands: variable-size records written one after the other into a command buffer by
// the frame code, executed on the immediate context through a table of 25 handlers. Each
// handler performs its command and advances the record reference by the record's size.
#include <cstdint>

#include "renderer/backend/r_2d_writers.h"

struct Material;
struct Font;

constexpr int32_t R_RENDER_COMMAND_KINDS = 25;
constexpr int32_t R_RENDER_COMMAND_SLOTS = 8;

struct RenderCommandHeader {
  uint16_t kind;
  uint16_t size;
};
static_assert(sizeof(RenderCommandHeader) == 4);

// Records, each starting with the header.
struct RcSlot {  // kind 2
  RenderCommandHeader head;
  int32_t slot;
};
struct RcSlotSync {  // kind 3
  RenderCommandHeader head;
  int32_t unused[3];
  int32_t slot;
};
struct RcClear {  // kind 4
  RenderCommandHeader head;
  uint8_t flags;
  uint8_t stencil;
  uint8_t pad[2];
  float depth;
  float colour[4];
};
struct RcRect {  // kinds 5 and 6
  RenderCommandHeader head;
  int32_t x, y, width, height;
};
struct RcPicture {  // kinds 8, 9 and (with the angle) 10
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  float x, y, w, h, s0, t0, s1, t1;
  uint32_t colour;
  float angle;
};
struct RcRotatedTexture {  // kind 11
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  float x, y, w, h, S, T, SW, TH, P, Q, U, V;
  uint32_t colour;
  float angle;
};
struct RcCorners {  // kind 13
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  float corners[4][2];
  uint32_t colour;
};
struct RcExplicitQuad {  // kind 14
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  float xy[4][2];
  float s0, t0, s1, t1;
  uint32_t colour;
};
struct RcFullScreen {  // kind 15
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  float s0, t0, s1, t1;
  uint32_t colour;
};
struct RcText {  // kind 16; the string follows the record
  RenderCommandHeader head;
  float x, y, angle;
  const Font* font;
  float xScale, yScale;
  uint32_t colour;
  int32_t maxChars;
  uint32_t style;
  int32_t cursorPos;
  char cursorChar;
  uint8_t pad[3];
  float extraSpacing;
  uint32_t glowColour;
  int32_t birthTime, letterTime, decayStart, decayDuration;
  const Material* effectMaterial;
  const Material* effectGlowMaterial;
};
struct RcText3D {  // kind 17; the string follows the record
  RenderCommandHeader head;
  float origin[3];
  float xAxis[3];
  float yAxis[3];
  const Font* font;
  uint32_t colour;
  uint32_t pad;
};
struct RcFade {  // kind 18
  RenderCommandHeader head;
  float duration;  // in frames
  float s, t, w, h;
  int32_t slot;
};
struct RcFilter {  // kind 19
  RenderCommandHeader head;
  uint8_t solid;
  uint8_t pad[3];
  float grey, alpha, s, t, w, h;
};
struct RcPoints {  // kind 20; count points follow
  RenderCommandHeader head;
  int16_t count;
  uint8_t size;
  uint8_t dimension;
};
struct RcLines {  // kind 21; count segments follow
  RenderCommandHeader head;
  int16_t count;
  uint8_t width;
  uint8_t dimension;
};
// Kind 22: positions (4 floats), normals (3), colours, s, t per vertex, then the indices follow.
struct RcPolygon {
  RenderCommandHeader head;
  uint32_t pad;
  const Material* material;
  int32_t technique;
  uint8_t dimension;
  uint8_t pad13;
  uint16_t indexCount;
  int16_t vertexCount;
  uint8_t pad18[6];
};
struct RcTransforms {  // kind 24
  RenderCommandHeader head;
  int32_t mode;
};

// What the frame code keeps for the handlers.
struct RenderCommandFrame {
  int32_t screenRect[4];  // x, y, width, height
  int32_t currentFrame;
  int32_t slotFrames[R_RENDER_COMMAND_SLOTS];
  bool viewportUpdate;
  const Material* capturedFrameMaterial;
  const Material* solidMaterial;
  const Material* tintedMaterial;
  bool remap;
  float remapScale[2];
  float remapOffset[2];
};
RenderCommandFrame* R_GetRenderCommandFrame();

using RenderCommandHandler = void (*)(const uint8_t** record);
extern const RenderCommandHandler kRenderCommandHandlers[R_RENDER_COMMAND_KINDS];

// Runs the records of a buffer up to its used size. A kind above 24, a size below the header or
// a record past the used size ends the list with one warning; false then.
bool R_ExecuteRenderCommands(const uint8_t* buffer, uint32_t usedSize);
