#pragma once
// The zone stream cursor: places every record of the stream in one of the zone's blocks, and
// decodes the stream's pointer fields. Everything the stream says is checked before it is
// used: a block index, offset, length, count or script-string index that does not fit, or
// nesting deeper than the block stack, fails the load as a damaged stream.
#include <cstdint>

#include "database/zone_stream_blocks.h"

// Pointer field values in the stream (8 bytes each); any other non-zero value is a packed
// reference: block index in bits 32-35, offset + 1 in bits 0-31.
constexpr uint64_t STREAM_FOLLOWS = 0xFDFDFDFFFFFFFFFFull;
constexpr uint64_t STREAM_FOLLOWS_SHARED = 0xFDFDFDFFFFFFFFFEull;

constexpr int32_t ZONE_STREAM_STACK_DEPTH = 64;
// Alias slots one zone may reserve.
constexpr int32_t ZONE_STREAM_MAX_ALIAS_SLOTS = 262144;

void DB_StreamBegin(ZoneBlockTable* table);
void DB_StreamEnterBlock(int32_t block);
void DB_StreamLeaveBlock();
int32_t DB_StreamGetCurrentBlock();
int32_t DB_StreamGetDepth();
uint8_t* DB_StreamGetPosition();
// Rounds the position up to alignment (a power of two) and returns it.
uint8_t* DB_StreamAlign(uint32_t alignment);

// Reads size bytes at the current position (zero-fills them in the runtime block) and advances;
// nothing happens unless atStreamStart is set. destination must be the current position.
void DB_StreamRead(bool atStreamStart, void* destination, uint64_t size);
// count x elementSize for an array the stream describes; a negative count or a size that
// cannot fit in any block fails the load.
uint64_t DB_StreamArraySize(int64_t count, uint64_t elementSize);

// The field receives the position and the zero-terminated text is read there.
void DB_StreamReadString(void* field);
// An 8-byte field whose inline text becomes a script string id (low half; high half 0).
void DB_StreamReadScriptString(void* field);
// A 32-bit script-string list index becomes the id of that entry.
void DB_StreamRemapScriptString(uint32_t* field);
// The list the remap uses (entries already turned into ids).
void DB_StreamSetScriptStringList(const uint64_t* entries, int32_t count);

// An 8-byte, 8-aligned slot in the main block for the final address of shared data (zeroed).
uint64_t* DB_StreamReserveAliasSlot();
// Packed reference to size bytes in a block -> their address.
void DB_StreamResolveOffset(void* field, uint64_t size);
// Packed reference to a zero-terminated text -> its address (the terminator within the block).
void DB_StreamResolveStringOffset(void* field);
// Packed reference to an alias slot -> the address the slot holds.
void DB_StreamResolveAlias(void* field);
// True when text is a zero-terminated text inside one of the zone's blocks (for addresses that
// a resolved reference yields and that are followed once more).
bool DB_StreamHoldsText(const char* text);

// Field shapes that layouts share.
// Always-inline pointer: for a non-zero field, aligns, points the field at the position and
// returns true (the caller reads the target there).
bool DB_StreamBeginInline(void* field, uint32_t alignment);
// Inline-or-offset pointer: true when the target follows inline (as above); a packed reference
// to targetSize bytes is resolved and false returned; null gives false.
bool DB_StreamBeginInlineOrOffset(void* field, uint32_t alignment, uint64_t targetSize);
// String field: null stays null, inline text is read, a packed reference is resolved.
void DB_StreamLoadString(void* field);

// Recursive layouts that nest without entering a block bound their depth with this pair: past
// ZONE_STREAM_MAX_NESTING levels the load fails as a damaged stream.
constexpr int32_t ZONE_STREAM_MAX_NESTING = 64;
void DB_StreamBeginNested();
void DB_StreamEndNested();

// The mark pass's hold on a script string (user 4).
void DB_MarkScriptString(uint32_t* id);
