// Model draw surfaces: the surface cache entries, the 16-byte scene data limit, the scene model
// limit, and the keys and data words of brush, static and animated model surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/dobj.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/scene/r_entity_surfaces.h"
#include "renderer/scene/r_model_surfaces.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {

// Takes `count` bits from bit `lo` upward, bit 0 being the lowest: Bits(5ull << 21, 21, 6) is 5.
// `count` must stay below 64, because shifting 1ull by 64 is undefined.
uint64_t Bits(uint64_t word, int lo, int count) { return (word >> lo) & ((1ull << count) - 1); }

// A material whose technique set lies in the same object. `techniqueSet` points at the member
// `set`, so a copy would still refer to the source's set; the tests keep these objects in place
// and pass pointers to `material`.
struct TestMaterial {
  TechniqueSet set{};
  MaterialTechnique technique{};
  Material material{};
  TestMaterial(uint64_t key, uint64_t data, uint8_t cameraList, bool hasTechnique = true) {
    // Index 4 is the number the tests pass to R_AddXModelSurfaces, R_AddDObjSurfaces and
    // R_AddBModelSurfaces. Without this entry the first and the last of them are expected to add
    // nothing for the material.
    if (hasTechnique) set.techniques[4] = &technique;
    material.techniqueSet = &set;
    std::memcpy(reinterpret_cast<uint8_t*>(&material) + R_MATERIAL_KEY_TEMPLATE_OFFSET, &key, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&material) + R_MATERIAL_DATA_TEMPLATE_OFFSET, &data, 8);
    reinterpret_cast<uint8_t*>(&material)[R_MATERIAL_CAMERA_LIST_OFFSET] = cameraList;
  }
};

// Gives the tests a two-surface model and points the renderer's frame state at a pool inside the
// fixture, so that records can be read back by byte offset.
class ModelSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetSceneWarningCounts();
    pool_.data = bytes_;
    pool_.capacity = sizeof bytes_;
    R_GetEntitySurfaceFrame()->surfaces = &pool_;
    *R_GetModelSurfaceFrame() = ModelSurfaceFrame{};
    // With 2 the material's own value in key bits 43-45 is kept; the brush test sets 0 to see it
    // replaced.
    R_GetModelSurfaceFrame()->farMode = 2;
    for (int i = 0; i < 2; ++i) {
      surfaces_[i] = XSurface{};
      surfaces_[i].triCount = static_cast<uint16_t>(10 + i);
    }
    // The second surface belongs to part 3.
    const uint32_t part3 = 1u << (31 - 3);
    // Part bits count down from the top of the word, so part 3 is bit 28. `hiddenParts` of a DObj
    // uses the same order.
    std::memcpy(reinterpret_cast<uint8_t*>(&surfaces_[1]) + 164, &part3, 4);
    model_.lodInfo[0].numsurfs = 2;
    model_.lodInfo[0].surfs = surfaces_;
    materials_[0] = &drawn_.material;
    materials_[1] = &drawn_.material;
    model_.materialHandles = materials_;
  }
  // The frame state points at `pool_`, a member that dies with the test, so it has to be cleared
  // here.
  void TearDown() override { *R_GetEntitySurfaceFrame() = EntitySurfaceFrame{}; }
  template <typename T>
  T At(uint32_t byte) const {
    T v;
    // A copy of the bytes works at offsets that are not aligned for T.
    std::memcpy(&v, bytes_ + byte, sizeof v);
    return v;
  }

  SceneSurfacePool pool_;
  alignas(16) uint8_t bytes_[1024] = {};
  XSurface surfaces_[2];
  XModel model_{};
  Material* materials_[2];
  // Key field 3 at bits 43-45, data field 5 at bits 21-26, camera list 2. The later checks for 3,
  // for 5 and for its lowered values 4 and 3 go back to this line.
  TestMaterial drawn_{0x0000'0000'0000'0000ull | (3ull << 43), 5ull << 21, 2};
  const float placement_[7] = {1, 2, 3, 0, 0, 0, 1};
};

