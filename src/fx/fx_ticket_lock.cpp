// The effect system's ticket lock: byte 0 counts writers served, byte 1 readers served and
// byte 2 hands out tickets, so readers and writers go in the order they asked.
#include <atomic>
#include <cstdint>

#include "fx/fx_system.h"
#include "platform/thread.h"

namespace {

std::atomic_ref<uint32_t> Word(volatile uint32_t* lock) { return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(lock)); }

uint8_t Byte(uint32_t word, int32_t index) { return static_cast<uint8_t>(word >> (8 * index)); }

void WaitForByte(volatile uint32_t* lock, int32_t index, uint8_t ticket) {
  while (Byte(Word(lock).load(std::memory_order_acquire), index) != ticket) Plat_Sleep(0);
}

// Adds to the bytes under mask, each byte wrapping by itself, leaving the others as they are.
// The whole word is swapped so that a ticket taken meanwhile is never lost.
void AddToBytes(volatile uint32_t* lock, uint32_t add, uint32_t mask) {
  uint32_t old = Word(lock).load(std::memory_order_relaxed);
  for (;;) {
    uint32_t bumped = old;
    for (int32_t i = 0; i < 4; ++i) {
      uint32_t byteMask = 0xffu << (8 * i);
      if (mask & byteMask) bumped = (bumped & ~byteMask) | ((old + (add & byteMask)) & byteMask);
    }
    if (Word(lock).compare_exchange_weak(old, bumped, std::memory_order_acq_rel)) return;
  }
}

}  // namespace

uint8_t FX_TakeTicket(volatile uint32_t* lock) { return Byte(Word(lock).fetch_add(0x10000u), 2); }

uint8_t FX_ServedWriters(const volatile uint32_t* lock) {
  return Byte(std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(lock)).load(std::memory_order_acquire), 0);
}

void FX_LockWrite(volatile uint32_t* lock) { WaitForByte(lock, 0, FX_TakeTicket(lock)); }

void FX_UnlockWrite(volatile uint32_t* lock) {
  // Writers and readers served both move on by one, each byte wrapping on its own.
  AddToBytes(lock, 0x0101u, 0xffffu);
}

void FX_LockRead(volatile uint32_t* lock) {
  uint8_t ticket = FX_TakeTicket(lock);
  WaitForByte(lock, 1, ticket);
  // Let the next reader in at once.
  AddToBytes(lock, 0x0100u, 0xff00u);
}

void FX_UnlockRead(volatile uint32_t* lock) { AddToBytes(lock, 0x0001u, 0x00ffu); }
