// System information, the machine checks, the program's folders, fastfile opening and the
// fastfile key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/error_trap.h"
#include "dvar_test_fixture.h"
#include "core/startup.h"
#include "core/win/program_files.h"
#include "core/win/program_files_key.h"
#include "core/win/startup_texts.h"
#include "core/win/sysinfo.h"
#include "platform/sysinfo.h"

namespace fs = std::filesystem;

namespace {
TEST(SysInfoParseTest, MeminfoCpuinfoAndStatus) {
  uint64_t total = 0, available = 0;
  ASSERT_TRUE(Plat_ParseMeminfo("MemTotal:       16384000 kB\nMemFree:  100 kB\nMemAvailable:   8192000 kB\n",
                                &total, &available));
  EXPECT_EQ(total, 16384000ull * 1024);
  EXPECT_EQ(available, 8192000ull * 1024);
  ASSERT_TRUE(Plat_ParseMeminfo("MemTotal: 1000 kB\nMemFree: 10 kB\n", &total, &available));
  EXPECT_EQ(available, 10ull * 1024);
  EXPECT_FALSE(Plat_ParseMeminfo("nothing here\n", &total, &available));

  const char* cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2400.000\n\n"
      "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 3100.500\n\n"
      "processor\t: 2\nvendor_id\t: GenuineIntel\n\nprocessor\t: 3\ncpu MHz\t\t: 999\n";
  EXPECT_DOUBLE_EQ(Plat_ParseCpuinfoMHz(cpuinfo, 0), 2400.0);
  EXPECT_DOUBLE_EQ(Plat_ParseCpuinfoMHz(cpuinfo, 1), 3100.5);
  EXPECT_DOUBLE_EQ(Plat_ParseCpuinfoMHz(cpuinfo, 2), 0.0);  // not the next block's value
  EXPECT_DOUBLE_EQ(Plat_ParseCpuinfoMHz(cpuinfo, 7), 0.0);

  EXPECT_EQ(Plat_ParseTracerPid("Name:\tx\nTracerPid:\t1234\n"), 1234);
  EXPECT_EQ(Plat_ParseTracerPid("Name:\tx\nTracerPid:\t0\n"), 0);
}

TEST(SysInfoTest, MachineFactsAreFilled) {
  Sys_CalibrateTimer();
  Com_SetCommandLine("+unattended");
  Sys_InitSystemInfo();
  SysInfo info;
  Sys_GetSystemInfo(&info);
  EXPECT_EQ(info.logicalCpuCount, Sys_GetCpuCount());
  EXPECT_EQ(info.physicalCpuCount, info.logicalCpuCount);
  EXPECT_GT(info.sysMB, 0u);
  EXPECT_LE(info.sysMB, 65536u);
  EXPECT_GT(info.cpuGHz, 0.0);
  EXPECT_GE(info.configureGHz, 0.0);
  EXPECT_NE(info.cpuName[0], 0);
  EXPECT_LT(std::strlen(info.cpuVendor), sizeof(info.cpuVendor));
  EXPECT_LT(std::strlen(info.cpuName), sizeof(info.cpuName));
  Com_SetCommandLine("");
}

TEST(SysInfoTest, ProcessorsWithoutBrandAreNamedByVendor) {
  EXPECT_STREQ(Sys_GetUnknownCpuName("GenuineIntel"), "Unknown Intel CPU");
  EXPECT_STREQ(Sys_GetUnknownCpuName("AuthenticAMD"), "Unknown AMD CPU");
  EXPECT_STREQ(Sys_GetUnknownCpuName("Other"), "Unknown CPU");
  EXPECT_STREQ(Sys_GetUnknownCpuName(""), "Unknown CPU");
}

// Runs the memory check on a status; returns the MB and what the boxes wrote.
std::string EvaluateMemory(uint64_t physical, uint64_t virtualBytes, uint32_t* mb, bool* proceed) {
  PlatMemoryStatus status{physical, physical / 2, virtualBytes};
  testing::internal::CaptureStderr();
  *mb = Sys_EvaluateMemory(&status, proceed);
  return testing::internal::GetCapturedStderr();
}

TEST(SysInfoTest, MemoryCheckAsksWhenMemoryIsShort) {
  ASSERT_TRUE(Sys_LoadStartupTexts(nullptr));
  struct Case {
    uint64_t physical;
    uint64_t virtualBytes;
    bool asksRam;
    bool asksVirtual;
    uint32_t mb;
  };
  const uint64_t GB = 1ull << 30;
  const Case cases[] = {
      {4 * GB, 1ull << 40, true, false, 4096},
      {16 * GB, 1ull << 40, false, false, 16384},
      {5 * GB, 1ull << 40, false, false, 5120},
      {16 * GB, 100ull << 20, false, true, 16384},
      {16 * GB + 1, 1ull << 40, false, false, 16385},  // rounded up
      {100000 * GB, 1ull << 40, false, false, 65536},  // at most 65536
  };
  Com_SetCommandLine("");
  for (const Case& c : cases) {
    uint32_t mb = 0;
    bool proceed = false;
    std::string out = EvaluateMemory(c.physical, c.virtualBytes, &mb, &proceed);
    EXPECT_TRUE(proceed);  // the box's default answer is yes
    EXPECT_EQ(mb, c.mb);
    EXPECT_EQ(out.find("Your system memory (RAM) does not meet") != std::string::npos, c.asksRam) << c.physical;
    EXPECT_EQ(out.find("low on virtual memory") != std::string::npos, c.asksVirtual) << c.virtualBytes;
    if (c.asksRam || c.asksVirtual) {
      EXPECT_NE(out.find("[Low Memory]"), std::string::npos);
    }
  }
  // Unattended: the same checks pass without a box.
  Com_SetCommandLine("+unattended");
  uint32_t mb = 0;
  bool proceed = false;
  EXPECT_EQ(EvaluateMemory(4 * GB, 100ull << 20, &mb, &proceed), "");
  EXPECT_TRUE(proceed);
  Com_SetCommandLine("");
}

TEST(SysInfoTest, ProcessorCheckNeedsTwo) {
  ASSERT_TRUE(Sys_LoadStartupTexts(nullptr));
  Com_SetCommandLine("");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sys_CheckProcessorCount(1));
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[Fatal Error] Your CPU does not meet the minimum "), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Sys_CheckProcessorCount(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Com_SetCommandLine("+unattended");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sys_CheckProcessorCount(1));  // still too few, but no box
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Com_SetCommandLine("");
}

