#pragma once
// The verification and inflate layer between the raw reads and the zone stream: a signed
// stream goes block by block through the checks into an inner stream; the compression mode
// (zlib or stored) is chosen once per process by the first fastfile.
#include <cstdint>

#include <zlib.h>

// zlib codes: 0 ok, 1 stream end, -3 an unknown compression mode, -6 a block that fails
// verification, other negative codes from inflate.
constexpr int32_t FF_INFLATE_UNKNOWN_MODE = Z_DATA_ERROR;
constexpr int32_t FF_INFLATE_VERIFY_FAILED = Z_VERSION_ERROR;

int32_t DB_BeginInflate(z_stream* stream, int32_t isSigned, const char* zoneName);
int32_t DB_InflateStep(z_stream* stream, int32_t flush);
void DB_EndInflate(z_stream* stream);
// A signed stored stream whose input is used up can take its data blocks straight at the
// output (the reader fills them there): the number of whole data blocks, at most maxBlocks,
// that the output has room for before the next hash block, or 0 (another mode, a hash block
// next, or less room than minBlocks). On a non-zero answer the first block's bytes gathered
// so far are placed at next_out; *held tells how many, the file's bytes go after them.
uint32_t DB_BeginStoredBlocksInPlace(z_stream* stream, uint32_t minBlocks, uint32_t maxBlocks, uint32_t* held);
// Checks count whole data blocks read in place; false when one fails its check. The caller
// moves the output past the run once all of it is checked.
bool DB_AcceptStoredBlocksInPlace(const uint8_t* blocks, uint32_t count);

// The compression byte of a fastfile header: the first call records it (0 zlib, 2 stored,
// anything else fatal "Unknown compression type"); a later different one is fatal "Mixed
// compression types are not supported".
void DB_SetCompressionType(int32_t byte);
// The recorded mode, or -1 before the first fastfile.
int32_t DB_GetCompressionType();
// Tests: forget the recorded mode.
void DB_ResetCompressionTypeForTest();
