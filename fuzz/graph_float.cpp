// Feeds arbitrary text to the graph float reader and evaluates what it accepted.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/graph_float.h"
#include "core/parse.h"
#include "core/threads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Com_InitParse();
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, std::strlen(text.c_str()));
  static GraphFloat graph;
  // The graph is static and outlives each input, so it is cleared to keep the last input's knots
  // out; that also zeroes the scale, which is why 1 is set afterwards.
  std::memset(&graph, 0, sizeof(graph));
  graph.scale = 1.0f;
  bool loaded = Com_RunWithRecovery([&] { GraphFloat_ParseBuffer(&graph, text.c_str(), "fuzz.graph"); });
  if (loaded) {
    if (graph.knotCount < 0 || graph.knotCount > GRAPH_FLOAT_MAX_KNOTS) __builtin_trap();
    for (float x : {-1e30f, -1.0f, 0.0f, 0.5f, 1e30f}) (void)GraphFloat_GetValue(&graph, x);
  }
  Com_ResetErrorStateForTest();
  // Runs whether or not the parse succeeded, so a parse that stopped partway leaves no session
  // behind for the next input.
  Com_ResetParseSessions();
  return 0;
}