// A scratch folder under the build tree, removed afterwards.
class ProgramFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(QZ_BINARY_DIR) / "test_data" /
            ("program_files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
    for (int i = 0; i < FASTFILE_FOLDER_COUNT; ++i) Sys_SetFastFileFolder(i, "");
  }
  static void Touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // The text of the file behind a handle.
  static std::string Contents(PlatFileHandle handle) {
    char buffer[64] = {};
    int32_t error = 0;
    int64_t n = Plat_ReadAt(handle, buffer, sizeof(buffer) - 1, 0, &error);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // The base path relative to which the fastfile folders are taken: the test's root.
  std::string Prefix(const char* folder) const {
    return fs::relative(root_ / folder, Sys_GetBasePath()).string();
  }
  fs::path root_;
};

TEST_F(ProgramFilesTest, BasePathIsTheProgramFolder) {
  Sys_ResetBasePathForTest();
  std::string base = Sys_GetBasePath();
  EXPECT_FALSE(base.empty());
  EXPECT_TRUE(fs::is_directory(base));
  EXPECT_NE(base.back(), '/');
  EXPECT_STREQ(Sys_GetCdPath(), "");
  EXPECT_EQ(fs::path(Sys_GetCurrentDirectory()), fs::current_path());
}

TEST_F(ProgramFilesTest, FastFileFoldersAndPaths) {
  Sys_SetFastFileFolder(0, "zone");
  Sys_SetFastFileFolder(1, "");
  EXPECT_STREQ(Sys_GetFastFileFolder(0), "zone/");
  EXPECT_STREQ(Sys_GetFastFileFolder(1), "");
  EXPECT_STREQ(Sys_GetFastFileFolder(9), "");
  char path[256];
  Sys_BuildFastFilePath(path, sizeof(path), 0, "mp_quarry", ".ff");
  EXPECT_EQ(std::string(path), std::string(Sys_GetBasePath()) + "/zone/mp_quarry.ff");
  EXPECT_EQ(std::string(Sys_GetPlaylistFastFilePath()), std::string(Sys_GetBasePath()) + "/zone/mp_playlists.ff");
  // A path that does not fit names nothing rather than a cut one.
  char small[8];
  Sys_BuildFastFilePath(small, sizeof(small), 0, "mp_quarry", ".ff");
  EXPECT_STREQ(small, "");
  EXPECT_EQ(Sys_GetIdentitiesPathFor(std::string(300, 'i').c_str()), nullptr);
  std::string longPrefix(400, 'p');
  Sys_SetFastFileFolder(2, longPrefix.c_str());
  EXPECT_EQ(std::strlen(Sys_GetFastFileFolder(2)), 255u);

  // Without a zone folder under the current directory the prefixes are the language.
  fs::path saved = fs::current_path();
  fs::current_path(root_);
  Sys_SetupFastFileFoldersForLanguage("english");
  EXPECT_STREQ(Sys_GetFastFileFolder(0), "");
  EXPECT_STREQ(Sys_GetFastFileFolder(1), "english/");
  EXPECT_STREQ(Sys_GetFastFileFolder(3), "english/");
  fs::create_directories(root_ / "zone");
  Sys_SetupFastFileFoldersForLanguage("english");
  const char* expected[] = {"zone/", "zone/english/", "raw/video/", "raw/english/video/", "zone/", "zone/english/"};
  for (int i = 0; i < FASTFILE_FOLDER_COUNT; ++i) EXPECT_STREQ(Sys_GetFastFileFolder(i), expected[i]) << i;
  fs::current_path(saved);
}

