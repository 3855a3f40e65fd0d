// Render command handlers and their executor.
#include "renderer/backend/r_render_commands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "core/print.h"
#include "renderer/backend/r_code_constants.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/backend/r_technique.h"
#include "renderer/backend/r_text_draw.h"

namespace {
// Shared by all handlers and filled from outside through R_GetRenderCommandFrame. The handlers
// themselves change only slotFrames.
RenderCommandFrame s_frame;

// Copied out rather than cast, since a record in the byte buffer need not be aligned for its
// struct.
uint16_t SizeOf(const uint8_t* record) {
  RenderCommandHeader h;
  std::memcpy(&h, record, sizeof h);
  return h.size;
}
// A record's fields; what lies beyond its size reads as zero.
template <typename T>
T Read(const uint8_t* record) {
  T value{};
  std::memcpy(&value, record, std::min<size_t>(sizeof value, SizeOf(record)));
  return value;
}
// Each handler has to end with this, also when it draws nothing, because the executor does not
// move the record pointer itself.
void Advance(const uint8_t** record) { *record += SizeOf(*record); }

// Quads are gathered in the immediate batch, so handlers that change the viewport, scissor or
// transform call this first; otherwise quads already queued would be drawn with the new state.
void FlushIfNeeded() {
  if (R_GetImmediateBatch()->vertexCount) RB_FlushImmediateBatch();
}
DrawContext Immediate() { return R_GetImmediateDrawContext(); }

// A quad the handler writes itself: four (x, y, s, t) vertices, one colour.
void WriteQuad(const Material* material, const float v[4][4], uint32_t colour) {
  RB_BeginImmediateBatch(material, R_2D_TECHNIQUE);
  if (!RB_ImmediateBatchHasRoom(4, 6)) RB_RestartImmediateBatch();
  ImmediateBatch* b = R_GetImmediateBatch();
  // Read after the room check, because a restart may have changed the vertex count.
  const uint32_t n = b->vertexCount;
  for (uint32_t i = 0; i < 4; ++i)
    R_Write2DVertex(reinterpret_cast<Vertex2D*>(b->vertices[n + i]), v[i][0], v[i][1], v[i][2], v[i][3], colour);
  // Two triangles that share the diagonal between the first and third corner: with n = 8 the
  // indices are 11, 8, 10 and 10, 8, 9. The vertices must therefore go round the quad in order.
  for (uint32_t i : {n + 3, n, n + 2, n + 2, n, n + 1}) b->indices[b->indexCount++] = static_cast<uint16_t>(i);
  b->vertexCount += 4;
}

// A dvar that is not registered yet, and so null, counts as off.
bool Enabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }

// The multi-GPU handle of a resource; the platform stand-in has none, so the caller runs alone.
void* MultiGpuHandle(DeviceObject* resource) {
  // Only the vendor path that has the driver's multi-GPU calls: an AMD card or no NVIDIA GPU
  // counted rules it out even when r_nvidiaGPU is set.
  if (!Enabled(r_multiGPU) || !R_UseNvidiaPath() || !r_dx.device || !resource) return nullptr;
  void* handle = nullptr;
  if (r_dx.device->functions->getObjectHandleForResource(r_dx.device, resource, &handle) < 0) return nullptr;
  return handle;
}

// Only tests the slot; the caller stamps it with the current frame after its work, so a second
// record for the same slot in that frame is skipped. An out-of-range slot also gives false, which
// keeps the callers' stamp inside the array.
bool OncePerFrame(int32_t slot) {
  if (slot < 0 || slot >= R_RENDER_COMMAND_SLOTS) return false;
  if (s_frame.slotFrames[slot] == s_frame.currentFrame) return false;
  return true;
}

void Nothing(const uint8_t** r) { Advance(r); }

void Flush(const uint8_t** r) {
  FlushIfNeeded();
  Advance(r);
}

