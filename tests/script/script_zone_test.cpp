// Assembled scripts written into a zone by the assembler's zone output, loaded through the real
// database, linked and run; their key types arrive as the raw file "*".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hunk.h"
#include "core/scratch.h"
#include "core/zone_memory.h"
#include "database/assets/game_data.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script_asm/script_zone.h"
#include "mutual_calls.h"
#include "script_test_support.h"

namespace {

// Builtins are plain function pointers without a context argument, so Record reaches the running
// test's list through this pointer. SetUp points it at records_ and TearDown clears it, so Record
// may run only between the two.
std::vector<std::string>* g_records;

// Joins the described arguments with ", " into one entry per call, argument 0 first; a single
// integer 4 gives "int 4".
void Record() {
  std::string line;
  for (int32_t i = 0; i < Scr_ArgCount(); ++i) line += (i ? ", " : "") + SvDescribe(*Scr_ArgValue(i));
  g_records->push_back(line);
}

class ScriptZone : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The raw file "*" inflates into temporary hunk memory.
    if (!g_hunk.base) {
      // The guard keeps a hunk that an earlier test of this process has already set up.
      Hunk_Init();
      Hunk_ScratchInit();
    }
    FastFileFixture::SetUp();
    // The fixture reads raw files as its own test blobs: scripts need the real ones.
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    Sys_SetDatabaseIdle(true);
    ScrStr_InitTable();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    // Comes after the string table, the variables and the system have been set up, as the root
    // objects are script variables themselves.
    Scr_CreateRootObjects();
    g_records = &records_;
  }
  void TearDown() override {
    // Threads end first, while the scripts and the system they run on still exist; the string
    // table is reset last, after the base fixture has finished too.
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    g_records = nullptr;
    FastFileFixture::TearDown();
    ScrStr_InitTable();
  }
  // Takes the sources through assembly, zone layout and storage, then reads the result back with
  // the database loader, so a script reaches the tests the same way as zone content. Errors of the
  // first two steps arrive as text in error, those of the read as a fatal message.
  void LoadZone(const std::vector<ScriptSource>& sources) {
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, sources, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    // Kept in the fixture, so the bytes being read outlive this call.
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    // The loaded code lies in the program region.
    uint64_t regionSize = 0;
    const auto* region = static_cast<const uint8_t*>(Hunk_GetSecondZoneRegion(&regionSize));
    for (const ScriptSource& s : sources) {
      XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_SCRIPTFILE, s.name.c_str());
      ASSERT_NE(e, nullptr) << s.name;
      const ScriptFile* f = e->header.scriptfile;
      EXPECT_GE(f->bytecode, region);
      // The end of the code is one past its last byte, so it may equal the end of the region.
      EXPECT_LE(f->bytecode + f->bytecodeLen, region + regionSize);
    }
  }
  fftest::Bytes stream_;
  std::vector<std::string> records_;
};

// The mutual calls, with key types for the raw file "*".
const std::string kA = std::string("keytype health int\nkeytype #7 vector\n") + kMutualA;
const std::string kB = kMutualB;

TEST_F(ScriptZone, AssembledZoneLoadsLinksAndRuns) {
  LoadZone({{"a", kA}, {"b", kB}});
  Scr_BeginLoadScripts();
  // Builtins and key types are registered after loading begins and before the script is loaded;
  // the last argument is the number by which script code calls the builtin.
  Scr_RegisterBuiltin(&Record, 0, 1);
  Scr_LoadKeyTypeTable();
  Scr_LoadScript("a");
  const uint32_t main = Scr_GetFunctionOffset("a", ScrStr_Canonical("main"));
  Scr_EndLoadScripts();
  // An offset of 0 means that the function was not found.
  ASSERT_NE(main, 0u);
  // The thread runs inside this call until it ends or waits. No frame is run afterwards, so the
  // record checked below must come from the start itself. The returned thread reference is not
  // needed and is released at once.
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  EXPECT_EQ(records_, std::vector<std::string>{"int 4"});

  int32_t type = 0;
  // A lookup returns the key itself when it has a declared type and writes the type through the
  // pointer: int is 6, vector is 4. The "#7" of the assembly is key number 7, so it is looked up
  // without a string.
  EXPECT_EQ(Scr_LookupFieldType(ScrStr_Canonical("health"), &type), ScrStr_Canonical("health"));
  EXPECT_EQ(type, 6);
  EXPECT_EQ(Scr_LookupFieldType(7, &type), 7u);
  EXPECT_EQ(type, 4);
}

