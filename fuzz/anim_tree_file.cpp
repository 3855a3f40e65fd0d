// Parses arbitrary text as an anim tree file (animtrees/<name>.atr, read from the game's
// files) with references to some of its names, as the tree load at level start does, then
// walks the set it built. Parse errors are fatal and reference errors drop errors, as at
// start-up; neither may leave anything behind that the next load trips over.
//
// Input: byte 0 the names referenced (bit i: the i-th of kNames), then the file's text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/xanim.h"
#include "core/error.h"
#include "core/parse.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "script/scr_animtree.h"
#include "script/scr_string.h"
#include "script/script.h"
#include "zone_support.h"

namespace {

const char* const kNames[8] = {"a", "b", "walk", "p", "q", "root", "blend", "x"};

std::string s_text;
const char* ReadText(const char* path) { return std::string(path) == "animtrees/t.atr" ? s_text.c_str() : nullptr; }

// What the level's hunk holds until the tree phase ends.
std::vector<void*> s_blocks;
void* Alloc(int32_t size) {
  s_blocks.push_back(std::calloc(1, static_cast<size_t>(size)));
  return s_blocks.back();
}

// Primitives name animation assets: "void" and "void_loop" are the defaults for names not
// linked here (a sync block's primitives must be real and looping).
void LinkAnimations() {
  static XAnim animations[5]{};
  static const struct {
    const char* name;
    bool looping;
  } kAnimations[] = {{"void", false}, {"void_loop", true}, {"p", true}, {"q", true}, {"a", false}};
  g_loadingZoneIndex = 1;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    ScrStr_InitTable();
    Scr_InitVariables();
    LinkAnimations();
    Scr_SetAnimTreeTextReader(&ReadText);
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 8192) return 0;
  s_text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const int32_t freeEntries = DB_GetFreeEntryCount();
  uint64_t slots[8] = {};
  Scr_BeginAnimTreePhase();
  try {
    Com_RunWithRecovery([&] {
      for (int i = 0; i < 8; ++i) {
        if (data[0] >> i & 1) Scr_AddAnimReference("t", kNames[i], &slots[i], 0);
      }
      Scr_LoadAnimTrees(&Alloc, 0);
      // Every reference received a place in the tree's set.
      const XAnimSet* set = Scr_FindAnimTreeAnims("t");
      for (int i = 0; i < 8; ++i) {
        if (!(data[0] >> i & 1)) continue;
        if (set == nullptr || (slots[i] & 0xFFFF) >= static_cast<uint64_t>(set->count)) __builtin_trap();
      }
      for (int32_t i = 0; set && i < set->count; ++i) {
        if (XAnim_IsPrimitive(set, i)) continue;
        const int32_t children = XAnim_GetChildCount(set, i);
        for (int32_t c = 0; c < children; ++c) {
          const int32_t child = XAnim_GetChildAnimIndex(set, i, c);
          if (child <= i || child >= set->count) __builtin_trap();  // children follow their node
        }
      }
    });
  } catch (const fuzzzone::Trapped&) {
    // A parse error: fatal at start-up.
  }
  Com_ResetParseSessions();
  Com_ResetErrorStateForTest();
  Scr_EndAnimTreePhase();
  for (void* p : s_blocks) std::free(p);
  s_blocks.clear();
  // Names the load gave defaults are taken back, so the pool never fills.
  if (DB_GetFreeEntryCount() != freeEntries) {
    DB_InitPools();
    DB_InitEntryPool();
    LinkAnimations();
  }
  return 0;
}
