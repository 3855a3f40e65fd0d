// Trails: one cross-section of vertices per trail element, joined to the next by the
// definition's index pattern.
#include <cmath>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_jobs.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_sprites.h"
#include "fx/fx_trails.h"
#include "fx/fx_visual.h"
#include "renderer/backend/r_services.h"

namespace {

// Turns a trail's recorded elements into code-mesh triangles. FX_DrawTrail gathers the elements,
// reserves vertices for those already born, then samples, lights and writes one cross-section at a
// time, and last joins neighbouring sections with indices. The drawing context is shared scratch:
// definition, seed, life time and light storage are set on it for the current element before a
// section is lit and written. Vertex space is reserved before it is known how many sections
// survive, so the surplus is given back and the index count comes from what was written.
constexpr uint32_t kBasisFollowsPath = 0x4000;
// Both modes are handled alike here: a section takes one light sample at its origin, shared by its
// vertices.
constexpr uint8_t kLightingAtPosition = 3;
constexpr uint8_t kLightingPerVertex = 4;
constexpr uint32_t kLightingDynamic = 0x80000u;
constexpr uint32_t kTrailTangent = 0x3F7F7FFEu;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Returns the length before scaling. A zero vector is left as it is, so a caller can test the
// result to detect a missing direction.
float Normalize(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length > 0.0f)
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
  return length;
}

// t is 0 at a and 1 at b. The mixed bases are not made unit length again.
FxTrailSlice Lerp(const FxTrailSlice& a, const FxTrailSlice& b, float t) {
  FxTrailSlice r;
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  for (int32_t i = 0; i < 3; ++i) {
    r.origin[i] = mix(a.origin[i], b.origin[i]);
    r.basis[0][i] = mix(a.basis[0][i], b.basis[0][i]);
    r.basis[1][i] = mix(a.basis[1][i], b.basis[1][i]);
  }
  r.rotation = mix(a.rotation, b.rotation);
  r.width = mix(a.width, b.width);
  r.height = mix(a.height, b.height);
  r.uOffset = mix(a.uOffset, b.uOffset);
  for (int32_t i = 0; i < 4; ++i) r.color[i] = mix(a.color[i], b.color[i]);
  return r;
}

}  // namespace

float FX_TrailTexScroll(const FxElemDrawContext* context, float distance) {
  const FxTrailDef* trail = reinterpret_cast<const FxTrailDef*>(context->def->extended);
  // A repeat distance of 0 in a stored definition would spread infinities through the vertices.
  const float a = trail->repeatDist > 0.0f ? std::floor(distance / trail->repeatDist) : 0.0f;
  const int32_t period = trail->scrollTimeMsec;
  if (period == 0) return -a;
  const float phase = static_cast<float>(context->msecDraw % period) / static_cast<float>(period);
  return period > 0 ? -a - phase : 1.0f - phase - a;
}

// Returns the position after the last vertex so that sections can be written back to back. At
// rotation 0 the second axis comes out as minus basis[1], so a positive pos[1] lies opposite to
// it.
CodeMeshVertex* FX_WriteTrailSlice(const FxElemDrawContext* context, const FxTrailSlice* slice, CodeMeshVertex* out) {
  const FxTrailDef* trail = reinterpret_cast<const FxTrailDef*>(context->def->extended);
  float s, c;
  FX_SinCos(slice->rotation, &s, &c);
  float b0[3], b1[3];
  for (int32_t i = 0; i < 3; ++i) {
    b0[i] = slice->basis[0][i] * c + slice->basis[1][i] * s;
    b1[i] = slice->basis[0][i] * s - slice->basis[1][i] * c;
  }
  for (int32_t k = 0; k < trail->vertCount; ++k, ++out) {
    const FxTrailVertex& v = trail->verts[k];
    float normal[3];
    for (int32_t i = 0; i < 3; ++i) {
      out->position[i] = slice->origin[i] + b0[i] * (v.pos[0] * slice->width) + b1[i] * (v.pos[1] * slice->height);
      normal[i] = v.normal[0] * b0[i] + v.normal[1] * b1[i];
    }
    std::memcpy(out->color, slice->color, sizeof(out->color));
    out->texCoord[0] = FX_FloatToHalf(v.texCoord[0] + slice->uOffset);
    out->texCoord[1] = FX_FloatToHalf(v.texCoord[1]);
    out->normal = FX_PackUnitVec(normal);
    out->tangent = kTrailTangent;
  }
  return out;
}

// Each index pair names an edge of the cross-section, which becomes two triangles reaching to the
// next section, n vertices on. With first 8, n 4 and the pair 0, 1 they are 8, 9, 12 and 13, 12,
// 9.
uint16_t* FX_WriteTrailSegmentIndices(const FxElemDrawContext* context, uint16_t first, uint16_t* out) {
  const FxTrailDef* trail = reinterpret_cast<const FxTrailDef*>(context->def->extended);
  const uint16_t n = static_cast<uint16_t>(trail->vertCount);
  for (int32_t i = 0; i + 1 < trail->indCount; i += 2) {
    const uint16_t p = trail->inds[i], q = trail->inds[i + 1];
    const uint16_t tri[6] = {static_cast<uint16_t>(first + p),     static_cast<uint16_t>(first + q),
                             static_cast<uint16_t>(first + n + p), static_cast<uint16_t>(first + n + q),
                             static_cast<uint16_t>(first + n + p), static_cast<uint16_t>(first + q)};
    std::memcpy(out, tri, sizeof(tri));
    out += 6;
  }
  return out;
}

