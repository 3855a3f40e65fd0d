#pragma once
// Verification of signed fastfile streams: the signed header block (its digest and RSA-PSS
// signature), then groups of one hash block and up to 256 data blocks, each block checked
// against the digest that the block before it vouches for.
#include <cstdint>

#include <zlib.h>

#include "database/fastfile.h"

struct FastFileVerifyState {
  int32_t isSigned;
  char zoneName[FASTFILE_ZONE_NAME_SIZE];  // at most 31 characters, zero-padded
  uint8_t header[FF_SIGNED_COVERED_END];   // the signed header's first 8144 bytes
  uint8_t hashBlock[FASTFILE_BLOCK_SIZE];  // the current hash block
  int32_t hashBlockCount;                  // hash blocks verified; 0: the header is next
  int32_t dataBlockIndex;                  // next data block in the group; 0: a hash block is next
  z_stream inner;
  int32_t fill;  // bytes in block
  uint8_t block[FASTFILE_BLOCK_SIZE];
};

FastFileVerifyState* DB_GetVerifyState();
void DB_ClearVerifyState();

// Each checks the full block in state->block and advances the state on success.
bool DB_CheckSignedHeaderBlock(FastFileVerifyState* state);
bool DB_CheckHashBlock(FastFileVerifyState* state);
bool DB_CheckDataBlock(FastFileVerifyState* state);
// The same for a data block elsewhere (checked in place in the read buffer).
bool DB_CheckDataBlockAt(FastFileVerifyState* state, const uint8_t* block);

// The RSA-PSS (SHA-256, salt length 8) signature over a 32-byte digest, against the
// configured fastfile public key.
bool DB_CheckFastFileSignature(const uint8_t* digest, const uint8_t* signature);
// Selects the math provider and registers SHA-256: the first call only, at start-up.
void DB_InitFastFileCrypto();
// True when data is a DER RSA key that can check signatures.
bool DB_IsUsableFastFilePublicKey(const uint8_t* data, uint32_t size);
// False when no digest could be made (out is then undefined).
bool DB_Sha256(const void* data, uint32_t size, uint8_t out[FASTFILE_DIGEST_SIZE]);
