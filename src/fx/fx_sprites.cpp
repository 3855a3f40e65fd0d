// Billboard and oriented sprites, tails, and the quad and atlas frame they share.
#include "fx/fx_sprites.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "database/assets/effects.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_jobs.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"

namespace {

// Turns one effect element at a time into a four-vertex quad in the code mesh. Each draw function
// fills the shared context in order (life time, position, sampled size), drops culled elements
// before lighting them, then picks a right, up and normal basis and hands it to
// FX_BuildSpriteQuad. The builder turns that basis by the element's rotation, asks FX_AtlasFrame
// for the texture cell and writes vertices and indices. The float packing helpers squeeze
// directions, atlas offsets and texture coordinates into the compact vertex.
constexpr uint8_t kFaceViewer = 0x2;
constexpr uint8_t kReactiveSource = 0x8;
constexpr uint8_t kLightingPerVertex = 4;
constexpr uint32_t kLightingDynamic = 0x80000u;
constexpr int32_t kAtlasRandomSlot = 22;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The processor's estimate where the animation code uses it too; exact elsewhere.
float RsqrtEstimate(float x) {
#if defined(__x86_64__)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  return 1.0f / std::sqrt(x);
#endif
}

// a.yzx * b.zxy - a.zxy * b.yzx
void Cross(const float* a, const float* b, float* out) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof(r));
}

// A zero vector stays zero instead of being divided by zero. FX_DrawTail meets this case when the
// element stands still or moves straight along the line of sight.
void Normalize(float* v) {
  const float lengthSq = Dot3(v, v);
  if (lengthSq > 0.0f) {
    const float inv = 1.0f / std::sqrt(lengthSq);
    for (int32_t i = 0; i < 3; ++i) v[i] *= inv;
  }
}

// The element's light at one corner, blended with its stored sample by the context's factor.
void CornerLight(FxElemDrawContext* context, int32_t corner, const float* at, float* light) {
  FX_SampleLighting(context->system, at, context->def->flags & kLightingDynamic, light);
  if (!context->lightSamples) return;
  float* stored = context->lightSamples + corner * 3;
  const float f = context->lightBlend;
  // The sentinel marks a corner with no history, so the fresh light is taken whole. Otherwise the
  // stored value moves part of the way: stored 0.4, light 0.8 and factor 0.25 give 0.5. A factor
  // of zero or less returns the stored light unchanged.
  if (stored[0] >= FX_NO_PREVIOUS_LIGHT) {
    std::memcpy(stored, light, 3 * sizeof(float));
  } else if (f > 0.0f) {
    const float k = f < 1.0f ? f : 1.0f;
    for (int32_t i = 0; i < 3; ++i) stored[i] += (light[i] - stored[i]) * k;
  }
  std::memcpy(light, stored, 3 * sizeof(float));
}

// The order matters: the sampler reads normTime and the sphere test needs the sampled size. When
// culled is set, the colour has not been lit and the caller must not draw.
void CommonSpriteStart(FxElemDrawContext* context, bool* culled) {
  FxElem* elem = context->elem;
  FX_SetElemLifeTime(context, elem->msecBegin, nullptr);
  FX_SetElemPosition(context, elem->origin);
  FX_SetupVisualSampler(context->def, context->effect, static_cast<int32_t>(context->seed), context->normTime,
                        &context->sampler);
  FX_SampleVisualSize(&context->sampler, &context->visState);
  const float w = context->visState.width, h = context->visState.height;
  *culled = FX_CullElemSphere(context, w > h ? w : h) || FX_ElemAlphaCulled(context);
  if (*culled) return;
  FX_LightElemColor(context);
  if (context->def->flags & FX_ELEM_DRAW_LIT_POINT)
    FX_AddLitPoint(context->system, context->position, context->visState.width, context->visState.color[3]);
}

}  // namespace

// Maps each component from [-1, 1] to 0..1023 by truncation, x in the lowest bits: -1 gives 0, 0
// gives 511 and 1 gives 1023. The clamp keeps slightly overlong vectors from spilling out of their
// ten bits.
uint32_t FX_PackUnitVec(const float* v) {
  uint32_t word = 0xC0000000u;
  for (int32_t i = 0; i < 3; ++i) {
    const float c = v[i] < -1.0f ? -1.0f : (v[i] > 1.0f ? 1.0f : v[i]);
    const uint32_t bits = static_cast<uint32_t>((c + 1.0f) * 511.5f);
    word |= (bits & 0x3ffu) << (10 * i);
  }
  return word;
}

