// Processor skinning: skinned positions and normals of every influence count against a reference
// computed here (dual quaternions in double precision), the SIMD and scalar forms giving equal
// bytes, the influence groups of a surface, and the "skin model" job.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cstring>
#include <random>
#include <vector>

#include "anim/xmodel.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/backend/r_device.h"
#include "renderer/scene/r_skinning.h"

namespace {

// The quaternion is stored x, y, z, w. transWeight is 2 over its squared length, which is 2 for a
// unit rotation.
DObjBoneMatrix Bone(const Eigen::Quaternionf& q, const Eigen::Vector3f& t) {
  DObjBoneMatrix b{};
  b.quat[0] = q.x(), b.quat[1] = q.y(), b.quat[2] = q.z(), b.quat[3] = q.w();
  b.trans[0] = t.x(), b.trans[1] = t.y(), b.trans[2] = t.z();
  b.transWeight = 2.0f / q.squaredNorm();
  return b;
}
const DObjBoneMatrix kIdentity = Bone(Eigen::Quaternionf::Identity(), Eigen::Vector3f::Zero());

// The four lists run in parallel: index b is the same bone in each. q and t feed the
// double-precision reference, while matrices and dqs are what the skinning functions take.
struct Rig {
  std::vector<Eigen::Quaterniond> q;
  std::vector<Eigen::Vector3d> t;
  std::vector<SkinMatrix> matrices;
  std::vector<SkinDualQuat> dqs;
  void Add(const Eigen::Quaternionf& rot, const Eigen::Vector3f& trans) {
    q.push_back(rot.cast<double>());
    t.push_back(trans.cast<double>());
    SkinMatrix m;
    SkinDualQuat d;
    const DObjBoneMatrix animated = Bone(rot, trans);
    R_BuildSkinningBone(&kIdentity, &animated, &m, &d);
    matrices.push_back(m);
    dqs.push_back(d);
  }
};

// Dual-quaternion blend of the bones, each aligned with the first; returns the moved point and
// the rotated vector.
void Reference(const Rig& rig, const std::vector<int>& bones, const std::vector<double>& w, const Eigen::Vector3d& p,
               const Eigen::Vector3d& n, Eigen::Vector3d* outP, Eigen::Vector3d* outN) {
  Eigen::Vector4d real = Eigen::Vector4d::Zero(), dual = Eigen::Vector4d::Zero();
  const Eigen::Quaterniond& q0 = rig.q[bones[0]];
  for (size_t i = 0; i < bones.size(); ++i) {
    Eigen::Quaterniond q = rig.q[bones[i]];
    const Eigen::Vector3d& t = rig.t[bones[i]];
    // The dual part: half the translation times the rotation.
    Eigen::Quaterniond d = Eigen::Quaterniond(0, t.x(), t.y(), t.z()) * q;
    // q and -q are the same rotation, but summed as they stand they would cancel, so a bone in the
    // other hemisphere from the first is negated, in its dual part too.
    double s = q0.coeffs().dot(q.coeffs()) < 0 ? -1.0 : 1.0;
    real += s * w[i] * q.coeffs();
    dual += s * w[i] * 0.5 * d.coeffs();
  }
  // Both parts are divided by the length of the real part alone; scaling them alike keeps the
  // translation they encode.
  const double len = real.norm();
  real /= len;
  dual /= len;
  // The blend is held x, y, z, w as Eigen's coeffs are, but the constructor takes w first.
  Eigen::Quaterniond qr(real[3], real[0], real[1], real[2]);
  Eigen::Quaterniond qd(dual[3], dual[0], dual[1], dual[2]);
  // Dual times conjugated real leaves half the translation in x, y, z, hence the factor 2 in the
  // moved point.
  const Eigen::Quaterniond tq = qd * qr.conjugate();
  *outP = qr * p + 2.0 * Eigen::Vector3d(tq.x(), tq.y(), tq.z());
  *outN = qr * n;
}

SkinnedVertex Vertex(const Eigen::Vector3f& p, const float n[3], const float t[3]) {
  SkinnedVertex v{};
  v.xyz[0] = p.x(), v.xyz[1] = p.y(), v.xyz[2] = p.z();
  v.word3 = 0xDEADBEEF;
  v.texCoord[0] = 0x11112222, v.texCoord[1] = 0x33334444;
  v.normal = R_PackUnitVec(n) & 0x3FFFFFFF;  // stored without the top bits: they come back set
  v.tangent = R_PackUnitVec(t);
  return v;
}

Eigen::Quaternionf RandomRotation(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Eigen::Quaternionf q(u(rng), u(rng), u(rng), u(rng));
  q.normalize();
  return q;
}

// For k influences a vertex takes 2k - 1 stream words: the first bone's index times 64, then a
// bone and a weight in 65536ths for each further influence. The first weight is not stored; it is
// whatever the others leave of 1.
TEST(Skinning, EveryInfluenceCountMatchesTheReference) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Rig rig;
  for (int b = 0; b < 8; ++b) rig.Add(RandomRotation(rng), Eigen::Vector3f(u(rng), u(rng), u(rng)) * 40.0f);
  const float n[3] = {0.0f, 0.6f, 0.8f}, t[3] = {1.0f, 0.0f, 0.0f};
  for (int k = 1; k <= 8; ++k) {
    for (int trial = 0; trial < 20; ++trial) {
      const Eigen::Vector3f p(u(rng) * 30, u(rng) * 30, u(rng) * 30);
      const SkinnedVertex in = Vertex(p, n, t);
      std::vector<int> bones;
      std::vector<double> w;
      std::vector<uint16_t> stream;
      const int first = (trial + k) % 8;
      bones.push_back(first);
      stream.push_back(static_cast<uint16_t>(first * 64));
      double rest = 0;
      for (int j = 1; j < k; ++j) {
        const int b = (first + j) % 8;
        // Weights run from 2000 to 6999, so seven of them sum to at most 48993 and the first bone
        // keeps at least a quarter.
        const uint16_t word = static_cast<uint16_t>(2000 + (trial * 977 + j * 3001) % 5000);
        bones.push_back(b);
        stream.push_back(static_cast<uint16_t>(b * 64));
        stream.push_back(word);
        w.push_back(word / 65536.0);
        rest += word / 65536.0;
      }
      w.insert(w.begin(), 1.0 - rest);
      SkinnedVertex out{};
      g_skinVertsSimd[k - 1](&in, 1, stream.data(), rig.matrices.data(), rig.dqs.data(), &out);

      Eigen::Vector3d wantP, wantN;
      float unpacked[3];
      // The reference starts from the normal as packed, so the rounding of the input does not
      // count against the output.
      R_UnpackUnitVec(in.normal, unpacked);
      Reference(rig, bones, w, p.cast<double>(), Eigen::Vector3f(unpacked[0], unpacked[1], unpacked[2]).cast<double>(),
                &wantP, &wantN);
      SCOPED_TRACE(testing::Message() << k << " influences, trial " << trial);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.xyz[i], wantP[i], 2e-3) << i;  // positions within 0.002 units
      float gotN[3];
      R_UnpackUnitVec(out.normal, gotN);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(gotN[i], wantN[i], 3e-3) << i;  // one packing step
      EXPECT_EQ(out.normal >> 30, 3u);
      EXPECT_EQ(out.tangent >> 30, 3u);
      EXPECT_EQ(out.word3, in.word3);
      EXPECT_EQ(out.texCoord[0], in.texCoord[0]);
      EXPECT_EQ(out.texCoord[1], in.texCoord[1]);
    }
  }
}

