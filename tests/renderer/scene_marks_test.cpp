// Decal mark fragments: clipping, rejection, and marks cut from a world, brush models, static
// models, an animated model of three bones and glass pieces built here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "database/assets/materials.h"
#include "renderer/scene/r_marks.h"
#include "renderer/scene/r_scene.h"

namespace {

struct Batch {
  std::vector<MarkTriangle> tris;
  std::vector<MarkVertex> verts;
  float origin[3];
};

struct Fixture;
Fixture* g_fx;

constexpr uint32_t kNameHashLayer0 = 0xBFB26FEA;
constexpr uint32_t kNameHashLayer1 = 0xB6006D1B;
constexpr uint32_t kConstLayer0 = 0x48D1074B;
constexpr uint32_t kConstLayer1 = 0x62F1F09A;

// Packed normal (1, 0, 0) with its fourth value v / 3.
uint32_t PackedX(uint32_t fourth) { return 1023u | (511u << 10) | (511u << 20) | (fourth << 30); }

struct Fixture {
  Material markMat{}, plainMat{}, layeredMat{}, barredMat{}, glassMat{};
  std::map<const Material*, MarkMaterialInfo> materials;
  MarkTextureSlot slots[2] = {{kNameHashLayer0, {0, 0, 0, 0.5f}}, {kNameHashLayer1, {1, 2, 3, 0.0f}}};
  MarkMaterialConst consts[2] = {{kConstLayer0, 13, 0x1111}, {kConstLayer1, 13, 0x2222}};

  std::vector<MarkWorldVertex> verts;
  std::vector<uint16_t> indices;
  std::vector<MarkWorldSurface> surfaces;
  std::vector<SurfaceBounds> bounds;
  std::vector<uint8_t> layerRecords;
  std::vector<uint32_t> candidates = std::vector<uint32_t>(64, 0xFFFFFFFFu);
  std::vector<StaticModelBounds> smBounds;
  std::vector<MarkStaticModel> smodels;
  MarkWorld world{};

  // Models: the triangle each group gives, in the model's frame.
  MarkModelSurface modelSurface{};
  uint16_t groupBones[3] = {0, 1, 2};
  float baseMatrices[3][12] = {};
  MarkModelInfo modelInfo{};
  int visits = 0;
  int visitsBeforeFull = 1000;
  float bones[3][12] = {};
  uint32_t hidden[8] = {};
  std::vector<Batch> batches;

  // Glass.
  std::vector<uint16_t> glassPieces;
  bool glassTooMany = false;

  Fixture() {
    materials[&markMat] = {0, 0x3, 0, 0, false, 0, nullptr, 0, nullptr};
    materials[&plainMat] = {0, 0x7, 0, 0, false, 0, nullptr, 0, nullptr};
    materials[&layeredMat] = {0, 0x3, 0, 3, true, 2, slots, 2, consts};
    materials[&barredMat] = {0x4, 0x7, 0, 0, false, 0, nullptr, 0, nullptr};
    materials[&glassMat] = {0, 0x3, 0, 0, false, 0, nullptr, 0, nullptr};
    for (int b = 0; b < 3; ++b) {
      baseMatrices[b][0] = baseMatrices[b][4] = baseMatrices[b][8] = 1.0f;
      bones[b][0] = bones[b][4] = bones[b][8] = 1.0f;
    }
    modelSurface = {&plainMat, 0, 3, groupBones};
    modelInfo = {0, 1, &modelSurface, 3, baseMatrices};
    g_fx = this;
  }
  ~Fixture() { g_fx = nullptr; }

