// Feeds arbitrary text to the info-string reader, setter and remover.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/info_string.h"
#include "core/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    return true;
  }();
  (void)ready;
  // Input: key, a NUL, value, a NUL, then the info string.
  std::string input(reinterpret_cast<const char*>(data), size);
  // The bytes a, NUL, b, NUL, \a\1 give key "a", value "b" and info "\a\1"; with no NUL the whole
  // input is the key, and value and info stay empty.
  size_t k = input.find('\0');
  std::string key = input.substr(0, k == std::string::npos ? input.size() : k);
  std::string rest = k == std::string::npos ? std::string() : input.substr(k + 1);
  size_t v = rest.find('\0');
  std::string value = rest.substr(0, v == std::string::npos ? rest.size() : v);
  std::string info = v == std::string::npos ? std::string() : rest.substr(v + 1);
  info = info.substr(0, std::strlen(info.c_str()));

  Com_RunWithRecovery([&] {
    Info_ValueForKey(info.c_str(), key.c_str());
    char small[MAX_INFO_STRING] = {};
    // At most size - 1 bytes go into a zeroed buffer, so a longer info string is cut but still
    // terminated.
    std::strncpy(small, info.c_str(), sizeof(small) - 1);
    Info_SetValue(small, key.c_str(), value.c_str());
    if (std::strlen(small) >= MAX_INFO_STRING) __builtin_trap();
    Info_RemoveKey(small, key.c_str());
    static char big[BIG_INFO_STRING];
    // This buffer is static and still holds the last input's text; clearing it also zeroes the
    // final byte, which the strncpy below never writes.
    std::memset(big, 0, sizeof(big));
    std::strncpy(big, info.c_str(), sizeof(big) - 1);
    Info_SetValue_Big(big, key.c_str(), value.c_str());
    if (std::strlen(big) >= BIG_INFO_STRING) __builtin_trap();
    Info_RemoveKey_Big(big, key.c_str());
  });
  Com_ResetErrorStateForTest();
  return 0;
}
