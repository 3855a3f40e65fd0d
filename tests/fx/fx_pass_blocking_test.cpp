// The effect passes wait for their ticket, and passes 2, 4 and 5 also for the kinds ahead of
// them.
#include <gtest/gtest.h>

#include "core/worker_jobs.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_system.h"

namespace {

TEST(FxPassBlocking, APassWaitsForItsTicketAndRemembersIt) {
  uint32_t lock = 0;
  FxUpdateCmd first{}, second{};
  first.header.lock = second.header.lock = &lock;
  first.header.ticket = FX_TakeTicket(&lock);
  second.header.ticket = FX_TakeTicket(&lock);
  using Test = bool (*)(const void*);
  for (Test blocked : {static_cast<Test>(FX_Pass0Blocked), static_cast<Test>(FX_Pass2Blocked),
                       static_cast<Test>(FX_Pass4Blocked)}) {
    FxUpdateCmd a = first, b = second;
    uint32_t word = lock & 0xffff0000u;
    a.header.lock = b.header.lock = &word;
    EXPECT_FALSE(blocked(&a));
    EXPECT_TRUE(blocked(&b));
    FX_UnlockWrite(&word);  // the first pass ends
    EXPECT_FALSE(blocked(&b));
    FX_UnlockWrite(&word);
    EXPECT_FALSE(blocked(&b));  // remembered, though the served count moved on
  }
  // Pass 5 has no ticket of its own: with nothing pending it may run.
  EXPECT_FALSE(FX_Pass5Blocked(&second));
}

TEST(FxPassBlocking, TicketsWrapAfter256) {
  uint32_t lock = 0;
  for (int i = 0; i < 300; ++i) {
    FxUpdateCmd cmd{};
    cmd.header.lock = &lock;
    cmd.header.ticket = FX_TakeTicket(&lock);
    ASSERT_FALSE(FX_Pass0Blocked(&cmd)) << i;
    FX_UnlockWrite(&lock);
  }
}

}  // namespace
