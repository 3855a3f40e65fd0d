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
#include "ai_nav/path_data_builder.h"
#include "fastfile_writer/path_description.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_path_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {

// Copies the raw bytes of the value, so the offset needs no alignment. Nothing grows or checks the
// vector: at + sizeof(T) must lie within it. Callers name T explicitly because it decides how many
// bytes are written.
template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

// Stands in for the collision trace, so node lookups in these tests depend on the stored nodes
// alone and need no world geometry.
bool NeverBlocked(const float*, const float*, const Bounds*, int32_t) { return false; }

class PathZone : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // The function-local static runs the scratch set-up once per process, although SetUp runs
    // before each test; the comma expression only gives the static a value.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    Sys_SetDatabaseIdle(true);
    // Level state and entities are global, so each test starts by clearing what an earlier one may
    // have left.
    level = {};
    G_ResetEntityPool(0);
    EntHandle_Init();
    PathNode_SetTraceFunction(NeverBlocked);
  }
  // Undoes SetUp in reverse: nodes and trace hook go first, and the base fixture is torn down
  // last.
  void TearDown() override {
    PathNode_LevelShutdown();
    PathNode_SetTraceFunction(nullptr);
    G_ResetEntityPool(0);
    FastFileFixture::TearDown();
  }

  // Three nodes in a row linked both ways, one k-d leaf, one zone byte each.
  static FFWNode PathAsset() {
    // The header is assembled by byte offset, independently of the path builder used in the other
    // test. The string at offset 0 is the name the asset is later looked up by.
    FFWNode h = FFW_MakeNode(136);
    FFW_NodeString(&h, 0, "test_paths");
    Put<uint32_t>(&h.bytes, 8, 3);
    Put<uint16_t>(&h.bytes, 26, 20);
    FFWField& nodes = FFW_NodeField(&h, 16);
    // The nodes stand at x = 0, 100 and 200.
    for (int32_t i = 0; i < 3; ++i) {
      FFWNode n = FFW_MakeNode(176);
      Put<uint16_t>(&n.bytes, 0, 1);
      Put<float>(&n.bytes, 32, 100.0f * static_cast<float>(i));
      Put<int16_t>(&n.bytes, 64, -1);
      Put<int16_t>(&n.bytes, 66, -1);
      std::vector<uint8_t> links;
      for (int32_t j : {i - 1, i + 1}) {
        // End nodes have one neighbour: i = 0 drops j = -1 and i = 2 drops j = 3, so the nodes get
        // 1, 2 and 1 links.
        if (j < 0 || j > 2) continue;
        std::vector<uint8_t> l(12, 0);
        Put<float>(&l, 0, 100.0f);
        Put<uint16_t>(&l, 4, static_cast<uint16_t>(j));
        links.insert(links.end(), l.begin(), l.end());
      }
      // The count comes from the byte size, at 12 bytes a link, so it can't drift from the list:
      // node 1 has 24 bytes and so 2 links.
      Put<uint16_t>(&n.bytes, 68, static_cast<uint16_t>(links.size() / 12));
      FFW_NodeBytes(&n, 72, links);
      // This entry comes back after the load as the node's targetname.
      n.scriptStrings[8] = "node" + std::to_string(i);
      nodes.records.push_back(n);
    }
    Put<int32_t>(&h.bytes, 40, 1);
    FFWNode leaf = FFW_MakeNode(24);
    // An axis of -1 marks a leaf. Its node count follows at offset 8, and its list at 16 holds
    // two-byte indices, low byte first: 0, 1, 2.
    Put<int32_t>(&leaf.bytes, 0, -1);
    Put<int32_t>(&leaf.bytes, 8, 3);
    FFW_NodeBytes(&leaf, 16, {0, 0, 1, 0, 2, 0});
    FFW_NodeField(&h, 48).records.push_back(leaf);
    // The size must match the length of the list below. Nodes 0 to 2 use the first three bytes: 7,
    // 7, 8.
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

  // Init has to come first, as it hands over the loaded data. PathNode_SpawnNode takes no index,
  // so it is called once per stored node before zones and parents are handled.
  PathNode_Init(data);
  PathNode_ResetAll();
  for (int32_t i = 0; i < 3; ++i) PathNode_SpawnNode();
  PathNode_AddZoneNodes();
  PathNode_ResolveParents();
  EXPECT_EQ(PathNode_GetSpawnedCount(), 3);
  EXPECT_STREQ(ScrStr_ToText(PathNode_FromIndex(2)->targetname), "node2");
  EXPECT_EQ(PathNode_GetZone(PathNode_FromIndex(1)), 7);
  EXPECT_EQ(PathNode_GetZone(PathNode_FromIndex(2)), 8);
  // Node 2 is about 14 units away and node 1 about 91, so the nearest node is unambiguous.
  const float near2[3] = {190, 0, 10};
  EXPECT_EQ(PathNode_FindNearest(near2, PATH_DEFAULT_CLIP_MASK, nullptr), PathNode_FromIndex(2));
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  // Both points lie on nodes and 0 has no direct link to 2, so the result is the two stored link
  // lengths, 100 + 100. It fails if node 1's link list is lost.
  EXPECT_FLOAT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), 200.0f);
}

// The stream aligns node and tree records to 4 bytes only, so loaded records are read by bytes.
template <class T>
T At(const void* record, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(T));
  return v;
}

