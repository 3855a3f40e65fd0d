/*
 * Checks how dvar values are written: through typed setters, as text, by name, from saved state
 * and from name-value lists. Most tests define dvars in the fresh registry the fixture provides,
 * write to them, and read the result from the handle or through a lookup by name. The saved-state
 * tests pass bytes through Stream, whose static callbacks feed Dvar_SaveState and Dvar_LoadState,
 * or through a MemFile. They overwrite the live values between save and load, so a restored value
 * can only have come from the saved bytes.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "core/memfile.h"
#include "core/parse.h"

namespace {

// Adds nothing to the fixture but a suite name. Because the fixture resets the registry before and
// after each test, tests can reuse short names such as "s" or "d" with other types.
class DvarSet : public DvarFixture {};

// Dvar_DefineEnum is given no entry count, so the closing null is what marks the end of the list.
// Valid indexes are 0 to 2.
const char* const kLevels[] = {"low", "medium", "high", nullptr};

// The typed setters: the value itself for the matching type, its text for a string dvar.
TEST_F(DvarSet, TypedSettersOnMatchingAndStringDvars) {
  // The lambdas capture nothing, which lets them convert to plain function pointers. Define and
  // set are separate so that the loop can reset the registry before either one runs. In the colour
  // row, 2 and -1 are limited to 1 and 0, and 0.5 is held as byte 128, which reads back as 128/255
  // = 0.501961.
  struct Case {
    const Dvar* (*define)();
    void (*set)(const Dvar*);
    const char* expected;
  } cases[] = {
      {[] { return Dvar_DefineBool("v", false, 0, ""); }, [](const Dvar* d) { Dvar_SetBool(d, true); }, "1"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetBool(d, true); }, "1"},
      {[] { return Dvar_DefineInt("v", 0, -10, 10, 0, ""); }, [](const Dvar* d) { Dvar_SetInt(d, -7); }, "-7"},
      {[] { return Dvar_DefineEnum("v", kLevels, 0, 0, ""); }, [](const Dvar* d) { Dvar_SetInt(d, 2); }, "high"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetInt(d, -7); }, "-7"},
      {[] { return Dvar_DefineFloat("v", 0, -10, 10, 0, ""); }, [](const Dvar* d) { Dvar_SetFloat(d, 2.25f); },
       "2.25"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetFloat(d, 2.25f); }, "2.25"},
      {[] { return Dvar_DefineVec3("v", 0, 0, 0, -10, 10, 0, ""); }, [](const Dvar* d) { Dvar_SetVec3(d, 1, 2, 3); },
       "1 2 3"},
      {[] { return Dvar_DefineVec3Color("v", 0, 0, 0, 1, 0, ""); },
       [](const Dvar* d) { Dvar_SetVec3(d, 1, 0.5f, 0); }, "1 0.5 0"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetVec3(d, 1, 2, 3); }, "1 2 3"},
      {[] { return Dvar_DefineColor("v", 0, 0, 0, 0, 0, ""); },
       [](const Dvar* d) { Dvar_SetColor(d, 1, 2, -1, 0.5f); }, "1 1 0 0.501961"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetColor(d, 1, 0, 0, 1); },
       "1 0 0 1"},
      {[] { return Dvar_DefineString("v", "", 0, ""); }, [](const Dvar* d) { Dvar_SetFromString(d, "words here"); },
       "words here"},
      {[] { return Dvar_DefineEnum("v", kLevels, 0, 0, ""); },
       [](const Dvar* d) { Dvar_SetFromString(d, "Medium"); }, "medium"},
      // An enum text that names no entry: the index -1337 fails the domain, the reset applies.
      {[] { return Dvar_DefineEnum("v", kLevels, 1, 0, ""); },
       [](const Dvar* d) {
         // Moves the value to "high" first. The expected "medium" then proves that the reset
         // value, index 1, was applied and not that the old value was simply kept.
         Dvar_SetInt(d, 2);
         Dvar_SetFromString(d, "ultra");
       },
       "medium"},
      {[] { return Dvar_DefineEnum("v", kLevels, 1, 0, ""); },
       [](const Dvar* d) {
         // Same setup for Dvar_SetFromText, which must fall back to the reset value in the same
         // way.
         Dvar_SetInt(d, 2);
         Dvar_SetFromText(d, "ultra");
       },
       "medium"},
      // Other types read the text by their own rules.
      {[] { return Dvar_DefineBool("v", true, 0, ""); }, [](const Dvar* d) { Dvar_SetInt(d, 0); }, "0"},
      {[] { return Dvar_DefineInt("v", 0, 0, 9, 0, ""); }, [](const Dvar* d) { Dvar_SetBool(d, true); }, "1"},
      {[] { return Dvar_DefineFloat("v", 0, 0, 9, 0, ""); }, [](const Dvar* d) { Dvar_SetInt(d, 3); }, "3"},
      {[] { return Dvar_DefineVec4("v", 0, 0, 0, 0, -9, 9, 0, ""); }, [](const Dvar* d) { Dvar_SetVec3(d, 1, 2, 3); },
       "1 2 3 0"},
      {[] { return Dvar_DefineVec4("v", 0, 0, 0, 0, -9, 9, 0, ""); },
       [](const Dvar* d) { Dvar_SetFromText(d, "1 2 3 4"); }, "1 2 3 4"},
  };
  for (const Case& c : cases) {
    // Every row defines a dvar named "v", often with another type, so the previous one has to be
    // gone first. Handles from an earlier row must not be used after this call.
    ResetAll();
    const Dvar* d = c.define();
    c.set(d);
    EXPECT_STREQ(Dvar_CurrentToString(d), c.expected);
  }
}

// Both setters shorten text without failing, but at different lengths. Each limit is one below a
// power of two, 2048 and 1024. The longer result is checked first, so the 1023 cannot be left over
// from the earlier call.
TEST_F(DvarSet, TextSettersCutLongTexts) {
  const Dvar* s = Dvar_DefineString("s", "", 0, "");
  std::string text(3000, 'a');
  Dvar_SetFromString(s, text.c_str());
  EXPECT_EQ(std::strlen(s->current.string), 2047u);
  Dvar_SetFromText(s, text.c_str());
  EXPECT_EQ(std::strlen(s->current.string), 1023u);
}

TEST_F(DvarSet, EnumTextThatNamesNoEntryIsReported) {
  const Dvar* e = Dvar_DefineEnum("e", kLevels, 0, DVAR_CONFIG, "");
  // The whole console output is compared, so the wording, the indentation of the entries and the
  // final newline are all part of what must stay the same.
  std::string out = Output([&] { Dvar_SetFromText(e, "ultra"); });
  EXPECT_EQ(out,
            "'ultra' is not a valid value for dvar 'e'\n  Domain is one of the following:\n   0: low\n   1: medium\n "
            "  2: high\n");
}

// The value 7 fails the check v < 5, so the call returns false and the dvar goes back to its
// default of 2, which passes.
TEST_F(DvarSet, ValueCheckThatRefusesTheCurrentValueRestoresTheDefault) {
  const Dvar* d = Dvar_DefineInt("d", 2, 0, 9, 0, "");
  Dvar_SetInt(d, 7);
  EXPECT_FALSE(Dvar_SetValueCheck(d, [](const Dvar*, DvarValue v) { return v.integer < 5; }));
  EXPECT_EQ(d->current.integer, 2);
  // A null check also returns false, so that result alone does not mean a value was refused.
  // Afterwards 7, which the earlier check rejected, can be set again.
  EXPECT_FALSE(Dvar_SetValueCheck(d, nullptr));
  Dvar_SetInt(d, 7);
  EXPECT_EQ(d->current.integer, 7);
}

// Writing to an unknown name through any of these five calls registers a string dvar, even when
// the value given is an int or a bool: 42 is held as the text "42".
TEST_F(DvarSet, ByNameSettersCreateExternalStringDvars) {
  Dvar_SetIntByName("n_int", 42);
  Dvar_SetBoolByName("n_bool", true);
  Dvar_SetStringByName("n_text", "hello");
  const Dvar* fromSource = Dvar_SetByNameFromSource("n_src", "x y", DVAR_SOURCE_SCRIPT);
  const Dvar* fromConsole = Dvar_SetFromConsole("n_con", "5");
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"n_int", "42"}, {"n_bool", "1"}, {"n_text", "hello"}, {"n_src", "x y"}, {"n_con", "5"}};
  for (const Case& c : cases) {
    const Dvar* d = Dvar_Find(c.name);
    // An assertion and not an expectation, because the lines below read through the pointer.
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->type, DVAR_TYPE_STRING);
    // Compares the whole flags word, so a dvar created this way may carry no flag besides
    // DVAR_EXTERNAL.
    EXPECT_EQ(d->flags, DVAR_EXTERNAL);
    EXPECT_STREQ(d->current.string, c.text);
  }
  EXPECT_EQ(fromSource, Dvar_Find("n_src"));
  EXPECT_EQ(fromConsole, Dvar_Find("n_con"));
  // Known names: the console form reports no new dvar.
  EXPECT_EQ(Dvar_SetFromConsole("n_con", "6"), nullptr);
  // The null result above does not mean failure: the value was still changed. A caller of the
  // console form has to look the name up if it needs the handle of a known dvar.
  EXPECT_STREQ(Dvar_Find("n_con")->current.string, "6");
  // Unlike the console form, this one returns the existing dvar when the name is already known.
  EXPECT_EQ(Dvar_SetByNameFromSource("n_src", "z", DVAR_SOURCE_SCRIPT), Dvar_Find("n_src"));
}

// Conversions on reading follow the stored type. The enum gives its index 2 as an int but false as
// a bool, the text "12abc" gives its leading number 12, and the float 1.5 drops its fraction to
// give 1. A missing name gives false, 0 and empty texts.
TEST_F(DvarSet, ByNameQueries) {
  Dvar_DefineBool("q_bool", true, 0, "");
  Dvar_DefineInt("q_int", -4, -10, 10, 0, "");
  Dvar_DefineEnum("q_enum", kLevels, 2, 0, "");
  Dvar_DefineString("q_text", "12abc", 0, "");
  Dvar_DefineFloat("q_float", 1.5f, 0, 2, 0, "");
  struct Case {
    const char* name;
    bool b;
    int32_t i;
    const char* text;
    const char* display;
  } cases[] = {
      {"q_bool", true, 1, "1", "1"},          {"q_int", true, -4, "-4", "-4"},
      {"q_enum", false, 2, "high", "high"},   {"q_text", true, 12, "12abc", "12abc"},
      {"q_float", true, 1, "1.5", "1.5"},     {"missing", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dvar_GetBoolByName(c.name), c.b) << c.name;
    EXPECT_EQ(Dvar_GetIntByName(c.name), c.i) << c.name;
    EXPECT_STREQ(Dvar_GetStringByName(c.name), c.text) << c.name;
    EXPECT_STREQ(Dvar_GetDisplayStringByName(c.name), c.display) << c.name;
  }
  // The fallback is used only for a name that is not registered; the existing dvar next to it
  // gives its own text.
  EXPECT_STREQ(Dvar_GetDisplayStringOrDefault("missing", "fallback"), "fallback");
  EXPECT_STREQ(Dvar_GetDisplayStringOrDefault("q_int", "fallback"), "-4");
}

// An in-memory byte channel for saved dvar state.
struct Stream {
  std::vector<uint8_t> bytes;
  // Moves forward only through Read. A test sets it back to 0 to replay the same bytes.
  size_t readPos = 0;
  // Static with a context pointer, so it can be handed over as a plain callback; the context must
  // be the Stream itself. Data is appended, so successive writes form one run of bytes.
  static void Write(void* context, int32_t size, void* data) {
    auto* s = static_cast<Stream*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    s->bytes.insert(s->bytes.end(), p, p + size);
  }
  static void Read(void* context, int32_t size, void* data) {
    auto* s = static_cast<Stream*>(context);
    auto* p = static_cast<uint8_t*>(data);
    // Past the end the rest is filled with zeros and readPos stays at the size. With two bytes
    // left and a size of 4, the caller gets those two bytes and then two zeros.
    for (int32_t i = 0; i < size; ++i) p[i] = s->readPos < s->bytes.size() ? s->bytes[s->readPos++] : 0;
  }
  // Four bytes in the machine's own byte order.
  void PutInt(int32_t v) { Write(this, 4, &v); }
  // A text is its length followed by its characters, with no terminator: "plain" takes 4 + 5 = 9
  // bytes. The const_cast only satisfies the callback's signature, since Write does not modify the
  // data.
  void PutText(const std::string& t) {
    PutInt(static_cast<int32_t>(t.size()));
    Write(this, static_cast<int32_t>(t.size()), const_cast<char*>(t.data()));
  }
};

TEST_F(DvarSet, SavedStateRoundTrip) {
  const Dvar* i = Dvar_DefineInt("g_score", 0, 0, 100, DVAR_SAVED, "");
  const Dvar* v = Dvar_DefineVec3("g_vec", 0, 0, 0, -10, 10, DVAR_SAVED, "");
  const Dvar* e = Dvar_DefineEnum("g_level", kLevels, 0, DVAR_SAVED, "");
  const Dvar* s = Dvar_DefineString("g_text", "", DVAR_SAVED, "");
  // Lacks DVAR_SAVED, so it must stay out of the stream. It is 9 when the state is saved and 1
  // when it is loaded, and has to remain 1.
  const Dvar* unsaved = Dvar_DefineInt("g_other", 0, 0, 100, 0, "");
  Dvar_SetInt(i, 42);
  Dvar_SetVec3(v, 1.5f, -2, 3);
  Dvar_SetInt(e, 2);
  Dvar_SetFromString(s, "with spaces");
  Dvar_SetInt(unsaved, 9);
  Stream stream;
  Dvar_SaveState(Stream::Write, &stream, DVAR_SAVED);

  Dvar_SetInt(i, 1);
  Dvar_SetVec3(v, 0, 0, 0);
  Dvar_SetInt(e, 0);
  Dvar_SetFromString(s, "");
  Dvar_SetInt(unsaved, 1);
  Dvar_LoadState(Stream::Read, &stream);
  // Loading must consume everything that was written, end marker included, so that data placed
  // after it in a larger stream would be read from the right position.
  EXPECT_EQ(stream.readPos, stream.bytes.size());
  EXPECT_EQ(i->current.integer, 42);
  EXPECT_STREQ(Dvar_CurrentToString(v), "1.5 -2 3");
  EXPECT_EQ(e->current.integer, 2);
  EXPECT_STREQ(s->current.string, "with spaces");
  EXPECT_EQ(unsaved->current.integer, 1);
}

// "b" is defined first, so registration order and hash order can differ. The test asks
// Dvar_HashName which name comes first and does not hard-code it.
TEST_F(DvarSet, SavedStateRecordsAreInHashOrder) {
  Dvar_DefineInt("b", 2, 0, 9, DVAR_SAVED, "");  // bucket 'b' * 119 & 1023
  Dvar_DefineInt("a", 1, 0, 9, DVAR_SAVED, "");
  Stream stream;
  Dvar_SaveState(Stream::Write, &stream, DVAR_SAVED);
  // Builds the layout by hand: name text, then value text for each dvar, then -1. Here that is two
  // records of 10 bytes plus 4, or 24 bytes in all.
  Stream expected;
  bool aFirst = Dvar_HashName("a") < Dvar_HashName("b");
  for (const char* name : aFirst ? std::vector<const char*>{"a", "b"} : std::vector<const char*>{"b", "a"}) {
    expected.PutText(name);
    expected.PutText(name[0] == 'a' ? "1" : "2");
  }
  // Stands where the next name's length would be. No real length is negative, so -1 can end the
  // list.
  expected.PutInt(-1);
  EXPECT_EQ(stream.bytes, expected.bytes);
}

// The only dvar lacks the requested flag, which leaves just the four marker bytes. Loading them
// must not add to the registry.
TEST_F(DvarSet, SavedStateWithNoMatchingDvarIsTheEndMarkerOnly) {
  Dvar_DefineInt("x", 1, 0, 9, 0, "");
  Stream stream;
  Dvar_SaveState(Stream::Write, &stream, DVAR_SAVED);
  Stream expected;
  expected.PutInt(-1);
  EXPECT_EQ(stream.bytes, expected.bytes);
  Dvar_LoadState(Stream::Read, &stream);
  EXPECT_EQ(Dvar_GetCount(), 1);
}

// Dvar_SetFromString keeps up to 2047 characters, so the cut at 1023 comes from the save and load
// path. Length 1023 is the longest that survives whole, and 1024 loses one character.
TEST_F(DvarSet, SavedTextsAreCutTo1023) {
  const Dvar* s = Dvar_DefineString("s", "", DVAR_SAVED, "");
  for (size_t length : {1023u, 1024u}) {
    std::string text(length, 'k');
    Dvar_SetFromString(s, text.c_str());
    Stream stream;
    Dvar_SaveState(Stream::Write, &stream, DVAR_SAVED);
    // Emptied so that the length measured below comes from the stream.
    Dvar_SetFromString(s, "");
    Dvar_LoadState(Stream::Read, &stream);
    EXPECT_EQ(std::strlen(s->current.string), 1023u) << length;
  }
}

// Saved state comes from another process: it changes registered dvars only, and never one
// that a checked source may not change.
TEST_F(DvarSet, LoadedStateChangesOnlyWhatItMay) {
  const Dvar* plain = Dvar_DefineInt("plain", 0, 0, 9, DVAR_SAVED, "");
  const Dvar* readOnly = Dvar_DefineInt("ro", 0, 0, 9, DVAR_SAVED | DVAR_READONLY, "");
  const Dvar* writeProtected = Dvar_DefineInt("wp", 0, 0, 9, DVAR_SAVED | DVAR_WRITEPROTECTED, "");
  const Dvar* cheat = Dvar_DefineInt("ch", 0, 0, 9, DVAR_SAVED | DVAR_CHEAT, "");
  Stream stream;
  // The value 5 lies inside every domain here, so a refusal can only come from the flags, or from
  // the name being unknown.
  for (const char* name : {"plain", "ro", "wp", "ch", "unknown_dvar"}) {
    stream.PutText(name);
    stream.PutText("5");
  }
  stream.PutInt(-1);
  Dvar_SetCheatPermission(false);
  Dvar_LoadState(Stream::Read, &stream);
  EXPECT_EQ(plain->current.integer, 5);
  EXPECT_EQ(readOnly->current.integer, 0);
  EXPECT_EQ(writeProtected->current.integer, 0);
  EXPECT_EQ(cheat->current.integer, 0);
  EXPECT_EQ(Dvar_Find("unknown_dvar"), nullptr);
  // Replays the same bytes with cheats permitted; the only thing that changed is the permission,
  // and now the cheat dvar accepts its value.
  stream.readPos = 0;
  Dvar_SetCheatPermission(true);
  Dvar_LoadState(Stream::Read, &stream);
  EXPECT_EQ(cheat->current.integer, 5);
}

TEST_F(DvarSet, OversizedSavedLengthsAreADropError) {
  // As a value length, 1024 is one more than the longest text allowed, and -2 is negative. "plain"
  // is not registered in this test, so the error does not depend on the name being known.
  for (int32_t bad : {1024, -2}) {
    Stream stream;
    stream.PutText("plain");
    stream.PutInt(bad);
    stream.PutInt(-1);
    EXPECT_TRUE(QzTest_Unwound([&] { Dvar_LoadState(Stream::Read, &stream); })) << bad;
    EXPECT_NE(std::string(Com_GetErrorMessage()).find("SAVE_STRING_MAX_SIZE exceeded in save game"),
              std::string::npos);
    // Clears the active error so that the next pass can raise one of its own.
    Com_ResetErrorStateForTest();
  }
  Stream stream;
  // The limit applies to the length of a name too, not only to that of a value.
  stream.PutInt(5000);
  EXPECT_TRUE(QzTest_Unwound([&] { Dvar_LoadState(Stream::Read, &stream); }));
  Com_ResetErrorStateForTest();
}

TEST_F(DvarSet, SavedStateTravelsInAMemoryFile) {
  const Dvar* i = Dvar_DefineInt("g_score", 0, 0, 100, DVAR_SAVED, "");
  const Dvar* s = Dvar_DefineString("g_text", "", DVAR_SAVED, "");
  Dvar_SetInt(i, 42);
  Dvar_SetFromString(s, "kept text");
  // Shared by the writer and the reader, so it has to outlive both.
  std::vector<uint8_t> buffer(65536);
  MemFile out{};
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  Dvar_SaveToMemFile(&out, DVAR_SAVED);
  // Comes after the last write and before out.size is taken as the length to read.
  MemFile_StartSegment(&out, -1);
  ASSERT_FALSE(out.error);
  Dvar_SetInt(i, 0);
  Dvar_SetFromString(s, "");
  MemFile in{};
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  Dvar_LoadFromMemFile(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(i->current.integer, 42);
  EXPECT_STREQ(s->current.string, "kept text");
}

// Shell-shock files: name-value lines for a list of registered dvars.
TEST_F(DvarSet, ListFromText) {
  // Readies the parser before the list text is read.
  Com_InitParse();
  static const char* const names[] = {"sh_a", "sh_b", "sh_c"};
  for (const char* name : names) Dvar_DefineInt(name, 1, 0, 9, 0, "");
  // Moves sh_c away from its default of 1, so that the return to 1 can be seen.
  Dvar_SetInt(Dvar_Find("sh_c"), 4);
  // The value is false although listed dvars were still changed: this text holds an unknown name
  // and leaves out sh_c. Names match without regard to case, and words after the value are
  // ignored.
  EXPECT_FALSE(Dvar_SetListFromText(names, 3, "sh_a 5\nSH_B 2 trailing words\nunknown 3\nsh_a 7\n", "shock"));
  EXPECT_EQ(Dvar_Find("sh_a")->current.integer, 7) << "the later line wins";
  EXPECT_EQ(Dvar_Find("sh_b")->current.integer, 2);
  EXPECT_EQ(Dvar_Find("sh_c")->current.integer, 1) << "unlisted in the text: back to its default";
  // Each listed name appears once and there are no others, so the result is true; the order of the
  // lines does not matter.
  EXPECT_TRUE(Dvar_SetListFromText(names, 3, "sh_c 3\nsh_b 8\nsh_a 6\n", "shock"));
  EXPECT_EQ(Dvar_Find("sh_c")->current.integer, 3);
}

}  // namespace