  // A triangle in the plane x = 0 that faces +x, corners (y, z).
  uint32_t AddSurface(const Material* m, float y0, float z0, float y1, float z1, float y2, float z2,
                      uint8_t type = 0, uint8_t allowed = 0) {
    const uint32_t first = static_cast<uint32_t>(verts.size());
    const float yz[3][2] = {{y0, z0}, {y1, z1}, {y2, z2}};
    for (int k = 0; k < 3; ++k) {
      MarkWorldVertex v{};
      v.xyz[1] = yz[k][0], v.xyz[2] = yz[k][1];
      v.baseScale = -2.0f - k;
      v.baseTexCoord[0] = 10.0f + k;
      v.texCoord[0] = static_cast<float>(k);
      v.packedNormal = PackedX(3);
      verts.push_back(v);
      indices.push_back(static_cast<uint16_t>(k));
    }
    MarkWorldSurface s{};
    s.material = m;
    s.firstVertex = first;
    s.firstIndex = first;
    s.triCount = 1;
    s.surfaceType = type;
    s.markAllowed = allowed;
    s.value = 0x77;
    s.layerRecordStart = first * 16;
    surfaces.push_back(s);
    bounds.push_back({{0, 0, 0}, {1, 50, 50}, {}});
    // Layer records of format 3: layer-1 coordinates, scale at 8, blend byte at 12.
    for (int k = 0; k < 3; ++k) {
      uint8_t rec[16] = {};
      const float coord[2] = {5.0f + k, 6.0f}, scale = 4.0f;
      std::memcpy(rec, coord, 8);
      std::memcpy(rec + 8, &scale, 4);
      rec[12] = 100;
      layerRecords.insert(layerRecords.end(), rec, rec + 16);
    }
    return static_cast<uint32_t>(surfaces.size() - 1);
  }
  void Publish() {
    world = {static_cast<uint32_t>(surfaces.size()), bounds.data(), surfaces.data(), verts.data(), indices.data(),
             layerRecords.data(), static_cast<uint32_t>(smodels.size()), smBounds.data(), smodels.data()};
    R_SetMarkWorld(&world);
  }
};

const MarkMaterialInfo* MaterialOf(const Material* m) {
  auto it = g_fx->materials.find(m);
  return it == g_fx->materials.end() ? nullptr : &it->second;
}
const MarkModelInfo* ModelOf(const XModel*) { return &g_fx->modelInfo; }
bool Visit(const XModel*, uint32_t, uint32_t, const float*, const float*, MarkTriangleVisitor visitor, void* user) {
  if (g_fx->visits++ >= g_fx->visitsBeforeFull) return false;
  // Facing +x in the model's frame, corners spanning the unit box around its origin.
  MarkModelVertex a{{0, -1, -1}, {1, 0, 0}}, b{{0, -1, 1}, {1, 0, 0}}, c{{0, 1, -1}, {1, 0, 0}};
  return visitor(user, &a, &b, &c);
}
void Pose(const EntityPose*, float axis[3][3], float origin[3]) {
  std::memset(axis, 0, 36);
  axis[0][0] = axis[1][1] = axis[2][2] = 1.0f;
  origin[0] = 0, origin[1] = 100, origin[2] = 0;  // brush models sit 100 along y
}
void BrushSurfaces(const void* brush, uint32_t* first, uint32_t* count) {
  *first = *static_cast<const uint32_t*>(brush);
  *count = 1;
}
int32_t DObjModels(const void*, const XModel** out, int32_t) {
  out[0] = reinterpret_cast<const XModel*>(g_fx);
  return 1;
}
uint32_t PoseBones(const void*, const EntityPose*, float (*out)[12], uint32_t, uint32_t hidden[8]) {
  std::memcpy(out, g_fx->bones, sizeof g_fx->bones);
  std::memcpy(hidden, g_fx->hidden, sizeof g_fx->hidden);
  return 3;
}
bool GatherGlass(const float*, float, uint16_t* out, int32_t max, int32_t* count) {
  if (g_fx->glassTooMany) return false;
  *count = static_cast<int32_t>(g_fx->glassPieces.size());
  for (int32_t i = 0; i < *count && i < max; ++i) out[i] = g_fx->glassPieces[i];
  return true;
}
const Material* GlassMaterial(uint32_t piece) { return piece == 7 ? &g_fx->barredMat : &g_fx->glassMat; }
bool GlassTriangles(uint32_t piece, const float (*)[3], uint16_t* tris, uint32_t, float (*verts)[3], uint32_t,
                    uint32_t* triCount, float* normal) {
  if (piece == 9) return false;  // does not fit
  const float v[3][3] = {{0, -1, -1}, {0, -1, 1}, {0, 1, -1}};
  std::memcpy(verts, v, sizeof v);
  tris[0] = 0, tris[1] = 1, tris[2] = 2;
  *triCount = 1;
  normal[0] = 1, normal[1] = 0, normal[2] = 0;
  return true;
}

const MarkServices kServices = {MaterialOf, ModelOf,    Visit,       Pose,          BrushSurfaces,
                                DObjModels, PoseBones, GatherGlass, GlassMaterial, GlassTriangles};

void Collect(void* user, uint32_t triCount, MarkTriangle* tris, uint32_t vertCount, MarkVertex* verts,
             const float* origin, const float*) {
  Batch b;
  b.tris.assign(tris, tris + triCount);
  b.verts.assign(verts, verts + vertCount);
  std::memcpy(b.origin, origin, sizeof b.origin);
  static_cast<Fixture*>(user)->batches.push_back(b);
}

class Marks : public ::testing::Test {
 protected:
  void SetUp() override {
    R_SetMarkServicesForTest(&kServices);
    R_ResetSceneWarningCounts();
  }
  void TearDown() override {
    R_SetMarkServicesForTest(nullptr);
    R_SetMarkWorld(nullptr);
  }
  // A mark box at the point, radius 10, facing +x.
  void Begin(int32_t kind, float x, float y, float z, bool noStatic = false, int32_t tag = 0) {
    ctx_ = {};
    ctx_.origin[0] = x, ctx_.origin[1] = y, ctx_.origin[2] = z;
    ctx_.radius = 10.0f;
    ctx_.radiusSq = 100.0f;
    ctx_.candidateSurfaces = fx_.candidates.data();
    ctx_.candidateSmodels = fx_.candidates.data();
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float view[3] = {0, 0, 0};
    R_MarkFragmentsBegin(&ctx_, kind, axis, view, &fx_.markMat, noStatic, tag);
  }
  void Generate(uint32_t tris = 256, uint32_t verts = 256) {
    tris_.resize(tris);
    verts_.resize(verts);
    R_MarkFragmentsGenerate(&ctx_, Collect, &fx_, tris, tris_.data(), verts, verts_.data());
  }
  // Every vertex of every batch lies inside the box's planes (in the batch's frame, the box
  // around the batch's origin).
  void ExpectInsideBox() {
    for (const Batch& b : fx_.batches)
      for (const MarkVertex& v : b.verts)
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(v.xyz[k] - b.origin[k]), 10.5f);
  }