void ResolveSavedScreen(const uint8_t** r) {
  const RcSlot c = Read<RcSlot>(*r);
  if (OncePerFrame(c.slot)) {
    const DeviceStateCache* state = Immediate().state;
    const RenderTarget* current = R_GetRenderTarget(state->renderTarget);
    const RenderTarget* saved = R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN);
    if (r_dx.device && state->context && current && saved && current->image && saved->image) {
      void* handle = MultiGpuHandle(saved->image->texture);
      // The begin and end calls bracket the write to the saved image. Both depend on the same
      // handle, so they come as a pair or not at all.
      if (handle) r_dx.device->functions->beginResourceRendering(r_dx.device, handle, 2);
      state->context->functions->resolveSubresource(state->context, saved->image->texture, current->image->texture,
                                                     current->format);
      if (handle) r_dx.device->functions->endResourceRendering(r_dx.device, handle, 0);
    }
    // Stamped even when there was nothing to resolve with, so the slot is not tried again this
    // frame. Fade measures its elapsed time from this stamp.
    s_frame.slotFrames[c.slot] = s_frame.currentFrame;
  }
  Advance(r);
}

// Issues the same begin and end pair with no copy in between, and stamps its slot even when there
// is no handle.
void SyncSavedScreen(const uint8_t** r) {
  const RcSlotSync c = Read<RcSlotSync>(*r);
  if (OncePerFrame(c.slot)) {
    const RenderTarget* saved = R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN);
    if (void* handle = saved && saved->image ? MultiGpuHandle(saved->image->texture) : nullptr) {
      r_dx.device->functions->beginResourceRendering(r_dx.device, handle, 2);
      r_dx.device->functions->endResourceRendering(r_dx.device, handle, 0);
    }
    s_frame.slotFrames[c.slot] = s_frame.currentFrame;
  }
  Advance(r);
}

void Clear(const uint8_t** r) {
  const RcClear c = Read<RcClear>(*r);
  FlushIfNeeded();
  DrawContext ctx = Immediate();
  if (ctx.state->context) {
    // A viewport still pending on the source is applied before the clear, with the scissor set to
    // the same rectangle, and the flag is dropped so that it is not applied again. This happens
    // only while the frame has viewportUpdate set.
    if ((ctx.source->stateFlags & CODE_SOURCE_VIEWPORT_DIRTY) && s_frame.viewportUpdate) {
      const CodeRect viewport = R_ComputeSourceViewport(ctx.source);
      R_SetViewportAndScissor(ctx.state, &viewport, &viewport);
      R_ClearSourceViewportDirty(ctx.source);
    }
    R_ClearTargets(ctx.state, c.flags, c.colour, c.depth, c.stencil);
  }
  Advance(r);
}

// Changes the source only; nothing is sent to the device here, and Clear is one place that applies
// it.
void SetViewport(const uint8_t** r) {
  const RcRect c = Read<RcRect>(*r);
  FlushIfNeeded();
  R_SetSourceViewport(Immediate().source, c.x, c.y, c.width, c.height);
  Advance(r);
}

void SetScissor(const uint8_t** r) {
  const RcRect c = Read<RcRect>(*r);
  FlushIfNeeded();
  const int32_t X = s_frame.screenRect[0], Y = s_frame.screenRect[1], W = s_frame.screenRect[2], H = s_frame.screenRect[3];
  // Record coordinates are relative to the screen rectangle, and both edges are clamped to it.
  // With X = 100 and W = 800, x = -50 and width 200 give edges 50 and 250, clamped to 100 and 250,
  // so the width becomes 150. A rectangle wholly to the right ends with both edges at 900 and no
  // width.
  const int32_t left = std::max(X, std::min(c.x + X, X + W)), right = std::max(X, std::min(c.x + c.width + X, X + W));
  const int32_t top = std::max(Y, std::min(c.y + Y, Y + H)), bottom = std::max(Y, std::min(c.y + c.height + Y, Y + H));
  const CodeRect rect{left, top, right - left, bottom - top};
  if (Immediate().state->context) R_SetScissor(Immediate().state, &rect);
  Advance(r);
}

void ResetScissor(const uint8_t** r) {
  FlushIfNeeded();
  if (Immediate().state->context) R_ResetScissor(Immediate().state);
  Advance(r);
}

// The record may be four bytes shorter than RcPicture; the missing tail reads as zero and is not
// used here.
void Picture(const uint8_t** r) {
  const RcPicture c = Read<RcPicture>(*r);
  R_Add2DRect(c.material, c.x, c.y, c.w, c.h, c.s0, c.t0, c.s1, c.t1, c.colour);
  Advance(r);
}

