// Placeholders for the parts of the game script runtime that are not built yet.
#include "script/script.h"

// not built yet
void Scr_AllocProgramHunks() {}

// not built yet
void Scr_FreeProgramHunks() {}

// not built yet
void Scr_InitVariables() {}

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
void Scr_RaiseError() {}
