// The hunk: permanent high memory, temporary low and high memory, their clears and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/alloc.h"
#include "core/hunk.h"

namespace {
class HunkTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Hunk_Init();
  }
  void TearDown() override {
    Hunk_Clear();
    ErrorTrapFixture::TearDown();
  }
  static uint64_t Offset(const void* p) { return static_cast<uint64_t>(static_cast<const uint8_t*>(p) - g_hunk.base); }
};

TEST_F(HunkTest, PermanentMemoryComesFromTheTopAlignedAndZeroed) {
  auto* a = static_cast<uint8_t*>(Hunk_AllocAlign(100, 64));
  EXPECT_EQ(Offset(a), HUNK_TOTAL_BYTES - 128);  // 100 rounded up to 64 from the top
  EXPECT_EQ(g_hunk.highPermanent, 128u);
  EXPECT_EQ(g_hunk.highTemp, 128u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0);
  std::memset(a, 0xAB, 100);

  auto* b = static_cast<uint8_t*>(Hunk_AllocDefault(5000));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
  EXPECT_EQ(Offset(b), HUNK_TOTAL_BYTES - 128 - 5024);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(b[i], 0);  // spans a fresh page and a used one
  EXPECT_EQ(a[0], 0xAB);
}

TEST_F(HunkTest, TemporaryBlocksFreedInReverseOrderRestoreTheLowMarkExactly) {
  uint64_t before = g_hunk.lowTemp;
  void* a = Hunk_AllocateTempMemory(10);
  void* b = Hunk_AllocateTempMemory(7000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(Offset(a), 32u);
  EXPECT_EQ(Offset(b), 48u + 32u);  // 42 rounded to 48 for the second header
  const auto* header = reinterpret_cast<const HunkTempHeader*>(static_cast<uint8_t*>(b) - 32);
  EXPECT_EQ(header->magic, HUNK_TEMP_MAGIC);
  EXPECT_EQ(header->size, 7000u + 32u + 6u);  // padding, header and the caller's bytes
  std::memset(b, 0x5A, 7000);
  Hunk_FreeTempMemory(b);
  EXPECT_EQ(header->magic, HUNK_TEMP_FREED_MAGIC);
  Hunk_FreeTempMemory(a);
  EXPECT_EQ(g_hunk.lowTemp, before);
}

TEST_F(HunkTest, TemporaryPagesAreCommittedOnDemandAndGivenBack) {
  constexpr size_t kBig = 256 * 1024;
  auto* a = static_cast<uint8_t*>(Hunk_AllocateTempMemory(kBig));
  EXPECT_EQ(g_hunk.lowCommitted, 4096u * 65);  // just the pages the block touches
  std::memset(a, 0xCC, kBig);
  Hunk_FreeTempMemory(a);
  // A window above the mark stays committed for the next small blocks; the rest went back.
  EXPECT_EQ(g_hunk.lowCommitted, HUNK_TEMP_KEEP_COMMITTED);
  auto* again = static_cast<uint8_t*>(Hunk_AllocateTempMemory(kBig));
  ASSERT_EQ(again, a);
  const size_t keptBytes = HUNK_TEMP_KEEP_COMMITTED - 32;
  for (size_t i = keptBytes; i < kBig; ++i) ASSERT_EQ(again[i], 0) << i;
  std::memset(again, 0xCC, kBig);
  Hunk_FreeTempMemory(again);
  // A reset gives back the window above the mark and keeps the live blocks' pages.
  auto* live = static_cast<uint8_t*>(Hunk_AllocateTempMemory(5000));
  std::memset(live, 0x77, 5000);
  ASSERT_EQ(g_hunk.lowCommitted, HUNK_TEMP_KEEP_COMMITTED);
  Hunk_ResetTempAreas();
  EXPECT_EQ(g_hunk.lowCommitted, 8192u);
  EXPECT_EQ(live[4999], 0x77);
  Hunk_FreeTempMemory(live);
  // Clearing gives back every page.
  Hunk_ClearTempMemory();
  EXPECT_EQ(g_hunk.lowCommitted, 0u);
  again = static_cast<uint8_t*>(Hunk_AllocateTempMemory(kBig));
  for (size_t i = 0; i < kBig; ++i) ASSERT_EQ(again[i], 0) << i;
  Hunk_FreeTempMemory(again);
}

TEST_F(HunkTest, HighMemoryTakesOverTheLowEndsSparePages) {
  // Leave the low end's spare window committed, then let the high end grow into it and go.
  Hunk_FreeTempMemory(Hunk_AllocateTempMemory(32 * 1024));
  ASSERT_GT(g_hunk.lowCommitted, 0u);
  auto* high = static_cast<uint8_t*>(Hunk_AllocAlign(HUNK_TOTAL_BYTES - 8192, 4096));
  EXPECT_LE(g_hunk.lowCommitted, 8192u);
  std::memset(high, 0x33, 4096);
  // A low block freed now must not give back the high end's pages.
  Hunk_FreeTempMemory(Hunk_AllocateTempMemory(100));
  EXPECT_EQ(high[0], 0x33);
  Hunk_Clear();
  // Pages the high end gave back are committed again for a low block that reaches them.
  auto* low = static_cast<uint8_t*>(Hunk_AllocateTempMemory(64 * 1024));
  std::memset(low, 1, 64 * 1024);
  Hunk_FreeTempMemory(low);
}

TEST_F(HunkTest, TemporaryFreeErrors) {
  void* a = Hunk_AllocateTempMemory(64);
  void* b = Hunk_AllocateTempMemory(64);
  int local = 0;
  struct Case {
    const char* what;
    void* pointer;
    const char* message;
  } cases[] = {
      {"outside the hunk", &local, "is not a hunk-allocated pointer"},
      {"inside, not a block", static_cast<uint8_t*>(b) + 16, "bad magic"},
      {"permanent memory", Hunk_AllocAlign(64, 16), "bad magic"},
      {"an older block", a, "is not the most recent temporary block"},
  };
  for (const Case& c : cases) {
    std::string message = QzTest_FatalMessage([&] { Hunk_FreeTempMemory(c.pointer); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    Com_ResetErrorStateForTest();
  }
  Hunk_FreeTempMemory(b);
  std::string twice = QzTest_FatalMessage([&] { Hunk_FreeTempMemory(b); });
  EXPECT_NE(twice.find("bad magic"), std::string::npos) << twice;
  Com_ResetErrorStateForTest();
  Hunk_FreeTempMemory(a);
  EXPECT_EQ(g_hunk.lowTemp, 0u);
}

TEST_F(HunkTest, TemporaryHighMemoryIsClearedAsAWhole) {
  Hunk_AllocAlign(4096, 16);
  auto* t1 = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(100));
  auto* t2 = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(5000));
  EXPECT_EQ(Offset(t1), HUNK_TOTAL_BYTES - 4096 - 112);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t2) % 16, 0u);
  EXPECT_LT(t2, t1);
  std::memset(t2, 0x77, 5000);
  Hunk_ClearTempMemoryHigh();
  EXPECT_EQ(g_hunk.highTemp, g_hunk.highPermanent);
  auto* again = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(5000 + 112));
  EXPECT_EQ(again, t2);
  EXPECT_EQ(again[0], 0);  // a page wholly freed reads as zero again
}