void PictureSwapped(const uint8_t** r) {
  const RcPicture c = Read<RcPicture>(*r);
  R_Add2DRectSwappedST(c.material, c.x, c.y, c.w, c.h, c.s0, c.t0, c.s1, c.t1, c.colour);
  Advance(r);
}

void RotatedPicture(const uint8_t** r) {
  const RcPicture c = Read<RcPicture>(*r);
  // 0.017453292 is pi / 180: record angles are in degrees.
  const float a = c.angle * 0.017453292f, k = R_Get2DScreen()->aspect;
  const float hw = c.w / 2, hh = c.h / 2, cx = c.x + hw, cy = c.y + hh;
  const float ca = std::cos(a), sa = std::sin(a);
  // Turns the corners about the rectangle's centre. Terms that carry a length from one axis to the
  // other are scaled by the aspect, so the shape is not skewed on screen. At 90 degrees with hw =
  // 20, hh = 10 and k = 2, the first corner lands at cx + 5, cy - 40.
  const float v[4][4] = {{cx - hw * ca + hh * sa / k, cy - hw * sa * k - hh * ca, c.s0, c.t0},
                         {cx + hw * ca + hh * sa / k, cy + hw * sa * k - hh * ca, c.s1, c.t0},
                         {cx + hw * ca - hh * sa / k, cy + hw * sa * k + hh * ca, c.s1, c.t1},
                         {cx - hw * ca - hh * sa / k, cy - hw * sa * k + hh * ca, c.s0, c.t1}};
  WriteQuad(c.material, v, c.colour);
  Advance(r);
}

// The rectangle stays put and its texture coordinates turn instead. At angle 0 they run from S -
// SW * R + P to S + SW * R - (1 - Q) across, and from T - TH + U to T + TH - (1 - V) down. With S
// and SW at 0.5, R = 1, P = 0.25 and Q = 1, that is 0.25 to 1 across.
void RotatedTexture(const uint8_t** r) {
  const RcRotatedTexture c = Read<RcRotatedTexture>(*r);
  const float a = c.angle * 0.017453292f;
  // R makes up for the rectangle's shape, so that the texture keeps its proportions while turning.
  // A zero height gives 0 in place of a division by zero.
  const float sA = std::sin(a), cA = std::cos(a), R = c.h != 0.0f ? R_Get2DScreen()->aspect * c.w / c.h : 0.0f;
  const float v[4][4] = {
      {c.x, c.y, c.S - c.SW * cA * R + c.SW * sA + c.P * cA - c.U * sA,
       c.T - c.TH * sA * R - c.TH * cA + c.P * sA + c.U * cA},
      {c.x + c.w, c.y, c.S + c.SW * cA * R + c.SW * sA - (1 - c.Q) * cA - c.U * sA,
       c.T + c.TH * sA * R - c.TH * cA - (1 - c.Q) * sA + c.U * cA},
      {c.x + c.w, c.y + c.h, c.S + c.SW * cA * R - c.SW * sA - (1 - c.Q) * cA + (1 - c.V) * sA,
       c.T + c.TH * sA * R + c.TH * cA - (1 - c.Q) * sA - (1 - c.V) * cA},
      {c.x, c.y + c.h, c.S - c.SW * cA * R - c.SW * sA + c.P * cA + (1 - c.V) * sA,
       c.T - c.TH * sA * R + c.TH * cA + c.P * sA - (1 - c.V) * cA}};
  WriteQuad(c.material, v, c.colour);
  Advance(r);
}

void Corners(const uint8_t** r) {
  const RcCorners c = Read<RcCorners>(*r);
  R_Add2DQuadCorners(c.material, c.corners, c.colour);
  Advance(r);
}

// Corners 0 to 3 must go round the quad, as WriteQuad splits it between corners 0 and 2.
void ExplicitQuad(const uint8_t** r) {
  const RcExplicitQuad c = Read<RcExplicitQuad>(*r);
  const float v[4][4] = {{c.xy[0][0], c.xy[0][1], c.s0, c.t0},
                         {c.xy[1][0], c.xy[1][1], c.s1, c.t0},
                         {c.xy[2][0], c.xy[2][1], c.s1, c.t1},
                         {c.xy[3][0], c.xy[3][1], c.s0, c.t1}};
  WriteQuad(c.material, v, c.colour);
  Advance(r);
}

