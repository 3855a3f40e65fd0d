#include "platform/main_wait.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {
constexpr int kMaxWatched = 256;

struct Watched {
  int32_t socket;
  PlatWatchKind kind;
};

std::mutex s_lock;
Watched s_watched[kMaxWatched];
int s_watchedCount;

// Socket descriptors are small numbers; one flag per descriptor that fits.
constexpr int kMaxFlagged = 4096;
std::atomic<bool> s_readElsewhere[kMaxFlagged];
// Set on the thread that waits, so that a read can tell whose it is.
thread_local bool t_waits;

int WakeDescriptor() {
  // Made on first use so that it exists before any thread can wake a wait.
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void DrainWake(int fd) {
  uint64_t count;
  while (read(fd, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
  }
}
}  // namespace

void Plat_WakeMainWait() {
  int fd = WakeDescriptor();
  if (fd < 0) return;
  uint64_t one = 1;
  ssize_t r = write(fd, &one, sizeof(one));
  (void)r;  // a full counter already wakes the wait
}

void Plat_WatchSocket(int32_t socket, PlatWatchKind kind) {
  if (socket < 0) return;
  std::lock_guard<std::mutex> guard(s_lock);
  for (int i = 0; i < s_watchedCount; ++i) {
    if (s_watched[i].socket == socket) {
      s_watched[i].kind = kind;
      return;
    }
  }
  // Past the table's end a socket goes unwatched: the loop then notices it at its next
  // timed wake instead of at once, which is late but not lost.
  if (s_watchedCount < kMaxWatched) s_watched[s_watchedCount++] = Watched{socket, kind};
}

void Plat_NoteSocketRead(int32_t socket) {
  if (socket < 0 || socket >= kMaxFlagged) return;
  bool elsewhere = !t_waits;
  if (s_readElsewhere[socket].load(std::memory_order_relaxed) != elsewhere)
    s_readElsewhere[socket].store(elsewhere, std::memory_order_relaxed);
}

void Plat_UnwatchSocket(int32_t socket) {
  if (socket >= 0 && socket < kMaxFlagged) s_readElsewhere[socket].store(false, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(s_lock);
  for (int i = 0; i < s_watchedCount; ++i) {
    if (s_watched[i].socket == socket) {
      s_watched[i] = s_watched[--s_watchedCount];
      return;
    }
  }
}

bool Plat_MainWait(uint32_t timeoutMs) {
  t_waits = true;
  pollfd fds[kMaxWatched + 1];
  int count = 0;
  int wake = WakeDescriptor();
  if (wake >= 0) fds[count++] = pollfd{wake, POLLIN, 0};
  {
    std::lock_guard<std::mutex> guard(s_lock);
    for (int i = 0; i < s_watchedCount; ++i) {
      const Watched& w = s_watched[i];
      if (w.kind == PLAT_WATCH_READ && w.socket < kMaxFlagged && s_readElsewhere[w.socket].load(std::memory_order_relaxed))
        continue;
      short events = w.kind == PLAT_WATCH_READ ? POLLIN : w.kind == PLAT_WATCH_CONNECT ? POLLOUT : 0;
      if (events) fds[count++] = pollfd{w.socket, events, 0};
    }
  }
  int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
  int r = poll(fds, static_cast<nfds_t>(count), timeout);
  if (r <= 0) return r < 0 && errno == EINTR;
  if (wake >= 0 && fds[0].revents) DrainWake(wake);
  // A finished connect is seen once; afterwards the socket waits to be read.
  std::lock_guard<std::mutex> guard(s_lock);
  for (int i = 0; i < count; ++i) {
    if (fds[i].events != POLLOUT || !fds[i].revents) continue;
    for (int j = 0; j < s_watchedCount; ++j)
      if (s_watched[j].socket == fds[i].fd && s_watched[j].kind == PLAT_WATCH_CONNECT) s_watched[j].kind = PLAT_WATCH_READ;
  }
  return true;
}
