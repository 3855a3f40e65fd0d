/*
 * Turns each entity field table into 64-bit masks, bit i standing for field i, so the entity
 * writer can go from differing words to changed fields with bit operations.
 */
#include "net/delta_entity_index.h"

#include "net/delta_internal.h"

#include <cstring>

namespace {

// Codes for which differing words can be equal under Msg_DeltaFieldUnchanged.
bool IsRuledCode(int32_t code) {
  // A code left out here counts as changed whenever its words differ, without a DeltaFieldsEqual
  // test.
  switch (code) {
    case DF_ANGLE: case DF_LINKED_ANGLE: case DF_ANGLE_FULL:
    case DF_REL_X: case DF_REL_Y: case DF_REL_Z:
    case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
    case DF_FLAGS29: case DF_HUNDREDS: case DF_TENTHS: case DF_COLOR: case DF_BITS7:
      return true;
    default:
      return false;
  }
}

}  // namespace

EntityTableIndexes::EntityTableIndexes() {
    for (int32_t row = 0; row <= DELTA_ROW_EVENT_ENTITY; ++row) {
      EntityTableIndex& index = rows[row];
      std::memset(index.fieldBitOfWord, 0, sizeof(index.fieldBitOfWord));
      index.secondPass = 0;
      index.linked = 0;
      index.ruled = 0;
      index.parentRelative = 0;
      const DeltaFieldTable& table = g_deltaFieldTables[row];
      for (int32_t i = 0; i < table.count && i < 64; ++i) {
        const DeltaField& f = table.fields[i];
        if (IsLinkedPositionCode(f.code)) index.linked |= 1ull << i;
        if (IsRuledCode(f.code)) index.ruled |= 1ull << i;
        if (IsParentRelativeCode(f.code)) index.parentRelative |= 1ull << i;
        // The end is exclusive: 8 bytes at offset 84 mark words 21 and 22.
        for (int32_t w = f.offset / 4; w < (f.offset + DeltaFieldSize(&f)) / 4 && w < 64; ++w) {
          index.fieldBitOfWord[w] = 1ull << i;
        }
        // The writer sends these without gap codes, changed or not, when they precede the last
        // changed field.
        if (f.hint == DH_SECOND_PASS) index.secondPass |= 1ull << i;
      }
    }
}

const EntityTableIndexes g_entityTableIndexes;
