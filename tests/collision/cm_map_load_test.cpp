// Collision maps written by the map writer into a zone and loaded through the real database:
// the loaded record traces like the map built in memory, bad maps are refused, and the
// accessors read what the zone carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collision/cm_test_support.h"
#include "collision_map_writer/cm_map_zone.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/program_files_key.h"
#include "database/asset_link.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "script/scr_string.h"

namespace {

using cmtest::Box;

// Turns short text descriptions into collision maps, writes them into a zone, reads that zone back
// through the database and checks what the collision code then reports. LoadZone covers the path
// from text to database, and CM_LoadMap must follow it before cm() and its accessors describe the
// map. The tests share the global clip map, the database and the hunk, so a test that loads
// repeatedly calls Fresh before each load. This arena is the common input, and the expected
// numbers below derive from its lines. A separate group stops at the text parser and checks its
// error messages.
const char* const kArena = R"(
name maps/mp/mp_test.d3dbsp
world -1024 -1024 -256 1024 1024 512
checksum 0x5eed1234
material concrete 0x200000 1
material pane 0x300000 0x10
box -1024 -1024 -256 1024 1024 -240 mat concrete
box -300 -40 -240 -260 40 0 mat concrete
rbox 300 200 -200 40 40 40 0 30 0 mat concrete
box 100 -310 -240 104 -250 -150 mat pane glass 1
floor 400 -400 -240  700 -400 -120  700 -100 -120  400 -100 -240 mat concrete
model -32 -32 -32 32 32 32 mat concrete
static props/crate 0 500 -240 1 16 16 16
trigger 0x40000 -64 -64 -240 64 64 -100 slab 0 1 0 0 32
reserved Door_A
reserved window
spawn 7 mp_dm_spawn 10 20 -200 0 90 0 target north noteworthy "first one"
spawn 65535 mp_tdm_spawn_axis_start -5 -6 -7 1 2 3
entity classname worldspawn
entity classname info_player_start origin "0 0 -200"
)";

class MapLoadTest : public fftest::FastFileFixture {
 protected:
  // The hunk outlives a single test, so it is set up just once, when no earlier test has given it
  // a base. The base fixture's SetUp runs first.
  void SetUp() override {
    FastFileFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    Sys_SetDatabaseIdle(true);
  }
  // Zeroes the global clip map before the base fixture tears down, so the next test can't read the
  // record this one loaded.
  void TearDown() override {
    std::memset(&cm(), 0, sizeof(ClipMap));
    FastFileFixture::TearDown();
  }

  // A fresh database with an empty zone 1 to load into.
  void Fresh() {
    // The order matters: the reset comes first because the zone added next must survive it. The
    // loading index has to name the same slot that AddZone fills, here 1.
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    g_loadingZoneIndex = 1;
    Hunk_InitZoneMemory();
  }

  // Writes the map into a zone (after `damage`, when given) and reads it as zone 1.
  std::string LoadZone(const std::string& description, const std::function<void(CmsMap*)>& damage = nullptr) {
    // Each stage reports failure as text with its own prefix, and an empty string means that all
    // of them passed. Callers therefore compare with "" and a failure message shows which stage
    // stopped.
    CmsMap map;
    std::string error;
    if (!CMS_BuildFromText(description, &map, &error)) return "description: " + error;
    // Damage is applied after the text has been parsed and before the zone is written, so a test
    // can plant an index that a description could not be relied on to produce.
    if (damage) damage(&map);
    FFWZone zone;
    if (!CMS_AddToZone(&zone, map, &error)) return "zone: " + error;
    FFWLayout layout;
    if (!FFW_LayOutZone(zone, &layout, &error)) return "layout: " + error;
    // Fatal hands back the message of a fatal error raised during the read, or an empty string if
    // there was none, which becomes the result of the whole load.
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(layout.stream)); });
  }
};

// Filled by position in Segments, so the field order is part of its use: start, end, then the
// swept shape.
struct Segment {
  float start[3], end[3];
  Bounds bounds;
};