// From 1023 the first call gets the last index. The second gets the limit 1024 itself, which means
// refused, and the counter stays there instead of growing.
TEST_F(ModelSurfaces, SceneModelLimit) {
  std::atomic<uint32_t> counter{1023};
  EXPECT_EQ(R_AllocSceneModel(&counter), 1023u);
  EXPECT_EQ(R_AllocSceneModel(&counter), 1024u);
  EXPECT_EQ(counter.load(), 1024u);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_MODELS), 1u);
}

TEST_F(ModelSurfaces, CacheEntriesAndTheBuildsLimit) {
  DObj animated{};
  // The same bit as the part of surface 1, so that surface is hidden and surface 0 stays.
  animated.hiddenParts[0] = 1u << (31 - 3);
  ModelInstanceRecord record{};
  // Starting at byte 8 gives a first word other than 0: 8 / 4 = 2. The record of surface 0 fills
  // bytes 8 to 91 and the bare header of surface 1 bytes 92 to 95, 88 bytes together.
  pool_.usedBytes = 8;
  ASSERT_TRUE(R_BuildModelSurfaceCache(&record, &model_, &animated, placement_, 2.0f, nullptr, 0, false, 5, 0));
  EXPECT_EQ(record.firstWord, 2);
  EXPECT_EQ(record.lit, 1);
  EXPECT_EQ(At<int32_t>(8), -4);
  EXPECT_EQ(At<uint16_t>(8 + R_CACHE_LIGHTING_HANDLE_OFFSET), 5);
  EXPECT_EQ(At<uint16_t>(8 + R_CACHE_BLUR_OFFSET), 0xFFFF);
  EXPECT_EQ(At<const XSurface*>(8 + R_CACHE_SURFACE_OFFSET), &surfaces_[0]);
  EXPECT_EQ(At<float>(8 + R_CACHE_SCALE_OFFSET), 2.0f);
  EXPECT_EQ(At<float>(8 + R_CACHE_PLACEMENT_OFFSET + 8), 3.0f);
  EXPECT_EQ(At<uint16_t>(8 + R_CACHE_TRIANGLES_OFFSET), 10);
  EXPECT_EQ(At<int32_t>(8 + 84), R_SURF_HEADER_HIDDEN) << "the hidden part's surface";
  EXPECT_EQ(pool_.usedBytes.load(), 8u + 88);

  // The build's 16-byte area: 4 + 84 bytes do not fit.
  SceneSurfacePool builtIn;
  R_GetEntitySurfaceFrame()->surfaces = &builtIn;
  EXPECT_FALSE(R_BuildModelSurfaceCache(&record, &model_, &animated, placement_, 1.0f, nullptr, 0, false, 0, 0));
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_SURFS), 1u);
  EXPECT_FALSE(R_BuildModelSurfaceCache(&record, &model_, nullptr, placement_, 1.0f, nullptr, 0, false, 0, -1));
}

