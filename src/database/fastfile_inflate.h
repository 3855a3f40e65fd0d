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

// The compression byte of a fastfile header: the first call records it (0 zlib, 2 stored,
// anything else fatal "Unknown compression type"); a later different one is fatal "Mixed
// compression types are not supported".
void DB_SetCompressionType(int32_t byte);
// The recorded mode, or -1 before the first fastfile.
int32_t DB_GetCompressionType();
// Tests: forget the recorded mode.
void DB_ResetCompressionTypeForTest();