// Forty crossing sweeps from a fixed formula, so both runs trace identical input. Starts run from
// x = -900 to 855 while ends run from 800 back to -799. Every fourth sweep is a point, and the
// rest are boxes whose half height grows from 21 (i = 1) to 59 (i = 39).
std::vector<Segment> Segments() {
  std::vector<Segment> out;
  for (int i = 0; i < 40; ++i) {
    const float f = static_cast<float>(i);
    out.push_back({{-900 + 45 * f, -700 + 37 * f, 300 - 11 * f}, {800 - 41 * f, 600 - 29 * f, -250 + 3 * f},
                   i % 4 == 0 ? cmtest::kPoint : Box(15, 15, 20 + f)});
  }
  // Start equals end, which adds a position test to the sweeps. The box bottom is at -200 - 35 =
  // -235, five units above the floor brush's top at -240.
  out.push_back({{0, 0, -200}, {0, 0, -200}, Box(15, 15, 35)});
  return out;
}

// Traces the same segments twice, first against the map installed straight from memory and then
// against the one read from the zone. The first results are copied into vectors because the map
// and its image handle end with their block.
TEST_F(MapLoadTest, TheLoadedMapTracesLikeTheMapBuiltInMemory) {
  std::vector<TraceResult> inMemory;
  // Each brush's faces: edge counts, adjacency offsets and the faces around each, as bytes.
  auto faces = [] {
    // Flattening to bytes lets two maps at different addresses be compared by value. It reads
    // whatever cm() holds when called, so it has to run once while each map is installed.
    std::vector<uint8_t> out;
    const ClipBrushSet& set = *cm().brushSet;
    for (uint32_t b = 0; b < set.brushCount; ++b) {
      const ClipBrush& brush = set.brushes[b];
      auto face = [&](uint32_t count, uint32_t first) {
        // The count goes in before the neighbours, so a face with no edges still leaves one byte
        // and faces can't run together unnoticed. A quad takes 1 + 4 = 5 bytes. The arena gives 4
        // * 6 * 5 = 120 for its plain boxes, plus 6 + 30 for the turned one, 156 in all.
        out.push_back(static_cast<uint8_t>(count));
        for (uint32_t i = 0; i < count; ++i) out.push_back(brush.baseAdjacentSide[first + i]);
      };
      // The low bit of f picks the row and the remaining bits the column, so f = 5 reads [1][2].
      // The six axial faces come before the brush's own sides.
      for (int f = 0; f < 6; ++f) face(brush.edgeCount[f & 1][f >> 1], brush.firstAdjacentSideOffsets[f & 1][f >> 1]);
      for (uint32_t i = 0; i < brush.numSides; ++i) face(brush.sides[i].edgeCount, brush.sides[i].firstAdjacentSideOffset);
    }
    return out;
  };
  std::vector<uint8_t> facesInMemory;
  {
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kArena, &map, &error)) << error;
    CmsImageHandle image = CMS_InstallImage(map);
    facesInMemory = faces();
    for (const Segment& s : Segments()) {
      TraceResult r;
      CM_TraceWorldBox(&r, s.start, s.end, &s.bounds, CONTENTS_ALL, &CM_GlassFilterGame, nullptr);
      inMemory.push_back(r);
    }
  }
  ASSERT_EQ(LoadZone(kArena), "");
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum);
  EXPECT_EQ(checksum, 0x5eed1234u);
  EXPECT_STREQ(cm().name, "maps/mp/mp_test.d3dbsp");
  EXPECT_EQ(faces(), facesInMemory);
  // Four boxes of six quads, and the turned box: its six sides are quads, its bounds no faces.
  EXPECT_EQ(facesInMemory.size(), 4u * 6u * 5u + 6u + 6u * 5u);
  const std::vector<Segment> segments = Segments();
  int hits = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    TraceResult r;
    CM_TraceWorldBox(&r, s.start, s.end, &s.bounds, CONTENTS_ALL, &CM_GlassFilterGame, nullptr);
    // Compares the raw bytes, so a difference in the last bit of a fraction or normal fails here
    // where a tolerance would hide it.
    EXPECT_EQ(std::memcmp(&r, &inMemory[i], sizeof(r)), 0) << "segment " << i;
    hits += r.fraction < 1.0f;
  }
  // Guards against an empty comparison: if the segments all missed, the two runs would agree
  // without testing any contact.
  EXPECT_GT(hits, 10);
}

