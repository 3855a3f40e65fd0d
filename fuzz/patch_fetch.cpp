// Feeds arbitrary downloaded patch files to the patch fetch: acceptance and the accessors
// must stay inside the fetched bytes whatever the file says.
#include <cstdint>
#include <cstring>

#include "core/dvar.h"
#include "core/patch_fetch.h"
#include "core/threads.h"

namespace {
// The current input after its option byte. The callbacks in kOps capture nothing, so they reach it
// through these statics, which must be set before the first poll.
const uint8_t* s_input;
size_t s_inputSize;

const FFotDOnlineOps kOps = {
    [](int32_t) { return false; },
    [](int32_t, int32_t) { return 1; },
    [](int32_t) { return 0; },
    [](int32_t) {},
    []() { return true; },
    []() { return 2; },
    [](int32_t) { return 2; },
    [](int32_t, LiveStorageRequest*) {},
    [](int32_t, LiveStorageRequest* request) {
      // Copies at most the request's capacity: 5000 input bytes into a 4096-byte blob give n =
      // 4096, and bytesReceived reports that clamped count.
      size_t n = s_inputSize < static_cast<size_t>(request->blob.capacity) ? s_inputSize
                                                                           : static_cast<size_t>(request->blob.capacity);
      if (n) std::memcpy(request->blob.destination, s_input, n);
      request->bytesReceived = static_cast<int32_t>(n);
      return 1;
    },
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Dvar_Init();
    Com_RegisterPatchFetchDvars();
    return true;
  }();
  (void)ready;
  // The first byte chooses whether plain fastfiles are allowed; the rest is the file.
  if (size == 0) return 0;
  Dvar_SetBool(Dvar_FindByName("com_ffotdAllowUnsigned"), data[0] & 1);
  s_input = data + 1;
  s_inputSize = size - 1;

  // State from the previous input is dropped first. The times and versions below are the same on
  // every run, so only the file bytes and the unsigned flag vary.
  Com_ResetFFotDStateForTest();
  Com_SetFFotDOnlineOps(&kOps);
  Com_PollFFotDAt(0, 0);
  Com_SetFFotDVersion(5, 100);
  Com_PollFFotDAt(0, 1000);
  Com_OnFFotDSegment(1);

  const FFotDState* state = Com_GetFFotDState();
  // The limit is what was fetched, not the buffer's capacity, so stale bytes behind a short file
  // count as outside.
  const uint8_t* end = state->buffer + state->fetchedBytes;
  int32_t dataSize = 0;
  if (const uint8_t* zone = Com_GetFFotDData(&dataSize)) {
    // With 100 bytes fetched, a zone at offset 60 may be 40 bytes long; 41 traps.
    if (dataSize < 8 || zone < state->buffer || zone + dataSize > end) __builtin_trap();
  }
  int32_t headerSize = 0;
  if (const uint8_t* header = Com_GetFFotDHeader(&headerSize)) {
    // A negative size would pass the end comparison, so it is tested separately.
    if (headerSize < 0 || header + headerSize > end) __builtin_trap();
  }
  Com_HasFFotDHeader();
  Com_GetFFotDVersion();
  return 0;
}
