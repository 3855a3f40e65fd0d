// The effects' marks through the renderer: a mark placed by the effects is cut from a world
// surface, a static model or an animated model's bone, stored, drawn by the mark jobs and found
// in the renderer's mark lists with its material, draw key and 144-byte vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "fx/fx_dvars.h"
#include "fx/fx_mark_verts.h"
#include "fx/fx_marks.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"
#include "fx/fx_system.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_fx_marks.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_marks.h"
#include "renderer/scene/r_scene.h"
#include "ui/client/cg_pose.h"

namespace {

struct World;
// The services are plain functions with no argument for the test's world, so they reach it through
// this pointer. The fixture sets it before installing them and clears it in TearDown.
World* g_world;

// MaterialOf hands out this one record for whatever material it is asked about, so surface and
// mark materials get the same answer.
MarkMaterialInfo g_markable = {0, 0x3, 0, 0, false, 0, nullptr, 0, nullptr};

// A square of two triangles in the plane x = 0, facing +x, 20 units across.
struct World {
  Material worldMat{}, modelMat{}, surfaceMat{};
  std::vector<MarkWorldVertex> verts;
  std::vector<uint16_t> indices;
  MarkWorldSurface surface{};
  SurfaceBounds bounds{{0, 0, 0}, {1, 20, 20}, {}};
  StaticModelBounds smBounds{{50, 0, 0}, {2, 20, 20}, {}};
  MarkStaticModel smodel{};
  MarkModelSurface modelSurface{};
  uint16_t groupBones[1] = {0};
  // Nine axis values, then the translation: an identity placement at the origin. The tests that
  // move a bone write 100 to index 9, its x offset.
  float baseMatrices[1][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  MarkModelInfo modelInfo{};
  MarkWorld world{};

  // Links the tables by pointers into this same object, so a World must stay where it was built: a
  // copy would still point at the old one. The vertex and index pointers are taken last, once both
  // vectors have stopped growing.
  World() {
    const float yz[4][2] = {{-10, -10}, {-10, 10}, {10, -10}, {10, 10}};
    for (const auto& c : yz) {
      MarkWorldVertex v{};
      v.xyz[1] = c[0], v.xyz[2] = c[1];
      // Runs from -1 to 1 across the square. The world mark test recomputes it as y * 0.1 at each
      // cut vertex, which shows that the surface's own coordinates are interpolated by the cut.
      v.texCoord[0] = c[0] * 0.1f;
      v.packedNormal = 1023u | (511u << 10) | (511u << 20);  // +x
      verts.push_back(v);
    }
    // The triangles share the diagonal between corners 1 and 2, which passes through the origin,
    // and wind the same way. A mark placed at the centre therefore takes a piece of both.
    indices = {0, 1, 2, 2, 1, 3};
    surface = {&surfaceMat, 0, 0, 2, 0, 0, 0x77, 0};
    // A static model at x = 50 seen through its own placement (identity, scale 1).
    smodel.origin[0] = 50.0f;
    smodel.axis[0][0] = smodel.axis[1][1] = smodel.axis[2][2] = 1.0f;
    smodel.scale = 1.0f;
    smodel.lightSet = 0x0505;
    smodel.flagsByte = 3;
    smodel.model = reinterpret_cast<const XModel*>(this);  // only passed to the model service
    modelSurface = {&surfaceMat, 0, 1, groupBones};
    modelInfo = {0, 1, &modelSurface, 1, baseMatrices};
    world = {1, &bounds, &surface, verts.data(), indices.data(), nullptr, 1, &smBounds, &smodel};
  }
};

const MarkMaterialInfo* MaterialOf(const Material*) { return &g_markable; }
// Ignores the model it is given, as Visit does, so callers may pass an address that is no real
// XModel.
const MarkModelInfo* ModelOf(const XModel*) { return &g_world->modelInfo; }
// The model's triangle: a square's half in its plane x = 0, facing +x.
bool Visit(const XModel*, uint32_t, uint32_t, const float*, const float*, MarkTriangleVisitor visitor, void* user) {
  MarkModelVertex a{{0, -10, -10}, {1, 0, 0}}, b{{0, -10, 10}, {1, 0, 0}}, c{{0, 10, -10}, {1, 0, 0}};
  // The three vertices live on this stack frame, so a visitor has to copy what it wants to keep.
  // Its result is passed on as the result of the whole walk.
  return visitor(user, &a, &b, &c);
}
void Pose(const EntityPose*, float axis[3][3], float origin[3]) {
  // The parameter is really a pointer, so sizeof would not give the matrix size; 36 is nine floats
  // of four bytes.
  std::memset(axis, 0, 36);
  axis[0][0] = axis[1][1] = axis[2][2] = 1.0f;
  origin[0] = origin[1] = origin[2] = 0.0f;
}
void NoBrushSurfaces(const void*, uint32_t* first, uint32_t* count) { *first = *count = 0; }
int32_t NoModels(const void*, const XModel**, int32_t) { return 0; }
uint32_t NoBones(const void*, const EntityPose*, float (*)[12], uint32_t, uint32_t*) { return 0; }
// Succeeds with a count of zero, meaning that the search worked and met no glass. The count must
// be written, since the caller has no other sign that the list is empty.
bool NoGlass(const float*, float, uint16_t*, int32_t, int32_t* count) {
  *count = 0;
  return true;
}
const Material* NoGlassMaterial(uint32_t) { return nullptr; }
bool NoGlassTriangles(uint32_t, const float (*)[3], uint16_t*, uint32_t, float (*)[3], uint32_t, uint32_t*, float*) {
  return false;
}
const MarkServices kServices = {MaterialOf, ModelOf, Visit,   Pose,           NoBrushSurfaces,
                                NoModels,   NoBones, NoGlass, NoGlassMaterial, NoGlassTriangles};
// An animated instance of one model whose bone 0 sits where the model is.
int32_t OneModel(const void*, const XModel** out, int32_t) {
  // The world's address serves as the model handle, which is enough because ModelOf and Visit
  // never look at it.
  out[0] = reinterpret_cast<const XModel*>(g_world);
  return 1;
}
// Reports one bone with an identity matrix and clears all eight words of the hidden mask, 256
// bits, so no bone is left out.
uint32_t RestingBone(const void*, const EntityPose*, float (*out)[12], uint32_t, uint32_t* hidden) {
  std::memset(hidden, 0, 8 * sizeof(uint32_t));
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(out[0], identity, sizeof identity);
  return 1;
}
// Differs from kServices in two entries, OneModel and RestingBone, so an entity now has a model
// and a bone to be cut on. The entries go by position and must keep the order of MarkServices.
const MarkServices kAnimatedServices = {MaterialOf, ModelOf,     Visit,   Pose,           NoBrushSurfaces,
                                        OneModel,   RestingBone, NoGlass, NoGlassMaterial, NoGlassTriangles};

// Stores the sort index from bit 30 up. The tests read it back from a record's sortWord under the
// mask 0x1FFF, so values must stay below 0x2000 to compare equal.
void SetSort(Material* m, uint32_t sort) {
  const uint64_t key = static_cast<uint64_t>(sort) << 30;
  std::memcpy(m->data8 + 8, &key, 8);
}

// Copies the record out because the pool is a raw byte array, which should not be read through a
// struct pointer.
MarkMeshVertex VertexAt(uint32_t n) {
  MarkMeshVertex v;
  std::memcpy(&v, R_GetMarkVertex(n), sizeof v);
  return v;
}

// Runs the effects' marks and the renderer's mark lists together over memory the test owns. Place
// cuts and stores a mark, Marks finds it in the mark system, a draw job turns it into vertices and
// a record, and Meshes and VertexAt read those back. The draw jobs publish their counts at the end
// of a pass, so the tests look at the published values after the job has returned.
class EffectMarks : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    FX_RegisterDvars();
    FX_InitSystemForTest(0);
    FX_InitMarks();
    FX_SetRendererForTest(nullptr);
    fake_.Install();
    // The pool is a global, so it is saved before its mapped pointers are redirected to the
    // vectors below. TearDown puts it back; otherwise it would point at freed memory once the
    // fixture is gone.
    pool_ = &R_GetFrameMeshPools()[R_MARK_POOL];
    saved_ = *pool_;
    pool_->mappedVertices = vertices_.data();
    pool_->mappedIndices = indices_.data();
    R_ResetMarkMeshFrame();
    R_ResetSceneWarningCounts();
    g_world = &world_;
    // The two sort indices differ so that a drawn record tells which of the two materials the mark
    // was given.
    SetSort(&world_.worldMat, 21);
    SetSort(&world_.modelMat, 22);
    R_SetMarkServicesForTest(&kServices);
    R_SetMarkWorld(&world_.world);
    Dvar_SetIntByName("fx_marks_nearlimit", 0);
  }
  void TearDown() override {
    R_SetMarkWorld(nullptr);
    R_SetMarkServicesForTest(nullptr);
    R_ResetMarkMeshFrame();
    *pool_ = saved_;
    fake_.Uninstall();
    FX_ShutdownSystemForTest(0);
    g_world = nullptr;
    DvarFixture::TearDown();
  }
  // A mark of radius 4 projected along +x at the point, its texture along +y.
  void Place(float x, float y, float z, uint32_t color = 0xff112233u, int32_t owner = 2047, bool skipWorld = false) {
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float origin[3] = {x, y, z};
    FX_PlaceMark(0, &world_.worldMat, &world_.modelMat, &axis[0][0], origin, 0.0f, color, 4.0f, owner, false,
                 skipWorld, 0, 0);
  }
  // Every stored mark in use.
  std::vector<const FxMark*> Marks() const {
    // A lastDrawn of -1 marks a free slot. The pointers lead into the mark system itself, so they
    // show later changes and mean nothing once a slot is reused.
    std::vector<const FxMark*> out;
    for (const FxMark& m : FX_GetMarkSystem()->marks)
      if (m.lastDrawn != -1) out.push_back(&m);
    return out;
  }
  void DrawWorldMarks() {
    FxMarkVertsCmd cmd{};
    cmd.system = FX_GetMarkSystem();
    cmd.view = &FX_GetSystem(0)->camera;  // no planes: nothing is culled
    FX_GenerateMarkVerts(&cmd);
  }
  const MarkMeshState* Meshes() const { return R_GetMarkMeshState(); }

