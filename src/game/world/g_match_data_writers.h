#pragma once
// Two writers of match data from builtins: a pair of texts and a vector of three shorts.
#include <cstdint>

#include "script/scr_string.h"

struct StructuredDataCursor;

// The cursor steps into the child named by the key, which must be a container; its elements
// 0 and 1 get the texts.
void G_WriteMatchDataStringPair(StructuredDataCursor* cursor, uint8_t* const* buffer, ScrStringId key,
                                const char* first, const char* second);
// The same child's elements 0..2 must be shorts; each gets its value rounded to nearest.
void G_WriteMatchDataShortVector(StructuredDataCursor* cursor, uint8_t* const* buffer, ScrStringId key,
                                 const float* values);