// Whole vertices are compared byte for byte, so even a last-bit difference in a position between
// the two forms fails.
TEST(Skinning, SimdAndScalarFormsGiveEqualBytes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Rig rig;
  for (int b = 0; b < 8; ++b) rig.Add(RandomRotation(rng), Eigen::Vector3f(u(rng), u(rng), u(rng)) * 100.0f);
  constexpr int kVerts = 64;
  std::vector<SkinnedVertex> in(kVerts);
  for (auto& v : in) {
    const float n[3] = {u(rng), u(rng), u(rng)}, t[3] = {u(rng), u(rng), u(rng)};
    v = Vertex(Eigen::Vector3f(u(rng), u(rng), u(rng)) * 50.0f, n, t);
  }
  for (int k = 1; k <= 8; ++k) {
    std::vector<uint16_t> stream;
    for (int i = 0; i < kVerts; ++i) {
      stream.push_back(static_cast<uint16_t>(((i + k) % 8) * 64));
      for (int j = 1; j < k; ++j) {
        stream.push_back(static_cast<uint16_t>(((i + j * 3) % 8) * 64));
        // Seven weights below 8000 total at most 55993, short of 65536, so the first weight stays
        // positive.
        stream.push_back(static_cast<uint16_t>(rng() % 8000));
      }
    }
    std::vector<SkinnedVertex> a(kVerts), b(kVerts);
    g_skinVertsSimd[k - 1](in.data(), kVerts, stream.data(), rig.matrices.data(), rig.dqs.data(), a.data());
    g_skinVertsScalar[k - 1](in.data(), kVerts, stream.data(), rig.matrices.data(), rig.dqs.data(), b.data());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), kVerts * sizeof(SkinnedVertex)), 0) << k << " influences";
  }
}

