// Anim tree files: node numbering, pruning and placeholders, references from game code and
// compiled code, parse errors, the tree limit and the tree check of animation arguments.
#include <cstdlib>
#include <map>

#include "core/parse.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "script/scr_animtree.h"
#include "script/scr_program.h"
#include "vm_test_support.h"

namespace {

std::map<std::string, std::string>* g_texts;

const char* ReadText(const char* path) {
  auto it = g_texts->find(path);
  return it == g_texts->end() ? nullptr : it->second.c_str();
}

// Primitives name animation assets: "void" is the default for the names not linked here;
// primitives under a sync block must be real, with the right looping flag.
void LinkAnimations() {
  static XAnim animations[5]{};
  static const struct {
    const char* name;
    bool looping;
  } kAnimations[] = {{"void", false}, {"void_loop", true}, {"p", true}, {"q", true}, {"a", false}};
  Sys_CreateDatabaseEvents();
  Sys_SetDatabaseIdle(false);
  DB_InitPools();
  DB_InitEntryPool();
  g_loadingZoneIndex = 1;  // linked as a zone's, not as defaults
  DB_LockWrite();
  for (int i = 0; i < 5; ++i) {
    animations[i].name = kAnimations[i].name;
    animations[i].flags = kAnimations[i].looping ? XANIM_FLAG_LOOPING : 0;
    XAssetHeader header{};
    header.data = &animations[i];
    DB_LinkXAssetEntry(ASSET_TYPE_XANIM, &header);
  }
  DB_UnlockWrite();
  g_loadingZoneIndex = 0;
}

// Sets live until the test ends, as a level's do until its hunk goes.
std::vector<void*> g_allocated;
void* Alloc(int32_t size) {
  g_allocated.push_back(std::calloc(1, static_cast<size_t>(size)));
  return g_allocated.back();
}

class AnimTrees : public ScriptVm {
 protected:
  void SetUp() override {
    ScriptVm::SetUp();
    g_texts = &texts_;
    LinkAnimations();
    Scr_SetAnimTreeTextReader(&ReadText);
    Scr_SetAnimCheck(false);
  }
  void TearDown() override {
    Scr_EndAnimTreePhase();
    Scr_SetAnimTreeTextReader(nullptr);
    Scr_SetAnimCheck(false);
    for (void* p : g_allocated) std::free(p);
    g_allocated.clear();
    DB_InitPools();
    DB_InitEntryPool();
    g_texts = nullptr;
    ScriptVm::TearDown();
  }
  // Game-code references to names of tree "t" (user 0); returns the anim index each received.
  std::vector<int32_t> Resolve(const std::string& text, const std::vector<std::string>& names) {
    texts_["animtrees/t.atr"] = text;
    std::vector<uint64_t> slots(names.size());
    Scr_BeginAnimTreePhase();
    for (size_t i = 0; i < names.size(); ++i) Scr_AddAnimReference("t", names[i].c_str(), &slots[i], 0);
    LoadTrees(0);
    std::vector<int32_t> out;
    for (uint64_t s : slots) out.push_back(static_cast<int32_t>(s & 0xFFFF));
    return out;
  }
  void LoadTrees(int32_t user) { Scr_LoadAnimTrees(&Alloc, user); }
  std::map<std::string, std::string> texts_;
};

TEST_F(AnimTrees, NodesAreNumberedNewestFirstWithAdditiveBlocksLast) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    std::vector<int32_t> indices;
    int32_t count;
  };
  const Case cases[] = {
      {"a\nb\nc\n", {"a", "b", "c", "root"}, {3, 2, 1, 0}, 4},
      // Unreferenced entries are dropped.
      {"a\nunused\nc\n", {"a", "c"}, {2, 1}, 3},
      // Comments are skipped; the last line needs no line break.
      {"// walks\na\n/* runs */ b", {"a", "b"}, {2, 1}, 3},
      // The additive block comes first in the file but after its siblings in the set.
      {"add : additive\n{\n  x\n}\nb\nc\n", {"add", "x", "b", "c"}, {3, 4, 2, 1}, 5},
      // A block's children follow all children of its parent; names are lowercased.
      {"Blend : LOOPSYNC\n{\n  p\n  q\n}\nr\n", {"blend", "p", "q", "r"}, {2, 4, 3, 1}, 5},
      // A referenced block whose entries nobody references keeps a placeholder.
      {"walk : loopsync\n{\n  w1\n}\n", {"walk", "void_loop"}, {1, 2}, 3},
      {"walk\n{\n  w1\n}\n", {"walk", "void"}, {1, 2}, 3},
      // An unreferenced block with a referenced entry stays.
      {"outer\n{\n  inner\n  other\n}\n", {"inner"}, {2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Resolve(c.text, c.names), c.indices);
    XAnimSet* set = Scr_FindAnimTreeAnims("t");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, c.count);
    Scr_EndAnimTreePhase();
  }
}

