#pragma once
// Schema-described buffers read and written by path from script arguments: the walker shared
// by the player-data, match-data and match-rules builtins, and the player-data accessors.
#include <cstdint>

#include "core/structured_data.h"

// Stats group kinds: 0 ranked, 1 private match, 2 co-operative, 3 common, 5 the whole buffer.
constexpr int32_t GSCR_STATS_NONE = 5;

// Walks the script arguments from 0 as a path to a leaf; count gets the arguments used.
void GScr_StructuredDataWalkArgs(const StructuredDataDef* def, const char* builtin, StructuredDataCursor* cursor,
                                 int32_t* count, int32_t kind);
// Every argument is the path; pushes the leaf's value.
void GScr_StructuredDataReturnByPath(const StructuredDataDef* def, const StructuredDataBuffer* buffer,
                                     const char* builtin, int32_t kind);
// The path, then exactly one value argument written to the leaf.
void GScr_StructuredDataSetByPath(const StructuredDataDef* def, const StructuredDataBuffer* buffer,
                                  StructuredDataChangeMask* mask, const char* builtin, int32_t kind);

void GScr_PlayerDataGetByPath(uint32_t self, const char* builtin, int32_t kind);
void GScr_PlayerDataSetByPath(uint32_t self, const char* builtin, int32_t kind);
void GScr_PlayerDataGetReservedInt(uint32_t self, const char* builtin, int32_t kind, const char* key);
void GScr_PlayerDataSetReservedInt(uint32_t self, const char* builtin, int32_t kind, const char* key, int32_t value);