// Rebiases the exponent from 127 to 15 and keeps the top ten mantissa bits, so 1.0 becomes 0x3c00.
// Values below the normal half range collapse to a signed zero.
uint16_t FX_FloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xffu) - 127 + 15;
  const uint32_t mantissa = bits & 0x7fffffu;
  if (((bits >> 23) & 0xffu) == 0xffu) return static_cast<uint16_t>(sign | 0x7bffu);  // no infinities or NaNs
  if (exponent <= 0) return sign;  // too small for a normal half
  // Round to nearest, ties to even; a carry out of the mantissa raises the exponent.
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1fffu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  // Catches both a rounding carry into the infinity pattern and exponents that were too large to
  // begin with; the result saturates at 65504.
  if (half >= 0x7c00u) half = 0x7bffu;
  return static_cast<uint16_t>(sign | half);
}

// Inverse of FX_FloatToHalf for the values it produces. Exponent zero decodes to signed zero
// whatever the mantissa, and exponent 31 gets no infinity or NaN treatment because the encoder
// never emits it.
float FX_HalfToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1fu;
  const uint32_t mantissa = h & 0x3ffu;
  uint32_t bits = sign;
  if (exponent) bits |= ((exponent - 15 + 127) << 23) | (mantissa << 13);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The angle is in radians. It is scaled to turns and folded to t in about [-0.25, 0.25], where the
// odd polynomial approximates sin(2*pi*t): angle 0 gives t = 0.25 and cosine 1, angle pi gives t =
// -0.25 and cosine -1. Sine is the cosine three quarters of a turn further on.
void FX_SinCos(float angle, float* s, float* c) {
  auto fastCos = [](float x) {
    const float u = -std::fabs(x) * 0.15915494f;
    const float t = std::fabs(std::nearbyint(u + 0.499f) - u - 0.5f) - 0.25f;
    const float t2 = t * t;
    float p = 39.71066f;
    p = p * t2 - 76.57496f;
    p = p * t2 + 81.60223f;
    p = p * t2 - 41.341675f;
    p = p * t2 + 6.283185f;
    return p * t;
  };
  *c = fastCos(angle);
  *s = fastCos(angle + 4.712389f);
}

void FX_AtlasFrame(const FxElemDrawContext* context, FxAtlasFrame* out) {
  const FxElemAtlas& atlas = context->def->atlas;
  const uint32_t n = atlas.entryCount;
  *out = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  // With zero or one entry the defaults stand: one cell covering the whole texture, with no step
  // to a next frame.
  if (n <= 1) return;
  float f;
  switch (atlas.behavior & FX_ATLAS_START_MASK) {
    case FX_ATLAS_START_RANDOM:
      // Scales a 16-bit random value to a frame without a division: 16 entries and a draw of
      // 0x8000 give frame 8. The same seed repeats the same start, so the frame does not jump
      // between draws.
      f = static_cast<float>((n * FX_Random16(context->seed, kAtlasRandomSlot)) >> 16);
      break;
    case FX_ATLAS_START_SEQUENCE:
      // The mask acts as a modulo only when entryCount is a power of two; the wrap of k and next
      // below depends on the same rule.
      f = static_cast<float>(context->elem->sequence & (n - 1));
      break;
    default:
      f = static_cast<float>(atlas.index);
      break;
  }
  // Playing over life takes priority over fps. With 8 entries, half a life adds 4 frames; at 10
  // fps, an age of 500 ms adds 5.
  if (atlas.behavior & FX_ATLAS_PLAY_OVER_LIFE)
    f += static_cast<float>(n) * context->normTime;
  else if (atlas.fps)
    f += static_cast<float>(atlas.fps) * context->age / 1000.0f;
  // Holds the last frame once the loops are used up: 4 entries and 2 loops stop at f = 7 and stay
  // on frame 3. The whole number also makes the blend fraction zero.
  if ((atlas.behavior & FX_ATLAS_LOOP_ONLY_N_TIMES) && f >= static_cast<float>(n * atlas.loopCount) - 1.0f)
    f = static_cast<float>(n - 1);
  // Here blend carries the wrapped frame number with its fraction, such as 2.5 for f = 10.5 of 8
  // entries, and the cell remains the whole texture.
  if (atlas.behavior & FX_ATLAS_INDEX_ONLY) {
    out->blend = std::fmod(f, static_cast<float>(n));
    return;
  }
  // Low bits of the frame select the column and the rest the row. In a 4 by 4 atlas frame 3 sits
  // at (0.75, 0) and frame 4 at (0, 0.25), so the step between them is (-0.75, 0.25); steps can be
  // negative at a row end or on wrapping.
  const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(f)) & (n - 1);
  const uint32_t next = (k + 1) & (n - 1);
  const uint32_t colMask = (1u << atlas.colIndexBits) - 1u;
  out->cellWidth = 1.0f / static_cast<float>(1u << atlas.colIndexBits);
  out->cellHeight = 1.0f / static_cast<float>(1u << atlas.rowIndexBits);
  const float u0 = static_cast<float>(k & colMask) * out->cellWidth;
  const float v0 = static_cast<float>(k >> atlas.colIndexBits) * out->cellHeight;
  out->uLo = u0;
  out->vLo = v0;
  out->nextU = static_cast<float>(next & colMask) * out->cellWidth - u0;
  out->nextV = static_cast<float>(next >> atlas.colIndexBits) * out->cellHeight - v0;
  out->blend = f - std::floor(f);
}