TEST_F(ScriptZone, AssemblyErrorsNameTheScript) {
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  EXPECT_FALSE(Scr_AddAssembledScripts(&zone, {{"a", kA}, {"bad", "function main\n  50\nkeytype x bool\n"}}, &error));
  EXPECT_EQ(error, "bad: line 3: keytype type must be string, vector, float or int");
}

TEST_F(ScriptZone, CommandLineWritesTheZoneFromAssemblyFiles) {
  const std::filesystem::path dir = fftest::TestTempDir();
  fftest::WriteFile(dir / "a.asm", fftest::Bytes(kA.begin(), kA.end()));
  fftest::WriteFile(dir / "b.asm", fftest::Bytes(kB.begin(), kB.end()));
  // A script argument has the form name=path; the part before the sign is the name the script gets
  // in the zone.
  const std::string a = "a=" + (dir / "a.asm").string();
  const std::string b = "b=" + (dir / "b.asm").string();
  const std::string missing = "c=" + (dir / "missing.asm").string();
  const std::string folder = dir.string();
  // An output left by an earlier run would satisfy the size check at the end, so it is removed
  // first.
  std::filesystem::remove(dir / "scripts_zone.ff");
  struct Case {
    // The whole argument vector, program name included. The pointers borrow from the strings
    // above, which must stay alive and unchanged while the cases run.
    std::vector<const char*> args;
    // Expected exit code: 2 when a required argument is missing, 1 when the arguments are complete
    // but the work fails, 0 when the zone is written.
    int code;
  };
  const Case cases[] = {
      {{"qz_script_asm", "scripts_zone", folder.c_str(), "--unsigned"}, 2},                      // no script
      {{"qz_script_asm", "scripts_zone", folder.c_str(), a.c_str()}, 2},                         // no key choice
      {{"qz_script_asm", "bad/zone", folder.c_str(), "--unsigned", a.c_str()}, 1},               // zone name
      {{"qz_script_asm", "scripts_zone", folder.c_str(), "--unsigned", missing.c_str()}, 1},     // unreadable
      {{"qz_script_asm", "scripts_zone", folder.c_str(), "--unsigned", a.c_str(), b.c_str()}, 0},
  };
  FILE* sink = std::fopen("/dev/null", "w");
  for (const Case& c : cases) {
    EXPECT_EQ(Scr_RunAssemblerCommandLine(static_cast<int>(c.args.size()), c.args.data(), sink), c.code) << c.args[1];
  }
  std::fclose(sink);
  // The zone lands in the given folder under its name plus ".ff"; file_size throws if it does not
  // exist.
  EXPECT_GT(std::filesystem::file_size(dir / "scripts_zone.ff"), 0u);
}

}  // namespace

// A conditional jump's offset is unsigned and the loop jump's counts backwards: a label on the
// wrong side would be assembled as a jump about 64 KB past the code, so it is refused.
TEST(ScriptAssembler, JumpsOnlyGoTheWayTheirOffsetsCount) {
  // One program and its expected message, which is empty when the program is accepted. The line in
  // a message is that of the jump or of the second definition, counted from 1.
  struct Case {
    const char* text;
    const char* error;
  };
  // 175 and 64 jump ahead, 145 jumps back. The two "defined twice" cases show that labels are
  // shared by the whole text and not kept per function, and that function names count as labels
  // too.
  const Case cases[] = {
      {"function f\nback:\n  120\n  175 back\n  52\n", "line 4: label back is not ahead of this jump, or too far ahead"},
      {"function f\nback:\n  120\n  64 back\n  52\n", "line 4: label back is not ahead of this jump, or too far ahead"},
      {"function f\n  145 ahead\n  120\nahead:\n  52\n", "line 2: label ahead is not behind this jump, or too far behind"},
      {"function f\n  120\n  175 ahead\n  145 f_loop\nahead:\n  52\nf_loop:\n  52\n",
       "line 4: label f_loop is not behind this jump, or too far behind"},
      {"function f\nloop:\n  120\n  175 out\n  145 loop\nout:\n  52\n", ""},
      {"function f\nout:\n  52\nfunction g\n  120\n  175 out\n  52\nout:\n  52\n", "line 8: label out is defined twice"},
      {"function f\n  52\nfunction f\n  52\n", "line 3: label f is defined twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scr_Assemble(c.text).error, c.error);
  }
}
