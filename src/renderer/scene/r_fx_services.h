#pragma once
// What the effects ask of the scene side: light at a point, material flags, and the cell links
// of dynamic props and moving glass pieces.
#include <cstdint>

struct Material;

// Light-grid colour at the point, 0..255 per channel.
void R_LightGridSampleColor(const float* position, float* out);
// The summed colour of every active dynamic light at the point.
void R_SumDynamicLights(const float* position, float* out);
// Whether the client entity has a scene entity in the current frame.
bool R_EntityHasSceneEntity(int32_t localClient, int32_t entity);
bool R_MaterialIsPremultiplied(const Material* material);
// box: centre, then half-size.
void R_LinkDynEnt(uint32_t dynEntIndex, int32_t list, const float* box);
void R_UnlinkDynEnt(uint32_t dynEntIndex, int32_t list);
void R_LinkGlassPiece(uint32_t pieceIndex, const float* box);
void R_UnlinkGlassPiece(uint32_t pieceIndex);
// The effect lighting probe moved to the point; how visible it is there, 0..1.
float R_LightingProbeVisibility(int32_t probe, const float* origin);
// The frame's dynamic vertex buffer: count vertices of stride bytes, their first vertex in base;
// null when full.
uint8_t* R_ReserveDynamicVerts(uint32_t count, uint32_t stride, uint32_t* base);
// A surface of spark streaks from that buffer: eight vertices and 18 indices per spark.
void R_AddSparkSurf(const Material* material, uint32_t firstVertex, uint32_t sparkCount);
