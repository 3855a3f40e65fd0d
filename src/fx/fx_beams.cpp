// Beams (tracer lines with jitter and colour ramps) and post-light volumes (octagonal prisms),
// drawn by the verts job from their per-frame lists.
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "fx/fx_beams.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"
#include "fx/fx_system.h"
#include "fx/fx_tracer_queue.h"

namespace {

// Builds the meshes of beams and post-light volumes. A beam's ends are taken to clip space and cut
// at the near plane; the surviving fractions give its world ends, and its direction on screen
// orients a camera-facing strip with a pointed cap at each end. A volume becomes a closed
// eight-sided prism around its axis. Both reserve their vertices, indices and two shader arguments
// first, then fill them and add one draw surface; a failed reservation ends the drawing of the
// remaining items too.
constexpr uint32_t kBeamNormal = 0x3FFE7F7Fu;
constexpr uint32_t kBeamTangent = 0x3F7F7FFEu;
constexpr float kColorPoints0[5] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f};
constexpr float kColorPoints1[2] = {0.0f, 1.0f};
constexpr float kJitter[8][2] = {{0.0f, 1.0f},   {0.71f, 0.71f},   {1.0f, 0.0f},  {0.71f, -0.71f},
                                 {0.0f, -1.0f},  {-0.71f, -0.71f}, {-1.0f, 0.0f}, {-0.71f, 0.71f}};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Leaves a zero vector as it is instead of dividing by zero.
float Normalize(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length > 0.0f)
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
  return length;
}

void Cross(const float* a, const float* b, float* out) {
  // Computed into a local first, so out may be one of the inputs.
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof(r));
}

// Writes out while still reading p, so the two must not overlap.
void Transform(const float m[4][4], const float* p, float w, float* out) {
  for (int32_t r = 0; r < 4; ++r) out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * w;
}

void WriteBeamVertex(CodeMeshVertex* v, const float* p, float u, float t, const float* color) {
  std::memcpy(v->position, p, 3 * sizeof(float));
  v->position[3] = 1.0f;
  std::memcpy(v->color, color, 4 * sizeof(float));
  v->texCoord[0] = FX_FloatToHalf(u);
  v->texCoord[1] = FX_FloatToHalf(t);
  v->normal = kBeamNormal;
  v->tangent = kBeamTangent;
}

void WriteArg(uint8_t* at, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(at, v, sizeof(v));
}

}  // namespace

float FX_BeamNearDistance() {
  // Looked up by name: a handle kept across a settings reset would read another setting's slot.
  const Dvar* znear = Dvar_Find("r_znear");
  // A setting that is missing, of another type or not positive falls back to FX_BEAM_NEAR.
  if (znear && znear->type == DVAR_TYPE_FLOAT && znear->current.value > 0.0f) return znear->current.value;
  return FX_BEAM_NEAR;
}

void FX_BuildBeamClipMatrix(FxBeamClip* out, const float* origin, const Axis3 axis, const float* tanHalfFov,
                            float nearDistance) {
  // View space: x right (the negated left axis), y up, z forward; clip w = depth and z = depth -
  // near with the far plane at infinity, so 0 <= z <= w keeps what lies past the near plane.
  const float sx = tanHalfFov[0] > 0.0f ? 1.0f / tanHalfFov[0] : 1.0f;
  const float sy = tanHalfFov[1] > 0.0f ? 1.0f / tanHalfFov[1] : 1.0f;
  const float rows[3][3] = {{-axis[1][0], -axis[1][1], -axis[1][2]},
                            {axis[2][0], axis[2][1], axis[2][2]},
                            {axis[0][0], axis[0][1], axis[0][2]}};
  const float scale[4] = {sx, sy, 1.0f, 1.0f};
  for (int32_t r = 0; r < 4; ++r) {
    // The fourth row repeats the forward row, which makes clip w the depth.
    const float* row = rows[r < 3 ? r : 2];
    for (int32_t c = 0; c < 3; ++c) out->toClip[r][c] = row[c] * scale[r];
    // Moves the camera's origin to 0 before the scaling.
    out->toClip[r][3] = -Dot3(row, origin) * scale[r];
  }
  // Done after the loop so that only z loses the near distance: with near 4, a point at depth 10
  // gets z = 6 and w = 10.
  out->toClip[2][3] -= nearDistance;
  // Back to world space: a clip-space vector (x, y, z, w) is the view vector (x / sx, y / sy, w)
  // (z only restates w less the near distance), turned back by the axes.
  for (int32_t c = 0; c < 3; ++c) {
    out->toWorld[c][0] = rows[0][c] / sx;
    out->toWorld[c][1] = rows[1][c] / sy;
    out->toWorld[c][2] = 0.0f;
    out->toWorld[c][3] = rows[2][c];
  }
  out->toWorld[3][0] = out->toWorld[3][1] = out->toWorld[3][2] = 0.0f;
  out->toWorld[3][3] = 1.0f;
  std::memcpy(out->origin, origin, sizeof(out->origin));
}

