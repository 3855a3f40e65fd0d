// Graph float records: parsing the knot list and evaluating the curve.
#include "core/graph_float.h"

#include <cstdlib>

#include "core/error.h"
#include "core/math.h"
#include "core/strings.h"

// Reads a knot count and x y pairs from a token source into a graph record, and evaluates the
// finished curve at a given x. The caller supplies the tokens through a function and its context,
// so the parser does not depend on where the text comes from.
static bool GraphFloat_EndsList(const char* token) { return !token || !token[0] || token[0] == '}'; }

void GraphFloat_ParseTokens(GraphFloat* graph, const char* path, GraphFloatNextToken next, void* context) {
  I_CopyTerminated(graph->name, path, sizeof(graph->name));
  const char* token = next(context);
  int32_t count = std::atoi(token ? token : "");
  int32_t pairs = 0;
  for (;;) {
    const char* x = next(context);
    if (GraphFloat_EndsList(x)) break;
    float knotX = static_cast<float>(std::atof(x));
    const char* y = next(context);
    if (GraphFloat_EndsList(y)) break;
    float knotY = static_cast<float>(std::atof(y));
    // Tested before storing, so 32 pairs fit and the 33rd raises the error instead of writing past
    // the array.
    if (pairs == GRAPH_FLOAT_MAX_KNOTS) {
      Com_RaiseError(ERR_DROP, "GraphFloat_ParseBuffer: File [%s] has too many knots.  Max is [%d]\n", path,
                     GRAPH_FLOAT_MAX_KNOTS);
      return;
    }
    graph->knots[pairs][0] = knotX;
    graph->knots[pairs][1] = knotY;
    ++pairs;
  }
  // A last x without its y is not counted, so a file that announces 3 knots but breaks off after
  // the third x fails here.
  if (pairs != count) {
    Com_RaiseError(ERR_DROP, "GraphFloat_ParseBuffer: Error parsing graph file [%s]", path);
    return;
  }
  graph->knotCount = static_cast<int16_t>(count);
}

float GraphFloat_GetValue(const GraphFloat* graph, float x) {
  return Math_EvalPiecewiseLinear(graph->knotCount, graph->knots, x) * graph->scale;
}