  Fixture fx_;
  MarkFragmentContext ctx_{};
  std::vector<MarkTriangle> tris_;
  std::vector<MarkVertex> verts_;
};

TEST_F(Marks, ClipPolygonToPlane) {
  const MarkPlane plane{{1, 0, 0}, 0.0f};  // keeps x > -0.5
  struct Case {
    float xs[3];
    int32_t count;
  };
  const Case cases[] = {
      {{1, 2, 3}, 3},         // all in front
      {{0.4f, -0.4f, 0}, 0},  // all on the plane: no vertex in front
      {{-1, -2, -3}, 0},      // all behind
      {{2, 0.2f, 3}, 3},      // in front and on the plane: kept whole
      {{2, -2, 2}, 4},        // one behind: two crossings
      {{2, -2, -2}, 3},       // two behind
  };
  for (const Case& c : cases) {
    float in[3][6] = {};
    for (int i = 0; i < 3; ++i) in[i][0] = c.xs[i], in[i][1] = static_cast<float>(i), in[i][3 + i] = 1.0f;
    float out[R_MARK_CLIP_MAX_VERTS + 1][6];
    const int32_t n = R_ClipPolygonToPlane(in, 3, &plane, out);
    EXPECT_EQ(n, c.count) << c.xs[0] << " " << c.xs[1] << " " << c.xs[2];
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_GE(out[i][0], -0.5f);
      // Carried values stay barycentric.
      EXPECT_NEAR(out[i][3] + out[i][4] + out[i][5], 1.0f, 1e-5);
    }
  }
  // The crossing is interpolated: from (2, y 0) to (-2, y 1) the crossing is at y 0.5.
  float in[3][6] = {{2, 0, 0, 1, 0, 0}, {-2, 1, 0, 0, 1, 0}, {2, 2, 0, 0, 0, 1}};
  float out[R_MARK_CLIP_MAX_VERTS + 1][6];
  ASSERT_EQ(R_ClipPolygonToPlane(in, 3, &plane, out), 4);
  EXPECT_FLOAT_EQ(out[1][0], 0.0f);
  EXPECT_FLOAT_EQ(out[1][1], 0.5f);
  EXPECT_FLOAT_EQ(out[1][4], 0.5f);
}

