#pragma once
// A scratch folder tree for file-system tests: a base folder (also the home folder unless a
// test gives another), fresh dvars, and helpers to put files on disk and read them back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/file_system.h"
#include "core/hunk.h"
#include "core/threads.h"

class FsTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    FS_Shutdown();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
    Hunk_Init();
    root_ = MakeUniqueFolder("qz_fs_");
    base_ = root_ + "/base";
    MakeDir(base_);
  }
  void TearDown() override {
    FS_Shutdown();
    Dvar_Shutdown();
    std::string cmd = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ErrorTrapFixture::TearDown();
  }

  // Registers the dvars, points them at the scratch tree and builds the search paths.
  void StartFs(const std::string& home = "", const std::string& cd = "", const std::string& game = "") {
    FS_RegisterDvars();
    Dvar_SetFromString(Dvar_Find("fs_basepath"), base_.c_str());
    Dvar_SetFromString(Dvar_Find("fs_homepath"), (home.empty() ? base_ : home).c_str());
    Dvar_SetFromString(Dvar_Find("fs_cdpath"), cd.c_str());
    Dvar_SetFromString(Dvar_Find("fs_game"), game.c_str());
    FS_SetupSearchPaths("main");
  }

  static void MakeDir(const std::string& path) {
    std::string partial;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
      partial += part + "/";
      mkdir(partial.c_str(), 0755);
    }
  }
  // Writes a file below the root, creating its folders.
  void Put(const std::string& relative, const std::string& content) {
    std::string path = root_ + "/" + relative;
    MakeDir(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(root_ + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(root_ + "/" + relative, error);
  }

  // A new folder under the system's temporary folder.
  static std::string MakeUniqueFolder(const std::string& prefix) {
    std::random_device random;
    for (;;) {
      auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
      if (std::filesystem::create_directory(path)) return path.string();
    }
  }
  // The search order as "path-below-root:dir" entries.
  std::vector<std::string> Order() const {
    std::vector<std::string> out;
    for (const FsSearchPath* sp = FS_GetSearchPaths(); sp; sp = sp->next) {
      std::string path = sp->path;
      if (path.rfind(root_ + "/", 0) == 0) path = path.substr(root_.size() + 1);
      out.push_back(path + ":" + sp->dir);
    }
    return out;
  }
  // Reads a game file through the search paths; "<missing>" when it is not found.
  std::string ReadGame(const char* name) {
    void* buffer = nullptr;
    int64_t length = FS_ReadFile(name, &buffer);
    if (length < 0) return "<missing>";
    std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
    FS_FreeFile(buffer);
    return text;
  }

  std::string root_;
  std::string base_;
};