  World world_;
  FakeRenderDevice fake_;
  DynamicMeshPool* pool_ = nullptr;
  DynamicMeshPool saved_{};
  // Sized to the full frame limits, so each reservation within those limits fits in the test's
  // memory.
  std::vector<uint8_t> vertices_ = std::vector<uint8_t>(R_MARK_VERTEX_LIMIT * R_MARK_VERTEX_SIZE);
  std::vector<uint16_t> indices_ = std::vector<uint16_t>(R_MARK_INDEX_LIMIT);
};

TEST_F(EffectMarks, AWorldMarkIsCutStoredAndDrawnIntoTheMarkList) {
  Dvar_SetBoolByName("fx_marks_smodels", false);
  Place(0, 0, 0);
  const auto marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  const FxMark& m = *marks[0];
  EXPECT_EQ(m.key.kind, FX_MARK_WORLD);
  EXPECT_EQ(m.material, &world_.worldMat);
  ASSERT_GE(m.triCount, 2u);
  DrawWorldMarks();
  ASSERT_EQ(Meshes()->publishedCount[0].load(), 1u);
  EXPECT_EQ(Meshes()->publishedCount[1].load(), 0u);
  const MarkMeshRecord& r = Meshes()->lists[0][0];
  EXPECT_EQ(r.sortWord & 0x1FFFu, 21u);  // the world material's sort index
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.infoWord & 0xFFFFu, 0x77u);  // the surface's value, through the key
  EXPECT_EQ(r.triCount, m.triCount);
  EXPECT_FLOAT_EQ(r.origin[1], 0.0f);
  const uint32_t verts = Meshes()->publishedVertexBytes.load() / R_MARK_VERTEX_SIZE;
  ASSERT_EQ(verts, m.vertCount);
  ASSERT_EQ(r.indices, indices_.data());
  for (uint32_t i = 0; i < 3u * r.triCount; ++i) EXPECT_LT(r.indices[i], verts);
  // Cut to the mark's square, carried into the 144-byte records with the texture across it.
  float sMin = 9, sMax = -9, tMin = 9, tMax = -9;
  // Start values of 9 and -9 lie outside the expected range, so the first vertex replaces them.
  // Positions may pass the radius of 4 by at most half a unit, while the texture has to span about
  // 0 to 1 across the cut.
  for (uint32_t i = 0; i < verts; ++i) {
    const MarkMeshVertex v = VertexAt(i);
    EXPECT_NEAR(v.position[0], 0.0f, 1e-4f);
    EXPECT_LE(std::fabs(v.position[1]), 4.5f);
    EXPECT_LE(std::fabs(v.position[2]), 4.5f);
    EXPECT_EQ(v.position[3], -1.0f);
    EXPECT_EQ(v.color, 0xff112233u);
    EXPECT_NEAR(v.texCoord2[0], v.position[1] * 0.1f, 1e-4f);  // the surface's own coordinates
    sMin = std::min(sMin, v.st[0]), sMax = std::max(sMax, v.st[0]);
    tMin = std::min(tMin, v.st[1]), tMax = std::max(tMax, v.st[1]);
  }
  EXPECT_NEAR(sMin, 0.0f, 0.07f);
  EXPECT_NEAR(sMax, 1.0f, 0.07f);
  EXPECT_NEAR(tMin, 0.0f, 0.07f);
  EXPECT_NEAR(tMax, 1.0f, 0.07f);
}

