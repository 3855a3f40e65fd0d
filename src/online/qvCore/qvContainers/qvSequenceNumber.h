#pragma once
// Wire sequence numbers (16 bits on the wire) extended to 32 bits around the last number
// seen, and the 32-wide replay window of the secure associations.
#include <cstdint>

class qvSequenceNumber {
 public:
  qvSequenceNumber() : m_value(-1) {}  // no reference yet
  explicit qvSequenceNumber(int32_t value) : m_value(value) {}
  qvSequenceNumber(const qvSequenceNumber& reference, uint32_t wireValue, uint32_t bits) : m_value(-1) {
    set(reference, wireValue, bits);
  }
  void set(const qvSequenceNumber& reference, uint32_t wireValue, uint32_t bits);

  int32_t getValue() const { return m_value; }
  bool operator==(const qvSequenceNumber& o) const { return m_value == o.m_value; }
  bool operator!=(const qvSequenceNumber& o) const { return m_value != o.m_value; }
  bool operator<(const qvSequenceNumber& o) const { return m_value < o.m_value; }
  bool operator<=(const qvSequenceNumber& o) const { return m_value <= o.m_value; }
  bool operator>(const qvSequenceNumber& o) const { return m_value > o.m_value; }
  bool operator>=(const qvSequenceNumber& o) const { return m_value >= o.m_value; }
  qvSequenceNumber operator+(int32_t n) const {
    return qvSequenceNumber(static_cast<int32_t>(static_cast<uint32_t>(m_value) + static_cast<uint32_t>(n)));
  }
  qvSequenceNumber operator-(const qvSequenceNumber& o) const {
    return qvSequenceNumber(static_cast<int32_t>(static_cast<uint32_t>(m_value) - static_cast<uint32_t>(o.m_value)));
  }
  qvSequenceNumber operator++(int) {
    qvSequenceNumber old = *this;
    m_value = static_cast<int32_t>(static_cast<uint32_t>(m_value) + 1u);
    return old;
  }

 private:
  int32_t m_value;
};

enum qvSequenceWindowResult : int32_t {
  QV_SEQ_TOO_OLD = -2,
  QV_SEQ_OLDER = -1,
  QV_SEQ_DUPLICATE = 0,
  QV_SEQ_NEWER = 1,
  QV_SEQ_MUCH_NEWER = 2,
};

class qvSequenceNumberWindow {
 public:
  explicit qvSequenceNumberWindow(const qvSequenceNumber& last) : m_bitmap(0), m_last(last) {}
  int32_t update(const qvSequenceNumber& n);
  uint32_t getBitmap() const { return m_bitmap; }
  const qvSequenceNumber& getLast() const { return m_last; }

 private:
  uint32_t m_bitmap;
  qvSequenceNumber m_last;
};
