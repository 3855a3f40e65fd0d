#pragma once
// The game module in this process over the sample content the server runs: the built zones
// (signed with the build's key) loaded by the database thread in the server's order, the
// arena's collision map and glass, the weapons and omnvar definitions, then a game start
// from a history state that another host wrote. The zones' order matters: a history state
// names script code by its place in zone memory, which the same loads put in the same place.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/xanim.h"
#include "collision/cm_map.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/net_dvars.h"
#include "core/omnvars.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "core/win/program_files.h"
#include "core/win/program_files_key.h"
#include "core/zone_memory.h"
#include "database/db_fixture.h"
#include "database/db_link.h"
#include "database/db_shm.h"
#include "database/db_thread.h"
#include "database/db_transient.h"
#include "database/db_zones.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_verify.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_glass.h"
#include "game/world/g_main.h"
#include "game/world/g_save.h"
#include "game/world/g_services.h"
#include "net/net_const_strings.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

// Used outside gtest's own fixtures: Begin and End stand for SetUp and TearDown.
class SampleContentGame : public DbFixture {
 public:
  void TestBody() override {}

  // Loads the zones a game on the map has, as the server's start and its map spawn do; false
  // (with a test failure) when a load fails.
  bool Begin(const char* map, const char* gametype) {
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();
    DbFixture::SetUp();
    std::memcpy(savedLinkSteps_, DB_XAssetLinkSteps, sizeof(savedLinkSteps_));
    std::memcpy(savedReaders_, DB_XAssetStreamReaders, sizeof(savedReaders_));
    static bool started = [] {
      DB_InitFastFileCrypto();
      DB_StartDatabaseThread();
      return true;
    }();
    (void)started;
    Sys_WaitForDatabaseIdle();
    Hunk_InitZoneMemory();
    ResetDatabase();
    DB_ResetZonesForTest();
    DB_InitTransient();
    DB_ResetShmMappingsForTest();
    DB_ResetCompressionTypeForTest();
    DB_InstallLinkSteps();
    const std::string folder =
        std::filesystem::relative(std::filesystem::path(QZ_BINARY_DIR) / "bin", Sys_GetBasePath()).string();
    Sys_SetFastFileFolder(0, folder.c_str());
    Sys_SetFastFileFolder(1, folder.c_str());
    EXPECT_TRUE(Sys_LoadFastFileKey(QZ_PUBLIC_KEY));
    ScrStr_InitTable();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    std::memset(&sv, 0, sizeof(sv));
    // A fresh host's slots, all free, as many as a server has.
    std::memset(static_cast<void*>(svs.clients), 0, sizeof(svs.clients));
    svs.clientCount = SV_MAX_CLIENTS;
    SV_InitConfigstrings();
    BG_ClearWeaponRegistry();
    SetDvar("g_gametype", gametype);
    SetDvar("mapname", map);

    XZoneInfo postGfx = {"code_post_gfx_mp", 1, 0};
    DB_ChangeZones(&postGfx, 1, 1);
    XZoneInfo zones[2] = {{"ui_mp", 2, 0}, {"common_mp", 1, 0}};
    DB_ChangeZones(zones, 2, 0);
    DB_WaitUntilZonesLoaded();
    DB_LoadMapZones(map, 0);
    DB_WaitUntilZonesLoaded();
    Sys_WaitForDatabaseIdle();
    const std::string fatal = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    EXPECT_EQ(fatal, "");
    EXPECT_NE(DB_FindLoadedZone(map), 0u) << map;
    if (!fatal.empty() || !DB_FindLoadedZone(map)) return false;
    Sys_SetDatabaseIdle(true);
    // As the map spawn does: the level's names whose configstring places clients know in
    // advance (the history state leaves those places out). Their places follow the networked
    // settings, which a server lists once at start-up with its game settings registered.
    G_RegisterServerDvars();
    // The players' animated models draw on the animation pools the server sets up at start.
    XAnimInfo_InitPool();
    NetDvar_ResetForTest();
    NetDvar_RebuildList();
    NCS_LoadLevelConstStrings();
    uint32_t checksum = 0;
    CM_LoadMap((std::string("maps/mp/") + map + ".d3dbsp").c_str(), &checksum);
    G_LoadGlassForMap(map);
    BG_InitWeaponRegistry();
    Omnvar_LoadDefinitions();
    return true;
  }

  // A fresh game start from the archive (the 1,024-byte header, then the body): the start's
  // drop error, "" when it ran through.
  std::string StartFrom(const std::vector<uint8_t>& archive, int32_t levelTime) {
    if (archive.size() < SAVE_HEADER_SIZE || archive.size() - SAVE_HEADER_SIZE > SAVE_BODY_CAPACITY)
      return "no archive";
    std::memcpy(G_GetSaveBuffer(false)->header, archive.data(), SAVE_HEADER_SIZE);
    std::memcpy(G_SaveBodyBuffer(), archive.data() + SAVE_HEADER_SIZE, archive.size() - SAVE_HEADER_SIZE);
    std::string text;
    if (QzTest_Unwound([&] { G_InitGameModule(levelTime, 4711, 0, 1, 1); })) {
      text = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return text;
  }

  void End() {
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    SV_ClearConfigstrings();
    std::memset(static_cast<void*>(svs.clients), 0, sizeof(svs.clients));
    svs.clientCount = 0;
    std::memset(&cm(), 0, sizeof(ClipMap));
    Sys_SetDatabaseIdle(false);
    Sys_WaitForDatabaseIdle();
    std::memcpy(DB_XAssetStreamReaders, savedReaders_, sizeof(savedReaders_));
    std::memcpy(DB_XAssetLinkSteps, savedLinkSteps_, sizeof(savedLinkSteps_));
    Sys_LoadFastFileKey(nullptr);
    for (int32_t i = 0; i < FASTFILE_FOLDER_COUNT; ++i) Sys_SetFastFileFolder(i, "");
    DB_ResetShmMappingsForTest();
    DB_ResetZonesForTest();
    DbFixture::TearDown();
    ScrStr_InitTable();
  }

  static std::string Configstring(int32_t index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }

 private:
  static void SetDvar(const char* name, const char* value) {
    Dvar_DefineString(name, "", 0, "");
    ThreadContext* context = Sys_GetThreadContext();
    const uint32_t mask = context->dvarChangeMask;
    context->dvarChangeMask = 0xFFFFFFFFu;
    Dvar_SetStringByName(name, value);
    context->dvarChangeMask = mask;
  }

  XAssetStreamReader savedReaders_[ASSET_TYPE_COUNT];
  XAssetLinkStep savedLinkSteps_[ASSET_TYPE_COUNT];
};
