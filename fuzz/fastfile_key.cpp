// Loads fastfile key files of arbitrary contents (the file that sys_fastfileKeyFile names)
// and checks a signature with whatever was loaded: a file that is no RSA public key must only
// make every signed fastfile fail its check.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/threads.h"
#include "core/win/program_files_key.h"
#include "database/fastfile.h"
#include "database/fastfile_verify.h"

namespace {
std::string s_path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    DB_InitFastFileCrypto();
    char path[] = "/tmp/qz_fuzz_keyfile_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    s_path = path;
    std::atexit([] { std::remove(s_path.c_str()); });
    return true;
  }();
  (void)ready;
  if (size > 2 * FASTFILE_KEY_MAX_SIZE) return 0;
  FILE* f = std::fopen(s_path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  bool loaded = Sys_LoadFastFileKey(s_path.c_str());
  if (loaded && (size == 0 || size > FASTFILE_KEY_MAX_SIZE)) __builtin_trap();
  uint8_t digest[FASTFILE_DIGEST_SIZE];
  DB_Sha256(data, static_cast<uint32_t>(size), digest);
  uint8_t signature[FF_SIGNED_SIGNATURE_SIZE] = {};
  std::memcpy(signature, data, size < sizeof(signature) ? size : sizeof(signature));
  if (DB_CheckFastFileSignature(digest, signature)) __builtin_trap();  // nobody signed this digest
  return 0;
}