TEST_F(MapLoadTest, TheSampleArenaLoadsFromItsSignedZone) {
  // The same steps as Fresh, but with the zone named after the fast file that is read below.
  ResetDatabase();
  AddZone(1, "mp_stadium", DB_ZONE_CODE);
  g_loadingZoneIndex = 1;
  Hunk_InitZoneMemory();
  // The key has to be in place before the signed file is read. It is given back with a null at the
  // end so that later tests don't run with it.
  ASSERT_TRUE(Sys_LoadFastFileKey(QZ_PUBLIC_KEY));
  const fftest::Bytes file = fftest::ReadFileBytes(QZ_BINARY_DIR "/bin/mp_stadium.ff");
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Fatal([&] { ReadFromFile(file, "mp_stadium.ff"); }), "");
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_stadium.d3dbsp", &checksum);
  EXPECT_EQ(checksum, 0x51ad1001u);
  // A player dropped at a spawn point lands on the ground and can walk to a wall.
  const Bounds player = Box(15, 15, 35, 0, 0, 35);
  // The player box is centred 35 above its origin, so the origin is at the feet. Falling from z =
  // 100 toward -100, a fraction of one half puts the feet at about 0. The tolerance of 0.01 is 2
  // units here and covers the small gap kept before a surface.
  const float spawn[3] = {-1200, -1200, 100}, below[3] = {-1200, -1200, -100};
  TraceResult r;
  CM_TraceWorldBox(&r, spawn, below, &player, CONTENTS_SOLID, &CM_GlassFilterGame, nullptr);
  EXPECT_NEAR(r.fraction, 100.0f / 200.0f, 0.01f);
  EXPECT_EQ(r.walkable, 1);
  // Starts one unit above the ground so the walk isn't stopped by the floor. Moving toward -x, the
  // wall met must face back along +x.
  const float ground[3] = {-1200, -1200, 1}, west[3] = {-1600, -1200, 1};
  CM_TraceWorldBox(&r, ground, west, &player, CONTENTS_SOLID, &CM_GlassFilterGame, nullptr);
  EXPECT_NEAR(r.normal[0], 1.0f, 1e-6f);
  EXPECT_TRUE(CM_IsInlineModelIndexValid(1));
  EXPECT_NE(std::string(CM_GetMapEntityString()).find("mp_dm_spawn"), std::string::npos);
  EXPECT_EQ(CM_FindReservedEntityName("door_north"), 0);
  ASSERT_EQ(CM_GetSpawnPointCount(), 4u);
  EXPECT_STREQ(ScrStr_ToText(CM_GetSpawnPoint(3)->classname), "mp_dm_spawn");
  Sys_LoadFastFileKey(nullptr);
}

TEST_F(MapLoadTest, AccessorsReadTheLoadedMap) {
  ASSERT_EQ(LoadZone(kArena), "");
  uint32_t checksum;
  CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum);
  EXPECT_STREQ(CM_GetMapEntityString(),
               "{\n0 \"classname\" \"worldspawn\"\n}\n{\n0 \"classname\" \"info_player_start\"\n0 \"origin\" \"0 0 -200\"\n}\n");
  ASSERT_TRUE(CM_IsInlineModelIndexValid(1));
  EXPECT_EQ(CM_GetInlineModelContents(1), CONTENTS_SOLID);
  Bounds b;
  CM_GetInlineModelBounds(0, &b);
  // Model 0 is the world itself, -1024 to 1024 across, hence a half size of 1024.
  EXPECT_FLOAT_EQ(b.halfSize[0], 1024.0f);
  CM_GetTriggerModelBounds(0, &b);
  // The trigger spans z from -240 to -100, so its middle is at -170.
  EXPECT_FLOAT_EQ(b.midPoint[2], -170.0f);
  EXPECT_EQ(CM_GetTriggerModelContents(0), 0x40000);
  // Both points are inside the trigger's box, which reaches 64 in y. The slab keeps only 32 each
  // way along y, so y = 20 counts and y = 40 does not.
  const float inTrigger[3] = {0, 20, -200}, besideSlab[3] = {0, 40, -200};
  EXPECT_EQ(CM_TriggerContentsAtPoint(0, inTrigger), 0x40000);
  EXPECT_EQ(CM_TriggerContentsAtPoint(0, besideSlab), 0);
  EXPECT_EQ(CM_GetReservedEntityNameCount(), 2u);
  EXPECT_EQ(CM_FindReservedEntityName("window"), 1);
  // The map spells this name Door_A, so the lookup ignores case on both sides. A name that is not
  // reserved gives -1, because 0 is a valid position.
  EXPECT_EQ(CM_FindReservedEntityName("DOOR_a"), 0);
  EXPECT_EQ(CM_FindReservedEntityName("never_interned_name_q7"), -1);
  EXPECT_EQ(CM_FindReservedEntityName("classname"), -1);
  // The spawn-point list, with its names as script strings and without the absent ones.
  ASSERT_EQ(CM_GetSpawnPointCount(), 2u);
  const MapSpawnPoint* first = CM_GetSpawnPoint(0);
  // The index is the number written on the spawn line and is unrelated to the position in the
  // list, which is 0 here.
  EXPECT_EQ(first->index, 7);
  EXPECT_STREQ(ScrStr_ToText(first->classname), "mp_dm_spawn");
  EXPECT_STREQ(ScrStr_ToText(first->target), "north");
  EXPECT_STREQ(ScrStr_ToText(first->noteworthy), "first one");
  EXPECT_EQ(std::vector<float>(first->origin, first->origin + 3), (std::vector<float>{10, 20, -200}));
  EXPECT_EQ(std::vector<float>(first->angles, first->angles + 3), (std::vector<float>{0, 90, 0}));
  const MapSpawnPoint* second = CM_GetSpawnPoint(1);
  // The highest index the description accepts must come back unchanged.
  EXPECT_EQ(second->index, 65535);
  EXPECT_STREQ(ScrStr_ToText(second->classname), "mp_tdm_spawn_axis_start");
  // An option left off the spawn line is string 0, not an empty name.
  EXPECT_EQ(second->target, 0u);
  EXPECT_EQ(second->noteworthy, 0u);
  EXPECT_EQ(std::vector<float>(second->angles, second->angles + 3), (std::vector<float>{1, 2, 3}));
  // The glass pane: hit kind 4 with its glass word.
  TraceResult r;
  // Runs along y through the middle of the pane's thickness (x from 100 to 104) and meets its face
  // at y = -310 after 90 units.
  const float a[3] = {102, -400, -200}, c[3] = {102, -200, -200};
  CM_TraceWorldBox(&r, a, c, &cmtest::kPoint, CONTENTS_ALL, &CM_GlassFilterGame, nullptr);
  EXPECT_EQ(r.hitType, TRACE_HITTYPE_GLASS);
  EXPECT_EQ(CM_TraceHitGlassId(&r), 1);
}

