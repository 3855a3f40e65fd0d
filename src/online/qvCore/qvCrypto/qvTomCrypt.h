#pragma once
// The cipher library with LibTomMath as its big-number provider (private to the crypto
// wrappers).
#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

// Registers every algorithm the library uses, once at start-up: the cipher library's
// tables have no lock, so later registrations (per wrapper construction) only find them.
void qvCryptoRegisterAlgorithms();
// Selects LibTomMath as the cipher library's math provider (idempotent).
void qvCryptoSelectMathProvider();
// Seeds a fresh Yarrow state with 128 bytes of the system random source; false (and the
// reason logged by the caller's words) when any step fails. *step names the failing step:
// 0 random source, 1 start, 2 add entropy, 3 ready.
int qvCryptoSeedYarrow(prng_state* prng, int* step);
