// A thread asked for with a small stack gets that much stack of its own, however much
// thread-local storage the program holds (the C library takes that storage from the stack).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/thread.h"

namespace {

// More thread-local storage than the smallest stack: this alone kept such threads from
// starting.
thread_local char t_bulk[256 * 1024];

void UseStack(void* arg) {
  // Most of the requested 64 KB, touched so the pages are really used.
  volatile char frame[48 * 1024];
  for (size_t i = 0; i < sizeof(frame); i += 512) frame[i] = static_cast<char>(i);
  t_bulk[0] = frame[512];
  *static_cast<int*>(arg) = 1 + t_bulk[0] * 0;
}

TEST(PlatThreadStack, ASmallStackStartsAndIsUsableBesideLargeThreadStorage) {
  int ran = 0;
  PlatThread* thread = Plat_CreateThread(UseStack, &ran, "SmallStack", 65536, nullptr);
  ASSERT_NE(thread, nullptr);
  Plat_ResumeThread(thread);
  Plat_JoinThread(thread);
  EXPECT_EQ(ran, 1);
}

}  // namespace