TEST_F(MapLoadTest, TheHeldAddOnRecordNumbersItsTriggersAfterTheMapsAndCarriesTheFurtherEntityText) {
  ASSERT_EQ(LoadZone(kArena), "");
  uint32_t checksum;
  CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum);
  // With no add-on record linked, both accessors answer null even though a map is loaded.
  EXPECT_EQ(CM_GetAddonEntityString(), nullptr);
  EXPECT_EQ(CM_GetAddonTriggerSet(), nullptr);

  // An add-on record as its zone carries it: name, entity text at 8, trigger models at 24.
  static char text[] = "{\n0 \"classname\" \"script_origin\"\n}\n";
  // The linked record keeps pointers to these arrays, so they are static and stay valid after the
  // test body returns.
  static TriggerHull hulls[1] = {};
  hulls[0].bounds = Box(8, 8, 8, 500, 0, -200);
  hulls[0].contents = 0x80000;
  // The fields are contents, hull count and first hull. Both models share hull 0 and differ only
  // in contents, which is enough to tell them apart below.
  static TriggerModel models[2] = {{0x80000, 1, 0}, {0x40, 1, 0}};
  TriggerSet triggers{};
  triggers.count = 2;
  triggers.models = models;
  triggers.hullCount = 1;
  triggers.hulls = hulls;
  XAssetHeader record = MakeRecord(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/mp_test_addon", 0);
  char* textAt = text;
  // Copies the pointer itself into the record, not the characters it points to.
  std::memcpy(static_cast<uint8_t*>(record.data) + 8, &textAt, sizeof(textAt));
  std::memcpy(static_cast<uint8_t*>(record.data) + 24, &triggers, sizeof(triggers));
  DB_LockWrite();
  ASSERT_NE(DB_LinkXAssetEntry(ASSET_TYPE_ADDON_MAP_ENTS, &record), nullptr);
  DB_UnlockWrite();

  EXPECT_STREQ(CM_GetAddonEntityString(), text);
  // The map has one trigger model of its own; number 1 is the add-on's first, 2 its second.
  EXPECT_EQ(CM_GetTriggerModelContents(0), 0x40000);
  // The map owns one trigger model, so number 1 becomes 1 - 1 = 0 in the add-on's array and number
  // 2 becomes 1.
  EXPECT_EQ(CM_GetTriggerModelContents(1), 0x80000);
  EXPECT_EQ(CM_GetTriggerModelContents(2), 0x40);
  Bounds b;
  CM_GetTriggerModelBounds(1, &b);
  EXPECT_FLOAT_EQ(b.midPoint[0], 500.0f);
}

