#pragma once
// Compiled script files: their loading and fix-ups, the far-call linker, the program
// region and the script checksum.
#include <cstdint>

#include "script/scr_value.h"

struct ScriptFile;

// Operand bytes of an opcode (the switch table's size is read from its count at operand).
int32_t Scr_OpcodeOperandSize(uint8_t opcode, const uint8_t* operand);
// The 3-byte call target field: byte distance × 4 from the field's first byte, signed.
inline const uint8_t* Scr_DecodeCallTarget(const uint8_t* field) {
  int32_t v = field[0] | (field[1] << 8) | (field[2] << 16);
  if (v & 0x800000) v -= 0x1000000;
  return field + (v >> 2);
}
void Scr_EncodeCallTarget(uint8_t* field, const uint8_t* target);

// The program region into which compiled code is loaded (taken from zone memory when a load
// begins); code positions are kept by game code as offsets from its base.
bool Scr_IsInProgramRegion(const void* address);
// Whether the offset lies inside the program region (false while no region is set).
bool Scr_IsProgramOffset(uint32_t offset);
const uint8_t* Scr_ProgramAddress(uint32_t offset);
uint32_t Scr_ProgramOffset(const void* address);

void Scr_BeginLoadScripts();
ScrVariableId Scr_LoadScript(const char* name);
void Scr_EndLoadScripts();
void Scr_FreeScripts();
uint32_t Scr_GetFunctionOffset(const char* file, ScrCanonicalId function);
bool Scr_IsIdentifier(const char* text);
void Scr_LoadScriptFileAsset(const char* name);
int32_t Scr_GetScriptChecksum();
void Scr_SetScriptChecksum(int32_t checksum);