TEST_F(EffectMarks, AStaticModelMarkIsDrawnWithTheModelMaterial) {
  Dvar_SetBoolByName("fx_marks_smodels", true);
  Place(50, 0, 0);
  const auto marks = Marks();
  ASSERT_EQ(marks.size(), 1u);  // the world's square is out of reach at x = 0
  EXPECT_EQ(marks[0]->key.kind, FX_MARK_BRUSH);
  EXPECT_EQ(marks[0]->key.owner, 0);  // static model 0
  EXPECT_EQ(marks[0]->material, &world_.modelMat);
  // Visibility bits count from the top of the word, so 0x80000000 is static model 0.
  const uint32_t visible[1] = {0x80000000u};
  FxDynMarkVertsCmd cmd{};
  cmd.enable = 1;
  cmd.brushes = 1;
  cmd.visibleBrushes = visible;
  cmd.system = FX_GetMarkSystem();
  cmd.view = &FX_GetSystem(0)->camera;
  FX_GenerateDynMarkVerts(&cmd);
  ASSERT_EQ(Meshes()->publishedCount[0].load(), 1u);
  const MarkMeshRecord& r = Meshes()->lists[0][0];
  EXPECT_EQ(r.sortWord & 0x1FFFu, 22u);
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.infoWord & 0xFFFFu, 0x0505u);  // the instance's light set
  EXPECT_EQ(r.bytes[0], 31);                 // the static-model surface type
  const uint32_t verts = Meshes()->publishedVertexBytes.load() / R_MARK_VERTEX_SIZE;
  ASSERT_EQ(verts, marks[0]->vertCount);
  for (uint32_t i = 0; i < verts; ++i) {
    const MarkMeshVertex v = VertexAt(i);
    // The model's triangle lies at x = 0 in its own space; the 50 comes from the instance's
    // origin.
    EXPECT_NEAR(v.position[0], 50.0f, 1e-3f);
    EXPECT_GE(v.st[0], -0.01f);  // the compact format's half floats read back
    EXPECT_LE(v.st[0], 1.01f);
    EXPECT_EQ(v.color, 0xff112233u);
  }
}

