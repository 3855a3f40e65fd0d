// String-table, text, array-key, distance-sort and vector-average builtins from assembled
// scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fastfile_writer/zone_assets_writer.h"
#include "game/builtins/gscr_handlers.h"
#include "game_world/builtin_call.h"
#include "game/world/g_level.h"
#include "script_probe_fixture.h"

namespace {

// A free function id: returns the test's vectors as an array.
constexpr uint32_t kVectorsProbe = 0x4;
// Set by a test before it runs "averages". A builtin is a plain function without parameters, so
// the input has to reach it through a global.
std::vector<std::vector<float>> g_vectors;
// The array must be made first. Each vector then becomes the return value, and the append moves it
// into that array. With no vectors the script receives an empty array, not undefined.
void VectorsProbe() {
  Scr_ReturnNewArray();
  for (const std::vector<float>& v : g_vectors) {
    Scr_ReturnVector(v.data());
    Scr_AppendToReturnedArray();
  }
}

// tablelookup 424, tablegetcell 425, tablelookupistring 426, tablefindrow 428, tableexists 429,
// contains 275, endswith 276, substring 277, tolower 278, split 279, comparenocase 280,
// getarraykeys 448, getfirstarraykey 449, getnextarraykey 422, sortbydistance 423,
// vectoraverage 433, vectorsumdirection 434, getdroppedweaponitems 2.
const char* kScript = R"(
function tables
  50
  159 1
  83 "B"
  159 0
  83 "mp/probe.csv"
  30 424
  36 lookup
  159 1
  83 "b"
  159 0
  83 "mp/probe.csv"
  30 426
  36 localized
  159 0
  159 2
  83 "mp/probe.csv"
  29 425
  36 cell
  159 7
  159 2
  83 "mp/probe.csv"
  29 425
  36 outside
  159 0
  159 0
  83 "mp/none.csv"
  29 425
  36 nonecell
  83 "a"
  159 0
  83 "mp/probe.csv"
  29 428
  36 lastrow
  83 "zz"
  159 0
  83 "mp/probe.csv"
  29 428
  36 norow
  83 "mp/probe.csv"
  27 429
  36 exists
  83 "mp/none.csv"
  27 429
  36 notexists
  52
function badtables
  50
  159 1
  83 "b"
  159 0
  83 "mp/none.csv"
  30 424
  36 missing
  83 "b"
  159 0
  83 "mp/probe.csv"
  29 424
  36 three
  26 429
  105
  52
function texts
  50
  83 "ll"
  83 "hello"
  28 275
  36 contains
  83 ""
  83 "hello"
  28 275
  36 containsempty
  83 "lo"
  83 "hello"
  28 276
  36 ends
  83 "hello world"
  83 "hello"
  28 276
  36 endslonger
  159 3
  159 1
  83 "abcde"
  29 277
  36 middle
  159 2
  83 "abcde"
  28 277
  36 tail
  159 5
  83 "abcde"
  28 277
  36 empty
  83 "MiXed"
  27 278
  36 lower
  83 ",;"
  83 ",a;;b,"
  28 279
  36 split
  83 ","
  83 ""
  28 279
  36 splitempty
  83 "ABD"
  83 "abc"
  28 280
  36 less
  83 "ABC"
  83 "abc"
  28 280
  36 same
  52
function badtexts
  50
  152 1
  83 "abc"
  28 277
  105
  159 4
  83 "abc"
  28 277
  105
  52
function lowersame
  50
  83 "plain"
  27 278
  36 lower
  52
function keys
  50
  83 " "
  83 "x y z"
  28 279
  27 448
  36 keys
  83 " "
  83 "x y z"
  28 279
  27 449
  36 first
  159 0
  83 " "
  83 "x y z"
  28 279
  28 422
  36 next
  159 2
  83 " "
  83 "x y z"
  28 279
  28 422
  36 afterlast
  83 " "
  83 ""
  28 279
  27 449
  36 noneempty
  52
function badkeys
  50
  159 1
  27 448
  105
  159 7
  83 " "
  83 "x y"
  28 279
  28 422
  105
  43 0.5
  83 " "
  83 "x y"
  28 279
  28 422
  105
  52
function sorted
  50
  86 0 0 0
  26 2
  28 423
  36 sorted
  52
function badsorted
  50
  86 0 0 0
  83 " "
  83 "x y"
  28 279
  28 423
  105
  52
function averages
  50
  26 4
  27 433
  36 average
  26 4
  27 434
  36 direction
  52
)";