TEST_F(MapLoadTest, AnAddOnRecordWhoseTriggerIndicesLeaveTheirArraysIsRefusedWithTheMap) {
  struct Case {
    const char* name;
    TriggerModel model;
    uint16_t hullSlabs;
    bool loads;
  };
  // The add-on has one hull and no slabs. A first hull of 3 is past the single hull, and a slab
  // count of 2 asks for slabs that don't exist. The intact case shows that the record is otherwise
  // acceptable.
  const Case cases[] = {
      {"intact", {0x80000, 1, 0}, 0, true},
      {"hull beyond the hulls", {0x80000, 1, 3}, 0, false},
      {"slab beyond the slabs", {0x80000, 1, 0}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_EQ(LoadZone(kArena), "");
    // Static arrays keep their values between passes, so the slab count and the model are written
    // again for each case.
    static TriggerHull hulls[1] = {};
    hulls[0].bounds = Box(8, 8, 8, 500, 0, -200);
    hulls[0].contents = 0x80000;
    hulls[0].slabCount = c.hullSlabs;
    static TriggerModel models[1];
    models[0] = c.model;
    TriggerSet triggers{};
    triggers.count = 1;
    triggers.models = models;
    triggers.hullCount = 1;
    triggers.hulls = hulls;
    XAssetHeader record = MakeRecord(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/mp_test_addon", 0);
    std::memcpy(static_cast<uint8_t*>(record.data) + 24, &triggers, sizeof(triggers));
    // The record is linked before CM_LoadMap, because it is the map load that checks the add-on's
    // indices. The resulting error names the map, not the add-on.
    DB_LockWrite();
    ASSERT_NE(DB_LinkXAssetEntry(ASSET_TYPE_ADDON_MAP_ENTS, &record), nullptr);
    DB_UnlockWrite();
    uint32_t checksum;
    const std::string fatal = QzTest_FatalMessage([&] { CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum); });
    EXPECT_EQ(fatal, c.loads ? "" : "Disc read error 'maps/mp/mp_test.d3dbsp'");
    Com_ResetErrorStateForTest();
  }
}

TEST_F(MapLoadTest, AReservedNameLongerThanATextBufferIsFoundThroughItsLowerCaseString) {
  const std::string name = std::string(1500, 'q') + "_door";
  // The long name has 1505 characters and is reserved second, so it must be found at position 1.
  ASSERT_EQ(LoadZone("name maps/mp/bare.d3dbsp\nworld -64 -64 -64 64 64 64\nreserved window\nreserved " + name + "\n"), "");
  uint32_t checksum;
  CM_LoadMap("maps/mp/bare.d3dbsp", &checksum);
  std::string upper = name;
  upper.replace(upper.size() - 4, 4, "DOOR");
  EXPECT_EQ(CM_FindReservedEntityName(upper.c_str()), 1);
  EXPECT_EQ(CM_FindReservedEntityName("WINDOW"), 0);
}

TEST_F(MapLoadTest, EveryThreadSlotGetsATraceRecordEvenWithoutPartitions) {
  ASSERT_EQ(LoadZone("name maps/mp/bare.d3dbsp\nworld -64 -64 -64 64 64 64\n"), "");
  uint32_t checksum;
  CM_LoadMap("maps/mp/bare.d3dbsp", &checksum);
  // Goes through each slot by number, since the calling thread's own record would say nothing
  // about the others.
  for (uint32_t slot = 0; slot < CM_TRACE_THREAD_RECORD_COUNT; ++slot) {
    const auto* record = static_cast<const TraceThreadRecord*>(Sys_GetSlotTraceRecord(slot));
    EXPECT_EQ(record->checkCount, 0);
    EXPECT_NE(record->partitionStamps, nullptr);
    EXPECT_NE(record->scratch, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->scratch) % 128, 0u);
  }
  TraceThreadRecord mine;
  // Fills a local copy and takes the next count, so the first trace after a load carries 1.
  CM_BeginTraceThreadRecord(&mine);
  EXPECT_EQ(mine.checkCount, 1);
}

