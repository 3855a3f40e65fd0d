// The code-constant source.
#include "renderer/backend/r_code_constants.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "renderer/backend/r_render_targets.h"

namespace {
// Holds the registers and matrices that code hands to shaders and rebuilds derived matrices when
// they are asked for. Setters store an input and raise matrix group versions; R_GetCodeMatrix
// compares a group's version with the one saved for the wanted variant and recomputes on a
// difference. A source is initialised first, then prepared for a view, which puts it in 3D mode.
// Switching between 3D and 2D loads other view inputs and resets world set 0, so that set's matrix
// has to be written after the switch. The viewport scale is one value shared by all sources.
float s_defaultConstants[R_CODE_CONSTANT_COUNT * 4 + R_CODE_CONSTANT_EXTRA_BYTES / 4];
float s_viewportScale = 1.0f;

// Matrix versions are compared for equality, not order, so the wrap from 65535 to 0 still reads as
// a change.
void Raise(uint16_t& version) { version = static_cast<uint16_t>(version + 1); }
void RaiseGroup(CodeConstantSource* s, int32_t group) { Raise(s->groupVersions[group]); }
// After initialisation both versions are 0, so a group counts as current, with an all-zero matrix,
// until its first raise.
bool IsCurrent(const CodeConstantSource* s, int32_t group, int32_t variant) {
  return s->matrixVersions[4 * group + variant] == s->groupVersions[group];
}
void MarkCurrent(CodeConstantSource* s, int32_t group, int32_t variant) {
  s->matrixVersions[4 * group + variant] = s->groupVersions[group];
}
float (*Matrix(CodeConstantSource* s, int32_t group, int32_t variant))[4] { return s->matrices[4 * group + variant].m; }

void Identity(CodeMatrix* m) { Math_Mat44Identity(m->m); }

// World of set 0 becomes the identity; the groups that depend on it are stale.
void IdentityWorld(CodeConstantSource* s) {
  Identity(&s->matrices[4 * CODE_MATRIX_WORLD_0]);
  RaiseGroup(s, CODE_MATRIX_WORLD_0);
  RaiseGroup(s, CODE_MATRIX_WORLD_0 + 1);
  RaiseGroup(s, CODE_MATRIX_WORLD_0 + 2);
  // The reference group reads no world matrix, but R_SetSource3D and R_SetSource2D rely on this
  // raise to refresh it after they replace the view, reference and origin.
  RaiseGroup(s, CODE_MATRIX_REFERENCE);
  // Has to follow the raise: the plain matrix was just written and takes the new version, while
  // its inverse and transposes stay behind and are rebuilt on demand.
  MarkCurrent(s, CODE_MATRIX_WORLD_0, CODE_MATRIX_PLAIN);
}

// T(origin) x m: row 3 += origin.x row 0 + origin.y row 1 + origin.z row 2.
void TranslateInFront(const float* origin, const float in[4][4], float out[4][4]) {
  // The two matrices must not overlap, as memcpy requires. With an identity input and origin (5,
  // 0, 0), row 3 becomes (5, 0, 0, 1).
  std::memcpy(out, in, sizeof(float) * 16);
  for (int32_t c = 0; c < 4; ++c) out[3][c] = in[3][c] + origin[0] * in[0][c] + origin[1] * in[1][c] + origin[2] * in[2][c];
}

// The world matrix of a set; in 3D mode its translation is made relative to the view origin.
void WorldForProducts(CodeConstantSource* s, int32_t worldGroup, float out[4][4]) {
  std::memcpy(out, Matrix(s, worldGroup, CODE_MATRIX_PLAIN), sizeof(float) * 16);
  // Changes the copy, so the stored world matrix stays absolute. A world x of 1000 with a view
  // origin x of 990 enters the products as 10; outside 3D mode it enters as 1000.
  if (s->viewportMode == CODE_VIEWPORT_3D)
    for (int32_t c = 0; c < 3; ++c) out[3][c] -= s->input.origin[c];
}

// Declared ahead because ComputePlain and GroupMatrix call each other. The recursion ends: a
// world-view-projection group may ask for group 2, that one for group 1, and group 1 reads nothing
// but the input.
const float (*GroupMatrix(CodeConstantSource* s, int32_t group))[4];

// Computes variant 0 of a group from its inputs.
void ComputePlain(CodeConstantSource* s, int32_t group) {
  float (*out)[4] = Matrix(s, group, CODE_MATRIX_PLAIN);
  const bool overrideOn = (s->flags & 1) != 0;
  switch (group) {
    case CODE_MATRIX_VIEW:
      std::memcpy(out, s->input.view.m, sizeof(float) * 16);
      break;
    case CODE_MATRIX_PROJECTION:
      std::memcpy(out, s->input.projection.m, sizeof(float) * 16);
      if (overrideOn) out[3][2] = s->input.projectionOverride;
      break;
    case CODE_MATRIX_VIEW_PROJECTION:
      // The stored product was made with the unpatched projection, so under the override it is
      // rebuilt from the view and group 1, which GroupMatrix brings up to date first.
      if (overrideOn)
        Math_Mat44Multiply(s->input.view.m, GroupMatrix(s, CODE_MATRIX_PROJECTION), out);
      else
        std::memcpy(out, s->input.viewProjection.m, sizeof(float) * 16);
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      TranslateInFront(s->originInUse, s->inputMatrices[group - 3].m, out);
      break;
    case CODE_MATRIX_REFERENCE: {
      float rebased[4][4];
      TranslateInFront(s->originInUse, s->input.reference.m, rebased);
      // Row 3 moves by (0, 0, -32, 0) taken through the inverse view, then the reference.
      float inverseView[4][4];
      Math_Mat44Inverse(s->input.view.m, inverseView);
      // The fourth part is 0, so the vector is a direction and the translation of the inverse view
      // does not move it. With an identity view and reference, row 3 simply loses 32 in z.
      const float push[4] = {0.0f, 0.0f, -32.0f, 0.0f};
      float inView[4], moved[4];
      Math_Vec4TransformMat44(push, inverseView, inView);
      Math_Vec4TransformMat44(inView, s->input.reference.m, moved);
      for (int32_t c = 0; c < 4; ++c) rebased[3][c] += moved[c];
      std::memcpy(out, rebased, sizeof rebased);
      break;
    }
    case CODE_MATRIX_PLACEMENT:
    case 9:
    case 12:
    case 15:
      break;  // set directly
    default: {
      // Group 14 gives set (14 - 9) / 3 = 1, whose world matrix is group 12, and remainder 2, the
      // world-view-projection. Group 10 gives set 0 and remainder 1, the world-view. Remainder 0
      // is a world matrix and was handled above.
      const int32_t set = (group - CODE_MATRIX_WORLD_0) / 3;
      const int32_t worldGroup = CODE_MATRIX_WORLD_0 + 3 * set;
      float world[4][4];
      WorldForProducts(s, worldGroup, world);
      if ((group - CODE_MATRIX_WORLD_0) % 3 == 1)
        Math_Mat44Multiply(world, s->input.view.m, out);
      else if (overrideOn)
        Math_Mat44Multiply(world, GroupMatrix(s, CODE_MATRIX_VIEW_PROJECTION), out);
      else
        Math_Mat44Multiply(world, s->input.viewProjection.m, out);
      break;
    }
  }
}

const float (*GroupMatrix(CodeConstantSource* s, int32_t group))[4] {
  // Going through R_GetCodeMatrix refreshes a stale group before its rows are read; the pointer to
  // row 0 serves for the whole matrix because the 16 floats are contiguous.
  return reinterpret_cast<const float(*)[4]>(R_GetCodeMatrix(s, R_CodeMatrixIndex(group, CODE_MATRIX_PLAIN), 0));
}

void Placement(float out[4][4], const ScaledPlacement* p, float scale) {
  Axis3 axis;
  Math_UnitQuatToAxis(p->quat, axis);
  Math_Mat44FromScaledAxis(out, p->origin, axis, scale);
}
}  // namespace

