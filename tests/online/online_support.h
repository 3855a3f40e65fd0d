#pragma once
// Test support for the online library: starts it with its own heap hooks and records the
// log lines it emits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "online/qvCore/qvCore.h"
#include "online/qvPlatform/qvLog.h"

inline void QvTest_StartLibrary() {
  static bool started = false;
  if (!started) {
    qvCore::init(true);
    started = true;
  }
}

struct QvLogLine {
  int32_t level;
  std::string channel;
  std::string function;
  std::string message;
};

// Receives every line (the empty filter matches all channels) while it lives. The library
// logs from its worker threads too (HTTP transfers, lookups), so the lines are guarded.
class QvLogCapture : public qvLogListener {
 public:
  explicit QvLogCapture(const char* filter = "") : qvLogListener(filter) { registerListener(this); }
  ~QvLogCapture() override { unregisterListener(this); }
  void logMessage(int32_t level, const char* channel, const char* file, const char* function, int32_t line,
                  const char* message) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    lines.push_back({level, channel ? channel : "", function ? function : "", message ? message : ""});
  }
  bool has(const std::string& text) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (const QvLogLine& l : lines) {
      if (l.message.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  const QvLogLine* find(const std::string& text) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (const QvLogLine& l : lines) {
      if (l.message.find(text) != std::string::npos) {
        return &l;
      }
    }
    return nullptr;
  }
  std::vector<QvLogLine> lines;

 private:
  mutable std::mutex m_mutex;
};

class QvTest : public ::testing::Test {
 protected:
  void SetUp() override { QvTest_StartLibrary(); }
};

inline std::string QvTest_Hex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

inline std::vector<uint8_t> QvTest_Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) {
    v.push_back(static_cast<uint8_t>(b));
  }
  return v;
}
