/*
 * Turns a fatal signal into a small text report and then lets the process end by that same signal.
 * Plat_SetCrashReportTarget stores the folder, program name and build number beforehand;
 * CrashHandler reads the current copy, formats a path from it and has Plat_WriteCrashReport fill
 * the file. Text is built in fixed buffers, because the heap may be unusable at that moment. Until
 * a target is set the handler writes no report and only ends the process.
 */
#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
struct CrashTarget {
  char folder[PLAT_CRASH_PATH_SIZE];
  char programName[PLAT_CRASH_PATH_SIZE];
  int32_t buildNumber;
  bool ask;
};

// Two copies so that an update never leaves the handler a half-written one.
CrashTarget s_targets[2];
// Index of the slot the handler reads; -1 until the first target is set.
std::atomic<int32_t> s_currentTarget{-1};
std::atomic<bool> s_installed{false};
std::atomic<int32_t> s_handling{0};

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A stack of its own for the handler, since a stack overflow leaves no room on the normal one.
alignas(16) char s_altStack[65536];

// A small append-only text builder that needs nothing of the C library.
struct Text {
  char* out;
  size_t size;
  size_t length;
  bool overflow;

  void Add(const char* s) {
    while (*s) AddChar(*s++);
  }
  void AddChar(char c) {
    // One byte stays reserved for the terminator: a size of 4 holds three characters, and a fourth
    // is dropped and sets overflow.
    if (length + 1 < size) {
      out[length++] = c;
      out[length] = 0;
    } else {
      overflow = true;
    }
  }
  void AddSigned(int64_t v) {
    if (v < 0) {
      AddChar('-');
      // The lowest int64_t has no positive counterpart, so the value is moved up by one before
      // negating and the one is added back unsigned: -5 gives 4, then 5.
      AddUnsigned(static_cast<uint64_t>(-(v + 1)) + 1);
    } else {
      AddUnsigned(static_cast<uint64_t>(v));
    }
  }
  void AddUnsigned(uint64_t v) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are added in reverse; the loop runs at least once, so zero
    // prints as "0".
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) AddChar(digits[--n]);
  }
  void AddHex(uint64_t v) {
    Add("0x");
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    while (n) AddChar(digits[--n]);
  }
};

const char* SignalName(int32_t signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool WriteAll(int32_t fd, const char* data, size_t length, int32_t* error) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void WriteStderr(const char* text) { WriteAll(2, text, std::strlen(text), nullptr); }

void CrashHandler(int signal, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (s_handling.exchange(1) != 0) {
    // Another thread is writing the report; it ends the process.
    for (;;) pause();
  }
  // A writer that hangs (a full disk on a network mount) must not keep the process alive.
  alarm(30);
  int32_t index = s_currentTarget.load();
  if (index >= 0) {
    const CrashTarget& target = s_targets[index];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[PLAT_CRASH_PATH_SIZE];
    char line[PLAT_CRASH_PATH_SIZE + 128];
    Text msg{line, sizeof(line), 0, false};
    line[0] = 0;
    if (Plat_FormatCrashReportPath(path, sizeof(path), target.folder, target.programName, target.buildNumber,
                                   now.tv_sec) >= 0) {
      if (target.ask) {
        msg.Add("There was an unexpected error:\n\nWould you like to create a mini-dump file?\n\n");
        msg.Add(path);
        msg.Add(" \n");
        WriteStderr(line);
        // Rewinding the length lets the same buffer serve the next message.
        msg.length = 0;
        line[0] = 0;
      }
      // O_NOFOLLOW makes the open fail if the path ends in a symbolic link, and mode 0600 limits
      // access to the owner.
      int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        msg.Add("Failed to create the mini-dump file '");
        msg.Add(path);
        msg.Add("' (error ");
        msg.AddSigned(errno);
        msg.Add(")\n");
        WriteStderr(line);
      } else {
        int32_t error = 0;
        bool ok = Plat_WriteCrashReport(fd, signal, info ? info->si_code : 0, info ? info->si_addr : nullptr,
                                        target.programName, target.buildNumber, &error);
        // Closing can be the first step to report a failed write; ok is tested so that an earlier
        // error is not replaced.
        if (close(fd) != 0 && ok) {
          ok = false;
          error = errno;
        }
        if (!ok) {
          msg.Add("Failed to save the mini-dump file to '");
          msg.Add(path);
          msg.Add("' (error ");
          msg.AddSigned(error);
          msg.Add(")\n");
          WriteStderr(line);
        }
      }
    }
  }
  // End the way the signal would have ended the process: the faulting instruction runs
  // again (or the raised signal is delivered) under the default action.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  // A real fault has a positive code and happens again on return. A signal sent by kill or raise
  // would not, so it is raised anew; it stays blocked here and is delivered once the handler
  // returns.
  if (info == nullptr || info->si_code <= 0) raise(signal);  // sent, not a fault
  errno = savedErrno;
}
}  // namespace

