// Processor skinning. The vertex family is written once over a four-lane type; the SIMD and the
// scalar lanes do the same IEEE operations in the same order, so both give the same bytes.
#include "renderer/scene/r_skinning.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define QZ_SKIN_SIMD 1
#endif

#include "anim/xmodel.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_services.h"
#include "renderer/scene/r_device_lock.h"
#include "renderer/scene/r_frame_scratch.h"

namespace {

// Base that the skinning job adds its byte offsets to. While it is null the job still walks its
// entries but writes no vertices.
uint8_t* s_mappedSkinnedVertices;

// ---- lanes ----

struct ScalarLanes {
  struct V {
    float v[4];
  };
  static V Load3(const float* p) { return V{{p[0], p[1], p[2], 0.0f}}; }
  static V Load4(const float* p) { return V{{p[0], p[1], p[2], p[3]}}; }
  // Stores 12 bytes only, leaving the word after a vertex position alone.
  static void Store3(V a, float* p) { p[0] = a.v[0], p[1] = a.v[1], p[2] = a.v[2]; }
  static V Splat(float f) { return V{{f, f, f, f}}; }
  static V Add(V a, V b) { return V{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
  static V Sub(V a, V b) { return V{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
  static V Mul(V a, V b) { return V{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
  static V Yzx(V a) { return V{{a.v[1], a.v[2], a.v[0], a.v[3]}}; }
  static V Zxy(V a) { return V{{a.v[2], a.v[0], a.v[1], a.v[3]}}; }
  static V Xyz(V a) { return V{{a.v[0], a.v[1], a.v[2], 0.0f}}; }
  static float Lane(V a, int32_t i) { return a.v[i]; }
};

#ifdef QZ_SKIN_SIMD
struct SimdLanes {
  using V = __m128;
  // Reads exactly three floats, so the integer word after a position never enters the arithmetic;
  // the fourth lane is zero.
  static V Load3(const float* p) { return _mm_setr_ps(p[0], p[1], p[2], 0.0f); }
  static V Load4(const float* p) { return _mm_loadu_ps(p); }
  static void Store3(V a, float* p) {
    alignas(16) float t[4];
    _mm_store_ps(t, a);
    p[0] = t[0], p[1] = t[1], p[2] = t[2];
  }
  static V Splat(float f) { return _mm_set1_ps(f); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  // _MM_SHUFFLE names source lanes from highest to lowest, so this yields lanes 1, 2, 0, 3, the
  // same as the scalar form.
  static V Yzx(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)); }
  static V Zxy(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)); }
  static V Xyz(V a) {
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(a, mask);
  }
  static float Lane(V a, int32_t i) {
    alignas(16) float t[4];
    _mm_store_ps(t, a);
    return t[i];
  }
};
#endif

// Computes a.yzx * b.zxy - a.zxy * b.yzx. The fourth lane cancels to zero for finite input, so the
// result can be added to a position without disturbing it.
template <class L>
typename L::V Cross(typename L::V a, typename L::V b) {
  return L::Sub(L::Mul(L::Yzx(a), L::Zxy(b)), L::Mul(L::Zxy(a), L::Yzx(b)));
}

// Sums in one fixed order so that both lane types agree.
template <class L>
float Dot4(typename L::V a, typename L::V b) {
  const typename L::V p = L::Mul(a, b);
  return ((L::Lane(p, 0) + L::Lane(p, 1)) + L::Lane(p, 2)) + L::Lane(p, 3);
}

float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

template <class L>
uint32_t PackRotated(typename L::V v) {
  const float c[3] = {Clamp1(L::Lane(v, 0)), Clamp1(L::Lane(v, 1)), Clamp1(L::Lane(v, 2))};
  return R_PackUnitVec(c);
}

template <class L>
typename L::V UnpackLanes(uint32_t packed) {
  float v[3];
  R_UnpackUnitVec(packed, v);
  return L::Load3(v);
}

// Skins vertices bound to one bone, with one stream word per vertex. Position, normal and tangent
// share the rotation rows, and the position alone also takes the translation row.
template <class L>
void SkinRigid(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinMatrix* matrices,
               SkinnedVertex* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const SkinnedVertex& src = in[i];
    SkinnedVertex& dst = out[i];
    // The word is a byte offset into 64-byte matrices, so 192 selects matrix 3.
    const SkinMatrix& m = matrices[stream[i] / 64];
    const typename L::V r0 = L::Load4(m.m[0]), r1 = L::Load4(m.m[1]), r2 = L::Load4(m.m[2]), r3 = L::Load4(m.m[3]);
    auto rotate = [&](typename L::V v) {
      return L::Add(L::Add(L::Mul(L::Splat(L::Lane(v, 0)), r0), L::Mul(L::Splat(L::Lane(v, 1)), r1)),
                    L::Mul(L::Splat(L::Lane(v, 2)), r2));
    };
    const typename L::V p = L::Add(rotate(L::Load3(src.xyz)), r3);
    L::Store3(p, dst.xyz);
    dst.word3 = src.word3;
    dst.texCoord[0] = src.texCoord[0];
    dst.texCoord[1] = src.texCoord[1];
    dst.normal = PackRotated<L>(rotate(UnpackLanes<L>(src.normal)));
    dst.tangent = PackRotated<L>(rotate(UnpackLanes<L>(src.tangent)));
  }
}

// Blends K bones per vertex as dual quaternions. A vertex takes 2K - 1 stream words: the first
// bone, then a bone and weight pair for each further one. For K = 3 that is bone, bone, weight,
// bone, weight.
template <class L, int32_t K>
void SkinDQ(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinDualQuat* dqs,
            SkinnedVertex* out) {
  using V = typename L::V;
  const uint16_t* s = stream;
  for (uint32_t i = 0; i < count; ++i, s += 2 * K - 1) {
    // Dual quaternions are 32 bytes, but the word still counts in 64-byte matrix steps, so
    // dividing by 64 gives the same bone index for both tables.
    const SkinDualQuat& first = dqs[s[0] / 64];
    const V q0 = L::Load4(first.real), d0 = L::Load4(first.dual);
    float rest = 0.0f;
    for (int32_t j = 1; j < K; ++j) rest += static_cast<float>(s[2 * j]) / 65536.0f;
    // The first bone's weight is not stored but is what the others leave: 16384 and 8192 are 0.25
    // and 0.125, so it gets 0.625. The weights therefore sum to one without a separate normalising
    // step.
    const float w0 = 1.0f - rest;
    V q = L::Mul(L::Splat(w0), q0);
    V d = L::Mul(L::Splat(w0), d0);
    for (int32_t j = 1; j < K; ++j) {
      const SkinDualQuat& b = dqs[s[2 * j - 1] / 64];
      const V qj = L::Load4(b.real), dj = L::Load4(b.dual);
      // A quaternion and its negative describe the same rotation. Without the sign flip, two
      // nearly equal poses with opposite signs would cancel in the sum instead of blending.
      float w = static_cast<float>(s[2 * j]) / 65536.0f;
      // Each bone is aligned with the first one only.
      if (std::signbit(Dot4<L>(q0, qj))) w = -w;
      q = L::Add(q, L::Mul(L::Splat(w), qj));
      d = L::Add(d, L::Mul(L::Splat(w), dj));
    }
    // The reciprocal length from a correctly rounded start, refined once: the same bytes on
    // every processor, where an estimate instruction's result differs between makers.
    const float len2 = Dot4<L>(q, q);
    float r = 1.0f / std::sqrt(len2);
    r = r + 0.5f * r * (1.0f - len2 * r * r);
    q = L::Mul(q, L::Splat(r));
    // The dual part takes the same factor as the real part, because the translation is recovered
    // from products of the two.
    d = L::Mul(d, L::Splat(r));
    const V qv = L::Xyz(q), dv = L::Xyz(d);
    const V qw = L::Splat(L::Lane(q, 3)), dw = L::Splat(L::Lane(d, 3));
    // Rotates by v + 2 * (qv x (qv x v + qw * v)), which needs a unit quaternion. For a quarter
    // turn about z, qv is (0, 0, 0.707) and qw 0.707, so (1, 0, 0) gains (-1, 1, 0) and becomes
    // (0, 1, 0).
    auto rotate = [&](V v) {
      V t = Cross<L>(qv, L::Add(Cross<L>(qv, v), L::Mul(qw, v)));
      return L::Add(v, L::Add(t, t));
    };
    const SkinnedVertex& src = in[i];
    SkinnedVertex& dst = out[i];
    // Half of the blended translation; adding it to itself below undoes the 0.5 that
    // R_BuildSkinningBone puts into the dual part. Normals and tangents are directions and skip
    // it.
    V move = L::Add(L::Sub(L::Mul(qw, dv), L::Mul(dw, qv)), Cross<L>(qv, dv));
    const V p = L::Add(rotate(L::Load3(src.xyz)), L::Add(move, move));
    L::Store3(p, dst.xyz);
    dst.word3 = src.word3;
    dst.texCoord[0] = src.texCoord[0];
    dst.texCoord[1] = src.texCoord[1];
    dst.normal = PackRotated<L>(rotate(UnpackLanes<L>(src.normal)));
    dst.tangent = PackRotated<L>(rotate(UnpackLanes<L>(src.tangent)));
  }
}

// RigidForm and DQForm give both kinds of skinning one signature, each ignoring the bone table it
// does not need, so that they can sit in the same function tables.
template <class L>
void RigidForm(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinMatrix* m, const SkinDualQuat*,
               SkinnedVertex* out) {
  if (count) SkinRigid<L>(in, count, stream, m, out);
}
template <class L, int32_t K>
void DQForm(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinMatrix*, const SkinDualQuat* dq,
            SkinnedVertex* out) {
  if (count) SkinDQ<L, K>(in, count, stream, dq, out);
}

#ifdef QZ_SKIN_SIMD
using Fast = SimdLanes;
#else
using Fast = ScalarLanes;
#endif

}  // namespace

// Indexed by influence count minus one: slot 0 is the rigid form and slot 7 blends eight bones.
const SkinVertsFn g_skinVertsScalar[8] = {RigidForm<ScalarLanes>,   DQForm<ScalarLanes, 2>, DQForm<ScalarLanes, 3>,
                                          DQForm<ScalarLanes, 4>,   DQForm<ScalarLanes, 5>, DQForm<ScalarLanes, 6>,
                                          DQForm<ScalarLanes, 7>,   DQForm<ScalarLanes, 8>};
// Where the SIMD lanes are not compiled in, Fast is the scalar type and both tables hold the same
// functions.
const SkinVertsFn g_skinVertsSimd[8] = {RigidForm<Fast>,   DQForm<Fast, 2>, DQForm<Fast, 3>, DQForm<Fast, 4>,
                                        DQForm<Fast, 5>,   DQForm<Fast, 6>, DQForm<Fast, 7>, DQForm<Fast, 8>};

void R_SkinVertsRigid(const SkinnedVertex* in, uint32_t n, const uint16_t* s, const SkinMatrix* m, const SkinDualQuat* d,
                      SkinnedVertex* out) {
  RigidForm<Fast>(in, n, s, m, d, out);
}
#define QZ_SKIN_DQ(K)                                                                                              \
  void R_SkinVertsDQ##K(const SkinnedVertex* in, uint32_t n, const uint16_t* s, const SkinMatrix* m,              \
                        const SkinDualQuat* d, SkinnedVertex* out) {                                              \
    DQForm<Fast, K>(in, n, s, m, d, out);                                                                          \
  }
QZ_SKIN_DQ(2)
QZ_SKIN_DQ(3)
QZ_SKIN_DQ(4)
QZ_SKIN_DQ(5)
QZ_SKIN_DQ(6)
QZ_SKIN_DQ(7)
QZ_SKIN_DQ(8)
#undef QZ_SKIN_DQ

uint32_t R_PackUnitVec(const float v[3]) {
  // The three components fill bits 0 to 29 from x upwards; the top two bits are always set to 3.
  uint32_t packed = 3u << 30;
  for (int32_t i = 0; i < 3; ++i) {
    const float c = Clamp1(v[i]);
    // Maps -1 to 0 and 1 to 1023, truncating in between. Zero gives 511.5 and is stored as 511.
    const uint32_t field = static_cast<uint32_t>((c + 1.0f) * 511.5f);
    packed |= (field > 1023 ? 1023 : field) << (10 * i);
  }
  return packed;
}

void R_UnpackUnitVec(uint32_t packed, float out[3]) {
  // The inverse mapping returns -1 and 1 exactly, but zero has no code of its own: a stored 511
  // comes back as about -0.001.
  for (int32_t i = 0; i < 3; ++i) out[i] = (static_cast<float>((packed >> (10 * i)) & 1023) - 511.5f) / 511.5f;
}

void R_MulMatrix43(const float a[4][3], const float b[4][3], float out[4][3]) {
  // The product is built in a local copy, so out may be the same array as a or b.
  float r[4][3];
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t c = 0; c < 3; ++c) {
      r[row][c] = a[row][0] * b[0][c] + a[row][1] * b[1][c] + a[row][2] * b[2][c];
      // Only the last row is a point and picks up b's translation; the other three are directions.
      if (row == 3) r[row][c] += b[3][c];
    }
  std::memcpy(out, r, sizeof(r));
}

