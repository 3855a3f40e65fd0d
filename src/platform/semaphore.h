#pragma once
// Counting semaphores with a maximum count.
#include <cstdint>

struct PlatSemaphore;  // opaque

PlatSemaphore* Plat_CreateSemaphore(int32_t initialCount, int32_t maximumCount);
// Wakes every waiter (their waits fail) and frees the semaphore once they have left.
void Plat_DestroySemaphore(PlatSemaphore* semaphore);
// Waits until the count is positive and takes one; true when signalled, false when the
// semaphore is destroyed under the waiter.
bool Plat_WaitSemaphore(PlatSemaphore* semaphore);
// Adds one; false when the count is already at its maximum.
bool Plat_ReleaseSemaphore(PlatSemaphore* semaphore);
