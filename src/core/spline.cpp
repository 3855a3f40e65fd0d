// Cubic splines of the current map: accessors, evaluation and movement along a spline.
#include "core/spline.h"

#include <cmath>

#include "collision/cm_map_ents.h"
#include "core/dvar.h"
#include "core/math.h"

static const CSplineSet* s_testSet;

// The result is not a copy: it points into the map's entity data, so it holds only as long as that
// data does. Without a map or a test set it is null.
const CSplineSet* CSpline_GetSet() {
  if (s_testSet) return s_testSet;
  const MapEnts* ents = CM_GetMapEnts();
  if (!ents) return nullptr;
  return reinterpret_cast<const CSplineSet*>(reinterpret_cast<const uint8_t*>(ents) + CSPLINE_SET_OFFSET_IN_MAP_ENTS);
}

void CSpline_SetSetForTest(const CSplineSet* set) { s_testSet = set; }

// Ids start at 1, so id 1 is splines[0]. Nothing is checked here: a set must be present, and id 0
// would read before the array.
static const CSpline& CSpline_Get(int32_t splineId) { return CSpline_GetSet()->splines[splineId - 1]; }

static const CSplineNode& CSpline_Node(int32_t splineId, int32_t node) { return CSpline_Get(splineId).nodes[node]; }

// Gives 0 without a set, so a caller that tests ids against the count never gets to the unchecked
// lookups.
int32_t CSpline_GetCount() {
  const CSplineSet* set = CSpline_GetSet();
  return set ? set->count : 0;
}

int32_t CSpline_GetNodeCount(int32_t splineId) { return CSpline_Get(splineId).nodeCount; }

float CSpline_GetSplineValue(int32_t splineId) { return CSpline_Get(splineId).value; }

void CSpline_GetNodeOrigin(int32_t splineId, int32_t node, float* out) {
  Math_Vec3Copy(CSpline_Node(splineId, node).origin, out);
}

void CSpline_GetNodeVector(int32_t splineId, int32_t node, float* out) {
  Math_Vec3Copy(CSpline_Node(splineId, node).vector, out);
}

void CSpline_GetNodeCorridor(int32_t splineId, int32_t node, float* out) {
  const CSplineNode& n = CSpline_Node(splineId, node);
  out[0] = n.corridor[0];
  out[1] = n.corridor[1];
}

const char* CSpline_GetNodeLabel(int32_t splineId, int32_t node) { return CSpline_Node(splineId, node).label; }

uint32_t CSpline_GetNodeInt(int32_t splineId, int32_t node) { return CSpline_Node(splineId, node).intValue; }

float CSpline_GetNodeValue(int32_t splineId, int32_t node) { return CSpline_Node(splineId, node).value; }

float CSpline_GetNodeSegmentLength(int32_t splineId, int32_t node) {
  return CSpline_Node(splineId, node).segmentLength;
}

// Evaluates C0 + t*C1 + t^2*C2 + t^3*C3 for each axis. The rows lie highest power first, three
// floats each, so C0 starts at index 9. Fraction 0 gives exactly C0; the return value just repeats
// out[0].
float CSpline_EvalSegmentPoint(int32_t splineId, int32_t node, float fraction, float* out) {
  const float* c = CSpline_Node(splineId, node).positionCoefficients;
  const float* c3 = c;
  const float* c2 = c + 3;
  const float* c1 = c + 6;
  const float* c0 = c + 9;
  float t2 = fraction * fraction;
  float t3 = t2 * fraction;
  for (int i = 0; i < 3; ++i) out[i] = c0[i] + fraction * c1[i] + t2 * c2[i] + t3 * c3[i];
  return out[0];
}

// The result is not normalised here.
void CSpline_EvalSegmentDir(int32_t splineId, int32_t node, float fraction, float* out) {
  const float* b = CSpline_Node(splineId, node).directionCoefficients;
  const float* b2 = b;
  const float* b1 = b + 3;
  const float* b0 = b + 6;
  float t2 = fraction * fraction;
  for (int i = 0; i < 3; ++i) out[i] = b0[i] + fraction * b1[i] + t2 * b2[i];
}

