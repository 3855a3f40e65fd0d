#pragma once
// Setters and getters of entity script fields that the builtin helpers and the script
// movers own.
#include <cstdint>

#include "script/scr_value.h"

void G_SetEntityOriginField(void* record, int32_t fieldId, const ScrValue* value);
void G_SetEntityAnglesField(void* record, int32_t fieldId, const ScrValue* value);
void G_SetSlideVelocityField(void* record, int32_t fieldId, const ScrValue* value);
void G_GetSlideVelocityField(void* record, int32_t fieldId, ScrValue* out);

// Spawn functions of the script movers.
struct gentity;
void SP_ScriptModel(gentity* ent);
void SP_ScriptOrigin(gentity* ent);
void SP_ScriptBrushModel(gentity* ent);

// Game start, while scripts load: the script class maps and the native field registration.
void G_CreateScriptClassMaps();
