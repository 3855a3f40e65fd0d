#pragma once
// Interned byte records (bone maps, duplicate-bone infos) shared by every instance with the
// same content, and the small blocks that instances keep their model lists in.
//
// The script string table takes texts only; these records hold zero bytes, so they are
// interned here with the same contract: one reference per intern, released with the length.
#include <cstddef>
#include <cstdint>

#include "script/scr_string.h"

ScrStringId Anim_InternRecord(const void* bytes, uint32_t length);
void Anim_ReleaseRecord(ScrStringId id, uint32_t length);
// The record's bytes; null for 0 or an id not in use.
const uint8_t* Anim_RecordBytes(ScrStringId id);
// References held (0 for an id not in use); for checks of sharing.
uint32_t Anim_RecordReferences(ScrStringId id);

void* Anim_AllocBlock(size_t size);
void Anim_FreeBlock(void* block, size_t size);
// Blocks allocated and not yet freed; for checks that nothing is left behind.
int64_t Anim_LiveBlockCount();
