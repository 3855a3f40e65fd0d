/*
 * Writes console text straight to the standard descriptors and hands typed lines over to the
 * thread that polls for them. A detached thread splits standard input into lines and appends them
 * to a bounded queue under s_inputLock; polling takes from the front and signals the thread that
 * there is room again. Quit signals only leave their number in s_quitSignal, to be picked up
 * later. New lines, end of input and quit signals each wake the main wait.
 */
#include "platform/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/main_wait.h"

namespace {
std::mutex s_outputLock;
// A queued line keeps at most kMaxLineLength characters of its text and its whole length,
// so that the console can refuse a longer line by name instead of running a cut one.
struct InputLine {
  std::string text;
  size_t length;
};

std::mutex s_inputLock;
std::condition_variable s_inputRoom;
std::deque<InputLine> s_inputLines;
std::atomic<bool> s_inputStarted{false};
std::atomic<bool> s_inputEnded{false};
// sig_atomic_t can be stored from a signal handler without a reader seeing a half-written value.
volatile sig_atomic_t s_quitSignal = 0;

constexpr size_t kMaxQueuedLines = 256;
constexpr size_t kMaxLineLength = 4096;

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0) {
      // An interrupted write is tried again; after other errors the rest of the text is dropped.
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Waits while the queue is full: the operator's lines are held back, never dropped.
void QueueLine(const std::string& text, size_t length) {
  std::unique_lock<std::mutex> guard(s_inputLock);
  // Waiting releases s_inputLock, so Plat_ConsolePollLine can get in and make the room.
  s_inputRoom.wait(guard, [] { return s_inputLines.size() < kMaxQueuedLines; });
  s_inputLines.push_back(InputLine{text, length});
  Plat_WakeMainWait();
}

void* InputThread(void*) {
  std::string line;
  size_t length = 0;
  char chunk[512];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = chunk[i];
      if (c == '\n') {
        // Only a line kept whole loses its carriage return: in a longer one the last kept
        // character is not the line's end.
        if (length <= kMaxLineLength && !line.empty() && line.back() == '\r') {
          line.pop_back();
          --length;
        }
        QueueLine(line, length);
        line.clear();
        length = 0;
      } else {
        // Past the limit only the count grows: a line of 5000 characters keeps 4096 and reports
        // 5000.
        if (line.size() < kMaxLineLength) line.push_back(c);
        ++length;
      }
    }
  }
  // Input may end without a final newline; what was read so far still counts as a line.
  if (length > 0) QueueLine(line, length);
  s_inputEnded.store(true);
  Plat_WakeMainWait();
  return nullptr;
}

void OnQuitSignal(int sig) {
  s_quitSignal = sig;
  Plat_WakeMainWait();
}
}  // namespace

void Plat_ConsoleWrite(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> guard(s_outputLock);
  WriteAll(STDOUT_FILENO, text, std::strlen(text));
}

void Plat_ConsoleWriteError(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> guard(s_outputLock);
  WriteAll(STDERR_FILENO, text, std::strlen(text));
}

void Plat_ConsoleFlush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void Plat_ConsoleStartInput() {
  bool expected = false;
  if (!s_inputStarted.compare_exchange_strong(expected, true)) return;
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Without a reader no line can arrive, so input is reported as ended.
  if (pthread_create(&thread, &attr, InputThread, nullptr) != 0) s_inputEnded.store(true);
  pthread_attr_destroy(&attr);
}

int64_t Plat_ConsolePeekLineLength() {
  std::lock_guard<std::mutex> guard(s_inputLock);
  if (s_inputLines.empty()) return -1;
  return static_cast<int64_t>(s_inputLines.front().length);
}

bool Plat_ConsolePollLine(char* buffer, size_t size) {
  {
    std::lock_guard<std::mutex> guard(s_inputLock);
    if (s_inputLines.empty() || size == 0) return false;
    const std::string& line = s_inputLines.front().text;
    // One byte is held back for the terminator: with size 5, "status" comes out as "stat" and the
    // rest goes with the line.
    size_t n = line.size() < size - 1 ? line.size() : size - 1;
    std::memcpy(buffer, line.data(), n);
    buffer[n] = 0;
    s_inputLines.pop_front();
  }
  s_inputRoom.notify_one();
  return true;
}

bool Plat_ConsoleInputEnded() { return s_inputEnded.load(); }

void Plat_InstallQuitSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A closed pipe on stdout must not kill the server.
  signal(SIGPIPE, SIG_IGN);
}

int32_t Plat_PendingQuitSignal() { return s_quitSignal; }

int32_t Plat_TakeQuitSignal() {
  int32_t sig = s_quitSignal;
  s_quitSignal = 0;
  return sig;
}

void Plat_RaiseQuitSignalForTest(int32_t signalNumber) { s_quitSignal = signalNumber; }
