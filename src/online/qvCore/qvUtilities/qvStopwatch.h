#pragma once
// Elapsed float seconds on the high-resolution counter; the time base of every library
// time-out.
#include <cstdint>

class qvStopwatch {
 public:
  qvStopwatch() : m_start(0) {}
  void reset() { m_start = 0; }
  void start();
  bool isStarted() const { return m_start != 0; }
  // 0 while not started.
  float getElapsedTimeInSeconds() const;

  // Moves the time every stopwatch of the process reads forward, so tests can pass
  // time-outs without waiting.
  static void advanceAllForTest(float seconds);

 private:
  int64_t m_start;
};
