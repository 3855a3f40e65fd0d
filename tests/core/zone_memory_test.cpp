// Zone memory regions with their marks, and the free-list pools.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/error_trap.h"
#include "core/freelist_pool.h"
#include "core/zone_memory.h"

namespace {
// Exercises two zone memory regions, each filled from a low and a high end towards the middle, and
// the free-list pools that link elements by index. SetUp lays the regions out afresh before every
// region test, so positions in the global region records start from known values. A test then
// allocates with a size, alignment, protection and kind, and compares the pointer with the end
// that moved. Marks are pushed on both regions together and must be freed newest first. Calls
// expected to be fatal run inside QzTest_FatalMessage, which hands back the error text, and the
// records are read afterwards to see what the refused call left.
class ZoneMemoryTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Hunk_InitZoneMemory();
  }
  ZoneMemoryRegion& Main() { return g_zoneMemoryRegions[0]; }
  ZoneMemoryRegion& Second() { return g_zoneMemoryRegions[1]; }
  // Positions are kept as byte offsets from the region's base, so this makes a returned pointer
  // comparable with ends[].pos. The pointer must not lie below the base, or the unsigned result
  // wraps.
  uint64_t Offset(const ZoneMemoryRegion& r, const void* p) {
    return static_cast<uint64_t>(static_cast<const uint8_t*>(p) - r.base);
  }
};

TEST_F(ZoneMemoryTest, LayoutAfterInit) {
  // The second region starts at the first byte after the main one, so an address just past the
  // main region's top is still zone memory.
  EXPECT_EQ(Second().base, Main().base + ZONE_MEMORY_MAIN_BYTES);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, 0u);
  // A high end starts at the region's size and moves down, so an empty region has its low end at 0
  // and its high end at the size.
  EXPECT_EQ(Main().ends[ZONE_END_HIGH].pos, 0x9400000u);
  EXPECT_EQ(Second().ends[ZONE_END_HIGH].pos, 0x200000u);
  uint64_t size = 0;
  EXPECT_EQ(Hunk_GetSecondZoneRegion(&size), Second().base);
  EXPECT_EQ(size, 0x200000u);
}

TEST_F(ZoneMemoryTest, KindsChooseRegionAndEnd) {
  // Off the database thread: kinds 1 and 5 follow the protection word.
  struct Case {
    int32_t kind;
    // For kinds 1 and 5, 4 picks the low end and 0x404 the high end; kind 5 stays in the second
    // region either way. Kind 3 goes high even with 4.
    uint32_t protection;
    int32_t region;
    int32_t end;
  } cases[] = {
      {2, 0x40, 0, ZONE_END_LOW},  {4, 0x40, 0, ZONE_END_LOW}, {3, 4, 0, ZONE_END_HIGH},
      {1, 4, 0, ZONE_END_LOW},     {1, 0x404, 0, ZONE_END_HIGH}, {5, 4, 1, ZONE_END_LOW},
      {5, 0x404, 1, ZONE_END_HIGH}, {9, 4, 0, ZONE_END_LOW},
  };
  for (const Case& c : cases) {
    // Starting over for each row keeps the rows independent: a block left by an earlier row would
    // shift both ends.
    Hunk_InitZoneMemory();
    ZoneMemoryRegion& region = g_zoneMemoryRegions[c.region];
    uint64_t lowBefore = region.ends[ZONE_END_LOW].pos;
    uint64_t highBefore = region.ends[ZONE_END_HIGH].pos;
    void* p = Hunk_AllocZoneMemory(100, 16, c.protection, c.kind);
    if (c.end == ZONE_END_LOW) {
      EXPECT_EQ(p, region.base + lowBefore) << c.kind;
      // The low end advances by the bare size; padding for alignment is added only when a later
      // block needs it.
      EXPECT_EQ(region.ends[ZONE_END_LOW].pos, lowBefore + 100) << c.kind;
    } else {
      // The high end subtracts the size first and then rounds down. In the main region 0x9400000 -
      // 100 is 0x93FFF9C, which becomes 0x93FFF90, and that is both the block's address and the
      // new position.
      EXPECT_EQ(p, region.base + ((highBefore - 100) & ~15ull)) << c.kind;
      EXPECT_EQ(region.ends[ZONE_END_HIGH].pos, (highBefore - 100) & ~15ull) << c.kind;
    }
  }
}