void FullScreen(const uint8_t** r) {
  const RcFullScreen c = Read<RcFullScreen>(*r);
  R_DrawFullScreenTriangle(c.material, c.s0, c.t0, c.s1, c.t1, c.colour);
  Advance(r);
}

// The string after a record, when it ends inside the record.
const char* TrailingString(const uint8_t* record, size_t fixed) {
  const uint16_t size = SizeOf(record);
  // Besides ruling out an empty tail, this keeps the subtraction below from wrapping.
  if (size <= fixed) return nullptr;
  const char* text = reinterpret_cast<const char*>(record + fixed);
  // Without a terminator inside the record the text drawing could read on into the next one, so
  // Text and Text3D then draw nothing and just advance.
  return std::memchr(text, 0, size - fixed) ? text : nullptr;
}

void Text(const uint8_t** r) {
  const RcText c = Read<RcText>(*r);
  if (const char* text = TrailingString(*r, sizeof(RcText))) {
    const float a = c.angle * 0.017453292f;
    DrawTextParams p{};
    p.text = text;
    p.x = c.x;
    p.y = c.y;
    p.font = c.font;
    p.xScale = c.xScale;
    p.yScale = c.yScale;
    p.cosine = std::cos(a);
    p.sine = std::sin(a);
    p.colour = c.colour;
    p.maxChars = c.maxChars;
    p.style = c.style;
    p.cursorPos = c.cursorPos;
    p.cursorChar = c.cursorChar;
    p.extraSpacing = c.extraSpacing;
    p.glowColour = c.glowColour;
    p.birthTime = c.birthTime;
    p.letterTime = c.letterTime;
    p.decayStart = c.decayStart;
    p.decayDuration = c.decayDuration;
    p.effectMaterial = c.effectMaterial;
    p.effectGlowMaterial = c.effectGlowMaterial;
    R_RenderText(&p);
  }
  Advance(r);
}

void Text3D(const uint8_t** r) {
  const RcText3D c = Read<RcText3D>(*r);
  if (const char* text = TrailingString(*r, sizeof(RcText3D)))
    R_RenderText3D(text, c.font, c.origin, c.xAxis, c.yAxis, c.colour);
  Advance(r);
}

// Draws the captured frame over the screen with an alpha that falls with the time since the slot
// was stamped. The duration is in the unit of currentFrame.
void Fade(const uint8_t** r) {
  const RcFade c = Read<RcFade>(*r);
  if (c.slot >= 0 && c.slot < R_RENDER_COMMAND_SLOTS) {
    const float elapsed = static_cast<float>(s_frame.currentFrame - s_frame.slotFrames[c.slot]);
    // A stamp later than the current frame draws nothing. Neither does a duration of zero, which
    // therefore never reaches the division below.
    if (elapsed >= 0.0f && elapsed < c.duration) {
      // Falls exponentially from 1 to 0.01 over the duration, capped at 0.99: the alpha byte is
      // 252 at the start, about 26 halfway and about 3 just before the end, after which nothing is
      // drawn.
      const float alpha = std::min(std::pow(0.01f, elapsed / c.duration), 0.99f);
      const uint32_t byte = static_cast<uint32_t>(std::floor(alpha * 255.0f + 0.5f));
      float s0 = c.s, t0 = c.t, s1 = c.s + c.w, t1 = c.t + c.h;
      // Maps the coordinates into the part of the captured image that is in use. With scale 2 and
      // offset 0.25, the range 0 to 1 becomes 0.25 to 0.75.
      if (s_frame.remap) {
        s0 = c.s / s_frame.remapScale[0] + s_frame.remapOffset[0];
        t0 = c.t / s_frame.remapScale[1] + s_frame.remapOffset[1];
        s1 = s0 + c.w / s_frame.remapScale[0];
        t1 = t0 + c.h / s_frame.remapScale[1];
      }
      const Screen2D* screen = R_Get2DScreen();
      // The record's w and h serve twice, as the fraction of the screen to cover and as the extent
      // in the texture. The colour is white with the fade in its top byte.
      R_Add2DRect(s_frame.capturedFrameMaterial, 0, 0, static_cast<float>(screen->width) * c.w,
                  static_cast<float>(screen->height) * c.h, s0, t0, s1, t1, byte << 24 | 0xFFFFFFu);
    }
  }
  Advance(r);
}