TEST_F(ProgramFilesTest, OpeningFallsBackToTheAlternateNameAndTheTitleUpdate) {
  Sys_SetFastFileFolder(0, Prefix("zone").c_str());
  Touch(root_ / "zone" / "a.ff", "plain");
  Touch(root_ / "zone" / "b.ffm", "alternate");
  Touch(root_ / "zone" / "patch_mp_alien_bunker.ff", "old");
  Touch(root_ / "zone" / "patch_mp_alien_bunker_tu.ff", "update");
  Touch(root_ / "zone" / "patch_mp_marsh.ff", "marsh");

  struct Case {
    const char* name;
    const char* contents;
  };
  const Case cases[] = {
      {"a.ff", "plain"},
      {"b.ff", "alternate"},
      {"patch_mp_alien_bunker.ff", "update"},
      {"PATCH_MP_ALIEN_BUNKER.FF", nullptr},  // the update's name keeps the case given
      {"patch_mp_marsh.ff", "marsh"},
      {"missing.ff", nullptr},
  };
  for (const Case& c : cases) {
    PlatFileHandle handle = Sys_OpenFastFile(0, c.name);
    if (!c.contents) {
      EXPECT_EQ(handle, PLAT_INVALID_FILE) << c.name;
      continue;
    }
    ASSERT_NE(handle, PLAT_INVALID_FILE) << c.name;
    EXPECT_EQ(Contents(handle), c.contents) << c.name;
    Plat_CloseFile(handle);
  }
  // Without the update the zone itself opens.
  fs::remove(root_ / "zone" / "patch_mp_alien_bunker_tu.ff");
  PlatFileHandle handle = Sys_OpenFastFile(0, "patch_mp_alien_bunker.ff");
  ASSERT_NE(handle, PLAT_INVALID_FILE);
  EXPECT_EQ(Contents(handle), "old");
  Plat_CloseFile(handle);
  // A folder is not a file.
  fs::create_directories(root_ / "zone" / "dir.ff");
  EXPECT_EQ(Sys_OpenFastFile(0, "dir.ff"), PLAT_INVALID_FILE);
  EXPECT_EQ(Sys_OpenFileOverlapped((root_ / "zone" / "dir.ff").c_str()), PLAT_INVALID_FILE);
  Sys_CloseFastFileHandles();  // nothing open: no harm
}

TEST_F(ProgramFilesTest, DirectoryEntriesAndFolders) {
  fs::path folder = root_ / "entries";
  EXPECT_FALSE(Sys_DirectoryHasEntries(folder.c_str()));  // missing
  ASSERT_TRUE(Sys_CreateDirectory(folder.c_str()));
  EXPECT_TRUE(Sys_CreateDirectory(folder.c_str()));  // exists already
  EXPECT_FALSE(Sys_DirectoryHasEntries(folder.c_str()));
  fs::create_directories(folder / "CVS");
  EXPECT_FALSE(Sys_DirectoryHasEntries(folder.c_str()));
  fs::create_directories(folder / "sub");
  EXPECT_TRUE(Sys_DirectoryHasEntries(folder.c_str()));
  fs::remove(folder / "sub");
  Touch(folder / "CVSfile");
  EXPECT_TRUE(Sys_DirectoryHasEntries(folder.c_str()));
  EXPECT_TRUE(Sys_FileExists((folder / "CVSfile").c_str()));
  EXPECT_TRUE(Sys_FileExists(folder.c_str()));
  EXPECT_FALSE(Sys_FileExists((folder / "nope").c_str()));

  fs::path secret = root_ / "secret";
  fs::create_directories(secret);
  fs::permissions(secret, fs::perms::all);
  ASSERT_TRUE(Sys_CreatePrivateDirectory(secret.c_str()));
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ProgramFilesTest, IdentitiesPathIsCreatedForSafeServerIds) {
  EXPECT_EQ(Sys_GetIdentitiesPath(), nullptr);  // the host has no server id
  fs::path identities = fs::path(Sys_GetBasePath()) / "identities";
  bool existed = fs::exists(identities);
  const char* path = Sys_GetIdentitiesPathFor("qz_test_server");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(fs::path(path), identities / "qz_test_server");
  EXPECT_TRUE(fs::is_directory(path));
  fs::remove_all(identities / "qz_test_server");
  if (!existed) fs::remove_all(identities);
  // An id that would leave its folder gets no identities path (dumps go to the working folder).
  for (const char* id : {"", "..", "../etc", "a/b", "a\\b", "x..y", "c::d"}) {
    EXPECT_EQ(Sys_GetIdentitiesPathFor(id), nullptr) << id;
  }
  EXPECT_EQ(Sys_GetIdentitiesPathFor(nullptr), nullptr);
}

