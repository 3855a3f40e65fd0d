// Host-name lookup on its worker thread: dotted text, the all-ones address, invalid text,
// a name for the system resolver, time-out and cancel of a lookup whose worker is held,
// quitting that waits for the worker, and the warnings of getAddressAt.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvGetHostByName.h"
#include "online_support.h"

namespace {

// A lookup whose worker waits until the test lets it resolve, as a slow resolver would.
class HeldLookup : public qvGetHostByName {
 public:
  ~HeldLookup() override {
    release();
    quit();  // the worker calls this object's resolve: wait for it before the object goes
  }
  void release() {
    if (!m_released.exchange(true)) {
      m_gate.set_value();
    }
  }
  bool finished() const { return m_finished; }
  // Until the worker is resolving (past its check of the status).
  void waitUntilResolving() const {
    for (int i = 0; i < 5000 && !m_entered; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 protected:
  uint32_t resolve(const char* name, qvInAddr* out, uint32_t max) override {
    m_entered = true;
    m_opened.wait();
    uint32_t n = qvGetHostByName::resolve(name, out, max);
    m_finished = true;
    return n;
  }

 private:
  std::promise<void> m_gate;
  std::shared_future<void> m_opened = m_gate.get_future().share();
  std::atomic<bool> m_released{false};
  std::atomic<bool> m_entered{false};
  std::atomic<bool> m_finished{false};
};

void WaitWhilePending(qvGetHostByName* lookup) {
  for (int i = 0; i < 5000 && lookup->getStatus() == QV_GHBN_PENDING; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string Text(const qvInAddr& a) {
  char text[QV_ADDR_STRING_SIZE] = {};
  a.toString(text, sizeof(text));
  return text;
}

class HostNameTest : public QvTest {};

TEST_F(HostNameTest, ResolvesTextAndNames) {
  struct Case {
    const char* name;
    int32_t status;
    const char* first;  // the first address, or null
  };
  std::vector<Case> cases = {
      {"127.0.0.1", QV_GHBN_DONE, "127.0.0.1"},
      {"10.250.3.4", QV_GHBN_DONE, "10.250.3.4"},
      {"255.255.255.255", QV_GHBN_DONE, "255.255.255.255"},
      {"0.0.0.0", QV_GHBN_DONE, "0.0.0.0"},
      {"1.2.3", QV_GHBN_FAILED, nullptr},
      {"256.1.1.1", QV_GHBN_FAILED, nullptr},
      {"1.2.3.4.5", QV_GHBN_FAILED, nullptr},
      {"", QV_GHBN_FAILED, nullptr},
      {"-host", QV_GHBN_FAILED, nullptr},
      // Begins with a letter: the system resolver, which knows this name locally.
      {"localhost", QV_GHBN_DONE, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    qvGetHostByName lookup;
    QvLogCapture log;
    ASSERT_TRUE(lookup.start(c.name, 5.0f)) << c.name;
    EXPECT_TRUE(log.has(std::string("Lookup started for ") + c.name + ".")) << c.name;
    WaitWhilePending(&lookup);
    EXPECT_EQ(lookup.getStatus(), c.status) << c.name;
    if (c.first) {
      ASSERT_GE(lookup.getNumAddresses(), 1u) << c.name;
      EXPECT_LE(lookup.getNumAddresses(), QV_GHBN_MAX_ADDRESSES) << c.name;
      bool found = false;
      for (uint32_t i = 0; i < lookup.getNumAddresses(); ++i) {
        found = found || Text(lookup.getAddressAt(i)) == c.first;
      }
      EXPECT_TRUE(found) << c.name;
    } else {
      EXPECT_EQ(lookup.getNumAddresses(), 0u) << c.name;
    }
    EXPECT_FALSE(log.has("timed out")) << c.name;
    lookup.quit();
    EXPECT_EQ(lookup.getStatus(), QV_GHBN_UNINITIALIZED) << c.name;
    EXPECT_EQ(lookup.getNumAddresses(), 0u) << c.name;
  }
}

TEST_F(HostNameTest, AddressIndexWarnings) {
  qvGetHostByName lookup;
  ASSERT_TRUE(lookup.start("10.250.3.4", 5.0f));
  WaitWhilePending(&lookup);
  ASSERT_EQ(lookup.getNumAddresses(), 1u);
  struct Case {
    uint32_t index;
    const char* warning;  // null: the address
  };
  std::vector<Case> cases = {
      {0, nullptr},
      {1, "No address at index 1 , blank qvInAddr returned"},
      {3, "No address at index 3 , blank qvInAddr returned"},
      {4, "Address at index 4 is outside the array , blank qvInAddr returned"},
      {5, "Address at index 5 is outside the array , blank qvInAddr returned"},
  };
  for (const Case& c : cases) {
    QvLogCapture log;
    qvInAddr a = lookup.getAddressAt(c.index);
    if (c.warning) {
      EXPECT_EQ(a, qvInAddr()) << c.index;
      ASSERT_EQ(log.lines.size(), 1u) << c.index;
      EXPECT_EQ(log.lines[0].message, c.warning);
      EXPECT_EQ(log.lines[0].level, QV_LOG_LEVEL_WARNING);
    } else {
      EXPECT_EQ(a, qvInAddr("10.250.3.4"));
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

TEST_F(HostNameTest, StatesAndMisuse) {
  qvGetHostByName lookup;
  {
    QvLogCapture log;
    lookup.pump();
    EXPECT_TRUE(log.has("Pumping class while no active lookup. This is perfectly safe but not necessary."));
    lookup.cancelLookup();
    EXPECT_TRUE(log.has("No pending lookup to cancel"));
    lookup.quit();  // nothing to do
    EXPECT_FALSE(log.has("Thread pointer already null during quit, this is unexpected."));
    // The worker's entry refuses to run without a pending request.
    char name[] = "127.0.0.1";
    lookup.run(name);
    EXPECT_TRUE(log.has("Host name lookup thread cannot be started unless a request is pending."));
    EXPECT_EQ(lookup.getStatus(), QV_GHBN_UNINITIALIZED);
  }
  ASSERT_TRUE(lookup.start("127.0.0.1", 5.0f));
  WaitWhilePending(&lookup);
  {
    QvLogCapture log;
    EXPECT_FALSE(lookup.start("127.0.0.2", 5.0f));
    EXPECT_TRUE(log.has("Cannot start a host name lookup unless class is in the uninitialized state."));
    EXPECT_EQ(lookup.getAddressAt(0), qvInAddr("127.0.0.1"));
  }
  // After quit the same object looks up again.
  lookup.quit();
  ASSERT_TRUE(lookup.start("127.0.0.2", 5.0f));
  WaitWhilePending(&lookup);
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_DONE);
  EXPECT_EQ(lookup.getAddressAt(0), qvInAddr("127.0.0.2"));
}

TEST_F(HostNameTest, TimeOutCheck) {
  struct Case {
    float timeout;
    bool warns;
  };
  std::vector<Case> cases = {{0.5f, true}, {1.0f, false}, {10.0f, false}, {40.0f, false}, {41.0f, true}};
  for (const Case& c : cases) {
    QvLogCapture log;
    qvGetHostByNameConfig config;
    config.m_timeout = c.timeout;
    config.sanityCheckConfig();
    EXPECT_EQ(log.has("This is outside the normal recommended range"), c.warns) << c.timeout;
  }
  QvLogCapture log;
  qvGetHostByName lookup;
  ASSERT_TRUE(lookup.start("127.0.0.1", 0.5f));
  EXPECT_TRUE(log.has("Lookup timeout set to 0.500000 seconds. This is outside the normal recommended range"));
}

// A lookup that outlives its time-out is abandoned: its late result is never used, and
// quit waits for the worker.
TEST_F(HostNameTest, TimeOutAbandonsTheLookupAndQuitWaits) {
  HeldLookup lookup;
  QvLogCapture log;
  ASSERT_TRUE(lookup.start("127.0.0.1", 2.0f));
  lookup.waitUntilResolving();
  lookup.pump();
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_PENDING);
  qvStopwatch::advanceAllForTest(2.5f);
  lookup.pump();
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_TIMED_OUT);
  const QvLogLine* line = log.find("Lookup has timed out after 2.000000 seconds, cancelling thread.");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, QV_LOG_LEVEL_ERROR);
  EXPECT_FALSE(lookup.finished());

  // The worker resolves later; its result stays unused.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lookup.release();
  });
  for (int i = 0; i < 5000 && !lookup.finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(lookup.finished());
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_TIMED_OUT);
  EXPECT_EQ(lookup.getNumAddresses(), 0u);
  late.join();
  lookup.quit();
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_UNINITIALIZED);
}

TEST_F(HostNameTest, CancelThenQuitWaitsForTheWorker) {
  HeldLookup lookup;
  ASSERT_TRUE(lookup.start("127.0.0.1", 5.0f));
  lookup.waitUntilResolving();
  QvLogCapture log;
  lookup.cancelLookup();
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_CANCELLED);
  lookup.cancelLookup();
  EXPECT_TRUE(log.has("No pending lookup to cancel"));
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lookup.release();
  });
  lookup.quit();  // returns only after the worker has run to its end
  EXPECT_TRUE(lookup.finished());
  EXPECT_EQ(lookup.getStatus(), QV_GHBN_UNINITIALIZED);
  EXPECT_EQ(lookup.getNumAddresses(), 0u);
  late.join();
  // Quit cancels a pending lookup and waits the same way.
  HeldLookup second;
  ASSERT_TRUE(second.start("127.0.0.1", 5.0f));
  second.waitUntilResolving();
  std::thread again([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    second.release();
  });
  second.quit();
  EXPECT_TRUE(second.finished());
  EXPECT_EQ(second.getStatus(), QV_GHBN_UNINITIALIZED);
  again.join();
}

}  // namespace
