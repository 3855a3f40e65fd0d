// The menus' map and game-type lists built from raw files of loaded zones: the arena blocks
// with their keys, the game-type list with each type's own file, the stale marks of a zone
// change and the queries the server asks.
#include <gtest/gtest.h>

#include <string>

#include "core/dvar.h"
#include "database/zones_test_support.h"
#include "ui/playlists/arenas.h"
#include "ui/ui_db_services.h"
#include "ui/ui_match_lists.h"

namespace zonetest {
namespace {

class ArenaLists : public ZonesFixture {
 protected:
  void LoadLists(const std::string& arena, const std::string& gametypes, const std::vector<RawFileSpec>& more = {}) {
    std::vector<RawFileSpec> files = {{"codescripts/$default", ""},
                                      {"mp/basemaps.arena", arena},
                                      {"maps/mp/gametypes/_gametypes.txt", gametypes}};
    files.insert(files.end(), more.begin(), more.end());
    WriteZone("code_post_gfx_mp", files);
    Load("code_post_gfx_mp", DB_ZONE_CODE);
    UI_MarkArenasDirty();
    UI_MarkGametypesDirty();
  }
};

const char* const kArena =
    "{\n"
    "  map \"mp_one\"\n  longname \"Zebra Yard\"\n  mapimage img_one\n  camoally urban\n  camoopforce desert\n"
    "  gametype \"dm aliens war\"\n  mappack 0\n  empty\n"
    "}\n"
    "{\n  map mp_two\n  longname \"alpha base\"\n  camoally woodland\n  mappack 2\n}\n"
    "{\n  map mp_three\n  longname \"Alpha Base\"\n}\n";

TEST_F(ArenaLists, ArenaBlocksBecomeMapsWithTheirKeys) {
  LoadLists(kArena, "war dom\n", {{"maps/mp/gametypes/war.txt", "\"MPUI_WAR\" \"MPUI_WAR_RECIPE\" third"}});
  ASSERT_EQ(UI_GetMapCount(), 3);
  const MapInfo* one = UI_GetMapInfo(0);
  EXPECT_STREQ(one->longname, "Zebra Yard");
  EXPECT_EQ(one->aliens, 1);
  EXPECT_EQ(one->mappack, 0);
  EXPECT_EQ(UI_GetMapInfo(2)->mappack, -1);
  EXPECT_STREQ(UI_GetMapArenaValue("EMPTY", "MP_ONE"), "<NULL>");
  EXPECT_STREQ(UI_GetMapArenaValue("mapimage", "mp_one"), "img_one");
  EXPECT_STREQ(UI_GetMapArenaValue("mapimage", "mp_none"), "");
  EXPECT_STREQ(UI_GetMapLongName("mp_none"), "mp_none");
  const char* ally = nullptr;
  const char* opforce = nullptr;
  EXPECT_TRUE(UI_GetMapCamos("mp_one", &ally, &opforce));
  EXPECT_STREQ(ally, "urban");
  EXPECT_STREQ(opforce, "desert");
  EXPECT_FALSE(UI_GetMapCamos("mp_two", &ally, &opforce));  // no opposing force
  // Sorted by long name ignoring case; equal names keep file order.
  EXPECT_STREQ(UI_GetMapInfoBySortedIndex(0)->map, "mp_two");
  EXPECT_STREQ(UI_GetMapInfoBySortedIndex(1)->map, "mp_three");
  EXPECT_STREQ(UI_GetMapInfoBySortedIndex(2)->map, "mp_one");
  // The base list holds the maps of map pack 0.
  EXPECT_EQ(UI_GetMapListCount(), 1);
  EXPECT_STREQ(UI_GetMapListName(0), "mp_one");
  EXPECT_EQ(UI_GetMapIndex("MP_THREE"), 2);

  UI_LoadGametypes();
  ASSERT_EQ(UI_GetGametypeCount(), 2);
  EXPECT_EQ(UI_GetGametypeIndex("DOM"), 1);
  EXPECT_EQ(UI_GetGametypeIndex("sd"), -1);
  EXPECT_STREQ(UI_GetGametypeDisplayName("war"), "MPUI_WAR");
  EXPECT_STREQ(UI_GetGametypeRecipeName("war"), "MPUI_WAR_RECIPE");
  EXPECT_STREQ(UI_GetGametypeInfo(0)->third, "third");
  // A type without its own file shows its name.
  EXPECT_STREQ(UI_GetGametypeDisplayName("dom"), "dom");
  EXPECT_STREQ(UI_GetGametypeDisplayName("sd"), "sd");
}

TEST_F(ArenaLists, ABlockKeepsThirtyTwoKeys) {
  std::string block = "{\n  map mp_many\n";
  for (int32_t i = 0; i < 40; ++i) block += "  key" + std::to_string(i) + " v" + std::to_string(i) + "\n";
  LoadLists(block + "}\n", "war\n");
  const MapInfo* many = UI_GetMapInfo(0);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->arenaKeyCount, 32);
  EXPECT_STREQ(many->arenaKeys[31], "key30");
}

TEST_F(ArenaLists, AnEmptyGameTypeListIsFatal) {
  LoadLists(kArena, "// nothing\n");
  std::string fatal = QzTest_FatalMessage([] { UI_LoadGametypes(); });
  EXPECT_NE(fatal.find("No game type scripts found in maps/mp/gametypes folder"), std::string::npos) << fatal;
}

}  // namespace
}  // namespace zonetest