void FX_LightTrailSlice(FxElemDrawContext* context, FxTrailSlice* slice) {
  const FxElemDef* def = context->def;
  const bool dynamic = def->flags & kLightingDynamic;
  float light[3];
  // With smoothing, the element's stored samples are copied in, eased and copied back, so the next
  // drawing continues from them. Otherwise the light is sampled afresh and the stored samples stay
  // as they were.
  if (context->lightBlend > 0.0f && context->lightSamples && def->lightingSmoothStep > 0.0f) {
    FxLightingContext smoothing;
    smoothing.smoothingStep = context->lightBlend;
    std::memcpy(smoothing.previous, context->lightSamples, sizeof(smoothing.previous));
    smoothing.lastSampleTime = context->lightSampleTime ? *context->lightSampleTime : 0;
    FX_SampleLightingSmoothed(slice->origin, light, &smoothing, dynamic, context->msecDraw);
    std::memcpy(context->lightSamples, smoothing.previous, sizeof(smoothing.previous));
    if (context->lightSampleTime) *context->lightSampleTime = smoothing.lastSampleTime;
  } else {
    FX_SampleLighting(context->system, slice->origin, dynamic, light);
  }
  const bool unlit = def->flags & FX_ELEM_DRAW_UNLIT;
  const float f0 = unlit ? 1.0f : context->system->lightFactors[0];
  const float f1 = unlit ? 1.0f : context->system->lightFactors[1];
  FX_BlendLitColor(def->lightingFraction, context->visState.lightingFactor[0], f0, def->lightingIntensity, f1, light,
                   slice->color, slice->color);
}