const float* R_GetDefaultCodeConstants() { return s_defaultConstants; }

int32_t R_CodeConstantClass(int32_t i) {
  if (i <= 58) return 1;
  if (i == 63 || i == 107 || i == 255 || i == 256) return 0;
  if (i >= 262 && i <= 269) return 1;
  return 2;
}

// The base must hold 276 registers of four floats followed by 96 extra bytes, 4512 bytes in total,
// since both copies read their full size.
void R_InitCodeConstantSource(CodeConstantSource* source, const float* base, uint32_t flags) {
  std::memset(source, 0, sizeof *source);
  std::memcpy(source->constants, base, sizeof source->constants);
  std::memcpy(source->extraBase, base + R_CODE_CONSTANT_COUNT * 4, sizeof source->extraBase);
  // Compares the address, not the contents: a caller's own table of zeros is not treated as the
  // default one.
  const bool shared = base == s_defaultConstants;
  for (int32_t i = 0; i < R_CODE_CONSTANT_COUNT; ++i) {
    // With another base, the registers that keep its values and start at version 1 are 125 to 254,
    // 257 to 261 and 270 to 275. The rest get the FLT_MAX filler and version 0.
    if (shared || R_CodeConstantClass(i) != 2 || i < 125) {
      source->constants[i][0] = source->constants[i][1] = source->constants[i][2] = FLT_MAX;
      source->constants[i][3] = 0.0f;
      source->constantVersions[i] = 0;
    } else {
      source->constantVersions[i] = 1;
    }
  }
  // The memset left a zero quaternion and zero scale; these two values make the rotation an
  // identity and the size unchanged.
  for (ScaledPlacement& p : source->offsetPlacements) {
    p.quat[3] = 1.0f;
    p.scale = 1.0f;
  }
  const float one = 1.0f;
  // The fields are integers that carry float bits, so the bytes of 1.0f are copied; assigning it
  // would store the integer 1.
  for (int32_t i = 0; i < 4; ++i) std::memcpy(&source->viewInfo.values[i], &one, 4);
  source->sceneFlag = flags & 1;
  source->maxSamplerFilter = 7;
}