// Every trace counts on its thread for the life of a map: the count wraps instead of
// overflowing, and skips 0, the stamp of every partition no trace has met yet.
TEST_F(MapLoadTest, TheTraceCountWrapsAndNeverTakesTheStampOfUntouchedPartitions) {
  ASSERT_EQ(LoadZone("name maps/mp/bare.d3dbsp\nworld -64 -64 -64 64 64 64\n"), "");
  uint32_t checksum;
  CM_LoadMap("maps/mp/bare.d3dbsp", &checksum);
  // This is the thread's live record. Setting its count steers the next trace, while the result is
  // read from the local copy.
  auto* record = static_cast<TraceThreadRecord*>(Sys_GetThreadValue(THREAD_VALUE_TRACE));
  ASSERT_NE(record, nullptr);
  const struct {
    int32_t before;
    int32_t after;
  } cases[] = {{5, 6}, {INT32_MAX, INT32_MIN}, {-1, 1}};
  // From -1 the next value would be 0, which is skipped, so the count becomes 1. From INT32_MAX it
  // continues at INT32_MIN.
  for (const auto& c : cases) {
    record->checkCount = c.before;
    TraceThreadRecord mine;
    CM_BeginTraceThreadRecord(&mine);
    EXPECT_EQ(mine.checkCount, c.after) << c.before;
  }
  record->checkCount = 0;
}

TEST_F(MapLoadTest, AnEmptyNameIsADropErrorBeforeAnyLookup) {
  // A marker value: finding 7 afterwards proves that the failed load never wrote its output.
  uint32_t checksum = 7;
  EXPECT_TRUE(QzTest_Unwound([&] { CM_LoadMap("", &checksum); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "CM_LoadMap: NULL name");
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_EQ(checksum, 7u);
}

TEST(MapDescription, BadSpawnLinesAreRefusedWithTheirLine) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"spawn -1 mp_dm_spawn 0 0 0 0 0 0", "a spawn index is 0..65535"},
      {"spawn 65536 mp_dm_spawn 0 0 0 0 0 0", "a spawn index is 0..65535"},
      {"spawn 1 \"\" 0 0 0 0 0 0", "a spawn point needs a classname"},
      {"spawn 1 mp_dm_spawn 0 0 0 0 0", "a number is missing"},
      {"spawn 1 mp_dm_spawn 0 0 0 0 0 0 team axis", "unknown option \"team\""},
      {"spawn 1 mp_dm_spawn 0 0 0 0 0 0 target", "a name is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CmsMap map;
    std::string error;
    EXPECT_FALSE(CMS_BuildFromText(std::string("name m\nworld 0 0 0 1 1 1\n") + c.line + "\n", &map, &error));
    EXPECT_EQ(error, std::string("line 3: ") + c.error);
  }
}

TEST_F(MapLoadTest, AMapWhoseIndicesLeaveTheirArraysIsRefused) {
  struct Damage {
    const char* name;
    std::function<void(CmsMap*)> apply;
  };
  // Each entry breaks a single index and leaves the rest of the arena intact, so a refusal can
  // only come from that one. For instance, the arena has one trigger hull, and a first hull of 4
  // lies beyond it.
  const Damage damages[] = {
      {"leaf brush beyond the brushes", [](CmsMap* m) { m->leafBrushLists.back().brushes[0] = 999; }},
      {"plane tree child pointing back", [](CmsMap* m) { m->nodes.back().children[0] = 0; }},
      {"leaf beyond the leaves", [](CmsMap* m) { m->nodes[0].children[1] = -500; }},
      {"partition triangles beyond the triangles", [](CmsMap* m) { m->partitions[0].firstTri = 40; }},
      {"triangle vertex beyond the vertices", [](CmsMap* m) { m->triIndices[1] = 900; }},
      {"tree node child pointing back", [](CmsMap* m) { m->aabbNodes[0].u = 0; }},
      {"side material beyond the materials", [](CmsMap* m) { m->sides[0].material = 9; }},
      {"leaf triangle trees beyond the trees", [](CmsMap* m) { m->leaves[0].collAabbCount = 200; }},
      {"trigger hull beyond the hulls", [](CmsMap* m) { m->triggerModels[0].firstHull = 4; }},
      {"trigger slab beyond the slabs", [](CmsMap* m) { m->triggerHulls[0].slabCount = 3; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Fresh();
    // The damaged zone still reads without an error. The refusal belongs to CM_LoadMap, which
    // checks the indices before the map is used.
    ASSERT_EQ(LoadZone(kArena, d.apply), "");
    uint32_t checksum;
    EXPECT_EQ(QzTest_FatalMessage([&] { CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum); }),
              "Disc read error 'maps/mp/mp_test.d3dbsp'");
    Com_ResetErrorStateForTest();
  }
}

}  // namespace