TEST(Skinning, OppositeHemispheresAndAFirstWeightOfZero) {
  Rig rig;
  const Eigen::Quaternionf q(Eigen::AngleAxisf(1.2f, Eigen::Vector3f(0, 0, 1)));
  rig.Add(q, Eigen::Vector3f(5, 0, 0));
  rig.Add(q, Eigen::Vector3f(5, 0, 0));
  // Bone 1 is the same motion in the other hemisphere: every lane of its dual quaternion negated.
  for (int i = 0; i < 4; ++i) rig.dqs[1].real[i] = -rig.dqs[0].real[i], rig.dqs[1].dual[i] = -rig.dqs[0].dual[i];
  rig.Add(Eigen::Quaternionf::Identity(), Eigen::Vector3f(0, 0, 9));
  const float n[3] = {1, 0, 0}, t[3] = {0, 1, 0};
  const SkinnedVertex in = Vertex(Eigen::Vector3f(10, 0, 0), n, t);
  const Eigen::Vector3f want = q * Eigen::Vector3f(10, 0, 0) + Eigen::Vector3f(5, 0, 0);
  struct {
    const char* what;
    SkinVertsFn fn;
    std::vector<uint16_t> stream;
    Eigen::Vector3f want;
  } const cases[] = {
      {"half each of q and -q", R_SkinVertsDQ2, {0, 64, 32768}, want},
      {"weights summing to 1 leave the first bone none", R_SkinVertsDQ3, {0, 128, 32768, 128, 32768},
       Eigen::Vector3f(10, 0, 9)},
  };
  // In the first case both weights are 0.5, and without alignment the sum would be a zero
  // quaternion. In the second, bone 2 appears twice at 0.5, so bone 0 gets 1 - 1 = 0 and serves
  // only as the hemisphere reference; the point just rises to (10, 0, 9).
  for (const auto& c : cases) {
    SkinnedVertex out{};
    c.fn(&in, 1, c.stream.data(), rig.matrices.data(), rig.dqs.data(), &out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.xyz[i], c.want[i], 2e-3) << c.what << " " << i;
  }
}

TEST(Skinning, MatricesCarryAPointByTheFirstThenTheSecond) {
  const float a[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}};  // a quarter turn, then (1, 2, 3)
  const float b[4][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 10}};  // doubled, then up 10
  float out[4][3];
  // Points are row vectors and row 3 is the translation, so a acts first and its translation
  // passes through b: (1, 2, 3) doubled and lifted by 10 gives (2, 4, 16) as the last row of out.
  R_MulMatrix43(a, b, out);
  const float p[3] = {1, 0, 0};
  float viaOut[3], viaA[3], viaB[3];
  for (int c = 0; c < 3; ++c) {
    viaOut[c] = p[0] * out[0][c] + p[1] * out[1][c] + p[2] * out[2][c] + out[3][c];
    viaA[c] = p[0] * a[0][c] + p[1] * a[1][c] + p[2] * a[2][c] + a[3][c];
  }
  for (int c = 0; c < 3; ++c) viaB[c] = viaA[0] * b[0][c] + viaA[1] * b[1][c] + viaA[2] * b[2][c] + b[3][c];
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(viaOut[c], viaB[c]);
  EXPECT_FLOAT_EQ(viaOut[0], 2.0f);  // (1, 0, 0) -> (1, 3, 3) -> (2, 6, 16)
  EXPECT_FLOAT_EQ(viaOut[1], 6.0f);
  EXPECT_FLOAT_EQ(viaOut[2], 16.0f);
}