// Cuts the line in place and reports which part of the original is left, as two fractions. False
// means that no part is visible.
bool FX_BeamClipToNear(float* start, float* end, float* startFraction, float* endFraction) {
  *startFraction = 0.0f, *endFraction = 1.0f;
  // Against z >= 0, then z <= w; an end outside moves to the crossing.
  for (int32_t pass = 0; pass < 2; ++pass) {
    // With the matrix built above, w - z equals the near distance, so for a positive distance the
    // second pass cuts nothing.
    const float d0 = pass == 0 ? start[2] : start[3] - start[2];
    const float d1 = pass == 0 ? end[2] : end[3] - end[2];
    if (d0 < 0.0f && d1 < 0.0f) return false;
    if (d0 >= 0.0f && d1 >= 0.0f) continue;
    // Here d0 and d1 have opposite signs or one is 0, so the divisor is not 0: -2 and 6 give t =
    // 0.25.
    const float t = d0 / (d0 - d1);
    float cut[4];
    for (int32_t i = 0; i < 4; ++i) cut[i] = start[i] + (end[i] - start[i]) * t;
    // Expressed against the original line, so a cut in the second pass builds on the first.
    const float f = *startFraction + (*endFraction - *startFraction) * t;
    if (d0 < 0.0f) {
      std::memcpy(start, cut, sizeof(cut));
      *startFraction = f;
    } else {
      std::memcpy(end, cut, sizeof(cut));
      *endFraction = f;
    }
  }
  return true;
}

