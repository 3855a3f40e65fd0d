/*
 * Prepares the cipher library's global state, meaning its math provider and its algorithm tables,
 * and seeds Yarrow generators for callers that make keys.
 */
#include "online/qvCore/qvCrypto/qvTomCrypt.h"

#include <cstring>

#include "online/qvCore/qvUtilities/qvRandom.h"

void qvCryptoSelectMathProvider() { ltc_mp = ltm_desc; }

void qvCryptoRegisterAlgorithms() {
  qvCryptoSelectMathProvider();
  register_hash(&tiger_desc);
  register_hash(&md5_desc);
  register_hash(&sha1_desc);
  register_hash(&sha256_desc);
  register_cipher(&des3_desc);
  register_cipher(&aes_desc);
  register_prng(&yarrow_desc);
}

// Returns CRYPT_OK or the library's error code. When the random source fails, *step stays 0 and
// prng is untouched, so there is no generator to finish.
int qvCryptoSeedYarrow(prng_state* prng, int* step) {
  uint8_t seed[128];
  qvRandomSource* source = qvGetRandomSourceInstance();
  *step = 0;
  if (!source || !source->getRandomUBytes(seed, sizeof(seed))) {
    return CRYPT_ERROR_READPRNG;
  }
  int err = yarrow_start(prng);
  if (err != CRYPT_OK) {
    *step = 1;
  } else if ((err = yarrow_add_entropy(seed, sizeof(seed), prng)) != CRYPT_OK) {
    *step = 2;
  } else if ((err = yarrow_ready(prng)) != CRYPT_OK) {
    *step = 3;
  }
  // The seed is a secret: it does not stay on the stack.
  volatile uint8_t* wipe = seed;
  // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
  for (size_t i = 0; i < sizeof(seed); ++i) {
    wipe[i] = 0;
  }
  return err;
}
