// Library core: start-up, memory hooks, reference counting, arrays, strings, the log
// sink, the random sources and the text helpers.
#include <atomic>
#include <thread>
#include <vector>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvString.h"
#include "online/qvCore/qvMemory/qvMallocMemory.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvCore/qvUtilities/qvSingletonRegistry.h"
#include "online/qvCore/qvUtilities/qvStringUtils.h"
#include "online_support.h"

namespace {

// Swaps in a set of hooks for one test and puts the old ones back.
class HookSwap {
 public:
  // The initialisers run before the body, so the getters still return the old hooks when they are
  // saved.
  HookSwap(qvAllocateHook a, qvDeallocateHook d, qvReallocateHook r)
      : m_a(qvMemory::getAllocate()), m_d(qvMemory::getDeallocate()), m_r(qvMemory::getReallocate()) {
    qvMemory::setAllocate(a);
    qvMemory::setDeallocate(d);
    qvMemory::setReallocate(r);
  }
  // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
  // tests do not inherit the hooks.
  ~HookSwap() {
    qvMemory::setAllocate(m_a);
    qvMemory::setDeallocate(m_d);
    qvMemory::setReallocate(m_r);
  }

 private:
  qvAllocateHook m_a;
  qvDeallocateHook m_d;
  qvReallocateHook m_r;
};

// An allocator that fails once its budget of successful calls is spent.
int g_allocBudget = 0;
// Takes its blocks from qvMallocMemory, so they can still be freed after the hooks have been
// swapped back. The budget is global, and a test sets it before relying on it.
void* BudgetAllocate(size_t size) {
  if (g_allocBudget <= 0) {
    return nullptr;
  }
  --g_allocBudget;
  return qvMallocMemory::allocate(size);
}

// Atomic because the thread test may destroy a Counted on a thread other than the one that reads
// the counter.
std::atomic<int> g_liveObjects{0};
// Constructor and destructor keep the live count, which lets a test see a leak or an early delete
// without touching the object.
struct Counted : qvRefCountedObject {
  explicit Counted(int v) : value(v) { ++g_liveObjects; }
  ~Counted() override { --g_liveObjects; }
  int value;
};

class CoreTest : public QvTest {};

TEST_F(CoreTest, SecondInitOnlyWarns) {
  QvLogCapture log;
  // The warning appears on the first call made here, so the library is already running when the
  // test body starts.
  qvCore::init(true);
  EXPECT_TRUE(qvCore::isInitialized());
  const QvLogLine* line = log.find("init() has been called twice without an intermediate quit()");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, QV_LOG_LEVEL_WARNING);
  EXPECT_EQ(line->channel, "warn/core");
  EXPECT_EQ(line->function, "qvCore::init");
  // After a quit the library starts again without a warning.
  qvCore::quit();
  EXPECT_FALSE(qvCore::isInitialized());
  log.lines.clear();
  // Besides being the check, this leaves the library running again, as the test found it.
  qvCore::init(true);
  EXPECT_TRUE(qvCore::isInitialized());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(CoreTest, EmptyStringsAcrossThreads) {
  qvString empty;
  // Empty strings share one block, so its share count also includes holders outside this test;
  // only a return to the starting value can be checked.
  int32_t before = empty.getShareCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      // Each round takes three shares of the common block, moves one by assignment and drops them
      // all. A count that is not updated atomically would lose some steps and end up different.
      for (int i = 0; i < 20000; ++i) {
        qvString a;
        qvString b(a);
        qvString c("");
        c = b;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(empty.getShareCount(), before);
}

// Without hooks an allocation yields null, and a new expression for a counted object then yields
// null as well, so code that creates one has to check the pointer.
TEST_F(CoreTest, NoHooksMeansNoMemory) {
  HookSwap none(nullptr, nullptr, nullptr);
  EXPECT_EQ(qvMemory::allocate(16), nullptr);
  EXPECT_EQ(qvMemory::reallocate(nullptr, 16), nullptr);
  int local = 0;
  qvMemory::deallocate(&local);  // no hook: no effect
  // Library objects then fail to be made instead of crashing.
  EXPECT_EQ(new Counted(1), nullptr);
}

TEST_F(CoreTest, MallocHooksAlignKeepSizeAndCopyOnReallocate) {
  for (size_t alignment : {size_t{1}, size_t{8}, size_t{16}, size_t{64}, size_t{4096}}) {
    void* p = qvMallocMemory::alignedAllocate(100, alignment);
    ASSERT_NE(p, nullptr) << alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
    // The size reported is the one asked for, without whatever was added for alignment.
    EXPECT_EQ(qvMallocMemory::getBlockSize(p), 100u);
    qvMallocMemory::deallocate(p);
  }
  EXPECT_EQ(qvMallocMemory::alignedAllocate(16, 0), nullptr);
  // 24 is a multiple of 8 but not a power of two, and is refused just like 0.
  EXPECT_EQ(qvMallocMemory::alignedAllocate(16, 24), nullptr);

  uint8_t* p = static_cast<uint8_t*>(qvMemory::allocate(10));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) {
    p[i] = static_cast<uint8_t>(i + 1);
  }
  uint8_t* q = static_cast<uint8_t*>(qvMemory::reallocate(p, 100));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(q[i], i + 1);
  }
  // Shrinking keeps the leading bytes: of 1 to 10 the first four remain, so q[3] is 4.
  q = static_cast<uint8_t*>(qvMemory::reallocate(q, 4));
  // Both calls may move the block, so only the returned pointer is used from here on.
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(qvMallocMemory::getBlockSize(q), 4u);
  EXPECT_EQ(q[3], 4);
  qvMemory::deallocate(q);
  qvMemory::deallocate(nullptr);
}

