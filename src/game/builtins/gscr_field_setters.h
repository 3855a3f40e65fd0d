#pragma once
// Setters and getters of entity script fields that the builtin helpers and the script
// movers own.
#include <cstdint>

#include "script/scr_value.h"

void G_SetEntityOriginField(void* record, int32_t fieldId, const ScrValue* value);
void G_SetEntityAnglesField(void* record, int32_t fieldId, const ScrValue* value);
void G_SetSlideVelocityField(void* record, int32_t fieldId, const ScrValue* value);
void G_GetSlideVelocityField(void* record, int32_t fieldId, ScrValue* out);

// Game start, while scripts load: the script class maps and the native field registration.
void G_CreateScriptClassMaps();
