// Placeholders for the parts of the game script runtime that are not built yet.
#include "script/scr_program.h"
#include "script/script.h"

// not built yet: no anim tree is loaded, so animations have no name.
const char* Scr_GetAnimDisplayName(uint32_t anim) {
  (void)anim;
  return "";
}

// not built yet: no anim tree is loaded.
void Scr_SetAnimTreeCheck(bool check) { (void)check; }

#include "script/scr_anim_trees.h"

// not built yet: no anim tree file is loaded.
XAnimSet* Scr_FindAnimTreeAnims(const char*) { return nullptr; }

// not built yet: no anim tree file loads, so no reference is ever filled.
void Scr_AddAnimReference(const char*, const char*, uint64_t*, int32_t) {}