TEST_F(ZoneMemoryTest, AlignmentAndEndMarkRounding) {
  Hunk_AllocZoneMemory(100, 1, 4, 2);
  void* p = Hunk_AllocZoneMemory(10, 16, 4, 2);
  // The first block ends at 100, so a 16-byte alignment moves the next one to 112, and its 10
  // bytes end at 122.
  EXPECT_EQ(Offset(Main(), p), 112u);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, 122u);
  // Ending rounds the low end up to a whole page in both regions, here from 122 to 4096, even
  // though no mark was pushed.
  Hunk_EndZoneMark("zone", ZONE_END_LOW);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, 4096u);
  EXPECT_EQ(Second().ends[ZONE_END_LOW].pos, 0u);  // already on a page boundary

  void* h = Hunk_AllocZoneMemory(100, 4096, 0x404, 3);
  // 0x9400000 - 100 rounded down to a page is 0x93FF000, so the block takes a full page off the
  // high end.
  EXPECT_EQ(Offset(Main(), h), 0x93FF000u);
  EXPECT_EQ(Main().ends[ZONE_END_HIGH].pos, 0x93FF000u);
  std::memset(h, 1, 100);  // committed
}

// What a zone holds now: each end's run of memory, never the space between the ends (not
// committed) nor what a freed mark gave back.
TEST_F(ZoneMemoryTest, UsedMemoryIsEachEndsRunOnly) {
  static const char kZone[] = "zone_used";
  auto* low = static_cast<uint8_t*>(Hunk_AllocZoneMemory(100, 16, 4, 2));
  // 64 bytes off the top need no rounding, so this block ends exactly at the main region's top.
  // The 65-byte row then reaches one byte into the second region. That byte is in use too, yet the
  // answer is false, because a range has to fit inside one end's run.
  auto* high = static_cast<uint8_t*>(Hunk_AllocZoneMemory(64, 16, 4, 3));
  Hunk_PushZoneMark(kZone, ZONE_END_LOW);
  // Alignment 1 puts this block at offset 100, directly behind the first, so the low run is 150
  // bytes long and continues across the mark.
  auto* later = static_cast<uint8_t*>(Hunk_AllocZoneMemory(50, 1, 4, 2));
  auto* second = static_cast<uint8_t*>(Hunk_AllocZoneMemory(40, 8, 4, 5));
  uint8_t outside[16];
  const struct {
    const char* what;
    const void* p;
    uint64_t size;
    bool used;
  } cases[] = {
      {"the low run", low, 150, true},
      {"its last byte", later + 49, 1, true},
      {"past the low end", later + 49, 2, false},
      {"between the ends", Main().base + 4096, 8, false},
      {"the high run", high, 64, true},
      {"past the region's top", high, 65, false},
      {"the second region", second, 40, true},
      {"no zone memory", outside, 1, false},
      {"null", nullptr, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Hunk_IsUsedZoneMemory(c.p, c.size), c.used) << c.what;
  Hunk_EndZoneMark(kZone, ZONE_END_LOW);
  Hunk_FreeZoneMark(kZone, ZONE_END_LOW);
  // Freeing the mark moved the low end back to 100, its position at the push, so the block at
  // offset 100 is no longer held while the 100 bytes before it are.
  EXPECT_FALSE(Hunk_IsUsedZoneMemory(later, 1));
  EXPECT_TRUE(Hunk_IsUsedZoneMemory(low, 100));
}

TEST_F(ZoneMemoryTest, FreeingAMarkGivesBackEverythingAfterIt) {
  static const char kZoneA[] = "zone_a";
  static const char kZoneB[] = "zone_b";
  Hunk_PushZoneMark(kZoneA, ZONE_END_LOW);
  // The region keeps the name pointer it was given, so a mark's name has to outlive the mark;
  // hence the static arrays.
  EXPECT_EQ(Main().ends[ZONE_END_LOW].openMark, kZoneA);
  auto* a = static_cast<uint8_t*>(Hunk_AllocZoneMemory(10000, 16, 4, 2));
  std::memset(a, 0xAA, 10000);
  Hunk_EndZoneMark(kZoneA, ZONE_END_LOW);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].openMark, nullptr);
  // 10000 bytes rounded up to whole pages is 12288, so the next zone starts on a page of its own.
  uint64_t afterA = Main().ends[ZONE_END_LOW].pos;
  Hunk_PushZoneMark(kZoneB, ZONE_END_LOW);
  auto* b = static_cast<uint8_t*>(Hunk_AllocZoneMemory(10000, 16, 4, 2));
  std::memset(b, 0xBB, 10000);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].markCount, 2);

  // This mark was never ended: freeing works on a zone that is still open.
  Hunk_FreeZoneMark(kZoneB, ZONE_END_LOW);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, afterA);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].markCount, 1);
  EXPECT_EQ(a[9999], 0xAA);  // the older zone is untouched
  auto* again = static_cast<uint8_t*>(Hunk_AllocZoneMemory(10000, 16, 4, 2));
  // The zero check below means something only at the same address, where 0xBB was written before
  // the mark was freed.
  ASSERT_EQ(again, b);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(again[i], 0) << i;  // decommitted in between

  Hunk_FreeZoneMark("not a mark", ZONE_END_LOW);  // unknown names change nothing
  EXPECT_EQ(Main().ends[ZONE_END_LOW].markCount, 1);
  Hunk_FreeZoneMark(kZoneA, ZONE_END_LOW);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, 0u);
  EXPECT_EQ(Main().ends[ZONE_END_LOW].markCount, 0);
}

