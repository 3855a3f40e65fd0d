#include "online/qvCore/qvContainers/qvDataType.h"

const char* qvDataTypeName(uint32_t tag) {
  static const char* const kNames[] = {
      "NoType", "Bool",        "Char8",       "UChar8",  "WChar16", "Int16",        "UInt16",
      "Int32",  "UInt32",      "Int64",       "UInt64",  "RangedInt32", "RangeUInt32", "Float32",
      "Float64", "RangeFloat32", "String",    "String",  "MultiByteString", "Blob", "NaN",
      "FullType",
  };
  return tag < sizeof(kNames) / sizeof(kNames[0]) ? kNames[tag] : "Unknown Type";
}
