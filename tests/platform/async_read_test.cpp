// Reads begun on the reader thread give what a direct read at the same offset gives, and
// several records can be in flight at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/async_read.h"
#include "platform/process.h"
#include "platform/vmem.h"

namespace {

class AsyncReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests of runs side by side (each test its own process) must not share the file.
    path_ = std::filesystem::temp_directory_path() /
            ("qz_async_read_" + std::to_string(Plat_GetProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    bytes_.resize(300000);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    file_ = Plat_OpenForRead(path_.c_str());
    ASSERT_NE(file_, PLAT_INVALID_FILE);
  }
  void TearDown() override {
    Plat_CloseFile(file_);
    std::filesystem::remove(path_);
  }
  std::filesystem::path path_;
  std::vector<uint8_t> bytes_;
  PlatFileHandle file_ = PLAT_INVALID_FILE;
};

TEST_F(AsyncReadTest, ReadsMatchTheFileAtEveryOffset) {
  struct Case {
    uint64_t offset;
    size_t size;
    int64_t expected;
  };
  const Case cases[] = {{0, 65536, 65536}, {262144, 65536, 300000 - 262144}, {299999, 10, 1}, {300000, 10, 0},
                        {400000, 10, 0}};
  std::vector<uint8_t> buffer(65536);
  PlatPendingRead read{};
  for (const Case& c : cases) {
    Plat_BeginReadAt(&read, file_, buffer.data(), c.size, c.offset);
    EXPECT_TRUE(Plat_IsReadIssued(&read));
    int32_t error = -1;
    ASSERT_EQ(Plat_FinishReadAt(&read, &error), c.expected) << c.offset;
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(Plat_IsReadIssued(&read));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, bytes_.begin() + static_cast<std::ptrdiff_t>(c.offset)));
  }
}

TEST_F(AsyncReadTest, DoubleBufferedWalkReassemblesTheFile) {
  std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(4096), std::vector<uint8_t>(4096)};
  PlatPendingRead reads[2] = {};
  std::vector<uint8_t> out;
  uint64_t offset = 0;
  int current = 0;
  Plat_BeginReadAt(&reads[0], file_, buffers[0].data(), 4096, 0);
  for (;;) {
    int32_t error = 0;
    int64_t n = Plat_FinishReadAt(&reads[current], &error);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    offset += static_cast<uint64_t>(n);
    Plat_BeginReadAt(&reads[current ^ 1], file_, buffers[current ^ 1].data(), 4096, offset);
    out.insert(out.end(), buffers[current].begin(), buffers[current].begin() + n);
    current ^= 1;
  }
  EXPECT_EQ(out, bytes_);
}

TEST_F(AsyncReadTest, ErrorsAndIdleRecords) {
  PlatPendingRead read{};
  int32_t error = 0;
  EXPECT_EQ(Plat_FinishReadAt(&read, &error), 0);  // nothing was begun
  uint8_t byte;
  Plat_BeginReadAt(&read, PLAT_INVALID_FILE, &byte, 1, 0);
  EXPECT_EQ(Plat_FinishReadAt(&read, &error), -1);
  EXPECT_NE(error, 0);
  // A second begin on a record in flight finishes the first one before reusing it.
  std::vector<uint8_t> buffer(16);
  Plat_BeginReadAt(&read, file_, buffer.data(), 16, 0);
  Plat_BeginReadAt(&read, file_, buffer.data(), 16, 16);
  EXPECT_EQ(Plat_FinishReadAt(&read, &error), 16);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes_.begin() + 16));
}

// The reader makes a read's destination and the memory the caller fills next resident before
// it reads (fresh zone memory); that changes no byte: what was written stays, fresh pages
// still read as zero, and the read lands whole.
TEST_F(AsyncReadTest, DestinationAndWarmMemoryKeepTheirBytes) {
  constexpr size_t kBytes = 1u << 20;
  auto* region = static_cast<uint8_t*>(Plat_ReserveMemory(kBytes));
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(Plat_CommitMemory(region, kBytes));
  std::memset(region, 0x5A, 5000);  // written before: the first page and part of the second
  uint8_t* destination = region + 8192;
  uint8_t* warm = region + 8192 + 65536;
  PlatPendingRead read{};
  Plat_BeginReadAt(&read, file_, destination, 65536, 1000, region, kBytes);
  int32_t error = -1;
  ASSERT_EQ(Plat_FinishReadAt(&read, &error), 65536);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::equal(destination, destination + 65536, bytes_.begin() + 1000));
  EXPECT_TRUE(std::all_of(region, region + 5000, [](uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(std::all_of(region + 5000, destination, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(warm, region + kBytes, [](uint8_t b) { return b == 0; }));
  // A warm range without its address is no range.
  Plat_BeginReadAt(&read, file_, warm, 16, 0, nullptr, kBytes);
  ASSERT_EQ(Plat_FinishReadAt(&read, &error), 16);
  EXPECT_TRUE(std::equal(warm, warm + 16, bytes_.begin()));
  Plat_ReleaseMemory(region, kBytes);
}

}  // namespace