class FastFileKeyTest : public ErrorTrapFixture {
 protected:
  void TearDown() override {
    Sys_LoadFastFileKey(nullptr);
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(FastFileKeyTest, BuiltInKeyUnlessAFileIsNamed) {
  const uint8_t* key = nullptr;
  uint32_t size = 0;
  Sys_GetFastfilePublicKey(&key, &size);
  ASSERT_EQ(size, 270u);
  EXPECT_EQ(key[0], 0x30);  // a DER sequence
  const uint8_t* builtin = key;

  fs::path dir = fs::path(QZ_BINARY_DIR) / "test_data";
  fs::create_directories(dir);
  fs::path file = dir / "fastfile_key_test.der";
  std::ofstream(file, std::ios::binary) << std::string("\x30\x03\x02\x01\x05", 5);
  ASSERT_TRUE(Sys_LoadFastFileKey(file.c_str()));
  Sys_GetFastfilePublicKey(&key, &size);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(key[4], 0x05);

  // Unreadable, empty or oversized files leave the key as it was.
  EXPECT_FALSE(Sys_LoadFastFileKey((dir / "no_such_key.der").c_str()));
  std::ofstream(dir / "empty_key.der", std::ios::binary);
  EXPECT_FALSE(Sys_LoadFastFileKey((dir / "empty_key.der").c_str()));
  std::ofstream(dir / "big_key.der", std::ios::binary) << std::string(FASTFILE_KEY_MAX_SIZE + 1, 'k');
  EXPECT_FALSE(Sys_LoadFastFileKey((dir / "big_key.der").c_str()));
  Sys_GetFastfilePublicKey(&key, &size);
  EXPECT_EQ(size, 5u);

  ASSERT_TRUE(Sys_LoadFastFileKey(""));
  Sys_GetFastfilePublicKey(&key, &size);
  EXPECT_EQ(key, builtin);
  fs::remove(file);
  fs::remove(dir / "empty_key.der");
  fs::remove(dir / "big_key.der");
}
class FastFileKeyDvarTest : public DvarFixture {
 protected:
  void TearDown() override {
    Sys_LoadFastFileKey(nullptr);
    DvarFixture::TearDown();
  }
};

TEST_F(FastFileKeyDvarTest, TheStartUpSettingNamesTheKeyFile) {
  fs::path dir = fs::path(QZ_BINARY_DIR) / "test_data";
  fs::create_directories(dir);
  fs::path file = dir / "fastfile_key_dvar_test.der";
  fs::copy_file(QZ_PUBLIC_KEY, file, fs::copy_options::overwrite_existing);
  // As the command line does before the registration.
  Run(("set sys_fastfileKeyFile " + file.string()).c_str());
  Sys_RegisterFastFileKeyDvar();
  const uint8_t* key = nullptr;
  uint32_t size = 0;
  Sys_GetFastfilePublicKey(&key, &size);
  EXPECT_EQ(size, fs::file_size(QZ_PUBLIC_KEY));
  // Later changes from the console are refused: the key is read once.
  Run("set sys_fastfileKeyFile other.der");
  EXPECT_STREQ(Dvar_GetStringByName("sys_fastfileKeyFile"), file.c_str());
  fs::remove(file);

  ResetAll();
  Run("set sys_fastfileKeyFile /nonexistent/key.der");
  EXPECT_EQ(QzTest_FatalMessage([] { Sys_RegisterFastFileKeyDvar(); }),
            "Couldn't read the fastfile public key '/nonexistent/key.der'");

  // A file that reads but holds no key is named as such, before any zone fails on it.
  ResetAll();
  std::ofstream(file, std::ios::binary) << std::string("\x30\x00", 2);
  Run(("set sys_fastfileKeyFile " + file.string()).c_str());
  EXPECT_EQ(QzTest_FatalMessage([] { Sys_RegisterFastFileKeyDvar(); }),
            "The fastfile public key '" + file.string() + "' is invalid: not a DER RSA key");
  fs::remove(file);
}
}  // namespace