TEST_F(CoreTest, ForeignBlockIsLoggedAndNotFreed) {
  // A block without the magic is not freed through a pointer read from its "header".
  alignas(16) uint8_t fake[64] = {};
  QvLogCapture log;
  // The pointer lies 32 bytes into the array, so what is read in front of it is zero and cannot
  // match the magic.
  qvMallocMemory::deallocate(fake + 32);
  const QvLogLine* line = log.find(" QV_MEMORY_MAGIC is incorrect.");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->channel, "err/mallocmemory");
}

TEST_F(CoreTest, ReferencesCountAndDeleteAtZero) {
  g_liveObjects = 0;
  {
    Counted* raw = new Counted(7);
    ASSERT_NE(raw, nullptr);
    // A new object has no owner; the first qvReference takes it from 0 to 1. The raw pointer adds
    // nothing to the count.
    EXPECT_EQ(raw->getRefCount(), 0);
    qvReference<Counted> a(raw);
    EXPECT_EQ(raw->getRefCount(), 1);
    qvReference<Counted> b = a;
    EXPECT_EQ(raw->getRefCount(), 2);
    // Dropping the old object before taking the new one could bring a sole owner's count to 0 and
    // delete the object being assigned.
    b = b;  // self-assignment changes nothing
    EXPECT_EQ(raw->getRefCount(), 2);
    qvReference<Counted> c(new Counted(8));
    c = a;  // the 8 is released
    EXPECT_EQ(g_liveObjects, 1);
    EXPECT_EQ(raw->getRefCount(), 3);
    a.release();
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b->value, 7);
  }
  EXPECT_EQ(g_liveObjects, 0);
  // Reassigning to an object kept alive only by the old reference is safe.
  struct Node : qvRefCountedObject {
    qvReference<Node> next;
  };
  qvReference<Node> head(new Node);
  head->next = new Node;
  // The first node holds the only reference to the second. The assignment has to take the second
  // before letting go of the first, or both would be deleted. Afterwards head is the only holder,
  // hence the count of 1.
  head = head->next;
  EXPECT_TRUE(head.isValid());
  EXPECT_EQ(head->getRefCount(), 1);
}

