// Zone loads on the real database thread: queue order, the done flag and the waits, missing
// zones, unload and reload, and the map's zone groups.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/patch_fetch.h"
#include "database/zones_test_support.h"

namespace zonetest {
namespace {

using Names = std::vector<std::string>;

class ZonesLoad : public ZonesFixture {};

TEST_F(ZonesLoad, VariantsLoadInQueueOrderAndMissingPatchesAreSkipped) {
  WriteZone("mp_foo", {{"which.txt", "base"}, {"base_only.txt", "b"}});
  WriteZone("patch_mp_foo", {{"patch_only.txt", "p"}});
  WriteZone("eng_mp_foo", {{"eng_only.txt", "e"}});
  // eng_patch_mp_foo is missing: skipped without a word.
  Load("mp_foo", DB_ZONE_MAP);
  EXPECT_EQ(LoadedZones(), (Names{"patch_mp_foo", "eng_mp_foo", "mp_foo"}));
  EXPECT_EQ(DatabaseThreadFatal(), "");
  EXPECT_EQ(RawText("base_only.txt"), "b");
  EXPECT_EQ(RawText("patch_only.txt"), "p");
  EXPECT_EQ(RawText("eng_only.txt"), "e");
  EXPECT_TRUE(Sys_AreZoneLoadsSynced());
  EXPECT_FALSE(Sys_IsDatabaseHoldingServer());
  for (int32_t i = 0; i < g_zoneCount; ++i) {
    const XZone& zone = g_zones[g_zoneLoadOrder[i]];
    EXPECT_EQ(zone.synced, 1u) << zone.name;
    EXPECT_EQ(zone.flags, DB_ZONE_MAP) << zone.name;
    EXPECT_EQ(zone.allocKind, 1u) << zone.name;  // map zones fill the high end
    EXPECT_EQ(zone.fileHandle, PLAT_INVALID_FILE) << zone.name;
  }
  EXPECT_EQ(DB_GetQueuedZoneFlags(), DB_ZONE_MAP);
}

TEST_F(ZonesLoad, MissingZonesThatMayBeSkippedAndOnesThatMayNot) {
  WriteZone("mp_foo", {{"a.txt", "a"}});
  // A missing "_path" or "_load" zone does not stop the batch.
  Change({{"mp_foo_path", DB_ZONE_MAP, 0}, {"mp_foo_load", DB_ZONE_MAP, 0}, {"mp_foo", DB_ZONE_MAP, 0}}, 0);
  EXPECT_EQ(DatabaseThreadFatal(), "");
  EXPECT_EQ(LoadedZones(), (Names{"mp_foo"}));
  // Any other missing zone ends the program, even one flagged as possibly missing.
  Change({{"mp_gone", DB_ZONE_MAP | DB_ZONE_MAY_BE_MISSING, 0}}, 0);
  EXPECT_EQ(DatabaseThreadFatal(), "MENU_CONTENT_NOT_AVAILABLE");
  EXPECT_EQ(LoadedZones(), (Names{"mp_foo"}));
}

TEST_F(ZonesLoad, QueueingWithWaitReturnsOnceTheBatchIsBegunAndTheWaitUntilItIsLoaded) {
  WriteZone("mp_slow", {{"slow.txt", "s"}});
  g_holdRawFileReads = 1;
  XZoneInfo info = {"mp_slow", DB_ZONE_MAP, 0};
  DB_QueueZones(&info, 1, 1);
  // Back while the zone's first asset is still being read.
  EXPECT_TRUE(DB_AreZonesDone());
  EXPECT_FALSE(Sys_IsDatabaseIdle());
  EXPECT_FALSE(Sys_AreZoneLoadsSynced());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_rawFileReadsWaiting.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_rawFileReadsWaiting.load(), 1);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "slow.txt"));
  g_holdRawFileReads = 0;
  DB_WaitUntilZonesLoaded();
  EXPECT_TRUE(Sys_AreZoneLoadsSynced());
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "slow.txt"));
}