// A bone mark as the clipper hands it over: one triangle in the bone's frame.
bool AddBoneMark(uint8_t bone, uint8_t subIndex, uint16_t entity, const Material* material) {
  MarkSurfaceInfo info{};
  info.source = MARK_SOURCE_ANIMATED;
  info.surfaceType = bone;
  info.sourceIndex = entity;
  info.subIndex = subIndex;
  FxMarkFragmentTri tri{};
  tri.verts[0] = 0, tri.verts[1] = 1, tri.verts[2] = 2;
  // The key is built from the surface info as for a real cut, so the bone, sub-index and entity
  // take the same route into the stored mark.
  R_MarkKeyFromSurfaceInfo(&info, &tri.key);
  MarkVertex in[3] = {};
  const float ys[3] = {-1, 1, -1}, zs[3] = {-1, -1, 1};
  FxMarkVertex verts[3];
  for (int i = 0; i < 3; ++i) {
    in[i].xyz[1] = ys[i], in[i].xyz[2] = zs[i];
    in[i].normal[0] = 1.0f;
    R_FxMarkVertexFromFragment(&in[i], &verts[i]);
  }
  FxMarkQuery q{};
  q.radius = 2.0f;
  q.axis[0][0] = 1.0f;
  q.axis[1][1] = 1.0f;
  q.color = 0xffffffffu;
  q.material = material;
  return FX_AddMark(&tri, 1, 3, verts, material, &q);
}