TEST_F(CoreTest, ReferenceCountsAcrossThreads) {
  g_liveObjects = 0;
  qvReference<Counted> shared(new Counted(1));
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < kRounds; ++i) {
        // Each round takes two references and drops both when the scope ends, so with shared still
        // held the count must return to 1. A lost update would leave it off or delete the object
        // early.
        qvReference<Counted> local(shared);
        qvReference<Counted> another;
        another = local;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(shared->getRefCount(), 1);
  EXPECT_EQ(g_liveObjects, 1);
  // The last holder on another thread deletes it there.
  std::thread last([ref = qvReference<Counted>(shared)]() mutable { ref.release(); });
  // Either this release or the one in the thread can be the last. The join has to come before the
  // counter is read, because the deletion may still be under way until then.
  shared.release();
  last.join();
  EXPECT_EQ(g_liveObjects, 0);
}

TEST_F(CoreTest, ArrayGrowthShrinkAndRemoval) {
  qvArray<int> a;
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(a.pushBack(i));
    capacities.push_back(a.getCapacity());
  }
  // Capacity doubles only when the array is full: the fourth push still fits into 4, the fifth
  // makes it 8.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));

  qvArray<int> b;
  ASSERT_TRUE(b.increaseCapacity(16));
  for (int i = 0; i < 4; ++i) {
    b.pushBack(i);
  }
  b.decreaseCapacity(0);
  EXPECT_EQ(b.getCapacity(), 16u);  // 16 <= 4 x 4
  b.removeAt(3);                    // size 3: 16 > 12 shrinks to 8
  EXPECT_EQ(b.getCapacity(), 8u);

  // Removal moves the last element into the hole.
  qvArray<int> c;
  for (int i = 0; i < 4; ++i) {
    c.pushBack(i * 10);
  }
  // This keeps removal cheap but not ordered: 0, 10, 20, 30 becomes 30, 10, 20. Code that holds
  // indexes has to expect the last one to change.
  EXPECT_TRUE(c.removeAt(0));
  EXPECT_EQ(c.getSize(), 3u);
  EXPECT_EQ(c[0], 30);
  EXPECT_FALSE(c.removeAt(3));

  // Pushing an element of the array itself while it grows.
  qvArray<qvString> s;
  s.pushBack("first");
  // The array is full at capacity 1, so this push replaces the storage that s[0] refers to; the
  // element must be copied before the old block goes.
  s.pushBack(s[0]);
  EXPECT_STREQ(s[1].getBuffer(), "first");

  // Assignment: larger, smaller, copy.
  qvArray<int> d;
  d = a;
  EXPECT_EQ(d.getSize(), 5u);
  EXPECT_EQ(d[4], 4);
  qvArray<int> small;
  small.pushBack(99);
  // Assigning fewer elements drops the surplus: five become one.
  d = small;
  EXPECT_EQ(d.getSize(), 1u);
  EXPECT_EQ(d[0], 99);
  qvArray<int> e(a);
  EXPECT_EQ(e.getSize(), 5u);
  // Gives up the storage as well, so pointers from getData are no longer valid.
  e.clear();
  EXPECT_EQ(e.getCapacity(), 0u);
  EXPECT_EQ(e.getData(), nullptr);
}

TEST_F(CoreTest, ArrayReportsAllocationFailure) {
  // Filled before the hooks are swapped, so that it does not use up the budget.
  qvArray<int> three;
  for (int i = 0; i < 3; ++i) {
    three.pushBack(i);
  }
  // Both outlive the swap. The block that a gets under the failing hooks is therefore freed by the
  // restored ones.
  qvArray<int> a;
  qvArray<int> c;
  {
    // Only the allocate hook runs out; deallocate and reallocate stay the working ones.
    HookSwap failing(&BudgetAllocate, &qvMallocMemory::deallocate, &qvMallocMemory::reallocate);
    g_allocBudget = 1;
    EXPECT_TRUE(a.pushBack(1));   // capacity 1
    EXPECT_FALSE(a.pushBack(2));  // growth fails, the array stays as it was
    EXPECT_EQ(a.getSize(), 1u);
    EXPECT_EQ(a[0], 1);
    // The budget is already 0, so the copy gets no storage and c stays empty. The same call
    // succeeds once the hooks are back.
    EXPECT_FALSE(c.assign(three));
    EXPECT_EQ(c.getSize(), 0u);
  }
  EXPECT_TRUE(c.assign(three));
  EXPECT_EQ(c.getSize(), 3u);
}

