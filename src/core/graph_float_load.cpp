// Loading graph float files from the zones' raw files through the token parser.
#include <cstring>

#include "core/graph_float.h"
#include "core/parse.h"
#include "live/live_raw_info.h"

// Loads a graph's raw file into a buffer, checks it against the header word and feeds its tokens
// to GraphFloat_ParseTokens. The context passed along is the address of the text cursor, which the
// token parser moves forward.
static const char* GraphFloat_NextParsedToken(void* context) {
  return Com_ParseAcrossLines(static_cast<const char**>(context));
}

void GraphFloat_ParseBuffer(GraphFloat* graph, const char* text, const char* path) {
  Com_BeginParseSession(path);
  const char* cursor = text;
  GraphFloat_ParseTokens(graph, path, GraphFloat_NextParsedToken, &cursor);
  Com_EndParseSession();
}

void GraphFloat_Load(GraphFloat* graph, const char* path, float scale) {
  std::memset(graph, 0, sizeof(*graph));
  static thread_local char s_buffer[GRAPH_FLOAT_RAW_INFO_SIZE];
  const char* text = Com_LoadRawInfoString(path, "graph", "GRAPH_FLOAT_FILE", s_buffer);
  GraphFloat_ParseBuffer(graph, text, path);
  // The parser does not set the scale, and the record was zeroed above, so without this every
  // value would come out as 0.
  graph->scale = scale;
}