TEST_F(EffectMarks, BoneMarksFollowTheirBoneAndTheSpecialClassTakesTheSecondList) {
  Material boneMat{};
  SetSort(&boneMat, 30);
  // Two models: the first of two bones, the second of one; the mark sits on the second model's
  // bone (instance bone 2), which is moved 100 along x.
  ASSERT_TRUE(AddBoneMark(2, 1, 9, &boneMat));
  // The sub-index is 0x80 for the special class, the class number from bit 5 and the model number
  // below: 0x80 | 0x20 | 0 = 0xA0. Its owner is 0, yet it is drawn through the entity listed as
  // FX_MARK_ENTITY_LIMIT + 1, the limit plus class 1.
  ASSERT_TRUE(AddBoneMark(0, 0x80 | (1 << 5) | 0, 0, &boneMat));  // special class 1, model 0
  ASSERT_TRUE(AddBoneMark(1, 0, 9, &boneMat));                    // a bone that is hidden
  float bones[3][12] = {};
  for (auto& b : bones) b[0] = b[4] = b[8] = 1.0f;
  bones[2][9] = 100.0f;
  const float base[2][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const float single[1][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const float (*bases[2])[12] = {base, single};
  // Instance bones number through the models in order: model 0 has bones 0 and 1, so model 1
  // starts at bone 2. The counts add up to the skeleton's three matrices.
  const uint32_t boneCounts[2] = {2, 1};
  // Counted from the top bit, 0x80000000 >> 1 is bone 1, the one that carries the third mark.
  const uint32_t hidden[8] = {0x80000000u >> 1};
  const FxMarkSkeleton skeleton = {bones, 3, nullptr, hidden, 2, boneCounts, bases};
  FxMarkEntity ents[2] = {{9, {0, 0, 0, 1}, {0, 0, 0}, &skeleton},
                          {FX_MARK_ENTITY_LIMIT + 1, {0, 0, 0, 1}, {0, 0, 0}, &skeleton}};
  const FxMarkEntityList list = {2, ents};
  FxDynMarkVertsCmd cmd{};
  cmd.enable = 1;
  cmd.entities = 1;
  cmd.system = FX_GetMarkSystem();
  cmd.view = &FX_GetSystem(0)->camera;
  cmd.entityList = &list;
  FX_GenerateDynMarkVerts(&cmd);
  ASSERT_EQ(Meshes()->publishedCount[0].load(), 1u);
  ASSERT_EQ(Meshes()->publishedCount[1].load(), 1u);
  const MarkMeshRecord& r = Meshes()->lists[0][0];
  EXPECT_EQ(r.sortWord & 0x1FFFu, 30u);
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.copied, 9);      // the entity
  EXPECT_EQ(r.bytes[0], 2);    // the bone
  EXPECT_EQ(r.bytes[1], 1);    // the model number
  EXPECT_FLOAT_EQ(r.origin[0], 0.0f);  // placed by the bone: no world sphere
  for (uint32_t i = 0; i < 3; ++i) {
    const MarkMeshVertex v = VertexAt(r.indices[i]);
    EXPECT_FLOAT_EQ(v.position[0], 100.0f);
  }
  EXPECT_EQ(Meshes()->lists[1][0].kind, 4);
  EXPECT_EQ(Meshes()->publishedVertexBytes.load() / R_MARK_VERTEX_SIZE, 6u);  // the hidden one is not drawn
  EXPECT_EQ(Marks().size(), 3u);                                                // but stays stored
}

TEST_F(EffectMarks, AMarkOnAnEntitysAnimatedModelIsCutOnItsBoneAndDrawnWhereTheBoneIs) {
  Dvar_SetBoolByName("fx_marks_smodels", false);
  Dvar_SetBoolByName("fx_marks_ents", true);
  R_SetMarkServicesForTest(&kAnimatedServices);
  XModel model{};
  model.name = "marked";
  model.numBones = 1;
  model.numRootBones = 1;
  const DObjModelEntry entry = {&model, 0, 0};
  ASSERT_NE(DObj_CreateForClientEntity(&entry, 1, nullptr, 9), nullptr);
  EntityPose* pose = CG_GetEntityPose(0, 9);
  // The pose is shared state, so the flag is set only around the placement and cleared straight
  // after.
  pose->recordFlags |= 1;
  // World surfaces are skipped because the world's square lies in the same plane and would add a
  // second mark to the one expected.
  Place(0, 0, 0, 0xff445566u, 9, true);
  pose->recordFlags &= ~1;
  DObj_FreeForClientEntity(9);
  const auto marks = Marks();
  ASSERT_EQ(marks.size(), 1u);
  const FxMark& m = *marks[0];
  EXPECT_EQ(m.key.kind, FX_MARK_BONE);
  EXPECT_EQ(m.key.owner, 9);
  EXPECT_EQ(m.material, &world_.modelMat);
  // The entity's list head holds an index into the marks array, which the pointer difference
  // recovers.
  EXPECT_EQ(FX_GetMarkSystem()->entityHeads[9], static_cast<int32_t>(&m - FX_GetMarkSystem()->marks));
  // Drawn with the bone moved 100 along x.
  float bones[1][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0}};
  const float (*bases[1])[12] = {world_.baseMatrices};
  const uint32_t boneCounts[1] = {1};
  const FxMarkSkeleton skeleton = {bones, 1, nullptr, nullptr, 1, boneCounts, bases};
  FxMarkEntity ent = {9, {0, 0, 0, 1}, {0, 0, 0}, &skeleton};
  const FxMarkEntityList list = {1, &ent};
  FxDynMarkVertsCmd cmd{};
  cmd.enable = 1;
  cmd.entities = 1;
  cmd.system = FX_GetMarkSystem();
  cmd.view = &FX_GetSystem(0)->camera;
  cmd.entityList = &list;
  FX_GenerateDynMarkVerts(&cmd);
  ASSERT_EQ(Meshes()->publishedCount[0].load(), 1u);
  EXPECT_EQ(Meshes()->lists[0][0].sortWord & 0x1FFFu, 22u);
  EXPECT_EQ(Meshes()->lists[0][0].kind, 4);
  const uint32_t verts = Meshes()->publishedVertexBytes.load() / R_MARK_VERTEX_SIZE;
  ASSERT_EQ(verts, m.vertCount);
  for (uint32_t i = 0; i < verts; ++i) {
    const MarkMeshVertex v = VertexAt(i);
    EXPECT_NEAR(v.position[0], 100.0f, 1e-3f);
    EXPECT_LE(std::fabs(v.position[1]), 4.5f);
    EXPECT_EQ(v.color, 0xff445566u);
  }
}

