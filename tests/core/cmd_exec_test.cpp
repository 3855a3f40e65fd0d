// exec and the configuration files read from disk.
#include "core/fs_test_env.h"
#include "core/scratch.h"
#include "core/win/console.h"

#include <filesystem>

namespace {

// Adds the state that exec depends on to the file system fixture: an empty buffer, cheats
// permitted, scratch memory ready, and three dvars whose flags differ so that the filter's
// decisions show in their values. Tests write files with Put before StartFs, but a later Put is
// picked up too, since a configuration file is read again at each exec.
class CmdExec : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    Cmd_ResetBuffer();
    Dvar_SetCheatPermission(true);
    Dvar_EndArchiveScripts();
    Hunk_ScratchInit();
    plain_ = Dvar_DefineInt("plain", 0, 0, 9, DVAR_ARCHIVE, "");
    config_ = Dvar_DefineInt("cfg", 0, 0, 9, DVAR_CONFIG, "");
    cheat_ = Dvar_DefineInt("cheat", 0, 0, 9, DVAR_CONFIG | DVAR_CHEAT | DVAR_ARCHIVE, "");
  }
  const Dvar* plain_ = nullptr;
  const Dvar* config_ = nullptr;
  const Dvar* cheat_ = nullptr;
};

// set plain and set cfg are skipped, cfg 4 runs, and seta cheat passes the filter but is refused.
// Had the last line run, cfg would end at 8 instead of 4.
const char kConfigText[] = "set plain 5\ncfg 4\nseta cheat 3\nset cfg 8\n";

TEST_F(CmdExec, ConfigMpIsReadFromDiskThroughTheFilter) {
  Put("base/main/config_mp.cfg", kConfigText);
  StartFs();
  // The name is given without .cfg, which exec adds itself.
  Cmd_ExecuteTextNow(0, 0, "exec config_mp\n");
  EXPECT_EQ(plain_->current.integer, 0) << "set of a dvar without the configuration flag is skipped";
  EXPECT_EQ(config_->current.integer, 4);
  EXPECT_EQ(cheat_->current.integer, 0) << "cheat-protected dvars cannot be changed";
  EXPECT_TRUE(Dvar_GetCheatPermission());
  Put("base/main/config_mp.cfg", "seta plain 7\n");
  Cmd_ExecuteTextNow(0, 0, "exec players/CONFIG_MP.cfg\n");  // only the file name part counts
  EXPECT_EQ(plain_->current.integer, 0) << "players/CONFIG_MP.cfg is not on disk";
  Cmd_ExecuteTextNow(0, 0, "exec CONFIG_MP.CFG\n");
  EXPECT_EQ(plain_->current.integer, 7);
}

TEST_F(CmdExec, KeysFallBackToKeysCfg) {
  Put("base/main/keys.cfg", "cfg 6\n");
  StartFs();
  // keys_mp.cfg does not exist yet, so keys.cfg supplies the 6. Once it exists it wins and gives
  // 2, although keys.cfg is still there.
  Cmd_ExecuteTextNow(0, 0, "exec keys_mp.cfg\n");
  EXPECT_EQ(config_->current.integer, 6);
  Put("base/main/keys_mp.cfg", "cfg 2\n");
  Cmd_ExecuteTextNow(0, 0, "exec keys_mp\n");
  EXPECT_EQ(config_->current.integer, 2);
}

// A file larger than temporary memory can hold is refused with a message, not a fatal
// allocation failure; keys_mp.cfg then falls back as when it cannot be read.
TEST_F(CmdExec, AConfigurationFileTooLargeToReadIsRefused) {
  std::string shown;
  // The sink lambda captures nothing and reaches the local string through this static pointer, so
  // the sink must be removed before shown goes out of scope.
  static std::string* s_shown = nullptr;
  s_shown = &shown;
  Sys_SetConsoleSinkForTest([](const char* text) { *s_shown += text; });
  Put("base/main/config_mp.cfg", "cfg 4\n");
  Put("base/main/keys_mp.cfg", "cfg 5\n");
  Put("base/main/keys.cfg", "cfg 6\n");
  // Growing a file keeps its text at the front, so reading just the beginning would set cfg to 4
  // or 5 and be noticed.
  for (const char* name : {"config_mp.cfg", "keys_mp.cfg"})
    std::filesystem::resize_file(root_ + "/base/main/" + name, HUNK_TOTAL_BYTES + 1);
  StartFs();
  EXPECT_EQ(QzTest_FatalMessage([] { Cmd_ExecuteTextNow(0, 0, "exec config_mp.cfg\n"); }), "");
  EXPECT_EQ(config_->current.integer, 0);
  EXPECT_EQ(QzTest_FatalMessage([] { Cmd_ExecuteTextNow(0, 0, "exec keys_mp.cfg\n"); }), "");
  EXPECT_EQ(config_->current.integer, 6);
  Sys_SetConsoleSinkForTest(nullptr);
  EXPECT_NE(shown.find("Config file \"config_mp.cfg\" too large to read\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Config file \"keys_mp.cfg\" too large to read\n"), std::string::npos) << shown;
}

TEST_F(CmdExec, OtherScriptsAreNeverReadFromDisk) {
  Put("base/main/default_mp.cfg", "set plain 9\n");
  StartFs();
  // The script lies in the same directory as the configuration files do, so it is the name that
  // keeps it from being read.
  Cmd_ExecuteTextNow(0, 0, "exec default_mp.cfg\n");
  EXPECT_EQ(plain_->current.integer, 0);
}

// The server configuration script: filtered, with dvar creation blocked around it.
TEST_F(CmdExec, ServerConfigurationFile) {
  Put("base/main/ds.cfg", "cfg 3\nset plain 4\nseta plain 5\nset brand_new 1\nsv_unknown 2\n");
  StartFs();
  Dvar_BlockCreation();
  // True means that the file was read, not that each line took effect: the brand_new and
  // sv_unknown lines leave no dvar behind.
  EXPECT_TRUE(Cmd_ExecConfigFile(0, 0, "ds.cfg"));
  Dvar_AllowCreation();
  EXPECT_EQ(config_->current.integer, 3);
  EXPECT_EQ(plain_->current.integer, 5);
  EXPECT_EQ(Dvar_Find("brand_new"), nullptr);
  EXPECT_EQ(Dvar_Find("sv_unknown"), nullptr);
  EXPECT_FALSE(Cmd_ExecConfigFile(0, 0, "missing.cfg"));
}

}  // namespace
