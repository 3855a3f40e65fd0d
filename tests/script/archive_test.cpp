// The variable archive: a running match's script state written, read back on an emptied
// runtime and run on identically; reference coding; tampered archives refused.
#include "core/error.h"
#include "core/memfile.h"
#include "script/scr_archive.h"
#include "vm_test_support.h"

namespace {

using Archive = ScriptVm;

constexpr const char* kCounter = R"(
function main
  50
  159 40
  36 base        ; level.base = 40
  83 "tick"
  67 counter 1   ; thread counter("tick") on the level
  105
  52
function counter
  23 1           ; label
  50
  120
  23 2           ; i = 0
  54
  23 3           ; seen = []
loop:
  116 0
  116 1
  162            ; seen[seen.size] = i  (the array grows across the archive)
  105
  116 2
  85 base
  116 1
  70
  116 0
  53
  29 1           ; record(seen.size, level.base + i, label)
  105
  116 1
  159 1
  70
  69 1           ; i++
  43 0.05
  121
  145 loop
)";

std::vector<uint8_t> WriteAll() {
  std::vector<uint8_t> buffer(1 << 20);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
  Scr_ArchiveNumberAll(true);
  Scr_ArchiveFinishNumbering(true);
  Scr_WriteArchive(&out, true);
  MemFile_StartSegment(&out, -1);
  EXPECT_FALSE(out.error);
  buffer.resize(out.size);
  return buffer;
}

bool ReadAll(std::vector<uint8_t>& buffer) {
  MemFile in;
  bool ok = false;
  bool unwound = QzTest_Unwound([&] {
    MemFile_InitForReading(&in, buffer.size(), buffer.data(), false);
    ok = Scr_ReadArchive(&in, true);
  });
  if (ok) Scr_ArchiveReleaseObjects();
  if (unwound) Com_ResetErrorStateForTest();
  return ok && !unwound;
}

TEST_F(Archive, RestoredThreadsRunOnIdentically) {
  Run(kCounter);
  for (int i = 0; i < 2; ++i) Scr_RunFrameWaits();
  std::vector<uint8_t> archive = WriteAll();
  const size_t before = records_.size();
  // The reference: the original state runs on.
  for (int i = 0; i < 3; ++i) Scr_RunFrameWaits();
  std::vector<std::string> expected(records_.begin() + static_cast<long>(before), records_.end());
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[0], "int 3, int 42, string 'tick'");

  records_.resize(before);
  Scr_ShutdownRuntime();
  ASSERT_TRUE(ReadAll(archive));
  for (int i = 0; i < 3; ++i) Scr_RunFrameWaits();
  std::vector<std::string> after(records_.begin() + static_cast<long>(before), records_.end());
  EXPECT_EQ(after, expected);
}

TEST_F(Archive, TamperedArchiveIsRefused) {
  Run(kCounter);
  Scr_RunFrameWaits();
  std::vector<uint8_t> archive = WriteAll();
  Scr_ShutdownRuntime();
  std::vector<uint8_t> flipped = archive;
  flipped[flipped.size() / 2] ^= 0x20;
  EXPECT_FALSE(ReadAll(flipped));
  std::vector<uint8_t> cut(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));
  EXPECT_FALSE(ReadAll(cut));
  Scr_CreateRootObjects();
}

}  // namespace
