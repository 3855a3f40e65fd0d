#pragma once
// Structured data versions: the version header of a buffer and the translation of a buffer
// written under an older definition into the current one, value by value by name.
#include <cstdint>

#include "core/structured_data.h"

// The largest buffer that can be translated (the size of the scratch copy).
constexpr uint32_t SD_TRANSLATION_BUFFER_BYTES = 37884;

// Copies the definition's version and formatChecksum into buffer bytes 0-7.
void StructuredData_StampVersion(const StructuredDataDef* def, uint8_t* buffer);
// Brings a stored buffer to defs[0]: true when it was current or has been translated, false
// when it had to be cleared. A buffer smaller than defs[0] is a drop error.
bool StructuredData_UpgradeBuffer(const StructuredDataDefSet* set, StructuredDataBuffer* buffer);
// Rewrites the buffer from the old layout into the new one; false (buffer untouched) when it
// cannot be translated.
bool StructuredData_Translate(const StructuredDataDef* oldDef, const StructuredDataDef* newDef,
                              StructuredDataBuffer* buffer);
