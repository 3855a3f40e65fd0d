/*
 * Runs a child program over two pipes, one feeding its standard input and one carrying its
 * standard output and error together. The record made at spawn holds the pid and the parent's pipe
 * ends, where -1 marks an end already closed, and later the exit status. Waiting alternates short
 * reads with non-blocking reaps, so a child that prints a lot is not stuck on a full pipe.
 * Releasing comes last, because it deletes the record.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

struct PlatChild {
  pid_t pid;
  int input;
  int output;
  bool ended;
  int status;
};

namespace {
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The terminator keeps one byte: with size 8 and 5 used, room is 2, so 2 of 4 new bytes are kept
// and the rest dropped.
void Append(char* out, size_t size, size_t* used, const char* data, size_t n) {
  if (*used + 1 >= size) return;
  size_t room = size - 1 - *used;
  if (n > room) n = room;
  std::memcpy(out + *used, data, n);
  *used += n;
  out[*used] = 0;
}

// A pid can be collected only once, so the status is kept in the record and later calls return
// early.
bool Reap(PlatChild* c, bool block) {
  if (c->ended) return true;
  int status = 0;
  pid_t r = waitpid(c->pid, &status, block ? 0 : WNOHANG);
  if (r == c->pid) {
    c->ended = true;
    // A child ended by SIGKILL (9) reads as 137.
    c->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  return false;
}
}  // namespace

PlatChild* Plat_SpawnChild(const char* const* argv, const char* workingDirectory) {
  int in[2], out[2];
  if (pipe(in) != 0) return nullptr;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return nullptr;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(in[0]);
    // Holding its own copy of the write end, the child would never see end of file on its input.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (workingDirectory && chdir(workingDirectory) != 0) _exit(126);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(in[0]);
  // With this copy open, reads would not reach end of file after the child ends.
  close(out[1]);
  // Ignored for the whole process, so writing to a child that has gone makes write fail instead of
  // ending the caller.
  signal(SIGPIPE, SIG_IGN);
  PlatChild* c = new (std::nothrow) PlatChild{pid, in[1], out[0], false, 0};
  return c;
}

bool Plat_WriteChildInput(PlatChild* c, const char* text) {
  if (c->input < 0) return false;
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(c->input, text, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void Plat_CloseChildInput(PlatChild* c) {
  if (c->input >= 0) close(c->input);
  c->input = -1;
}

size_t Plat_ReadChildOutput(PlatChild* c, uint32_t timeoutMs, char* out, size_t size) {
  // The buffer must already hold a terminated string; the count returned covers what is added
  // after it.
  size_t used = std::strlen(out);
  size_t start = used;
  uint64_t deadline = NowMs() + timeoutMs;
  while (c->output >= 0) {
    uint64_t now = NowMs();
    if (now >= deadline) break;
    pollfd p{c->output, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(deadline - now));
    if (r <= 0) break;
    char chunk[4096];
    ssize_t n = read(c->output, chunk, sizeof(chunk));
    if (n <= 0) {
      close(c->output);
      c->output = -1;
      break;
    }
    Append(out, size, &used, chunk, static_cast<size_t>(n));
  }
  return used - start;
}

bool Plat_WaitChild(PlatChild* c, uint32_t timeoutMs, char* out, size_t size, int32_t* exitCode) {
  uint64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    uint64_t now = NowMs();
    uint32_t left = now < deadline ? static_cast<uint32_t>(deadline - now) : 0;
    Plat_ReadChildOutput(c, left < 50 ? left : 50, out, size);
    if (c->output < 0 || Reap(c, false)) {
      if (c->output < 0 || Reap(c, false)) {
        // Drain what is left, then collect the status.
        Plat_ReadChildOutput(c, 200, out, size);
        if (!Reap(c, false) && NowMs() < deadline) {
          while (!Reap(c, false) && NowMs() < deadline) usleep(5000);
        }
        if (c->ended) {
          if (exitCode) *exitCode = c->status;
          return true;
        }
      }
    }
    if (NowMs() >= deadline) return false;
  }
}

void Plat_SignalChild(PlatChild* c, int32_t signalNumber) {
  if (!c->ended) kill(c->pid, signalNumber);
}

void Plat_ReleaseChild(PlatChild* c) {
  if (!c) return;
  if (!Reap(c, false)) {
    kill(c->pid, SIGKILL);
    // Collects the killed child, which would otherwise stay behind as a zombie.
    Reap(c, true);
  }
  if (c->input >= 0) close(c->input);
  if (c->output >= 0) close(c->output);
  delete c;
}