TEST_F(HunkTest, ClearsMoveTheMarks) {
  Hunk_AllocateTempMemory(100);
  Hunk_ClearTempMemory();
  EXPECT_EQ(g_hunk.lowTemp, 0u);
  Hunk_AllocateTempMemory(100);
  Hunk_ClearToMarkLow(0);
  EXPECT_EQ(g_hunk.lowTemp, 0u);
  EXPECT_EQ(g_hunk.lowPermanent, 0u);
  auto* p = static_cast<uint8_t*>(Hunk_AllocDefault(8192));
  std::memset(p, 1, 8192);
  Hunk_Clear();
  EXPECT_EQ(g_hunk.highPermanent, 0u);
  auto* q = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(8192));
  EXPECT_EQ(q, p);
  EXPECT_EQ(q[100], 0);
}

TEST_F(HunkTest, CheckTempMemoryFitsCountsTheHeaderAndThePages) {
  EXPECT_TRUE(Hunk_CheckTempMemoryFits(0));
  // Leave exactly one page between the marks.
  Hunk_AllocAlign(HUNK_TOTAL_BYTES - 4096, 4096);
  EXPECT_TRUE(Hunk_CheckTempMemoryFits(4096 - 32));
  EXPECT_FALSE(Hunk_CheckTempMemoryFits(4096 - 31));
  EXPECT_FALSE(Hunk_CheckTempMemoryFits(static_cast<size_t>(-1)));
  void* p = Hunk_AllocateTempMemory(4096 - 32);
  EXPECT_FALSE(Hunk_CheckTempMemoryFits(0));  // the header alone no longer fits
  Hunk_FreeTempMemory(p);
}

