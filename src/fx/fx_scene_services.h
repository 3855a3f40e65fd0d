#pragma once
// What the renderer's scene code asks of the effects: the view-model instance, and the shattered
// glass pieces that marks are cut out of.
#include <cstdint>

struct Material;

// 1 with the instance when the client has a view-model instance, else 0 (out null).
int32_t FX_GetViewModelDObj(int32_t localClient, void** out);

// The active glass pieces near a sphere; false when more than max qualify.
bool FX_GatherGlassPiecesInSphere(const float* centre, float radius, uint16_t* out, int32_t max, int32_t* count);
const Material* FX_GetGlassPieceMaterial(uint32_t piece);
// A piece's triangles (index triples) over its vertices, and its normal; false when it does not
// fit in the maxima.
bool FX_GetGlassPieceTriangles(uint32_t piece, const float (*axis)[3], uint16_t* tris, uint32_t maxTris,
                               float (*verts)[3], uint32_t maxVerts, uint32_t* triCount, float* normal);
