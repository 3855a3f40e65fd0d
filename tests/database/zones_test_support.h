#pragma once
// Test support for zone loads on the real database thread: zones written as fastfiles by the
// fastfile writer (signed with a key pair made for the test program), a folder per test under
// the build tree that the fastfile folders point at, and small stream readers for the types
// these tests put into zones.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/scratch.h"
#include "core/threads.h"
#include "core/win/program_files.h"
#include "core/win/program_files_key.h"
#include "core/zone_memory.h"
#include "database/asset_mark.h"
#include "database/db_fixture.h"
#include "database/db_link.h"
#include "database/db_queue.h"
#include "database/db_rawfile.h"
#include "database/db_shm.h"
#include "database/db_thread.h"
#include "database/db_transient.h"
#include "database/db_zones.h"
#include "database/db_zones_tracking.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_verify.h"
#include "database/load/layouts.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_assets_writer.h"

namespace zonetest {

namespace fs = std::filesystem;

struct KeyPair {
  std::vector<uint8_t> privateDer;
  std::vector<uint8_t> publicDer;
};

inline const KeyPair& TestKeys() {
  static KeyPair* keys = [] {
    auto* k = new KeyPair;
    std::string error;
    if (!FFW_MakeKeyPair(&k->privateDer, &k->publicDer, &error)) std::abort();
    return k;
  }();
  return *keys;
}

inline uint32_t Get32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline uint8_t* GetPtr(const void* at) {
  uint8_t* p;
  std::memcpy(&p, at, 8);
  return p;
}

// While set, the raw-file reader waits before it reads its header (to watch a load in flight).
inline std::atomic<int32_t> g_holdRawFileReads{0};
inline std::atomic<int32_t> g_rawFileReadsWaiting{0};

// rawfile: name (inline text), compressed length at 8, length at 12, zlib bytes at 16.
inline void ReadTestRawFile(void* header, bool atStreamStart) {
  if (g_holdRawFileReads.load()) {
    ++g_rawFileReadsWaiting;
    while (g_holdRawFileReads.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --g_rawFileReadsWaiting;
  }
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 24);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  if (DB_StreamBeginInline(h + 16, 1)) DB_StreamRead(true, GetPtr(h + 16), DB_StreamArraySize(static_cast<int32_t>(Get32(h + 8)), 1));
  DB_StreamLeaveBlock();
}

// xanim: the 136-byte header with its name inline; its data pointers stay as written.
inline void ReadTestXAnim(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 136);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  DB_StreamLeaveBlock();
}

struct RawFileSpec {
  std::string name;
  std::string text;
};

class ZonesFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    std::memcpy(savedLinkSteps_, DB_XAssetLinkSteps, sizeof(savedLinkSteps_));
    std::memcpy(savedMarkWalks_, DB_XAssetMarkWalks, sizeof(savedMarkWalks_));
    static bool started = [] {
      Hunk_ScratchInit();
      DB_InitFastFileCrypto();
      DB_StartDatabaseThread();  // also installs the link steps and mark walks: put back after each test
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
    // Other fixtures link records that are no real assets: only zone loads walk references.
    DB_InstallLayoutMarkWalks();
    std::memcpy(savedReaders_, DB_XAssetStreamReaders, sizeof(savedReaders_));
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = ReadTestRawFile;
    DB_XAssetStreamReaders[ASSET_TYPE_XANIM] = ReadTestXAnim;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(QZ_BINARY_DIR) / "test_data" / (std::string("zones_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::string prefix = fs::relative(root_, Sys_GetBasePath()).string();
    Sys_SetFastFileFolder(0, prefix.c_str());
    Sys_SetFastFileFolder(1, prefix.c_str());
    std::string error;
    fs::path key = root_ / "fastfile_key.der";
    ASSERT_TRUE(FFW_WriteWholeFile(key.c_str(), TestKeys().publicDer.data(), TestKeys().publicDer.size(), false, &error));
    ASSERT_TRUE(Sys_LoadFastFileKey(key.c_str()));
  }

  void TearDown() override {
    g_holdRawFileReads = 0;
    Sys_WaitForDatabaseIdle();
    std::memcpy(DB_XAssetStreamReaders, savedReaders_, sizeof(savedReaders_));
    std::memcpy(DB_XAssetLinkSteps, savedLinkSteps_, sizeof(savedLinkSteps_));
    std::memcpy(DB_XAssetMarkWalks, savedMarkWalks_, sizeof(savedMarkWalks_));
    Sys_LoadFastFileKey(nullptr);
    for (int32_t i = 0; i < FASTFILE_FOLDER_COUNT; ++i) Sys_SetFastFileFolder(i, "");
    DB_ResetShmMappingsForTest();
    DB_ResetZonesForTest();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    DbFixture::TearDown();
  }

  static FFWFileOptions Signed() {
    FFWFileOptions options;
    options.sign = true;
    options.privateKey = TestKeys().privateDer;
    return options;
  }

  static void AddRawFiles(FFWZone* zone, const std::vector<RawFileSpec>& rawfiles) {
    std::string error;
    for (const RawFileSpec& r : rawfiles) {
      ASSERT_TRUE(FFW_AddRawFile(zone, r.name.c_str(), r.text.data(), r.text.size(), &error)) << error;
    }
  }

  // Writes "<name>.ff" holding the raw files into the test's folder.
  void WriteZone(const std::string& name, const std::vector<RawFileSpec>& rawfiles) {
    FFWZone zone;
    AddRawFiles(&zone, rawfiles);
    WriteZone(name, zone);
  }
  void WriteZone(const std::string& name, const FFWZone& zone, const FFWFileOptions& options = Signed()) {
    std::string error;
    ASSERT_TRUE(FFW_WriteFastFile(root_.c_str(), name.c_str(), zone, options, &error)) << error;
  }

  // Changes the zones and waits until the database thread has loaded them.
  static void Change(std::vector<XZoneInfo> infos, int32_t mode) {
    DB_ChangeZones(infos.data(), static_cast<int32_t>(infos.size()), mode);
    DB_WaitUntilZonesLoaded();
  }
  static void Load(const char* name, uint32_t flags) { Change({{name, flags, 0}}, 0); }

  // The loaded zones, oldest first.
  static std::vector<std::string> LoadedZones() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < g_zoneCount; ++i) names.emplace_back(g_zones[g_zoneLoadOrder[i]].name);
    return names;
  }

  // The inflated text of a raw file, or "<missing>".
  static std::string RawText(const char* name) {
    std::vector<char> buffer(65536);
    const char* text = DB_CopyRawFileByName(name, buffer.data(), static_cast<int32_t>(buffer.size()));
    return text ? std::string(text) : std::string("<missing>");
  }

  // The fatal message the database thread raised while loading the last batch ("" for none);
  // the error state is cleared afterwards.
  static std::string DatabaseThreadFatal() {
    Sys_WaitForDatabaseIdle();
    std::string message = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }

  fs::path root_;
  XAssetStreamReader savedReaders_[ASSET_TYPE_COUNT];
  XAssetLinkStep savedLinkSteps_[ASSET_TYPE_COUNT];
  XAssetMarkWalk savedMarkWalks_[ASSET_TYPE_COUNT];
};

}  // namespace zonetest
