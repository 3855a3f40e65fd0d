/*
 * Formats and copies text into buffers of a given size, and returns the untruncated length so
 * callers can detect a cut.
 */
#include "online/qvCore/qvUtilities/qvStringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int qvSnprintf(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(size > 0 ? buf : nullptr, buf ? size : 0, format, args);
  va_end(args);
  if (buf && size > 0 && n < 0) {
    buf[0] = 0;
  }
  return n;
}

size_t qvStrlcpy(char* dst, const char* src, size_t size) {
  size_t length = src ? strlen(src) : 0;
  if (dst && size > 0) {
    // Copying "abcdef" with size 4 stores "abc" and returns 6; a result of size or more means
    // truncation.
    size_t n = length < size - 1 ? length : size - 1;
    if (n) {
      memcpy(dst, src, n);
    }
    dst[n] = 0;
  }
  return length;
}
