// Render assets in a zone written by the fastfile writer, loaded and unloaded through the real
// database: the loader leaves no device reference behind, the release handlers run on unload,
// and a world in use makes unloading a gfx_map fatal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/assets/world.h"
#include "database/zones_test_support.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_world.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_world.h"

namespace zonetest {
namespace {

// Bytes that would be taken for a device object if the loader kept them.
constexpr uint8_t kJunk = 0xA5;

void Junk(FFWNode* node, size_t at, size_t count) { std::memset(node->bytes.data() + at, kJunk, 8 * count); }

bool AllZero(const void* at, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(at);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i]) return false;
  return true;
}

template <class T>
T* Find(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  return entry ? static_cast<T*>(entry->header.data) : nullptr;
}

class RenderAssetZone : public ZonesFixture {
 protected:
  void TearDown() override {
    R_SetWorldInUseForTest(nullptr);
    ZonesFixture::TearDown();
  }

  // A zone of every render asset kind with junk where the device objects would be.
  void WriteRenderZone(const char* zoneName) {
    FFWZone zone;
    std::string error;
    const struct {
      XAssetType type;
      const char* name;
    } shaders[] = {{ASSET_TYPE_COMPUTESHADER, "r_cs"}, {ASSET_TYPE_VERTEXSHADER, "r_vs"}, {ASSET_TYPE_HULLSHADER, "r_hs"},
                   {ASSET_TYPE_DOMAINSHADER, "r_ds"},  {ASSET_TYPE_PIXELSHADER, "r_ps"}};
    for (const auto& s : shaders) {
      FFWNode h = FFW_MakeNode(FFW_ShaderHeaderSize(s.type));
      FFW_NodeString(&h, 0, s.name);
      Junk(&h, 8, 1);
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, s.type, h, &error)) << error;
    }
    FFWNode decl = FFW_MakeNode(FFW_VERTEXDECL_SIZE);
    FFW_NodeString(&decl, 0, "r_decl");
    Junk(&decl, 112, VERTEX_DECL_LAYOUT_COUNT);
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_VERTEXDECL, decl, &error)) << error;

    FFWNode material = FFW_MakeNode(FFW_MATERIAL_SIZE);
    FFW_NodeString(&material, 0, "r_material");
    Junk(&material, 360, 3);
    material.bytes[712] = 2;
    for (int i = 0; i < 2; ++i) {
      FFWNode record = FFW_MakeNode(FFW_MATERIAL_TECHNIQUE_SIZE);
      Junk(&record, 96, 4);
      FFW_NodeField(&material, 704).records.push_back(record);
    }
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_MATERIAL, material, &error)) << error;

    FFWNode surfs = FFW_MakeNode(FFW_XMODELSURFS_SIZE);
    FFW_NodeString(&surfs, 0, "r_surfs");
    surfs.bytes[16] = 2;
    for (int i = 0; i < 2; ++i) {
      FFWNode surface = FFW_MakeNode(FFW_XSURFACE_SIZE);
      for (size_t at : {40u, 48u, 56u, 88u, 96u, 120u, 128u, 136u, 144u, 152u}) Junk(&surface, at, 1);
      FFW_NodeField(&surfs, 8).records.push_back(surface);
    }
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODELSURFS, surfs, &error)) << error;

    FFWNode modelHeader;
    ASSERT_TRUE(FFW_BuildXModel(OneBoneModel("r_model"), &modelHeader, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, modelHeader, &error)) << error;

    FFWNode world = FFW_MakeNode(FFW_GFX_MAP_SIZE);
    FFW_NodeString(&world, 0, "maps/mp/r_map.d3dbsp");
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_GFX_MAP, world, &error)) << error;
    WriteZone(zoneName, zone);
  }

  // The code zone with the default model and model surfaces that unloaded models fall back on.
  void LoadDefaults() {
    FFWZone zone;
    std::string error;
    FFWNode surfs = FFW_MakeNode(FFW_XMODELSURFS_SIZE);
    FFW_NodeString(&surfs, 0, "fx100");
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODELSURFS, surfs, &error)) << error;
    FFWNode model;
    ASSERT_TRUE(FFW_BuildXModel(OneBoneModel("void"), &model, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, model, &error)) << error;
    WriteZone("code_post_gfx_mp", zone);
    Load("code_post_gfx_mp", DB_ZONE_CODE);
    ASSERT_EQ(DatabaseThreadFatal(), "");
  }

  static FFWModelDescription OneBoneModel(const char* name) {
    FFWModelDescription model;
    model.name = name;
    FFWModelBone bone;
    bone.name = "tag_origin";
    model.bones = {bone};
    model.lods.push_back(FFWModelLod{});
    model.lods[0].bones = {0};
    return model;
  }

  static void UnloadMap() { Change({{nullptr, 0, DB_ZONE_MAP | DB_ZONE_TRANSIENT}}, 3); }
};

