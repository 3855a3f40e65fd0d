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
