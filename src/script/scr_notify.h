#pragma once
// What the object helpers need of threads, waits and notifies.
#include "script/scr_value.h"

// owner map[owner][waiter] = the object whose notify the waiter waits for; 0 before the
// runtime's root objects exist.
ScrVariableId Scr_GetOwnerMap();
// Registers an end-on of thread on object's notify name (takes a reference on each).
void Scr_RegisterEndon(ScrVariableId object, ScrVariableId thread, ScrStringId name);
void Scr_CancelNotifyRegistrations(ScrVariableId object);
