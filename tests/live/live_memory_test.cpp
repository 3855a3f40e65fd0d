// The online memory pool over a small pool of the test's own, and the host probes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "common/error_trap.h"
#include "live/live_adapters.h"
#include "live/live_memory.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvNet/qvNetImpl.h"

namespace {

// Each test gets an empty pool over its own 4096 bytes, so blocks left unfreed by one test cannot
// affect another. The pool's bookkeeping may take part of that space, so tests rely on sizes with
// a clear margin.
class LiveMemoryTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    LiveMemoryPool_Init(&pool_, memory_, sizeof(memory_));
  }
  alignas(16) uint8_t memory_[4096];
  LiveMemoryPool pool_;
};

TEST_F(LiveMemoryTest, ZeroBytesGiveADistinctBlockAndNullFreesNothing) {
  void* a = LiveMemoryPool_Alloc(&pool_, 0, 4);
  void* b = LiveMemoryPool_Alloc(&pool_, 0, 4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Even an empty request takes up a place of its own, so callers can tell two such blocks apart
  // and free each one.
  EXPECT_NE(a, b);
  LiveMemoryPool_Free(nullptr);
  LiveMemoryPool_Free(a);
  LiveMemoryPool_Free(b);
}

TEST_F(LiveMemoryTest, BlocksSuitAnyObject) {
  for (size_t size : {1u, 3u, 24u, 100u}) {
    // An alignment of 0 asks for the default, which must suit any fundamental type. The odd sizes
    // check that a block of 3 bytes does not push the next one off its boundary.
    void* block = LiveMemoryPool_Alloc(&pool_, size, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
  }
}

TEST_F(LiveMemoryTest, ReallocationKeepsTheBlockOfAnUnchangedSizeAndCopiesTheSmaller) {
  uint8_t* a = static_cast<uint8_t*>(LiveMemoryPool_Alloc(&pool_, 64, 4));
  for (int i = 0; i < 64; ++i) a[i] = static_cast<uint8_t>(i);
  // The same size returns the same pointer without moving anything. A change of size copies the
  // smaller of the two lengths, 64 bytes when growing to 200 and 10 when shrinking. The old
  // pointer must not be used after that.
  EXPECT_EQ(LiveMemoryPool_Realloc(&pool_, a, 64, 4), a);
  uint8_t* grown = static_cast<uint8_t*>(LiveMemoryPool_Realloc(&pool_, a, 200, 4));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(grown[i], i);
  uint8_t* shrunk = static_cast<uint8_t*>(LiveMemoryPool_Realloc(&pool_, grown, 10, 16));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(shrunk) % 16, 0u);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(shrunk[i], i);
  // Reallocating null works as a plain allocation.
  uint8_t* fresh = static_cast<uint8_t*>(LiveMemoryPool_Realloc(&pool_, nullptr, 8, 4));
  EXPECT_NE(fresh, nullptr);
}

TEST_F(LiveMemoryTest, AnExhaustedPoolIsFatal) {
  std::string message = QzTest_FatalMessage([&] {
    // At most eight blocks of 512 could fit into 4096 bytes, so the loop is certain to run out
    // long before its end.
    for (int i = 0; i < 1000; ++i) LiveMemoryPool_Alloc(&pool_, 512, 4);
  });
  EXPECT_NE(message.find("(12)"), std::string::npos) << message;
}

// The probe the library asks before taking on a new peer: it answers without ending the
// process and without keeping anything, and follows what is freed.
TEST_F(LiveMemoryTest, TheProbeSaysWhetherABlockFitsAndKeepsNothing) {
  EXPECT_TRUE(LiveMemoryPool_CanHold(&pool_, 3000));
  EXPECT_TRUE(LiveMemoryPool_CanHold(&pool_, 3000));  // the first probe kept nothing
  EXPECT_FALSE(LiveMemoryPool_CanHold(&pool_, 5000));
  void* held = LiveMemoryPool_Alloc(&pool_, 3000, 4);
  // With 3000 bytes held at most 1096 remain: too few for another 3000, enough for 500. Freeing
  // the block makes the large size fit again.
  EXPECT_FALSE(LiveMemoryPool_CanHold(&pool_, 3000));
  EXPECT_TRUE(LiveMemoryPool_CanHold(&pool_, 500));
  LiveMemoryPool_Free(held);
  EXPECT_TRUE(LiveMemoryPool_CanHold(&pool_, 3000));
}

// A machine of the test's making.
std::vector<PlatAdapter> g_adapters;
// False makes reading the list fail, which is a different case from a list that reads well but is
// empty.
bool g_listWorks = true;
// Shows whether an answer came from the cache or from a new listing.
int g_listCalls = 0;
bool g_hasGateway = true;

// Follows the host probe's form: the count is set even on failure, and adapters beyond the
// capacity are left out without an error.
bool ListAdapters(PlatAdapter* out, int32_t capacity, int32_t* count) {
  ++g_listCalls;
  *count = 0;
  if (!g_listWorks) return false;
  for (const PlatAdapter& a : g_adapters) {
    if (*count < capacity) out[(*count)++] = a;
  }
  return true;
}

// Without a gateway the output is left untouched, so only the return value tells the two cases
// apart.
bool DefaultGateway(uint8_t* out) {
  const uint8_t gateway[4] = {192, 168, 7, 1};
  if (g_hasGateway) std::memcpy(out, gateway, 4);
  return g_hasGateway;
}

PlatAdapter Adapter(std::initializer_list<uint8_t> bytes) {
  PlatAdapter a{};
  uint32_t i = 0;
  for (uint8_t b : bytes) a.address[i++] = b;
  a.addressLength = i;
  return a;
}

class LiveAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_adapters.clear();
    g_listWorks = true;
    g_listCalls = 0;
    g_hasGateway = true;
    // Static because only its address is handed over, and the probe is used after SetUp has
    // returned.
    static const LiveHostNetworkProbe probe = {ListAdapters, DefaultGateway};
    Live_SetHostNetworkProbe(&probe);
  }
  void TearDown() override { Live_SetHostNetworkProbe(nullptr); }
};

