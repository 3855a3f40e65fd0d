// The path-data writer on a small map: walking links stop at walls, glass and drops, a traversal
// goes one way, sight passes glass but not walls, exposure and zone nodes follow the map; and
// descriptions the level start could not use, or that do not match the map, are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "core/hunk.h"
#include "fastfile_writer/path_description.h"
#include "fastfile_writer/zone_path_builder.h"
#include "fastfile_writer/zone_path_map.h"
#include "script/scr_string.h"

namespace {

// A floor with a wall across the middle (x -20..20, y -400..400, 200 high), a glass pane east of
// it and a block 160 high further east.
const char* const kRoom = R"(
name maps/mp/mp_paths_test.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
material pane 0x300000 0x10
box -1024 -1024 -128 1024 1024 0 mat concrete
box -20 -400 0 20 400 200 mat concrete
box 300 -100 0 304 100 128 mat pane glass 1
box 600 -200 0 900 200 160 mat concrete
)";

const char* const kNodes = R"(
linkradius 700
node 1 -200 0 0 zone=0        # 0 west of the wall
node 1 200 0 0 zone=1         # 1 between the wall and the pane
node 1 -200 600 0 zone=0      # 2 past the wall's north end
node 1 200 600 0 zone=1       # 3
node 1 450 0 0 zone=1         # 4 east of the pane
node 17 750 150 160 target=down animscript=jump_across_100 zone=2   # 5 on the block
node 18 750 280 0 targetname=down zone=1                            # 6 below its north edge
node 1 750 -100 160 zone=2    # 7 on the block
)";

bool Linked(const PathDescription& d, int32_t a, int32_t b) {
  return std::any_of(d.links.begin(), d.links.end(), [&](const PathDescLink& l) { return l.from == a && l.to == b; });
}
bool Sees(const PathDescription& d, int32_t a, int32_t b) {
  return std::find(d.pairs.begin(), d.pairs.end(), std::pair<int32_t, int32_t>{std::min(a, b), std::max(a, b)}) !=
         d.pairs.end();
}

class PathWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    if (!ScrStr_IsTableReady()) ScrStr_InitTable();
  }
  void TearDown() override { std::memset(&cm(), 0, sizeof(ClipMap)); }

  // The description computed on the room.
  std::string Compute(const std::string& nodes, PathDescription* d) {
    std::string error;
    if (!PathDesc_Parse(nodes, d, &error)) return error;
    CmsMap map;
    if (!CMS_BuildFromText(kRoom, &map, &error)) return "map: " + error;
    CmsImageHandle image = CMS_InstallImage(map);
    if (!FFW_ComputePathData(d, FFW_InstalledMapWorld(map), &error)) return error;
    return "";
  }
};

