// String-table cells, text operations the script language lacks, array key walks, sorting by
// distance and vector averages. None of them changes game state.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/string_table.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/g_string_table.h"
#include "script/scr_builtin.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Each builtin reads its arguments from the script call, works on plain C text or object ids, and
// answers through a Scr_Return call. Array results start with Scr_ReturnNewArray, then return and
// append one element at a time. Tables are reached two ways: lookups by key use
// G_StringTableLookup, which raises an error when the table is missing, while cell and row queries
// use FindTable and answer with an empty text or -1. Code that still needs an argument's text or
// objects once the result is being built takes a HeldStrings or HeldObject first.
constexpr int32_t kTextBufferSize = 1024;
constexpr int32_t kMaxSortedObjects = 2048;

// Carries the origin beside the object id, so the sort compares stored floats and never goes back
// to the script object.
struct SortRecord {
  float origin[3];
  ScrVariableId object;
};
static_assert(sizeof(SortRecord) == 16, "sort record size");

// Static because of their size: 2048 records of 16 bytes are 32 KiB. Their contents belong to one
// GScr_SortByDistance call, and only the first count entries are filled.
ScrVariableId s_sortObjects[kMaxSortedObjects];
SortRecord s_sortRecords[kMaxSortedObjects];

bool AtLeastArgs(int32_t count) {
  if (Scr_ArgCount() < count) Scr_RaiseError();
  // Tested again so that the caller still stops if Scr_RaiseError returns. Extra arguments are
  // accepted.
  return Scr_ArgCount() >= count;
}

// Null for a table no zone provides: its cells read as empty, as the default table's would.
const StringTable* FindTable(const char* name) {
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}

// Keeps script strings referenced while the arguments they came from are released.
struct HeldStrings {
  ScrStringId ids[2];
  // Id 0 stands for no string and is skipped both here and in the destructor, so added and
  // released references stay paired on every return path.
  HeldStrings(ScrStringId a, ScrStringId b) : ids{a, b} {
    for (ScrStringId id : ids)
      if (id) ScrStr_AddRef(id);
  }
  ~HeldStrings() {
    for (ScrStringId id : ids)
      if (id) ScrStr_Release(id);
  }
};

// Keeps an object referenced while the arguments are released.
struct HeldObject {
  ScrVariableId id;
  explicit HeldObject(ScrVariableId object) : id(Scr_AddRefToObject(object)) {}
  ~HeldObject() { Scr_RemoveRefToObject(id); }
};

}  // namespace

void GScr_TableLookup() {
  if (!AtLeastArgs(4)) return;
  const char* table = Scr_ArgText(0);
  const int32_t searchColumn = Scr_ArgInt(1);
  const char* value = Scr_ArgText(2);
  const int32_t resultColumn = Scr_ArgInt(3);
  Scr_ReturnText(G_StringTableLookup(table, searchColumn, value, resultColumn));
}

void GScr_TableLookupLocalized() {
  if (!AtLeastArgs(4)) return;
  const char* table = Scr_ArgText(0);
  const int32_t searchColumn = Scr_ArgInt(1);
  const char* value = Scr_ArgText(2);
  const int32_t resultColumn = Scr_ArgInt(3);
  // Same search as GScr_TableLookup; only the return call differs, handing the cell over as
  // localized text.
  Scr_ReturnLocalizedText(G_StringTableLookup(table, searchColumn, value, resultColumn));
}

void GScr_TableGetCell() {
  if (!AtLeastArgs(3)) return;
  const StringTable* table = FindTable(Scr_ArgText(0));
  const int32_t row = Scr_ArgInt(1);
  const int32_t column = Scr_ArgInt(2);
  // A missing table is not an error here, unlike in GScr_TableLookup.
  Scr_ReturnText(table ? StringTable_GetCell(table, row, column) : "");
}

void GScr_TableFindRow() {
  if (!AtLeastArgs(3)) return;
  const StringTable* table = FindTable(Scr_ArgText(0));
  const int32_t column = Scr_ArgInt(1);
  const char* value = Scr_ArgText(2);
  // -1 for a missing table cannot be mistaken for row 0.
  Scr_ReturnInt(table ? StringTable_FindRow(table, column, value) : -1);
}

