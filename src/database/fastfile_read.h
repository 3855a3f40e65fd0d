#pragma once
// The raw read layer of fastfiles: two 256 KB buffers, one being filled by the platform's
// reader while the other is consumed. The completion is recorded when the consumer waits
// for it, as the system's completion routine would record it.
#include <cstdint>

#include <zlib.h>

#include "platform/fastfile_io.h"

struct XZone;

enum FastFilePendingKind : int32_t {
  FF_PENDING_NONE = 0,
  FF_PENDING_FILE = 1,    // a file read was issued
  FF_PENDING_MEMORY = 2,  // a copy from the in-memory source completed
};

// The system's end-of-file code for a read at or past the end.
constexpr int32_t FF_ERROR_HANDLE_EOF = 38;

// Starts reading the zone's source at offset; "Fastfile for zone '%s' is empty." when nothing
// can be read at all.
void DB_BeginFileRead(XZone* zone, PlatFileHandle file, uint64_t offset);
// Copies the next size bytes as they are in the file (skips them for a null destination).
void DB_ReadRawBytes(void* destination, int32_t size);
void DB_IssueRead();
void DB_WaitForRead();
void DB_ReadCompletion(int32_t error, uint32_t bytes);
// Closes the file being read (the damaged-playlist path; the process ends right after).
void DB_CloseFastFileHandle();
// Ends the file: nothing is read from it afterwards.
void DB_EndFileRead();

// Sets up and tears down the verification and inflate layer over the consumer stream.
void DB_BeginZoneStream(int32_t isSigned);
void DB_EndZoneStream();

XZone* DB_GetFastFileZone();
PlatFileHandle DB_GetFastFileHandle();
// The consumer's stream: next_in and avail_in describe the buffer being consumed.
z_stream* DB_GetFastFileStream();