void R_BoneRecordToMatrix(const DObjBoneMatrix* bone, float out[4][3]) {
  const float x = bone->quat[0], y = bone->quat[1], z = bone->quat[2], w = bone->quat[3];
  // The stored scale stands where the usual formula has 2 for a unit quaternion. With scale 2, (0,
  // 0, 1, 0) gives a diagonal of -1, -1, 1, a half turn about z.
  const float s = bone->transWeight;
  out[0][0] = 1.0f - s * (y * y + z * z);
  out[0][1] = s * (x * y + w * z);
  out[0][2] = s * (x * z - w * y);
  out[1][0] = s * (x * y - w * z);
  out[1][1] = 1.0f - s * (x * x + z * z);
  out[1][2] = s * (y * z + w * x);
  out[2][0] = s * (x * z + w * y);
  out[2][1] = s * (y * z - w * x);
  out[2][2] = 1.0f - s * (x * x + y * y);
  out[3][0] = bone->trans[0];
  out[3][1] = bone->trans[1];
  out[3][2] = bone->trans[2];
}

// Fills both forms of one bone from the same matrix, so rigid and blended vertices of a surface
// follow the same motion. The matrix takes a vertex from base-pose space to the bone's local
// space, then out through the animated pose.
void R_BuildSkinningBone(const DObjBoneMatrix* basePose, const DObjBoneMatrix* animated, SkinMatrix* matrix,
                         SkinDualQuat* dq) {
  float base[4][3], inverse[4][3], anim[4][3], skin[4][3];
  R_BoneRecordToMatrix(basePose, base);
  // A rotation's inverse is its transpose; the translation is carried back through it.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) inverse[r][c] = base[c][r];
  // Each component is minus the base translation's dot product with one base axis, so the base
  // position itself maps to the origin.
  for (int32_t c = 0; c < 3; ++c)
    inverse[3][c] = -(base[3][0] * base[c][0] + base[3][1] * base[c][1] + base[3][2] * base[c][2]);
  R_BoneRecordToMatrix(animated, anim);
  // The inverse has to come first. A bone still in its base pose then gives the identity, up to
  // rounding, and leaves its vertices where they were.
  R_MulMatrix43(inverse, anim, skin);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 3; ++c) matrix->m[r][c] = skin[r][c];
    matrix->m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  Axis3 axis;
  std::memcpy(axis, skin, sizeof(axis));
  float q[4];
  Math_AxisToQuat(axis, q);
  std::memcpy(dq->real, q, sizeof(q));
  const float tx = skin[3][0], ty = skin[3][1], tz = skin[3][2];
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  // The dual part is half the translation multiplied by the rotation. With no rotation and a move
  // of (10, 0, 0) it is (5, 0, 0, 0), which SkinDQ doubles back to 10.
  dq->dual[0] = 0.5f * (tx * qw + ty * qz - tz * qy);
  dq->dual[1] = 0.5f * (ty * qw + tz * qx - tx * qz);
  dq->dual[2] = 0.5f * (tz * qw + tx * qy - ty * qx);
  dq->dual[3] = -0.5f * (tx * qx + ty * qy + tz * qz);
}