void GScr_TableExists() {
  if (!AtLeastArgs(1)) return;
  Scr_ReturnInt(DB_AssetExists(ASSET_TYPE_STRINGTABLE, Scr_ArgText(0)) ? 1 : 0);
}

void GScr_TextContains() {
  const char* text = Scr_ArgText(0);
  const char* part = Scr_ArgText(1);
  // An empty part is found in every text, so it answers 1.
  Scr_ReturnInt(std::strstr(text, part) ? 1 : 0);
}

void GScr_TextEndsWith() {
  const char* text = Scr_ArgText(0);
  const char* suffix = Scr_ArgText(1);
  const size_t length = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  // The length test must come first: for text "ab" and suffix "abc" the pointer would otherwise
  // start one byte before the text. An empty suffix compares zero bytes and matches.
  Scr_ReturnInt(suffixLength <= length && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0 ? 1
                                                                                                               : 0);
}

void GScr_TextSubstring() {
  const char* text = Scr_ArgText(0);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t start = Scr_ArgInt(1);
  // The end is exclusive, so "abcdef" with 2 and 4 gives "cd". Left out, it means the rest of the
  // text; an end at or before start gives an empty text.
  const int32_t end = Scr_ArgCount() > 2 ? Scr_ArgInt(2) : INT32_MAX;
  // A start equal to the length is allowed and yields an empty text; anything further would read
  // past the terminator.
  if (start < 0 || start > length) {
    Scr_RaiseError();
    return;
  }
  // A full buffer of characters may be copied; the terminator has its own byte.
  char out[kTextBufferSize + 1];
  int32_t copied = 0;
  for (int32_t i = start; i < end && text[i]; ++i) {
    // Checked before the store, so 1024 characters pass and one more raises the error instead of
    // being cut off.
    if (copied == kTextBufferSize) {
      Scr_RaiseError();
      return;
    }
    out[copied++] = text[i];
  }
  out[copied] = 0;
  Scr_ReturnText(out);
}

void GScr_TextToLower() {
  const ScrStringId id = Scr_ArgStringId(0);
  const char* text = id ? ScrStr_ToText(id) : "";
  const size_t length = std::strlen(text);
  // The terminator shares this buffer, so the longest accepted text is 1023 characters.
  if (length >= static_cast<size_t>(kTextBufferSize)) {
    Scr_RaiseError();
    return;
  }
  char out[kTextBufferSize];
  bool changed = false;
  // Runs through index length so that the terminator is copied too.
  for (size_t i = 0; i <= length; ++i) {
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a signed char above 127 would produce.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    changed |= c != text[i];
    out[i] = c;
  }
  // Text that is already lowercase goes back under its own id, without making a string from the
  // buffer. Id 0 reads as empty text and also leaves here.
  if (!changed) {
    Scr_ReturnStringId(id);
    return;
  }
  Scr_ReturnText(out);
}

void GScr_TextSplit() {
  const ScrStringId textId = Scr_ArgStringId(0);
  const ScrStringId delimitersId = Scr_ArgStringId(1);
  // Must precede Scr_ReturnNewArray, because the loop keeps reading both texts while the result
  // array is built.
  const HeldStrings held(textId, delimitersId);
  const char* text = textId ? ScrStr_ToText(textId) : "";
  const char* delimiters = delimitersId ? ScrStr_ToText(delimitersId) : "";
  Scr_ReturnNewArray();
  char piece[kTextBufferSize];
  int32_t n = 0;
  for (const char* c = text;; ++c) {
    // Each character of delimiters separates on its own. The end of text is tested first because
    // strchr would also find the terminator.
    if (*c && !std::strchr(delimiters, *c)) {
      if (n == kTextBufferSize - 1) {
        Scr_RaiseError();
        return;
      }
      piece[n++] = *c;
      continue;
    }
    // Empty pieces are dropped: "a,,b" split at "," gives "a" and "b". A text made only of
    // delimiters gives an empty array.
    if (n > 0) {
      piece[n] = 0;
      Scr_ReturnText(piece);
      Scr_AppendToReturnedArray();
      n = 0;
    }
    // Leaves only after the flush above, so a last piece with no delimiter behind it is still
    // appended.
    if (!*c) break;
  }
}

