// Script errors.
#include <atomic>

#include "script/scr_builtin.h"

namespace {
// Counts each script error, then abandons the running script call.
std::atomic<uint32_t> s_scriptErrors{0};
}

void Scr_RaiseError() {
  s_scriptErrors.fetch_add(1, std::memory_order_relaxed);
  // Comes after the count because it may not return.
  Scr_AbandonScriptCall();
}

uint32_t Scr_GetScriptErrorCount() { return s_scriptErrors.load(std::memory_order_relaxed); }
