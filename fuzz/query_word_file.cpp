// The query word file as the server finds it in its home folder (any content: left by an
// earlier run, edited, damaged): read, and made again when it holds no word. Nothing may read
// outside the file's line; the word the server goes on with is 1 to 8 printable characters,
// and the file then holds that word on its first line.
//
// Input: the file's content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dedicated/ds_query.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("qz_fuzz_query_word_" + std::to_string(Plat_GetProcessId()));
    std::filesystem::create_directories(p);
    // The folder goes with the process.
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(std::filesystem::temp_directory_path(error) /
                                      ("qz_fuzz_query_word_" + std::to_string(Plat_GetProcessId())),
                                  error);
    });
    return p.string();
  }();
  if (size > 4096) return 0;
  const std::string file = folder + "/" + DS_QUERY_WORD_FILE;
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  char word[DS_QUERY_WORD_SIZE + 1];
  std::memset(word, 0x55, sizeof(word));
  char path[1024];
  if (!DS_LoadOrCreateQueryWord(folder.c_str(), word, path, sizeof(path))) return 0;
  const size_t n = strnlen(word, sizeof(word));
  if (n == 0 || n > static_cast<size_t>(DS_QUERY_WORD_SIZE)) abort();
  for (size_t i = 0; i < n; ++i)
    if (word[i] <= ' ' || word[i] > '~') abort();
  char line[64] = {};
  FILE* f = std::fopen(path, "rb");
  if (!f) abort();
  const bool got = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  if (!got || std::strncmp(line, word, n) != 0 || (line[n] != '\n' && line[n] != '\r' && line[n] != 0)) abort();
  return 0;
}
