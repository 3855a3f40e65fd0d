// Threads on assembled programs: wait rounding and order, end-of-frame waits, notifies with
// arguments and match values, end triggers across threads, and the wrap of script time.
#include "vm_test_support.h"

// Declared by hand outside the unnamed namespace, so that it names the external function; the
// signature must match its definition.
void Scr_SetTimeForTest(uint32_t time);

namespace {

using Threads = ScriptVm;

// The first pass serves the current time, so a thread that waits 2 frames resumes in the third
// pass, not the second.
void RunFrames(int n) {
  for (int i = 0; i < n; ++i) Scr_RunFrameWaits();
}

struct WaitCase {
  const char* seconds;  // operand line pushing the wait's value
  uint32_t frames;
};

class WaitRounding : public ScriptVm, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitRounding, ResumesAfterTheRoundedFrameCount) {
  // Read before the start, as expected times are relative to it; only the frame passes move the
  // time on.
  const uint32_t start = Scr_GetTime();
  Run(std::string("function main\n  50\n  ") + GetParam().seconds + "\n  121\n  26 2\n  105\n  52\n");
  // More passes than the longest case needs, so a thread that resumes late is caught by its
  // recorded time and not by a missing record.
  RunFrames(5);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0], "time " + std::to_string(start + GetParam().frames));
}

INSTANTIATE_TEST_SUITE_P(Seconds, WaitRounding,
                         ::testing::Values(WaitCase{"43 0.01", 1}, WaitCase{"43 0.075", 2}, WaitCase{"43 0.1", 2},
                                           WaitCase{"120", 0}, WaitCase{"159 0", 0}, WaitCase{"43 0.0", 0},
                                           WaitCase{"43 0.024", 1}, WaitCase{"43 0.026", 1}, WaitCase{"43 0.1249", 2}));

// All three threads wait 0.1 s from the same moment and so fall due in one pass. Each waiter
// records its name twice, with a wait of 0 in between; late first waits for the end of the frame.
constexpr const char* kTwoWaiters = R"(
function main
  50
  83 "A"
  67 waiter 1
  105
  83 "B"
  67 waiter 1
  105
  83 "E"
  67 late 1
  105
  52
function waiter
  23 1
  50
  43 0.1
  121
  116 0
  27 1
  105
  120
  121           ; wait 0: in the same frame's pass
  116 0
  27 1
  105
  52
function late
  23 1
  50
  43 0.1
  121
  99            ; end of frame: after every thread of this time
  116 0
  27 1
  105
  52
)";

TEST_F(Threads, WaitersOfOneTimeResumeNewestFirstAndEndOfFrameLast) {
  Run(kTwoWaiters);
  // 0.1 s is 2 frames, so the passes for the start time and the one after it resume nobody.
  RunFrames(2);
  EXPECT_TRUE(records_.empty());
  RunFrames(1);
  // A wait of 0 files the thread at the front again, so it goes on at once.
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'B'", "string 'B'", "string 'A'", "string 'A'", "string 'E'"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// A thread call yields the return value only if the thread returns before its first wait. five
// does, giving 5; waits is suspended by its wait of 0, so the caller gets undefined and the later
// 5 reaches nobody. Builtin arguments are pushed last to first, so the value of waits is listed
// first.
TEST_F(Threads, ThreadCallValueIsReturnOrUndefinedAfterWait) {
  Run(R"(
function main
  50
  67 five 0
  67 waits 0
  28 1
  105
  52
function five
  50
  159 5
  25
function waits
  50
  120
  121
  159 5
  25
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"undefined, int 5"}));
}

TEST_F(Threads, ScriptTimeWrapsToZero) {
  // The highest time there is: one frame later the sum is masked back to 0. The first pass serves
  // this time, the second serves 0.
  Scr_SetTimeForTest(SCR_TIME_MASK);
  Run("function main\n  50\n  159 1\n  152 0\n  161\n  43 0.05\n  121\n  26 2\n  105\n  52\n");
  RunFrames(2);
  EXPECT_EQ(records_, (std::vector<std::string>{"time 0"}));
}

// Three threads wait for "go" on the level. plain stores two arguments in its locals, plain2
// ignores them, and matching wakes only if the first two arguments equal 1 and 2.
constexpr const char* kNotify = R"(
function main
  50
  67 plain 0
  105
  67 plain2 0
  105
  67 matching 0
  105
  52
function plain
  50
  126 1
  126 2
  83 "go"
  103
  133
  117 0
  117 1
  77
  116 1
  116 0
  83 "plain"
  29 1
  105
  52
function plain2
  50
  83 "go"
  103
  133
  77
  83 "plain2"
  27 1
  105
  52
function matching
  50
  159 2
  159 1
  83 "go"
  103
  164 2
  77
  83 "matched"
  27 1
  105
  52
)";

TEST_F(Threads, NotifyWakesEarliestFirstWithArgumentsAndMatchValues) {
  Run(kNotify);
  // One argument: the two-value match does not take it.
  Scr_ReturnInt(1);
  Scr_NotifyLevel(ScrStr_FromText("go", 0), 1);
  RunFrames(1);
  // plain2 began to wait after plain but records first. plain's second local is undefined because
  // the notify carried one argument.
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'plain2'", "string 'plain', int 1, undefined"}));
  // plain and plain2 have run to their ends, so only matching, which the first notify left
  // waiting, can answer the second one.
  records_.clear();
  // Notify arguments are pushed last to first as well: 2 and then 1 make the list (1, 2), which
  // fits the match values. The count passed to the notify must equal the number pushed.
  Scr_ReturnInt(2);
  Scr_ReturnInt(1);
  Scr_NotifyLevel(ScrStr_FromText("go", 0), 2);
  RunFrames(1);
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'matched'"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

constexpr const char* kEndon = R"(
function main
  50
  67 outer 0
  105
  67 stopper 0
  105
  52
function outer
  50
  83 "stop"
  103
  87            ; level endon("stop")
loop:
  159 1
  27 1
  105
  43 0.05
  121
  145 loop
function stopper
  50
  43 0.1
  121
  57
  83 "stop"
  103
  104           ; level notify("stop")
  52
)";