// Adds a small string table, a builtin that returns test vectors, and entities placed in the
// dropped-weapon slots as input for the distance sort.
class StringsArrays : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"tables", "badtables", "texts", "badtexts", "lowersame", "keys", "badkeys", "sorted", "badsorted",
            "averages"};
  }
  void AddToZone(FFWZone* zone) override {
    FFWStringTable table;
    std::string error;
    // "A" repeats "a" in another case on the last row. A search for "a" that ends at row 3
    // therefore shows two things: case is ignored and the last match wins.
    ASSERT_TRUE(FFW_ParseCsv("a,1\nb,2\nc,3\nA,4\n", "mp/probe.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }
  // The probe builtin is added after the base SetUp, which registers the game's own functions. It
  // has to be added for each test, because the base TearDown clears the builtins.
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    Scr_RegisterBuiltin(VectorsProbe, 0, kVectorsProbe);
  }
  void TearDown() override {
    // The handles are emptied while their entities still exist, before the base TearDown resets
    // the pool.
    for (EntHandle& slot : level.levelEntityHandles) EntHandle_Set(&slot, nullptr);
    ScriptProbeFixture::TearDown();
  }
  // An entity kept in dropped-weapon slot `slot` at that origin (with a script "origin").
  gentity* DroppedAt(int32_t slot, float x) {
    // The slot decides the place in the unsorted list, and x alone decides the distance, because
    // the scripts measure from (0, 0, 0).
    gentity* ent = G_Spawn();
    const float origin[3] = {x, 0.0f, 0.0f};
    G_SetEntityOrigin(ent, origin);
    EntHandle_Set(&level.levelEntityHandles[slot], ent);
    return ent;
  }
  static std::string Entity(const gentity* ent) { return "entity " + std::to_string(G_EntityNumber(ent)); }
};

// A cell outside the table, or in a table that does not exist, reads as an empty text without an
// error. A lookup in a missing table is an error, as "badtables" shows.
TEST_F(StringsArrays, TableCellsRowsAndLookups) {
  EXPECT_EQ(RunOnLevel("tables"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"lookup", "string '2'"},   {"localized", "istring '2'"}, {"cell", "string 'c'"},
      {"outside", "string ''"},   {"nonecell", "string ''"},    {"lastrow", "int 3"},  // "A" matches too
      {"norow", "int -1"},        {"exists", "int 1"},          {"notexists", "int 0"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  EXPECT_EQ(RunOnLevel("badtables"), 3u);  // a missing table; three arguments; none
  EXPECT_EQ(Level("missing"), "undefined");
}

// The end of a substring is exclusive: "abcde" from 1 to 3 is "bc". A start equal to the length
// gives an empty text, while a start beyond it is an error. Every character of the split set
// separates and empty pieces are dropped, so ",a;;b," gives just a and b.
TEST_F(StringsArrays, TextOperations) {
  EXPECT_EQ(RunOnLevel("texts"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"contains", "int 1"},       {"containsempty", "int 1"},  {"ends", "int 1"},
      {"endslonger", "int 0"},     {"middle", "string 'bc'"},   {"tail", "string 'cde'"},
      {"empty", "string ''"},      {"lower", "string 'mixed'"}, {"split", "array [string 'a', string 'b']"},
      {"splitempty", "array []"},  {"less", "int -1"},          {"same", "int 0"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  EXPECT_EQ(RunOnLevel("badtexts"), 2u);  // a start before the text; a start past its end
}

TEST_F(StringsArrays, ASubstringMayFillTheWholeTextBufferButNoMore) {
  const std::string text(1100, 'x');
  const builtintest::CallResult full =
      builtintest::CallWith(GScr_TextSubstring, {SvString(text.c_str()), SvInt(0), SvInt(1024)});
  EXPECT_EQ(full.errors, 0u);
  // The result is described as string '...', so 9 characters of wrapping are added to the 1024 of
  // the text, 1033 in all.
  EXPECT_EQ(full.value.size(), std::string("string ''").size() + 1024) << full.value.substr(0, 40);
  EXPECT_EQ(builtintest::CallWith(GScr_TextSubstring, {SvString(text.c_str()), SvInt(0), SvInt(1025)}).errors, 1u);
}

// Pieces of a split and texts to lower-case hold at most 1,023 characters; one more is refused.
TEST_F(StringsArrays, SplitPiecesAndLowerCaseTextsStopShortOfTheTextBuffer) {
  struct Row {
    void (*builtin)();
    size_t length;
    uint32_t errors;
  };
  const Row rows[] = {{GScr_TextSplit, 1023, 0}, {GScr_TextSplit, 1024, 1},
                      {GScr_TextToLower, 1023, 0}, {GScr_TextToLower, 1024, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    // For a split, the body is put between two commas. The accepted row then has a text of 1025
    // characters with a piece of 1023, so the limit applies to the piece and not to the whole
    // text.
    const bool split = row.builtin == GScr_TextSplit;
    const std::string body(row.length, 'X');
    const builtintest::CallResult r =
        builtintest::CallWith(row.builtin, {SvString((split ? "," + body + "," : body).c_str()), SvString(",")});
    EXPECT_EQ(r.errors, row.errors) << r.value.substr(0, 40);
  }
}

TEST_F(StringsArrays, LowerCaseOfALowerTextIsTheSameString) {
  // This reference keeps the string alive, so its id stays valid for the comparison; it is given
  // back at the end.
  const ScrStringId plain = ScrStr_FromText("plain", 0);
  EXPECT_EQ(RunOnLevel("lowersame"), 0u);
  ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical("lower"));
  EXPECT_EQ(v.type, SCR_STRING);
  EXPECT_EQ(v.u.stringValue, plain);
  Scr_Release(v);
  ScrStr_ReleaseReference(plain);
}

// The key after the last one, and the first key of an empty array, are undefined without an error.
// A key the array does not hold is an error instead, so a walk must pass only keys it was given.
TEST_F(StringsArrays, ArrayKeyWalks) {
  EXPECT_EQ(RunOnLevel("keys"), 0u);
  EXPECT_EQ(Level("keys"), "array [int 0, int 1, int 2]");
  EXPECT_EQ(Level("first"), "int 0");
  EXPECT_EQ(Level("next"), "int 1");
  EXPECT_EQ(Level("afterlast"), "undefined");
  EXPECT_EQ(Level("noneempty"), "undefined");
  EXPECT_EQ(RunOnLevel("badkeys"), 3u);  // not an array; a key not present; a float key
}

// The distances in slot order are 30, 10, 5 and 10. The entities at -10 and 10 tie, and the one
// from the lower slot must come first.
TEST_F(StringsArrays, SortsByDistanceKeepingTiesInOrder) {
  gentity* far = DroppedAt(0, 30.0f);
  gentity* tieA = DroppedAt(1, -10.0f);
  gentity* near = DroppedAt(2, 5.0f);
  gentity* tieB = DroppedAt(3, 10.0f);
  EXPECT_EQ(RunOnLevel("sorted"), 0u);
  EXPECT_EQ(Level("sorted"),
            "array [" + Entity(near) + ", " + Entity(tieA) + ", " + Entity(tieB) + ", " + Entity(far) + "]");
  EXPECT_EQ(RunOnLevel("badsorted"), 1u);  // texts are not objects
}

TEST_F(StringsArrays, VectorAverageAndSumDirection) {
  g_vectors = {{2, 0, 0}, {0, 4, 0}, {1, 2, 3}};
  EXPECT_EQ(RunOnLevel("averages"), 0u);
  // The sum is (3, 6, 3). Divided by 3 vectors it is (1, 2, 1); divided by its length, the root of
  // 54 or about 7.348, it is the direction on the next line.
  EXPECT_EQ(Level("average"), "vector (1, 2, 1)");
  EXPECT_EQ(Level("direction"), "vector (0.408248, 0.816497, 0.408248)");
  g_vectors = {{0, 0, 0}};
  EXPECT_EQ(RunOnLevel("averages"), 0u);
  EXPECT_EQ(Level("direction"), "vector (0, 0, 0)");  // a zero sum stays as it is
  g_vectors = {};
  // The average and the direction each raise one error for the empty array.
  EXPECT_EQ(RunOnLevel("averages"), 2u);  // an empty array
}

}  // namespace
