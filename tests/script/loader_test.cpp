// The compiled-file loader: far calls across files in either load order, the checksum,
// canonical operands, switch strings and malformed files.
#include "mutual_calls.h"
#include "vm_test_support.h"

namespace {

using Loader = ScriptVm;

// Short names for the two shared programs, so the test that adds them reads as file "a" holding kA
// and file "b" holding kB.
constexpr const char* kA = kMutualA;
constexpr const char* kB = kMutualB;

// Only a is asked for; b comes in because a calls into it, and b in turn needs a::inc before a is
// finished. The result proves both links: inc(inc(2)) is 2 + 1 = 3, then 3 + 1 = 4.
TEST_F(Loader, MutualFarCallsResolveInEitherOrder) {
  Add("a", kA);
  Add("b", kB);
  uint32_t main = Load("a", {"main"})["main"];
  // Position 0 means that the function was not found, so the test stops here instead of starting a
  // thread on it.
  ASSERT_NE(main, 0u);
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  EXPECT_EQ(records_, (std::vector<std::string>{"int 4"}));
  // The two marks are equal when no temporary memory is held at the high end of the hunk, so a
  // load that kept some would show here.
  EXPECT_EQ(g_hunk.highTemp, g_hunk.highPermanent);
}

// Loading starts by giving back the temporary pages the hunk keeps above its low mark.
TEST_F(Loader, BeginningALoadGivesBackSpareTemporaryPages) {
  ASSERT_NE(g_hunk.base, nullptr);
  Hunk_FreeTempMemory(Hunk_AllocateTempMemory(256 * 1024));
  // Adding 4095 and clearing the low 12 bits rounds up to a whole page of 4096 bytes: 5000 becomes
  // 8192. The freed 256 KiB must still be committed above that mark, or the check after the load
  // has begun would prove nothing.
  ASSERT_GT(g_hunk.lowCommitted, (g_hunk.lowTemp + 4095) & ~uint64_t{4095});
  Scr_BeginLoadScripts();
  EXPECT_EQ(g_hunk.lowCommitted, (g_hunk.lowTemp + 4095) & ~uint64_t{4095});
  Scr_EndLoadScripts();
}

// The file part of a far call may be a number: 46 12::id reaches the file added as "12". Since id
// returns its argument, the 9 passed in is the 9 recorded.
TEST_F(Loader, NumberedFileIsItsDecimalName) {
  Add("main", "function main\n  50\n  57\n  159 9\n  46 12::id\n  27 1\n  105\n  52\n");
  Add("12", "function id\n  23 1\n  50\n  116 0\n  25\n");
  Scr_ReleaseThread(Scr_StartLevelThread(Load("main", {"main"})["main"], 0));
  EXPECT_EQ(records_, (std::vector<std::string>{"int 9"}));
}

// Here b is already compiled when c asks for a function it lacks, so the error unwinds out of the
// load. PendingCallToUndefinedFunctionIsFatal covers the other order, where the call waits for b.
TEST_F(Loader, FarCallIntoCompiledFileWithoutTheFunctionIsADropError) {
  Add("b", "function there\n  50\n  52\n");
  Add("c", "function main\n  50\n  57\n  46 b::missing\n  105\n  52\n");
  Scr_BeginLoadScripts();
  Scr_LoadScript("b");
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadScript("c"); }));
  Scr_EndLoadScripts();
}

// The drop error comes while the files that a calls into are loaded: one of them is done, the
// other fails; ending the load afterwards gives back what the failed load still held.
TEST_F(Loader, DropErrorWhileLoadingCalledFilesLeavesTheLoadEndable) {
  Add("a", "function main\n  50\n  57\n  46 b::there\n  105\n  57\n  46 c::main\n  105\n  52\n");
  Add("b", "function there\n  50\n  52\n");
  Add("c", "function main\n  50\n  57\n  46 b::missing\n  105\n  52\n");
  Scr_BeginLoadScripts();
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadScript("a"); }));
  Com_ResetErrorStateForTest();
  const ScrStringId c = ScrStr_FindText("c");
  // The failed load must still hold the name "c" at this point; otherwise the last check would
  // pass without the end of the load having released anything.
  ASSERT_NE(c, 0u);
  // An empty message means that ending the load raised no fatal error.
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_EndLoadScripts(); }), "");
  EXPECT_EQ(ScrStr_FindText("c"), 0u);
}

