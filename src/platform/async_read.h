#pragma once
// Reads that run beside the caller: a reader thread fills the buffer while the caller works
// on the one it read before (the fastfile reader's double buffer).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/fastfile_io.h"

struct PlatPendingRead {
  PlatFileHandle handle;
  void* buffer;
  size_t size;
  uint64_t offset;
  int64_t result;  // as Plat_ReadAt returns it
  int32_t error;
  std::atomic<int32_t> state;  // 0 idle, 1 issued, 2 done
  void* warm;                  // memory the caller fills next, made resident by the reader
  size_t warmBytes;
};

// Starts reading size bytes at offset into buffer. The read runs on the reader thread (or
// here, when that thread cannot be had). The buffer must stay until the read is finished.
// The buffer's pages, and those of warm (memory the caller is about to fill, if any), are
// made resident by the reader first: fresh memory's faults then cost neither the read nor the
// caller's time.
void Plat_BeginReadAt(PlatPendingRead* read, PlatFileHandle handle, void* buffer, size_t size, uint64_t offset,
                      void* warm = nullptr, size_t warmBytes = 0);
// Waits for the read begun last on this record: the count (0 at the end), or -1 with the
// system error in *error. An idle record gives 0.
int64_t Plat_FinishReadAt(PlatPendingRead* read, int32_t* error);
// True while a read begun on the record has not been finished.
inline bool Plat_IsReadIssued(const PlatPendingRead* read) { return read->state.load(std::memory_order_relaxed) != 0; }