TEST_F(ZonesLoad, ARawFileOfAZoneStillLoadingIsWaitedForNotReportedMissing) {
  WriteZone("mp_slow", {{"late.cfg", "set late 1"}});
  g_holdRawFileReads = 1;
  XZoneInfo info = {"mp_slow", DB_ZONE_MAP, 0};
  DB_QueueZones(&info, 1, 1);
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_holdRawFileReads = 0;
  });
  // Neither the file nor the default raw file exists yet: the copy waits for the load.
  EXPECT_EQ(RawText("late.cfg"), "set late 1");
  release.join();
  // Once the database is idle a missing name is missing at once.
  EXPECT_EQ(RawText("never.cfg"), "<missing>");
}

TEST_F(ZonesLoad, ASuspendDuringALoadStopsTheThreadAtTheNextAssetBoundary) {
  WriteZone("mp_two", {{"one.txt", "1"}, {"two.txt", "2"}});
  g_holdRawFileReads = 1;
  XZoneInfo info = {"mp_two", DB_ZONE_MAP, 0};
  DB_QueueZones(&info, 1, 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_rawFileReadsWaiting.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(DB_IsLoadingZone());
  std::atomic<bool> suspended{false};
  std::thread requester([&] {
    DB_SuspendDatabaseThread();
    suspended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(suspended.load());  // inside an asset: it waits for the boundary
  g_holdRawFileReads = 0;
  requester.join();
  EXPECT_TRUE(DB_IsDatabasePaused());
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "one.txt"));
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "two.txt"));
  EXPECT_FALSE(Sys_IsDatabaseIdle());
  DB_ResumeDatabaseThread();
  DB_WaitUntilZonesLoaded();
  EXPECT_EQ(RawText("two.txt"), "2");
}

TEST_F(ZonesLoad, ASuspendOutsideALoadReturnsAtOnceAndHoldsTheNextZoneBeforeItBegins) {
  WriteZone("mp_held", {{"held.txt", "h"}});
  DB_SuspendDatabaseThread();  // the thread rests between batches
  EXPECT_TRUE(DB_IsDatabasePaused());
  XZoneInfo info = {"mp_held", DB_ZONE_MAP, 0};
  DB_QueueZones(&info, 1, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(DB_IsDatabasePaused());
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "held.txt"));
  // A second suspend while it is held returns at once too.
  DB_SuspendDatabaseThread();
  DB_ResumeDatabaseThread();
  DB_WaitUntilZonesLoaded();
  EXPECT_EQ(RawText("held.txt"), "h");
}

TEST_F(ZonesLoad, ABatchOfOnlyMissingPatchesStillSetsTheDoneFlag) {
  XZoneInfo info = {"patch_mp_none", DB_ZONE_MAP, 0};
  DB_QueueZones(&info, 1, 1);  // would not return without the flag
  EXPECT_TRUE(DB_AreZonesDone());
  DB_WaitUntilZonesLoaded();
  EXPECT_TRUE(LoadedZones().empty());
}

TEST_F(ZonesLoad, AnOrdinaryBatchHoldsTheServerUntilTheMainThreadSyncs) {
  WriteZone("mp_foo", {{"a.txt", "a"}});
  XZoneInfo info = {"mp_foo", DB_ZONE_MAP, 0};
  DB_ChangeZones(&info, 1, 0);
  Sys_WaitForDatabaseIdle();
  EXPECT_TRUE(Sys_IsDatabaseHoldingServer());
  EXPECT_FALSE(Sys_AreZoneLoadsSynced());
  DB_SyncIfIdle();  // the frame's sync
  EXPECT_FALSE(Sys_IsDatabaseHoldingServer());
  EXPECT_TRUE(Sys_AreZoneLoadsSynced());
}

