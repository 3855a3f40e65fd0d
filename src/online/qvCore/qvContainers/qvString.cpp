/*
 * Builds strings on reference-counted blocks whose characters directly follow their header, so
 * m_chars alone leads to length, capacity and count. Constructors and assignments take a share
 * through AddShare or setText, and releaseBlock gives it back through DropShare. Text without
 * characters, and text whose block could not be allocated, ends up on one static block that needs
 * no heap.
 */
#include "online/qvCore/qvContainers/qvString.h"

#include <cstring>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvPlatform/qvLog.h"
#include "platform/atomic.h"

#define QV_LOG_FILE "qvCore/qvContainers/qvString"

namespace {
struct StringHeader {
  int32_t refCount;
  int32_t reserved;
  uint64_t length;
  uint64_t capacity;
};
static_assert(sizeof(StringHeader) == 24, "string header is 24 bytes");

constexpr uint64_t kCapacityStep = 64;

struct EmptyBlock {
  StringHeader header;
  char chars[kCapacityStep];
};
// Its count starts at 1 so that releasing every holder never frees it.
EmptyBlock s_emptyBlock = {{1, 0, 0, kCapacityStep}, {0}};

// Works only on a pointer to the first character of a block: the header is the 24 bytes before it.
// DropShare relies on this to hand deallocate the very pointer that allocate returned.
StringHeader* HeaderOf(const char* chars) {
  return reinterpret_cast<StringHeader*>(const_cast<char*>(chars) - sizeof(StringHeader));
}
char* EmptyChars() { return s_emptyBlock.chars; }

// Strings of different threads all share the empty block, so its count alone changes
// atomically; every other block belongs to one thread at a time.
void AddShare(char* chars) {
  if (chars == EmptyChars()) {
    Plat_AtomicIncrement32(&s_emptyBlock.header.refCount);
  } else {
    ++HeaderOf(chars)->refCount;
  }
}

// Drops one share; frees the block when it was the last (never the empty block).
void DropShare(char* chars) {
  if (chars == EmptyChars()) {
    Plat_AtomicDecrement32(&s_emptyBlock.header.refCount);
    return;
  }
  StringHeader* h = HeaderOf(chars);
  if (--h->refCount == 0) {
    qvMemory::deallocate(h);
  }
}
}  // namespace

qvString::qvString() : m_chars(EmptyChars()), m_valid(true) { AddShare(m_chars); }

qvString::qvString(const char* text) : m_chars(nullptr), m_valid(true) { setText(text); }

qvString::qvString(const qvString& other) : m_chars(other.m_chars), m_valid(other.m_valid) { AddShare(m_chars); }

qvString::~qvString() { releaseBlock(); }

// The new share is taken before the old one is dropped. m_valid is copied even when the blocks
// match, because a failed string and a valid empty one both sit on the empty block.
qvString& qvString::operator=(const qvString& other) {
  if (other.m_chars != m_chars) {
    AddShare(other.m_chars);
    releaseBlock();
    m_chars = other.m_chars;
  }
  m_valid = other.m_valid;
  return *this;
}

qvString& qvString::operator=(const char* text) {
  // The old block is kept until setText has copied, so text may point into this string's own
  // buffer.
  char* old = m_chars;
  setText(text);
  if (old) {
    DropShare(old);
  }
  return *this;
}

void qvString::setText(const char* text) {
  size_t length = text ? strlen(text) : 0;
  m_valid = true;
  if (length == 0) {
    m_chars = EmptyChars();
    AddShare(m_chars);
    return;
  }
  // Rounds length plus terminator up to a multiple of 64: length 63 gives 64, length 64 gives 128.
  uint64_t capacity = (static_cast<uint64_t>(length) + 1 + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  StringHeader* h = static_cast<StringHeader*>(qvMemory::allocate(sizeof(StringHeader) + capacity));
  if (!h) {
    QV_LOG_ERROR("core/string", "Unable to allocate %llu bytes for a string.",
                 static_cast<unsigned long long>(capacity));
    m_chars = EmptyChars();
    AddShare(m_chars);
    m_valid = false;
    return;
  }
  h->refCount = 1;
  h->reserved = 0;
  h->length = length;
  h->capacity = capacity;
  m_chars = reinterpret_cast<char*>(h + 1);
  memcpy(m_chars, text, length + 1);
}

void qvString::releaseBlock() {
  if (!m_chars) {
    return;
  }
  DropShare(m_chars);
  m_chars = nullptr;
}

bool qvString::operator==(const qvString& other) const {
  if (m_chars == other.m_chars) {
    return true;
  }
  // Blocks are filled from C strings, so no terminator lies inside the length and strcmp sees all
  // characters.
  return HeaderOf(m_chars)->length == HeaderOf(other.m_chars)->length && strcmp(m_chars, other.m_chars) == 0;
}

size_t qvString::getLength() const { return static_cast<size_t>(HeaderOf(m_chars)->length); }
size_t qvString::getCapacity() const { return static_cast<size_t>(HeaderOf(m_chars)->capacity); }
int32_t qvString::getShareCount() const {
  return m_chars == EmptyChars() ? Plat_AtomicLoad32(&s_emptyBlock.header.refCount) : HeaderOf(m_chars)->refCount;
}
bool qvString::isEmptyBlock(const qvString& s) { return s.m_chars == EmptyChars(); }
