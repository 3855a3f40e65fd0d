#pragma once
// Shattered glass pieces of the loaded level: the per-frame glass job that moves them, the
// start of their motion, freeing, their renderer links, and the helpers the physics service and
// the decal code call.
#include <cstdint>

#include "database/assets/world.h"

// The worker job "glass"; the argument is the local client.
void Glass_RunFrame(uint32_t localClient);

using GlassPieceFn = void (*)(GlassSystem* system, int32_t arg, uint32_t piece);
void Glass_ForEachActivePiece(GlassSystem* system, int32_t arg, GlassPieceFn fn);
void Glass_UpdatePiece(GlassSystem* system, int32_t arg, uint32_t piece);
void Glass_StartPieceMotion(GlassSystem* system, uint32_t piece, const float* linearVel, const float* angularVel);
void Glass_DropPiece(GlassSystem* system, uint32_t piece);
void Glass_FreePiece(GlassSystem* system, uint32_t piece);
bool Glass_IsPieceActive(const GlassSystem* system, uint32_t piece);

struct GlassInertia {
  float xx, yy, zz, xy;
};
void Glass_ComputePieceInertia(GlassInertia* out, const GlassOutlinePoint* points, int32_t count, float thickness,
                               float mass);
// The outline points left once every non-convex corner is removed; point k is bit 31 - k.
uint32_t Glass_ConvexOutlineMask(const GlassSystem* system, uint32_t piece);
// False when the output filled up (the pieces found so far are kept).
bool Glass_FindPiecesInSphere(const float* centre, float radius, uint16_t* out, int32_t capacity, int32_t* count);
