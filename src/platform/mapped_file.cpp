/*
 * Maps a whole regular file read-only and hands its base and size to the caller, who gives them
 * back through Plat_UnmapFile.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PlatMapResult Plat_MapFileReadOnly(const char* path, PlatMappedFile* out) {
  // Cleared first, so that after a failure the structure can still be passed to Plat_UnmapFile.
  out->base = nullptr;
  out->size = 0;
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PLAT_MAP_NO_FILE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PLAT_MAP_NO_FILE;
  }
  // mmap rejects a length of zero, so an empty file is turned away beforehand.
  if (st.st_size <= 0) {
    close(fd);
    return PLAT_MAP_MAP_FAILED;
  }
  void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return PLAT_MAP_MAP_FAILED;
  out->base = static_cast<const uint8_t*>(view);
  out->size = static_cast<uint64_t>(st.st_size);
  return PLAT_MAP_OK;
}

void Plat_UnmapFile(PlatMappedFile* mapping) {
  if (mapping->base) munmap(const_cast<uint8_t*>(mapping->base), static_cast<size_t>(mapping->size));
  // Clearing the fields makes a second call do nothing.
  mapping->base = nullptr;
  mapping->size = 0;
}
