#pragma once
// File records of storage and content streaming: listings, contents, a content file's full
// description, and upload and copy locations.
#include <cstdint>

#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvTaskResult.h"

class qvStreamSlotRecord : public qvTaskResult {
 public:
  qvStreamSlotRecord();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint64_t fileID;
  uint32_t time1;
  uint32_t time2;
  int32_t flag;  // 2 until read
  uint64_t ownerID;
  char fileName[128];
  uint32_t value;
};

class qvStreamFileRecord : public qvTaskResult {
 public:
  qvStreamFileRecord();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint32_t time1;
  uint32_t time2;
  int32_t flag;  // 2 until read
  qvNamedID owner;
  char fileName[128];
  uint32_t value;
};

// File contents into the caller's memory; size is the capacity before and the blob's full
// length after the read (a longer blob is cut to the capacity).
class qvStreamBlobRecord : public qvTaskResult {
 public:
  qvStreamBlobRecord(void* buffer, uint32_t capacity) : m_buffer(buffer), size(capacity) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  void* m_buffer;
  uint32_t size;
};

constexpr uint32_t QV_STREAM_MAX_TAGS = 60;

class qvStreamFileInfo : public qvTaskResult {
 public:
  qvStreamFileInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  void clear();

  uint64_t fileID;
  uint32_t time1;
  uint32_t time2;
  uint32_t fileSize;
  uint64_t ownerID;
  char ownerName[64];
  uint16_t slot;
  char fileName[128];
  char url[384];
  uint16_t category;
  uint32_t numTags;
  uint8_t metaData[512];
  uint32_t metaDataSize;
  uint32_t value1;
  qvTagPair tags[QV_STREAM_MAX_TAGS];
  uint32_t value2;
  uint64_t value3;
};

class qvStreamURLInfo : public qvStreamFileInfo {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
};

class qvStreamUploadLocation : public qvTaskResult {
 public:
  qvStreamUploadLocation();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  char url[384];
  uint16_t serverIndex;
  char serverName[128];
  uint64_t fileID;
};

class qvStreamCopyLocation : public qvTaskResult {
 public:
  qvStreamCopyLocation();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  qvStreamUploadLocation* source;
  char destinationURL[384];
  uint32_t value;
};