TEST_F(ZoneMemoryTest, FreeingAMarkThatIsNotTheNewestIsFatalAndChangesNothing) {
  static const char kOlder[] = "zone_older";
  static const char kNewer[] = "zone_newer";
  for (int32_t end : {ZONE_END_LOW, ZONE_END_HIGH}) {
    SCOPED_TRACE(end);
    Hunk_InitZoneMemory();
    Hunk_PushZoneMark(kOlder, end);
    // Kind 2 allocates at the low end and kind 3 at the high end, matching the end the marks are
    // on.
    Hunk_AllocZoneMemory(10000, 16, 4, end == ZONE_END_LOW ? 2 : 3);
    Hunk_EndZoneMark(kOlder, end);
    Hunk_PushZoneMark(kNewer, end);
    auto* newer = static_cast<uint8_t*>(Hunk_AllocZoneMemory(10000, 16, 4, end == ZONE_END_LOW ? 2 : 3));
    std::memset(newer, 0xBB, 10000);
    uint64_t pos = Main().ends[end].pos;
    std::string message = QzTest_FatalMessage([end] { Hunk_FreeZoneMark(kOlder, end); });
    EXPECT_NE(message.find("Hunk_FreeZoneMark: 'zone_older' is not the newest zone mark at the " +
                           std::string(end == ZONE_END_LOW ? "low" : "high") + " end ('zone_newer' was pushed after it)"),
              std::string::npos)
        << message;
    Com_ResetErrorStateForTest();
    EXPECT_EQ(Main().ends[end].markCount, 2);
    // The refusal comes before either region is changed, so their mark stacks stay in step.
    EXPECT_EQ(Second().ends[end].markCount, 2);
    EXPECT_EQ(Main().ends[end].pos, pos);
    EXPECT_EQ(newer[9999], 0xBB);
    // Newest first is the order that gives memory back.
    Hunk_FreeZoneMark(kNewer, end);
    Hunk_FreeZoneMark(kOlder, end);
    EXPECT_EQ(Main().ends[end].markCount, 0);
  }
}

