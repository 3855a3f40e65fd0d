#pragma once
// Bounded text helpers of the library.
#include <cstddef>

// Formats with truncation, always terminated when size > 0; returns the full length.
int qvSnprintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Copies at most size - 1 characters and a terminator when size > 0 and dst is given;
// returns the length of src.
size_t qvStrlcpy(char* dst, const char* src, size_t size);
