#include "online/qvCore/qvContainers/qvSequenceNumber.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvContainers/sequenceNumber"

void qvSequenceNumber::set(const qvSequenceNumber& reference, uint32_t wireValue, uint32_t bits) {
  if (bits == 0 || bits > 30) {
    m_value = static_cast<int32_t>(wireValue);
    return;
  }
  int64_t m = int64_t{1} << bits;
  int64_t r = reference.m_value;
  int64_t e = r % m;  // signed remainder: -1 for an unset reference
  int64_t a = static_cast<int64_t>(wireValue) % m;
  int64_t base = r - e;
  int64_t half = m / 2;
  int64_t result;
  if (e < 0) {
    result = static_cast<int64_t>(wireValue);
  } else if (a == e) {
    result = r;
  } else if (a < e && e - a > half) {
    result = base + m + a;  // wrapped forward
  } else if (a > e && a - e > half) {
    result = base - m + a;  // wrapped backward
  } else {
    if ((a > e ? a - e : e - a) == half) {
      QV_LOG_WARN("qvCore/qvContainers/sequenceNumber", "Sequence numbers are too far away and cannot be compared.");
    }
    result = base + a;
  }
  m_value = static_cast<int32_t>(result);
}

int32_t qvSequenceNumberWindow::update(const qvSequenceNumber& n) {
  if (n > m_last) {
    int64_t d = static_cast<int64_t>(n.getValue()) - m_last.getValue();
    m_last = n;
    if (d >= 32) {
      m_bitmap = 1;
      return QV_SEQ_MUCH_NEWER;
    }
    m_bitmap = (m_bitmap << d) | 1u;
    return QV_SEQ_NEWER;
  }
  int64_t d = static_cast<int64_t>(m_last.getValue()) - n.getValue();
  if (d >= 32) {
    return QV_SEQ_TOO_OLD;
  }
  uint32_t bit = 1u << d;
  if (m_bitmap & bit) {
    return QV_SEQ_DUPLICATE;
  }
  m_bitmap |= bit;
  return QV_SEQ_OLDER;
}
