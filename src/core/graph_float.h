#pragma once
// Graph float files: a designer's curve of up to 32 knots (x, y), scaled and read by linear
// interpolation (vehicle definitions load them, physics evaluates them).
//
// File text after the header word "GRAPH_FLOAT_FILE": the knot count, then pairs x y; a token
// that is empty or begins with '}' ends the list.
#include <cstdint>

constexpr int32_t GRAPH_FLOAT_MAX_KNOTS = 32;
constexpr int32_t GRAPH_FLOAT_RAW_INFO_SIZE = 8192;

struct GraphFloat {
  char name[64];
  float knots[GRAPH_FLOAT_MAX_KNOTS][2];
  int16_t knotCount;
  float scale;
};
static_assert(sizeof(GraphFloat) == 328, "graph float record size");

// Zeroes the record, loads the raw file of the path and parses it, then stores the scale.
void GraphFloat_Load(GraphFloat* graph, const char* path, float scale);
// Parses the text after the header word with the token parser, in a session named by the path.
void GraphFloat_ParseBuffer(GraphFloat* graph, const char* text, const char* path);
// The parsing itself over any token source (the token parser in GraphFloat_ParseBuffer).
using GraphFloatNextToken = const char* (*)(void* context);
void GraphFloat_ParseTokens(GraphFloat* graph, const char* path, GraphFloatNextToken next, void* context);
// The knots' linear interpolation at x times the scale; -1 times the scale beyond the last knot.
float GraphFloat_GetValue(const GraphFloat* graph, float x);