TEST_F(ModelSurfaces, StaticModelKeysAndData) {
  ModelInstanceRecord record{};
  // No DObj is passed, so nothing is hidden and both surfaces get full 84-byte records, at bytes 0
  // and 84.
  ASSERT_TRUE(R_BuildModelSurfaceCache(&record, &model_, nullptr, placement_, 1.0f, nullptr, 0, false, 0, 0));
  SceneDrawSurf list[4] = {};
  SceneDrawSurf* end = R_AddXModelSurfaces(&record, 1, &model_, 4, list, list + 4);
  ASSERT_EQ(end - list, 2);
  EXPECT_EQ(Bits(list[0].key, 0, 16), 0u);
  // The low 16 key bits give the record's place in the pool in 4-byte words: 84 / 4 = 21.
  EXPECT_EQ(Bits(list[1].key, 0, 16), 84u / 4);
  // Key bits 16-23 read 0xFF in this pass; the camera call below puts its own 0x42 there.
  EXPECT_EQ(Bits(list[0].key, 16, 8), 0xFFu);
  EXPECT_EQ(Bits(list[0].key, 24, 1), 1u);
  EXPECT_EQ(Bits(list[0].key, 29, 1), 1u);
  EXPECT_EQ(Bits(list[0].key, 43, 3), 3u) << "from the material";
  EXPECT_EQ(Bits(list[0].data, 17, 4), R_SURF_KIND_CACHED);
  EXPECT_EQ(Bits(list[0].data, 21, 6), 5u);

  // A full list drops the rest with warning 28; a material without the technique takes no room.
  end = R_AddXModelSurfaces(&record, 0, &model_, 4, list, list + 1);
  EXPECT_EQ(end - list, 1);
  EXPECT_EQ(R_GetSceneWarningCount(R_WARN_SCENE_DRAWSURFS), 1u);
  TestMaterial none{0, 0, 2, false};
  materials_[0] = materials_[1] = &none.material;
  // Getting `list` itself back means that no surface was written.
  EXPECT_EQ(R_AddXModelSurfaces(&record, 0, &model_, 4, list, list + 4), list);

  // Camera lists: by the material's list byte, with the pass, light set and lowered data field.
  materials_[0] = materials_[1] = &drawn_.material;
  SceneDrawSurf camera[R_CAMERA_LISTS][4] = {};
  SceneDrawSurf* cursors[R_CAMERA_LISTS];
  SceneDrawSurf* ends[R_CAMERA_LISTS];
  // The camera call moves cursors[l] forward itself, with ends[l] as the limit, so the distance
  // from camera[l] is the number of surfaces added.
  for (int l = 0; l < R_CAMERA_LISTS; ++l) {
    cursors[l] = camera[l];
    ends[l] = camera[l] + 4;
  }
  // The arguments come out in four places: 9 in the cached record, 77 in data bits 0-15, 0x42 in
  // key bits 16-23, and 2 as the amount taken off the data field at bit 21.
  R_AddXModelSurfacesCamera(&record, 1, &model_, 9, 77, 2, cursors, ends, 0x42, 0);
  ASSERT_EQ(cursors[2] - camera[2], 2);
  EXPECT_EQ(Bits(camera[2][0].key, 16, 8), 0x42u);
  EXPECT_EQ(Bits(camera[2][0].data, 0, 16), 77u);
  EXPECT_EQ(Bits(camera[2][0].data, 21, 6), 3u) << "5 lowered by 2";
  // The camera call also writes into the pool. The first record starts at byte 0, so the field
  // offset is used as it is.
  EXPECT_EQ(At<uint16_t>(R_CACHE_LIGHTING_SLOT_OFFSET), 9);
}

TEST_F(ModelSurfaces, AnimatedModelSurfacesFromTheirRecords) {
  // Records as the surface preparation leaves them: a skinned one and a rigid one.
  std::memset(bytes_, 0, sizeof bytes_);
  // The first word of a record tells its kind: 0 or more is a skinned one of 48 bytes, -4 a rigid
  // one. The rigid record therefore goes to byte 48.
  const int32_t skinned = 0, rigid = -4;
  std::memcpy(bytes_, &skinned, 4);
  std::memcpy(bytes_ + 48, &rigid, 4);
  DObj obj{};
  XModel* models[1] = {&model_};
  // The model pointers are packed first, followed by one byte for the single model, left at 0.
  uint8_t modelBytes[sizeof models + 1] = {};
  std::memcpy(modelBytes, models, sizeof models);
  obj.models = modelBytes;
  obj.modelCount = 1;
  SceneEntity ent{};
  ent.dobj = &obj;
  // Level 0 is the one SetUp filled with two surfaces, one for each record above.
  ent.surfaceState.levels[0] = 0;
  ent.renderFlags = 0x2;
  SceneDrawSurf list[4] = {};
  SceneDrawSurf* end = R_AddDObjSurfaces(&ent, 4, list, list + 4);
  ASSERT_EQ(end - list, 2);
  EXPECT_EQ(Bits(list[0].data, 17, 4), R_SURF_KIND_SKINNED);
  EXPECT_EQ(Bits(list[1].data, 17, 4), R_SURF_KIND_CACHED);
  // 48 / 4 = 12: the walk steps over the skinned record by its size.
  EXPECT_EQ(Bits(list[1].key, 0, 16), 12u);
  EXPECT_EQ(Bits(list[0].key, 48, 1), 1u);
  EXPECT_EQ(Bits(list[0].data, 16, 1), 1u);
  EXPECT_EQ(Bits(list[0].key, 24, 1), 1u) << "a flagged entity";
  EXPECT_EQ(Bits(list[0].data, 21, 6), 4u) << "lowered by one step";
}

