// The glass map that the collision-map writer puts beside a collision map, loaded from a zone
// through the real database: one piece per glass brush, its named group, and traces that the
// pane stops until it is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/world/g_glass.h"
#include "game/world/g_glass_filter.h"
#include "game/world/g_level.h"
#include "game/world/g_services.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"
#include "database/assets/world.h"
#include "script/scr_string.h"
#include "script/script.h"
#include "script/scr_vm.h"

namespace {

// The tests use this in place of Scr_NotifyLevel as the g_glassNotifyLevel hook. The notify goes
// to object 0 instead of the level, and the argument count is still handed on to the script
// runtime.
void IgnoreLevelNotify(ScrStringId name, int32_t argCount) { Scr_NotifyObject(0, name, argCount); }

class GlassZone : public fftest::FastFileFixture {
 protected:
  // State is built from the bottom up: hunk and scratch memory, the database fixture, the script
  // runtime, and last the game's constants, dvars and level. TearDown has to undo what is added
  // here, because all of it is global.
  void SetUp() override {
    // The hunk is made once and kept: TearDown does not free it, so later tests find the base set
    // and go straight on to the scratch area.
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    FastFileFixture::SetUp();
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    G_RegisterGlassDvars();
    // Clearing the level also clears its clock, so the time has to be set afterwards.
    level = {};
    level.time = 1000;
    g_glassNotifyLevel = IgnoreLevelNotify;
  }
  // The glass goes first, while the script runtime, the collision map and the zone are still up.
  // The real notify hook is put back only after that.
  void TearDown() override {
    G_FreeGlass();
    g_glassNotifyLevel = Scr_NotifyLevel;
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    std::memset(&cm(), 0, sizeof(ClipMap));  // the test's collision map goes with its zone
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  // Takes the text description the whole way a shipped map goes: parsed into a CmsMap, added to a
  // zone, laid out as a stream, read by the database and then looked up by name. That name is
  // fixed below, so the description must call itself maps/mp/mp_panes.d3dbsp.
  void LoadMap(const std::string& description) {
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(description, &map, &error)) << error;
    FFWZone zone;
    FFW_InitZone(&zone);
    ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    // The bytes are kept in a member so that they last as long as the test and do not end with
    // this function.
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    uint32_t checksum = 0;
    CM_LoadMap("maps/mp/mp_panes.d3dbsp", &checksum);
  }

  // Traces a point 200 units along x at height 64 and returns how far it got. At y -150 the line
  // crosses the first pane of kMap, at y 150 the second. A pane's near face is at x -2, so a
  // stopped trace ends near 98 / 200 = 0.49, and 1.0 means nothing was hit.
  static float TraceThroughPane(float y) {
    const float start[3] = {-100.0f, y, 64.0f};
    const float end[3] = {100.0f, y, 64.0f};
    const Bounds point{};
    TraceResult result{};
    // The filter lets the trace ask about a glass piece's present state, so a broken pane can open
    // without any change to the collision map.
    const TraceGlassFilterFn filter = &G_GlassPieceIsSolid;
    CM_TraceWorldBox(&result, start, end, &point, CONTENTS_GLASS, &filter, nullptr);
    return result.fraction;
  }
  fftest::Bytes stream_;
};

// Two panes, each 4 units thick and 100 wide, stand on a floor whose top is at z 0. Glass numbers
// in the text start at 1 but loaded pieces start at 0, so "glass 1" at y -200 to -100 becomes
// piece 0 and "glass 2" becomes piece 1.
constexpr const char* kMap = R"(
name maps/mp/mp_panes.d3dbsp
world -512 -512 -128 512 512 512
material concrete 0x200000 1
material pane 0x900000 0x10
box -512 -512 -128 512 512 0 mat concrete
box -2 -200 0 2 -100 128 mat pane glass 1
box -2 100 0 2 200 128 mat pane glass 2
glassgroup south_pane 1
glassgroup both 1 2
)";

TEST_F(GlassZone, TheWritersGlassMapLoadsWithItsPiecesAndGroups) {
  LoadMap(kMap);
  // The glass comes from the zone, so this has to follow LoadMap. It takes the short map name,
  // where CM_LoadMap takes the full path.
  G_LoadGlassForMap("mp_panes");
  ASSERT_EQ(G_GlassPieceCount(), 2u);
  int32_t count = 0;
  const uint16_t* pieces = G_GlassFindGroup(ScrStr_FindText("both"), &count);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pieces[0], 0);
  EXPECT_EQ(pieces[1], 1);
  // Piece 0 is in this group as well as in "both": groups may share pieces.
  pieces = G_GlassFindGroup(ScrStr_FindText("south_pane"), &count);
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(count, 1);
}

TEST_F(GlassZone, APaneStopsTracesUntilItIsBroken) {
  LoadMap(kMap);
  G_LoadGlassForMap("mp_panes");
  EXPECT_LT(TraceThroughPane(-150.0f), 1.0f);
  EXPECT_LT(TraceThroughPane(150.0f), 1.0f);
  // Thirty points of damage, given without a point or direction, are enough to crack the pane but
  // not to open it.
  G_GlassDamagePiece(0, 30, nullptr, nullptr);
  EXPECT_LT(TraceThroughPane(-150.0f), 1.0f);  // cracked glass still blocks
  const float point[3] = {0.0f, -150.0f, 64.0f};
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  G_GlassDestroyPiece(0, point, dir);
  EXPECT_EQ(TraceThroughPane(-150.0f), 1.0f);
  // The second pane guards against a filter that opens all glass once one piece is gone.
  EXPECT_LT(TraceThroughPane(150.0f), 1.0f);
}

