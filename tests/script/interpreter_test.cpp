// The interpreter run on assembled programs: arithmetic, locals, calls, fields, arrays,
// switches, builtins and the recovery of script errors.
#include "core/dvar.h"
#include "vm_test_support.h"

namespace {

using Interpreter = ScriptVm;

TEST_F(Interpreter, RuntimeRegistersTheLoadingErrorSetting) {
  // Nothing but the fixture's set-up has run so far, so the setting must have been registered
  // there, with true as its value.
  const Dvar* dvar = Dvar_FindByName("loading_sre_fatal");
  ASSERT_NE(dvar, nullptr);
  EXPECT_TRUE(Dvar_GetBoolByName("loading_sre_fatal"));
}

// Locals are created with rising numbers (23 1, then 23 2) but read and written by their distance
// from the newest. Once i exists, 116 0 is i and 116 1 is sum. The sum runs 1, 3, 6 and so on up
// to 55, and i is 11 when the condition fails.
TEST_F(Interpreter, LoopSumsOneToTen) {
  Run(R"(
function main
  50
  120
  23 1          ; sum = 0
  159 1
  23 2          ; i = 1
loop:
  116 0
  159 10
  56
  175 done      ; while i <= 10
  116 1
  116 0
  70
  69 1          ; sum += i
  116 0
  159 1
  70
  69 0          ; i += 1
  145 loop
done:
  116 1
  27 1
  105
  52
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"int 55"}));
  // A value left behind by any pass of the loop would show up here as a depth above 0.
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  EXPECT_EQ(Scr_GetCallDepth(), 0);
}

// Opcode 175 jumps when its condition is false, so an argument below 2 falls through and is
// returned as it is, and anything else goes to recurse. There the result of the first call waits
// on the stack while the second one runs, and 70 adds the two.
constexpr const char* kFib = R"(
function main
  50
  57
  159 15
  93 fib
  27 1
  105
  52
function fib
  23 1
  50
  116 0
  159 2
  97
  175 recurse
  116 0
  25
recurse:
  57
  116 0
  159 1
  122
  93 fib
  57
  116 0
  159 2
  122
  93 fib
  70
  25
)";

