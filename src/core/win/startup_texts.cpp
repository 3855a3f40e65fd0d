/*
 * Holds the English start-up texts and looks them up by key before the localisation is available.
 * Sys_LoadStartupTexts joins the resources into one buffer of alternating keys and texts, and
 * Sys_GetStartupText walks that buffer pair by pair. Until the load, and after
 * Sys_ClearStartupTexts, the buffer is empty and a lookup gives back its key.
 */
#include "core/win/startup_texts.h"

#include <cstring>

#include "core/strings.h"
#include "ui/ui_localization.h"

namespace {
// The string resources from id 4 upward, one KEY!##!TEXT!##! pair each. Line breaks are
// written as the two characters backslash and n, as the resource compiler keeps them.
const char* const s_stringResources[] = {
    "ERROR!##!Fatal Error!##!",
    "MINSPEC_CPU!##!Your CPU does not meet the minimum spec" "ification for running Tarkhal: Umbrak.!##!",
    "OUT_OF_MEM_TITLE!##!Out of memory error!##!",
    "OUT_OF_MEM_BODY!##!Out of memory error.  You are probably low on hard disk space.!##!",
    "LOW_MEMORY_TITLE!##!Low Memory!##!",
    ("LOW_MEMORY_BODY!##!It looks like you are low on virtual memory.\\nThis can cause the game to run slowly and it "
    "may stop completely.\\nIt is highly recommended that you close some programs before running Tarkhal: "
    "Umbrak.\\n\\nDo you want to run Tarkhal: Umbrak anyway?!##!"),
    ("MINSPEC_RAM_WARN!##!Your system memory (RAM) does not meet the minimum spec" "ification for running Tarkhal: "
    "Umbrak.\\n\\nThis can cause the game to run slowly and it may stop completely.\\n\\nDo you want to run "
    "Tarkhal: Umbrak anyway?!##!"),
    "DIRECTX_INIT_TITLE!##!DirectX Error!##!",
    ("DIRECTX_INIT_BODY!##!DirectX encountered an unrecoverable error.\\n\\nCheck the readme for possible "
     "solutions.!##!"),
};
// With nine resources the valid ids are 4 to 12.
constexpr int32_t kFirstResourceId = 4;
constexpr int32_t kResourceCount = static_cast<int32_t>(sizeof(s_stringResources) / sizeof(s_stringResources[0]));

char s_texts[STARTUP_TEXTS_SIZE];
int32_t s_language;

// The resource of an id, or null when the program has none.
const char* LoadStringResource(int32_t id) {
  int32_t index = id - kFirstResourceId;
  if (index < 0 || index >= kResourceCount) return nullptr;
  return s_stringResources[index];
}

constexpr char kSeparator[] = "!##!";
constexpr size_t kSeparatorLength = 4;

// Copies text (up to the next separator or the end) into out, "\n" becoming CR LF.
void CopyText(char* out, size_t size, const char* text) {
  size_t n = 0;
  for (const char* p = text; *p && std::strncmp(p, kSeparator, kSeparatorLength) != 0; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      // A line break needs two characters and the terminator, so it is left out whole rather than
      // split at the end of the buffer.
      if (n + 2 >= size) break;
      out[n++] = '\r';
      out[n++] = '\n';
      // Steps over the backslash; the loop's own step then passes the 'n'.
      ++p;
      continue;
    }
    if (n + 1 >= size) break;
    out[n++] = *p;
  }
  out[n] = 0;
}
}  // namespace

bool Sys_LoadStartupTexts(int32_t* language) {
  const char* first = LoadStringResource(kFirstResourceId);
  if (!first || !first[0]) return false;
  s_texts[0] = 0;
  // Stops at the first id without a resource, so the ids must follow each other without a gap.
  for (int32_t id = kFirstResourceId;; ++id) {
    const char* resource = LoadStringResource(id);
    if (!resource || !resource[0]) break;
    // Each resource ends with a separator, so plain joining keeps keys and texts alternating.
    I_strncat(s_texts, sizeof(s_texts), resource);
  }
  s_language = 0;
  Loc_SetCurrentLanguage(s_language);
  if (language) *language = 0;
  return true;
}

void Sys_ClearStartupTexts() { s_texts[0] = 0; }

int32_t Sys_GetStartupLanguage() { return s_language; }

const char* Sys_GetStartupTextBuffer() { return s_texts; }

const char* Sys_GetStartupText(const char* key) {
  // Drops the prefix for the search only: "WIN_ERROR" looks for "ERROR".
  const char* name = std::strncmp(key, "WIN_", 4) == 0 ? key + 4 : key;
  size_t nameLength = std::strlen(name);
  // One va buffer is 2048 bytes; the texts are far shorter.
  char text[VA_BUFFER_SIZE];
  const char* found = nullptr;
  for (const char* entry = s_texts; *entry;) {
    const char* keyEnd = std::strstr(entry, kSeparator);
    if (!keyEnd) break;
    const char* value = keyEnd + kSeparatorLength;
    // The check for "!#" right after the name keeps a key from matching a longer one: "LOW_MEMORY"
    // must not find "LOW_MEMORY_TITLE".
    if (std::strncmp(entry, name, nameLength) == 0 && std::strncmp(entry + nameLength, "!#", 2) == 0) {
      found = value;
      break;
    }
    const char* valueEnd = std::strstr(value, kSeparator);
    if (!valueEnd) break;
    // Jumps past the text to the next key, so a key's name inside a text is never taken for an
    // entry.
    entry = valueEnd + kSeparatorLength;
  }
  // An unknown key is copied as the caller wrote it, with its "WIN_".
  CopyText(text, sizeof(text), found ? found : key);
  // The local array ends with this call, so the text moves to a va buffer. Passing it through "%s"
  // keeps a percent sign in it from being read as a format.
  return va("%s", text);
}
