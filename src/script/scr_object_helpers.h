#pragma once
// Object operations of the interpreter, the thread code and the builtins beyond the plain
// variable operations: element removal with copy-on-write, field clearing, threads that
// inherit end-ons, array keys, class fields, the key type table and the free-standing
// variables.
#include <cstdint>

#include "script/scr_value.h"

struct HunkUser;

// Removes key (its reference is consumed) from the array held by the variable; variable 0
// is the pending native field.
void Scr_RemoveArrayElement(uint32_t pool, uint32_t variable, ScrValue key);
void Scr_ClearField(ScrVariableId object, uint32_t name, ScrValue* slot);
ScrVariableId Scr_AllocThreadWithEndons(ScrVariableId self, ScrVariableId parentThread);

// A new array holding the keys of the given one, oldest first (one reference for the caller).
ScrVariableId Scr_CollectArrayKeys(ScrVariableId array);
// The key of the oldest element; false for an empty array.
bool Scr_GetFirstArrayKey(ScrVariableId array, ScrValue* out);
// The key of the element after key (towards the newest); false after the newest. A key of
// another type, out of range or absent is a script error.
bool Scr_GetNextArrayKey(ScrVariableId array, const ScrValue& key, ScrValue* out);
void Scr_ReturnArrayKeys(ScrVariableId array);
void Scr_ReturnFirstArrayKey(ScrVariableId array);
void Scr_ReturnNextArrayKey(ScrVariableId array, ScrValue key);

void Scr_AddClassField(int32_t objectClass, ScrStringId name, uint32_t canonicalId, int32_t fieldIndex);
ScrVariableId Scr_FindEntityObject(int32_t number, int32_t objectClass);
void Scr_CopyChildrenInto(ScrVariableId source, ScrVariableId destination);

// Key type table: {16-bit canonical id, 8-bit value type} records ended by a 16-bit zero.
void Scr_SetKeyTypeAllocator(HunkUser* user);
void* Scr_KeyTypeAlloc(int32_t size);
void Scr_SetKeyTypeAllocPosition(void* address);
void Scr_LoadKeyTypeTable();
// Appends the entries of a key type source: {16-bit id (0: a zero-terminated name follows,
// named by its canonical id), type byte}.
void Scr_AddKeyTypeEntries(const uint8_t* data, int32_t size);
void Scr_ForgetKeyTypeTable();
const uint8_t* Scr_GetKeyTypeTable();

uint32_t Scr_AllocDetachedVariable(uint32_t pool);
void Scr_CreateGlobalArrayVariable();
void Scr_FreeGlobalArrayVariable();
uint32_t Scr_GetGlobalArrayVariable();  // child of pool 0, or 0
// Forgets the variable without releasing it (the pools are being emptied).
void Scr_ForgetGlobalArrayVariable();