TEST_F(ZonesLoad, OverridesThatWaitedAreAppliedByTheFramesSyncBeforeTheServerRunsAgain) {
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", "default"}});
  WriteZone("mp_late", {{"late.txt", "late"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  // Asked for before any zone has it: a default entry, now in use.
  EXPECT_EQ(RawText("late.txt"), "<missing>");
  XZoneInfo info = {"mp_late", DB_ZONE_MAP, 0};
  DB_ChangeZones(&info, 1, 0);
  Sys_WaitForDatabaseIdle();
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 1);
  EXPECT_TRUE(Sys_IsDatabaseHoldingServer());
  DB_SyncIfIdle();
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  EXPECT_FALSE(Sys_IsDatabaseHoldingServer());
  EXPECT_EQ(RawText("late.txt"), "late");
}

TEST_F(ZonesLoad, UnloadFreesTheSelectedGroupsAndAReloadBringsTheAssetsBack) {
  // The code zone carries the default raw file that unloaded raw files fall back on.
  WriteZone("code_post_gfx_mp", {{"code.txt", "c"}, {"codescripts/$default", ""}});
  WriteZone("ui_mp", {{"ui.txt", "u"}});
  WriteZone("mp_map", {{"map.txt", "m"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  Load("ui_mp", DB_ZONE_UI);
  Load("mp_map", DB_ZONE_MAP);
  ASSERT_EQ(LoadedZones(), (Names{"code_post_gfx_mp", "ui_mp", "mp_map"}));
  uint64_t highBefore = g_zoneMemoryRegions[0].ends[ZONE_END_HIGH].pos;
  EXPECT_NE(DB_GetPlaylistBuffer(), nullptr);

  // Map-owned and transient zones go; code and UI zones stay.
  Change({{nullptr, 0, DB_ZONE_MAP | DB_ZONE_TRANSIENT}}, 3);
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp", "ui_mp"}));
  EXPECT_EQ(RawText("map.txt"), "<missing>");
  EXPECT_EQ(RawText("code.txt"), "c");
  EXPECT_GT(g_zoneMemoryRegions[0].ends[ZONE_END_HIGH].pos, highBefore);  // the map's memory went back
  EXPECT_EQ(DB_GetQueuedZoneFlags() & DB_ZONE_MAP, 0u);

  Load("mp_map", DB_ZONE_MAP);
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp", "ui_mp", "mp_map"}));
  EXPECT_EQ(RawText("map.txt"), "m");

  // The UI group (unloaded with the map's zones, as a map spawn does) takes the playlist
  // buffer with it.
  Change({{nullptr, 0, DB_ZONE_UI | DB_ZONE_MAP | DB_ZONE_TRANSIENT}}, 3);
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp"}));
  EXPECT_EQ(DB_GetPlaylistBuffer(), nullptr);
  EXPECT_EQ(g_zoneMemoryRegions[0].ends[ZONE_END_HIGH].markCount, 0);
}

TEST_F(ZonesLoad, AnUnloadThatMatchesNothingStillSweepsDefaultEntries) {
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", "default text"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  // A lookup of a name no zone has leaves a default entry behind.
  EXPECT_EQ(RawText("nothing.cfg"), "<missing>");
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "nothing.cfg"));
  DB_LockWrite();
  DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "nothing.cfg")->flags = 0;  // no longer in use
  DB_UnlockWrite();
  Change({{nullptr, 0, DB_ZONE_GROUP_10}}, 3);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "nothing.cfg"));
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp"}));
}