TEST_F(Marks, TrianglesFacingAwayOrEdgeOnAreRejected) {
  const float f[3] = {1, 0, 0};
  const float A[3] = {0, -1, -1}, B[3] = {0, -1, 1}, C[3] = {0, 1, -1};
  EXPECT_FALSE(R_MarkRejectTriangle(A, B, C, f));
  EXPECT_TRUE(R_MarkRejectTriangle(A, C, B, f));  // the other winding faces away
  // Tilted so that N . f is just below or above sqrt(0.0076) |N|.
  const float limit = std::sqrt(0.0076f);
  for (float k : {0.99f, 1.01f}) {
    const float g = limit * k;
    const float n[3] = {g, std::sqrt(1 - g * g), 0};  // the unit normal wanted
    // (a - b) x (c - b) = n for a = 0, b = +z, c = z-rotated n.
    const float a[3] = {0, 0, 0}, b[3] = {0, 0, 1}, c[3] = {-n[1], n[0], 0};
    EXPECT_EQ(R_MarkRejectTriangle(a, b, c, f), k < 1.0f) << k;
  }
}

TEST_F(Marks, WorldSurfacesAreClippedToTheBox) {
  fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20, 5);
  fx_.AddSurface(&fx_.barredMat, -20, -20, -20, 20, 20, -20);          // its material is never marked
  fx_.AddSurface(&fx_.plainMat, -20, -20, 20, -20, -20, 20);           // faces away
  fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20, 31);       // type 31, kept: not asked
  fx_.Publish();
  Begin(0, 0, 0, 0);
  Generate();
  ASSERT_EQ(fx_.batches.size(), 1u);
  const Batch& b = fx_.batches[0];
  // Two surfaces, each the triangle cut to the box: (-10,-10), (-10,10), (10,-10).
  EXPECT_EQ(b.verts.size(), 6u);
  EXPECT_EQ(b.tris.size(), 2u);
  ExpectInsideBox();
  for (const MarkTriangle& t : b.tris) {
    EXPECT_EQ(t.info.source, MARK_SOURCE_WORLD);
    EXPECT_EQ(t.info.value, 0x77);
    for (uint16_t i : t.indices) EXPECT_LT(i, b.verts.size());
  }
  EXPECT_EQ(b.tris[0].info.surfaceType, 5);
  EXPECT_EQ(b.tris[1].info.surfaceType, 31);
  EXPECT_NEAR(b.verts[0].normal[0], 1.0f, 1e-3);
  // Texture coordinates are the weighted sum of the corners' (0, 1, 2).
  for (const MarkVertex& v : b.verts) EXPECT_GE(v.texCoord[0], 0.0f);

  // A material that asks to skip type 31, or only flagged surfaces.
  fx_.materials[&fx_.markMat].flags = 0x2;
  fx_.batches.clear();
  Begin(0, 0, 0, 0);
  Generate();
  ASSERT_EQ(fx_.batches.size(), 1u);
  EXPECT_EQ(fx_.batches[0].tris.size(), 1u);
  fx_.materials[&fx_.markMat].flags = 0x10;
  fx_.batches.clear();
  Begin(0, 0, 0, 0);
  Generate();
  EXPECT_TRUE(fx_.batches.empty());
}

TEST_F(Marks, LayeredMaterialsBlendTheirLayers) {
  // Only the corner at (y -20 .. ) inside: a small triangle fully inside the box.
  fx_.AddSurface(&fx_.layeredMat, -5, -5, -5, 5, 5, -5);
  fx_.Publish();
  Begin(0, 0, 0, 0);
  Generate();
  ASSERT_EQ(fx_.batches.size(), 1u);
  const Batch& b = fx_.batches[0];
  ASSERT_EQ(b.verts.size(), 3u);
  const MarkSurfaceInfo& info = b.tris[0].info;
  EXPECT_EQ(info.source, MARK_SOURCE_LAYERED);
  EXPECT_EQ(info.layers[0].value, 0x1111u);
  EXPECT_EQ(info.layers[1].value, 0x2222u);
  EXPECT_FLOAT_EQ(info.layers[1].params[2], 3.0f);
  EXPECT_EQ(info.layers[2].value, 0u);
  // Unclipped: vertex k is corner k. Layer 0 from the base vertex, layer 1 from its record.
  for (int k = 0; k < 3; ++k) {
    const MarkVertex& v = b.verts[k];
    EXPECT_FLOAT_EQ(v.layerCoord[0][0], 10.0f + k);
    EXPECT_FLOAT_EQ(v.layerScale[0], 2.0f + k);
    EXPECT_EQ(v.layerBlend[0], 255);
    EXPECT_FLOAT_EQ(v.layerCoord[1][0], 5.0f + k);
    EXPECT_FLOAT_EQ(v.layerCoord[1][1], 6.0f);
    EXPECT_FLOAT_EQ(v.layerScale[1], 4.0f);
    EXPECT_EQ(v.layerBlend[1], 100);
    for (int s = 2; s < R_MARK_LAYERS; ++s) {
      EXPECT_FLOAT_EQ(v.layerScale[s], 1.0f);
      EXPECT_EQ(v.layerBlend[s], 0);
    }
    // A flat surface is not pulled.
    EXPECT_NEAR(v.xyz[0], 0.0f, 1e-5);
  }
}