// Relies on the surface's vertices being ordered by influence count. One pass moves the input,
// output and stream pointers together, so each group starts where the previous one ended.
void R_SkinSurfaceVertices(const SkinnedVertex* in, const XSurface* surface, const SkinMatrix* matrices,
                           const SkinDualQuat* dqs, SkinnedVertex* out) {
  static const SkinVertsFn family[8] = {R_SkinVertsRigid, R_SkinVertsDQ2, R_SkinVertsDQ3, R_SkinVertsDQ4,
                                        R_SkinVertsDQ5,   R_SkinVertsDQ6, R_SkinVertsDQ7, R_SkinVertsDQ8};
  const uint16_t* stream = surface->vertInfo;
  for (int32_t k = 1; k <= 8; ++k) {
    const int32_t n = surface->vertInfoCounts[k - 1];
    if (n <= 0) continue;
    family[k - 1](in, static_cast<uint32_t>(n), stream, matrices, dqs, out);
    in += n;
    out += n;
    // The step must match the words the skinning function consumed: 100 vertices with three
    // influences take 500 words.
    stream += static_cast<uint32_t>(n) * (k == 1 ? 1u : static_cast<uint32_t>(2 * k - 1));
  }
}

void R_SetMappedSkinnedVertices(uint8_t* base) { s_mappedSkinnedVertices = base; }

