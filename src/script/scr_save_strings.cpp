// The archive's string index. The table holds one reference on each string so that a text
// stays readable until the table is written; the reverse map makes registering a repeated
// string cost one look-up.
#include "script/scr_save_strings.h"

#include <cstring>

#include "core/memfile.h"

namespace {
ScrStringId s_strings[SCR_SAVE_STRING_MAX];
uint16_t s_indexOf[65536];  // by 16-bit string id; 0 when not registered
int32_t s_count;

void Forget() {
  for (int32_t i = 0; i < s_count; ++i)
    if (s_strings[i] < 65536) s_indexOf[s_strings[i]] = 0;
  s_count = 0;
}

uint16_t Append(ScrStringId id) {
  if (s_count >= SCR_SAVE_STRING_MAX) return 0;
  s_strings[s_count] = id;
  const uint16_t index = static_cast<uint16_t>(++s_count);
  if (id < 65536 && !s_indexOf[id]) s_indexOf[id] = index;
  return index;
}
}  // namespace

uint16_t Scr_StringToSaveIndex(uint16_t string) {
  if (!string) return 0;
  if (const uint16_t known = s_indexOf[string]) return known;
  const uint16_t index = Append(string);
  if (index) ScrStr_AddRef(string);
  return index;
}

ScrStringId Scr_SaveIndexToString(uint16_t index) {
  if (index == 0 || index > s_count) return 0;
  const ScrStringId id = s_strings[index - 1];
  ScrStr_AddRef(id);
  return id;
}

int32_t Scr_SaveStringCount() { return s_count; }

void Scr_ClearSaveStrings() {
  for (int32_t i = 0; i < s_count; ++i) ScrStr_Release(s_strings[i]);
  Forget();
}

void Scr_ForgetSaveStrings() { Forget(); }

void Scr_WriteSaveStrings(MemFile* file) {
  MemFile_WriteData(file, 4, &s_count);
  for (int32_t i = 0; i < s_count; ++i) MemFile_WriteString(file, ScrStr_ToText(s_strings[i]));
}

bool Scr_ReadSaveStrings(MemFile* file) {
  Scr_ClearSaveStrings();
  int32_t count = 0;
  MemFile_ReadData(file, 4, &count);
  if (file->error || count < 0 || count > SCR_SAVE_STRING_MAX) return false;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = MemFile_ReadString(file);
    if (!text || file->error) {
      Scr_ClearSaveStrings();
      return false;
    }
    Append(ScrStr_FromText(text, 0));
  }
  return true;
}
