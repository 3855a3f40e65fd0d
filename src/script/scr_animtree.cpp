// Anim tree files: collecting references, parsing "animtrees/%s.atr", numbering the nodes
// into an anim set and writing the animation values into the references.
#include "script/scr_animtree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/hunk.h"
#include "core/parse.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"
#include "script/scr_load.h"
#include "script/scr_program.h"

namespace {

// A referenced name and its list of pending slots (null once resolved).
struct AnimName {
  std::string name;
  // The pending slots form a list threaded through the slots themselves: each slot's 8 bytes hold
  // the address of the slot added before it, and the oldest holds null.
  uint8_t* first;
};

// A record starts with hasNames true and a null set; Scr_LoadAnimTree flips both once all names
// are resolved. Other code names a record by its index in s_map plus one, so 0 can mean none.
struct TreeRecord {
  std::string name;
  bool hasNames;  // the referenced-names list exists until the tree is built
  std::vector<AnimName> names;
  XAnimSet* set;
};

// Parse tree: a block's entries in file order.
struct ParseNode {
  std::string name;
  bool block = false;
  uint16_t flags = 0;
  std::vector<ParseNode> entries;
};

std::vector<TreeRecord> s_map;  // the anim tree map of the phase
bool s_phaseOpen;
int32_t s_userTrees[SCR_ANIMTREE_USERS][SCR_MAX_ANIMTREES + 1];  // map record + 1
// Outlives s_map: Scr_EndAnimTreePhase leaves it filled, so tree numbers can still be turned into
// sets after the phase.
XAnimSet* s_userSets[SCR_ANIMTREE_USERS][SCR_MAX_ANIMTREES + 1];
int32_t s_userCount[SCR_ANIMTREE_USERS];
ScrUsingAnimTree s_using;
bool s_animCheck;
const char* (*s_reader)(const char*) = nullptr;

// literal: shown as it is rather than looked up as a localisation key.
[[noreturn]] void Drop(const char* format, const char* a, const char* b, bool literal = true) {
  char text[1024];
  std::snprintf(text, sizeof(text), format, a, b);
  Com_RaiseError(ERR_DROP, literal ? ERR_LITERAL "%s" : "%s", text);
  throw ComErrorUnwind{};
}

int32_t FindTree(const std::string& name) {
  for (size_t i = 0; i < s_map.size(); ++i) {
    if (s_map[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string Lower(const char* text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void* NextSlot(const uint8_t* slot) {
  void* next;
  std::memcpy(&next, slot, sizeof(next));
  return next;
}

// Puts the slot at the head of the name's list. With slots A and then B for one name, A holds
// null, B holds A's address and first is B. The slot must stay valid and untouched until the tree
// loads, because its bytes are the list.
void AddReference(TreeRecord& tree, const std::string& name, void* slot) {
  auto* s = static_cast<uint8_t*>(slot);
  for (AnimName& n : tree.names) {
    if (n.name != name) continue;
    std::memcpy(s, &n.first, sizeof(n.first));
    n.first = s;
    return;
  }
  uint8_t* none = nullptr;
  std::memcpy(s, &none, sizeof(none));
  tree.names.insert(tree.names.begin(), AnimName{name, s});
}

AnimName* FindName(TreeRecord& tree, const std::string& name) {
  for (AnimName& n : tree.names) {
    if (n.name == name) return &n;
  }
  return nullptr;
}

// ---- Parsing ----

struct ParseState {
  const char* cursor;
  TreeRecord* tree;
};

bool IsName(const char* t) {
  if (!*t) return false;
  for (; *t; ++t) {
    char c = *t;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

uint16_t PropertyFlag(const char* word) {
  static const struct {
    const char* word;
    uint16_t flag;
  } kWords[] = {{"loopsync", XANIM_NODE_LOOPSYNC},
                {"nonloopsync", XANIM_NODE_NONLOOPSYNC},
                {"complete", XANIM_NODE_COMPLETE},
                {"additive", XANIM_NODE_ADDITIVE}};
  for (const auto& w : kWords) {
    if (Lower(word) == w.word) return w.flag;
  }
  return 0;
}

// Looks in this block only. The same name in two different blocks passes here and is caught by
// Resolve if it is referenced.
bool HasEntry(const ParseNode& block, const std::string& name) {
  for (const ParseNode& e : block.entries) {
    if (e.name == name) return true;
  }
  return false;
}

// Reads entries into block until a closing brace (false) or the end of the text (true).
bool ParseBlock(ParseState& st, ParseNode& block, bool addPlaceholder, bool loopPlaceholder, bool keepAll, bool top) {
  // pending: the last entry is a name that no block has been opened for yet. removable: that entry
  // is unreferenced and goes unless it turns out to be a block with something left in it.
  bool pending = false;
  bool removable = false;
  uint16_t flags = 0;
  bool atEnd = true;
  for (;;) {
    const char* tok = Com_ParseAcrossLines(&st.cursor);
    if (!*tok) break;
    bool open = false;
    if (IsName(tok)) {
      // A new name shows that the previous one was a primitive; if unreferenced it is dropped
      // here, so it takes no index in the set.
      if (pending && removable) block.entries.pop_back();
      std::string name = Lower(tok);
      if (HasEntry(block, name)) Scr_FatalCompileError(nullptr, "duplicate animation");
      block.entries.push_back(ParseNode{name});
      pending = true;
      removable = !keepAll && !FindName(*st.tree, name) && !s_animCheck;
      flags = 0;
      const char* next = Com_ParseOnLine(&st.cursor);
      // The name may still be a block: its brace can stand on a following line, which the next
      // turn of the loop sees with pending set.
      if (!*next) continue;
      if (IsName(next)) Scr_FatalCompileError(nullptr, "FIXME: aliases not yet implemented");
      if (std::strcmp(next, ":") != 0) Scr_FatalCompileError(nullptr, "bad token");
      for (const char* word = Com_ParseOnLine(&st.cursor); *word; word = Com_ParseOnLine(&st.cursor)) {
        uint16_t f = PropertyFlag(word);
        if (!f) Scr_FatalCompileError(nullptr, "unknown anim property");
        flags = static_cast<uint16_t>(flags | f);
      }
      // The cursor may be null once the text has run out; the empty token then fails the brace
      // check below.
      const char* brace = st.cursor ? Com_ParseAcrossLines(&st.cursor) : "";
      if (std::strcmp(brace, "{") != 0) {
        Scr_FatalCompileError(nullptr, "properties cannot be applied to primitive animations");
      }
      open = true;
    } else if (std::strcmp(tok, "{") == 0) {
      open = true;
    } else if (std::strcmp(tok, "}") == 0) {
      if (*Com_ParseOnLine(&st.cursor)) Scr_FatalCompileError(nullptr, "token not allowed after '}'");
      if (top) Scr_FatalCompileError(nullptr, "bad token");
      atEnd = false;
      break;
    } else {
      Scr_FatalCompileError(nullptr, "bad token");
    }
    if (!open) continue;
    if (*Com_ParseOnLine(&st.cursor)) Scr_FatalCompileError(nullptr, "token not allowed after '{'");
    // Closing a block clears pending, so a second brace after the same name ends up here.
    if (!pending) Scr_FatalCompileError(nullptr, "no animation specified for this block");
    // The reference stays good through the recursion, which adds only to child.entries and not to
    // block.entries.
    ParseNode& child = block.entries.back();
    child.block = true;
    const bool keep = !removable;
    // A kept block asks for a placeholder so that it cannot end up empty and vanish. A complete
    // block that is kept passes keepAll down, so its whole subtree stays, referenced or not.
    if (ParseBlock(st, child, keep, (flags & XANIM_NODE_LOOPSYNC) != 0,
                   keepAll || ((flags & XANIM_NODE_COMPLETE) && keep), false)) {
      Scr_FatalCompileError(nullptr, "unexpected end of file");
    }
    // Only a block that is not kept can come back empty. An unreferenced block with a surviving
    // entry stays, as the path to that entry.
    if (child.entries.empty()) {
      block.entries.pop_back();
    } else {
      child.flags = flags;
    }
    pending = false;
  }
  if (pending && removable) block.entries.pop_back();
  // Runs after the last removal, so a kept block whose entries were all dropped still gets one
  // child: void_loop under a loopsync block, otherwise void.
  if (addPlaceholder && block.entries.empty()) block.entries.push_back(ParseNode{loopPlaceholder ? "void_loop" : "void"});
  return atEnd;
}

// ---- Building ----

struct BuildState {
  XAnimSet* set;
  TreeRecord* tree;
  int32_t number;
  int32_t user;
};

void Resolve(BuildState& b, const std::string& name, int32_t index) {
  AnimName* n = FindName(*b.tree, name);
  if (!n) return;
  // A resolved name stays in the list with a null first, so a second node of the same name is
  // recognised here.
  if (!n->first) Drop("duplicate animation '%s' in 'animtrees/%s.atr'", name.c_str(), b.tree->name.c_str());
  // Tree 2, animation 5 gives 0x20005. All 8 bytes of the slot are overwritten, the upper half
  // with zeros, so the link to the next slot has to be read first.
  const uint64_t value = (static_cast<uint32_t>(b.number) << 16) | static_cast<uint32_t>(index);
  for (uint8_t* slot = n->first; slot;) {
    auto* next = static_cast<uint8_t*>(NextSlot(slot));
    std::memcpy(slot, &value, sizeof(value));
    slot = next;
  }
  n->first = nullptr;
}

void Checksum(uint32_t x) { Scr_SetScriptChecksum(static_cast<int32_t>(static_cast<uint32_t>(Scr_GetScriptChecksum()) * 31u + x)); }

// Counts the block and everything under it, which is the size the anim set is created with. A root
// with a primitive a and a block b of c and d gives 1 + 1 + 3 = 5.
int32_t CountNodes(const ParseNode& block) {
  if (block.entries.empty()) return 0;
  int32_t n = 1;
  for (const ParseNode& e : block.entries) n += e.block ? CountNodes(e) : 1;
  return n;
}

// Numbers block's children from firstChild; returns the next free index.
int32_t Build(BuildState& b, const ParseNode& block, int32_t index, int32_t firstChild, uint16_t flags) {
  // Children get adjacent indices from firstChild, and the children of block children follow after
  // them. For a root with a and a block b of c and d, root is 0, b is 1, a is 2, d is 3, c is 4,
  // and 5 is returned, matching CountNodes.
  const int32_t m = static_cast<int32_t>(block.entries.size());
  XAnim_SetBlendNode(b.set, index, block.name.c_str(), firstChild, m, flags);
  // Only the scripts' trees enter the script checksum, and only by shape: indices, child counts
  // and flags, not names.
  if (b.user == 1) {
    for (uint32_t x : {static_cast<uint32_t>(index), static_cast<uint32_t>(firstChild), static_cast<uint32_t>(m),
                       static_cast<uint32_t>(flags & 0xFFFF)}) {
      Checksum(x);
    }
  }
  int32_t next = firstChild + m;
  int32_t child = firstChild;
  // The first pass numbers primitives and non-additive blocks, the second the additive blocks, so
  // additive ones end up behind their siblings. Each pass runs backwards through file order.
  // Changing this order changes the values written into references and the checksum.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = block.entries.rbegin(); it != block.entries.rend(); ++it) {
      const bool additive = it->block && (it->flags & XANIM_NODE_ADDITIVE);
      if (additive != (pass == 1)) continue;
      if (it->block) {
        next = Build(b, *it, child, next, it->flags);
      } else {
        XAnim_SetPrimitive(b.set, child, it->name.c_str());
        if (b.user == 1) Scr_SetScriptChecksum(static_cast<int32_t>(static_cast<uint32_t>(child) + static_cast<uint32_t>(Scr_GetScriptChecksum()) * 31u));
      }
      Resolve(b, it->name, child);
      ++child;
    }
  }
  return next;
}

// The tree's text in temporary hunk memory (or the reader's), freed when it goes.
struct TreeText {
  const char* text = nullptr;
  void* temp = nullptr;
  explicit TreeText(const char* path) {
    if (s_reader) {
      text = s_reader(path);
      return;
    }
    if (DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, path)) return;
    const RawFile* raw = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, path, 0).rawfile;
    if (!raw) return;
    const int32_t size = DB_GetRawFileBufferSize(raw);
    temp = Hunk_AllocateTempMemory(static_cast<size_t>(size));
    DB_InflateRawFile(raw, static_cast<char*>(temp), size);
    text = static_cast<const char*>(temp);
  }
  ~TreeText() {
    if (temp) Hunk_FreeTempMemory(temp);
  }
  TreeText(const TreeText&) = delete;
  TreeText& operator=(const TreeText&) = delete;
};

// Ends the parse session however the parse leaves.
struct ParseSessionScope {
  ParseSessionScope() {
    Com_BeginParseSession("Scr_AnimTreeParse");
    Com_SetParseSpaceDelimited(false);
  }
  ~ParseSessionScope() { Com_EndParseSession(); }
  ParseSessionScope(const ParseSessionScope&) = delete;
  ParseSessionScope& operator=(const ParseSessionScope&) = delete;
};

bool ValidUser(int32_t user) { return user >= 0 && user < SCR_ANIMTREE_USERS; }

}  // namespace

void Scr_FatalCompileError(const void* codePos, const char* format, ...) {
  (void)codePos;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Sys_Error("%s", text);
}

void Scr_BeginAnimTreePhase() {
  s_map.clear();
  s_phaseOpen = true;
  s_using = ScrUsingAnimTree{0, 0};
  // Both users start over: the map that numbered their trees is new, and a list kept from the
  // last level would fill up after enough level changes.
  for (int32_t u = 0; u < SCR_ANIMTREE_USERS; ++u) {
    s_userCount[u] = 0;
    std::memset(s_userTrees[u], 0, sizeof(s_userTrees[u]));
    std::memset(s_userSets[u], 0, sizeof(s_userSets[u]));
  }
}

void Scr_EndAnimTreePhase() {
  s_map.clear();
  s_map.shrink_to_fit();
  s_using = ScrUsingAnimTree{0, 0};
  // A second call finds the phase closed and does not release the loading user's strings again.
  if (s_phaseOpen) ScrStr_ReleaseUser(SCR_STRING_USER_LOADING);
  s_phaseOpen = false;
}

bool Scr_IsAnimTreePhaseOpen() { return s_phaseOpen; }

ScrUsingAnimTree Scr_SaveUsingAnimTree() {
  ScrUsingAnimTree saved = s_using;
  // Clears the current tree as well, so a file compiled in between starts without one until the
  // saved value is restored.
  s_using = ScrUsingAnimTree{0, 0};
  return saved;
}
void Scr_RestoreUsingAnimTree(ScrUsingAnimTree saved) { s_using = saved; }
int32_t Scr_GetUsingAnimTreeNumber() { return s_using.number; }

int32_t Scr_UsingAnimTree(const char* treeName, int32_t* number, int32_t user) {
  if (!s_phaseOpen) Scr_BeginAnimTreePhase();
  const std::string name = Lower(treeName);
  // Records are shared by both users, numbers are not. If user 1 adds tree x and user 0 then adds
  // tree y, y is record 2 but number 1 in user 0's list.
  int32_t t = FindTree(name);
  *number = 0;
  if (t >= 0) {
    for (int32_t i = 1; i <= s_userCount[user]; ++i) {
      if (s_userTrees[user][i] == t + 1) *number = i;
    }
    return t + 1;
  }
  if (s_userCount[user] >= SCR_MAX_ANIMTREES) {
    Drop("too many anim trees: '%s' would be number %s", name.c_str(), "128");
  }
  // May move the records, so a TreeRecord reference must not be held across this call.
  s_map.push_back(TreeRecord{name, true, {}, nullptr});
  t = static_cast<int32_t>(s_map.size());
  *number = ++s_userCount[user];
  s_userTrees[user][*number] = t;
  return t;
}

void Scr_SetUsingAnimTree(const char* treeName, const void* codePos) {
  if (!Scr_IsIdentifier(treeName)) Scr_FatalCompileError(codePos, "bad anim tree name: %s", treeName);
  s_using.tree = Scr_UsingAnimTree(treeName, &s_using.number, 1);
}

void Scr_AddUsingAnimReference(void* slot, ScrStringId name, const void* codePos) {
  if (!s_using.tree) Scr_FatalCompileError(codePos, "#using_animtree was not specified");
  AddReference(s_map[static_cast<size_t>(s_using.tree - 1)], ScrStr_ToText(name), slot);
}

void Scr_AddAnimReference(const char* treeName, const char* animName, void* slot, int32_t user) {
  if (!ValidUser(user)) return;
  int32_t number;
  const int32_t t = Scr_UsingAnimTree(treeName, &number, user);
  AddReference(s_map[static_cast<size_t>(t - 1)], Lower(animName), slot);
}

void Scr_LoadAnimTrees(XAnimAllocFn alloc, int32_t user) {
  if (!ValidUser(user)) return;
  for (int32_t i = 1; i <= s_userCount[user]; ++i) Scr_LoadAnimTree(i, alloc, user);
}

void Scr_LoadAnimTree(int32_t number, XAnimAllocFn alloc, int32_t user) {
  if (!ValidUser(user) || number < 1 || number > s_userCount[user] || !s_userTrees[user][number]) return;
  // The stored record index leads into s_map, so loading has to happen before the phase ends and
  // empties the map.
  TreeRecord& tree = s_map[static_cast<size_t>(s_userTrees[user][number] - 1)];
  if (tree.set) return;
  if (!tree.hasNames) {
    s_userSets[user][number] = nullptr;
    return;
  }
  const std::string path = "animtrees/" + tree.name + ".atr";
  ParseNode root{"root"};
  {
    TreeText text(path.c_str());
    if (!text.text) Drop("unknown anim tree '%s'%s", tree.name.c_str(), "", false);
    // Declared after text, so the session ends before the text it reads is freed. The nodes keep
    // their own copies of the names and outlive both.
    ParseSessionScope session;
    ParseState st{text.text, &tree};
    ParseBlock(st, root, true, false, false, true);
  }
  if (root.entries.empty()) Drop("unknown anim tree '%s'%s", tree.name.c_str(), "", false);
  XAnimSet* set = XAnim_CreateAnimSet(tree.name.c_str(), CountNodes(root), alloc);
  BuildState b{set, &tree, number, user};
  Resolve(b, "root", 0);
  Build(b, root, 0, 1, 0);
  XAnim_ValidateSyncFlags(set, 0, tree.name.c_str());
  s_userSets[user][number] = set;
  // A name with slots left was not found in the file, and its slots still hold list addresses
  // rather than values, so loading cannot go on. The newest slot tells whether the reference lies
  // in compiled code, and that selects the error.
  for (const AnimName& n : tree.names) {
    if (!n.first) continue;
    if (Scr_IsInProgramRegion(n.first)) {
      Scr_FatalCompileError(n.first, "animation '%s' not defined in anim tree '%s'", n.name.c_str(), tree.name.c_str());
    }
    Drop("animation '%s' not defined in anim tree '%s'", n.name.c_str(), tree.name.c_str());
  }
  tree.names.clear();
  tree.hasNames = false;
  tree.set = set;
}

XAnimSet* Scr_FindAnimTreeAnims(const char* treeName) {
  const int32_t t = FindTree(Lower(treeName));
  // Null also for a tree that has a record but is not loaded, and after the phase, when the map is
  // empty.
  return t < 0 ? nullptr : s_map[static_cast<size_t>(t)].set;
}

XAnimSet* Scr_GetAnimTreeAnims(int32_t number) {
  if (number < 1 || number > SCR_MAX_ANIMTREES) return nullptr;
  return s_userSets[1][number];
}

int32_t Scr_FindAnimTreeIndex(const XAnimSet* set, int32_t user) {
  if (!ValidUser(user) || !set) return 0;
  for (int32_t i = s_userCount[user]; i >= 1; --i) {
    if (s_userSets[user][i] == set) return i;
  }
  return 0;
}

void Scr_SetAnimCheck(bool on) { s_animCheck = on; }
void Scr_SetAnimTreeCheck(bool check) { Scr_SetAnimCheck(check); }

void Scr_SetAnimTreeTextReader(const char* (*read)(const char* path)) { s_reader = read; }

const char* Scr_GetAnimDisplayName(uint32_t anim) {
  // Splits the value that Resolve wrote: 0x20005 is tree 2, animation 5.
  const XAnimSet* set = Scr_GetAnimTreeAnims(static_cast<int32_t>(anim >> 16));
  const int32_t index = static_cast<int32_t>(anim & 0xFFFF);
  if (!set || index >= set->count) return "";
  return XAnim_GetName(set, index);
}