TEST_F(CoreTest, StringsShareBlocks) {
  qvString empty("");
  qvString other;
  EXPECT_TRUE(qvString::isEmptyBlock(empty));
  EXPECT_TRUE(empty.sharesBlockWith(other));
  int32_t before = empty.getShareCount();
  {
    qvString copies[3] = {empty, empty, other};
    // Each array element is one more holder of the common block, whether its source was built from
    // "" or by default.
    EXPECT_EQ(empty.getShareCount(), before + 3);
  }
  EXPECT_EQ(empty.getShareCount(), before);
  EXPECT_EQ(empty.getLength(), 0u);

  struct Case {
    size_t length;
    size_t capacity;
  };
  // Capacity counts the terminator and is rounded up to a multiple of 64: length 63 needs 64
  // bytes, 64 needs 65 and gets 128, 128 needs 129 and gets 192.
  for (Case c : {Case{1, 64}, Case{63, 64}, Case{64, 128}, Case{127, 128}, Case{128, 192}}) {
    std::string text(c.length, 'x');
    qvString s(text.c_str());
    EXPECT_EQ(s.getLength(), c.length);
    EXPECT_EQ(s.getCapacity(), c.capacity) << c.length;
  }

  qvString a("hello");
  qvString b(a);
  EXPECT_TRUE(a.sharesBlockWith(b));
  EXPECT_EQ(a.getShareCount(), 2);
  qvString c("hello");
  // Blocks are shared through copying and not by looking up equal text, so == has to compare the
  // characters.
  EXPECT_FALSE(a.sharesBlockWith(c));
  EXPECT_TRUE(a == c);
  EXPECT_FALSE(a == qvString("hellO"));
  b = qvString("world");
  EXPECT_EQ(a.getShareCount(), 1);
  EXPECT_STREQ(b.getBuffer(), "world");
  b = a;
  // b shares a's block at this point. The assignment gives b other text and leaves the shared
  // block unchanged, so a still reads "hello".
  b = "again";
  EXPECT_STREQ(a.getBuffer(), "hello");
  EXPECT_STREQ(b.getBuffer(), "again");
}

TEST_F(CoreTest, StringAllocationFailureGivesEmptyInvalidString) {
  HookSwap failing(&BudgetAllocate, &qvMallocMemory::deallocate, &qvMallocMemory::reallocate);
  g_allocBudget = 0;
  QvLogCapture log;
  qvString s("text");
  // isValid is the only way to tell this from an ordinary empty string, since length and text look
  // the same. getBuffer still returns readable text and not null.
  EXPECT_FALSE(s.isValid());
  EXPECT_EQ(s.getLength(), 0u);
  EXPECT_STREQ(s.getBuffer(), "");
  EXPECT_TRUE(log.has("Unable to allocate"));
}

TEST_F(CoreTest, LogTruncatesTextAndJoinsChannel) {
  QvLogCapture log;
  std::string exact(255, 'a');
  qvLogMessage(QV_LOG_LEVEL_INFO, "info/", "core/test", "qvCore/test", "f", 1, "%s", exact.c_str());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].message, exact);
  EXPECT_EQ(log.lines[0].channel, "info/core/test");

  log.lines.clear();
  std::string longer(256, 'b');
  qvLogMessage(QV_LOG_LEVEL_ERROR, "err/", "core/test", "qvCore/test", "f", 1, "%s", longer.c_str());
  // One character over the limit of 255 gives two lines: the warning comes first, then the message
  // cut to 255.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].message, "Message truncated.");
  EXPECT_EQ(log.lines[0].channel, "warn/qvPlatformLog");
  EXPECT_EQ(log.lines[1].message, std::string(255, 'b'));

  log.lines.clear();
  std::string channel(300, 'c');
  qvLogMessage(QV_LOG_LEVEL_INFO, "info/", channel.c_str(), "qvCore/test", "f", 1, "x");
  // The warning's own text is too long as well, so it comes truncated.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].message, "Message truncated.");
  EXPECT_EQ(log.lines[1].message.rfind("Channel name truncated: info/ccc", 0), 0u);
  // The limit covers prefix and name together: "info/" and 300 characters make 305, of which 255
  // remain.
  EXPECT_EQ(log.lines[2].channel.size(), 255u);
  EXPECT_EQ(log.lines[2].message, "x");

  log.lines.clear();
  qvLogMessage(QV_LOG_LEVEL_INFO, "info/", nullptr, "qvCore/test", "f", 1, "alone");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].channel, "info/");
}