// The call is compiled before b is, so it stays pending until b's functions are known. Only then
// does the missing name show, and the failure is fatal instead of a drop error.
TEST_F(Loader, PendingCallToUndefinedFunctionIsFatal) {
  Add("a", "function main\n  50\n  57\n  46 b::nothere\n  105\n  52\n");
  Add("b", "function other\n  50\n  52\n");
  Scr_BeginLoadScripts();
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_LoadScript("a"); }), "unknown function");
}

TEST_F(Loader, ChecksumFollowsOpcodesAndKeptCanonicalIds) {
  auto checksumOf = [&](const char* name, const std::string& text) {
    Add(name, text);
    // Whatever was loaded before is freed first, so each checksum covers one file and two of them
    // can be compared. The file names differ between equal results, so the name does not enter the
    // checksum either.
    Scr_FreeScripts();
    Load(name, {});
    return Scr_GetScriptChecksum();
  };
  const int32_t base = checksumOf("x1", "function main\n  50\n  85 #38305\n  105\n  52\n");
  EXPECT_EQ(base, checksumOf("x2", "function main\n  50\n  85 #38305\n  105\n  52\n"));
  EXPECT_NE(base, checksumOf("x3", "function main\n  50\n  85 #38304\n  105\n  52\n"));
  EXPECT_NE(base, checksumOf("x4", "function main\n  50\n  85 #38305\n  60\n  52\n"));
  // Strings do not enter it.
  EXPECT_EQ(checksumOf("s1", "function main\n  50\n  83 \"one\"\n  52\n"), checksumOf("s2", "function main\n  50\n  83 \"two\"\n  52\n"));
}

TEST_F(Loader, CanonicalOperandAboveTheFixedRangeIsReadFromTheData) {
  Run(R"(
function main
  50
  159 3
  36 #38305       ; kept as written
  159 4
  36 health       ; the next name of the data section
  85 #38305
  85 health
  28 1
  105
  52
)");
  // The value read last comes first in the record: health gives 4, field 38305 gives 3. Two
  // different values prove that the literal id and the named one are separate fields.
  EXPECT_EQ(records_, (std::vector<std::string>{"int 4, int 3"}));
}

struct MalformedCase {
  const char* name;
  // Added to the file's len, so a negative value makes the data shorter than what was written into
  // it.
  int32_t lenDelta;
  // Taken off bytecodeLen, which leaves the code ending in the middle of the program.
  int32_t bytecodeCut;
};

class MalformedFile : public ScriptVm, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFile, IsADropErrorNotACrash) {
  Add("m", "function main\n  50\n  83 \"text\"\n  85 score\n  105\n  105\n  52\nfunction two\n  50\n  52\n");
  ScriptFile* file = Find("m");
  // The file is assembled correctly first and only its recorded lengths are changed, so each case
  // fails for that one reason.
  file->len += GetParam().lenDelta;
  file->bytecodeLen -= GetParam().bytecodeCut;
  Scr_BeginLoadScripts();
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadScript("m"); }));
  Scr_EndLoadScripts();
  // The temporary memory of the data section is given back on the error's way out too.
  EXPECT_EQ(g_hunk.highTemp, g_hunk.highPermanent);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. 0x7F000000 is close to the int32_t maximum but leaves room for the small
// real length to be added without overflow.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile,
                         ::testing::Values(MalformedCase{"DataShorterThanItsItems", -3, 0},
                                           MalformedCase{"DataLongerThanTheStream", 40, 0},
                                           MalformedCase{"DataLargerThanTheHunk", 0x7F000000, 0},
                                           MalformedCase{"OperandPastTheEnd", 0, 8}),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

}  // namespace
