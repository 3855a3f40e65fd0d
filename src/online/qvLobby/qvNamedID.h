#pragma once
// A short name with a 64-bit id: users and owners inside records and task parameters.
#include <cstdint>

#include "online/qvCore/qvContainers/qvByteBuffer.h"

constexpr uint32_t QV_NAMED_ID_NAME_SIZE = 10;

class qvNamedID {
 public:
  qvNamedID();
  qvNamedID(uint64_t id, const char* name);
  qvNamedID(const qvNamedID& other);
  qvNamedID& operator=(const qvNamedID& other);
  virtual ~qvNamedID() {}

  bool read(qvByteBuffer& buffer);
  bool write(qvByteBuffer& buffer) const;
  // Bytes the two values take in a typed message.
  uint32_t getTypedSize() const;

  char name[QV_NAMED_ID_NAME_SIZE];
  uint64_t id;
};

// Characters of text found within limit plus 2 (tag and terminator); limit + 2 when no
// terminator lies within the limit.
uint32_t qvTypedStringSize(const char* text, uint32_t limit);
