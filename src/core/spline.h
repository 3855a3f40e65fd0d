#pragma once
// Cubic splines of the current map: chains of nodes with a precomputed cubic per segment.
//
// Splines are addressed by a 1-based id and positions by (node, fraction), the fraction running
// from 0 at node k to 1 at node k + 1. The accessors trust their arguments: the script functions
// check ids, node indices and fractions before calling.
#include <cstddef>
#include <cstdint>

struct CSplineNode {
  uint32_t unused;
  uint32_t intValue;
  const char* label;
  float value;
  float origin[3];
  float corridor[2];
  float vector[3];
  float segmentLength;
  const float* positionCoefficients;   // rows C3, C2, C1, C0
  const float* directionCoefficients;  // rows B2, B1, B0
};
static_assert(sizeof(CSplineNode) == 72, "spline node layout");
static_assert(offsetof(CSplineNode, origin) == 20, "spline node origin");
static_assert(offsetof(CSplineNode, corridor) == 32, "spline node corridor");
static_assert(offsetof(CSplineNode, segmentLength) == 52, "spline node segment length");
static_assert(offsetof(CSplineNode, positionCoefficients) == 56, "spline node coefficients");

struct CSpline {
  uint16_t nodeCount;
  uint16_t pad;
  float value;
  const CSplineNode* nodes;
};
static_assert(sizeof(CSpline) == 16, "spline layout");

// The spline set as it sits at offset 240 of the map's entity data.
struct CSplineSet {
  uint16_t count;
  const CSpline* splines;
};
static_assert(sizeof(CSplineSet) == 16 && offsetof(CSplineSet, splines) == 8, "spline set layout");
constexpr size_t CSPLINE_SET_OFFSET_IN_MAP_ENTS = 240;

int32_t CSpline_GetCount();
int32_t CSpline_GetNodeCount(int32_t splineId);
float CSpline_GetSplineValue(int32_t splineId);
void CSpline_GetNodeOrigin(int32_t splineId, int32_t node, float* out);
void CSpline_GetNodeVector(int32_t splineId, int32_t node, float* out);
void CSpline_GetNodeCorridor(int32_t splineId, int32_t node, float* out);
const char* CSpline_GetNodeLabel(int32_t splineId, int32_t node);
uint32_t CSpline_GetNodeInt(int32_t splineId, int32_t node);
float CSpline_GetNodeValue(int32_t splineId, int32_t node);
float CSpline_GetNodeSegmentLength(int32_t splineId, int32_t node);

float CSpline_EvalSegmentPoint(int32_t splineId, int32_t node, float fraction, float* out);
void CSpline_EvalSegmentDir(int32_t splineId, int32_t node, float fraction, float* out);
void CSpline_LerpNodeCorridor(int32_t splineId, int32_t node, float fraction, float* out);

// Moves by a distance measured along the segments; false when the move ran off an end, with the
// position clamped to (0, 0) or (last node, 0).
bool CSpline_AdvanceByLength(int32_t splineId, float distance, int32_t node, float fraction, int32_t* outNode,
                             float* outFraction);
// Moves so that the straight-line distance from the start matches the distance.
bool CSpline_AdvanceByDistance(int32_t splineId, float distance, int32_t node, float fraction, int32_t* outNode,
                               float* outFraction, int32_t maxSteps, float tolerance);
// The name the movement code uses (it passes 3 steps and a tolerance of 0.5).
inline bool CSpline_Advance(int32_t splineId, float distance, int32_t node, float fraction, int32_t* outNode,
                            float* outFraction, int32_t maxSteps, float tolerance) {
  return CSpline_AdvanceByDistance(splineId, distance, node, fraction, outNode, outFraction, maxSteps, tolerance);
}

// Debug-drawing settings, registered each time the game module starts; nothing here reads them.
void CSpline_RegisterDvars();
inline void CSpline_RegisterDebugDvars() { CSpline_RegisterDvars(); }

// The set the accessors read: the current map's, unless a test put its own in place (null
// restores the map's).
const CSplineSet* CSpline_GetSet();
void CSpline_SetSetForTest(const CSplineSet* set);
