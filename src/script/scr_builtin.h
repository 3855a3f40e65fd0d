#pragma once
// The builtin calling interface, as far as the core uses it.

// Abandons the running script builtin and returns to the interpreter; does nothing when no
// script call is active.
void Scr_RaiseError();
