// Placeholders for the parts of the game script runtime that are not built yet.
#include "script/script.h"
#include "script/scr_variable.h"

// not built yet
void Scr_AllocProgramHunks() {}

// not built yet
void Scr_FreeProgramHunks() {}

// not built yet
void Scr_InitVM() {}

// not built yet
void Scr_Shutdown() {}

// not built yet
void Scr_ClearNotifyInProgress() {}

// not built yet
void Scr_SetAnimTreeCheck(bool check) {}

#include "script/scr_builtin.h"

// not built yet: no script call is ever active, so there is nothing to abandon.
void Scr_AbandonScriptCall() {}

// not built yet: there is no value stack, so a result has nowhere to go.
void Scr_ReturnObject(ScrVariableId object) {}

// not built yet
void Scr_ReturnValue(const ScrValue& value) {}

#include "script/scr_program.h"

// not built yet: no program is loaded.
uint32_t Scr_GetProgramChecksum() { return 0; }

// not built yet: no anim tree is loaded.
const char* Scr_GetAnimDisplayName(uint32_t anim) { return ""; }

#include "script/scr_notify.h"

// not built yet: no thread waits, so no end-on is recorded.
ScrVariableId Scr_GetOwnerMap() { return 0; }

// not built yet: drops the references an end-on would hold.
void Scr_RegisterEndon(ScrVariableId object, ScrVariableId thread, ScrStringId name) {
  Scr_RemoveRefToObject(object);
  ScrStr_Release(name);
}

// not built yet: no notify is ever registered.
void Scr_CancelNotifyRegistrations(ScrVariableId object) {}

#include "script/scr_anim_trees.h"

// not built yet: no anim tree file is loaded.
XAnimSet* Scr_FindAnimTreeAnims(const char*) { return nullptr; }

// not built yet: no anim tree file loads, so no reference is ever filled.
void Scr_AddAnimReference(const char*, const char*, uint64_t*, int32_t) {}