void FX_DrawTrail(FxElemDrawContext* context, FxTrail* trail) {
  FxSystem* system = context->system;
  FxEffect* effect = context->effect;
  const FxElemDef* def = &effect->def->elemDefs[trail->defIndex];
  context->def = def;
  const FxTrailDef* trailDef = reinterpret_cast<const FxTrailDef*>(def->extended);
  if (!def->visualCount || trail->firstElem < 0 || !trailDef || trailDef->vertCount <= 0) return;
  // The clamp to 1..FX_TRAIL_DRAW_ELEM_MAX keeps the writes below inside kept[].
  int32_t limit = context->trailElemLimit;
  if (limit < 1) limit = 1;
  if (limit > FX_TRAIL_DRAW_ELEM_MAX) limit = FX_TRAIL_DRAW_ELEM_MAX;
  int32_t kept[FX_TRAIL_DRAW_ELEM_MAX];
  int32_t count = 0, keptCount = 0;
  // Counting goes on past the limit so that the warning reports more than the number kept. The
  // bound on count ends the walk even if the links form a loop.
  for (int32_t e = trail->firstElem; e >= 0 && e < FX_TRAIL_ELEM_LIMIT && count <= FX_TRAIL_ELEM_LIMIT;
       e = system->trailElems[e].next) {
    if (keptCount < limit) kept[keptCount++] = e;
    ++count;
  }
  if (count > limit) R_ReportLimitWarning(FX_WARNING_TRAIL_ELEMS, count);
  const int32_t now = context->msecDraw;
  // Elements that start after the draw time are left out; born sizes the vertex reservation.
  int32_t born = 0, first = -1;
  for (int32_t k = 0; k < keptCount; ++k) {
    if (system->trailElems[kept[k]].msecBegin > now) continue;
    if (first < 0) first = k;
    ++born;
  }
  if (!born) return;
  const FxRendererServices* r = FX_Renderer();
  const uint32_t n = static_cast<uint32_t>(trailDef->vertCount);
  uint32_t base = 0;
  uint16_t offset = 0;
  if (!context->codeMesh || !r->reserveCodeMeshVerts(context->codeMesh, born * n, &base, &offset)) return;
  CodeMeshVertex* cursor = reinterpret_cast<CodeMeshVertex*>(r->codeMeshVerts(context->codeMesh, base + offset));
  // Taken once, from the first drawn element, so that all sections subtract the same whole number
  // of repeats. A value per section would make u jump back at a repeat.
  const float scroll = FX_TrailTexScroll(context, system->trailElems[kept[first]].texCoord);
  int32_t emitted = 0;
  FxTrailSlice previous{};
  float previousTime = 0.0f;
  bool havePrevious = false;
  auto emit = [&](FxTrailSlice* slice) {
    if (def->lightingMode == kLightingAtPosition || def->lightingMode == kLightingPerVertex)
      FX_LightTrailSlice(context, slice);
    cursor = FX_WriteTrailSlice(context, slice, cursor);
    ++emitted;
  };
  for (int32_t k = first; k < keptCount && emitted < born; ++k) {
    FxTrailElem* te = &system->trailElems[kept[k]];
    if (now < te->msecBegin) continue;
    context->seed = FX_TrailElemSeed(te->sequence, effect->randomSeed, def->randomSeedOffset);
    float unclamped;
    FX_SetElemLifeTime(context, te->msecBegin, &unclamped);
    FX_SetCameraBasis(context);
    std::memcpy(context->position, te->origin, sizeof(context->position));
    FX_SampleElemVisuals(context);
    // Seconds since the last light sample times the smoothing step: 50 ms at a step of 4 gives
    // 0.2. In a trail element drawBounds holds the light samples and drawFrame their time.
    const float blend = static_cast<float>(now - te->drawFrame) / 1000.0f * def->lightingSmoothStep;
    context->lightBlend = blend < 0.0f ? FX_NO_LIGHT_BLEND : blend;
    context->lightSamples = te->drawBounds;
    context->lightSampleTime = &te->drawFrame;
    FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
    FX_LightElemColor(context);
    FxTrailSlice slice;
    std::memcpy(slice.origin, te->origin, sizeof(slice.origin));
    for (int32_t b = 0; b < 2; ++b)
      for (int32_t i = 0; i < 3; ++i) slice.basis[b][i] = static_cast<float>(te->basis[b * 3 + i]) / 127.0f;
    slice.rotation = context->visState.rotation;
    slice.width = context->visState.width;
    slice.height = context->visState.height;
    slice.uOffset = (trailDef->repeatDist > 0.0f ? te->texCoord / trailDef->repeatDist : 0.0f) + scroll;
    std::memcpy(slice.color, context->visState.color, sizeof(slice.color));
    // The axes are rebuilt from the step since the previous element: a direction of (1, 0, 0)
    // gives side (0, -1, 0) and up (0, 0, 1). A vertical step has no horizontal side, so the
    // recorded basis stays, as it does for the first element.
    if ((def->flags & kBasisFollowsPath) && k > 0 && havePrevious) {
      float dir[3];
      for (int32_t i = 0; i < 3; ++i) dir[i] = slice.origin[i] - previous.origin[i];
      Normalize(dir);
      float side[3] = {dir[1], -dir[0], 0.0f};
      if (Normalize(side) > 0.0f) {
        std::memcpy(slice.basis[0], side, sizeof(side));
        float up[3] = {side[1] * dir[2] - side[2] * dir[1], side[2] * dir[0] - side[0] * dir[2],
                       side[0] * dir[1] - side[1] * dir[0]};
        Normalize(up);
        std::memcpy(slice.basis[1], up, sizeof(up));
      }
    }
    const float life = unclamped;
    // An element past its life writes no section of its own but is still remembered as previous,
    // for the cut below.
    if (life < 1.0f) {
      if (k == first && emitted == 0 && !havePrevious) {
        if (te->sequence == 0) slice.color[3] = 0.0f;
        emit(&slice);
      } else if (havePrevious && previousTime >= 1.0f) {
        // The trail ends where life equals 1, between the last dead element and the first live
        // one. With lives 1.2 and 0.8 the blend is -0.2 / -0.4 = 0.5. The extra section fits
        // because the dead element used none of the reserved room.
        FxTrailSlice cut = Lerp(previous, slice, (1.0f - previousTime) / (life - previousTime));
        emit(&cut);
        if (emitted < born) emit(&slice);
      } else {
        emit(&slice);
      }
    }
    previous = slice;
    previousTime = life;
    havePrevious = true;
  }
  // Sections are written from the front, so the room that dead elements did not use lies at the
  // end of the reservation.
  if (static_cast<uint32_t>(emitted) < static_cast<uint32_t>(born))
    r->releaseCodeMeshVerts(context->codeMesh, (static_cast<uint32_t>(born - emitted)) * n);
  if (emitted < 2) return;
  // FX_WriteTrailSegmentIndices writes six indices per pair, so three per stored index: 3 sections
  // and 8 stored indices need 2 * 8 * 3 = 48.
  const uint32_t indexCount = static_cast<uint32_t>(emitted - 1) * static_cast<uint32_t>(trailDef->indCount) * 3u;
  uint16_t* indices = nullptr;
  if (!indexCount || !r->reserveCodeMeshIndices(context->codeMesh, indexCount, &indices)) return;
  // The material is picked with the seed that the last sampled element left on the context.
  FX_BatchAddGeometry(context, FX_ElemMaterial(def, context->seed), base, indices, static_cast<int32_t>(indexCount));
  uint16_t* out = indices;
  // Indices count from base, while the sections start offset vertices after it.
  for (int32_t s = 0; s + 1 < emitted; ++s)
    out = FX_WriteTrailSegmentIndices(context, static_cast<uint16_t>(offset + s * n), out);
}