// Keeps the scene pointer rather than a copy. R_SetSource3D reads through it again on a later
// return from 2D, so the scene must live as long as the source uses it.
void R_PrepareSourceForView(CodeConstantSource* source, const CodeViewInfo* viewInfo, const CodeSourceScene* scene) {
  source->viewInfo = *viewInfo;
  source->scene = scene;
  float floats[14];
  std::memcpy(floats, viewInfo->words, sizeof floats);
  // Replaces the origins alone; the rotation and scale are those set by R_InitCodeConstantSource,
  // which therefore has to run first.
  std::memcpy(source->offsetPlacements[0].origin, floats + 2, 12);
  std::memcpy(source->offsetPlacements[1].origin, floats + 5, 12);
  // Without this, a source already in 3D mode would leave R_SetSource3D at its first line and keep
  // the previous scene's matrices.
  source->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
  R_SetSource3D(source);
}

void R_SetSource3D(CodeConstantSource* source) {
  if (source->viewportMode == CODE_VIEWPORT_3D) return;
  source->viewportMode = CODE_VIEWPORT_3D;
  // With no scene, the input already in the source stays in use.
  if (source->scene) source->input = source->scene->view;
  std::memcpy(source->originInUse, source->input.origin, 12);
  source->originInUse[3] = 1.0f;
  RaiseGroup(source, CODE_MATRIX_VIEW);
  RaiseGroup(source, CODE_MATRIX_PROJECTION);
  RaiseGroup(source, CODE_MATRIX_VIEW_PROJECTION);
  IdentityWorld(source);
}

void R_SetSource2D(CodeConstantSource* source) {
  if (source->viewportMode == CODE_VIEWPORT_2D) return;
  // Has to come before the mode changes: R_ComputeSourceViewport applies the viewport scale in the
  // other modes but not in 2D, so a later call could return another size. Width and height are
  // divisors below and must not be 0.
  const CodeRect viewport = R_ComputeSourceViewport(source);
  source->stateFlags |= CODE_SOURCE_VIEWPORT_DIRTY;
  source->viewportMode = CODE_VIEWPORT_2D;
  const float w = static_cast<float>(viewport.width), h = static_cast<float>(viewport.height);
  Identity(&source->input.view);
  CodeMatrix projection{};
  // Maps pixels to clip space with y pointing down. For 1280 by 720, pixel (0, 0) goes to (-1, 1),
  // (640, 360) to (0, 0) and (1280, 720) to (1, -1).
  projection.m[0][0] = 2.0f / w;
  projection.m[1][1] = -2.0f / h;
  projection.m[3][0] = -1.0f;
  projection.m[3][1] = 1.0f;
  projection.m[3][3] = 1.0f;
  source->input.projection = projection;
  source->input.viewProjection = projection;
  source->input.reference = CodeMatrix{};
  RaiseGroup(source, CODE_MATRIX_VIEW);
  RaiseGroup(source, CODE_MATRIX_PROJECTION);
  RaiseGroup(source, CODE_MATRIX_VIEW_PROJECTION);
  IdentityWorld(source);
  source->originInUse[0] = source->originInUse[1] = source->originInUse[2] = 0.0f;
  source->originInUse[3] = 1.0f;
}

