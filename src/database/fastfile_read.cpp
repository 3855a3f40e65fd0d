#include "database/fastfile_read.h"

#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/zone_table.h"
#include "platform/async_read.h"

namespace {
constexpr uint64_t kUnknownRemaining = ~uint64_t{0};

struct FastFileReadState {
  XZone* zone;
  PlatFileHandle file;
  int32_t nextBuffer;
  uint64_t remaining;  // kUnknownRemaining: read to the end
  uint32_t lastCount;
  uint64_t fileOffset;
  uint8_t* lastBuffer;
  int32_t completionError;
  int32_t pendingKind;
  z_stream stream;
  PlatPendingRead fileRead;  // the file read in flight into buffers[nextBuffer]
  alignas(64) uint8_t buffers[2][FASTFILE_READ_BUFFER_SIZE];
};

FastFileReadState s_read = {nullptr, PLAT_INVALID_FILE};

void FatalEmpty() {
  // A playlist copy that reads as nothing is fetched again rather than kept.
  DB_DeleteDamagedPlaylistFastFile();
  Com_RaiseError(ERR_DROP, "Fastfile for zone '%s' is empty.", s_read.zone ? s_read.zone->name : "");
  Sys_Error("Fastfile for zone '%s' is empty.", s_read.zone ? s_read.zone->name : "");
}

// Waits for the file read in flight and records its completion; false when it read nothing
// (it started at the end: nothing was pending, as a read at the end fails at once).
bool CollectFileRead() {
  int32_t error = 0;
  int64_t count = Plat_FinishReadAt(&s_read.fileRead, &error);
  if (count < 0) {
    s_read.pendingKind = FF_PENDING_NONE;
    Com_RaiseError(ERR_FATAL, "Read error of file '%s' (0x%08x)", s_read.zone->name, static_cast<uint32_t>(error));
    Sys_Error("Read error of file '%s' (0x%08x)", s_read.zone->name, static_cast<uint32_t>(error));
  }
  if (count == 0) {
    s_read.pendingKind = FF_PENDING_NONE;
    return false;
  }
  DB_ReadCompletion(0, static_cast<uint32_t>(count));
  return true;
}

// A read still in flight finishes before its buffer or file is reused or closed.
void DrainFileRead() {
  int32_t ignored;
  if (Plat_IsReadIssued(&s_read.fileRead)) Plat_FinishReadAt(&s_read.fileRead, &ignored);
}
}  // namespace

void DB_BeginFileRead(XZone* zone, PlatFileHandle file, uint64_t offset) {
  DrainFileRead();
  std::memset(&s_read.stream, 0, sizeof(s_read.stream));
  s_read.zone = zone;
  s_read.file = file;
  s_read.nextBuffer = 0;
  s_read.remaining = kUnknownRemaining;
  s_read.lastCount = 0;
  s_read.fileOffset = offset;
  s_read.lastBuffer = nullptr;
  s_read.completionError = 0;
  s_read.pendingKind = FF_PENDING_NONE;
  DB_IssueRead();
  // The first read is waited for here, so that an empty file is told apart at once.
  if (s_read.pendingKind == FF_PENDING_FILE) CollectFileRead();
  if (s_read.pendingKind == FF_PENDING_NONE) FatalEmpty();
}

void DB_IssueRead() {
  Sys_WaitDatabaseRead();
  uint32_t size = s_read.remaining < FASTFILE_READ_BUFFER_SIZE ? static_cast<uint32_t>(s_read.remaining)
                                                                : FASTFILE_READ_BUFFER_SIZE;
  uint8_t* buffer = s_read.buffers[s_read.nextBuffer];
  if (s_read.file != PLAT_INVALID_FILE) {
    // The read runs while the other buffer is inflated; DB_WaitForRead collects it. The reader
    // also makes the zone memory that the next two buffers' bytes go to resident.
    s_read.completionError = 0;
    s_read.lastCount = 0;
    const z_stream& out = s_read.stream;
    const size_t warmBytes = out.next_out && out.avail_out
                                 ? (out.avail_out < 2 * FASTFILE_READ_BUFFER_SIZE ? out.avail_out
                                                                                  : 2 * FASTFILE_READ_BUFFER_SIZE)
                                 : 0;
    Plat_BeginReadAt(&s_read.fileRead, s_read.file, buffer, size, s_read.fileOffset, warmBytes ? out.next_out : nullptr,
                     warmBytes);
    s_read.pendingKind = FF_PENDING_FILE;
    return;
  }
  XZone* zone = s_read.zone;
  s_read.completionError = 0;
  if (zone->memorySize == 0) {
    s_read.lastCount = 0;
    return;
  }
  uint32_t count = zone->memorySize < size ? static_cast<uint32_t>(zone->memorySize) : size;
  std::memcpy(buffer, zone->memoryData, count);
  zone->memoryData += count;
  zone->memorySize -= count;
  s_read.lastCount = count;
  s_read.pendingKind = FF_PENDING_MEMORY;
}