TEST_F(CoreTest, LogFiltersMatchByPieces) {
  struct Case {
    const char* filter;
    const char* channel;
    bool match;
  };
  // Both strings have to stay alive as long as the table, which only holds a pointer into
  // longFilter.
  std::string longPiece(70, 'z');
  std::string longFilter = "warn/" + longPiece;
  const Case cases[] = {
      {"warn/core", "warn/core/bytebuffer", true},
      {"warn/core", "WARN\\core", true},
      {"warn/core", "warn/corex", false},
      {"warn/core", "warn", false},
      {"warn", "warn/qvSocket/nat", true},
      {"err/qvSocket", "err/qvSocket/nat", true},
      {"err/qvSocket", "warn/qvSocket/nat", false},
      {"", "anything/at/all", true},
      {"//", "x", true},
      {"/warn//core/", "warn/core", true},
      {longFilter.c_str(), "warn/other", true},  // a piece of 64 or more is not compared
  };
  // Pieces are compared whole and without regard to case, with either slash as separator, and
  // empty pieces are skipped. The filter must run out first: "warn/core" covers
  // "warn/core/bytebuffer" but not "warn".
  for (const Case& c : cases) {
    EXPECT_EQ(qvLogChannelMatches(c.filter, c.channel), c.match) << c.filter << " vs " << c.channel;
  }

  // A listener gets a line once per matching filter, and only matching lines.
  struct Twice : qvLogListener {
    Twice() : qvLogListener("warn", "warn/core", "err") {}
    void logMessage(int32_t, const char* channel, const char*, const char*, int32_t, const char*) override {
      seen.push_back(channel);
    }
    std::vector<std::string> seen;
  } twice;
  qvLogListener::registerListener(&twice);
  qvLogMessage(QV_LOG_LEVEL_WARNING, "warn/", "core/bytebuffer", "f", "g", 1, "x");
  qvLogMessage(QV_LOG_LEVEL_INFO, "info/", "core/bytebuffer", "f", "g", 1, "x");
  // The listener is a local object, so it has to be unregistered before the scope ends; otherwise
  // a later log line would call a destroyed object.
  qvLogListener::unregisterListener(&twice);
  // The warning matches both "warn" and "warn/core" and arrives twice; the info line matches none
  // of the three filters.
  EXPECT_EQ(twice.seen.size(), 2u);
}

TEST_F(CoreTest, ParkMillerGenerator) {
  qvRandom r(1);
  // Each number is the previous one times 16807, modulo 2^31 - 1. From seed 1 that gives 16807,
  // then 16807 x 16807 = 282475249; the third product is the first to wrap.
  EXPECT_EQ(r.nextUInt32(), 16807u);
  EXPECT_EQ(r.nextUInt32(), 282475249u);
  EXPECT_EQ(r.nextUInt32(), 1622650073u);
  // The minimal-standard check value: the 10000th number from seed 1.
  qvRandom check(1);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) {
    v = check.nextUInt32();
  }
  EXPECT_EQ(v, 1043618065u);

  QvLogCapture log;
  // A purely multiplicative generator would return 0 forever from seed 0, so another seed is put
  // in its place.
  r.setSeed(0);
  EXPECT_EQ(r.getSeed(), 12195257u);
  EXPECT_TRUE(log.has("Shouldn't use 0 for seed. 12,195,257 used instead."));

  qvRandom a(42);
  qvRandom b(42);
  uint8_t bytes[8];
  a.getRandomUBytes(bytes, 8);
  for (uint8_t byte : bytes) {
    // One draw is spent per byte and only its low eight bits are kept, so the byte sequence is as
    // repeatable as the numbers.
    EXPECT_EQ(byte, static_cast<uint8_t>(b.nextUInt32()));
  }
  a.getRandomUBytes(bytes, 0);
  a.getRandomUBytes(bytes, -3);
}

