// Canonical names: stable 16-bit name numbers for names the compiled scripts did not fix.
// Used by the script loader on the server thread only, so it takes no lock.
#include <cstring>

#include "core/error.h"
#include "core/hunk_user.h"
#include "script/scr_string.h"

namespace {
uint32_t* s_slots;  // SCR_CANONICAL_SLOTS words: text offset + 1, or 0 when empty
char* s_text;
int32_t s_textUsed;
}  // namespace

void Scr_AllocCanonicalBuffer(HunkUser* user) {
  auto* block = static_cast<uint8_t*>(Hunk_UserAlloc(user, SCR_CANONICAL_BLOCK_SIZE, 4));
  std::memset(block, 0, SCR_CANONICAL_BLOCK_SIZE);
  s_slots = reinterpret_cast<uint32_t*>(block);
  s_text = reinterpret_cast<char*>(block + SCR_CANONICAL_SLOTS * 4);
  s_textUsed = 0;
}

void Scr_ForgetCanonicalBuffer() {
  s_slots = nullptr;
  s_text = nullptr;
  s_textUsed = 0;
}

ScrCanonicalId ScrStr_Canonical(const char* name) {
  if (!s_slots) Sys_Error("ScrStr_Canonical: no canonical string table");
  uint32_t h = 0;
  for (const char* c = name; *c; ++c) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  const uint32_t start = h % (SCR_CANONICAL_SLOTS - 1) + 1;
  uint32_t s = start;
  while (s_slots[s]) {
    if (std::strcmp(s_text + s_slots[s] - 1, name) == 0) return s + SCR_FIRST_RUNTIME_CANONICAL - 1;
    s = s % (SCR_CANONICAL_SLOTS - 1) + 1;
    if (s == start) Sys_Error("MAX_CANONICAL_STRING exceeded");
  }
  int32_t length = static_cast<int32_t>(std::strlen(name));
  if (s_textUsed + length + 1 > SCR_CANONICAL_TEXT_SIZE) Sys_Error("CANONICAL_STRING_BUFFER_SIZE exceeded");
  s_slots[s] = static_cast<uint32_t>(s_textUsed) + 1;
  std::memcpy(s_text + s_textUsed, name, static_cast<size_t>(length) + 1);
  s_textUsed += length + 1;
  return s + SCR_FIRST_RUNTIME_CANONICAL - 1;
}