void DB_ReadCompletion(int32_t error, uint32_t bytes) {
  s_read.completionError = error;
  s_read.lastCount = error == 0 ? bytes : 0;
}

void DB_WaitForRead() {
  if (s_read.pendingKind == FF_PENDING_FILE && Plat_IsReadIssued(&s_read.fileRead)) CollectFileRead();
  if (s_read.pendingKind == FF_PENDING_NONE) DB_FastFileReadError();
  s_read.pendingKind = FF_PENDING_NONE;
  uint32_t count = s_read.lastCount;
  if (s_read.completionError != 0 && s_read.completionError != FF_ERROR_HANDLE_EOF) count = 0;
  s_read.fileOffset += count;
  if (count == FASTFILE_READ_BUFFER_SIZE) {
    s_read.remaining -= count;
  } else {
    s_read.remaining = 0;  // a short read ends the file
  }
  s_read.stream.next_in = s_read.buffers[s_read.nextBuffer];
  s_read.stream.avail_in = count;
  s_read.lastBuffer = s_read.buffers[s_read.nextBuffer];
  s_read.nextBuffer ^= 1;
}

void DB_ReadRawBytes(void* destination, int32_t size) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t wanted = size > 0 ? static_cast<uint32_t>(size) : 0;
  while (wanted) {
    if (s_read.stream.avail_in == 0) {
      DB_WaitForRead();
      if (s_read.remaining != 0) DB_IssueRead();
      continue;
    }
    uint32_t n = wanted < s_read.stream.avail_in ? wanted : s_read.stream.avail_in;
    if (out) {
      std::memcpy(out, s_read.stream.next_in, n);
      out += n;
    }
    s_read.stream.next_in += n;
    s_read.stream.avail_in -= n;
    wanted -= n;
  }
}

