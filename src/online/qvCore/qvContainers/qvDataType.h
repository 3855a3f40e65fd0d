#pragma once
// Type tags of the typed byte and bit buffers (one byte, or 5 bits, before each value).
#include <cstdint>

enum qvDataType : uint8_t {
  QV_TYPE_NOTYPE = 0,
  QV_TYPE_BOOL = 1,
  QV_TYPE_CHAR8 = 2,
  QV_TYPE_UCHAR8 = 3,
  QV_TYPE_WCHAR16 = 4,
  QV_TYPE_INT16 = 5,
  QV_TYPE_UINT16 = 6,
  QV_TYPE_INT32 = 7,
  QV_TYPE_UINT32 = 8,
  QV_TYPE_INT64 = 9,
  QV_TYPE_UINT64 = 10,
  QV_TYPE_RANGED_INT32 = 11,
  QV_TYPE_RANGED_UINT32 = 12,
  QV_TYPE_FLOAT32 = 13,
  QV_TYPE_FLOAT64 = 14,
  QV_TYPE_RANGED_FLOAT32 = 15,
  QV_TYPE_STRING = 16,
  QV_TYPE_STRING2 = 17,
  QV_TYPE_MULTIBYTE_STRING = 18,
  QV_TYPE_BLOB = 19,
  QV_TYPE_NAN = 20,
  QV_TYPE_FULLTYPE = 21,
};

// Added to an element type to mark the start of an array.
constexpr uint8_t QV_ARRAY_TYPE_OFFSET = 100;

// The tag's name as log lines give it; "Unknown Type" above 21.
const char* qvDataTypeName(uint32_t tag);
