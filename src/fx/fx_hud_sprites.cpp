// The frame's queued billboards and their quads.
#include "fx/fx_hud_sprites.h"

#include <cmath>
#include <cstring>

#include "fx/fx_draw_kinds.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"
#include "fx/fx_system.h"

namespace {

// Shared by the queueing, drawing and clearing functions below, with no lock around it. Drawing
// leaves it filled, so without FX_ClearHudSprites the same billboards would appear again.
FxBillboardQueue s_queue;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Depth of the point along the camera's forward axis.
float Depth(const FxSystem* system, const float* origin) {
  // Measured along the view axis and not as a straight distance; negative behind the camera.
  const float d[3] = {origin[0] - system->camera.origin[0], origin[1] - system->camera.origin[1],
                      origin[2] - system->camera.origin[2]};
  return Dot3(d, system->camera.axis[0]);
}

}  // namespace

void FX_QueueBillboard(const FxBillboard* billboard) {
  if (!billboard || s_queue.count >= FX_MAX_HUD_SPRITES) return;
  s_queue.billboards[s_queue.count++] = *billboard;
}

FxBillboardQueue* FX_GetBillboardQueue() { return &s_queue; }

// Resetting the count is enough, since old entries are overwritten by later ones.
void FX_ClearHudSprites() { s_queue.count = 0; }

// left and up are half sides, so the quad spans twice their length. Draws nothing when there is no
// mesh or the reservation fails.
void FX_EmitBillboardQuad(CodeMeshRegion* codeMesh, const Material* material, const float* normal, const float* centre,
                          const float* left, const float* up, const float* colour, float s0, float t0, float s1,
                          float t1) {
  const FxRendererServices* r = FX_Renderer();
  CodeMeshPlacement place;
  if (!codeMesh || !r->reserveCodeMesh(&place, codeMesh, 4, 6, 0)) return;
  CodeMeshRequest req = {};
  req.material = material;
  req.vertBase = place.vertBase;
  req.indices = place.indices;
  req.indexCount = 6;
  req.reactiveSource = -1;
  // The request refers to the reserved indices by pointer; their values and the vertices are
  // filled in afterwards.
  r->addCodeMeshDrawSurf(codeMesh, req);
  const uint16_t v = place.indexOffset;
  const uint16_t indices[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                               static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
  std::memcpy(place.indices, indices, sizeof(indices));
  float tangent[3] = {left[0], left[1], left[2]};
  const float length = std::sqrt(Dot3(tangent, tangent));
  // A billboard of size zero has no left direction, and the test avoids dividing by zero.
  if (length > 0.0f)
    for (float& c : tangent) c /= length;
  // The first corner is left top, so s0 lies on the left side and t0 at the top.
  const float signs[4][2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
  const float uv[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
  for (uint32_t k = 0; k < 4; ++k) {
    CodeMeshVertex out{};
    for (int32_t i = 0; i < 3; ++i) out.position[i] = centre[i] + signs[k][0] * left[i] + signs[k][1] * up[i];
    out.position[3] = 1.0f;
    std::memcpy(out.color, colour, sizeof(out.color));
    out.texCoord[0] = FX_FloatToHalf(uv[k][0]);
    out.texCoord[1] = FX_FloatToHalf(uv[k][1]);
    out.normal = FX_PackUnitVec(normal);
    out.tangent = FX_PackUnitVec(tangent);
    std::memcpy(r->codeMeshVerts(codeMesh, place.vertBase + v + k), &out, sizeof(out));
  }
}

void FX_DrawBillboard(CodeMeshRegion* codeMesh, FxSystem* system, const Material* material, const float* origin,
                      float size, const float* colour, int32_t flags) {
  const Axis3& axis = system->camera.axis;
  float centre[3] = {origin[0], origin[1], origin[2]};
  // With a level camera this puts the lower edge of the quad at the origin point.
  if (flags & FX_SPRITE_RAISED) centre[2] += size;
  float left[3], up[3];
  for (int32_t i = 0; i < 3; ++i) {
    left[i] = size * axis[1][i];
    up[i] = size * axis[2][i];
  }
  FX_EmitBillboardQuad(codeMesh, material, axis[0], centre, left, up, colour, 0.0f, 0.0f, 1.0f, 1.0f);
}

void FX_DrawBillboardMinSize(CodeMeshRegion* codeMesh, FxSystem* system, const FxBillboard* b) {
  float size = b->size;
  const float m = b->extra;
  if (m > 0.0f) {
    const float d = Depth(system, b->position);
    // A point at or behind the camera plane has no usable projected size. Billboards without a
    // minimum size skip this test.
    if (d < 1e-6f) return;
    // Half the side as a fraction of the view height at that depth. Size 10, tanHalfFov 0.5 and
    // depth 1000 give 0.01; a minimum of 0.02 then doubles the size to 20.
    const float s = size / system->camera.tanHalfFov[1] / (2.0f * d);
    if (m > s) size = m / s * size;
  }
  FX_DrawBillboard(codeMesh, system, b->material, b->position, size, b->colour, b->sizeMode);
}

void FX_DrawBillboards(CodeMeshRegion* codeMesh, FxSystem* system, void* billboards) {
  const FxBillboardQueue* queue = billboards ? static_cast<const FxBillboardQueue*>(billboards) : &s_queue;
  // The count is capped again because the caller may pass a queue that FX_QueueBillboard did not
  // fill.
  const int32_t count = queue->count < FX_MAX_HUD_SPRITES ? queue->count : FX_MAX_HUD_SPRITES;
  for (int32_t i = 0; i < count; ++i) {
    const FxBillboard* b = &queue->billboards[i];
    if (b->sizeMode & FX_SPRITE_CONSTANT_SIZE) {
      const float d = Depth(system, b->position);
      if (d < 1e-6f) continue;
      // The reverse of the minimum size formula: 0.05 at depth 100 with tanHalfFov 0.5 gives a
      // half side of 5, where the view is 100 units high. The extra field is not used here.
      FX_DrawBillboard(codeMesh, system, b->material, b->position, d * b->size * 2.0f * system->camera.tanHalfFov[1],
                       b->colour, b->sizeMode);
    } else {
      FX_DrawBillboardMinSize(codeMesh, system, b);
    }
  }
}
