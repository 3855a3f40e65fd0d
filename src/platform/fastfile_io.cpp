/*
 * Opens regular files read-only and reads them with pread at explicit offsets, so the descriptor's
 * own file position is neither used nor moved. Plat_ReadSmallFile combines the open, repeated
 * reads and the close.
 */
#include "platform/fastfile_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PlatFileHandle Plat_OpenForRead(const char* path) {
  int fd;
  // Non-blocking, so that a FIFO or a device is refused below instead of blocking the open.
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PLAT_INVALID_FILE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PLAT_INVALID_FILE;
  }
  int flags = fcntl(fd, F_GETFL);
  // The flag was wanted for the open alone; if the flags cannot be read, it simply stays set.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void Plat_CloseFile(PlatFileHandle handle) {
  if (handle != PLAT_INVALID_FILE) close(handle);
}

int64_t Plat_ReadAt(PlatFileHandle handle, void* buffer, size_t size, uint64_t offset, int32_t* error) {
  ssize_t n;
  do {
    n = pread(handle, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0 && error) *error = errno;
  return n;
}

bool Plat_ReadSmallFile(const char* path, void* buffer, size_t capacity, size_t* size) {
  PlatFileHandle fd = Plat_OpenForRead(path);
  if (fd == PLAT_INVALID_FILE) return false;
  size_t total = 0;
  bool ok = true;
  for (;;) {
    char probe;
    // Once the buffer is full, one more byte is requested into probe to tell an exact fit from a
    // larger file: with capacity 4, a 4-byte file then reads 0 and succeeds, a 5-byte file reads 1
    // and fails.
    void* dest = total < capacity ? static_cast<char*>(buffer) + total : &probe;
    size_t want = total < capacity ? capacity - total : 1;
    int64_t n = Plat_ReadAt(fd, dest, want, total, nullptr);
    if (n < 0 || (n > 0 && total >= capacity)) {
      ok = false;  // unreadable, or larger than the caller allows
      break;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  Plat_CloseFile(fd);
  // On failure *size keeps its old value, though buffer may already hold part of the file.
  if (ok) *size = total;
  return ok;
}