void Filter(const uint8_t** r) {
  const RcFilter c = Read<RcFilter>(*r);
  const Material* material;
  uint32_t colour;
  if (c.solid) {
    material = s_frame.solidMaterial;
    colour = 0xFFFFFFFFu;
  } else {
    material = s_frame.tintedMaterial;
    // Rounds to the nearest byte. Alpha 1 and grey 0.5 give 255 and 128, and the multiplication
    // repeats the grey in all three channels: 0xFF808080.
    const uint32_t alpha = static_cast<uint32_t>(std::floor(c.alpha * 255.0f + 0.5f)) & 0xFF;
    const uint32_t grey = static_cast<uint32_t>(std::floor(c.grey * 255.0f + 0.5f)) & 0xFF;
    colour = alpha << 24 | grey * 0x010101u;
  }
  const Screen2D* screen = R_Get2DScreen();
  R_Add2DRect(material, 0, 0, static_cast<float>(screen->width) * c.w, static_cast<float>(screen->height) * c.h, c.s,
              c.t, c.s + c.w, c.t + c.h, colour);
  Advance(r);
}

// How many elements of a size fit behind the fixed part.
uint32_t Fitting(const uint8_t* record, size_t fixed, int32_t count, size_t element) {
  if (count <= 0) return 0;
  // The executor has already checked that the record holds its fixed part, so the subtraction
  // cannot wrap. With 100 bytes left and 16-byte elements the result is at most 6, whatever count
  // the record claims.
  const size_t room = (SizeOf(record) - fixed) / element;
  return static_cast<uint32_t>(std::min<size_t>(room, static_cast<size_t>(count)));
}

void Points(const uint8_t** r) {
  const RcPoints c = Read<RcPoints>(*r);
  // A record's size is 16 bits, so this count always fits the 16-bit cast of the 2D call.
  const uint32_t count = Fitting(*r, sizeof(RcPoints), c.count, sizeof(Point2D));
  // Copied into a vector because the bytes behind the fixed part need not be aligned for the
  // element type. Lines does the same.
  std::vector<Point2D> points(count);
  std::memcpy(points.data(), *r + sizeof(RcPoints), count * sizeof(Point2D));
  if (c.dimension == 2)
    R_Add2DPoints(static_cast<uint16_t>(count), c.size, points.data());
  else
    R_Add3DPoints(count, c.size, points.data());
  Advance(r);
}

void Lines(const uint8_t** r) {
  const RcLines c = Read<RcLines>(*r);
  const uint32_t count = Fitting(*r, sizeof(RcLines), c.count, sizeof(LineSegment));
  std::vector<LineSegment> lines(count);
  std::memcpy(lines.data(), *r + sizeof(RcLines), count * sizeof(LineSegment));
  // The 2D call takes no width, so the record's width counts only for 3D lines.
  if (c.dimension == 2)
    R_Add2DLines(count, lines.data());
  else
    R_Add3DLines(count, c.width, lines.data(), true);
  Advance(r);
}

void Polygon(const uint8_t** r) {
  const RcPolygon c = Read<RcPolygon>(*r);
  const uint32_t n = c.vertexCount > 0 ? static_cast<uint32_t>(c.vertexCount) : 0;
  // Each vertex takes 40 bytes over the five arrays and each index 2, so 4 vertices and 6 indices
  // need 172 bytes.
  const size_t arrays = n * (16 + 12 + 4 + 4 + 4) + c.indexCount * 2u;
  // A polygon that does not fit is skipped whole, since the place of each array depends on the
  // counts and a shortened one would misread the rest. The capacity tests protect the fixed arrays
  // below and also turn away vertex counts so large that the byte total would wrap.
  if (sizeof(RcPolygon) + arrays <= SizeOf(*r) && n <= R_IMMEDIATE_VERTEX_CAPACITY &&
      c.indexCount <= R_IMMEDIATE_INDEX_CAPACITY) {
    const uint8_t* at = *r + sizeof(RcPolygon);
    float positions[R_IMMEDIATE_VERTEX_CAPACITY][4], normals[R_IMMEDIATE_VERTEX_CAPACITY][3];
    uint32_t colours[R_IMMEDIATE_VERTEX_CAPACITY];
    float s[R_IMMEDIATE_VERTEX_CAPACITY], t[R_IMMEDIATE_VERTEX_CAPACITY];
    uint16_t indices[R_IMMEDIATE_INDEX_CAPACITY];
    // Copies the next array and steps past it, so the calls must follow the order in the record:
    // positions, normals, colours, s, t, indices.
    auto take = [&at](void* out, size_t bytes) {
      std::memcpy(out, at, bytes);
      at += bytes;
    };
    take(positions, n * 16);
    take(normals, n * 12);
    take(colours, n * 4);
    take(s, n * 4);
    take(t, n * 4);
    take(indices, c.indexCount * 2u);
    R_Add2DPolygon(c.material, c.technique, c.dimension == 2 ? 2 : 0, c.indexCount, indices, n, positions, normals,
                   colours, s, t);
  }
  Advance(r);
}