TEST_F(CoreTest, RandomSourceIsOneSingletonOfSystemBytes) {
  qvRandomSource* s = qvGetRandomSourceInstance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(qvGetRandomSourceInstance(), s);
  uint8_t a[32] = {};
  uint8_t b[32] = {};
  ASSERT_TRUE(s->getRandomUBytes(a, sizeof(a)));
  ASSERT_TRUE(s->getRandomUBytes(b, sizeof(b)));
  // Two equal draws of 32 bytes are so unlikely that a match means the source is not delivering
  // fresh bytes.
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  uint32_t first = 0;
  uint32_t second = 0;
  ASSERT_TRUE(s->getRandomUInt32(&first));
  ASSERT_TRUE(s->getRandomUInt32(&second));
  // Fails only if both values are 0. Two equal values are possible by chance and are let through.
  EXPECT_TRUE(first != second || first != 0);
  EXPECT_TRUE(s->getRandomUBytes(a, 0));
}

TEST_F(CoreTest, SingletonRegistryDestroysNewestFirstAndRefusesWhileDestroying) {
  // Static because the callbacks are plain functions without captures and a local struct can reach
  // only static locals. They keep their values between runs, hence the clear below.
  static std::vector<int> order;
  static bool refused = false;
  order.clear();
  struct Local {
    static void destroyOne(void* p) { order.push_back(*static_cast<int*>(p)); }
    static void destroyAndRegister(void* p) {
      order.push_back(*static_cast<int*>(p));
      // Static so that its address would stay valid if the registry did accept it.
      static int late = 99;
      refused = !qvSingletonRegistry::registerSingleton(&late, &destroyOne);
    }
  };
  // The registry is process-wide: this destroys every singleton registered so far (the
  // random source among them), which come back on their next use.
  static int one = 1;
  static int two = 2;
  ASSERT_TRUE(qvSingletonRegistry::registerSingleton(&one, &Local::destroyAndRegister));
  // Registered second and so destroyed first. The callback for one then tries to register during
  // the teardown, which must be refused for the count to end at 0.
  ASSERT_TRUE(qvSingletonRegistry::registerSingleton(&two, &Local::destroyOne));
  qvSingletonRegistry::destroyAll();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
  EXPECT_TRUE(refused);
  EXPECT_EQ(qvSingletonRegistry::getCount(), 0);
  EXPECT_FALSE(qvSingletonRegistry::registerSingleton(nullptr, &Local::destroyOne));
  // The random source comes back on its next use.
  EXPECT_NE(qvGetRandomSourceInstance(), nullptr);
}

TEST_F(CoreTest, BoundedTextHelpers) {
  char buf[8];
  // Returns the length the full text needs, 10, while the buffer gets seven characters and the
  // terminator. A result not below the buffer size therefore means the text was cut.
  EXPECT_EQ(qvSnprintf(buf, sizeof(buf), "%s", "abcdefghij"), 10);
  EXPECT_STREQ(buf, "abcdefg");
  // With size 0 it only measures: "12345" needs 5 characters.
  EXPECT_EQ(qvSnprintf(buf, 0, "%d", 12345), 5);
  // Returns the source length in the same way, whatever was copied.
  EXPECT_EQ(qvStrlcpy(buf, "abcdefghij", sizeof(buf)), 10u);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(qvStrlcpy(buf, "ab", sizeof(buf)), 2u);
  EXPECT_STREQ(buf, "ab");
  // A null destination is accepted and the length still comes back.
  EXPECT_EQ(qvStrlcpy(nullptr, "abc", 4), 3u);
  // A marker to show that size 0 writes nothing, not even a terminator.
  buf[0] = 'q';
  EXPECT_EQ(qvStrlcpy(buf, "abc", 0), 3u);
  EXPECT_EQ(buf[0], 'q');
}

}  // namespace
