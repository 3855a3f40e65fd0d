#include "online/qvLobby/qvNamedID.h"

#include <cstring>

namespace {
// Names are kept terminated in their fixed field; a longer one is cut.
void CopyName(char* dest, const char* text) {
  memcpy(dest, text, strnlen(text, QV_NAMED_ID_NAME_SIZE - 1));
}
}  // namespace

qvNamedID::qvNamedID() : id(0) { memset(name, 0, sizeof(name)); }

qvNamedID::qvNamedID(uint64_t newID, const char* newName) : id(newID) {
  memset(name, 0, sizeof(name));
  if (newName) {
    CopyName(name, newName);
  }
}

qvNamedID::qvNamedID(const qvNamedID& other) : id(other.id) {
  memset(name, 0, sizeof(name));
  CopyName(name, other.name);
}

qvNamedID& qvNamedID::operator=(const qvNamedID& other) {
  if (this != &other) {
    id = other.id;
    char copy[QV_NAMED_ID_NAME_SIZE];
    memset(copy, 0, sizeof(copy));
    CopyName(copy, other.name);
    memcpy(name, copy, sizeof(name));
  }
  return *this;
}

bool qvNamedID::read(qvByteBuffer& buffer) { return buffer.readUInt64(&id) && buffer.readString(name, sizeof(name)); }

bool qvNamedID::write(qvByteBuffer& buffer) const {
  return buffer.writeUInt64(id) && buffer.writeString(name, sizeof(name));
}

uint32_t qvNamedID::getTypedSize() const { return 9 + qvTypedStringSize(name, QV_NAMED_ID_NAME_SIZE); }

uint32_t qvTypedStringSize(const char* text, uint32_t limit) {
  if (!text) {
    return 1;  // the NaN tag
  }
  const void* zero = limit ? memchr(text, 0, limit) : nullptr;
  if (!zero) {
    return limit + 2;
  }
  return static_cast<uint32_t>(static_cast<const char*>(zero) - text) + 2;
}
