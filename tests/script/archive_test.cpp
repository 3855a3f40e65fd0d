// The variable archive: a running match's script state written, read back on an emptied
// runtime and run on identically; reference coding; tampered archives refused.
#include <string>
#include <vector>

#include "core/error.h"
#include "core/memfile.h"
#include "script/scr_archive.h"
#include "vm_test_support.h"

namespace {

using Archive = ScriptVm;

constexpr const char* kCounter = R"(
function main
  50
  159 40
  36 base        ; level.base = 40
  83 "tick"
  67 counter 1   ; thread counter("tick") on the level
  105
  52
function counter
  23 1           ; label
  50
  120
  23 2           ; i = 0
  54
  23 3           ; seen = []
loop:
  116 0
  116 1
  162            ; seen[seen.size] = i  (the array grows across the archive)
  105
  116 2
  85 base
  116 1
  70
  116 0
  53
  29 1           ; record(seen.size, level.base + i, label)
  105
  116 1
  159 1
  70
  69 1           ; i++
  43 0.05
  121
  145 loop
)";

using Bytes = std::vector<uint8_t>;

Bytes WriteAll(bool compressed) {
  Bytes buffer(1 << 20);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, compressed);
  Scr_ArchiveNumberAll(true);
  Scr_ArchiveFinishNumbering(true);
  Scr_WriteArchive(&out, true);
  MemFile_StartSegment(&out, -1);
  EXPECT_FALSE(out.error);
  buffer.resize(out.size);
  return buffer;
}

// The decoded bytes of the file's first segment after its marker.
Bytes Decode(const Bytes& file, bool compressed) {
  Bytes body;
  MemFile in;
  QzTest_Unwound([&] {
    MemFile_InitForReading(&in, file.size(), file.data(), compressed);
    for (;;) {
      uint8_t b;
      MemFile_ReadData(&in, 1, &b);
      if (in.error) break;
      body.push_back(b);
    }
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return body;
}

// A memory file whose first segment holds these bytes.
Bytes Encode(const Bytes& body, bool compressed) {
  Bytes buffer(2 * body.size() + 1024);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, compressed);
  MemFile_WriteData(&out, static_cast<int32_t>(body.size()), body.data());
  MemFile_StartSegment(&out, -1);
  buffer.resize(out.size);
  return buffer;
}

// "" when the archive was read, else the error it raised ("fatal: ..." for a fatal one).
std::string ReadAll(const Bytes& buffer, bool compressed, bool full = true) {
  MemFile in;
  bool ok = false;
  std::string error;
  std::string fatal = QzTest_FatalMessage([&] {
    bool unwound = QzTest_Unwound([&] {
      MemFile_InitForReading(&in, buffer.size(), buffer.data(), compressed);
      ok = Scr_ReadArchive(&in, full);
    });
    if (unwound) {
      error = Com_GetErrorKind() == ERR_DROP ? Com_GetErrorMessage() : "not a drop error";
      if (error.empty()) error = "empty drop error";
    }
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  if (!fatal.empty()) return "fatal: " + fatal;
  if (ok && error.empty()) Scr_ArchiveReleaseObjects();
  if (!ok && error.empty()) error = "refused without an error";
  return error;
}

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes U16(uint32_t v) {
  Bytes b;
  Put16(b, v);
  return b;
}
Bytes U32(uint32_t v) {
  Bytes b;
  Put32(b, v);
  return b;
}

TEST_F(Archive, RestoredThreadsRunOnIdentically) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    Run(kCounter);
    for (int i = 0; i < 2; ++i) Scr_RunFrameWaits();
    Bytes archive = WriteAll(compressed);
    const size_t before = records_.size();
    // The reference: the original state runs on.
    for (int i = 0; i < 3; ++i) Scr_RunFrameWaits();
    std::vector<std::string> expected(records_.begin() + static_cast<long>(before), records_.end());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "int 3, int 42, string 'tick'");

    records_.resize(before);
    Scr_ShutdownRuntime();
    ASSERT_EQ(ReadAll(archive, compressed), "");
    for (int i = 0; i < 3; ++i) Scr_RunFrameWaits();
    std::vector<std::string> after(records_.begin() + static_cast<long>(before), records_.end());
    EXPECT_EQ(after, expected);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_CreateRootObjects();
    records_.clear();
  }
}

