#include "online/qvPlatform/qvLog.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void qvLogDispatch(int32_t level, const char* channel, const char* file, const char* function, int32_t line,
                   const char* message);

namespace {
qvLogListener* s_listeners = nullptr;

constexpr int32_t kMaxPiece = 64;

// Next piece of a channel or filter: skips separators; false at the end.
bool NextPiece(const char*& p, const char** outStart, size_t* outLen) {
  while (*p == '/' || *p == '\\') {
    ++p;
  }
  if (!*p) {
    return false;
  }
  *outStart = p;
  while (*p && *p != '/' && *p != '\\') {
    ++p;
  }
  *outLen = static_cast<size_t>(p - *outStart);
  return true;
}

bool PiecesEqual(const char* a, size_t an, const char* b, size_t bn) {
  if (an >= kMaxPiece || bn >= kMaxPiece) {
    return true;  // too long to compare: counted as equal
  }
  if (an != bn) {
    return false;
  }
  for (size_t i = 0; i < an; ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void FormatAndDispatch(int32_t level, const char* levelPrefix, const char* channel, const char* file,
                       const char* function, int32_t line, const char* format, va_list args) {
  char text[QV_LOG_MESSAGE_SIZE];
  memset(text, 0, sizeof(text));
  int needed = vsnprintf(text, sizeof(text), format ? format : "", args);
  if (needed >= QV_LOG_MESSAGE_SIZE) {
    qvLogMessage(QV_LOG_LEVEL_WARNING, "warn/", "qvPlatformLog", "qvPlatform/qvLog", "qvLogMessage", __LINE__,
                 "Message truncated.");
  }
  char joined[QV_LOG_MESSAGE_SIZE];
  const char* name = levelPrefix ? levelPrefix : channel;
  if (levelPrefix && channel) {
    int n = snprintf(joined, sizeof(joined), "%s%s", levelPrefix, channel);
    if (n > QV_LOG_MESSAGE_SIZE - 1) {
      qvLogMessage(QV_LOG_LEVEL_WARNING, "warn/", "qvPlatformLog", "qvPlatform/qvLog", "qvLogMessage", __LINE__,
                   "Channel name truncated: %s%s", levelPrefix, channel);
    }
    name = joined;
  }
  qvLogDispatch(level, name ? name : "", file, function, line, text);
}
}  // namespace

void qvLogDispatch(int32_t level, const char* channel, const char* file, const char* function, int32_t line,
                   const char* message) {
  for (qvLogListener* l = s_listeners; l; l = l->m_next) {
    for (int32_t i = 0; i < QV_LOG_FILTER_COUNT; ++i) {
      if (l->m_filters[i] && qvLogChannelMatches(l->m_filters[i], channel)) {
        l->logMessage(level, channel, file, function, line, message);
      }
    }
  }
}

qvLogListener::qvLogListener(const char* filter0, const char* filter1, const char* filter2, const char* filter3,
                             const char* filter4)
    : m_filters{filter0, filter1, filter2, filter3, filter4}, m_next(nullptr) {}

qvLogListener::~qvLogListener() { unregisterListener(this); }

void qvLogListener::registerListener(qvLogListener* listener) {
  if (!listener) {
    return;
  }
  for (qvLogListener* l = s_listeners; l; l = l->m_next) {
    if (l == listener) {
      return;
    }
  }
  // Appended: listeners are called in the order they registered.
  listener->m_next = nullptr;
  qvLogListener** tail = &s_listeners;
  while (*tail) {
    tail = &(*tail)->m_next;
  }
  *tail = listener;
}

void qvLogListener::unregisterListener(qvLogListener* listener) {
  for (qvLogListener** p = &s_listeners; *p; p = &(*p)->m_next) {
    if (*p == listener) {
      *p = listener->m_next;
      listener->m_next = nullptr;
      return;
    }
  }
}

bool qvLogListener::hasListeners() { return s_listeners != nullptr; }

bool qvLogChannelMatches(const char* filter, const char* channel) {
  if (!filter) {
    return false;
  }
  const char* f = filter;
  const char* c = channel ? channel : "";
  const char* fp;
  size_t fn;
  while (NextPiece(f, &fp, &fn)) {
    const char* cp;
    size_t cn;
    if (!NextPiece(c, &cp, &cn)) {
      return false;
    }
    if (!PiecesEqual(fp, fn, cp, cn)) {
      return false;
    }
  }
  return true;
}

void qvLogMessage(int32_t level, const char* levelPrefix, const char* channel, const char* file, const char* function,
                  int32_t line, const char* format, ...) {
  if (!s_listeners) {
    return;
  }
  va_list args;
  va_start(args, format);
  FormatAndDispatch(level, levelPrefix, channel, file, function, line, format, args);
  va_end(args);
}

void qvLogMessageFromSource(int32_t level, const char* levelPrefix, const char* channel, const char* file,
                            const char* prettyFunction, int32_t line, const char* format, ...) {
  if (!s_listeners) {
    return;
  }
  // "bool qvByteBuffer::readDataType(uint8_t)" -> "qvByteBuffer::readDataType"
  char function[160];
  const char* p = prettyFunction ? prettyFunction : "";
  const char* open = strchr(p, '(');
  const char* end = open ? open : p + strlen(p);
  const char* start = end;
  int depth = 0;
  while (start > p) {
    char ch = start[-1];
    if (ch == '>') {
      ++depth;
    } else if (ch == '<') {
      --depth;
    } else if (ch == ' ' && depth == 0) {
      break;
    }
    --start;
  }
  size_t n = static_cast<size_t>(end - start);
  if (n >= sizeof(function)) {
    n = sizeof(function) - 1;
  }
  memcpy(function, start, n);
  function[n] = 0;
  va_list args;
  va_start(args, format);
  FormatAndDispatch(level, levelPrefix, channel, file, function, line, format, args);
  va_end(args);
}