TEST_F(Interpreter, RecursiveCallsReturnValues) {
  Run(kFib);
  // With fib(0) = 0 and fib(1) = 1, fib(15) is 610.
  EXPECT_EQ(records_, (std::vector<std::string>{"int 610"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

TEST_F(Interpreter, FieldsOfLevelSelfAndStructs) {
  Run(R"(
function main
  50
  159 5
  36 score      ; level.score = 5
  141
  82 score
  73            ; level.score++
  60
  85 score
  54
  23 1          ; a = []
  116 0
  83 "x"
  162           ; a[a.size] = "x"
  105
  159 8
  83 "k"
  79 0
  150
  91            ; a["k"] = 8
  116 0
  53            ; a.size
  83 "k"
  116 0
  155           ; a["k"]
  159 0
  116 0
  155           ; a[0]
  30 1
  105
  52
)");
  // One call records four values, listed from the last pushed to the first: a[0], a["k"], a.size
  // and level.score, which went from 5 to 6. The score was pushed before the array was even
  // created and has to survive beneath all that follows.
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'x', int 8, int 2, int 6"}));
}

struct RecoveryCase {
  const char* name;
  const char* body;  // the code of main between its parameters' end and its end
  // Compared with the first record only. A case that expects "int 99" is one whose own statements
  // record nothing, so the closing record of the test is also the first.
  const char* recorded;
};

class RecoveryTest : public ScriptVm, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryTest, ErrorYieldsUndefinedAndExecutionGoesOn) {
  const RecoveryCase& c = GetParam();
  uint32_t errors = ErrorsOf([&] {
    // The added lines record 99 after the body, which shows whether execution got past the error.
    Run(std::string("function main\n  50\n") + c.body + "\n  159 99\n  27 1\n  105\n  52\n");
  });
  // A lower bound, since a case is free to raise more than one error on its way.
  EXPECT_GE(errors, 1u);
  ASSERT_GE(records_.size(), 1u);
  EXPECT_EQ(records_.front(), c.recorded);
  EXPECT_EQ(records_.back(), "int 99");  // the statements after the error still ran
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// The expected value shows where execution resumes. After the string condition the next statement
// runs, so 1 is recorded. After the switch on a float it resumes behind the case table, so the 5
// is never recorded. The assignment with key 8388608 is dropped, which leaves the array's size at
// 0. In the method call case, main jumps over the helper placed in the middle of its text to reach
// the closing lines.
INSTANTIATE_TEST_SUITE_P(
    Groups, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"OperatorOnStringAndObject", "  83 \"a\"\n  103\n  125\n  27 1\n  105", "undefined"},
        RecoveryCase{"ConditionOnStringTakesNoBranch", "  83 \"s\"\n  175 skip\n  159 1\n  27 1\n  105\nskip:", "int 1"},
        RecoveryCase{"IncrementOfFloatSkipsNextByte", "  43 1.5\n  23 1\n  79 0\n  73\n  60\n  116 0\n  27 1\n  105", "float 1.5"},
        RecoveryCase{"IndexBeyondArrayRangeLosesAssignment",
                     "  54\n  23 1\n  159 3\n  128 8388608\n  79 0\n  150\n  91\n  116 0\n  53\n  27 1\n  105", "int 0"},
        RecoveryCase{"MethodCallOnIntegerYieldsUndefined", "  57\n  159 4\n  159 1\n  80 helper\n  27 1\n  105\n  118 over\nfunction helper\n  50\n  159 1\n  25\nfunction rest\nover:", "undefined"},
        RecoveryCase{"BuiltinWithWrongArgumentType", "  43 3.0\n  27 3\n  27 1\n  105", "undefined"},
        RecoveryCase{"BuiltinStringFromObject", "  103\n  27 4\n  27 1\n  105", "undefined"},
        RecoveryCase{"WaitOnNegativeNumberIsSkipped", "  152 1\n  121\n  159 2\n  27 1\n  105", "int 2"},
        RecoveryCase{"NotifyOnArrayDropsIt", "  57\n  83 \"n\"\n  54\n  104\n  159 3\n  27 1\n  105", "int 3"},
        RecoveryCase{"SwitchOnFloatTakesNothing", "  43 2.0\n  76 table\n  159 5\n  27 1\n  105\n  118 out\ntable:\n  59 1\n  case 1 out\nout:", "int 99"},
        RecoveryCase{"UnknownBuiltinYieldsUndefined", "  26 600\n  27 1\n  105", "undefined"}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// The value returned by each converting builtin is what the recording builtin receives. An integer
// passes as it is and a vector is turned into text; the recovery cases above show a float refused
// by builtin 3 and an object refused by builtin 4.
TEST_F(Interpreter, BuiltinArgumentConversions) {
  Run(R"(
function main
  50
  159 3
  27 3          ; IntArg(3)
  27 1
  105
  86 1 2 3
  27 4          ; StringArg((1, 2, 3))
  27 1
  105
  52
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"int 3", "string '(1, 2, 3)'"}));
}

// Arguments are pushed last to first, so 2 and then 1 makes the call one(1, 2). The single
// parameter takes the 1, and the 2 has to be removed or the stack would not return to 0.
TEST_F(Interpreter, SurplusArgumentIsDroppedAndDefaultsStayUndefined) {
  Run(R"(
function main
  50
  57
  159 2
  159 1
  93 one        ; one(1, 2): the surplus argument goes
  27 1
  105
  57
  93 optional   ; optional(): the missing argument stays undefined
  27 1
  105
  52
function one
  23 1
  50
  116 0
  25
function optional
  44 1
  50
  116 0
  25
)");
  EXPECT_EQ(records_, (std::vector<std::string>{"int 1", "undefined"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// Each call of down records its argument and then calls itself with one more. Frames 2 to 31
// record 0 to 29, which is 30 entries. The refused call gives undefined, each frame returns it in
// turn, and main records it as entry 31.
TEST_F(Interpreter, DeepRecursionFailsAtTheDepthLimit) {
  Run(R"(
function main
  50
  57
  120
  93 down
  27 1
  105
  52
function down
  23 1
  50
  116 0
  27 1
  105
  57
  116 0
  159 1
  70
  93 down
  25
)");
  // Frames 1 (main) and 2..31 run; the next call is refused and yields undefined.
  ASSERT_EQ(records_.size(), 31u);
  EXPECT_EQ(records_.back(), "undefined");
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// The table stands after the case bodies, and the switch jumps ahead to it. The results of the
// three calls stay on the stack and are recorded together, last one first: 9 finds no case and
// takes the default, "b" gives name and 2 gives two.
TEST_F(Interpreter, SwitchTakesCaseOrDefault) {
  constexpr const char* kSwitch = R"(
function pick
  23 1
  50
  116 0
  76 table
two:
  83 "two"
  25
name:
  83 "name"
  25
other:
  83 "other"
  25
table:
  59 3
  case 2 two
  case "b" name
  case default other
function main
  50
  57
  159 2
  93 pick
  57
  83 "b"
  93 pick
  57
  159 9
  93 pick
  29 1
  105
  52
)";
  Run(kSwitch);
  EXPECT_EQ(records_, (std::vector<std::string>{"string 'other', string 'name', string 'two'"}));
}

TEST_F(Interpreter, BytesOutsideTheOpcodeSetAreSkipped) {
  // Neither 5 nor 200 may consume the bytes that follow; otherwise the push of 4 would be lost.
  Run("function main\n  50\n  5\n  200\n  159 4\n  27 1\n  105\n  52\n");
  EXPECT_EQ(records_, (std::vector<std::string>{"int 4"}));
}

// A failed call or thread start leaves its result slot holding undefined and nothing else:
// what the stack and the object's references were before the call, plus that one slot.
struct FailedCallCase {
  const char* name;
  const char* body;    // pushes the call's values and makes the failing call
  int32_t runAtDepth;  // the call depth the body runs at (31: no further call fits)
};

constexpr uint32_t kProbeBuiltin = 10;      // notes the stack height and the level's references
constexpr uint32_t kDepthBuiltin = 11;      // returns the call depth
constexpr uint32_t kScratchFailBuiltin = 12;  // takes scratch memory, then raises an error

struct Probe {
  int32_t stack;
  uint32_t levelRefs;
};
// Global because builtins are plain function pointers, made here from lambdas that cannot capture
// the test.
std::vector<Probe> s_probes;

class FailedCallTest : public ScriptVm, public ::testing::WithParamInterface<FailedCallCase> {
 protected:
  static void RegisterProbes() {
    s_probes.clear();
    Scr_RegisterBuiltin(+[] { s_probes.push_back({Scr_GetStackDepth(), Scr_GetObjectRefCount(Scr_GetLevelObject())}); }, 0,
                        kProbeBuiltin);
    Scr_RegisterBuiltin(+[] { Scr_ReturnInt(Scr_GetCallDepth()); }, 0, kDepthBuiltin);
  }
};

// The function down calls itself until the call depth reaches runAtDepth, then runs the body
// between two probes. With main at depth 1, a value of 2 runs the body in the first call of down,
// while 31 takes thirty calls. Whatever the body pushed must be gone by the second probe, apart
// from one result slot.
TEST_P(FailedCallTest, RecoveryLeavesOnlyUndefinedAndReleasesTheObject) {
  const FailedCallCase& c = GetParam();
  Add("test", std::string(R"(
function main
  50
  57
  93 down
  105
  52
function down
  50
  26 11
  159 )") + std::to_string(c.runAtDepth) +
                  R"(
  97
  175 here
  57
  93 down
  105
  52
here:
  26 10
  105
)" + c.body + R"(
  26 10
  105
  27 1
  105
  52
function helper
  23 1
  50
  52
)");
  uint32_t main = Load("test", {"main"})["main"];
  ASSERT_NE(main, 0u);
  RegisterProbes();
  uint32_t errors = ErrorsOf([&] { Scr_ReleaseThread(Scr_StartLevelThread(main, 0)); });
  // Exactly one: the frames below the failed call carry on normally and must not report it again.
  EXPECT_EQ(errors, 1u);
  ASSERT_EQ(s_probes.size(), 2u);
  // The extra slot is the failed call's result, which the program records straight afterwards as
  // undefined.
  EXPECT_EQ(s_probes[1].stack, s_probes[0].stack + 1);
  // A higher count would mean that the failed call kept the level object it was to run on.
  EXPECT_EQ(s_probes[1].levelRefs, s_probes[0].levelRefs);
  EXPECT_EQ(records_, (std::vector<std::string>{"undefined"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  EXPECT_EQ(Scr_GetCallDepth(), 0);
}

// Cases at depth 31 use a valid object, so only the depth can stop them. Those at depth 2 have
// room for another call and fail because 5 is no object. Plain calls push a 57 ahead of their
// arguments, while thread starts give the number of arguments as an operand instead.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailedCallTest,
    ::testing::Values(
        FailedCallCase{"MethodCallTooDeep", "  57\n  159 1\n  103\n  80 helper", 31},
        FailedCallCase{"LinkedMethodCallTooDeep", "  57\n  159 1\n  103\n  157 test::helper", 31},
        FailedCallCase{"MethodPointerCallTooDeep", "  57\n  159 1\n  103\n  165 helper\n  72", 31},
        FailedCallCase{"LinkedMethodThreadTooDeep", "  159 1\n  103\n  34 test::helper 1", 31},
        FailedCallCase{"MethodThreadTooDeep", "  159 1\n  103\n  107 helper 1", 31},
        FailedCallCase{"LinkedInheritingMethodThreadTooDeep", "  159 1\n  103\n  62 test::helper 1", 31},
        FailedCallCase{"InheritingMethodThreadTooDeep", "  159 1\n  103\n  108 helper 1", 31},
        FailedCallCase{"MethodPointerThreadTooDeep", "  159 1\n  103\n  165 helper\n  58 1", 31},
        FailedCallCase{"InheritingMethodPointerThreadTooDeep", "  159 1\n  103\n  165 helper\n  102 1", 31},
        FailedCallCase{"PointerThreadTooDeep", "  159 1\n  165 helper\n  119 1", 31},
        FailedCallCase{"MethodPointerThreadOnInteger", "  159 1\n  159 5\n  165 helper\n  58 1", 2},
        FailedCallCase{"InheritingMethodPointerThreadOnInteger", "  159 1\n  159 5\n  165 helper\n  102 1", 2},
        FailedCallCase{"MethodThreadOnInteger", "  159 1\n  159 5\n  107 helper 1", 2},
        FailedCallCase{"MethodCallOnInteger", "  57\n  159 1\n  159 5\n  80 helper", 2}),
    [](const ::testing::TestParamInfo<FailedCallCase>& info) { return std::string(info.param.name); });

TEST_F(Interpreter, ScratchMemoryOfAnAbandonedBuiltinIsGivenBack) {
  Add("test", "function main\n  50\n  26 12\n  105\n  159 1\n  27 1\n  105\n  52\n");
  uint32_t main = Load("test", {"main"})["main"];
  ASSERT_NE(main, 0u);
  Scr_RegisterBuiltin(+[] {
    ScratchHandle block{};
    // Never popped here: the error raised next abandons the builtin, so the memory has to be given
    // back by the recovery.
    Hunk_ScratchPush(&block, 512);
    Scr_RaiseError();
  }, 0, kScratchFailBuiltin);
  // Taken just before the run, so the comparison afterwards covers only what the thread took.
  const uint64_t mark = Hunk_ScratchGetMark();
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  EXPECT_EQ(Hunk_ScratchGetMark(), mark);
  EXPECT_EQ(records_, (std::vector<std::string>{"int 1"}));
}

int32_t s_now = 0;
// Every reading moves the time on by 1000, so the limit is reached after a few readings and the
// test never really waits. The value carries over when the test is repeated, so only differences
// between readings mean anything.
int32_t FakeClock() { return s_now += 1000; }

TEST_F(Interpreter, EndlessLoopEndsItsThreadAfterFiveSeconds) {
  Scr_SetLoopClock(&FakeClock);
  Run(R"(
function main
  50
  159 1
  27 1
  105
loop:
  145 loop
)");
  // What the thread recorded before the loop stays; ending the thread only stops what would have
  // followed.
  EXPECT_EQ(records_, (std::vector<std::string>{"int 1"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  EXPECT_EQ(Scr_GetCallDepth(), 0);
}

}  // namespace

namespace {

TEST_F(ScriptVm, ArrayToObjectsStopsAtTheFirstNonObject) {
  ScrVariableId array = Scr_AllocArray();
  ScrVariableId a = Scr_AllocStruct();
  ScrVariableId b = Scr_AllocStruct();
  // The array takes over the references to both structs, so releasing the array at the end is
  // enough.
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddArrayIndex(array, 0), Scr_MakeObject(a));
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddArrayIndex(array, 1), Scr_MakeObject(b));
  ScrVariableId out[4];
  int32_t count = 0, position = -1, tag = -1;
  ASSERT_EQ(Scr_ArrayToObjects(array, 4, out, &count, &position, &tag), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], b);  // the newest element comes first
  EXPECT_EQ(Scr_ArrayToObjects(array, 1, out, &count, &position, &tag), 0);
  // Positions count from the newest element: b at 0 fits into the single place, and a at 1 is the
  // one that does not.
  EXPECT_EQ(position, 1);
  Scr_SetChildValue(Scr_PoolOf(array), Scr_GetOrAddArrayIndex(array, 2), Scr_MakeInt(3));
  EXPECT_EQ(Scr_ArrayToEntityObjects(array, 4, out, &count, &position, &tag), 0);
  // The integer was added last, so it is the first element visited and the conversion fails at
  // position 0, with its type in tag.
  EXPECT_EQ(position, 0);
  EXPECT_EQ(tag, SCR_INTEGER);
  Scr_RemoveRefToObject(array);
}

}  // namespace

namespace {

// Entity objects as a script meets them: handed out by a builtin, held only in a local,
// passed on and collected from an array, dropped and asked for again.
constexpr uint32_t kEntityBuiltin = 20;    // entity(n): the object of entity record n
constexpr uint32_t kCollectBuiltin = 21;   // collect(array): notes the live entity numbers
constexpr uint32_t kKindBuiltin = 22;      // kind(object): notes the object's kind

class EntityObjects : public ScriptVm {
 protected:
  void SetUp() override {
    ScriptVm::SetUp();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  }
  void TearDown() override {
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    ScriptVm::TearDown();
  }
  // Loads the program, registers the three builtins and runs main to its end, so a test can check
  // the records as soon as this returns.
  void RunWithEntityBuiltins(const std::string& text) {
    Add("test", text);
    uint32_t main = Load("test", {"main"})["main"];
    // A failed assertion leaves only this helper, not the test that called it; the test then goes
    // on to its own checks with no records.
    ASSERT_NE(main, 0u);
    Scr_RegisterBuiltin(+[] { Scr_ReturnEntityRef(Scr_ArgInt(0), SCR_CLASS_ENTITY); }, 0, kEntityBuiltin);
    Scr_RegisterBuiltin(+[] {
      ScrVariableId objects[8];
      int32_t count = 0, failPosition = 0, failTag = 0;
      std::string line = "entities";
      // The line notes a failure but still lists the objects counted so far.
      if (!Scr_ArrayToEntityObjects(Scr_ArgObject(0), 8, objects, &count, &failPosition, &failTag)) line += " failed";
      // Only the low 16 bits of the reference are written out as the entity number.
      for (int32_t i = 0; i < count; ++i) line += " " + std::to_string(Scr_ObjectToEntityRef(objects[i]) & 0xFFFF);
      // The lambda cannot capture the fixture, so it reaches the records through a static pointer.
      s_records->push_back(line);
    }, 0, kCollectBuiltin);
    Scr_RegisterBuiltin(+[] { s_records->push_back("kind " + std::to_string(Scr_ArgObjectKind(0))); }, 0, kKindBuiltin);
    Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  }
};

TEST_F(EntityObjects, EntityHeldOnlyInALocalIsCollectedFromAnArray) {
  RunWithEntityBuiltins(R"(
function main
  50
  159 3
  27 20
  23 1          ; e = entity(3)
  116 0
  27 22         ; kind(e)
  105
  54
  116 0
  162
  27 21         ; collect([e])
  105
  54
  116 0
  162
  23 2          ; a = [e]
  138
  49 1          ; e = undefined: only the array holds it now
  116 0
  27 21         ; collect(a)
  105
  52
)");
  // The second "entities 3" comes after e was set to undefined, so the reference held by the array
  // must have kept the object alive by itself.
  EXPECT_EQ(records_, (std::vector<std::string>{"kind 21", "entities 3", "entities 3"}));
  // Once the script has let go the object is gone from the map.
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), 0u);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

// Entity 3 loses its last reference twice, once straight from the stack and once when e is
// overwritten. Each time the object goes, and the next request has to give a live one, not the
// freed one.
TEST_F(EntityObjects, DroppedEntityIsLiveWhenAskedForAgain) {
  RunWithEntityBuiltins(R"(
function main
  50
  159 3
  27 20
  105           ; entity(3), dropped at once
  159 3
  27 20
  23 1          ; e = entity(3)
  116 0
  27 22         ; kind(e)
  105
  120
  68            ; e = 0: the last reference goes
  159 3
  27 20
  27 22         ; kind(entity(3))
  105
  54
  159 3
  27 20
  162
  27 21         ; collect([entity(3)])
  105
  159 3
  27 20
  69 0          ; e = entity(3) again
  54
  116 0
  162
  159 2
  27 20
  162
  27 21         ; collect([e, entity(2)])
  105
  52
)");
  // The last line reads 2 before 3 because the newest element comes first and entity(2) was added
  // after e.
  EXPECT_EQ(records_, (std::vector<std::string>{"kind 21", "kind 21", "entities 3", "entities 2 3"}));
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), 0u);
  EXPECT_EQ(Scr_FindEntityObject(2, SCR_CLASS_ENTITY), 0u);
}

// A native field of an entity: health, kept by the record and written only as an integer.
int32_t g_health = 0;
// The entity number is ignored, so all entities share this one value.
void ReadHealth(int32_t, int32_t, int32_t, ScrValue* out) { *out = Scr_MakeInt(g_health); }
bool WriteHealth(int32_t, int32_t, int32_t, ScrValue* value) {
  // Refusing here would turn the write into a script field, which the test below would notice.
  if (value->type != SCR_INTEGER) return false;
  g_health = value->u.intValue;
  return true;
}

// Health goes 50, 51, 52 and back to 51. Each step asks for entity 3 anew and nothing in the
// script holds it in between, so a change survives only if it reached the record.
TEST_F(EntityObjects, IncrementAndDecrementOfANativeFieldGoThroughTheRecord) {
  Add("test", R"(
function main
  50
  159 3
  27 20
  51
  82 health
  73            ; entity(3).health++
  91
  159 3
  27 20
  51
  82 health
  73
  91
  159 3
  27 20
  51
  82 health
  134           ; entity(3).health--
  91
  159 3
  27 20
  51
  81 health
  27 1          ; record(entity(3).health)
  105
  52
)");
  uint32_t main = Load("test", {"main"})["main"];
  ASSERT_NE(main, 0u);
  static const ScrNativeFieldHandlers handlers = {ReadHealth, WriteHealth};
  Scr_SetNativeFieldHandlers(&handlers);
  // The id has to be the one the program uses for the name health, so it comes from the canonical
  // table and is not a made-up number.
  Scr_AddClassField(SCR_CLASS_ENTITY, ScrStr_FromText("health", 0), ScrStr_Canonical("health"), 0);
  Scr_RegisterBuiltin(+[] { Scr_ReturnEntityRef(Scr_ArgInt(0), SCR_CLASS_ENTITY); }, 0, kEntityBuiltin);
  g_health = 50;
  EXPECT_EQ(ErrorsOf([&] { Scr_ReleaseThread(Scr_StartLevelThread(main, 0)); }), 0u);
  EXPECT_EQ(records_, (std::vector<std::string>{"int 51"}));
  // The lookup that follows backs this up: a script field would have kept the object in the map
  // after the script let go.
  EXPECT_EQ(g_health, 51);
  // The record took the writes: no script field shadows it.
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), 0u);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

}  // namespace