void GScr_TextCompareNoCase() {
  const char* a = Scr_ArgText(0);
  const char* b = Scr_ArgText(1);
  const int32_t order = I_CompareNoCase(a, b);
  // Reduces the comparison to exactly -1, 0 or 1, so scripts never see its magnitude.
  Scr_ReturnInt(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

void GScr_GetArrayKeys() { Scr_ReturnArrayKeys(GScr_ArgArray(0)); }

void GScr_GetFirstArrayKey() { Scr_ReturnFirstArrayKey(GScr_ArgArray(0)); }

void GScr_GetNextArrayKey() {
  const ScrVariableId array = GScr_ArgArray(0);
  const ScrValue* key = Scr_ArgValue(1);
  if (!key) return;
  if (key->type != SCR_INTEGER && key->type != SCR_STRING) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnNextArrayKey(array, *key);
}

void GScr_SortByDistance() {
  const ScrVariableId array = GScr_ArgArray(0);
  // Refuses an oversized array before anything is written to the fixed-size static arrays.
  if (Scr_GetArraySize(array) > static_cast<uint32_t>(kMaxSortedObjects)) {
    Scr_RaiseError();
    return;
  }
  int32_t count = 0;
  int32_t failPosition = 0;
  int32_t failTag = 0;
  if (!Scr_ArrayToObjects(array, kMaxSortedObjects, s_sortObjects, &count, &failPosition, &failTag)) {
    Scr_RaiseError();
    return;
  }
  // The runtime lists elements newest first; ties must keep the array's own order.
  std::reverse(s_sortObjects, s_sortObjects + count);
  float point[3];
  Scr_ArgVector(1, point);
  // The static arrays hold bare ids without references. Holding the array keeps its elements alive
  // until the sorted result has taken them.
  const HeldObject held(array);
  for (int32_t i = 0; i < count; ++i) {
    if (!Scr_GetObjectVectorField(s_sortObjects[i], s_sortRecords[i].origin)) {
      Scr_RaiseError();
      return;
    }
    s_sortRecords[i].object = s_sortObjects[i];
  }
  // The comparison receives only two origins and measures from this shared point, so it has to be
  // set before the sort.
  GScr_SetDistanceReferencePoint(point);
  // Stable: objects at equal distances keep their array order.
  std::stable_sort(s_sortRecords, s_sortRecords + count, [](const SortRecord& a, const SortRecord& b) {
    return GScr_CompareDistanceToPoint(a.origin, b.origin);
  });
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < count; ++i) {
    Scr_ReturnObject(s_sortRecords[i].object);
    Scr_AppendToReturnedArray();
  }
}

void GScr_VectorAverage() {
  ScrVectorSum sum;
  GScr_ArgVectorArraySum(&sum);
  // An empty sum returns no value, which also avoids dividing by zero. For (2,0,0) and (4,0,6) the
  // result is (3,0,3).
  if (sum.count <= 0) return;
  const float v[3] = {sum.sum[0] / static_cast<float>(sum.count), sum.sum[1] / static_cast<float>(sum.count),
                      sum.sum[2] / static_cast<float>(sum.count)};
  Scr_ReturnVector(v);
}

void GScr_VectorSumDirection() {
  ScrVectorSum sum;
  GScr_ArgVectorArraySum(&sum);
  if (sum.count <= 0) return;
  float length = std::sqrt(sum.sum[0] * sum.sum[0] + sum.sum[1] * sum.sum[1] + sum.sum[2] * sum.sum[2]);
  // Vectors that cancel out, such as (1,0,0) and (-1,0,0), give the zero vector instead of a
  // division by zero. A sum of (3,4,0) has length 5 and gives (0.6,0.8,0).
  if (length == 0.0f) length = 1.0f;
  const float v[3] = {sum.sum[0] / length, sum.sum[1] / length, sum.sum[2] / length};
  Scr_ReturnVector(v);
}