TEST(Skinning, TheBasePoseIsTakenOutFirst) {
  // A bone resting at x = 10 that moved up 5 and turned a quarter about z carries a vertex at its
  // rest position to its new position.
  const DObjBoneMatrix base = Bone(Eigen::Quaternionf::Identity(), Eigen::Vector3f(10, 0, 0));
  const Eigen::Quaternionf turn(Eigen::AngleAxisf(1.5707964f, Eigen::Vector3f(0, 0, 1)));
  const DObjBoneMatrix animated = Bone(turn, Eigen::Vector3f(10, 0, 5));
  SkinMatrix m;
  SkinDualQuat dq;
  R_BuildSkinningBone(&base, &animated, &m, &dq);
  const float n[3] = {1, 0, 0}, t[3] = {0, 0, 1};
  // The vertex lies 2 from the resting bone. Taking out the base pose gives (2, 0, 0), the quarter
  // turn (0, 2, 0), and the bone's new place (10, 2, 5).
  const SkinnedVertex in = Vertex(Eigen::Vector3f(12, 0, 0), n, t);
  const uint16_t rigid[1] = {0};
  // The stored weight is 0, so the first influence has all of it and the blend must agree with the
  // rigid path.
  const uint16_t dual[3] = {0, 0, 0};  // two influences of the same bone
  SkinnedVertex a{}, b{};
  R_SkinVertsRigid(&in, 1, rigid, &m, &dq, &a);
  R_SkinVertsDQ2(&in, 1, dual, &m, &dq, &b);
  for (const SkinnedVertex& v : {a, b}) {
    EXPECT_NEAR(v.xyz[0], 10.0f, 1e-4f);
    EXPECT_NEAR(v.xyz[1], 2.0f, 1e-4f);
    EXPECT_NEAR(v.xyz[2], 5.0f, 1e-4f);
    float nn[3];
    R_UnpackUnitVec(v.normal, nn);
    EXPECT_NEAR(nn[1], 1.0f, 2e-3f);
  }
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[0][3], 0.0f);
}

TEST(Skinning, PackedVectors) {
  struct {
    float v[3];
    uint32_t packed;
  } const cases[] = {
      {{1, -1, 0}, (3u << 30) | (511u << 20) | (0u << 10) | 1023u},
      {{2, -5, 0.5f}, (3u << 30) | (767u << 20) | (0u << 10) | 1023u},  // clamped
  };
  // The expected lanes are (v + 1) * 511.5 with the fraction dropped, x in the lowest ten bits: 0
  // becomes 511 and 0.5 becomes 767, from 767.25. The top two bits are set, and 2 and -5 are first
  // held to 1 and -1.
  for (const auto& c : cases) EXPECT_EQ(R_PackUnitVec(c.v), c.packed);
}

// A surface of one rigid vertex and two of two influences, and its entries for the job.
struct SurfaceFixture {
  std::vector<SkinnedVertex> verts;
  // Offset 64 is bone 1. Vertex 0 follows it alone; vertex 1 takes bone 0 at 0.75 and bone 1 at
  // 16384 / 65536 = 0.25; vertex 2 takes bone 1 at 0.25 and bone 0 at 0.75.
  std::vector<uint16_t> stream = {64, 0, 64, 16384, 64, 0, 49152};
  XSurface surface{};
  Rig rig;
  std::vector<DObjBoneMatrix> pose, basePose;
  SurfaceFixture() {
    const float n[3] = {0, 0, 1}, t[3] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) verts.push_back(Vertex(Eigen::Vector3f(1.0f + i, 2, 3), n, t));
    surface.vertInfoCounts[0] = 1;
    surface.vertInfoCounts[1] = 2;
    surface.vertInfoCounts[3] = -1;  // a negative count is no group
    // The surface holds bare pointers into the fixture's vectors, so they must not grow from here
    // on, and a copied fixture would still point at the first one's storage.
    surface.vertInfo = stream.data();
    surface.verts0 = reinterpret_cast<uint8_t*>(verts.data());
    const Eigen::Quaternionf q0(Eigen::AngleAxisf(0.5f, Eigen::Vector3f(1, 0, 0)));
    const Eigen::Quaternionf q1(Eigen::AngleAxisf(-0.7f, Eigen::Vector3f(0, 1, 0)));
    rig.Add(q0, Eigen::Vector3f(1, 2, 3));
    rig.Add(q1, Eigen::Vector3f(-4, 0, 2));
    // The job's bones 3 and 4 are the rig's 0 and 1, resting at the identity.
    pose.assign(5, kIdentity);
    pose[3] = Bone(q0, Eigen::Vector3f(1, 2, 3));
    pose[4] = Bone(q1, Eigen::Vector3f(-4, 0, 2));
    basePose.assign(2, kIdentity);
  }
};

