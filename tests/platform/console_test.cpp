/*
 * Raises SIGTERM, then SIGHUP, in the test process and checks that peeking leaves a recorded
 * signal while taking clears it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/console.h"

TEST(PlatConsole, QuitSignalIsRecordedAndTaken) {
  Plat_InstallQuitSignals();
  EXPECT_EQ(Plat_TakeQuitSignal(), 0);
  std::raise(SIGTERM);
  EXPECT_EQ(Plat_PendingQuitSignal(), SIGTERM);
  EXPECT_EQ(Plat_TakeQuitSignal(), SIGTERM);
  EXPECT_EQ(Plat_PendingQuitSignal(), 0);
  std::raise(SIGHUP);
  EXPECT_EQ(Plat_TakeQuitSignal(), SIGHUP);
}