TEST_F(LiveAdapterTest, TheLastAdapterGivesTheAddressWhichIsCached) {
  g_adapters = {Adapter({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), Adapter({0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE})};
  uint32_t a = 9, b = 9, reserved = 9;
  uint64_t full = 9, hardware = 9;
  ASSERT_TRUE(Live_GetAdapterAddress(0, &a, &b, &full, &reserved, &hardware));
  // The six bytes of the last adapter form one number with the first byte highest. The full form
  // is the same number moved up by 16 bits.
  EXPECT_EQ(hardware, 0x02AABBCCDDEEull);
  EXPECT_EQ(full, 0x02AABBCCDDEE0000ull);
  EXPECT_EQ(a + b + reserved, 0u);
  // With the adapters gone only the cache can answer. It still gives the hardware address, but the
  // full form is now 0, and the list has been read just once.
  g_adapters.clear();
  ASSERT_TRUE(Live_GetAdapterAddress(0, &a, &b, &full, &reserved, &hardware));
  EXPECT_EQ(hardware, 0x02AABBCCDDEEull);
  EXPECT_EQ(full, 0u);
  EXPECT_EQ(g_listCalls, 1);
}

TEST_F(LiveAdapterTest, NoListNoAddress) {
  for (bool works : {false, true}) {
    g_listWorks = works;  // a list that cannot be read, then an empty one
    uint32_t a, b, reserved;
    uint64_t full, hardware = 5;
    EXPECT_FALSE(Live_GetAdapterAddress(0, &a, &b, &full, &reserved, &hardware));
    EXPECT_EQ(hardware, 0u);
  }
}

TEST_F(LiveAdapterTest, TheGatewayGoesIntoThePortMapping) {
  qvNetStartParams params;
  EXPECT_EQ(vlGetDefaultGateway(&params), 0);
  EXPECT_EQ(params.m_UPnPConfig.gatewayAddr, qvInAddr("192.168.7.1"));
  g_hasGateway = false;
  qvNetStartParams none;
  // Failure is reported as -1, and the mapping keeps its default address.
  EXPECT_EQ(vlGetDefaultGateway(&none), -1);
  EXPECT_EQ(none.m_UPnPConfig.gatewayAddr, qvInAddr());
}

TEST(LiveGatewayTable, TheDefaultRouteOfTheKernelTable) {
  struct Case {
    const char* table;
    bool found;
    uint8_t gateway[4];
  } cases[] = {
      {"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
       "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
       "eth0\t00000000\t0107A8C0\t0003\t0\t0\t0\t00000000\n",
       true,
       {192, 168, 7, 1}},
      // A default route that is down, then one without a gateway: neither counts.
      {"Iface\tDestination\tGateway \tFlags\n"
       "eth0\t00000000\t0107A8C0\t0002\n"
       "eth1\t00000000\t00000000\t0001\n",
       false,
       {}},
      {"Iface\tDestination\tGateway \tFlags\n", false, {}},
      {"", false, {}},
      {"Iface\nbroken line\n", false, {}},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {};
    EXPECT_EQ(Plat_ParseDefaultGateway(c.table, out), c.found) << c.table;
    if (c.found) {
      EXPECT_EQ(std::memcmp(out, c.gateway, 4), 0);
    }
  }
}

}  // namespace

// The library builds objects with 8- and 16-byte members in the hooks' blocks: every block,
// whatever the sizes before it, has the fundamental alignment.
TEST(LiveMemoryHooks, BlocksAreAlignedForAnyObject) {
  // Blocks that earlier tests left with the library (tasks still in the modules' task sets)
  // came from the hooks they installed, and go back to them at exit: the pool's hooks serve
  // this test only.
  struct RestoreHooks {
    // The initializers read the current hooks when the object is created, so it has to exist
    // before the pool's hooks are installed. The destructor puts them back even when an assertion
    // leaves the test early.
    qvAllocateHook allocate = qvMemory::getAllocate();
    qvAlignedAllocateHook alignedAllocate = qvMemory::getAlignedAllocate();
    qvDeallocateHook deallocate = qvMemory::getDeallocate();
    qvDeallocateHook alignedDeallocate = qvMemory::getAlignedDeallocate();
    qvReallocateHook reallocate = qvMemory::getReallocate();
    qvAlignedReallocateHook alignedReallocate = qvMemory::getAlignedReallocate();
    ~RestoreHooks() {
      qvMemory::setAllocate(allocate);
      qvMemory::setAlignedAllocate(alignedAllocate);
      qvMemory::setDeallocate(deallocate);
      qvMemory::setAlignedDeallocate(alignedDeallocate);
      qvMemory::setReallocate(reallocate);
      qvMemory::setAlignedReallocate(alignedReallocate);
      qvMemory::setCanAllocate(nullptr);
    }
  } restore;
  Live_InstallOnlineMemoryHooks();
  std::vector<void*> blocks;
  for (size_t size : {1u, 3u, 5u, 12u, 20u, 33u, 7u}) {
    void* block = qvMemory::allocate(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    blocks.push_back(block);
  }
  void* grown = qvMemory::reallocate(blocks[0], 100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignof(std::max_align_t), 0u);
  // The old pointer is replaced so that the loop below frees the new block. All blocks go back
  // while the pool's hooks are still installed, since those hooks handed them out.
  blocks[0] = grown;
  for (void* block : blocks) qvMemory::deallocate(block);
}
