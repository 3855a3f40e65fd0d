// The query access word the server keeps for itself when none is configured: made once from
// the system's random source and kept, readable by the owner only, in the home folder.
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/strings.h"
#include "dedicated/ds_query.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/random.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint32_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr uint32_t kOwnerOnly = 0600;

// The file's first line when it is a word: 1 to 8 printable characters without spaces.
bool ReadWord(const char* path, char word[DS_QUERY_WORD_SIZE + 1]) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char line[64] = {};
  bool got = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  size_t n = std::strcspn(line, "\r\n");
  if (n == 0 || n > static_cast<size_t>(DS_QUERY_WORD_SIZE)) return false;
  for (size_t i = 0; i < n; ++i)
    if (line[i] <= ' ' || line[i] > '~') return false;
  std::memset(word, 0, DS_QUERY_WORD_SIZE + 1);
  std::memcpy(word, line, n);
  return true;
}

bool MakeWord(char word[DS_QUERY_WORD_SIZE + 1]) {
  int32_t n = 0;
  // Bytes at or above the last whole multiple of the alphabet are drawn again, so every
  // character is equally likely.
  constexpr uint32_t kLimit = 256 - 256 % kAlphabetSize;
  while (n < DS_QUERY_WORD_SIZE) {
    uint8_t bytes[16];
    if (!Plat_GetRandomBytes(bytes, sizeof(bytes))) return false;
    for (uint8_t b : bytes)
      if (b < kLimit && n < DS_QUERY_WORD_SIZE) word[n++] = kAlphabet[b % kAlphabetSize];
  }
  word[DS_QUERY_WORD_SIZE] = 0;
  return true;
}

bool WriteWord(const char* path, const char* word) {
  // A file left by an earlier run may carry wider access: it goes before the new one is made.
  if (Plat_FileExists(path) && !Plat_RemoveFile(path)) return false;
  FILE* f = Plat_OpenFileOwnerOnly(path, "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "%s\n", word) > 0;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

const char* DS_QueryWordFolder() {
  static char folder[1024];
  const Dvar* home = Dvar_Find("fs_homepath");
  if (home && home->type == DVAR_TYPE_STRING && home->current.string && home->current.string[0]) {
    I_CopyTerminated(folder, home->current.string, sizeof(folder));
    return folder;
  }
  if (!Plat_GetWorkingDirectory(folder, sizeof(folder))) I_CopyTerminated(folder, ".", sizeof(folder));
  return folder;
}

bool DS_LoadOrCreateQueryWord(const char* folder, char word[DS_QUERY_WORD_SIZE + 1], char* path, int32_t pathSize) {
  Com_FormatInto(path, static_cast<size_t>(pathSize), "%s%c%s", folder, PLAT_PATH_SEPARATOR, DS_QUERY_WORD_FILE);
  if (ReadWord(path, word)) {
    // The word is a secret: whatever access the file was given, only the owner keeps it.
    Plat_SetPermissions(path, kOwnerOnly);
    return true;
  }
  if (!MakeWord(word)) return false;
  return WriteWord(path, word);
}
