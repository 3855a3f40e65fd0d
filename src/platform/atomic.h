/*
 * Shared counters stay ordinary fields; each operation wraps the word in a temporary
 * std::atomic_ref for the length of one call. The const_cast strips volatile, and const for loads,
 * so the reference is made over the plain integer type. All operations are sequentially
 * consistent, which is also the default where no order is named.
 */
#pragma once
// Atomic operations on plain words (the engine keeps its shared counters in plain records).
#include <atomic>
#include <cstdint>

inline int32_t Plat_AtomicCompareSwap32(volatile int32_t* word, int32_t expected, int32_t desired) {
  std::atomic_ref<int32_t> ref(*const_cast<int32_t*>(word));
  // On failure this overwrites expected with the value found; on success expected already equals
  // it. With expected 5 and desired 9, a word of 5 becomes 9 and 5 returns; a word of 7 stays and
  // 7 returns.
  ref.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
  return expected;  // the value found before the swap
}
inline int32_t Plat_AtomicIncrement32(volatile int32_t* word) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).fetch_add(1) + 1;
}
inline int32_t Plat_AtomicDecrement32(volatile int32_t* word) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).fetch_sub(1) - 1;
}
inline int32_t Plat_AtomicAdd32(volatile int32_t* word, int32_t value) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).fetch_add(value) + value;
}
inline int32_t Plat_AtomicExchange32(volatile int32_t* word, int32_t value) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).exchange(value);
}
inline int32_t Plat_AtomicLoad32(const volatile int32_t* word) {
  return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).load();
}
inline void Plat_AtomicStore32(volatile int32_t* word, int32_t value) {
  std::atomic_ref<int32_t>(*const_cast<int32_t*>(word)).store(value);
}
inline int64_t Plat_AtomicCompareSwap64(volatile int64_t* word, int64_t expected, int64_t desired) {
  std::atomic_ref<int64_t>(*const_cast<int64_t*>(word)).compare_exchange_strong(expected, desired);
  return expected;
}
inline void Plat_MemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }
