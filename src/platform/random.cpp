#include "platform/random.h"

#include <errno.h>
#include <sys/random.h>

#include <atomic>
#include <cstdint>

namespace {
std::atomic<bool> s_failsForTest{false};
}

void Plat_SetRandomFailsForTest(bool fails) { s_failsForTest = fails; }

bool Plat_GetRandomBytes(void* buffer, size_t size) {
  if (s_failsForTest) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}