TEST_F(ZonesLoad, ShutdownUnloadsEverything) {
  WriteZone("code_post_gfx_mp", {{"code.txt", "c"}});
  WriteZone("mp_map", {{"map.txt", "m"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  Load("mp_map", DB_ZONE_MAP);
  DB_ShutdownXAssets();
  EXPECT_TRUE(LoadedZones().empty());
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "code.txt"));
  EXPECT_EQ(DB_GetFreeEntryCount(), XASSET_ENTRY_POOL_SIZE - 1);
}

TEST_F(ZonesLoad, MapZoneListGroups) {
  struct Case {
    const char* map;
    Names group0;
  };
  const Case cases[] = {{"mp_quarry", {"common_core_mp", "common_core_dlc_updated_mp"}},
                        {"MP_ALIEN_town", {"common_alien_mp", "common_alien_dlc_updated_mp"}}};
  for (const Case& c : cases) {
    MapZoneList list;
    DB_BuildMapZoneList(&list, c.map);
    ASSERT_EQ(list.groupCounts[0], 2u);
    EXPECT_EQ((Names{list.infos[0].name, list.infos[1].name}), c.group0) << c.map;
    EXPECT_EQ(list.groupCounts[1], 0u);  // no patch of the day
    ASSERT_EQ(list.groupCounts[2], 2u);  // no bots
    EXPECT_EQ(std::string(list.infos[2].name), std::string(c.map) + "_path");
    EXPECT_EQ(std::string(list.infos[3].name), c.map);
    EXPECT_EQ(list.infos[2].allocFlags, DB_ZONE_MAP);
    EXPECT_EQ(list.infos[3].allocFlags, DB_ZONE_MAP | DB_ZONE_MAY_BE_MISSING);
  }
}

TEST_F(ZonesLoad, LoadMapZonesLoadsTheGroupsWithTheirVariants) {
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}, {"maps/mp/gametypes/_gametypes.txt", "war"}});
  WriteZone("ui_mp", {{"ui.txt", "u"}});
  WriteZone("common_core_mp", {{"core.txt", "core"}});
  WriteZone("common_core_dlc_updated_mp", {{"update.txt", "up"}});
  WriteZone("mp_test", {{"map.txt", "m"}});
  WriteZone("patch_mp_test", {{"map_patch.txt", "mp"}});
  WriteZone("eng_mp_test", {{"map_eng.txt", "me"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  Load("ui_mp", DB_ZONE_UI);

  DB_LoadMapZones("mp_test", 0);
  DB_WaitForLoadsAndRenderWork();
  EXPECT_EQ(DatabaseThreadFatal(), "");
  // The UI zone is unloaded for the map; the path zone is missing and skipped.
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp", "common_core_mp", "common_core_dlc_updated_mp", "patch_mp_test",
                                  "eng_mp_test", "mp_test"}));
  EXPECT_EQ(RawText("map_patch.txt"), "mp");
  EXPECT_TRUE(DB_AreTransientListsLoaded());  // read between groups 0 and 1 (none here)
  EXPECT_EQ(DB_GetTransientPoolCount(), 0);
  EXPECT_FALSE(DB_IsLoadTrackingInactive());  // every zone came as the list expected

  // The same map again: nothing is unloaded or loaded.
  int32_t before = g_zoneCount;
  DB_LoadMapZones("MP_TEST", 0);
  EXPECT_EQ(g_zoneCount, before);

  // Another map replaces the map-owned zones.
  WriteZone("mp_other", {{"other.txt", "o"}});
  DB_LoadMapZones("mp_other", 0);
  DB_WaitUntilZonesLoaded();
  EXPECT_EQ(LoadedZones(), (Names{"code_post_gfx_mp", "common_core_mp", "common_core_dlc_updated_mp", "mp_other"}));
  EXPECT_EQ(RawText("map.txt"), "<missing>");
  EXPECT_EQ(RawText("other.txt"), "o");
}

TEST_F(ZonesLoad, AZoneThatIsNotExpectedEndsTheLoadTracking) {
  WriteZone("mp_a", {{"a.txt", "a"}});
  WriteZone("dev_tools", {{"d.txt", "d"}});
  XZoneInfo expected[] = {{"mp_a", DB_ZONE_MAP, 0}};
  DB_BeginLoadTracking(expected, 1);
  Load("dev_tools", DB_ZONE_MAP);  // "dev_" zones are not tracked
  EXPECT_FALSE(DB_IsLoadTrackingInactive());
  Load("mp_a", DB_ZONE_MAP);
  EXPECT_FALSE(DB_IsLoadTrackingInactive());
  WriteZone("mp_b", {{"b.txt", "b"}});
  Load("mp_b", DB_ZONE_MAP);
  EXPECT_TRUE(DB_IsLoadTrackingInactive());
}

TEST_F(ZonesLoad, ABatchThatWouldTakeAnEightyFirstSlotIsFatal) {
  WriteZone("mp_a", {{"a.txt", "a"}});
  WriteZone("mp_b", {{"b.txt", "b"}});
  // 79 slots taken: the queue accepts the batch, its second zone finds no slot.
  for (uint32_t slot = 1; slot < static_cast<uint32_t>(DB_MAX_ZONES); ++slot) {
    AddZone(slot, ("filler" + std::to_string(slot)).c_str(), DB_ZONE_GROUP_10);
  }
  Change({{"mp_a", DB_ZONE_MAP, 0}, {"mp_b", DB_ZONE_MAP, 0}}, 0);
  EXPECT_EQ(DatabaseThreadFatal(), ERR_LITERAL "Max zone count exceeded");
  EXPECT_STREQ(g_zones[DB_MAX_ZONES].name, "mp_a");
  EXPECT_EQ(g_zoneCount, DB_MAX_ZONES);
}

