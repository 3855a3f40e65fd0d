#pragma once
// Counting semaphores with a maximum count.
#include <cstdint>

struct PlatSemaphore;  // opaque

PlatSemaphore* Plat_CreateSemaphore(int32_t initialCount, int32_t maximumCount);
void Plat_DestroySemaphore(PlatSemaphore* semaphore);
// Waits until the count is positive and takes one; true when signalled.
bool Plat_WaitSemaphore(PlatSemaphore* semaphore);
// Adds one; false when the count is already at its maximum.
bool Plat_ReleaseSemaphore(PlatSemaphore* semaphore);
