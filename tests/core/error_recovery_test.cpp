/*
 * Checks what happens after Com_RaiseError: whether the call unwinds, ends the process or just
 * prints, and what Com_RecoverFromError resets afterwards. Most tests raise inside QzTest_Unwound,
 * which stands for the frame body, and then run the recovery as the frame would.
 * QzTest_FatalMessage catches the cases that would end the process and gives the message they end
 * with. The error state and the count of quick errors outlast a single recovery, so the order of
 * raise, recover and reset matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/frame.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/win/console.h"
#include "net/msg.h"
#include "platform/thread.h"

namespace {

class ErrorRecovery : public ErrorTrapFixture {
 protected:
  // The base trap goes up first, so that an error during the remaining setup is already caught.
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Hunk_Init();
    Hunk_ScratchInit();
    Cmd_Init();
    // The count of quick errors carries over between tests that run close together, and would
    // otherwise make a later drop fatal.
    Com_ResetFrequentErrorsForTest();
  }
  void TearDown() override {
    Com_ResetFrequentErrorsForTest();
    Sys_SetConsoleSinkForTest(nullptr);
    ErrorTrapFixture::TearDown();
  }
  // One frame whose body raises the error, then the frame's recovery.
  void FrameWithError(int32_t kind, const char* text) {
    // The text is passed as an argument and not as the format, so a percent sign in it has no
    // effect.
    EXPECT_TRUE(QzTest_Unwound([&] { Com_RaiseError(kind, "%s", text); }));
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(Com_IsErrorActive());
    Com_RecoverFromError();
  }
};

TEST_F(ErrorRecovery, DropErrorUnwindsEmptiesTheBufferAndRecovers) {
  Cmd_AppendText(0, "set never_run 1\n");
  // Set away from 1 so that the reset by the recovery can be seen.
  Com_SetTimescale(0.25f);
  Dvar_SetStringByName("nextmap", "mp_next");
  FrameWithError(ERR_DROP, "dropped");
  EXPECT_FALSE(Com_IsErrorActive());
  EXPECT_EQ(Cmd_GetBufferLength(0), 0);
  EXPECT_STREQ(Dvar_GetStringByName("nextmap"), "");
  EXPECT_EQ(Com_GetTimescale(), 1.0f) << "the server-shutdown reset ran";
  EXPECT_STREQ(Com_GetErrorMessage(), "dropped");
}

TEST_F(ErrorRecovery, KindThreeKeepsTheCommandBuffer) {
  Cmd_AppendText(0, "set kept 1\n");
  FrameWithError(ERR_DROP_KEEP_COMMANDS, "kept");
  EXPECT_GT(Cmd_GetBufferLength(0), 0);
  // The kept command would otherwise stay queued for later tests.
  Cmd_ResetBuffer();
}

// A map left while a host migration had the snapshot archive's memory lent out: the next
// map must be able to archive its game state again.
TEST_F(ErrorRecovery, RecoveryTakesTheSnapshotCacheBack) {
  for (int32_t kind : {ERR_DROP, ERR_DROP_KEEP_COMMANDS}) {
    Com_ResetSnapshotCache();
    // The buffer must be present before the error, or the null found after recovery would prove
    // nothing.
    ASSERT_NE(Com_GetSnapshotCacheBuffer(), nullptr);
    FrameWithError(kind, "dropped while migrating");
    EXPECT_EQ(Com_GetSnapshotCacheBuffer(), nullptr) << "kind " << kind;
    EXPECT_EQ(Com_GetSnapshotCacheSize(), 0) << "kind " << kind;
    Com_ReleaseSnapshotCache();
    Com_ResetFrequentErrorsForTest();
  }
  Cmd_ResetBuffer();
}

TEST_F(ErrorRecovery, KindsFourToSixActAsDrop) {
  for (int32_t kind : {ERR_DROP_4, ERR_DROP_5, ERR_DROP_6}) {
    EXPECT_TRUE(QzTest_Unwound([&] { Com_RaiseError(kind, "k%d", kind); }));
    // The kind is already turned into ERR_DROP when the error is raised, before recovery looks at
    // it.
    EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
    Com_RecoverFromError();
    Com_ResetFrequentErrorsForTest();
  }
}

TEST_F(ErrorRecovery, AFatalKindEndsTheProcessInRecovery) {
  // Even a fatal error unwinds first; the process ends only once recovery runs.
  EXPECT_TRUE(QzTest_Unwound([] { Com_RaiseError(ERR_FATAL, "fatal thing"); }));
  EXPECT_EQ(QzTest_FatalMessage([] { Com_RecoverFromError(); }), "fatal thing");
}

TEST_F(ErrorRecovery, MoreThanThreeQuickRecoveriesInARowAreFatal) {
  // The first recovery leaves the count at 0, so four of them bring it to 3. The fifth quick error
  // then passes the limit.
  for (int i = 0; i < 4; ++i) {
    FrameWithError(ERR_DROP, "quick");
    ASSERT_FALSE(Com_IsErrorActive());
  }
  EXPECT_EQ(Com_GetFrequentErrorCount(), 3);
  EXPECT_TRUE(QzTest_Unwound([] { Com_RaiseError(ERR_DROP, "fifth"); }));
  EXPECT_EQ(QzTest_FatalMessage([] { Com_RecoverFromError(); }), "fifth");
}

TEST_F(ErrorRecovery, ASlowRecoveryResetsTheCount) {
  for (int i = 0; i < 3; ++i) FrameWithError(ERR_DROP, "quick");
  EXPECT_EQ(Com_GetFrequentErrorCount(), 2);
  // Has to stay longer than the interval within which errors count as quick.
  Plat_Sleep(120);
  FrameWithError(ERR_DROP, "slow");
  EXPECT_EQ(Com_GetFrequentErrorCount(), 0);
}

TEST_F(ErrorRecovery, AnErrorBeforeRecoveryEndsIsFatal) {
  EXPECT_TRUE(QzTest_Unwound([] { Com_RaiseError(ERR_DROP, "first"); }));
  // The message reported is that of the first error, the one still being handled, and not that of
  // the second.
  EXPECT_EQ(QzTest_FatalMessage([] { Com_RaiseError(ERR_DROP, "second"); }), "first");
}

// Kept at namespace scope because the console sink is a plain function pointer with no context
// argument.
std::string s_console;
void Capture(const char* text) { s_console += text; }

TEST_F(ErrorRecovery, MessageOnlyErrorsPrintTheBannerOnceAndNeverUnwind) {
  Com_ResetErrorStateForTest();
  s_console.clear();
  Sys_SetConsoleSinkForTest(Capture);
  // Called without QzTest_Unwound, since a message error must return to its caller.
  Com_RaiseError(ERR_MESSAGE, "just a note");
  EXPECT_EQ(s_console, "\n==========================\njust a note\n==========================\n");
  Com_RaiseError(ERR_MESSAGE, "second note");
  EXPECT_EQ(s_console.find("second note"), std::string::npos);
  EXPECT_FALSE(Com_IsErrorActive());
}

void RaiseOnOtherThread(void*) {
  // Gives this thread its own recovery point; without one the raise would be fatal, as the last
  // test shows.
  Com_RunWithRecovery([] { Com_RaiseError(ERR_DROP, "server side"); });
}

TEST_F(ErrorRecovery, AnErrorOfAnotherThreadReachesTheMainThreadAtItsSafePoint) {
  PlatThread* t = Plat_CreateThread(RaiseOnOtherThread, nullptr, "raiser", 0, nullptr);
  // Waits until the error has surely been posted. The main thread sees it as active at once, but
  // unwinds only when it calls Com_CheckPendingError.
  Plat_JoinThread(t);
  ASSERT_TRUE(Com_IsErrorActive());
  EXPECT_TRUE(QzTest_Unwound([] { Com_CheckPendingError(); }));
  Com_RecoverFromError();
  EXPECT_FALSE(Com_IsErrorActive());
  Com_CheckPendingError();  // nothing pending: returns
}

TEST_F(ErrorRecovery, AnErrorWithoutARecoveryPointIsFatal) {
  // No QzTest_Unwound encloses the raise, so there is nowhere to unwind to and even a drop error
  // ends the process.
  EXPECT_EQ(QzTest_FatalMessage([] { Com_RaiseError(ERR_DROP, "nowhere to go"); }), "nowhere to go");
}

}  // namespace
