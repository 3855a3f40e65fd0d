// Read-only builtins that walk the level's spline paths: counts, node values, and points,
// directions and corridor widths along a segment. The spline accessors trust their arguments,
// so every id, node and fraction is checked here first.
#include <cstdint>

#include "core/spline.h"
#include "game/builtins/gscr_handlers.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

bool ExactArgs(int32_t n) {
  if (Scr_ArgCount() == n) return true;
  Scr_RaiseError();
  return false;
}

// The spline of argument 0 (1..count, compared as 16-bit values); 0 after a script error.
int32_t ArgSpline() {
  const uint16_t id = static_cast<uint16_t>(Scr_ArgInt(0));
  if (id < 1 || id > static_cast<uint16_t>(CSpline_GetCount())) {
    Scr_RaiseError();
    return 0;
  }
  return id;
}

// The node of argument 1; a segment needs the node after it as well. -1 after a script error.
int32_t ArgNode(int32_t spline, bool segment) {
  const uint16_t node = static_cast<uint16_t>(Scr_ArgInt(1));
  const uint16_t count = static_cast<uint16_t>(CSpline_GetNodeCount(spline));
  const uint32_t limit = segment ? static_cast<uint32_t>(count) - 1 : count;
  if (count == 0 || node >= limit) {
    Scr_RaiseError();
    return -1;
  }
  return node;
}

// Spline, node and a fraction in 0..1 for the segment builtins; false after a script error.
bool SegmentArgs(int32_t* spline, int32_t* node, float* fraction) {
  if (!ExactArgs(3)) return false;
  *spline = ArgSpline();
  if (!*spline) return false;
  *node = ArgNode(*spline, true);
  if (*node < 0) return false;
  *fraction = Scr_ArgFloat(2);
  if (!(*fraction >= 0.0f && *fraction <= 1.0f)) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// Spline and node for the node builtins; false after a script error.
bool NodeArgs(int32_t* spline, int32_t* node) {
  if (!ExactArgs(2)) return false;
  *spline = ArgSpline();
  if (!*spline) return false;
  *node = ArgNode(*spline, false);
  return *node >= 0;
}

}  // namespace

void GScr_GetSplineCount() { Scr_ReturnInt(CSpline_GetCount()); }

void GScr_GetSplineNodeCount() {
  if (!ExactArgs(1)) return;
  const int32_t spline = ArgSpline();
  if (spline) Scr_ReturnInt(CSpline_GetNodeCount(spline));
}

void GScr_GetSplineValue() {
  if (!ExactArgs(1)) return;
  const int32_t spline = ArgSpline();
  if (spline) Scr_ReturnFloat(CSpline_GetSplineValue(spline));
}

void GScr_GetSplineNodeInt() {
  int32_t spline, node;
  if (NodeArgs(&spline, &node)) Scr_ReturnInt(static_cast<int32_t>(CSpline_GetNodeInt(spline, node)));
}

void GScr_GetSplineNodeLabel() {
  int32_t spline, node;
  if (!NodeArgs(&spline, &node)) return;
  const char* label = CSpline_GetNodeLabel(spline, node);
  Scr_ReturnText(label ? label : "");
}

void GScr_GetSplineNodeFloat() {
  int32_t spline, node;
  if (NodeArgs(&spline, &node)) Scr_ReturnFloat(CSpline_GetNodeValue(spline, node));
}

void GScr_GetSplineNodeOrigin() {
  int32_t spline, node;
  if (!NodeArgs(&spline, &node)) return;
  float out[3];
  CSpline_GetNodeOrigin(spline, node, out);
  Scr_ReturnVector(out);
}

void GScr_GetSplineNodeCorridor() {
  int32_t spline, node;
  if (!NodeArgs(&spline, &node)) return;
  float out[3];
  CSpline_GetNodeCorridor(spline, node, out);
  out[2] = 0.0f;
  Scr_ReturnVector(out);
}

void GScr_GetSplineNodeVector() {
  int32_t spline, node;
  if (!NodeArgs(&spline, &node)) return;
  float out[3];
  CSpline_GetNodeVector(spline, node, out);
  Scr_ReturnVector(out);
}

void GScr_GetSplineSegmentLength() {
  int32_t spline, node;
  if (NodeArgs(&spline, &node)) Scr_ReturnFloat(CSpline_GetNodeSegmentLength(spline, node));
}

void GScr_EvalSplineSegmentPoint() {
  int32_t spline, node;
  float fraction;
  if (!SegmentArgs(&spline, &node, &fraction)) return;
  float out[3];
  CSpline_EvalSegmentPoint(spline, node, fraction, out);
  Scr_ReturnVector(out);
}

void GScr_EvalSplineSegmentDirection() {
  int32_t spline, node;
  float fraction;
  if (!SegmentArgs(&spline, &node, &fraction)) return;
  float out[3];
  CSpline_EvalSegmentDir(spline, node, fraction, out);
  Scr_ReturnVector(out);
}

void GScr_LerpSplineCorridor() {
  int32_t spline, node;
  float fraction;
  if (!SegmentArgs(&spline, &node, &fraction)) return;
  float out[3];
  CSpline_LerpNodeCorridor(spline, node, fraction, out);
  out[2] = 0.0f;
  Scr_ReturnVector(out);
}