TEST(Skinning, SurfaceGroupsRunInOrder) {
  SurfaceFixture f;
  std::vector<SkinnedVertex> out(3), want(3);
  R_SkinSurfaceVertices(f.verts.data(), &f.surface, f.rig.matrices.data(), f.rig.dqs.data(), out.data());
  R_SkinVertsRigid(&f.verts[0], 1, &f.stream[0], f.rig.matrices.data(), f.rig.dqs.data(), &want[0]);
  // The rigid vertex used one stream word, so this group starts at word 1 and takes three words
  // for each vertex.
  R_SkinVertsDQ2(&f.verts[1], 2, &f.stream[1], f.rig.matrices.data(), f.rig.dqs.data(), &want[1]);
  EXPECT_EQ(std::memcmp(out.data(), want.data(), sizeof(SkinnedVertex) * 3), 0);
}

TEST(Skinning, TheSkinJobWalksItsEntriesAndStopsWhileTheDeviceIsLost) {
  SurfaceFixture f;
  // A 4-byte header, a cached entry of one block, then the processor-skinned entry writing at
  // byte 64 of the mapped buffer.
  std::vector<uint8_t> entries(4 + 84 + R_SKIN_ENTRY_SIZE, 0);
  // The first word of an entry tells its kind: -3 and -4 are markers, while 64 is the byte offset
  // in the mapped buffer where the skinned vertices go.
  const int32_t skip = -3, cached = -4, offset = 64;
  std::memcpy(&entries[0], &skip, 4);
  uint8_t* c = &entries[4];
  std::memcpy(c, &cached, 4);
  const DObjBoneMatrix* base = f.basePose.data();
  // The pointer itself is copied into the entry, not the bones, so the fixture must outlive the
  // job.
  std::memcpy(c + R_SKIN_ENTRY_BASE_POSE, &base, sizeof(base));
  c[R_SKIN_ENTRY_FIRST_BONE] = 3;
  c[R_SKIN_ENTRY_BONE_COUNT] = 2;
  uint8_t* s = &entries[4 + 84];
  std::memcpy(s, &offset, 4);
  std::memcpy(s + R_SKIN_ENTRY_BASE_POSE, &base, sizeof(base));
  s[R_SKIN_ENTRY_FIRST_BONE] = 3;
  s[R_SKIN_ENTRY_BONE_COUNT] = 2;
  const XSurface* surf = &f.surface;
  std::memcpy(s + R_SKIN_ENTRY_SURFACE, &surf, sizeof(surf));

  SkinModelJobData job{};
  job.entries = entries.data();
  job.bones = f.pose.data();
  // Bones are flagged from the top bit down: bone 3 is bit 28 and bone 4 is bit 27.
  job.usedBones[0] = (1u << (31 - 3)) | (1u << (31 - 4));
  job.entryCount = 3;
  // The 0xAB fill makes a stray write show, both while the device is lost and just before byte 64.
  std::vector<uint8_t> buffer(64 + 3 * sizeof(SkinnedVertex), 0xAB);
  R_SetMappedSkinnedVertices(buffer.data());

  r_dx.deviceLost = 1;
  R_SkinModelJob(&job);
  // Cleared before the assertions, since a failing ASSERT leaves the test at once and the global
  // would stay set for later ones.
  r_dx.deviceLost = 0;
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB);

  R_SkinModelJob(&job);
  R_SetMappedSkinnedVertices(nullptr);
  std::vector<SkinnedVertex> want(3);
  // The rig's bones 0 and 1 have the same motions as pose bones 3 and 4, so equal bytes show that
  // the job started at the entry's first bone and built its own matrices from the pose.
  R_SkinSurfaceVertices(f.verts.data(), &f.surface, f.rig.matrices.data(), f.rig.dqs.data(), want.data());
  EXPECT_EQ(std::memcmp(buffer.data() + 64, want.data(), sizeof(SkinnedVertex) * 3), 0);
  EXPECT_EQ(buffer[63], 0xAB);
}

}  // namespace
