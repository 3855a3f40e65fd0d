// The entity list's parser over inline entity texts: blocks, keys by id and by name, the
// add-on text, lookups and every error of a malformed list.
#include <gtest/gtest.h>

#include <string>

#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "core/hunk_user.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_string.h"

namespace {

// Inline text is handed to G_ResetSpawnVarParserOver, and G_ParseSpawnVars then reads one braced
// block per call into the store, replacing the block before it. The parser keeps its place between
// calls, so a reset has to come before each new text. Value looks a key up in the latest block.
// Keys can be given by name, which becomes a canonical string id, so the fixture prepares fresh
// script strings and a canonical buffer first.
class SpawnVarParser : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    QzTest_FreshScriptStrings();
    canonical_ = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
    Scr_AllocCanonicalBuffer(canonical_);
    store_ = {};
  }
  // The parser is taken off the test's text, and the canonical buffer is forgotten before the hunk
  // memory it was allocated from is destroyed, so neither is left pointing at memory that has
  // gone.
  void TearDown() override {
    G_ResetSpawnVarParserOver(nullptr, nullptr);
    Scr_ForgetCanonicalBuffer();
    Hunk_UserDestroy(canonical_);
    QzTest_FreshScriptStrings();
    ErrorTrapFixture::TearDown();
  }
  // Returns null for a missing key, so a failed string comparison reports it. The lookup's result
  // decides, not what it wrote to out.
  const char* Value(uint32_t key) {
    const char* out = nullptr;
    return G_SpawnVarLookup(&store_, key, nullptr, &out) ? out : nullptr;
  }
  SpawnVarStore store_;
  HunkUser* canonical_ = nullptr;
};

TEST_F(SpawnVarParser, ReadsBlocksInOrderThenReportsTheEnd) {
  G_ResetSpawnVarParserOver("{ \"123\" \"a b\" }\n{ }\n", nullptr);
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_EQ(store_.valid, 1);
  ASSERT_EQ(store_.count, 1);
  EXPECT_STREQ(Value(123), "a b");
  // An empty block is still a successful parse: count is 0 but valid stays 1. Only the end of the
  // list returns false and clears valid, so callers must not take a count of 0 for the end.
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_EQ(store_.count, 0);
  EXPECT_EQ(store_.valid, 1);
  EXPECT_FALSE(G_ParseSpawnVars(&store_));
  EXPECT_EQ(store_.valid, 0);
  EXPECT_FALSE(G_ParseSpawnVars(&store_));
}

TEST_F(SpawnVarParser, AKeyWithoutDigitsIsFollowedByItsName) {
  // Both 0 and x give no id, so the next token is read as the key's name and the one after it as
  // the value: three tokens for such a pair, but two for key 77.
  G_ResetSpawnVarParserOver("{ 0 \"classname\" \"light\" x \"origin\" \"1 2 3\" 77 \"\" }", nullptr);
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  ASSERT_EQ(store_.count, 3);
  EXPECT_EQ(store_.vars[0].key, ScrStr_Canonical("classname"));
  EXPECT_STREQ(store_.vars[0].value, "light");
  EXPECT_EQ(store_.vars[1].key, ScrStr_Canonical("origin"));
  EXPECT_STREQ(store_.vars[1].value, "1 2 3");
  EXPECT_EQ(store_.vars[2].key, 77u);
  EXPECT_STREQ(store_.vars[2].value, "");
}

TEST_F(SpawnVarParser, TheFirstOfARepeatedKeyWinsAndAMissingKeyGivesTheDefault) {
  G_ResetSpawnVarParserOver("{ 5 first 5 second }", nullptr);
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_STREQ(Value(5), "first");
  const char* out = nullptr;
  // A miss returns false yet still writes the default to out, so a caller may use out without
  // testing the result.
  EXPECT_FALSE(G_SpawnVarLookup(&store_, 6, "fallback", &out));
  EXPECT_STREQ(out, "fallback");
}

