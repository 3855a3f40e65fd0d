// Setting a list of dvars from a text of name-value lines (shell-shock files).
#include <cstring>

#include "core/dvar.h"
#include "core/parse.h"
#include "core/strings.h"

namespace {
constexpr int32_t DVAR_LIST_MAX = 64;
}

// Every listed dvar is reset first, so one that the text leaves out ends at its reset value.
// Returns true only if each name used was registered and appeared in the text; names past the
// first 64 are ignored.
bool Dvar_SetListFromText(const char* const* names, int32_t count, const char* text, const char* sessionName) {
  if (count < 0) count = 0;
  if (count > DVAR_LIST_MAX) count = DVAR_LIST_MAX;
  const Dvar* dvars[DVAR_LIST_MAX];
  bool found[DVAR_LIST_MAX] = {};
  for (int32_t i = 0; i < count; ++i) {
    dvars[i] = Dvar_Find(names[i]);
    if (dvars[i]) Dvar_SetWithSource(dvars[i], dvars[i]->reset, DVAR_SOURCE_INTERNAL);
  }
  Com_BeginParseSession(sessionName);
  const char* cursor = text;
  for (;;) {
    const char* token = Com_ParseAcrossLines(&cursor);
    if (!token || !token[0]) break;
    for (int32_t i = 0; i < count; ++i) {
      if (!dvars[i] || I_CompareNoCase(token, names[i]) != 0) continue;
      const char* value = Com_ParseOnLine(&cursor);
      Dvar_SetFromTextWithSource(dvars[i], value, DVAR_SOURCE_INTERNAL);
      found[i] = true;
      break;
    }
    // Runs for unknown names too, so that their values are not taken for names on the next pass.
    Com_SkipRestOfLine(&cursor);
  }
  Com_EndParseSession();
  for (int32_t i = 0; i < count; ++i)
    if (!found[i]) return false;
  return true;
}
