#pragma once
// Shared string: characters in a block with a header (count, length, capacity) right before
// them. Copies share the block; counts are plain, so a string is used by one thread at a
// time. When a block cannot be allocated the string is empty and isValid says so.
#include <cstddef>
#include <cstdint>

class qvString {
 public:
  qvString();
  qvString(const char* text);  // NOLINT: implicit on purpose
  qvString(const qvString& other);
  ~qvString();
  qvString& operator=(const qvString& other);
  qvString& operator=(const char* text);

  bool operator==(const qvString& other) const;
  bool operator!=(const qvString& other) const { return !(*this == other); }
  size_t getLength() const;
  size_t getCapacity() const;
  const char* getBuffer() const { return m_chars; }
  // False after the construction from non-empty text could not get its block.
  bool isValid() const { return m_valid; }
  // The count of holders of the block (the empty block's count includes its own one).
  int32_t getShareCount() const;
  bool sharesBlockWith(const qvString& other) const { return m_chars == other.m_chars; }
  static bool isEmptyBlock(const qvString& s);

 private:
  void setText(const char* text);
  void releaseBlock();
  char* m_chars;
  bool m_valid;
};