// The game's own traces take the glass filter: a bullet's line goes on through a destroyed
// pane, stops on an intact one, and sight and the blocked test agree.
TEST_F(GlassZone, TheGameTracesGoThroughADestroyedPaneOnly) {
  LoadMap(kMap);
  G_LoadGlassForMap("mp_panes");
  const float point[3] = {0.0f, -150.0f, 64.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  G_GlassDestroyPiece(0, point, dir);
  // The y of each case picks the pane: -150 meets the destroyed piece 0, 150 the intact piece 1.
  struct Case {
    float y;
    bool open;
  } cases[] = {{-150.0f, true}, {150.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const float start[3] = {-100.0f, c.y, 64.0f}, end[3] = {100.0f, c.y, 64.0f};
    TraceResult r{};
    G_TraceWorldPoint(&r, start, end, WORLD_NO_ENTITY, CONTENTS_GLASS, nullptr);
    EXPECT_EQ(r.fraction == 1.0f, c.open);
    G_TraceWorldPointNoStaticModels(&r, start, end, WORLD_NO_ENTITY, CONTENTS_GLASS, nullptr);
    EXPECT_EQ(r.fraction == 1.0f, c.open);
    // The small box stays well inside a pane's 100-unit width at either y, so the edges play no
    // part in the result.
    const Bounds box{{0, 0, 0}, {4, 4, 4}};
    G_TraceWorld(&r, start, end, &box, WORLD_NO_ENTITY, CONTENTS_GLASS);
    EXPECT_EQ(r.fraction == 1.0f, c.open);
    EXPECT_EQ(G_SightTraceClear(start, end, WORLD_NO_ENTITY, WORLD_NO_ENTITY, CONTENTS_GLASS, 0), c.open);
    bool blocked = !c.open;
    EXPECT_EQ(G_TraceBlocked(&blocked, start, end, WORLD_NO_ENTITY, WORLD_NO_ENTITY, CONTENTS_GLASS), !c.open);
  }
}

TEST_F(GlassZone, APhysicsObjectMovingThroughAPaneBreaksItWhereItHit) {
  LoadMap(kMap);
  G_LoadGlassForMap("mp_panes");
  // The point lies inside the second pane, within x -2 to 2 and y 100 to 200, so only piece 1 is
  // on the way.
  const float position[3] = {0.0f, 150.0f, 64.0f};
  const float velocity[3] = {50.0f, 0.0f, 0.0f};
  G_GlassPhysicsImpact(position, velocity);
  EXPECT_EQ(G_GlassPieceState(1), GLASS_DESTROYED);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_INTACT);
  EXPECT_NE(G_GlassPieceRecord(1)->impactDir, GLASS_NO_IMPACT);
  // Nothing glass on the way: nothing breaks.
  const float away[3] = {300.0f, 0.0f, 64.0f};
  // Piece 0 is the one checked afterwards, since piece 1 is already broken and could not show a
  // second break.
  G_GlassPhysicsImpact(away, velocity);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_INTACT);
}

TEST_F(GlassZone, TheSampleArenasPaneIsOnePieceOfItsNamedGroup) {
  // SetUp prepared the database for a zone read from memory. This test starts it afresh and
  // registers the zone under the arena's own name before reading the built file.
  ResetDatabase();
  AddZone(1, "mp_stadium", DB_ZONE_CODE);
  g_loadingZoneIndex = 1;
  Hunk_InitZoneMemory();
  ASSERT_TRUE(Sys_LoadFastFileKey(QZ_PUBLIC_KEY));
  const fftest::Bytes file = fftest::ReadFileBytes(QZ_BINARY_DIR "/bin/mp_stadium.ff");
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Fatal([&] { ReadFromFile(file, "mp_stadium.ff"); }), "");
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_stadium.d3dbsp", &checksum);
  G_LoadGlassForMap("mp_stadium");
  ASSERT_EQ(G_GlassPieceCount(), 1u);
  int32_t count = 0;
  const uint16_t* pieces = G_GlassFindGroup(ScrStr_FindText("east_pane"), &count);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(pieces[0], 0);
  const float west[3] = {500.0f, 300.0f, 64.0f}, east[3] = {700.0f, 300.0f, 64.0f};
  const Bounds point{};
  const TraceGlassFilterFn filter = &G_GlassPieceIsSolid;
  TraceResult r{};
  CM_TraceWorldBox(&r, west, east, &point, CONTENTS_GLASS, &filter, nullptr);
  // The line is 200 units long, so 0.5 give or take 0.01 puts the pane's face between x 598 and
  // 602.
  EXPECT_NEAR(r.fraction, 0.5f, 0.01f);
  G_GlassDestroyPiece(0, nullptr, nullptr);
  // A fresh result keeps the first trace's fraction from being taken for the second's.
  r = TraceResult{};
  CM_TraceWorldBox(&r, west, east, &point, CONTENTS_GLASS, &filter, nullptr);
  EXPECT_EQ(r.fraction, 1.0f);
  Sys_LoadFastFileKey(nullptr);
}

// The only brush carries glass 1 while the group asks for piece 2, so the text is refused while
// the map is being built, before there is any zone. Only part of the message is compared, which
// leaves the rest of its wording free to change.
TEST_F(GlassZone, AGroupNamingAPieceNoBrushHasIsRefused) {
  CmsMap map;
  std::string error;
  EXPECT_FALSE(CMS_BuildFromText("name maps/mp/x.d3dbsp\nworld 0 0 0 1 1 1\nbox 0 0 0 1 1 1 glass 1\nglassgroup g 2\n",
                                 &map, &error));
  EXPECT_NE(error.find("names a piece no brush has"), std::string::npos) << error;
}

}  // namespace