TEST_F(RenderAssetZone, LoadedRecordsHoldNoDeviceObjectsAndUnloadReleasesNothing) {
  LoadDefaults();
  WriteRenderZone("mp_render");
  Load("mp_render", DB_ZONE_MAP);
  ASSERT_EQ(DatabaseThreadFatal(), "");

  // Materials, shaders and declarations are read but never entered (they have no link step).
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, "r_material"), nullptr);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_VERTEXDECL, "r_decl"), nullptr);
  // So a material asked for by name is the renderer's default, not a fatal missing default.
  Material stand{};
  R_SetDefaultMaterial(&stand);
  EXPECT_EQ(QzTest_FatalMessage([&] { EXPECT_EQ(R_FindMaterial("r_material"), &stand); }), "");
  EXPECT_EQ(R_FindMaterialOrDefault("waypoint_target"), &stand);
  R_SetDefaultMaterial(nullptr);
  EXPECT_EQ(R_FindMaterialOrDefault("waypoint_target"), nullptr);
  auto* surfs = Find<XModelSurfs>(ASSET_TYPE_XMODELSURFS, "r_surfs");
  ASSERT_NE(surfs, nullptr);
  ASSERT_EQ(surfs->numsurfs, 2);
  for (int i = 0; i < 2; ++i) {
    const XSurface& s = static_cast<const XSurface*>(surfs->surfs)[i];
    for (size_t at : {40u, 48u, 56u, 88u, 96u, 120u, 128u, 136u, 144u, 152u})
      EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&s) + at, 8)) << "surface " << i << " at " << at;
  }

  // Every release handler runs over the zone's records; the passes over all shaders and
  // declarations too.
  R_ReleaseShaderAndDeclObjects();
  R_RecreateShaderAndDeclObjects();
  UnloadMap();
  EXPECT_EQ(DatabaseThreadFatal(), "");
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_XMODELSURFS, "r_surfs"), nullptr);
  // Loaded again after the unload, as on every map change.
  Load("mp_render", DB_ZONE_MAP);
  EXPECT_NE(DB_FindXAssetEntry(ASSET_TYPE_GFX_MAP, "maps/mp/r_map.d3dbsp"), nullptr);
  UnloadMap();
}

TEST_F(RenderAssetZone, ModelsAreRegisteredUnlessListedInAnUnloadedTransientZone) {
  LoadDefaults();
  WriteRenderZone("mp_render");
  Load("mp_render", DB_ZONE_MAP);
  XModel* model = R_RegisterModelIfPresent("r_model");
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->name, "r_model");

  int32_t pool = -1;
  DB_AddTransientPool("mp_char_head", 65536, &pool);
  int32_t file = DB_AddTransientFile("tr_head_x", pool, 0);
  DB_AddTransientAsset(DB_HashZoneName("head_x_model") ^ ASSET_TYPE_XMODEL, file, 0);
  EXPECT_EQ(R_RegisterModelIfPresent("head_x_model"), nullptr);
  EXPECT_EQ(R_RegisterModelIfPresent("r_model"), model) << "not listed: found as before";
  UnloadMap();
}

TEST_F(RenderAssetZone, UnloadingAWorldWhileAWorldIsInUseIsFatal) {
  LoadDefaults();
  WriteRenderZone("mp_render");
  Load("mp_render", DB_ZONE_MAP);
  GfxMap inUse{};
  R_SetWorldInUseForTest(&inUse);  // another world than the zone's
  std::string message = QzTest_FatalMessage([] { UnloadMap(); });
  EXPECT_NE(message.find("Cannot unload bsp while it is in use"), std::string::npos) << message;
  // The process would end here; the test gives back the lock the unload held.
  while (Plat_AtomicLoad32(&g_assetWriterCount) > 0) DB_UnlockWrite();
}

}  // namespace
}  // namespace zonetest