TEST_F(Threads, EndTriggerEndsAWaitingThreadFromAnotherThread) {
  Run(kEndon);
  RunFrames(6);
  // outer records at once and after frames 1 and 2; at frame 2 the stopper ends it.
  EXPECT_LE(records_.size(), 3u);
  EXPECT_GE(records_.size(), 2u);
  const size_t seen = records_.size();
  RunFrames(4);
  EXPECT_EQ(records_.size(), seen);
}

// The trigger fires inside the call that set it. inner ends there without a value, so main carries
// on with undefined, and neither "never" nor the return of 1 is reached.
TEST_F(Threads, EndTriggerOfACalledFunctionEndsOnlyThatCall) {
  Run(R"(
function main
  50
  57
  93 inner
  83 "after"
  28 1
  105
  52
function inner
  50
  83 "quit"
  103
  87
  57
  83 "quit"
  103
  104           ; fired at once: inner ends here
  83 "never"
  27 1
  105
  159 1
  25
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'after', undefined"}));
}

// registers has returned before main notifies "quit". Its end trigger went with it, so the notify
// does not end main.
TEST_F(Threads, EndTriggerLastsOnlyWhileItsFunctionRuns) {
  Run(R"(
function main
  50
  57
  93 registers
  105
  57
  83 "quit"
  103
  104
  83 "still here"
  27 1
  105
  52
function registers
  50
  83 "quit"
  103
  87
  52
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'still here'"}));
}

// Two threads wait on an entity that dies: the one whose waiting call was made by a function
// holding an end trigger is parked there and carries on in that function's caller once the
// trigger fires; the other ends at once.
TEST_F(Threads, DeathOfTheWaitedObjectParksAThreadHeldByAnEndTrigger) {
  Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  // Taken after the class maps exist and compared before they are freed, so their own objects
  // cancel out.
  const int32_t before = Scr_CountLiveObjects();
  Add("test", R"(
function main
  50
  67 parks 0
  105
  67 ends 0
  105
  52
function parks
  50
  57
  93 holder
  27 1          ; record(holder())
  105
  52
function holder
  50
  83 "stop"
  103
  87            ; level endon("stop")
  57
  93 waits
  105
  159 1
  25
function ends
  50
  57
  93 waits
  83 "ends resumed"
  27 1
  105
  52
function waits
  50
  83 "x"
  159 3
  27 20
  133           ; entity(3) waittill("x")
  83 "woken"
  27 1
  105
  52
)");
  uint32_t main = Load("test", {"main"})["main"];
  ASSERT_NE(main, 0u);
  // Registered after loading, as script code calls a builtin by number, here 20. It turns its
  // integer argument into an entity reference; the plus sign converts the lambda to a plain
  // function pointer.
  Scr_RegisterBuiltin(+[] { Scr_ReturnEntityRef(Scr_ArgInt(0), SCR_CLASS_ENTITY); }, 0, 20);
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  RunFrames(1);
  EXPECT_TRUE(records_.empty());
  // Removes what both threads wait on without ever notifying "x", so "woken" must not appear.
  Scr_FreeEntityObject(3, SCR_CLASS_ENTITY);
  RunFrames(2);
  EXPECT_TRUE(records_.empty());
  const ScrStringId stop = ScrStr_FromText("stop", 0);
  Scr_NotifyLevel(stop, 0);
  ScrStr_Release(stop);
  RunFrames(1);
  // The trigger ends holder's call without a value, and parks records that result. Nothing comes
  // from ends, whose thread went with the entity.
  EXPECT_EQ(records_, (std::vector<std::string>{"undefined"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  EXPECT_EQ(Scr_CountLiveObjects(), before);
  Scr_FreeClassMaps(SCR_CLASS_ENTITY);
}

TEST_F(Threads, ShutdownEndsWaitingThreadsAndFreesTheirObjects) {
  const int32_t before = Scr_CountLiveObjects();
  Add("a", kNotify);
  Add("b", kTwoWaiters);
  Scr_BeginLoadScripts();
  RegisterBuiltins();
  Scr_LoadScript("a");
  Scr_LoadScript("b");
  const uint32_t a = Scr_GetFunctionOffset("a", ScrStr_Canonical("main"));
  const uint32_t b = Scr_GetFunctionOffset("b", ScrStr_Canonical("main"));
  Scr_EndLoadScripts();
  Scr_ReleaseThread(Scr_StartLevelThread(a, 0));
  Scr_ReleaseThread(Scr_StartLevelThread(b, 0));
  EXPECT_GT(Scr_CountLiveObjects(), before);
  Scr_ShutdownRuntime();
  // The count taken at the start included the root objects, which the shutdown frees, so they are
  // made again before comparing. TearDown also shuts the runtime down once more.
  Scr_CreateRootObjects();
  EXPECT_EQ(Scr_CountLiveObjects(), before);
}

}  // namespace