TEST_F(PathWriter, LinksFollowWhereThePlayerCanWalk) {
  PathDescription d;
  ASSERT_EQ(Compute(kNodes, &d), "");
  struct Case {
    int32_t a, b;
    bool ab, ba;
    const char* why;
  } cases[] = {
      {0, 1, false, false, "the wall stands between"},
      {0, 2, true, true, "open floor"},
      {2, 3, true, true, "round the wall's end"},
      {1, 4, false, false, "the pane stands until it breaks"},
      {5, 7, true, true, "along the block's top"},
      {5, 6, true, false, "the jump down goes one way"},
      {7, 6, false, false, "a drop is no walk"},
      {1, 7, false, false, "nor is the climb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Linked(d, c.a, c.b), c.ab) << c.a << "->" << c.b << ": " << c.why;
    EXPECT_EQ(Linked(d, c.b, c.a), c.ba) << c.b << "->" << c.a << ": " << c.why;
  }
  for (const PathDescLink& l : d.links) {
    if (l.from >= 8 || l.to >= 8) continue;
    EXPECT_FLOAT_EQ(l.dist, PathDesc_Distance(d.nodes[static_cast<size_t>(l.from)].origin,
                                                d.nodes[static_cast<size_t>(l.to)].origin));
  }
}

TEST_F(PathWriter, SightExposureAndZonesComeFromTheMap) {
  PathDescription d;
  ASSERT_EQ(Compute(kNodes, &d), "");
  EXPECT_FALSE(Sees(d, 0, 1));  // the wall is above eye height
  EXPECT_TRUE(Sees(d, 1, 4));   // through the glass
  EXPECT_TRUE(Sees(d, 0, 2));
  // Node 0 looks east (sector 4, yaw 0..45) into the wall 180 units away and west (sector 0)
  // across 800 units of floor; from prone height the same.
  const auto& e = d.exposure.at(0);
  for (int32_t layer : {0, 2}) {
    EXPECT_EQ(e[static_cast<size_t>(layer * 8 + 4)], 1) << layer;
    EXPECT_GE(e[static_cast<size_t>(layer * 8 + 0)], 8) << layer;
  }
  EXPECT_TRUE(std::find(d.sky.begin(), d.sky.end(), 0) != d.sky.end());
  // Three zones: their nodes follow the ordinary ones, each at the middle of its zone, linked
  // where the zones' nodes are (0 and 1 round the wall, 2 and 1 by the jump).
  ASSERT_EQ(d.zoneCount, 3);
  ASSERT_EQ(d.nodes.size(), 11u);
  EXPECT_EQ(d.zoneOf.at(8), 0);
  EXPECT_EQ(d.zoneOf.at(10), 2);
  EXPECT_FLOAT_EQ(d.nodes[8].origin[1], 300.0f);
  EXPECT_TRUE(Linked(d, 8, 9) && Linked(d, 9, 8));
  EXPECT_TRUE(Linked(d, 10, 9));
  EXPECT_FALSE(Linked(d, 9, 10));
  EXPECT_FALSE(Linked(d, 8, 10));
}

TEST_F(PathWriter, DescriptionsThatDoNotFitTheMapAreRefused) {
  const std::string ok = "node 1 -200 0 0\nnode 1 -200 300 0\n";
  const std::string okEntities =
      "entity 97 node_pathnode 430 \"-200 0 0\"\nentity 97 node_pathnode 430 \"-200 300 0\"\n";
  struct Case {
    std::string nodes, entities, error;
  } cases[] = {
      {ok, okEntities, ""},
      {ok + "link 0 7\n", okEntities, "line 3: node 7 is not described"},
      {ok + "node 1 -200 0 0 zone\n", okEntities, "line 3: 'zone' is not key=value"},
      {ok + "node 1 5000 0 0\n", okEntities, "node 2 (line 3) lies outside the map's bounds"},
      {ok + "node 1 0 0 0\n", okEntities, "node 2 (line 3): the player does not fit at its origin"},
      {ok + "node 1 -200 -300 100\n", okEntities, "node 2 (line 3) has no floor under it"},
      {ok + "node 1 -800 -800 0\n", okEntities + "entity 97 node_pathnode 430 \"-800 -800 0\"\n",
       "node 2 (line 3) is linked to no other node"},
      {ok + "node 17 -200 600 0 target=nowhere\n", okEntities, "node 2 (line 3): target 'nowhere' names no node"},
      {"node 1 -200 0 0 targetname=a\nnode 1 -200 300 0 targetname=a\n", okEntities,
       "node 1 (line 2): targetname 'a' is taken by an earlier node"},
      {"node 1 -200 0 0 zone=0\nnode 1 -200 300 0 zone=2\n", okEntities, "zone 1 has no nodes"},
      {ok, okEntities + "entity 97 node_pathnode 430 \"-200 600 0\"\n", "the map has 3 node entities for 2 node records"},
      {ok, "entity 97 node_pathnode 430 \"-200 0 0\"\n", "the map has 1 node entities for 2 node records"},
      {ok, "entity 97 node_pathnode 430 \"-200 300 0\"\nentity 97 node_pathnode 430 \"-200 0 0\"\n",
       "node entity 0 (node_pathnode) is not at the origin of node 0 (line 1)"},
  };
  for (const Case& c : cases) {
    FFWZone zone;
    std::string error;
    const bool written = FFW_AddMapPathData(&zone, "maps/mp/mp_paths_test.d3dbsp", c.nodes, kRoom + c.entities, &error);
    EXPECT_EQ(written, c.error.empty()) << c.nodes;
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(zone.assets.size(), written ? 1u : 0u);
  }
}

}  // namespace