TEST_F(ZoneMemoryTest, FreeingAMarkKeepsAPartlyUsedPageOfEarlierAllocations) {
  // A table taken outside any mark leaves the low end off a page boundary.
  auto* table = static_cast<uint8_t*>(Hunk_AllocZoneMemory(100, 16, 4, 1));
  std::memset(table, 0x5E, 100);
  static const char kZone[] = "zone";
  Hunk_PushZoneMark(kZone, ZONE_END_LOW);
  // The block starts at offset 112, inside the page that also holds the table. Freeing may give
  // back only the pages after that one; dropping the first page would lose the table's bytes.
  Hunk_AllocZoneMemory(20000, 16, 4, 2);
  Hunk_FreeZoneMark(kZone, ZONE_END_LOW);
  // The end returns to the exact position at the push, neither to the aligned 112 nor to a page
  // boundary.
  EXPECT_EQ(Main().ends[ZONE_END_LOW].pos, 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(table[i], 0x5E) << i;
}

TEST_F(ZoneMemoryTest, HighEndMarksAndExhaustion) {
  static const char kTransient[] = "mp_transient";
  Hunk_PushZoneMark(kTransient, ZONE_END_HIGH);
  EXPECT_EQ(Second().ends[ZONE_END_HIGH].markCount, 1);  // both regions get the mark
  Hunk_AllocZoneMemory(0x100000, 4096, 0x404, 5);
  EXPECT_EQ(Second().ends[ZONE_END_HIGH].pos, 0x100000u);
  // Only 0x100000 bytes are left, so this asks for one too many; subtracting it from the unsigned
  // position would wrap below zero.
  std::string message = QzTest_FatalMessage([] { Hunk_AllocZoneMemory(0x100001, 16, 0x404, 5); });
  EXPECT_NE(message.find("(7)"), std::string::npos) << message;
  Hunk_AllocZoneMemory(0x100000, 16, 4, 5);  // the low end may meet the high end exactly
  EXPECT_EQ(Second().ends[ZONE_END_LOW].pos, 0x100000u);
  // Both ends now stand at 0x100000, so even one unaligned byte has no room.
  message = QzTest_FatalMessage([] { Hunk_AllocZoneMemory(1, 1, 4, 5); });
  EXPECT_NE(message.find("(7)"), std::string::npos) << message;
  Hunk_FreeZoneMark(kTransient, ZONE_END_HIGH);
  EXPECT_EQ(Second().ends[ZONE_END_HIGH].pos, 0x200000u);
}

TEST_F(ZoneMemoryTest, AThirtyThirdMarkIsFatal) {
  static char names[33][8];
  for (int i = 0; i < 32; ++i) Hunk_PushZoneMark(names[i], ZONE_END_LOW);
  std::string message = QzTest_FatalMessage([] { Hunk_PushZoneMark(names[32], ZONE_END_LOW); });
  EXPECT_NE(message.find("Hunk_PushZoneMark: more than 32 zone marks at the low end"), std::string::npos) << message;
  // The refused push is counted in neither region.
  EXPECT_EQ(Main().ends[ZONE_END_LOW].markCount, 32);
  EXPECT_EQ(Second().ends[ZONE_END_LOW].markCount, 32);
  Hunk_PushZoneMark(names[32], ZONE_END_HIGH);  // the other end has its own stack
  EXPECT_EQ(Main().ends[ZONE_END_HIGH].markCount, 1);
}

TEST(FreeListPoolTest, HandsOutElementsInOrderAndReusesFreedOnes) {
  struct Record {
    char bytes[384];
  };
  Record records[3];
  // The links live in a separate array, one 16-bit index per element, so free elements need no
  // space for them.
  int16_t next[3];
  FreeListPool pool;
  Pool_Init(&pool, next, records, sizeof(Record), 3);
  EXPECT_EQ(pool.totalBytes, 3 * 384);
  EXPECT_EQ(Pool_Alloc(&pool), &records[0]);
  EXPECT_EQ(Pool_Alloc(&pool), &records[1]);
  EXPECT_EQ(Pool_Alloc(&pool), &records[2]);
  // An exhausted pool answers null and raises no fatal error, so callers have to check.
  EXPECT_EQ(Pool_Alloc(&pool), nullptr);
  EXPECT_EQ(pool.used, 3);
  Pool_Free(&records[1], &pool);
  EXPECT_EQ(pool.used, 2);
  EXPECT_EQ(Pool_Alloc(&pool), &records[1]);
}

TEST(FreeListPoolTest, SecondFreesAndForeignAddressesAreIgnored) {
  int32_t elements[4];
  int16_t next[4];
  FreeListPool pool;
  Pool_Init(&pool, next, elements, sizeof(int32_t), 4);
  void* a = Pool_Alloc(&pool);
  void* b = Pool_Alloc(&pool);
  void* c = Pool_Alloc(&pool);
  void* d = Pool_Alloc(&pool);
  // Free from an exhausted pool: the freed element is both the head and the last free one.
  Pool_Free(b, &pool);
  // The second free must leave the count at 3; counting it twice would let the pool hand out b to
  // two owners.
  Pool_Free(b, &pool);
  EXPECT_EQ(pool.used, 3);
  Pool_Free(d, &pool);
  Pool_Free(b, &pool);  // now free behind d, still carrying the end link
  Pool_Free(d, &pool);
  EXPECT_EQ(pool.used, 2);
  int32_t outside = 0;
  Pool_Free(&outside, &pool);
  Pool_Free(nullptr, &pool);
  EXPECT_EQ(pool.used, 2);
  // The free list is intact: exactly the two freed elements come back.
  void* x = Pool_Alloc(&pool);
  void* y = Pool_Alloc(&pool);
  // Freed elements go on the head of the list, so the last one freed, d, comes back first.
  EXPECT_EQ(x, d);
  EXPECT_EQ(y, b);
  EXPECT_EQ(Pool_Alloc(&pool), nullptr);
  (void)a;
  (void)c;
}

using FreeListPoolLimitTest = ErrorTrapFixture;

TEST_F(FreeListPoolLimitTest, EmptyAndOversizedPools) {
  int16_t next[1];
  FreeListPool pool;
  // A pool of no elements may have null storage; its first allocation finds the list already at
  // its end.
  Pool_Init(&pool, next, nullptr, 16, 0);
  EXPECT_EQ(Pool_Alloc(&pool), nullptr);
  // 0x7FFF ends the free list, so a larger pool could not link its elements.
  std::string message = QzTest_FatalMessage([&] { Pool_Init(&pool, next, nullptr, 16, 40000); });
  // 32767 elements use indices 0 to 32766, which leaves 0x7FFF free to mean the end.
  EXPECT_NE(message.find("Pool_Init: 40000 elements is more than a pool holds (32767)"), std::string::npos)
      << message;
}
}  // namespace

namespace {
TEST_F(ZoneMemoryTest, FreeingAMarkSparesThePageTheOtherEndShares) {
  // Fill the second region so that both ends meet inside one page.
  ZoneMemoryRegion& second = g_zoneMemoryRegions[1];
  // The high end drops by 0x200000 - 3996 bytes to offset 3996, so the block's first 100 bytes
  // share the region's first page with the low end.
  auto* high = static_cast<uint8_t*>(Hunk_AllocZoneMemory(0x200000 - 4096 + 100, 1, 0x404, 5));
  std::memset(high, 0x7E, 100);  // lies in the page [4096 - 100 .. 4096) from the base
  static const char kZone[] = "zone";
  Hunk_PushZoneMark(kZone, ZONE_END_LOW);
  Hunk_AllocZoneMemory(4096 - 100, 1, 4, 5);
  EXPECT_EQ(second.ends[ZONE_END_LOW].pos, second.ends[ZONE_END_HIGH].pos);
  // The low end goes back to 0, but its only page still holds high's bytes 3996 to 4095 and has to
  // stay committed.
  Hunk_FreeZoneMark(kZone, ZONE_END_LOW);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(high[i], 0x7E) << i;
}
}  // namespace