TEST_F(ModelSurfaces, BrushModelsMainAndCamera) {
  // Two surface records; their pool entries (24 bytes each) hold the records at byte 8.
  uint8_t surfaceA[40] = {}, surfaceB[40] = {};
  // Surface B names camera list 5 and has no technique: the main pass leaves it out, while the
  // camera pass below still puts it in its list.
  TestMaterial other{0, 0, 5, false};
  const Material* ma = &drawn_.material;
  const Material* mb = &other.material;
  std::memcpy(surfaceA + 24, &ma, 8);
  std::memcpy(surfaceB + 24, &mb, 8);
  // Byte 32 reaches key bits 25-29 in the camera pass as 9; the main pass has 31 there instead.
  surfaceA[32] = 9;
  const uint16_t lightSet = 1;
  std::memcpy(surfaceA + 34, &lightSet, 2);
  const uint8_t* refs[2] = {surfaceA, surfaceB};
  // The pointers land at bytes 36 and 60, as the entries start at 28 and 52.
  for (int i = 0; i < 2; ++i) std::memcpy(bytes_ + 28 + 24 * i + 8, &refs[i], 8);
  float brush[15] = {};
  const uint16_t count = 2;
  // The surface count is a 16-bit value at byte 56 of the 60-byte brush.
  std::memcpy(reinterpret_cast<uint8_t*>(brush) + 56, &count, 2);
  const uint32_t firstWord = 28 / 4;

  SceneDrawSurf list[4] = {};
  R_GetModelSurfaceFrame()->farMode = 0;  // everything far: key field 3 becomes 2
  SceneDrawSurf* end = R_AddBModelSurfaces(firstWord, reinterpret_cast<const uint8_t*>(brush), 4, list, list + 4);
  ASSERT_EQ(end - list, 1) << "the other material lacks the technique";
  EXPECT_EQ(Bits(list[0].key, 0, 16), firstWord);
  EXPECT_EQ(Bits(list[0].key, 25, 5), 31u);
  EXPECT_EQ(Bits(list[0].key, 43, 3), 2u);
  EXPECT_EQ(Bits(list[0].data, 17, 4), R_SURF_KIND_BRUSH);

  const uint8_t lightSets[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 7, 0, 0, 0, 0, 0, 2, 0};
  R_GetModelSurfaceFrame()->lightSets = lightSets;
  R_GetModelSurfaceFrame()->lightSetCount = 2;
  SceneDrawSurf camera[R_CAMERA_LISTS][2] = {};
  SceneDrawSurf* cursors[R_CAMERA_LISTS];
  SceneDrawSurf* ends[R_CAMERA_LISTS];
  for (int l = 0; l < R_CAMERA_LISTS; ++l) {
    cursors[l] = camera[l];
    ends[l] = camera[l] + 2;
  }
  R_AddBModelSurfacesCamera(firstWord, reinterpret_cast<const uint8_t*>(brush), cursors, ends, 3);
  EXPECT_EQ(cursors[2] - camera[2], 1);
  EXPECT_EQ(cursors[5] - camera[5], 1);
  EXPECT_EQ(Bits(camera[2][0].key, 25, 5), 9u);
  EXPECT_EQ(Bits(camera[2][0].data, 0, 16), 1u);
  // Surface A names light set 1, whose lights 4 and 7 get marked. These bits count from the low
  // end, unlike the part bits in SetUp: 16 + 128 = 144.
  EXPECT_EQ(R_GetModelSurfaceFrame()->cameraLightBits[0], (1u << 4) | (1u << 7));
  // List 2 full: the whole brush model stops, even the surface for list 5.
  cursors[2] = ends[2];
  // List 5 has room again and surface B comes after A in the pool, so a cursor that has not moved
  // shows that the call ended at A.
  cursors[5] = camera[5];
  R_AddBModelSurfacesCamera(firstWord, reinterpret_cast<const uint8_t*>(brush), cursors, ends, 3);
  EXPECT_EQ(cursors[5], camera[5]);
}

}  // namespace