TEST_F(Marks, LayerRecordTables) {
  struct Row {
    uint8_t f;
    uint32_t stride, scale, byte;
  };
  const Row rows[] = {{0, 0, 0, 0}, {3, 16, 8, 12}, {10, 28, 16, 24}, {15, 24, 24, 24}, {233, 120, 84, 112},
                      {100, 0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(R_LayerRecordStride(r.f), r.stride) << int(r.f);
    EXPECT_EQ(R_LayerRecordScaleOffset(r.f), r.scale) << int(r.f);
    EXPECT_EQ(R_LayerRecordByteOffset(r.f), r.byte) << int(r.f);
  }
}

TEST_F(Marks, BrushModelsAreMarkedInTheirOwnFrame) {
  fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20);
  const uint32_t brushSurface = fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20);
  fx_.Publish();
  // The mark at y 100 reaches the brush model there (its surface sits at its own origin) and
  // not the world surface at y 0.
  Begin(0, 0, 100, 0);
  const uint32_t brush = brushSurface;
  ASSERT_TRUE(R_MarkAddBrushModel(&ctx_, &brush, nullptr, 42));
  Generate();
  ASSERT_EQ(fx_.batches.size(), 1u);
  EXPECT_EQ(fx_.batches[0].tris[0].info.source, MARK_SOURCE_BRUSH);
  EXPECT_EQ(fx_.batches[0].tris[0].info.sourceIndex, 42);
  EXPECT_NEAR(fx_.batches[0].origin[1], 0.0f, 1e-4);  // the mark origin in the model's frame
  ExpectInsideBox();
  for (int i = 1; i < R_MARK_MAX_BRUSHES; ++i) EXPECT_TRUE(R_MarkAddBrushModel(&ctx_, &brush, nullptr, i));
  EXPECT_FALSE(R_MarkAddBrushModel(&ctx_, &brush, nullptr, 99));
}

TEST_F(Marks, FullBuffersDropTheBatchAndStopLaterStages) {
  fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20);
  fx_.AddSurface(&fx_.plainMat, -20, -20, -20, 20, 20, -20);
  fx_.Publish();
  Begin(0, 0, 0, 0);
  const uint32_t brush = 0;
  R_MarkAddBrushModel(&ctx_, &brush, nullptr, 1);
  // Room for one polygon of 3 vertices only: the second does not fit, the world batch is lost
  // and the brush model is never reached.
  Generate(3, 5);
  EXPECT_TRUE(fx_.batches.empty());
  // A polygon of n vertices needs n vertices and 3 (n - 2) triangle slots.
  fx_.batches.clear();
  Begin(0, 0, 0, 0);
  Generate(6, 6);
  ASSERT_EQ(fx_.batches.size(), 1u);
}

// Static models: 40 candidates at the mark, one with lighting slot 1.
class MarkModels : public Marks {
 protected:
  void SetUp() override {
    Marks::SetUp();
    for (int i = 0; i < 40; ++i) {
      fx_.smBounds.push_back({{0.1f * static_cast<float>(i), 0, 0}, {1, 1, 1}, {}});
      MarkStaticModel m{};
      m.origin[0] = 0;
      m.axis[0][0] = m.axis[1][1] = m.axis[2][2] = 1.0f;
      m.scale = 2.0f;
      m.model = reinterpret_cast<const XModel*>(&fx_);
      m.lightingSlot = i == 0 ? 1 : 0;
      m.lightSet = static_cast<uint16_t>(100 + i);
      m.flagsByte = 9;
      fx_.smodels.push_back(m);
    }
    fx_.Publish();
  }
};

TEST_F(MarkModels, StaticModelsPastTheLimitWarn) {
  Begin(1, 0, 0, 0);
  EXPECT_EQ(ctx_.smodelCount, R_MARK_MAX_STATIC_MODELS);
  EXPECT_EQ(ctx_.smodels[0], 1);  // model 0 has lighting slot 1
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_MARK_STATIC_MODELS), 1u);
  Begin(1, 0, 0, 0, true);
  EXPECT_EQ(ctx_.smodelCount, 0);
}

