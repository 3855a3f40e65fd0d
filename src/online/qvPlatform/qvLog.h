#pragma once
// The online library's single log sink. Lines reach only registered listeners; with
// none registered nothing is formatted.
#include <cstdint>

enum qvLogLevel : int32_t {
  QV_LOG_LEVEL_INFO = 0,
  QV_LOG_LEVEL_WARNING = 1,
  QV_LOG_LEVEL_ERROR = 2,
};

constexpr int32_t QV_LOG_MESSAGE_SIZE = 256;
constexpr int32_t QV_LOG_FILTER_COUNT = 5;

class qvLogListener {
 public:
  // Each filter is a channel prefix such as "warn" or "err/qvSocket" (null: unused).
  qvLogListener(const char* filter0, const char* filter1 = nullptr, const char* filter2 = nullptr,
                const char* filter3 = nullptr, const char* filter4 = nullptr);
  virtual ~qvLogListener();
  virtual void logMessage(int32_t level, const char* channel, const char* file, const char* function, int32_t line,
                          const char* message) = 0;

  const char* getFilter(int32_t i) const { return i >= 0 && i < QV_LOG_FILTER_COUNT ? m_filters[i] : nullptr; }

  // The list of listeners; register before other threads log, remove after they stopped.
  static void registerListener(qvLogListener* listener);
  static void unregisterListener(qvLogListener* listener);
  static bool hasListeners();

 private:
  friend void qvLogDispatch(int32_t, const char*, const char*, const char*, int32_t, const char*);
  const char* m_filters[QV_LOG_FILTER_COUNT];
  qvLogListener* m_next;
};

void qvLogMessage(int32_t level, const char* levelPrefix, const char* channel, const char* file, const char* function,
                  int32_t line, const char* format, ...) __attribute__((format(printf, 7, 8)));

// Filter matching: pieces split on '/' and '\\', compared without regard to case.
bool qvLogChannelMatches(const char* filter, const char* channel);

// The same as qvLogMessage, taking the compiler's decorated function name and cutting it
// to "Class::method" only when a line will be delivered.
void qvLogMessageFromSource(int32_t level, const char* levelPrefix, const char* channel, const char* file,
                            const char* prettyFunction, int32_t line, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

// Each source file defines QV_LOG_FILE (its path in the library's module form) before
// using these.
#define QV_LOG_INFO(channel, ...) \
  qvLogMessageFromSource(QV_LOG_LEVEL_INFO, "info/", channel, QV_LOG_FILE, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define QV_LOG_WARN(channel, ...) \
  qvLogMessageFromSource(QV_LOG_LEVEL_WARNING, "warn/", channel, QV_LOG_FILE, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define QV_LOG_ERROR(channel, ...) \
  qvLogMessageFromSource(QV_LOG_LEVEL_ERROR, "err/", channel, QV_LOG_FILE, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
