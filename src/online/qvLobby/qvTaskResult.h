#pragma once
// A record that a lobby task reply's results are read into. Callers hand the remote task an
// array of equal records; sizeOf is the array's stride, so every derived record returns its
// own size.
#include <cstdint>

#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvReference.h"

class qvTaskResult {
 public:
  virtual ~qvTaskResult() {}
  virtual bool deserialize(qvReference<qvByteBuffer> buffer) = 0;
  virtual uint32_t sizeOf() const = 0;
  // Only records that also travel as task parameters write themselves.
  virtual bool serialize(qvByteBuffer& buffer) const {
    (void)buffer;
    return false;
  }
};

// Reads a blob into at most capacity bytes; *length becomes the blob's full length. A longer
// blob is cut (with a warning) and its rest skipped so the values behind it still read.
bool qvReadBlobCut(qvByteBuffer& buffer, void* out, uint32_t capacity, uint32_t* length);
