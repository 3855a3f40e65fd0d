#pragma once
// Manual- and auto-reset events.
#include <cstdint>

struct PlatEvent;  // opaque

constexpr uint32_t PLAT_WAIT_INFINITE = 0xFFFFFFFFu;

PlatEvent* Plat_CreateEvent(bool manualReset, bool initiallySet);
void Plat_DestroyEvent(PlatEvent* event);
void Plat_SetEvent(PlatEvent* event);
void Plat_ResetEvent(PlatEvent* event);
// True when the event was signalled within timeoutMs (0 polls, PLAT_WAIT_INFINITE waits forever).
bool Plat_WaitEvent(PlatEvent* event, uint32_t timeoutMs);
