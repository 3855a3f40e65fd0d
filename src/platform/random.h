#pragma once
// The operating system's random source: the only source of secrets (keys, ids, tags).
#include <cstddef>

// Fills the whole buffer from the kernel's random source; false (and an unspecified
// buffer) only when the source fails, which callers must treat as "no secret".
bool Plat_GetRandomBytes(void* buffer, size_t size);

// Tests: while set, the source reports failure as a broken kernel source would.
void Plat_SetRandomFailsForTest(bool fails);
