#include "database/fastfile_inflate.h"

#include <cstring>

#include "core/error.h"
#include "database/fastfile.h"
#include "database/fastfile_verify.h"
#include "database/fastfile_zlib_heap.h"

namespace {
// "1.1.4": the zlib the stream format was made with; inflate accepts any 1.x.
constexpr char kZlibVersion[] = "1.1.4";

int32_t s_compressionMode = -1;
bool s_compressionRecorded;
alignas(16) uint8_t s_zlibWork[FASTFILE_ZLIB_WORK_SIZE];

// Copies what fits from input to output, advancing both sides and both totals.
void CopyStored(z_stream* stream) {
  uInt n = stream->avail_in < stream->avail_out ? stream->avail_in : stream->avail_out;
  if (n) std::memcpy(stream->next_out, stream->next_in, n);
  stream->next_in += n;
  stream->avail_in -= n;
  stream->total_in += n;
  stream->next_out += n;
  stream->avail_out -= n;
  stream->total_out += n;
}

int32_t InflateInner(z_stream* stream, int32_t flush) {
  if (s_compressionMode == FASTFILE_COMPRESSION_ZLIB) return inflate(stream, flush);
  if (s_compressionMode == FASTFILE_COMPRESSION_STORED) {
    CopyStored(stream);
    return Z_OK;
  }
  return FF_INFLATE_UNKNOWN_MODE;
}

// True when the next block of the signed stream is a data block.
bool DataBlockIsNext(const FastFileVerifyState* state) { return state->hashBlockCount != 0 && state->dataBlockIndex != 0; }

// Gives the inner stream its next verified input: whole data blocks checked in place in the
// outer input (so inflate sees long runs), or one block gathered in the block buffer across
// read buffers. Returns Z_OK with the inner input set, 1 when more outer input is needed, or
// the verification failure.
int32_t NextVerifiedInput(FastFileVerifyState* state, z_stream* outer) {
  z_stream* inner = &state->inner;
  for (;;) {
    if (state->fill == 0 && DataBlockIsNext(state) && outer->avail_in >= FASTFILE_BLOCK_SIZE) {
      uInt span = 0;
      while (DataBlockIsNext(state) && outer->avail_in - span >= FASTFILE_BLOCK_SIZE) {
        // A block that fails is left for when the stream needs it: only blocks that are
        // used fail the load (a file may carry bytes after its last block).
        if (!DB_CheckDataBlockAt(state, outer->next_in + span)) {
          if (span == 0) return FF_INFLATE_VERIFY_FAILED;
          break;
        }
        span += FASTFILE_BLOCK_SIZE;
      }
      inner->next_in = outer->next_in;
      inner->avail_in = span;
      outer->next_in += span;
      outer->avail_in -= span;
      outer->total_in += span;
      return Z_OK;
    }
    uInt room = FASTFILE_BLOCK_SIZE - static_cast<uInt>(state->fill);
    uInt n = outer->avail_in < room ? outer->avail_in : room;
    if (n) std::memcpy(state->block + state->fill, outer->next_in, n);
    outer->next_in += n;
    outer->avail_in -= n;
    outer->total_in += n;
    state->fill += static_cast<int32_t>(n);
    if (state->fill != static_cast<int32_t>(FASTFILE_BLOCK_SIZE)) return 1;

    bool isData = DataBlockIsNext(state);
    bool ok = state->hashBlockCount == 0 ? DB_CheckSignedHeaderBlock(state)
              : isData                   ? DB_CheckDataBlock(state)
                                         : DB_CheckHashBlock(state);
    if (!ok) {
      state->fill = 0;
      return FF_INFLATE_VERIFY_FAILED;
    }
    if (isData) {
      inner->next_in = state->block;
      inner->avail_in = FASTFILE_BLOCK_SIZE;
      return Z_OK;
    }
    state->fill = 0;  // a header or hash block: nothing to inflate
  }
}

int32_t VerifiedStep(z_stream* outer, int32_t flush) {
  FastFileVerifyState* state = DB_GetVerifyState();
  z_stream* inner = &state->inner;
  for (;;) {
    // Input that the inner stream has not used up yet is inflated before more is taken.
    if (inner->avail_in == 0) {
      int32_t next = NextVerifiedInput(state, outer);
      if (next == 1) return Z_OK;  // more input needed
      if (next != Z_OK) return next;
    }
    inner->next_out = outer->next_out;
    inner->avail_out = outer->avail_out;
    inner->total_out = outer->total_out;
    int32_t result = InflateInner(inner, flush);
    outer->next_out = inner->next_out;
    outer->avail_out = inner->avail_out;
    outer->total_out = inner->total_out;
    if (inner->avail_in == 0) {
      state->fill = 0;
      inner->next_in = nullptr;
    }
    if (result != Z_OK) return result;
    if (outer->avail_out == 0) return Z_OK;
  }
}
}  // namespace