// The partial segment of a global array holds its records and nothing else: counts, the
// objects in number order, the global value. References repeat through the recent-number
// cache, integer keys take their shortest form, and a repeated text takes its string code.
TEST_F(Archive, PartialSegmentHoldsOnlyTheRecords) {
  ScrVariableId array = Scr_AllocArray();
  ScrVariableId member = Scr_AllocStruct();
  auto set = [&](uint32_t c, ScrValue v) { Scr_SetChildValue(Scr_PoolOf(array), c, v); };
  set(Scr_GetOrAddArrayIndex(array, 0), Scr_MakeObject(Scr_AddRefToObject(member)));
  set(Scr_GetOrAddArrayIndex(array, -1), Scr_MakeObject(member));
  set(Scr_GetOrAddArrayIndex(array, 300), SvString("x"));
  set(Scr_GetOrAddArrayIndex(array, 100000), SvInt(5));
  ScrStringId key = ScrStr_FromText("x", 0);
  Scr_GetOrAddChild(array, key);
  ScrStr_Release(key);
  const uint32_t size = Scr_GetArraySize(array);
  Scr_FreeGlobalArrayVariable();
  Scr_CreateGlobalArrayVariable();
  Scr_SetChildValue(0, Scr_GetGlobalArrayVariable(), Scr_MakeObject(array));

  Bytes file(4096);
  MemFile out;
  MemFile_InitForWriting(&out, file.size(), file.data(), false, false);
  Scr_ArchiveNumberAll(false);
  Scr_ArchiveFinishNumbering(false);
  Scr_WriteArchive(&out, false);
  MemFile_StartSegment(&out, -1);
  ASSERT_FALSE(out.error);
  file.resize(out.size);
  Scr_ArchiveReleaseObjects();
  const Bytes expected = {
      2, 0, 2, 0,                                 // two objects, both in the first group
      22 << 3, 5, 0,                              // 1: an array of five
      1, 2, 0, 0,                                 //   object 2 (no cache hit), key 0
      1 | 2 << 3, 1, 0xFF,                        //   object 2 again (the most recent), key -1
      2 << 3, 2, 0, 'x', 0, 2, 0x2C, 0x01,        //   "x" (first use), key 300
      6 << 3, 5, 0, 0, 0, 3, 0xA0, 0x86, 1, 0,    //   5, key 100000
      0, 4, 4, 0,                                 //   undefined, key "x" (string code 4)
      19 << 3, 0, 0,                              // 2: an empty struct
      1, 1 | 5 << 3,                              // the global value: object 1 (one past the third newest)
  };
  EXPECT_EQ(Decode(file, false), expected);

  // Read back into a runtime whose global array variable is gone.
  Scr_FreeGlobalArrayVariable();
  ASSERT_EQ(ReadAll(file, false, false), "");
  ScrValue global = Scr_GetChildScrValue(0, Scr_GetGlobalArrayVariable());
  ASSERT_EQ(global.type, SCR_OBJECT);
  const ScrVariableId restored = global.u.objectValue;
  EXPECT_EQ(Scr_GetObjectKind(restored), SCR_KIND_ARRAY);
  EXPECT_EQ(Scr_GetArraySize(restored), size);
  std::vector<std::string> children;
  const uint32_t pool = Scr_PoolOf(restored);
  for (uint32_t c = Scr_LastChild(restored); c; c = Scr_PrevSibling(pool, c)) {
    uint32_t k = Scr_GetChildKey(pool, c);
    std::string name = k < SCR_KEY_OBJECT_BASE ? std::string("'") + ScrStr_ToText(k) + "'"
                                               : std::to_string(static_cast<int32_t>(((k + 0x800000) & 0xFFFFFF) << 8) >> 8);
    children.push_back(name + " " + SvDescribe(Scr_GetChildScrValue(pool, c)));
  }
  EXPECT_EQ(children, (std::vector<std::string>{"0 object kind 19", "-1 object kind 19", "300 string 'x'", "100000 int 5",
                                                "'x' undefined"}));
  uint32_t first = Scr_FindArrayIndex(restored, 0);
  uint32_t second = Scr_FindArrayIndex(restored, -1);
  EXPECT_EQ(Scr_GetChildScrValue(pool, first).u.objectValue, Scr_GetChildScrValue(pool, second).u.objectValue);
}