// Index 319 is 43 past the first matrix, so group 10, variant 3: the inverse transpose of a
// world-view matrix. The result points into the source, and a later recompute changes what it
// shows.
const float* R_GetCodeMatrix(CodeConstantSource* source, int32_t index, int32_t row) {
  const int32_t group = (index - R_CODE_MATRIX_FIRST) / 4;
  int32_t variant = (index - R_CODE_MATRIX_FIRST) % 4;
  float (*wanted)[4] = Matrix(source, group, variant);
  if (IsCurrent(source, group, variant)) return wanted[row];
  if (!IsCurrent(source, group, CODE_MATRIX_PLAIN)) {
    ComputePlain(source, group);
    MarkCurrent(source, group, CODE_MATRIX_PLAIN);
    if (variant == CODE_MATRIX_PLAIN) return wanted[row];
  }
  // Marked before it is filled, which holds because both paths below write the matrix before
  // returning.
  MarkCurrent(source, group, variant);
  // Flipping bit 1 pairs a variant with its transpose: 0 with 2, 1 with 3. A transpose costs less
  // than an inverse, so this is tried first; for variant 2 it always succeeds, as the plain matrix
  // is current by now.
  const int32_t partner = variant ^ 2;
  if (IsCurrent(source, group, partner)) {
    Math_Mat44Transpose(Matrix(source, group, partner), wanted);
    return wanted[row];
  }
  // The other of the pair (1 for 0's side, 2 for the inverse side) is the transpose of 0.
  const int32_t other = variant ^ 1;
  // For variant 1 the other is the plain matrix and already current. For variant 3 it is the
  // transpose, which is made and kept here, then inverted.
  if (!IsCurrent(source, group, other)) {
    Math_Mat44Transpose(Matrix(source, group, CODE_MATRIX_PLAIN), Matrix(source, group, other));
    MarkCurrent(source, group, other);
  }
  Math_Mat44Inverse(Matrix(source, group, other), wanted);
  return wanted[row];
}

// The plain matrix is marked current before the caller has written it, so all 16 floats must be
// filled before the next read. A later change needs a new call, because writing through a kept
// pointer raises no version.
float* R_GetWorldMatrixForWrite(CodeConstantSource* source, int32_t set) {
  const int32_t group = CODE_MATRIX_WORLD_0 + 3 * set;
  RaiseGroup(source, group);
  RaiseGroup(source, group + 1);
  RaiseGroup(source, group + 2);
  if (set == 0) RaiseGroup(source, CODE_MATRIX_REFERENCE);
  MarkCurrent(source, group, CODE_MATRIX_PLAIN);
  return &Matrix(source, group, CODE_MATRIX_PLAIN)[0][0];
}

void R_SetWorldFromPlacement(CodeConstantSource* source, const ScaledPlacement* placement, float scale, int32_t set) {
  float* world = R_GetWorldMatrixForWrite(source, set);
  Placement(reinterpret_cast<float(*)[4]>(world), placement, scale);
  source->lastWorldPlacement[set] = placement;
}
void R_SetWorldFromPlacement(CodeConstantSource* source, const ScaledPlacement* placement) {
  R_SetWorldFromPlacement(source, placement, 1.0f, 0);
}
void R_SetWorldFromScaledPlacement(CodeConstantSource* source, const ScaledPlacement* placement, int32_t set) {
  R_SetWorldFromPlacement(source, placement, placement->scale, set);
}

void R_SetPlacementMatrix(CodeConstantSource* source, const ScaledPlacement* placement) {
  // Compares addresses, so a repeated call with the same pointer does no work and does not look at
  // the values behind it.
  if (placement == source->lastPlacement) return;
  source->lastPlacement = placement;
  Placement(reinterpret_cast<float(*)[4]>(R_GetPlacementMatrixForWrite(source)), placement, placement->scale);
}

float* R_GetPlacementMatrixForWrite(CodeConstantSource* source) {
  RaiseGroup(source, CODE_MATRIX_PLACEMENT);
  MarkCurrent(source, CODE_MATRIX_PLACEMENT, CODE_MATRIX_PLAIN);
  return &Matrix(source, CODE_MATRIX_PLACEMENT, CODE_MATRIX_PLAIN)[0][0];
}