void Transforms(const uint8_t** r) {
  const RcTransforms c = Read<RcTransforms>(*r);
  // Other modes are ignored, without even flushing the batch.
  if (c.mode == 0 || c.mode == 1) {
    FlushIfNeeded();
    if (c.mode == 0)
      R_SetSource2D(Immediate().source);
    else
      R_SetSource3D(Immediate().source);
  }
  Advance(r);
}

// The smallest size of each kind's record.
constexpr uint16_t kMinimumSize[R_RENDER_COMMAND_KINDS] = {
    4, 4, sizeof(RcSlot), sizeof(RcSlotSync), sizeof(RcClear), sizeof(RcRect), sizeof(RcRect), 4,
    sizeof(RcPicture) - 4, sizeof(RcPicture) - 4, sizeof(RcPicture), sizeof(RcRotatedTexture), 4, sizeof(RcCorners),
    sizeof(RcExplicitQuad), sizeof(RcFullScreen), sizeof(RcText), sizeof(RcText3D), sizeof(RcFade), sizeof(RcFilter),
    sizeof(RcPoints), sizeof(RcLines), sizeof(RcPolygon), 4, sizeof(RcTransforms)};
}  // namespace

// Indexed by record kind, in the same order as kMinimumSize. A new kind needs its entry at the
// same place in both, or its handler would run with another kind's size check.
const RenderCommandHandler kRenderCommandHandlers[R_RENDER_COMMAND_KINDS] = {
    Flush,        Nothing,       ResolveSavedScreen, SyncSavedScreen, Clear,      SetViewport, SetScissor,
    ResetScissor, Picture,       PictureSwapped,     RotatedPicture,  RotatedTexture, Nothing, Corners,
    ExplicitQuad, FullScreen,    Text,               Text3D,          Fade,       Filter,      Points,
    Lines,        Polygon,       Nothing,            Transforms};

RenderCommandFrame* R_GetRenderCommandFrame() { return &s_frame; }

// Records run as they are met, so those ahead of a bad one have already taken effect when this
// returns false. Nothing is flushed at the end: quads stay in the batch until a later flush.
bool R_ExecuteRenderCommands(const uint8_t* buffer, uint32_t usedSize) {
  const uint8_t* record = buffer;
  const uint8_t* end = buffer + usedSize;
  while (record < end) {
    // Checked before the header is read, as fewer bytes than a header may be left at the end.
    if (end - record < static_cast<ptrdiff_t>(sizeof(RenderCommandHeader))) {
      Com_PrintToChannel(CON_CHANNEL_GFX, "^3Render command list ends inside a record header\n");
      return false;
    }
    const RenderCommandHeader h = Read<RenderCommandHeader>(record);
    // Sizes round up to records that the reads of the handlers stay inside.
    if (h.kind >= R_RENDER_COMMAND_KINDS || h.size < kMinimumSize[h.kind] || h.size > end - record) {
      Com_PrintToChannel(CON_CHANNEL_GFX, "^3Render command list ends at a bad record (kind %u, size %u)\n", h.kind,
                         h.size);
      return false;
    }
    // The handler moves the record on by its size. The smallest size of any kind is above zero, so
    // the loop always gets further, and the check against the end keeps it from stepping past the
    // buffer.
    kRenderCommandHandlers[h.kind](&record);
  }
  return true;
}
