// Files by names from outside (configuration scripts, commands, zones): the input's first
// line is a name, the rest the contents of "main/fuzz.cfg". Each read goes through the search
// paths of a scratch tree that also holds odd entries a server's folders may have: a folder
// with a file's name, an empty file, a file nobody may read, a link to itself, a link to
// nothing and a large file. A read either gives the whole file, terminated, or fails.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hunk.h"
#include "core/threads.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {
fs::path s_root;

void Write(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

void MakeTree() {
  std::random_device random;
  s_root = fs::temp_directory_path() / ("qz_fuzz_fs_" + std::to_string(random()));
  fs::path main = s_root / "main";
  fs::create_directories(main / "dir.cfg");
  Write(main / "empty.cfg", "");
  Write(main / "locked.cfg", "seta locked 1\n");
  fs::permissions(main / "locked.cfg", fs::perms::none);
  std::error_code ignored;
  fs::create_symlink(main / "loop.cfg", main / "loop.cfg", ignored);
  fs::create_symlink(main / "missing.cfg", main / "dangling.cfg", ignored);
  Write(main / "large.cfg", std::string(3u << 20, 'x'));
  std::atexit([] {
    std::error_code e;
    fs::permissions(s_root / "main" / "locked.cfg", fs::perms::owner_all, e);
    fs::remove_all(s_root, e);
  });
}

void Read(const char* name) {
  Com_RunWithRecovery([&] {
    void* buffer = nullptr;
    int64_t n = FS_ReadFile(name, &buffer);
    if (n >= 0 && buffer) {
      if (static_cast<const char*>(buffer)[n] != 0) __builtin_trap();
      FS_FreeFile(buffer);
    }
  });
  Com_ResetErrorStateForTest();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartDvars();
    Hunk_Init();
    MakeTree();
    FS_RegisterDvars();
    Dvar_SetFromString(Dvar_Find("fs_basepath"), s_root.c_str());
    Dvar_SetFromString(Dvar_Find("fs_homepath"), s_root.c_str());
    FS_SetupSearchPaths("main");
    return true;
  }();
  (void)ready;
  if (size > 65536) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t newline = text.find('\n');
  std::string name = text.substr(0, newline == std::string::npos ? text.size() : newline);
  name = name.c_str();  // up to a zero byte, as a C caller would pass it
  Write(s_root / "main" / "fuzz.cfg", newline == std::string::npos ? std::string() : text.substr(newline + 1));
  Read(name.c_str());
  static const char* const kOdd[] = {"dir.cfg", "empty.cfg", "locked.cfg", "loop.cfg", "dangling.cfg", "large.cfg",
                                     "fuzz.cfg"};
  Read(kOdd[size % (sizeof(kOdd) / sizeof(kOdd[0]))]);
  return 0;
}