TEST_F(EffectMarks, BadReservationsAndRunsAreRefused) {
  uint32_t first = 0;
  uint8_t* data = nullptr;
  uint16_t* slots = nullptr;
  EXPECT_FALSE(R_ReserveMarkGeometry(3, 32, 4, &first, &data, &slots));  // no writing pass open
  ASSERT_TRUE(R_BeginMarkSurfs());
  // The cases run in order and build on each other. The two accepted ones take 3 + 3 vertices and
  // 4 + 4 slots, and the refused ones take none. The last has a valid stride and exactly the
  // limit, so it fails only because six vertices are already gone.
  struct Case {
    uint32_t verts, stride, slots;
    bool ok;
  } const cases[] = {
      {3, 48, 4, false},                    // no such vertex format
      {3, 144, 4, false},                   // nor the renderer's own
      {0, 32, 4, false},                    // nothing to reserve
      {R_MARK_VERTEX_LIMIT + 1, 32, 4, false},
      {3, 32, R_MARK_INDEX_LIMIT + 1, false},
      {3, 32, 4, true},
      {3, 56, 4, true},
      {R_MARK_VERTEX_LIMIT, 44, 4, false},  // past what is left this frame
  };
  for (const Case& c : cases)
    EXPECT_EQ(R_ReserveMarkGeometry(c.verts, c.stride, c.slots, &first, &data, &slots), c.ok)
        << c.verts << " " << c.stride << " " << c.slots;
  EXPECT_EQ(Meshes()->usedVerts, 6u);
  EXPECT_EQ(Meshes()->usedIndices, 8u);
  FxMarkKey key{};
  const float origin[3] = {};
  const uint16_t* base = Meshes()->indexBase;
  R_AddMarkMeshDrawSurf(&world_.worldMat, &key, base, 4, origin, 0.0f);      // not whole triangles
  R_AddMarkMeshDrawSurf(&world_.worldMat, &key, base, 0, origin, 0.0f);      // empty
  R_AddMarkMeshDrawSurf(&world_.worldMat, &key, base + 6, 3, origin, 0.0f);  // past the reserved
  EXPECT_EQ(Meshes()->workingCount[0], 0u);
  // Eight slots are reserved. Three from slot 6 would end at 9 and were refused; three from slot 3
  // end at 6 and are accepted.
  R_AddMarkMeshDrawSurf(&world_.worldMat, &key, base + 3, 3, origin, 0.0f);
  EXPECT_EQ(Meshes()->workingCount[0], 1u);
  R_EndMarkSurfs();
}