void FX_DrawBeamList(CodeMeshRegion* codeMesh, const FxCamera* camera, const float* viewForward, const FxBeam* beams,
                     int32_t count) {
  const FxRendererServices* r = FX_Renderer();
  FxBeamClip clip;
  FX_BuildBeamClipMatrix(&clip, camera->origin, camera->axis, camera->tanHalfFov, FX_BeamNearDistance());
  if (count > FX_MAX_TRACER_SHOTS) count = FX_MAX_TRACER_SHOTS;
  for (int32_t b = 0; b < count; ++b) {
    const FxBeam& beam = beams[b];
    // The segment count is a divisor below, so 0 must not get through.
    if (!beam.segments || !beam.material) continue;
    float cs[4], ce[4];
    Transform(clip.toClip, beam.start, 1.0f, cs);
    Transform(clip.toClip, beam.end, 1.0f, ce);
    float f0, f1;
    if (!FX_BeamClipToNear(cs, ce, &f0, &f1)) continue;
    float S[3], E[3];
    for (int32_t i = 0; i < 3; ++i) {
      // The fractions hold in world space as well because they were taken before the perspective
      // divide, while the transform is still linear.
      S[i] = beam.start[i] + (beam.end[i] - beam.start[i]) * f0;
      E[i] = beam.start[i] + (beam.end[i] - beam.start[i]) * f1;
    }
    const float dx = ce[0] / ce[3] - cs[0] / cs[3], dy = ce[1] / ce[3] - cs[1] / cs[3];
    float P[3];
    // Turns the direction on screen back into a world direction lying in the camera's view plane.
    for (int32_t i = 0; i < 3; ++i) P[i] = clip.toWorld[i][0] * dx + clip.toWorld[i][1] * dy;
    // A beam seen end-on has almost no direction on screen, so the strip could not be oriented.
    if (Dot3(P, P) < 2e-6f) continue;
    Normalize(P);
    const uint32_t s = beam.segments;
    CodeMeshPlacement place;
    // One tip, s + 1 pairs of edge vertices and another tip; s quads and two cap triangles. Four
    // segments take 12 vertices and 30 indices.
    if (!codeMesh || !r->reserveCodeMesh(&place, codeMesh, 2 * s + 4, 6 * s + 6, 2)) return;
    // Indices count from vertBase, so the placement's offset is added both here and when the
    // vertices are written.
    const uint16_t Q = place.indexOffset;
    uint16_t* idx = place.indices;
    auto tri = [&idx](uint32_t a, uint32_t b2, uint32_t c) {
      *idx++ = static_cast<uint16_t>(a), *idx++ = static_cast<uint16_t>(b2), *idx++ = static_cast<uint16_t>(c);
    };
    tri(Q, Q + 2u, Q + 1u);
    for (uint32_t j = 0; j < s; ++j) {
      tri(Q + 2u + 2u * j, Q + 4u + 2u * j, Q + 1u + 2u * j);
      tri(Q + 1u + 2u * j, Q + 4u + 2u * j, Q + 3u + 2u * j);
    }
    tri(Q + 2u * s + 1u, Q + 2u * s + 2u, Q + 2u * s + 3u);
    CodeMeshRequest req = {};
    req.material = beam.material;
    req.vertBase = place.vertBase;
    req.indices = place.indices;
    req.indexCount = 6 * s + 6;
    req.argIndex = static_cast<uint16_t>(place.argOffset);
    req.argCount = 2;
    req.reactiveSource = -1;
    req.name = "Beam";
    r->addCodeMeshDrawSurf(codeMesh, req);
    float A[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    Normalize(A);
    // A plane through S across the beam: with it, a point's distance along the beam from S is one
    // dot product.
    WriteArg(r->codeMeshArgs(codeMesh, place.argOffset), A[0], A[1], A[2], -Dot3(A, S));
    WriteArg(r->codeMeshArgs(codeMesh, place.argOffset + 1), S[0], S[1], S[2], 1.0f);
    float U[3];
    // Perpendicular to the beam on screen and to the view, so this is the direction of its width.
    Cross(P, viewForward, U);
    Normalize(U);
    float colors[5][4];
    // Copies 20 floats in both modes; a ramp reads just the first two colours.
    std::memcpy(colors, beam.block, sizeof(colors));
    const bool ramp = beam.flag == 1;
    const float* points = ramp ? kColorPoints1 : kColorPoints0;
    const int32_t pointCount = ramp ? 2 : 5;
    // The fields change meaning with the mode. speed is the half width, at the start only for a
    // ramp; extra is the ramp's end half width, or otherwise the size of the jitter.
    const float endWidth = ramp ? beam.extra : beam.speed;
    const float amplitude = ramp ? 0.0f : beam.extra;
    auto vertex = [&](uint32_t n) {
      return reinterpret_cast<CodeMeshVertex*>(r->codeMeshVerts(codeMesh, place.vertBase + Q + n));
    };
    float p[3];
    for (int32_t i = 0; i < 3; ++i) p[i] = S[i] - beam.speed * P[i];
    WriteBeamVertex(vertex(0), p, 0.0f, 0.0f, colors[0]);
    // Declared outside the loop because the end tip reuses the colour of the last pair.
    float color[4];
    for (uint32_t l = 0; l <= s; ++l) {
      const float t = static_cast<float>(l) / static_cast<float>(s);
      // Finds the colour interval holding t and stops early enough that k + 1 stays valid. With
      // five points, t = 0.3 gives k = 1 and f = 0.2 / 0.4 = 0.5.
      int32_t k = 0;
      while (k < pointCount - 2 && points[k + 1] < t) ++k;
      const float f = (t - points[k]) / (points[k + 1] - points[k]);
      for (int32_t i = 0; i < 4; ++i) color[i] = colors[k][i] + (colors[k + 1][i] - colors[k][i]) * f;
      const float width = ramp ? beam.speed + (beam.extra - beam.speed) * f : beam.speed;
      // The offsets repeat every eight points, so a beam keeps the same zigzag from frame to
      // frame.
      const float* j = kJitter[l % 8];
      float centre[3], a[3], c2[3];
      for (int32_t i = 0; i < 3; ++i) {
        centre[i] = S[i] + (E[i] - S[i]) * t + amplitude * (j[0] * U[i] + j[1] * P[i]);
        a[i] = centre[i] - width * U[i];
        c2[i] = centre[i] + width * U[i];
      }
      WriteBeamVertex(vertex(1 + 2 * l), a, 0.0f, 1.0f, color);
      WriteBeamVertex(vertex(2 + 2 * l), c2, 1.0f, 0.0f, color);
    }
    for (int32_t i = 0; i < 3; ++i) p[i] = E[i] + endWidth * P[i];
    WriteBeamVertex(vertex(2 * s + 3), p, 1.0f, 1.0f, color);
  }
}

void FX_DrawBeams(CodeMeshRegion* codeMesh, FxSystem* system, void*, const float*, const float* cameraForward) {
  // One list: the tracer shots queued this frame (their queue empties it between frames).
  static thread_local FxBeam beams[FX_MAX_TRACER_SHOTS];
  int32_t count = FX_GetTracerShotCount();
  if (count > FX_MAX_TRACER_SHOTS) count = FX_MAX_TRACER_SHOTS;
  for (int32_t i = 0; i < count; ++i) beams[i] = *FX_GetTracerShot(i);
  // Without a forward vector from the caller the camera's own forward axis is used.
  const float* forward = cameraForward ? cameraForward : system->camera.axis[0];
  FX_DrawBeamList(codeMesh, &system->camera, forward, beams, count);
}

void FX_DrawPostLightVolumes(CodeMeshRegion* codeMesh, FxSystem* system, void* list) {
  const FxPostLightList* volumes = static_cast<const FxPostLightList*>(list);
  if (!volumes || !codeMesh) return;
  const FxRendererServices* r = FX_Renderer();
  const float* O = system->camera.origin;
  const int32_t count = volumes->count < FX_POST_LIGHT_LIMIT ? volumes->count : FX_POST_LIGHT_LIMIT;
  for (int32_t n = 0; n < count; ++n) {
    const FxPostLightVolume& v = volumes->volumes[n];
    float ab[3] = {v.end[0] - v.start[0], v.end[1] - v.start[1], v.end[2] - v.start[2]};
    const float lengthSq = Dot3(ab, ab);
    // A volume shorter than 0.01 units has no usable axis, and its squared length is a divisor
    // below.
    if (lengthSq < 1e-4f) continue;
    CodeMeshPlacement place;
    if (!r->reserveCodeMesh(&place, codeMesh, 16, 84, 2)) return;
    // The start is passed relative to the camera, whereas the vertices further down are in world
    // space.
    WriteArg(r->codeMeshArgs(codeMesh, place.argOffset), v.start[0] - O[0], v.start[1] - O[1], v.start[2] - O[2],
             1.0f / v.radius);
    // With the inverse squared length, dot(point - start, ab) * w runs from 0 at the start to 1 at
    // the end.
    WriteArg(r->codeMeshArgs(codeMesh, place.argOffset + 1), ab[0], ab[1], ab[2], 1.0f / lengthSq);
    float d[3] = {ab[0], ab[1], ab[2]};
    Normalize(d);
    float p1[3], p2[3];
    Math_PerpendicularVector(d, p1);
    Cross(d, p1, p2);
    const float color[4] = {v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, v.color[3] / 255.0f};
    // Corners at 1.414 times the radius keep the flat sides outside the round volume: for radius
    // 10 the corners lie at 14.1 and the sides at about 13.1.
    const float k = v.radius * 1.4142135f;
    for (uint32_t j = 0; j < 8; ++j) {
      const float angle = static_cast<float>(j) * 6.2831855f / 8.0f;
      float offset[3], a[3], b[3];
      for (int32_t i = 0; i < 3; ++i) {
        offset[i] = p1[i] * (std::sin(angle) * k) + p2[i] * (std::cos(angle) * k);
        // Each end is moved out by one radius, which leaves room for rounded ends.
        a[i] = v.start[i] + offset[i] - v.radius * d[i];
        b[i] = v.end[i] + offset[i] + v.radius * d[i];
      }
      // Vertices 0 to 7 form the ring at the start and 8 to 15 the ring at the end; the index
      // loops below rely on this.
      for (int32_t end = 0; end < 2; ++end) {
        CodeMeshVertex* out =
            reinterpret_cast<CodeMeshVertex*>(r->codeMeshVerts(codeMesh, place.vertBase + place.indexOffset + j + 8u * end));
        std::memcpy(out->position, end ? b : a, sizeof(a));
        out->position[3] = 1.0f;
        std::memcpy(out->color, color, sizeof(color));
        out->texCoord[0] = out->texCoord[1] = 0;
        out->normal = kBeamNormal;
        out->tangent = kBeamTangent;
      }
    }
    const uint16_t f = place.indexOffset;
    uint16_t* idx = place.indices;
    auto tri = [&idx, f](uint32_t a, uint32_t b, uint32_t c) {
      *idx++ = static_cast<uint16_t>(f + a), *idx++ = static_cast<uint16_t>(f + b), *idx++ = static_cast<uint16_t>(f + c);
    };
    for (uint32_t k2 = 0; k2 < 8; ++k2) {
      // Wraps round so that the last side joins corner 7 to corner 0.
      const uint32_t next = (k2 + 1) % 8;
      tri(k2, next, 8 + k2);
      tri(8 + k2, next, 8 + next);
    }
    // Each cap is a fan of six triangles. With the 16 side triangles that makes 28, which is the
    // 84 indices reserved.
    for (uint32_t k2 = 0; k2 <= 4; k2 += 2) {
      tri(k2 + 2, k2 + 1, 0);
      tri(k2 + 3, k2 + 2, 0);
    }
    for (uint32_t k2 = 0; k2 <= 4; k2 += 2) {
      // Wound the opposite way to the start cap, since this one faces the other direction.
      tri(8, 9 + k2, 10 + k2);
      tri(8, 10 + k2, 11 + k2);
    }
    CodeMeshRequest req = {};
    req.material = v.material;
    req.vertBase = place.vertBase;
    req.indices = place.indices;
    req.indexCount = 84;
    req.argIndex = static_cast<uint16_t>(place.argOffset);
    req.argCount = 2;
    req.reactiveSource = -1;
    req.name = "PostLight";
    r->addCodeMeshDrawSurf(codeMesh, req);
  }
}