void DB_SetCompressionType(int32_t byte) {
  if (!s_compressionRecorded) {
    if (byte != FASTFILE_COMPRESSION_ZLIB && byte != FASTFILE_COMPRESSION_STORED) {
      Com_RaiseError(ERR_FATAL, "Unknown compression type");
      Sys_Error("Unknown compression type");
    }
    s_compressionRecorded = true;
    s_compressionMode = byte;
    return;
  }
  if (byte != s_compressionMode) {
    Com_RaiseError(ERR_FATAL, "Mixed compression types are not supported");
    Sys_Error("Mixed compression types are not supported");
  }
}

int32_t DB_GetCompressionType() { return s_compressionRecorded ? s_compressionMode : -1; }

void DB_ResetCompressionTypeForTest() {
  s_compressionRecorded = false;
  s_compressionMode = -1;
}

int32_t DB_BeginInflate(z_stream* stream, int32_t isSigned, const char* zoneName) {
  DB_ClearVerifyState();
  FastFileVerifyState* state = DB_GetVerifyState();
  state->inner = *stream;
  state->inner.next_in = nullptr;
  state->inner.avail_in = 0;
  state->isSigned = isSigned;
  std::strncpy(state->zoneName, zoneName ? zoneName : "", FASTFILE_ZONE_NAME_SIZE - 1);

  z_stream* target = stream;
  if (isSigned) target = &state->inner;
  if (s_compressionMode == FASTFILE_COMPRESSION_ZLIB) {
    Zlib_UseFixedBuffer(target, s_zlibWork, sizeof(s_zlibWork));
    return inflateInit_(target, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  }
  if (s_compressionMode == FASTFILE_COMPRESSION_STORED) {
    target->total_in = 0;
    target->total_out = 0;
    return Z_OK;
  }
  return FF_INFLATE_UNKNOWN_MODE;
}

int32_t DB_InflateStep(z_stream* stream, int32_t flush) {
  if (DB_GetVerifyState()->isSigned) return VerifiedStep(stream, flush);
  if (s_compressionMode == FASTFILE_COMPRESSION_ZLIB) return stream->avail_in ? inflate(stream, flush) : Z_OK;
  if (s_compressionMode == FASTFILE_COMPRESSION_STORED) {
    CopyStored(stream);
    return Z_OK;
  }
  return FF_INFLATE_UNKNOWN_MODE;
}

uint32_t DB_BeginStoredBlocksInPlace(z_stream* stream, uint32_t minBlocks, uint32_t maxBlocks, uint32_t* held) {
  FastFileVerifyState* state = DB_GetVerifyState();
  *held = 0;
  if (!state->isSigned || s_compressionMode != FASTFILE_COMPRESSION_STORED || stream->avail_in != 0 ||
      state->inner.avail_in != 0 || !DataBlockIsNext(state)) {
    return 0;
  }
  uint32_t blocks = stream->avail_out / FASTFILE_BLOCK_SIZE;
  const uint32_t leftInGroup = FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK + 1 - static_cast<uint32_t>(state->dataBlockIndex);
  if (blocks > leftInGroup) blocks = leftInGroup;
  if (blocks > maxBlocks) blocks = maxBlocks;
  if (blocks == 0 || blocks < minBlocks) return 0;
  // The first block's start came with the last buffered read; the rest of it follows.
  if (state->fill) std::memcpy(stream->next_out, state->block, static_cast<size_t>(state->fill));
  *held = static_cast<uint32_t>(state->fill);
  state->fill = 0;
  state->inner.next_in = nullptr;
  return blocks;
}

bool DB_AcceptStoredBlocksInPlace(const uint8_t* blocks, uint32_t count) {
  FastFileVerifyState* state = DB_GetVerifyState();
  for (uint32_t i = 0; i < count; ++i) {
    if (!DB_CheckDataBlockAt(state, blocks + static_cast<size_t>(i) * FASTFILE_BLOCK_SIZE)) return false;
  }
  const uInt bytes = count * FASTFILE_BLOCK_SIZE;
  state->inner.total_in += bytes;
  state->inner.total_out += bytes;
  return true;
}

void DB_EndInflate(z_stream* stream) {
  FastFileVerifyState* state = DB_GetVerifyState();
  if (state->isSigned) {
    if (s_compressionMode == FASTFILE_COMPRESSION_ZLIB) {
      inflateEnd(&state->inner);
      Zlib_ClearAllocator(&state->inner);
    }
    *stream = state->inner;
  } else if (s_compressionMode == FASTFILE_COMPRESSION_ZLIB) {
    inflateEnd(stream);
    Zlib_ClearAllocator(stream);
  }
  DB_ClearVerifyState();
}