// Trees are the same when their records split alike and their leaves list the same nodes.
void ExpectSameTree(const void* a, const void* b) {
  // Both must be null or neither. An ASSERT leaves only the current call, so a mismatch in one
  // branch does not stop the comparison of its sibling.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  const int32_t axis = At<int32_t>(a, 0);
  ASSERT_EQ(axis, At<int32_t>(b, 0));
  // Offsets 8 and 16 hold a count and an index list in a leaf but two child pointers in a split,
  // so the axis must be tested before either is read.
  if (axis < 0) {
    const int32_t count = At<int32_t>(a, 8);
    ASSERT_EQ(count, At<int32_t>(b, 8));
    if (count > 0) {
      EXPECT_EQ(std::memcmp(At<const void*>(a, 16), At<const void*>(b, 16), static_cast<size_t>(count) * 2), 0);
    }
    return;
  }
  EXPECT_EQ(At<float>(a, 4), At<float>(b, 4));
  ExpectSameTree(At<const void*>(a, 8), At<const void*>(b, 8));
  ExpectSameTree(At<const void*>(a, 16), At<const void*>(b, 16));
}

void ExpectSameBytes(const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes, const char* what) {
  // Unequal sizes leave the helper here, which keeps memcmp within both buffers. Empty blocks skip
  // it, so their pointers are not used.
  ASSERT_EQ(aBytes, bBytes) << what;
  if (aBytes) {
    EXPECT_EQ(std::memcmp(a, b, aBytes), 0) << what;
  }
}

TEST_F(PathZone, TheWriterLaysOutAGraphAsTheTestBuilderDoes) {
  const char* const text = R"(
    node 1 0 0 0 targetname=a flags=0x8004 group=1,-1 minuse=100 noteworthy=n
    node 29 100 0 0 angles=10,20,30 target=b
    node 18 200 50 0 targetname=b yaw=90 linkname=l animscript=jump_across_100
    node 1 300 -50 10
    node 1 400 0 0
    node 1 20 30 0 parent=lift
    node 1 -20 30 0 parent=lift
    link2 0 1
    link 1 2 150
    link2 2 3
    link 3 4
    link 4 0
    link2 5 6
    zone 0 0
    zone 3 1
    expo 2 1 1 2 3 4 5 6 7 8
    traffic 3 200
    sky 1
    pair 0 2
    pair 4 3
    row 1 0 3
    version 21
  )";
  // StartLevel is not called and the loaded nodes are not spawned, so both sides are compared as
  // built, before level start changes any record.
  PathDataBuilder built(text);
  PathDescription d;
  std::string error;
  ASSERT_TRUE(PathDesc_Parse(text, &d, &error)) << error;
  FFWZone zone;
  FFWNode header;
  ASSERT_TRUE(FFW_BuildPathAsset(&zone, d, "test_paths", &header, &error)) << error;
  ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_AIPATHS, header, &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  const fftest::Bytes stream = fftest::PlainStored(layout.stream);
  ASSERT_EQ(Fatal([&] { ReadFromMemory(stream); }), "");
  const PathData* loaded = DB_FindXAssetBaseHeader(ASSET_TYPE_AIPATHS, "test_paths").pathData;
  ASSERT_NE(loaded, nullptr);
  const PathData* expected = built.Data();

  ASSERT_EQ(loaded->nodeCount, expected->nodeCount);
  EXPECT_EQ(loaded->version, 21);
  for (uint32_t i = 0; i < loaded->nodeCount; ++i) {
    // The stored part of a record, script strings included (one string table), up to the links.
    const uint8_t* got = reinterpret_cast<const uint8_t*>(loaded->nodes) + i * sizeof(pathnode);
    const uint8_t* want = reinterpret_cast<const uint8_t*>(&expected->nodes[i]);
    // The comparison stops before the links pointer, since the two sides keep their lists at
    // different addresses; the lists are compared by content below.
    EXPECT_EQ(std::memcmp(got, want, offsetof(pathnode, links)), 0) << i;
    const uint32_t links = At<uint16_t>(got, offsetof(pathnode, totalLinkCount)) * 12u;
    ExpectSameBytes(At<const uint8_t*>(got, offsetof(pathnode, links)), links,
                    reinterpret_cast<const uint8_t*>(expected->nodes[i].links), expected->nodes[i].totalLinkCount * 12u,
                    "links");
  }
  // Equal ids above don't show which text they stand for, so node 2's string is also checked by
  // its text.
  EXPECT_STREQ(ScrStr_ToText(At<uint32_t>(reinterpret_cast<const uint8_t*>(loaded->nodes) + 2 * sizeof(pathnode),
                                          offsetof(pathnode, animscript))),
               "jump_across_100");
  ExpectSameTree(loaded->tree, expected->tree);
  // Nodes 5 and 6 share the parent lift and so make one tree. Both counts are asserted before the
  // first element is read.
  ASSERT_EQ(loaded->parentTreeCount, 1u);
  ASSERT_EQ(expected->parentTreeCount, 1u);
  EXPECT_EQ(At<uint32_t>(loaded->parentTrees, 4), expected->parentTrees[0].recordCount);
  ExpectSameTree(At<const void*>(loaded->parentTrees, 8), expected->parentTrees[0].root);
  ExpectSameBytes(loaded->exposure, loaded->exposureBytes, expected->exposure, expected->exposureBytes, "exposure");
  ExpectSameBytes(loaded->zones, loaded->zoneBytes, expected->zones, expected->zoneBytes, "zones");
  ExpectSameBytes(loaded->visPairs, loaded->visPairBytes, expected->visPairs, expected->visPairBytes, "pairs");
  ExpectSameBytes(loaded->visRows, loaded->visRowBytes, expected->visRows, expected->visRowBytes, "rows");
  EXPECT_EQ(loaded->sightLineBytes, 0u);
}

}  // namespace