// Reads node + 1 as well, so node may be at most nodeCount - 2. Widths of 10 and 20 at fraction
// 0.25 give 12.5.
void CSpline_LerpNodeCorridor(int32_t splineId, int32_t node, float fraction, float* out) {
  const CSplineNode& a = CSpline_Node(splineId, node);
  const CSplineNode& b = CSpline_Node(splineId, node + 1);
  for (int i = 0; i < 2; ++i) out[i] = a.corridor[i] + (b.corridor[i] - a.corridor[i]) * fraction;
}

bool CSpline_AdvanceByLength(int32_t splineId, float distance, int32_t node, float fraction, int32_t* outNode,
                             float* outFraction) {
  const CSpline& spline = CSpline_Get(splineId);
  float length = spline.nodes[node].segmentLength;
  float remaining = distance;
  // Every pass moves one segment in the same direction, so the walk ends within nodeCount passes.
  for (;;) {
    // No move stays put (and a zero-length segment gives no 0 / 0).
    float f = remaining == 0.0f ? fraction : fraction + remaining / length;
    // A move that ends exactly on a node stays in its segment: (node, 1), not (node + 1, 0).
    if (f >= 0.0f && f <= 1.0f) {
      *outNode = node;
      *outFraction = f;
      return true;
    }
    if (f < 0.0f) {
      if (node == 0) {
        *outNode = 0;
        *outFraction = 0.0f;
        return false;
      }
      // f is negative here, so the remainder stays negative and the walk keeps going back from the
      // end of the previous segment.
      remaining = f * length;
      --node;
      fraction = 1.0f;
    } else {
      // The last segment starts at nodeCount - 2; the last node has no segment after it.
      if (node >= spline.nodeCount - 2) {
        *outNode = spline.nodeCount - 1;
        *outFraction = 0.0f;
        return false;
      }
      remaining = (f - 1.0f) * length;
      ++node;
      fraction = 0.0f;
    }
    length = spline.nodes[node].segmentLength;
  }
}

// Corrects a move along the segments until the straight-line distance from the start is within the
// tolerance. For a distance of 100, a first try that reaches 90 leaves a residual of 10, and one
// that reaches 104 steps back by 4.
bool CSpline_AdvanceByDistance(int32_t splineId, float distance, int32_t node, float fraction, int32_t* outNode,
                               float* outFraction, int32_t maxSteps, float tolerance) {
  float start[3];
  CSpline_EvalSegmentPoint(splineId, node, fraction, start);
  int32_t resultNode = node;
  float resultFraction = fraction;
  float residual = distance;
  int32_t steps = 0;
  while (std::fabs(residual) > tolerance) {
    if (!CSpline_AdvanceByLength(splineId, residual, resultNode, resultFraction, &resultNode, &resultFraction)) {
      *outNode = resultNode;
      *outFraction = resultFraction;
      return false;
    }
    float point[3];
    CSpline_EvalSegmentPoint(splineId, resultNode, resultFraction, point);
    float reached = Math_Vec3Distance(point, start);
    // The step limit keeps the latest position even if it is still outside the tolerance.
    if (++steps >= maxSteps) break;
    residual = distance > 0.0f ? distance - reached : distance + reached;
  }
  // Node and fraction are compared separately (not as a pair), as the movement code on the other
  // side of the wire does; the fallback always yields a valid position.
  bool fallBack = false;
  // A distance within the tolerance skips the loop, leaves the fraction unchanged and so is moved
  // by length here. A step from (0, 0.9) to (1, 0.2) also falls back, because 0.2 <= 0.9.
  if (distance > 0.0f) fallBack = resultNode < node || resultFraction <= fraction;
  if (distance < 0.0f) fallBack = resultNode > node || resultFraction >= fraction;
  if (fallBack) return CSpline_AdvanceByLength(splineId, distance, node, fraction, outNode, outFraction);
  *outNode = resultNode;
  *outFraction = resultFraction;
  return true;
}

void CSpline_RegisterDvars() {
  const uint32_t flags = DVAR_CHEAT | DVAR_FLAG_40 | DVAR_SAVED;
  Dvar_DefineBool("cSplineDebugRender", false, flags, "Debug Render the csplines.");
  Dvar_DefineBool("cSplineDebugRenderData", false, flags, "Debug Render the cspline data.");
  Dvar_DefineBool("cSplineDebugRenderCorridor", false, flags, "Debug Render the cspline corridor.");
  // Spline ids start at 1, which leaves 0 free to mean all.
  Dvar_DefineInt("cSplineDebugRenderSplineId", 0, 0, 2048, flags, "Select a cspline - 0 for all.");
}