TEST_F(SpawnVarParser, TheListGoesOnInTheAddOnTextOnce) {
  const char* addOn = "{ 9 added }";
  G_ResetSpawnVarParserOver("{ 8 main }", addOn);
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_STREQ(Value(8), "main");
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_STREQ(Value(9), "added");
  // The add-on text is not read again once it runs out; further calls keep reporting the end until
  // a reset.
  EXPECT_FALSE(G_ParseSpawnVars(&store_));
  EXPECT_FALSE(G_ParseSpawnVars(&store_));
  // A reset starts over with both texts.
  G_ResetSpawnVarParserOver("{ 8 main }", addOn);
  EXPECT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_FALSE(G_ParseSpawnVars(&store_));
}

TEST_F(SpawnVarParser, ABlockMayGoOnAcrossIntoTheAddOnText) {
  // The main text ends inside an open block. Key 8 comes from it, key 9 and the closing brace from
  // the add-on, and both pairs land in one store.
  G_ResetSpawnVarParserOver("{ 8 main", "9 added }");
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  EXPECT_EQ(store_.count, 2);
  EXPECT_STREQ(Value(9), "added");
}

// Builds one block with keys 1 to count. Keys start at 1 because a 0 would make the parser take
// the following value for a key name.
std::string Pairs(int32_t count, int32_t valueLength) {
  std::string text = "{";
  for (int32_t i = 0; i < count; ++i) {
    text += ' ';
    text += std::to_string(i + 1);
    text += " \"";
    text.append(static_cast<size_t>(valueLength), 'v');
    text += '"';
  }
  text += " }";
  return text;
}

TEST_F(SpawnVarParser, MalformedListsAreDropErrors) {
  struct Case {
    std::string text;
    // Null where the text must parse without an error.
    const char* message;
  };
  // Two separate limits are tested from both sides. The pair limit takes 64 pairs and fails on the
  // 65th. The text limit fails with just three pairs, since 3 x 1,001 bytes with their ends make
  // 3,003, and it is reported under another function's name.
  const Case cases[] = {
      {"key value }", "\x1fG_ParseSpawnVars: found key when expecting {"},
      {"{ 1 one", "\x1fG_ParseSpawnVars: EOF without closing brace"},
      {"{ 1", "\x1fG_ParseSpawnVars: EOF without closing brace"},
      {"{ 0", "\x1fG_ParseSpawnVars: EOF without closing brace"},
      {"{ 1 }", "\x1fG_ParseSpawnVars: closing brace without data"},
      {Pairs(64, 1), nullptr},
      {Pairs(65, 1), "\x1fG_ParseSpawnVars: MAX_SPAWN_VARS"},
      {Pairs(2, 1022), nullptr},  // 2 x 1,023 bytes with their ends fit
      {Pairs(3, 1000), "\x1fG_AddSpawnVarToken: MAX_SPAWN_VARS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    G_ResetSpawnVarParserOver(c.text.c_str(), nullptr);
    if (!c.message) {
      EXPECT_TRUE(G_ParseSpawnVars(&store_));
      continue;
    }
    EXPECT_TRUE(QzTest_Unwound([&] { G_ParseSpawnVars(&store_); }));
    EXPECT_STREQ(Com_GetErrorMessage(), c.message);
    // An error partway through a block leaves the store marked invalid, so half-read pairs are not
    // taken for a block.
    EXPECT_EQ(store_.valid, 0);
    // The error state outlasts the unwound call, so it is cleared before the next case looks at
    // its own message.
    Com_ResetErrorStateForTest();
  }
}

TEST_F(SpawnVarParser, ALongTokenIsCutNotOverrun) {
  const std::string text = "{ 1 \"" + std::string(1500, 'x') + "\" }";
  G_ResetSpawnVarParserOver(text.c_str(), nullptr);
  ASSERT_TRUE(G_ParseSpawnVars(&store_));
  // The 1,500 characters come back as 1,023 at most, and the parse still succeeds: an overlong
  // value is shortened without an error.
  EXPECT_LE(std::string(Value(1)).size(), 1023u);
}

}  // namespace
