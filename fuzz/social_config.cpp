// Feeds arbitrary bytes to the social configuration parser as a downloaded script.
#include <cstdint>

#include "core/error.h"
#include "fuzz_support.h"
#include "live/live_social_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartDvars();
    Live_RegisterSocialDvars();
    return true;
  }();
  (void)ready;
  Com_RunWithRecovery([&] { Live_ApplySocialConfig(reinterpret_cast<const char*>(data), size); });
  Com_ResetErrorStateForTest();
  return 0;
}