TEST_F(HunkTest, ExhaustionIsFatalAndNamesTheRequest) {
  Hunk_AllocAlign(HUNK_TOTAL_BYTES - 8192, 4096);
  struct Case {
    const char* what;
    void (*run)();
    const char* message;
  } cases[] = {
      {"permanent", [] { Hunk_AllocAlign(8193, 16); },
       "Hunk_AllocAlign failed on 8193 bytes (total 16 MB, low 0 MB, high 16 MB)"},
      {"temporary", [] { Hunk_AllocateTempMemory(8192); },
       "Hunk_AllocateTempMemory: failed on 8224 bytes (total 16 MB, low 0 MB, high 15 MB), needs 32 more hunk bytes"},
      {"temporary high", [] { Hunk_AllocateTempMemoryHigh(8200); },
       "Hunk_AllocateTempMemoryHigh: failed on 8200 bytes (total 16 MB, low 0 MB, high 16 MB)"},
      {"huge", [] { Hunk_AllocAlign(static_cast<size_t>(-1), 16); }, "Hunk_AllocAlign failed"},
      // Sizes past 2 GB print whole and unsigned.
      {"temporary past 2 GB", [] { Hunk_AllocateTempMemory(3000000000u); },
       "Hunk_AllocateTempMemory: failed on 3000000032 bytes (total 16 MB, low 16 MB, high 15 MB), needs "},
      {"permanent past 4 GB", [] { Hunk_AllocAlign(5000000000u, 16); }, "Hunk_AllocAlign failed on 5000000000 bytes"},
  };
  for (const Case& c : cases) {
    uint64_t high = g_hunk.highPermanent;
    std::string message = QzTest_FatalMessage(c.run);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(g_hunk.highPermanent, high) << c.what;
    EXPECT_EQ(g_hunk.lowTemp, 0u) << c.what;
  }
  // What still fits is handed out.
  EXPECT_NE(Hunk_AllocAlign(8192, 16), nullptr);
}

TEST(AllocTest, ZeroedHeapAndCommittedRegions) {
  auto* p = static_cast<uint8_t*>(Com_AllocZeroed(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
  std::free(p);
  std::free(Com_AllocZeroed32(0));

  auto* region = static_cast<uint8_t*>(Sys_AllocCommitted(10000));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % 4096, 0u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(region[i], 0);
  std::memset(region, 0xEE, 10000);  // the whole size is usable
  Sys_ReleaseVirtualMemory(region);
  Sys_ReleaseVirtualMemory(nullptr);

  if (Com_GlobalNewIsZeroed()) {
    auto* words = new uint32_t[64];
    for (int i = 0; i < 64; ++i) ASSERT_EQ(words[i], 0u);
    delete[] words;
  }
}
}  // namespace
