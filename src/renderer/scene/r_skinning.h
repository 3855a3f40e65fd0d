#pragma once
// Processor skinning: bone records to skinning matrices and dual quaternions, and the vertex
// family for one to eight bone influences. One SIMD form on x86-64 and a scalar form, both
// strict IEEE and giving the same bytes.
#include <cstdint>

struct DObjBoneMatrix;
struct XSurface;

// The 32-byte vertex skinning reads and writes: words 6 and 7 are unit vectors packed 10:10:10:2.
struct SkinnedVertex {
  float xyz[3];
  uint32_t word3;
  uint32_t texCoord[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(SkinnedVertex) == 32, "skinned vertex");

// Rows 0..2 rotation (fourth value 0), row 3 translation (fourth value 1).
struct SkinMatrix {
  float m[4][4];
};
static_assert(sizeof(SkinMatrix) == 64, "skinning matrix");
// Real part (x, y, z, w) and dual part.
struct SkinDualQuat {
  float real[4];
  float dual[4];
};
static_assert(sizeof(SkinDualQuat) == 32, "skinning dual quaternion");

// 4x3 matrices in row-vector convention: out carries a point by a first, then b.
void R_MulMatrix43(const float a[4][3], const float b[4][3], float out[4][3]);
// The bone record (quaternion with its stored scale, translation) as a 4x3 matrix.
void R_BoneRecordToMatrix(const DObjBoneMatrix* bone, float out[4][3]);
// The skinning matrix (inverse of the base pose, then the animated pose) and its dual quaternion.
void R_BuildSkinningBone(const DObjBoneMatrix* basePose, const DObjBoneMatrix* animated, SkinMatrix* matrix,
                         SkinDualQuat* dq);

uint32_t R_PackUnitVec(const float v[3]);
void R_UnpackUnitVec(uint32_t packed, float out[3]);

// Each member skins `count` vertices whose influence words start at `stream`; bone words are
// byte offsets of matrices (dual quaternions at half the offset).
using SkinVertsFn = void (*)(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinMatrix* matrices,
                             const SkinDualQuat* dqs, SkinnedVertex* out);
void R_SkinVertsRigid(const SkinnedVertex* in, uint32_t count, const uint16_t* stream, const SkinMatrix* matrices,
                      const SkinDualQuat* dqs, SkinnedVertex* out);
void R_SkinVertsDQ2(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ3(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ4(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ5(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ6(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ7(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
void R_SkinVertsDQ8(const SkinnedVertex*, uint32_t, const uint16_t*, const SkinMatrix*, const SkinDualQuat*, SkinnedVertex*);
// The scalar forms of the same family (tests compare them with the SIMD forms).
extern const SkinVertsFn g_skinVertsScalar[8];
extern const SkinVertsFn g_skinVertsSimd[8];

// The eight influence groups of a surface, in order.
void R_SkinSurfaceVertices(const SkinnedVertex* in, const XSurface* surface, const SkinMatrix* matrices,
                           const SkinDualQuat* dqs, SkinnedVertex* out);

// "skin model" job data: the entity's surface cache entries, its bone records and used bones.
struct SkinModelJobData {
  const uint8_t* entries;
  const DObjBoneMatrix* bones;
  uint32_t usedBones[8];  // bone b: bit 31 - b % 32 of word b / 32
  uint16_t entryCount;
};
// Where the frame's skinned vertex buffer is mapped; null while it is not.
void R_SetMappedSkinnedVertices(uint8_t* base);
uint8_t* R_GetMappedSkinnedVertices();
// The entry layouts the job walks.
constexpr int32_t R_SKIN_ENTRY_BASE_POSE = 8;
constexpr int32_t R_SKIN_ENTRY_FIRST_BONE = 16;
constexpr int32_t R_SKIN_ENTRY_BONE_COUNT = 17;
constexpr int32_t R_SKIN_ENTRY_SURFACE = 40;
constexpr int32_t R_SKIN_ENTRY_SIZE = 48;