TEST_F(MarkModels, StaticModelTrianglesGoToWorldSpace) {
  Begin(1, 0, 0, 0);
  ctx_.smodelCount = 2;
  Generate();
  // One batch per model, one triangle per group (three groups), scaled by 2 into world space.
  ASSERT_EQ(fx_.batches.size(), 2u);
  const Batch& b = fx_.batches[0];
  ASSERT_EQ(b.tris.size(), 3u);
  const MarkSurfaceInfo& info = b.tris[0].info;
  EXPECT_EQ(info.source, MARK_SOURCE_STATIC_MODEL);
  EXPECT_EQ(info.surfaceType, 31);
  EXPECT_EQ(info.sourceIndex, 1);
  EXPECT_EQ(info.subIndex, 0);
  EXPECT_EQ(info.flags, 9);
  EXPECT_EQ(info.value, 101);
  float maxY = 0;
  for (const MarkVertex& v : b.verts) maxY = std::max(maxY, std::fabs(v.xyz[1]));
  EXPECT_FLOAT_EQ(maxY, 2.0f);
  ExpectInsideBox();
}

TEST_F(MarkModels, FullInAStaticModelSkipsAnimatedModelsAndGlass) {
  Begin(1, 0, 0, 0);
  ctx_.smodelCount = 2;
  R_MarkAddDObj(&ctx_, &fx_, nullptr, 5);
  fx_.glassPieces = {3};
  fx_.visitsBeforeFull = 4;  // the second model's second group cannot be visited
  Generate();
  EXPECT_EQ(fx_.batches.size(), 1u);  // the first model only
  EXPECT_EQ(fx_.visits, 5);
}

TEST_F(MarkModels, AnimatedModelsAreMarkedBoneByBone) {
  Begin(1, 0, 0, 0, true);
  // Three bones: bone 1 moved 3 along y, bone 2 hidden.
  fx_.bones[1][10] = 3.0f;
  fx_.hidden[0] = 0x80000000u >> 2;
  ASSERT_TRUE(R_MarkAddDObj(&ctx_, &fx_, nullptr, 17));
  Generate();
  ASSERT_EQ(fx_.batches.size(), 2u);
  for (int g = 0; g < 2; ++g) {
    const MarkSurfaceInfo& info = fx_.batches[g].tris[0].info;
    EXPECT_EQ(info.source, MARK_SOURCE_ANIMATED);
    EXPECT_EQ(info.surfaceType, g);  // the bone
    EXPECT_EQ(info.sourceIndex, 17);
    EXPECT_EQ(info.subIndex, 0);
  }
  // The second batch is in bone 1's frame: the mark origin sits 3 below its origin.
  EXPECT_NEAR(fx_.batches[1].origin[1], -3.0f, 1e-5);
  ExpectInsideBox();
  // The special instance: its surfaces carry the tag.
  fx_.batches.clear();
  fx_.hidden[0] = 0;
  Begin(1, 0, 0, 0, true, 6);
  ASSERT_TRUE(R_MarkAddSpecialDObj(&ctx_, &fx_, nullptr));
  EXPECT_FALSE(R_MarkAddSpecialDObj(&ctx_, &fx_, nullptr));
  Generate();
  ASSERT_EQ(fx_.batches.size(), 3u);
  EXPECT_EQ(fx_.batches[0].tris[0].info.subIndex, 128 + 32 * 2);
}

TEST_F(MarkModels, GlassPiecesAreMarkedOneBatchEach) {
  Begin(1, 0, 0, 0, true);
  fx_.glassPieces = {3, 7, 4};  // 7's material is never marked
  Generate();
  ASSERT_EQ(fx_.batches.size(), 2u);
  EXPECT_EQ(fx_.batches[0].tris[0].info.source, MARK_SOURCE_GLASS);
  EXPECT_EQ(fx_.batches[0].tris[0].info.sourceIndex, 3);
  EXPECT_EQ(fx_.batches[1].tris[0].info.sourceIndex, 4);
  EXPECT_FLOAT_EQ(fx_.batches[0].verts[0].normal[0], 1.0f);
  // A piece that does not fit stops the stage; too many pieces give nothing.
  fx_.batches.clear();
  fx_.glassPieces = {3, 9, 4};
  Begin(1, 0, 0, 0, true);
  Generate();
  EXPECT_EQ(fx_.batches.size(), 1u);
  fx_.batches.clear();
  fx_.glassTooMany = true;
  Begin(1, 0, 0, 0, true);
  Generate();
  EXPECT_TRUE(fx_.batches.empty());
}

}  // namespace
