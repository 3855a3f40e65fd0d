/*
 * Supplies a small seeded generator for repeatable or filler bytes, and a process-wide source that
 * draws on the operating system. qvRandom keeps its whole state in one 32-bit seed, replaced at
 * each step. The shared qvRandomSource is created on demand with an atomic exchange, and the
 * singleton registry later deletes it through DestroyRandomSource.
 */
#include "online/qvCore/qvUtilities/qvRandom.h"

#include "online/qvCore/qvUtilities/qvSingletonRegistry.h"
#include "online/qvPlatform/qvLog.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/random.h"

#define QV_LOG_FILE "qvCore/qvUtilities/qvRandom"

namespace {
constexpr uint32_t kZeroSeedReplacement = 12195257;
}

qvRandom::qvRandom() : m_seed(kZeroSeedReplacement) {
  setSeed(static_cast<uint32_t>(Plat_PerformanceCounter()));
}

qvRandom::qvRandom(uint32_t seed) : m_seed(kZeroSeedReplacement) { setSeed(seed); }

void qvRandom::setSeed(uint32_t seed) {
  // Zero has to be replaced because the sequence would stand still: t comes out as 0, the
  // correction makes it 2147483647, and from there each step gives 2147483647 again.
  if (seed == 0) {
    QV_LOG_WARN("random", "Shouldn't use 0 for seed. 12,195,257 used instead.");
    seed = kZeroSeedReplacement;
  }
  m_seed = seed;
}

uint32_t qvRandom::nextUInt32() {
  // Schrage's form of 16807 * s mod (2^31 - 1).
  uint32_t s = m_seed;
  // Splitting s keeps the product within 31 bits: lo is at most 127772, and 16807 * 127772 is
  // 2147464004. For s = 1, t is 16807. For s = 127773, hi is 1 and lo is 0, so t is -2836 and the
  // correction below gives 2147480811.
  int32_t hi = static_cast<int32_t>(s / 127773u);
  int32_t lo = static_cast<int32_t>(s % 127773u);
  int32_t t = static_cast<int32_t>(16807u * static_cast<uint32_t>(lo) - 2836u * static_cast<uint32_t>(hi));
  if (t <= 0) {
    t = static_cast<int32_t>(static_cast<uint32_t>(t) + 0x7FFFFFFFu);
  }
  m_seed = static_cast<uint32_t>(t);
  return m_seed;
}

void qvRandom::getRandomUBytes(uint8_t* buf, int32_t len) {
  if (!buf) {
    return;
  }
  for (int32_t i = 0; i < len; ++i) {
    // Keeps the low byte of each step, so len bytes move the seed on by len steps.
    buf[i] = static_cast<uint8_t>(nextUInt32());
  }
}

bool qvRandomSource::getRandomUBytes(uint8_t* buf, int32_t len) {
  // An empty request succeeds before the pointer is looked at, so null is fine with length 0.
  if (len <= 0) {
    return true;
  }
  if (!buf) {
    return false;
  }
  if (!Plat_GetRandomBytes(buf, static_cast<size_t>(len))) {
    QV_LOG_ERROR("random", "The system random source failed.");
    return false;
  }
  return true;
}

bool qvRandomSource::getRandomUInt32(uint32_t* out) {
  uint8_t b[4];
  if (!out || !getRandomUBytes(b, 4)) {
    return false;
  }
  *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
  return true;
}

namespace {
qvRandomSource* volatile s_randomSource = nullptr;

void DestroyRandomSource(void* object) {
  qvRandomSource* expected = static_cast<qvRandomSource*>(object);
  // Clears the shared pointer only if it still names this object, and does so before the delete,
  // so that a later call does not get a freed source.
  __atomic_compare_exchange_n(&s_randomSource, &expected, nullptr, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  delete static_cast<qvRandomSource*>(object);
}
}  // namespace

qvRandomSource* qvGetRandomSourceInstance() {
  qvRandomSource* current = __atomic_load_n(&s_randomSource, __ATOMIC_ACQUIRE);
  if (current) {
    return current;
  }
  qvRandomSource* created = new qvRandomSource;
  // The class's operator new is noexcept, so short memory shows up as null here and not as an
  // exception.
  if (!created) {
    return nullptr;
  }
  qvRandomSource* expected = nullptr;
  // On failure the exchange writes the pointer already published into expected, which is why that
  // is the value returned.
  if (!__atomic_compare_exchange_n(&s_randomSource, &expected, created, false, __ATOMIC_SEQ_CST,
                                   __ATOMIC_SEQ_CST)) {
    delete created;  // another thread won the race
    return expected;
  }
  if (!qvSingletonRegistry::registerSingleton(created, &DestroyRandomSource)) {
    __atomic_store_n(&s_randomSource, nullptr, __ATOMIC_SEQ_CST);
    delete created;
    return nullptr;
  }
  return created;
}