int32_t Plat_FormatCrashReportPath(char* out, size_t size, const char* folder, const char* programName,
                                   int32_t buildNumber, int64_t unixSeconds) {
  if (size == 0) return -1;
  out[0] = 0;
  Text t{out, size, 0, false};
  t.Add(folder);
  t.AddChar('/');
  t.Add(programName);
  t.Add(".CL#");
  t.AddSigned(buildNumber);
  t.AddChar('.');
  t.AddSigned(unixSeconds);
  t.Add(".dmp");
  // A cut path could name a different file, so overflow empties the result instead.
  if (t.overflow) {
    out[0] = 0;
    return -1;
  }
  // Folder "d", program "p", build 7 and time 100 give "d/p.CL#7.100.dmp" and a return of 16.
  return static_cast<int32_t>(t.length);
}

bool Plat_WriteCrashReport(int32_t fd, int32_t signal, int32_t code, const void* address, const char* programName,
                           int32_t buildNumber, int32_t* error) {
  char buffer[1024];
  buffer[0] = 0;
  Text t{buffer, sizeof(buffer), 0, false};
  t.Add("Crash report\nprogram: ");
  t.Add(programName);
  t.Add("\nbuild: ");
  t.AddSigned(buildNumber);
  t.Add("\nsignal: ");
  t.AddSigned(signal);
  t.Add(" (");
  t.Add(SignalName(signal));
  t.Add(")\ncode: ");
  t.AddSigned(code);
  t.Add("\naddress: ");
  t.AddHex(reinterpret_cast<uintptr_t>(address));
  t.Add("\nprocess: ");
  t.AddSigned(getpid());
  t.Add("\nbacktrace:\n");
  // The header goes out before the backtrace is taken, so it is already in the file if unwinding
  // fails.
  if (!WriteAll(fd, buffer, t.length, error)) return false;
  void* frames[64];
  int count = backtrace(frames, 64);
  // Writes straight to the descriptor, where backtrace_symbols would allocate its result with
  // malloc.
  backtrace_symbols_fd(frames, count, fd);
  return WriteAll(fd, "end\n", 4, error);
}

void Plat_InstallCrashHandler() {
  if (s_installed.exchange(true)) return;
  // The first backtrace loads the unwinder; do it now rather than inside the handler.
  void* frames[4];
  backtrace(frames, 4);
  stack_t alt{};
  alt.ss_sp = s_altStack;
  alt.ss_size = sizeof(s_altStack);
  sigaltstack(&alt, nullptr);
  struct sigaction action{};
  action.sa_sigaction = &CrashHandler;
  // SA_SIGINFO supplies the code and address for the report; SA_ONSTACK selects the alternate
  // stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // Blocks the other crash signals on this thread while the handler runs, so it is not entered
  // again from within.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

bool Plat_IsCrashHandlerInstalled() { return s_installed.load(); }

void Plat_SetCrashReportTarget(const char* folder, const char* programName, int32_t buildNumber, bool ask) {
  // Fills the slot not in use: the first call turns -1 into 0, and later calls alternate between 1
  // and 0.
  int32_t next = s_currentTarget.load() == 0 ? 1 : 0;
  CrashTarget& target = s_targets[next];
  std::strncpy(target.folder, folder ? folder : "", sizeof(target.folder) - 1);
  target.folder[sizeof(target.folder) - 1] = 0;
  std::strncpy(target.programName, programName ? programName : "", sizeof(target.programName) - 1);
  target.programName[sizeof(target.programName) - 1] = 0;
  target.buildNumber = buildNumber;
  target.ask = ask;
  // Must come last: the handler may read the slot as soon as its index is stored.
  s_currentTarget.store(next);
}
