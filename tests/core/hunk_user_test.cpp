// User hunks: fixed and growing arenas, reset and destroy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/hunk_user.h"

namespace {
using HunkUserTest = ErrorTrapFixture;

TEST_F(HunkUserTest, AllocationsAreAlignedAndZeroFromFreshPages) {
  HunkUser* user = Hunk_UserCreate(65536, "test.fixed", true, 7);
  // A fixed arena adds its 64-byte header on top of the requested size, so the caller can use all
  // 65536 bytes. A growing arena counts the header inside its block size.
  EXPECT_EQ(user->blockSize, 65536u + 64u);
  EXPECT_EQ(user->memoryType, 7);
  auto* base = reinterpret_cast<uint8_t*>(user);
  auto* a = static_cast<uint8_t*>(Hunk_UserAlloc(user, 10, 1));
  EXPECT_EQ(a, base + 64);
  auto* b = static_cast<uint8_t*>(Hunk_UserAlloc(user, 8000, 128));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
  // The 10 bytes end at offset 74, and aligning to 128 moves the next block to 128. It ends at
  // 8128, leaving 57472 of the 65600 bytes.
  EXPECT_EQ(b, base + 128);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(b[i], 0);
  std::memset(b, 0x3C, 8000);
  // A fixed arena can be filled to the byte.
  EXPECT_NE(Hunk_UserAlloc(user, 65536 + 64 - 128 - 8000, 1), nullptr);
  Hunk_UserDestroy(user);
}

TEST_F(HunkUserTest, FullFixedArenaIsFatal) {
  HunkUser* user = Hunk_UserCreate(4096, "test.small", true, 7);
  Hunk_UserAlloc(user, 4000, 16);
  // Header and first allocation use 4064 bytes, so 200 more do not fit, and a fixed arena chains
  // no further block.
  std::string message = QzTest_FatalMessage([&] { Hunk_UserAlloc(user, 200, 16); });
  EXPECT_NE(message.find("Hunk_UserAlloc: out of memory for 'test.small'"), std::string::npos) << message;
  Hunk_UserDestroy(user);
}

TEST_F(HunkUserTest, GrowingArenaChainsBlocksAndRefusesWhatNoBlockHolds) {
  HunkUser* user = Hunk_UserCreate(8192, "test.grow", false, 0);
  EXPECT_EQ(user->blockSize, 8192u);
  Hunk_UserAlloc(user, 8000, 8);
  // The first block is filled up to 8064 of 8192, so this request opens a new one. The user
  // pointer stays the head of the chain while current moves on.
  auto* second = static_cast<uint8_t*>(Hunk_UserAlloc(user, 8000, 8));
  ASSERT_NE(user->current, user);
  EXPECT_EQ(user->next, user->current);
  EXPECT_EQ(second, reinterpret_cast<uint8_t*>(user->current) + 64);
  EXPECT_EQ(std::string(user->current->name), "test.grow");
  // Exactly a block's capacity still fits a fresh block; one byte more never can.
  EXPECT_NE(Hunk_UserAlloc(user, 8192 - 64, 1), nullptr);
  EXPECT_EQ(user->next->next, user->current);
  // 8129 bytes exceed the 8128 that an empty block offers, so chaining would never help and the
  // request is refused first.
  std::string message = QzTest_FatalMessage([&] { Hunk_UserAlloc(user, 8192 - 63, 1); });
  EXPECT_NE(message.find("more than a block of 'test.grow' holds (8128 bytes)"), std::string::npos) << message;
  EXPECT_EQ(user->next->next->next, nullptr);  // no block was chained for it
  Hunk_UserDestroy(user);
}

TEST_F(HunkUserTest, ResetStartsBehindTheHeaderWithZeroedMemory) {
  HunkUser* user = Hunk_UserCreate(16384, "test.reset", false, 7);
  auto* first = static_cast<uint8_t*>(Hunk_UserAlloc(user, 12000, 4));
  std::memset(first, 0xA5, 12000);
  Hunk_UserAlloc(user, 10000, 4);  // chains a second block
  ASSERT_NE(user->next, nullptr);
  // The reset drops the chained block and rewinds the first one. The 0xA5 bytes written before
  // must not show up in the next allocation, which lands on the same address.
  Hunk_UserReset(user);
  EXPECT_EQ(user->current, user);
  EXPECT_EQ(user->next, nullptr);
  auto* again = static_cast<uint8_t*>(Hunk_UserAlloc(user, 12000, 4));
  EXPECT_EQ(again, first);
  for (int i = 0; i < 12000; ++i) ASSERT_EQ(again[i], 0) << i;
  Hunk_UserDestroy(user);
}
}  // namespace