void R_EndSkinnedVertexWrites() {
  if (!s_mappedSkinnedVertices) return;
  // The base is cleared before the device check, so it does not stay set when the device is lost.
  s_mappedSkinnedVertices = nullptr;
  if (R_IsRenderDeviceLost()) return;
  // The unmap itself does nothing in this system; the lock keeps the order with device work.
  R_LockDevice();
  R_ReleaseDeviceLock();
}
uint8_t* R_GetMappedSkinnedVertices() { return s_mappedSkinnedVertices; }

// Walks the packed entries, builds bone tables when the bone range changes, and skins the visible
// non-rigid entries into the mapped buffer. Steps must agree with the entry sizes, since each
// header is found only from the previous one.
void R_SkinModelJob(const void* cmd) {
  if (R_IsRenderDeviceLost()) return;
  const SkinModelJobData* job = static_cast<const SkinModelJobData*>(cmd);
  // A bone range's matrices serve every following entry with the same first bone.
  alignas(16) static thread_local SkinMatrix matrices[256];
  // One set of tables per thread lets workers run jobs at the same time. Contents survive from
  // earlier jobs, but previousFirst starts at -1, which no first bone can equal, so the first
  // visible entry rebuilds them.
  alignas(16) static thread_local SkinDualQuat dqs[256];
  const uint8_t* e = job->entries;
  int32_t previousFirst = -1;
  for (uint32_t i = 0; i < job->entryCount; ++i) {
    int32_t header;
    std::memcpy(&header, e, 4);
    // A hidden entry is only its header, so it has to be skipped before the bone fields are read.
    if (header == -3) {
      e += 4;
      continue;
    }
    const uint32_t firstBone = e[R_SKIN_ENTRY_FIRST_BONE];
    const uint32_t boneCount = e[R_SKIN_ENTRY_BONE_COUNT];
    if (static_cast<int32_t>(firstBone) != previousFirst) {
      previousFirst = static_cast<int32_t>(firstBone);
      const DObjBoneMatrix* basePose;
      // The pointer is copied out bytewise because a packed entry need not be aligned for it.
      std::memcpy(&basePose, e + R_SKIN_ENTRY_BASE_POSE, sizeof(basePose));
      for (uint32_t b = 0; b < boneCount && firstBone + b < 256; ++b) {
        const uint32_t bone = firstBone + b;
        // Unused bones keep whatever their table slot held before. Bone 37 is tested in word 1 at
        // bit 26. The tables are indexed from the range's first bone, while the job's bones and
        // bits use the full index.
        if (!((job->usedBones[bone / 32] >> (31 - bone % 32)) & 1)) continue;
        R_BuildSkinningBone(&basePose[b], &job->bones[bone], &matrices[b], &dqs[b]);
      }
    }
    // Rigid entries are stepped over without skinning, but only after the tables were built, as a
    // later entry with the same first bone reuses them. Header -4 is 84 bytes long.
    if (header <= -4) {
      e += static_cast<uint32_t>(-3 - header) * 32 + 52;
      continue;
    }
    const XSurface* surface;
    std::memcpy(&surface, e + R_SKIN_ENTRY_SURFACE, sizeof(surface));
    // For a skinned entry the header is the byte offset of its output in the mapped buffer, the
    // form R_ReserveSkinnedVerts leaves there.
    if (s_mappedSkinnedVertices && surface)
      R_SkinSurfaceVertices(reinterpret_cast<const SkinnedVertex*>(surface->verts0), surface, matrices, dqs,
                            reinterpret_cast<SkinnedVertex*>(s_mappedSkinnedVertices + header));
    e += R_SKIN_ENTRY_SIZE;
  }
}