void FX_PackAtlasNormals(float du, float dv, uint32_t* out) {
  const float offsets[2] = {du, dv};
  for (int32_t i = 0; i < 2; ++i) {
    const float o = offsets[i];
    const float x = (o <= 0.0f ? o + 1.0f : o) * 1023.0f;
    const float whole = std::floor(x);
    const float a = whole / 1023.0f;
    const float b = std::fabs(x - whole);
    // z fills the vector up to unit length. Large x and y together can exceed that length, and
    // then z is zero instead of the root of a negative number.
    const float rest = 1.0f - a * a - b * b;
    const float v[3] = {a, b, rest > 0.0f ? std::sqrt(rest) : 0.0f};
    out[i] = FX_PackUnitVec(v);
  }
}

void FX_BuildSpriteQuad(FxElemDrawContext* context, const float* right, const float* up, const float* normal) {
  const FxRendererServices* r = FX_Renderer();
  const Material* material = FX_ElemMaterial(context->def, context->seed);
  CodeMeshPlacement place;
  // Without a code mesh or room for 4 vertices and 6 indices the quad is dropped before anything
  // joins the batch.
  if (!context->codeMesh || !r->reserveCodeMesh(&place, context->codeMesh, 4, 6, 0)) return;
  FX_BatchAddGeometry(context, material, place.vertBase, place.indices, 6);
  const FxVisualState& vis = context->visState;
  float s, c;
  FX_SinCos(vis.rotation, &s, &c);
  float rotRight[3], rotUp[3];
  for (int32_t i = 0; i < 3; ++i) {
    // Turns the basis within its own plane; a quarter turn makes right become up and up become
    // minus right.
    rotRight[i] = right[i] * c + up[i] * s;
    rotUp[i] = up[i] * c - right[i] * s;
  }
  // Corners start at minus right, minus up and go round by way of the up side. Width and height
  // are half extents, so the quad spans twice each. The uv table below follows the same order,
  // with v growing downwards.
  const float signs[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
  FxAtlasFrame atlas;
  FX_AtlasFrame(context, &atlas);
  const float uHi = atlas.uLo + atlas.cellWidth, vHi = atlas.vLo + atlas.cellHeight;
  const float uv[4][2] = {{atlas.uLo, vHi}, {atlas.uLo, atlas.vLo}, {uHi, atlas.vLo}, {uHi, vHi}};
  const bool blend = context->def->atlas.behavior & FX_ATLAS_BLEND;
  uint32_t words[2];
  // A blending atlas gives up the normal and tangent slots to carry the offset to the next frame.
  if (blend) {
    FX_PackAtlasNormals(atlas.nextU, atlas.nextV, words);
  } else {
    words[0] = FX_PackUnitVec(normal);
    words[1] = FX_PackUnitVec(rotRight);
  }
  const bool perVertex = context->def->lightingMode == kLightingPerVertex;
  const float f0 = (context->def->flags & FX_ELEM_DRAW_UNLIT) ? 1.0f : context->system->lightFactors[0];
  const float f1 = (context->def->flags & FX_ELEM_DRAW_UNLIT) ? 1.0f : context->system->lightFactors[1];
  for (int32_t k = 0; k < 4; ++k) {
    CodeMeshVertex v;
    for (int32_t i = 0; i < 3; ++i)
      v.position[i] = context->position[i] + signs[k][0] * vis.width * rotRight[i] + signs[k][1] * vis.height * rotUp[i];
    v.position[3] = blend ? atlas.blend : -1.0f;
    if (perVertex) {
      float light[3];
      // Samples at this corner's own position, so the position must be filled in first. Each
      // corner owns three floats of lightSamples.
      CornerLight(context, k, v.position, light);
      FX_BlendLitColor(context->def->lightingFraction, vis.lightingFactor[0], f0, context->def->lightingIntensity, f1,
                       light, vis.color, v.color);
      v.color[3] = vis.color[3];
    } else {
      std::memcpy(v.color, vis.color, sizeof(v.color));
    }
    v.uLo = atlas.uLo;
    v.texCoord[0] = FX_FloatToHalf(uv[k][0]);
    v.texCoord[1] = FX_FloatToHalf(uv[k][1]);
    v.normal = words[0];
    v.tangent = words[1];
    std::memcpy(r->codeMeshVerts(context->codeMesh, place.vertBase + place.indexOffset + k), &v, sizeof(v));
  }
  // The time advances only when a positive blend factor could move the samples; a draw with factor
  // zero leaves it alone.
  if (perVertex && context->lightSamples && context->lightBlend > 0.0f && context->lightSampleTime)
    *context->lightSampleTime = context->msecDraw;
  const uint16_t b = place.indexOffset;
  // Two triangles share the diagonal from corner 0 to corner 2. Indices count from vertBase, so an
  // offset of 8 gives 8, 9, 10, 10, 11, 8.
  const uint16_t indices[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
  std::memcpy(place.indices, indices, sizeof(indices));
}

void FX_DrawBillboardSprite(FxElemDrawContext* context) {
  bool culled;
  CommonSpriteStart(context, &culled);
  if (culled) return;
  if (context->def->childFlags & kFaceViewer) {
    float n[3];
    for (int32_t i = 0; i < 3; ++i) n[i] = context->camera->origin[i] - context->position[i];
    // On x86-64 this is a low-precision estimate, so n is only nearly unit length.
    const float k = RsqrtEstimate(Dot3(n, n));
    for (float& x : n) x *= k;
    float t1[3];
    if ((n[1] < 0.0f) == (n[2] < 0.0f)) {
      t1[0] = n[1] + n[2], t1[1] = -n[0], t1[2] = -n[0];
    } else {
      t1[0] = n[1] - n[2], t1[1] = n[0], t1[2] = n[0];
    }
    float t2[3];
    Cross(t1, n, t2);
    FX_BuildSpriteQuad(context, t2, t1, n);
  } else {
    FX_BuildSpriteQuad(context, context->cameraBasis[0], context->cameraBasis[1], context->cameraBasis[2]);
  }
  if (context->def->childFlags & kReactiveSource) {
    const FxRendererServices* r = FX_Renderer();
    // The source is allocated on first need and its number kept in the context; a negative result
    // skips the source for this draw. Culled sprites have already returned.
    if (context->reactiveSource < 0) context->reactiveSource = r->allocReactiveSource();
    if (context->reactiveSource >= 0) {
      float velocity[3];
      FX_GetElemVelocity(context->def, context->seed, context->lifespan, context->age, &context->frame,
                         context->elem->velocityCarry, velocity);
      r->addReactiveSource(context->reactiveSource, context->position, context->visState.width, velocity);
    }
  }
}

void FX_DrawOrientedSprite(FxElemDrawContext* context) {
  bool culled;
  CommonSpriteStart(context, &culled);
  if (culled) return;
  const Axis3& a = context->frame.axis;
  FX_BuildSpriteQuad(context, a[1], a[2], a[0]);
}

void FX_DrawTail(FxElemDrawContext* context) {
  FxElem* elem = context->elem;
  FX_SetElemLifeTime(context, elem->msecBegin, nullptr);
  FX_SetElemPosition(context, elem->origin);
  FX_SampleElemVisuals(context);
  float d[3];
  FX_GetElemVelocity(context->def, context->seed, context->lifespan, context->age, &context->frame,
                     elem->velocityCarry, d);
  Normalize(d);
  std::memcpy(context->direction, d, sizeof(d));
  if (FX_CullTail(context) || FX_ElemAlphaCulled(context)) return;
  // The quad reaches one height either way from its centre, so moving the centre back puts the
  // leading edge at the element's position. The cull test above runs before this shift, the
  // lighting after it.
  for (int32_t i = 0; i < 3; ++i) context->position[i] -= context->visState.height * d[i];
  FX_LightElemColor(context);
  float v[3];
  for (int32_t i = 0; i < 3; ++i) v[i] = context->camera->origin[i] - context->position[i];
  float right[3];
  // Right is perpendicular to both travel and view, which turns the ribbon about its direction of
  // travel towards the eye. If the two are parallel, right stays zero and the quad has no width.
  Cross(d, v, right);
  Normalize(right);
  float normal[3];
  Cross(right, d, normal);
  FX_BuildSpriteQuad(context, right, d, normal);
}