void R_SetInputMatrix(CodeConstantSource* source, const CodeMatrix* matrix, int32_t slot) {
  source->inputMatrices[slot] = *matrix;
  RaiseGroup(source, CODE_MATRIX_INPUT_0 + slot);
}

void R_SetIdentityWorld(CodeConstantSource* source) {
  RaiseGroup(source, CODE_MATRIX_VIEW);
  RaiseGroup(source, CODE_MATRIX_PROJECTION);
  RaiseGroup(source, CODE_MATRIX_VIEW_PROJECTION);
  IdentityWorld(source);
}

void R_SetProjectionOverride(CodeConstantSource* source, bool on) {
  // The early return also protects the sign below: a repeated call with the same state would
  // negate it a second time.
  if (((source->flags & 1) != 0) == on) return;
  // The projection, the view-projection and the world-view-projection of the three sets (9 + 3 *
  // set + 2); the view and world-view matrices do not use the projection.
  for (int32_t group : {1, 2, 11, 14, 17}) RaiseGroup(source, group);
  Raise(source->constantVersions[R_CODE_CONSTANT_PROJECTION_SIGN]);
  source->constants[R_CODE_CONSTANT_PROJECTION_SIGN][3] = -source->constants[R_CODE_CONSTANT_PROJECTION_SIGN][3];
  source->flags = (source->flags & ~1u) | (on ? 1u : 0u);
}

void R_SetCodeConstant(CodeConstantSource* source, int32_t index, float x, float y, float z, float w) {
  float* c = source->constants[index];
  c[0] = x;
  c[1] = y;
  c[2] = z;
  c[3] = w;
  // Raised even when the four values equal the old ones.
  Raise(source->constantVersions[index]);
}

void R_SetSourceRenderTarget(CodeConstantSource* source, int32_t renderTarget) {
  // The cached shadow targets are always drawn whole; every other target takes the caller's
  // viewport.
  const bool whole = renderTarget >= R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 && renderTarget < R_RENDER_TARGET_COUNT;
  source->renderTargetMode = whole ? 1 : 0;
  const RenderTarget* target = R_GetRenderTarget(renderTarget);
  source->renderTargetWidth = target ? static_cast<int32_t>(target->width) : 0;
  source->renderTargetHeight = target ? static_cast<int32_t>(target->height) : 0;
  source->renderTargetScale = 1.0f;
}

void R_SetSourceViewport(CodeConstantSource* source, const CodeRect* rect) {
  source->viewport = *rect;
  source->stateFlags |= CODE_SOURCE_VIEWPORT_DIRTY;
  // Makes the next R_SetSource3D or R_SetSource2D run in full, since the 2D projection depends on
  // the viewport size.
  source->viewportMode = CODE_VIEWPORT_NOT_APPLIED;
}
void R_SetSourceViewport(CodeConstantSource* source, int32_t x, int32_t y, int32_t width, int32_t height) {
  const CodeRect rect{x, y, width, height};
  R_SetSourceViewport(source, &rect);
}
void R_ClearSourceViewportDirty(CodeConstantSource* source) {
  source->stateFlags = static_cast<uint8_t>(source->stateFlags & ~CODE_SOURCE_VIEWPORT_DIRTY);
}

CodeRect R_ComputeSourceViewport(const CodeConstantSource* source) {
  CodeRect r = source->renderTargetMode == 1 ? CodeRect{0, 0, source->renderTargetWidth, source->renderTargetHeight}
                                             : source->viewport;
  const float s = s_viewportScale;
  if (source->viewportMode != CODE_VIEWPORT_2D && s != 1.0f) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    // Keeps the scaled rectangle centred: at scale 0.5, a 1280 by 720 viewport at (0, 0) moves to
    // (320, 180) and shrinks to 640 by 360.
    r.x += static_cast<int32_t>(std::trunc((1.0f - s) * w * 0.5f));
    r.y += static_cast<int32_t>(std::trunc((1.0f - s) * h * 0.5f));
    const int32_t sw = static_cast<int32_t>(std::trunc(w * s)), sh = static_cast<int32_t>(std::trunc(h * s));
    // Truncation can reach 0, as with 1280 * 0.0001, so the size is held at 1 or more.
    r.width = sw > 1 ? sw : 1;
    r.height = sh > 1 ? sh : 1;
  }
  return r;
}

void R_SetViewportScale(float scale) { s_viewportScale = scale; }
float R_GetViewportScale() { return s_viewportScale; }