TEST_F(EffectMarks, TheKeyAndTheMeshInfoCarryEveryFieldOfTheSurfaceInfo) {
  MarkSurfaceInfo info{};
  // Each layer gets its own value and parameter, so a swapped or repeated layer shows up in the
  // comparison.
  for (int32_t l = 0; l < R_MARK_LAYERS; ++l) {
    info.layers[l].value = 0x1000u + static_cast<uint64_t>(l);
    info.layers[l].params[2] = static_cast<float>(l);
  }
  struct Case {
    uint8_t source, surfaceType, subIndex, flags;
    uint16_t sourceIndex, value;
    uint8_t meshFlags;
  } const cases[] = {
      {0, 12, 0, 1, 0, 0x77, 1},
      {1, 3, 0, 0, 0, 0x1234, 0},
      {2, 31, 5, 7, 40, 0x0505, 7},
      {3, 9, 0, 0, 2040, 0, 0},
      {4, 17, 3, 0, 9, 0, 0},
      {4, 17, 0x80 | (2 << 5) | 3, 0, 2, 0, 0x80},  // the special class: the second list
      {5, 0, 0, 4, 100, 0x0102, 4},
  };
  for (const Case& c : cases) {
    info.source = c.source, info.surfaceType = c.surfaceType, info.subIndex = c.subIndex, info.flags = c.flags;
    info.sourceIndex = c.sourceIndex, info.value = c.value;
    FxMarkKey key;
    // Junk in the key beforehand means a field the conversion forgets to write cannot pass by
    // happening to be zero.
    std::memset(&key, 0xEE, sizeof key);
    R_MarkKeyFromSurfaceInfo(&info, &key);
    EXPECT_EQ(key.kind, c.source);
    EXPECT_EQ(key.owner, c.sourceIndex);
    EXPECT_EQ(key.bone, c.subIndex);
    MarkMeshInfo mesh;
    R_MarkMeshInfoFromKey(&key, &mesh);
    EXPECT_EQ(mesh.kind, c.source);
    EXPECT_EQ(mesh.flags, c.meshFlags);
    EXPECT_EQ(mesh.value, c.value);
    EXPECT_EQ(mesh.bytes[0], c.surfaceType);
    EXPECT_EQ(mesh.bytes[1], c.subIndex);
    EXPECT_EQ(mesh.copied, c.sourceIndex);
    for (int32_t l = 0; l < R_MARK_LAYERS; ++l) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh.params[l].image), 0x1000u + static_cast<uintptr_t>(l));
      float p2;
      // The parameter's float is read back through its bytes, since the mesh info's slot need not
      // be a float.
      std::memcpy(&p2, &mesh.params[l].values[2], sizeof p2);
      EXPECT_EQ(p2, static_cast<float>(l));
    }
  }
}