TEST_F(AnimTrees, UnreferencedTreeIsRootAndVoidUnlessTheCheckKeepsAll) {
  texts_["animtrees/t.atr"] = "a\nb\n";
  uint64_t slot = 0;
  Scr_BeginAnimTreePhase();
  Scr_AddAnimReference("t", "root", &slot, 0);
  LoadTrees(0);
  ASSERT_NE(Scr_FindAnimTreeAnims("t"), nullptr);
  EXPECT_EQ(Scr_FindAnimTreeAnims("t")->count, 2);
  EXPECT_EQ(slot, 0x10000u);  // tree 1, index 0
  Scr_EndAnimTreePhase();

  Scr_SetAnimCheck(true);
  EXPECT_EQ(Resolve("a\nb\n", {"root"}), std::vector<int32_t>{0});
  EXPECT_EQ(Scr_FindAnimTreeAnims("t")->count, 3);
}

TEST_F(AnimTrees, SecondLoadOfALoadedTreeChangesNothing) {
  Resolve("a\n", {"a"});
  XAnimSet* set = Scr_FindAnimTreeAnims("t");
  texts_["animtrees/t.atr"] = "a\nb\n";
  Scr_LoadAnimTree(1, &Alloc, 0);
  EXPECT_EQ(Scr_FindAnimTreeAnims("t"), set);
  EXPECT_EQ(set->count, 2);
}

TEST_F(AnimTrees, ParseErrorsAreFatal) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"b\nb\n", "duplicate animation"},
      {"a b\n", "FIXME: aliases not yet implemented"},
      {"a = b\n", "bad token"},
      {"}\n", "bad token"},
      {"a : fast\n{\n b\n}\n", "unknown anim property"},
      {"a : loopsync\nb\n", "properties cannot be applied to primitive animations"},
      {"a\n{ b\n}\n", "token not allowed after '{'"},
      {"a\n{\nb\n} c\n", "token not allowed after '}'"},
      {"{\nb\n}\n", "no animation specified for this block"},
      {"a\n{\nb\n", "unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    texts_["animtrees/t.atr"] = c.text;
    uint64_t slot = 0;
    Scr_BeginAnimTreePhase();
    Scr_AddAnimReference("t", "b", &slot, 0);
    EXPECT_EQ(QzTest_FatalMessage([] { Scr_LoadAnimTrees(&Alloc, 0); }), c.message);
    Com_ResetParseSessions();
    Com_ResetErrorStateForTest();
    Scr_EndAnimTreePhase();
  }
}

TEST_F(AnimTrees, GameCodeReferenceErrorsAreDropErrors) {
  uint64_t slot = 0;
  Scr_BeginAnimTreePhase();
  Scr_AddAnimReference("missing", "a", &slot, 0);
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadAnimTrees(&Alloc, 0); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "unknown anim tree 'missing'");
  Com_ResetErrorStateForTest();
  Scr_EndAnimTreePhase();

  texts_["animtrees/t.atr"] = "a\n";
  Scr_BeginAnimTreePhase();
  Scr_AddAnimReference("t", "nothere", &slot, 0);
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadAnimTrees(&Alloc, 0); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "animation 'nothere' not defined in anim tree 't'");
  Com_ResetErrorStateForTest();
  Scr_EndAnimTreePhase();

  // A referenced name in two blocks.
  texts_["animtrees/t.atr"] = "x\n{\n  a\n}\ny\n{\n  a\n}\n";
  Scr_BeginAnimTreePhase();
  Scr_AddAnimReference("t", "a", &slot, 0);
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadAnimTrees(&Alloc, 0); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "duplicate animation 'a' in 'animtrees/t.atr'");
}