TEST_F(ZonesLoad, AStrayExceptionOnTheDatabaseThreadIsFatalNotAHalfLoadedZone) {
  WriteZone("mp_odd", {{"a.txt", "a"}});
  DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = [](void*, bool) { throw std::runtime_error("not an error of ours"); };
  Load("mp_odd", DB_ZONE_MAP);
  EXPECT_EQ(DatabaseThreadFatal(), ERR_LITERAL "Unexpected exception on the database thread");
}

// The database thread's fatal exit shows the message as the operator reads it: localised,
// without the marker of a literal text.
TEST_F(ZonesLoad, TheDatabaseThreadsFatalExitShowsTheLocalisedMessage) {
  static std::string s_shown;
  s_shown.clear();
  Sys_SetErrorTrap([](const char* message) {
    s_shown = message;
    QzTest_ThrowSysError(message);
  });
  WriteZone("mp_a", {{"a.txt", "a"}});
  for (uint32_t slot = 1; slot < static_cast<uint32_t>(DB_MAX_ZONES); ++slot) {
    AddZone(slot, ("filler" + std::to_string(slot)).c_str(), DB_ZONE_GROUP_10);
  }
  Change({{"mp_a", DB_ZONE_MAP, 0}, {"mp_a", DB_ZONE_MAP, 0}}, 0);
  EXPECT_EQ(DatabaseThreadFatal(), ERR_LITERAL "Max zone count exceeded");
  Sys_SetErrorTrap(&QzTest_ThrowSysError);
  EXPECT_EQ(s_shown, "Max zone count exceeded");
}

// A zone holding an asset without a name is damaged: every load of it is refused alike, the
// first of a process and the later ones.
TEST_F(ZonesLoad, AnAssetWithoutANameIsRefusedByEveryLoad) {
  FFWZone zone;
  FFWRecord header = FFW_MakeRecord(FFW_RAWFILE_HEADER_SIZE);
  FFW_SetU64(&header, 0, 0);  // no name
  FFW_SetU32(&header, 8, 1);
  FFW_SetU64(&header, 16, FFW_PTR_FOLLOWS);
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  const uint8_t byte = 0x78;
  FFW_AddBytes(&body, &byte, 1, 1);
  FFW_LeaveBlock(&body);
  FFW_AddAsset(&zone, ASSET_TYPE_RAWFILE, FFW_AssetReferencePieces(ASSET_TYPE_RAWFILE, header, body));
  WriteZone("mp_nameless", zone);
  DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];  // the program's own
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    Load("mp_nameless", DB_ZONE_MAP);
    EXPECT_EQ(DatabaseThreadFatal(), "Disc read error 'mp_nameless'");
  }
}

// 80 zone slots but 32 marks per end of zone memory: a zone that would need a 33rd mark is
// refused by name before anything of it is taken.
TEST_F(ZonesLoad, AZoneThatWouldNeedAThirtyThirdMarkIsRefusedBeforeItStarts) {
  WriteZone("mp_one_more", {{"more.txt", "m"}});
  static char names[ZONE_MEMORY_MAX_MARKS][8];
  for (auto& name : names) Hunk_PushZoneMark(name, ZONE_END_HIGH);  // map zones fill the high end
  Load("mp_one_more", DB_ZONE_MAP);
  EXPECT_EQ(DatabaseThreadFatal(),
            ERR_LITERAL "Zone 'mp_one_more' cannot be loaded: 32 zones already hold the high end of zone memory");
  EXPECT_TRUE(LoadedZones().empty());
  EXPECT_EQ(Hunk_GetZoneMarkCount(ZONE_END_HIGH), ZONE_MEMORY_MAX_MARKS);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "more.txt"));
}

TEST_F(ZonesLoad, FastFileExists) {
  WriteZone("mp_here", {{"a.txt", "a"}});
  EXPECT_TRUE(DB_FastFileExists("mp_here"));
  EXPECT_FALSE(DB_FastFileExists("mp_not_here"));
  EXPECT_FALSE(DB_FastFileExists("../mp_here"));
}

}  // namespace
}  // namespace zonetest