TEST_F(EffectMarks, EachEffectsVertexFormatFillsTheRecord) {
  // One object serves two formats: its first 44 bytes are a complete vertex of the shorter one,
  // and at stride 56 the twelve bytes of data count as well.
  FxMarkVertexB b{};
  for (int i = 0; i < 4; ++i) b.a.position[i] = 1.0f + static_cast<float>(i);
  b.a.color = 0x01020304u;
  b.a.st[0] = 0.25f, b.a.st[1] = 0.75f;
  b.a.texCoord2[0] = 5.0f, b.a.texCoord2[1] = 6.0f;
  b.a.normal = 0x11u, b.a.tangent = 0x22u;
  for (int i = 0; i < 12; ++i) b.data[i] = static_cast<uint8_t>(0xA0 + i);
  FxMarkVertexC c{};
  std::memcpy(c.position, b.a.position, sizeof c.position);
  c.color = b.a.color;
  // 0.25 and 0.75 are exact as half floats, so the results can be compared for equality.
  c.texCoord[0] = FX_FloatToHalf(0.25f), c.texCoord[1] = FX_FloatToHalf(0.75f);
  c.normal = 0x11u, c.tangent = 0x22u;
  struct Case {
    const void* in;
    uint32_t stride;
    bool texCoord2, further;
  } const cases[] = {{&b, 44, true, false}, {&b, 56, true, true}, {&c, 32, false, false}};
  for (const Case& k : cases) {
    MarkMeshVertex out;
    // The junk shows that fields a format lacks are really zeroed: at stride 32 texCoord2 must
    // read 0, and further[11] is 0xA0 + 11 = 0xAB at stride 56 only.
    std::memset(&out, 0xEE, sizeof out);
    ASSERT_TRUE(R_MarkMeshVertexFromFx(static_cast<const uint8_t*>(k.in), k.stride, &out)) << k.stride;
    EXPECT_EQ(out.position[3], 4.0f);
    EXPECT_EQ(out.color, 0x01020304u);
    EXPECT_EQ(out.st[0], 0.25f);
    EXPECT_EQ(out.st[1], 0.75f);
    EXPECT_EQ(out.texCoord2[1], k.texCoord2 ? 6.0f : 0.0f);
    EXPECT_EQ(out.normal, 0x11u);
    EXPECT_EQ(out.tangent, 0x22u);
    EXPECT_EQ(out.further[11], k.further ? 0xAB : 0);
    EXPECT_TRUE(std::all_of(out.unused, out.unused + sizeof out.unused, [](uint8_t x) { return x == 0; }));
  }
  MarkMeshVertex out;
  EXPECT_FALSE(R_MarkMeshVertexFromFx(reinterpret_cast<const uint8_t*>(&b), 48, &out));
}

}  // namespace