namespace {
// Stored data blocks go from the file straight into the zone memory they fill, not through the
// read buffers: a chunk is read there while the one before it is checked in place.
constexpr uint32_t kInPlaceChunkBlocks = FASTFILE_READ_BUFFER_SIZE / FASTFILE_BLOCK_SIZE;
// The first chunk is waited for before anything overlaps it: it is kept short.
constexpr uint32_t kInPlaceFirstChunkBlocks = 8;
// Shorter runs take the buffered path.
constexpr uint32_t kInPlaceMinBlocks = 32;

// Waits for a chunk read straight into the output; a short read means the file ends before
// the blocks the stream needs.
void FinishChunkRead(uint32_t expected) {
  int32_t error = 0;
  int64_t count = Plat_FinishReadAt(&s_read.fileRead, &error);
  if (count < 0) {
    Com_RaiseError(ERR_FATAL, "Read error of file '%s' (0x%08x)", s_read.zone->name, static_cast<uint32_t>(error));
    Sys_Error("Read error of file '%s' (0x%08x)", s_read.zone->name, static_cast<uint32_t>(error));
  }
  if (static_cast<uint64_t>(count) != expected) DB_FastFileReadError();
}

// True when a run of whole data blocks was read and checked in place (no read is in flight
// before or after).
bool ReadStoredBlocksInPlace(z_stream* stream) {
  if (s_read.file == PLAT_INVALID_FILE) return false;
  uint32_t held = 0;
  const uint32_t blocks = DB_BeginStoredBlocksInPlace(stream, kInPlaceMinBlocks, ~0u, &held);
  if (blocks == 0) return false;
  uint8_t* const out = stream->next_out;
  const uint32_t total = blocks * FASTFILE_BLOCK_SIZE;
  // Chunks cover output [at, end); the held bytes open the first.
  auto chunkEnd = [&](uint32_t at) {
    const uint32_t length = (at == 0 ? kInPlaceFirstChunkBlocks : kInPlaceChunkBlocks) * FASTFILE_BLOCK_SIZE;
    return total - at > length ? at + length : total;
  };
  auto begin = [&](uint32_t at) {
    const uint32_t from = at == 0 ? held : at;
    const uint32_t to = chunkEnd(at);
    Sys_WaitDatabaseRead();
    Plat_BeginReadAt(&s_read.fileRead, s_read.file, out + from, to - from, s_read.fileOffset + (from - held));
    return to - from;
  };
  uint32_t expected = begin(0);
  for (uint32_t at = 0; at < total;) {
    FinishChunkRead(expected);
    const uint32_t end = chunkEnd(at);
    if (end < total) expected = begin(end);
    if (!DB_AcceptStoredBlocksInPlace(out + at, (end - at) / FASTFILE_BLOCK_SIZE)) {
      DrainFileRead();
      DB_FastFileReadError();
    }
    at = end;
  }
  // All checked: the output moves past the run.
  stream->next_out = out + total;
  stream->avail_out -= total;
  stream->total_out += total;
  stream->total_in += total;
  s_read.fileOffset += total - held;
  if (s_read.remaining != kUnknownRemaining) s_read.remaining -= total - held;
  return true;
}

// The buffered read that follows this one is left unissued while the output still wants a
// run of blocks that can be read in place after the buffer.
bool DefersNextRead(const z_stream* stream) {
  return s_read.file != PLAT_INVALID_FILE && DB_GetCompressionType() == FASTFILE_COMPRESSION_STORED &&
         stream->avail_out >= stream->avail_in + (kInPlaceMinBlocks + 1) * FASTFILE_BLOCK_SIZE;
}
}  // namespace

void DB_ReadZoneData(void* destination, int32_t size) {
  if (size <= 0) return;
  z_stream* stream = &s_read.stream;
  stream->next_out = static_cast<Bytef*>(destination);
  stream->avail_out = static_cast<uInt>(size);
  for (;;) {
    int32_t result = DB_InflateStep(stream, Z_SYNC_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) DB_FastFileReadError();
    if (s_read.pendingKind == FF_PENDING_NONE && s_read.remaining != 0 && s_read.file != PLAT_INVALID_FILE) {
      // The read left unissued: blocks in place when they fit, else the buffered read.
      if (stream->avail_out != 0 && ReadStoredBlocksInPlace(stream)) continue;
      DB_IssueRead();
    }
    if (stream->avail_out == 0) return;
    DB_WaitForRead();
    if (s_read.remaining != 0 && !DefersNextRead(stream)) DB_IssueRead();
  }
}

void DB_CloseFastFileHandle() {
  DrainFileRead();
  Plat_CloseFile(s_read.file);
  s_read.file = PLAT_INVALID_FILE;
}

void DB_EndFileRead() {
  DrainFileRead();
  s_read.zone = nullptr;
  s_read.file = PLAT_INVALID_FILE;
  s_read.pendingKind = FF_PENDING_NONE;
  s_read.stream.next_in = nullptr;
  s_read.stream.avail_in = 0;
}

void DB_BeginZoneStream(int32_t isSigned) {
  // A plain stream is accepted only from memory: a file on disk must carry a signature.
  if ((isSigned || s_read.file == PLAT_INVALID_FILE) &&
      DB_BeginInflate(&s_read.stream, isSigned, s_read.zone->name) == Z_OK) {
    return;
  }
  DB_FastFileReadError();
}

void DB_EndZoneStream() { DB_EndInflate(&s_read.stream); }

XZone* DB_GetFastFileZone() { return s_read.zone; }
PlatFileHandle DB_GetFastFileHandle() { return s_read.file; }
z_stream* DB_GetFastFileStream() { return &s_read.stream; }
