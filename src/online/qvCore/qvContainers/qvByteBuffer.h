#pragma once
// Typed byte stream of the lobby payloads. In type-checked mode every value follows a
// one-byte tag (qvDataType) that the reader checks. Values are little-endian. Without
// storage the buffer only counts the bytes written (sizing mode), so a caller can
// serialise once for the size, allocate, and serialise again.
#include <cstdint>

#include "online/qvCore/qvContainers/qvDataType.h"
#include "online/qvCore/qvRefCountedObject.h"

class qvByteBuffer : public qvRefCountedObject {
 public:
  // size > 0 allocates and owns size bytes; size 0 starts in sizing mode.
  qvByteBuffer(uint32_t size, bool typeChecked);
  // Copies the bytes into own storage (for reading received data).
  qvByteBuffer(const void* data, uint32_t size, bool typeChecked);
  ~qvByteBuffer() override;
  qvByteBuffer(const qvByteBuffer&) = delete;
  qvByteBuffer& operator=(const qvByteBuffer&) = delete;

  // Sizing mode only: allocates the counted size and puts both positions at the start.
  virtual bool allocateBuffer();

  const uint8_t* getData() const { return m_data; }
  uint8_t* getData() { return m_data; }
  uint32_t getSize() const { return m_size; }
  uint32_t getDataSize() const;
  uint32_t getReadOffset() const;
  bool isTypeChecked() const { return m_typeChecked; }
  // False when storage asked for at construction could not be had.
  bool isValid() const { return !m_allocationFailed; }

  bool write(const void* src, uint32_t n);
  bool read(void* dst, uint32_t n);

  bool writeDataType(uint8_t tag);
  bool readDataType(uint8_t expected);

  bool writeBool(bool value);
  bool writeUInt8(uint8_t value);
  bool writeUInt16(uint16_t value);
  bool writeInt32(int32_t value);
  bool writeUInt32(uint32_t value);
  bool writeInt64(int64_t value);
  bool writeUInt64(uint64_t value);
  bool writeFloat32(float value);
  // Writes at most limit bytes including the terminator; null is written as NaN.
  bool writeString(const char* str, uint32_t limit);
  bool writeBlob(const void* data, uint32_t length);
  bool writeNAN();
  bool writeNoType();

  bool readBool(bool* value);
  bool readUInt8(uint8_t* value);
  bool readUInt16(uint16_t* value);
  bool readInt32(int32_t* value);
  bool readUInt32(uint32_t* value);
  bool readInt64(int64_t* value);
  bool readUInt64(uint64_t* value);
  bool readFloat32(float* value);
  // Consumes the whole string; stores what fits and always terminates (capacity > 0).
  bool readString(char* buffer, uint32_t capacity);
  // With a buffer, *length is its capacity on entry and the bytes copied on return; a
  // blob larger than the capacity fails. With a null buffer only the blob's length is
  // read into *length.
  bool readBlob(void* buffer, uint32_t* length);
  // Allocates the blob with qvMemory (the caller frees it with qvMemory::deallocate).
  bool readBlob(uint8_t** data, uint32_t* length);

  bool writeArrayStart(uint8_t elementType, uint32_t count, uint32_t elementSize);
  bool readArrayStart(uint8_t elementType, uint32_t* count);
  bool writeArrayEnd();
  bool readArrayEnd();

 protected:
  uint32_t remainingToRead() const;

  uint32_t m_size;
  uint8_t* m_data;
  uint8_t* m_readPos;
  uint8_t* m_writePos;
  bool m_typeChecked;
  bool m_savedTypeChecked;
  bool m_ownsData;
  bool m_allocationFailed;
};