TEST_F(AnimTrees, A128thTreeOfOneUserIsADropError) {
  Scr_BeginAnimTreePhase();
  int32_t number = 0;
  for (int32_t i = 1; i <= SCR_MAX_ANIMTREES; ++i) {
    Scr_UsingAnimTree(("t" + std::to_string(i)).c_str(), &number, 1);
    ASSERT_EQ(number, i);
  }
  Scr_UsingAnimTree("t5", &number, 1);
  EXPECT_EQ(number, 5);
  EXPECT_TRUE(QzTest_Unwound([&] { Scr_UsingAnimTree("t128", &number, 1); }));
  // The other user has a list of its own.
  Scr_UsingAnimTree("other", &number, 0);
  EXPECT_EQ(number, 1);
}

// Compiled code: 148 pushes the tree number, 146 the animation value; names come out of the
// anim set; the tree's structure enters the script checksum.
constexpr const char* kScript = R"(
function main
  50
  57
  148 t
  27 1
  105
  57
  146 "" b
  146 "" a
  28 1
  105
  57
  146 "" a
  27 5
  105
  57
  146 "" a
  27 6
  105
  52
)";

XAnimTree* s_otherTree;
XAnimTree s_ownTree;
std::vector<std::string>* g_animRecords;
void RecordAnim() {
  s_ownTree.anims = Scr_GetAnimTreeAnims(1);
  const uint32_t anim = Scr_ArgAnim(0, &s_ownTree);
  char text[64];
  std::snprintf(text, sizeof(text), "anim %x %s", anim, Scr_GetAnimDisplayName(anim));
  g_animRecords->push_back(text);
}
void AnimOfOtherTree() { Scr_ArgAnim(0, s_otherTree); }

TEST_F(AnimTrees, CompiledReferencesResolveAndRun) {
  texts_["animtrees/t.atr"] = "a\nb\n";
  Add("s", kScript);
  Scr_BeginLoadScripts();
  RegisterBuiltins();
  Scr_RegisterBuiltin(&RecordAnim, 0, 5);
  Scr_RegisterBuiltin(&AnimOfOtherTree, 0, 6);
  Scr_LoadScript("s");
  uint32_t main = Scr_GetFunctionOffset("s", ScrStr_Canonical("main"));
  Scr_EndLoadScripts();
  const int32_t before = Scr_GetScriptChecksum();
  LoadTrees(1);
  EXPECT_NE(Scr_GetScriptChecksum(), before);
  Scr_EndAnimTreePhase();
  ASSERT_NE(main, 0u);
  XAnimTree other{};
  XAnimSet otherSet{};
  other.anims = &otherSet;
  s_otherTree = &other;
  g_animRecords = &records_;
  EXPECT_EQ(ErrorsOf([&] { Scr_ReleaseThread(Scr_StartLevelThread(main, 0)); }), 1u);
  s_otherTree = nullptr;
  // Arguments are recorded first to last: the last pushed comes first. "a" is the newest
  // entry, so index 1; the anim from another tree's set is refused.
  EXPECT_EQ(records_, (std::vector<std::string>{"int 1", "tag 13, tag 13", "anim 10002 a"}));
  EXPECT_STREQ(Scr_GetAnimDisplayName(0x10000), "0");
  EXPECT_EQ(Scr_FindAnimTreeIndex(Scr_GetAnimTreeAnims(1), 1), 1);
}

TEST_F(AnimTrees, CompiledReferenceErrorsAreFatal) {
  texts_["animtrees/t.atr"] = "a\n";
  Add("undefined", "function main\n  50\n  148 t\n  146 \"\" nothere\n  52\n");
  Scr_BeginLoadScripts();
  Scr_LoadScript("undefined");
  Scr_EndLoadScripts();
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_LoadAnimTrees(&Alloc, 1); }), "animation 'nothere' not defined in anim tree 't'");
  Com_ResetErrorStateForTest();
  Scr_FreeScripts();

  Add("notree", "function main\n  50\n  146 \"\" a\n  52\n");
  Scr_BeginLoadScripts();
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_LoadScript("notree"); }), "#using_animtree was not specified");
  Com_ResetErrorStateForTest();
  Scr_FreeScripts();

  Add("badname", "function main\n  50\n  148 \"bad-name\"\n  52\n");
  Scr_BeginLoadScripts();
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_LoadScript("badname"); }), "bad anim tree name: bad-name");
}

}  // namespace
