// Flares (screen-space quads in the flare mesh) and particle simulation animations (baked
// particle frames drawn as camera-facing quads).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "database/assets/effects.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_jobs.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_dvars.h"
#include "fx/fx_flares.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"

namespace {

constexpr int32_t kFlareOwnHeight = 0x1;
constexpr int32_t kFlareViewAngleFade = 0x2;
constexpr int32_t kFlareScreenCurves = 0x4;
constexpr int32_t kFlareOwnDirection = 0x8;
// Overrides kFlareOwnDirection: the direction curves run only when that bit is set and this one is
// clear.
constexpr int32_t kFlareOwnDirectionOff = 0x10;
constexpr uint8_t kLightingPerVertex = 4;
// Capacity of the per-thread sort buffer; frames with more particles are drawn unsorted.
constexpr uint32_t kSortLimit = 160;
constexpr float kPi = 3.14159265f;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The dvar holds alpha in 0 to 255 steps, so 51 becomes 0.2. Callers drop anything at or below the
// result, which means full transparency is culled even at threshold 0.
float Threshold() {
  return fx_alphaThreshold ? static_cast<float>(fx_alphaThreshold->current.integer) / 255.0f : 0.0f;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The clamped curve value, 0 when the curve gives nothing positive.
float CurveFactor(const FxFlareDef* flare, int32_t curve, float x) {
  const float v = FX_FlareCurve(flare->curveCounts[curve], flare->curves[curve], x);
  return v <= 0.0f ? 0.0f : Clamp01(v);
}

// Two triangles sharing the diagonal b to b + 2: b = 8 writes 8, 9, 10, 10, 11, 8. The indices are
// relative to the vertBase of the reservation.
void WriteQuadIndices(uint16_t* out, uint16_t b) {
  const uint16_t indices[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
  std::memcpy(out, indices, sizeof(indices));
}

}  // namespace

float FX_FastInvSqrt(float x) { return Math_FastInvSqrt(x); }

float FX_FlareCurve(int32_t count, const float* values, float x) {
  if (count <= 0 || !values) return 0.0f;
  // Converting a float outside the int range is undefined, so such values and NaN are mapped to
  // INT_MIN, which the next line turns into segment 0.
  int32_t i = x > -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x) : INT_MIN;
  if (i < 1) i = 0;
  if (i > count - 1) i = count - 1;
  // The segment is clamped but the fraction is not. With count 4, x = 4 uses segment 3 with f = 1
  // and gives values[4]; an x past either end continues the line of the end segment, which is why
  // callers clamp the result.
  const float f = x - static_cast<float>(i);
  return (1.0f - f) * values[i] + f * values[i + 1];
}

// Takes a centre and two half diagonals in screen units, and writes one quad into the flare mesh.
// Without a flare build state or room for 4 vertices and 6 indices nothing is drawn.
void FX_BuildFlareQuad(FxElemDrawContext* context, const float* centre, const float* q, const float* r) {
  FlareBuildState* state = FX_GetFlareBuild();
  if (!state) return;
  const FxRendererServices* renderer = FX_Renderer();
  const Material* material = FX_ElemMaterial(context->def, context->seed);
  FlarePlacement place;
  if (!renderer->reserveFlare(&place, state, 4, 6)) return;
  FxAtlasFrame atlas;
  FX_AtlasFrame(context, &atlas);
  const float uHi = atlas.uLo + atlas.cellWidth, vHi = atlas.vLo + atlas.cellHeight;
  // q points to the right top corner and r to the left top one, so the corners run right top,
  // right bottom, left bottom, left top, in step with the uv table below.
  const float corners[4][2] = {{centre[0] + q[0], centre[1] + q[1]},
                               {centre[0] - r[0], centre[1] - r[1]},
                               {centre[0] - q[0], centre[1] - q[1]},
                               {centre[0] + r[0], centre[1] + r[1]}};
  const float uv[4][2] = {{uHi, atlas.vLo}, {uHi, vHi}, {atlas.uLo, vHi}, {atlas.uLo, atlas.vLo}};
  // When atlas frames blend, the normal and tangent slots carry the packed nextU and nextV;
  // otherwise they stay zero.
  uint32_t words[2] = {0, 0};
  if (context->def->atlas.behavior & FX_ATLAS_BLEND) FX_PackAtlasNormals(atlas.nextU, atlas.nextV, words);
  for (uint32_t k = 0; k < 4; ++k) {
    CodeMeshVertex v{};
    v.position[0] = corners[k][0];
    v.position[1] = corners[k][1];
    v.position[2] = 1.0f;
    v.position[3] = atlas.blend;
    std::memcpy(v.color, context->visState.color, sizeof(v.color));
    v.uLo = atlas.uLo;
    v.texCoord[0] = FX_FloatToHalf(uv[k][0]);
    v.texCoord[1] = FX_FloatToHalf(uv[k][1]);
    v.normal = words[0];
    v.tangent = words[1];
    // The vertex address needs vertBase added, whereas the indices written below hold only
    // indexOffset and count from vertBase.
    std::memcpy(renderer->flareVertex(state, place.vertBase + place.indexOffset + k), &v, sizeof(v));
  }
  WriteQuadIndices(place.indices, place.indexOffset);
  renderer->pushFlare(material, static_cast<uint32_t>(place.indices - state->indices), 6, place.vertBase);
}

// Projects the element to the screen by hand, then adjusts alpha (l) and size (m) by angle,
// distance and screen position before building the quad. The cheap rejections come first: no flare
// data, culled alpha, or a point not in front of the camera.
void FX_DrawFlare(FxElemDrawContext* context) {
  const FxElemDef* def = context->def;
  const FxFlareDef* flare = reinterpret_cast<const FxFlareDef*>(def->extended);
  if (!flare) return;
  FX_SetElemLifeTime(context, context->elem->msecBegin, nullptr);
  FX_SetElemPosition(context, context->elem->origin);
  FX_SetupVisualSampler(def, context->effect, static_cast<int32_t>(context->seed), context->normTime, &context->sampler);
  FX_SampleVisualSize(&context->sampler, &context->visState);
  if (FX_ElemAlphaCulled(context)) return;
  FX_LightElemColor(context);
  const FxCamera* camera = context->camera;
  float rel[3];
  for (int32_t i = 0; i < 3; ++i) rel[i] = context->position[i] - camera->origin[i];
  const float d = Dot3(rel, camera->axis[0]);
  // Besides hiding flares behind the viewer, this guarantees d > 0 for the divisions by d * sx and
  // d * sy further down.
  if (d <= 0.0f) return;
  // axis[1] points left, so the sign is turned to make g grow to the right.
  const float g = -Dot3(rel, camera->axis[1]);
  const float h = Dot3(rel, camera->axis[2]);
  float l = 1.0f, m = 1.0f;
  // This is the cosine of the angle between the view axis and the flare: 1 at the centre of the
  // view, about 0.71 at 45 degrees.
  if (flare->flags & kFlareViewAngleFade) l = d * FX_FastInvSqrt(g * g + h * h + d * d);
  if ((flare->flags & (kFlareOwnDirection | kFlareOwnDirectionOff)) == kFlareOwnDirection) {
    const float k = FX_FastInvSqrt(Dot3(rel, rel));
    float toViewer[3], dir[3];
    for (int32_t i = 0; i < 3; ++i) {
      toViewer[i] = -rel[i] * k;
      dir[i] = context->frame.axis[0][i] * flare->direction[0] + context->frame.axis[1][i] * flare->direction[1] +
               context->frame.axis[2][i] * flare->direction[2];
    }
    // c is the cosine between the flare's own direction, turned into the world by the effect
    // frame, and the direction to the viewer. Looking straight into the flare gives c = 1 and the
    // last curve point, side on gives the first. Curve 2 scales alpha and curve 3 scales size.
    const float c = Dot3(toViewer, dir);
    l *= CurveFactor(flare, 2, c * static_cast<float>(flare->curveCounts[2]));
    m = Clamp01(FX_FlareCurve(flare->curveCounts[3], flare->curves[3], c * static_cast<float>(flare->curveCounts[3])));
  }
  const float sx = camera->tanHalfFov[0], sy = camera->tanHalfFov[1];
  // At screenScale 1 the view edges lie at -1 and 1: d = 100, sx = 1 and g = 50 give x = 0.5.
  // Other scales move the flare along the line through the screen centre, and a negative one puts
  // it on the opposite side.
  const float x = g / (d * sx) * flare->screenScale;
  const float y = h / (d * sy) * flare->screenScale;
  const float w = std::sqrt(x * x + y * y);
  if (flare->flags & kFlareScreenCurves) {
    // Maps -1..1 on the screen to 0..count on the curve, so the centre of the view reads the
    // middle of it.
    l *= CurveFactor(flare, 0, (x + 1.0f) * 0.5f * static_cast<float>(flare->curveCounts[0]));
    l *= CurveFactor(flare, 1, (y + 1.0f) * 0.5f * static_cast<float>(flare->curveCounts[1]));
  }
  context->visState.color[3] *= l;
  // Tested again because the angle and screen factors have lowered alpha since the first cull.
  if (context->visState.color[3] <= Threshold()) return;
  // The distance fraction is not clamped: with distStart 100 and distRange 400, d = 300 gives 0.5
  // * sizeScale + sizeBias, and nearer than distStart it is negative. The range is tested for zero
  // because it divides.
  if (flare->distRange != 0.0f) m *= (d - flare->distStart) / flare->distRange * flare->sizeScale + flare->sizeBias;
  float a = context->visState.rotation;
  if (flare->rotationRate != 0.0f) a += flare->rotationRate * w + flare->rotationBias;
  // Adds the angle of the flare around the screen centre, so a multiplier of 1 makes it turn with
  // its position.
  if (flare->rotationMultiplier != 0) a += std::atan2(y, x) * static_cast<float>(flare->rotationMultiplier);
  const float widthFactor = w * flare->widthRate + flare->widthBias;
  const float W = widthFactor * m * context->visState.width;
  const float H = ((flare->flags & kFlareOwnHeight) ? w * flare->heightRate + flare->heightBias : widthFactor) * m *
                  context->visState.height;
  const float ca = std::cos(a), sa = std::sin(a);
  // q is (W, H) and r is (-W, H), both rotated by a.
  float q[2] = {W * ca - H * sa, H * ca + W * sa};
  float r[2] = {-W * ca - H * sa, H * ca - W * sa};
  // Scaled to screen units only after the rotation. The two axes have different scales on a view
  // that is not square, so scaling first would skew a rotated flare.
  q[0] /= d * sx, r[0] /= d * sx;
  q[1] /= d * sy, r[1] /= d * sy;
  const float centre[2] = {x, y};
  FX_BuildFlareQuad(context, centre, q, r);
}

// Interpolates one baked particle between its stored frame and the next; x is the fraction in
// between. The 16-bit values are normalised by 65535, then scaled and biased: 0 and 65535 at x =
// 0.5 with scale 10 and bias -5 give position 0.
FxSimParticleSample FX_SampleSimParticle(const ParticleSimAnimation* asset, const ParticleSimParticle* p, float x) {
  FxSimParticleSample s;
  auto lerp = [x](uint16_t a, uint16_t b) {
    return static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * x;
  };
  for (int32_t i = 0; i < 3; ++i)
    s.position[i] = lerp(p->position[i], p->nextPosition[i]) / 65535.0f * asset->positionScale[i] + asset->positionBias[i];
  s.size = lerp(p->size, p->nextSize) / 65535.0f * asset->sizeScale;
  s.size2 = lerp(p->size2, p->nextSize2) / 65535.0f * asset->size2Scale;
  // A stored rotation of 65535 is a full turn, and a rate of 32767 adds half a turn over one frame
  // interval.
  s.rotation = static_cast<float>(p->rotationRate) / 32767.0f * kPi * x +
               static_cast<float>(p->rotation) / 65535.0f * 2.0f * kPi;
  s.time = x / (asset->duration * asset->frameRate) + static_cast<float>(p->startTime) / 65535.0f * asset->duration;
  const float* colors = reinterpret_cast<const float*>(asset->states);
  // A colour index past the table falls back to entry 0, and without a table the colour is white.
  const uint32_t a = p->colorA < asset->stateCount ? p->colorA : 0, b = p->colorB < asset->stateCount ? p->colorB : 0;
  for (int32_t i = 0; i < 4; ++i) {
    const float ca = colors ? colors[a * 4 + i] : 1.0f, cb = colors ? colors[b * 4 + i] : 1.0f;
    s.color[i] = ca + (cb - ca) * x;
  }
  return s;
}

void FX_DrawParticleSimAnimation(FxElemDrawContext* context, const float* right, const float* up, const float* normal) {
  // For this element kind the chosen visual is the animation asset, and the material to draw with
  // is asset->material. Const is cast away because the sort flag can be cleared below. This must
  // run before the loop overwrites context->seed.
  ParticleSimAnimation* asset =
      const_cast<ParticleSimAnimation*>(reinterpret_cast<const ParticleSimAnimation*>(FX_ElemMaterial(context->def, context->seed)));
  if (!asset || asset->frameRate <= 0.0f) return;
  const float t = context->age / 1000.0f;
  if (t >= asset->duration) return;
  // An age of 250 ms at 30 frames per second gives f = 7.5: frame 7, halfway to the next one.
  const float f = t * asset->frameRate;
  const uint32_t k = static_cast<uint32_t>(f);
  const float x = f - std::floor(f);
  // A stored asset is outside input: a frame or particle range past its arrays draws nothing.
  if (k >= asset->frameCount || !asset->frames || !asset->particles) return;
  const ParticleSimFrame* frame = reinterpret_cast<const ParticleSimFrame*>(asset->frames) + k;
  const uint32_t n = frame->particleCount;
  // The count is compared with what remains after firstParticle, so the sum of the two cannot
  // overflow.
  if (!n || frame->firstParticle > asset->particleCount || n > asset->particleCount - frame->firstParticle) return;
  FxSystem* system = context->system;
  if (system->openBatch.indexCount) FX_BatchFlush(context->codeMesh, system, context->reactiveSource);
  const FxRendererServices* r = FX_Renderer();
  CodeMeshPlacement place;
  if (!context->codeMesh || !r->reserveCodeMesh(&place, context->codeMesh, 4 * n, 6 * n, 0)) return;
  // Clears the flag on the asset itself, so one frame over the limit leaves the animation unsorted
  // from then on. It also keeps the writes to sorted within its bounds.
  if (asset->sortBackToFront && n > kSortLimit) asset->sortBackToFront = 0;
  const bool sort = asset->sortBackToFront;
  struct Sorted {
    float distanceSq;
    uint16_t first;
  };
  static thread_local Sorted sorted[kSortLimit];
  const ParticleSimParticle* particles = reinterpret_cast<const ParticleSimParticle*>(asset->particles) + frame->firstParticle;
  const FxOrientation& o = context->frame;
  const float* local = context->elem->origin;
  // Kept because the loop rewrites context->visState; each particle starts again from the
  // element's own state.
  const FxVisualState base = context->visState;
  const bool perVertex = context->def->lightingMode == kLightingPerVertex;
  const uint32_t effectSeed = context->effect->randomSeed;
  for (uint32_t i = 0; i < n; ++i) {
    const FxSimParticleSample s = FX_SampleSimParticle(asset, &particles[i], x);
    float p[3], at[3];
    for (int32_t a = 0; a < 3; ++a) at[a] = s.position[a] + local[a];
    // The particle is offset by the element's origin inside the effect frame, then turned and
    // moved to the world with that frame.
    for (int32_t a = 0; a < 3; ++a) p[a] = o.origin[a] + o.axis[0][a] * at[0] + o.axis[1][a] * at[1] + o.axis[2][a] * at[2];
    context->normTime = s.time;
    // The seed depends only on the particle id, the effect and the definition, so a particle keeps
    // the same random choices from frame to frame.
    context->seed = (static_cast<uint32_t>(particles[i].id) * 10111u + effectSeed + context->def->randomSeedOffset) %
                    static_cast<uint32_t>(FX_RANDOM_SEED_COUNT);
    context->visState = base;
    if (asset->sampleVisualsPerParticle) {
      std::memcpy(context->position, p, sizeof(p));
      FX_SetupVisualSampler(context->def, context->effect, static_cast<int32_t>(context->seed), s.time, &context->sampler);
      FX_SampleVisualSize(&context->sampler, &context->visState);
      FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
      FX_LightElemColor(context);
    }
    const float a = s.rotation + context->visState.rotation;
    float sn, cs;
    FX_SinCos(a, &sn, &cs);
    float R[3], U[3];
    for (int32_t c = 0; c < 3; ++c) {
      // Turns the quad within the right and up plane; at 90 degrees R becomes up and U becomes
      // minus right.
      R[c] = right[c] * cs + up[c] * sn;
      U[c] = up[c] * cs - right[c] * sn;
    }
    const float hw = s.size * context->visState.width, hh = s.size2 * context->visState.height;
    FxAtlasFrame atlas;
    FX_AtlasFrame(context, &atlas);
    uint32_t words[2];
    if (context->def->atlas.behavior & FX_ATLAS_BLEND) {
      FX_PackAtlasNormals(atlas.nextU, atlas.nextV, words);
    } else {
      words[0] = FX_PackUnitVec(normal);
      words[1] = FX_PackUnitVec(R);
    }
    float color[4];
    for (int32_t c = 0; c < 4; ++c) color[c] = context->visState.color[c] * s.color[c];
    const float signs[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    const float uHi = atlas.uLo + atlas.cellWidth, vHi = atlas.vLo + atlas.cellHeight;
    const float uv[4][2] = {{atlas.uLo, vHi}, {atlas.uLo, atlas.vLo}, {uHi, atlas.vLo}, {uHi, vHi}};
    const uint16_t first = static_cast<uint16_t>(place.indexOffset + 4 * i);
    for (uint32_t c = 0; c < 4; ++c) {
      CodeMeshVertex v;
      for (int32_t j = 0; j < 3; ++j) v.position[j] = p[j] + signs[c][0] * hw * R[j] + signs[c][1] * hh * U[j];
      v.position[3] = atlas.blend;
      std::memcpy(v.color, color, sizeof(color));
      if (perVertex) {
        float light[3];
        FX_SampleLighting(system, v.position, false, light);
        FX_BlendLitColor(context->def->lightingFraction, context->visState.lightingFactor[0], 1.0f,
                         context->def->lightingIntensity, 1.0f, light, color, v.color);
      }
      v.uLo = atlas.uLo;
      v.texCoord[0] = FX_FloatToHalf(uv[c][0]);
      v.texCoord[1] = FX_FloatToHalf(uv[c][1]);
      v.normal = words[0];
      v.tangent = words[1];
      std::memcpy(r->codeMeshVerts(context->codeMesh, place.vertBase + first + c), &v, sizeof(v));
    }
    if (sort) {
      float d[3];
      for (int32_t j = 0; j < 3; ++j) d[j] = p[j] - context->camera->origin[j];
      sorted[i] = {Dot3(d, d), first};
    } else {
      WriteQuadIndices(place.indices + 6 * i, first);
    }
  }
  // Only the order of the index groups changes, with farther particles first so that nearer ones
  // blend over them. The vertices stay in the slots they were written to.
  if (sort) {
    std::stable_sort(sorted, sorted + n, [](const Sorted& a, const Sorted& b) {
      return static_cast<int32_t>(a.distanceSq - b.distanceSq) > 0;
    });
    for (uint32_t i = 0; i < n; ++i) WriteQuadIndices(place.indices + 6 * i, sorted[i].first);
  }
  CodeMeshRequest req = {};
  req.material = asset->material;
  req.vertBase = place.vertBase;
  req.indices = place.indices;
  req.indexCount = 6 * n;
  req.reactiveSource = -1;
  req.name = "ParticleSimAnimation";
  r->addCodeMeshDrawSurf(context->codeMesh, req);
}

// Sets up the element's shared state and tests distance fade, visibility and colour alpha in turn,
// so an invisible element stops before lighting and before the per-particle work.
void FX_DrawParticleSimElem(FxElemDrawContext* context) {
  const FxElemDef* def = context->def;
  FX_SetElemLifeTime(context, context->elem->msecBegin, nullptr);
  FX_SetElemPosition(context, context->elem->origin);
  FX_SetupVisualSampler(def, context->effect, static_cast<int32_t>(context->seed), context->normTime, &context->sampler);
  FX_SampleVisualSize(&context->sampler, &context->visState);
  FX_DistanceFade(context);
  const float threshold = Threshold();
  if (context->sampler.distanceFadeAlpha <= threshold) return;
  if (def->flags & FX_ELEM_DRAW_VISIBILITY) {
    FX_ApplyVisibility(context);
    if (threshold >= context->sampler.visibility) return;
  }
  FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
  if (threshold >= context->visState.color[3]) return;
  FX_LightElemColor(context);
  FX_DrawParticleSimAnimation(context, context->cameraBasis[0], context->cameraBasis[1], context->cameraBasis[2]);
}