TEST_F(Archive, TamperedArchiveIsRefused) {
  Add("test", kCounter);
  const uint32_t main = Load("test", {"main"})["main"];
  ASSERT_NE(main, 0u);
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  Scr_RunFrameWaits();
  const Bytes body = Decode(WriteAll(false), false);
  ASSERT_GT(body.size(), 12u);
  Scr_ShutdownRuntime();

  // A struct record of one child under canonical key 1 holding the given value.
  auto oneChild = [](const Bytes& value) { return Cat({U16(1), U16(1), {19 << 3}, U16(1), value, {1, 0, 0}, {0}}); };
  auto at = [](size_t offset, const Bytes& with, Bytes b) {
    std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(offset));
    return b;
  };
  // Enough references to one object to pass what its count can hold: saved stacks of
  // 2,048 values, each the object again.
  Bytes manyRefs = Cat({U16(1), U16(1), {19 << 3}, U16(40)});
  for (uint32_t s = 0; s < 40; ++s) {
    manyRefs.insert(manyRefs.end(), {96, 0, 8});  // a saved stack of 2,048 values
    Put32(manyRefs, main + 1);  // resuming at the second instruction
    manyRefs.insert(manyRefs.end(), {0, 0, 0, 0});  // no local object, time 0
    manyRefs.insert(manyRefs.end(), {1, 1, 0});    // object 1
    manyRefs.insert(manyRefs.end(), 2047, 1 | 2 << 3);
    manyRefs.insert(manyRefs.end(), {static_cast<uint8_t>(s + 1), 0, 0});
  }
  manyRefs.push_back(0);

  // A struct with a child for every record of its pool.
  Bytes manyChildren = Cat({U16(1), U16(1), {19 << 3}, U16(SCR_CHILD_POOL_SIZE)});
  for (uint32_t k = 1; k <= SCR_CHILD_POOL_SIZE; ++k) manyChildren.insert(manyChildren.end(), {0, static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 16)});
  manyChildren.push_back(0);
  // As many objects as there are numbers, while the runtime holds some already.
  Bytes manyObjects = Cat({U16(SCR_OBJECT_COUNT - 1), U16(0)});
  for (int32_t i = 1; i < SCR_OBJECT_COUNT; ++i) manyObjects.insert(manyObjects.end(), {19 << 3, 0, 0});
  manyObjects.push_back(0);

  // A full segment of seven empty objects of the given kinds: the level, the global object,
  // the four bookkeeping maps and a candidate dead-entity list head (0: none).
  auto roots = [](std::vector<uint8_t> kinds, uint16_t dead) {
    Bytes b = Cat({U32(0), U16(7), U16(2)});
    for (uint8_t k : kinds) b.insert(b.end(), {static_cast<uint8_t>(k << 3), 0, 0});
    b.push_back(0);
    for (uint16_t n : {1, 2, static_cast<int>(dead), 0, 0, 0, 0, 0, 0, 3, 4, 5, 6}) b = Cat({b, {0}, U16(n)});
    return b;
  };
  const std::vector<uint8_t> kRootKinds = {19, 19, 19, 22, 22, 22, 23};

  struct Case {
    const char* what;
    Bytes body;
    bool full;
    bool accepted;
  };
  const Case cases[] = {
      {"as written", body, true, true},
      {"cut after the counts", Bytes(body.begin(), body.begin() + 8), true, false},
      {"cut in the middle", Bytes(body.begin(), body.begin() + static_cast<long>(body.size() / 2)), true, false},
      {"last byte missing", Bytes(body.begin(), body.end() - 1), true, false},
      {"empty", {}, true, false},
      {"more objects than numbers", at(4, U16(0xFFFF), body), true, false},
      {"first group past the total", at(6, U16(0xFFFF), body), true, false},
      {"more children than the pool holds", manyChildren, false, false},
      {"more objects than the pool holds", manyObjects, false, false},
      {"not an object kind", at(8, {7 << 3}, body), true, false},
      {"valid partial", oneChild({6 << 3, 5, 0, 0, 0}), false, true},
      {"reference past the total", oneChild({1, 5, 0}), false, false},
      {"object value without an object", oneChild({1 | 2 << 3}), false, false},
      {"object type without a reference", oneChild({1 << 3}), false, false},
      {"not a value type", oneChild({15 << 3}), false, false},
      {"function at its start", oneChild(Cat({{9 << 3}, U32(main)})), false, true},
      {"function past its start", oneChild(Cat({{9 << 3}, U32(main + 1)})), false, false},
      {"code position at an instruction", oneChild(Cat({{7 << 3}, U32(main + 1)})), false, true},
      {"code position inside an operand", oneChild(Cat({{7 << 3}, U32(main + 2)})), false, false},
      {"code position outside the program", oneChild(Cat({{7 << 3}, U32(0xFFFFFF00u)})), false, false},
      {"saved stack as large as the value stack", oneChild(Cat({{96}, U16(2048), U32(main + 1), {0, 0, 0, 0}, Bytes(2048, 0)})), false, true},
      {"saved stack larger than the value stack", oneChild(Cat({{96}, U16(2049), U32(main + 1), {0, 0, 0, 0}, Bytes(2049, 0)})), false, false},
      {"saved stack resuming mid-operand", oneChild(Cat({{96}, U16(0), U32(main + 2), {0, 0, 0, 0}})), false, false},
      {"references past an object's count", manyRefs, false, false},
      {"entity of an unknown class", Cat({U16(1), U16(1), {168}, U16(0), U16(0xFF), U16(0), {0}}), false, false},
      {"last entity of its class", Cat({U16(1), U16(1), {168}, U16(2047), U16(0), U16(0), {0}}), false, true},
      {"entity past its class's count", Cat({U16(1), U16(1), {168}, U16(2048), U16(0), U16(0), {0}}), false, false},
      {"HUD element past its class's count", Cat({U16(1), U16(1), {168}, U16(1024), U16(1), U16(0), {0}}), false, false},
      {"array key of an unknown kind", Cat({U16(1), U16(1), {22 << 3}, U16(1), {0, 6}, {0}}), false, false},
      {"array index out of range", Cat({U16(1), U16(1), {22 << 3}, U16(1), {0, 3}, U32(0x7FFFFFFF), {0}}), false, false},
      {"object key without an object", Cat({U16(1), U16(1), {22 << 3}, U16(1), {0, 5}, U16(0), {0}}), false, false},
      {"string key without a text", Cat({U16(1), U16(1), {22 << 3}, U16(1), {0, 4}, U16(0), {0}}), false, false},
      {"thread record under an unknown tag", Cat({U16(1), U16(1), {6}, U16(0), U16(0), {0}}), false, false},
      {"roots of their kinds", roots(kRootKinds, 0), true, true},
      {"level object an array", roots({22, 19, 19, 22, 22, 22, 23}, 0), true, false},
      {"owner map a struct", roots({19, 19, 19, 19, 22, 22, 23}, 0), true, false},
      {"dead-entity head not a dead entity", roots(kRootKinds, 7), true, false},
      {"no level object", Cat({U32(0), U16(0), U16(0), {0}, Bytes(13, 2 << 3)}), true, false},
      {"root reference with a value's tag", Cat({U32(0), U16(0), U16(0), {0}, {1, 1, 0}, Bytes(12, 2 << 3)}), true, false},
  };
  const uint16_t counts[SCR_CLASS_COUNT] = {2048, 1024, 0, 0, 0, 0};
  Scr_SetArchiveObjectCounts(counts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool compressed : {false, true}) {
      const std::string error = ReadAll(Encode(c.body, compressed), compressed, c.full);
      if (c.accepted) {
        EXPECT_EQ(error, "");
      } else {
        EXPECT_NE(error, "");
        EXPECT_EQ(error.rfind("fatal", 0), std::string::npos) << error;
      }
    }
  }
  Scr_SetArchiveObjectCounts(nullptr);
  Scr_CreateRootObjects();
}

}  // namespace
