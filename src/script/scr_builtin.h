#pragma once
// The builtin calling interface, as far as the runtime's own parts use it.
#include <cstdint>

#include "script/scr_value.h"

// A script error: counted, then the running builtin or instruction is abandoned and the
// interpreter goes on; outside any script call it returns to its caller.
void Scr_RaiseError();
// Script errors raised since the process started.
uint32_t Scr_GetScriptErrorCount();
// Returns to the interpreter's recovery point when a script call is active.
void Scr_AbandonScriptCall();

// Result pushers: each pushes one value with a reference of its own.
void Scr_ReturnObject(ScrVariableId object);
void Scr_ReturnValue(const ScrValue& value);
