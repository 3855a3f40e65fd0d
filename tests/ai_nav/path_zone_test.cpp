// A path data asset written by the fastfile writer, read through the real zone load, spawns its
// nodes and carries its links, trees, zones and script strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "core/scratch.h"
#include "database/asset_hash.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {

template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

bool NeverBlocked(const float*, const float*, const Bounds*, int32_t) { return false; }

class PathZone : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    Sys_SetDatabaseIdle(true);
    level = {};
    G_ResetEntityPool(0);
    EntHandle_Init();
    PathNode_SetTraceFunction(NeverBlocked);
  }
  void TearDown() override {
    PathNode_LevelShutdown();
    PathNode_SetTraceFunction(nullptr);
    G_ResetEntityPool(0);
    FastFileFixture::TearDown();
  }

  // Three nodes in a row linked both ways, one k-d leaf, one zone byte each.
  static FFWNode PathAsset() {
    FFWNode h = FFW_MakeNode(136);
    FFW_NodeString(&h, 0, "test_paths");
    Put<uint32_t>(&h.bytes, 8, 3);
    Put<uint16_t>(&h.bytes, 26, 20);
    FFWField& nodes = FFW_NodeField(&h, 16);
    for (int32_t i = 0; i < 3; ++i) {
      FFWNode n = FFW_MakeNode(176);
      Put<uint16_t>(&n.bytes, 0, 1);
      Put<float>(&n.bytes, 32, 100.0f * static_cast<float>(i));
      Put<int16_t>(&n.bytes, 64, -1);
      Put<int16_t>(&n.bytes, 66, -1);
      std::vector<uint8_t> links;
      for (int32_t j : {i - 1, i + 1}) {
        if (j < 0 || j > 2) continue;
        std::vector<uint8_t> l(12, 0);
        Put<float>(&l, 0, 100.0f);
        Put<uint16_t>(&l, 4, static_cast<uint16_t>(j));
        links.insert(links.end(), l.begin(), l.end());
      }
      Put<uint16_t>(&n.bytes, 68, static_cast<uint16_t>(links.size() / 12));
      FFW_NodeBytes(&n, 72, links);
      n.scriptStrings[8] = "node" + std::to_string(i);
      nodes.records.push_back(n);
    }
    Put<int32_t>(&h.bytes, 40, 1);
    FFWNode leaf = FFW_MakeNode(24);
    Put<int32_t>(&leaf.bytes, 0, -1);
    Put<int32_t>(&leaf.bytes, 8, 3);
    FFW_NodeBytes(&leaf, 16, {0, 0, 1, 0, 2, 0});
    FFW_NodeField(&h, 48).records.push_back(leaf);
    Put<uint32_t>(&h.bytes, 108, 4);
    FFW_NodeBytes(&h, 112, {7, 7, 8, 255});
    return h;
  }
};

TEST_F(PathZone, WrittenPathDataLoadsAndSpawnsItsNodes) {
  FFWZone zone;
  std::string error;
  ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_AIPATHS, PathAsset(), &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  const fftest::Bytes stream = fftest::PlainStored(layout.stream);
  ASSERT_EQ(Fatal([&] { ReadFromMemory(stream); }), "");
  PathData* data = DB_FindXAssetBaseHeader(ASSET_TYPE_AIPATHS, "test_paths").pathData;
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->nodeCount, 3u);

  PathNode_Init(data);
  PathNode_ResetAll();
  for (int32_t i = 0; i < 3; ++i) PathNode_SpawnNode();
  PathNode_AddZoneNodes();
  PathNode_ResolveParents();
  EXPECT_EQ(PathNode_GetSpawnedCount(), 3);
  EXPECT_STREQ(ScrStr_ToText(PathNode_FromIndex(2)->targetname), "node2");
  EXPECT_EQ(PathNode_GetZone(PathNode_FromIndex(1)), 7);
  EXPECT_EQ(PathNode_GetZone(PathNode_FromIndex(2)), 8);
  const float near2[3] = {190, 0, 10};
  EXPECT_EQ(PathNode_FindNearest(near2, PATH_DEFAULT_CLIP_MASK, nullptr), PathNode_FromIndex(2));
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  EXPECT_FLOAT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), 200.0f);
}

}  // namespace
